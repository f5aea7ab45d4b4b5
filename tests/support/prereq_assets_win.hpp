// The prerequisite window's carried files for tests: the page's generated
// font and splash (web/fonts, web/images, made at build time), read once.
#pragma once
#include <string>
#include <vector>

#include "support/host_side_win.hpp"
#include "wv2_window/prereq_assets.hpp"

namespace tesmarind::test {

struct LoadedPrereqAssets {
  std::vector<std::byte> splash;
  std::vector<std::byte> font;
  PrereqAssets view() const { return {splash, font}; }
  bool complete() const { return !splash.empty() && !font.empty(); }
};

inline const LoadedPrereqAssets& prereqAssets() {
  static const LoadedPrereqAssets assets = [] {
    const std::string web = windowsPath(std::string(TESMARIND_SOURCE_DIR) + "/web");
    return LoadedPrereqAssets{readWholeFile(web + "\\images\\splash.png"),
                              readWholeFile(web + "\\fonts\\Poppins-Medium.ttf")};
  }();
  return assets;
}

}  // namespace tesmarind::test
