// Labels in a window on the test desk: mnemonics and how they draw with
// and without keyboard cues, what setters redraw, measurement, scrubbing a
// linked field by dragging, and labels and plain panes built from layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ormund/core/CMouseButtonEventBase.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/PaneBuilders.h"
#include "ormund/panes/text/CStaticText.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/ValueChange.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/testing/AppHarness.h"
#include "ormund/windows/tracking/CViewTracker.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/cursors.h"
#include "platform/ui/input.h"
#include "platform/ui/window_messages.h"

namespace static_text_test {

using namespace Ormund;

// Tests static text labels inside a real window on a simulated desk: keyboard shortcuts,
// redrawing, measuring, dragging to scrub a linked field, and building from layout. Drawing is
// judged by comparing the pixels of two labels or by counting pixels waiting for an update. Drags
// run inside the label's own tracking loop, so a scripted label injects each next input from the
// callbacks of that loop, while a recording field and its supervising panel note what arrives. The
// fixture opens one window per test and destroys it before the application harness.
class LabelApp : public CApplication {};

// A pane holding a numeric field a label may scrub: it records the steps.
class Field : public CPane {
 public:
  Field(CView* parent, const CRect& frame, CObjID id)
      : CPane(CPaneParent(parent), frame, kView_TabStop, kBind_Fixed, id) {}
  // Answers true at all times, so a refused scrub in these tests must come from the field being
  // hidden or disabled.
  bool HasActiveEditField() const override { return true; }
  // Turns each phase into text, so a whole drag can be compared as one list. An unknown phase is
  // kept as its number and shows up in a failed comparison.
  void ForwardToEditField(const CMouseEvent&, int32_t steps, int32_t phase) override {
    phases.push_back(phase == kScrubBegin  ? "begin"
                     : phase == kScrubEnd  ? "end"
                     : phase == kScrubStep ? "step " + std::to_string(steps)
                                           : std::to_string(phase));
  }
  std::vector<std::string> phases;
};

// The field's supervisor: hears the value messages the field passes up.
class Panel : public CPane {
 public:
  Panel(CView* parent, const CRect& frame)
      : CPane(CPaneParent(parent), frame, 0, kBind_Fixed, CObjID()) {}
  // Takes each value message it gets. The count covers idle values that name a sender, and sender
  // holds the latest message's sender, for comparison only.
  bool DoValue(CValueMessage* message) override {
    if (message->GetValue() == kValueIdle && message->GetSender()) ++resting;
    sender = message->GetSender();
    return true;
  }
  int resting = 0;
  CMessenger* sender = nullptr;
};

// A label that plays the next input of a drag from its own callbacks, so
// the drag runs inside its own tracking loop.
class ScriptedLabel : public CStaticText {
 public:
  using CStaticText::CStaticText;
  // The base class answers first, and only then is the next input injected, so the base never sees
  // a move ahead of its turn. With three moves, this call plays the first, two calls of
  // TrackContinue play the others, and a further one plays the release.
  bool TrackCanStart(CViewTracker* tracker) override {
    const bool answer = CStaticText::TrackCanStart(tracker);
    Next();
    return answer;
  }
  bool TrackContinue(CViewTracker* tracker, bool moved, bool modifiers) override {
    const bool answer = CStaticText::TrackContinue(tracker, moved, modifiers);
    Next();
    return answer;
  }
  bool TrackTimeHook(CViewTracker* tracker, double time) override {
    const bool answer = CStaticText::TrackTimeHook(tracker, time);
    // A label without moves is held still and gets its release here, on the third idle call. The
    // base has already handled that call, so three idle reports can go out before the button comes
    // up.
    if (++idles == 3) platform::InjectMouseButton(platform::MouseButton::kLeft, false);
    return answer;
  }
  // Moves in the label's coordinates; a release after the last.
  std::vector<CPoint> moves;
  int idles = 0;

