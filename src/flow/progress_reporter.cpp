/*
 * Turns byte counts into paced events for one run. Each report is added to the sample window
 * before pacing is decided, so reports that send nothing still shape the next rate.
 */
#include "flow/progress_reporter.hpp"

#include <cmath>

namespace tesmarind {
namespace {

using namespace std::chrono_literals;

constexpr auto rateWindow = 2s;
constexpr auto pacing = 100ms;

}  // namespace

ProgressReporter::ProgressReporter(Engine engine, std::uint64_t runId) : engine_(std::move(engine)), runId_(runId) {}

void ProgressReporter::report(std::uint64_t transferred, std::uint64_t total) {
  const auto now = engine_.core().clock->now();
  samples_.emplace_back(now, transferred);
  // Two samples stay even when both are older than the window, so chunks arriving over two seconds
  // apart still give a rate.
  if (samples_.size() >= 3) {
    while (samples_.size() > 2 && now - samples_.front().first > rateWindow) samples_.pop_front();
  }
  // The first report has no lastSent_ and the last has equal counts, so neither is held back.
  if (transferred != total && lastSent_) {
    // A clock that runs backwards cannot tell how long it has been: no event.
    if (now < *lastSent_ || now - *lastSent_ < pacing) return;
  }
  lastSent_ = now;
  const auto& [oldestAt, oldestBytes] = samples_.front();
  const double seconds = std::chrono::duration<double>(now - oldestAt).count();
  // A lone first sample spans zero seconds and gives rate 0. Counts must not fall within a run, or
  // the unsigned subtraction wraps.
  const double rate = seconds > 0 ? static_cast<double>(transferred - oldestBytes) / seconds : 0.0;
  engine_.emitForRun(runId_, "progress", progressData(transferred, total, rate));
}

nlohmann::json progressData(std::uint64_t transferred, std::uint64_t total, double bytesPerSecond) {
  // Rounding down keeps 999 of 1000 at 99 percent.
  const double percent =
      total == 0 ? 0.0 : std::floor(static_cast<double>(transferred) / static_cast<double>(total) * 100.0);
  return {{"percent", percent},
          {"transferred", transferred},
          {"total", total},
          {"bytesPerSecond", std::round(bytesPerSecond)}};
}

}  // namespace tesmarind
