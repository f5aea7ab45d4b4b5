// One page file as the build embeds it: zlib-compressed bytes and the size they
// expand to. The packer writes a table of these into a generated source; the
// shell decompresses a file only when it is requested. Plain data.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace tesmarind {

struct PackedAsset {
  std::string_view path;
  std::span<const unsigned char> compressed;
  std::size_t size;
};

// The table the build generated from web/ (defined in the generated source of
// the tesmarind_embedded_page library).
std::span<const PackedAsset> packedPageAssets();

}  // namespace tesmarind
