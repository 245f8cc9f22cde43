# Two engines on the sample game over loopback: one hosts, the other joins; both walk and chat,
# each must see the other's hero move, then the guest leaves and the host ends the session.
# Called by ctest with ENGINE, GENERATOR, FORGERY, EMULATOR (empty on Linux), WORK and PORT. Run
# with ROLE=guest it is the guest's side: it waits until the host's game runs (a host still loading
# answers nobody), lets FORGERY try joins with cookies forged from those it collected at its own
# addresses, then starts the guest engine.

if(ROLE STREQUAL "guest")
  foreach(second RANGE 240)
    if(EXISTS "${WORK}/host/orvane.log")
      file(READ "${WORK}/host/orvane.log" log)
      if(log MATCHES "Sitzung: Spiel läuft")
        break()
      endif()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
  endforeach()
  string(REGEX MATCH "Prüfsumme ([0-9a-f]+)" hash_line "${log}")
  execute_process(COMMAND ${EMULATOR} "${FORGERY}" 127.0.0.1:${PORT} "${CMAKE_MATCH_1}" RESULT_VARIABLE code
                  OUTPUT_FILE "${WORK}/forgery.txt" ERROR_FILE "${WORK}/forgery.err" TIMEOUT 120)
  file(WRITE "${WORK}/forgery.code" "${code}")
  execute_process(COMMAND ${EMULATOR} "${WORK}/guest/${NAME}" -no-logos -background -res 320x240 -realtime -bind
                          127.0.0.1 -name Gast -join 127.0.0.1:${PORT} -class 3 -script "@${WORK}/guest.txt" -quit 270
                  RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
  file(WRITE "${WORK}/guest.code" "${code}")
  # On Linux the host need not wait for its -quit: once its script has played to the end, it is
  # closed as a player closes the window (SIGTERM). Under wine the host runs to its -quit.
  if(NOT EMULATOR)
    foreach(second RANGE 240)
      file(READ "${WORK}/host/orvane.log" log)
      if(log MATCHES "say Allein im Spiel")
        break()
      endif()
      execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 2)
    execute_process(COMMAND pkill -TERM -f "^${WORK}/host/${NAME} ")
  endif()
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/missing_texts.cmake")

