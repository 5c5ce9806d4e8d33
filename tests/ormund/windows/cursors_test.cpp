// The cursor singletons: one object per id, the standard cursors they
// show, ids without a cursor, and the wait cursor's frame counter.
#include <gtest/gtest.h>

#include "ormund/core/CException.h"
#include "ormund/windows/cursors/CCursor.h"
#include "platform/ui/cursors.h"

namespace {

using namespace Ormund;

uint32_t ShownCursorID() {
  platform::CursorDetails details;
  if (!platform::GetCursorDetails(platform::GetCursor(), &details)) return 0;
  return details.id;
}

TEST(Cursors, OneObjectPerIdLoadedOnce) {
  CSystemCursor* arrow = GetArrowCursor();
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(GetSystemCursor(25000), arrow);
  platform::CursorHandle handle = arrow->GetHandle();
  EXPECT_EQ(GetArrowCursor()->GetHandle(), handle);
  EXPECT_EQ(GetSystemCursor(24999), nullptr);
  EXPECT_EQ(GetSystemCursor(25072), nullptr);
}

TEST(Cursors, StandardIdsShowTheSystemCursor) {
  struct Case {
    CSystemCursor* (*get)();
    uint32_t system;
  };
  const Case cases[] = {
      {GetArrowCursor, platform::kIdcArrow},         {GetSystemCursor25002, platform::kIdcIBeam},
      {GetSystemCursor25004, platform::kIdcCross},   {GetSystemCursor25012, platform::kIdcWait},
      {GetSystemCursor25016, platform::kIdcSizeAll}, {GetSystemCursor25020, platform::kIdcSizeNESW},
  };
  for (const Case& c : cases) {
    c.get()->Set();
    EXPECT_EQ(ShownCursorID(), c.system);
  }
}

TEST(Cursors, AnIdWithoutACursorThrowsEachTime) {
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_THROW(GetSystemCursor25067(), CSystemError) << attempt;
}

TEST(Cursors, TheWaitCursorCountsFramesButShowsOnePicture) {
  CWaitCursor wait;
  EXPECT_EQ(wait.GetCounter(), 7);
  for (int i = 0; i < 9; ++i) {
    GetArrowCursor()->Set();
    wait.Set();
    EXPECT_EQ(ShownCursorID(), platform::kIdcWait) << i;
  }
  EXPECT_EQ(wait.GetCounter(), 0);
  wait.Set();
  wait.Reset();
  EXPECT_EQ(wait.GetCounter(), 0);
  EXPECT_EQ(GetWaitCursor(), GetWaitCursor());
}

}  // namespace
