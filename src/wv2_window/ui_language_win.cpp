/*
 * Feeds the user's Windows display language into the shared English-or-Spanish rule.
 */
#include <windows.h>

#include "wv2_window/ui_language.hpp"

namespace tesmarind {

UiLanguage uiLanguage() { return uiLanguageFromLangId(GetUserDefaultUILanguage()); }

}  // namespace tesmarind
