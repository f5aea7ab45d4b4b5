/*
 * Turns a request's method and URL into a complete answer taken from the embedded files. Every
 * answer starts as PageAnswer's default 404 and changes only when a file loads or proves corrupt,
 * so early returns need no status of their own. headerLines() then flattens the header pairs.
 */
#include "lib/page_answers.hpp"

#include "lib/page_origin.hpp"

namespace tesmarind {

std::string contentSecurityPolicy() {
  return "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; font-src 'self'; "
         "connect-src 'self' ipc: " +
         std::string(ipcOrigin) + "; object-src 'none'; base-uri 'none'; frame-src 'none'";
}

PageAnswer answerPageRequest(const AssetTable& assets, std::string_view method, std::string_view url) {
  PageAnswer answer;
  if (method != "GET" || !isOnOrigin(url, pageOrigin)) return answer;
  // The query and fragment do not choose the file; the path must be one of
  // the page's files exactly (no decoding, so no "%2e%2e" tricks).
  std::string_view path = url.substr(pageOrigin.size());
  // "/a.js?v=2#x" becomes "/a.js"; with neither mark, find_first_of gives npos and the path stays
  // whole.
  path = path.substr(0, path.find_first_of("?#"));
  auto file = assets.load(path);
  if (!file) {
    if (file.error() == AssetProblem::Corrupt) {
      answer.status = 500;
      answer.reason = "Internal Server Error";
    }
    return answer;
  }
  answer.status = 200;
  answer.reason = "OK";
  answer.headers = {{"Content-Type", std::string(file->contentType)},
                    {"Content-Security-Policy", contentSecurityPolicy()},
                    {"X-Content-Type-Options", "nosniff"},
                    {"Cache-Control", "no-store"}};
  answer.body = std::move(file->bytes);
  return answer;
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
