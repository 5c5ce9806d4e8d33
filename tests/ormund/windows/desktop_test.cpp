// The desktop service on the desk's monitors: the monitor list, which
// monitor a rectangle belongs to, the counted states, and the desktop port
// drawing onto the screen.
#include <gtest/gtest.h>

#include "ormund/core/CFileDialogHost.h"
#include "ormund/core/CService.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/windows/desktop/CDesktop.h"
#include "ormund/windows/desktop/CDesktopPort.h"
#include "ormund/windows/window/CWindowState.h"
#include "platform/ui/monitors.h"
#include "platform/ui/testing/desk.h"
#include "window_fixture.h"

namespace desktop_test {

using namespace Ormund;
using windowtest::WindowFixture;

// Checks the shared desktop object in two settings: on a bare test desk, and inside a running
// application whose menu updates and suspension can be watched. The monitor tests lay out a desk,
// let the desktop read it and compare which entry a rectangle is given. The counting tests walk
// through begin and end calls and look for a change of state at the first and the last one.
// Drawing is checked by reading pixels back from the desk's screen after the port is gone.
class DesktopOnDesk : public ::testing::Test {
 protected:
  // The destructor's body runs before the members are destroyed, so the services shut down while
  // the desk still exists.
  ~DesktopOnDesk() override { ShutDownServices(); }
  platform::testing::TestDesk desk;
};

// The work area equals the whole monitor, so layouts built from this have no task bar strip.
platform::MonitorInfo Monitor(int32_t l, int32_t t, int32_t r, int32_t b) {
  platform::MonitorInfo m;
  m.monitor = platform::Rect{l, t, r, b};
  m.work = m.monitor;
  return m;
}

TEST_F(DesktopOnDesk, OneMonitorIsMainAndTakesEveryRectangle) {
  CDesktop* desktop = CDesktop::Instance(true);
  ASSERT_EQ(desktop->CountMonitors(), 1);
  const CMonitorInfo* main = desktop->GetMonitor(0);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->IsMain());
  EXPECT_EQ(main->fMonitor, CRect(0, 0, 1920, 1080));
  EXPECT_EQ(main->fWork, CRect(0, 0, 1920, 1040));
  EXPECT_EQ(main->fUsable, main->fWork);
  EXPECT_TRUE(main->fFlags & kMonitorColor);
  // This rectangle lies on no monitor. The three lookups still answer the main one, so it takes
  // CountMonitorsTouching, which answers 0, to tell that nothing is touched.
  EXPECT_EQ(desktop->GetMonitorMostOverlapping(CRect(5000, 5000, 5100, 5100)), main);
  EXPECT_EQ(desktop->GetLargestMonitorTouching(CRect(-500, -500, -400, -400)), main);
  EXPECT_EQ(desktop->GetDeepestMonitorTouching(CRect(5000, 5000, 5100, 5100)), main);
  EXPECT_EQ(desktop->CountMonitorsTouching(CRect(5000, 5000, 5100, 5100)), 0);
  EXPECT_EQ(desktop->GetMonitor(1), nullptr);
  for (int32_t kind = kMonitor_Main; kind <= kMonitor_Thin; ++kind)
    EXPECT_EQ(desktop->GetDefaultMonitor(kind), main);
}

TEST_F(DesktopOnDesk, EqualOverlapsGoToTheMainMonitorThenTheEarlierOne) {
  // Main on the left, two others stacked to its right.
  platform::SetMonitors(
      {Monitor(0, 0, 1000, 1000), Monitor(1000, 0, 2000, 1000), Monitor(1000, 1000, 2000, 2000)});
  CDesktop* desktop = CDesktop::Instance(true);
  // The monitors were replaced through the platform, so the list is read again before entries are
  // fetched from it.
  desktop->Refresh();
  ASSERT_EQ(desktop->CountMonitors(), 3);
  const CMonitorInfo* main = desktop->GetMainMonitor();
  const CMonitorInfo* right = desktop->GetMonitor(1);
  const CMonitorInfo* below = desktop->GetMonitor(2);
  EXPECT_EQ(main, desktop->GetMonitor(0));
  // 100 by 100 pixels lie on each side of x = 1000, a tie of 10000 to 10000 that the main monitor
  // wins.
  EXPECT_EQ(desktop->GetMonitorMostOverlapping(CRect(900, 0, 1100, 100)), main);
  // Again 10000 pixels each, split at y = 1000, but neither is the main monitor, so the lower
  // index wins. Starting at 950 instead leaves 5000 against 10000, and the larger share decides.
  EXPECT_EQ(desktop->GetMonitorMostOverlapping(CRect(1500, 900, 1600, 1100)), right);
  EXPECT_EQ(desktop->GetMonitorMostOverlapping(CRect(1500, 950, 1600, 1100)), below);
  EXPECT_EQ(desktop->CountMonitorsTouching(CRect(900, 900, 1100, 1100)), 3);
  CRect bounds;
  desktop->GetMonitorBounds(bounds);
  EXPECT_EQ(bounds, CRect(0, 0, 2000, 2000));
  CRegion region;
  desktop->GetMonitorRegion(region);
  // The bounds enclose the lower left quarter, where there is no monitor; the region leaves it
  // out.
  EXPECT_FALSE(region.ContainsPoint(CPoint(500, 1500)));
  EXPECT_TRUE(region.ContainsPoint(CPoint(1500, 1500)));
}

