// tesmarind-feed preflight: the published release fetched as a client would
// fetch it, through the program's own checked request, feed reader,
// signature check, download loop and file check, over the Linux HTTP port.
#include "preflight.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>

#include "curl_http_client.hpp"
#include "feed/fetch_release.hpp"
#include "feed/release_urls.hpp"
#include "net/download.hpp"
#include "net/release_site.hpp"
#include "posix_work_files.hpp"
#include "preflight_report.hpp"
#include "verify/feed_key_setting.hpp"
#include "verify/feed_signature.hpp"
#include "verify/locked_file.hpp"
#include "verify/signature_file.hpp"

namespace tesmarind::feedtool {
namespace {

constexpr int kRefused = 1;
constexpr int kUsage = 2;

constexpr std::string_view kUsageText =
    "preflight --base-url URL --release-host HOST --download-domain DOMAIN --primary-key NAME:B64 "
    "--backup-key NAME:B64 [--ca-file PEM] [--json] [--feed-only] [--no-data-limit SECONDS] [--allow-test-names]";

// Returns the exit code, so preflight can print and leave in one statement; parseOptions prints
// the same way and drops the value.
int usage(std::string_view message) {
  std::cerr << "tesmarind-feed: " << message << "\n";
  return kUsage;
}

// The options with a value, each also taken from the environment as
// scripts/release.sh takes them.
const std::map<std::string_view, const char*> kValueOptions = {{"--base-url", "TESMARIND_RELEASE_BASE_URL"},
                                                               {"--release-host", "TESMARIND_RELEASE_HOST"},
                                                               {"--download-domain", "TESMARIND_DOWNLOAD_DOMAIN"},
                                                               {"--primary-key", "TESMARIND_PRIMARY_KEY"},
                                                               {"--backup-key", "TESMARIND_BACKUP_KEY"},
                                                               {"--ca-file", "TESMARIND_PREFLIGHT_CA_FILE"},
                                                               {"--no-data-limit", nullptr}};

struct PreflightOptions {
  // The keys view the literals in kValueOptions, not argv. An option that was not given has no
  // entry.
  std::map<std::string_view, std::string> values;
  bool json = false, feedOnly = false, allowTestNames = false;
};

// Nothing when the arguments are bad (the reason already printed).
std::optional<PreflightOptions> parseOptions(std::span<const std::string_view> args) {
  PreflightOptions o;
  std::map<std::string_view, bool*> flags = {
      {"--json", &o.json}, {"--feed-only", &o.feedOnly}, {"--allow-test-names", &o.allowTestNames}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (const auto flag = flags.find(args[i]); flag != flags.end()) {
      *flag->second = true;
    } else if (const auto option = kValueOptions.find(args[i]); option != kValueOptions.end()) {
      // emplace leaves an existing key alone and says so, which makes an option given twice a
      // usage error, like one with no argument after it.
      if (i + 1 >= args.size() || !o.values.emplace(option->first, std::string(args[i + 1])).second) {
        usage(kUsageText);
        return std::nullopt;
      }
      ++i;
    } else {
      usage(kUsageText);
      return std::nullopt;
    }
  }
  // The environment only fills gaps, so the command line wins. A variable set to the empty string
  // counts as not set, and --no-data-limit has no variable at all.
  for (const auto& [name, variable] : kValueOptions) {
    const char* value = variable ? std::getenv(variable) : nullptr;
    if (!o.values.contains(name) && value && *value) o.values.emplace(name, value);
  }
  // --ca-file and --no-data-limit are left out here because they are optional; preflight looks
  // them up with find, while these five can be read with at.
  for (const auto name : {"--base-url", "--release-host", "--download-domain", "--primary-key", "--backup-key"})
    if (!o.values.contains(name)) {
      usage(std::string("missing ") + name + " (or its environment form)");
      return std::nullopt;
    }
  return o;
}

// Keeps the bytes of the signature file as they pass, so the report can say
// which key signed the feed. The pump thread writes, the caller reads after
// the fetch has ended.
class SignatureTap final : public HttpAccess {
 public:
  // Keeps a reference, so the inner client must outlive the tap.
  explicit SignatureTap(HttpAccess& inner) : inner_(inner) {}
  // get hands over the whole URL and getParsed only the path; tap looks just at the ending, so
  // both forms are recognised.
  Result<HttpResponse, FetchError> get(std::string_view url) override { return tap(url, inner_.get(url)); }
  Result<HttpResponse, FetchError> getParsed(const Url& url) override { return tap(url.path, inner_.getParsed(url)); }

