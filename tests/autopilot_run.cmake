# Plays the sample game's routes with the autopilot: a run across three sectors that ends with 0,
# its report, state trace and pictures; the sample quest played by mouse and keys; five minutes of
# game time within a minute of processor time (optimised builds); a run that hangs at a cell nobody
# can reach; the refused starts. The user's log, saves and settings beside the program must not
# change. Called by ctest with ENGINE, GENERATOR, CHECK (the picture checker), EMULATOR (empty on
# Linux), BUILD_TYPE and WORK.

# The autopilot answers 0 to 4 itself.
set(RUN_CODES "^[0-4]$")
set(RUN_TIMEOUT 900)
include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

function(expect_file_matches file regex)
  file(READ "${file}" text)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${file} lacks ${regex}:\n${text}")
  endif()
endfunction()

# The user's log, settings, own saves, and the game's native saves and hero files (the sample
# game's Save folder), byte for byte, and how many files each save folder holds.
function(user_files_hash out)
  set(all "")
  foreach(f "${WORK}/bin/orvane.log" "${WORK}/bin/orvane.ini" "${WORK}/bin/save/GAME01.OPX" "${WORK}/game/save/GAME02.OPX"
            "${WORK}/game/save/held.opx" "${WORK}/game/Save/GAME00.PAK" "${WORK}/game/Save/hero00.pax"
            "${WORK}/game/Save/hero02.pax")
    file(SHA256 "${f}" h)
    string(APPEND all "${f}=${h};")
  endforeach()
  file(GLOB saves "${WORK}/bin/save/*" "${WORK}/game/save/*" "${WORK}/game/Save/*")
  list(LENGTH saves count)
  set(${out} "${all}${count}" PARENT_SCOPE)
endfunction()

prepare_sample_game()

# Stand-ins for the user's log, settings and saves, beside the program and in the game folder.
file(WRITE "${WORK}/bin/orvane.log" "Spielverzeichnis: das Spiel des Benutzers\n")
file(WRITE "${WORK}/bin/orvane.ini" "[Grafik]\nBreite=640\nHoehe=480\n")
file(WRITE "${WORK}/bin/save/GAME01.OPX" "kein echter Spielstand 1")
file(WRITE "${WORK}/game/save/GAME02.OPX" "kein echter Spielstand 2")
file(WRITE "${WORK}/game/save/held.opx" "kein echter Held")
user_files_hash(before)

# Plays a route folder; out_ms is the run's wall-clock time in milliseconds; further arguments go
# to the engine.
function(run_autopilot out_code out_ms routes output)
  string(TIMESTAMP started "%s%f" UTC)
  run_program(code "${engine}" -autopilot -routes "${routes}" -autopilot-out "${output}" ${ARGN})
  string(TIMESTAMP ended "%s%f" UTC)
  math(EXPR ms "(${ended} - ${started}) / 1000")
  set(${out_code} "${code}" PARENT_SCOPE)
  set(${out_ms} "${ms}" PARENT_SCOPE)
endfunction()

# The whole playthrough: menu, a new hero, three sectors, remember and compare; then saved, the
# options taken and loaded again. A -shot picture does not end an autopilot run.
set(out "${WORK}/out")
run_autopilot(code ms "${WORK}/game/playthrough" "${out}" -shot "${WORK}/erstes.bmp" -shot-at 0)
message(STATUS "autopilot playthrough: ${ms} ms wall clock")
if(NOT code EQUAL 0)
  file(READ "${out}/autopilot.txt" report)
  message(FATAL_ERROR "the autopilot playthrough exited with ${code}:\n${report}")
endif()
expect_file_matches("${out}/autopilot.txt" "Abschnitt 010_start fertig \\(Menue Spiel\\), Spielzeit [0-9.]+ s, Prüfsumme [0-9a-f]+\n")
expect_file_matches("${out}/autopilot.txt" "Zustand nach dem Laden wie vor dem Speichern\n")
expect_file_matches("${out}/autopilot.txt" "Abschnitt 020_sektoren fertig \\(Ostwiese Suedhang Rueckweg\\), Spielzeit")
expect_file_matches("${out}/autopilot.txt" "Ende: durchgelaufen bei Schritt Laden, Hilfen: 0, Tode 0, Heiltränke 0\n")
expect_file_matches("${out}/orvane.log" "Autopilot 020_sektoren:2 walk 3270 3236\r?\n")
expect_file_matches("${out}/orvane.log" "Autopilot 020_sektoren:5 walk 3240 3270\r?\n")
expect_file_matches("${out}/orvane.log" "Sitzung: 0 Heldendateien")
# The autopilot plays in original mode, where the settings' intro skip does not apply: the
# campaign's intro runs (silent). Wine has no reader for the movies, so there the intro is only
# tried and passed over.
if(EMULATOR)
  expect_file_matches("${out}/orvane.log" "Film übersprungen: [^\n]*INTRO\\.WMV: ")
