# A mod that ships its own world of 100 x 100 sectors and replaces the trader's dialog with a
# SetTriggerState at a cell of every sector, played through the engine's Session: each record
# loads a sector to find the building at its cell, the loads are charged, and the budget cuts the
# dialog after some dozens of them. The engine goes on: the hero is moved and the picture after the
# click shows the world at the new place, and the script goes on to its end; an engine that the
# dialog froze never gets there and is killed by the run's time limit. Called by ctest with ENGINE,
# GENERATOR, CHECK, EMULATOR and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

set(body "funktion \"Dialog_Wolfsjagd\"\n")
foreach(y RANGE 0 99)
  foreach(x RANGE 0 99)
    math(EXPR cx "${x} * 64 + 10")
    math(EXPR cy "${y} * 64 + 10")
    string(APPEND body "  SetTriggerState 04:(${cx},${cy},0) 0B:1\n")
  endforeach()
endforeach()
string(APPEND body "ende\n")
write_script_mod(weite Weite "${body}")
run_program(code "${GENERATOR}" --mod-world "${mods}/weite")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the mod's world was not written (${code})")
endif()

file(WRITE "${WORK}/flow.txt" "${new_game_flow}+500: tp 3236 3231
+800: shot ${shots}/before.bmp
+200: cell 3236 3229
+1500: tp 3290 3240
+1500: shot ${shots}/after.bmp
+500: quit
")
# The script's steps count the game's own frames; -quit only bounds the run.
run_program(code "${engine}" -no-logos -background -res 400x300 -mods "${mods}" -script "@${WORK}/flow.txt" -quit 600)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the sector-loading mod's run exited with ${code}")
endif()
expect_log("Mods: Skriptbaum bin/TYPE_NPC_LUMINAR: 1 Funktionen ersetzt")
expect_log("Sitzung: Spiel läuft")
# The click started the dialog, its budget cut it, naming the function, and the Session went on:
# the picture after the hero moved was taken later and shows another part of the world.
read_log(log)
string(FIND "${log}" "NetScript: Dialog_Wolfsjagd nach " cut)
string(FIND "${log}" "after.bmp (400x300" shot)
if(cut LESS 0 OR shot LESS cut)
  message(FATAL_ERROR "no picture after the sector-loading dialog was cut (${cut}, ${shot}):\n${log}")
endif()
expect_log("NetScript: Dialog_Wolfsjagd nach [0-9]+ Schritten abgebrochen")
expect_picture("${shots}/after.bmp" 16)
expect_region_differs("the world after the hero moved" "${shots}/before.bmp" "${shots}/after.bmp" 100 0 0 400 300)
