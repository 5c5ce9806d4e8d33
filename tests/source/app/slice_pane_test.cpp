// The colour wheel in the editor window built from its layout, on the test
// desk: its geometry, what the window shows in it, drags of an edit's
// source and target, clicks that select, delete and add edits, cursors,
// and the wheel's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/panes/cells/CListBox.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/ui/cursors.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing/desk.h"
#include "resources/ProgramResources.h"
#include "source/app/PApplication.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/TWColorListBox.h"
#include "source/app/TWCommands.h"
#include "source/app/TWSlicePane.h"
#include "source/tw_recipe.h"
#include "source/tw_utils.h"

namespace slice_pane_test {

using Ormund::CModifierKeys;
using Ormund::CPoint;
using Project::ColorEdit;
using Project::PApplication;
using Project::Recipe;
using Project::RecipeEditorWindow;
using Project::TWSlicePane;

class SlicePaneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Ormund::SetResourceModule(&ProgramResources());
  }
  void TearDown() override { harness.Finish(); }

  PApplication& App() { return *PApplication::Current(); }
  RecipeEditorWindow& Editor() { return *App().EditorWindow(); }
  Recipe& TheRecipe() { return *App().GetRecipe(); }
  TWSlicePane& Pane() { return *Editor().SlicePane(); }

  // Edits of the edited illuminant, shown in the editor; the first is
  // selected.
  void Edits(std::initializer_list<std::array<int32_t, 3>> edits) {
    for (const auto& e : edits)
      TheRecipe().AddColorEdit(e[0], e[1], e[2], 0, 0, false);
    Editor().UpdateAllControls();
  }
  const ColorEdit& EditAt(int32_t index) {
    return *TheRecipe().ColorEditAt(index);
  }
  std::vector<int32_t> Hues() {
    std::vector<int32_t> hues;
    for (int32_t i = 0; i < TheRecipe().ColorEditCount(); ++i)
      hues.push_back(EditAt(i).SrcHue);
    return hues;
  }
  CPoint At(int32_t hue, int32_t sat) { return Pane().HueSatToPoint(hue, sat); }
  CPoint Offset(int32_t dx, int32_t dy) {
    const CPoint c = Pane().Center();
    return CPoint(c.x + dx, c.y + dy);
  }
  platform::testing::InputScript& MoveTo(platform::testing::InputScript& script,
                                         CPoint local) {
    const CPoint screen = Pane().LocalToScreen(local);
    return script.MoveTo(screen.x, screen.y);
  }
  // A user presses at the first point, moves through the others and lets
  // go; `during` runs after each move.
  void Drag(std::vector<CPoint> path, std::function<void()> during = {}) {
    platform::testing::InputScript script;
    MoveTo(script, path.front()).Press();
    for (size_t i = 1; i < path.size(); ++i) {
      MoveTo(script, path[i]);
      if (during) script.Check(during);
    }
    script.Release();
    harness.Desk().RunScript(std::move(script));
    harness.Pump();
  }
  // A press with modifier keys, handed to the pane as the window would.
  bool Press(CPoint local, uint32_t modifiers) {
    return Pane().PrimaryMouseDown(Ormund::CMouseButtonEvent(
        local, CModifierKeys(modifiers), 0, Ormund::PrimaryMouseButtonID(),
        Ormund::FrameworkIDs().fMouseDown));
  }
  // Of the screen as it was when the window last drew.
  uint32_t PixelAt(CPoint local) {
    const CPoint screen = Pane().LocalToScreen(local);
    return shot ? shot->GetColor(screen.x, screen.y) & 0xFFFFFF : 0xFFFFFFFF;
  }
  std::vector<uint32_t> PatchAround(CPoint local) {
    std::vector<uint32_t> out;
    for (int32_t y = -6; y <= 6; ++y)
      for (int32_t x = -6; x <= 6; ++x)
        out.push_back(PixelAt(CPoint(local.x + x, local.y + y)));
    return out;
  }
  static uint32_t Hsv(int32_t hue, int32_t sat, int32_t val) {
    int32_t r = 0, g = 0, b = 0;
    Project::HsvPercentToRgb255(hue, sat, val, r, g, b);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
  }
  // The window draws what was marked for drawing.
  void Drawn() {
    harness.Pump();
    Editor().UpdateNow();
    shot = harness.Desk().ComposedScreen();
  }
  void Redrawn() {
    Pane().Redraw(false);
    Drawn();
  }

  Ormund::testing::AppHarness harness{[] { return new PApplication; }};
  std::shared_ptr<platform::Surface> shot;
};