else()
  expect_file_matches("${out}/orvane.log" "Film: [^\n]*INTRO\\.WMV, [^\n]*, Ton aus\r?\n")
endif()
# The trace starts with the hero standing and has him walk (gait 2) on the way.
expect_file_matches("${out}/trace.txt" "^[0-9]+ 1 p=[0-9]+,[0-9]+ f=0 l=[0-9]+ a=0/0 g=0 [^\n]* fr=1\r?\n")
expect_file_matches("${out}/trace.txt" "\n[0-9]+ 1 p=[0-9]+,[0-9]+ f=0 l=[0-9]+ a=1/0 g=2 ")
foreach(shot menue spiel ostwiese suedhang)
  expect_picture("${out}/shots/${shot}.bmp" 16)
endforeach()
if(EXISTS "${out}/shots/haenger.bmp")
  message(FATAL_ERROR "a run that went through left haenger.bmp")
endif()

# Saving, settings and loading by mouse and keys: the slot lands in the autopilot's own save
# folder, the options' OK writes no orvane.ini, the load lists none of the game's native saves and
# brings back the state that was saved.
expect_file_matches("${out}/autopilot.txt"
                    "Zustand nach dem Laden wie vor dem Speichern\nAbschnitt 030_speichern fertig \\(Speichern Einstellungen Laden\\)")
expect_file_matches("${out}/orvane.log" "Spielstand: Platz 1 \"Probe\" geschrieben")
expect_file_matches("${out}/orvane.log" "Sitzung: Einstellungen übernommen \\([^)]*\\), nicht gespeichert")
expect_file_matches("${out}/orvane.log" "Spielstand: Platz 1 laden")
file(STRINGS "${out}/save/GAME01.OPX" slot_name REGEX "Probe")
if(NOT slot_name)
  message(FATAL_ERROR "the autopilot's save folder lacks the slot \"Probe\"")
endif()
file(GLOB own_saves "${out}/save/*")
list(LENGTH own_saves own_count)
if(NOT own_count EQUAL 1)
  message(FATAL_ERROR "the autopilot's save folder holds ${own_count} files, not the one slot: ${own_saves}")
endif()
file(READ "${out}/orvane.log" out_log)
if(out_log MATCHES "GAME00\\.PAK|Spielstand des Originals")
  message(FATAL_ERROR "the autopilot saw the game's native saves:\n${out_log}")
endif()
expect_picture("${out}/shots/geladen.bmp" 16)
expect_picture("${WORK}/erstes.bmp" 1)

# The showcase in a window of its own size: the pictures have the window's inner size, and the
# status line at the top names the step, so two shots of the same menu under different steps
# differ there and nowhere else.
set(show_routes "${WORK}/schaufenster-routen")
file(WRITE "${show_routes}/010_menue.route" "await menu skip\nstep Eins\nshot eins\nwait 1\nstep Zwei\nshot zwei\n")
set(show "${WORK}/schaufenster")
run_program(code "${engine}" -showcase -showcase-window 20,20,816,639 -routes "${show_routes}" -autopilot-out "${show}")
if(NOT code EQUAL 0)
  file(READ "${show}/autopilot.txt" report)
  message(FATAL_ERROR "the showcase exited with ${code}:\n${report}")
endif()
# The window's frame is 16 x 39 at 96 dpi; wine draws a frame of its own, so there the inner
# size is whatever its frame leaves, the same for both shots.
if(EMULATOR)
  set(show_size "[0-9]+x[0-9]+")
else()
  set(show_size "800x600")
endif()
set(sizes "")
foreach(shot eins zwei)
  execute_process(COMMAND ${EMULATOR} "${CHECK}" "${show}/shots/${shot}.bmp" 16 RESULT_VARIABLE check_code
                  OUTPUT_VARIABLE check_out ERROR_VARIABLE check_err)
  if(NOT check_code EQUAL 0 OR NOT check_out MATCHES ": (${show_size}), ")
    message(FATAL_ERROR "the showcase's ${shot}.bmp is not a ${show_size} picture: ${check_out}${check_err}")
  endif()
  list(APPEND sizes "${CMAKE_MATCH_1}")
