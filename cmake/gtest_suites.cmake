# Run after a test program is built: lists its cases and writes a CTest file with one test per
# GoogleTest suite (`--gtest_filter=Suite.*`), so that a suite's shared fixture and the sample game
# it writes are paid for once per suite rather than once per case.
# Called with EXE (the program), OUT (the CTest file to write), PREFIX (the name before the suite)
# and TIMEOUT (seconds a suite may take); SAMPLE_GAME, when not empty, is the folder of the sample
# game the run's fixture `sample_game` writes, which the suites copy.

execute_process(COMMAND "${EXE}" --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE code
                ERROR_VARIABLE errors TIMEOUT 120)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${code}):\n${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(cases 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    list(APPEND suites "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  [^ ]")
    math(EXPR cases "${cases} + 1")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

set(script "")
foreach(suite IN LISTS suites)
  set(name "${PREFIX}.${suite}")
  string(APPEND script "add_test([=[${name}]=] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==] --gtest_brief=1)\n")
  # A filter that selects nothing fails, as orvane_gtest_ran (cmake/orvane.cmake) has it.
  string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES TIMEOUT ${TIMEOUT} LABELS gtest "
                       "FAIL_REGULAR_EXPRESSION [==[ 0 tests from 0 test suites]==])\n")
  if(SAMPLE_GAME)
    string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES FIXTURES_REQUIRED sample_game "
                         "ENVIRONMENT [==[ORVANE_SAMPLE_GAME=${SAMPLE_GAME}]==])\n")
  endif()
endforeach()
list(LENGTH suites count)
string(APPEND script "# ${count} suites, ${cases} cases\n")
file(WRITE "${OUT}" "${script}")
