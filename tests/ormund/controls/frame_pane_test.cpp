// Frame panes, radio groups and frame inserts: the frame's rectangles, how
// layouts size and fill framed panes, divider lines on screen, radio
// buttons clicked and moved among with arrows, and inserts that widen
// their parent's strip.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ormund/controls/ControlBuilders.h"
#include "ormund/controls/frames/CFrameInsert.h"
#include "ormund/controls/frames/CFramePane.h"
#include "ormund/controls/frames/CGroupPane.h"
#include "ormund/drawing/frames/FrameKinds.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/windows/controls/CCustomButton.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "platform/ui/input.h"
#include "platform/ui/window_messages.h"
#include "tests/ormund/windows/window_fixture.h"

namespace frame_pane_test {

using namespace Ormund;
using platform::testing::InputScript;
using windowtest::WindowFixture;

// In these rows the space left beside the line is split with the odd pixel outside. Size 5 less a
// 2-pixel line leaves 3: 2 go outside and 1 inside, so the left edges are 2, 4 and 5.
TEST(FrameRects, TheLineSitsInTheMiddleOfEachMargin) {
  struct Case {
    const char* what;
    int32_t style;
    CRect size;
    // outer is the rectangle around the line, inner the one just within it, and interior what
    // remains for the content.
    CRect outer, inner, interior;
  };
  const CRect b(0, 0, 100, 50);
  // In the first row no line is drawn, so outer and inner are the same. The left size 3 puts them
  // at 2, and the right size 5 puts them at 100 - 3 = 97.
  const Case cases[] = {
      {"no style: the interior is the bounds less the size", kFrameEmpty, CRect(3, 4, 5, 6),
       CRect(2, 2, 97, 47), CRect(2, 2, 97, 47), CRect(3, 4, 95, 44)},
      {"a 1-pixel line without a size", kFrameSolidGray, CRect(), b, CRect(1, 1, 99, 49),
       CRect(1, 1, 99, 49)},
      {"size 5 with a 2-pixel line: 2 out, the line, 1 in", kFrameEtched, CRect(5, 5, 5, 5),
       CRect(2, 2, 98, 48), CRect(4, 4, 96, 46), CRect(5, 5, 95, 45)},
      {"a bottom divider only moves the bottom", kDividerBottom, CRect(), b, CRect(0, 0, 100, 48),
       CRect(0, 0, 100, 48)},
  };
  // Each check prints the row's text, since the line number alone would not tell which row failed.
  for (const Case& c : cases) {
    const CFrameRects r = ComputeFrameRects(c.style, c.size, b);
    EXPECT_EQ(r.outer, c.outer) << c.what;
    EXPECT_EQ(r.inner, c.inner) << c.what;
    EXPECT_EQ(r.interior, c.interior) << c.what;
  }
}

// The group's supervisor: keeps the selection reports.
class Panel : public CPane {
 public:
  explicit Panel(CView* parent)
      : CPane(CPaneParent(parent), CRect(0, 0, 300, 200), kView_Target, kBind_Fixed, CObjID()) {}
  // Only messages that carry an identifier are kept, but the answer is true for other values too.
  bool DoValue(CValueMessage* message) override {
    if (auto* m = dynamic_cast<CValMsg<CObjID>*>(message))
      heard.push_back({m->GetValue(), m->GetKind(), m->GetNewValue(), m->GetPreviousValue(),
                       m->GetStartValue()});
    return true;
  }
  // Counts the button commands that get past the group, which shows that the group does not keep
  // them to itself.
  bool DoCommand(CCommandMessage*) override {
    ++commands;
    return true;
  }
  struct Heard {
    uint32_t code;
    CObjID kind, now, previous, start;
  };
  // In order of arrival. The tests check its size before they index it.
  std::vector<Heard> heard;
  int commands = 0;
};

// The window's client area is at (100, 100); three radio buttons 30 wide
// at 10, 50 and 90 across, 10 down, in a group at the panel's origin.
class RadioGroups : public WindowFixture {
 protected:
  RadioGroups() {
    (void)RegisterControlBuilders();
    // A window that takes the keyboard target, so its buttons can.
    window = &Make(kWin_Document, kWin_CanClose | kWin_CanBullseye);
    window->Open();
    window->SetClientRect(CRect(100, 100, 500, 400));
    panel = new Panel(window);
    group = new CGroupPane(panel, CObjID("Test/Group"), CRect(0, 0, 200, 60), 0, kBind_Fixed,
                           kFrameEmpty, CRect());
    // The identifiers are 101, 102 and 103 from left to right, and the tests name the buttons by
    // them. Each button is made without a parent and joins the group through AppendChild.
    for (int i = 0; i < 3; ++i) {
      buttons[i] =
          new CCustomButton(nullptr, CRect(10 + 40 * i, 10, 40 + 40 * i, 30), kView_TabStop,
                            kBind_Fixed, CObjID::FromNumber(101 + i), EButtonKind::kRadioButton);
      group->AppendChild(buttons[i]);
    }
  }
  // Runs before the base fixture is taken down, so the window closes while the harness is still
  // there.
  ~RadioGroups() override { window->Close(); }
  // Screen coordinates. For i = 1 the point is (160, 115), which is (60, 15) in the client area
  // and so inside the second button, 50 to 80 across and 10 to 30 down.
  void Click(int i) {
    InputScript script;
    script.MoveTo(120 + 40 * i, 115).Click();
    Desk().RunScript(script);
  }
  // An arrow key given to the current target, as the window does.
  bool Arrow(uint8_t vk) {
    // The message lives on the stack and is good for this one call only.
    CKeyboardMessage key(platform::kWmKeyDown, vk, 0, false);
    CMessenger* target = GetCurrentTarget();
    // The key goes to the focused button and not straight to the group, so these tests also cover
    // the way from a button to its group. Without a target the answer is false.
    return target && target->HandleKey(&key);
  }
  CWindow* window = nullptr;
  Panel* panel = nullptr;
  CGroupPane* group = nullptr;
  CCustomButton* buttons[3] = {};
};

TEST_F(RadioGroups, AFirstChoiceIsSilentAndAMoveReportsNewOldOld) {
  // Nothing is selected at the start, so this click has no old identifier to report. It still
  // sends its command, which is why two commands are counted after the second click.
  Click(0);
  EXPECT_EQ(group->GetSelectedID(), CObjID::FromNumber(101));
  EXPECT_TRUE(panel->heard.empty()) << "nothing was on before";
  Click(1);
  EXPECT_TRUE(buttons[1]->IsOn());
  EXPECT_TRUE(buttons[0]->IsOff());
  // Stops the test if there is no report, as the next line takes the first entry.
  ASSERT_EQ(panel->heard.size(), 1u);
  const Panel::Heard& h = panel->heard[0];
  EXPECT_EQ(h.code, 2u);
  EXPECT_EQ(h.kind, CObjID("Test/Group"));
  EXPECT_EQ(h.now, CObjID::FromNumber(102));
  EXPECT_EQ(h.previous, CObjID::FromNumber(101));
  EXPECT_EQ(h.start, CObjID::FromNumber(101));
  // The click's command still goes on up.
  EXPECT_EQ(panel->commands, 2);
  Click(1);
  EXPECT_EQ(panel->heard.size(), 1u) << "the same button again is no change";
}

TEST_F(RadioGroups, SelectIDSetsTheButtonsWithoutAReport) {
  group->SelectID(CObjID::FromNumber(103));
  EXPECT_EQ(group->GetSelectedID(), CObjID::FromNumber(103));
  EXPECT_TRUE(buttons[0]->IsOff() && buttons[1]->IsOff() && buttons[2]->IsOn());
  // An empty identifier clears the selection.
  group->SelectID(CObjID());
  EXPECT_TRUE(group->GetSelectedID().IsNone());
  // The panel is the group's parent and would have heard a report from any of the calls above.
  EXPECT_TRUE(panel->heard.empty());
}

TEST_F(RadioGroups, ArrowsMoveTheTargetAroundTheGroup) {
  // The target moves from button 2 to 0, back to 2, then to 1. Up acts like Left, and Down acts
  // like Right.
  ASSERT_TRUE(buttons[2]->BecomeTarget(false));
  EXPECT_TRUE(Arrow(platform::kVkRight));
  EXPECT_TRUE(buttons[0]->IsCurrentTarget()) << "Right on the last wraps to the first";
  EXPECT_TRUE(Arrow(platform::kVkLeft));
  EXPECT_TRUE(buttons[2]->IsCurrentTarget()) << "Left on the first wraps to the last";
  EXPECT_TRUE(Arrow(platform::kVkUp));
  EXPECT_TRUE(buttons[1]->IsCurrentTarget());
  // A disabled button is passed over.
  buttons[0]->Disable();
  // Button 0 is off the path of this first Down, which goes from 1 to 2. The second Down wraps
  // past the disabled button 0 and lands on 1.
  EXPECT_TRUE(Arrow(platform::kVkDown));
  EXPECT_TRUE(buttons[2]->IsCurrentTarget());
  EXPECT_TRUE(Arrow(platform::kVkDown));
  EXPECT_TRUE(buttons[1]->IsCurrentTarget());
}

// DoKey is called on the group itself, so false is the group's own answer. Each state is undone
// before the next is set, which leaves one cause for each refusal.
TEST_F(RadioGroups, AHiddenDisabledOrInactiveGroupLeavesArrowsToTheView) {
  ASSERT_TRUE(buttons[1]->BecomeTarget(false));
  CKeyboardMessage key(platform::kWmKeyDown, platform::kVkRight, 0, false);
  group->Hide();
  EXPECT_FALSE(group->DoKey(&key));
  group->Show();
  group->Disable();
  EXPECT_FALSE(group->DoKey(&key));
  EXPECT_EQ(group->NextButton(buttons[1], true), nullptr);
  group->Enable();
  group->Deactivate();
  EXPECT_FALSE(group->DoKey(&key));
  group->Activate();
  // The target is set again because hiding, disabling or deactivating may have moved it. The same
  // key is then taken, which shows that the refusals came from the group's state and not from the
  // message.
  ASSERT_TRUE(buttons[1]->BecomeTarget(false));
  EXPECT_TRUE(group->DoKey(&key));
  EXPECT_TRUE(buttons[2]->IsCurrentTarget());
}

// ---- Built from layouts ----

class FramedLayouts : public WindowFixture {
 protected:
  FramedLayouts() { (void)RegisterControlBuilders(); }
  // A missing view is reported with the whole layout tree and returned as null, so callers check
  // the pointer before they use it.
  CView* Find(CView& root, const char* id) {
    CView* view = Ormund::testing::FindLayoutView(root, id);
    EXPECT_NE(view, nullptr) << id << "\n" << Ormund::testing::DescribeLayoutTree(root);
    return view;
  }
};

TEST_F(FramedLayouts, SizesAndMarginsDefaultToTheFrame) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 400, height: 300) {"
      "  CFramePane(view_id: 'T/Empty', vertical: align_top);"
      "  CFramePane(view_id: 'T/Bare', vertical: align_top) {"
      "    CPane(view_id: 'T/BareChild', width: 20, height: 10); }"
      "  CFramePane(view_id: 'T/Gray', frame_style: kFrameSolidGray, vertical: align_top) {"
      "    CPane(view_id: 'T/GrayChild', width: 20, height: 10); }"
      "  CFramePane(view_id: 'T/Margin', frame_style: kFrameSolidGray, margin: 10, "
      "vertical: align_top) {"
      "    CPane(view_id: 'T/MarginChild', width: 20, height: 10); }"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  CView* empty = Find(*built, "T/Empty");
  ASSERT_NE(empty, nullptr);
  // With no child, frame style or margin there is nothing to give the pane a size.
  EXPECT_EQ(empty->GetFrame().GetSize(), CPoint(0, 0));
  EXPECT_NE(dynamic_cast<CFramePane*>(empty), nullptr);
  struct Case {
    const char* pane;
    const char* child;
    CPoint size, at;
  };
  // The child is 20 by 10. A gray line adds 1 on each side, giving 22 by 12. A margin of 10 gives
  // 40 by 30 and not 42 by 32, because the line lies within the margin.
  const Case cases[] = {{"T/Bare", "T/BareChild", CPoint(20, 10), CPoint(0, 0)},
                        {"T/Gray", "T/GrayChild", CPoint(22, 12), CPoint(1, 1)},
                        {"T/Margin", "T/MarginChild", CPoint(40, 30), CPoint(10, 10)}};
  for (const Case& c : cases) {
    CView* pane = Find(*built, c.pane);
    CView* child = Find(*built, c.child);
    ASSERT_TRUE(pane && child);
    EXPECT_EQ(pane->GetFrame().GetSize(), c.size) << c.pane;
    EXPECT_EQ(child->GetFrame().left, c.at.x) << c.pane;
    EXPECT_EQ(child->GetFrame().top, c.at.y) << c.pane;
  }
}

