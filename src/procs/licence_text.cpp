#include "procs/licence_text.hpp"

namespace tesmarind {
namespace {

// Generated at configure time from licence_es.txt.
constexpr char bytes[] = {
#include "licence_es.inc"
};

}  // namespace

std::string_view licenceText() { return {bytes, sizeof bytes}; }

}  // namespace tesmarind