TEST_F(DesktopOnDesk, CountsActOnlyOnTheirTransitions) {
  CDesktop* desktop = CDesktop::Instance(true);
  desktop->EndModal();  // at 0: nothing
  EXPECT_EQ(desktop->GetModalCount(), 0);
  desktop->BeginHold();
  desktop->BeginHold();
  EXPECT_TRUE(desktop->IsHeld());
  EXPECT_EQ(desktop->GetModalCount(), 1);  // the first hold only
  // The hold count goes from 2 to 1, and the modal state that the first hold began lasts until the
  // last one ends. The third EndHold finds 0 and changes nothing.
  desktop->EndHold();
  EXPECT_TRUE(desktop->IsModal());
  desktop->EndHold();
  desktop->EndHold();
  EXPECT_FALSE(desktop->IsModal());
  EXPECT_FALSE(desktop->IsHeld());

  desktop->BeginFullScreen(false);
  EXPECT_TRUE(desktop->AreBarsHidden());
  EXPECT_FALSE(desktop->GetHoldBars());
  desktop->BeginFullScreen(true);  // not the first: the value stays
  EXPECT_FALSE(desktop->GetHoldBars());
  // Losing activity brings the bars back without touching the full-screen count, so they hide
  // again on return.
  desktop->SetApplicationActive(false);
  EXPECT_FALSE(desktop->AreBarsHidden());
  desktop->SetApplicationActive(true);
  EXPECT_TRUE(desktop->AreBarsHidden());
  // Two begins were counted, so one end leaves 1 and the bars stay hidden.
  desktop->EndFullScreen();
  EXPECT_TRUE(desktop->AreBarsHidden());
  desktop->ToggleFullScreen(true);  // ends the last one
  EXPECT_FALSE(desktop->IsFullScreen());
  EXPECT_FALSE(desktop->AreBarsHidden());
}

TEST_F(DesktopOnDesk, PortPixelsLandAtItsBoundsAndOnlyInUsableAreas) {
  CDesktop::Instance(true);
  // Row 1060 is below the work area, which ends at 1040; its colour is noted before anything is
  // drawn.
  const uint32_t before = desk.ScreenPixel(10, 1060);
  {
    // Straddles the bottom of the work area: the task bar below stays.
    CDesktopPort port(CRect(0, 1000, 300, 1080));
    CRect bounds;
    port.GetBounds(bounds);
    EXPECT_EQ(bounds, CRect(0, 0, 300, 80));
    port.PaintRect(CRect(0, 0, 1, 1), CInk(CColor::ConstructFromRGB(255, 0, 0)));
    // On the screen this is (5, 1005) to (300, 1080). Rows from 1040 on are clipped away, so (20,
    // 1020) turns blue and (10, 1060) keeps its colour.
    port.PaintRect(CRect(5, 5, 300, 80), CInk(CColor::ConstructFromRGB(0, 0, 255)));
  }
  EXPECT_EQ(desk.ScreenPixel(0, 1000), 0xFF0000u);
  EXPECT_EQ(desk.ScreenPixel(20, 1020), 0x0000FFu);
  EXPECT_EQ(desk.ScreenPixel(10, 1060), before);
  {
    CDesktopPort port(CRect(200, 100, 400, 300));
    CPoint origin;
    port.GetOrigin(origin);
    EXPECT_EQ(origin, CPoint(0, 0));
    port.SetOrigin(CPoint(-10, -10));  // local (-10, -10) is the bounds' corner
    port.PaintRect(CRect(-10, -10, -9, -9), CInk(CColor::ConstructFromRGB(0, 255, 0)));
    CRegion clip;
    port.GetClip(clip);
    // The clip is told in local coordinates, so it moves along with the origin.
    EXPECT_TRUE(clip.ContainsPoint(CPoint(-10, -10)));
  }
  EXPECT_EQ(desk.ScreenPixel(200, 100), 0x00FF00u);
}

class DesktopInApp : public WindowFixture {};

TEST_F(DesktopInApp, NestedModalStatesUpdateTheMenuBarOnceEachWay) {
  CDesktop* desktop = CDesktop::Instance(true);
  // Updates made while the application started must not count.
  App().menuUpdates = 0;
  desktop->BeginModal();
  desktop->BeginModal();
  EXPECT_EQ(App().menuUpdates, 1);
  desktop->EndModal();
  // From 2 to 1 is no transition; the second update comes with the step from 1 to 0.
  EXPECT_EQ(App().menuUpdates, 1);
  desktop->EndModal();
  EXPECT_EQ(App().menuUpdates, 2);
}

TEST_F(DesktopInApp, ExternalDialogsHoldTheDesktop) {
  CDesktop* desktop = CDesktop::Instance(true);
  // The first hold also enters the modal state, so one external dialog sets both, and ending it
  // clears both.
  GetFileDialogHost().BeginExternalDialog();
  EXPECT_TRUE(desktop->IsHeld());
  EXPECT_TRUE(desktop->IsModal());
  GetFileDialogHost().EndExternalDialog();
  EXPECT_FALSE(desktop->IsModal());
}

TEST_F(DesktopInApp, FollowsTheApplicationsActivity) {
  CDesktop* desktop = CDesktop::Instance(true);
  EXPECT_TRUE(desktop->IsApplicationActive());
  // The desktop is not called here: suspending the application's tree has to reach it.
  App().SuspendTree();
  EXPECT_FALSE(desktop->IsApplicationActive());
  App().ResumeTree(0);
  EXPECT_TRUE(desktop->IsApplicationActive());
}

}  // namespace desktop_test
