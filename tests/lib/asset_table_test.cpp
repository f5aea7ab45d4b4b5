/*
 * Checks the table that serves the page's packed files: a path is looked up exactly as given, its
 * data is expanded and compared with the recorded size, and the content type follows from the
 * extension. A failed load says whether the path was not found or its data was corrupt.
 */
#include "lib/asset_table.hpp"

#include <gtest/gtest.h>

#include "support/packed_assets.hpp"

namespace tesmarind {
namespace {

TEST(AssetTable, ServesPageFilesDecompressedWithTheirType) {
  test::PackedAssets packed;
  const std::string css(5000, 'a');  // compresses well: proves it is expanded
  packed.add("/index.html", "<!doctype html><title>x</title>");
  packed.add("/update.css", css);
  // The length is given because the bytes end in two NULs; without it the string would stop at the
  // first and lose them.
  packed.add("/images/splash.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  AssetTable table(packed.table());

  auto html = table.load("/index.html");
  ASSERT_TRUE(html);
  EXPECT_EQ(html->bytes, "<!doctype html><title>x</title>");
  EXPECT_EQ(html->contentType, "text/html; charset=utf-8");
  auto style = table.load("/update.css");
  ASSERT_TRUE(style);
  EXPECT_EQ(style->bytes, css);
  auto png = table.load("/images/splash.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->bytes.size(), 10u);
  EXPECT_EQ(png->contentType, "image/png");
}

TEST(AssetTable, ContentTypesOfThePageExtensions) {
  // The last row is the fallback: an extension without a type of its own is served as plain bytes.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},   {"/api.js", "text/javascript; charset=utf-8"},
      {"/installer.css", "text/css; charset=utf-8"}, {"/locales/es.json", "application/json"},
      {"/images/splash.png", "image/png"},           {"/fonts/Poppins-Medium.ttf", "font/ttf"},
      {"/other.bin", "application/octet-stream"},
  };
  for (auto [path, type] : cases) EXPECT_EQ(contentTypeFor(path), type) << path;
}

TEST(AssetTable, FindsNothingOutsideThePageFiles) {
  test::PackedAssets packed;
  packed.add("/index.html", "page");
  packed.add("/secret.txt", "not a page file");  // even if a table held it
  AssetTable table(packed.table());
  // "/secret.txt" is in the table but is not a page file, and "/api.js" is a page file that this
  // table does not hold; both are needed for a hit. The other paths show that nothing is
  // normalised: "/" does not lead to the index, and case, extra slashes and dots all count.
  for (const char* path :
       {"/secret.txt", "/api.js", "/", "index.html", "/INDEX.HTML", "/index.html/", "/./index.html", "//index.html"}) {
    // contains and load must agree, so that a caller may ask either one.
    EXPECT_FALSE(table.contains(path)) << path;
    auto loaded = table.load(path);
    ASSERT_FALSE(loaded) << path;
    EXPECT_EQ(loaded.error(), AssetProblem::NotFound);
  }
}

TEST(AssetTable, DataThatDoesNotExpandToItsRecordedSizeIsCorrupt) {
  test::PackedAssets packed;
  // The entry exists and just its recorded size is wrong, so the answer must be Corrupt and not
  // NotFound.
  packed.addWrongSize("/api.js", "console.log(1)");
  AssetTable table(packed.table());
  auto loaded = table.load("/api.js");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), AssetProblem::Corrupt);
}

}  // namespace
}  // namespace tesmarind
