// Edit sliders on the desk: their layout (size, field, slider and label
// area), typing in the field moving the slider silently, dragging the
// slider filling the field, arrows stepping through the slider and a label
// scrub, all reported under the edit slider's id.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ormund/controls/ControlBuilders.h"
#include "ormund/controls/sliders/CEditSlider.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/text/CStaticText.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "platform/ui/input.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/controls/number_window.h"
#include "tests/ormund/panes/native_fixture.h"

namespace edit_slider_test {

using namespace Ormund;
using controls_test::NumberPanel;
using H = controls_test::NumberLog::Heard;
using platform::testing::InputScript;

const CObjID kHue("Test/Slider/Hue");

// The window's client area at (100, 100); an edit slider for -50..50 in a
// Darrowmere style with a gradient, 248 wide, with a label, as the recipe
// editor's panels have them.
class EditSliders : public ::testing::Test {
 protected:
  // old is the first member, so it holds the resource module that was current before the harness
  // was constructed. The body runs after all members exist and switches the module with the
  // harness already up.
  EditSliders() : old(ResourceModule()) {
    SetResourceModule(&ProgramResources());
    // The draw tools are reloaded after each change of module, here and in the destructor, so that
    // fonts and theme are not left over from the previous one.
    CDrawTools::Reload();
    CWindow::ResetFirstWindowCount();
    EXPECT_TRUE(platform::RegisterWidgetClasses());
    (void)RegisterControlBuilders();
  }
  ~EditSliders() override {
    // The window goes first, while the test's own resource module is still set. Left to the
    // member's destructor, it would go after the module had been switched back.
    built.reset();
    SetResourceModule(old);
    CDrawTools::Reload();
  }
  // The edit slider, built in a logging panel of an open, selected window.
  CEditSlider* Build() {
    // Assigning to built destroys an earlier window, so pointers from a previous Build are dead
    // after a second one. The returned slider, label and log all point into this window's view
    // tree.
    built = Ormund::testing::BuildLayoutWindow(
        "CWindow(width: 300, height: 120, window_can_bullseye: true) {"
        "  TwTestNumberPanel(view_id: 'Test/Slider/Panel', view_options: kView_Target, "
        "width: 280, height: 100) {"
        "    CEditSlider(view_id: 'Test/Slider/Hue', width: 248, text_digits: 5, "
        "edit_gap: 1, slider_style: kSlider_Darrowmere, slider_minimum: -50, "
        "slider_maximum: 50, slider_fill: kSliderFill_GradientHSV, vertical: align_top) {"
        "      CStaticText(view_id: 'Test/Slider/Label', text: 'Hue', "
        "frame_interior: kInterior_FrameInterior);"
        "    }"
        "  }"
        "}",
        &harness.App());
    EXPECT_NE(built, nullptr);
    if (!built) return nullptr;
    // 300 by 120, the size the layout asks for, so moving the window to a known place does not
    // change the layout.
    built->SetClientRect(CRect(100, 100, 400, 220));
    built->Open();
    built->Select();
    harness.Pump();
    auto* slider = dynamic_cast<CEditSlider*>(Ormund::testing::FindLayoutView(*built, kHue));
    label =
        dynamic_cast<CStaticText*>(Ormund::testing::FindLayoutView(*built, "Test/Slider/Label"));
    log = dynamic_cast<NumberPanel*>(Ormund::testing::FindLayoutView(*built, "Test/Slider/Panel"));
    // A failed lookup is reported with the layout tree, but Build still returns, and the slider
    // may then be null.
    EXPECT_TRUE(slider && label && log) << Ormund::testing::DescribeLayoutTree(*built);
    return slider;
  }
  void Play(InputScript script) { harness.Desk().RunScript(std::move(script)); }
  static std::string Text(const CEditNumber& field) { return field.GetText().ToStdString(); }

