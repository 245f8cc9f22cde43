# Plays the sample game through the engine's Session with flow scripts: the main menu, a new game,
# walking, the game menu and quitting; then runs that must fail. Called by ctest with ENGINE,
# GENERATOR, CHECK (the picture checker), EMULATOR (empty on Linux) and WORK.

function(run_program out_code)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT 600)
  # Under wine a start can fail before the program runs while a fresh prefix settles; the engine
  # itself answers only 0 or 1 here, so anything else is tried once more.
  if(EMULATOR AND NOT code MATCHES "^[01]$")
    execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT 600)
  endif()
  set(${out_code} "${code}" PARENT_SCOPE)
endfunction()

function(expect_log regex)
  file(READ "${WORK}/bin/orvane.log" log)
  if(NOT log MATCHES "${regex}")
    message(FATAL_ERROR "orvane.log lacks ${regex}:\n${log}")
  endif()
endfunction()

# A real picture: many colours, not one flat fill.
function(expect_picture file min_colours)
  execute_process(COMMAND ${EMULATOR} "${CHECK}" "${file}" ${min_colours} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${file} is not a real picture (${code}): ${out}${err}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/bin")
run_program(code "${GENERATOR}" "${WORK}/game")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "make_sample_game failed: ${code}")
endif()
file(COPY "${ENGINE}" DESTINATION "${WORK}/bin")
get_filename_component(name "${ENGINE}" NAME)
set(engine "${WORK}/bin/${name}")
set(shots "${WORK}/shots")
file(MAKE_DIRECTORY "${shots}")

# Menu, a new hero of class 1, ten seconds of play with a walk, the game menu and back, quit. The
# script goes through a file: CMake would split a ";" list into separate words.
file(WRITE "${WORK}/play.txt" "await menu
+500: shot ${shots}/menu.bmp
+300: click campaign
+800: hero 1
+300: click start
await game
+1000: shot ${shots}/game.bmp
+100: walk 3240 3236
+10000: shot ${shots}/walked.bmp
+100: key esc
await gamemenu
+500: key esc
await game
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
# The wolves of the start sector catch up with the walking hero: the first blow's number is drawn.
expect_log("Kampf: erste Schadenszahl [0-9]+ gezeichnet")
expect_log("Kreaturen [1-9][0-9]* gezeichnet von [0-9]+, Objekte [0-9]+, Modelle [1-9]")
expect_picture("${shots}/menu.bmp" 16)
expect_picture("${shots}/game.bmp" 16)
expect_picture("${shots}/walked.bmp" 16)

# Runs that fail end with a non-zero exit code and say why.
run_program(code "${engine}" -no-logos -background -res 320x240 -class 42 -quit 120)
if(code EQUAL 0)
  message(FATAL_ERROR "a start of an unknown class exited with 0")
endif()
expect_log("Sitzung: Laden fehlgeschlagen: Unbekannte Heldenklasse 42")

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
