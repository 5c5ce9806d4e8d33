// Scroll panes and sheets: wheel and scroll-by with and without a
// scroller, steps and pages, the scroll message, and the sheet's in-place
// field: where it opens, Enter handing the target back, and what closes it.
#include <gtest/gtest.h>

#include <vector>

#include "ormund/panes/native/CEditString.h"
#include "ormund/panes/scroll/CScrollPane.h"
#include "ormund/panes/scroll/CSheet.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_messages.h"
#include "tests/ormund/panes/native_fixture.h"

namespace scroll_pane_test {

using namespace Ormund;
using native_fixture::NativeControls;

const CObjID kPane("Test/Scroll/Pane");

// A frame pane owning the bars: it hears the pane's id and bar updates,
// and the scroll messages passing up.
class Scroller : public CPane, public CScrollerLink {
 public:
  explicit Scroller(CView* parent)
      : CPane(CPaneParent(parent), CRect(0, 0, 300, 250), 0, kBind_Fixed, CObjID()) {}
  void SetScrollPaneID(CObjID id) override { paneID = id; }
  void AdjustScrollBars() override { ++adjusted; }
  bool DoMessage(CMessage* message) override {
    if (auto* scroll = dynamic_cast<CScrollMessage*>(message)) {
      scrolls.push_back(scroll->GetKind());
      return true;
    }
    return CPane::DoMessage(message);
  }
  CObjID paneID;
  int adjusted = 0;
  std::vector<CObjID> scrolls;
};

CScrollPane* MakePane(CView* parent, int32_t height = 20) {
  auto* pane = new CScrollPane(parent, CRect(10, 10, 110, 10 + height), 0, kBind_Scrollable, 100,
                               height, kPane);
  pane->SetContentRect(CRect(0, 0, 400, 300), false);
  return pane;
}

CMouseEvent Wheel(uint32_t modifiers = 0) {
  return CMouseEvent(CPoint(20, 15), CModifierKeys(modifiers), 0);
}

class ScrollPanes : public NativeControls {};

TEST_F(ScrollPanes, WithoutAScrollerTheWheelAndScrollByStillScroll) {
  CScrollPane* pane = MakePane(window.get());
  EXPECT_EQ(pane->FindScroller(true), nullptr);
  EXPECT_EQ(pane->GetMaxScroll(), CPoint(300, 280));
  EXPECT_TRUE(pane->DoWheelScroll(Wheel(), 2, 2));
  EXPECT_EQ(pane->GetScrollPosition(), CPoint(0, 32));
  EXPECT_TRUE(pane->DoScrollBy(Wheel(), CPoint(5, -2)));
  EXPECT_EQ(pane->GetScrollPosition(), CPoint(5, 30));
  EXPECT_FALSE(pane->DoScrollBy(Wheel(), CPoint()));
}

TEST_F(ScrollPanes, StepsPagesAndAxes) {
  struct Case {
    uint32_t modifiers;
    int32_t axis;
    CPoint to;
  };
  const Case cases[] = {
      {0, 2, CPoint(0, 16)},               // a line down
      {kModPageScroll, 2, CPoint(0, 16)},  // 20 high: the page is the line
      {kModPageScroll, 1, CPoint(84, 0)},  // 100 wide: a page of 84
      {0, 3, CPoint(16, 16)},              // both ways
      {0, 7, CPoint(0, 16)},               // any other axis is vertical
  };
  for (const Case& c : cases) {
    CScrollPane* pane = MakePane(window.get());
    EXPECT_TRUE(pane->DoWheelScroll(Wheel(c.modifiers), c.axis, 1));
    EXPECT_EQ(pane->GetScrollPosition(), c.to) << c.axis << " " << c.modifiers;
  }
}

TEST_F(ScrollPanes, AtTheEndTheWheelIsHandledAndADisabledPaneLetsItBubble) {
  CScrollPane* outer = MakePane(window.get(), 100);
  CScrollPane* inner = MakePane(outer);
  inner->ScrollTo(CPoint(0, 280), false, false);
  EXPECT_TRUE(inner->WheelScroll(Wheel(), 2, 3));
  EXPECT_EQ(inner->GetScrollPosition(), CPoint(0, 280));
  EXPECT_EQ(outer->GetScrollPosition(), CPoint(0, 0));
  inner->Disable();
  EXPECT_TRUE(inner->WheelScroll(Wheel(), 2, 1));
  EXPECT_EQ(outer->GetScrollPosition(), CPoint(0, 16));
  inner->Enable();
  window->Deactivate();
  EXPECT_FALSE(inner->DoWheelScroll(Wheel(), 2, 1));
}

// Remembers where the scroll-by events it takes arrive.
class PointScrollPane : public CScrollPane {
 public:
  using CScrollPane::CScrollPane;
  bool DoScrollBy(const CMouseEvent& event, const CPoint& distance) override {
    points.push_back(event.GetPoint());
    return CScrollPane::DoScrollBy(event, distance);
  }
  std::vector<CPoint> points;
};

TEST_F(ScrollPanes, AChildsScrollClimbsToItsScrollPane) {
  auto* pane = new PointScrollPane(window.get(), CRect(10, 10, 110, 110), 0, kBind_Scrollable, 100,
                                   100, kPane);
  pane->SetContentRect(CRect(0, 0, 400, 300), false);
  auto* child = new CPane(CPaneParent(pane), CRect(20, 30, 60, 70), 0, kBind_Fixed, CObjID());
  // A scroll by a distance: the plain child does not take it.
  EXPECT_TRUE(child->WheelScroll2(CMouseEvent(CPoint(5, 6), CModifierKeys(), 0), CPoint(3, 4)));
  EXPECT_EQ(pane->GetScrollPosition(), CPoint(3, 4));
  ASSERT_EQ(pane->points.size(), 1u);
  EXPECT_EQ(pane->points[0], child->LocalToSuper(CPoint(5, 6)));
  // Nothing to scroll by is passed up to the window, which declines it.
  EXPECT_FALSE(child->WheelScroll2(CMouseEvent(CPoint(5, 6), CModifierKeys(), 0), CPoint()));
  // The wheel turned over the child, as the window hears it.
  const int32_t lines = platform::GetWheelScrollLines();
  platform::SetWheelScrollLines(3);
  const CPoint over = child->LocalToScreen(CPoint(5, 5));
  (void)platform::SendMessageW(window->GetHandle(), platform::kWmMouseWheel,
                               platform::MakeWParam(0, -120), platform::MakeLParam(over.x, over.y));
  platform::SetWheelScrollLines(lines);
  EXPECT_EQ(pane->GetScrollPosition(), CPoint(3, 4 + 3 * 16));
}

TEST_F(ScrollPanes, AScrollerHearsThePaneItsBarsAndItsScrolls) {
  auto* scroller = new Scroller(window.get());
  CScrollPane* pane = MakePane(scroller);
  EXPECT_EQ(pane->FindScroller(false), scroller);
  EXPECT_EQ(scroller->paneID, kPane);
  EXPECT_GE(scroller->adjusted, 1);
  const int before = scroller->adjusted;
  pane->SetContentRect(CRect(0, 0, 500, 300), false);
  EXPECT_EQ(scroller->adjusted, before + 1);
  EXPECT_TRUE(pane->DoWheelScroll(Wheel(), 2, 1));
  EXPECT_EQ(scroller->scrolls, (std::vector<CObjID>{kPane}));
}

TEST_F(ScrollPanes, TheSheetsFieldStaysInsideAndEnterHandsTheTargetBack) {
  // A target itself, so a field inside can take the target.
  auto* sheet = new CSheet(window.get(), CRect(10, 10, 210, 110), kView_Target | kView_Bullseye,
                           kBind_Scrollable, 200, 100, CObjID("Test/Sheet"));
  sheet->SetContentRect(CRect(0, 0, 200, 400), false);
  EXPECT_FALSE(sheet->IsEditing());
  // The last visible row, its bottom at the sheet's edge.
  CEditString* field =
      sheet->OpenEditField(CRect(0, 80, 200, 100), CFontSpec(), CString("cell"), 0, true);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(sheet->GetActiveEditField(), field);
  EXPECT_EQ(field->GetFrame(), CRect(0, 80, 200, 100));
  EXPECT_EQ(field->GetText().ToStdString(), "cell");
  EXPECT_TRUE(field->IsCurrentTarget());
  Key(platform::kVkReturn);
  EXPECT_TRUE(sheet->IsCurrentTarget());
  EXPECT_FALSE(sheet->IsEditing());
  EXPECT_EQ(sheet->GetEditField(), field);  // kept until the next opens

  for (int closer : {0, 1}) {
    CEditString* again =
        sheet->OpenEditField(CRect(20, 20, 80, 36), CFontSpec(), CString("x"), 0, false);
    ASSERT_TRUE(sheet->IsEditing());
    if (closer == 0)
      sheet->ScrollBy(0, 10, true, false);
    else
      window->SetFrameSize(380, 280);
    EXPECT_FALSE(sheet->IsEditing()) << closer;
    EXPECT_EQ(sheet->GetEditField(), again);
  }
}

// A field whose key handling opens the next field, as a commit that moves
// on to the next cell does, and then still reads itself.
class ChainingField : public CEditString {
 public:
  ChainingField(CSheet* sheet, const CRect& frame, int* alive)
      : CEditString(CPaneParent(sheet), frame, CRect(1, 0, 1, 1), kView_Invisible | kView_Disabled,
                    kBind_Left | kBind_Top, CObjID(), kEdit_NoFrame, CFontSpec(), 0, 0),
        fSheet(sheet),
        fAlive(alive) {
    ++*fAlive;
  }
  ~ChainingField() override { --*fAlive; }
  bool DoKey(CKeyboardMessage* message) override {
    if (message->GetKeyStroke().GetVirtualKey() != 0x71) return CEditString::DoKey(message);
    (void)fSheet->OpenEditField(CRect(0, 20, 200, 40), CFontSpec(), CString("next"), 0, true);
    lastText = GetText().ToStdString();  // this field must still be here
    return true;
  }
  std::string lastText;

