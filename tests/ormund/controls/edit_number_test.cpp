// Numeric fields: the display formats, reading typed text in any locale,
// steps that stop or wrap, and fields on the desk typed into, stepped with
// the arrows, committed out of range with the alert, scrubbed, blanked and
// built from a layout.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ormund/controls/ControlBuilders.h"
#include "ormund/controls/numbers/CEditNumber.h"
#include "ormund/core/CLocaleMarks.h"
#include "ormund/core/CMouseButtonEventBase.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/windows/alerts/CMessageAlert.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/messages/ValueChange.h"
#include "platform/ui/input.h"
#include "tests/ormund/controls/number_window.h"
#include "tests/ormund/panes/native_fixture.h"

namespace edit_number_test {

using namespace Ormund;

// Each row is formatted and compared as text, so the table fixes the rounding rule: halves go away
// from zero. 2.5 gives "3", -2.5 gives "-3", and 0.125 at two decimals gives "0.13".
TEST(NumberText, FormatsByTheFieldsFormat) {
  struct Case {
    double value;
    uint32_t format;
    int32_t digits;
    const char* text;
  };
  // The fixed flag is combined with the decimal one and keeps trailing zeros: 2.5 at two digits is
  // "2.50" with it and "2.5" without.
  const uint32_t dec = kNumber_Decimal, fixed = kNumber_Decimal | kNumber_FixedDecimal;
  // The digits column counts decimals in the decimal formats but total width, sign included, for
  // kNumber_PadInteger: 7 becomes "007", -5 becomes "-05", and 1234 is not cut. Rounding follows
  // the scaled double: 2.675 x 100 comes out as 267.5 and rounds up, while 1.005 x 100 falls just
  // short of 100.5 and stays "1.00". With 400 digits the scale itself would overflow a double, so
  // 1.5 must come back untouched.
  const Case cases[] = {
      {2.5, kNumber_Integer, 2, "3"},
      {-2.5, kNumber_Integer, 2, "-3"},
      {0.125, dec, 2, "0.13"},
      {-0.125, dec, 2, "-0.13"},
      {2.5, dec, 2, "2.5"},
      {2.5, fixed, 2, "2.50"},
      // Values not exact in binary round as doubles do: 0.15 is a hair
      // below, but 0.15 x 10 is 1.5 in doubles.
      {0.15, dec, 1, "0.2"},
      {-0.15, dec, 1, "-0.2"},
      {2.675, dec, 2, "2.68"},
      {2.675, fixed, 2, "2.68"},
      {1.005, fixed, 2, "1.00"},
      // No decimals left to round at that scale.
      {1.5, dec, 400, "1.5"},
      {7, kNumber_PadInteger, 3, "007"},
      {1234, kNumber_PadInteger, 3, "1234"},
      // Zeros after the sign, so the text reads back as the same value.
      {-5, kNumber_PadInteger, 3, "-05"},
      {5, kNumber_ShowPlus, 2, "+5"},
      {0, kNumber_ShowPlus, 2, "0"},
      {-5, kNumber_ShowPlus, 2, "-5"},
      // Whole numbers beyond 32 bits print in full, and saturate at 64.
      {3e12, kNumber_Integer, 2, "3000000000000"},
      {-1e300, kNumber_Integer, 2, "-9223372036854775808"},
  };
  // EXPECT lets the loop go on after a failed row, and the message names the value and format
  // because the rows share one line of code.
  for (const Case& c : cases)
    EXPECT_EQ(FormatNumberText(c.value, c.format, c.digits).ToStdString(), c.text)
        << c.value << " format " << c.format;
}

// Reading stops at the first character that cannot continue the number, so "12abc" is 12, and text
// with no leading number is 0. Leading blanks are skipped.
TEST(NumberText, ReadsTheLeadingNumberInTheUsersSeparator) {
  EXPECT_EQ(ParseNumberText(CString("12abc")), 12);
  EXPECT_EQ(ParseNumberText(CString("abc")), 0);
  // The C library's own parsers accept "nan", and a NaN would fail every later range comparison,
  // so it has to become 0 here.
  EXPECT_EQ(ParseNumberText(CString("nan")), 0) << "not a number reads as no number";
  EXPECT_EQ(ParseNumberText(CString(" 7")), 7);
  // The separator belongs to no object, so it stays in force for whatever runs next until it is
  // set again.
  SetDecimalSeparator(',');
  EXPECT_EQ(FormatNumberText(2.5, kNumber_Decimal, 2).ToStdString(), "2,5");
  EXPECT_EQ(ParseNumberText(CString("2,5")), 2.5);
  // The point is still read while the comma is in force; only the output changes to the comma.
  EXPECT_EQ(ParseNumberText(CString("1.5")), 1.5);
  // Ends the forced comma. Left in place, it would make other tests that expect "2.5" see "2,5".
  SetDecimalSeparator(0);
}

// With wrap on, the maximum itself is never a result: 359 + 1 in 0..360 gives 0, and 0 - 1 gives
// 359. Large steps drop whole turns: 10 - 725 is -715, and adding 720 gives 5. Reversed bounds act
// like ordered ones, and the empty range 7..7 returns its only value. With wrap off the result
// stops at the bound, so 250 + 10 gives 255.
TEST(NumberSteps, StopAtABoundOrWrapAroundAHalfOpenRange) {
  struct Case {
    double value, delta, minimum, maximum;
    bool wrap;
    double result;
  };
  const Case cases[] = {
      {359, 1, 0, 360, true, 0},   {0, -1, 0, 360, true, 359},    {10, -725, 0, 360, true, 5},
      {10, 725, 0, 360, true, 15}, {5, 1, 360, 0, true, 6},       {359, 1, 360, 0, true, 0},
      {7, 3, 7, 7, true, 7},       {250, 10, 0, 255, false, 255}, {5, -10, 0, 255, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StepNumber(c.value, c.delta, c.minimum, c.maximum, c.wrap).fValue, c.result)
        << c.value << " + " << c.delta;
  // A step no loop of range additions could finish.
  const double far = StepNumber(10, -1e300, 0, 360, true).fValue;
  // Only the range is checked: doubles near 1e300 lie much further apart than 360, so no exact
  // remainder is worth stating.
  EXPECT_TRUE(far >= 0 && far < 360) << far;
}

// ---- Fields on the desk ----

const CObjID kField("Test/Number/Field");

using controls_test::NumberWindow;

class NumberFields : public ::testing::Test {
 protected:
  // The widget classes are registered before the window and its fields exist, since a native
  // control can only be created from a registered class. The check is an EXPECT because gtest's
  // ASSERT macros cannot be used in a constructor. The closing Pump handles what opening and
  // selecting the window queued, before the test body starts.
  NumberFields() {
    CWindow::ResetFirstWindowCount();
    EXPECT_TRUE(platform::RegisterWidgetClasses());
    (void)RegisterControlBuilders();
    window = std::make_unique<NumberWindow>(&harness.App());
    window->SetFrameSize(400, 300);
    window->Open();
    window->Select();
    harness.Pump();
  }
  // The show hook is a static setting and may capture a test's locals by reference, so it is
  // cleared before the window is torn down. The window goes explicitly while the harness it was
  // built on is still whole.
  ~NumberFields() override {
    CMessageAlert::SetShowHook(nullptr);
    window.reset();
  }
  // Builds a field under the window with two decimals, a minor increment of 1 and a major one of
  // 10; the expected steps in the tests rest on these. Tests do not delete the field. A second
  // field in the same window needs its own id, as the default is shared.
  CEditNumber* Field(double value, double minimum, double maximum, uint32_t format = 0,
                     CObjID id = kField) {
    return new CEditNumber(CPaneParent(window.get()), CRect(10, 10, 150, 34), CRect(1, 1, 1, 1), 0,
                           kBind_Fixed, id, 0, CFontSpec(), 0, 0, format, 2, value, minimum,
                           maximum, 1, 10);
  }
  // Pumps after playing the script, so the keys have been handled by the time the caller checks
  // the field.
  void Play(platform::testing::InputScript script) {
    harness.Desk().Play(std::move(script));
    harness.Pump();
  }
  void Type(std::u16string_view text) { Play(platform::testing::InputScript().Text(text)); }
  void Key(uint8_t vk) { Play(platform::testing::InputScript().Key(vk)); }
  static std::string Text(const CEditNumber& field) { return field.GetText().ToStdString(); }

  // Declared before the window on purpose: members are built in this order and destroyed in
  // reverse, so the harness outlives the window that uses its App().
  Ormund::testing::AppHarness harness{[] { return new native_fixture::FixtureApp; }};
  std::unique_ptr<NumberWindow> window;
};

// Keys reach the field only once it is the target, hence the BecomeTarget before each script.
TEST_F(NumberFields, ArrowsStepWrapAndStopWithoutAReport) {
  CEditNumber* field = Field(359, 0, 360, kNumber_WrapAround);
  ASSERT_TRUE(field->BecomeTarget(true));
  Key(platform::kVkUp);
  EXPECT_EQ(Text(*field), "0");
  Key(platform::kVkDown);
  EXPECT_EQ(Text(*field), "359");
  using H = NumberWindow::Heard;
  // An entry holds the code, the new value, the value before this change and the value when the
  // gesture began. A single arrow press is a whole gesture, so the last two agree.
  EXPECT_EQ(window->heard,
            (std::vector<H>{{kValueStepped, 0, 359, 359}, {kValueStepped, 359, 0, 0}}));

  CEditNumber* bounded = Field(250, 0, 255, 0, CObjID("Test/Number/Bounded"));
  ASSERT_TRUE(bounded->BecomeTarget(true));
  // Cleared after the target has moved, so only what the bounded field's own steps send is counted
  // below.
  window->heard.clear();
  // The Shift step asks for 250 + 10 = 260 and is held at 255.
  Play(platform::testing::InputScript().Chord({platform::kVkShift, platform::kVkUp}));
  EXPECT_EQ(Text(*bounded), "255") << "Shift steps by the major increment, to the bound";
  Key(platform::kVkUp);
  // The single code comes from the Shift step. The plain Up asks for 256, is held at 255 again and
  // so changes nothing.
  EXPECT_EQ(window->Codes(), (std::vector<uint32_t>{3})) << "an unchanged value sends nothing";
}

// While typing, the value is clamped and reported per key but the text is left alone; Return then
// corrects the text and raises the alert.
TEST_F(NumberFields, TypingOutOfRangeReportsClampedValuesAndAlertsOnceAtTheCommit) {
  CEditNumber* field = Field(0, 0, 255);
  std::vector<std::string> alerts;
  // The hook records the alert and presses its first button itself, since no user is there to
  // answer it.
  CMessageAlert::SetShowHook([&](CMessageAlert& a) {
    alerts.push_back(a.GetAlertTitle().ToStdString() + ": " + a.GetMessageText().ToStdString());
    a.GetButton(0)->PressButton();
  });
  ASSERT_TRUE(field->BecomeTarget(true));  // selects the "0"
  Type(u"300");
  using H = NumberWindow::Heard;
  // One report per key: 3, then 30, then 300 clamped to 255. Each carries the previous value, so a
  // listener never sees a number outside the range.
  EXPECT_EQ(window->heard,
            (std::vector<H>{
                {kValueTyped, 3, 0, 0}, {kValueTyped, 30, 3, 3}, {kValueTyped, 255, 30, 30}}));
  EXPECT_EQ(Text(*field), "300") << "the typed text stays until the commit";
  window->heard.clear();
  Key(platform::kVkReturn);
  EXPECT_EQ(Text(*field), "255");
  // ASSERT, because the next check indexes the first alert.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0],
            "Out of Range: A value between 0 and 255 is\rrequired. Closest value inserted.");
  // The value was already 255 from the typing, so the commit reports 255 in all three places.
  EXPECT_EQ(window->heard, (std::vector<H>{{kValueEditEnded, 255, 255, 255}}));
}

TEST_F(NumberFields, OnlyCharactersOfANumberReachTheField) {
  CEditNumber* field = Field(0, 0, 255);
  ASSERT_TRUE(field->BecomeTarget(true));
  // The "0" is selected at this point, so any accepted character would have replaced it.
  Type(u"a-+.");
  EXPECT_EQ(Text(*field), "0") << "letters, a sign below no negative minimum, a point";
  // A negative minimum admits the minus sign and the decimal format admits the point, the two
  // things the first field lacks.
  CEditNumber* signed_ = Field(0, -10, 10, kNumber_Decimal, CObjID("Test/Number/Signed"));
  ASSERT_TRUE(signed_->BecomeTarget(true));
  Type(u"-2.5");
  EXPECT_EQ(Text(*signed_), "-2.5");
  EXPECT_EQ(signed_->GetValue().fValue, -2.5);
}

TEST_F(NumberFields, ACommaLocaleShowsReadsAndTakesTheComma) {
  // Set before the field is made, because the field's first text is already written with the
  // separator.
  SetDecimalSeparator(',');
  CEditNumber* field = Field(2.5, 0, 10, kNumber_Decimal);
  EXPECT_EQ(Text(*field), "2,5");
  ASSERT_TRUE(field->BecomeTarget(true));
  Type(u"1,25");
  EXPECT_EQ(field->GetValue().fValue, 1.25);
  // Without selecting again, the new characters would join the "1,25" already there instead of
  // replacing it.
  field->SelectAll();
  Type(u"1.5");
  EXPECT_EQ(field->GetValue().fValue, 1.5) << "a point is understood as well";
  // The commit rewrites the text in the field's own form, which turns the typed point into a
  // comma.
  Key(platform::kVkReturn);
  EXPECT_EQ(Text(*field), "1,5");
  SetDecimalSeparator(0);
}

// Blanking hides the value without losing it. A click or becoming the target brings the text back,
// and each sends one kValueDone with the value unchanged.
TEST_F(NumberFields, ABlankFieldShowsNothingUntilClickedOrTargeted) {
  CEditNumber* field = Field(42, 0, 255);
  field->SetBlank(true);
  EXPECT_EQ(Text(*field), "");
  // Empty text would read as 0, so 42 shows that the kept value is returned while the field is
  // blank.
  EXPECT_EQ(field->GetTextValue().fValue, 42);
  EXPECT_FALSE(field->IsTabStop()) << "nothing to edit: Tab passes it by";
  // A press the pane itself receives (the native control takes the others
  // and focuses the field, which makes it the target).
  const CMouseButtonEvent press(CPoint(2, 2), CModifierKeys(), 0, PrimaryMouseButtonID(),
                                FrameworkIDs().fMouseDown);
  EXPECT_TRUE(field->PrimaryMouseDown(press));
  EXPECT_FALSE(field->IsBlank());
  EXPECT_TRUE(field->IsTabStop());
  EXPECT_EQ(Text(*field), "42");
  using H = NumberWindow::Heard;
  EXPECT_EQ(window->heard, (std::vector<H>{{kValueDone, 42, 42, 42}}));

  field->SetBlank(true);
  ASSERT_TRUE(field->BecomeTarget(true));
  EXPECT_FALSE(field->IsBlank());
  EXPECT_EQ(Text(*field), "42");
  // The list was not cleared, so the second entry is the one sent by BecomeTarget.
  EXPECT_EQ(window->heard, (std::vector<H>{{kValueDone, 42, 42, 42}, {kValueDone, 42, 42, 42}}));
}

// Scrub calls must come as begin, steps, end. A step counts minor increments, or major ones with
// Shift: 10 + 3 is 13, then -1 x 10 gives 3.
TEST_F(NumberFields, AScrubReportsEachStepAndAFinalChange) {
  CEditNumber* field = Field(10, 0, 100);
  ASSERT_TRUE(field->HasActiveEditField());
  const CMouseEvent plain(CPoint(), CModifierKeys(), 0);
  field->ForwardToEditField(plain, 0, kScrubBegin);
  field->ForwardToEditField(plain, 3, kScrubStep);
  // A step of zero is still reported, with 13 as both new and previous value.
  field->ForwardToEditField(plain, 0, kScrubStep);
  const CMouseEvent shifted(CPoint(), CModifierKeys(kModShift), 0);
  field->ForwardToEditField(shifted, -1, kScrubStep);
  field->ForwardToEditField(plain, 0, kScrubEnd);
  EXPECT_TRUE(field->IsCurrentTarget()) << "scrubbing takes the target";
  using H = NumberWindow::Heard;
  // The last number stays at 10, the value at the start, through the whole scrub. The two closing
  // entries also give 10 as the previous value rather than 13, so they describe the scrub as one
  // change.
  EXPECT_EQ(window->heard, (std::vector<H>{{kValueTrackBegan, 10, 10, 10},
                                           {kValueTracked, 13, 10, 10},
                                           {kValueTracked, 13, 13, 10},
                                           {kValueTracked, 3, 13, 10},
                                           {kValueTrackEnded, 3, 10, 10},
                                           {kValueDone, 3, 10, 10}}));
  EXPECT_EQ(Text(*field), "3");
}

TEST_F(NumberFields, FormatAndRangeSettersRedisplayTheValue) {
  CEditNumber* field = Field(2.25, -10, 10, kNumber_Decimal);
  EXPECT_EQ(Text(*field), "2.25");
  field->SetFixedDecimal(true);
  field->SetDecimalDigits(3);
  EXPECT_EQ(Text(*field), "2.250");
  // Only the display is rounded to "2"; the stored 2.25 keeps its decimals.
  field->SetDecimal(false);
  EXPECT_EQ(Text(*field), "2") << "the shown value is what is read back";
  EXPECT_EQ(field->GetValue().fValue, 2.25);
  field->SetShowPlus(true);
  EXPECT_EQ(Text(*field), "+2");
  // 2.25 lies below the new minimum, so the value moves up to 5 and the text follows at once,
  // still with its plus sign.
  field->SetRange(5, 10);
  EXPECT_EQ(Text(*field), "+5");
  // A reversed range is kept as given: below the minimum gives the minimum.
  field->SetValueAndRange(-3, 8, 4);
  EXPECT_EQ(field->GetValue().fValue, 8);
  EXPECT_TRUE(window->heard.empty()) << "program changes send nothing";
}

// The hooks get the caller's data as a whole pointer.
struct Units {
  const char* suffix;
};

// A hook returns true when it has handled the value and false to leave it to the field. The data
// pointer travels as a uintptr_t and is cast back inside each hook.
TEST_F(NumberFields, FormatterAndParserHooksTakeOverUnlessTheyDecline) {
  CEditNumber* field = Field(5, 0, 100);
  Units units{" px"};
  field->SetFormatter(
      [](const CEditNumber&, CString& text, CNumber value, uintptr_t data) {
        if (value.fValue == 0) return false;  // the field's own form
        text = CString(
            (std::to_string(int(value.fValue)) + reinterpret_cast<const Units*>(data)->suffix)
                .c_str());
        return true;
      },
      reinterpret_cast<uintptr_t>(&units));
  field->SetParser(
      [](const CEditNumber&, const CString& text, CNumber& value, uintptr_t data) {
        const std::string s = text.ToStdString();
        const std::string suffix = reinterpret_cast<const Units*>(data)->suffix;
        // The length is compared first because the subtraction is unsigned and would wrap for text
        // shorter than the suffix. "0" is shorter than " px", so it is declined here.
        if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix))
          return false;
        // Doubling marks the result as the parser's: "7 px" reads as 14, which the field's own
        // reading could not give.
        value = CNumber(std::stod(s.substr(0, s.size() - suffix.size())) * 2);
        return true;
      },
      reinterpret_cast<uintptr_t>(&units));
  field->SetValue(7);
  EXPECT_EQ(Text(*field), "7 px");
  EXPECT_EQ(field->GetTextValue().fValue, 14) << "the parser's reading";
  field->SetValue(0);
  EXPECT_EQ(Text(*field), "0");
  EXPECT_EQ(field->GetTextValue().fValue, 0) << "declined: the field's own reading";
  field->ClearFormatter();
  field->SetValue(7);
  EXPECT_EQ(Text(*field), "7");
}

