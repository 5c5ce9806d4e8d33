// Framework-drawn sliders on the desk: the base's mapping between values
// and thumb positions, its track state, steps, double-click reset and
// rollover, pressed and dragged as a user would; the skinned slider's
// geometry, fills and tick, and a picture of its three styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ormund/core/CResourceFile.h"
#include "ormund/core/CString.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "ormund/windows/controls/CCustomSlider.h"
#include "ormund/windows/controls/CNelvoSlider.h"
#include "ormund/windows/messages/ValueChange.h"
#include "platform/ui/input.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing/desk.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/windows/listening_window.h"
#include "tests/ormund/windows/window_fixture.h"

namespace custom_slider_test {

using namespace Ormund;
using platform::testing::InputScript;
using windowtest::Heard;
using windowtest::ListeningWindow;
using windowtest::WindowFixture;

// A slider whose positions run from 10 to 110 and whose thumb is the
// eleven pixels around its position, to test the base alone.
class LinearSlider : public CCustomSlider {
 public:
  LinearSlider(CNumber value, CNumber minimum, CNumber maximum)
      : CCustomSlider(nullptr, CRect(0, 0, 120, 20), 0, kBind_Fixed, CObjID("Test/Linear"),
                      kControlSize_Normal, kControlOrient_Horizontal, value, minimum, maximum) {
    // While the base constructor runs, virtual calls cannot reach the overrides of this class, so
    // the value is clamped here, where they are in force.
    ClampValue();
  }
  // The span of 100 pixels makes the sums easy: with a range of 0 to 100 the position is 10 plus
  // the value, with 0 to 200 it is 10 plus half of it.
  void GetPositionRange(int32_t& low, int32_t& high) const override {
    low = 10;
    high = 110;
  }
  void GetTrackRegion(CRegion& region) const override { region.SetRect(CRect(5, 5, 115, 15)); }
  // The right edge is exclusive, so p + 6 takes in five pixels on each side of p: position 20
  // covers 15 to 25.
  void GetThumbRegion(CRegion& region, int32_t p) const override {
    region.SetRect(CRect(p - 5, 0, p + 6, 20));
  }
  void DrawThumb(const CDrawArea&, const CRegion&, int32_t) override {}
  void DrawTrack(const CDrawArea&, const CRegion&) override {}
  // Counts the base's conversions on their way through, so that a test can tell whether a setter
  // computed positions again.
  int32_t ValueToPosition(CNumber value) const override {
    ++positionsComputed;
    return CCustomSlider::ValueToPosition(value);
  }
  // Mutable because ValueToPosition is const and still has to count.
  mutable int positionsComputed = 0;
};

// The mapping's context says how it bends: values are squared on the way
// to positions and rooted back.
struct Bend {
  int calls = 0;
};
// Works relative to the low end of the positions; the slider adds that end itself. With 0 to 100
// over a span of 100, value 50 is the fraction 0.5, squared 0.25, hence 25, which the slider
// reports as 35. On the way back 25 / 100 has the root 0.5 and gives 50 again.
void SquareMapping(int32_t* position, CNumber* value, int32_t direction, CSliderControl* model,
                   int32_t span, void* context) {
  auto* bend = static_cast<Bend*>(context);
  ++bend->calls;
  const double range = (model->GetMaximum() - model->GetMinimum()).fValue;
  // One function serves both directions: this one reads the value and writes the position, the
  // other reads the position and writes the value.
  if (direction == kSliderValueToPosition) {
    const double f = (value->fValue - model->GetMinimum().fValue) / range;
    *position = int32_t(f * f * span + 0.5);
  } else {
    *value = model->GetMinimum().fValue + range * std::sqrt(double(*position) / span);
  }
}

TEST(CustomSlider, ValuesMapToPositionsAndBack) {
  LinearSlider slider(0, 0, 100);
  EXPECT_EQ(slider.ValueToPosition(50), 60);
  EXPECT_EQ(slider.ValueToPosition(0), 10);
  EXPECT_EQ(slider.ValueToPosition(100), 110);
  // 61 lies 51 pixels past the low end, and each pixel is worth one.
  EXPECT_EQ(slider.PositionToValue(61), CNumber(51.0));
  // Halves round away from zero.
  LinearSlider thirds(0, 0, 200);
  // Two units share a pixel here, so value 1 lies at 0.5 and must round up to 1, giving 11;
  // truncating would give 10.
  EXPECT_EQ(thirds.ValueToPosition(1), 11);
  EXPECT_EQ(thirds.PositionToValue(10), CNumber(0));
  // A range without width: every value at the low end, every position the
  // minimum.
  LinearSlider flat(5, 5, 5);
  // Low end and minimum differ here, 10 and 5, so a mix-up of the two results would show. The
  // division by a width of zero must not be reached in either direction.
  EXPECT_EQ(flat.ValueToPosition(5), 10);
  EXPECT_EQ(flat.PositionToValue(80), CNumber(5));
}

TEST(CustomSlider, AMappingFunctionBendsBothWaysThroughItsContext) {
  LinearSlider slider(0, 0, 100);
  Bend bend;
  slider.SetMappingFunction(&SquareMapping, &bend);
  // A straight mapping would give 60; 35 shows that the function was asked.
  EXPECT_EQ(slider.ValueToPosition(50), 35);
  EXPECT_EQ(slider.PositionToValue(35), CNumber(50));
  EXPECT_EQ(slider.PositionToValue(110), CNumber(100));
  // One call for each of the three conversions above is the least; the slider may convert at other
  // times too, so the count is not pinned.
  EXPECT_GE(bend.calls, 3);
  // Without a function the context is not kept.
  slider.SetMappingFunction(nullptr, &bend);
  // With the function gone the straight mapping is back.
  EXPECT_EQ(slider.ValueToPosition(50), 60);
}

TEST(CustomSlider, TheSameNumbersAgainRecomputeNothing) {
  LinearSlider slider(20, 0, 100);
  slider.SetValueAndRange(30, 0, 100);
  // Taken after the first SetValueAndRange, which does change the value from 20 to 30. That it is
  // above zero shows the counter is reached at all; without this the equality below could hold for
  // nothing.
  const int before = slider.positionsComputed;
  EXPECT_GT(before, 0);
  slider.SetValueAndRange(30, 0, 100);
  EXPECT_EQ(slider.positionsComputed, before);
}

TEST(CustomSlider, TrackStateStoresWithoutAMessageAndClamps) {
  LinearSlider slider(20, 0, 100);
  // Both numbers lie out of range on purpose: 500 comes back as the maximum 100, and 300 as the
  // highest position 110, each clamped by its own limits.
  slider.SetTrackState(kSliderTracking, 500, 300, false);
  uint32_t flags;
  CNumber value;
  int32_t position;
  slider.GetTrackState(flags, value, position);
  EXPECT_EQ(flags, kSliderTracking);
  EXPECT_EQ(value, CNumber(100));
  EXPECT_EQ(position, 110);
  // With the tracking flag off the position passed in does not count: the thumb stands where the
  // value puts it, 10 + 40 = 50, while a clamped 0 would have given 10.
  slider.SetTrackState(0, 40, 0, false);
  EXPECT_EQ(slider.GetThumbPosition(), 50);
}

TEST(CustomSlider, DefaultsAndOrientations) {
  struct Case {
    int32_t orientation;
    bool horizontal, rightOrDown;
  };
  // Default counts as Horizontal. Left and Right are vertical sliders, Up and Down horizontal
  // ones: the name tells the side the thumb turns to, not the way the value runs. Only Right and
  // Down answer true to IsRightOrDown.
  const Case cases[] = {
      {kControlOrient_Default, true, false},   {kControlOrient_Horizontal, true, false},
      {kControlOrient_Vertical, false, false}, {kControlOrient_Left, false, false},
      {kControlOrient_Right, false, true},     {kControlOrient_Up, true, false},
      {kControlOrient_Down, true, true}};
  for (const Case& c : cases) {
    CNelvoSlider slider(nullptr, CRect(0, 0, 50, 50), 0, kBind_Fixed, CObjID(), 0, 0, 10,
                        kControlSize_Normal, c.orientation);
    EXPECT_EQ(slider.IsHorizontal(), c.horizontal) << c.orientation;
    EXPECT_EQ(slider.IsVertical(), !c.horizontal) << c.orientation;
    EXPECT_EQ(slider.IsRightOrDown(), c.rightOrDown) << c.orientation;
  }
  LinearSlider slider(0, 0, 10);
  EXPECT_FALSE(slider.HasDefaultValue());
  // Both defaults are set and only the alternate is cleared, to show that clearing one leaves the
  // other with its value.
  slider.SetDefaultValue(3);
  slider.SetAlternateDefault(4);
  slider.ClearAlternateDefault();
  EXPECT_TRUE(slider.HasDefaultValue());
  EXPECT_FALSE(slider.HasAlternateDefault());
  EXPECT_EQ(slider.GetDefaultValue(), CNumber(3));
  slider.ClearDefaultValue();
  EXPECT_FALSE(slider.HasDefaultValue());
}

// ---- On the desk ----

// A Standard slider 113 wide at (4, 10) in the client area (client at
// 100, 100): positions 6 to 106 hold values 0 to 100, so screen x 110 + v
// is value v; the thumb at v covers screen x 107 + v to 113 + v.
class SlidersOnTheDesk : public WindowFixture {
 protected:
  // Closes the window of a test that left it open. Tests which close it themselves set the pointer
  // to null, so that it is not closed twice.
  ~SlidersOnTheDesk() override {
    if (window) window->Close();
  }
  // Fills in both window and slider and returns the slider. A test that builds several times
  // closes the window and nulls it between rounds. The slider's rows are screen y 110 to 121,
  // which is why the scripts move along 115 and 116.
  CNelvoSlider& Build(double value, int32_t orientation = kControlOrient_Horizontal) {
    window = &MakeOwn<ListeningWindow>(&harness.App());
    window->Open();
    window->SetClientRect(CRect(100, 100, 600, 400));
    // The vertical frame is the horizontal one with x and y exchanged, so positions have the same
    // range in both.
    const CRect frame =
        IsVerticalOrientation(orientation) ? CRect(10, 4, 22, 117) : CRect(4, 10, 117, 22);
    slider = new CNelvoSlider(nullptr, frame, 0, kBind_Fixed, CObjID("Test/Slider"), value, 0, 100,
                              kControlSize_Normal, orientation);
    window->AppendChild(slider);
    return *slider;
  }
  void Run(InputScript& script) { Desk().RunScript(script); }
  ListeningWindow* window = nullptr;
  CNelvoSlider* slider = nullptr;
};

TEST_F(SlidersOnTheDesk, APressRunsTheTrackerAndADragBackToTheStartSendsNoTwo) {
  Build(50);
  InputScript script;
  // 160 is the centre of the thumb at value 50; fifteen pixels to the right make 65.
  script.MoveTo(160, 115).Press().MoveTo(175, 116);
  // Runs in the middle of the script, with the button still down; after Run the tracking flags
  // would be gone.
  script.Check([&] {
    EXPECT_EQ(slider->GetValue(), CNumber(65));
    EXPECT_EQ(slider->GetTrackFlags() & (kSliderEngaged | kSliderInside | kSliderTracking),
              kSliderEngaged | kSliderInside | kSliderTracking);
  });
  script.MoveTo(160, 116).Release();
  Run(script);
  // Pressed on the thumb: it does not jump.
  const std::vector<Heard> expected = {
      {6, 50, 50, 50}, {7, 65, 50, 50}, {7, 50, 65, 50}, {8, 50, 50, 50}};
  // Each entry holds the code, the new value, the value just before it and the value when the
  // press began: the way out is {7, 65, 50, 50}, the way back {7, 50, 65, 50}. The release at the
  // starting value sends 8 with no 2 before it. A drag that ends elsewhere does send the 2, as in
  // ADragRightAfterADragIsNoDoubleClick.
  EXPECT_EQ(window->heard, expected);
  EXPECT_EQ(slider->GetTrackFlags() & kSliderTracking, 0u);
}

TEST_F(SlidersOnTheDesk, DisabledOrInactiveSlidersIgnorePresses) {
  for (const bool disable : {true, false}) {
    SCOPED_TRACE(disable);
    Build(50);
    if (disable)
      slider->Disable();
    else
      slider->Deactivate();
    InputScript script;
    // 130 is on the track at value 20, beside the thumb; on an enabled, active slider this press
    // would move the value there.
    script.MoveTo(130, 115).Press().MoveTo(140, 115).Release();
    Run(script);
    EXPECT_TRUE(window->heard.empty());
    EXPECT_EQ(slider->GetValue(), CNumber(50));
    window->Close();
    window = nullptr;
  }
}

TEST_F(SlidersOnTheDesk, StepsMoveByTheStepsSizeAndSendThree) {
  Build(50);
  // The sign of a step is dropped: -5 raises 50 to 55. The direction comes from the method alone.
  slider->IncrementValue(-5);
  slider->DecrementValue(20);
  // 35 + 80 would be 115 and stops at the maximum of 100; since the value still changed, a message
  // goes out.
  slider->IncrementValue(80);
  // At the end already: nothing.
  slider->IncrementValue(1);
  // A step has no press to look back to, so the last two fields both hold the value before the
  // step.
  const std::vector<Heard> expected = {{3, 55, 50, 50}, {3, 35, 55, 55}, {3, 100, 35, 35}};
  EXPECT_EQ(window->heard, expected);
}

TEST_F(SlidersOnTheDesk, ADoubleClickOnTheThumbRestoresTheDefault) {
  struct Case {
    const char* name;
    bool alternate, shift;
    double value;
    std::vector<uint32_t> codes;
  };
  // The alternate is used only when Shift is held and an alternate is set; the other three
  // combinations fall back to the plain default of 20. The codes are the same throughout: press
  // and release twice, then 5 for the reset, which comes after the second release.
  const Case cases[] = {
      {"plain default", false, false, 20, {6, 8, 6, 8, 5}},
      {"Shift without an alternate", false, true, 20, {6, 8, 6, 8, 5}},
      {"Shift with an alternate", true, true, 70, {6, 8, 6, 8, 5}},
      {"alternate without Shift", true, false, 20, {6, 8, 6, 8, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(50);
    slider->SetDefaultValue(20);
    if (c.alternate) slider->SetAlternateDefault(70);
    InputScript script;
    script.MoveTo(160, 115);
    // Shift goes down before the first click and up after the second, so it is held for the whole
    // double click.
    if (c.shift) script.KeyDown(platform::kVkShift);
    script.DoubleClick();
    if (c.shift) script.KeyUp(platform::kVkShift);
    Run(script);
    EXPECT_EQ(slider->GetValue(), CNumber(c.value));
    EXPECT_EQ(window->Codes(), c.codes);
    ASSERT_FALSE(window->heard.empty());
    // The thumb was pressed without moving, so the reset is the first change and both older values
    // are still 50.
    EXPECT_EQ(window->heard.back(), (Heard{5, c.value, 50, 50}));
    window->Close();
    window = nullptr;
  }
}

TEST_F(SlidersOnTheDesk, ADoubleClickBesideTheThumbDoesNotReset) {
  Build(50);
  slider->SetDefaultValue(20);
  InputScript script;
  // The first click beside the thumb brings the thumb to 20, under the pointer, so the second
  // click does land on it. That must not count as a double click on the thumb.
  script.MoveTo(130, 115).DoubleClick();
  Run(script);
  // The click at 130 sets 20, which is the default as well, so the value alone cannot tell the two
  // apart; the missing kValueEditEnded below does.
  EXPECT_EQ(slider->GetValue(), CNumber(20));
  for (const Heard& h : window->heard) EXPECT_NE(h.code, kValueEditEnded);
}

TEST_F(SlidersOnTheDesk, ADragRightAfterADragIsNoDoubleClick) {
  Build(50);
  slider->SetDefaultValue(20);
  InputScript script;
  // Dragged out and back to where it was grabbed, then grabbed there again
  // at once and dragged on. Played through the program's event loop, so
  // every event carries its own message's time.
  script.MoveTo(160, 115).Press().MoveTo(175, 115).MoveTo(160, 115).Release();
  // This press falls at the place of the first one and soon after it, as the second half of a
  // double click would. Only the movement in between tells them apart.
  script.Press().MoveTo(170, 115).Release();
  // The script is moved away and played by the event loop, so nothing has happened yet when this
  // returns; Pump makes it run.
  Desk().Play(std::move(script));
  harness.Pump();
  // Ten pixels from 50 make 60; a reset would have left its trace with 20 and a code 5. The first
  // drag ends where it began and sends no 2, the second one does.
  EXPECT_EQ(slider->GetValue(), CNumber(60));
  EXPECT_EQ(window->Codes(), (std::vector<uint32_t>{6, 7, 7, 8, 6, 7, 2, 8}));
}

TEST_F(SlidersOnTheDesk, TheMouseOverTheSliderShowsRollover) {
  Build(50);
  InputScript script;
  // Beside the thumb, which covers 157 to 163: the track alone is enough for rollover.
  script.MoveTo(130, 115);
  script.Check([&] { EXPECT_TRUE(slider->GetTrackFlags() & kSliderRollover); });
  // Still inside the window but off the slider, so the flag has to go although the mouse has not
  // left the client area.
  script.MoveTo(300, 300);
  Run(script);
  EXPECT_FALSE(slider->GetTrackFlags() & kSliderRollover);
}

// ---- The skinned slider's geometry ----

TEST(NelvoSlider, PositionRangesFollowTheStyleAndSize) {
  struct Case {
    const char* name;
    CRect frame;
    int32_t size, orientation, style;
    int32_t low, high;
  };
  // Low is the style's margin, high the length less one less the same margin: a Standard 100 long
  // gives 6 and 100 - 1 - 6 = 93. At a length of 10 that would be 3, below the low end, so high is
  // raised to 6 and both ends meet.
  const Case cases[] = {
      {"Standard", CRect(0, 0, 100, 12), kControlSize_Normal, 1, kSlider_Standard, 6, 93},
      {"Standard large", CRect(0, 0, 100, 16), kControlSize_Large, 1, kSlider_Standard, 8, 91},
      {"vertical Darrowmere", CRect(0, 0, 12, 50), kControlSize_Normal, 2, kSlider_Darrowmere, 6,
       43},
      {"Block", CRect(0, 0, 60, 16), kControlSize_Normal, 1, kSlider_Block, 4, 55},
      {"narrower than the margins", CRect(0, 0, 10, 12), kControlSize_Normal, 1, kSlider_Standard,
       6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNelvoSlider slider(nullptr, c.frame, 0, kBind_Fixed, CObjID(), 0, 0, 100, c.size,
                        c.orientation, c.style);
    int32_t low, high;
    slider.GetPositionRange(low, high);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
    // The ends of the value range must fall exactly on the ends of the positions; in the narrow
    // case both are 6.
    EXPECT_EQ(slider.ValueToPosition(0), c.low);
    EXPECT_EQ(slider.ValueToPosition(100), c.high);
  }
}

TEST(NelvoSlider, RegionsLieAlongTheThumbsEdge) {
  struct Case {
    const char* name;
    int32_t orientation, style;
    CRect frame;
    CRect track, thumb, tick, fill;
  };
  // Thumbs at position 20.
  const Case cases[] = {
      {"bottom", kControlOrient_Horizontal, kSlider_Standard, CRect(0, 0, 100, 12),
       CRect(4, 5, 96, 9), CRect(17, 0, 24, 11), CRect(20, 0, 21, 12), CRect(6, 6, 94, 8)},
      {"top", kControlOrient_Down, kSlider_Standard, CRect(0, 0, 100, 12), CRect(4, 3, 96, 7),
       CRect(17, 1, 24, 12), CRect(20, 0, 21, 12), CRect(6, 4, 94, 6)},
      {"right", kControlOrient_Vertical, kSlider_Block, CRect(0, 0, 16, 60), CRect(6, 3, 10, 57),
       CRect(0, 16, 16, 25), CRect(0, 20, 16, 21), CRect(7, 4, 9, 56)},
      {"left", kControlOrient_Right, kSlider_Darrowmere, CRect(0, 0, 12, 60), CRect(3, 4, 9, 56),
       CRect(0, 14, 12, 27), CRect(0, 20, 12, 21), CRect(6, 6, 8, 54)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNelvoSlider slider(nullptr, c.frame, 0, kBind_Fixed, CObjID(), 0, 0, 100, kControlSize_Normal,
                        c.orientation, c.style);
    // One region serves all three getters, so each must replace what it held: the track's bounds
    // left in it would swallow the thumb's.
    CRegion r;
    slider.GetTrackRegion(r);
    EXPECT_EQ(r.GetBoundsRect(), c.track);
    // The thumb is 7, 9 or 13 pixels long by style, with the position in its middle: Standard at
    // 20 covers 17 to 23.
    slider.GetThumbRegion(r, 20);
    EXPECT_EQ(r.GetBoundsRect(), c.thumb);
    // The tick is a single pixel along the slider and runs across its whole depth.
    slider.GetTickRegion(r, 20);
    EXPECT_EQ(r.GetBoundsRect(), c.tick);
    CRect fill;
    // The fill is two pixels deep and runs from the lowest position to one past the highest, so
    // each position has its own pixel: 6 to 93 gives the edges 6 and 94.
    EXPECT_TRUE(slider.GetFillRect(fill));
    EXPECT_EQ(fill, c.fill);
  }
}

TEST(NelvoSlider, TheTrackIsABandAtTheThumbsEdgeAndTheMinimumIsAtTheTop) {
  CNelvoSlider wide(nullptr, CRect(0, 0, 100, 40), 0, kBind_Fixed, CObjID(), 0, 0, 100);
  // In a frame deeper than the slider needs, only the 14 rows at the thumb's edge belong to the
  // track: 26 to 39 of 40. The rows above do not take hits.
  EXPECT_TRUE(wide.HitTrack(CPoint(50, 39)));
  EXPECT_TRUE(wide.HitTrack(CPoint(50, 26)));
  EXPECT_FALSE(wide.HitTrack(CPoint(50, 25)));
  CNelvoSlider tall(nullptr, CRect(0, 0, 12, 100), 0, kBind_Fixed, CObjID(), 0, 0, 100,
                    kControlSize_Normal, kControlOrient_Vertical);
  EXPECT_LT(tall.ValueToPosition(0), tall.ValueToPosition(100));
  EXPECT_EQ(tall.ValueToPosition(0), 6);
  CRect swatch;
  // Only asked of Standard and Block here: Standard has no swatch and says so by returning false,
  // Block has one three pixels wide around the position.
  EXPECT_FALSE(wide.GetThumbSwatchRect(swatch, 20));
  CNelvoSlider block(nullptr, CRect(0, 0, 100, 16), 0, kBind_Fixed, CObjID(), 0, 0, 100,
                     kControlSize_Normal, kControlOrient_Horizontal, kSlider_Block);
  EXPECT_TRUE(block.GetThumbSwatchRect(swatch, 20));
  EXPECT_EQ(swatch, CRect(19, 2, 22, 12));
}

TEST(NelvoSlider, FillColoursByKind) {
  struct Case {
    int32_t kind;
    double fraction;
    uint8_t r, g, b;
  };
  // color1 (10, 20, 30), color2 (210, 120, 230).
  const Case cases[] = {
      {kSliderFill_None, 0.5, 128, 128, 128},       {kSliderFill_Custom, 0.5, 128, 128, 128},
      {kSliderFill_SolidRGB, 0.7, 10, 20, 30},      {kSliderFill_SolidCMY, 0.7, 245, 235, 225},
      {kSliderFill_GradientRGB, 0, 10, 20, 30},     {kSliderFill_GradientRGB, 1, 210, 120, 230},
      {kSliderFill_GradientRGB, 0.5, 110, 70, 130}, {kSliderFill_GradientCMY, 0.5, 145, 185, 125},
      {kSliderFill_SolidHSV, 0, 30, 30, 30},  // saturation 20 of value 30 at hue 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CNelvoSlider slider(nullptr, CRect(0, 0, 100, 12), 0, kBind_Fixed, CObjID(), 0, 0, 100);
    slider.SetFill(c.kind, CColor::ConstructFromRGB(10, 20, 30),
                   CColor::ConstructFromRGB(210, 120, 230), nullptr, nullptr, false);
    uint8_t r, g, b;
    slider.GetFillColor(c.fraction, r, g, b);
    // RGB and CMY must be exact; only HSV gets some slack for the rounding of its conversion.
    EXPECT_NEAR(r, c.r, c.kind == kSliderFill_SolidHSV ? 2 : 0);
    EXPECT_NEAR(g, c.g, c.kind == kSliderFill_SolidHSV ? 3 : 0);
    EXPECT_NEAR(b, c.b, c.kind == kSliderFill_SolidHSV ? 3 : 0);
  }
  // Pure hues: red, green, blue at 0, 85, 170.
  CNelvoSlider hsv(nullptr, CRect(0, 0, 100, 12), 0, kBind_Fixed, CObjID(), 0, 0, 100);
  // The hue circle is spread over one byte, so a third of it is about 85. The hues used lie
  // slightly past the pure colours, which the tolerance of 8 allows for.
  for (const auto& [hue, want] :
       std::vector<std::pair<uint32_t, uint32_t>>{{0, 0xFF0000}, {86, 0x00FF00}, {172, 0x0000FF}}) {
    hsv.SetFill(kSliderFill_SolidHSV, CColor::ConstructFromRGB(hue, 255, 255), CColor(), nullptr,
                nullptr, false);
    uint8_t r, g, b;
    hsv.GetFillColor(0, r, g, b);
    // Packed only for the failure message. std::hex comes after the hue there, so the hue prints
    // in decimal and the colour in hexadecimal.
    const uint32_t got = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    EXPECT_LE(std::abs(int(r) - int((want >> 16) & 0xFF)), 8) << hue << " " << std::hex << got;
    EXPECT_LE(std::abs(int(g) - int((want >> 8) & 0xFF)), 8) << hue << " " << std::hex << got;
    EXPECT_LE(std::abs(int(b) - int(want & 0xFF)), 8) << hue << " " << std::hex << got;
  }
}

struct Tint {
  // Starts at a value outside 0 to 1, so it shows whether the callback ran.
  double lastFraction = -1;
};
// Stores the fraction it was given through the context and derives red from it, so a test can
// check both what went in and what came out.
void TintFill(double fraction, uint8_t* r, uint8_t* g, uint8_t* b, CNelvoSlider*, void* context) {
  static_cast<Tint*>(context)->lastFraction = fraction;
  *r = uint8_t(fraction * 255);
  *g = 1;
  *b = 2;
}

TEST(NelvoSlider, ACustomFillAsksItsCallbackWithItsContext) {
  CNelvoSlider slider(nullptr, CRect(0, 0, 100, 12), 0, kBind_Fixed, CObjID(), 0, 0, 100);
  Tint tint;
  slider.SetFill(kSliderFill_Custom, CColor(), CColor(), &TintFill, &tint, false);
  uint8_t r, g, b;
  // At the fraction 1 red is 255; a function not called would leave the middle grey instead.
  slider.GetFillColor(1, r, g, b);
  EXPECT_EQ(tint.lastFraction, 1);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(b, 2);
}

TEST(NelvoSlider, PreferredSizesCountThePositions) {
  struct Case {
    double minimum, maximum;
    int32_t orientation, style, size;
    CPoint preferred;
  };
  // The length is the number of positions plus both margins: 0 to 10 has 11, plus 12 makes 23. The
  // count stops at 101, so 0 to 500 asks for 113. The range from -0.4 to 0.4 counts as one
  // position, 1 + 16 = 17, and so does the one of 6e12, 1 + 12 = 13.
  const Case cases[] = {{0, 10, 1, kSlider_Standard, kControlSize_Normal, CPoint(23, 12)},
                        {0, 500, 1, kSlider_Standard, kControlSize_Normal, CPoint(113, 12)},
                        {0, 10, 2, kSlider_Block, kControlSize_Normal, CPoint(16, 19)},
                        {-0.4, 0.4, 1, kSlider_Standard, kControlSize_Large, CPoint(17, 16)},
                        {-3e12, 3e12, 1, kSlider_Darrowmere, kControlSize_Normal, CPoint(13, 12)}};
  for (const Case& c : cases) {
    CNelvoSlider slider(nullptr, CRect(0, 0, 10, 10), 0, kBind_Fixed, CObjID(), 0, c.minimum,
                        c.maximum, c.size, c.orientation, c.style);
    EXPECT_EQ(slider.GetPreferredSize(), c.preferred) << c.maximum;
  }
}

// ---- The skinned slider drawn ----

// With the program's skin pictures, fetched anew.
class DrawnSliders : public SlidersOnTheDesk {
 protected:
  // The current module is saved before it is replaced, and the pictures are reloaded only after
  // that, since they are to come from the new module.
  DrawnSliders() : old(ResourceModule()) {
    SetResourceModule(&ProgramResources());
    CDrawTools::Reload();
  }
  // Runs before the base's destructor. The window closes while the skin it was drawn with is still
  // in place; then the old module returns and the pictures are fetched again for the tests that
  // follow. The null keeps the base from closing the window a second time.
  ~DrawnSliders() override {
    if (window) window->Close();
    window = nullptr;
    SetResourceModule(old);
    CDrawTools::Reload();
  }
  ResourceModuleHandle old;
  // The screen pixel at a point of the slider.
  uint32_t At(int32_t x, int32_t y) {
    // The coordinates are the slider's own, as GetFillRect gives them. The top byte is masked off
    // so that colours compare as plain RGB.
    const CPoint p = slider->LocalToScreen(CPoint(x, y));
    return Desk().ScreenPixel(p.x, p.y) & 0xFFFFFF;
  }
  void DrawNow() { slider->Redraw(true); }
};

TEST_F(DrawnSliders, AFillIsCachedOnceAndTheSameFillChangesNothing) {
  Build(50);
  // The last argument asks for a redraw at once; the cache is there right after the call because
  // drawing fills it.
  slider->SetFill(kSliderFill_GradientRGB, CColor::ConstructFromRGB(0, 0, 0),
                  CColor::ConstructFromRGB(255, 0, 0), nullptr, nullptr, true);
  ASSERT_NE(slider->GetFillCache(), nullptr);
  EXPECT_TRUE(slider->IsFillCacheValid());
  // 113 wide less 6 at each end: one row of 101.
  EXPECT_EQ(slider->GetFillCache()->GetBounds(), CRect(0, 0, 101, 1));
  const CMemoryPixmap* cache = slider->GetFillCache();
  slider->SetFill(kSliderFill_GradientRGB, CColor::ConstructFromRGB(0, 0, 0),
                  CColor::ConstructFromRGB(255, 0, 0), nullptr, nullptr, true);
  // Same cache and still valid: equal arguments must not throw the strip away.
  EXPECT_EQ(slider->GetFillCache(), cache);
  EXPECT_TRUE(slider->IsFillCacheValid());
  // The strip runs from black at the minimum to red at the maximum.
  CRect strip;
  ASSERT_TRUE(slider->GetFillRect(strip));
  // The thumb at 50 covers 53 to 59 and so hides neither end of the strip. The right edge is
  // exclusive, hence the - 1.
  EXPECT_EQ(At(strip.left, strip.top), 0x000000u);
  EXPECT_EQ(At(strip.right - 1, strip.top), 0xFF0000u);
  slider->ClearFill(true);
  EXPECT_EQ(slider->GetFillCache(), nullptr);
}

// Counts the slider's draws.
class CountingSlider : public CNelvoSlider {
 public:
  CountingSlider()
      : CNelvoSlider(nullptr, CRect(10, 10, 110, 22), 0, kBind_Fixed, CObjID(), 0, 0, 100) {}
  void Draw(const CDrawArea& area) override {
    ++redraws;
    CNelvoSlider::Draw(area);
  }
  int redraws = 0;
};

TEST_F(DrawnSliders, TheSameFillOrNumbersAgainRedrawNothing) {
  window = &MakeOwn<ListeningWindow>(&harness.App());
  window->Open();
  auto* counting = new CountingSlider;
  window->AppendChild(counting);
  counting->SetFill(kSliderFill_SolidRGB, CColor::ConstructFromRGB(1, 2, 3), CColor(), nullptr,
                    nullptr, true);
  // Exactly one, so appending the slider has not drawn it by this point, and SetFill draws once
  // and not twice.
  EXPECT_EQ(counting->redraws, 1);
  EXPECT_TRUE(counting->IsFillCacheValid());
  counting->SetFill(kSliderFill_SolidRGB, CColor::ConstructFromRGB(1, 2, 3), CColor(), nullptr,
                    nullptr, true);
  // There was no function before either, so this changes nothing and must not draw.
  counting->SetFillFunction(nullptr, nullptr, true);
  EXPECT_EQ(counting->redraws, 1);
  EXPECT_TRUE(counting->IsFillCacheValid());
  // Unlike the setters this drops the strip without comparing, so it does draw and builds it
  // again.
  counting->InvalidateFill(true);
  EXPECT_EQ(counting->redraws, 2);
  EXPECT_TRUE(counting->IsFillCacheValid()) << "drawn again at once";
}

TEST_F(DrawnSliders, AOnePixelStripTakesTheColourAtZero) {
  window = &MakeOwn<ListeningWindow>(&harness.App());
  window->Open();
  // 13 wide less 6 at each end.
  slider = new CNelvoSlider(nullptr, CRect(10, 10, 23, 22), 0, kBind_Fixed, CObjID(), 0, 0, 100);
  window->AppendChild(slider);
  // With a single pixel there is no distance between the ends to divide by; the fraction has to be
  // 0, so color1 appears and not the white of color2.
  slider->SetFill(kSliderFill_GradientRGB, CColor::ConstructFromRGB(9, 8, 7),
                  CColor::ConstructFromRGB(255, 255, 255), nullptr, nullptr, true);
  const CMemoryPixmap* cache = slider->GetFillCache();
  ASSERT_NE(cache, nullptr);
  ASSERT_EQ(cache->GetBounds(), CRect(0, 0, 1, 1));
  // The pixmap keeps its colours in separate planes, red, green and blue, one plane stride apart.
  const uint8_t* base = cache->GetBaseAddress();
  EXPECT_EQ(base[0], 9);
  EXPECT_EQ(base[cache->GetPlaneStrideBytes()], 8);
  EXPECT_EQ(base[2 * cache->GetPlaneStrideBytes()], 7);
}

TEST_F(DrawnSliders, NoneAndDisabledOrInactiveSlidersDrawNoFillAndNoTick) {
  // The tick is drawn in the skin's shadow colour, so that is looked for where the tick should
  // stand.
  const uint32_t shadow = CDrawTools::Instance(true)->GetShadowColor()->GetValue() & 0xFFFFFF;
  struct Case {
    const char* name;
    int32_t fill;
    bool disable, deactivate;
    bool filled;
  };
  const Case cases[] = {{"enabled", kSliderFill_SolidRGB, false, false, true},
                        {"no fill", kSliderFill_None, false, false, false},
                        {"disabled", kSliderFill_SolidRGB, true, false, false},
                        {"inactive", kSliderFill_SolidRGB, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(50);
    if (c.disable) slider->Disable();
    if (c.deactivate) slider->Deactivate();
    // Drawing waits for SetFill below, which then shows tick and fill together.
    slider->SetTicks(kTicks_OneLoc, 10, false);
    slider->SetFill(c.fill, CColor::ConstructFromRGB(0, 200, 0), CColor(), nullptr, nullptr, true);
    // Where no fill is drawn no strip is cached either.
    EXPECT_EQ(slider->GetFillCache() != nullptr, c.filled);
    CRect strip;
    ASSERT_TRUE(slider->GetFillRect(strip));
    EXPECT_EQ(At(strip.left + 1, strip.top) == 0x00C800u, c.filled);
    // The tick stands at value 10, position 16, below the thumb's top.
    const bool ticked = !c.disable && !c.deactivate;
    // Position 16 is 6 + 10, and row 0 lies above the track, so neither track nor thumb at 53 to
    // 59 covers it. The case without a fill still has its tick.
    EXPECT_EQ(At(16, 0) == shadow, ticked);
    window->Close();
    window = nullptr;
  }
}

// The three styles with fills, both orientations, as a user sees them.
TEST_F(DrawnSliders, TheThreeStylesWithFillsMatchTheGoldenPicture) {
  window = &MakeOwn<ListeningWindow>(&harness.App());
  window->Open();
  window->SetClientRect(CRect(100, 100, 400, 300));
  struct Row {
    int32_t style, size, fill;
    CColor a, b;
  };
  const Row rows[] = {
      {kSlider_Standard, kControlSize_Normal, kSliderFill_GradientRGB,
       CColor::ConstructFromRGB(0, 0, 255), CColor::ConstructFromRGB(255, 255, 0)},
      {kSlider_Standard, kControlSize_Large, kSliderFill_SolidRGB,
       CColor::ConstructFromRGB(200, 40, 40), CColor()},
      {kSlider_Block, kControlSize_Normal, kSliderFill_GradientHSV,
       CColor::ConstructFromRGB(0, 255, 255), CColor::ConstructFromRGB(255, 255, 255)},
      {kSlider_Darrowmere, kControlSize_Normal, kSliderFill_GradientCMY,
       CColor::ConstructFromRGB(0, 0, 0), CColor::ConstructFromRGB(255, 255, 255)},
  };
  // The horizontal sliders stack downwards from here while the upright ones line up to the right
  // from x = 200, eight pixels apart. With depths of 12, 16, 16 and 12 the last one ends at x =
  // 280, inside the 300 by 180 compared below.
  int32_t y = 10;
  int32_t x = 200;
  for (const Row& r : rows) {
    const int32_t depth = CNelvoSlider::GetNelvoSliderThickness(r.style, r.size);
    auto* h =
        new CNelvoSlider(nullptr, CRect(10, y, 170, y + depth), 0, kBind_Fixed, CObjID(), 30, 0,
                         100, r.size, kControlOrient_Horizontal, r.style, kTicks_OneLoc, 75);
    window->AppendChild(h);
    // No redraw for the single slider; the window draws all eight once below.
    h->SetFill(r.fill, r.a, r.b, nullptr, nullptr, false);
    auto* v = new CNelvoSlider(nullptr, CRect(x, 10, x + depth, 170), 0, kBind_Fixed, CObjID(), 60,
                               0, 100, r.size, kControlOrient_Right, r.style);
    window->AppendChild(v);
    v->SetFill(r.fill, r.a, r.b, nullptr, nullptr, false);
    y += depth + 8;
    x += depth + 8;
  }
  window->Redraw(true);
  const auto screen = Desk().ComposedScreen();
  const CPoint origin = window->LocalToScreen(CPoint(0, 0));
  const int32_t width = 300, height = 180;
  auto picture = platform::Surface::Create(width, height, 32, 4, false, {});
  ASSERT_TRUE(screen && picture);
  for (int32_t py = 0; py < height; ++py)
    for (int32_t px = 0; px < width; ++px)
      picture->Set(px, py, screen->GetColor(origin.x + px, origin.y + py) | 0xFF000000u);
  const std::string golden = std::string(TW_WINDOWS_GOLDEN_DIR) + "/nelvo_sliders.png";
  // With the variable set to 1 the picture is written and not compared. The test then counts as
  // skipped, so such a run does not pass for a comparison.
  const char* update = std::getenv("TW_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(platform::testing::WritePng(*picture, golden));
    GTEST_SKIP() << "wrote " << golden;
  }
  const CPicture expected{CString(golden.c_str())};
  ASSERT_FALSE(expected.IsEmpty()) << golden;
  const CMemoryPixmap& want = *expected.GetPixmap();
  ASSERT_EQ(want.GetWidth(), width);
  ASSERT_EQ(want.GetHeight(), height);
  int32_t beyond = 0;
  for (int32_t py = 0; py < height; ++py)
    for (int32_t px = 0; px < width; ++px) {
      const uint32_t got = picture->GetColor(px, py);
      for (int32_t c = 0; c < 3; ++c) {
        // The expected picture is stored by planes: c picks the plane, py the row, px the byte.
        // The widening to 64 bits comes before the multiplication. The drawn pixel is packed
        // instead, so red is shifted down by 16, green by 8 and blue by 0.
        const int32_t w = want.GetBaseAddress()[c * want.GetPlaneStrideBytes() +
                                                int64_t{py} * want.GetRowBytes() + px];
        // A channel may be off by 2. The break leaves the channel loop, so beyond counts pixels
        // and not channels.
        if (std::abs(int32_t((got >> (16 - 8 * c)) & 0xFF) - w) > 2) {
          ++beyond;
          break;
        }
      }
    }
  if (beyond) {
    // The drawn picture goes to another directory, for a look beside the golden one, which is left
    // as it is. Whether that write succeeds does not matter: the failure is reported either way.
    const std::string actual = std::string(TW_WINDOWS_ACTUAL_DIR) + "/nelvo_sliders_actual.png";
    (void)platform::testing::WritePng(*picture, actual);
    ADD_FAILURE() << beyond << " pixels differ; drawn: " << actual;
  }
}

}  // namespace custom_slider_test
