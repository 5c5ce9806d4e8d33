// Window geometry on the desk: sizing that changes nothing, full-screen
// mode, keeping windows on the monitors, centring, placing, zoom, size
// limits and the resize and move notifications.
#include <gtest/gtest.h>

#include <vector>

#include "ormund/windows/desktop/CDesktop.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "platform/ui/mdi.h"
#include "platform/ui/monitors.h"
#include "platform/ui/windows.h"
#include "window_fixture.h"

namespace window_geometry_test {

using namespace Ormund;
using windowtest::kSizableDocument;
using windowtest::WindowFixture;

// Both rectangles are left, top, right, bottom in desktop coordinates. The work area can be
// smaller than the monitor: {0, 0, 1920, 1080} with work {0, 0, 1920, 1040} reserves the lowest 40
// pixels.
platform::MonitorInfo Monitor(platform::Rect monitor, platform::Rect work) {
  platform::MonitorInfo m;
  m.monitor = monitor;
  m.work = work;
  return m;
}

// Logs the resize and move notifications its own handlers get.
class LoggingWindow : public CWindow {
 public:
  explicit LoggingWindow(CExecutable* parent)
      : CWindow(parent, kWin_Document, kSizableDocument, CWindowState(), CObjID(), false) {}
  // Answers true without going on to CWindow::DoValue, so the base handler sees neither kind. A
  // resize notification with value 6 is logged as "r6", a move with value 6 as "m6".
  bool DoValue(CValueMessage* message) override {
    const char kind = message->GetKind() == FrameworkIDs().fWindowResize ? 'r'
                      : message->GetKind() == FrameworkIDs().fWindowMove ? 'm'
                                                                         : '?';
    log.push_back(std::string(1, kind) + std::to_string(message->GetValue()));
    return true;
  }
  std::vector<std::string> log;
};

class Geometry : public WindowFixture {
 protected:
  // The window belongs to the fixture's list, so the reference holds until DeleteWindows runs.
  CWindow& Shown(int32_t style = kWin_Document, uint32_t features = kSizableDocument) {
    CWindow& w = Make(style, features);
    w.Open();
    return w;
  }
};

TEST_F(Geometry, EmptyChangesChangeNothing) {
  CWindow& w = Shown();
  w.SetClientRect(CRect(100, 100, 400, 300));
  const CRect before = w.GetClientRectInParent();
  // Neither a size with a zero or negative side nor an all-zero inset or growth may touch the
  // rectangle; the four calls are checked together against the copy taken before them.
  w.SetSize(0, 100);
  w.SetSize(100, -1);
  w.InsetBy(0, 0, 0, 0);
  w.GrowBy(0, 0);
  EXPECT_EQ(w.GetClientRectInParent(), before);
  w.SetSize(50, 60);
  EXPECT_EQ(w.GetClientRectInParent(), CRect(100, 100, 150, 160));
  w.GrowBy(10, 20);
  EXPECT_EQ(w.GetClientRectInParent(), CRect(100, 100, 160, 180));
  // Each argument is added to its own edge in the order left, top, right, bottom: 100-5, 100+5,
  // 160+5 and 180-5 give 95, 105, 165, 175, which is 70 by 70.
  w.InsetBy(-5, 5, 5, -5);
  EXPECT_EQ(w.GetClientRectInParent(), CRect(95, 105, 165, 175));
  EXPECT_EQ(w.CView::GetBounds(), CRect(0, 0, 70, 70));
  w.MoveClientTo(CPoint(10, 40));
  EXPECT_EQ(w.GetClientRectInParent(), CRect(10, 40, 80, 110));
  w.MoveBy(CPoint(5, 5));
  EXPECT_EQ(w.GetClientOrigin(), CPoint(15, 45));
  w.MoveFrameTo(CPoint(0, 0));
  // The 70 by 70 client area plus the frame insets: 70+8+8 = 86 wide and 70+30+8 = 108 high.
  EXPECT_EQ(w.GetFrameRect(), CRect(0, 0, 86, 108));
  w.SetFrameRect(CRect(10, 10, 210, 110));
  // Setting the frame works the other way round: the insets come off, so the client area is 10+8,
  // 10+30, 210-8, 110-8.
  EXPECT_EQ(w.GetClientRectInParent(), CRect(18, 40, 202, 102));
}

TEST_F(Geometry, LeavingFullScreenRestoresTheExactRectangle) {
  CWindow& w = Shown();
  const CRect saved(123, 145, 678, 432);
  w.SetClientRect(saved);
  CDesktop* desktop = CDesktop::Instance(true);
  w.EnterFullScreen(true);
  EXPECT_TRUE(w.IsFullScreen());
  // Full screen covers the whole monitor with the client area, not just the work area, which on
  // the default desk is 1040 high.
  EXPECT_EQ(w.GetClientRectInParent(), CRect(0, 0, 1920, 1080));
  EXPECT_TRUE(desktop->IsFullScreen());
  EXPECT_TRUE(w.GetWindowFlags() & kWindowFullScreenHoldsBars);
  // Hiding saves the full-screen state with the rectangle to return to.
  w.Hide();
  EXPECT_EQ(w.GetWindowState().GetState(), kWinState_FullScreen);
  EXPECT_EQ(w.GetWindowState().GetUserRect(), saved);
  EXPECT_FALSE(w.IsFullScreen());
  EXPECT_EQ(w.GetClientRectInParent(), saved);
  EXPECT_FALSE(desktop->IsFullScreen());
  // Hide left kWinState_FullScreen in the saved state, so a fresh state overwrites it before the
  // window is shown again for the toggles.
  w.SetWindowState(CWindowState());
  w.Show();
  // The first call enters full screen and the second leaves it, so the pair must end at the
  // rectangle the window had before.
  w.ToggleFullScreen(false);
  w.ToggleFullScreen(false);
  EXPECT_EQ(w.GetClientRectInParent(), saved);
  EXPECT_FALSE(desktop->IsFullScreen());
}

TEST_F(Geometry, FullScreenOnASecondMonitorLeavesTheDesktopAlone) {
  platform::SetMonitors({Monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}),
                         Monitor({1920, 0, 3200, 1024}, {1920, 0, 3200, 1024})});
  CWindow& w = Shown();
  w.SetClientRect(CRect(2000, 100, 2400, 400));
  w.EnterFullScreen(true);
  // The client rectangle lies wholly on the second monitor, between x 1920 and 3200, so that
  // monitor is the one filled. The desktop's own full-screen flag stays clear, unlike in the test
  // above.
  EXPECT_EQ(w.GetClientRectInParent(), CRect(1920, 0, 3200, 1024));
  EXPECT_FALSE(CDesktop::Instance(true)->IsFullScreen());
  w.LeaveFullScreen();
  EXPECT_EQ(w.GetClientRectInParent(), CRect(2000, 100, 2400, 400));
}

