/*
 * Checks the two steps that turn a command's text into install options. parseCommandArgs reads the
 * JSON and refuses a key given twice, which has to happen there, because a parsed object keeps one
 * value per key. decodeInstallArgs then picks out "opts", as an object or as an array by position,
 * and gives an exact error text for each refused shape.
 */
#include "lib/command_args.hpp"

#include <gtest/gtest.h>

namespace tesmarind {
namespace {

using nlohmann::json;

TEST(DecodeInstallArgs, AcceptedForms) {
  struct Case {
    const char* args;
    InstallOpts opts;
  };
  // A missing desktopShortcut means true, and an unknown field such as "colour" is ignored. In the
  // array form the folder comes first and the shortcut second, and the second may be left out.
  const Case cases[] = {
      {R"({"opts": {"folder": "D:\\Games"}})", {"D:\\Games", true}},
      {R"({"opts": {"folder": "D:\\Games", "desktopShortcut": false}})", {"D:\\Games", false}},
      {R"({"opts": {"folder": "D:\\Games", "colour": 3, "desktopShortcut": true}})", {"D:\\Games", true}},
      {R"({"opts": ["D:\\Games"]})", {"D:\\Games", true}},
      {R"({"opts": ["D:\\Games", false]})", {"D:\\Games", false}},
  };
  for (const auto& c : cases) {
    const auto decoded = decodeInstallArgs(json::parse(c.args));
    ASSERT_TRUE(decoded.has_value()) << c.args << ": " << decoded.error();
    EXPECT_EQ(*decoded, c.opts) << c.args;
  }
}

TEST(DecodeInstallArgs, RefusedForms) {
  struct Case {
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {R"({})", "command install missing required key opts"},
      {R"(null)", "command install missing required key opts"},
      {R"({"Opts": {"folder": "D:\\"}})", "command install missing required key opts"},
      {R"({"opts": {}})", "invalid args `opts` for command `install`: missing field `folder`"},
      {R"({"opts": {"folder": 5}})",
       "invalid args `opts` for command `install`: invalid type: integer `5`, expected a string"},
      {R"({"opts": {"folder": "D:\\", "desktopShortcut": "yes"}})",
       "invalid args `opts` for command `install`: invalid type: string \"yes\", expected a boolean"},
      {R"({"opts": {"folder": "D:\\", "desktopShortcut": null}})",
       "invalid args `opts` for command `install`: invalid type: null, expected a boolean"},
      {R"({"opts": []})",
       "invalid args `opts` for command `install`: invalid length 0, expected struct InstallOpts with 2 elements"},
      {R"({"opts": ["D:\\", true, 1]})",
       "invalid args `opts` for command `install`: invalid length 3, expected fewer elements in array"},
      {R"({"opts": "D:\\"})",
       "invalid args `opts` for command `install`: invalid type: string \"D:\\\\\", expected struct InstallOpts"},
  };
  for (const auto& c : cases) {
    const auto decoded = decodeInstallArgs(json::parse(c.args));
    ASSERT_FALSE(decoded.has_value()) << c.args;
    EXPECT_EQ(decoded.error(), c.error) << c.args;
  }
}

TEST(ParseCommandArgs, RefusesAKeyGivenTwice) {
  EXPECT_EQ(parseCommandArgs(R"({"opts": {"folder": "C:\\A", "folder": "C:\\B"}})").error(),
            "duplicate field `folder`");
  // The key alone decides: the second "opts" has another type and is still a duplicate.
  EXPECT_EQ(parseCommandArgs(R"({"opts": {"folder": "C:\\A"}, "opts": []})").error(), "duplicate field `opts`");
  // Text that breaks off is returned as an error; no exception leaves the parser.
  EXPECT_FALSE(parseCommandArgs("{\"opts\": ").has_value());

  // The same key in sibling objects is no duplicate.
  const auto ok = parseCommandArgs(R"({"a": {"folder": "x"}, "b": {"folder": "y"}, "c": [{"k": 1}, {"k": 2}]})");
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ((*ok)["b"]["folder"], "y");
}

}  // namespace
}  // namespace tesmarind
