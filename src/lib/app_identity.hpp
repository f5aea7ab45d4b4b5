// The application's identity and the settings of its window. Pure constants.
#pragma once
#include <string_view>

namespace tesmarind {

inline constexpr std::string_view applicationId = "com.dunmarrow.tesmarindsetup";
inline constexpr std::string_view windowTitle = "Tesmarind Launcher";
inline constexpr int windowWidth = 800;   // logical pixels
inline constexpr int windowHeight = 360;  // logical pixels
// The browser arguments the page's web view is made with.
inline constexpr std::string_view webViewArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";

}  // namespace tesmarind
