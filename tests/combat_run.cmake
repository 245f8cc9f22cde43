# A fight in the sample game through the engine's Session: a new hero of class 1 stands at the
# start, the two wolves of the start sector notice it and attack, the hero attacks back (by order
# and by a click on the nearest wolf) until one is killed; damage numbers rise over the fighters. Called by ctest with ENGINE, GENERATOR, EMULATOR (empty on Linux) and WORK.

function(run_program out_code)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT 600)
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

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/bin")
run_program(code "${GENERATOR}" "${WORK}/game")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "make_sample_game failed: ${code}")
endif()
file(COPY "${ENGINE}" DESTINATION "${WORK}/bin")
get_filename_component(name "${ENGINE}" NAME)
set(engine "${WORK}/bin/${name}")

file(WRITE "${WORK}/fight.txt" "await menu
+300: click campaign
+500: hero 1
+300: click start
await game
+3000: attack 1500
+2000: click enemy
+2000: attack 1500
+4000: attack 1500
+4000: attack 1500
+4000: quit
")
run_program(code "${engine}" -no-logos -background -res 320x240 -turbo 4 -script "@${WORK}/fight.txt" -quit 300)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the fight run exited with ${code}")
endif()
expect_log("Sitzung: Spiel läuft")
expect_log("attack: Kreatur [1-9][0-9]* angegriffen")
expect_log("Kampf: Kreatur [0-9]+ trifft den Helden, [0-9]+ Lebenspunkte")
expect_log("Kampf: Held trifft Kreatur [0-9]+, [0-9]+ Lebenspunkte")
expect_log("Kampf: Kreatur [0-9]+ getötet")
expect_log("Kampf: [0-9]+ Erfahrung für Kreatur [0-9]+")
expect_log("Klick [0-9]+,[0-9]+ -> Angriff auf Kreatur [1-9][0-9]*")
expect_log("Kampf: erste Schadenszahl -?[0-9]+ gezeichnet \\([1-9][0-9]* im Bild\\)")