TEST_F(Geometry, MDIDocumentsDoNotGoFullScreen) {
  CWindow& frame = Shown(kWin_MDIFrame, kSizableDocument);
  platform::ClientCreateStruct ccs;
  // The MDI client must exist as a child of the frame before the document opens, because the
  // document is expected to take it, and not the frame, as its parent handle.
  const platform::WindowHandle client = platform::CreateWindowExW(
      0, platform::kMdiClientClass, u"", platform::kWsChild | platform::kWsVisible, 0, 0, 800, 600,
      frame.GetHandle(), 0, nullptr, &ccs);
  ASSERT_TRUE(client);
  CWindow& document = Make(kWin_MDIDocument, kSizableDocument,
                           CWindowState(kMonitor_Main, CPoint(200, 100), CPoint(10, 20)), &frame);
  document.Open();
  ASSERT_TRUE(document.IsRealized());
  EXPECT_TRUE(document.IsMDIDocument());
  EXPECT_EQ(document.GetParentHandle(), client);
  EXPECT_EQ(platform::GetParent(document.GetHandle()), client);
  const CRect before = document.GetClientRectInParent();
  EXPECT_EQ(before.GetSize(), CPoint(200, 100));
  EXPECT_EQ(document.GetFrameRectInParent().left, 12);
  // The request is ignored without an error: both the flag and the rectangle stay as they were.
  document.EnterFullScreen(true);
  EXPECT_FALSE(document.IsFullScreen());
  EXPECT_EQ(document.GetClientRectInParent(), before);
  document.Close();
  // IsWindow is asked first, so either outcome passes: the client is gone, or it is still there
  // and has no child left.
  EXPECT_FALSE(platform::IsWindow(client) && platform::GetWindow(client, platform::kGwChild));
}

TEST_F(Geometry, WindowsPartlyOffTheMonitorsMoveOntoTheOneTheyOverlapMost) {
  CWindow& w = Shown();
  w.SetFrameRect(CRect(1800, 100, 2100, 400));
  w.ConstrainToDesktop(false);
  // The frame reaches 180 pixels past the right edge at 1920, so it moves left by 180 and keeps
  // its 300 by 300 size.
  EXPECT_EQ(w.GetFrameRect(), CRect(1620, 100, 1920, 400));
  w.SetFrameRect(CRect(-100, -100, 2100, 1300));
  w.ConstrainToDesktop(false);  // too big: lined up with the left and top
  EXPECT_EQ(w.GetFrameRect(), CRect(0, 0, 2200, 1400));
  // With true the window may also shrink: 2200 by 1400 is cut to the 1920 by 1040 work area, where
  // false only moved it.
  w.ConstrainToDesktop(true);
  EXPECT_EQ(w.GetFrameRect(), CRect(0, 0, 1920, 1040));
  // Inside already: nothing moves.
  w.SetFrameRect(CRect(10, 10, 300, 300));
  w.ConstrainToDesktop(true);
  EXPECT_EQ(w.GetFrameRect(), CRect(10, 10, 300, 300));
}

