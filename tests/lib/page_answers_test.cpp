#include "lib/page_answers.hpp"

#include <gtest/gtest.h>

#include "lib/page_files.hpp"
#include "lib/page_origin.hpp"
#include "support/packed_assets.hpp"

namespace tesmarind {
namespace {

// Names are compared exactly. An absent header gives an empty string, which fails against the
// non-empty values expected here.
std::string header(const PageAnswer& a, std::string_view name) {
  for (const auto& [n, v] : a.headers)
    if (n == name) return v;
  return {};
}

// Every answer on the origin, a refusal too, carries the policy and forbids
// sniffing; a refusal is plain text, so its body can never run as a script.
void expectGuarded(const PageAnswer& a, std::string_view type, const std::string& what) {
  EXPECT_EQ(header(a, "Content-Type"), type) << what;
  EXPECT_EQ(header(a, "Content-Security-Policy"), contentSecurityPolicy()) << what;
  EXPECT_EQ(header(a, "X-Content-Type-Options"), "nosniff") << what;
}

TEST(PageAnswers, ThePageFilesWithTheirTypesAndThePolicyByteForByte) {
  test::PackedAssets packed;
  for (std::string_view path : pageFiles) packed.add(std::string(path), "bytes of " + std::string(path));
  const AssetTable assets(packed.table());
  const PageAnswer index = answerPageRequest(assets, "GET", pageAddress());
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, "bytes of /index.html");
  EXPECT_EQ(header(index, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(header(index, "Content-Security-Policy"),
            "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; font-src 'self'; "
            "connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; base-uri 'none'; frame-src 'none'");
  EXPECT_EQ(headerLines(index).find("Content-Type: text/html; charset=utf-8\r\nContent-Security-Policy: "), 0u);

  const std::pair<const char*, const char*> types[] = {
      {"/api.js", "text/javascript; charset=utf-8"}, {"/update.css", "text/css; charset=utf-8"},
      {"/locales/es.json", "application/json"},      {"/images/splash.png", "image/png"},
      {"/fonts/Poppins-Medium.ttf", "font/ttf"},
  };
  for (const auto& [path, type] : types) {
    const PageAnswer a = answerPageRequest(assets, "GET", std::string(pageOrigin) + path + "?v=1#x");
    EXPECT_EQ(a.status, 200) << path;
    expectGuarded(a, type, path);
  }
}

TEST(PageAnswers, AnythingElseIsPlainTextWithThePolicy) {
  test::PackedAssets packed;
  packed.add("/index.html", "page");
  packed.add("/secret.txt", "embedded but not a page file");
  packed.addWrongSize("/api.js", "corrupt");
  const AssetTable assets(packed.table());
  const std::string o(pageOrigin);
  struct Case {
    std::string method, url;
    int status;
  };
  std::vector<Case> cases = {{"POST", pageAddress(), 404}, {"HEAD", pageAddress(), 404}, {"GET", o + "/api.js", 500}};
  for (const std::string& url :
       {o + "/secret.txt", o + "/", o + "/nothing.html", o + "/locales/../index.html", o + "/%69ndex.html",
        o + "/INDEX.HTML", o + "/index.html/", std::string(ipcOrigin) + "/get_state",
        std::string("https://evil.test/index.html"), o + ".evil.test/index.html"})
    cases.push_back({"GET", url, 404});
  for (const auto& c : cases) {
    const PageAnswer a = answerPageRequest(assets, c.method, c.url);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.url;
    EXPECT_EQ(a.body, c.status == 404 ? "Not Found" : "Internal Server Error") << c.url;
    expectGuarded(a, "text/plain; charset=utf-8", c.method + " " + c.url);
  }
  const PageAnswer unread = notFoundAnswer();
  EXPECT_EQ(unread.status, 404);
  expectGuarded(unread, "text/plain; charset=utf-8", "a request the host could not read");
}

}  // namespace
}  // namespace tesmarind
