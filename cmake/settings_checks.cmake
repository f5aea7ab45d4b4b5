# Build settings are checked when the build is configured, so that a setting
# the program could never work with stops here, not on a player's machine.
# Included by cmake/settings.cmake once every setting has its value.

# Whether `name` is a domain of the internet's form: at least two labels of
# lower-case letters, digits and inner hyphens (at most 63 each, 253 in all),
# and a top label that is not all digits (an address is not a domain).
function(tesmarind_is_domain name out)
  set(${out} FALSE PARENT_SCOPE)
  string(LENGTH "${name}" length)
  if(length GREATER 253 OR NOT name MATCHES "^[a-z0-9.-]+$")
    return()
  endif()
  string(REPLACE "." ";" labels "${name}")
  list(LENGTH labels count)
  if(count LESS 2 OR name MATCHES "\\.\\.|^\\.|\\.$")
    return()
  endif()
  foreach(label IN LISTS labels)
    string(LENGTH "${label}" n)
    if(n GREATER 63 OR NOT label MATCHES "^[a-z0-9]([a-z0-9-]*[a-z0-9])?$")
      return()
    endif()
  endforeach()
  list(GET labels -1 top)
  if(top MATCHES "^[0-9]+$")
    return()
  endif()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

function(tesmarind_refuse setting why)
  message(FATAL_ERROR "${setting}: ${why} (it is '${${setting}}')")
endfunction()

tesmarind_is_domain("${TESMARIND_RELEASE_HOST}" ok)
if(NOT ok)
  tesmarind_refuse(TESMARIND_RELEASE_HOST "the release host must be a domain name in lower case")
endif()
tesmarind_is_domain("${TESMARIND_DOWNLOAD_DOMAIN}" ok)
if(NOT ok)
  tesmarind_refuse(TESMARIND_DOWNLOAD_DOMAIN
                   "the download domain must be a domain name in lower case, of at least two labels")
endif()

# The release page: https, on the release host itself (no user, no port), a
# path ending in /releases, no query or fragment, all in lower case.
string(TOLOWER "${TESMARIND_RELEASE_BASE_URL}" lower_url)
if(NOT lower_url STREQUAL TESMARIND_RELEASE_BASE_URL)
  tesmarind_refuse(TESMARIND_RELEASE_BASE_URL "the release base URL must be in lower case")
endif()
if(NOT TESMARIND_RELEASE_BASE_URL MATCHES "^https://([^/?#]*)(/[^?#]*)?/releases$")
  tesmarind_refuse(TESMARIND_RELEASE_BASE_URL
                   "the release base URL must be https, without query or fragment, and end in /releases")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL TESMARIND_RELEASE_HOST)
  tesmarind_refuse(TESMARIND_RELEASE_BASE_URL "the release base URL must be on the release host ${TESMARIND_RELEASE_HOST}")
endif()
if(TESMARIND_RELEASE_BASE_URL MATCHES "//.*//|/\\.\\.?/")
  tesmarind_refuse(TESMARIND_RELEASE_BASE_URL "the release base URL's path must have no empty, '.' or '..' segment")
endif()

# A release trusts nothing that exists for tests: host names under the names
# reserved for testing and examples, or tests built into the release.
if(TESMARIND_RELEASE)
  foreach(s TESMARIND_RELEASE_HOST TESMARIND_DOWNLOAD_DOMAIN)
    if("${${s}}" MATCHES "(^|\\.)(test|invalid|localhost|example|example\\.com|example\\.net|example\\.org)$")
      tesmarind_refuse(${s} "a release cannot use a name reserved for tests")
    endif()
  endforeach()
  if(NOT DEFINED TESMARIND_TESTS OR TESMARIND_TESTS)
    message(FATAL_ERROR "TESMARIND_TESTS: a release build builds no tests; give -DTESMARIND_TESTS=OFF")
  endif()
endif()

# The feed keys are checked by the program's own Base64 and curve code, built
# for this machine. The checker is named by a digest of its sources, so every
# build folder shares one and a changed source makes a new one.
set(key_check_sources
    cmake/feed_key_check.cpp src/verify/base64.cpp src/verify/field25519.cpp src/verify/scalar25519.cpp
    src/verify/edwards25519.cpp)
set(key_check_text "")
foreach(f IN LISTS key_check_sources)
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${f} t)
  string(APPEND key_check_text "${t}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
endforeach()
file(GLOB key_check_headers ${CMAKE_CURRENT_SOURCE_DIR}/src/verify/*.hpp)
foreach(f IN LISTS key_check_headers)
  file(READ ${f} t)
  string(APPEND key_check_text "${t}")
endforeach()
string(SHA256 key_check_digest "${key_check_text}")
string(SUBSTRING "${key_check_digest}" 0 16 key_check_digest)
set(key_check ${CMAKE_CURRENT_SOURCE_DIR}/build/host-tools/feed_key_check-${key_check_digest})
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
    message(FATAL_ERROR "cannot build the feed key checker:\n${out}")
  endif()
  # Renamed into place whole, so a configuration running beside this one
  # never runs a half-written checker.
  file(RENAME ${key_check}.${tmp_suffix} ${key_check})
endif()
execute_process(COMMAND ${key_check} "${TESMARIND_FEED_KEYS}" RESULT_VARIABLE rc OUTPUT_VARIABLE why
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "TESMARIND_FEED_KEYS: ${why}")
endif()
