// The language of the native prerequisite window, its message boxes and the
// start-failure screen: Spanish or English, decided once from the Windows
// display language. Pure except uiLanguage() (Windows). Thread-safe.
#pragma once
#include <cstdint>

namespace tesmarind {

enum class UiLanguage : std::uint8_t { English, Spanish };

// Spanish for every Spanish locale (primary language id 0x0A, any region),
// English for everything else, Catalan included.
constexpr UiLanguage uiLanguageFromLangId(std::uint16_t langId) {
  return (langId & 0x3FF) == 0x0A ? UiLanguage::Spanish : UiLanguage::English;
}

// GetUserDefaultUILanguage() through the rule above (ui_language_win.cpp).
UiLanguage uiLanguage();

}  // namespace tesmarind
