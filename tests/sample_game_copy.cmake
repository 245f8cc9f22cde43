# copy_sample_game(FOLDER OUT): the sample game the run's fixture wrote (ORVANE_SAMPLE_GAME in the
# environment) copied into FOLDER; OUT is TRUE when it was, FALSE where a script runs without the
# fixture and writes its own.
function(copy_sample_game folder out)
  if(NOT "$ENV{ORVANE_SAMPLE_GAME}" STREQUAL "" AND IS_DIRECTORY "$ENV{ORVANE_SAMPLE_GAME}")
    file(MAKE_DIRECTORY "${folder}")
    file(COPY "$ENV{ORVANE_SAMPLE_GAME}/" DESTINATION "${folder}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
