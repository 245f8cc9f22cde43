# Runs the engine program's movie view on the sample game's movies. Natively the FFmpeg player
# plays them; under wine, which has no decoder for them, the view must fail cleanly and say why.
# Called by ctest with ENGINE, GENERATOR, EMULATOR (empty on Linux) and WORK.

include("${CMAKE_CURRENT_LIST_DIR}/engine_run_common.cmake")

function(expect_code code expected what)
  if(NOT code EQUAL expected)
    file(READ "${WORK}/bin/orvane.log" log)
    message(FATAL_ERROR "${what} exited with ${code}, not ${expected}:\n${log}")
  endif()
endfunction()

prepare_sample_game()

# The logos, with the picture of 1 s: after the half second of black, the first logo's picture of
# half a second, taken when the movie shows it, however late a busy machine decodes it.
run_program(code "${engine}" -preview movie -res 320x240 -shot "${WORK}/shot.bmp" -background)
expect_code("${code}" 0 "-preview movie -shot")

# Movies play where FFmpeg stands in (Linux, also as a 32-bit program under qemu); wine has no decoder.
if(NOT EMULATOR MATCHES "wine")
  expect_log("Film: [^\n]*DUNMERE\\.WMV, 128x96, 25\\.00 Bilder/s, 1\\.00 s, Ton aus\n")
  expect_log("Bild gespeichert: [^\n]*shot\\.bmp \\(320x240, Film bei (0\\.[5-9]|[1-9])[0-9.]* s\\)\n")
  file(SIZE "${WORK}/shot.bmp" size)
  if(NOT size EQUAL 307254)
    message(FATAL_ERROR "shot.bmp has ${size} bytes, not 54 + 320 x 240 x 4")
  endif()
  # Row 120 of the top-down picture: the first logo's blue and the moving white bar, not black.
  math(EXPR row "54 + 120 * 320 * 4")
  file(READ "${WORK}/shot.bmp" pixels OFFSET ${row} LIMIT 1280 HEX)
  string(REGEX REPLACE "000000ff" "" rest "${pixels}")
  string(LENGTH "${rest}" left)
  if(left LESS 1200)
    message(FATAL_ERROR "shot.bmp is mostly black in its middle row: ${pixels}")
  endif()

  # One frame of the intro into a bitmap.
  run_program(code "${engine}" -preview movie -movie INTRO -frame 0.5 -out "${WORK}/frame.bmp" -background)
  expect_code("${code}" 0 "-preview movie -frame")
  expect_log("movie: Bild bei 0\\.480 s \\(gesucht 0\\.500 s, 128x96\\) gespeichert: [^\n]*frame\\.bmp\n")

  # A broken movie is passed over with its reason.
  run_program(code "${engine}" -preview movie -movie act2 -background)
  expect_code("${code}" 0 "-preview movie -movie act2")
  expect_log("Film übersprungen: [^\n]*act2\\.wmv: kein Leser für ")
else()
  # No decoder: either the probe refuses DirectShow, or each logo is skipped with its reason.
  file(READ "${WORK}/bin/orvane.log" log)
  if(NOT log MATCHES "movie: DirectShow nicht verfügbar, Filme übersprungen: [^\r\n]+")
    foreach(logo DUNMERE Skarn OEM)
      if(NOT log MATCHES "Film übersprungen: [^\r\n]*${logo}\\.WMV: [^\r\n]+")
        message(FATAL_ERROR "no clean failure of ${logo}.WMV under wine:\n${log}")
      endif()
    endforeach()
  endif()
  if(log MATCHES "Fehler: ")
    message(FATAL_ERROR "the movie view threw under wine:\n${log}")
  endif()

  # A single frame: the same refusal, or a movie that cannot be opened (result 1).
  run_program(code "${engine}" -preview movie -movie INTRO -frame 0.5 -out "${WORK}/frame.bmp" -background)
  file(READ "${WORK}/bin/orvane.log" log)
  if(NOT (code EQUAL 0 AND log MATCHES "movie: DirectShow nicht verfügbar, Filme übersprungen: ")
     AND NOT (code EQUAL 1 AND log MATCHES "movie: [^\r\n]*Intro\\.wmv nicht abspielbar: [^\r\n]+"))
    message(FATAL_ERROR "-preview movie -frame under wine exited with ${code}:\n${log}")
  endif()
endif()
