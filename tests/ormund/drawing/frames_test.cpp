// Frame kinds: their insets and the rectangles grown and shrunk by them,
// the group kinds, and the look of every kind drawn unthemed (against
// character maps), themed on a window's port under the recording library,
// and unthemed on every other port.
#include <gtest/gtest.h>

#include <stdexcept>

#include "frame_samples.h"
#include "frame_test_support.h"
#include "ormund/drawing/frames/CBorder.h"
#include "ormund/drawing/frames/CFrameGraphic.h"
#include "ormund/drawing/frames/FrameKinds.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/visual/CThemeData.h"

namespace frames_test {

using namespace Ormund;
using twtest::CharMap;
using twtest::Joined;
using twtest::MapOf;

// The base sets distinct face, shadow, highlight and dark shadow colours, so each letter in a
// character map stands for one ink. No visual styles are recorded here, so these tests are about
// the unthemed look.
class FramesTest : public twtest::FrameColorsTest {};

// A plain TEST is enough here: insets depend on the kind alone, with no scheme and no port.
TEST(FrameKinds, InsetsFollowTheTable) {
  const struct {
    int32_t kind;
    CRect insets;
  } cases[] = {
      {kFrameEmpty, {0, 0, 0, 0}},
      {kFramePrimaryGroup, {2, 2, 2, 2}},
      {kFrameSecondaryGroup, {2, 2, 2, 2}},
      {kFrameSolidDark, {1, 1, 1, 1}},
      {kFrameSolidGray, {1, 1, 1, 1}},
      {kFrameSolidLight, {1, 1, 1, 1}},
      {kFrameActiveBorder, {2, 2, 2, 2}},
      {kFrameDimBorder, {2, 2, 2, 2}},
      {kFrameOut3D, {1, 1, 1, 1}},
      {kFrameIn3D, {1, 1, 1, 1}},
      {kFrameScrollerWell, {2, 2, 2, 2}},
      {kFrameEtched, {2, 2, 2, 2}},
      {kFrameTargetRing, {2, 2, 2, 2}},
      {kFramePlacard, {2, 2, 2, 2}},
      {kDividerLeft, {2, 0, 0, 0}},
      {kDividerTop, {0, 2, 0, 0}},
      {kDividerRight, {0, 0, 2, 0}},
      {kDividerBottom, {0, 0, 0, 2}},
      {kDividerLeftRight, {2, 0, 2, 0}},
      {kDividerTopBottom, {0, 2, 0, 2}},
      // Outside the table: nothing.
      {14, {0, 0, 0, 0}},
      {49, {0, 0, 0, 0}},
      {56, {0, 0, 0, 0}},
      {-1, {0, 0, 0, 0}},
      {INT32_MIN, {0, 0, 0, 0}},
      {INT32_MAX, {0, 0, 0, 0}},
  };
  // The insets are read both as one rectangle and side by side, so the two ways of asking cannot
  // drift apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(GetFrameInsets(c.kind), c.insets);
    EXPECT_EQ(GetFrameLeftInset(c.kind), c.insets.left);
    EXPECT_EQ(GetFrameTopInset(c.kind), c.insets.top);
    EXPECT_EQ(GetFrameRightInset(c.kind), c.insets.right);
    EXPECT_EQ(GetFrameBottomInset(c.kind), c.insets.bottom);
  }
}

