// The tone-curve pane: its hit, move and limit rules, and the pane in the
// editor window on the test desk: clicks, drags, keys, the number fields,
// the level mark and what reaches the recipe and the window.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image_fixture.h"
#include "ormund/controls/numbers/CEditNumber.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/panes/native/CRadioPopup.h"
#include "ormund/panes/native/CSystemButton.h"
#include "ormund/panes/tabs/CTabbedFrame.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/ValueChange.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/ui/cursors.h"
#include "platform/ui/input.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing/desk.h"
#include "resources/ProgramResources.h"
#include "source/app/PApplication.h"
#include "source/app/PImageWindow.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/TWCurvePane.h"
#include "source/tw_recipe.h"

namespace curve_pane_test {

using Ormund::CNumber;
using Ormund::CObjID;
using Ormund::CPoint;
using platform::testing::InputScript;
using Project::CurveFlags;
using Project::TWCurvePane;
using Hit = TWCurvePane::Hit;
using Points = std::vector<std::pair<int32_t, int32_t>>;  // (input, output)

// Pair order is (input, output), so first goes to x and second to y. The point count is not
// checked against the room in fPoint, so a caller must keep within it; the longest list used here
// has sixteen points.
fk_tone_curve CurveOf(const Points& points) {
  fk_tone_curve curve;
  curve.fCount = int32_t(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    curve.fPoint[i].x = points[i].first;
    curve.fPoint[i].y = points[i].second;
  }
  return curve;
}

// Stops at fCount, so whatever lies in the unused entries of fPoint cannot make two equal curves
// compare as different.
Points PointsOf(const fk_tone_curve& curve) {
  Points points;
  for (int32_t i = 0; i < curve.fCount; ++i)
    points.emplace_back(curve.fPoint[i].x, curve.fPoint[i].y);
  return points;
}

// The braces start every flag at false, so an index that is not listed is unselected. Indices are
// not range-checked.
CurveFlags FlagsOf(std::initializer_list<int32_t> selected) {
  CurveFlags flags{};
  for (int32_t i : selected) flags[i] = true;
  return flags;
}

// Walks the whole flag array and not just the curve's points, so a flag left set past the last
// point shows up in the result and fails the comparison. The result is in ascending order, so
// expected lists must be written that way too.
std::vector<int32_t> SelectedOf(const CurveFlags& flags) {
  std::vector<int32_t> selected;
  for (int32_t i = 0; i < int32_t(flags.size()); ++i)
    if (flags[i]) selected.push_back(i);
  return selected;
}

// Sixteen points on the identity, 17 levels apart.
Points SixteenPoints() {
  // The last point is 17 * 15 = 255, so the sixteen points span the full range with no rounding.
  Points points;
  for (int32_t i = 0; i < 16; ++i) points.emplace_back(17 * i, 17 * i);
  return points;
}

}  // namespace curve_pane_test

