# The start-up trace (src/common/startup_trace.hpp): time stamps of the
# start-up's steps written to a file, for the start-up benchmark's own build
# only (the windows-trace preset). The product and every release build keep
# it off and write no log.
include_guard(GLOBAL)
option(TESMARIND_STARTUP_TRACE "Trace the start-up's steps for bench/startup (benchmark builds only)" OFF)
if(TESMARIND_STARTUP_TRACE)
  if(TESMARIND_RELEASE)
    message(FATAL_ERROR "TESMARIND_STARTUP_TRACE is for the benchmark's build; a release build never traces")
  endif()
  if(NOT WIN32)
    message(FATAL_ERROR "TESMARIND_STARTUP_TRACE traces the Windows program; the native build has no start-up")
  endif()
  add_compile_definitions(TESMARIND_STARTUP_TRACE=1)
endif()

# Every other Windows build proves that its program cannot trace: the link
# fails if the trace file's variable name made it into the exe.
function(tesmarind_check_untraced)
  if(TARGET TesmarindSetup)
    add_custom_command(TARGET TesmarindSetup POST_BUILD
      COMMAND ${TESMARIND_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/untraced_check.py $<TARGET_FILE:TesmarindSetup>
      VERBATIM)
  endif()
endfunction()
if(WIN32 AND NOT TESMARIND_STARTUP_TRACE)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tesmarind_check_untraced)
endif()
