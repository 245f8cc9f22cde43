# Runs the engine program from several folders and checks how it settles the game folder,
# what it logs beside itself and its exit codes. Called by ctest with ENGINE, GENERATOR,
# EMULATOR (empty on Linux) and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/missing_texts.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/sample_game_copy.cmake")

function(run_program out_code)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT 600)
  # Under wine a start can fail before the program runs while a fresh prefix settles; the engine
  # itself answers only 0 or 1 here, so anything else is tried once more.
  if(EMULATOR AND NOT code MATCHES "^[01]$")
    execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT 600)
  endif()
  list(GET ARGN 0 program)
  expect_no_missing_texts("${program}")
  set(${out_code} "${code}" PARENT_SCOPE)
endfunction()

function(expect_log folder regex)
  file(READ "${folder}/orvane.log" log)
  if(NOT log MATCHES "${regex}")
    message(FATAL_ERROR "orvane.log in ${folder} lacks ${regex}:\n${log}")
  endif()
endfunction()

function(place_engine folder)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY "${ENGINE}" DESTINATION "${folder}")
  get_filename_component(name "${ENGINE}" NAME)
  set(engine_copy "${folder}/${name}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
place_sample_game("${WORK}/game" run_program)

# The game beside the program's folder as ..\game; one data root, no mods.
place_engine("${WORK}/bin")
run_program(code "${engine_copy}" -preview help -background)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "-preview help exited with ${code}")
endif()
expect_log("${WORK}/bin" "Spielverzeichnis: [^\n]*bin[\\\\/]\\.\\.[\\\\/]game\n")
expect_log("${WORK}/bin" "Datenwurzel: [^\n]*game\nPrüfansichten:")
file(STRINGS "${WORK}/bin/orvane.log" roots REGEX "^Datenwurzel: ")
list(LENGTH roots n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one data root, found ${n}")
endif()

run_program(code "${engine_copy}" -preview nosuch -background)
if(NOT code EQUAL 1)
  message(FATAL_ERROR "-preview nosuch exited with ${code}")
endif()

# -data wins over the search.
file(MAKE_DIRECTORY "${WORK}/elsewhere")
run_program(code "${engine_copy}" -data "${WORK}/elsewhere" -preview help -background)
expect_log("${WORK}/bin" "Spielverzeichnis: [^\n]*elsewhere\n")

# The program's own folder when it holds the game.
place_engine("${WORK}/game")
run_program(code "${engine_copy}" -preview help -background)
expect_log("${WORK}/game" "Spielverzeichnis: [^\n]*game\n")
file(READ "${WORK}/game/orvane.log" log)
if(log MATCHES "Spielverzeichnis: [^\n]*\\.\\.")
  message(FATAL_ERROR "the program folder holds the game but another folder was chosen:\n${log}")
endif()

# Neither: the program's folder all the same.
place_engine("${WORK}/lonely/bin")
run_program(code "${engine_copy}" -preview help -background)
expect_log("${WORK}/lonely/bin" "Spielverzeichnis: [^\n]*lonely[\\\\/]bin\n")

# The sample game's mods: both are listed, logged and made data roots; the first listed wins the overlap.
place_engine("${WORK}/bin")
run_program(code "${engine_copy}" -mods "${WORK}/game/mods" -preview help -background)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "-mods with -preview help exited with ${code}")
endif()
expect_log("${WORK}/bin" "Mods: 2 aktiv \\([^\n]*load_order\\.txt\\), Engine 0\\.15\r?\n")
expect_log("${WORK}/bin" "\n  1\\. Hell 1\\.0 von Sample Team \\[hell\\]: [^\n]*\n  2\\. Dunkel 0\\.3 von Sample Team \\[dunkel\\]: ")
expect_log("${WORK}/bin" "\nMod-Inhalt: 2 Mods: 3 Texturen, ")
expect_log("${WORK}/bin" "\nMod-Konflikt: text/us: menu_start: \"Hell\" gewinnt vor \"Dunkel\"\r?\n")
expect_log("${WORK}/bin" "\nMod-Konflikt: textures/GUI_BUTTON: \"Hell\" gewinnt vor \"Dunkel\"\r?\n")
expect_log("${WORK}/bin" "\nDatenwurzel: [^\r\n]*hell\r?\nDatenwurzel: [^\r\n]*dunkel\r?\nDatenwurzel: [^\r\n]*game\r?\n")

