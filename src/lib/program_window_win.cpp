/*
 * Picks the page's window and its start-up probe by one compile-time constant, so both functions
 * agree on the kind of window.
 */
#include "lib/program_window_win.hpp"

#include <build_settings.hpp>

#include "common/wide_win.hpp"
#include "lib/edge_window_win.hpp"
#include "lib/harness_window.hpp"

namespace tesmarind {
namespace {

constexpr bool harnessBuild = settings::uiOpener == "harness";

std::string harnessFile() {
  wchar_t value[1024] = {};
  DWORD n = GetEnvironmentVariableW(L"TESMARIND_HARNESS_FILE", value, 1024);
  // Zero means unset or empty, and 1024 or more is the size needed when the value did not fit;
  // both give an empty name.
  return n > 0 && n < 1024 ? fromWide(std::wstring_view(value, n)) : std::string();
}

}  // namespace

ProgramWindow makeProgramWindow() {
  if constexpr (harnessBuild) {
    return {std::make_unique<HarnessWindow>(harnessFile()), [] { return HWND{nullptr}; }};
  } else {
    auto edge = std::make_unique<EdgeWindow>();
    EdgeWindow* raw = edge.get();
    // The callback borrows the window without owning it, so it may be called only while the window
    // lives.
    return {std::move(edge), [raw] { return raw->handle(); }};
  }
}

Result<void, std::string> probeProgramWindow() {
  if constexpr (harnessBuild) {
    if (harnessFile().empty()) return std::unexpected(std::string("the test harness file is not named"));
  } else {
    if (!findEdge()) return std::unexpected(std::string("Microsoft Edge is not installed"));
  }
  return {};
}

}  // namespace tesmarind
