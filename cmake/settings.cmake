# Build settings: what the program trusts and where it looks is fixed at build
# time, never read at run time. Defaults are the test values; a release build
# (TESMARIND_RELEASE=ON) must be given every one of them explicitly.
set(TESMARIND_SETTINGS
    TESMARIND_RELEASE_BASE_URL TESMARIND_RELEASE_HOST TESMARIND_DOWNLOAD_DOMAIN
    TESMARIND_FEED_KEYS TESMARIND_BOOTSTRAPPER)

option(TESMARIND_RELEASE "Release build: every build setting must be given" OFF)
if(TESMARIND_RELEASE)
  set(missing "")
  foreach(s IN LISTS TESMARIND_SETTINGS)
    if(NOT DEFINED CACHE{${s}} OR "${${s}}" STREQUAL "")
      list(APPEND missing ${s})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing_text)
    message(FATAL_ERROR "A release build needs every build setting given explicitly; missing: ${missing_text}")
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/keys)
    file(GLOB test_keys ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/keys/*.pub)
    foreach(k IN LISTS test_keys)
      file(READ ${k} kb)
      string(STRIP "${kb}" kb)
      string(FIND "${TESMARIND_FEED_KEYS}" "${kb}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "TESMARIND_FEED_KEYS holds a test key (${k}); a release cannot trust it")
      endif()
    endforeach()
  endif()
endif()

file(READ ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/keys/test-primary.pub key1)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/keys/test-secondary.pub key2)
string(STRIP "${key1}" key1)
string(STRIP "${key2}" key2)

set(TESMARIND_RELEASE_BASE_URL "https://releases.tesmarind.test/tesmarind/launcher/releases" CACHE STRING "Release base URL")
set(TESMARIND_RELEASE_HOST "releases.tesmarind.test" CACHE STRING "The release host")
set(TESMARIND_DOWNLOAD_DOMAIN "dl.tesmarind.test" CACHE STRING "Download host domain")
set(TESMARIND_FEED_KEYS "testprime:${key1},testalt:${key2}" CACHE STRING
    "Trusted feed keys, name:base64 primary first, comma-separated")
set(TESMARIND_BOOTSTRAPPER "" CACHE FILEPATH "WebView2 bootstrapper carried in the exe (empty: the test stand-in)")

include(${CMAKE_CURRENT_LIST_DIR}/settings_checks.cmake)

# The keys become a C++ initializer list: {"name", "base64"}, ...
string(REPLACE "," ";" key_list "${TESMARIND_FEED_KEYS}")
set(TESMARIND_FEED_KEYS_CXX "")
foreach(entry IN LISTS key_list)
  if(NOT entry MATCHES "^([^:]+):([A-Za-z0-9+/=]+)$")
    message(FATAL_ERROR "TESMARIND_FEED_KEYS entry '${entry}' is not name:base64")
  endif()
  string(APPEND TESMARIND_FEED_KEYS_CXX "    {\"${CMAKE_MATCH_1}\", \"${CMAKE_MATCH_2}\"},\n")
endforeach()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/build_settings.hpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/build_settings.hpp @ONLY)