  std::string captured() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  // Passes the inner body through unchanged while copying it. It refers back to the tap, so the
  // tap must outlive each response it has wrapped.
  class TeeBody final : public BodyStream {
   public:
    TeeBody(std::unique_ptr<BodyStream> body, SignatureTap& tap) : body_(std::move(body)), tap_(tap) {}
    Result<std::size_t, BodyReadError> read(std::span<std::byte> buffer) override {
      auto n = body_->read(buffer);
      if (n && *n > 0) {
        std::lock_guard lock(tap_.mutex_);
        // A chunk that would take the copy past maxSignatureBytes is left out of the copy, which
        // keeps it bounded; the reader still receives the chunk.
        if (tap_.bytes_.size() + *n <= maxSignatureBytes)
          tap_.bytes_.append(reinterpret_cast<const char*>(buffer.data()), *n);
      }
      return n;
    }

   private:
    std::unique_ptr<BodyStream> body_;
    SignatureTap& tap_;
  };

  Result<HttpResponse, FetchError> tap(std::string_view path, Result<HttpResponse, FetchError> response) {
    // Only a 200 answer is copied, so the body of a redirect or an error page never ends up as the
    // signature.
    if (response && response->status == 200 && path.ends_with("/latest.yml.sig")) {
      {
        std::lock_guard lock(mutex_);
        // A later signature response starts afresh instead of being appended to an earlier one.
        bytes_.clear();
      }
      response->body = std::make_unique<TeeBody>(std::move(response->body), *this);
    }
    return response;
  }

  HttpAccess& inner_;
  std::mutex mutex_;
  std::string bytes_;
};

// A bar on the terminal, redrawn at most every 100 ms.
class ProgressBar {
 public:
  explicit ProgressBar(bool shown) : shown_(shown) {}
  void update(std::uint64_t done, std::uint64_t total) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // The last update skips the time limit, so the bar ends at 100% and gets its newline.
    if (done != total && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const int width = 40;
    // With 30 of 120 bytes this gives 30 * 40 / 120 = 10 marks and 25%. A total of zero is drawn
    // as full, which avoids dividing by zero. done must not exceed total, because width - filled
    // is used as a string length.
    const int filled = total ? static_cast<int>(done * width / total) : width;
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                 total ? static_cast<int>(done * 100 / total) : 100);
    if (done == total) std::fputc('\n', stderr);
  }

 private:
  bool shown_;
  std::chrono::steady_clock::time_point last_{};
};

void refuse(PreflightReport& report, std::string kind, std::string message) {
  report.kind = std::move(kind);
  report.message = std::move(message);
}

// A fetch error without a kind of its own is reported as "network".
void refuse(PreflightReport& report, const FetchError& e) { refuse(report, errorKind(e).value_or("network"), text(e)); }

// Downloads and checks the installer; the report says how it went.
void download(HttpAccess& client, const ReleaseSite& site, const ReleaseInfo& release, std::chrono::seconds stallLimit,
              PreflightReport& report, bool showBar) {
  const auto files = buildPosixWorkFiles();
  std::error_code ec;
  const auto folder = files->createWorkFolder(std::filesystem::temp_directory_path(ec).string());
  if (!folder) return refuse(report, "disk", "work folder: " + folder.error().text);
  ProgressBar bar(showBar);
  // The download takes a cancel flag; this one stays false, so a run is not cancelled from here.
  const std::atomic<bool> never{false};
  const auto began = std::chrono::steady_clock::now();
  std::uint64_t received = 0;
  const auto path = downloadInstaller(
      client, *files, installerTarget(release, site), *folder,
      [&](std::uint64_t done, std::uint64_t total) {
        received = done;
        bar.update(done, total);
      },
      never, DownloadRules{site, stallLimit});
  // Set before the result is looked at, so a failed download still shows how many bytes had
  // arrived. The time covers the transfer and not the file check below.
  report.downloaded = received;
  report.downloadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (!path) {
    files->removeWorkFolder(*folder);
    return refuse(report, path.error());
  }
  // The result of openHeld is handed on without a look, so a failed open comes back through locked
  // like a failed check.
  const auto locked = verifyLockedFile(*path, files->openHeld(*path), release.sha512);
  // Removed before the verdict, so success and failure both leave through here. POSIX allows
  // unlinking a file that is still open, so this works even if locked holds it.
  files->removeWorkFolder(*folder);
  if (!locked) return refuse(report, std::string(errorKind(locked.error())), errorMessage(locked.error()));
  // Reached only after both the download and the file check succeeded; a value in installs is what
  // turns the verdict and the exit code to success.
  report.installs = release.version;
}

}  // namespace

