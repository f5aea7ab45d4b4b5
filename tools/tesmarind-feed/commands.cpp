/*
 * Makes signing keys, writes and signs release feeds, and checks feeds and signatures from the
 * command line. Each subcommand parses its arguments, loads whole files into memory and hands
 * their bytes to the feed and verify libraries. The signing commands pass the feed through the
 * same reader that check uses, then share one path that signs, verifies the result and only then
 * writes it. Usage, file and signing errors go to standard error with code 2, while refused
 * content is explained on standard output with code 1. No state is kept between calls.
 */
#include "commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "feed/latest_yml.hpp"
#include "feed/version.hpp"
#include "net/fetch_error.hpp"
#include "verify/base64.hpp"
#include "verify/feed_signature.hpp"
#include "verify/feed_signer.hpp"
#include "verify/hex.hpp"
#include "verify/sha512.hpp"
#include "verify/signature_file.hpp"

namespace tesmarind::feedtool {
namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Returns the exit code so that a caller can print and leave in one statement. It also serves
// failures that are not about arguments, such as a file that cannot be written.
int usage(std::string_view message) {
  std::cerr << "tesmarind-feed: " << message << "\n";
  return kUsage;
}

// Binary mode keeps the bytes exactly as stored, which matters because they are hashed and signed.
// An empty file gives an empty string, not nullopt: inserting nothing sets the fail state on
// `text`, and only `in` is tested.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// A view, not a copy: the string must outlive the span and stay unchanged while it is used.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Key names as signature files write them: lower-case ASCII letters.
bool isKeyName(std::string_view name) {
  // The explicit empty test is needed because all_of is true for an empty range. The narrow
  // alphabet also keeps ':' and ',' out of the NAME:B64 list and '/' out of the file name keygen
  // builds.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Writes a new file that only its owner may read; never replaces one.
bool writePrivateFile(const std::string& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // Returns before the unlink below, so a file that already existed is not deleted.
  if (fd < 0) return false;
  // The umask can take bits away from the mode given to open; fchmod sets exactly 0600.
  bool ok = ::fchmod(fd, 0600) == 0;
  for (std::size_t done = 0; ok && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    // A write may take only part of the data, so the loop continues from `done`; zero or an error
    // ends it.
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // close stands first so that the descriptor is closed even after a failed write, and its own
  // error counts as a failure too.
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// NAME:B64[,NAME:B64...], each key 32 bytes.
std::optional<std::vector<FeedKey>> parseKeyList(std::string_view list) {
  std::vector<FeedKey> keys;
  while (true) {
    const auto comma = list.find(',');
    // Without a comma the length is npos, which takes the rest of the list. A trailing comma
    // leaves an empty last entry, which has no colon, so the whole list is refused.
    const std::string_view entry = list.substr(0, comma);
    const auto colon = entry.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const auto bytes = decodeBase64(entry.substr(colon + 1));
    // The size must be settled before the copy below, which does no bounds check of its own.
    if (!bytes || bytes->size() != 32) return std::nullopt;
    FeedKey key{std::string(entry.substr(0, colon)), {}};
    std::copy(bytes->begin(), bytes->end(), key.publicKey.begin());
    keys.push_back(std::move(key));
    if (comma == std::string_view::npos) return keys;
    list.remove_prefix(comma + 1);
  }
}

// The subcommand's "--name value" options, "--force", and the other arguments in order.
struct Options {
  std::map<std::string, std::string> values;
  // These views point into the caller's arguments, which must outlive this object.
  std::vector<std::string_view> rest;
  bool force = false;

  // False when an option is unknown, given twice or lacks its value, or a
  // required one is missing.
  bool parse(std::span<const std::string_view> args, std::initializer_list<std::string_view> required) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--force") {
        if (force) return false;
        force = true;
      } else if (std::find(required.begin(), required.end(), args[i]) != required.end()) {
        // emplace does not overwrite, so its false result reveals a repeated option. The next
        // argument is taken as the value whatever it looks like: "--key --force" names a key file
        // called "--force".
        if (i + 1 >= args.size() || !values.emplace(std::string(args[i]), std::string(args[i + 1])).second)
          return false;
        ++i;
      } else if (args[i].starts_with("--")) {
        return false;
      } else {
        rest.push_back(args[i]);
      }
    }
    // Only names from `required` enter the map, each once, so equal sizes mean that none is
    // missing. With --key and --version required, giving only --key leaves 1 against 2.
    return values.size() == required.size();
  }
};

// Prints the reason itself, so callers just return kUsage on nullopt.
std::optional<SigningKey> loadKey(const std::string& keyPath) {
  const auto keyText = readFile(keyPath);
  if (!keyText) {
    usage("cannot read " + keyPath);
    return std::nullopt;
  }
  auto key = readKeyFile(*keyText);
  if (!key || !isKeyName(key->name)) {
    usage(keyPath + " is not a key file (\"key: NAME\" and an Ed25519 private key)");
    return std::nullopt;
  }
  return key;
}

// A feed that every client would refuse is never signed: 0 when the
// program's own reader accepts `feed`, else its error (printed) and kFailed.
int refuseUnreadable(const std::string& feed) {
  const auto info = readLatestYml(bytesOf(feed));
  if (info) return 0;
  std::cout << text(FetchError{fetch::Feed{info.error()}}) << "\n";
  return kFailed;
}

// Writes `content` to `path`; an existing file is replaced only when `force`.
bool writeFile(const std::string& path, std::string_view content, bool force) {
  // Without `force`, O_EXCL makes the existence test and the creation one step, so a file that
  // appears in between is not overwritten. The mode applies only to a newly created file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (force ? O_TRUNC : O_EXCL), 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

// Looks at the file only to choose the message; the decision to refuse has already been made by
// the caller.
std::string cannotWrite(const std::string& path, bool force) {
  if (!force && ::access(path.c_str(), F_OK) == 0) return path + " exists (give --force to replace it)";
  return "cannot write " + path;
}

// Signs `feed` and writes the signature file, after the program's own
// verifier has accepted what is about to be written.
int writeSignature(const SigningKey& key, const std::string& feed, const std::string& sigPath, bool force) {
  const auto signature = signMessage(key, bytesOf(feed));
  const auto publicKey = publicKeyOf(key);
  if (!signature || !publicKey) return usage("cannot sign with the key " + key.name);
  const std::string sigText = formatSignatureFile(key.name, *signature);
  // The verifier expects a list of keys, so the signer's own public key is passed as a list of
  // one, under the name the signature file carries.
  const FeedKey self{key.name, *publicKey};
  if (!verifyFeedSignature(std::span(&self, 1), bytesOf(feed), sigText))
    return usage("the signature does not pass the setup's own check");
  if (!writeFile(sigPath, sigText, force)) return usage(cannotWrite(sigPath, force));
  return 0;
}

// The time now in UTC as the feed writes its release date.
std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // time_t holds whole seconds, so the milliseconds are a fixed ".000". With a four-digit year the
  // text is 24 characters plus the terminator, within the 32 bytes.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return text;
}

}  // namespace