// With no bounds in the layout, the field gets the full signed 32-bit range. The values then go
// through the same rounding as the format table: 2.5 shows "3", 0.125 shows "0.13" with the
// default two decimals, and 0.150 at one decimal shows "0.2".
TEST_F(NumberFields, ALayoutFieldTakesTheWholeIntegerRangeAndItsFormat) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 300, height: 100) {"
      "  CEditNumber(view_id: 'T/Whole', number_value: '2.5', text_digits: 5, "
      "vertical: align_top);"
      "  CEditNumber(view_id: 'T/Decimal', number_value: '0.125', decimal_number: true, "
      "number_minimum: -1, number_maximum: 1, text_digits: 5, vertical: align_top);"
      "  CEditNumber(view_id: 'T/Tenths', number_value: '0.150', decimal_number: true, "
      "decimal_digits: 1, number_minimum: -1, number_maximum: 1, text_digits: 5, "
      "vertical: align_top);"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto* whole = dynamic_cast<CEditNumber*>(Ormund::testing::FindLayoutView(*built, "T/Whole"));
  auto* decimal = dynamic_cast<CEditNumber*>(Ormund::testing::FindLayoutView(*built, "T/Decimal"));
  // On failure the layout tree is printed, which shows whether a view is absent or of another
  // type.
  ASSERT_TRUE(whole && decimal) << Ormund::testing::DescribeLayoutTree(*built);
  EXPECT_EQ(whole->GetMinimum().fValue, -2147483648.0);
  EXPECT_EQ(whole->GetMaximum().fValue, 2147483647.0);
  EXPECT_EQ(Text(*whole), "3");
  EXPECT_EQ(Text(*decimal), "0.13");
  auto* tenths = dynamic_cast<CEditNumber*>(Ormund::testing::FindLayoutView(*built, "T/Tenths"));
  ASSERT_NE(tenths, nullptr);
  EXPECT_EQ(Text(*tenths), "0.2");
  EXPECT_EQ(decimal->GetMajorIncrement().fValue, 10);
  EXPECT_GT(whole->GetFrame().Width(), 0);
}

}  // namespace edit_number_test
