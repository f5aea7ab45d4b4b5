/*
 * Loads two embedded files into strings this object owns and hands them out as byte views.
 */
#include "lib/carried_prereq_files.hpp"

namespace tesmarind {
namespace {

std::span<const std::byte> bytesOf(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

}  // namespace

std::optional<CarriedPrereqFiles> CarriedPrereqFiles::load(const AssetTable& page) {
  auto splash = page.load("/images/splash.png");
  auto font = page.load("/fonts/Poppins-Medium.ttf");
  // Both or neither: one missing file gives nothing, so a made object has had both loaded.
  if (!splash || !font) return std::nullopt;
  CarriedPrereqFiles files;
  files.splash_ = std::move(splash->bytes);
  files.font_ = std::move(font->bytes);
  return files;
}

PrereqAssets CarriedPrereqFiles::assets() const { return {bytesOf(splash_), bytesOf(font_)}; }

}  // namespace tesmarind
