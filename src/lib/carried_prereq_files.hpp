// The splash art and font the native window draws with. The program carries
// each file once, among the page's embedded files (the page shows the same
// two), and the window takes them from there. Immutable once made; any thread.
#pragma once
#include <optional>
#include <string>

#include "lib/asset_table.hpp"
#include "wv2_window/prereq_assets.hpp"

namespace tesmarind {

class CarriedPrereqFiles {
 public:
  // Nothing when either file is missing or does not expand.
  static std::optional<CarriedPrereqFiles> load(const AssetTable& page);
  // Views into this object: keep it alive as long as any window made from them.
  PrereqAssets assets() const;

 private:
  std::string splash_;
  std::string font_;
};

}  // namespace tesmarind