// Settings are checked first, and a problem there returns 2 before any request is sent. After that
// the outcome, good or bad, is gathered in report, printed once and turned into 0 or 1.
int preflight(std::span<const std::string_view> args) {
  const auto o = parseOptions(args);
  if (!o) return kUsage;
  const auto& v = o->values;
  const ReleaseSite site{v.at("--base-url"), v.at("--release-host"), v.at("--download-domain")};
  // What the release build refuses is refused here; names reserved for tests
  // only with --allow-test-names, as a test build accepts them.
  if (const auto problem = siteProblem(site, !o->allowTestNames))
    return usage("a release build would refuse this: " + *problem);
  // The primary key goes first in the joined setting; the signedBy label below relies on finding
  // it at index 0.
  const auto keys = readFeedKeySetting(v.at("--primary-key") + "," + v.at("--backup-key"));
  if (!keys) return usage("a release build would refuse this: TESMARIND_FEED_KEYS: " + keys.error());
  auto stallLimit = downloadStallLimit;
  if (const auto limit = v.find("--no-data-limit"); limit != v.end()) {
    const long seconds = std::strtol(limit->second.c_str(), nullptr, 10);
    // strtol alone would read "05", "+5" and "5s" as 5. Turning the number back into text and
    // comparing refuses all three, since "5" differs from each.
    if (seconds < 1 || seconds > downloadStallLimit.count() || std::to_string(seconds) != limit->second)
      return usage("--no-data-limit takes whole seconds from 1 to " + std::to_string(downloadStallLimit.count()));
    stallLimit = std::chrono::seconds(seconds);
  }
  std::optional<std::string> caFile;
  if (const auto ca = v.find("--ca-file"); ca != v.end()) {
    // Tested up front, so an unreadable file is a bad argument (2) and not a refused release (1).
    if (::access(ca->second.c_str(), R_OK) != 0) return usage("cannot read " + ca->second);
    caFile = ca->second;
  }

  // Declared before the client because the hop callback writes into it by reference; it must live
  // longer than the client.
  PreflightReport report;
  const auto client = buildCurlHttpClient(
      {proxyFromProcessEnvironment(), caFile, [&](const HopRecord& hop) { report.hops.push_back(hop); }});
  SignatureTap tapped(*client);
  const auto release = fetchRelease(tapped, *keys, site);
  if (!release) {
    refuse(report, release.error());
  } else {
    report.release = *release;
    // Parses the copied signature again just to name the key in the report. If that fails,
    // signedBy stays empty and the verdict is unaffected.
    if (const auto sig = readSignatureFile(tapped.captured()))
      report.signedBy = sig->keyName + (sig->keyName == (*keys)[0].name ? " (primary)" : " (backup)");
    // With --feed-only a good feed is enough for success and no installer is fetched. Otherwise
    // the bar is shown only for the text report and when stderr is a terminal.
    if (o->feedOnly)
      report.installs = release->version;
    else
      download(tapped, site, *release, stallLimit, report, !o->json && ::isatty(STDERR_FILENO) == 1);
  }
  std::cout << (o->json ? reportJson(report) : reportText(report)) << std::flush;
  return report.installs ? 0 : kRefused;
}

}  // namespace tesmarind::feedtool
