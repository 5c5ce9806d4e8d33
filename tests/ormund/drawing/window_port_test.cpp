// Window ports over a window layer of the tests' own: bounds are the client
// rectangle, the screen offset is the client area's corner, and the shape
// is the window's region moved to device coordinates and clipped to the
// client area.
#include <gtest/gtest.h>

#include <optional>

#include "ormund/drawing/ports/CWindowPort.h"
#include "ormund/drawing/ports/CWindowQueries.h"
#include "platform/ui/window_test_support.h"
#include "test_port.h"

namespace window_port_test {

using namespace Ormund;

// One window: frame and client area on the screen, an optional shape in
// window coordinates. Installed while it lives; a stale handle fails.
class FakeWindow : public CWindowQueries {
 public:
  FakeWindow(const CRect& frame, const CRect& clientOnScreen)
      : frame_(frame), client_(clientOnScreen) {
    handle.slot = 7;
    handle.generation = 1;
    SetWindowQueries(this);
  }
  ~FakeWindow() override { SetWindowQueries(nullptr); }

  bool GetClientRect(platform::WindowHandle w, CRect& out) override {
    if (w != handle) return false;
    out = CRect(0, 0, client_.Width(), client_.Height());
    return true;
  }
  bool GetClientOrigin(platform::WindowHandle w, CPoint& out) override {
    if (w != handle) return false;
    out = CPoint(client_.left, client_.top);
    return true;
  }
  bool GetWindowRect(platform::WindowHandle w, CRect& out) override {
    if (w != handle) return false;
    out = frame_;
    return true;
  }
  bool GetWindowRegion(platform::WindowHandle w, CRegion& out) override {
    if (w != handle || !shape) return false;
    out.SetRect(*shape);
    return true;
  }

  platform::WindowHandle handle;
  std::optional<CRect> shape;

 private:
  CRect frame_;
  CRect client_;
};

class TestWindowPort : public CWindowPort {
 public:
  explicit TestWindowPort(platform::WindowHandle window) : window_(window), dib_(16, 16) {}
  platform::DcHandle GetDC() override { return dib_.dc(); }
  platform::WindowHandle GetHWND() override { return window_; }

 private:
  platform::WindowHandle window_;
  twtest::DibDC dib_;
};

class WindowPortTest : public twtest::UiTest {};

TEST_F(WindowPortTest, AWindowWithoutAShapeIsItsClientRectangle) {
  // A frame of 8 pixels and a caption of 22 around a 200 x 150 client area.
  FakeWindow window(CRect(30, 40, 246, 228), CRect(38, 70, 238, 220));
  TestWindowPort port(window.handle);
  CRect bounds;
  port.GetBounds(bounds);
  EXPECT_EQ(bounds, CRect(0, 0, 200, 150));
  CRegion shape(5, 5, 6, 6);
  port.GetWindowShape(shape);
  EXPECT_TRUE(shape.Equals(CRegion(bounds)));

  EXPECT_EQ(port.GetScreenOffsetPoint(), CPoint(38, 70));
  CRect screen;
  port.GetScreenBounds(screen);
  EXPECT_EQ(screen, CRect(38, 70, 238, 220));
  port.SetOrigin(CPoint(7, -3));
  CRect local;
  port.GetLocalBounds(local);
  EXPECT_EQ(local, CRect(7, -3, 207, 147));
  port.Reset();
}

TEST_F(WindowPortTest, LocalToScreenOffsetIsTheClientCornerLessTheOrigin) {
  FakeWindow window(CRect(50, 60, 170, 140), CRect(50, 60, 170, 140));
  TestWindowPort port(window.handle);
  port.SetOrigin(CPoint(0, 100));
  EXPECT_EQ(port.GetLocalToScreenOffset(), CPoint(50, -40));
  EXPECT_EQ(port.LocalToScreen(CPoint(0, 100)), CPoint(50, 60));
  port.Reset();
}

TEST_F(WindowPortTest, AShapeIsMovedToTheClientAreaAndClipped) {
  FakeWindow window(CRect(30, 40, 246, 228), CRect(38, 70, 238, 220));
  // Window coordinates: over the frame and the caption, and past the
  // client area's right edge.
  window.shape = CRect(0, 0, 300, 100);
  TestWindowPort port(window.handle);
  CRegion shape;
  port.GetWindowShape(shape);
  EXPECT_TRUE(shape.Equals(CRegion(0, 0, 200, 70)));
  window.shape = CRect(20, 40, 60, 80);
  port.GetWindowShape(shape);
  EXPECT_TRUE(shape.Equals(CRegion(12, 10, 52, 50)));
}

TEST_F(WindowPortTest, UnknownWindowsAndNoWindowLayerGiveZeroRectangles) {
  platform::WindowHandle stale;
  stale.slot = 99;
  {
    FakeWindow window(CRect(0, 0, 10, 10), CRect(0, 0, 10, 10));
    TestWindowPort port(stale);
    CRect bounds(1, 2, 3, 4);
    port.GetBounds(bounds);
    EXPECT_EQ(bounds, CRect());
    EXPECT_EQ(port.GetScreenOffsetPoint(), CPoint(0, 0));
    CRegion shape(1, 1, 9, 9);
    port.GetWindowShape(shape);
    EXPECT_TRUE(shape.IsEmpty());
  }
  // The platform window layer answers again; it knows no such window.
  ASSERT_NE(GetWindowQueries(), nullptr);
  TestWindowPort port(stale);
  CRect bounds(1, 2, 3, 4);
  port.GetBounds(bounds);
  EXPECT_EQ(bounds, CRect());
  CRegion shape(1, 1, 9, 9);
  port.GetWindowShape(shape);
  EXPECT_TRUE(shape.IsEmpty());
}

// On real windows of the platform window layer: bounds are the client
// rectangle, the screen offset is the client area's corner, and the shape
// is the window's region in device coordinates clipped to the client area.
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

}  // namespace window_port_test