namespace curve_pane_test {

TEST(CurvePaneRules, AClickPicksAPointInsertsOneOrMisses) {
  struct Case {
    const char* what;
    Points points;
    int32_t h, v;
    Hit hit;
    // For a point hit this is the point's own index; for an insert it is the index the new point
    // would take. On a miss it is not compared, so the 0 in those rows is a filler.
    int32_t index;
  };
  const Points three = {{0, 0}, {128, 128}, {255, 255}};
  // On these identity curves the curve's output at input h is h itself. At h = 60 the outputs 92
  // and 27 are therefore 32 above and 33 below the curve. With sixteen points no insert is
  // expected, so the 4-level reach no longer applies: input 26 is 9 from point 1 (17) and 8 from
  // point 2 (34), which gives index 2.
  const Case cases[] = {
      {"5 levels left of a point inserts", three, 123, 123, Hit::kInsert, 1},
      {"4 levels left selects", three, 124, 124, Hit::kPoint, 1},
      {"4 levels right selects", three, 132, 132, Hit::kPoint, 1},
      {"5 levels right inserts after it", three, 133, 133, Hit::kInsert, 2},
      {"32 above the curve still hits", three, 60, 92, Hit::kInsert, 1},
      {"33 above misses", three, 60, 93, Hit::kMiss, 0},
      {"33 below misses", three, 60, 27, Hit::kMiss, 0},
      {"a tie goes to the lower index",
       {{0, 0}, {8, 8}, {255, 255}},
       4,
       4,
       Hit::kPoint,
       0},
      {"16 points: the nearest, however far", SixteenPoints(), 8, 40,
       Hit::kPoint, 0},
      {"16 points: the nearer of two", SixteenPoints(), 26, 26, Hit::kPoint, 2},
      {"16 points: still a miss off the curve", SixteenPoints(), 26, 60,
       Hit::kMiss, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fk_tone_curve curve = CurveOf(c.points);
    uint8_t table[256];
    // The hit test measures vertical distance against the tabulated curve, so the table must be
    // built from the same curve that is passed with it.
    curve.MakeTable8(table);
    // dng_point_int32 takes the vertical value first, hence output before input.
    const TWCurvePane::HitResult r =
        TWCurvePane::HitTest(curve, table, dng_point_int32(c.v, c.h));
    EXPECT_EQ(r.hit, c.hit);
    if (c.hit != Hit::kMiss) {
      EXPECT_EQ(r.index, c.index);
    }
  }
}

// End points are clamped, while an interior point that breaks the 4-level gap or leaves the plot
// is dropped from the result. The flags are checked as well, because dropping a point renumbers
// those after it.
TEST(CurvePaneRules, MovingHoldsEndPointsAndDropsInteriorPointsThatCross) {
  struct Case {
    const char* what;
    Points points;
    std::vector<int32_t> selected;
    int32_t dh, dv;
    Points after;
    std::vector<int32_t> selectedAfter;
  };
  // Worked limits: the first point asks for 0 + 200 and gets 60 - 4 = 56, and its output 0 - 30 is
  // held at 0. Interior point 100 + 46 = 146 is exactly 4 from 150 and stays, while 147 is 3 away
  // and goes. Output 200 + 56 = 256 is one past the top. In the last case the first point is held
  // at 0 and its partner lands on 10 - 7 = 3, too near, so it goes although both were selected.
  const Case cases[] = {
      {"the first point stops 4 short of its neighbour",
       {{0, 0}, {60, 60}, {255, 255}},
       {0},
       200,
       -30,
       {{56, 0}, {60, 60}, {255, 255}},
       {0}},
      {"the last point stops 4 short of its neighbour",
       {{0, 0}, {60, 60}, {255, 255}},
       {2},
       -250,
       50,
       {{0, 0}, {60, 60}, {64, 255}},
       {2}},
      {"an interior point may come 4 near",
       {{0, 0}, {100, 100}, {150, 150}, {255, 255}},
       {1},
       46,
       0,
       {{0, 0}, {146, 100}, {150, 150}, {255, 255}},
       {1}},
      {"an interior point that comes nearer vanishes",
       {{0, 0}, {100, 100}, {150, 150}, {255, 255}},
       {1},
       47,
       0,
       {{0, 0}, {150, 150}, {255, 255}},
       {}},
      {"one off the top of the plot vanishes",
       {{0, 0}, {100, 200}, {255, 255}},
       {1},
       0,
       56,
       {{0, 0}, {255, 255}},
       {}},
      {"selected neighbours move together",
       {{0, 0}, {100, 100}, {120, 120}, {255, 255}},
       {1, 2},
       60,
       0,
       {{0, 0}, {160, 100}, {180, 120}, {255, 255}},
       {1, 2}},
      {"a selection moved together with the first point",
       {{0, 0}, {10, 20}, {255, 255}},
       {0, 1},
       -7,
       0,
       {{0, 0}, {255, 255}},
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case holds a vector, which FlagsOf cannot take, so the flags are filled by hand.
    CurveFlags flags{};
    for (int32_t i : c.selected) flags[i] = true;
    fk_tone_curve moved;
    CurveFlags movedFlags{};
    TWCurvePane::MoveSelectedPoints(CurveOf(c.points), flags, c.dh, c.dv, moved,
                                    movedFlags);
    EXPECT_EQ(PointsOf(moved), c.after);
    EXPECT_EQ(SelectedOf(movedFlags), c.selectedAfter);
  }
}

// The limits are offsets from the present position, not positions, and they hold for the selection
// as a whole: the tightest selected point decides each side.
TEST(CurvePaneRules, SelectionLimitsKeepTheGapAndTheRange) {
  const fk_tone_curve curve =
      CurveOf({{0, 10}, {100, 200}, {150, 150}, {255, 255}});
  struct Case {
    std::vector<int32_t> selected;
    int32_t leastH, greatestH, leastV, greatestV;
  };
  // For point 1 alone, 100 - 96 = 4 keeps the gap to the point at 0, and 100 + 46 = 146 keeps it
  // to the one at 150. For points 1 and 2 together the gap between them does not count: the right
  // side is 255 - 4 - 150 = 101, the downward limit comes from the lower output (150) and the
  // upward one from the higher (255 - 200 = 55). End points cannot move outward past 0 or 255.
  const Case cases[] = {
      {{1}, -96, 46, -200, 55},
      {{0}, 0, 96, -10, 245},
      {{3}, -101, 0, -255, 0},
      {{1, 2}, -96, 101, -150, 55},
  };
  for (const Case& c : cases) {
    CurveFlags flags{};
    for (int32_t i : c.selected) flags[i] = true;
    const TWCurvePane::Limits l = TWCurvePane::SelectionLimits(curve, flags);
    EXPECT_EQ(l.leastInput, c.leastH);
    EXPECT_EQ(l.greatestInput, c.greatestH);
    EXPECT_EQ(l.leastOutput, c.leastV);
    EXPECT_EQ(l.greatestOutput, c.greatestV);
  }
}

// Hears what the curve pane reports up the supervisor chain.
class HearingApp : public Project::PApplication {
 public:
  // The value is noted before the message goes on, so the order of the list is the order of
  // arrival. The message is always passed to the base class, so listening does not change how the
  // application handles it.
  bool DoValue(Ormund::CValueMessage* message) override {
    if (message && message->GetKind() == CObjID("Project/LooksPanel/CurvePane"))
      heard.push_back(message->GetValue());
    return PApplication::DoValue(message);
  }
  std::vector<uint32_t> heard;
};

// The pane on the editor's Tone Curve tab.
class CurvePaneTest : public ::testing::Test {
 protected:
  // googletest runs this before it constructs the first fixture, so the resource module is set
  // before the harness member starts an application.
  static void SetUpTestSuite() {
    Ormund::SetResourceModule(&ProgramResources());
  }
  // The pane has to be on the chosen tab and the messages pumped before its visibility is checked.
  // A failed ASSERT here makes googletest skip the test body, so the tests can use pane without
  // checking it again.
  void SetUp() override {
    Editor().TabFrame()->SelectCase(
        CObjID("Project/LooksPanel/Case/ToneCurve"));
    harness.Pump();
    pane = Editor().CurvePane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->IsVisible());
    input = Field("Project/LooksPanel/CurveInputText");
    output = Field("Project/LooksPanel/CurveOutputText");
  }
  void TearDown() override { harness.Finish(); }

  Project::PApplication& App() { return *Project::PApplication::Current(); }
  Project::RecipeEditorWindow& Editor() { return *App().EditorWindow(); }
  Project::Recipe& TheRecipe() { return *App().GetRecipe(); }
  Ormund::CEditNumber* Field(const char* id) {
    return Project::FindPane<Ormund::CEditNumber>(&Editor(), CObjID(id), true);
  }
  std::string CurveSetting() {
    auto* popup = Project::FindPane<Ormund::CRadioPopup>(
        &Editor(), CObjID("Project/LooksPanel/CurveSetting"), true);
    return popup->GetItemText(popup->GetSelection()).ToStdString();
  }

  // Puts the pane in a known state: the selected numbers are indices into points. It causes no
  // report up the supervisor chain, which EveryChangeIsReportedWithWhatItWas relies on.
  void Show(const Points& points, std::initializer_list<int32_t> selected) {
    const CurveFlags flags = FlagsOf(selected);
    pane->ApplyCurve(CurveOf(points), &flags, 0, false, true);
    harness.Pump();
  }
  // The screen point of curve position (input, output).
  CPoint Screen(int32_t h, int32_t v) {
    // One level is one pixel. The rectangle's bottom edge is exclusive and screen rows grow
    // downward, so output 0 is row bottom - 1 and output 255 is row bottom - 256. Values are not
    // clamped; the drawing tests use -1 and 256 to reach the frame.
    const Ormund::CRect plot = pane->PlotRect();
    return pane->LocalToScreen(CPoint(plot.left + h, plot.bottom - 1 - v));
  }
  // Curve position (input, the curve's output there + dv).
  CPoint OnCurve(int32_t h, int32_t dv = 0) {
    // Reads the table as it stands at the call, so the curve must be shown first, and h must be
    // within 0 to 255. A positive dv is above the curve.
    return Screen(h, pane->CurveTable()[h] + dv);
  }
  // The modifier keys go down before the click and up after it within one script, so they are held
  // during the whole click and do not leak into the next one.
  void Click(CPoint at, std::initializer_list<uint8_t> keys = {}) {
    InputScript script;
    for (uint8_t key : keys) script.KeyDown(key);
    script.ClickAt(at.x, at.y);
    for (uint8_t key : keys) script.KeyUp(key);
    harness.Desk().Play(std::move(script));
    harness.Pump();
  }
  // Key strokes go to whatever holds the keyboard, so a test must first make the pane the target,
  // by BecomeTarget or by a click on it.
  void Keys(std::initializer_list<uint8_t> chord) {
    harness.Desk().Play(InputScript().Chord(chord));
    harness.Pump();
  }
  Points Shown() { return PointsOf(pane->Curve()); }
  std::vector<int32_t> Selected() { return SelectedOf(pane->Selected()); }
  static std::string Text(const Ormund::CEditNumber* field) {
    return field->GetText().ToStdString();
  }

  // The unchecked cast holds because the harness member below is given a factory that makes a
  // HearingApp. The reference is to the live list, so a test can clear it between steps.
  std::vector<uint32_t>& Heard() {
    return static_cast<HearingApp&>(App()).heard;
  }

  // A new application is made for each test, since googletest constructs a fresh fixture every
  // time; no curve or report carries over. The three pointers below are looked up in SetUp and are
  // not owned here.
  Ormund::testing::AppHarness harness{[] { return new HearingApp; }};
  TWCurvePane* pane = nullptr;
  Ormund::CEditNumber* input = nullptr;
  Ormund::CEditNumber* output = nullptr;
};

TEST_F(CurvePaneTest, TheWindowGivesThePaneTheRecipesCurveAndItsFields) {
  EXPECT_EQ(Shown(), (Points{{0, 0}, {255, 255}}));
  EXPECT_EQ(Selected(), std::vector<int32_t>{});
  // Setting the recipe's curve is followed by UpdateAllControls, which brings it to the pane and
  // to the setting popup.
  TheRecipe().SetToneCurve(CurveOf({{0, 0}, {90, 120}, {255, 255}}));
  Editor().UpdateAllControls();
  EXPECT_EQ(Shown(), (Points{{0, 0}, {90, 120}, {255, 255}}));
  EXPECT_TRUE(pane->IsViewEnabled());
  EXPECT_EQ(CurveSetting(), "Custom");
}

TEST_F(CurvePaneTest, AClickThatOnlySelectsStillMarksTheRecipeModified) {
  Show({{0, 0}, {128, 128}, {255, 255}}, {});
  // Clears the mark so that what is read afterwards can come from the clicks alone.
  TheRecipe().SetModified(false, true);
  // 40 levels above the curve is beyond the 32 that still count as a hit, so this click must
  // change nothing at all.
  Click(OnCurve(60, 40));  // off the curve
  EXPECT_FALSE(TheRecipe().IsModified());
  EXPECT_EQ(Selected(), std::vector<int32_t>{});

  Click(Screen(128, 128));
  EXPECT_EQ(Selected(), std::vector<int32_t>{1});
  EXPECT_EQ(Shown(), (Points{{0, 0}, {128, 128}, {255, 255}}));
  EXPECT_TRUE(TheRecipe().IsModified());
  EXPECT_TRUE(pane->IsCurrentTarget());
}

TEST_F(CurvePaneTest, ClicksInsertNearAPointOnlyFiveLevelsAway) {
  Show({{0, 0}, {128, 128}, {255, 255}}, {});
  // Input 124 is within 4 of the point at 128, so the click takes that point and moves it to the
  // click. The next click is measured from the moved point: 124 - 119 = 5, just far enough to
  // insert.
  Click(OnCurve(124));
  EXPECT_EQ(Shown(), (Points{{0, 0}, {124, 124}, {255, 255}}))
      << "4 levels away: the point snaps to the click";
  Click(OnCurve(119));
  EXPECT_EQ(Shown(), (Points{{0, 0}, {119, 119}, {124, 124}, {255, 255}}));
  EXPECT_EQ(Selected(), std::vector<int32_t>{1});
  EXPECT_EQ(TheRecipe().ToneCurve(), pane->Curve());
  EXPECT_EQ(CurveSetting(), "Custom");
}

TEST_F(CurvePaneTest, WithSixteenPointsAClickPicksTheNearestPoint) {
  Show(SixteenPoints(), {});
  // The click is at output 8 + 30 = 38, inside the 32-level reach. Point 0 is 8 away, further than
  // the usual 4, yet it is taken and its input becomes 8, which still leaves 9 levels to its
  // neighbour at 17.
  Click(OnCurve(8, 30));
  EXPECT_EQ(Selected(), std::vector<int32_t>{0});
  EXPECT_EQ(pane->Curve().fCount, 16);
  EXPECT_EQ(pane->Curve().fPoint[0].x, 8) << "snapped to the click";
}

TEST_F(CurvePaneTest, CtrlClickRemovesInteriorPointsOnly) {
  const Points four = {{0, 0}, {100, 110}, {200, 190}, {255, 255}};
  struct Case {
    int32_t h;
    Points after;
  };
  const Case cases[] = {
      {0, four},
      {255, four},
      {100, {{0, 0}, {200, 190}, {255, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    // Point 2 is selected beforehand to show that a removal clears the selection even when the
    // removed point was not in it. The curve is shown anew for every case because a removal
    // changes it.
    Show(four, {2});
    Click(OnCurve(c.h), {platform::kVkControl});
    EXPECT_EQ(Shown(), c.after);
    // The selection is compared just for the case that removes a point; for the two end points the
    // unchanged curve is what is tested.
    if (c.after.size() < four.size()) {
      EXPECT_EQ(Selected(), std::vector<int32_t>{});
    }
  }
}

TEST_F(CurvePaneTest, ShiftClickBetweenPointsDeselectsTheRightNeighbour) {
  const Points four = {{0, 0}, {100, 100}, {200, 200}, {255, 255}};
  Show(four, {0, 2});
  // Input 150 lies between points 1 and 2, where a plain click would insert at index 2. With Shift
  // held no point is added; point 2 leaves the selection and point 0 stays in it.
  Click(OnCurve(150), {platform::kVkShift});
  EXPECT_EQ(Shown(), four);
  EXPECT_EQ(Selected(), std::vector<int32_t>{0});
  // Shift on an unselected point adds it.
  Click(OnCurve(100), {platform::kVkShift});
  EXPECT_EQ(Selected(), (std::vector<int32_t>{0, 1}));
}

TEST_F(CurvePaneTest, DraggingHoldsEndPointsAndRestoresPointsOnTheWayBack) {
  Show({{0, 0}, {60, 60}, {255, 255}}, {});
  const CPoint end = Screen(0, 0);
  harness.Desk().Play(InputScript()
                          .MoveTo(end.x, end.y)
                          .Press()
                          .MoveTo(end.x + 100, end.y)
                          .Check([this] { EXPECT_TRUE(pane->IsTracking()); })
                          .Release());
  harness.Pump();
  EXPECT_EQ(Shown(), (Points{{56, 0}, {60, 60}, {255, 255}}));
  EXPECT_FALSE(pane->IsTracking());

  Show({{0, 0}, {100, 100}, {150, 150}, {255, 255}}, {});
  const CPoint p = Screen(100, 100);
  Points during, back;
  // -2 is neither an index nor the -1 that means no guide, so a check that never ran would be
  // noticed.
  int32_t guide = -2;
  // Moving 60 right takes the point to 160, past its neighbour at 150, and it disappears. Coming
  // back to 10 right and 5 up gives (110, 105), measured from the position at the press, so a drag
  // step must work from the curve as it was then and not from the previous step, where the point
  // was gone. The checks write to locals by reference, so they have to run before the test
  // returns.
  harness.Desk().Play(InputScript()
                          .MoveTo(p.x, p.y)
                          .Press()
                          .MoveTo(p.x + 60, p.y)
                          .Check([&] { during = Shown(); })
                          .MoveTo(p.x + 10, p.y - 5)
                          .Check([&] {
                            back = Shown();
                            guide = pane->GuideIndex();
                          })
                          .Release());
  harness.Pump();
  EXPECT_EQ(during, (Points{{0, 0}, {150, 150}, {255, 255}}));
  EXPECT_EQ(back, (Points{{0, 0}, {110, 105}, {150, 150}, {255, 255}}));
  EXPECT_EQ(guide, 1);
  EXPECT_EQ(Shown(), back);
  EXPECT_EQ(pane->GuideIndex(), -1);
  EXPECT_EQ(TheRecipe().ToneCurve(), pane->Curve());
}

TEST_F(CurvePaneTest, DeletingPointsKeepsTwoEnds) {
  struct Case {
    const char* what;
    Points points;
    // An initializer_list does not own its numbers. They live as long as the cases array that is
    // initialized with them, so a Case must not be kept beyond it.
    std::initializer_list<int32_t> selected;
    Points after;
  };
  const Points four = {{0, 10}, {100, 100}, {200, 200}, {240, 250}};
  // A lost first point is replaced by (0, 0). A lost last point is replaced by (255, 255) when
  // fewer than two points would remain; with more left, the curve simply ends at the next one,
  // here (200, 200).
  const Case cases[] = {
      {"all", four, {0, 1, 2, 3}, {{0, 0}, {255, 255}}},
      {"all but the last", four, {0, 1, 2}, {{0, 0}, {240, 250}}},
      {"the last of two", {{0, 10}, {240, 250}}, {1}, {{0, 10}, {255, 255}}},
      {"the last of many", four, {3}, {{0, 10}, {100, 100}, {200, 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Show(c.points, c.selected);
    ASSERT_TRUE(pane->BecomeTarget(false));
    // Cleared after the curve is shown, so the mark tested below comes from the key.
    TheRecipe().SetModified(false, true);
    Keys({platform::kVkDelete});
    EXPECT_EQ(Shown(), c.after);
    EXPECT_EQ(Selected(), std::vector<int32_t>{});
    EXPECT_TRUE(TheRecipe().IsModified());
  }
}

TEST_F(CurvePaneTest, CtrlTabWalksThePointsAndWrapsBothWays) {
  const Points four = {{0, 0}, {100, 100}, {200, 200}, {255, 255}};
  struct Case {
    std::initializer_list<int32_t> selected;
    std::initializer_list<uint8_t> chord;
    int32_t after;
  };
  const uint8_t ctrl = platform::kVkControl, shift = platform::kVkShift;
  // With several points selected, a forward step starts from the highest and a backward step from
  // the lowest: from {1, 2} they reach 3 and 0. Plus and minus with Ctrl step the same way as Tab
  // and Shift+Tab. The result is a single selected point and an untouched curve.
  const Case cases[] = {
      {{3}, {ctrl, platform::kVkTab}, 0},
      {{0}, {ctrl, shift, platform::kVkTab}, 3},
      {{1, 2}, {ctrl, platform::kVkTab}, 3},
      {{1, 2}, {ctrl, shift, platform::kVkTab}, 0},
      {{1}, {ctrl, platform::kVkOemPlus}, 2},
      {{1}, {ctrl, platform::kVkOemMinus}, 0},
  };
  for (const Case& c : cases) {
    Show(four, c.selected);
    ASSERT_TRUE(pane->BecomeTarget(false));
    Keys(c.chord);
    EXPECT_EQ(Selected(), std::vector<int32_t>{c.after});
    EXPECT_EQ(Shown(), four);
  }
}

TEST_F(CurvePaneTest, ArrowsMoveTheSelectionByOneOrTenWithShift) {
  const Points three = {{0, 0}, {100, 100}, {255, 255}};
  struct Case {
    std::initializer_list<uint8_t> chord;
    Points after;
  };
  const uint8_t shift = platform::kVkShift;
  const Case cases[] = {
      {{platform::kVkUp}, {{0, 0}, {100, 101}, {255, 255}}},
      {{platform::kVkLeft}, {{0, 0}, {99, 100}, {255, 255}}},
      {{shift, platform::kVkRight}, {{0, 0}, {110, 100}, {255, 255}}},
      {{shift, platform::kVkDown}, {{0, 0}, {100, 90}, {255, 255}}},
  };
  for (const Case& c : cases) {
    // Shown again for every case, so the moves do not add up.
    Show(three, {1});
    ASSERT_TRUE(pane->BecomeTarget(false));
    Keys(c.chord);
    EXPECT_EQ(Shown(), c.after);
  }
  // Moved across its neighbour, an interior point is gone.
  Show({{0, 0}, {100, 100}, {105, 105}, {255, 255}}, {1});
  ASSERT_TRUE(pane->BecomeTarget(false));
  // The first press brings the point to 101, exactly 4 from 105, where it may stay; the second
  // would make it 102, 3 away, and removes it.
  Keys({platform::kVkRight});
  Keys({platform::kVkRight});
  EXPECT_EQ(Shown(), (Points{{0, 0}, {105, 105}, {255, 255}}));
}

// Without a selection Delete and the arrows must do nothing, and a plain Tab, unlike Ctrl+Tab,
// leaves the pane.
TEST_F(CurvePaneTest, KeysLeaveTheCurveAloneWithoutASelection) {
  const Points three = {{0, 0}, {100, 100}, {255, 255}};
  Show(three, {});
  ASSERT_TRUE(pane->BecomeTarget(false));
  Keys({platform::kVkDelete});
  Keys({platform::kVkUp});
  EXPECT_EQ(Shown(), three);
  // Tab moves the keyboard on.
  Keys({platform::kVkTab});
  EXPECT_FALSE(pane->IsCurrentTarget());
}

TEST_F(CurvePaneTest, ThePointerShowsWhatAClickWouldDo) {
  Show({{0, 0}, {128, 128}, {255, 255}}, {});
  struct Case {
    const char* what;
    CPoint at;
    uint32_t cursor;
  };
  // The positions are computed once, after the curve is shown, and stay valid because moving the
  // pointer does not change the curve. Input 130 is 2 levels from the point at 128, and 40 levels
  // above the curve is outside the hit range.
  const Case cases[] = {
      {"on a point", OnCurve(130), 25065},
      {"on the curve between points", OnCurve(60), platform::kIdcCross},
      {"off the curve", OnCurve(60, 40), platform::kIdcArrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness.Desk().Play(InputScript().MoveTo(c.at.x, c.at.y));
    harness.Pump();
    EXPECT_EQ(harness.Desk().CursorId(), c.cursor);
  }
}

TEST_F(CurvePaneTest, EveryChangeIsReportedWithWhatItWas) {
  Show({{0, 0}, {100, 100}, {200, 200}, {255, 255}}, {});
  EXPECT_EQ(Heard(), std::vector<uint32_t>{}) << "the window's own curve";
  const CPoint p = Screen(100, 100);
  harness.Desk().Play(InputScript()
                          .MoveTo(p.x, p.y)
                          .Press()
                          .MoveTo(p.x + 3, p.y)
                          .MoveTo(p.x + 6, p.y)
                          .Release());
  harness.Pump();
  // One report for the press, one for every move with the button down and one for the release,
  // even though the whole drag is one change to the user.
  EXPECT_EQ(Heard(), (std::vector<uint32_t>{
                         Project::kCurveDragBegan, Project::kCurveDragStep,
                         Project::kCurveDragStep, Project::kCurveDragEnded}));
  Heard().clear();
  // No BecomeTarget is needed: the drag left the pane with the keyboard and its point selected,
  // now at input 106.
  Keys({platform::kVkUp});
  // The message is handed straight to the editor as if the input field had sent it. The pane
  // reports the change with the value kind it was given, kValueTyped, and not with a kind of its
  // own.
  Ormund::CValMsg<CNumber> typed(input, input->GetID(), Ormund::kValueTyped,
                                 CNumber(90));
  EXPECT_TRUE(Editor().DoValue(&typed));
  Keys({platform::kVkDelete});
  EXPECT_EQ(Heard(), (std::vector<uint32_t>{
                         Project::kCurvePointsNudged, Ormund::kValueTyped,
                         Project::kCurvePointsRemovedOrAdded}));
}

TEST_F(CurvePaneTest, TheFieldsShowTheSelectionOrThePointer) {
  Show({{0, 0}, {100, 120}, {200, 190}, {255, 255}}, {1});
  EXPECT_TRUE(input->IsEnabledSelf());
  EXPECT_EQ(Text(input), "100");
  EXPECT_EQ(Text(output), "120");
  // The field's range is that of the selected point: 200 - 4 = 196 and 0 + 4 = 4, so a typed
  // number cannot make it cross a neighbour.
  EXPECT_EQ(input->GetMaximum().fValue, 196);
  EXPECT_EQ(input->GetMinimum().fValue, 4);

  // Two points: how far they moved since they were picked.
  Show({{0, 0}, {100, 120}, {200, 190}, {255, 255}}, {1, 2});
  EXPECT_EQ(Text(input), "0");
  // With two points the fields hold offsets and not positions, so a nudge of ten to the right
  // shows as 10 and 0.
  ASSERT_TRUE(pane->BecomeTarget(false));
  Keys({platform::kVkShift, platform::kVkRight});
  EXPECT_EQ(Text(input), "10");
  EXPECT_EQ(Text(output), "0");

  // Nothing selected, the pointer outside: disabled and empty.
  Show({{0, 0}, {255, 255}}, {});
  EXPECT_FALSE(pane->IsPointerInside());
  EXPECT_FALSE(input->IsEnabledSelf());
  EXPECT_FALSE(output->IsEnabledSelf());
  EXPECT_EQ(Text(input), "");
  EXPECT_EQ(Text(output), "");

  // The pointer inside: where it is.
  const CPoint at = Screen(40, 70);
  harness.Desk().Play(InputScript().MoveTo(at.x, at.y));
  harness.Pump();
  EXPECT_TRUE(pane->IsPointerInside());
  EXPECT_FALSE(input->IsEnabledSelf());
  EXPECT_EQ(Text(input), "40");
  EXPECT_EQ(Text(output), "70");
}

TEST_F(CurvePaneTest, TypedNumbersMoveTheSelectedPoints) {
  // For one selected point a typed number is its new position, and a fraction is rounded to a
  // level: 90.5 becomes 91.
  Show({{0, 0}, {100, 120}, {200, 190}, {255, 255}}, {1});
  Ormund::CValMsg<CNumber> in(input, input->GetID(), Ormund::kValueTyped,
                              CNumber(90.5));
  EXPECT_TRUE(Editor().DoValue(&in));
  EXPECT_EQ(Shown(), (Points{{0, 0}, {91, 120}, {200, 190}, {255, 255}}));
  Ormund::CValMsg<CNumber> out(output, output->GetID(), Ormund::kValueTyped,
                               CNumber(130));
  EXPECT_TRUE(Editor().DoValue(&out));
  EXPECT_EQ(Shown(), (Points{{0, 0}, {91, 130}, {200, 190}, {255, 255}}));
  EXPECT_EQ(TheRecipe().ToneCurve(), pane->Curve());

  // A selection of two moves by the offset typed.
  Show({{0, 0}, {100, 120}, {200, 190}, {255, 255}}, {1, 2});
  // Both points move by the same -20, from 100 and 200 to 80 and 180, and keep their outputs.
  Ormund::CValMsg<CNumber> shift(input, input->GetID(), Ormund::kValueTyped,
                                 CNumber(-20));
  EXPECT_TRUE(Editor().DoValue(&shift));
  EXPECT_EQ(Shown(), (Points{{0, 0}, {80, 120}, {180, 190}, {255, 255}}));
}

TEST_F(CurvePaneTest, TheSampledLevelIsMarkedAndTakesAPoint) {
  Show({{0, 0}, {128, 150}, {255, 255}}, {});
  // The expected level 70 is midway between 100 and 40, the largest and smallest of the three
  // values 100, 40 and 60; their average would be about 67.
  Project::ColorSample sample{0, 0, 100, 40, 60, 50, 10, -10};
  Editor().ShowColorInfo(sample);
  EXPECT_EQ(pane->HoverLevel(), 70);
  sample[2] = 0;
  Editor().ShowColorInfo(sample);
  EXPECT_EQ(pane->HoverLevel(), -1) << "a red of 0 marks nothing";
  // With no level marked there is nowhere to put a point, so the curve keeps its three.
  Editor().CurveChangedFromImage();
  EXPECT_EQ(pane->Curve().fCount, 3);

  sample[2] = 100;
  Editor().ShowColorInfo(sample);
  TheRecipe().SetModified(false, true);
  Editor().CurveChangedFromImage();
  // Read after the insertion, so v is the output of the curve that already holds the new point at
  // input 70.
  const int32_t v = pane->CurveTable()[70];
  EXPECT_EQ(Shown(), (Points{{0, 0}, {70, v}, {128, 150}, {255, 255}}));
  EXPECT_EQ(Selected(), std::vector<int32_t>{1});
  EXPECT_TRUE(TheRecipe().IsModified());
  Editor().ClearColorInfo();
  EXPECT_EQ(pane->HoverLevel(), -1);
}

TEST_F(CurvePaneTest, TheCurveSettingPopupSwapsTheCustomCurveInAndOut) {
  const Points custom = {{0, 0}, {90, 130}, {255, 255}};
  Show(custom, {});
  // Stands in for the popup: 1 gives the linear curve and 2 the custom one. The choice made before
  // is sent along with the new one.
  auto choose = [&](uint32_t value, uint32_t previous) {
    Ormund::CValMsg<uint32_t> message(
        nullptr, CObjID("Project/LooksPanel/CurveSetting"), Ormund::kValueDone,
        value, previous, previous);
    EXPECT_TRUE(Editor().DoValue(&message));
  };
  choose(1, 2);
  EXPECT_EQ(Shown(), (Points{{0, 0}, {255, 255}}));
  EXPECT_EQ(TheRecipe().ToneCurve(), Project::Recipe::LinearToneCurve());
  // The linear curve has replaced the custom one in both the pane and the recipe by now, so
  // getting it back shows that it was kept aside.
  choose(2, 1);
  EXPECT_EQ(Shown(), custom);
  EXPECT_EQ(TheRecipe().ToneCurve(), CurveOf(custom));
}

}  // namespace curve_pane_test

namespace curve_pane_test {

// What the pane draws, read back from the screen.
class CurvePaneDrawing : public CurvePaneTest {
 protected:
  // Reads the screen as it shows now.
  void Look() { screen = harness.Desk().ComposedScreen(); }
  // Needs a Look first, since screen is null until then. dx and dy are screen pixels, so a
  // positive dy goes down while a greater v goes up. The mask drops the top byte and leaves the
  // colour for comparison.
  uint32_t PixelAt(int32_t h, int32_t v, int32_t dx = 0, int32_t dy = 0) {
    const CPoint p = Screen(h, v);
    return screen->GetColor(p.x + dx, p.y + dy) & 0xFFFFFFu;
  }
  // Pixels of the colour in the square of half-width 6 around (h, v).
  int32_t CountAround(int32_t h, int32_t v, uint32_t color) {
    // The square is 13 by 13, so the count runs from 0 to 169.
    int32_t n = 0;
    for (int32_t dy = -6; dy <= 6; ++dy)
      for (int32_t dx = -6; dx <= 6; ++dx)
        if (PixelAt(h, v, dx, dy) == color) ++n;
    return n;
  }
  // A picture of the moment Look was called; after a change the test has to pump and look again.
  std::shared_ptr<platform::Surface> screen;
};

TEST_F(CurvePaneDrawing, GridCurvePointsAndTheLevelCircle) {
  Show({{0, 0}, {128, 128}, {255, 255}}, {1});
  Look();
  // Output 10 is clear of the diagonal curve at these inputs, so the pixel shows the grid and not
  // the curve.
  EXPECT_EQ(PixelAt(32, 10), 0xBBBBBBu) << "the first grid line";
  EXPECT_EQ(PixelAt(64, 10), 0xC0C0C0u) << "the second";
  EXPECT_EQ(PixelAt(20, 10), 0xFFFFFFu);
  // The plot covers levels 0 to 255, so the frame lies one pixel outside it, at -1 and 256.
  for (const auto& [h, v] :
       Points{{-1, 100}, {256, 100}, {100, -1}, {100, 256}})
    EXPECT_EQ(PixelAt(h, v), 0x000000u) << "the frame at " << h << ", " << v;
  EXPECT_EQ(PixelAt(200, 200), 0x000000u) << "the curve";
  EXPECT_EQ(PixelAt(129, 129), 0x000000u) << "a selected point is filled";
  // An unselected point: a 5 x 5 ring.
  EXPECT_EQ(PixelAt(0, 2), 0x000000u);
  EXPECT_EQ(PixelAt(2, 0), 0x000000u);
  EXPECT_NE(PixelAt(3, 0), 0x000000u);

  const uint32_t ring = 0x404040u;
  // The other two colours are already 180 while red is 0, so the ring must be absent because of
  // the red alone. With all three at 180 it is looked for on the identity curve at (180, 180).
  Project::ColorSample sample{0, 0, 0, 180, 180, 50, 10, -10};
  Editor().ShowColorInfo(sample);
  harness.Pump();
  Look();
  EXPECT_EQ(CountAround(180, 180, ring), 0) << "a red of 0";
  sample[2] = 180;
  Editor().ShowColorInfo(sample);
  harness.Pump();
  Look();
  EXPECT_GT(CountAround(180, 180, ring), 8);
}

TEST_F(CurvePaneDrawing, TheBaseCurveShowsInRedWhileTheBoxIsOn) {
  Show({{0, 0}, {255, 255}}, {});
  TheRecipe().SetBaseToneCurve(1);  // the default base curve, not linear
  // Looks anew on every call, then scans 24 columns, 10 to 240 in tens, over all 256 outputs. A
  // curve that crosses them all gives at least 24 red pixels if each crossing shows one, so the
  // threshold of 20 allows a few to be missed.
  auto redPixels = [&] {
    Look();
    int32_t n = 0;
    for (int32_t h = 10; h < 250; h += 10)
      for (int32_t v = 0; v < 256; ++v)
        if (PixelAt(h, v) == 0xFF0000u) ++n;
    return n;
  };
  EXPECT_EQ(redPixels(), 0);
  auto* box = Project::FindPane<Ormund::CCheckButton>(
      &Editor(), CObjID("Project/ToneCurvePanel/ShowBaseToneCurve"), true);
  ASSERT_NE(box, nullptr);
  // The value is set first and the message sent after it, so the box already reads as on when the
  // editor handles the change.
  box->SetValue(Ormund::EButtonValue::kOn);
  Ormund::CValueMessage message(box, box->GetID(), Ormund::kValueDone);
  EXPECT_TRUE(Editor().DoValue(&message));
  harness.Pump();
  EXPECT_GT(redPixels(), 20);
}

// With an image window holding the keyboard, a click on the pane takes
// the keys for its point: the focus stays in the main window rather than
// going back to the active image window.
class CurvePaneBesideImageTest : public image_fixture::ImageAppTest {};

TEST_F(CurvePaneBesideImageTest, TheClickedPaneKeepsTheKeysFromTheImageWindow) {
  ASSERT_TRUE(folder.ok());
  Open(image_fixture::WriteFixture(folder, image_fixture::Fixture::kPlain));
  Project::PImageWindow* image = App().FrontImageWindow();
  ASSERT_NE(image, nullptr);
  platform::Rect frame;
  ASSERT_TRUE(platform::GetWindowRect(image->GetHandle(), &frame));
  InputScript focus;
  focus.ClickAt(frame.left + 40, frame.top + 60);
  harness.Desk().Play(std::move(focus));
  harness.Pump();
  // The test means something only if the image window really holds the keyboard at this point, so
  // this is a condition and not the thing tested.
  ASSERT_EQ(platform::GetFocus(), image->GetHandle());

  harness.Desk().Play(
      InputScript().Chord({platform::kVkControl, uint8_t('2')}));
  harness.Pump();
  TWCurvePane* pane = App().EditorWindow()->CurvePane();
  ASSERT_TRUE(pane->IsVisible());
  const Ormund::CRect plot = pane->PlotRect();
  // The same mapping as CurvePaneTest::Screen, repeated because this fixture comes from
  // ImageAppTest and does not have it.
  const CPoint middle =
      pane->LocalToScreen(CPoint(plot.left + 128, plot.bottom - 1 - 128));
  InputScript click;
  click.ClickAt(middle.x, middle.y);
  harness.Desk().Play(std::move(click));
  harness.Pump();
  ASSERT_EQ(PointsOf(pane->Curve()), (Points{{0, 0}, {128, 128}, {255, 255}}));

  // No BecomeTarget here: the click alone must have brought the keyboard to the pane. The output
  // going from 128 to 129 shows that the key arrived and that the new point is selected.
  harness.Desk().Play(InputScript().Chord({platform::kVkUp}));
  harness.Pump();
  EXPECT_EQ(PointsOf(pane->Curve()), (Points{{0, 0}, {128, 129}, {255, 255}}));
  // Delete then removes the same point, which shows that the keyboard stayed with the pane after
  // the first key.
  harness.Desk().Play(InputScript().Chord({platform::kVkDelete}));
  harness.Pump();
  EXPECT_EQ(PointsOf(pane->Curve()), (Points{{0, 0}, {255, 255}}));
}

}  // namespace curve_pane_test
