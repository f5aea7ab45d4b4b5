# Build settings are checked when the build is configured, so that a setting
# the program could never work with stops here, not on a player's machine.
# Included by cmake/settings.cmake once every setting has its value.

# A release builds no tests.
if(TESMARIND_RELEASE)
  if(NOT DEFINED TESMARIND_TESTS OR TESMARIND_TESTS)
    message(FATAL_ERROR "TESMARIND_TESTS: a release build builds no tests; give -DTESMARIND_TESTS=OFF")
  endif()
endif()

# The release site and the feed keys are checked by the program's own rules
# (src/net/release_site.cpp, src/verify/feed_key_setting.cpp), built for this
# machine; the publisher's tool applies the same ones. The checker is named by
# a digest of its sources, so every build folder shares one and a changed
# source makes a new one.
set(key_check_sources
    cmake/settings_check.cpp src/net/release_site.cpp src/verify/feed_key_setting.cpp src/verify/base64.cpp
    src/verify/field25519.cpp src/verify/scalar25519.cpp src/verify/edwards25519.cpp)
set(key_check_text "")
foreach(f IN LISTS key_check_sources)
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${f} t)
  string(APPEND key_check_text "${t}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
endforeach()
file(GLOB key_check_headers ${CMAKE_CURRENT_SOURCE_DIR}/src/verify/*.hpp
     ${CMAKE_CURRENT_SOURCE_DIR}/src/net/release_site.hpp ${CMAKE_CURRENT_SOURCE_DIR}/src/common/*.hpp)
foreach(f IN LISTS key_check_headers)
  file(READ ${f} t)
  string(APPEND key_check_text "${t}")
endforeach()
string(SHA256 key_check_digest "${key_check_text}")
string(SUBSTRING "${key_check_digest}" 0 16 key_check_digest)
set(key_check ${CMAKE_CURRENT_SOURCE_DIR}/build/host-tools/settings_check-${key_check_digest})
if(NOT EXISTS ${key_check})
  find_program(TESMARIND_HOST_CXX NAMES g++ c++ REQUIRED DOC "C++ compiler for this machine (configure-time checks)")
  list(TRANSFORM key_check_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/build/host-tools)
  string(RANDOM LENGTH 8 tmp_suffix)
  execute_process(
    COMMAND ${TESMARIND_HOST_CXX} -std=c++23 -O1 -I${CMAKE_CURRENT_SOURCE_DIR}/src ${key_check_sources}
            -o ${key_check}.${tmp_suffix}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot build the settings checker:\n${out}")
  endif()
  # Renamed into place whole, so a configuration running beside this one
  # never runs a half-written checker.
  file(RENAME ${key_check}.${tmp_suffix} ${key_check})
endif()
if(TESMARIND_RELEASE)
  set(for_release 1)
else()
  set(for_release 0)
endif()
execute_process(
  COMMAND ${key_check} ${for_release} "${TESMARIND_RELEASE_BASE_URL}" "${TESMARIND_RELEASE_HOST}"
          "${TESMARIND_DOWNLOAD_DOMAIN}" "${TESMARIND_FEED_KEYS}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE why OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${why}")
endif()
