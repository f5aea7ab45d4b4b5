// OpenSSL does the publisher's signing; the program's own verifier checks it.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "verify/feed_signer.hpp"
#include "common/text.hpp"

namespace tesmarind {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// Parses the PEM text into a key, or gives null if it is unreadable or holds another key type than
// Ed25519. The BIO reads straight from pem's memory without copying it, which works because the
// BIO ends with this call.
KeyPtr loadPrivateKey(std::string_view pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return nullptr;
  KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

std::optional<std::string> pemOf(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  // The null cipher writes the private key unencrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return std::nullopt;
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // data points into the BIO's own buffer, so the text is copied out before the BIO is freed.
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

// Splits the text at the first "-----BEGIN": the name is sought before it, and everything from
// there on is kept unchanged as the PEM.
std::optional<SigningKey> readKeyFile(std::string_view text) {
  const auto begin = text.find("-----BEGIN");
  if (begin == std::string_view::npos) return std::nullopt;
  // The name line uses the signature file's own "key: " syntax.
  std::string_view header = text.substr(0, begin);
  std::string_view name;
  // Takes one line per pass. A last line without a newline empties the header and so ends the
  // loop. If several lines start with "key: ", the last one wins.
  while (!header.empty()) {
    const auto end = header.find('\n');
    const std::string_view line = header.substr(0, end);
    header.remove_prefix(end == std::string_view::npos ? header.size() : end + 1);
    if (line.starts_with("key: ")) name = trimUnicodeSpace(line.substr(5));
  }
  // The key is parsed here only to prove that it loads; SigningKey keeps the text, and publicKeyOf
  // and signMessage parse it again.
  if (name.empty() || !loadPrivateKey(text.substr(begin))) return std::nullopt;
  return SigningKey{std::string(name), std::string(text.substr(begin))};
}

std::string formatKeyFile(const SigningKey& key) { return "key: " + key.name + "\n" + key.pem; }

std::optional<SigningKey> generateSigningKey(std::string_view name) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                  &EVP_PKEY_CTX_free);
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) return std::nullopt;
  // Ownership is taken at once, so the key is also freed when pemOf fails.
  const KeyPtr key(raw);
  auto pem = pemOf(key.get());
  if (!pem) return std::nullopt;
  return SigningKey{std::string(name), std::move(*pem)};
}

std::optional<std::array<std::uint8_t, 32>> publicKeyOf(const SigningKey& key) {
  const auto k = loadPrivateKey(key.pem);
  std::array<std::uint8_t, 32> out{};
  std::size_t len = out.size();
  // len goes in as the buffer's capacity and comes back as the bytes written, hence the last
  // comparison.
  if (!k || EVP_PKEY_get_raw_public_key(k.get(), out.data(), &len) != 1 || len != out.size()) return std::nullopt;
  return out;
}

std::optional<std::array<std::uint8_t, 64>> signMessage(const SigningKey& key, std::span<const std::uint8_t> message) {
  const auto k = loadPrivateKey(key.pem);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::array<std::uint8_t, 64> sig{};
  std::size_t len = sig.size();
  // Ed25519 hashes the message itself, so no digest is named, and OpenSSL signs it only in one
  // shot, not in streamed updates. The tests on k and ctx must stay first, since the calls after
  // them use both.
  if (!k || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &len, message.data(), message.size()) != 1 || len != sig.size())
    return std::nullopt;
  return sig;
}

}  // namespace tesmarind
