/*
 * Draws into windows on a test desk and reads back pixels and logged messages, to check that
 * drawing shows where a window is visible and nowhere else. A typical test makes its windows,
 * pumps the desk until the first paint is over, then draws through a DC or invalidates an area and
 * looks again. Where a test must control WM_PAINT itself, a Painter answers it through the log's
 * hook and records each paint rectangle. Pixels read back as 0x00RRGGBB, while drawing calls take
 * ColorRef values with red in the low byte, so red is Rgb(255, 0, 0) going in and 0xFF0000 coming
 * out.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/ui/blit.h"
#include "platform/ui/shapes.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/window_paint.h"
#include "window_test_support.h"

namespace window_paint_test {

using namespace platform;
using twtest::DeskTest;
using twtest::Log;

// What the class brush leaves in an erased client area, so it stands for "nothing drawn here".
constexpr uint32_t kWhite = 0xFFFFFF;

// Fills the whole client area with a colour on every WM_PAINT, through the
// paint DC (so only the update region changes), and keeps the paint rects.
struct Painter {
  std::vector<Rect> paintRects;
  std::vector<std::pair<WindowHandle, ColorRef>> colours;

  // The hook keeps a pointer to this Painter, so a test must clear Log().answer before the Painter
  // goes out of scope. Messages other than WM_PAINT get an empty answer, which declines them.
  void Install() {
    Log().answer = [this](WindowHandle h, uint32_t m, WParam, LParam) -> std::optional<LResult> {
      if (m != kWmPaint) return std::nullopt;
      PaintStruct ps;
      // Begun and ended for a window with no colour listed too. That validates its update region;
      // otherwise WM_PAINT would keep coming and the desk would not fall idle.
      const DcHandle dc = BeginPaint(h, &ps);
      paintRects.push_back(ps.rcPaint);
      for (const auto& [w, c] : colours)
        if (w == h) {
          const BrushHandle b = CreateSolidBrush(c);
          Rect all;
          GetClientRect(h, &all);
          FillRect(dc, all, b);
          DeleteObject(b);
        }
      EndPaint(h, ps);
      return 0;
    };
  }
};

using PaintTest = DeskTest;

TEST_F(PaintTest, AClientFillLandsInsideTheFrameOfTheFramebuffer) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  const DcHandle dc = GetDC(w);
  const BrushHandle red = CreateSolidBrush(Rgb(255, 0, 0));
  FillRect(dc, Rect{0, 0, 10, 10}, red);
  DeleteObject(red);
  ReleaseDC(w, dc);
  // The client area starts 8 pixels in and 30 down from the window's corner. The fill ends before
  // 10, so its last pixel, client (9, 9), is window pixel (17, 39).
  EXPECT_EQ(desk().WindowPixel(w, 8, 30), 0xFF0000u);
  EXPECT_EQ(desk().WindowPixel(w, 17, 39), 0xFF0000u);
  EXPECT_NE(desk().WindowPixel(w, 7, 29), 0xFF0000u) << "the frame is not the client";
  EXPECT_EQ(desk().Pixel(w, 10, 10), kWhite);
  // The same first pixel on the screen: the window's 100, 100 plus the frame's 8 and 30.
  EXPECT_EQ(desk().ScreenPixel(108, 130), 0xFF0000u);
  DestroyWindow(w);
}

TEST_F(PaintTest, TheFirstPaintSendsNcPaintAndEraseThenPaint) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  // Drops the messages of creation, so that only those of the pump are judged.
  Log().entries.clear();
  desk().PumpUntilIdle();
  // WM_PAINT leads in the log because the other two are sent while it is being handled, from
  // inside BeginPaint.
  EXPECT_TRUE(twtest::InOrder(Log().To(w), {kWmPaint, kWmNcPaint, kWmEraseBkgnd}));
  EXPECT_EQ(desk().Pixel(w, 200, 100), kWhite) << "the class brush erased";
  Log().entries.clear();
  desk().PumpUntilIdle();
  EXPECT_EQ(Log().Count(kWmPaint), 0u) << "valid now";
  DestroyWindow(w);
}

TEST_F(PaintTest, InvalidatingARectanglePaintsOnlyThatRectangle) {
  Painter painter;
  painter.Install();
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  // Added only after the first paint, which left the window white. Any black found later must come
  // from the second paint.
  painter.colours.push_back({w, Rgb(0, 0, 0)});
  painter.paintRects.clear();
  const Rect r{10, 10, 20, 20};
  InvalidateRect(w, &r, false);
  // GetUpdateRgn copies into a region that already exists, so an empty one is made for it. A
  // simple result means a single rectangle.
  RegionHandle update = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(w, update, false), RegionKind::kSimple);
  DeleteObject(update);
  desk().PumpUntilIdle();
  ASSERT_EQ(painter.paintRects.size(), 1u);
  EXPECT_EQ(painter.paintRects[0], r);
  EXPECT_EQ(desk().Pixel(w, 10, 10), 0u);
  // Right and bottom are exclusive: 19 is the last pixel painted and 20 the first one left white.
  EXPECT_EQ(desk().Pixel(w, 19, 19), 0u);
  EXPECT_EQ(desk().Pixel(w, 9, 10), kWhite);
  EXPECT_EQ(desk().Pixel(w, 20, 19), kWhite);
  EXPECT_EQ(desk().Pixel(w, 200, 200), kWhite);
  // Cleared before the window is destroyed, since destroying it still sends messages and the
  // Painter is about to go.
  Log().answer = nullptr;
  DestroyWindow(w);
}

TEST_F(PaintTest, AClipSiblingsChildIsNotPaintedUnderItsCoveringSibling) {
  Painter painter;
  painter.Install();
  const WindowHandle parent = MakeWindow(0, 0, 400, 300, kWsOverlappedWindow | kWsVisible);
  const WindowHandle top = MakeChild(parent, 10, 10, 100, 100, kWsClipSiblings);
  const WindowHandle under = MakeChild(parent, 50, 50, 100, 100, kWsClipSiblings);
  // A new child goes beneath its existing siblings, so the one made first covers the later one
  // where they overlap, from 50 to 109 both ways.
  EXPECT_EQ(GetWindow(parent, kGwChild), top) << "the first child stays on top";
  painter.colours = {{top, Rgb(0, 255, 0)}, {under, Rgb(0, 0, 255)}};
  desk().PumpUntilIdle();
  // (60, 60) of the parent lies in both: the top child's green shows.
  EXPECT_EQ(desk().Pixel(parent, 60, 60), 0x00FF00u);
  // Past the top child, which ends at 109, but still inside the lower one, which reaches 149.
  EXPECT_EQ(desk().Pixel(parent, 140, 140), 0x0000FFu);
  // Repainting the lower child alone still leaves the covered part alone.
  InvalidateRect(under, nullptr, true);
  desk().PumpUntilIdle();
  EXPECT_EQ(desk().Pixel(parent, 60, 60), 0x00FF00u);
  Log().answer = nullptr;
  DestroyWindow(parent);
}

TEST_F(PaintTest, ClipChildrenKeepsTheParentsDrawingOffItsChildren) {
  const WindowHandle parent =
      MakeWindow(0, 0, 400, 300, kWsOverlappedWindow | kWsVisible | kWsClipChildren);
  const WindowHandle child = MakeChild(parent, 10, 10, 50, 50);
  desk().PumpUntilIdle();
  const DcHandle dc = GetDC(parent);
  const BrushHandle red = CreateSolidBrush(Rgb(255, 0, 0));
  FillRect(dc, Rect{0, 0, 400, 300}, red);
  DeleteObject(red);
  ReleaseDC(parent, dc);
  // The child starts at (10, 10), so this point belongs to the parent alone and shows that the
  // fill did happen.
  EXPECT_EQ(desk().Pixel(parent, 5, 5), 0xFF0000u);
  EXPECT_EQ(desk().Pixel(child, 5, 5), kWhite);
  DestroyWindow(parent);
}

TEST_F(PaintTest, AScreenInvertChangesOnlyWhatShowsAndTwiceChangesNothing) {
  const WindowHandle lower = MakeWindow(100, 100, 400, 300, kWsPopup | kWsVisible);
  const WindowHandle upper = MakeWindow(300, 200, 400, 300, kWsPopup | kWsVisible);
  desk().PumpUntilIdle();
  ASSERT_EQ(desk().WindowPixel(lower, 10, 10), kWhite);
  // This point is (350, 250) on the screen, inside the upper window, which starts at (300, 200).
  // WindowPixel reads the window's own content, so the covered part can be checked as well.
  ASSERT_EQ(desk().WindowPixel(lower, 250, 150), kWhite);
  const DcHandle screen = GetDC(WindowHandle{});
  ASSERT_TRUE(PatBlt(screen, 0, 0, 1920, 1080, RasterOp::kDstInvert));
  EXPECT_EQ(desk().WindowPixel(lower, 10, 10), 0u) << "shows: inverted";
  EXPECT_EQ(desk().WindowPixel(lower, 250, 150), kWhite) << "covered: left alone";
  EXPECT_EQ(desk().WindowPixel(upper, 10, 10), 0u);
  const uint32_t desktop = ColorRefToPixel(GetSysColor(kColorBackground));
  // The complement also sets the unused top byte, so the mask brings it back to 24 bits.
  EXPECT_EQ(desk().ScreenPixel(5, 5), ~desktop & 0xFFFFFFu) << "the desktop too";
  ASSERT_TRUE(PatBlt(screen, 0, 0, 1920, 1080, RasterOp::kDstInvert));
  ReleaseDC(WindowHandle{}, screen);
  // Inverting twice restores a pixel, and one that was covered both times never changed. Both
  // windows are read at their first and last pixels and at the two points used above.
  for (const WindowHandle w : {lower, upper})
    for (const Point p : {Point{0, 0}, Point{10, 10}, Point{250, 150}, Point{399, 299}})
      EXPECT_EQ(desk().WindowPixel(w, p.x, p.y), kWhite);
  DestroyWindow(lower);
  DestroyWindow(upper);
}

TEST_F(PaintTest, ScreenDCsReadTheComposedScreen) {
  const WindowHandle w = MakeWindow(100, 100, 50, 50, kWsPopup | kWsVisible);
  desk().PumpUntilIdle();
  const DcHandle dc = GetDC(w);
  // A popup without a frame has its client area at its corner, so (3, 4) here is (103, 104) on the
  // screen.
  SetPixel(dc, 3, 4, Rgb(1, 2, 3));
  ReleaseDC(w, dc);
  const DcHandle screen = CreateDCW(u"DISPLAY", u"");
  ASSERT_TRUE(screen);
  EXPECT_EQ(GetPixel(screen, 103, 104), Rgb(1, 2, 3));
  DeleteDC(screen);
  DestroyWindow(w);
}

TEST_F(PaintTest, AnOwnDCKeepsItsStateAndACommonOneStartsAfresh) {
  WindowClass wc;
  wc.className = u"OwnDC";
  wc.proc = twtest::LoggingProc;
  // Gives each window of the class one DC for its whole life, so what is set in it outlasts
  // ReleaseDC. BeginPaint hands out the same DC.
  wc.style = kCsOwnDC;
  ASSERT_NE(RegisterClassW(wc), 0);
  const WindowHandle own = CreateWindowExW(0, u"OwnDC", u"", kWsPopup | kWsVisible, 0, 0, 50, 50,
                                           {}, 0, nullptr, nullptr);
  const DcHandle a = GetDC(own);
  SetTextColor(a, Rgb(9, 8, 7));
  ReleaseDC(own, a);
  const DcHandle b = GetDC(own);
  EXPECT_EQ(a, b);
  EXPECT_EQ(GetTextColor(b), Rgb(9, 8, 7));
  ReleaseDC(own, b);
  PaintStruct ps;
  EXPECT_EQ(BeginPaint(own, &ps), a);
  EndPaint(own, ps);

  const WindowHandle common = MakeWindow(0, 0, 50, 50, kWsPopup | kWsVisible);
  const DcHandle c = GetDC(common);
  SetTextColor(c, Rgb(9, 8, 7));
  ReleaseDC(common, c);
  const DcHandle d = GetDC(common);
  // Black is the default text colour of a fresh DC. Only the state is compared, not the handles,
  // because a common DC may or may not come back under the same handle.
  EXPECT_EQ(GetTextColor(d), Rgb(0, 0, 0));
  ReleaseDC(common, d);
  DestroyWindow(own);
  DestroyWindow(common);
}

TEST_F(PaintTest, AHiddenWindowsDCDrawsNothing) {
  // Made without kWsVisible and never shown. GetDC still gives a DC that can be drawn with, but
  // nothing of the window is visible, so the fill is clipped away.
  const WindowHandle w = MakeWindow(0, 0, 50, 50, kWsPopup);
  const DcHandle dc = GetDC(w);
  const BrushHandle red = CreateSolidBrush(Rgb(255, 0, 0));
  FillRect(dc, Rect{0, 0, 50, 50}, red);
  DeleteObject(red);
  ReleaseDC(w, dc);
  EXPECT_NE(desk().Pixel(w, 1, 1), 0xFF0000u);
  DestroyWindow(w);
}

TEST_F(PaintTest, RedrawWindowUpdatesNowAndValidateEndsThePaint) {
  const WindowHandle w = MakeWindow(0, 0, 200, 100);
  desk().PumpUntilIdle();
  Log().entries.clear();
  // The paint arrives inside this call, so the count is checked without pumping the desk.
  RedrawWindow(w, nullptr, RegionHandle{}, kRdwInvalidate | kRdwUpdateNow);
  EXPECT_EQ(Log().Count(kWmPaint), 1u);
  InvalidateRect(w, nullptr, false);
  ValidateRect(w, nullptr);
  Rect r;
  // False means the update region is empty. UpdateWindow then has nothing to send, where an
  // invalid window would get its WM_PAINT at once.
  EXPECT_FALSE(GetUpdateRect(w, &r, false));
  Log().entries.clear();
  UpdateWindow(w);
  EXPECT_EQ(Log().Count(kWmPaint), 0u);
  DestroyWindow(w);
}

TEST_F(PaintTest, AnInformationContextAnswersThirtyTwoBitsAtNinetySixDpi) {
  const DcHandle ic = CreateICW(u"DISPLAY", u"");
  ASSERT_TRUE(ic);
  EXPECT_EQ(GetDeviceCaps(ic, DeviceCap::kBitsPixel), 32);
  EXPECT_EQ(GetDeviceCaps(ic, DeviceCap::kLogPixelsX), 96);
  EXPECT_EQ(GetDeviceCaps(ic, DeviceCap::kLogPixelsY), 96);
  // The display is the only device tried here that gets a context; another name gives a null
  // handle.
  EXPECT_FALSE(CreateICW(u"PRINTER", u""));
  DeleteDC(ic);
}

TEST_F(PaintTest, TheComposedScreenGoesOutAsPng) {
  const WindowHandle w = MakeWindow(100, 100, 400, 300);
  desk().PumpUntilIdle();
  const std::string path = ::testing::TempDir() + "/desk_screen.png";
  ASSERT_TRUE(desk().WriteScreenPng(path));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char head[8] = {};
  EXPECT_EQ(std::fread(head, 1, 8, f), 8u);
  std::fclose(f);
  // A PNG file starts with eight fixed bytes, of which the second to fourth spell the name. The
  // first is not a letter, so the check starts at index 1.
  EXPECT_EQ(head[1], 'P');
  EXPECT_EQ(head[2], 'N');
  std::remove(path.c_str());
  DestroyWindow(w);
}

}  // namespace window_paint_test
