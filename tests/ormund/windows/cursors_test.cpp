// The cursor singletons: one object per id, the standard cursors they
// show, ids without a cursor, and the wait cursor's frame counter.
#include <gtest/gtest.h>

#include "ormund/core/CException.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/windows/cursors/CCursor.h"
#include "platform/ui/cursors.h"
#include "resources/ProgramResources.h"
#include "tests/self_run.h"

namespace cursors_test {

using namespace Ormund;

// Checks the cursor objects by id and by named getter, against what the platform reports as the
// current cursor. Ids outside the table answer null, whereas an id inside it that has no cursor
// throws when asked for. Program cursors need the resource module to be set before they load, and
// a last test runs the other cursor tests in a process of their own to see it exit properly.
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
  // 24999 and 25072 lie just outside the table at either end.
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
  // The second attempt shows that a failed load isn't kept as if it had succeeded.
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_THROW(GetSystemCursor25067(), CSystemError) << attempt;
}

TEST(Cursors, TheWaitCursorCountsFramesButShowsOnePicture) {
  CWaitCursor wait;
  EXPECT_EQ(wait.GetCounter(), 7);
  // Nine calls take the counter from 7 to 0, which fits eight frames: the first wraps to 0 and the
  // other eight go round once.
  for (int i = 0; i < 9; ++i) {
    // Showing the arrow in between means that each Set has to bring the wait cursor back itself.
    GetArrowCursor()->Set();
    wait.Set();
    EXPECT_EQ(ShownCursorID(), platform::kIdcWait) << i;
  }
  EXPECT_EQ(wait.GetCounter(), 0);
  wait.Set();
  // Reset goes to 0, not to the 7 of a new cursor.
  wait.Reset();
  EXPECT_EQ(wait.GetCounter(), 0);
  EXPECT_EQ(GetWaitCursor(), GetWaitCursor());
}

TEST(Cursors, ResourceCursorsCarryTheirHotspots) {
  // Has to come before the lookups below, which load their pictures from this module.
  SetResourceModule(&ProgramResources());
  struct Case {
    uint32_t id;
    int32_t x, y;
  };
  const Case cases[] = {
      {25001, 9, 9},   {25003, 15, 18}, {25005, 16, 16}, {25006, 16, 17}, {25007, 9, 6},
      {25011, 1, 15},  {25021, 15, 15}, {25038, 16, 16}, {25045, 16, 16}, {25046, 9, 9},
      {25052, 16, 14}, {25053, 14, 15}, {25054, 9, 22},  {25055, 11, 9},  {25056, 16, 13},
      {25059, 18, 15}, {25060, 13, 14}, {25063, 18, 17}, {25064, 9, 21},  {25066, 15, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CSystemCursor* cursor = GetSystemCursor(c.id);
    ASSERT_NE(cursor, nullptr);
    platform::CursorDetails details;
    ASSERT_TRUE(platform::GetCursorDetails(cursor->GetHandle(), &details));
    EXPECT_EQ(details.hotspot.x, c.x);
    EXPECT_EQ(details.hotspot.y, c.y);
    EXPECT_EQ(details.width, 32);
    EXPECT_EQ(details.height, 32);
  }
  // Every id of the program's own has a picture.
  for (uint32_t id = 25000; id <= 25066; ++id) EXPECT_NO_THROW(GetSystemCursor(id)) << id;
}

// The cursors are made before anything else of the window layer there, and
// released at exit after the handle table would otherwise be gone.
TEST(CursorsAtExit, AProcessThatMadeOnlyCursorsEndsCleanly) {
  // The filter asks for the suite named exactly Cursors, so CursorsAtExit isn't run in the child
  // and doesn't start further processes.
  EXPECT_EQ(twtest::RunSelf("Cursors.*", {}), 0);
}

}  // namespace cursors_test
