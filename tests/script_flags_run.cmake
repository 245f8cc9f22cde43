# A mod whose trader dialog loops over three records (CreateObj of a gate whose trigger is 65,000
# characters long, SetObjState of that gate with 65,000 flags, ToBegin), played through the
# engine's Session with a talk to the trader in every frame: each flag looks the gate up by its
# long trigger, so an engine that folds and hashes the key again for every flag, or reads the clock
# only between records, spends seconds on one record and draws a frame every few seconds. A sound
# engine goes on drawing at its pace while the loop is cut every frame: the picture after the talks
# is taken, the frame rates logged meanwhile stay above a floor, the state saved after it holds the
# gates the loop made, and the script goes on to its end. Called by ctest with ENGINE, GENERATOR,
# CHECK, EMULATOR, BUILD_TYPE and WORK.

# Well inside a sound engine's time even in a sanitizer build on a busy machine (under a minute);
# one whose records run for seconds needs that for a few dozen of its 360 frames.
if(NOT DEFINED RUN_TIMEOUT)
  set(RUN_TIMEOUT 180)
endif()
include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

string(REPEAT "n" 64997 trigger)
string(REPEAT " 0F 10 06 07" 16250 flags)
write_script_mod(riegel Riegel "funktion \"Dialog_Wolfsjagd\"
  CreateObj 01:\"Tor\" 02:7 04:(3236,3231,0) 29:\"${trigger}Tor\"
  SetObjState 01:\"Tor\"${flags}
  ToBegin
ende
")

# Steps count the game's own frames: beside the trader, a talk in each of 360 frames (six seconds
# of the game), the picture after them, then the save.
string(REPEAT "+16: talk Haendler\n" 360 talks)
file(WRITE "${WORK}/flow.txt" "${new_game_flow}+500: tp 3236 3231
${talks}+16: shot ${shots}/talked.bmp
+300: save 5
+500: quit
")
# The script's steps count the game's own frames; -quit only bounds the run, and an engine that
# one record holds for seconds is killed by the run's time limit before it takes the picture.
function(play_talks)
  file(REMOVE "${WORK}/bin/orvane.log")
  string(TIMESTAMP started "%s" UTC)
  run_program(code "${engine}" -no-logos -background -res 400x300 -mods "${mods}" -script "@${WORK}/flow.txt"
              -quit 600)
  string(TIMESTAMP ended "%s" UTC)
  math(EXPR seconds "${ended} - ${started}")
  message(STATUS "the gate mod's run took ${seconds} s")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the gate mod's run exited with ${code} after ${seconds} s")
  endif()
  expect_log("Mods: Skriptbaum bin/TYPE_NPC_LUMINAR: 1 Funktionen ersetzt")
  expect_log("Sitzung: Spiel läuft")
  read_log(log)
  string(FIND "${log}" "NetScript: Dialog_Wolfsjagd nach " cut)
  string(FIND "${log}" "talked.bmp (400x300" shot)
  if(cut LESS 0 OR shot LESS cut)
    message(FATAL_ERROR "no picture after the talks (${cut}, ${shot}):\n${log}")
  endif()
  expect_picture("${shots}/talked.bmp" 16)
endfunction()

# The frame rates of the two-second windows the engine logged while the talks ran (from the first
# cut of the loop to the picture); out_slow is the first below the floor, empty when none was. The
# floor holds for the optimised build; a sanitizer build is many times slower and is checked only
# for its picture. 360 frames below the floor take over a minute, so talks that ended before a
# window was logged were fast.
function(slow_window out_slow)
  read_log(log)
  string(FIND "${log}" "NetScript: Dialog_Wolfsjagd nach " cut)
  string(SUBSTRING "${log}" ${cut} -1 talking)
  string(FIND "${talking}" "talked.bmp (400x300" shot)
  string(SUBSTRING "${talking}" 0 ${shot} talking)
  string(REGEX MATCHALL "Bilder/s [0-9.]+ \\(mittel [0-9.]+ ms, längste [0-9.]+ ms\\)" rates "${talking}")
  set(slow "")
  foreach(rate IN LISTS rates)
    message(STATUS "${rate}")
    string(REGEX MATCH "^Bilder/s ([0-9.]+)" _ "${rate}")
    if(BUILD_TYPE STREQUAL "Release" AND CMAKE_MATCH_1 LESS 5 AND NOT slow)
      set(slow "${rate}")
    endif()
  endforeach()
  set(${out_slow} "${slow}" PARENT_SCOPE)
endfunction()

# A frame rate is wall-clock time: a machine busy elsewhere (its disk flooded by writes, its cores
# by other programs) can stall one frame for seconds. A slow window therefore plays the same run
# again from the start, and only a second one fails: an engine that a record holds for seconds is
# slow in every run.
play_talks()
slow_window(slow)
if(slow)
  message(STATUS "the gate mod's loop ran at ${slow}; played again")
  play_talks()
  slow_window(slow)
  if(slow)
    message(FATAL_ERROR "the gate mod's loop slowed the engine to ${slow} in two runs")
  endif()
endif()

# The loop did its work: it made gates until the scripts' memory was full.
state_line("gespeicherter" saved)
if(NOT saved MATCHES "; [0-9]+ Kreaturen \\([0-9]+ tot\\), ([0-9]+) Objekte" OR CMAKE_MATCH_1 LESS 100)
  message(FATAL_ERROR "the state saved after the talks lacks the gates the loop made: ${saved}")
endif()
