# How the shipped exe is compiled and linked: small, without debug information,
# and byte for byte the same from any folder at any time. Only a release build
# (TESMARIND_RELEASE=ON) gets these flags; the windows preset keeps its debug
# information and quick links.
include_guard(GLOBAL)
if(NOT TESMARIND_RELEASE OR NOT WIN32)
  return()
endif()

# Size: every function and object in a section of its own so that the linker
# drops what nothing reaches, and one optimisation over the whole program.
# CMake links an IPO build through gcc-ar/gcc-ranlib, whose archives keep the
# LTO symbol tables.
add_compile_options(-ffunction-sections -fdata-sections)
# binutils does not recognise a big-object COFF file as LTO bitcode, so the
# compile steps write ordinary objects; the code generated at the link may
# still need the big format.
string(REPLACE "-Wa,-mbig-obj" "" CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS}")
add_link_options(-Wa,-mbig-obj)
include(CheckIPOSupported)
check_ipo_supported(RESULT TESMARIND_LTO OUTPUT lto_why LANGUAGES CXX)
if(NOT TESMARIND_LTO)
  message(FATAL_ERROR "A release build needs link-time optimisation: ${lto_why}")
endif()
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
# At -Os GCC 12 gives constructors one shared body behind per-variant entry
# points; MinGW's LTO link stops on those with an internal compiler error
# (binds_to_current_def_p).
add_compile_options(-fno-declone-ctor-dtor)
# The code is compiled again at the LTO link, so the warnings found there must
# still fail the build.
add_link_options(-Wall -Wextra -Werror -Wl,--gc-sections -s)
# The code generated at the link gets its own sections too, so the linker can
# drop unused functions of our code and its map can name them.
add_link_options(-ffunction-sections -fdata-sections)

# std::terminate's default handler prints the exception's demangled type to
# stderr, which a windowed program does not have, and then aborts; it brings
# the whole C++ demangler. The release aborts at once.
add_link_options(-Wl,--defsym,_ZN9__gnu_cxx27__verbose_terminate_handlerEv=abort)

# Reproducible: no link time in the PE header, no build or source folder in
# the image (file names reach it through __FILE__ and the LTO objects), and
# random names (LTO's private symbols and the like) seeded by the target's
# name rather than by the clock. GCC tries the last prefix map first, so the
# build folder, usually inside the source folder, is mapped on its own.
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options(
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
  -ffile-prefix-map=${CMAKE_BINARY_DIR}=build
  "-frandom-seed=$<TARGET_PROPERTY:NAME>")

# The linker's map beside the exe (TesmarindSetup.map): what each archive,
# object and function adds to the image (scripts/exe-size.sh --release).
add_link_options("LINKER:-Map=$<TARGET_PROPERTY:NAME>.map")