TEST_F(SlicePaneTest, TheWheelFillsThePaneAndMapsHueAndSaturation) {
  ASSERT_NE(Editor().SlicePane(), nullptr);
  EXPECT_EQ(Pane().GetBounds().Width(), 248);
  EXPECT_EQ(Pane().GetBounds().Height(), 248);
  EXPECT_EQ(Pane().Radius(), 114);
  const CPoint c = Pane().Center();
  struct Case {
    int32_t hue, sat;
    CPoint point;  // from the centre
  };
  // Hue 0 points right and grows counter-clockwise.
  const Case cases[] = {
      {0, 100, {114, 0}}, {90, 100, {0, -114}}, {180, 50, {-57, 0}},
      {0, 50, {57, 0}},   {0, 0, {0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.hue << "/" << k.sat);
    const CPoint p = At(k.hue, k.sat);
    EXPECT_EQ(p, CPoint(c.x + k.point.x, c.y + k.point.y));
    int32_t hue = -1, sat = -1;
    EXPECT_EQ(Pane().PointToHueSat(p, true, hue, sat), k.sat < 100);
    EXPECT_EQ(hue, k.hue);
    EXPECT_EQ(sat, k.sat);
  }
}

TEST_F(SlicePaneTest, TheWindowShowsItsEditsAndSamplesInThePane) {
  // Hue 10, saturation 90: a new edit whose hue range wraps through 0.
  const Project::ColorSample sample{0, 0, 200, 50, 20, 0, 0, 0};
  Editor().AddColorEditFromSample(sample);
  ASSERT_TRUE(Pane().HasEdit());
  EXPECT_EQ(Pane().SourceHue(), 10);
  EXPECT_EQ(Pane().SourceSat(), 90);
  EXPECT_EQ(Pane().TargetHue(), 10);
  EXPECT_EQ(Pane().TargetSat(), 90);
  EXPECT_EQ(Pane().HueRangeLow(), 335);
  EXPECT_EQ(Pane().HueRangeHigh(), 45);
  EXPECT_EQ(Pane().SatRangeLow(), 0);
  EXPECT_EQ(Pane().SatRangeHigh(), 100);
  Pane().ShowNewEdit(350, 20);
  EXPECT_EQ(Pane().HueRangeLow(), 315);
  EXPECT_EQ(Pane().HueRangeHigh(), 25);

  // A slider's change shows in the arrow.
  Ormund::CValMsg<Ormund::CNumber> hueShift(
      nullptr, Ormund::CObjID("Project/LooksPanel/Sliders/Hue"), 2,
      Ormund::CNumber(20));
  EXPECT_TRUE(Editor().DoValue(&hueShift));
  EXPECT_EQ(Pane().SourceHue(), 10);
  EXPECT_EQ(Pane().TargetHue(), 30);

  Editor().ShowColorInfo(sample);
  EXPECT_EQ(Pane().SampleHue(), 10);
  EXPECT_EQ(Pane().SampleSat(), 90);
  Editor().ClearColorInfo();
  EXPECT_EQ(Pane().SampleHue(), -1);
  EXPECT_EQ(Pane().SampleSat(), -1);

  // No row selected: no edit shown.
  Editor().EditList()->SelectPosition(0, false);
  Editor().UpdateFromSelectedEdit();
  EXPECT_FALSE(Pane().HasEdit());
}

TEST_F(SlicePaneTest, DraggingTheSourceTurnsItsRangeAndPinsItsSaturation) {
  Edits({{120, 50, 30}});  // the whole saturation range, target 30 away
  ASSERT_EQ(Pane().TargetHue(), 150);
  std::vector<std::array<int32_t, 4>> during;  // source hue/sat, hue range
  auto record = [&] {
    during.push_back({Pane().SourceHue(), Pane().SourceSat(),
                      Pane().HueRangeLow(), Pane().HueRangeHigh()});
  };
  const CPoint outer = At(100, 98), inner = At(100, 2);
  int32_t outerHue = 0, innerHue = 0, sat = 0;
  ASSERT_TRUE(Pane().PointToHueSat(outer, true, outerHue, sat));
  ASSERT_TRUE(Pane().PointToHueSat(inner, true, innerHue, sat));
  Drag({At(120, 50), outer}, record);
  Drag({At(outerHue, 95), inner}, record);
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[0], (std::array<int32_t, 4>{outerHue, 95, outerHue - 35,
                                               outerHue + 35}));
  EXPECT_EQ(during[1], (std::array<int32_t, 4>{innerHue, 5, innerHue - 35,
                                               innerHue + 35}));
  // The recipe's edit followed, and the arrow head with it.
  EXPECT_EQ(EditAt(0).SrcHue, innerHue);
  EXPECT_EQ(EditAt(0).SrcSat, 5);
  EXPECT_EQ(EditAt(0).HueLow, innerHue - 35);
  EXPECT_EQ(EditAt(0).HueAdjust, 30);
  EXPECT_EQ(Pane().TargetHue(), innerHue + 30);
  EXPECT_TRUE(TheRecipe().IsModified());
  EXPECT_EQ(Pane().GetDragMode(), TWSlicePane::kDragNone);
}

