// Tool buttons and grids: a button's value follows only its tool set
// (whole-tool and option buttons), presses select through the set, a
// button without a set stays off, the grid's default size from its tool
// frame, and the themed faces asked of the toolbar theme.
#include <gtest/gtest.h>

#include <vector>

#include "ormund/drawing/graphics/CToolSet.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/tools/CToolButton.h"
#include "ormund/panes/tools/CToolGrid.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "tests/ormund/drawing/recording_visual_styles.h"
#include "tests/ormund/panes/native_fixture.h"

namespace tool_button_test {

using namespace Ormund;
using native_fixture::NativeControls;

// Option and Tool refer to each other, so Option is declared against a Tool that is still
// incomplete.
class Tool;

class Option : public CToolEntry {
 public:
  Option(const char* name, Tool* tool) : id(name), tool(tool) {}
  // Only declared here: turning a Tool* into a CToolGroup* needs the complete Tool class.
  CToolGroup* GetToolGroup() const override;
  CObjID id;
  Tool* tool;
};

// A tool group kept in plain memory. It holds raw pointers to its options and remembers the last
// one selected, so a test can read or preset the choice through current.
class Tool : public CToolGroup {
 public:
  explicit Tool(const char* name) : id(name) {}
  void DetachFromToolSet(CToolSet&) override {}
  CObjID GetToolGroupID() const override { return id; }
  // Compares option ids only. The tool's own id finds nothing here, so a button named after the
  // tool gets null from this search, while one named after an option gets that option.
  CToolEntry* FindToolByID(CObjID wanted) override {
    for (Option* o : options)
      if (o->id == wanted) return o;
    return nullptr;
  }
  CToolEntry* GetCurrentTool() override { return current; }
  // Only records the choice. It neither checks that the option belongs to this tool nor tells
  // anyone about the change.
  void SelectTool(CToolEntry* option) override { current = option; }
  CObjID id;
  std::vector<Option*> options;
  CToolEntry* current = nullptr;
};

CToolGroup* Option::GetToolGroup() const { return tool; }

// The fixture's set carries this id and Button() passes it by default, so a button joins that set
// unless a test names another.
const CObjID kSet("Test/Tools/Set");

class ToolButtons : public NativeControls {
 protected:
  // Each tool gets its options and a current option before it is added, so the set never sees a
  // tool without a choice. The order of adding matters too: the brush goes in first and is the
  // current tool when a test starts.
  ToolButtons() : brush("Test/Tools/Brush"), pen("Test/Tools/Pen"), set(kSet) {
    brush.options = {&soft, &hard};
    pen.options = {&fine};
    brush.current = &soft;
    pen.current = &fine;
    set.AddMember(&brush);
    set.AddMember(&pen);
  }
  // Makes a 24 by 20 button at the given left edge. Its id is what ties it to a tool or to an
  // option, and setID names the set it looks in, which must already exist for the button to find
  // it.
  CToolButton* Button(const char* id, int32_t left, CObjID setID = kSet) {
    auto* b = new CToolButton(window.get(), CRect(left, 0, left + 24, 20), 0, kBind_Fixed,
                              CObjID(id), setID);
    window->AppendChild(b);
    return b;
  }
  // The event is handed straight to a button's handler, so no mouse routing is involved. The point
  // (5, 5) lies inside every button made by Button().
  static CMouseButtonEvent Press() {
    return CMouseButtonEvent(CPoint(5, 5), CModifierKeys(), 0, PrimaryMouseButtonID(),
                             FrameworkIDs().fMouseDown);
  }
  // The set goes first: it still reaches its members and buttons.
  Tool brush, pen;
  Option soft{"Test/Tools/Soft", &brush}, hard{"Test/Tools/Hard", &brush},
      fine{"Test/Tools/Fine", &pen};
  CToolSet set;
};

TEST_F(ToolButtons, WholeToolButtonsFollowTheToolAndOptionButtonsTheirOption) {
  CToolButton* whole = Button("Test/Tools/Brush", 0);
  CToolButton* hardButton = Button("Test/Tools/Hard", 30);
  CToolButton* fineButton = Button("Test/Tools/Fine", 60);
  EXPECT_TRUE(whole->IsWholeToolButton());
  EXPECT_TRUE(hardButton->IsToolOptionButton());
  // The whole-tool button reports the brush's current option, which the fixture preset to soft.
  EXPECT_EQ(whole->GetToolOption(), &soft);
  // The first member is current at the start: the whole brush is on.
  EXPECT_EQ(whole->GetValue(), EButtonValue::kOn);
  EXPECT_EQ(hardButton->GetValue(), EButtonValue::kOff);

  // Selecting hard changes the option within the brush, which stays the current tool. The
  // whole-tool button therefore stays on beside the option button.
  EXPECT_TRUE(hardButton->PrimaryMouseDown(Press()));
  EXPECT_EQ(whole->GetValue(), EButtonValue::kOn);
  EXPECT_EQ(hardButton->GetValue(), EButtonValue::kOn);
  EXPECT_EQ(fineButton->GetValue(), EButtonValue::kOff);

  // A context press selects as well. The current tool becomes the pen, so both brush buttons go
  // off, although brush.current still points to hard.
  EXPECT_TRUE(fineButton->ContextMouseDown(Press()));
  EXPECT_EQ(whole->GetValue(), EButtonValue::kOff);
  EXPECT_EQ(hardButton->GetValue(), EButtonValue::kOff);
  EXPECT_EQ(fineButton->GetValue(), EButtonValue::kOn);

  // The whole-tool button selects its tool's current option.
  EXPECT_TRUE(whole->PrimaryMouseDown(Press()));
  // The result is hard and not soft, because selecting the pen left the brush's own choice alone.
  EXPECT_EQ(set.GetCurrentTool(), &hard);
  EXPECT_EQ(hardButton->GetValue(), EButtonValue::kOn);
  // Going, a button leaves its set.
  const uint32_t clients = set.GetClientCount();
  // TearDown comes before delete. The client count was read beforehand, so the drop of one covers
  // the two steps together.
  whole->TearDown();
  delete whole;
  EXPECT_EQ(set.GetClientCount(), clients - 1);
}

// The button's id matches a real option of the brush, but no set has the id it asks for. The press
// is still reported as handled, yet it changes no value, leaves the brush's option at soft and
// sends no command.
TEST_F(ToolButtons, AButtonOfNoSetNeverTurnsOn) {
  CToolButton* lone = Button("Test/Tools/Hard", 0, CObjID("Test/Tools/Nowhere"));
  EXPECT_EQ(lone->GetToolSet(), nullptr);
  EXPECT_TRUE(lone->PrimaryMouseDown(Press()));
  EXPECT_EQ(lone->GetValue(), EButtonValue::kOff);
  EXPECT_EQ(brush.current, &soft);
  EXPECT_EQ(window->commands.size(), 0u);
}

TEST_F(ToolButtons, ASetGoingFirstIsForgotten) {
  // Made on the heap so that the test can end the set while the button and the tool are both still
  // alive.
  auto* other = new CToolSet(CObjID("Test/Tools/Other"));
  Tool lone("Test/Tools/Lone");
  other->AddMember(&lone);
  CToolButton* b = Button("Test/Tools/Lone", 0, CObjID("Test/Tools/Other"));
  EXPECT_EQ(b->GetToolSet(), other);
  delete other;
  // The button must drop both its set and its tool when the set goes, or these calls would work on
  // a deleted object.
  EXPECT_EQ(b->GetToolSet(), nullptr);
  EXPECT_EQ(b->GetTool(), nullptr);
}

TEST_F(ToolButtons, ThemedFacesAskTheToolbarPartInEveryState) {
  twtest::RecordingVisualStyles styles;
  CToolButton* b = Button("Test/Tools/Hard", 0);
  // Off buttons use states 1 to 4 for plain, rollover, pressed and disabled; on buttons use 5 for
  // plain and 6 for rollover.
  struct Case {
    EButtonValue value;
    uint32_t flags;
    bool enabled;
    int32_t state;
  } const cases[] = {
      {EButtonValue::kOff, 0, true, 1},
      {EButtonValue::kOff, kButtonRollover, true, 2},
      {EButtonValue::kOff, kButtonPressed, true, 3},
      {EButtonValue::kOff, 0, false, 4},
      {EButtonValue::kOn, 0, true, 5},
      {EButtonValue::kOn, kButtonRollover, true, 6},
  };
  for (const Case& c : cases) {
    c.enabled ? b->Enable() : b->Disable();
    b->SetValue(c.value);
    b->SetDisplayState(c.value, c.flags, false);
    // Cleared after the state is set, so that the last entry read below comes from the forced
    // repaint and not from an earlier one.
    styles.drawn.clear();
    b->Invalidate();
    b->UpdateNow();
    ASSERT_FALSE(styles.drawn.empty()) << c.state;
    EXPECT_EQ(styles.drawn.back().theme, twtest::RecordingVisualStyles::kToolbarTheme);
    EXPECT_EQ(styles.drawn.back().part, 1);
    EXPECT_EQ(styles.drawn.back().state, c.state);
  }
}

TEST_F(ToolButtons, GridsAndButtonsTakeTheirDefaultSizes) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 200, height: 120) {"
      "  CToolGrid(view_id: 'Test/Tools/Grid', tool_frame: kToolFrame_LDiv, cell_count_x: 3, "
      "cell_count_y: 2) {"
      "    CToolButton(view_id: 'Test/Tools/Button', frame_interior: 4);"
      "  }"
      "  CToolButton(view_id: 'Test/Tools/Free');"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto* grid = dynamic_cast<CToolGrid*>(Ormund::testing::FindLayoutView(*built, "Test/Tools/Grid"));
  auto* inCell =
      dynamic_cast<CToolButton*>(Ormund::testing::FindLayoutView(*built, "Test/Tools/Button"));
  auto* free =
      dynamic_cast<CToolButton*>(Ormund::testing::FindLayoutView(*built, "Test/Tools/Free"));
  ASSERT_TRUE(grid && inCell && free) << Ormund::testing::DescribeLayoutTree(*built);
  EXPECT_EQ(grid->GetToolFrame(), kToolFrame_LDiv);
  EXPECT_EQ(grid->GetFrame().GetSize(), CPoint(81, 45));
  // Interior 4 counts cells from zero along rows of three, which gives the second column of the
  // second row. Cells repeat every 26 across and 22 down from (4, 1), so this one starts at (30,
  // 23) and measures 25 by 21. The third column ends at 4 + 52 + 25 = 81, the grid's width.
  EXPECT_EQ(inCell->GetFrame(), CRect(4 + 26, 1 + 22, 4 + 51, 1 + 43));
  // Outside a grid the button falls back to its own default size, and without a set it starts off.
  EXPECT_EQ(free->GetFrame().GetSize(), CPoint(24, 20));
  EXPECT_EQ(free->GetValue(), EButtonValue::kOff);
}

}  // namespace tool_button_test
