# What one joined peer costs the others, live: a host engine for PLAYERS players, a guest engine
# that chats a line every 2.6 s, OTHERS players and the peer from FORGERY's flood mode (its joins
# with its own token, then 600 addresses joining and leaving). Passes when nobody who plays on was
# dropped and every line of the guest reached the host and each player; prints the figures. Run by
# hand with ENGINE, GENERATOR, FORGERY, WORK, PORT, PLAYERS and OTHERS, e.g.
#   cmake -DENGINE=build/native-release/engine/shell/re-orvaneprime
#         -DGENERATOR=build/native-release/tests/sample_game/make_sample_game
#         -DFORGERY=build/native-release/tests/join_forgery -DWORK=/tmp/flood16 -DPORT=26400
#         -DPLAYERS=16 -DOTHERS=2 -P tests/net_flood_run.cmake

if(ROLE STREQUAL "forgery")
  execute_process(COMMAND "${FORGERY}" 127.0.0.1:${PORT} "${HASH}" flood ${OTHERS} RESULT_VARIABLE code
                  OUTPUT_FILE "${WORK}/flood.txt" ERROR_FILE "${WORK}/flood.err" TIMEOUT 700)
  file(WRITE "${WORK}/flood.code" "${code}")
  return()
endif()
if(ROLE STREQUAL "peer")
  include("${CMAKE_CURRENT_LIST_DIR}/host_game_wait.cmake")
  await_host_game("${WORK}" hash)
  # The two commands of one call run side by side.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROLE=forgery -DFORGERY=${FORGERY} -DWORK=${WORK} -DPORT=${PORT} -DOTHERS=${OTHERS}
            -DHASH=${hash} -P ${CMAKE_CURRENT_LIST_FILE}
    COMMAND "${WORK}/guest/${NAME}" -no-logos -background -res 320x240 -realtime -bind 127.0.0.1 -name Gast -join
            127.0.0.1:${PORT} -class 3 -script "@${WORK}/guest.txt" -quit 600
    RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT 700)
  file(WRITE "${WORK}/guest.code" "${code}")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_network_run(host guest)

# The host plays on until every other player has gone.
file(WRITE "${WORK}/host.txt" "await game
await player
+20000: say warte
await alone
+1000: quit
")
# The guest chats 30 lines, one every 2.6 s, from when it is in, and leaves 5 s later.
set(guest_script "await game
await player
")
foreach(i RANGE 1 30)
  string(APPEND guest_script "+2400: key enter\n+100: type Zeile ${i}\n+100: key enter\n")
endforeach()
string(APPEND guest_script "+5000: quit\n")
file(WRITE "${WORK}/guest.txt" "${guest_script}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -DROLE=peer -DFORGERY=${FORGERY} -DWORK=${WORK} -DPORT=${PORT} -DOTHERS=${OTHERS}
          -DNAME=${name} -P ${CMAKE_CURRENT_LIST_FILE}
  COMMAND "${WORK}/host/${name}" -no-logos -background -res 320x240 -realtime -bind 127.0.0.1 -port ${PORT} -name
          Hostin -host -session Flutprobe -max-players ${PLAYERS} -class 1 -script "@${WORK}/host.txt" -quit 800
  RESULTS_VARIABLE codes OUTPUT_QUIET ERROR_QUIET TIMEOUT 900)
file(READ "${WORK}/flood.code" flood_code)
file(READ "${WORK}/guest.code" guest_code)
file(READ "${WORK}/flood.txt" flood)
file(READ "${WORK}/host/orvane.log" host_log)
file(READ "${WORK}/guest/orvane.log" guest_log)
message(STATUS "the peer and the players (exit code ${flood_code}; guest ${guest_code}, host ${codes}):\n${flood}")

# Every line of the guest at the host, none of the staying players dropped there or on their side.
string(REGEX MATCHALL "Chat Gast: Zeile [0-9]+" lines "${host_log}")
list(REMOVE_DUPLICATES lines)
list(LENGTH lines heard)
string(REGEX MATCHALL "Mehrspieler: (Gast|Mitspieler [0-9]+): [^\n]*" dropped "${host_log}")
string(REGEX MATCHALL "Verbindung unterbrochen[^\n]*|Verbindung: [^\n]*" guest_dropped "${guest_log}")
string(REGEX MATCHALL "Mehrspieler: Angreifer: [^\n]*" peer_left "${host_log}")
list(LENGTH peer_left peer_left_count)
message(STATUS "the host heard ${heard} of the guest's 30 lines; the staying players left the host: ${dropped}; "
               "the guest's link: ${guest_dropped}; the peer left the host ${peer_left_count} times")
# The last of the staying players' leaves are their own at the end.
list(FILTER dropped EXCLUDE REGEX "hat das Spiel verlassen")
if(NOT heard EQUAL 30 OR dropped OR guest_dropped OR NOT flood_code EQUAL 0 OR NOT guest_code EQUAL 0)
  message(FATAL_ERROR "a staying player was dropped or missed a line")
endif()
