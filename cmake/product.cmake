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

# The WebView2 bootstrapper the program carries: the real one in release
# builds, our stand-in in dev and test builds.
if(TESMARIND_BOOTSTRAPPER)
  set(TESMARIND_CARRIED_BOOTSTRAPPER ${TESMARIND_BOOTSTRAPPER})
else()
  include(${CMAKE_SOURCE_DIR}/tests/fixtures/bootstrapper/standin.cmake)
  set(TESMARIND_CARRIED_BOOTSTRAPPER ${TESMARIND_STANDIN_BOOTSTRAPPER_FILE})
endif()
configure_file(${CMAKE_SOURCE_DIR}/resources/carried.rc.in ${res}/carried.rc @ONLY)
set_source_files_properties(${res}/carried.rc PROPERTIES OBJECT_DEPENDS "${TESMARIND_CARRIED_BOOTSTRAPPER}")

# Under Wine, user32 itself imports version.dll, which is no KnownDLL there,
# and gdi32, gdiplus, ole32, shell32, shlwapi and the others import user32:
# imported directly, they would pull version.dll from the exe's folder before
# main() runs. So the product delay-loads them too; on Windows they are
# KnownDLLs and nothing changes. Only the kernel, the C runtime, advapi32 and
# ws2_32 (none of them imports user32) stay direct imports.
set(product_delay_dlls ${TESMARIND_DELAY_DLLS} user32 gdi32 gdiplus ole32 oleaut32 shell32 shlwapi comdlg32 shcore
    imm32 psapi)
set(delay_libs "")
foreach(dll IN LISTS product_delay_dlls)
  tesmarind_delay_library(lib ${dll})
  list(APPEND delay_libs ${lib})
endforeach()

add_executable(TesmarindSetup WIN32 src/lib/main_win.cpp ${res}/version.rc ${res}/carried.rc)
if(TARGET standin_bootstrapper)
  add_dependencies(TesmarindSetup standin_bootstrapper)
endif()
# The modules use what the delay-loaded DLLs implement (hashing, random
# numbers, sockets), so the archives are searched as one group.
list(JOIN delay_libs "," delay_group)
list(JOIN TESMARIND_MODULE_LIBS "," module_group)
target_link_libraries(TesmarindSetup PRIVATE
  "$<LINK_GROUP:RESCAN,${module_group},tesmarind_embedded_page,${delay_group}>")
set_target_properties(TesmarindSetup PROPERTIES TESMARIND_DELAY_LOADED ON)
foreach(dll IN LISTS product_delay_dlls)
  add_dependencies(TesmarindSetup delay_${dll})
endforeach()
target_link_options(TesmarindSetup PRIVATE -municode -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
tesmarind_strict(TesmarindSetup)
