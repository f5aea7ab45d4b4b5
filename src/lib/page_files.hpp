// The page's files: the only paths the shell serves from the embedded assets,
// keyed by their path from the page root. The asset packer and the shell share
// this list so that nothing else can be embedded or served. Pure.
#pragma once
#include <array>
#include <string_view>

namespace tesmarind {

inline constexpr std::array<std::string_view, 9> pageFiles = {
    "/index.html",
    "/api.js",
    "/installer.js",
    "/update.css",
    "/installer.css",
    "/locales/en.json",
    "/locales/es.json",
    "/images/splash.png",
    "/fonts/Poppins-Medium.ttf",
};

// The document a new window loads.
inline constexpr std::string_view pageDocument = "/index.html";

}  // namespace tesmarind
