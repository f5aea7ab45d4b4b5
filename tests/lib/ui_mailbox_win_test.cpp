#include "lib/ui_mailbox_win.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tesmarind {
namespace {

constexpr UINT wake = WM_APP + 1;

// A message-only window on this thread that counts its wake-ups.
struct Receiver {
  Receiver() { hwnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }
  ~Receiver() { DestroyWindow(hwnd); }
  int wakeUps() const {
    int n = 0;
    MSG msg;
    while (PeekMessageW(&msg, hwnd, wake, wake, PM_REMOVE)) ++n;
    return n;
  }
  HWND hwnd;
};

std::vector<std::string> takeAll(UiMailbox& mailbox) {
  std::vector<std::string> out;
  std::string message;
  while (mailbox.take(message)) out.push_back(message);
  return out;
}

TEST(UiMailbox, AnOlderDocumentsAnswersAndEventsNeverReachTheNextOne) {
  Receiver receiver;
  ASSERT_NE(receiver.hwnd, nullptr);
  auto mailbox = std::make_shared<UiMailbox>(wake);
  mailbox->attach(receiver.hwnd);
  auto first = mailbox->newDocument();
  first->send("first:1");
  first->send("first:2");
  EXPECT_EQ(receiver.wakeUps(), 2);
  EXPECT_EQ(takeAll(*mailbox), (std::vector<std::string>{"first:1", "first:2"}));

  first->send("first:queued");  // still waiting when the next document commits
  auto second = mailbox->newDocument();
  // A late answer from another thread, for the document that is gone.
  std::thread([&] { first->send("first:late"); }).join();
  second->send("second:1");
  EXPECT_EQ(takeAll(*mailbox), (std::vector<std::string>{"second:1"}));

  // Once the window is gone nothing is kept; an outbox outliving the mailbox drops too.
  mailbox->detach();
  second->send("second:after");
  EXPECT_TRUE(takeAll(*mailbox).empty());
  mailbox.reset();
  second->send("second:orphan");
}

}  // namespace
}  // namespace tesmarind
