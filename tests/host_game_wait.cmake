# For the roles of the network runs that start once the host's game runs (a host still loading
# answers nobody): waits for it and gives the session's hash from its log in out_hash. The count
# is only an outer limit.
function(await_host_game work out_hash)
  set(log "")
  foreach(second RANGE 900)
    if(EXISTS "${work}/host/orvane.log")
      file(READ "${work}/host/orvane.log" log)
      if(log MATCHES "Sitzung: Spiel läuft")
        break()
      endif()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
  endforeach()
  string(REGEX MATCH "Prüfsumme ([0-9a-f]+)" hash_line "${log}")
  set(${out_hash} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
