/*
 * Checks how a page request becomes a status, headers and a body, using a table of packed files.
 * Both tests fill a PackedAssets, build an AssetTable from it and pass answerPageRequest a method
 * and a full URL. One covers the answers with status 200, the other the URLs and methods that get
 * 404 and the entry that gets 500.
 */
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

TEST(PageAnswers, ThePageFilesWithTheirTypesAndThePolicyByteForByte) {
  test::PackedAssets packed;
  // Each body names its own path, so an answer with another file's bytes would show.
  for (std::string_view path : pageFiles) packed.add(std::string(path), "bytes of " + std::string(path));
  const AssetTable assets(packed.table());
  const PageAnswer index = answerPageRequest(assets, "GET", pageAddress());
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, "bytes of /index.html");
  EXPECT_EQ(header(index, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(header(index, "Content-Security-Policy"),
            "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; font-src 'self'; "
            "connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; base-uri 'none'; frame-src 'none'");
  // Position 0 means the header text begins with Content-Type, followed by CRLF and the policy, so
  // the order is pinned too.
  EXPECT_EQ(headerLines(index).find("Content-Type: text/html; charset=utf-8\r\nContent-Security-Policy: "), 0u);

  const std::pair<const char*, const char*> types[] = {
      {"/api.js", "text/javascript; charset=utf-8"}, {"/update.css", "text/css; charset=utf-8"},
      {"/locales/es.json", "application/json"},      {"/images/splash.png", "image/png"},
      {"/fonts/Poppins-Medium.ttf", "font/ttf"},
  };
  for (const auto& [path, type] : types) {
    // Query and fragment don't take part in the lookup: "/api.js?v=1#x" finds "/api.js".
    const PageAnswer a = answerPageRequest(assets, "GET", std::string(pageOrigin) + path + "?v=1#x");
    EXPECT_EQ(a.status, 200) << path;
    EXPECT_EQ(header(a, "Content-Type"), type) << path;
  }
}

TEST(PageAnswers, AnythingElseIsNotFound) {
  test::PackedAssets packed;
  packed.add("/index.html", "page");
  packed.add("/secret.txt", "embedded but not a page file");
  packed.addWrongSize("/api.js", "corrupt");
  const AssetTable assets(packed.table());
  const std::string o(pageOrigin);
  // "/secret.txt" is in the table and still gets 404, so being packed isn't enough. The last URL
  // begins with the whole page origin but names a longer host, which a plain prefix comparison
  // would accept.
  for (const std::string& url :
       {o + "/secret.txt", o + "/", o + "/nothing.html", o + "/locales/../index.html", o + "/%69ndex.html",
        o + "/INDEX.HTML", o + "/index.html/", std::string(ipcOrigin) + "/get_state",
        std::string("https://evil.test/index.html"), o + ".evil.test/index.html"}) {
    const PageAnswer a = answerPageRequest(assets, "GET", url);
    EXPECT_EQ(a.status, 404) << url;
    EXPECT_TRUE(a.body.empty()) << url;
  }
  EXPECT_EQ(answerPageRequest(assets, "POST", pageAddress()).status, 404);
  // This path is a page file, but its entry was packed with a wrong size, so the answer is 500 and
  // not 404.
  EXPECT_EQ(answerPageRequest(assets, "GET", o + "/api.js").status, 500) << "a file that does not expand";
}

}  // namespace
}  // namespace tesmarind