TEST_F(FramedLayouts, StripsAndInserts) {
  // The layout gives the insert a width of 16 in a strip of 4, yet the frame size stays 4 on all
  // sides. The insert made directly further down behaves differently.
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 400, height: 300) {"
      "  CFramePane(view_id: 'T/Frame', frame_style: kFrameSolidGray, frame_size: 4, "
      "width: 120, height: 80, vertical: align_top) {"
      "    CPane(view_id: 'T/Below', frame_interior: kInterior_FrameInsertBottom);"
      "    CFrameInsert(view_id: 'T/Insert', frame_interior: kInterior_FrameInsertRight, "
      "width: 16, height: 30, horizontal: align_right);"
      "  }"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto* frame = dynamic_cast<CFramePane*>(Find(*built, "T/Frame"));
  CView* below = Find(*built, "T/Below");
  auto* insert = dynamic_cast<CFrameInsert*>(Find(*built, "T/Insert"));
  ASSERT_TRUE(frame && below && insert);
  // The strip below the interior, across the whole bounds.
  const CRect bounds = frame->GetBounds();
  // The view names no size and fills the strip: 4 high and, past the interior, the full width of
  // the frame including both corners.
  EXPECT_EQ(below->GetFrame(), CRect(bounds.left, bounds.bottom - 4, bounds.right, bounds.bottom));
  EXPECT_EQ(insert->GetSide(), kInsertSide_Right);
  EXPECT_EQ(frame->GetFrameSize(), CRect(4, 4, 4, 4)) << "the insert was made in a 4-wide strip";
  // An insert wider than its strip widens the parent's side.
  built->Open();
  // Made straight from its constructor with its full 16 pixels. The right side grows from 4 to 16
  // and the other three sides keep their 4.
  auto* wide =
      new CFrameInsert(frame, CObjID(), CRect(0, 0, 16, 10), 0, kBind_Fixed, kInsertSide_Right);
  EXPECT_EQ(frame->GetFrameSize(), CRect(4, 4, 16, 4));
  EXPECT_EQ(frame->GetInteriorInsets().right, 16);
  CRegion own, around;
  (void)new CPane(CPaneParent(wide), CRect(4, 4, 8, 8), 0, kBind_Fixed, CObjID());
  // The child's rectangle, 4 to 8, comes back grown by 2 on each side as 2 to 10. The insert's own
  // region leaves that area out: (5, 5) lies in the child, while (12, 5) is past 10 and stays.
  wide->GetDrawRegions(own, around);
  EXPECT_EQ(around.GetBoundsRect(), CRect(2, 2, 10, 10));
  EXPECT_FALSE(own.ContainsPoint(CPoint(5, 5)));
  EXPECT_TRUE(own.ContainsPoint(CPoint(12, 5)));
}

