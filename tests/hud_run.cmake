# Plays the sample game's HUD through the Session with a flow script: the bar over the world, the
# inventory opened by its button, an item picked up and put down, its tooltip, equipped by a right
# click and shown in the weapon slot, the quick-potion key, closing by key, and the compass needle turning to a quest's target.
# Called by ctest with ENGINE, GENERATOR, CHECK (the picture checker), EMULATOR (empty on Linux)
# and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

# At 800 x 600 the virtual screen's scale is 0.78125. The mouse rests over the world while the
# first two shots are taken, so the bar's pixels come from the HUD alone.
file(WRITE "${WORK}/play.txt" "${new_game_flow}+200: move 400 100
+800: shot ${shots}/hud.bmp
+100: zoom 1.5
+800: shot ${shots}/moved.bmp
+100: click hud:inventory
+800: shot ${shots}/inventory.bmp
+100: click hud:cell:0:0
+300: click hud:cell:12:4
+300: move 700 100
+500: shot ${shots}/placed.bmp
+100: move 312 418
+500: shot ${shots}/tooltip.bmp
+100: rclick hud:cell:12:4
+300: move 700 100
+500: shot ${shots}/equipped.bmp
+300: key space
+300: key i
+300: key esc
await gamemenu
+300: key esc
await game
+300: tp 3236 3231
+300: move 700 100
+800: shot ${shots}/compass_none.bmp
+100: talk Haendler
+300: answer 0
await game
+800: shot ${shots}/compass_quest.bmp
+300: quit
")
run_program(code "${engine}" -no-logos -background -res 800x600 -turbo 4 -script "@${WORK}/play.txt" -quit 300)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the HUD run exited with ${code}")
endif()
expect_log("Sitzung: Spiel starten, Klasse 1 ")
expect_log("Bild gespeichert: [^\n]*inventory\\.bmp \\(800x600, Zustand game\\)")
expect_log("Oberfläche: aufnehmen: ok")
expect_log("Oberfläche: ablegen: ok")
expect_log("Oberfläche: anlegen: ok")
expect_log("Oberfläche: kein Trank dieser Art")
expect_log("answer 0: Dialog_Wolfsjagd")
file(READ "${WORK}/bin/orvane.log" log)
if(log MATCHES "Oberfläche: Textur [^\n]* fehlt")
  message(FATAL_ERROR "the sample game lacks HUD textures:\n${log}")
endif()

# The world changes its zoom under the bar, the bar stays: it is drawn over every game frame.
differ(world "${shots}/hud.bmp" "${shots}/moved.bmp" 0 0 800 250)
differ(bar "${shots}/hud.bmp" "${shots}/moved.bmp" 320 540 160 50)
if(world LESS 100 OR bar GREATER 20)
  message(FATAL_ERROR "the HUD bar is not drawn over the world (world ${world}, bar ${bar} per mille changed)")
endif()
# The inventory button opens the backpack over the lower left and the character window at the top right.
differ(backpack "${shots}/moved.bmp" "${shots}/inventory.bmp" 0 290 480 200)
differ(character "${shots}/moved.bmp" "${shots}/inventory.bmp" 520 20 190 250)
if(backpack LESS 500 OR character LESS 500)
  message(FATAL_ERROR "the inventory window is not drawn (backpack ${backpack}, character ${character} per mille)")
endif()
# The short sword (1 x 3 cells) picked up from cell 0,0 and put down by the centre of cell 12,4
# lands in column 12, rows 3 to 5: both places change, each a rectangle only the item covers
# (window pixels of its cells, a pixel inside their edges), shot with the mouse away over the world.
expect_region_differs("the item's old place" "${shots}/inventory.bmp" "${shots}/placed.bmp" 200 1 307 23 72)
expect_region_differs("the item's new place" "${shots}/inventory.bmp" "${shots}/placed.bmp" 200 301 382 23 72)
# Equipped by its right click, the sword stands in the main bar's weapon slot: there the bar is
# opaque and nothing but the sword's weapon picture can change (window pixels of its blade and
# hilt, below the backpack). A sword whose model shows no pixel, the cell tint alone, fails here.
expect_region_differs("the sword in the weapon slot" "${shots}/placed.bmp" "${shots}/equipped.bmp" 300 256 534 32 62)
# Its tooltip hangs from the item's right edge: only the box beside it changes with the hover.
expect_region_differs("the item's tooltip" "${shots}/placed.bmp" "${shots}/tooltip.bmp" 200 340 397 120 40)
# Accepting the wolf hunt gives the compass a target: the needle turns away from straight up.
differ(needle "${shots}/compass_none.bmp" "${shots}/compass_quest.bmp" 370 515 60 80)
differ(belt "${shots}/compass_none.bmp" "${shots}/compass_quest.bmp" 460 540 140 60)
message(STATUS "compass: needle ${needle}, belt ${belt} per mille changed")
if(needle LESS 30 OR belt GREATER 5)
  message(FATAL_ERROR "the compass needle did not turn to the quest target (needle ${needle}, belt ${belt} per mille)")
endif()
