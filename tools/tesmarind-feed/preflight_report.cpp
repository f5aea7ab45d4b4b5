/*
 * Turns a finished PreflightReport into text for a person or one line of JSON for a script. Both
 * forms first group the recorded hops into requests, then add the feed and the download if the
 * report has them, and share the same notes and verdict line. Whether installs holds a value
 * decides between success and refusal. The report itself is only read.
 */
#include "preflight_report.hpp"

#include <nlohmann/json.hpp>
#include <sstream>

#include "common/ascii.hpp"
#include "verify/hex.hpp"

namespace tesmarind::feedtool {
namespace {

// Other 3xx codes, such as 304, do not count, so they end a request.
bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The hops grouped by request: a request ends at its first answer that is no redirect.
std::vector<std::vector<const HopRecord*>> requestsOf(const PreflightReport& report) {
  // The pointers aim into report.hops, so the result is valid only while the report lives and its
  // hops are not changed.
  std::vector<std::vector<const HopRecord*>> out;
  bool open = false;
  for (const auto& hop : report.hops) {
    // A group is opened only when there is a hop to put in it, so no group is empty. Statuses 302
    // (with a Location), 200 and 404 in a row give two groups: 302 with 200, then 404 alone.
    if (!open) out.emplace_back();
    out.back().push_back(&hop);
    // A failed hop, or a redirect without a Location, leaves nothing to follow, so the next hop
    // starts a new request.
    open = !hop.error && isRedirect(hop.status) && hop.location;
  }
  return out;
}

std::string orDash(const std::optional<std::string>& v) { return v ? *v : "-"; }

// Bytes per second, or 0 when nothing was downloaded or no time was measured, which avoids
// dividing by zero.
double throughput(const PreflightReport& r) {
  return r.downloaded && r.downloadSeconds > 0 ? static_cast<double>(*r.downloaded) / r.downloadSeconds : 0;
}

// An absent value becomes JSON null, so the key is still there for a script to read.
nlohmann::json optionalJson(const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); }

}  // namespace

// kind and message are read only when installs is empty.
std::string verdictLine(const PreflightReport& report) {
  if (report.installs) return "preflight: a client would install " + *report.installs;
  return "preflight: a client would refuse: " + report.kind + ": " + report.message;
}

std::vector<std::string> notesOf(const PreflightReport& report) {
  std::vector<std::string> notes;
  // Looks at every hop, redirects included. The comparison ignores case, so "Identity" gives no
  // note.
  for (const auto& hop : report.hops)
    if (hop.contentEncoding && asciiLowered(*hop.contentEncoding) != "identity")
      notes.push_back(hop.url + " came with Content-Encoding: " + *hop.contentEncoding +
                      "; clients ask for no encoding and decode none, so they get these encoded bytes: serve the "
                      "file as stored, without compression");
  return notes;
}

std::string reportText(const PreflightReport& report) {
  std::ostringstream out;
  for (const auto& request : requestsOf(report)) {
    out << "GET " << request.front()->url << "\n";
    for (const auto* hop : request) {
      out << "  " << hop->host << "  ";
      if (hop->error)
        out << "no response: " << *hop->error;
      else
        out << hop->status << "  Location: " << orDash(hop->location)
            << "  Content-Length: " << orDash(hop->contentLength)
            << "  Content-Encoding: " << orDash(hop->contentEncoding);
      out << "  " << hop->took.count() << " ms\n";
    }
  }
  if (report.release) {
    const auto& r = *report.release;
    out << "feed: version " << r.version << ", file " << r.fileName << ", " << r.size << " bytes, sha512 "
        << toHex(r.sha512) << "\n";
  }
  if (report.signedBy) out << "signed by: " << *report.signedBy << "\n";
  if (report.downloaded) {
    // A stream of its own keeps the fixed two-digit format away from out. 10485760 bytes in 4 s
    // are 2621440 bytes per second, shown as 2.50 MiB/s.
    std::ostringstream rate;
    rate.precision(2);
    rate << std::fixed << throughput(report) / (1024 * 1024);
    out << "download: " << *report.downloaded << " bytes in " << static_cast<long>(report.downloadSeconds * 1000)
        << " ms (" << rate.str() << " MiB/s)\n";
  }
  for (const auto& note : notesOf(report)) out << "note: " << note << "\n";
  out << verdictLine(report) << "\n";
  return out.str();
}

std::string reportJson(const PreflightReport& report) {
  // Made an array explicitly, because a default json value is null and a report without hops would
  // then print null instead of [].
  nlohmann::json requests = nlohmann::json::array();
  for (const auto& request : requestsOf(report)) {
    nlohmann::json hops = nlohmann::json::array();
    // The status of a failed hop is written as null, so its default 0 cannot be taken for an
    // answer.
    for (const auto* hop : request)
      hops.push_back({{"url", hop->url},
                      {"host", hop->host},
                      {"error", optionalJson(hop->error)},
                      {"status", hop->error ? nlohmann::json() : nlohmann::json(hop->status)},
                      {"location", optionalJson(hop->location)},
                      {"contentLength", optionalJson(hop->contentLength)},
                      {"contentEncoding", optionalJson(hop->contentEncoding)},
                      {"ms", hop->took.count()}});
    requests.push_back({{"url", request.front()->url}, {"hops", hops}});
  }
  nlohmann::json j = {{"requests", requests}, {"notes", notesOf(report)}, {"verdict", verdictLine(report)}};
  // feed and download are left out when the run did not get that far, while exactly one of
  // installs and refusal is present.
  if (report.release)
    j["feed"] = {{"version", report.release->version},
                 {"fileName", report.release->fileName},
                 {"size", report.release->size},
                 {"sha512", toHex(report.release->sha512)},
                 {"signedBy", optionalJson(report.signedBy)}};
  if (report.downloaded)
    j["download"] = {{"bytes", *report.downloaded},
                     {"ms", static_cast<long>(report.downloadSeconds * 1000)},
                     {"bytesPerSecond", static_cast<std::uint64_t>(throughput(report))}};
  if (report.installs)
    j["installs"] = *report.installs;
  else
    j["refusal"] = {{"kind", report.kind}, {"message", report.message}};
  return j.dump() + "\n";
}

}  // namespace tesmarind::feedtool
