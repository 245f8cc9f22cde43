# Every end-to-end run on the sample game fails when the engine logged a text it could not find
# ("Text fehlt: KEY"), a sound that sound.pak lacks ("Ton N: nicht in sound.pak") or a music file
# that is not there ("Musik NAME: nicht gefunden"): the sample game holds every text, sound and
# track its screens ask for, so such a line is either a file the sample lacks or a number or name
# the engine looks up wrongly.

# Checks the log the program wrote beside itself (the engine truncates it at each start); other
# programs, and runs that wrote no log, are let through.
function(expect_no_missing_texts program)
  get_filename_component(name "${program}" NAME_WE)
  if(NOT name STREQUAL "re-orvaneprime")
    return()
  endif()
  get_filename_component(folder "${program}" DIRECTORY)
  if(NOT EXISTS "${folder}/orvane.log")
    return()
  endif()
  file(STRINGS "${folder}/orvane.log" missing REGEX "^(Text fehlt: |Ton [0-9]+: nicht in sound\\.pak$|Musik .*: nicht gefunden$)")
  if(missing)
    message(FATAL_ERROR "${folder}/orvane.log names texts, sounds or music the sample game lacks:\n${missing}")
  endif()
endfunction()