function(expect_log side regex)
  file(READ "${WORK}/${side}/orvane.log" log)
  if(NOT log MATCHES "${regex}")
    message(FATAL_ERROR "${side}/orvane.log lacks ${regex}:\n${log}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${EMULATOR} "${GENERATOR}" "${WORK}/game" RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "make_sample_game failed: ${code}")
endif()
get_filename_component(name "${ENGINE}" NAME)
file(COPY "${ENGINE}" DESTINATION "${WORK}/host")
file(COPY "${ENGINE}" DESTINATION "${WORK}/guest")

# The host walks away from the start and back again and greets, over and over, while the guest
# plays, so the guest sees it move and hears it whenever its game comes up; -quit ends the run
# after the host's single-player game below. A guest's loading can outlast
# the link time-out on a busy machine (one long frame builds the texture atlas): the host drops
# it and it rejoins ten seconds later, so the guest waits that long before it chats and walks.
set(host_script "await game\n")
foreach(round RANGE 1 12)
  string(APPEND host_script "+4000: walk 3240 3236\n+4000: say Hallo vom Host\n+4000: walk 3232 3232\n")
endforeach()
# Long after the guest has left, the host goes back to the menu and plays alone: leaving the game
# ends the session, and the new game neither shows nor sends anything of it.
string(APPEND host_script "+500: key esc
await gamemenu
+500: click menu
+500: click yes
await menu
+500: click campaign
+800: hero 1
+300: click start
await game
+3000: say Allein im Spiel
")
file(WRITE "${WORK}/host.txt" "${host_script}")
file(WRITE "${WORK}/guest.txt" "await game
+12000: say Hallo vom Gast
+2000: walk 3236 3242
+8000: quit
")

# Both engines run at once: the two commands of one call run side by side.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DROLE=guest -DENGINE=${ENGINE} -DFORGERY=${FORGERY} -DEMULATOR=${EMULATOR} -DWORK=${WORK}
          -DPORT=${PORT} -DNAME=${name} -P ${CMAKE_CURRENT_LIST_FILE}
  COMMAND ${EMULATOR} "${WORK}/host/${name}" -no-logos -background -res 320x240 -realtime -bind 127.0.0.1 -port
          ${PORT} -name Hostin -host -session Netzprobe -class 1 -script "@${WORK}/host.txt" -quit 280
  RESULTS_VARIABLE codes OUTPUT_QUIET ERROR_QUIET TIMEOUT 600)
file(READ "${WORK}/guest.code" guest_code)
list(GET codes 1 host_code)
if(NOT host_code EQUAL 0 OR NOT guest_code EQUAL 0)
  message(FATAL_ERROR "host exited with ${host_code}, guest with ${guest_code}")
endif()

# The stranger's forged joins got nothing but challenges, and no player of its name came in.
file(READ "${WORK}/forgery.code" forgery_code)
file(READ "${WORK}/forgery.txt" forgery_out)
if(NOT forgery_code EQUAL 0 OR NOT forgery_out MATCHES "forged joins [1-9][0-9]*, challenged [1-9][0-9]*, taken 0")
  message(FATAL_ERROR "forged joins were not all refused (${forgery_code}):\n${forgery_out}")
endif()
file(READ "${WORK}/host/orvane.log" host_log)
if(host_log MATCHES "Faelscher")
  message(FATAL_ERROR "the host let a forged join in:\n${host_log}")
endif()

expect_log(host "Mehrspieler: Sitzung \"Netzprobe\" offen auf UDP 127\\.0\\.0\\.1:${PORT}, bis 4 Spieler")
expect_log(host "Mehrspieler: Gast ist dabei")
expect_log(host "Mehrspieler: Held von Gast \\(Spieler 1\\) bei Zelle \\([0-9]+, [0-9]+, Ebene 0\\)")
expect_log(host "Mehrspieler: Held von Gast \\(Spieler 1\\) geht nach Zelle")
expect_log(host "Chat Gast: Hallo vom Gast")
expect_log(host "Mehrspieler: Gast: hat das Spiel verlassen")
expect_log(host "Mehrspieler: Sitzung beendet")
expect_log(guest "Mehrspieler: Verbinde mit 127\\.0\\.0\\.1:${PORT}")
expect_log(guest "Mehrspieler: Verbunden mit der Sitzung \"Netzprobe\" als Spieler 1")
expect_log(guest "Sitzung: beigetreten, Klasse 3 in der Welt der Klasse [0-9]+ \\(Tharnia\\)")
expect_log(guest "Mehrspieler: Spieler 1 geht neben den Startpunkt")
expect_log(guest "Mehrspieler: Held von Hostin \\(Spieler 0\\) bei Zelle")
expect_log(guest "Mehrspieler: Held von Hostin \\(Spieler 0\\) geht nach Zelle")
expect_log(guest "Chat Hostin: Hallo vom Host")
expect_log(guest "Sitzung: Spiel läuft")

# The host's single-player game after the session: the session ended before it started, and
# nothing of the network comes after it.
file(READ "${WORK}/host/orvane.log" host_log)
string(FIND "${host_log}" "Sitzung beendet" ended)
string(FIND "${host_log}" "Sitzung: Spiel läuft" alone REVERSE)
string(FIND "${host_log}" "say Allein im Spiel" said)
if(ended EQUAL -1 OR alone EQUAL -1 OR said EQUAL -1 OR NOT ended LESS alone OR NOT alone LESS said)
  message(FATAL_ERROR "the host did not end the session before its single-player game:\n${host_log}")
endif()
string(SUBSTRING "${host_log}" ${alone} -1 single_player)
if(single_player MATCHES "Mehrspieler:|Chat Hostin")
  message(FATAL_ERROR "the single-player game still runs the network:\n${single_player}")
endif()
expect_no_missing_texts("${WORK}/host/${name}")
expect_no_missing_texts("${WORK}/guest/${name}")
