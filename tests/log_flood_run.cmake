# A mod whose trader dialog starts a ring of eight dialogs that open one another, each opening 58
# dialogs that do not exist on its way, each by a long name of its own: every frame would write eight
# lines of two kilobytes, 464 messages in turn, more than the log tells apart. Played through the
# engine's Session, the whole log keeps to its rate with a line counting what it left out, the
# engine goes on, and the lines the run writes late in the flood (the picture taken, the state
# saved, the sound's last line at the end) are in orvane.log.
# Called by ctest with ENGINE, GENERATOR, CHECK, EMULATOR and WORK.

# The whole log's burst and steady bytes a second (the log's defaults), for the bound checked below.
set(burst_bytes 524288)
set(bytes_per_second 8192)
# Written when the log closes beyond the rate: the last lines left out, with their heading.
set(closing_bytes 40000)
include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

string(REPEAT "Fehlender_Dialog_mit_einem_sehr_langen_Namen_" 44 long)
set(letters A B C D E F G H I J K L M N O P Q R S T U V W X Y Z)
set(ring Ring_Erster Ring_Zweiter Ring_Dritter Ring_Vierter Ring_Fuenfter Ring_Sechster Ring_Siebter Ring_Achter)
# The trader's dialog opens the ring; each ring dialog opens its missing dialogs, then the next.
set(body "funktion \"Dialog_Wolfsjagd\"\n  Popup 01:\"Ring_Erster\"\nende\n")
set(name_index 0)
foreach(step RANGE 7)
  list(GET ring ${step} this)
  math(EXPR following "(${step} + 1) % 8")
  list(GET ring ${following} next)
  string(APPEND body "funktion \"${this}\"\n")
  foreach(n RANGE 57)
    # Names told apart by letters at their start: numbers would make them one message.
    math(EXPR first "${name_index} / 26")
    math(EXPR second "${name_index} % 26")
    list(GET letters ${first} a)
    list(GET letters ${second} b)
    string(APPEND body "  Popup 01:\"${a}${b}_${long}\"\n")
    math(EXPR name_index "${name_index} + 1")
  endforeach()
  string(APPEND body "  Popup 01:\"${next}\"\nende\n")
endforeach()
write_script_mod(flut Flut "${body}")

# The flood runs for 15 s of wall-clock time after the click; the flow script ends the run, -quit
# only bounds it.
file(WRITE "${WORK}/flood.txt" "${new_game_flow}+500: tp 3236 3231
+500: cell 3236 3229
+15000: shot ${shots}/after.bmp
+300: save 5
+500: quit
")
string(TIMESTAMP started "%s" UTC)
run_program(code "${engine}" -no-logos -background -res 400x300 -realtime -mods "${mods}" -script "@${WORK}/flood.txt"
            -quit 600)
string(TIMESTAMP ended "%s" UTC)
math(EXPR seconds "${ended} - ${started}")
message(STATUS "the flooding mod's run took ${seconds} s")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the flooding mod's run exited with ${code} after ${seconds} s")
endif()
expect_picture("${shots}/after.bmp" 50)

# The log and the older file it moves aside near its cap hold together no more than the whole log's
# rate allows over the run.
file(SIZE "${WORK}/bin/orvane.log" size)
set(older 0)
if(EXISTS "${WORK}/bin/orvane.old.log")
  file(SIZE "${WORK}/bin/orvane.old.log" older)
endif()
math(EXPR most "${burst_bytes} + ${bytes_per_second} * (${seconds} + 1) + ${closing_bytes}")
math(EXPR total "${size} + ${older}")
message(STATUS "orvane.log: ${size} bytes, orvane.old.log: ${older} bytes, at most ${most}")
if(total GREATER most)
  message(FATAL_ERROR "the log holds ${total} bytes after ${seconds} s, more than ${most}")
endif()

read_log(log)
expect_log("Mods: Skriptbaum bin/TYPE_NPC_LUMINAR: 1 Funktionen ersetzt, 8 neu")
expect_log("Sitzung: Spiel läuft")
# The ring ran: missing dialogs were logged, and what the log left out of them is counted.
expect_log("\nDialog [A-Z][A-Z]_Fehlender_Dialog[A-Za-z_]*: keine Funktion\n")
string(REGEX MATCHALL "\nLog: zu viele Meldungen, [0-9]+ Zeilen ausgelassen\n" counts "${log}")
set(left_out 0)
foreach(line IN LISTS counts)
  string(REGEX MATCH "[0-9]+" n "${line}")
  math(EXPR left_out "${left_out} + ${n}")
endforeach()
message(STATUS "the whole log's count lines: ${left_out} lines left out")
if(left_out LESS 1000)
  message(FATAL_ERROR "the flood left out ${left_out} lines, the log counts no flood")
endif()
# The run's late lines: the picture taken and the state saved in the flood, and the sound's line as
# the engine ends.
expect_log("Bild gespeichert: [^\n]*after.bmp \\(400x300")
state_line("gespeicherter" saved)
expect_log("\nTon: [0-9.]+ s ausgegeben, [0-9]+ Aussetzer\n")
