// DrawFrameControl's parts, read back pixel by pixel.
#include "platform/ui/frame_control.h"

#include <gtest/gtest.h>

#include "platform/ui/blit.h"
#include "platform/ui/shapes.h"
#include "platform/ui/system_metrics.h"
#include "ui_test_support.h"

namespace frame_control_test {

using namespace platform;
using FrameControlTest = twtest::UiTest;

// A 32-bit DIB filled with a colour no part uses.
struct Canvas {
  // The fill covers the whole DIB, so a pixel that still reads Rgb(1, 2, 3) later on was not
  // touched by the part under test.
  explicit Canvas(int32_t w = 24, int32_t h = 24) : dib(w, h), dc(dib.dc()) {
    const BrushHandle b = CreateSolidBrush(Rgb(1, 2, 3));
    FillRect(dc, Rect{0, 0, w, h}, b);
    DeleteObject(b);
  }
  ColorRef At(int32_t x, int32_t y) const { return GetPixel(dc, x, y); }
  // The right and bottom edges are excluded, as in the rectangles passed to the drawing calls:
  // Rect{3, 3, 13, 13} looks at 10 x 10 = 100 pixels.
  int32_t Count(const Rect& r, ColorRef c) const {
    int32_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) n += At(x, y) == c ? 1 : 0;
    return n;
  }
  // Must stay declared before dc: members are initialised in declaration order, and the
  // constructor takes dc from dib.
  twtest::DibDC dib;
  DcHandle dc;
};

TEST_F(FrameControlTest, APushButtonIsRaisedOrSunkAndGivesItsInside) {
  struct Case {
    uint32_t state;
    // System colour indexes to be passed through GetSysColor, not colours themselves.
    int32_t topLeft, bottomRight;
  };
  const Case cases[] = {{kDfcsButtonPush, kColorBtnHighlight, kColor3dDkShadow},
                        {kDfcsButtonPush | kDfcsPushed, kColorBtnShadow, kColorBtnHighlight},
                        {kDfcsButtonPush | kDfcsFlat, kColorBtnShadow, kColorBtnShadow}};
  for (const Case& c : cases) {
    Canvas canvas;
    // Made anew for each case, because the call gets a pointer and may change the rectangle.
    Rect r{2, 2, 22, 18};
    ASSERT_TRUE(DrawFrameControl(canvas.dc, &r, kDfcButton, c.state));
    EXPECT_EQ(canvas.At(2, 2), GetSysColor(c.topLeft)) << c.state;
    // The last pixel inside the rectangle: 22 and 18 are exclusive, so the far corner is (21, 17).
    EXPECT_EQ(canvas.At(21, 17), GetSysColor(c.bottomRight)) << c.state;
    EXPECT_EQ(canvas.At(12, 10), GetSysColor(kColorBtnFace)) << c.state;
    EXPECT_EQ(canvas.At(1, 1), Rgb(1, 2, 3)) << "nothing outside";
    EXPECT_EQ(r, (Rect{2, 2, 22, 18})) << "the rectangle stays without adjust";
  }
  Canvas canvas;
  // With kDfcsAdjustRect the call writes back the area inside the two-pixel edge: 2 + 2 = 4 at the
  // left and top, 22 - 2 = 20 at the right, 18 - 2 = 16 at the bottom.
  Rect r{2, 2, 22, 18};
  ASSERT_TRUE(DrawFrameControl(canvas.dc, &r, kDfcButton, kDfcsButtonPush | kDfcsAdjustRect));
  EXPECT_EQ(r, (Rect{4, 4, 20, 16}));
}

TEST_F(FrameControlTest, MarksShowTheirStateAndGreyWhenInactive) {
  struct Case {
    uint32_t kind, state;
    // True when the colour must show inside the part, false when not one inner pixel may have it.
    bool mark;
    int32_t color;
  };
  const Case cases[] = {
      {kDfcButton, kDfcsButtonCheck, false, kColorBtnText},
      {kDfcButton, kDfcsButtonCheck | kDfcsChecked, true, kColorBtnText},
      {kDfcButton, kDfcsButtonCheck | kDfcsChecked | kDfcsInactive, true, kColorGrayText},
      {kDfcButton, kDfcsButton3State, false, kColorBtnShadow},
      {kDfcButton, kDfcsButton3State | kDfcsChecked, true, kColorBtnShadow},
      {kDfcButton, kDfcsButtonRadio, false, kColorBtnText},
      {kDfcButton, kDfcsButtonRadio | kDfcsChecked, true, kColorBtnText},
      {kDfcMenu, kDfcsMenuCheck, true, kColorMenuText},
      {kDfcMenu, kDfcsMenuBullet, true, kColorMenuText},
      {kDfcMenu, kDfcsMenuArrow | kDfcsInactive, true, kColorGrayText},
      {kDfcScroll, kDfcsScrollUp, true, kColorBtnText},
      {kDfcScroll, kDfcsScrollRight | kDfcsInactive, true, kColorGrayText},
      {kDfcScroll, kDfcsScrollComboBox, true, kColorBtnText},
      {kDfcCaption, kDfcsCaptionClose, true, kColorBtnText},
      {kDfcCaption, kDfcsCaptionMax, true, kColorBtnText},
      {kDfcCaption, kDfcsCaptionRestore, true, kColorBtnText},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    Rect r{0, 0, 16, 16};
    ASSERT_TRUE(DrawFrameControl(canvas.dc, &r, c.kind, c.state)) << c.kind << " " << c.state;
    // Three pixels are left out on each side, so that edge lines, which may share the mark's
    // colour, do not count as a mark.
    const int32_t inside = canvas.Count(Rect{3, 3, 13, 13}, GetSysColor(c.color));
    if (c.mark)
      EXPECT_GT(inside, 2) << c.kind << " " << c.state;
    else
      EXPECT_EQ(inside, 0) << c.kind << " " << c.state;
  }
}

