# Plays the sample game through the engine's Session with flow scripts: the main menu, a new game,
# walking, the game menu and quitting; then runs that must fail. Called by ctest with ENGINE,
# GENERATOR, CHECK (the picture checker), EMULATOR (empty on Linux) and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

# Menu, a new hero of class 1, over ten seconds of play with a walk and a fight, the game menu and
# back, the game menu again to save and go back to the main menu, a new game that loads the save, quit. The
# script goes through a file: CMake would split a ";" list into separate words.
file(WRITE "${WORK}/play.txt" "await menu
+500: shot ${shots}/menu.bmp
+300: click campaign
+800: hero 1
+300: click start
await game
+1000: shot ${shots}/game.bmp
+100: walk 3240 3236
+3000: attack 1500
+4000: attack 1500
+4000: shot ${shots}/walked.bmp
+100: key esc
await gamemenu
+500: key esc
await game
+300: key esc
await gamemenu
+300: save 4
+500: click menu
+500: click yes
await menu
+500: click campaign
+800: hero 1
+300: click start
await game
+500: load 4
+500: await game
+1000: shot ${shots}/loaded.bmp
+500: quit
")
run_program(code "${engine}" -no-logos -background -res 400x300 -turbo 4 -script "@${WORK}/play.txt" -quit 300)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the game run exited with ${code}")
endif()
expect_log("Sitzung: Testskript mit [0-9]+ Schritten")
expect_log("Sitzung: Spiel starten, Klasse 1 \\(TYPE_NPC_LUMINAR\\), Schwierigkeit 0, Tharnia")
expect_log("Sitzung geladen: Tharnia, Start \\(")
expect_log("Sitzung: Spiel läuft")
expect_log("Bild gespeichert: [^\n]*menu\\.bmp \\(400x300, Zustand menu\\)")
expect_log("Bild gespeichert: [^\n]*game\\.bmp \\(400x300, Zustand game\\)")
expect_log("walk 3240,3236: Weg")
expect_log("attack: Kreatur [1-9][0-9]* angegriffen")
expect_log("Kampf: Held trifft Kreatur [0-9]+")
expect_log("Spielstand: Platz 4 \"SKRIPT 4\" geschrieben")
expect_log("Spielstand: Platz 4 laden \\(Klasse 1, Tharnia\\)")
expect_log("Spielstand: geladen, Spielzeit [0-9]+\\.[0-9] s")
expect_log("Bild im Spiel: [^\n]*, [1-9][0-9]* Kreaturen und [0-9]+ Objekte gezeichnet")
# The wolves of the start sector catch up with the walking hero: the first blow's number is drawn.
expect_log("Kampf: erste Schadenszahl [0-9]+ gezeichnet")
expect_picture("${shots}/menu.bmp" 16)
expect_picture("${shots}/game.bmp" 16)
expect_picture("${shots}/walked.bmp" 16)
expect_picture("${shots}/loaded.bmp" 16)

# Runs that fail end with a non-zero exit code and say why.
run_program(code "${engine}" -no-logos -background -res 320x240 -class 42 -quit 120)
if(code EQUAL 0)
  message(FATAL_ERROR "a start of an unknown class exited with 0")
endif()
expect_log("Sitzung: Laden fehlgeschlagen: Unbekannte Heldenklasse 42")

file(WRITE "${WORK}/bin/save/GAME07.OPX" "kein Spielstand")
run_program(code "${engine}" -no-logos -background -res 320x240 -load 7 -quit 120)
if(code EQUAL 0)
  message(FATAL_ERROR "a start from an unreadable slot exited with 0")
endif()
expect_log("Spielstand: Platz 7 nicht lesbar")

file(WRITE "${WORK}/bad.txt" "await menu\n+100: frobnicate\n")
run_program(code "${engine}" -no-logos -background -res 320x240 -script "@${WORK}/bad.txt")
if(NOT code EQUAL 1)
  message(FATAL_ERROR "an unreadable script line exited with ${code}")
endif()
expect_log("Fehler: Skriptschritt 2 \\(\"\\+100: frobnicate\"\\)")

# The start with the logos in original mode, where the intro setting does not skip them: played
# where movies play, skipped one by one where they cannot (wine has no decoder for them); either
# way the startup screen and the menu follow.
file(WRITE "${WORK}/logos.txt" "await menu\n+300: shot ${shots}/after_logos.bmp\n+100: quit\n")
run_program(code "${engine}" -original -background -script "@${WORK}/logos.txt" -quit 120)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the start with logos exited with ${code}")
endif()
expect_log("(Film: [^\n]*movie[\\/][^\n]*|Film [^\n]* übersprungen: [^\n]*|Filme übersprungen: [^\n]*)\n")
expect_log("Bild gespeichert: [^\n]*after_logos\\.bmp \\(1024x768, Zustand menu\\)")
expect_picture("${shots}/after_logos.bmp" 16)
