/*
 * Opens the file anew for each line, under the lock, so lines from several threads do not mix.
 */
#include "lib/harness_window.hpp"

#include <fstream>

namespace tesmarind {

bool HarnessWindow::open(const std::string& address, std::string& failure) {
  if (append("open " + address)) return true;
  failure = "the test harness file " + file_ + " cannot be written";
  return false;
}

bool HarnessWindow::append(const std::string& line) {
  std::lock_guard lock(mutex_);
  std::ofstream out(file_, std::ios::app | std::ios::binary);
  out << line << '\n';
  // Flushed before the stream's state is read, so write errors show in the result.
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace tesmarind
