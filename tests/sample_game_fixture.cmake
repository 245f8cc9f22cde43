# Writes the sample game once for a test run, so that the tests requiring the fixture `sample_game`
# copy it (ORVANE_SAMPLE_GAME in their environment) instead of each writing their own. It is written beside
# and renamed when whole: a folder by that name is always complete. Called by ctest with GENERATOR,
# EMULATOR (empty on Linux) and OUT.

file(REMOVE_RECURSE "${OUT}" "${OUT}.partial")
execute_process(COMMAND ${EMULATOR} "${GENERATOR}" "${OUT}.partial" RESULT_VARIABLE code TIMEOUT 900)
# Under wine a start can fail before the program runs while a fresh prefix settles.
if(EMULATOR AND NOT code EQUAL 0)
  file(REMOVE_RECURSE "${OUT}.partial")
  execute_process(COMMAND ${EMULATOR} "${GENERATOR}" "${OUT}.partial" RESULT_VARIABLE code TIMEOUT 900)
endif()
if(NOT code EQUAL 0)
  message(FATAL_ERROR "make_sample_game failed: ${code}")
endif()
file(RENAME "${OUT}.partial" "${OUT}")
