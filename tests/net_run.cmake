# Two engines on the sample game over loopback: one hosts, the other joins; both walk and chat
# through their chat lines, each must see the other's hero move, the guest's pictures show the
# host's hero, then the guest leaves and the host ends the session and goes back to the menu.
# Then a third engine opens the game search against a stand-in master (MASTER) and shows its list.
# Called by ctest with ENGINE, GENERATOR, FORGERY, MASTER, CHECK, EMULATOR (empty on Linux), WORK
# and PORT.
# Run with ROLE=guest it is the guest's side: it waits until the host's game runs (a host still
# loading answers nobody), lets FORGERY try joins with cookies forged from those it collected at its
# own addresses, then starts the guest engine.

if(ROLE STREQUAL "guest")
  include("${CMAKE_CURRENT_LIST_DIR}/host_game_wait.cmake")
  await_host_game("${WORK}" hash)
  execute_process(COMMAND ${EMULATOR} "${FORGERY}" 127.0.0.1:${PORT} "${hash}" RESULT_VARIABLE code
                  OUTPUT_FILE "${WORK}/forgery.txt" ERROR_FILE "${WORK}/forgery.err" TIMEOUT 300)
  file(WRITE "${WORK}/forgery.code" "${code}")
  execute_process(COMMAND ${EMULATOR} "${WORK}/guest/${NAME}" -no-logos -background -res 320x240 -realtime -bind
                          127.0.0.1 -name Gast -join 127.0.0.1:${PORT} -class 3 -script "@${WORK}/guest.txt" -quit 900
                  RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT 1000)
  file(WRITE "${WORK}/guest.code" "${code}")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

function(expect_log side regex)
  file(READ "${WORK}/${side}/orvane.log" log)
  if(NOT log MATCHES "${regex}")
    message(FATAL_ERROR "${side}/orvane.log lacks ${regex}:\n${log}")
  endif()
endfunction()

prepare_network_run(host guest)

