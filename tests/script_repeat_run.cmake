# One flow script played several times over ends in the same saved state every time, whether it
# draws every frame or every fourth or eighth (-turbo 1, 4, 8). A run with a script steps the game
# in frames of its own, but the loading, the quest's movie and the thread that streams the world's
# sectors take the machine's time. Called by ctest with ENGINE, GENERATOR, CHECK, EMULATOR and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

# Plays ${WORK}/play.txt `runs` times with the switches after it, at -turbo 1, 4 and 8 in turn,
# each run checking the log for the regexes in EXPECT, and fails unless every run saved the same
# state.
function(expect_one_state runs)
  set(turbos 1 4 8)
  set(states "")
  set(shown "")
  foreach(run RANGE 1 ${runs})
    math(EXPR pick "(${run} - 1) % 3")
    list(GET turbos ${pick} turbo)
    # Every run starts from the same folder: no settings, save or log of the run before.
    file(REMOVE_RECURSE "${WORK}/bin/save")
    file(REMOVE "${WORK}/bin/orvane.ini" "${WORK}/bin/orvane.log")
    # -quit is only an outer limit: the passes that show the quest's movie count as frames as fast
    # as the machine plays them, 60 to 100 s of game time for its one second, more when busy.
    run_program(code "${engine}" -no-logos -background -mute -res 320x240 -turbo ${turbo} ${ARGN}
                -script "@${WORK}/play.txt" -quit 3000)
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "run ${run} exited with ${code}")
    endif()
    foreach(regex IN LISTS EXPECT)
      expect_log("${regex}")
    endforeach()
    expect_log("Spielstand: Platz 3 \"SKRIPT 3\" geschrieben")
    state_line(gespeicherter state)
    message(STATUS "run ${run} (-turbo ${turbo}): ${state}")
    # The state line's own semicolons would split the list.
    string(REPLACE ";" "," state "${state}")
    list(APPEND states "${state}")
    string(APPEND shown "-turbo ${turbo}: ${state}\n")
  endforeach()
  list(REMOVE_DUPLICATES states)
  list(LENGTH states count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${runs} runs of one script saved ${count} states:\n${shown}")
  endif()
endfunction()

# The trader's quest, a fight, the reward and a save. Each run reaches the game and leaves the
# quest's movie on another frame of the run; the steps after each await must fall on the same
# frames of the game all the same, with times of whole frames (300 ms) and between frames
# (317 ms). Where the states fall apart, most runs end in one and some in the other: enough runs
# that a run whose steps follow the machine's time shows two.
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
set(EXPECT "answer 0: Dialog_Wolfsjagd\n" "Sitzung: Spielerhinweis 3 als Film" "Kampf: Held trifft Kreatur"
           "answer 0: Dialog_Wolfsjagd_Lohn")
expect_one_state(10)

# Hops through a world of 100 x 100 sectors, a few frames in each place, and back to the start:
# which sectors the game's store holds decides which sector scripts have run (and the save holds
# them), so the hops must find the same sectors whatever the streaming thread's speed and whichever
# frames are drawn.
set(mods "${WORK}/mods")
file(WRITE "${mods}/load_order.txt" "weite\n")
file(WRITE "${mods}/weite/mod.ini" "[Mod]\nname = \"Weite\"\nversion = 1.0\nauthor = Test\n")
run_program(code "${GENERATOR}" --mod-world "${mods}/weite")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the mod's world was not written (${code})")
endif()
file(WRITE "${WORK}/play.txt" "${new_game_flow}+300: tp 3900 3900
+100: tp 4300 3600
+100: tp 3600 4400
+100: tp 2800 3000
+100: tp 3175 3240
+1000: save 3
+300: quit
")
set(EXPECT "tp 2800,3000 Ebene 0" "tp 3175,3240 Ebene 0")
expect_one_state(6 -mods "${mods}")
