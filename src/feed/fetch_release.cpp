/*
 * Downloads the release feed, parses it, then downloads the signature for the version it names and
 * checks that signature over the very bytes that were parsed. Both downloads go through one
 * bounded reader, which collects chunks from a body pump and turns its failures into FetchError
 * values. The parsed info leaves only after the signature check passes; until then it serves just
 * to build the signature's URL.
 */
#include "feed/fetch_release.hpp"

#include "feed/latest_yml.hpp"
#include "feed/release_urls.hpp"
#include "net/body_pump.hpp"
#include "net/checked_get.hpp"
#include "verify/feed_signature.hpp"

namespace tesmarind {
namespace {

Result<ReleaseInfo, FetchError> failed(FetchError e) {
  return Result<ReleaseInfo, FetchError>(std::unexpect, std::move(e));
}

}  // namespace

Result<std::vector<std::uint8_t>, FetchError> fetchSmallFile(HttpAccess& client, std::string_view url,
                                                             std::size_t limit, const FetchError& tooBig,
                                                             std::chrono::seconds chunkWait, const ReleaseSite& site) {
  using Bytes = Result<std::vector<std::uint8_t>, FetchError>;
  auto response = getChecked(client, url, site);
  if (!response) return Bytes(std::unexpect, std::move(response.error()));
  // A response without a declared length passes here, so the count in the loop below is what
  // bounds the body.
  if (response->contentLength && *response->contentLength > limit) return Bytes(std::unexpect, tooBig);

  // The receiver lives in this scope only: every return below drops it, which
  // stops the pump at its next chunk.
  ChunkReceiver receiver = pumpBody(std::move(response->body));
  std::vector<std::uint8_t> buffer;
  for (;;) {
    // The wait starts anew for each chunk, so a slow but steady body may take longer than
    // chunkWait in total.
    auto message = receiver.receive(chunkWait);
    if (auto* chunk = std::get_if<PumpChunk>(&message)) {
      // The subtraction cannot wrap, since the buffer never grows past the limit. With a limit of
      // 10 and 8 bytes held, a chunk of 2 still fits and one of 3 gives tooBig.
      if (chunk->bytes.size() > limit - buffer.size()) return Bytes(std::unexpect, tooBig);
      const auto* data = reinterpret_cast<const std::uint8_t*>(chunk->bytes.data());
      buffer.insert(buffer.end(), data, data + chunk->bytes.size());
    } else if (auto* error = std::get_if<PumpReadError>(&message)) {
      return Bytes(std::unexpect, fetch::Network{error->text});
    } else if (std::holds_alternative<PumpTimedOut>(message)) {
      return Bytes(std::unexpect, fetch::Network{"no data for " + std::to_string(chunkWait.count()) + " s"});
    } else {
      return buffer;  // PumpEnded: the whole body
    }
  }
}

Result<ReleaseInfo, FetchError> fetchRelease(HttpAccess& client, std::span<const FeedKey> keys,
                                             const ReleaseSite& site) {
  const auto feed = fetchSmallFile(client, feedUrl(site), maxFeedBytes, fetch::Feed{FeedMalformed{"too big"}},
                                   smallFileChunkWait, site);
  if (!feed) return failed(feed.error());
  auto info = readLatestYml(*feed);
  if (!info) return failed(fetch::Feed{info.error()});

  // The signature comes from the path of the version the feed named, even when
  // the feed itself came through the "latest" redirect.
  const auto sig = fetchSmallFile(client, signatureUrl(info->version, site), maxSignatureBytes,
                                  fetch::Signature{SignatureMalformed{}}, smallFileChunkWait, site);
  if (!sig) {
    if (sig.error() == FetchError{fetch::Http{404}}) return failed(fetch::Signature{SignatureMissing{}});
    return failed(sig.error());
  }
  if (auto checked = checkSignatureFile(keys, *feed, *sig); !checked) return failed(fetch::Signature{checked.error()});
  // The move is spelled out because *info is a reference into the local Result, which a plain
  // return would copy.
  return std::move(*info);
}

}  // namespace tesmarind
