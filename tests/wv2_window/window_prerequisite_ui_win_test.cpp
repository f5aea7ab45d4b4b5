#include "wv2_window/window_prerequisite_ui_win.hpp"

#include <gtest/gtest.h>

#include "doubles/refusing_threads.hpp"
#include "support/prereq_assets_win.hpp"

namespace tesmarind {
namespace {

// No worker thread for the bootstrapper attempt: the attempt is not run and
// the flow hears "not run" (its failure screen follows), instead of the
// process ending.
TEST(WindowPrerequisiteUi, NoWorkerThreadMeansTheAttemptDidNotRun) {
  auto asked = std::make_shared<std::atomic<int>>();
  WindowPrerequisiteUi ui(UiLanguage::English, test::prereqAssets().view(), test::refusingThreads(asked));
  bool ran = false;
  const BootstrapperResult result = ui.attemptWithWindow([&] {
    ran = true;
    return BootstrapperResult{BootstrapperEnded{0}};
  });
  EXPECT_EQ(result, BootstrapperResult{BootstrapperNotRun{}});
  EXPECT_FALSE(ran);
  EXPECT_EQ(asked->load(), 1);
  ui.destroyWindow();
}

}  // namespace
}  // namespace tesmarind
