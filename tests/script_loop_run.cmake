# A mod whose trader dialog loops over work the game does per record (CreateNPC, DelNPC of a name
# nobody bears, ToBegin) played through the engine's Session: the click on the trader runs the
# loop until its budget cuts it, the engine goes on answering (a picture taken after the click)
# and its script goes on to its end. An engine that the loop froze never gets there and is killed
# by the run's time limit. Called by ctest with ENGINE, GENERATOR, EMULATOR and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

write_script_mod(schleife Schleife
                 "funktion \"Dialog_Wolfsjagd\"
  CreateNPC 01:\"Wanderer\" 02:5 04:(3236,3231,0)
  DelNPC 01:\"Niemand\"
  ToBegin
ende
")

file(WRITE "${WORK}/loop.txt" "${new_game_flow}+500: tp 3236 3231
+500: cell 3236 3229
+1500: shot ${shots}/after.bmp
+300: save 5
+500: quit
")
# The script's steps count the game's own frames; -quit only bounds the run.
run_program(code "${engine}" -no-logos -background -res 400x300 -mods "${mods}" -script "@${WORK}/loop.txt" -quit 600)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the looping mod's run exited with ${code}")
endif()
expect_log("Mods: Skriptbaum bin/TYPE_NPC_LUMINAR: 1 Funktionen ersetzt")
expect_log("Sitzung: Spiel läuft")
# The click on the trader started the loop, the budget cut it with one line naming the function,
# and the Session went on: the picture after the click was taken in a later pass, and the state
# saved after it counts the thousands of creatures the loop made.
read_log(log)
string(FIND "${log}" "NetScript: Dialog_Wolfsjagd nach " cut)
string(FIND "${log}" "after.bmp (400x300" shot)
if(cut LESS 0 OR shot LESS cut)
  message(FATAL_ERROR "no picture after the looping dialog was cut (${cut}, ${shot}):\n${log}")
endif()
expect_log("NetScript: Dialog_Wolfsjagd nach [0-9]+ Schritten abgebrochen\nKlick [0-9]+,[0-9]+ -> ")
state_line("gespeicherter" saved)
if(NOT saved MATCHES "; [0-9][0-9][0-9][0-9]+ Kreaturen \\(")
  message(FATAL_ERROR "the state saved after the loop lacks its creatures: ${saved}")
endif()
