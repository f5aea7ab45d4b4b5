#include "procs/unicode_lower.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "common/ascii.hpp"
#include "common/utf.hpp"

namespace tesmarind {
namespace {

struct LowerRun {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t step;
  std::int32_t delta;
};

constexpr LowerRun lowerRuns[] = {
#include "procs/unicode_lower_table.inc"
};

std::uint32_t lowerCodePoint(std::uint32_t cp) {
  if (cp < 0x80) return static_cast<std::uint32_t>(asciiLower(static_cast<char>(cp)));
  // Runs are sorted and disjoint: the candidate is the last run starting at or before cp.
  const auto* it = std::upper_bound(std::begin(lowerRuns), std::end(lowerRuns), cp,
                                    [](std::uint32_t c, const LowerRun& r) { return c < r.first; });
  if (it == std::begin(lowerRuns)) return cp;
  const LowerRun& run = *std::prev(it);
  if (cp > run.last || (cp - run.first) % run.step != 0) return cp;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(cp) + run.delta);
}

}  // namespace

std::string lowerCaseUnicode(std::string_view text) {
  // Pure ASCII is by far the common case for paths and process names.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return asciiLowered(text);
  }
  const std::u16string wide = utf16FromUtf8(text);
  std::u16string out;
  out.reserve(wide.size());
  auto put = [&out](std::uint32_t cp) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  };
  for (std::size_t i = 0; i < wide.size(); ++i) {
    std::uint32_t cp = wide[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00u);
      ++i;
    }
    if (cp == 0x0130) {  // capital I with dot above: "i" plus a combining dot above
      put('i');
      put(0x0307);
      continue;
    }
    put(lowerCodePoint(cp));
  }
  return utf8FromUtf16(out);
}

}  // namespace tesmarind
