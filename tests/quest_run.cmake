# The sample quest through the engine's Session: a new game, the hero next to the trader, a click
# on the trader that shows his dialog window, the answer that enters the quest in the quest book,
# and the chest opened with its contents on the ground. Called by ctest with ENGINE, GENERATOR,
# CHECK (the picture checker), EMULATOR and WORK.

function(run_program out_code)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT 600)
  # Under wine a start can fail before the program runs while a fresh prefix settles.
  if(EMULATOR AND NOT code MATCHES "^[01]$")
    execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT 600)
  endif()
  set(${out_code} "${code}" PARENT_SCOPE)
endfunction()

function(expect_log regex)
  file(READ "${WORK}/bin/orvane.log" log)
  if(NOT log MATCHES "${regex}")
    message(FATAL_ERROR "orvane.log lacks ${regex}:\n${log}")
  endif()
endfunction()

# A real picture: many colours, not one flat fill.
function(expect_picture file min_colours)
  execute_process(COMMAND ${EMULATOR} "${CHECK}" "${file}" ${min_colours} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${file} is not a real picture (${code}): ${out}${err}")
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
set(shots "${WORK}/shots")
file(MAKE_DIRECTORY "${shots}")

file(WRITE "${WORK}/quest.txt" "await menu
+300: click campaign
+800: hero 1
+300: click start
await game
+500: tp 3236 3231
+500: cell 3236 3229
+300: shot ${shots}/dialog.bmp
+300: answer 0
+300: talk Haendler
+300: answer 0
+300: use Truhe
+4000: quit
")
run_program(code "${engine}" -no-logos -background -res 400x300 -turbo 4 -script "@${WORK}/quest.txt" -quit 300)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the quest run exited with ${code}")
endif()
expect_log("Sitzung: Spiel läuft")
expect_log("Klick [0-9]+,[0-9]+ -> Kreatur [0-9]+\nDialog Dialog_Wolfsjagd: 1 Zeilen, 2 Knöpfe")
expect_log("Bild gespeichert: [^\n]*dialog\\.bmp \\(400x300, Zustand game\\)")
expect_picture("${shots}/dialog.bmp" 16)
expect_log("answer 0: Dialog_Wolfsjagd")
expect_log("Questbuch: Quest 1 Zustand 0, 1 Zeilen, 1 offen")
expect_log("Dialog Dialog_Wolfsjagd_Lohn: 1 Zeilen, 0 Knöpfe")
expect_log("Behälter geöffnet: 1 leer, [1-9][0-9]* Gegenstände am Boden")
