# One flow script played several times over ends in the same saved state every time. A run with a
# script steps the game in frames of its own, but the loading and the quest's movie take the
# machine's time, so each run reaches the game and leaves the movie on another frame of the run;
# the steps after each await must fall on the same frames of the game all the same, with times of
# whole frames (300 ms) and between frames (317 ms). The script takes the trader's quest, fights,
# takes the reward and saves. Called by ctest with ENGINE, GENERATOR, CHECK, EMULATOR and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

file(WRITE "${WORK}/play.txt" "${new_game_flow}+500: tp 3236 3231
+300: talk Haendler
+300: answer 0
await game
+300: attack 1500
+317: attack 1500
+300: attack 1500
+317: attack 1500
+300: attack 1500
+317: attack 1500
+300: talk Haendler
+300: answer 0
+300: save 3
+300: quit
")

# Where the states fall apart, most runs end in one and some in the other: enough runs that a
# run whose steps follow the machine's time shows two.
set(runs 10)
set(states "")
foreach(run RANGE 1 ${runs})
  # Every run starts from the same folder: no settings, save or log of the run before.
  file(REMOVE_RECURSE "${WORK}/bin/save")
  file(REMOVE "${WORK}/bin/orvane.ini" "${WORK}/bin/orvane.log")
  run_program(code "${engine}" -no-logos -background -mute -res 320x240 -turbo 4 -script "@${WORK}/play.txt" -quit 300)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "run ${run} exited with ${code}")
  endif()
  expect_log("answer 0: Dialog_Wolfsjagd\n")
  expect_log("Sitzung: Spielerhinweis 3 als Film")
  expect_log("Kampf: Held trifft Kreatur")
  expect_log("answer 0: Dialog_Wolfsjagd_Lohn")
  expect_log("Spielstand: Platz 3 \"SKRIPT 3\" geschrieben")
  state_line(gespeicherter state)
  message(STATUS "run ${run}: ${state}")
  # The state line's own semicolons would split the list.
  string(REPLACE ";" "," state "${state}")
  list(APPEND states "${state}")
endforeach()

list(REMOVE_DUPLICATES states)
list(LENGTH states count)
if(NOT count EQUAL 1)
  list(JOIN states "\n" shown)
  message(FATAL_ERROR "${runs} runs of one script saved ${count} states:\n${shown}")
endif()