# Each engine's script waits for the states it needs, and -quit only bounds its run: the host
# waits until it sees the guest's hero, then walks to and fro beside the guest's place and greets
# through its chat line, round after round until the guest has left, so the guest sees it move and
# hears it however long its joining takes (under wine the forger's wrong cookies silence the
# guest's address too, for a minute). A guest's loading can outlast the link time-out on a busy
# machine (one long frame builds the texture atlas): the host drops it and it rejoins ten seconds
# later, so the guest waits that long after it sees the host before it chats and walks.
# One round is 12 s: the host walks to the cell right of the guest's (3238, 3242) at 0 s and to
# the cell left of it (3234, 3242) at 6 s, and stands at each until the next walk.
set(host_script "await game
await player
+2600: walk 3238 3242
+3000: key enter
+200: type Hallo vom Host
+200: key enter
+2600: walk 3234 3242
+3000: key enter
+200: type Hallo vom Host
+200: key enter
until alone
")
# After the guest has left, the host goes back to the menu and plays alone: leaving the game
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
+2000: quit
")
file(WRITE "${WORK}/host.txt" "${host_script}")
# The guest chats through its chat line, walks to its place (3236, 3242) and stands there; then it
# takes a picture every 750 ms for 12 s, one round of the host's walk.
set(guest_script "await game
await player
+12000: key enter
+300: type Hallo vom Gast
+300: key enter
+2000: walk 3236 3242
+6000: shot ${WORK}/shots/guest_0.bmp
")
foreach(i RANGE 1 15)
  string(APPEND guest_script "+750: shot ${WORK}/shots/guest_${i}.bmp\n")
endforeach()
string(APPEND guest_script "+1000: quit\n")
file(MAKE_DIRECTORY "${WORK}/shots")
file(WRITE "${WORK}/guest.txt" "${guest_script}")

# Both engines run at once: the two commands of one call run side by side.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DROLE=guest -DENGINE=${ENGINE} -DFORGERY=${FORGERY} -DEMULATOR=${EMULATOR} -DWORK=${WORK}
          -DPORT=${PORT} -DNAME=${name} -P ${CMAKE_CURRENT_LIST_FILE}
  COMMAND ${EMULATOR} "${WORK}/host/${name}" -no-logos -background -res 320x240 -realtime -bind 127.0.0.1 -port
          ${PORT} -name Hostin -host -session Netzprobe -class 1 -script "@${WORK}/host.txt" -quit 1200
  RESULTS_VARIABLE codes OUTPUT_QUIET ERROR_QUIET TIMEOUT 1300)
file(READ "${WORK}/guest.code" guest_code)
list(GET codes 1 host_code)
if(NOT host_code EQUAL 0 OR NOT guest_code EQUAL 0)
  message(FATAL_ERROR "host exited with ${host_code}, guest with ${guest_code}")
endif()

# The stranger's forged joins got nothing but challenges, and no player of its name came in.
file(READ "${WORK}/forgery.code" forgery_code)
file(READ "${WORK}/forgery.txt" forgery_out)
# Each of its two addresses spent its budget of wrong cookies and went unheard.
if(NOT forgery_code EQUAL 0 OR NOT forgery_out MATCHES
                               "forged joins [1-9][0-9]*, challenged [1-9][0-9]*, taken 0, senders silenced 2")
  message(FATAL_ERROR "forged joins were not all refused (${forgery_code}):\n${forgery_out}")
endif()
file(READ "${WORK}/host/orvane.log" host_log)
if(host_log MATCHES "Faelscher")
  message(FATAL_ERROR "the host let a forged join in:\n${host_log}")
endif()

expect_log(host "Mehrspieler: Sitzung \"Netzprobe\" offen auf UDP 127\\.0\\.0\\.1:${PORT}, bis 4 Spieler")
expect_log(host "Mehrspieler: Gast ist dabei")
expect_log(host "Mehrspieler: Beitrittsanfragen und Abmeldungen von 127\\.0\\.0\\.[0-9]+ eine Minute lang ignoriert")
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

# The host's hero in the guest's pictures. The guest stands at (3236, 3242) in the middle of its
# 320 x 240 view; the host stands one round-half at the cell two to the right (3238, 3242) and the
# other at the cell two to the left (3234, 3242): on screen 2 x 48 units right and 2 x 24 down,
# or as far left and up. Pictures 6 s apart show it at one place and then at the other, so in one
# such pair both places change, the body only: the boxes end below the name label and the chat
# bubble, which the overlay draws and which would not show a drawer that draws nothing.
set(summary "")
set(seen FALSE)
# At zoom 1 the ground points lie 96 pixels right of the guest's and 48 lower, or as far left
# and up; the labels stand about 100 pixels above them, so the boxes keep below y 100 and 93.
set(RIGHT_BOX 240 110 35 70)
set(LEFT_BOX 45 100 35 60)
foreach(i RANGE 0 7)
  math(EXPR j "${i} + 8")
  differ(right "${WORK}/shots/guest_${i}.bmp" "${WORK}/shots/guest_${j}.bmp" ${RIGHT_BOX})
  differ(left "${WORK}/shots/guest_${i}.bmp" "${WORK}/shots/guest_${j}.bmp" ${LEFT_BOX})
  string(APPEND summary " ${i}/${j}: right ${right} left ${left};")
  if(right GREATER_EQUAL 150 AND left GREATER_EQUAL 150)
    set(seen TRUE)
  endif()
endforeach()
message(STATUS "the host's hero in the guest's pictures (per mille changed):${summary}")
if(NOT seen)
  message(FATAL_ERROR "the guest's pictures do not show the host's hero at its two places:${summary}")
endif()

# The game search against a stand-in master made here: the list it serves to the first query shows
# as rows, named in the engine's log and drawn in the list's box; a refresh gets an empty list, and
# the box is empty again. The stand-in lists sessions with the host's mod set, so they are
# joinable, and one with other mods.
math(EXPR master_port "${PORT} + 50")
file(READ "${WORK}/host/orvane.log" host_log)
string(REGEX MATCH "Prüfsumme ([0-9a-f]+)" hash_line "${host_log}")
set(mod_hash "${CMAKE_MATCH_1}")
file(COPY "${ENGINE}" DESTINATION "${WORK}/search")
# The main menu's multiplayer row opens the network menu, whose internet row (virtual 512, 351)
# opens the game search; each picture waits for its list to come.
file(WRITE "${WORK}/search.txt" "await menu
+1000: click multiplayer
+1000: vclick 512 351
await listed
+500: shot ${WORK}/shots/search_list.bmp
+300: click refresh
await listed
+500: shot ${WORK}/shots/search_empty.bmp
+500: quit
")
execute_process(
  COMMAND ${EMULATOR} "${MASTER}" ${master_port} ${mod_hash}
  COMMAND ${EMULATOR} "${WORK}/search/${name}" -no-logos -background -res 640x480 -realtime -bind 127.0.0.1 -master
          127.0.0.1:${master_port} -name Sucher -script "@${WORK}/search.txt" -quit 300
  RESULTS_VARIABLE search_codes OUTPUT_QUIET ERROR_FILE "${WORK}/search_master.txt" TIMEOUT 400)
file(READ "${WORK}/search_master.txt" master_said)
if(NOT search_codes STREQUAL "0;0")
  message(FATAL_ERROR "the game search's run ended with ${search_codes} (stand-in master, engine):\n${master_said}")
endif()
set(at "auf 127\\.0\\.0\\.1:")
expect_log(search "Mehrspieler: Spielsuche: 3 Sitzungen\n")
expect_log(search "Spielsuche: \"Stellvertreter Eins\" ${at}${master_port}, 1/4 Spieler, Tharnia, Schwierigkeit 1, beitretbar")
expect_log(search "Spielsuche: \"Stellvertreter Zwei\" ${at}9, 3/8 Spieler, Tiefental, Schwierigkeit 2, beitretbar")
expect_log(search "Spielsuche: \"Fremde Mods\" ${at}10, 2/2 Spieler, Tharnia, Schwierigkeit 4, anderer Engine-Stand")
expect_log(search "Mehrspieler: Spielsuche: 0 Sitzungen")
expect_no_missing_texts("${WORK}/search/${name}")
# The list's box at 640 x 480: the three rows (1024 x 768 virtual: 72, 124, 880 x 78). Their text
# covers about 130 per mille of it; an empty stretch of the list below changes by about 10 (the
# cursor).
expect_picture("${WORK}/shots/search_list.bmp" 16)
differ(rows "${WORK}/shots/search_list.bmp" "${WORK}/shots/search_empty.bmp" 45 77 550 49)
message(STATUS "the game search's rows: ${rows} per mille of the list's box change when the list empties")
if(rows LESS 60)
  message(FATAL_ERROR "the game search's pictures do not show the stand-in master's rows (${rows} per mille)")
endif()
