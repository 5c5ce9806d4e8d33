// Angle dials: wrapping and pinning, angles of values and snapping into the
// arc, steps, and presses and drags on the desk.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ormund/windows/controls/CAngleSlider.h"
#include "platform/ui/testing/desk.h"
#include "tests/ormund/windows/listening_window.h"
#include "tests/ormund/windows/window_fixture.h"

namespace angle_slider_test {

using namespace Ormund;
using platform::testing::InputScript;
using windowtest::Heard;
using windowtest::ListeningWindow;
using windowtest::WindowFixture;

// Tests angle dials first as plain objects, then with real input. The plain tests build parentless
// dials and check how values wrap or are pinned, how values and angles convert, and where the
// pointer is drawn. The desk tests put a dial in a window that records its messages, play mouse
// scripts and compare pixels, tracking flags and the recorded sequence. Angles grow
// counter-clockwise from the right unless the clockwise option is set, while y grows downwards.
CAngleSlider Dial(uint32_t options, double minimum, double maximum, double value = 0,
                  double range = 360, double offset = 0) {
  // The constructor takes offset and range ahead of the value, while the helper has them last so
  // that they can be left out. Keep the two orders apart when adding a parameter.
  return CAngleSlider(nullptr, CRect(0, 0, 36, 36), 0, kBind_Fixed, CObjID("Test/Dial"), options,
                      offset, range, value, minimum, maximum);
}

TEST(AngleSlider, ValuesWrapOrArePinned) {
  struct Case {
    const char* name;
    uint32_t options;
    double minimum, maximum, value, expected;
  };
  // Wrapping brings a value back by whole ranges, so 370 - 360 = 10 and -10 + 360 = 350. A
  // reversed range is sorted for the arithmetic, so 130 on 100..0 becomes 130 - 100 = 30. An empty
  // range has no length to wrap by and answers its minimum.
  const Case cases[] = {
      {"370 wraps to 10", 0, 0, 360, 370, 10},
      {"-10 wraps to 350", 0, 0, 360, -10, 350},
      {"pinned 370 is 360", kAngleSlider_PinValue, 0, 360, 370, 360},
      {"pinned -10 is 0", kAngleSlider_PinValue, 0, 360, -10, 0},
      {"a reversed range wraps in ascending order", 0, 100, 0, 130, 30},
      {"a reversed range pins in ascending order", kAngleSlider_PinValue, 100, 0, 130, 100},
      {"an empty range gives the minimum", 0, 5, 5, 9, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAngleSlider dial = Dial(c.options, c.minimum, c.maximum);
    // WrapValue also does the pinning when that option is set, and SetValue has to agree with it
    // in each case.
    EXPECT_EQ(dial.WrapValue(c.value), CNumber(c.expected));
    dial.SetValue(c.value);
    EXPECT_EQ(dial.GetValue(), CNumber(c.expected));
  }
  // The dial keeps a reversed range as given.
  CAngleSlider reversed = Dial(0, 100, 0, 130);
  EXPECT_EQ(reversed.GetMinimum(), CNumber(100));
  EXPECT_EQ(reversed.GetValue(), CNumber(30));
}

TEST(AngleSlider, AnglesOfValuesAndSnappingIntoTheArc) {
  CAngleSlider full = Dial(0, 0, 100);
  // A quarter of the value range is a quarter of the turn: 25 / 100 * 360 = 90.
  EXPECT_EQ(full.ValueToAngle(25), 90.0);
  EXPECT_EQ(full.AngleToValue(90), CNumber(25));
  CAngleSlider arc = Dial(0, 0, 270, 0, 270);
  struct Snap {
    double in, out;
  };
  // The arc leaves a gap from 270 to 360 whose middle is 315. Angles up to and including 315 go to
  // the far end at 270, later ones to 0. Angles are first brought into one turn, so -30 counts as
  // 330 and 450 as 90.
  for (const Snap s : {Snap{300, 270}, Snap{315, 270}, Snap{330, 0}, Snap{-30, 0}, Snap{450, 90},
                       Snap{270, 270}}) {
    SCOPED_TRACE(s.in);
    EXPECT_EQ(arc.NormalizeAngle(s.in), s.out);
  }
  // Neither direction rounds.
  EXPECT_EQ(arc.AngleToValue(12.5), CNumber(12.5));
  // With an arc of 0 degrees each conversion would divide by nothing, so the angle is 0 and the
  // value is the minimum.
  CAngleSlider none = Dial(0, 0, 10, 0, 0);
  EXPECT_EQ(none.ValueToAngle(5), 0.0);
  EXPECT_EQ(none.AngleToValue(40), CNumber(0));
  // The range is clamped to a full turn.
  double low, high;
  Dial(0, 0, 1, 0, 500).GetAngleRange(low, high);
  EXPECT_EQ(high, 360.0);
}

TEST(AngleSlider, OffsetsAreKeptModuloAFullTurn) {
  // The remainder keeps its sign: 450 becomes 90, but -90 stays -90 and doesn't turn into 270.
  EXPECT_EQ(Dial(0, 0, 360, 0, 360, 450).GetAngleOffset(), 90.0);
  EXPECT_EQ(Dial(0, 0, 360, 0, 360, -90).GetAngleOffset(), -90.0);
  // The pointer of value 0 points down with -90, left with 180 clockwise.
  struct Case {
    uint32_t options;
    double offset;
    CPoint tip, from;
  };
  // The centre is (18, 18) and the radius 17, so tips lie at 18 + 17 = 35 or 18 - 17 = 1. A
  // bidirectional pointer starts at the opposite rim instead of the centre.
  const Case cases[] = {
      {0, -90, CPoint(18, 35), CPoint(18, 18)},
      {kAngleSlider_CW, 180, CPoint(1, 18), CPoint(18, 18)},
      {kAngleSlider_BiDirectional, 0, CPoint(35, 18), CPoint(1, 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    CPoint from, tip;
    // GetPointer fills the start first and the tip second, the reverse of the order in the case
    // table.
    Dial(c.options, 0, 360, 0, 360, c.offset).GetPointer(from, tip);
    EXPECT_EQ(tip, c.tip);
    EXPECT_EQ(from, c.from);
  }
}

// ---- On the desk ----

// A 36 x 36 dial at (10, 10) of the client area (client at 100, 100):
// the centre is at screen (128, 128), the radius 17.
class DialsOnTheDesk : public WindowFixture {
 protected:
  ~DialsOnTheDesk() override {
    // A test that closes its window itself sets the pointer to null, so the window isn't closed a
    // second time here.
    if (window) window->Close();
  }
  CAngleSlider& Build(uint32_t options, double minimum, double maximum, double value,
                      double range = 360) {
    window = &MakeOwn<ListeningWindow>(&harness.App());
    window->Open();
    window->SetClientRect(CRect(100, 100, 600, 400));
    dial = new CAngleSlider(nullptr, CRect(10, 10, 46, 46), 0, kBind_Fixed, CObjID("Test/Dial"),
                            options, 0, range, value, minimum, maximum);
    window->AppendChild(dial);
    return *dial;
  }
  uint32_t Pixel(int32_t x, int32_t y) {
    const CPoint p = dial->LocalToScreen(CPoint(x, y));
    // The top byte of the screen pixel is masked off, which leaves the colour alone to compare.
    return Desk().ScreenPixel(p.x, p.y) & 0xFFFFFF;
  }
  void Run(InputScript& script) { Desk().RunScript(script); }
  ListeningWindow* window = nullptr;
  CAngleSlider* dial = nullptr;
};

TEST_F(DialsOnTheDesk, TwentyFiveOfAHundredPointsStraightUp) {
  Build(0, 0, 100, 25);
  dial->Redraw(true);
  // (18, 4) lies on a pointer going up from the centre and (30, 18) on one going right, so the two
  // points tell value 25 from value 0.
  EXPECT_EQ(Pixel(18, 4), 0x555555u);
  EXPECT_NE(Pixel(30, 18), 0x555555u);
  dial->SetValue(0);
  dial->Redraw(true);
  EXPECT_EQ(Pixel(30, 18), 0x555555u);
  // A disabled dial's pointer is light.
  dial->Disable();
  dial->Redraw(true);
  EXPECT_EQ(Pixel(30, 18), 0xBBBBBBu);
}

TEST_F(DialsOnTheDesk, APressSnapsIntoTheArcAndReportsTheDrag) {
  struct Case {
    const char* name;
    CPoint press;  // screen
    double value;
  };
  // Range 270 over 0..270: the gap 270..360 splits at 315.
  const Case cases[] = {
      {"300 degrees snaps to 270", CPoint(133, 137), 270},
      {"330 degrees snaps to 0", CPoint(137, 133), 0},
      {"the exact centre is angle 0", CPoint(128, 128), 0},
      {"straight up is 90", CPoint(128, 118), 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(0, 0, 270, 45, 270);
    InputScript script;
    script.MoveTo(c.press.x, c.press.y).Press();
    // Runs while the button is still held, the one moment at which the tracking flag can be seen.
    script.Check([&] {
      EXPECT_EQ(dial->GetValue(), CNumber(c.value));
      EXPECT_TRUE(dial->GetTrackFlags() & kAngleTracking);
    });
    script.Release();
    Run(script);
    EXPECT_EQ(dial->GetValue(), CNumber(c.value));
    EXPECT_FALSE(dial->GetTrackFlags() & kAngleTracking);
    // The sequence is begin 6, change 7, final value 2, end 8. The last two numbers stay at 45,
    // the value before the press.
    EXPECT_EQ(
        window->heard,
        (std::vector<Heard>{
            {6, 45, 45, 45}, {7, c.value, 45, 45}, {2, c.value, 45, 45}, {8, c.value, 45, 45}}));
    window->Close();
    window = nullptr;
  }
}

TEST_F(DialsOnTheDesk, ADragFollowsTheMouseAroundTheCentre) {
  Build(0, 0, 360, 0);
  InputScript script;
  // Right (0), up (90), then far away to the left (180): the zone is
  // everywhere once the press was on the dial.
  script.MoveTo(140, 128).Press().MoveTo(128, 110).MoveTo(20, 128).Release();
  Run(script);
  EXPECT_EQ(dial->GetValue(), CNumber(180));
  std::vector<uint32_t> codes;
  for (const Heard& h : window->heard) codes.push_back(h.code);
  // The press lands at angle 0, which is already the value, so it sends no 7 of its own. The two
  // moves account for both of them.
  EXPECT_EQ(codes, (std::vector<uint32_t>{6, 7, 7, 2, 8}));
  EXPECT_EQ(window->heard[1], (Heard{7, 90, 0, 0}));
}

TEST_F(DialsOnTheDesk, StepsWrapAndReportOnce) {
  Build(0, 0, 360, 2);
  // 2 - 5 = -3 wraps to 357.
  dial->StepValueBack(5);
  EXPECT_EQ(dial->GetValue(), CNumber(357));
  dial->StepValue(3);  // the maximum lies in the range
  EXPECT_EQ(dial->GetValue(), CNumber(360));
  // 360 + 1 = 361 wraps to 1, not to 0, as the maximum and the minimum are a whole range apart.
  dial->StepValue(1);
  EXPECT_EQ(dial->GetValue(), CNumber(1));
  dial->StepValue(360);  // a whole turn changes nothing
  EXPECT_EQ(window->heard,
            (std::vector<Heard>{{3, 357, 2, 2}, {3, 360, 357, 357}, {3, 1, 360, 360}}));
}

TEST_F(DialsOnTheDesk, RolloverFollowsThePointer) {
  Build(0, 0, 360, 0);
  InputScript script;
  script.MoveTo(128, 128);
  script.Check([&] { EXPECT_TRUE(dial->GetTrackFlags() & kAngleTrackRollover); });
  script.MoveTo(400, 300);
  Run(script);
  EXPECT_FALSE(dial->GetTrackFlags() & kAngleTrackRollover);
  EXPECT_TRUE(window->heard.empty());
}

}  // namespace angle_slider_test
