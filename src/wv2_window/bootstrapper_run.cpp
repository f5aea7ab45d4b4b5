#include "wv2_window/bootstrapper_run.hpp"

#include <optional>

#include "common/path_join.hpp"
#include "procs/installed_record.hpp"
#include "verify/locked_file.hpp"
#include "verify/sha512.hpp"

namespace tesmarind {
namespace {

// Steps after the work folder exists; the caller removes the folder.
BootstrapperResult runInFolder(WorkFileAccess& files, const ProgramRunner& runner, const WorkFolder& folder,
                               std::span<const std::byte> carried) {
  Sha512 hash;
  hash.update(carried);
  const auto digest = hash.finish();

  const std::string path = joinPath(folder, bootstrapperFileName);
  {
    auto file = files.createNewFile(path);
    if (!file) return BootstrapperNotRun{};
    if (!(*file)->writeAll(carried)) return BootstrapperNotRun{};
  }  // closed before it is opened again for the check

  auto locked = verifyLockedFile(path, files.openHeld(path), digest);
  if (!locked) return BootstrapperNotRun{};
  // The file stays held (read-only for everyone) until the run has ended.
  const RunOutcome outcome = runner.runAndWait(locked->path(), bootstrapperArguments, false);
  if (const auto* exited = std::get_if<RunOutcome::Exited>(&outcome.value)) return BootstrapperEnded{exited->code};
  return BootstrapperNotRun{};
}

}  // namespace

BootstrapperResult runBootstrapper(WorkFileAccess& files, const ProgramRunner& runner, std::string_view workBase,
                                   std::span<const std::byte> carried) {
  const auto folder = files.createWorkFolder(workBase);
  if (!folder) return BootstrapperNotRun{};
  const BootstrapperResult result = runInFolder(files, runner, *folder, carried);
  files.removeWorkFolder(*folder);  // after the held file has been closed
  return result;
}

}  // namespace tesmarind