// Outer takes an inset off left and top and adds it to right and bottom; inner does the reverse. A
// top divider has insets (0, 2, 0, 0), so growing moves only the top, from 10 to 8.
TEST(FrameKinds, RectanglesGrowAndShrinkByTheInsets) {
  const CRect r(10, 10, 20, 20);
  EXPECT_EQ(FrameOuterRect(r, kDividerTop), CRect(10, 8, 20, 20));
  EXPECT_EQ(FrameInnerRect(r, kFrameIn3D), CRect(11, 11, 19, 19));
  EXPECT_EQ(FrameOuterRect(r, kDividerLeftRight), CRect(8, 10, 22, 20));
  EXPECT_EQ(FrameInnerRect(r, kDividerBottom), CRect(10, 10, 20, 18));
  // Kind 30 falls in the gap between the frames and the dividers; its insets are zero, so the
  // rectangle comes back unchanged.
  EXPECT_EQ(FrameOuterRect(r, 30), r);

  // These steps build on one another: growing by 2 gives (8, 8, 22, 22), shrinking by the same
  // kind must restore r exactly, and the right divider then moves only the right side, from 20 to
  // 18.
  CRect inPlace = r;
  OutsetRectByFrame(inPlace, kFrameScrollerWell);
  EXPECT_EQ(inPlace, CRect(8, 8, 22, 22));
  InsetRectByFrame(inPlace, kFrameScrollerWell);
  EXPECT_EQ(inPlace, r);
  InsetRectByFrame(inPlace, kDividerRight);
  EXPECT_EQ(inPlace, CRect(10, 10, 18, 20));
}

TEST(FrameKinds, GroupKindsAndBackgroundInks) {
  // The range runs past both ends of the table and through the whole gap between frames and
  // dividers, so a kind that wrongly counts as a group shows up.
  for (int32_t kind = -2; kind <= 60; ++kind) {
    SCOPED_TRACE(kind);
    // Written out by hand instead of derived from a look: the etched frame draws like the group
    // frames unthemed, yet is not a group kind.
    const bool group = kind == kFramePrimaryGroup || kind == kFrameSecondaryGroup ||
                       kind == kFrameActiveBorder || kind == kFrameDimBorder ||
                       kind == kFramePlacard;
    EXPECT_EQ(IsGroupFrameKind(kind), group);
    // No kind brings a background ink of its own, and the ink is kept.
    CInk ink(CColor::ConstructFromRGB(1, 2, 3), 0);
    // The ink is passed to be changed in place, so a copy is needed to show that a false answer
    // leaves it alone.
    const CInk before = ink;
    EXPECT_FALSE(GetFrameKindBackgroundInk(kind, ink));
    EXPECT_TRUE(ink == before);
  }
}

// Each kind drawn unthemed over a 6 x 5 rectangle filling the port.
struct UnthemedCase {
  int32_t kind;
  // One string for each row from the top, one letter for each pixel, in the letters of MapOf.
  CharMap expected;
};

// The primary group frame must stay first, since the themed test of the etched frame takes its
// expected look from index 0. Its outer ring is shadow at top and left and highlight at bottom and
// right; the inner ring is the other way round. The other group kinds and the etched frame are not
// listed, as a test of their own compares them with the primary one.
const UnthemedCase kUnthemedCases[] = {
    {kFramePrimaryGroup, {"sssssh", "shhhsh", "sh..sh", "sssssh", "hhhhhh"}},
    {kFrameSolidDark, {"######", "#....#", "#....#", "#....#", "######"}},
    {kFrameSolidGray, {"ssssss", "s....s", "s....s", "s....s", "ssssss"}},
    {kFrameSolidLight, {"hhhhhh", "h....h", "h....h", "h....h", "hhhhhh"}},
    {kFrameOut3D, {"hhhhhh", "h....s", "h....s", "h....s", "hsssss"}},
    {kFrameIn3D, {"sssssh", "s....h", "s....h", "s....h", "hhhhhh"}},
    {kFrameScrollerWell, {"sssssh", "sdddfh", "sd..fh", "sffffh", "hhhhhh"}},
    {kFrameTargetRing, {"fssssf", "ssrrss", "sr..rs", "ssrrss", "fssssf"}},
    {kDividerLeft, {"sh....", "sh....", "sh....", "sh....", "hh...."}},
    {kDividerTop, {"sssssh", "hhhhhh", "......", "......", "......"}},
    {kDividerRight, {"....sh", "....sh", "....sh", "....sh", "....hh"}},
    {kDividerBottom, {"......", "......", "......", "sssssh", "hhhhhh"}},
    {kDividerLeftRight, {"sh..sh", "sh..sh", "sh..sh", "sh..sh", "hh..hh"}},
    {kDividerTopBottom, {"sssssh", "hhhhhh", "......", "sssssh", "hhhhhh"}},
};