TEST_F(FramedLayouts, ABottomDividerDrawsOneLineAtTheBottomEdge) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 200, height: 100) {"
      "  CFramePane(view_id: 'T/Section', frame_style: kDividerBottom, margin_top: 12, "
      "margin_bottom: 12, vertical: align_top) {"
      "    CPane(width: 60, height: 10); }"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  CView* section = Find(*built, "T/Section");
  ASSERT_NE(section, nullptr);
  const CRect f = section->GetFrame();
  // 12 above, 10 for the child and 12 below. The 2-pixel divider takes its room from the bottom
  // margin and adds nothing to the height.
  EXPECT_EQ(f.Height(), 34);
  built->Open();
  // Paints at once, since the pixels are read directly afterwards.
  built->UpdateNow();
  auto at = [&](int32_t y) { return Desk().Pixel(built->GetHandle(), f.left + 30, f.top + y); };
  // The top row lies in the 12-pixel margin, clear of the divider, so it gives the background
  // colour. Rows 0 to 31 must match it, and rows 32 and 33 are the line.
  const uint32_t background = at(0);
  for (int32_t y = 0; y < f.Height() - 2; ++y) EXPECT_EQ(at(y), background) << y;
  EXPECT_NE(at(f.Height() - 2), background);
  EXPECT_NE(at(f.Height() - 1), background);
}

}  // namespace frame_pane_test
