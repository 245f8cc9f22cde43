# place_sample_game(FOLDER RUNNER): the sample game in FOLDER. Where the run's fixture wrote it
# (ORVANE_SAMPLE_GAME in the environment) it is copied; a script run without the fixture runs the
# generator (GENERATOR) through the script's own RUNNER, called as RUNNER(code PROGRAM ARGS...).
function(place_sample_game folder runner)
  if(NOT "$ENV{ORVANE_SAMPLE_GAME}" STREQUAL "" AND IS_DIRECTORY "$ENV{ORVANE_SAMPLE_GAME}")
    file(MAKE_DIRECTORY "${folder}")
    file(COPY "$ENV{ORVANE_SAMPLE_GAME}/" DESTINATION "${folder}")
    return()
  endif()
  cmake_language(CALL ${runner} code "${GENERATOR}" "${folder}")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "make_sample_game failed: ${code}")
  endif()
endfunction()