int keygen(std::span<const std::string_view> args) {
  if (args.size() != 1 || !isKeyName(args[0])) return usage("keygen NAME (NAME: lower-case letters a-z)");
  const std::string name(args[0]);
  const auto key = generateSigningKey(name);
  // Stays empty when generation failed, so the single test below covers both steps before `key` is
  // dereferenced.
  const auto publicKey = key ? publicKeyOf(*key) : std::nullopt;
  if (!publicKey) return usage("cannot generate a key");
  const std::string path = name + ".pem";
  if (!writePrivateFile(path, formatKeyFile(*key))) return usage("cannot create " + path + " (it must not exist yet)");
  // Printed only once the private key is on disk, in the NAME:B64 form that verify takes after
  // --keys.
  std::cout << name << ':' << encodeBase64(*publicKey) << "\n";
  return 0;
}

int sign(std::span<const std::string_view> args) {
  Options o;
  if (!o.parse(args, {"--key"}) || o.rest.size() != 1) return usage("sign [--force] --key KEYFILE latest.yml");
  const auto key = loadKey(o.values["--key"]);
  if (!key) return kUsage;
  const std::string feedPath(o.rest[0]);
  const auto feed = readFile(feedPath);
  if (!feed) return usage("cannot read " + feedPath);
  // Zero means accepted and falls through; the reader's refusal becomes the exit code before
  // anything is signed.
  if (const int refused = refuseUnreadable(*feed)) return refused;
  return writeSignature(*key, *feed, feedPath + ".sig", o.force);
}