TEST_F(SlicePaneTest, TheRimAndBeyondLeaveTheEditAsItWas) {
  Edits({{120, 50, 30}});
  const ColorEdit before = EditAt(0);
  const int32_t r = Pane().Radius();
  const CPoint rim = Offset(r, 0), beyond = Offset(0, r + 6);
  Drag({At(120, 50), rim, beyond});  // the source
  Drag({At(150, 50), rim, beyond});  // the target
  EXPECT_TRUE(EditAt(0) == before);
  EXPECT_EQ(EditAt(0).HueAdjust, before.HueAdjust);
  EXPECT_FALSE(TheRecipe().IsModified());
  EXPECT_EQ(Pane().SourceHue(), 120);
  EXPECT_EQ(Pane().TargetHue(), 150);
}

TEST_F(SlicePaneTest, AnUnadjustedEditDragsItsTargetUpToItsLimits) {
  Edits({{90, 50, 0}});
  std::vector<std::array<int32_t, 3>> during;  // mode, target hue and sat
  auto record = [&] {
    during.push_back(
        {Pane().GetDragMode(), Pane().TargetHue(), Pane().TargetSat()});
  };
  // The dot and the head lie on one another: the press takes the head.
  int32_t hue = 0, sat = 0;
  ASSERT_TRUE(Pane().PointToHueSat(Offset(-20, -53), true, hue, sat));
  ASSERT_EQ(hue, 111);
  ASSERT_EQ(sat, 50);
  Drag({At(90, 50), Offset(-20, -53)}, record);
  // The hue stops 30 degrees away while the pointer goes on (to hue 180,
  // then about 200).
  Drag({At(111, 50), Offset(-57, 0), Offset(-57, 20)}, record);
  // The saturation stops at one and a half times the source's.
  Drag({At(120, 50), Offset(0, -108)}, record);
  ASSERT_EQ(during.size(), 4u);
  EXPECT_EQ(during[0], (std::array<int32_t, 3>{6, 111, 50}));
  EXPECT_EQ(during[1], (std::array<int32_t, 3>{6, 120, 50}));
  EXPECT_EQ(during[2][0], 6);
  EXPECT_EQ(during[2][1], 120);
  EXPECT_EQ(during[3], (std::array<int32_t, 3>{6, 90, 75}));
  EXPECT_EQ(EditAt(0).SrcHue, 90);
  EXPECT_EQ(EditAt(0).SrcSat, 50);
  EXPECT_EQ(EditAt(0).HueAdjust, 0);
  EXPECT_EQ(EditAt(0).SatAdjust, 30);
  EXPECT_EQ(Pane().GetDragMode(), TWSlicePane::kDragNone);
}