  ResourceModuleHandle old;
  Ormund::testing::AppHarness harness{[] { return new native_fixture::FixtureApp; }};
  // TwTestNumberPanel can be built only while this object lives, so it has to exist before Build
  // is called.
  controls_test::NumberPanelBuilder panelBuilder;
  std::unique_ptr<CWindow> built;
  // Filled in by Build and not owned here. Resetting built leaves both this and label dangling
  // until the next Build.
  NumberPanel* log = nullptr;
  CStaticText* label = nullptr;
};

TEST_F(EditSliders, TheLayoutPutsTheFieldTopRightTheSliderBelowAndTheLabelLeft) {
  CEditSlider* slider = Build();
  ASSERT_NE(slider, nullptr);
  CEditNumber* field = slider->GetEditField();
  CNelvoSlider* part = slider->GetSlider();
  ASSERT_TRUE(field && part);
  const CFontSpec font = *CDrawTools::Instance(true)->GetUIFont();
  // The expected field size is measured with the UI font and the layout's five digits, so the
  // checks below hold for whatever size that font has.
  const CPoint fieldSize =
      CEditSlider::MeasureField(*built->GetPort(), font, CRect(1, 1, 1, 1), 0, 5, 0, 1);
  const CRect frame = slider->GetFrame();
  EXPECT_EQ(frame.Width(), 248);
  // 12 for the slider, the field's height, and one pixel of gap. With a field 20 high the frame is
  // 33 high and the slider runs from 20 to 33, which makes it 13 high.
  EXPECT_EQ(frame.Height(), 12 + fieldSize.y + 1);
  const CRect f = field->GetFrame();
  EXPECT_EQ(f, CRect(248 - 6 - fieldSize.x, 0, 248 - 6, fieldSize.y));
  // The one free pixel above the slider goes to the slider.
  EXPECT_EQ(part->GetFrame(), CRect(0, fieldSize.y, 248, frame.Height()));
  // The label starts 6 pixels in, ends 4 pixels before the field and shares its height.
  EXPECT_EQ(label->GetFrame(), CRect(6, 0, f.left - 4, fieldSize.y));
  // The label activates and scrubs the edit slider.
  EXPECT_EQ(label->GetScrubID(), kHue);
  EXPECT_EQ(label->GetHotkeyID(), kHue);
  EXPECT_EQ(part->GetFillKind(), kSliderFill_GradientHSV);
  EXPECT_EQ(Text(*field), "0");
}

TEST_F(EditSliders, TypingMovesTheSliderSilentlyAndReportsAsTheEditSlider) {
  CEditSlider* slider = Build();
  CEditNumber* field = slider->GetEditField();
  ASSERT_TRUE(field->BecomeTarget(true));
  // Cleared after the field takes the target, so that the list compared below holds only what the
  // typing causes.
  log->heard.clear();
  Play(InputScript().Text(u"12"));
  EXPECT_EQ(slider->GetSlider()->GetValue(), CNumber(12));
  EXPECT_EQ(slider->GetValue(), CNumber(12));
  Play(InputScript().Key(platform::kVkReturn));
  // Each typed digit reports code 4 with the value before it: 0 to 1, then 1 to 12. Return reports
  // code 5, where the new, previous and start values are all 12 because nothing changes any more.
  EXPECT_EQ(log->heard, (std::vector<H>{{4, 1, 0, 0}, {4, 12, 1, 1}, {5, 12, 12, 12}}));
  // Comparing two Heard entries leaves the kind out, so the identifier needs this check of its
  // own.
  for (const H& h : log->heard) EXPECT_EQ(h.kind, kHue);
}

TEST_F(EditSliders, DraggingTheSliderFillsAndSelectsTheFieldAndGivesItTheTarget) {
  // Both passes make the same drag in a new window. They differ only in SetNoFocusOnClick, which
  // decides whether the field ends up with the target.
  for (const bool keepTarget : {false, true}) {
    SCOPED_TRACE(keepTarget);
    CEditSlider* slider = Build();
    if (keepTarget) slider->SetNoFocusOnClick(true);
    CNelvoSlider* part = slider->GetSlider();
    CRegion thumb;
    // The region comes in the slider's own coordinates. The middle of its bounds is turned into a
    // screen point, so the press lands on the thumb and not on the track beside it.
    part->GetThumbRegion(thumb, part->GetThumbPosition());
    const CRect t = thumb.GetBoundsRect();
    const CPoint at = part->LocalToScreen(CPoint((t.left + t.right) / 2, (t.top + t.bottom) / 2));
    // The window took its first tab stop, the field, as it opened.
    ASSERT_TRUE(built->BecomeTarget(false));
    ASSERT_FALSE(slider->GetEditField()->IsCurrentTarget());
    log->heard.clear();
    // Two moves to the right, 9 pixels in all. The value starts at 0, the middle of -50 to 50, so
    // it must end above 0; the exact number is left open.
    Play(InputScript()
             .MoveTo(at.x, at.y)
             .Press()
             .MoveTo(at.x + 5, at.y)
             .MoveTo(at.x + 9, at.y)
             .Release());
    const double value = part->GetValue().fValue;
    EXPECT_GT(value, 0);
    // The cast drops any fraction, so this also needs the dragged value to be a whole number.
    EXPECT_EQ(Text(*slider->GetEditField()), std::to_string(int(value)));
    int32_t start = 0, end = 0;
    slider->GetEditField()->GetSelection(start, end);
    EXPECT_EQ(end - start, int32_t(Text(*slider->GetEditField()).size())) << "all selected";
    EXPECT_EQ(slider->GetEditField()->IsCurrentTarget(), !keepTarget);
    const std::vector<uint32_t> codes = log->Codes();
    // With at least four reports, the first two and the last two are separate entries. The number
    // of reports between them is not fixed.
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes.front(), 6u);
    EXPECT_EQ(codes[1], 7u);
    // The slider's own order of its last two reports, passed on as it is.
    EXPECT_EQ(std::vector<uint32_t>(codes.end() - 2, codes.end()), (std::vector<uint32_t>{2, 8}));
    for (const H& h : log->heard) EXPECT_EQ(h.kind, kHue);
    // Ends this pass's window, and with it slider and part, before the next pass builds its own.
    built.reset();
  }
}