TEST_F(Geometry, CenteringUsesTheMainMonitorWithoutItsCorner) {
  // The task bar on top: the work area starts 40 pixels down.
  platform::SetMonitors({Monitor({0, 0, 1920, 1080}, {0, 40, 1920, 1080}),
                         Monitor({1920, 0, 3840, 1080}, {1920, 0, 3840, 1080})});
  CWindow& w = Shown();
  w.SetClientRect(CRect(2500, 300, 2900, 600));  // frame 416 x 338 on the second
  w.Center(1);
  // Centred by the size of the main work area alone: (1920-416)/2 = 752 and (1040-338)/2 = 351.
  // The work area's top of 40 is not added.
  EXPECT_EQ(w.GetFrameRect(), CRect(752, 351, 1168, 689));
  w.Center(3);  // unknown modes do nothing
  EXPECT_EQ(w.GetFrameRect(), CRect(752, 351, 1168, 689));
  // PlaceAt does count from the work area's corner. The fractions share out the free space: 0.5 of
  // 1920-416 is 752, and 0.0 puts the top at 40.
  w.PlaceAt(0.5, 0.0);
  EXPECT_EQ(w.GetFrameRect(), CRect(752, 40, 1168, 378));
  w.PlaceAt(1.0, 1.0);
  // All the free space lies before the window: 1920-416 = 1504 and 40+(1040-338) = 742, so it ends
  // in the lower right corner.
  EXPECT_EQ(w.GetFrameRect(), CRect(1504, 742, 1920, 1080));
}

TEST_F(Geometry, CenteringOnTheOwnerWindow) {
  CWindow& owner = Shown();
  owner.SetFrameRect(CRect(100, 100, 700, 500));
  CWindow& dialog = Make(kWin_Dialog, kWin_CanMove, CWindowState(), &owner);
  dialog.Realize();
  dialog.SetFrameRect(CRect(0, 0, 200, 100));
  dialog.Center(2);
  // The owner's frame has its middle at (400, 300); half of 200 by 100 taken off gives the corner
  // (300, 250).
  EXPECT_EQ(dialog.GetFrameRect(), CRect(300, 250, 500, 350));
}

TEST_F(Geometry, ZoomRectangleAndSizeLimits) {
  CWindow& w = Shown();
  w.SetClientRect(CRect(100, 100, 300, 200));
  CRect zoom;
  // The result tells whether the window already has the zoom rectangle. It is false here and true
  // once the client area is set to that rectangle, and zoom is filled in either way.
  EXPECT_FALSE(w.ComputeZoomRect(zoom));
  // The work area less 2 pixels each side and the frame.
  EXPECT_EQ(zoom, CRect(10, 32, 1910, 1030));
  w.SetClientRect(zoom);
  EXPECT_TRUE(w.ComputeZoomRect(zoom));
  w.SetClientRect(CRect(100, 100, 105, 300));
  w.EnforceSizeLimits();
  // The 5 pixel width grows to the minimum of 16 to the right, with the left edge kept. The height
  // of 200 is within the limits and stays.
  EXPECT_EQ(w.GetClientRectInParent(), CRect(100, 100, 116, 300));
}

TEST_F(Geometry, ResizeAndMoveNotificationsOnTransitionsOnly) {
  LoggingWindow& w = MakeOwn<LoggingWindow>(&App());
  w.Open();
  w.SetResizing(false);
  // Covers opening too: neither Open nor clearing a flag that is already clear may notify.
  EXPECT_TRUE(w.log.empty());
  w.SetResizing(true);
  w.SetResizing(true);
  EXPECT_TRUE(w.IsResizing());
  w.NotifyResizeStep();
  w.SetResizing(false);
  w.SetMoving(true);
  w.SetMoving(false);
  w.SetMoving(false);
  // The second SetResizing(true) and the second SetMoving(false) add nothing. Beginning sends 6,
  // the step 7, and ending sends 8 followed by 2.
  EXPECT_EQ(w.log, (std::vector<std::string>{"r6", "r7", "r8", "r2", "m6", "m8", "m2"}));
}

TEST_F(Geometry, MaximiseMinimiseAndRestore) {
  CWindow& w = Shown(kWin_Document, kSizableDocument | kWin_CanZoom | kWin_CanCollapse);
  w.SetClientRect(CRect(100, 100, 400, 300));
  w.Maximize();
  EXPECT_TRUE(platform::IsZoomed(w.GetHandle()));
  w.ShowNormal();
  EXPECT_FALSE(platform::IsZoomed(w.GetHandle()));
  // Checked after maximising and again after minimising, since ShowNormal has to bring back the
  // same client rectangle from both states.
  EXPECT_EQ(w.GetClientRectInParent(), CRect(100, 100, 400, 300));
  w.Minimize();
  EXPECT_TRUE(platform::IsIconic(w.GetHandle()));
  w.ShowNormal();
  EXPECT_EQ(w.GetClientRectInParent(), CRect(100, 100, 400, 300));
}

}  // namespace window_geometry_test
