# GoogleTest is built from Debian's sources with whichever toolchain is active.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# The layer check itself (natively; the tree is the same for both builds): the
# real src/ passes, scratch copies with an upward include fail with the rule's message.
if(NOT WIN32)
  list(JOIN TESMARIND_MODULES "," layer_order)
  add_test(NAME layer_check
           COMMAND ${TESMARIND_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/layer_check_test.py
                   ${CMAKE_SOURCE_DIR}/cmake/layer_check.py ${layer_order} ${CMAKE_SOURCE_DIR}/src)
  # The test runner's own helpers (retries and their log, the timing table).
  add_test(NAME runner_scripts COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/lib/runner_test.sh)
endif()

file(GLOB_RECURSE ALL_TESTS CONFIGURE_DEPENDS tests/*_test.cpp)
set(CORE_TESTS ${ALL_TESTS})
list(FILTER CORE_TESTS EXCLUDE REGEX "_win_test\\.cpp$")
set(WIN_TESTS ${ALL_TESTS})
list(FILTER WIN_TESTS INCLUDE REGEX "_win_test\\.cpp$")

if(NOT WIN32)
  add_executable(core_tests ${CORE_TESTS})
  target_include_directories(core_tests PRIVATE tests)
  # libsodium is the peer of the Ed25519 differential test, natively only.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  target_link_libraries(core_tests PRIVATE tesmarind_core GTest::gtest_main PkgConfig::SODIUM)
  # The public test data lives in the repo so that any clone tests itself.
  set(shared_dir ${CMAKE_SOURCE_DIR}/tests/fixtures)
  target_compile_definitions(core_tests PRIVATE
    TESMARIND_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TESMARIND_SHARED_DIR="${shared_dir}")
  tesmarind_strict(core_tests)
  gtest_discover_tests(core_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  include(cmake/settings_tests.cmake)
else()
  # Windows tests run one process per test under Wine, through the emulator
  # wrapper; discovery happens when CTest starts, so building needs no Wine.
  add_subdirectory(tests/fixtures/launcher ${CMAKE_BINARY_DIR}/fixtures-build/launcher)
  add_executable(win_tests ${WIN_TESTS})
  add_dependencies(win_tests fixture_launcher fixture_javaw fixture_desktop_shell fixture_launcher_setup)
  target_include_directories(win_tests PRIVATE tests)
  target_link_libraries(win_tests PRIVATE tesmarind_win ${TESMARIND_DELAY_DLLS} GTest::gtest_main)
  # The network tests talk to the test release host, which a fixture starts
  # once per CTest run (and trusts its CA inside the project's Wine prefix).
  set(release_host_state ${CMAKE_BINARY_DIR}/release-host)
  target_compile_definitions(win_tests PRIVATE TESMARIND_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TESMARIND_FIXTURE_DIR="${CMAKE_BINARY_DIR}/fixtures/launcher"
    TESMARIND_FIXTURE_LAUNCHER_VERSION="${TESMARIND_FIXTURE_LAUNCHER_VERSION}"
    TESMARIND_RELEASE_HOST_STATE="${release_host_state}")
  tesmarind_strict(win_tests)
  # Stand-in programs and generated inputs of the Windows tests: each
  # tests/fixtures/<name>/fixture.cmake adds its targets and wires them to win_tests.
  file(GLOB fixture_scripts CONFIGURE_DEPENDS tests/fixtures/*/fixture.cmake)
  foreach(script IN LISTS fixture_scripts)
    include(${script})
  endforeach()
  add_test(NAME release_host_start
           COMMAND ${CMAKE_SOURCE_DIR}/tools/release-host/ctest-fixture.sh start ${release_host_state})
  add_test(NAME release_host_stop
           COMMAND ${CMAKE_SOURCE_DIR}/tools/release-host/ctest-fixture.sh stop ${release_host_state})
  set_tests_properties(release_host_start PROPERTIES FIXTURES_SETUP release_host TIMEOUT 120
                       ENVIRONMENT TESMARIND_BUILD=${CMAKE_BINARY_DIR})
  set_tests_properties(release_host_stop PROPERTIES FIXTURES_CLEANUP release_host)
  gtest_discover_tests(win_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
                       PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED release_host)
  # After discovery (the include files run in order): what the tests share.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_SOURCE_DIR}/cmake/win_test_locks.cmake)
  # Small programs the Windows tests start as second processes:
  # tests/fixtures/programs/x_win.cpp becomes x.exe beside win_tests.exe.
  file(GLOB fixture_programs CONFIGURE_DEPENDS tests/fixtures/programs/*_win.cpp)
  foreach(src IN LISTS fixture_programs)
    get_filename_component(name ${src} NAME_WE)
    string(REGEX REPLACE "_win$" "" name ${name})
    add_executable(${name} ${src})
    target_compile_definitions(${name} PRIVATE UNICODE _UNICODE)
    target_link_options(${name} PRIVATE -municode)
    target_link_libraries(${name} PRIVATE ${TESMARIND_WIN_LIBS})
    tesmarind_strict(${name})
    add_dependencies(win_tests ${name})
  endforeach()
endif()