TEST_F(EditSliders, ArrowsStepThroughTheSliderByTheMinorOrMajorIncrement) {
  CEditSlider* slider = Build();
  ASSERT_TRUE(slider->GetEditField()->BecomeTarget(true));
  log->heard.clear();
  Play(InputScript().Key(platform::kVkUp));
  Play(InputScript().Chord({platform::kVkShift, platform::kVkUp}));
  // The layout names no increments, so the steps are 1 and 10: Up goes from 0 to 1, Shift+Up from
  // 1 to 11.
  EXPECT_EQ(log->heard, (std::vector<H>{{3, 1, 0, 0}, {3, 11, 1, 1}}));
  EXPECT_EQ(Text(*slider->GetEditField()), "11");
  EXPECT_EQ(slider->GetSlider()->GetValue(), CNumber(11));
}

TEST_F(EditSliders, AScrubOfThreePixelsRaisesTheValueByThree) {
  CEditSlider* slider = Build();
  ASSERT_TRUE(label->CanScrub());
  const CMouseEvent plain(CPoint(), CModifierKeys(), 0);
  // The second argument is the distance moved, the third the report code: 6 starts the scrub, 7
  // moves it by 3, 8 ends it.
  slider->ForwardToEditField(plain, 0, 6);
  slider->ForwardToEditField(plain, 3, 7);
  slider->ForwardToEditField(plain, 0, 8);
  EXPECT_EQ(slider->GetValue(), CNumber(3));
  EXPECT_EQ(slider->GetSlider()->GetValue(), CNumber(3));
  // The log was not cleared after Build, so this also shows that building and opening report
  // nothing. Here 8 comes before the final 2, the reverse of a slider drag.
  EXPECT_EQ(log->heard, (std::vector<H>{{6, 0, 0, 0}, {7, 3, 0, 0}, {8, 3, 0, 0}, {2, 3, 0, 0}}));
  for (const H& h : log->heard) EXPECT_EQ(h.kind, kHue);
}

TEST_F(EditSliders, MarkingASliderPartMarksItsPartsAndItsLabel) {
  CEditSlider* slider = Build();
  ASSERT_NE(slider, nullptr);
  // The field, the slider and the label are views with flags of their own, so the mark has to be
  // passed on to each.
  slider->MarkSliderPart();
  EXPECT_TRUE(slider->GetEditField()->GetViewFlags() & kViewSliderPart);
  EXPECT_TRUE(slider->GetSlider()->GetViewFlags() & kViewSliderPart);
  EXPECT_TRUE(label->GetViewFlags() & kViewSliderPart);
}

}  // namespace edit_slider_test