endforeach()
list(REMOVE_DUPLICATES sizes)
list(LENGTH sizes size_count)
if(NOT size_count EQUAL 1)
  message(FATAL_ERROR "the showcase's shots differ in size: ${sizes}")
endif()
differ(status "${show}/shots/eins.bmp" "${show}/shots/zwei.bmp" 250 0 300 40)
# The menu's buttons in the middle move on their own; above and below them the menu stands still.
differ(above "${show}/shots/eins.bmp" "${show}/shots/zwei.bmp" 0 40 800 150)
differ(below "${show}/shots/eins.bmp" "${show}/shots/zwei.bmp" 0 480 800 120)
if(status LESS 50 OR above GREATER 0 OR below GREATER 0)
  message(FATAL_ERROR "the showcase's status line: ${status} per mille of its strip changed, ${above} and ${below} "
                      "of the still parts of the menu")
endif()

# The sample quest by mouse and keys: the trader's talk and answer, the wolf pack, the reward, the
# chest beside the trader, its contents picked up and put on.
set(quest "${WORK}/wolfsjagd")
run_autopilot(code ms "${WORK}/game/playthrough-wolfsjagd" "${quest}")
message(STATUS "autopilot wolf hunt: ${ms} ms wall clock")
if(NOT code EQUAL 0)
  file(READ "${quest}/autopilot.txt" report)
  message(FATAL_ERROR "the wolf hunt exited with ${code}:\n${report}")
endif()
expect_file_matches("${quest}/autopilot.txt"
                    "Abschnitt 020_wolfsjagd fertig \\(Auftrag Jagd Lohn Truhe Anlegen\\), Spielzeit [0-9.]+ s")
expect_file_matches("${quest}/autopilot.txt" "aufgehoben: [1-9][0-9]*\n")
expect_file_matches("${quest}/autopilot.txt" "angelegt: Typ [0-9]+\n")
expect_file_matches("${quest}/autopilot.txt" "Ende: durchgelaufen bei Schritt Anlegen")
expect_file_matches("${quest}/orvane.log" "Autopilot 020_wolfsjagd:3 talk Haendler\r?\n")
expect_file_matches("${quest}/orvane.log" "Dialog Dialog_Wolfsjagd: 1 Zeilen, 2 Knöpfe")
expect_file_matches("${quest}/orvane.log" "Questbuch: Quest 1 Zustand 0, 1 Zeilen, 1 offen")
expect_file_matches("${quest}/orvane.log" "Autopilot 020_wolfsjagd:4 answer 0\r?\n")
expect_file_matches("${quest}/orvane.log" "Kampf: Kreatur [0-9]+ getötet")
expect_file_matches("${quest}/orvane.log" "Autopilot 020_wolfsjagd:9 expect kills 3\r?\n")
expect_file_matches("${quest}/orvane.log" "Dialog Dialog_Wolfsjagd_Lohn: ")
expect_file_matches("${quest}/orvane.log" "Questbuch: Quest 1 Zustand 1, 2 Zeilen, 0 offen")
expect_file_matches("${quest}/orvane.log" "Autopilot 020_wolfsjagd:16 expect quest 1 erledigt\r?\n")
expect_file_matches("${quest}/orvane.log" "Behälter geöffnet: 1 leer")
expect_file_matches("${quest}/orvane.log" "Autopilot 020_wolfsjagd:21 equip\r?\n")
expect_picture("${quest}/shots/angelegt.bmp" 16)
# The weapon put on changes the hero's motion set, which the state trace shows above the 40 of a
# hero who last ran bare-handed.
expect_file_matches("${quest}/trace.txt" " s=(4[1-9]|[5-9][0-9]) ")