 private:
  // Injection wants screen coordinates, so each move is converted first. The step counter also
  // advances past the end, which lets the release go out once and no more. An empty list injects
  // nothing and leaves the release to TrackTimeHook.
  void Next() {
    if (step < moves.size()) {
      const CPoint p = LocalToScreen(moves[step++]);
      platform::InjectMouseMove({p.x, p.y});
    } else if (step++ == moves.size() && !moves.empty()) {
      platform::InjectMouseButton(platform::MouseButton::kLeft, false);
    }
  }
  size_t step = 0;
};

class Labels : public ::testing::Test {
 protected:
  Labels() {
    CWindow::ResetFirstWindowCount();
    (void)RegisterPaneBuilders();
    window =
        std::make_unique<CWindow>(&harness.App(), kWin_Document, kWin_CanClose | kWin_CanBullseye,
                                  CWindowState(), CObjID(), false);
    // PendingPixels scans the same 240 by 160 area, so the two must be changed together.
    window->SetFrameSize(240, 160);
    window->Open();
    window->Select();
    harness.Pump();
  }
  ~Labels() override {
    // A test that stops in mid-drag would leave the simulated button down, so it is released
    // before the window goes.
    platform::InjectMouseButton(platform::MouseButton::kLeft, false);
    window.reset();
  }
  static CFontSpec Font() { return *CDrawTools::Instance(true)->GetUIFont(); }
  CStaticText* Label(const CRect& frame, const char* text, CObjID hotkey = CObjID()) {
    return new CStaticText(window.get(), frame, 0, kBind_Fixed, CObjID(), CString(text), Font(), 0,
                           0, false, false, kTrim_None, hotkey);
  }
  // The label's pixels as the window shows them.
  std::vector<uint32_t> Pixels(CView& view) {
    window->UpdateNow();
    std::vector<uint32_t> out;
    const CRect r = view.GetFrame();
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        out.push_back(harness.Desk().Pixel(window->GetHandle(), x, y));
    return out;
  }
  // Counts the pixels waiting to be redrawn; adding the bool from ContainsPoint adds 1 for each
  // one inside the region.
  int PendingPixels() {
    CRegion pending;
    window->GetUpdateRegion(pending);
    int n = 0;
    for (int32_t y = 0; y < 160; ++y)
      for (int32_t x = 0; x < 240; ++x) n += pending.ContainsPoint(CPoint(x, y));
    return n;
  }
  // Draws what is pending and then validates an area far larger than the window, so a later count
  // holds only what was invalidated after this call.
  void Settle() {
    window->UpdateNow();
    window->ValidateRegion(CRegion(CRect(-1000, -1000, 1000, 1000)));
  }
  static CMouseButtonEvent Down(CPoint p) {
    return CMouseButtonEvent(p, CModifierKeys(), 0, PrimaryMouseButtonID(),
                             FrameworkIDs().fMouseDown);
  }

