# Continues the game's own saves of the sample game with -load: GAME00.PAK brings the wolf hunt with
# its quest book entry, the emptied chest, the switched lever and a dagger on the ground; GAME01.PAK
# holds the quests of another script tree, so the start scripts' quest state stays, its quest book is
# not taken and the quest can be taken anew. Called by ctest with ENGINE, GENERATOR, EMULATOR (empty on Linux) and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()
set(common -no-logos -background -res 320x240 -turbo 4)
# Beside the trader, talk to him and accept the wolf hunt.
set(take_quest "+300: tp 3236 3231
+300: talk Haendler
+300: answer 0
")

# Starts the engine on a slot of the game's own saves (1000 + index) with a flow script.
function(continue_native slot script)
  run_program(code "${engine}" ${common} -load ${slot} -script "@${script}" -quit 300)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the run continuing slot ${slot} exited with ${code}")
  endif()
endfunction()

# The chest is empty; the trader's quest was taken already, so accepting it again does nothing; the
# lever stands open and locked: it closes once and then stays shut; the dagger beside it is picked
# up; the game is saved into slot 4.
file(WRITE "${WORK}/native.txt" "await game
+300: use Truhe
${take_quest}+500: tp 3213 3213
+300: use Schalter
+300: use Schalter
+300: use 104
+500: save 4
+300: quit
")
continue_native(1000 "${WORK}/native.txt")
expect_log("Spielstand: [^\n]*GAME00.PAK laden \\(Klasse 2, Tharnia\\)")
expect_log("Spielstand: Welt: 1 Einträge im Questbuch")
expect_log("Spielstand: Welt: 1 geleerte Behälter, 1 Gegenstände am Boden, 1 Auslöser umgestellt")
expect_no_log("Queststand nicht gelesen")
expect_no_log("Queststand passt nicht")
expect_log("Spielstand des Originals geladen: Stufe 7")
# The quest book holds the wolf hunt with its two lines and its target before anything was played.
expect_log("Questbuch: Quest 1 Zustand 0, 2 Zeilen, 1 offen, Ziel \\(3234, 3280, Ebene 0\\)")
state_line(geladener loaded)
if(NOT loaded MATCHES "Stufe 7, [^;]*, 2 Gegenstände; .* Questbuch 1, 1 am Boden; ")
  message(FATAL_ERROR "the continued game lacks the book entry or the dagger on the ground: ${loaded}")
endif()
expect_log("use Truhe: abgelehnt")
expect_log("answer 0: Dialog_Wolfsjagd")
expect_no_log("Skript: Musik MUSIC_FIGHT01")
expect_no_log("Questbuch: Quest 1 Zustand 0, [13] Zeilen")
expect_log("use Schalter: angenommen")
expect_log("Tür Schleuse ist gesperrt")
expect_log("use Schalter: abgelehnt")
expect_log("use 104: angenommen, 0 Gegenstände am Boden")
state_line(gespeicherter saved)
if(NOT saved MATCHES "Stufe 7, [^;]*, 3 Gegenstände; .* Questbuch 1, 0 am Boden; ")
  message(FATAL_ERROR "the dagger did not reach the hero: ${saved}")
endif()

# Another script tree's quests: the warning, and the trader's quest is offered and taken as in a
# new game.
file(WRITE "${WORK}/other.txt" "await game
${take_quest}+500: quit
")
continue_native(1001 "${WORK}/other.txt")
expect_log("Spielstand: Queststand passt nicht zum Skriptbaum \\(andere Quests\\)")
expect_log("talk Haendler: angenommen")
expect_log("Skript: Musik MUSIC_FIGHT01")
# The book holds no quest of the other tree: the taken quest is the only open one.
expect_no_log("Questbuch: Quest 41")
expect_no_log("Einträge im Questbuch")
expect_log("Questbuch: Quest 1 Zustand 0, 1 Zeilen, 1 offen")