int release(std::span<const std::string_view> args) {
  Options o;
  if (!o.parse(args, {"--key", "--version"}) || o.rest.size() != 1)
    return usage("release [--force] --key KEYFILE --version X.Y.Z INSTALLER");
  const std::string version = o.values["--version"];
  if (!isValidVersion(version)) {
    std::cout << "version " << version
              << " breaks the version rule: three numbers of 1 to 6 digits without leading zeros\n";
    return kFailed;
  }
  const auto key = loadKey(o.values["--key"]);
  if (!key) return kUsage;
  const std::filesystem::path installerPath(std::string(o.rest[0]));
  const auto installer = readFile(installerPath.string());
  if (!installer) return usage("cannot read " + installerPath.string());
  // The digest is taken over the installer's raw bytes and appears twice in the feed, in the file
  // entry and at the top level, as does the file name.
  const std::string digest = encodeBase64(sha512Of(bytesOf(*installer)));
  const std::string fileName = installerPath.filename().string();
  const std::string feed = "version: " + version + "\nfiles:\n  - url: " + fileName + "\n    sha512: " + digest +
                           "\n    size: " + std::to_string(installer->size()) + "\npath: " + fileName +
                           "\nsha512: " + digest + "\nreleaseDate: '" + utcNow() + "'\n";
  // What the program would refuse (the file name, the size) is refused here.
  if (const int refused = refuseUnreadable(feed)) return refused;
  // The feed lands beside the installer: "dist/setup.exe" gives "dist/latest.yml", and a bare file
  // name gives "latest.yml" in the current directory.
  const std::string feedPath = (installerPath.parent_path() / "latest.yml").string();
  // Both files or neither: an earlier release is not half replaced.
  for (const auto& path : {feedPath, feedPath + ".sig"})
    if (!o.force && ::access(path.c_str(), F_OK) == 0) return usage(cannotWrite(path, false));
  if (!writeFile(feedPath, feed, o.force)) return usage(cannotWrite(feedPath, o.force));
  // Signs the same string that was just written, not a copy read back from disk.
  return writeSignature(*key, feed, feedPath + ".sig", o.force);
}

int verify(std::span<const std::string_view> args) {
  if (args.size() != 4 || args[0] != "--keys") return usage("verify --keys NAME:B64[,NAME:B64] FILE SIGFILE");
  const auto keys = parseKeyList(args[1]);
  if (!keys) return usage("--keys takes NAME:B64[,NAME:B64] with 32-byte keys in padded Base64");
  const std::string filePath(args[2]);
  const std::string sigPath(args[3]);
  const auto file = readFile(filePath);
  if (!file) return usage("cannot read " + filePath);
  const auto sig = readFile(sigPath);
  if (!sig) return usage("cannot read " + sigPath);
  // The signature covers the file's exact bytes, so even a changed line ending makes the check
  // fail.
  const auto result = checkSignatureFile(*keys, bytesOf(*file), bytesOf(*sig));
  if (!result) {
    std::cout << text(result.error()) << "\n";
    return kFailed;
  }
  std::cout << "ok\n";
  return 0;
}

// Tests only whether the feed can be read; no signature is looked at.
int check(std::span<const std::string_view> args) {
  if (args.size() != 1) return usage("check latest.yml");
  const std::string path(args[0]);
  const auto feed = readFile(path);
  if (!feed) return usage("cannot read " + path);
  const auto info = readLatestYml(bytesOf(*feed));
  if (!info) {
    std::cout << text(FetchError{fetch::Feed{info.error()}}) << "\n";
    return kFailed;
  }
  // The digest is shown in hex, 128 digits for its 64 bytes, which can be compared with the output
  // of sha512sum, while the feed itself holds Base64.
  std::cout << "version: " << info->version << "\nfileName: " << info->fileName << "\nsize: " << info->size
            << "\nsha512: " << toHex(info->sha512) << "\n";
  return 0;
}

}  // namespace tesmarind::feedtool
