/*
 * Checks which names count as WebView2 variables and how such names are picked out of a Windows
 * environment block, as pure string work that never touches the real environment.
 */
#include "lib/webview2_env.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

TEST(WebView2Env, MatchesTheFoldedPrefixOnly) {
  struct Case {
    std::u16string_view name;
    bool removed;
  };
  const Case cases[] = {
      {u"WEBVIEW2_USER_DATA_FOLDER", true},
      {u"webview2_additional_browser_arguments", true},
      {u"WebView2_Foo", true},
      {u"WEBVIEW2_", true},
      {u"XWEBVIEW2_FOO", false},
      {u"WEBVIEW2", false},
      {u"WEBVIEW2-FOO", false},
      {u"W\u0130BVIEW2_X", false},  // only ASCII letters fold
      {u"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isWebView2VariableName(c.name), c.removed) << std::string(c.name.begin(), c.name.end());
}

TEST(WebView2Env, CollectsNamesFromTheBlockInOrder) {
  std::u16string block;
  // A name ends at the first '=', so "WEBVIEW2_A=x=y" yields WEBVIEW2_A. Spelling and order stay
  // as in the block.
  for (std::u16string_view entry :
       {u"=C:=C:\\Users", u"PATH=C:\\Windows", u"webview2_b=1", u"WEBVIEW2_A=x=y", u"WEBVIEW2_=", u"WebView2"}) {
    block += entry;
    block += u'\0';
  }
  // Every entry ends with a NUL, and one more NUL ends the block.
  block += u'\0';
  EXPECT_EQ(webView2VariableNames(block), (std::vector<std::u16string>{u"webview2_b", u"WEBVIEW2_A", u"WEBVIEW2_"}));
  EXPECT_TRUE(webView2VariableNames(std::u16string(2, u'\0')).empty());
}

}  // namespace
}  // namespace tesmarind
