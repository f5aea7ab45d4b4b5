// The screens of the prerequisite window and what each one says, in Spanish
// and English. Pure, thread-safe.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "wv2_window/runtime_version.hpp"
#include "wv2_window/ui_language.hpp"

namespace tesmarind {

struct MissingScreen {
  bool operator==(const MissingScreen&) const = default;
};
struct OutdatedScreen {
  bool operator==(const OutdatedScreen&) const = default;
};
struct InstallingScreen {
  bool operator==(const InstallingScreen&) const = default;
};
struct InstallerFailedScreen {
  std::uint32_t exitCode = 0;
  bool operator==(const InstallerFailedScreen&) const = default;
};
struct NotRegisteredScreen {
  bool operator==(const NotRegisteredScreen&) const = default;
};
struct NotRunScreen {
  bool operator==(const NotRunScreen&) const = default;
};
struct StillOutdatedScreen {
  RuntimeVersion found;
  bool operator==(const StillOutdatedScreen&) const = default;
};
struct StartFailedScreen {
  std::optional<std::string> detail;
  bool operator==(const StartFailedScreen&) const = default;
};

using Screen = std::variant<MissingScreen, OutdatedScreen, InstallingScreen, InstallerFailedScreen, NotRegisteredScreen,
                            NotRunScreen, StillOutdatedScreen, StartFailedScreen>;

// The user's answer on a screen.
enum class ScreenChoice : std::uint8_t { Accepted, Dismissed, NoWindow };

inline bool isInstalling(const Screen& s) { return std::holds_alternative<InstallingScreen>(s); }

// Screens that report a failure: they carry the red "!" badge left of the title.
bool showsFailureBadge(const Screen& s);

// Everything a screen says, in one language. The body is drawn line by line.
struct ScreenText {
  std::string title;
  std::vector<std::string> bodyLines;
  std::optional<std::string> detail;
  std::optional<std::string> primary;  // bottom buttons; none on InstallingScreen
  std::optional<std::string> secondary;
};

ScreenText screenText(const Screen& s, UiLanguage lang);

// The body with its line breaks replaced by single spaces (message boxes).
std::string bodyOnOneLine(const Screen& s, UiLanguage lang);

// Composed lines.
std::string exitCodeDetail(std::uint32_t code, UiLanguage lang);          // "... 0x80070005"
std::string versionDetail(const RuntimeVersion& found, UiLanguage lang);  // found and the minimum
std::string textDetail(std::string_view text, UiLanguage lang);           // "Detail: {text}"
std::string elapsedClock(std::uint64_t seconds);                          // "0:07", "75:03"
std::string elapsedLine(std::uint64_t seconds, UiLanguage lang);          // "0:07 so far"

// The message box that stands in for the start-failure screen: the body on
// one line, then (with a detail text) a blank line and the detail line.
std::string startFailureBoxText(const std::optional<std::string>& detail, UiLanguage lang);

}  // namespace tesmarind