# The textures view in the preview host: the sample archive with the mods' replacement,
# drawn by the software renderer and written as a 32-bit BMP at 1 s, then the view ends.
file(REMOVE "${WORK}/bin/shot.bmp")
run_program(code "${engine_copy}" -mods "${WORK}/game/mods" -preview textures -res 640x480
            -shot "${WORK}/bin/shot.bmp" -background)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "-preview textures -shot exited with ${code}")
endif()
expect_log("${WORK}/bin" "texture.pak: [0-9]+ Texturen\r?\n")
expect_log("${WORK}/bin" "Bild gespeichert: [^\n]*shot\\.bmp\r?\n")
file(SIZE "${WORK}/bin/shot.bmp" shot_size)
if(NOT shot_size EQUAL 1228854)
  message(FATAL_ERROR "shot.bmp has ${shot_size} bytes, not 54 + 640 x 480 x 4")
endif()

# The world view at its default start, which lies in the sample's lit world: the picture shows
# the ground, so it is not all black.
file(REMOVE "${WORK}/bin/world.bmp")
run_program(code "${engine_copy}" -preview world -res 320x240 -shot "${WORK}/bin/world.bmp" -shot-at 0 -background)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "-preview world -shot exited with ${code}")
endif()
file(SIZE "${WORK}/bin/world.bmp" world_size)
if(NOT world_size EQUAL 307254)
  message(FATAL_ERROR "world.bmp has ${world_size} bytes, not 54 + 320 x 240 x 4")
endif()
file(READ "${WORK}/bin/world.bmp" world_pixels OFFSET 54 HEX)
# Drop every pixel's fourth byte, then look for any colour byte that is not 0.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])[0-9a-f][0-9a-f]" "\\1" world_colours
       "${world_pixels}")
if(NOT world_colours MATCHES "[1-9a-f]")
  message(FATAL_ERROR "the world view drew an all-black picture")
endif()

# The menu preview: the real front-end menu on the sample game, the hero screen with a chosen
# class, drawn and written at 1 s. A real picture has many colours, not a flat fill.
file(REMOVE "${WORK}/bin/menu.bmp")
run_program(code "${engine_copy}" -preview menu -screen hero -select 1 -res 640x480 -shot "${WORK}/bin/menu.bmp"
            -mute -background)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "-preview menu -shot exited with ${code}")
endif()
expect_log("${WORK}/bin" "Menü: Einstellungen [^\n]*orvane\\.ini \\(Vorgabe\\)\r?\n")
expect_log("${WORK}/bin" "Bild gespeichert: [^\n]*menu\\.bmp \\(640x480, [^,\n]*, hero\\)\r?\n")
file(SIZE "${WORK}/bin/menu.bmp" shot_size)
if(NOT shot_size EQUAL 1228854)
  message(FATAL_ERROR "menu.bmp has ${shot_size} bytes, not 54 + 640 x 480 x 4")
endif()
set(colours)
foreach(offset 200054 600054 1000054)
  file(READ "${WORK}/bin/menu.bmp" hex OFFSET ${offset} LIMIT 2560 HEX)
  string(REGEX MATCHALL "[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]" pixels "${hex}")
  list(APPEND colours ${pixels})
endforeach()
list(REMOVE_DUPLICATES colours)
list(LENGTH colours distinct)
if(distinct LESS 64)
  message(FATAL_ERROR "menu.bmp shows only ${distinct} colours in three sampled rows")
endif()
if(EXISTS "${WORK}/bin/orvane.ini")
  message(FATAL_ERROR "the menu preview wrote orvane.ini")
endif()