TEST_F(FramesTest, EveryKindDrawsItsUnthemedLook) {
  for (const UnthemedCase& c : kUnthemedCases) {
    SCOPED_TRACE(c.kind);
    // A new port for each kind, the same size as the rectangle, so the map shows the whole frame
    // and nothing left by the kind before.
    twtest::TestPort port(6, 5);
    DrawFrame(port, CRect(0, 0, 6, 5), c.kind);
    // Joined into one string with a line break after each row, so a failure prints both pictures
    // as blocks.
    EXPECT_EQ(Joined(MapOf(port, 6, 5)), Joined(c.expected));
  }
}

// The look itself is pinned by the case table; here the kinds need only equal the primary one. The
// rectangle leaves a pixel free on each side of the 9 x 7 port, so ink that strays outside it
// would differ too.
TEST_F(FramesTest, EveryGroupKindAndTheEtchedFrameShareOneLook) {
  twtest::TestPort want(9, 7);
  DrawFrame(want, CRect(1, 1, 8, 6), kFramePrimaryGroup);
  for (const int32_t kind :
       {kFrameSecondaryGroup, kFrameActiveBorder, kFrameDimBorder, kFramePlacard, kFrameEtched}) {
    SCOPED_TRACE(kind);
    twtest::TestPort got(9, 7);
    DrawFrame(got, CRect(1, 1, 8, 6), kind);
    EXPECT_EQ(Joined(MapOf(got, 9, 7)), Joined(MapOf(want, 9, 7)));
  }
}

