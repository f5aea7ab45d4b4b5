# Read by CTest after GoogleTest's discovery of win_tests (it sets
# win_tests_TESTS): the resources that Windows tests share, so that CTest runs
# the tier in parallel (-j) and never two holders of one resource at once.
#
# Every suite locks itself: the cases of one suite share its fixed names (a
# registry key, a window title, a log file) by construction. On top of that,
# suites that share something across the prefix lock it by name:
#   display         the Xvfb screen, its pointer and keyboard focus: xdotool
#                   answers the first visible window with the title, and keys
#                   go to the window under the pointer; a test that shows a
#                   window of its own (the licence viewer) takes it too, or
#                   the keys meant for another test's window can land there
#   webview2        Edge Update's client records, which one suite asserts are
#                   absent while another writes them (the stand-in bootstrapper)
#   launcher        running launcher copies (tests wait until none runs), the
#                   launcher's install records in both hives, and the mutex its
#                   installer holds while it runs (another installer's sign)
#   desktop-shell   the one shell window of the desktop (GetShellWindow) and the
#                   viewers the shell starts, which the licence test ends
set(tesmarind_suite_locks
  "PrereqInputTest=display"
  "PrereqWindowTest=display"
  "PrereqFrames=display"
  "PrerequisiteFlowWin=display,webview2"
  "StartFailureScreen=display"
  "WindowPrerequisiteUi=display"
  "DetectWebView2Registry=webview2"
  "ShellTest=launcher,desktop-shell"
  "ShellAccessWin=desktop-shell,launcher,display"
  "ProcessListWin=launcher"
  "ProgramRunner=launcher"
  "InstallerRun=launcher")

foreach(test_name IN LISTS win_tests_TESTS)
  # "Suite.Case", "Prefix/Suite.Case/N": the suite is the part before the dot.
  string(REGEX REPLACE "^([^/]*/)?([^.]+)\\..*$" "\\2" suite "${test_name}")
  set(locks "suite:${suite}")
  foreach(entry IN LISTS tesmarind_suite_locks)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 name)
    list(GET pair 1 extra)
    if(name STREQUAL suite)
      string(REPLACE "," ";" extra "${extra}")
      list(APPEND locks ${extra})
    endif()
  endforeach()
  set_tests_properties("${test_name}" PROPERTIES RESOURCE_LOCK "${locks}")
endforeach()
