// The program's answers to the web view's requests for its own origins: the
// page's nine files from the embedded assets with their content type; anything
// else 404 (a file that does not expand 500) as plain text. Every answer, a
// refusal too, carries the page's content security policy and
// "X-Content-Type-Options: nosniff". Pure; any thread.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/asset_table.hpp"

namespace tesmarind {

struct PageAnswer {
  int status = 404;
  std::string reason = "Not Found";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The page's policy: its own origin only, no plug-ins, no frames, no base.
std::string contentSecurityPolicy();

// The refusal for a request that is not one of the page's files, also for one
// the host cannot read: answered here, it never goes on to the network.
PageAnswer notFoundAnswer();

// The answer to a request for `url` (on the page's or the IPC origin).
PageAnswer answerPageRequest(const AssetTable& assets, std::string_view method, std::string_view url);

// The headers as the web view takes them: "Name: value" lines joined by CRLF.
std::string headerLines(const PageAnswer& answer);

}  // namespace tesmarind
