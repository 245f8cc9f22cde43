# The sample game's screens as a player sees them, a picture each, every one checked by a region
# against a picture that lacks what the region shows: the main menu's row labels, the heroes of the
# hero screen, the dates of the save screen, the game search in the base look; then a start from
# the hero files that plays. Called by ctest with ENGINE, GENERATOR, CHECK (the picture checker),
# EMULATOR (empty on Linux) and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

# One picture of a menu screen from the menu preview at 640 x 480 (scale 0.625 of the virtual
# screen); further arguments go to the engine.
function(menu_shot name)
  run_program(code "${engine}" -preview menu -res 640x480 -mute -shot-at 1 -shot "${shots}/${name}.bmp" ${ARGN})
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the menu preview of ${name} exited with ${code}")
  endif()
  expect_picture("${shots}/${name}.bmp" 64)
endfunction()

# expect_region_differs for two of the pictures by name.
function(expect_differ what a b least x y w h)
  expect_region_differs("${what}" "${shots}/${a}.bmp" "${shots}/${b}.bmp" ${least} ${x} ${y} ${w} ${h})
endfunction()

# A copy of the game without one of its files, or with another of its files in its place, for the
# pictures that lack what the file brings.
function(game_without folder file)
  file(COPY "${WORK}/game/" DESTINATION "${WORK}/${folder}")
  file(REMOVE "${WORK}/${folder}/${file}")
  if(ARGN)
    file(COPY_FILE "${WORK}/game/${ARGN}" "${WORK}/${folder}/${file}")
  endif()
endfunction()

# The main menu: the seven rows' labels, compared with the extras screen, whose rows say other things.
menu_shot(main -screen main)
menu_shot(extras -screen extras)
expect_differ("main menu labels" main extras 40 220 190 200 100)

# The hero screen of the base campaign: the six figures, compared with a game whose figure archive
# holds no hero (the add-on's archive in its place).
menu_shot(hero -screen hero)
game_without(no_models "PAK/models.pak" "PAK/models03.pak")
menu_shot(hero_no_models -screen hero -data "${WORK}/no_models")
expect_differ("heroes" hero hero_no_models 100 50 150 540 200)

# The load screen reached from the main menu through the Session lists the game's own saves with
# their dates, compared with a game without them.
function(load_screen_shot name)
  file(WRITE "${WORK}/${name}.txt" "await menu
+500: click load
+1000: shot ${shots}/${name}.bmp
+300: quit
")
  run_program(code "${engine}" -no-logos -background -res 640x480 -turbo 4 -script "@${WORK}/${name}.txt" -quit 120
              ${ARGN})
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the load screen run ${name} exited with ${code}")
  endif()
  expect_picture("${shots}/${name}.bmp" 64)
endfunction()
load_screen_shot(saves)
game_without(no_saves "Save/GAME00.PAK")
file(REMOVE "${WORK}/no_saves/Save/GAME01.PAK")
load_screen_shot(saves_none -data "${WORK}/no_saves")
expect_differ("save rows with dates" saves saves_none 100 40 180 420 60)

# The game search in the base campaign's look, compared with the add-on's look.
menu_shot(search -screen multiplayer)
menu_shot(search_addon -screen multiplayer -dv)
expect_differ("base look of the game search" search search_addon 100 0 0 640 480)

# A start from the hero files: the add-on campaign's row opens them, the level-25 hero in place 2
# is chosen and started, and the game runs with that hero.
file(WRITE "${WORK}/hero_files.txt" "await menu
+500: click deepvale
+800: hero 2
+500: shot ${shots}/hero_files.bmp
+300: click start
await game
+1500: shot ${shots}/hero_files_game.bmp
+300: quit
")
run_program(code "${engine}" -no-logos -background -res 640x480 -turbo 4 -script "@${WORK}/hero_files.txt" -quit 300)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the hero-files start exited with ${code}")
endif()
expect_log("Sitzung: Spiel starten, Klasse 1 [^\n]*Tiefental")
expect_log("Sitzung: Spiel läuft")
expect_log("Bild gespeichert: [^\n]*hero_files_game\\.bmp \\(640x480, Zustand game\\)")
expect_picture("${shots}/hero_files.bmp" 64)
expect_picture("${shots}/hero_files_game.bmp" 64)
