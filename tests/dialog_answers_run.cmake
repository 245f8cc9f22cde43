# A mod's trader asks with two long answers, of 120 and 300 characters, at 640 x 480 and at
# 1920 x 1080: the window with both answers stands on the screen, and a click on each answer's row
# as drawn plays that answer, which sends the hero to a cell of its own. Called by ctest with
# ENGINE, GENERATOR, CHECK, EMULATOR and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

write_script_mod(antworten Antworten "funktion \"Dialog_Wolfsjagd\"
  Text 1E:\"Antwort_Frage\"
  SetButton 01:\"Antwort_Mittel\" 01:\"Antwort_Westen\"
  SetButton 01:\"Antwort_Lang\" 01:\"Antwort_Osten\"
ende
funktion \"Antwort_Westen\"
  Teleport 01:\"HERO\" 04:(3233,3231,0)
ende
funktion \"Antwort_Osten\"
  Teleport 01:\"HERO\" 04:(3240,3236,0)
ende
")
# Answers as a mod writes them: words, 120 and 300 characters long.
set(medium "Ja, ich ziehe noch heute in den Wald, jage die Wölfe bis zum letzten und bringe dir ihre Felle vor dem Abend ins Dorf zu")
set(long "Nein, nicht sofort: zuerst will ich wissen, wie viele Wölfe es sind, wo sie ihren Bau haben, wer sie zuletzt sah und was du mir für ihre Felle zahlst, denn der Wald ist groß, meine Vorräte sind knapp, und ohne Karte, Fackeln und Führer aus dem Dorf gehe ich nicht in die Schlucht bei der Mühle hinab.")
file(WRITE "${mods}/antworten/text/us.txt" "Antwort_Frage=Die Wölfe holen uns die Schafe. Hilfst du uns?
Antwort_Mittel=${medium}
Antwort_Lang=${long}
")

file(WRITE "${WORK}/flow.txt" "${new_game_flow}+500: tp 3236 3231
+300: shot ${shots}/before.bmp
+100: talk Haendler
+300: shot ${shots}/dialog.bmp
+100: click answer:0
+300: shot ${shots}/first.bmp
+100: tp 3236 3231
+300: talk Haendler
+300: click answer:1
+300: shot ${shots}/second.bmp
+300: quit
")

foreach(res 640x480 1920x1080)
  file(REMOVE "${WORK}/bin/orvane.log")
  file(GLOB old "${shots}/*")
  if(old)
    file(REMOVE ${old})
  endif()
  run_program(code "${engine}" -no-logos -background -res ${res} -turbo 4 -mods "${mods}" -script "@${WORK}/flow.txt"
              -quit 300)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the run at ${res} exited with ${code}")
  endif()
  expect_log("Mods: 3 Texte für \"us\" gesetzt")
  expect_log("Dialog Dialog_Wolfsjagd: 1 Zeilen, 2 Knöpfe\n(.*\n)*Bild gespeichert: [^\n]*dialog\\.bmp \\(${res}")
  expect_picture("${shots}/dialog.bmp" 16)
  # Each answer, clicked where it was drawn, sends the hero to its own cell.
  expect_log("Bild im Spiel: Zelle 3233,3231[^\n]*\nBild gespeichert: [^\n]*first\\.bmp")
  expect_log("Bild im Spiel: Zelle 3240,3236[^\n]*\nBild gespeichert: [^\n]*second\\.bmp")
  foreach(shot before dialog first second)
    file(RENAME "${shots}/${shot}.bmp" "${WORK}/${shot}-${res}.bmp")
  endforeach()
endforeach()
