# A mod whose trader says one line of hostile markup, played through the engine's Session beside a
# control of the same size: 20,000 colour tags before the line's words beside the same tags after
# them, and 300 KB of '<' without a '>' beside as many '<>' pairs. The dialog opens in each run and
# its picture is taken; while it stays open the optimised build's frames cost at most four times
# the control's. An engine that reads such markup in the square of its length every frame draws
# one frame a second or slower and fails here. Called by ctest with ENGINE, GENERATOR, CHECK,
# EMULATOR, BUILD_TYPE and WORK; DIALOG_MS (how long the dialog stays open, default 6000) and
# COMPARE (pairs of subject and control) may be given.

if(NOT DEFINED RUN_TIMEOUT)
  set(RUN_TIMEOUT 300)
endif()
if(NOT DEFINED DIALOG_MS)
  set(DIALOG_MS 6000)
endif()
include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

prepare_sample_game()

string(REPEAT "<color=ff0000>" 20000 tags)
string(REPEAT "<" 300000 opens)
string(REPEAT "<>" 150000 pairs)
set(words "Guten Tag, Wanderer.")
set(line_leading "${tags}${words}")
set(line_trailing "${words}${tags}")
set(line_opens "${opens}")
set(line_pairs "${pairs}")

# The flow: beside the trader, a picture, the talk, and after the dialog has stood open for
# DIALOG_MS the picture of it. The run plays on the wall clock (-realtime), so that an engine slow
# to draw the dialog draws fewer frames in that time rather than taking longer to draw them all.
file(WRITE "${WORK}/flow.txt" "${new_game_flow}+500: tp 3236 3231
+300: shot ${shots}/before.bmp
+100: talk Haendler
+${DIALOG_MS}: shot ${shots}/dialog.bmp
+300: quit
")

# Plays the trader's dialog with the mod's line `which`; out_ms is the mean frame time of the
# two-second windows the engine logged wholly while the dialog stood open.
function(play_line which out_ms)
  set(mods "${WORK}/mods")
  file(REMOVE_RECURSE "${mods}")
  write_script_mod(zeile Zeile "funktion \"Dialog_Wolfsjagd\"
  Text 1E:\"Markup_Zeile\"
ende
")
  file(WRITE "${mods}/zeile/text/us.txt" "Markup_Zeile=${line_${which}}\n")
  file(REMOVE "${WORK}/bin/orvane.log")
  file(REMOVE "${shots}/dialog.bmp")
  string(TIMESTAMP started "%s" UTC)
  run_program(code "${engine}" -no-logos -background -realtime -res 400x300 -mods "${mods}" -script "@${WORK}/flow.txt"
              -quit ${RUN_TIMEOUT})
  string(TIMESTAMP ended "%s" UTC)
  math(EXPR seconds "${ended} - ${started}")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the ${which} line's run exited with ${code} after ${seconds} s")
  endif()
  expect_log("Mods: 1 Texte für \"us\" gesetzt")
  read_log(log)
  string(FIND "${log}" "Dialog Dialog_Wolfsjagd: 1 Zeilen" opened)
  string(FIND "${log}" "dialog.bmp (400x300" shot)
  if(opened LESS 0 OR shot LESS opened)
    message(FATAL_ERROR "no picture of the ${which} line's dialog (${opened}, ${shot}) after ${seconds} s:\n${log}")
  endif()
  expect_picture("${shots}/dialog.bmp" 16)
  file(RENAME "${shots}/dialog.bmp" "${shots}/${which}.bmp")
  # The window darkens every pixel of the world behind it between the partner's name and the text.
  expect_region_differs("the ${which} line's dialog window" "${shots}/before.bmp" "${shots}/${which}.bmp" 900 90 149
                        220 6)

  # The first window after the dialog opened began before it; the ones after it lie wholly inside.
  string(SUBSTRING "${log}" ${opened} -1 open)
  string(FIND "${open}" "dialog.bmp (400x300" shot)
  string(SUBSTRING "${open}" 0 ${shot} open)
  string(REGEX MATCHALL "Bilder/s [0-9.]+ \\(mittel [0-9.]+ ms" rates "${open}")
  list(LENGTH rates count)
  if(count LESS 2)
    message(FATAL_ERROR "the ${which} line's dialog stood open for less than two frame-rate windows:\n${open}")
  endif()
  list(REMOVE_AT rates 0)
  set(sum 0)
  set(n 0)
  foreach(rate IN LISTS rates)
    string(REGEX MATCH "mittel ([0-9]+)\\.([0-9]+) ms" _ "${rate}")
    # Hundredths of a millisecond, as integers for cmake's arithmetic.
    math(EXPR sum "${sum} + ${CMAKE_MATCH_1} * 100 + ${CMAKE_MATCH_2}")
    math(EXPR n "${n} + 1")
  endforeach()
  math(EXPR mean "${sum} / ${n}")
  message(STATUS "${which}: ${rates} (${seconds} s)")
  set(${out_ms} ${mean} PARENT_SCOPE)
endfunction()

# Frame times are wall-clock time, and a machine busy elsewhere can stall a run: a pair over the
# rule plays both lines again, and each keeps its faster run.
function(compare subject control)
  play_line(${control} control_ms)
  play_line(${subject} subject_ms)
  if(NOT BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  math(EXPR allowed "${control_ms} * 4")
  if(subject_ms GREATER allowed)
    play_line(${control} again_control)
    play_line(${subject} again_subject)
    if(again_control LESS control_ms)
      set(control_ms ${again_control})
    endif()
    if(again_subject LESS subject_ms)
      set(subject_ms ${again_subject})
    endif()
    math(EXPR allowed "${control_ms} * 4")
  endif()
  message(STATUS "${subject} line: frames of ${subject_ms} hundredths of a ms against ${control_ms} for the "
                 "${control} line")
  if(subject_ms GREATER allowed)
    message(FATAL_ERROR "the ${subject} line's frames cost ${subject_ms} hundredths of a ms, more than four times "
                        "the ${control} line's ${control_ms}")
  endif()
endfunction()

# Each line beside its control; COMPARE may name fewer pairs.
if(NOT DEFINED COMPARE)
  set(COMPARE leading trailing opens pairs)
endif()
while(COMPARE)
  list(POP_FRONT COMPARE subject control)
  compare(${subject} ${control})
endwhile()
