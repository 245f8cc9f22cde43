# The options, credits, save, multiplayer and game menu screens: each drawn by the menu preview,
# then reached through the Session by a flow script (options with OK, the credits from the extras,
# the game menu and the options over a running game). Called by ctest with ENGINE, GENERATOR,
# CHECK (the picture checker), EMULATOR (empty on Linux) and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

# The menu preview, one picture per screen; the credits a few seconds in, when their lines have risen.
foreach(screen options credits saves multiplayer gamemenu)
  set(at 0.5)
  if(screen STREQUAL "credits")
    set(at 8)
  endif()
  run_program(code "${engine}" -preview menu -screen ${screen} -res 640x480 -mute -shot-at ${at}
              -shot "${shots}/preview_${screen}.bmp")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "-preview menu -screen ${screen} exited with ${code}")
  endif()
  expect_log("Bild gespeichert: [^\n]*preview_${screen}\\.bmp \\(640x480, [^,\n]*, ${screen}\\)")
  expect_picture("${shots}/preview_${screen}.bmp" 64)
endforeach()

# The Session: options with OK, the credits from the extras and back, a new game, the game menu,
# the options over the game and back to the game menu, resume, quit.
file(WRITE "${WORK}/screens.txt" "await menu
+500: click options
+500: shot ${shots}/options.bmp
+300: vclick 851 662
+500: click extras
+500: vclick 512 287
+6000: shot ${shots}/credits.bmp
+300: key esc
+500: vclick 512 415
+500: click campaign
+800: hero 1
+300: click start
await game
+1000: key esc
await gamemenu
+500: shot ${shots}/gamemenu.bmp
+300: vclick 512 308
+500: shot ${shots}/ingame_options.bmp
+300: vclick 651 662
+500: click resume
await game
+500: quit
")
run_program(code "${engine}" -no-logos -background -res 400x300 -turbo 4 -script "@${WORK}/screens.txt" -quit 300)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the screens run exited with ${code}")
endif()
expect_log("Bild gespeichert: [^\n]*options\\.bmp \\(400x300, Zustand menu\\)")
expect_log("Sitzung: Einstellungen übernommen \\([^)]*\\), gespeichert")
expect_log("Bild gespeichert: [^\n]*credits\\.bmp \\(400x300, Zustand menu\\)")
expect_log("Sitzung: Spiel läuft")
expect_log("Bild gespeichert: [^\n]*gamemenu\\.bmp \\(400x300, Zustand gamemenu\\)")
expect_log("Bild gespeichert: [^\n]*ingame_options\\.bmp \\(400x300, Zustand gamemenu\\)")
if(NOT EXISTS "${WORK}/bin/orvane.ini")
  message(FATAL_ERROR "OK on the options screen did not write orvane.ini")
endif()
foreach(shot options credits gamemenu ingame_options)
  expect_picture("${shots}/${shot}.bmp" 16)
endforeach()
