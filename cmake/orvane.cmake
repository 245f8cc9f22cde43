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
  # GCC 12's flow-based warnings misfire at -O3 on standard containers: string concatenation taken
  # for an overlapping memcpy, vector growth for an overflow, engaged optionals for uninitialised.
  target_compile_options(orvane_options INTERFACE -Wno-restrict
                         $<$<NOT:$<CONFIG:Debug>>:-Wno-stringop-overflow -Wno-maybe-uninitialized>)
endif()
if(ORVANE_SANITIZE)
  target_compile_options(orvane_options INTERFACE -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                                                  -fno-sanitize-recover=undefined)
  target_link_options(orvane_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
elseif(ORVANE_SANITIZE_UNDEFINED)
  target_compile_options(orvane_options INTERFACE -fsanitize=undefined -fno-sanitize-recover=undefined)
  target_link_options(orvane_options INTERFACE -fsanitize=undefined)
endif()
if(ORVANE_FUZZ)
  # Every library is instrumented for coverage; only the targets in tests/fuzz link the fuzzer's main.
  target_compile_options(orvane_options INTERFACE -O1 -fsanitize=fuzzer-no-link,address,undefined
                                                  -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(orvane_options INTERFACE -fsanitize=address,undefined)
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
endfunction()

# orvane_test_suite(folder LIBS ...): one test program per tests/<folder>.
function(orvane_test_suite folder)
  cmake_parse_arguments(arg "" "" "LIBS" ${ARGN})
  orvane_folder_sources(src "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
  if(NOT src)
    return()
  endif()
  set(exe "${folder}_tests")
  add_executable(${exe} ${src})
  target_link_libraries(${exe} PRIVATE orvane_test_support ${arg_LIBS} GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    # One start per test program: starting wine costs about a second.
    add_test(NAME ${exe} COMMAND ${exe} --gtest_brief=1)
    set_tests_properties(${exe} PROPERTIES TIMEOUT 900)
  else()
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
