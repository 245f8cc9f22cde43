# Runs the launcher program under wine: the dump run, a mod installed at start, a picture of
# every page, and the engine started with the chosen switches. Called by ctest with LAUNCHER,
# ENGINE, GENERATOR, EMULATOR and WORK.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/sample_game_copy.cmake")

function(run_program out_code)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT 600)
  # A start can fail before the program runs while a fresh prefix settles; the launcher
  # itself answers only 0 or 1, so anything else is tried once more.
  if(EMULATOR AND NOT code MATCHES "^[01]$")
    execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT 600)
  endif()
  set(${out_code} "${code}" PARENT_SCOPE)
endfunction()

# The same, with what the program wrote to its standard error output.
function(run_program_error out_code out_error)
  foreach(attempt 1 2)
    execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE error TIMEOUT 600)
    if(NOT EMULATOR OR code MATCHES "^[01]$")
      break()
    endif()
  endforeach()
  set(${out_code} "${code}" PARENT_SCOPE)
  set(${out_error} "${error}" PARENT_SCOPE)
endfunction()

function(expect_code code want what)
  if(NOT code EQUAL want)
    message(FATAL_ERROR "${what} exited with ${code}, not ${want}")
  endif()
endfunction()

function(expect_file_matches file regex)
  file(READ "${file}" text)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${file} lacks ${regex}:\n${text}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/bin")
place_sample_game("${WORK}/game" run_program)
file(COPY "${LAUNCHER}" "${ENGINE}" DESTINATION "${WORK}/bin")
get_filename_component(name "${LAUNCHER}" NAME)
set(launcher "${WORK}/bin/${name}")

# The dump run finds the game as ..\game and writes every file as Save does.
run_program(code "${launcher}" -dump "${WORK}/bin/dump.txt")
expect_code("${code}" 0 "-dump")
expect_file_matches("${WORK}/bin/dump.txt" "^-data \"[A-Z]:[^\"]*\\\\game\" -mods \"[A-Z]:[^\"]*\\\\bin\\\\mods\"$")
expect_file_matches("${WORK}/bin/orvane.ini" "\nmusic_volume = 51\r?\n")
expect_file_matches("${WORK}/bin/launcher.ini" "close_on_play = 1")
expect_file_matches("${WORK}/bin/mods/load_order.txt" "^# re-orvaneprime load order")

# An invalid stored switch fails the dump run: exit code 1, no dump file.
file(WRITE "${WORK}/bin/launcher.ini" "switch.load = 100\n")
file(REMOVE "${WORK}/bin/dump.txt")
run_program(code "${launcher}" -dump "${WORK}/bin/dump.txt")
expect_code("${code}" 1 "-dump with -load 100")
if(EXISTS "${WORK}/bin/dump.txt")
  message(FATAL_ERROR "a failed dump run wrote its file")
endif()

# A mod installed at start appears in load_order.txt, switched on, and the switches reach the dump.
file(MAKE_DIRECTORY "${WORK}/zip/Bright/textures")
file(WRITE "${WORK}/zip/Bright/mod.ini" "name = Bright\nversion = 1.0\n")
file(WRITE "${WORK}/zip/Bright/textures/readme.txt" "bright\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${WORK}/bright.zip" --format=zip Bright
                WORKING_DIRECTORY "${WORK}/zip" RESULT_VARIABLE code)
expect_code("${code}" 0 "making bright.zip")
file(WRITE "${WORK}/bin/launcher.ini" "switch.class = 2\nswitch.load = 5\nargs = -x\n")
run_program(code "${launcher}" -mods "${WORK}/newmods" -install "${WORK}/bright.zip" -dump "${WORK}/bin/dump.txt")
expect_code("${code}" 0 "-install with -dump")
if(NOT EXISTS "${WORK}/newmods/Bright/textures/readme.txt")
  message(FATAL_ERROR "the installed mod's files are missing")
endif()
expect_file_matches("${WORK}/newmods/load_order.txt" "\nBright\r?\n")
expect_file_matches("${WORK}/bin/dump.txt" "newmods\" -class 2 -load 5 -x$")
expect_file_matches("${WORK}/bin/launcher.ini" "switch.class = 2")

