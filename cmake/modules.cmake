# The modules of src/, one static library each, in their layer order: a module
# uses only the ones before it (lib assembles the program). Each library sees
# the headers of its own module and of the modules it links, nothing else: every
# module's folder is reached through a folder of its own that holds one link to
# it, so an include of a higher module's header does not compile. The layer
# check (layer_check.py) runs first and says which rule such an include breaks.
set(TESMARIND_MODULES common verify net feed procs flow wv2_window lib)

file(GLOB_RECURSE TESMARIND_LAYERED_FILES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.hpp ${CMAKE_SOURCE_DIR}/src/*.h
     ${CMAKE_SOURCE_DIR}/src/*.inc)
find_program(TESMARIND_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
list(JOIN TESMARIND_MODULES "," layer_order)
set(layer_stamp ${CMAKE_BINARY_DIR}/layer-check.stamp)
add_custom_command(
  OUTPUT ${layer_stamp}
  COMMAND ${TESMARIND_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/layer_check.py --order ${layer_order}
          ${CMAKE_SOURCE_DIR}/src
  COMMAND ${CMAKE_COMMAND} -E touch ${layer_stamp}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/layer_check.py ${TESMARIND_LAYERED_FILES}
  COMMENT "Checking the layer order of src/"
  VERBATIM)
add_custom_target(tesmarind_layer_check DEPENDS ${layer_stamp})

set(lower "")
foreach(module IN LISTS TESMARIND_MODULES)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${module}/*.cpp)
  if(WIN32)
    # *_native.cpp is the Linux side of an interface a *_win.cpp sibling implements.
    list(FILTER sources EXCLUDE REGEX "_native\\.cpp$")
    # The process entry is the exe's own.
    list(FILTER sources EXCLUDE REGEX "src/lib/main_win\\.cpp$")
  else()
    # The core never sees <windows.h>: the native build proves it.
    list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
  endif()
  set(target tesmarind_${module})
  add_library(${target} STATIC ${sources})
  set(view ${CMAKE_BINARY_DIR}/modules/${module})
  file(MAKE_DIRECTORY ${view})
  if(NOT EXISTS ${view}/${module})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${module} ${view}/${module} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${view})
  target_link_libraries(${target} PUBLIC ${lower})
  add_dependencies(${target} tesmarind_layer_check)
  tesmarind_strict(${target})
  list(APPEND lower ${target})
endforeach()

# What every module may use: the build settings, threads, the header-only and
# system libraries, and on Windows the platform's settings and the SDK's headers.
target_include_directories(tesmarind_common PUBLIC ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(tesmarind_common PUBLIC Threads::Threads tesmarind_thirdparty)
if(WIN32)
  # The DLLs the product delay-loads are linked directly by everything else
  # (tests, benchmarks); here, after every module, so the archives find them.
  # The product says TESMARIND_DELAY_LOADED and gets none of them.
  set(direct_dlls "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:TESMARIND_DELAY_LOADED>>>:${TESMARIND_DELAY_DLLS}>")
  target_link_libraries(tesmarind_common PUBLIC tesmarind_webview2_sdk ${TESMARIND_WIN_LIBS} "${direct_dlls}")
  target_compile_definitions(tesmarind_common PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                     _WIN32_WINNT=0x0A00 WINVER=0x0A00)
endif()

# The whole program's code, for tests, tools and benchmarks (both names, since
# the core and the Windows code now live in the same module libraries).
add_library(tesmarind_core INTERFACE)
target_link_libraries(tesmarind_core INTERFACE tesmarind_lib)
if(WIN32)
  add_library(tesmarind_win INTERFACE)
  target_link_libraries(tesmarind_win INTERFACE tesmarind_lib)
endif()
list(TRANSFORM TESMARIND_MODULES PREPEND tesmarind_ OUTPUT_VARIABLE TESMARIND_MODULE_LIBS)
list(REVERSE TESMARIND_MODULE_LIBS)
