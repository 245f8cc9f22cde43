# Shared build settings and the helpers every folder uses.

if(WIN32)
  set(ORVANE_PLATFORM win32)
  set(ORVANE_OTHER_PLATFORM posix)
else()
  set(ORVANE_PLATFORM posix)
  set(ORVANE_OTHER_PLATFORM win32)
endif()

add_library(orvane_options INTERFACE)
target_compile_options(orvane_options INTERFACE -Wall -Wextra)
if(ORVANE_WERROR)
  target_compile_options(orvane_options INTERFACE -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12's flow-based warnings misfire on standard containers (stringop-overflow even at -O0
  # through the always-inlined helpers): string concatenation taken for an overlapping memcpy,
  # vector growth for an overflow, engaged optionals for uninitialised.
  target_compile_options(orvane_options INTERFACE -Wno-restrict -Wno-stringop-overflow
                         $<$<NOT:$<CONFIG:Debug>>:-Wno-maybe-uninitialized>)
endif()
# In the address-sanitizer build the libraries (the engine's code) are built at -O1, as the
# sanitizers advise: the reports stay exact and the suites and the engine runs go several times faster than
# at -O0. The test programs' own code stays at -O0, where it compiles in half the time. gcc's
# `undefined` group leaves out float-cast-overflow, so it is named on its own.
set(library_opt "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,STATIC_LIBRARY>:-O1>")
if(ORVANE_SANITIZE)
  target_compile_options(orvane_options INTERFACE ${library_opt} -fsanitize=address,undefined,float-cast-overflow
                                                  -fno-omit-frame-pointer
                                                  -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(orvane_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
elseif(ORVANE_SANITIZE_UNDEFINED)
  # The 32-bit build's libraries are built at -O1 as well; its float results, checked bit for
  # bit against the rules, are the same as at -O0: the arithmetic is SSE (see linux-i386.cmake),
  # so no value carries x87 excess precision, the processor it targets has no fused multiply-add,
  # and the renderer turns contraction off for its AVX2 path besides. Where its tests run
  # under qemu-i386, that reads a gather's index register xmm4 as "no index" and so fetches every
  # lane from the base address; xmm4 is left out of register allocation, so no gather names it.
  target_compile_options(orvane_options INTERFACE ${library_opt} -fsanitize=undefined -fno-sanitize-recover=undefined
                                                  -ffixed-xmm4)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # In the 32-bit build GCC 12 takes string concatenation for a memcpy out of bounds.
    target_compile_options(orvane_options INTERFACE -Wno-array-bounds)
  endif()
  target_link_options(orvane_options INTERFACE -fsanitize=undefined)
endif()
# The Windows test build runs its suites and the engine's games under wine: its libraries, too,
# are built at -O1, which plays the end-to-end runs several times faster than -O0.
if(WIN32 AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_options(orvane_options INTERFACE ${library_opt})
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # The same false alarm as in the optimised builds (engaged optionals taken for uninitialised).
    target_compile_options(orvane_options INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()
# lld links the large test programs several times faster than the default linker. The MinGW
# driver always calls the GNU linker it was built with, so in the Windows test build a wrapper
# hands its link to lld (tens of seconds a test program become one); the shipped programs keep
# the GNU linker.
if(NOT WIN32 AND ORVANE_FAST_LINK)
  target_link_options(orvane_options INTERFACE -fuse-ld=lld)
elseif(WIN32 AND CMAKE_BUILD_TYPE STREQUAL "Debug" AND ORVANE_FAST_LINK)
  target_link_options(orvane_options INTERFACE
                      "SHELL:-wrapper ${CMAKE_CURRENT_LIST_DIR}/mingw-lld-wrapper,${ORVANE_LLD}")
endif()
if(ORVANE_FUZZ)
  # Every library is instrumented for coverage; only the targets in tests/fuzz link the fuzzer's main.
  target_compile_options(orvane_options INTERFACE -O1 -fsanitize=fuzzer-no-link,address,undefined
                                                  -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(orvane_options INTERFACE -fsanitize=address,undefined)
elseif(ORVANE_FUZZ_TIMING)
  # The timing targets measure what the engine's own optimised build takes: coverage only.
  target_compile_options(orvane_options INTERFACE -O2 -fsanitize=fuzzer-no-link)
endif()
if(WIN32)
  target_compile_definitions(orvane_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
                                                      __USE_MINGW_ANSI_STDIO=1)
endif()

# The sources of one folder: every .cpp, with the platform files of this target only.
function(orvane_folder_sources out folder)
  file(GLOB all CONFIGURE_DEPENDS "${folder}/*.cpp")
  set(picked)
  foreach(f IN LISTS all)
    if(f MATCHES "_${ORVANE_OTHER_PLATFORM}\\.cpp$")
      continue()
    endif()
    list(APPEND picked "${f}")
  endforeach()
  set(${out} "${picked}" PARENT_SCOPE)
endfunction()

# orvane_library(NAME folder [DEPENDS libs...] [EXCLUDE files...])
function(orvane_library name)
  cmake_parse_arguments(arg "" "" "DEPENDS;EXCLUDE" ${ARGN})
  orvane_folder_sources(src "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(x IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM src "${CMAKE_CURRENT_SOURCE_DIR}/${x}")
  endforeach()
  add_library(${name} STATIC ${src})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/engine")
  target_link_libraries(${name} PUBLIC orvane_options ${arg_DEPENDS})
  orvane_precompile(${name})
endfunction()

# The standard headers nearly every file includes, parsed once per target instead of once per
# file: parsing them is a third of a library file's and over half of a test file's compile time.
set(ORVANE_COMMON_HEADERS <algorithm> <array> <cmath> <cstdint> <cstdio> <cstring> <functional> <map> <memory>
                          <stdexcept> <string> <utility> <vector>)
function(orvane_precompile target)
  if(ORVANE_PCH)
    target_precompile_headers(${target} PRIVATE ${ORVANE_COMMON_HEADERS} ${ARGN})
  endif()
endfunction()

# What the timing fuzz targets (tests/fuzz/timing) read through: the fuzz builds link them with
# libFuzzer, the release build with the driver that replays files (script_timing_replay).
set(ORVANE_TIMING_TARGET_LIBS orvane_sample_writers orvane_interact orvane_world orvane_script orvane_data)

# The sample game written once per test run by the test `sample_game` into ORVANE_SAMPLE_GAME
# (tests/CMakeLists.txt); the tests given here wait for it and copy it.
function(orvane_uses_sample_game)
  set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED sample_game
                                          ENVIRONMENT "ORVANE_SAMPLE_GAME=${ORVANE_SAMPLE_GAME}")
endfunction()

# GoogleTest passes a run whose filter selects no test ("0 tests from 0 test suites ran"); a
# suite renamed or left out must not pass that way, so such a run fails. Keep the pattern in step
# with cmake/gtest_suites.cmake, which writes the per-suite tests.
function(orvane_gtest_ran)
  set_tests_properties(${ARGN} PROPERTIES FAIL_REGULAR_EXPRESSION " 0 tests from 0 test suites")
endfunction()

# orvane_test_suite(folder [SAMPLE_GAME] LIBS ...): one test program per tests/<folder>; with
# SAMPLE_GAME its tests copy the sample game the run writes once (orvane_uses_sample_game).
function(orvane_test_suite folder)
  cmake_parse_arguments(arg "SAMPLE_GAME" "" "LIBS" ${ARGN})
  orvane_folder_sources(src "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
  if(NOT src)
    return()
  endif()
  set(exe "${folder}_tests")
  add_executable(${exe} ${src})
  target_link_libraries(${exe} PRIVATE orvane_test_support ${arg_LIBS} GTest::gtest_main)
  orvane_precompile(${exe} <gtest/gtest.h> <filesystem> <set> <sstream>)
  if(CMAKE_CROSSCOMPILING)
    # One start per test program: starting wine costs about a second.
    add_test(NAME ${exe} COMMAND ${exe} --gtest_brief=1)
    set_tests_properties(${exe} PROPERTIES TIMEOUT 900)
    orvane_gtest_ran(${exe})
    if(arg_SAMPLE_GAME)
      orvane_uses_sample_game(${exe})
    endif()
  else()
    # One CTest test per GoogleTest suite, listed after each build of the program.
    set(listed "${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake")
    set(sample_game "")
    if(arg_SAMPLE_GAME)
      set(sample_game "${ORVANE_SAMPLE_GAME}")
    endif()
    add_custom_command(TARGET ${exe} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${exe}> -DOUT=${listed} -DPREFIX=${folder}
                               -DTIMEOUT=900 -DSAMPLE_GAME=${sample_game}
                               -P "${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake"
                       BYPRODUCTS "${listed}" VERBATIM)
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake")
    file(WRITE "${include_file}"
         "if(EXISTS \"${listed}\")\n  include(\"${listed}\")\nelse()\n"
         "  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  endif()
endfunction()

# The unity build: each target's files are compiled up to sixty-four at a time (today every
# target fits in one batch), so the standard headers, GoogleTest and the engine's own headers are
# parsed once per target rather than once per file.
if(ORVANE_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 64)
endif()

# Files compiled on their own in the unity build: their file-local names (in anonymous namespaces)
# meet the same names of another file of the same target, or a file-local type is used in a class
# a header declares. Paths are relative to the source tree.
include("${CMAKE_CURRENT_LIST_DIR}/unity_alone.cmake")
function(orvane_unity_alone)
  if(NOT ORVANE_UNITY)
    return()
  endif()
  set(dirs "${PROJECT_SOURCE_DIR}")
  set(all "")
  while(dirs)
    list(POP_FRONT dirs dir)
    list(APPEND all "${dir}")
    get_property(sub DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${sub})
  endwhile()
  set(files "")
  foreach(f IN LISTS ORVANE_UNITY_ALONE)
    list(APPEND files "${PROJECT_SOURCE_DIR}/${f}")
  endforeach()
  if(files)
    set_source_files_properties(${files} DIRECTORY ${all} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
