# Runs the engine program's game view on the sample game: a picture with the hero and one of the
# same view without it; they must differ where the hero stands, and the ground must be lit.
# Called by ctest with ENGINE, GENERATOR, CHECK (the picture checker), EMULATOR (empty on Linux) and WORK.

function(run_program out_code)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
  # Under wine a start can fail before the program runs while a fresh prefix settles; the engine
  # itself answers only 0 or 1 here, so anything else is tried once more.
  if(EMULATOR AND NOT code MATCHES "^[01]$")
    execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
  endif()
  set(${out_code} "${code}" PARENT_SCOPE)
endfunction()

function(expect_log regex)
  file(READ "${WORK}/bin/orvane.log" log)
  if(NOT log MATCHES "${regex}")
    message(FATAL_ERROR "orvane.log lacks ${regex}:\n${log}")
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

run_program(code "${engine}" -preview game -res 320x240 -shot "${WORK}/hero.bmp" -shot-at 0.5 -background)
if(NOT code EQUAL 0)
  file(READ "${WORK}/bin/orvane.log" log)
  message(FATAL_ERROR "-preview game -shot exited with ${code}:\n${log}")
endif()
expect_log("Startskript [^\n]*: StartPosition gefunden \\(3232, 3232, Ebene 0\\)")
expect_log("Spiel geladen in [0-9.]+ s")
expect_log("Bild gespeichert: [^\n]*hero\\.bmp \\(Zelle 3232,3232 Ebene 0, Zoom 1\\.00, 320x240\\)")

run_program(code "${engine}" -preview game -res 320x240 -shot "${WORK}/bare.bmp" -shot-at 0.5 -no-hero -background)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "-preview game -no-hero -shot exited with ${code}")
endif()

# Lit ground, not a dark or flat picture.
foreach(shot hero bare)
  execute_process(COMMAND ${EMULATOR} "${CHECK}" "${WORK}/${shot}.bmp" 8 RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${shot}.bmp is not a real picture (${code}): ${out}${err}")
  endif()
endforeach()
file(READ "${WORK}/bare.bmp" row OFFSET 38454 LIMIT 1280 HEX)
string(REGEX REPLACE "000000ff" "" lit "${row}")
string(LENGTH "${lit}" lit_length)
if(lit_length LESS 1200)
  message(FATAL_ERROR "bare.bmp is mostly black in its middle row: ${row}")
endif()

# The hero stands at the middle of the view, its head above it: rows 40 to 130 around the
# middle column must differ from the view without it.
set(differing 0)
foreach(y RANGE 40 130 5)
  math(EXPR offset "54 + (${y} * 320 + 120) * 4")
  file(READ "${WORK}/hero.bmp" a OFFSET ${offset} LIMIT 320 HEX)
  file(READ "${WORK}/bare.bmp" b OFFSET ${offset} LIMIT 320 HEX)
  if(NOT a STREQUAL b)
    math(EXPR differing "${differing} + 1")
  endif()
endforeach()
if(differing LESS 4)
  message(FATAL_ERROR "the hero is not drawn: only ${differing} rows around the middle differ from the view without it")
endif()

# With the sample mods the shields' figure is broken: reported once, the hero drawn without it.
run_program(code "${engine}" -mods "${WORK}/game/mods" -preview game -res 320x240 -shot "${WORK}/mods.bmp" -shot-at 0.5
            -background)
if(NOT code EQUAL 0)
  file(READ "${WORK}/bin/orvane.log" log)
  message(FATAL_ERROR "-mods -preview game -shot exited with ${code}:\n${log}")
endif()
expect_log("Bild gespeichert: [^\n]*mods\\.bmp ")
file(READ "${WORK}/bin/orvane.log" log)
string(REGEX MATCHALL "Modell SCHILD\\.GRN: [^\r\n]+" broken "${log}")
list(LENGTH broken reports)
if(NOT reports EQUAL 1)
  message(FATAL_ERROR "the broken shield is reported ${reports} times, not once:\n${log}")
endif()
