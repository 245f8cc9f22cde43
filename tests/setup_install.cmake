# Runs the setup silently under wine in a fresh prefix of its own, so that the install lands in
# a temporary user's folders: the exit codes for a missing game folder and an unknown release,
# an install with shortcuts and uninstall entry, an update, an uninstall that keeps the saves,
# and an install that fails midway. Called by ctest with SETUP, GENERATOR, EMULATOR and WORK.
include("${CMAKE_CURRENT_LIST_DIR}/sample_game_copy.cmake")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home")
set(prefix "${WORK}/prefix")
set(wine_env WINEPREFIX=${prefix} HOME=${WORK}/home WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=)
set(key "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\re-orvaneprime")

# The output goes through a file, not a pipe: wine's own processes, started with a program,
# inherit its output and would hold a pipe open long after the program has ended.
function(wine out_code)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${wine_env} ${EMULATOR} ${ARGN} RESULT_VARIABLE code
                  OUTPUT_FILE "${WORK}/wine.out" ERROR_FILE "${WORK}/wine.err" TIMEOUT 300)
  file(READ "${WORK}/wine.out" out)
  set(${out_code} "${code}" PARENT_SCOPE)
  set(wine_output "${out}" PARENT_SCOPE)
endfunction()

function(setup expected)
  wine(code "${SETUP}" ${ARGN})
  if(NOT code STREQUAL "${expected}")
    file(READ "${log_file}" log)
    message(FATAL_ERROR "setup ${ARGN} exited with ${code}, not ${expected}:\n${log}")
  endif()
endfunction()

function(expect_files exist)
  foreach(f IN LISTS ARGN)
    if(exist AND NOT EXISTS "${f}")
      message(FATAL_ERROR "missing: ${f}")
    elseif(NOT exist AND EXISTS "${f}")
      message(FATAL_ERROR "still there: ${f}")
    endif()
  endforeach()
endfunction()

function(expect_log regex)
  file(READ "${log_file}" log)
  if(NOT log MATCHES "${regex}")
    message(FATAL_ERROR "the setup log lacks ${regex}:\n${log}")
  endif()
endfunction()

# The uninstall entry's OrvaneDir, or empty when the entry is missing.
function(orvane_dir out)
  wine(code reg query "${key}" /v OrvaneDir)
  set(value "")
  if(code EQUAL 0 AND wine_output MATCHES "OrvaneDir[ \t]+REG_SZ[ \t]+([^\r\n]*)")
    set(value "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

wine(code wineboot -i)
# Wine's own processes start with the first program in a prefix and end after the last, which
# costs every call here seconds: a silent program that waits on its input keeps them for the
# whole test (ten minutes at most, should the test end early).
execute_process(COMMAND sh -c "(for i in $(seq 600); do sleep 1; echo rem; done | \"$@\" cmd.exe) </dev/null >/dev/null 2>&1 &"
                        holder ${CMAKE_COMMAND} -E env ${wine_env} ${EMULATOR})
place_sample_game("${WORK}/game" wine)

file(GLOB users LIST_DIRECTORIES true "${prefix}/drive_c/users/*")
list(FILTER users EXCLUDE REGEX "/Public$")
list(GET users 0 user)
set(install "${user}/AppData/Local/Programs/re-orvaneprime")
set(menu "${user}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/re-orvaneprime")
set(desktop_link "${user}/Desktop/re-orvaneprime.lnk")
# wine keeps the temporary folder in the profile itself.
file(GLOB log_dirs "${user}/Temp" "${user}/AppData/Local/Temp")
list(GET log_dirs 0 log_dir)
set(log_file "${log_dir}/re-orvaneprime-setup.log")
set(installed "${install}/re-orvaneprime.exe" "${install}/re-orvaneprime-launcher.exe"
    "${install}/re-orvaneprime-setup.exe" "${menu}/re-orvaneprime.lnk" "${menu}/re-orvaneprime (direct).lnk")

# No game folder, then the sample game, an unknown release without /force.
setup(3 /S)
expect_log("gestartet\r?\n[^\n]* Prüfung : Choose the folder where Orvane Prime is installed\\.\r?\n[^\n]* Ende, Code 3")
setup(2 /s /GAME "\"${WORK}/game\"")
expect_log("Orvane Prime found, but this version is unknown")
expect_files(FALSE ${installed})

# An install that fails midway takes back what it made and says why.
file(MAKE_DIRECTORY "${install}/re-orvaneprime-launcher.exe")
setup(1 /S /game "${WORK}/game" /force /desktop)
expect_log("Fehler: Could not write [^\n]*re-orvaneprime-launcher\\.exe\\. Is the launcher still running\\?")
expect_files(FALSE "${install}/re-orvaneprime.exe" "${install}/re-orvaneprime-setup.exe" "${menu}" "${desktop_link}")
orvane_dir(dir)
if(NOT dir STREQUAL "")
  message(FATAL_ERROR "a failed install wrote the uninstall entry: ${dir}")
endif()
file(REMOVE_RECURSE "${install}")

# The install: files, shortcuts and uninstall entry.
setup(0 /S /game "${WORK}/game" /force /desktop)
expect_files(TRUE ${installed} "${desktop_link}")
file(SIZE "${install}/re-orvaneprime.exe" engine_size)
file(SIZE "${SETUP}" setup_size)
if(engine_size LESS 10000 OR NOT setup_size GREATER engine_size)
  message(FATAL_ERROR "the engine written out has ${engine_size} bytes, the setup ${setup_size}")
endif()
orvane_dir(dir)
if(NOT dir STREQUAL "${WORK}/game")
  message(FATAL_ERROR "OrvaneDir is '${dir}'")
endif()
wine(code reg query "${key}" /v QuietUninstallString)
if(NOT wine_output MATCHES "\"[^\"]*re-orvaneprime-setup\\.exe\" /S /uninstall")
  message(FATAL_ERROR "QuietUninstallString:\n${wine_output}")
endif()

# A second install over it updates the entry.
foreach(f PAK/texture.pak World/sectors.wldx scripts/us/global.res)
  file(WRITE "${WORK}/game2/${f}" "x")
endforeach()
setup(0 /S /game "${WORK}/game2" /force)
orvane_dir(dir)
if(NOT dir STREQUAL "${WORK}/game2")
  message(FATAL_ERROR "after the update OrvaneDir is '${dir}'")
endif()

# The uninstall keeps the engine's saves, and so the install folder.
file(WRITE "${install}/save/GAME00.OPX" "save")
setup(0 /S /uninstall)
expect_files(FALSE ${installed} "${menu}" "${desktop_link}")
expect_files(TRUE "${install}/save/GAME00.OPX")
orvane_dir(dir)
if(NOT dir STREQUAL "")
  message(FATAL_ERROR "the uninstall entry is still there: ${dir}")
endif()
expect_log("deinstalliert\r?\n[^\n]* Ende, Code 0")

# The installed copy removes itself shortly after it has ended.
setup(0 /S /game "${WORK}/game" /force)
set(SETUP "${install}/re-orvaneprime-setup.exe")
setup(0 /S /uninstall)
expect_files(FALSE "${install}/re-orvaneprime.exe" "${menu}")
foreach(i RANGE 300)
  if(NOT EXISTS "${SETUP}")
    break()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
endforeach()
expect_files(FALSE "${SETUP}")
expect_files(TRUE "${install}/save/GAME00.OPX")

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${wine_env} wineserver -k ERROR_QUIET)
