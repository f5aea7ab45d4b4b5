/*
 * Checks the ownership rules of the handle wrappers on real Windows objects. The tests keep the
 * raw handle value beside its owner and ask the system through isOpen whether it still lives,
 * which shows when a close took place.
 */
#include "common/handles_win.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace tesmarind {
namespace {

bool isOpen(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != FALSE;
}

HANDLE newEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

TEST(UniqueHandle, ClosesOnceAndMovesOwnership) {
  HANDLE raw = newEvent();
  // Proves the event was created, so that a later false means closed and not never opened.
  ASSERT_TRUE(isOpen(raw));
  {
    UniqueHandle first(raw);
    UniqueHandle second(std::move(first));
    EXPECT_FALSE(first);  // a moved-from owner is empty
    EXPECT_EQ(second.get(), raw);
    UniqueHandle third;
    third = std::move(second);
    // Two moves have closed nothing; the end of this scope lets the last owner close the event.
    EXPECT_TRUE(isOpen(raw));
  }
  EXPECT_FALSE(isOpen(raw));
}

TEST(UniqueHandle, ResetPutAndReleaseFreeWhatIsHeldFirst) {
  HANDLE a = newEvent();
  HANDLE b = newEvent();
  UniqueHandle owner(a);
  owner.reset(b);
  // Replacing the held handle closes the old one at once, not when the owner dies.
  EXPECT_FALSE(isOpen(a));
  *owner.put() = newEvent();  // as an out-parameter call would
  EXPECT_FALSE(isOpen(b));
  // After release the owner no longer closes the handle, so the test has to.
  HANDLE kept = owner.release();
  EXPECT_FALSE(owner);
  EXPECT_TRUE(isOpen(kept));
  CloseHandle(kept);
}

TEST(UniqueHandle, BothNoHandleValuesAreEmpty) {
  // CreateFileW fails with INVALID_HANDLE_VALUE, OpenProcess with null: neither is closed.
  const UniqueHandle failedOpen(
      CreateFileW(L"Z:\\no\\such\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(failedOpen);
  EXPECT_FALSE(UniqueHandle(nullptr));
  EXPECT_FALSE(UniqueFind(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(UniqueSocket());
}

TEST(AttributeList, IsReadyForOneAttribute) {
  const AttributeList list(1);
  ASSERT_TRUE(list);
  HANDLE parent = GetCurrentProcess();
  // Storing a real attribute shows that the list is initialised and has room for it.
  EXPECT_TRUE(UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &parent, sizeof parent,
                                        nullptr, nullptr));
}

}  // namespace
}  // namespace tesmarind