  // Declared before the window, so it is destroyed after it; the window is built on the harness's
  // application.
  Ormund::testing::AppHarness harness{[] { return new LabelApp; }};
  std::unique_ptr<CWindow> window;
};

TEST_F(Labels, AMnemonicIsAShortcutOnlyWithAHotkeyAndUnderlinedOnlyWithCues) {
  const CObjID target("Test/Labels/Target");
  CStaticText* marked = Label(CRect(0, 0, 60, 16), "&Size", target);
  CStaticText* plain = Label(CRect(0, 20, 60, 36), "Size");
  CStaticText* literal = Label(CRect(0, 40, 60, 56), "&Size");
  CStaticText* doubled = Label(CRect(0, 60, 60, 76), "&&Size", target);
  // The character after a single ampersand is the shortcut, given in upper case. Without a hotkey,
  // or with a doubled ampersand, there is none and the key is 0.
  EXPECT_EQ(marked->GetShortcutKey(), uint32_t('S'));
  EXPECT_EQ(literal->GetShortcutKey(), 0u);
  EXPECT_EQ(doubled->GetShortcutKey(), 0u);
  window->ShowKeyboardCues(true);
  const auto shownMarked = Pixels(*marked), shownPlain = Pixels(*plain);
  EXPECT_NE(shownMarked, shownPlain) << "the S is underlined";
  // Without a hotkey the ampersand shows, as a doubled one does with one.
  EXPECT_NE(Pixels(*literal), shownPlain);
  EXPECT_EQ(Pixels(*literal), Pixels(*doubled));
  window->ShowKeyboardCues(false);
  // The label is asked to redraw, so the comparison shows its look without cues and not leftover
  // pixels.
  marked->Redraw(false);
  EXPECT_EQ(Pixels(*marked), Pixels(*plain)) << "no underline, no ampersand";

  // Taking the hotkey away also takes the shortcut, although the text still holds its ampersand.
  marked->SetHotkeyID(CObjID(), false);
  EXPECT_EQ(marked->GetShortcutKey(), 0u);
}

TEST_F(Labels, TheHotkeyActivatesItsTarget) {
  auto* field = new Field(window.get(), CRect(100, 0, 160, 20), CObjID("Test/Labels/Field"));
  CStaticText* label = Label(CRect(0, 0, 60, 16), "&Size", CObjID("Test/Labels/Field"));
  EXPECT_EQ(label->GetHotkeyTarget(), field);
  window->ShowKeyboardCues(true);
  // The system character is what Alt with a letter produces. It is lower case here while the
  // shortcut is 'S', so the match must ignore case.
  CKeyboardMessage key(platform::kWmSysChar, 's', 0, false);
  EXPECT_TRUE(window->HandleMnemonic(&key));
  EXPECT_TRUE(field->IsCurrentTarget());
}

TEST_F(Labels, SettersRedrawUnlessTheValueIsUnchanged) {
  CStaticText* label = Label(CRect(10, 10, 70, 26), "Size");
  struct Case {
    const char* what;
    std::function<void()> set;
    bool redraws;
  };
  // Alignment and trim do nothing when given the value they already have. The scrub id and the
  // text redraw even then. The cases share one label and run in order, so alignment 2 stays in
  // force for the later ones.
  const Case cases[] = {
      {"same alignment", [&] { label->SetAlignX(0, false); }, false},
      {"new alignment", [&] { label->SetAlignX(2, false); }, true},
      {"same trim", [&] { label->SetTrim(kTrim_None, false); }, false},
      {"same scrub id", [&] { label->SetScrubID(CObjID(), false); }, true},
      {"same text", [&] { label->SetText(CString("Size"), false); }, true},
  };
  for (const Case& c : cases) {
    // Without this, the redraw from the previous case would still be pending and would be counted
    // again.
    Settle();
    c.set();
    EXPECT_EQ(PendingPixels() > 0, c.redraws) << c.what;
  }
}

TEST_F(Labels, MeasuringFollowsTheWrapAndTheFont) {
  CSystemPort& port = *window->GetPort();
  const CFontMetrics metrics(port, Font());
  const int32_t line = metrics.fAscent + metrics.fDescent + metrics.fExternalLeading;
  const CString words("Some words that wrap");
  auto* wrapped = new CStaticText(window.get(), CRect(0, 0, 16, 40), 0, kBind_Fixed, CObjID(),
                                  words, Font(), 0, 0, true, false);
  // The expected box is measured at a width of 256 although the label is only 16 wide, so the
  // preferred size does not follow the narrow frame.
  const CPoint box = port.MeasureTextBox(words, Font(), 256, 1 | kTextWordBreak);
  // Two pixels are added to the text's width, and the height never drops below one line.
  EXPECT_EQ(wrapped->GetPreferredSize(), CPoint(box.x + 2, std::max(box.y, line)));
  // Empty text still asks for one line's height and the two extra pixels.
  EXPECT_EQ(Label(CRect(0, 50, 40, 66), "")->GetMinimumSize(), CPoint(2, line));
  CStaticText* one = Label(CRect(0, 70, 40, 86), "Size");
  EXPECT_EQ(one->GetPreferredSize(),
            CPoint(port.MeasureText(CString("Size"), Font(), 1) + 2, line));

  // Outside a window nothing is measured.
  CPane loose(nullptr, CRect(0, 0, 50, 50), 0, kBind_Fixed);
  // Its parent belongs to no window, so there is no port to measure with and the preferred size is
  // zero both ways.
  auto* away = new CStaticText(&loose, CRect(0, 0, 40, 16), 0, kBind_Fixed, CObjID(),
                               CString("Size"), Font(), 0, 0, false, false);
  EXPECT_EQ(away->GetPreferredSize(), CPoint(0, 0));
}

TEST_F(Labels, DraggingTheLabelScrubsItsField) {
  auto* panel = new Panel(window.get(), CRect(0, 0, 200, 100));
  auto* field = new Field(panel, CRect(100, 10, 160, 30), CObjID("Test/Labels/Field"));
  auto* label = new ScriptedLabel(panel, CRect(10, 10, 70, 26), 0, kBind_Fixed, CObjID(),
                                  CString("Size"), Font(), 0, 0, false, false, kTrim_None, CObjID(),
                                  CObjID("Test/Labels/Field"));
  ASSERT_TRUE(label->CanScrub());
  // The press is at x 10. Moving to 15 gives 5 steps and back to 12 gives -3, each counted from
  // the previous point. The last move changes only y and gives no step, so the list goes straight
  // on to "end".
  label->moves = {CPoint(15, 5), CPoint(12, 5), CPoint(12, 9)};
  const CPoint start = label->LocalToScreen(CPoint(10, 5));
  // The pointer has to be over the label before the press, or the press would go elsewhere.
  platform::InjectMouseMove({start.x, start.y});
  platform::InjectMouseButton(platform::MouseButton::kLeft, true);
  harness.Pump();  // the window hands the press to the label
  EXPECT_EQ(field->phases, (std::vector<std::string>{"begin", "step 5", "step -3", "end"}));
}

TEST_F(Labels, AHiddenOrDisabledFieldIsNotScrubbed) {
  auto* field = new Field(window.get(), CRect(100, 10, 160, 30), CObjID("Test/Labels/Field"));
  CStaticText* label = Label(CRect(10, 10, 70, 26), "Size");
  label->SetScrubID(CObjID("Test/Labels/Field"), false);
  // The first pass hides the field. The second shows it again and disables it, so each pass has a
  // single reason to refuse.
  for (int hidden = 0; hidden < 2; ++hidden) {
    if (hidden) {
      field->Show();
      field->Disable();
    } else {
      field->Hide();
    }
    EXPECT_FALSE(label->CanScrub());
    label->AdjustCursor(CMouseEvent(CPoint(5, 5), CModifierKeys(), 0));
    EXPECT_EQ(harness.Desk().CursorId(), platform::kIdcArrow);
    // The label declines the press altogether, so the field does not even hear a "begin".
    EXPECT_FALSE(label->PrimaryMouseDown(Down(CPoint(5, 5))));
    EXPECT_TRUE(field->phases.empty());
  }
}

TEST_F(Labels, ASliderPartLabelReportsTheRestingDrag) {
  auto* panel = new Panel(window.get(), CRect(0, 0, 200, 100));
  (void)new Field(panel, CRect(100, 10, 160, 30), CObjID("Test/Labels/Field"));
  auto* label = new ScriptedLabel(panel, CRect(10, 10, 70, 26), 0, kBind_Fixed,
                                  CObjID("Test/Labels/Label"), CString("Size"), Font(), 0, 0, false,
                                  false, kTrim_None, CObjID(), CObjID("Test/Labels/Field"));
  // No moves are scripted, so the button is simply held. Marked as a slider part, the label sends
  // an idle value on each idle call, three before the release.
  label->MarkSliderPart();
  const CPoint start = label->LocalToScreen(CPoint(10, 5));
  platform::InjectMouseMove({start.x, start.y});
  platform::InjectMouseButton(platform::MouseButton::kLeft, true);
  harness.Pump();  // the window hands the press to the label
  EXPECT_EQ(panel->resting, 3);
  // The message names the label, not the field it scrubs. The cast brings both sides to the same
  // pointer type.
  EXPECT_EQ(panel->sender, static_cast<CMessenger*>(label));
}

TEST_F(Labels, LayoutBuildsLabelsAndNestedPlainPanes) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 200, height: 120) {"
      "  CPane(view_id: 'Test/Labels/Outer', width: 100, height: 60, cushion: 4, "
      "vertical: align_top) {"
      "    CPane(view_id: 'Test/Labels/Inner', width: 20, height: 10, cushion_left: 3);"
      "  }"
      "  CStaticText(view_id: 'Test/Labels/Label', text: 'Sizes', vertical: align_top);"
      "  CStaticText(view_id: 'Test/Labels/Narrow', text: 'Some words that wrap', "
      "static_wrap: true, width: 10, vertical: align_top);"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  CView* outer = Ormund::testing::FindLayoutView(*built, "Test/Labels/Outer");
  CView* inner = Ormund::testing::FindLayoutView(*built, "Test/Labels/Inner");
  auto* label =
      dynamic_cast<CStaticText*>(Ormund::testing::FindLayoutView(*built, "Test/Labels/Label"));
  // A missing view prints the whole layout tree, and the pointer is checked before it is used
  // below.
  ASSERT_NE(outer, nullptr) << Ormund::testing::DescribeLayoutTree(*built);
  ASSERT_NE(inner, nullptr) << Ormund::testing::DescribeLayoutTree(*built);
  ASSERT_NE(label, nullptr) << Ormund::testing::DescribeLayoutTree(*built);
  EXPECT_EQ(outer->GetFrame().GetSize(), CPoint(100, 60));
  EXPECT_EQ(inner->GetSuperView(), outer);
  // The 3 is the inner pane's own cushion_left. The outer pane's cushion of 4 is not added to
  // positions inside it, nor taken from its 100 by 60 size.
  EXPECT_EQ(inner->GetFrame().left, 3) << Ormund::testing::DescribeLayoutTree(*built);
  EXPECT_EQ(inner->GetFrame().GetSize(), CPoint(20, 10));
  // Without a size the label takes its text's (a quoted four-letter word
  // would be a character code).
  EXPECT_EQ(label->GetFrame().GetSize(), label->GetPreferredSize());
  EXPECT_EQ(label->GetText().ToStdString(), "Sizes");
  // A wrapped label too narrow for two letters keeps one line.
  CView* narrow = Ormund::testing::FindLayoutView(*built, "Test/Labels/Narrow");
  ASSERT_NE(narrow, nullptr) << Ormund::testing::DescribeLayoutTree(*built);
  const CFontMetrics metrics(*built->GetPort(), Font());
  // The given width of 10 is kept, and the height is one line of the UI font, measured on the
  // built window's own port.
  EXPECT_EQ(narrow->GetFrame().GetSize(),
            CPoint(10, metrics.fAscent + metrics.fDescent + metrics.fExternalLeading));
}

}  // namespace static_text_test
