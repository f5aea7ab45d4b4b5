// An Engine wired to one fake per port, with the user folders of a typical
// per-user Windows account. Tests reach each fake through its member.
#pragma once
#include <memory>
#include <string>

#include "doubles/fake_clock.hpp"
#include "doubles/fake_event_sink.hpp"
#include "doubles/fake_file_system.hpp"
#include "doubles/fake_folder_picker.hpp"
#include "doubles/fake_http.hpp"
#include "doubles/fake_job_spawner.hpp"
#include "doubles/fake_process_list.hpp"
#include "doubles/fake_program_runner.hpp"
#include "doubles/fake_registry.hpp"
#include "doubles/fake_shell.hpp"
#include "doubles/fake_work_files.hpp"
#include "flow/engine.hpp"
#include "procs/launcher_identity.hpp"
#include "verify/feed_key.hpp"

namespace tesmarind::test {

inline constexpr const char* roaming = "C:\\Users\\ana\\AppData\\Roaming";
inline constexpr const char* profile = "C:\\Users\\ana";
inline constexpr const char* tempRoot = "C:\\Users\\ana\\AppData\\Local\\Temp";
inline constexpr const char* userPrograms = "C:\\Users\\ana\\AppData\\Local\\Programs";
inline constexpr const char* defaultFolder = "C:\\Users\\ana\\AppData\\Local\\Programs\\Tesmarind Launcher";

struct EngineFixture {
  explicit EngineFixture(FakeJobSpawner::Mode mode = FakeJobSpawner::Mode::Hold)
      : jobs(std::make_shared<FakeJobSpawner>(mode)), engine(makeCore()) {}
  // With another spawner for the engine's jobs (`jobs` then sees none).
  explicit EngineFixture(std::shared_ptr<JobSpawner> spawner)
      : jobs(std::make_shared<FakeJobSpawner>()), engineJobs(std::move(spawner)), engine(makeCore()) {}

  // Held jobs that never ran hold a copy of the engine, whose core holds the
  // spawner: dropping them ends that cycle.
  ~EngineFixture() {
    jobs->join();
    jobs->dropAll();
  }

  // A launcher installation: its registry record and its program file.
  void install(InstallScope scope, const std::string& folder, std::optional<std::string> version) {
    registry->set(scope, std::string(launcher::installKey), std::string(launcher::installLocationValue), folder);
    if (version)
      registry->set(scope, std::string(launcher::uninstallKey), std::string(launcher::displayVersionValue), *version);
    files->addFile(folder + "\\" + std::string(launcher::programFile));
  }

  EngineState state() const {
    return engine.withState([](EngineState& s) { return s; });
  }

  std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
  std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
  std::shared_ptr<FakeFileSystem> files = std::make_shared<FakeFileSystem>();
  std::shared_ptr<FakeProcessList> processes = std::make_shared<FakeProcessList>();
  std::shared_ptr<FakeProgramRunner> runner = std::make_shared<FakeProgramRunner>();
  std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
  std::shared_ptr<FakeEventSink> events = std::make_shared<FakeEventSink>();
  std::shared_ptr<FakeWorkFiles> workFiles = std::make_shared<FakeWorkFiles>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeFolderPicker> picker = std::make_shared<FakeFolderPicker>();
  std::shared_ptr<FakeHttp> sizeHttp = std::make_shared<FakeHttp>();  // the initial state's own agent
  std::shared_ptr<FakeJobSpawner> jobs;
  std::shared_ptr<JobSpawner> engineJobs = jobs;
  Engine engine;

 private:
  EngineCore makeCore() {
    EngineCore core;
    core.roamingAppData = roaming;
    core.userProfile = profile;
    core.tempRoot = tempRoot;
    const auto keys = trustedFeedKeys();
    core.feedKeys.assign(keys.begin(), keys.end());
    core.http = http;
    core.registry = registry;
    core.files = std::make_shared<WorkAwareFiles>(files, workFiles);
    core.processes = processes;
    core.runner = runner;
    core.shell = shell;
    core.events = events;
    core.jobs = engineJobs;
    core.workFiles = workFiles;
    core.clock = clock;
    core.folderPicker = picker;
    core.userProgramFiles = [] { return std::string(userPrograms); };
    core.newHttpAgent = [agent = sizeHttp]() -> std::unique_ptr<HttpAccess> {
      return std::make_unique<SharedAgent>(agent);
    };
    core.sizeWait = std::chrono::milliseconds(200);
    return core;
  }

  // Hands the shared fake out as a new agent, as the real factory would a new client.
  struct SharedAgent final : HttpAccess {
    explicit SharedAgent(std::shared_ptr<FakeHttp> a) : agent(std::move(a)) {}
    Result<HttpResponse, FetchError> get(std::string_view url) override { return agent->get(url); }
    std::shared_ptr<FakeHttp> agent;
  };

  // The file system as the engine sees it: the scripted one, plus the files
  // the download wrote into work folders.
  struct WorkAwareFiles final : FileSystemAccess {
    WorkAwareFiles(std::shared_ptr<FakeFileSystem> f, std::shared_ptr<FakeWorkFiles> w)
        : fs(std::move(f)), work(std::move(w)) {}
    std::optional<std::uint64_t> freeSpace(std::string_view p) const override { return fs->freeSpace(p); }
    bool canCreateFiles(std::string_view p) const override { return fs->canCreateFiles(p); }
    bool isFile(std::string_view p) const override {
      return fs->isFile(p) || work->fileBytes(std::string(p)).has_value();
    }
    bool hasEntries(std::string_view p) const override { return fs->hasEntries(p); }
    std::string resolvePath(std::string_view p) const override { return fs->resolvePath(p); }
    std::shared_ptr<FakeFileSystem> fs;
    std::shared_ptr<FakeWorkFiles> work;
  };
};

}  // namespace tesmarind::test
