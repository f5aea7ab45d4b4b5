// The page's embedded files as the shell serves them: looked up by their path
// from the page root, decompressed on request, with the content type of their
// extension. Only the page's nine files are ever found, whatever the table holds.
// Immutable after construction; safe to use from any thread.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "lib/packed_asset.hpp"

namespace tesmarind {

// The content type sent for a page file, by its extension ("application/octet-stream"
// for an extension the page does not use).
std::string_view contentTypeFor(std::string_view path);

struct ServedAsset {
  std::string_view contentType;
  std::string bytes;
};

enum class AssetProblem { NotFound, Corrupt };

class AssetTable {
 public:
  explicit AssetTable(std::span<const PackedAsset> packed) : packed_(packed) {}

  bool contains(std::string_view path) const;
  // The file's decompressed bytes; Corrupt when they do not expand to the size
  // recorded at build time.
  Result<ServedAsset, AssetProblem> load(std::string_view path) const;

 private:
  const PackedAsset* find(std::string_view path) const;
  std::span<const PackedAsset> packed_;
};

}  // namespace tesmarind
