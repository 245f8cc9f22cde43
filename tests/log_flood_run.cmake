# A mod whose trader dialog opens itself again every frame and names seven dialogs that do not
# exist, each by a long name: every frame would write the same eight lines, some kilobytes. Played
# through the engine's Session, the log keeps each of them to a few lines a second with a count of
# the rest, the engine goes on (a picture taken after the flood) and orvane.log stays small.
# Called by ctest with ENGINE, GENERATOR, CHECK, EMULATOR and WORK.

# Burst and lines a second of one message (the log's defaults), for the bound checked below.
set(burst 20)
set(per_second 2)
include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

string(REPEAT "Fehlender_Dialog_mit_einem_sehr_langen_Namen_" 40 long)
set(missing Alpha Beta Gamma Delta Epsilon Zeta Eta)
set(body "funktion \"Dialog_Wolfsjagd\"\n  Popup 01:\"Dialog_Wolfsjagd\"\n")
foreach(name IN LISTS missing)
  string(APPEND body "  Popup 01:\"${long}${name}\"\n")
endforeach()
string(APPEND body "ende\n")
write_script_mod(flut Flut "${body}")

# The flood runs for 15 s of game time after the click; the flow script ends the run, -quit only
# bounds it.
file(WRITE "${WORK}/flood.txt" "${new_game_flow}+500: tp 3236 3231
+500: cell 3236 3229
+15000: shot ${shots}/after.bmp
+500: quit
")
string(TIMESTAMP started "%s" UTC)
run_program(code "${engine}" -no-logos -background -res 400x300 -realtime -mods "${mods}" -script "@${WORK}/flood.txt"
            -quit 600)
string(TIMESTAMP ended "%s" UTC)
math(EXPR seconds "${ended} - ${started}")
message(STATUS "the flooding mod's run took ${seconds} s")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the flooding mod's run exited with ${code} after ${seconds} s")
endif()
expect_log("Mods: Skriptbaum bin/TYPE_NPC_LUMINAR: 1 Funktionen ersetzt")
expect_log("Sitzung: Spiel läuft")
expect_picture("${shots}/after.bmp" 50)

# Each missing name was logged again and again: its lines are held to the burst and a few a second
# over the whole run, and one line counts those left out.
file(SIZE "${WORK}/bin/orvane.log" size)
message(STATUS "orvane.log: ${size} bytes")
read_log(log)
# A count written after a quiet second takes no credit: at most one more line a second.
math(EXPR most "${burst} + (${per_second} + 1) * (${seconds} + 1)")
foreach(name IN LISTS missing)
  string(REGEX MATCHALL "\nDialog [A-Za-z_]*_${name}: keine Funktion[^\n]*" found "${log}")
  list(LENGTH found written)
  set(left_out 0)
  foreach(line IN LISTS found)
    if(line MATCHES " … \\(([0-9]+) gleiche Meldungen ausgelassen\\)$")
      math(EXPR left_out "${left_out} + ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  message(STATUS "${name}: ${written} lines, ${left_out} left out")
  if(written EQUAL 0 OR written GREATER most OR left_out LESS written)
    message(FATAL_ERROR "${name}: ${written} lines (at most ${most}) and ${left_out} left out in ${seconds} s")
  endif()
endforeach()
if(size GREATER 4000000)
  message(FATAL_ERROR "orvane.log has ${size} bytes")
endif()
