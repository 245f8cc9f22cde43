# Plays a while through the Session (a fight, the trader's quest, the chest, a walk), saves, and
# starts the program again with -load: the state collected after loading is the one saved, and the
# hero stands where it was saved. Then the same slot loaded from the main menu's load screen, the
# quick keys' slot and a broken slot file. Called by ctest with ENGINE, GENERATOR, EMULATOR (empty
# on Linux) and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

# The hero's cell as the in-game screenshot logs it.
function(hero_cell out)
  read_log(log)
  if(NOT log MATCHES "Bild im Spiel: Zelle ([0-9]+,[0-9]+ Ebene [0-9]+)")
    message(FATAL_ERROR "no in-game picture logged:\n${log}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

prepare_sample_game()
set(common -no-logos -background -res 320x240 -turbo 4)

# Play: a new hero fights the wolves at the start, takes the trader's quest (its music starts),
# opens the chest beside him and walks on; the game is saved into slot 3.
file(WRITE "${WORK}/play.txt" "${new_game_flow}+500: attack 1500
+3000: attack 1500
+3000: tp 3236 3231
+300: talk Haendler
+300: answer 0
await game
+300: use Truhe
+1500: walk 3240 3236
+10000: shot ${WORK}/walked.bmp
+200: save 3
+500: quit
")
run_program(code "${engine}" ${common} -script "@${WORK}/play.txt" -quit 300)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the playing run exited with ${code}")
endif()
expect_log("attack: Kreatur [1-9][0-9]* angegriffen")
expect_log("Questbuch: Quest 1 Zustand 0")
expect_log("Skript: Musik MUSIC_FIGHT01")
expect_log("Behälter geöffnet: 1 leer, [1-9][0-9]* Gegenstände am Boden")
expect_log("Spielstand: Platz 3 \"SKRIPT 3\" geschrieben \\([0-9]+ Byte\\)")
state_line(gespeicherter saved_state)
# The saved state holds the fight, the quest with its book entry, the loot on the ground and the music.
if(NOT saved_state MATCHES "[1-9][0-9]* Kämpfe; Quests 1:0, Questbuch 1, [1-9][0-9]* am Boden; Musik MUSIC_FIGHT01$")
  message(FATAL_ERROR "the saved state lacks the fight, quest, loot or music: ${saved_state}")
endif()
hero_cell(saved_cell)
if(NOT EXISTS "${WORK}/bin/save/GAME03.OPX")
  message(FATAL_ERROR "GAME03.OPX was not written")
endif()

# Start again with the load switch: the state collected after loading is the saved one, the music
# of the quest plays again and the hero stands where it stood.
file(WRITE "${WORK}/load.txt" "await game
+300: shot ${WORK}/loaded.bmp
+300: quit
")
run_program(code "${engine}" ${common} -load 3 -script "@${WORK}/load.txt" -quit 300)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the loading run exited with ${code}")
endif()
expect_log("Spielstand: Platz 3 laden \\(Klasse 1, Tharnia\\)")
expect_log("Spielstand: geladen, Spielzeit [0-9]+\\.[0-9] s")
state_line(geladener loaded_state)
if(NOT saved_state STREQUAL loaded_state)
  message(FATAL_ERROR "saved ${saved_state}\nloaded ${loaded_state}")
endif()
# No quest is taken in this run: the music comes from the save.
expect_log("Skript: Musik MUSIC_FIGHT01")
hero_cell(loaded_cell)
if(NOT saved_cell STREQUAL loaded_cell)
  message(FATAL_ERROR "saved at ${saved_cell}, loaded at ${loaded_cell}")
endif()

# The same slot from the main menu: the load screen, its first savegame row, load, and the
# confirmation that loading asks for.
file(WRITE "${WORK}/menu.txt" "await menu
+300: click load
+300: click saves:row:1
+300: click saves:load
+300: shot ${WORK}/load_prompt.bmp
+300: click yes
await game
+300: quit
")
run_program(code "${engine}" ${common} -script "@${WORK}/menu.txt" -quit 300)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the menu loading run exited with ${code}")
endif()
expect_log("Bild gespeichert: [^\n]*load_prompt\\.bmp \\(320x240, Zustand menu\\)")
expect_log("Spielstand: Platz 3 laden \\(Klasse 1, Tharnia\\)")
expect_log("Sitzung: Spiel läuft")
state_line(geladener menu_state)
if(NOT saved_state STREQUAL menu_state)
  message(FATAL_ERROR "saved ${saved_state}\nloaded from the menu ${menu_state}")
endif()

# The quick-save slot from the running game, then loading it while the game runs.
file(WRITE "${WORK}/quick.txt" "await game
+300: save 0
+300: load 0
+500: await game
+300: shot ${WORK}/quick.bmp
+300: quit
")
run_program(code "${engine}" ${common} -load 3 -script "@${WORK}/quick.txt" -quit 300)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the quick-save run exited with ${code}")
endif()
expect_log("Spielstand: Platz 0 \"SKRIPT 0\" geschrieben")
expect_log("Spielstand: Platz 0 laden \\(Klasse 1, Tharnia\\)")
hero_cell(quick_cell)
if(NOT saved_cell STREQUAL quick_cell)
  message(FATAL_ERROR "saved at ${saved_cell}, quick-loaded at ${quick_cell}")
endif()

# A slot file that is no slot file is refused, and the run without a game reports it.
file(WRITE "${WORK}/bin/save/GAME05.OPX" "kein Spielstand")
file(WRITE "${WORK}/quit.txt" "await menu
+300: quit
")
run_program(code "${engine}" ${common} -load 5 -script "@${WORK}/quit.txt" -quit 60)
expect_log("Spielstand: Platz 5 nicht lesbar")
read_log(log)
if(log MATCHES "Sitzung: Spiel läuft")
  message(FATAL_ERROR "a game started from a broken slot file:\n${log}")
endif()

# A mod's trader greets the hero with a dialog that Popups the sample's second dialog, which waits
# while the greeting is shown. Saved with the greeting open, the game holds the waiting dialog; the
# game loaded from that save opens it, and only it puts the hunt into the quest book: the state
# saved with the greeting open has an empty book, the state saved after the load has the hunt.
write_script_mod(gruss Gruss "funktion \"Dialog_Wolfsjagd\"
  Text 1E:\"Haendler_Gruss\"
  Popup 01:\"Zweiter\"
ende
")
file(WRITE "${WORK}/greet.txt" "${new_game_flow}+500: tp 3236 3231
+300: talk Haendler
+300: save 6
+300: quit
")
run_program(code "${engine}" ${common} -mods "${mods}" -script "@${WORK}/greet.txt" -quit 300)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the greeting run exited with ${code}")
endif()
expect_log("Mods: Skriptbaum bin/TYPE_NPC_LUMINAR: 1 Funktionen ersetzt")
expect_log("Spielstand: Platz 6 \"SKRIPT 6\" geschrieben")
expect_no_log("Questbuch: Quest 1 Zustand 0")
state_line(gespeicherter greeted_state)
if(NOT greeted_state MATCHES ", Questbuch 0,")
  message(FATAL_ERROR "the second dialog ran before the save: ${greeted_state}")
endif()
file(WRITE "${WORK}/greeted.txt" "await game
+300: save 7
+300: quit
")
run_program(code "${engine}" ${common} -mods "${mods}" -load 6 -script "@${WORK}/greeted.txt" -quit 300)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the run loading the greeting exited with ${code}")
endif()
expect_log("Spielstand: Platz 6 laden")
expect_log("Questbuch: Quest 1 Zustand 0")
state_line(gespeicherter after_greeting)
if(NOT after_greeting MATCHES ", Questbuch 1,")
  message(FATAL_ERROR "the dialog waiting in the save did not open in the loaded game: ${after_greeting}")
endif()
