// Popup-arrow and flyout graphics: the arrow box in each state against
// character maps, where the arrow picture is centred, which picture each
// direction and state draws, and the flyout's sizes and states.
#include <gtest/gtest.h>

#include "frame_test_support.h"
#include "ormund/drawing/graphics/CFlyoutGraphic.h"
#include "ormund/drawing/graphics/CPopupGraphic.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "resource_module.h"
#include "resources/ProgramResources.h"

namespace popup_graphics_test {

using namespace Ormund;
using twtest::CharMap;
using twtest::Joined;
using twtest::MapOf;

// Draws popup arrows and flyouts into small memory ports and compares what arrived, either pixel
// by pixel as a character map or as the picture and rectangle that a recording port captured.
// Tests that draw use this fixture; centring, sizes, flag mapping and copying are plain values and
// run without it. The picture tests install the program's resource module before they fetch the
// drawing tools, then take the expected pictures from the tools' own sets. Out-of-range
// directions, states and kinds are part of the tables, because they have fixed fallbacks.
class PopupGraphicTest : public twtest::FrameColorsTest {};

TEST_F(PopupGraphicTest, TheBoxShowsTheState) {
  // Without skin pictures the arrow draws nothing and the box shows alone.
  const CharMap normal{"#######", "#hhhhh#", "#hfffs#", "#hfffs#", "#hssss#", "#######"};
  // Pressed differs from normal along the inner top and left edges, where h becomes s; the outer
  // frame and the face stay as they are.
  const CharMap pressed{"#######", "#sssss#", "#sfffs#", "#sfffs#", "#sssss#", "#######"};
  // The dimmed box has a single ring of s and no second edge inside it, so the face grows to 5 by
  // 4 cells.
  const CharMap dimmed{"sssssss", "sfffffs", "sfffffs", "sfffffs", "sfffffs", "sssssss"};
  const struct {
    int32_t state;
    const CharMap& expected;
  } cases[] = {
      {kControlStateNormal, normal},
      {kControlStatePressed, pressed},
      {kControlStateRollover, normal},
      {kControlStateInactive, dimmed},
      {kControlStateDisabled, dimmed},
      {kControlStateDisabledInactive, dimmed},
      {6, normal},
      {-1, normal},
  };
  // Rollover shares the normal map, the inactive and disabled states share the dimmed one, and the
  // unknown states 6 and -1 fall back to normal. The table holds references, so the maps must
  // outlive it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    twtest::TestPort port(7, 6);
    EXPECT_TRUE(port.DrawObject(CPopupGraphic(CRect(0, 0, 7, 6), kPopupArrowDown, c.state)));
    EXPECT_EQ(Joined(MapOf(port, 7, 6)), Joined(c.expected));
  }
}

