// Window ports over real windows of the window layer: bounds are the client
// rectangle, the screen offset is the client area's corner, and the shape
// is the window's region in device coordinates clipped to the client area.
#include <gtest/gtest.h>

#include "ormund/drawing/ports/CWindowPort.h"
#include "platform/ui/window_test_support.h"

namespace {

using namespace Ormund;

// The port of one window, drawing into a memory DC of the client's size.
class TestWindowPort : public CWindowPort {
 public:
  explicit TestWindowPort(platform::WindowHandle window) : window_(window), dib_(64, 64) {}
  platform::DcHandle GetDC() override { return dib_.dc(); }
  platform::WindowHandle GetHWND() override { return window_; }

 private:
  platform::WindowHandle window_;
  twtest::DibDC dib_;
};

class PlatformWindowPortTest : public twtest::DeskTest {};

TEST_F(PlatformWindowPortTest, APlainWindowsShapeIsItsClientRectangle) {
  const platform::WindowHandle window = MakeWindow(30, 40, 200, 150);
  ASSERT_TRUE(window);
  TestWindowPort port(window);
  platform::Rect client;
  ASSERT_TRUE(platform::GetClientRect(window, &client));
  CRect bounds;
  port.GetBounds(bounds);
  EXPECT_EQ(bounds, CRect(0, 0, client.right, client.bottom));
  EXPECT_TRUE(bounds.HasArea());

  CRegion shape(5, 5, 6, 6);
  port.GetWindowShape(shape);
  EXPECT_TRUE(shape.Equals(CRegion(bounds)));

  // The screen offset is the client area's corner.
  platform::Point corner{0, 0};
  ASSERT_TRUE(platform::ClientToScreen(window, &corner));
  EXPECT_EQ(port.GetScreenOffsetPoint(), CPoint(corner.x, corner.y));
  CRect screen;
  port.GetScreenBounds(screen);
  EXPECT_EQ(screen, CRect(corner.x, corner.y, corner.x + client.right, corner.y + client.bottom));

  port.SetOrigin(CPoint(7, -3));
  CRect local;
  port.GetLocalBounds(local);
  EXPECT_EQ(local, CRect(7, -3, 7 + client.right, -3 + client.bottom));
  port.Reset();
  EXPECT_TRUE(platform::DestroyWindow(window));
}

TEST_F(PlatformWindowPortTest, LocalToScreenOffsetIsTheClientCornerLessTheOrigin) {
  // No frame: the client area lies where the window does.
  const platform::WindowHandle window =
      MakeWindow(50, 60, 120, 80, platform::kWsPopup | platform::kWsVisible);
  ASSERT_TRUE(window);
  TestWindowPort port(window);
  port.SetOrigin(CPoint(0, 100));
  EXPECT_EQ(port.GetScreenOffsetPoint(), CPoint(50, 60));
  EXPECT_EQ(port.GetLocalToScreenOffset(), CPoint(50, -40));
  EXPECT_EQ(port.LocalToScreen(CPoint(0, 100)), CPoint(50, 60));
  port.Reset();
  EXPECT_TRUE(platform::DestroyWindow(window));
}

TEST_F(PlatformWindowPortTest, AShapedWindowsRegionIsMovedToTheClientAndClipped) {
  const platform::WindowHandle window = MakeWindow(10, 20, 200, 160);
  ASSERT_TRUE(window);
  platform::Rect frame, client;
  ASSERT_TRUE(platform::GetWindowRect(window, &frame));
  ASSERT_TRUE(platform::GetClientRect(window, &client));
  platform::Point corner{0, 0};
  ASSERT_TRUE(platform::ClientToScreen(window, &corner));
  const int32_t insetX = corner.x - frame.left;
  const int32_t insetY = corner.y - frame.top;

  // A shape in window coordinates reaching over the frame and past the
  // client area's right edge.
  const platform::RegionHandle region = platform::CreateRectRgn(0, 0, 150, 100);
  ASSERT_TRUE(platform::SetWindowRgn(window, region, false));
  TestWindowPort port(window);
  CRegion shape;
  port.GetWindowShape(shape);
  const CRect expected(0, 0, std::min(150 - insetX, client.right), 100 - insetY);
  EXPECT_TRUE(shape.Equals(CRegion(expected))) << "insets " << insetX << ", " << insetY;

  // Removing the shape gives the client rectangle again.
  ASSERT_TRUE(platform::SetWindowRgn(window, {}, false));
  port.GetWindowShape(shape);
  EXPECT_TRUE(shape.Equals(CRegion(0, 0, client.right, client.bottom)));
  EXPECT_TRUE(platform::DestroyWindow(window));
}

TEST_F(PlatformWindowPortTest, AWindowThatIsGoneGivesZeroRectangles) {
  const platform::WindowHandle window = MakeWindow(0, 0, 100, 100);
  ASSERT_TRUE(platform::DestroyWindow(window));
  TestWindowPort port(window);
  CRect bounds(1, 2, 3, 4);
  port.GetBounds(bounds);
  EXPECT_EQ(bounds, CRect());
  EXPECT_EQ(port.GetScreenOffsetPoint(), CPoint(0, 0));
  CRegion shape(1, 1, 9, 9);
  port.GetWindowShape(shape);
  EXPECT_TRUE(shape.IsEmpty());
}

}  // namespace
