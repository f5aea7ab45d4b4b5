// A single pass over a page message's text that builds nothing: how deeply it
// nests and, when it can be told for sure, the call's id. The message is
// refused before the JSON parser sees it when it is too large or too deep, and
// the call is still answered by its id. Iterative and allocation-free, so any
// text (a message nested 100,000 deep included) costs one linear read.
// Pure; any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tesmarind {

struct MessageScan {
  // The deepest nesting of objects and arrays; the message's own object is 1.
  std::size_t depth = 0;
  // The value of the top-level member "id" when the text is one object whose
  // brackets balance, that member occurs exactly once, and it is an unsigned
  // integer as the JSON parser reads one (digits, no sign, fraction or exponent).
  std::optional<std::uint64_t> id;
};

MessageScan scanPageMessage(std::string_view text);

}  // namespace tesmarind