TEST_F(SlicePaneTest, ClicksSelectDeleteAndAddEdits) {
  Edits({{30, 60, 0}, {150, 60, 0}, {270, 60, 0}});
  ASSERT_EQ(Pane().SourceHue(), 30);
  const uint32_t alt = Ormund::kModOption, ctrl = Ormund::kModControl;

  // Alt on the dot: the selected edit goes.
  EXPECT_TRUE(Press(At(30, 60), alt));
  EXPECT_EQ(Hues(), (std::vector<int32_t>{150, 270}));
  Editor().SelectColorEdit(0);
  ASSERT_EQ(Pane().SourceHue(), 150);

  // A plain click on another edit's square selects it.
  EXPECT_TRUE(Press(At(270, 60), 0));
  EXPECT_EQ(TheRecipe().SelectedColorEditIndex(), 1);
  EXPECT_EQ(Editor().EditList()->GetSelectedPosition(), 2);
  EXPECT_EQ(Pane().SourceHue(), 270);

  // Alt on another edit's square deletes that one.
  EXPECT_TRUE(Press(At(150, 60), alt));
  EXPECT_EQ(Hues(), (std::vector<int32_t>{270}));

  // Ctrl elsewhere: a new edit for the colour under the pointer.
  EXPECT_TRUE(Press(At(200, 40), ctrl));
  ASSERT_EQ(TheRecipe().ColorEditCount(), 2);
  EXPECT_NEAR(EditAt(1).SrcHue, 200, 2);
  EXPECT_NEAR(EditAt(1).SrcSat, 40, 2);
  EXPECT_EQ(Pane().SourceHue(), EditAt(1).SrcHue);

  // Without Ctrl an empty place does nothing.
  EXPECT_TRUE(Press(At(90, 30), 0));
  EXPECT_EQ(TheRecipe().ColorEditCount(), 2);
  // With the others hidden their squares are not there to click.
  EXPECT_TRUE(harness.Command(Project::Commands().showAllColorEditsOnWheel));
  EXPECT_TRUE(Press(At(270, 60), alt));
  EXPECT_EQ(TheRecipe().ColorEditCount(), 2);
}

TEST_F(SlicePaneTest, NothingShownIsNothingToDrag) {
  Edits({{120, 50, 30}});
  const ColorEdit before = EditAt(0);
  Pane().ClearEdit();
  Drag({At(150, 50), At(170, 50)});
  Drag({At(120, 50), At(100, 50)});
  EXPECT_TRUE(Press(At(120, 50), Ormund::kModOption));
  EXPECT_TRUE(EditAt(0) == before);
  EXPECT_EQ(EditAt(0).HueAdjust, before.HueAdjust);
  EXPECT_FALSE(TheRecipe().IsModified());
}

