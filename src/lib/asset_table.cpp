/*
 * Serves the page's embedded files by path. Both contains and load go through find, so they agree
 * on which paths exist; load then inflates the entry into a new buffer and attaches the content
 * type.
 */
#include "lib/asset_table.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <utility>

#include "lib/page_files.hpp"

namespace tesmarind {

std::string_view contentTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> types{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".ttf", "font/ttf"},
  }};
  // Matching is by case-sensitive suffix, so "a.json" does not match ".js", and "A.PNG" falls
  // through to the default.
  for (const auto& [ext, type] : types)
    if (path.ends_with(ext)) return type;
  return "application/octet-stream";
}

const PackedAsset* AssetTable::find(std::string_view path) const {
  // The page's own list is checked first, so a packed entry missing from it is reported as not
  // found.
  if (std::find(pageFiles.begin(), pageFiles.end(), path) == pageFiles.end()) return nullptr;
  for (const PackedAsset& asset : packed_)
    if (asset.path == path) return &asset;
  return nullptr;
}

bool AssetTable::contains(std::string_view path) const { return find(path) != nullptr; }

Result<ServedAsset, AssetProblem> AssetTable::load(std::string_view path) const {
  const PackedAsset* asset = find(path);
  if (asset == nullptr) return std::unexpected(AssetProblem::NotFound);
  std::string bytes(asset->size, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  uLongf size = static_cast<uLongf>(asset->size);
  // One extra byte of room would be needed to notice data longer than recorded;
  // zlib reports Z_BUF_ERROR for that instead, which counts as corrupt too.
  int rc = uncompress(reinterpret_cast<Bytef*>(bytes.data()), &size, asset->compressed.data(),
                      static_cast<uLong>(asset->compressed.size()));
  // Data that ends early can still return Z_OK: with 100 bytes recorded and 90 written, only the
  // size comparison catches it.
  if (rc != Z_OK || size != asset->size) return std::unexpected(AssetProblem::Corrupt);
  return ServedAsset{contentTypeFor(path), std::move(bytes)};
}

}  // namespace tesmarind
