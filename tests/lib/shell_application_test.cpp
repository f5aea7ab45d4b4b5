#include "lib/shell_application.hpp"

#include <gtest/gtest.h>

#include "doubles/fake_app_window.hpp"
#include "doubles/fake_shell_backend.hpp"
#include "support/packed_assets.hpp"
#include "support/shell_client.hpp"

namespace tesmarind {
namespace {

using nlohmann::json;

TEST(ShellApplication, SetupRegistersTheEngineOnceAndOpensTheWindow) {
  test::PackedAssets assets;
  assets.add("/index.html", "<p>page</p>");
  auto window = std::make_unique<test::FakeAppWindow>();
  test::FakeAppWindow* windowSeen = window.get();
  auto first = std::make_shared<test::FakeShellBackend>();
  first->script("get_state", [](const json&, ShellReply reply) { reply(json{{"from", "first"}}); });
  auto second = std::make_shared<test::FakeShellBackend>();
  bool secondKept = true;

  auto built = ShellApplication::build({assets.table(), std::move(window), [&](ShellApplication& app) {
                                          EXPECT_TRUE(app.manage(first));
                                          secondKept = app.manage(second);
                                          ASSERT_TRUE(app.createWindow());
                                          std::thread([&app, windowSeen] {
                                            const std::string address = windowSeen->addresses().front();
                                            const std::string port = address.substr(17, address.find('/', 17) - 17);
                                            const auto p = static_cast<std::uint16_t>(std::stoi(port));
                                            test::WsClient ws(p, test::exchangeSecret(p, address),
                                                              "http://127.0.0.1:" + port);
                                            auto reply = ws.call({{"id", 1}, {"kind", "invoke"}, {"command", "get_state"}});
                                            app.exit(reply && (*reply)["value"]["from"] == "first" ? 7 : 3);
                                          }).detach();
                                        }});
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ((*built)->run(), 7);
  EXPECT_FALSE(secondKept);
  EXPECT_TRUE(second->calls().empty());
}

}  // namespace
}  // namespace tesmarind