TEST_F(FrameControlTest, ScrollArrowsPointTheirWay) {
  // The arrow's widest row lies on the side it points away from.
  auto rows = [](uint32_t part) {
    // A fresh canvas for each part keeps one arrow's pixels out of the other's widths.
    Canvas canvas;
    Rect r{0, 0, 18, 18};
    DrawFrameControl(canvas.dc, &r, kDfcScroll, part);
    std::vector<int32_t> widths;
    for (int32_t y = 2; y < 16; ++y) {
      // Counts a strip one pixel high, clear of the two-pixel border. Rows without the text colour
      // add nothing, so front() is the arrow's first row and back() its last.
      const int32_t n = canvas.Count(Rect{2, y, 16, y + 1}, GetSysColor(kColorBtnText));
      if (n) widths.push_back(n);
    }
    return widths;
  };
  const auto up = rows(kDfcsScrollUp), down = rows(kDfcsScrollDown);
  // At least two rows are needed before first and last can differ in width.
  ASSERT_GE(up.size(), 2u);
  EXPECT_LT(up.front(), up.back());
  EXPECT_GT(down.front(), down.back());
}

TEST_F(FrameControlTest, TheSizeGripHasDiagonalStrokesInItsCorner) {
  Canvas canvas(20, 20);
  Rect r{0, 0, 16, 16};
  ASSERT_TRUE(DrawFrameControl(canvas.dc, &r, kDfcScroll, kDfcsScrollSizeGrip));
  // In a 16 x 16 rectangle the last pixel is 15. (15, 14) and (14, 15) both have x + y = 29 and so
  // lie on one diagonal stroke; (15, 13), with the sum 28, lies on the next one inwards.
  EXPECT_EQ(canvas.At(15, 14), GetSysColor(kColorBtnHighlight));
  EXPECT_EQ(canvas.At(14, 15), GetSysColor(kColorBtnHighlight));
  EXPECT_EQ(canvas.At(15, 13), GetSysColor(kColorBtnShadow));
  EXPECT_EQ(canvas.At(0, 0), GetSysColor(kColorBtnFace));
  // Outside the 16 x 16 rectangle but still on the 20 x 20 canvas, so drawing past the edge would
  // show here.
  EXPECT_EQ(canvas.At(17, 17), Rgb(1, 2, 3));
  // Transparent: only the strokes.
  Canvas clear(20, 20);
  ASSERT_TRUE(DrawFrameControl(clear.dc, &r, kDfcScroll, kDfcsScrollSizeGrip | kDfcsTransparent));
  EXPECT_EQ(clear.At(0, 0), Rgb(1, 2, 3));
}

TEST_F(FrameControlTest, UnknownPartsDrawNothing) {
  Canvas canvas;
  Rect r{0, 0, 16, 16};
  // An unknown kind fails whatever its state. The two calls after it pair a known kind with a
  // state that names none of its parts.
  EXPECT_FALSE(DrawFrameControl(canvas.dc, &r, 9, 0));
  EXPECT_FALSE(DrawFrameControl(canvas.dc, &r, kDfcScroll, 0x6));
  EXPECT_FALSE(DrawFrameControl(canvas.dc, &r, kDfcCaption, 0x4));
  // Zero by zero. Kind and state are valid here, so only the empty rectangle can make the call
  // fail.
  Rect empty{};
  EXPECT_FALSE(DrawFrameControl(canvas.dc, &empty, kDfcButton, kDfcsButtonPush));
  // All four calls share the canvas, so this single count of 576 untouched pixels shows that none
  // of them drew before failing.
  EXPECT_EQ(canvas.Count(Rect{0, 0, 24, 24}, Rgb(1, 2, 3)), 24 * 24);
}

}  // namespace frame_control_test
