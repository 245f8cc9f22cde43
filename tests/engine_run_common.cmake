# Every end-to-end run waits for what it checks, never for the clock: a flow script's `await` for
# a state, steps timed in the game's own frames (a script or -turbo makes the Session step 1/60 s
# a frame whatever the machine does), a preview's picture at the time of the view or movie it
# shows. `-quit`, RUN_TIMEOUT and ctest's TIMEOUT are only outer limits, with room for a sanitizer
# build on a machine whose every core is busy; a run that ends by them has failed. A run that
# needs the wall clock (-realtime, as two engines on a network do) ends by its script's `quit`
# after awaiting its states.

# What the engine's end-to-end runs share: starting a program (under the emulator where there is
# one; a run that logged a missing text fails), reading the engine's log and checking pictures. The including script is called by ctest
# with ENGINE, GENERATOR, CHECK (the picture checker), EMULATOR (empty on Linux) and WORK.
# RUN_CODES (default "^[01]$") are the exit codes the program itself gives; RUN_TIMEOUT (default
# 600) bounds one start in seconds.

if(NOT DEFINED RUN_CODES)
  set(RUN_CODES "^[01]$")
endif()
if(NOT DEFINED RUN_TIMEOUT)
  set(RUN_TIMEOUT 600)
endif()

include("${CMAKE_CURRENT_LIST_DIR}/missing_texts.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/sample_game_copy.cmake")

# The flow script's start of a new game of the first class from the menu, for the runs that play
# one; their own steps follow it.
set(new_game_flow "await menu
+300: click campaign
+800: hero 1
+300: click start
await game
")

# A mod in ${WORK}/mods, the only one in the load order, whose NetScript file (the text `body`)
# replaces functions of the traders' script tree; `mods` names the folder for -mods.
function(write_script_mod folder title body)
  set(mods "${WORK}/mods")
  file(WRITE "${mods}/load_order.txt" "${folder}\n")
  file(WRITE "${mods}/${folder}/mod.ini" "[Mod]\nname = \"${title}\"\nversion = 1.0\nauthor = Test\n")
  file(WRITE "${mods}/${folder}/netscript/bin/TYPE_NPC_LUMINAR/${folder}.nsa" "${body}")
  set(mods "${mods}" PARENT_SCOPE)
endfunction()

function(run_program out_code)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT ${RUN_TIMEOUT})
  # Under wine a start can fail before the program runs while a fresh prefix settles; anything the
  # program itself would not answer is tried once more.
  if(EMULATOR AND NOT code MATCHES "${RUN_CODES}")
    execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT ${RUN_TIMEOUT})
  endif()
  list(GET ARGN 0 program)
  expect_no_missing_texts("${program}")
  set(${out_code} "${code}" PARENT_SCOPE)
endfunction()

function(read_log out)
  file(READ "${WORK}/bin/orvane.log" log)
  set(${out} "${log}" PARENT_SCOPE)
endfunction()

function(expect_log regex)
  read_log(log)
  if(NOT log MATCHES "${regex}")
    message(FATAL_ERROR "orvane.log lacks ${regex}:\n${log}")
  endif()
endfunction()

function(expect_no_log regex)
  read_log(log)
  if(log MATCHES "${regex}")
    message(FATAL_ERROR "orvane.log holds ${regex}:\n${log}")
  endif()
endfunction()

# The state line the Session logs after saving ("gespeicherter") or loading ("geladener").
function(state_line which out)
  read_log(log)
  if(NOT log MATCHES "Spielstand: ${which} Zustand ([^\n]*)")
    message(FATAL_ERROR "no ${which} state logged:\n${log}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# A real picture: many colours, not one flat fill.
function(expect_picture file min_colours)
  execute_process(COMMAND ${EMULATOR} "${CHECK}" "${file}" ${min_colours} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${file} is not a real picture (${code}): ${out}${err}")
  endif()
endfunction()

# The per-mille of pixels in a rectangle that differ between two shots.
function(differ out a b x y w h)
  execute_process(COMMAND ${EMULATOR} "${CHECK}" "${a}" "${b}" ${x} ${y} ${w} ${h} RESULT_VARIABLE code
                  OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT text MATCHES "differ ([0-9]+)")
    message(FATAL_ERROR "comparing ${a} and ${b} failed (${code}): ${text}${err}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# Fails unless a rectangle (window pixels) of two pictures differs by at least `least` per mille.
function(expect_region_differs what a b least x y w h)
  differ(n "${a}" "${b}" ${x} ${y} ${w} ${h})
  message(STATUS "${what}: ${n} per mille differ")
  if(n LESS ${least})
    message(FATAL_ERROR "${what}: ${a} and ${b} differ by ${n} per mille in (${x}, ${y}, ${w}, ${h})")
  endif()
endfunction()

# A fresh work folder with the sample game in WORK/game and the engine in WORK/bin; sets `engine`
# to the program and `shots` to an empty folder for pictures.
macro(prepare_sample_game)
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}/bin")
  place_sample_game("${WORK}/game" run_program)
  file(COPY "${ENGINE}" DESTINATION "${WORK}/bin")
  get_filename_component(engine_name "${ENGINE}" NAME)
  set(engine "${WORK}/bin/${engine_name}")
  set(shots "${WORK}/shots")
  file(MAKE_DIRECTORY "${shots}")
endmacro()

# The network runs' work folder: fresh, the sample game in WORK/game and the engine in one folder of
# WORK for each of the engines it starts (the arguments: host, guest, ...); sets `name` to the
# program's file name.
macro(prepare_network_run)
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}")
  place_sample_game("${WORK}/game" run_program)
  get_filename_component(name "${ENGINE}" NAME)
  foreach(side ${ARGN})
    file(COPY "${ENGINE}" DESTINATION "${WORK}/${side}")
  endforeach()
endmacro()
