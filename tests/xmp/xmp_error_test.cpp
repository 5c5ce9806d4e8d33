/*
 * Checks three basic services: errors thrown with a number and message, the toolkit lock with its
 * depth counter, and the single notification callback. The lock and the registered callback are
 * state that outlives a test, so the lock tests must end at depth 0 and the XMPNotify fixture
 * unregisters both before and after a test. Whether the lock is really held is asked from a second
 * thread, and notifications are observed through the record that Glue fills.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "xmp/XMP_Error.h"
#include "xmp/XMP_Lock.h"
#include "xmp/XMP_Notify.h"

namespace xmp_error_test {

TEST(XMPError, CarriesIdAndConstantMessage) {
  try {
    XMP_Throw(kXMPError_BadPath, "Empty XPath");
    FAIL() << "no throw";
  } catch (const XMP_Error& e) {
    // The number is written out instead of the constant, so a change to the constant's value is
    // noticed here.
    EXPECT_EQ(e.GetID(), 102);
    EXPECT_STREQ(e.GetErrMsg(), "Empty XPath");
  }
  // An error without message is still a valid error.
  XMP_Error bare(kXMPError_Internal, nullptr);
  EXPECT_EQ(bare.id, 9);
  EXPECT_EQ(bare.message, nullptr);
}

TEST(XMPError, EnforceNamesConditionFileAndLine) {
  const int limit = 3;
  try {
    XMP_Enforce(limit > 5);
    FAIL() << "no throw";
  } catch (const XMP_Error& e) {
    EXPECT_EQ(e.id, kXMPError_CheckFailed);
    const std::string message = e.message;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(message.rfind("XMP_Enforce failed", 0), 0u) << message;
    EXPECT_NE(message.find("limit > 5"), std::string::npos) << message;
    EXPECT_NE(message.find("xmp_error_test.cpp"), std::string::npos) << message;
    EXPECT_NE(message.find("line"), std::string::npos) << message;
  }
  EXPECT_NO_THROW(XMP_Enforce(limit < 5));
}

// The lock is reentrant, so a try from the holding thread would not show whether others are shut
// out; a second thread is needed. It gives back what it took, and join() comes before taken is
// read, so the two threads do not race on it.
bool OtherThreadCanTakeLock() {
  bool taken = false;
  std::thread other([&] {
    taken = XMP_TryEnterToolkitLock();
    if (taken) XMP_ExitToolkitLock();
  });
  other.join();
  return taken;
}

TEST(XMPLock, IsReentrantAndExcludesOtherThreads) {
  ASSERT_EQ(XMP_ToolkitLockDepth(), 0);
  XMP_EnterToolkitLock();
  XMP_EnterToolkitLock();
  EXPECT_EQ(XMP_ToolkitLockDepth(), 2);
  EXPECT_FALSE(OtherThreadCanTakeLock());
  XMP_ExitToolkitLock();
  // One exit after two entries leaves the depth at 1, and the lock still excludes other threads.
  EXPECT_FALSE(OtherThreadCanTakeLock());
  XMP_ExitToolkitLock();
  EXPECT_EQ(XMP_ToolkitLockDepth(), 0);
  EXPECT_TRUE(OtherThreadCanTakeLock());
}

TEST(XMPLock, HolderReleasesUnlessKept) {
  {
    XMP_AutoLock hold;
    EXPECT_EQ(XMP_ToolkitLockDepth(), 1);
  }
  EXPECT_EQ(XMP_ToolkitLockDepth(), 0);

  // Released during unwinding too.
  try {
    XMP_AutoLock hold;
    XMP_Throw(kXMPError_BadArgument, "x");
  } catch (const XMP_Error&) {
  }
  EXPECT_EQ(XMP_ToolkitLockDepth(), 0);

  {
    XMP_AutoLock hold;
    // After KeepLock the destructor leaves the lock held, so an explicit exit must balance it.
    // Without that exit, a later test that expects depth 0 would fail.
    hold.KeepLock();
  }
  EXPECT_EQ(XMP_ToolkitLockDepth(), 1);
  EXPECT_FALSE(OtherThreadCanTakeLock());
  XMP_ExitToolkitLock();  // the release entry ends the kept hold
  EXPECT_EQ(XMP_ToolkitLockDepth(), 0);
  EXPECT_TRUE(OtherThreadCanTakeLock());
}

// ---------------------------------------------------------------------------

struct Received {
  std::string message;
  void* refCon = nullptr;
  int calls = 0;
  XMP_NotifyProc via = nullptr;
};
// Holds what the last notification delivered; calls tells whether one arrived at all.
Received gReceived;

void ClientA(void*, XMP_StringPtr) {}
void ClientB(void*, XMP_StringPtr) {}

// Records the client routine without calling it. ClientA and ClientB can therefore be empty: they
// serve as distinct addresses to compare with via.
void Glue(XMP_NotifyProc proc, void* refCon, XMP_StringPtr message) {
  gReceived.message = message;
  gReceived.refCon = refCon;
  gReceived.via = proc;
  ++gReceived.calls;
}

class XMPNotify : public ::testing::Test {
 protected:
  void SetUp() override {
    // Null removes whichever routine is registered. It is needed because a leftover registration
    // would make the next RegisterNotify have no effect.
    UnregisterNotify(nullptr);
    gReceived = Received{};
  }
  void TearDown() override { UnregisterNotify(nullptr); }
};

TEST_F(XMPNotify, SecondRegistrationIsIgnored) {
  int refA = 0, refB = 0;
  RegisterNotify(Glue, ClientA, &refA);
  RegisterNotify(Glue, ClientB, &refB);
  SendNotification("first");
  EXPECT_EQ(gReceived.calls, 1);
  EXPECT_EQ(gReceived.message, "first");
  EXPECT_EQ(gReceived.via, &ClientA);
  EXPECT_EQ(gReceived.refCon, &refA);
}

TEST_F(XMPNotify, UnregisterOnlyForTheRegisteredRoutineOrNull) {
  RegisterNotify(Glue, ClientA, nullptr);
  // Naming a routine that is not the registered one changes nothing and raises no error.
  UnregisterNotify(ClientB);
  SendNotification("still there");
  EXPECT_EQ(gReceived.calls, 1);

  UnregisterNotify(ClientA);
  SendNotification("gone");
  EXPECT_EQ(gReceived.calls, 1);

  RegisterNotify(Glue, ClientB, nullptr);
  UnregisterNotify(nullptr);
  SendNotification("gone again");
  EXPECT_EQ(gReceived.calls, 1);
}

TEST_F(XMPNotify, NullClientRoutineIsRefused) {
  try {
    RegisterNotify(Glue, nullptr, nullptr);
    FAIL() << "no throw";
  } catch (const XMP_Error& e) {
    EXPECT_EQ(e.id, kXMPError_BadArgument);
    EXPECT_STREQ(e.message, "Null client notify routine");
  }
  // The refused call must not have stored Glue either, or this message would be counted.
  SendNotification("nobody listens");
  EXPECT_EQ(gReceived.calls, 0);
}

}  // namespace xmp_error_test
