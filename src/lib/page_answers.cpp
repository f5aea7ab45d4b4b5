#include "lib/page_answers.hpp"

#include "lib/page_origin.hpp"

namespace tesmarind {
namespace {

// Every answer, a file or a refusal, carries the policy and forbids sniffing:
// a refusal's body must never be taken for a script or a page.
PageAnswer withCommonHeaders(int status, std::string reason, std::string_view contentType, std::string body) {
  PageAnswer answer;
  answer.status = status;
  answer.reason = std::move(reason);
  answer.headers = {{"Content-Type", std::string(contentType)},
                    {"Content-Security-Policy", contentSecurityPolicy()},
                    {"X-Content-Type-Options", "nosniff"},
                    {"Cache-Control", "no-store"}};
  answer.body = std::move(body);
  return answer;
}

constexpr std::string_view plainText = "text/plain; charset=utf-8";

}  // namespace

std::string contentSecurityPolicy() {
  return "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; font-src 'self'; "
         "connect-src 'self' ipc: " +
         std::string(ipcOrigin) + "; object-src 'none'; base-uri 'none'; frame-src 'none'";
}

PageAnswer notFoundAnswer() { return withCommonHeaders(404, "Not Found", plainText, "Not Found"); }

PageAnswer answerPageRequest(const AssetTable& assets, std::string_view method, std::string_view url) {
  if (method != "GET" || !isOnOrigin(url, pageOrigin)) return notFoundAnswer();
  // The query and fragment do not choose the file; the path must be one of
  // the page's files exactly (no decoding, so no "%2e%2e" tricks).
  std::string_view path = url.substr(pageOrigin.size());
  path = path.substr(0, path.find_first_of("?#"));
  auto file = assets.load(path);
  if (!file) {
    if (file.error() == AssetProblem::Corrupt)
      return withCommonHeaders(500, "Internal Server Error", plainText, "Internal Server Error");
    return notFoundAnswer();
  }
  return withCommonHeaders(200, "OK", file->contentType, std::move(file->bytes));
}

// Two headers give "A: 1\r\nB: 2", with no line break at the end; no headers give an empty string.
std::string headerLines(const PageAnswer& answer) {
  std::string lines;
  for (const auto& [name, value] : answer.headers) {
    if (!lines.empty()) lines += "\r\n";
    lines += name + ": " + value;
  }
  return lines;
}

}  // namespace tesmarind
