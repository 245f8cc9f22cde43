# The sample quest through the engine's Session: a new game, the hero next to the trader, a click
# on the trader that shows his dialog window, the answer that enters the quest in the quest book,
# and the chest opened with its contents on the ground. Called by ctest with ENGINE, GENERATOR,
# CHECK (the picture checker), EMULATOR and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

file(WRITE "${WORK}/quest.txt" "${new_game_flow}+500: tp 3236 3231
+500: shot ${shots}/before_dialog.bmp
+300: cell 3236 3229
+300: shot ${shots}/dialog.bmp
+300: answer 0
await game
+500: cell 3236 3229
+300: answer 0
+300: use Truhe
+4000: quit
")
run_program(code "${engine}" -no-logos -background -res 400x300 -turbo 4 -script "@${WORK}/quest.txt" -quit 300)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the quest run exited with ${code}")
endif()
expect_log("Sitzung: Spiel läuft")
expect_log("Klick [0-9]+,[0-9]+ -> Kreatur [0-9]+\nDialog Dialog_Wolfsjagd: 1 Zeilen, 2 Knöpfe")
expect_log("Bild gespeichert: [^\n]*dialog\\.bmp \\(400x300, Zustand game\\)")
expect_picture("${shots}/dialog.bmp" 16)
# The window's frame: its left edge stands beside the window (x 188 to 192 of the virtual screen,
# whatever the window's height) where the world showed before the dialog opened.
expect_region_differs("dialog frame" "${shots}/before_dialog.bmp" "${shots}/dialog.bmp" 500 73 141 2 19)
expect_log("answer 0: Dialog_Wolfsjagd")
expect_log("Questbuch: Quest 1 Zustand 0, 1 Zeilen, 1 offen")
# Accepting opens the first act: the scripts' notice plays as its movie, then the game goes on.
expect_log("Sitzung: Spielerhinweis 3 als Film\n(.*\n)*Sitzung: Spiel läuft\n(.*\n)*Dialog Dialog_Wolfsjagd_Lohn")
if(NOT EMULATOR)
  expect_log("Spielerhinweis 3 als Film\n(.*\n)*Film: [^\n]*act1.WMV")
endif()
# The click that opens a dialog without buttons does not close it again: the answer finds it open.
expect_log("Klick [0-9]+,[0-9]+ -> Kreatur [0-9]+\nDialog Dialog_Wolfsjagd_Lohn: 1 Zeilen, 0 Knöpfe")
expect_log("answer 0: Dialog_Wolfsjagd_Lohn")
expect_log("Behälter geöffnet: 1 leer, [1-9][0-9]* Gegenstände am Boden")
