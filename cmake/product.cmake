# TesmarindSetup.exe: one file, no DLL beside it, static runtime, resources
# (icon, version information, manifest) and delay-loaded non-KnownDLL imports.
include(${CMAKE_CURRENT_LIST_DIR}/delayload.cmake)

find_program(TESMARIND_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(res ${CMAKE_BINARY_DIR}/resources)
add_custom_command(
  OUTPUT ${res}/TesmarindSetup.ico
  COMMAND ${CMAKE_COMMAND} -E make_directory ${res}
  COMMAND ${TESMARIND_PYTHON} ${CMAKE_SOURCE_DIR}/tools/icon/make_icon.py ${res}/TesmarindSetup.ico
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/icon/make_icon.py
  VERBATIM)
set(TESMARIND_ICON ${res}/TesmarindSetup.ico)
set(TESMARIND_MANIFEST ${CMAKE_SOURCE_DIR}/resources/TesmarindSetup.manifest)
configure_file(${CMAKE_SOURCE_DIR}/resources/version.rc.in ${res}/version.rc @ONLY)
set_source_files_properties(${res}/version.rc PROPERTIES
  OBJECT_DEPENDS "${res}/TesmarindSetup.ico;${TESMARIND_MANIFEST}")

set(delay_libs "")
foreach(dll IN LISTS TESMARIND_DELAY_DLLS)
  tesmarind_delay_library(lib ${dll})
  list(APPEND delay_libs ${lib})
endforeach()

add_executable(TesmarindSetup WIN32 src/lib/main_win.cpp ${res}/version.rc)
target_link_libraries(TesmarindSetup PRIVATE tesmarind_win tesmarind_embedded_page ${delay_libs})
foreach(dll IN LISTS TESMARIND_DELAY_DLLS)
  add_dependencies(TesmarindSetup delay_${dll})
endforeach()
target_link_options(TesmarindSetup PRIVATE -municode -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
tesmarind_strict(TesmarindSetup)
