# A mod that sends a crowd far away, again every frame, played through the engine's Session: the
# click on the trader makes well over a thousand creatures round the start and opens a dialog
# that tells every one of them to walk to a cell far beyond the long wall north of the start and
# opens itself again. The scripts stay within their budget, but every creature standing needs a
# path; the world update plans only so many a tick, in turn, so the engine keeps drawing: the
# pictures are taken, the wolves of the crowd have come through the wall's gate, and the script
# goes on to its end. An engine that plans every path the crowd asks for at once crawls (frames
# of a second and more) and is killed by the run's time limit. Called by ctest with ENGINE,
# GENERATOR, CHECK, EMULATOR and WORK.

# Well inside a planning engine's time even in a sanitizer build on a busy machine; one that plans
# every path at once needs many times as long.
if(NOT DEFINED RUN_TIMEOUT)
  set(RUN_TIMEOUT 180)
endif()
include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

# The crowd, south of the long wall (y = 3180, its gate of one cell at x = 3230), all sent to the
# same cell far beyond it: a pack of 40 wolves near the gate, and on each cell of a block of 55 x 30
# cells along the wall a creature of a large kind that does not fit through the gate, so that each
# of them searches round the wall again and again.
set(make "funktion \"Dialog_Wolfsjagd\"\n")
set(send "funktion \"Dialog_Marsch\"\n")
set(n 0)
foreach(y RANGE 3192 3193)
  foreach(x RANGE 3221 3240)
    math(EXPR n "${n} + 1")
    string(APPEND make "  CreateNPC 01:\"Wolf${n}\" 02:31 04:(${x},${y},0)\n")
    string(APPEND send "  NPC_Goto 01:\"Wolf${n}\" 04:(3240,3140,0)\n")
  endforeach()
endforeach()
foreach(y RANGE 3181 3210)
  foreach(x RANGE 3205 3259)
    math(EXPR n "${n} + 1")
    string(APPEND make "  CreateNPC 01:\"Riese${n}\" 02:52 04:(${x},${y},0)\n")
    string(APPEND send "  NPC_Goto 01:\"Riese${n}\" 04:(3240,3140,0)\n")
  endforeach()
endforeach()
string(APPEND make "  Popup 01:\"Dialog_Marsch\"\nende\n")
string(APPEND send "  Popup 01:\"Dialog_Marsch\"\nende\n")
write_script_mod(marsch Marsch "${make}${send}")

# Steps count the game's own frames: the hero waits north of the gate, out of the crowd's sight,
# pictured right after the crowd was made and once more after eight seconds of walking.
file(WRITE "${WORK}/crowd.txt" "${new_game_flow}+500: tp 3236 3231
+500: cell 3236 3229
+200: tp 3230 3160
+200: shot ${shots}/made.bmp
+8000: shot ${shots}/walked.bmp
+300: save 5
+500: quit
")
string(TIMESTAMP started "%s" UTC)
run_program(code "${engine}" -no-logos -background -res 400x300 -mods "${mods}" -script "@${WORK}/crowd.txt"
            -quit 600)
string(TIMESTAMP ended "%s" UTC)
math(EXPR seconds "${ended} - ${started}")
message(STATUS "the crowd's run took ${seconds} s")
read_log(log)
string(REGEX MATCHALL "Bilder/s [^,]*" rates "${log}")
foreach(rate IN LISTS rates)
  message(STATUS "${rate}")
endforeach()
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the crowd's run exited with ${code} after ${seconds} s")
endif()
expect_log("Mods: Skriptbaum bin/TYPE_NPC_LUMINAR: 1 Funktionen ersetzt, 1 neu")
expect_log("Sitzung: Spiel läuft")
expect_log("walked.bmp \\(400x300")
state_line("gespeicherter" saved)
if(NOT saved MATCHES "; ([0-9]+) Kreaturen \\(" OR CMAKE_MATCH_1 LESS n)
  message(FATAL_ERROR "the state saved after the march lacks the crowd of ${n}: ${saved}")
endif()
expect_picture("${shots}/walked.bmp" 16)
# The ground beyond the gate was empty when the crowd was made; eight seconds later the wolves
# have come through and are drawn there (the large kind has no picture of its own).
foreach(shot made walked)
  if(NOT log MATCHES "Bild im Spiel: [^\n]*, ([0-9]+) Kreaturen [^\n]*\nBild gespeichert: [^\n]*/${shot}.bmp")
    message(FATAL_ERROR "no picture of the game as ${shot}.bmp:\n${log}")
  endif()
  set(${shot} ${CMAKE_MATCH_1})
endforeach()
message(STATUS "wolves beyond the gate: ${made} when the crowd was made, ${walked} after its walk")
if(NOT walked GREATER_EQUAL 10 OR NOT made LESS walked)
  message(FATAL_ERROR "the wolves did not come through the gate: ${made} creatures drawn, then ${walked}")
endif()
