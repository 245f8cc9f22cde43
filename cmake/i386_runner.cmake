# Who starts the 32-bit Linux build's programs (its tests, the sample-game writer, the engine runs).
# Where the kernel starts 32-bit programs itself they run directly on the processor, at the shipped
# width and several times faster than emulated; elsewhere qemu-i386, the toolchain's emulator, runs
# them. A probe built and started at configure time decides once for the build folder;
# -DORVANE_I386_EMULATOR=<program> names the runner by hand (empty: directly).
if(NOT DEFINED ORVANE_I386_EMULATOR)
  set(probe_dir "${CMAKE_BINARY_DIR}/i386_probe")
  file(WRITE "${probe_dir}/probe.cpp"
       "#include <cstdio>\nint main() { std::printf(\"%u\", static_cast<unsigned>(sizeof(void*))); return 0; }\n")
  try_compile(probe_built "${probe_dir}/build" SOURCES "${probe_dir}/probe.cpp" COPY_FILE "${probe_dir}/probe")
  set(runner "${CMAKE_CROSSCOMPILING_EMULATOR}")
  if(probe_built)
    execute_process(COMMAND "${probe_dir}/probe" RESULT_VARIABLE code OUTPUT_VARIABLE width ERROR_QUIET TIMEOUT 30)
    if(code STREQUAL "0" AND width STREQUAL "4")
      set(runner "")
    endif()
  endif()
  set(ORVANE_I386_EMULATOR "${runner}" CACHE STRING "Runs the 32-bit programs (empty: the kernel starts them)")
endif()
if(ORVANE_I386_EMULATOR)
  message(STATUS "32-bit programs run under ${ORVANE_I386_EMULATOR}")
else()
  message(STATUS "32-bit programs run directly")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${ORVANE_I386_EMULATOR}")