TEST_F(FramesTest, KindsOutsideTheTableDrawNothing) {
  // The empty kind has an entry in the table but no ink; 14, 30 and 49 lie in the gap, 56 is just
  // past the end, and the two extremes would expose a table offset computed without a range check.
  for (const int32_t kind : {kFrameEmpty, 14, 30, 49, 56, -1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(kind);
    twtest::TestPort port(8, 8);
    DrawFrame(port, CRect(0, 0, 8, 8), kind);
    // With no ink on the port, Ink answers the default rectangle.
    EXPECT_EQ(port.Ink(), CRect());
  }
}

TEST_F(FramesTest, FramesStayInsideTheirRectangleAndFollowTheOrigin) {
  for (const UnthemedCase& c : kUnthemedCases) {
    SCOPED_TRACE(c.kind);
    twtest::TestPort port(12, 10);
    // Local (0, 0) is device (3, 2).
    port.SetOrigin(CPoint(-3, -2));
    // The rectangle lands at (3, 2, 9, 7) on a port of 12 x 10, which leaves room on all sides for
    // stray ink to be seen. InkInside also fails when nothing is drawn, so a frame lost to a wrong
    // origin does not pass.
    DrawFrame(port, CRect(0, 0, 6, 5), c.kind);
    EXPECT_TRUE(twtest::InkInside(port, CRect(3, 2, 9, 7)));
  }
}

TEST_F(FramesTest, TheTargetRingShadesTheShadowColourByAQuarter) {
  // The scheme's shadow is (128, 128, 128): the inner sides are (96, 96, 96).
  twtest::TestPort port(6, 6);
  DrawFrame(port, CRect(0, 0, 6, 6), kFrameTargetRing);
  // One pixel on each inner side: top, left, right and bottom. The corners of the inner ring keep
  // the full shadow colour, so they are not sampled.
  EXPECT_EQ(port.Pixel(2, 1), 0x606060u);
  EXPECT_EQ(port.Pixel(1, 3), 0x606060u);
  EXPECT_EQ(port.Pixel(4, 3), 0x606060u);
  EXPECT_EQ(port.Pixel(3, 4), 0x606060u);

  // Each component on its own, rounded down.
  const int32_t index = platform::kColorBtnShadow;
  // A ColorRef keeps red in the low byte, while Pixel answers red in the high one. Three quarters
  // of 5, 3 and 255 are 3.75, 2.25 and 191.25, hence 3, 2 and 191. Red is the telling one:
  // rounding to nearest, or taking off a quarter already rounded down, would give 4.
  const platform::ColorRef odd = 0x00FF0305;  // red 5, green 3, blue 255
  ASSERT_TRUE(platform::SetSysColors(1, &index, &odd));
  // The reload comes after the colour change and before the next drawing, so that the drawing
  // tools take up the new shadow colour.
  CDrawTools::Reload();
  port.Clear();
  DrawFrame(port, CRect(0, 0, 6, 6), kFrameTargetRing);
  EXPECT_EQ(port.Pixel(2, 1), uint32_t(3 << 16 | 2 << 8 | 191));
}

// The themed paths: on a window's port under the recording library.
class ThemedFramesTest : public twtest::FrameColorsTest {
 protected:
  // Made anew with the fixture of each test, so the counters start at zero and the totals below
  // cover that test alone.
  twtest::RecordingVisualStyles styles;
};

TEST_F(ThemedFramesTest, GroupKindsDrawOnlyTheThemedGroupBox) {
  for (const int32_t kind : {kFramePrimaryGroup, kFrameSecondaryGroup, kFrameActiveBorder,
                             kFrameDimBorder, kFramePlacard}) {
    SCOPED_TRACE(kind);
    // Cleared for each kind so that the size of 1 below speaks of this kind. The open and close
    // counters run on, to be checked after the loop.
    styles.drawn.clear();
    twtest::TestWindowPort port(10, 8);
    // Local (0, 0) is device (2, 1).
    port.SetOrigin(CPoint(-2, -1));
    DrawFrame(port, CRect(0, 0, 6, 5), kind);
    ASSERT_EQ(styles.drawn.size(), 1u);
    const auto& d = styles.drawn[0];
    EXPECT_EQ(d.theme, twtest::RecordingVisualStyles::kButtonTheme);
    EXPECT_EQ(d.part, 4);
    EXPECT_EQ(d.state, 1);
    // The library gets device coordinates: local (0, 0, 6, 5) moved by (2, 1).
    EXPECT_EQ(d.rect, (platform::Rect{2, 1, 8, 6}));
    EXPECT_FALSE(d.clipped);
    // The part alone: nothing of the unthemed look around or over it.
    EXPECT_EQ(Joined(MapOf(port.Pixels(), 10, 8)),
              Joined({"..........", "..mmmmmm..", "..mmmmmm..", "..mmmmmm..", "..mmmmmm..",
                      "..mmmmmm..", "..........", ".........."}));
  }
  // Only the dividers ask the theme for a colour; a group box is drawn as a part.
  EXPECT_EQ(styles.colorQueries, 0);
  EXPECT_EQ(styles.opens, styles.closes);
  // One open for each of the five kinds, each matched by a close.
  EXPECT_EQ(styles.opens, 5);
}

TEST_F(ThemedFramesTest, DividersTakeTheToolbarSeparatorColour) {
  // Vertical lines take the separator part's colour (5), horizontal ones
  // the vertical separator's (6); state 1, property 3821 either way.
  const struct {
    int32_t kind;
    int32_t part;
    // The theme colour lies on the outer line and the face colour on the inner one, so right and
    // bottom mirror left and top. Unthemed, the shadow comes first on both sides instead.
    CharMap expected;
  } cases[] = {
      {kDividerLeft, 5, {"cf....", "cf....", "cf....", "cf....", "cf...."}},
      {kDividerTop, 6, {"cccccc", "ffffff", "......", "......", "......"}},
      {kDividerRight, 5, {"....fc", "....fc", "....fc", "....fc", "....fc"}},
      {kDividerBottom, 6, {"......", "......", "......", "ffffff", "cccccc"}},
      {kDividerLeftRight, 5, {"cf..fc", "cf..fc", "cf..fc", "cf..fc", "cf..fc"}},
      {kDividerTopBottom, 6, {"cccccc", "ffffff", "......", "ffffff", "cccccc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Both lists grow with each drawing, so they are emptied for the counts of 1 below to hold for
    // this divider.
    styles.openedClasses.clear();
    styles.colorsAsked.clear();
    twtest::TestWindowPort port(6, 5);
    DrawFrame(port, CRect(0, 0, 6, 5), c.kind);
    EXPECT_EQ(Joined(MapOf(port.Pixels(), 6, 5)), Joined(c.expected));
    // A divider of two sides also opens the theme once and asks for the colour once; both lines
    // share the answer.
    ASSERT_EQ(styles.openedClasses.size(), 1u);
    EXPECT_EQ(styles.openedClasses[0], u"TOOLBAR");
    ASSERT_EQ(styles.colorsAsked.size(), 1u);
    const auto& asked = styles.colorsAsked[0];
    EXPECT_EQ(asked.theme, twtest::RecordingVisualStyles::kToolbarTheme);
    EXPECT_EQ(asked.part, c.part);
    EXPECT_EQ(asked.state, 1);
    EXPECT_EQ(asked.property, 3821);
  }
  // The lines are filled in the colour asked for; no theme part is drawn for them.
  EXPECT_TRUE(styles.drawn.empty());
  EXPECT_EQ(styles.opens, styles.closes);
}

TEST_F(ThemedFramesTest, OtherKindsAreNeverThemed) {
  for (const UnthemedCase& c : kUnthemedCases) {
    // Leaves out the kinds that do have a themed look. The comparison relies on the divider kinds
    // being numbered from kDividerLeft up and the frames below it.
    if (IsGroupFrameKind(c.kind) || c.kind >= kDividerLeft) continue;
    SCOPED_TRACE(c.kind);
    twtest::TestWindowPort port(6, 5);
    DrawFrame(port, CRect(0, 0, 6, 5), c.kind);
    EXPECT_EQ(Joined(MapOf(port.Pixels(), 6, 5)), Joined(c.expected));
  }
  // The etched frame keeps the group frames' unthemed look.
  twtest::TestWindowPort port(6, 5);
  DrawFrame(port, CRect(0, 0, 6, 5), kFrameEtched);
  EXPECT_EQ(Joined(MapOf(port.Pixels(), 6, 5)), Joined(kUnthemedCases[0].expected));
  // These kinds do not even try to open a theme, which is stricter than drawing no part.
  EXPECT_EQ(styles.opens, 0);
  EXPECT_TRUE(styles.drawn.empty());
}

// The recording library is in place and would open a theme, but the port is not a window's. All
// cases run, group frames and dividers included, and none may reach the library.
TEST_F(ThemedFramesTest, AnyOtherPortDrawsUnthemed) {
  for (const UnthemedCase& c : kUnthemedCases) {
    SCOPED_TRACE(c.kind);
    twtest::TestPort port(6, 5);
    DrawFrame(port, CRect(0, 0, 6, 5), c.kind);
    EXPECT_EQ(Joined(MapOf(port, 6, 5)), Joined(c.expected));
  }
  EXPECT_EQ(styles.opens, 0);
  EXPECT_TRUE(styles.openedClasses.empty());
}

TEST_F(ThemedFramesTest, AThemeThatDoesNotOpenDrawsUnthemed) {
  // An unthemed application: the library is there but opens nothing.
  styles.themed = false;
  styles.missing = {"OpenThemeData"};
  // The cases that matter most here are the group frames and dividers: they take the themed path
  // on a window's port and must fall back to the full unthemed look when no theme opens.
  for (const UnthemedCase& c : kUnthemedCases) {
    SCOPED_TRACE(c.kind);
    twtest::TestWindowPort port(6, 5);
    DrawFrame(port, CRect(0, 0, 6, 5), c.kind);
    EXPECT_EQ(Joined(MapOf(port.Pixels(), 6, 5)), Joined(c.expected));
  }
  EXPECT_TRUE(styles.drawn.empty());
}

TEST_F(FramesTest, AFrameGraphicDrawsItsKindThroughThePort) {
  for (const UnthemedCase& c : kUnthemedCases) {
    SCOPED_TRACE(c.kind);
    twtest::TestPort port(6, 5);
    const CFrameGraphic graphic(CRect(0, 0, 6, 5), c.kind);
    // DrawObject hands back what the graphic's Draw answered, so true means the frame graphic
    // reports that it drew.
    EXPECT_TRUE(port.DrawObject(graphic));
    EXPECT_EQ(Joined(MapOf(port, 6, 5)), Joined(c.expected));
  }
}

TEST(FrameGraphic, AnswersForItsKind) {
  // Made from a kind alone, the graphic has an empty rectangle but already answers for its kind.
  const CFrameGraphic bare(kFramePlacard);
  EXPECT_EQ(bare.GetRect(), CRect());
  EXPECT_TRUE(bare.IsGroupFrame());

  CFrameGraphic well(CRect(10, 10, 20, 20), kFrameScrollerWell);
  EXPECT_FALSE(well.IsGroupFrame());
  // The content is the rectangle less the insets of the kind, here 2 on every side.
  EXPECT_EQ(well.GetContentRect(), CRect(12, 12, 18, 18));
  CInk ink(CColor::ConstructFromRGB(9, 9, 9), 0);
  const CInk before = ink;
  EXPECT_FALSE(well.GetBackgroundInk(ink));
  EXPECT_TRUE(ink == before);

  CFrameGraphic copy(well);
  EXPECT_EQ(copy.GetRect(), well.GetRect());
  EXPECT_EQ(copy.GetKind(), kFrameScrollerWell);
  // Assignment must replace rectangle and kind together: the content rectangle below loses 2 at
  // the top only, as the new kind asks, and nothing of the scroller well's insets remains.
  copy = CFrameGraphic(CRect(0, 0, 4, 4), kDividerTop);
  EXPECT_EQ(copy.GetRect(), CRect(0, 0, 4, 4));
  EXPECT_EQ(copy.GetKind(), kDividerTop);
  EXPECT_EQ(copy.GetContentRect(), CRect(0, 2, 4, 4));
}

TEST_F(FramesTest, EverySampleStaysInItsCell) {
  constexpr int32_t kColumns = 5;
  const CPoint origin(4, 2);
  const int32_t width = 4 + kColumns * twtest::kFrameSampleCell.x;
  // 19 samples in 5 columns need 4 rows, giving a port of 124 x 74. A longer list of kinds, past
  // 20, needs more rows here.
  const int32_t height = 2 + 4 * twtest::kFrameSampleCell.y;
  twtest::TestPort all(width, height);
  twtest::DrawFrameSamples(all, origin, kColumns);
  for (int32_t i = 0; i < twtest::kFrameSampleCount; ++i) {
    SCOPED_TRACE(twtest::kFrameSampleKinds[i]);
    const CRect rect = twtest::FrameSampleRect(origin, kColumns, i);
    // The same kind drawn alone in the same place is the reference. Sample 7, for example, sits in
    // column 2 of row 1 and frames (55, 23, 73, 35).
    twtest::TestPort one(width, height);
    DrawFrame(one, rect, twtest::kFrameSampleKinds[i]);
    // Stops here on failure, because a sample without ink would leave the loops below with nothing
    // to compare.
    ASSERT_TRUE(twtest::InkInside(one, rect));
    const CRect ink = one.Ink();
    // Goes over the whole box of the ink, blank pixels included, so a neighbour that drew into
    // this cell would be found.
    for (int32_t y = ink.top; y < ink.bottom; ++y)
      for (int32_t x = ink.left; x < ink.right; ++x)
        ASSERT_EQ(all.Pixel(x, y), one.Pixel(x, y)) << x << ", " << y;
  }
}

// A border knows only its pane until a concrete border gives it a shape.
class SquareBorder : public CBorder {
 public:
  void GetOuterRegion(CRegion& out, const CRect& rect) override {
    out.SetRect(FrameOuterRect(rect, kFrameIn3D));
  }
  void GetInnerRegion(CRegion& out, const CRect& rect) override { out.SetRect(rect); }
  // The region between the outer and the inner shape. For (2, 2, 6, 6) the outer rectangle is (1,
  // 1, 7, 7), so (1, 1) belongs to the border and (3, 3) does not.
  void GetBorderRegion(CRegion& out, const CRect& rect) override {
    out.SetFrame(FrameOuterRect(rect, kFrameIn3D), rect);
  }
  // Counts the calls and draws nothing, enough to show that a call through the base arrives here.
  void DrawBorder(const CRegion&, const CRect&) override { ++draws; }
  int32_t draws = 0;
};

TEST_F(FramesTest, ABorderStartsWithoutAPane) {
  SquareBorder border;
  // Used through the base, as code that knows only CBorder would, so the calls below go through
  // the virtual methods.
  CBorder& base = border;
  EXPECT_EQ(base.GetPane(), nullptr);
  CRegion region;
  base.GetBorderRegion(region, CRect(2, 2, 6, 6));
  EXPECT_TRUE(region.ContainsPoint(CPoint(1, 1)));
  EXPECT_FALSE(region.ContainsPoint(CPoint(3, 3)));
  base.DrawBorder(region, CRect(2, 2, 6, 6));
  EXPECT_EQ(border.draws, 1);
}

}  // namespace frames_test

namespace frames_test {

// A window's port whose fills fail, as a port may when GDI refuses.
class FailingWindowPort : public twtest::TestWindowPort {
 public:
  using TestWindowPort::TestWindowPort;
  // Themed dividers fill their lines through this method, so the failure strikes while the theme
  // is open.
  void PaintRect(const CRect&, const CInk&) override { throw std::runtime_error("no fill"); }
};

// Draws with the shared themed path of graphics, and says what it found.
class ProbeGraphic : public CGraphic {
 public:
  // Keeps the pointer, not a copy, so the class name must outlive the graphic.
  explicit ProbeGraphic(const char16_t* themeClass) : fClass(themeClass) {}
  // Answers false before drawing anything when the port is not a window's or the class does not
  // open. The theme is a local object, so it is released on leaving, whichever way that happens.
  bool Draw(CSystemPort& port) const override {
    CThemeData theme;
    if (!OpenTheme(port, fClass, theme)) return false;
    DrawThemePart(port, theme, 1, 3, CRect(1, 1, 3, 3));
    return true;
  }

 private:
  const char16_t* fClass;
};

TEST_F(ThemedFramesTest, AThemeIsReleasedWhenDrawingFails) {
  FailingWindowPort port(6, 5);
  // The exception must pass through DrawFrame to the caller, and the one open must still be
  // matched by one close.
  EXPECT_THROW(DrawFrame(port, CRect(0, 0, 6, 5), kDividerTopBottom), std::runtime_error);
  EXPECT_EQ(styles.opens, 1);
  EXPECT_EQ(styles.closes, 1);
}

TEST_F(ThemedFramesTest, GraphicsThemeOnlyAWindowsPortWhoseThemeOpens) {
  twtest::TestWindowPort window(6, 6);
  twtest::TestPort image(6, 6);
  EXPECT_EQ(CGraphic::WindowPortOf(window), &window);
  EXPECT_EQ(CGraphic::WindowPortOf(image), nullptr);

  // Refused because of the port, before the library is asked: the count of opens stays at 0.
  EXPECT_FALSE(image.DrawObject(ProbeGraphic(kThemeClassToolbar)));
  EXPECT_EQ(styles.opens, 0);
  // A class the theme does not describe.
  EXPECT_FALSE(window.DrawObject(ProbeGraphic(u"EDIT")));
  EXPECT_TRUE(styles.drawn.empty());

  // Local (0, 0) is device (1, 2).
  window.SetOrigin(CPoint(-1, -2));
  // The probe's local (1, 1, 3, 3) becomes device (2, 3, 4, 5), the rectangle expected below; the
  // marker pixel is read at its top left corner.
  EXPECT_TRUE(window.DrawObject(ProbeGraphic(kThemeClassToolbar)));
  ASSERT_EQ(styles.drawn.size(), 1u);
  EXPECT_EQ(styles.drawn[0].theme, twtest::RecordingVisualStyles::kToolbarTheme);
  EXPECT_EQ(styles.drawn[0].part, 1);
  EXPECT_EQ(styles.drawn[0].state, 3);
  EXPECT_EQ(styles.drawn[0].rect, (platform::Rect{2, 3, 4, 5}));
  EXPECT_FALSE(styles.drawn[0].clipped);
  EXPECT_EQ(window.Pixels().Pixel(2, 3), twtest::kMarkerPixel);
  EXPECT_EQ(styles.opens, styles.closes);
}

}  // namespace frames_test
