#include "commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "feed/latest_yml.hpp"
#include "net/fetch_error.hpp"
#include "verify/base64.hpp"
#include "verify/feed_signature.hpp"
#include "verify/feed_signer.hpp"
#include "verify/hex.hpp"
#include "verify/signature_file.hpp"

namespace tesmarind::feedtool {
namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int usage(std::string_view message) {
  std::cerr << "tesmarind-feed: " << message << "\n";
  return kUsage;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Key names as signature files write them: lower-case ASCII letters.
bool isKeyName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Writes a new file that only its owner may read; never replaces one.
bool writePrivateFile(const std::string& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  for (std::size_t done = 0; ok && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// NAME:B64[,NAME:B64...], each key 32 bytes.
std::optional<std::vector<FeedKey>> parseKeyList(std::string_view list) {
  std::vector<FeedKey> keys;
  while (true) {
    const auto comma = list.find(',');
    const std::string_view entry = list.substr(0, comma);
    const auto colon = entry.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const auto bytes = decodeBase64(entry.substr(colon + 1));
    if (!bytes || bytes->size() != 32) return std::nullopt;
    FeedKey key{std::string(entry.substr(0, colon)), {}};
    std::copy(bytes->begin(), bytes->end(), key.publicKey.begin());
    keys.push_back(std::move(key));
    if (comma == std::string_view::npos) return keys;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

int keygen(std::span<const std::string_view> args) {
  if (args.size() != 1 || !isKeyName(args[0])) return usage("keygen NAME (NAME: lower-case letters a-z)");
  const std::string name(args[0]);
  const auto key = generateSigningKey(name);
  const auto publicKey = key ? publicKeyOf(*key) : std::nullopt;
  if (!publicKey) return usage("cannot generate a key");
  const std::string path = name + ".pem";
  if (!writePrivateFile(path, formatKeyFile(*key))) return usage("cannot create " + path + " (it must not exist yet)");
  std::cout << name << ':' << encodeBase64(*publicKey) << "\n";
  return 0;
}

int sign(std::span<const std::string_view> args) {
  if (args.size() != 3 || args[0] != "--key") return usage("sign --key KEYFILE latest.yml");
  const std::string keyPath(args[1]);
  const std::string feedPath(args[2]);
  const auto keyText = readFile(keyPath);
  if (!keyText) return usage("cannot read " + keyPath);
  const auto key = readKeyFile(*keyText);
  if (!key || !isKeyName(key->name)) return usage(keyPath + " is not a key file (\"key: NAME\" and an Ed25519 private key)");
  const auto feed = readFile(feedPath);
  if (!feed) return usage("cannot read " + feedPath);
  const auto signature = signMessage(*key, bytesOf(*feed));
  const auto publicKey = publicKeyOf(*key);
  if (!signature || !publicKey) return usage("cannot sign with " + keyPath);
  const std::string sigText = formatSignatureFile(key->name, *signature);
  // The program's own verifier must accept what was just written.
  const FeedKey self{key->name, *publicKey};
  if (!verifyFeedSignature(std::span(&self, 1), bytesOf(*feed), sigText))
    return usage("the signature does not pass the setup's own check");
  const std::string sigPath = feedPath + ".sig";
  std::ofstream out(sigPath, std::ios::binary | std::ios::trunc);
  if (!(out << sigText) || !out.flush()) return usage("cannot write " + sigPath);
  return 0;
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
  const auto result = checkSignatureFile(*keys, bytesOf(*file), bytesOf(*sig));
  if (!result) {
    std::cout << text(result.error()) << "\n";
    return kFailed;
  }
  std::cout << "ok\n";
  return 0;
}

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
  std::cout << "version: " << info->version << "\nfileName: " << info->fileName << "\nsize: " << info->size
            << "\nsha512: " << toHex(info->sha512) << "\n";
  return 0;
}

}  // namespace tesmarind::feedtool