// The expected centre is the left or top edge plus (size - 1) / 2 in integer division: 9 and 10
// wide both give 20 + 4 = 24, 11 wide gives 25. The right-arrow and pressed shifts add up, hence
// (26, 35) for both. With an empty box -1 / 2 truncates to 0 and the centre stays at 20, where
// rounding down would give 19.
TEST(PopupGraphic, TheArrowCentresRoundingTowardTheTopLeft) {
  const struct {
    CRect rect;
    int32_t direction;
    int32_t state;
    CPoint center;
  } cases[] = {
      {{20, 30, 29, 39}, kPopupArrowDown, kControlStateNormal, {24, 34}},  // 9 wide
      {{20, 30, 30, 40}, kPopupArrowDown, kControlStateNormal, {24, 34}},  // 10 wide
      {{20, 30, 31, 35}, kPopupArrowUp, kControlStateNormal, {25, 32}},
      {{20, 30, 30, 40}, kPopupArrowLeft, kControlStateNormal, {24, 34}},
      // The right arrow sits one further right.
      {{20, 30, 30, 40}, kPopupArrowRight, kControlStateNormal, {25, 34}},
      // Pressed moves it by (1, 1).
      {{20, 30, 30, 40}, kPopupArrowDown, kControlStatePressed, {25, 35}},
      {{20, 30, 30, 40}, kPopupArrowRight, kControlStatePressed, {26, 35}},
      {{20, 30, 30, 40}, kPopupArrowDown, kControlStateDisabled, {24, 34}},
      // An empty box rounds toward zero.
      {{20, 30, 20, 30}, kPopupArrowDown, kControlStateNormal, {20, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction << " " << c.state << " " << c.rect.Width());
    EXPECT_EQ(CPopupGraphic(c.rect, c.direction, c.state).GetArrowCenter(), c.center);
  }
}

// State affects where the arrow lands but not which picture is drawn: pressed and disabled also
// use the normal picture. Directions 0 and 5 fall back to the down arrow.
TEST_F(PopupGraphicTest, EachDirectionDrawsItsNormalArrowCentred) {
  twtest::ScopedResourceModule module(&ProgramResources());
  CDrawTools& tools = *CDrawTools::Instance(true);
  const struct {
    int32_t direction;
    const CPictureSet* set;
  } cases[] = {
      {kPopupArrowUp, tools.GetPopupUpArrowSmPictures()},
      {kPopupArrowRight, tools.GetPopupRtArrowSmPictures()},
      {kPopupArrowLeft, tools.GetPopupLfArrowSmPictures()},
      {kPopupArrowDown, tools.GetPopupDnArrowSmPictures()},
      {0, tools.GetPopupDnArrowSmPictures()},
      {5, tools.GetPopupDnArrowSmPictures()},
  };
  for (const auto& c : cases) {
    for (const int32_t state : {kControlStateNormal, kControlStatePressed, kControlStateDisabled}) {
      SCOPED_TRACE(testing::Message() << c.direction << " " << state);
      const CPicture want = c.set->GetNormalPicture();
      // An empty expected picture would make the pixmap comparison below prove nothing, so the
      // test stops here.
      ASSERT_FALSE(want.IsEmpty());
      twtest::PictureRecordingPort port(40, 40);
      // The box is 10 by 16, so a down arrow in the normal state centres at (5 + 4, 6 + 7) = (9,
      // 13).
      const CPopupGraphic graphic(CRect(5, 6, 15, 22), c.direction, state);
      port.DrawObject(graphic);
      // Asserted, not just expected, because the next lines index the first recorded picture.
      ASSERT_EQ(port.drawn.size(), 1u);
      EXPECT_EQ(port.drawn[0].picture.GetPixmap(), want.GetPixmap());
      // Centred: half the picture (not rounded) before the centre.
      const CPoint center = graphic.GetArrowCenter();
      // The cast drops the fraction: a picture 7 wide would start 3 left of the centre, which puts
      // the centre pixel in its middle.
      const int32_t left = center.x - int32_t(want.GetWidth() * 0.5);
      const int32_t top = center.y - int32_t(want.GetHeight() * 0.5);
      EXPECT_EQ(port.drawn[0].rect,
                CRect(left, top, left + want.GetWidth(), top + want.GetHeight()));
    }
  }
}

TEST(FlyoutGraphic, SizesByKind) {
  EXPECT_EQ(GetFlyoutWidth(kFlyoutIconTab), 14);
  EXPECT_EQ(GetFlyoutHeight(kFlyoutIconTab), 7);
  // Kinds other than the icon tab, including the unknown 2 and -1, take the standard size.
  for (const int32_t kind : {kFlyoutStandard, 2, -1}) {
    EXPECT_EQ(GetFlyoutWidth(kind), 18);
    EXPECT_EQ(GetFlyoutHeight(kind), 13);
  }
}

// The rows fix the precedence: enabled and active are looked at before pressed, and pressed before
// rollover. A pressed flyout in an inactive window is therefore just inactive, and one that is
// both disabled and inactive has a state of its own.
TEST(FlyoutGraphic, StatesFromFlags) {
  const struct {
    bool enabled, active, pressed, rollover;
    int32_t state;
  } cases[] = {
      {true, true, false, false, kControlStateNormal},
      {true, true, true, false, kControlStatePressed},
      {true, true, true, true, kControlStatePressed},
      {true, true, false, true, kControlStateRollover},
      {true, false, true, true, kControlStateInactive},
      {false, true, true, true, kControlStateDisabled},
      {false, false, false, false, kControlStateDisabledInactive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enabled << c.active << c.pressed << c.rollover);
    EXPECT_EQ(FlyoutStateFromFlags(c.enabled, c.active, c.pressed, c.rollover), c.state);
  }
}

TEST_F(PopupGraphicTest, AFlyoutDrawsThePictureOfItsStateScaled) {
  twtest::ScopedResourceModule module(&ProgramResources());
  CDrawTools& tools = *CDrawTools::Instance(true);
  for (const int32_t kind : {kFlyoutStandard, kFlyoutIconTab}) {
    const CPictureSet* set =
        kind == kFlyoutIconTab ? tools.GetIconTabFlyoutPictures() : tools.GetVYLFlyoutPictures();
    // The program ships both flyout marks.
    ASSERT_FALSE(set->GetNormalPicture().IsEmpty());
    // The loop runs one past each end of the valid states 0 to 5, so -1 and 6 must draw picture 0.
    for (int32_t state = -1; state <= 6; ++state) {
      SCOPED_TRACE(testing::Message() << kind << " " << state);
      const CPicture want = set->GetPictureByIndex(state >= 0 && state <= 5 ? state : 0);
      twtest::PictureRecordingPort port(40, 40);
      // Twice the natural size: 36 by 26 for the standard mark, 28 by 14 for the icon tab. From
      // (3, 4) both end inside the 40 by 40 port.
      const CRect rect(3, 4, 3 + 2 * GetFlyoutWidth(kind), 4 + 2 * GetFlyoutHeight(kind));
      EXPECT_TRUE(port.DrawObject(CFlyoutGraphic(rect, state, kind)));
      // One draw is expected even for a state whose picture is empty; such a state skips just the
      // ink check below.
      ASSERT_EQ(port.drawn.size(), 1u);
      EXPECT_EQ(port.drawn[0].picture.GetPixmap(), want.GetPixmap());
      EXPECT_EQ(port.drawn[0].rect, rect);
      // Scaled up, the picture stays inside the rectangle.
      if (!want.IsEmpty()) {
        EXPECT_TRUE(twtest::InkInside(port, rect));
      }
    }
  }
}

TEST(PopupGraphic, CopiesKeepEveryField) {
  // This constructor takes no rectangle and leaves it empty until SetRect.
  CPopupGraphic a(kPopupArrowRight, kControlStateDisabled);
  EXPECT_EQ(a.GetRect(), CRect());
  a.SetRect(CRect(1, 2, 3, 4));
  // The target starts with a different rectangle, direction and state, so a field that the
  // assignment missed would show.
  CPopupGraphic b(CRect(), kPopupArrowUp, kControlStateNormal);
  b = a;
  EXPECT_EQ(b.GetRect(), CRect(1, 2, 3, 4));
  EXPECT_EQ(b.GetDirection(), kPopupArrowRight);
  EXPECT_EQ(b.GetState(), kControlStateDisabled);

  const CFlyoutGraphic f(kControlStatePressed, kFlyoutIconTab);
  // As above, all three fields differ from the source; here the empty rectangle has to be copied
  // over a filled one.
  CFlyoutGraphic g(CRect(5, 5, 9, 9), kControlStateNormal, kFlyoutStandard);
  g = f;
  EXPECT_EQ(g.GetRect(), CRect());
  EXPECT_EQ(g.GetState(), kControlStatePressed);
  EXPECT_EQ(g.GetKind(), kFlyoutIconTab);
}

}  // namespace popup_graphics_test
