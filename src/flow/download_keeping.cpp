#include "flow/download_keeping.hpp"

namespace tesmarind {
namespace {

void discard(const Engine& engine, std::optional<VerifiedDownload> download) {
  if (!download) return;
  // The handle must be closed before the folder can go; a run that still
  // shares it keeps the file until it lets go, and a later sweep takes it.
  download->file.reset();
  engine.core().workFiles->removeWorkFolder(download->workFolder);
}

}  // namespace

void forgetDownload(const Engine& engine) {
  discard(engine, engine.withState([](EngineState& s) { return std::exchange(s.verifiedDownload, std::nullopt); }));
}

void keepDownload(const Engine& engine, VerifiedDownload download) {
  const std::string folder = download.workFolder;
  auto replaced =
      engine.withState([&](EngineState& s) { return std::exchange(s.verifiedDownload, std::move(download)); });
  // A download kept by a superseded run would otherwise hold its folder until
  // the next start's sweep.
  if (replaced && replaced->workFolder != folder) discard(engine, std::move(replaced));
}

}  // namespace tesmarind
