# Chat and hero states while places change hands and links come and go, live: a host engine for 16
# players and FORGERY in one of its modes against it, MODE "turnover 32" (two observers, one 0.25 s
# away, watch 32 places change hands), "chatchurn 600 20" (two staying players, one 0.5 s away,
# beside 600 addresses joining with five chat lines each for 20 s) or "stall 4 0 4" (an observer whose
# client stops for 4 s, at a 0 s round trip, while each of 4 speakers says eight lines and leaves).
# Passes when FORGERY does: every line under its sender's name, no hero under another's, nobody
# dropped, no line lost. The host plays for HOST_SECONDS (90). Run by hand with ENGINE, GENERATOR,
# FORGERY, WORK, PORT and MODE, e.g.
#   cmake -DENGINE=build/native-release/engine/shell/re-orvaneprime
#         -DGENERATOR=build/native-release/tests/make_sample_game
#         -DFORGERY=build/native-release/tests/join_forgery -DWORK=/tmp/turnover -DPORT=26410
#         "-DMODE=turnover 32" -P tests/net_chat_run.cmake
# The host's queues are seen with host_stand_in in place of the engine (see its head).

if(ROLE STREQUAL "peer")
  include("${CMAKE_CURRENT_LIST_DIR}/host_game_wait.cmake")
  await_host_game("${WORK}" hash)
  separate_arguments(mode UNIX_COMMAND "${MODE}")
  execute_process(COMMAND "${FORGERY}" 127.0.0.1:${PORT} "${hash}" ${mode} RESULT_VARIABLE code
                  OUTPUT_FILE "${WORK}/run.txt" ERROR_FILE "${WORK}/run.err" TIMEOUT 300)
  file(WRITE "${WORK}/run.code" "${code}")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_network_run(host)
# The host plays until the run is well over.
if(NOT DEFINED HOST_SECONDS)
  set(HOST_SECONDS 90)
endif()
file(WRITE "${WORK}/host.txt" "await game
+${HOST_SECONDS}000: quit
")
execute_process(
  COMMAND ${CMAKE_COMMAND} -DROLE=peer -DFORGERY=${FORGERY} -DWORK=${WORK} -DPORT=${PORT} "-DMODE=${MODE}" -P
          ${CMAKE_CURRENT_LIST_FILE}
  COMMAND "${WORK}/host/${name}" -no-logos -background -res 320x240 -realtime -bind 127.0.0.1 -port ${PORT} -name
          Hostin -host -session Wechsel -max-players 16 -class 1 -script "@${WORK}/host.txt" -quit 400
  RESULTS_VARIABLE codes OUTPUT_QUIET ERROR_QUIET TIMEOUT 500)
file(READ "${WORK}/run.code" code)
file(READ "${WORK}/run.txt" run)
message(STATUS "${MODE} (exit code ${code}; host ${codes}):\n${run}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "a line or a hero under the wrong name, a player dropped or a line lost")
endif()
