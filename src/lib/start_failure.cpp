/*
 * Holds the process's one slot, built thread-safely on first use.
 */
#include "lib/start_failure.hpp"

namespace tesmarind {

StartFailure& startFailure() {
  static StartFailure slot;
  return slot;
}

}  // namespace tesmarind