# An archive the launcher refuses ends a quiet run with exit code 1 and the reason on the standard
# error output, where a script sees it: the dump run writes no dump file and the background run
# takes no picture; nothing of the mod is installed.
file(MAKE_DIRECTORY "${WORK}/zip/Clash")
file(WRITE "${WORK}/zip/Clash/a.txt" "a")
file(WRITE "${WORK}/zip/Clash/A.TXT" "b")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${WORK}/clash.zip" --format=zip Clash/a.txt Clash/A.TXT
                WORKING_DIRECTORY "${WORK}/zip" RESULT_VARIABLE code)
expect_code("${code}" 0 "making clash.zip")
set(refusal "Could not install the mod\\.[\r\n]+The entries \"Clash/(a\\.txt|A\\.TXT)\" and \"Clash/(a\\.txt|A\\.TXT)\" name the same file")
file(REMOVE "${WORK}/bin/dump.txt")
run_program_error(code error "${launcher}" -mods "${WORK}/clashmods" -install "${WORK}/clash.zip" -dump "${WORK}/bin/dump.txt")
expect_code("${code}" 1 "-install of a refused archive with -dump")
if(NOT error MATCHES "${refusal}")
  message(FATAL_ERROR "the refused install's reason is not on the standard error output:\n${error}")
endif()
if(EXISTS "${WORK}/bin/dump.txt" OR EXISTS "${WORK}/clashmods/Clash")
  message(FATAL_ERROR "a refused install in a dump run wrote its dump file or the mod")
endif()
run_program_error(code error "${launcher}" -background -mods "${WORK}/clashmods" -install "${WORK}/clash.zip"
                  -shot "${WORK}/clash.png" -quit)
expect_code("${code}" 1 "-install of a refused archive with -background")
if(NOT error MATCHES "${refusal}")
  message(FATAL_ERROR "the refused install's reason is not on the standard error output:\n${error}")
endif()
if(EXISTS "${WORK}/clash.png" OR EXISTS "${WORK}/clashmods/Clash")
  message(FATAL_ERROR "a refused install in a background run went on to its picture or wrote the mod")
endif()

# A picture of every page: each a PNG, all different.
file(WRITE "${WORK}/bin/launcher.ini" "")
set(digests)
foreach(tab 0 1 2 3 4 5)
  run_program(code "${launcher}" -background -tab ${tab} -shot "${WORK}/page${tab}.png" -quit)
  expect_code("${code}" 0 "-tab ${tab} -shot -quit")
  file(READ "${WORK}/page${tab}.png" head LIMIT 8 HEX)
  if(NOT head STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "page${tab}.png is not a PNG file")
  endif()
  file(SHA256 "${WORK}/page${tab}.png" digest)
  if(digest IN_LIST digests)
    message(FATAL_ERROR "page${tab}.png is the same picture as another page")
  endif()
  list(APPEND digests "${digest}")
endforeach()

# Play: the engine starts beside the launcher with the folders and the chosen switches.
file(WRITE "${WORK}/bin/launcher.ini" "switch.mute = 1\nargs = -preview help\n")
file(REMOVE "${WORK}/bin/orvane.log")
run_program(code "${launcher}" -background -mods "${WORK}/game/mods" -play)
expect_code("${code}" 0 "-play")
# The engine's start is waited for; the count is only an outer limit.
foreach(i RANGE 600)
  if(EXISTS "${WORK}/bin/orvane.log")
    file(READ "${WORK}/bin/orvane.log" log)
    if(log MATCHES "Prüfansichten:")
      break()
    endif()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
endforeach()
expect_file_matches("${WORK}/bin/orvane.log" "Spielverzeichnis: [A-Z]:[^\r\n]*\\\\game\r?\n")
expect_file_matches("${WORK}/bin/orvane.log" "Datenwurzel: [^\r\n]*hell\r?\n")
expect_file_matches("${WORK}/bin/orvane.log" "Prüfansichten:")