 private:
  CSheet* fSheet;
  int* fAlive;
};

class ChainingSheet : public CSheet {
 public:
  explicit ChainingSheet(CView* parent)
      : CSheet(parent, CRect(10, 10, 210, 110), kView_Target | kView_Bullseye, kBind_Scrollable,
               200, 100, CObjID("Test/Sheet")) {}
  CEditString* CreateEditField(const CRect& cell, const CFontSpec&, int32_t) override {
    return new ChainingField(this, cell, &alive);
  }
  int alive = 0;
};

TEST_F(ScrollPanes, AFieldOpeningTheNextOutlivesItsOwnMessage) {
  auto* sheet = new ChainingSheet(window.get());
  auto* first = static_cast<ChainingField*>(
      sheet->OpenEditField(CRect(0, 0, 200, 20), CFontSpec(), CString("first"), 0, true));
  ASSERT_TRUE(first->IsCurrentTarget());
  CKeyboardMessage key(0x100, 0x71, 0, false);  // F2 down
  EXPECT_TRUE(first->DoKey(&key));
  EXPECT_EQ(first->lastText, "first");
  EXPECT_NE(sheet->GetEditField(), first);
  EXPECT_EQ(sheet->alive, 2);
  harness.Pump();
  EXPECT_EQ(sheet->alive, 1);  // the replaced field went after the message
}

}  // namespace scroll_pane_test