TEST_F(SlicePaneTest, TheCursorSaysWhatAClickWouldDo) {
  Edits({{30, 60, 20}, {150, 60, 0}});
  struct Case {
    const char* what;
    CPoint at;
    uint32_t modifiers;
    Ormund::CSystemCursor* (*cursor)();
  };
  const Case cases[] = {
      {"dot", At(30, 60), 0, Ormund::GetSystemCursor25030},
      {"dot with Alt", At(30, 60), Ormund::kModOption,
       Ormund::GetSystemCursor25027},
      {"head", At(50, 60), 0, Ormund::GetSystemCursor25030},
      {"square with Alt", At(150, 60), Ormund::kModOption,
       Ormund::GetSystemCursor25027},
      {"square", At(150, 60), 0, Ormund::GetSystemCursor25030},
      {"wheel with Ctrl", At(270, 60), Ormund::kModControl,
       Ormund::GetSystemCursor25026},
      {"wheel", At(270, 60), 0, Ormund::GetArrowCursor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pane().AdjustCursor(
        Ormund::CMouseEvent(c.at, CModifierKeys(c.modifiers), 0));
    EXPECT_EQ(platform::GetCursor(), c.cursor()->GetHandle());
  }
}

TEST_F(SlicePaneTest, TheWheelShowsColoursEditsAndTheSample) {
  Ormund::CInk background;
  Pane().GetBackgroundInk(background, nullptr);
  const Ormund::CColor bg = background.GetForeColor();
  Redrawn();
  // 40 pixels out is saturation 35, 80 pixels 70; at value 90.
  EXPECT_EQ(PixelAt(Offset(40, 0)), Hsv(0, 35, 90));
  EXPECT_EQ(PixelAt(Offset(0, -80)), Hsv(90, 70, 90));
  EXPECT_EQ(PixelAt(CPoint(1, 1)),
            bg.GetRed() << 16 | bg.GetGreen() << 8 | bg.GetBlue());

  // The selected edit's dot, another edit's square.
  Edits({{120, 50, 0}, {200, 60, 0}});
  Redrawn();
  EXPECT_EQ(PixelAt(At(120, 50)), 0x000000u);
  EXPECT_EQ(PixelAt(At(200, 60)), 0x404040u);

  // Affected colours of a disabled edit: the whole disc at value 35.
  EXPECT_TRUE(harness.Command(Project::Commands().showAffectedColors));
  EXPECT_EQ(Pane().WheelValueAt(120, 50), 100);
  TheRecipe().ToggleColorEditEnabled(0);
  Redrawn();
  EXPECT_EQ(Pane().WheelValueAt(120, 50), 35);
  struct Case {
    CPoint offset;
    int32_t hue, sat;
  };
  const Case cases[] = {{{40, 0}, 0, 35},
                        {{0, -40}, 90, 35},
                        {{-80, 0}, 180, 70},
                        {{0, 80}, 270, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hue);
    EXPECT_EQ(PixelAt(Offset(c.offset.x, c.offset.y)), Hsv(c.hue, c.sat, 35));
  }

  // A sample of hue 0 gets no circle; one of hue 45 does.
  const std::vector<uint32_t> plain0 = PatchAround(At(0, 50));
  const std::vector<uint32_t> plain45 = PatchAround(At(45, 50));
  Pane().SetSampleMarker(0, 50);
  Drawn();
  EXPECT_EQ(PatchAround(At(0, 50)), plain0);
  Pane().SetSampleMarker(45, 50);
  Drawn();
  const std::vector<uint32_t> marked = PatchAround(At(45, 50));
  EXPECT_NE(marked, plain45);
  EXPECT_NE(std::find(marked.begin(), marked.end(), 0xFFFFFFu), marked.end());
}

TEST_F(SlicePaneTest, TheWheelFollowsADragOnTheScreen) {
  Edits({{90, 50, 0}});
  Redrawn();
  const std::vector<uint32_t> before = PatchAround(At(100, 50));
  Drag({At(90, 50), At(111, 50)}, [&] {
    // Nothing but the drag draws meanwhile.
    shot = harness.Desk().ComposedScreen();
    EXPECT_NE(PatchAround(At(100, 50)), before);
  });
}

}  // namespace slice_pane_test