# Five minutes of game time in turbo: natively in under a minute of the program's own processor
# time (user and system, all its threads), which other work on a busy machine does not stretch as
# it stretches the wall clock. The figure means something only for an optimised program; sanitised
# debug builds leave the route out.
if(BUILD_TYPE STREQUAL "Release")
  set(long "${WORK}/fuenf-minuten")
  if(EMULATOR)
    run_autopilot(code ms "${WORK}/game/playthrough-fuenf-minuten" "${long}")
  else()
    string(TIMESTAMP started "%s%f" UTC)
    execute_process(COMMAND sh -c "\"$@\"; code=$?; times >\"${WORK}/fuenf-minuten.times\"; exit $code" sh "${engine}"
                            -autopilot -routes "${WORK}/game/playthrough-fuenf-minuten" -autopilot-out "${long}"
                    RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET TIMEOUT ${RUN_TIMEOUT})
    string(TIMESTAMP ended "%s%f" UTC)
    math(EXPR ms "(${ended} - ${started}) / 1000")
    # The second line of `times`: the children's user and system time, "0m12.340000s 0m1.230000s".
    file(READ "${WORK}/fuenf-minuten.times" times)
    if(NOT times MATCHES "\n([0-9]+)m([0-9]+)[.0-9]*s ([0-9]+)m([0-9]+)[.0-9]*s")
      message(FATAL_ERROR "no processor time of the five-minute route: ${times}")
    endif()
    math(EXPR cpu_ms "(${CMAKE_MATCH_1} * 60 + ${CMAKE_MATCH_2} + ${CMAKE_MATCH_3} * 60 + ${CMAKE_MATCH_4}) * 1000")
  endif()
  if(NOT code EQUAL 0)
    file(READ "${long}/autopilot.txt" report)
    message(FATAL_ERROR "the five-minute route exited with ${code}:\n${report}")
  endif()
  file(READ "${long}/autopilot.txt" report)
  if(NOT report MATCHES "Abschnitt 020_runden fertig \\(Runde1 Runde2 Runde3 Stehen\\), Spielzeit ([0-9]+)\\.[0-9]+ s")
    message(FATAL_ERROR "the five-minute route lacks its section line:\n${report}")
  endif()
  set(game_seconds "${CMAKE_MATCH_1}")
  message(STATUS "autopilot five-minute route: ${game_seconds} s of game time in ${ms} ms wall clock")
  if(game_seconds LESS 300)
    message(FATAL_ERROR "the five-minute route played only ${game_seconds} s of game time")
  endif()
  if(NOT EMULATOR)
    message(STATUS "autopilot five-minute route: ${cpu_ms} ms of processor time (whole seconds)")
    if(cpu_ms GREATER_EQUAL 60000)
      message(FATAL_ERROR "five minutes of game time took ${cpu_ms} ms of processor time, not under 60 s")
    endif()
  endif()
else()
  message(STATUS "autopilot five-minute route: left out in a ${BUILD_TYPE} build")
endif()

# A route whose target cannot be reached ends with the runner's failure code and a picture.
set(hang "${WORK}/haenger")
run_program(code "${engine}" -autopilot -routes "${WORK}/game/playthrough-haenger" -autopilot-out "${hang}")
if(NOT code EQUAL 2)
  message(FATAL_ERROR "the unreachable route exited with ${code}, not 2")
endif()
expect_file_matches("${hang}/autopilot.txt" "Zeitgrenze des Abschnitts 020_unerreichbar bei \"walk 6000 6000 0\"\n")
expect_file_matches("${hang}/autopilot.txt"
                    "Hänger in 020_unerreichbar Zeile 3 \"walk 6000 6000 0\": Zeitgrenze\nLage: Zustand game, Bild 1024x768\n")
expect_file_matches("${hang}/autopilot.txt" "Ende: hängt bei Schritt Unerreichbar")
expect_picture("${hang}/shots/haenger.bmp" 16)

# Starts the autopilot refuses: a start switch (logged in the run's output folder), and an output
# whose saves are the program's own, which writes no log at all rather than the user's.
run_program(code "${engine}" -autopilot -class 1 -routes "${WORK}/game/playthrough" -autopilot-out "${WORK}/refused")
if(NOT code EQUAL 1)
  message(FATAL_ERROR "-autopilot -class exited with ${code}")
endif()
expect_file_matches("${WORK}/refused/orvane.log" "Fehler: Autopilot und Schaufenster spielen vom Programmstart")
run_program(code "${engine}" -autopilot -routes "${WORK}/game/playthrough" -autopilot-out "${WORK}/bin")
if(NOT code EQUAL 1)
  message(FATAL_ERROR "an autopilot output in the program's folder exited with ${code}")
endif()

user_files_hash(after)
if(NOT before STREQUAL after)
  message(FATAL_ERROR "the autopilot changed the user's files:\n${before}\n${after}")
endif()
