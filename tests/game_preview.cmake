# Runs the engine program's game view on the sample game: pictures with the hero and with the
# wolves the start's sector places, and the same views without them; they must differ where the
# actors stand, and the ground must be lit.
# Called by ctest with ENGINE, GENERATOR, CHECK (the picture checker), EMULATOR (empty on Linux) and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

# The game view with a timed test script (kept one argument: it holds semicolons).
function(run_script out_code script)
  execute_process(COMMAND ${EMULATOR} "${engine}" -preview game -res 320x240 -background -script "${script}" ${ARGN}
                  RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT ${RUN_TIMEOUT})
  if(EMULATOR AND NOT code MATCHES "^[01]$")
    execute_process(COMMAND ${EMULATOR} "${engine}" -preview game -res 320x240 -background -script "${script}" ${ARGN}
                    RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT ${RUN_TIMEOUT})
  endif()
  if(NOT code EQUAL 0)
    file(READ "${WORK}/bin/orvane.log" log)
    message(FATAL_ERROR "-preview game -script ${ARGN} exited with ${code}:\n${log}")
  endif()
endfunction()

# Counts the rows y0, y0 + 5, ... y1 whose 80 pixels from column x differ between two pictures
# of 320 pixels a row (top row first).
function(differing_rows out a b x y0 y1)
  set(n 0)
  foreach(y RANGE ${y0} ${y1} 5)
    math(EXPR offset "54 + (${y} * 320 + ${x}) * 4")
    file(READ "${a}" pa OFFSET ${offset} LIMIT 320 HEX)
    file(READ "${b}" pb OFFSET ${offset} LIMIT 320 HEX)
    if(NOT pa STREQUAL pb)
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  set(${out} ${n} PARENT_SCOPE)
endfunction()

prepare_sample_game()

run_program(code "${engine}" -preview game -res 320x240 -shot "${WORK}/hero.bmp" -shot-at 0.5 -background)
if(NOT code EQUAL 0)
  file(READ "${WORK}/bin/orvane.log" log)
  message(FATAL_ERROR "-preview game -shot exited with ${code}:\n${log}")
endif()
expect_log("Startskript [^\n]*: StartPosition gefunden \\(3232, 3232, Ebene 0\\)")
expect_log("Spiel geladen in [0-9.]+ s")
expect_log("Bild gespeichert: [^\n]*hero\\.bmp \\(Zelle 3232,3232 Ebene 0, Zoom 1\\.00, 320x240\\)")
# The trader and the fisher of the sectors' Init functions, the two wolves of the start sector's Enter.
expect_log("game: 4 Kreaturen um den Start, 4 mit Modell")

run_program(code "${engine}" -preview game -res 320x240 -shot "${WORK}/bare.bmp" -shot-at 0.5 -no-hero -no-creatures
            -background)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "-preview game -no-hero -no-creatures -shot exited with ${code}")
endif()

# The camera on the two wolves north of the start (cells 3224,3226 and 3223,3228), the hero out of view.
set(wolves "cam 3222 3225; t=500: shot ${WORK}/wolves.bmp; quit")
run_script(code "${wolves}" -no-hero)
string(REPLACE "wolves.bmp" "nowolves.bmp" nowolves "${wolves}")
run_script(code "${nowolves}" -no-hero -no-creatures)

# Test-script numbers far outside the world saturate before the range check.
run_script(code "hero 1e300 -1e300 1e300; walk 1e300 5; quit" -no-creatures)
expect_log("hero 2147483647,-2147483648 Ebene 2147483647: au[^ ]*erhalb der Welt")
expect_log("walk 2147483647,5: ")

# Lit ground, not a dark or flat picture.
foreach(shot hero bare wolves)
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
differing_rows(differing "${WORK}/hero.bmp" "${WORK}/bare.bmp" 120 40 130)
if(differing LESS 4)
  message(FATAL_ERROR "the hero is not drawn: only ${differing} rows around the middle differ from the view without it")
endif()

# The wolves stand left of the middle (around column 64) and right of it (around column 208),
# their feet at rows of about 216 and 192.
foreach(column 24 168)
  differing_rows(differing "${WORK}/wolves.bmp" "${WORK}/nowolves.bmp" ${column} 60 200)
  if(differing LESS 4)
    message(FATAL_ERROR "no wolf at column ${column}: only ${differing} rows differ from the view without creatures")
  endif()
endforeach()

# With the sample mods the shields' figure, the wolves' motion and their fur picture are broken:
# each is reported once, the hero is drawn without the shield and the wolves unanimated with
# their original fur.
run_script(code "t=500: shot ${WORK}/mods.bmp; cam 3222 3225; +100: shot ${WORK}/modwolves.bmp; quit" -mods
           "${WORK}/game/mods")
expect_log("Bild gespeichert: [^\n]*mods\\.bmp ")
expect_log("Bild gespeichert: [^\n]*modwolves\\.bmp ")
file(READ "${WORK}/bin/orvane.log" log)
foreach(report "Modell SCHILD\\.GRN: " "Bewegung WOLF_RUN\\.GRN: " "Mod-Textur [^\r\n]*wolf_fur\\.tga: kein lesbares")
  string(REGEX MATCHALL "${report}[^\r\n]+" found "${log}")
  list(LENGTH found reports)
  if(NOT reports EQUAL 1)
    message(FATAL_ERROR "${report} is reported ${reports} times, not once:\n${log}")
  endif()
endforeach()
differing_rows(differing "${WORK}/mods.bmp" "${WORK}/bare.bmp" 120 40 130)
if(differing LESS 4)
  message(FATAL_ERROR "with the mods the hero is not drawn: ${differing} rows differ")
endif()
foreach(column 24 168)
  differing_rows(differing "${WORK}/modwolves.bmp" "${WORK}/nowolves.bmp" ${column} 60 200)
  if(differing LESS 4)
    message(FATAL_ERROR "with the mods no wolf at column ${column}: ${differing} rows differ")
  endif()
endforeach()
