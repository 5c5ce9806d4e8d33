// The value models of sliders and scroll bars: normalising, the one funnel
// every setter goes through, and ChangeValue's report up the chain of the
// pane the model is part of.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ormund/windows/controls/CSliderControl.h"
#include "ormund/windows/views/CPane.h"
#include "tests/ormund/windows/listening_window.h"
#include "tests/ormund/windows/window_fixture.h"

namespace value_models_test {

using namespace Ormund;
using windowtest::Heard;
using windowtest::ListeningWindow;
using windowtest::WindowFixture;

// A slider pane as the control classes make one: the funnel stores,
// normalises and counts its calls.
class ModelPane : public CPane, public CSliderControl {
 public:
  ModelPane(CNumber value, CNumber minimum, CNumber maximum)
      : CPane(nullptr, CRect(0, 0, 10, 10), 0, kBind_Fixed, 0, 0, CObjID("Test/Model")),
        CSliderControl(value, minimum, maximum) {}
  // The pane's own messenger ID doubles as the control ID, so the ID given to CPane in the
  // constructor is the kind that value messages carry.
  void SetControlID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetControlID() const override { return CMessenger::GetID(); }
  // The raw numbers are stored first because ClampValue works on what is stored. Clamping before
  // the store would normalise the old numbers and leave the new ones as given.
  void SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) override {
    ++funnelled;
    StoreValueAndRange(value, minimum, maximum);
    ClampValue();
  }
  int funnelled = 0;
};

// A model in no pane.
class LoneModel : public CSliderControl {
 public:
  LoneModel() : CSliderControl(0, 0, 10) {}
  void SetControlID(CObjID) override {}
  CObjID GetControlID() const override { return CObjID("Test/Lone"); }
  void SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) override {
    StoreValueAndRange(value, minimum, maximum);
    ClampValue();
  }
};

// Here the funnel takes the page as a fourth number, so a change of value and a change of page
// both arrive at the same override and are counted together.
class ScrollModel : public CScrollbarControl {
 public:
  ScrollModel(CNumber value, CNumber minimum, CNumber maximum)
      : CScrollbarControl(value, minimum, maximum, 5, 1, 10) {}
  void SetControlID(CObjID) override {}
  CObjID GetControlID() const override { return CObjID(); }
  void SetValueRangeAndPage(CNumber value, CNumber minimum, CNumber maximum,
                            CNumber page) override {
    ++funnelled;
    StoreValueAndRange(value, minimum, maximum);
    StorePage(page);
    ClampValue();
  }
  int funnelled = 0;
};

class ValueModels : public WindowFixture {
 protected:
  // The pane has to be a child of the window before a test changes its value: reports climb from
  // the pane to its parent, and the window records them in `heard`.
  ModelPane& Build(CNumber value, CNumber minimum, CNumber maximum) {
    window = &MakeOwn<ListeningWindow>(&harness.App());
    window->Open();
    auto* pane = new ModelPane(value, minimum, maximum);
    window->AppendChild(pane);
    return *pane;
  }
  ListeningWindow* window = nullptr;
};

TEST(ValueModel, ClampValueCollapsesAReversedRangeAndPullsTheValueIn) {
  struct Case {
    double value, minimum, maximum;
    double wantValue, wantMinimum, wantMaximum;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In the first row the maximum 5 lies below the minimum 10, so it is raised to 10 and the value
  // 7 then has only 10 left to take. NaN compares false with everything, so an ordinary bounds
  // check would let it through; it has to become the minimum, 2.
  const Case cases[] = {{7, 10, 5, 10, 10, 10},
                        {nan, 2, 9, 2, 2, 9},
                        {50, 0, 10, 10, 0, 10},
                        {-5, 0, 10, 0, 0, 10},
                        {3, 0, 10, 3, 0, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    LoneModel model;
    model.SetValueAndRange(c.value, c.minimum, c.maximum);
    EXPECT_EQ(model.GetValue(), CNumber(c.wantValue));
    EXPECT_EQ(model.GetMinimum(), CNumber(c.wantMinimum));
    EXPECT_EQ(model.GetMaximum(), CNumber(c.wantMaximum));
  }
}

TEST(ValueModel, TheConstructorStoresWithoutNormalising) {
  ModelPane pane(50, 10, 5);
  EXPECT_EQ(pane.GetValue(), CNumber(50));
  EXPECT_EQ(pane.GetMaximum(), CNumber(5));
  // The stored 10 to 5 collapses to 10 to 10, which pulls 50 down to 10.
  pane.ClampValue();
  EXPECT_EQ(pane.GetValue(), CNumber(10));
}

TEST(ValueModel, EverySetterGoesThroughTheFunnel) {
  ModelPane pane(5, 0, 10);
  pane.SetValue(6);
  pane.SetMinimum(1);
  pane.SetMaximum(9);
  pane.SetRange(2, 8);
  // One call for each of the four setters, SetRange included although it changes two numbers. The
  // value 6 fits each range on the way, so clamping never alters it.
  EXPECT_EQ(pane.funnelled, 4);
  EXPECT_EQ(pane.GetValue(), CNumber(6));
  EXPECT_EQ(pane.GetMinimum(), CNumber(2));
  EXPECT_EQ(pane.GetMaximum(), CNumber(8));
}

TEST_F(ValueModels, ChangeValueReportsOnlyAChangeUnlessForced) {
  ModelPane& pane = Build(5, 0, 10);
  pane.ChangeValue(5, false);
  EXPECT_TRUE(window->heard.empty());
  pane.ChangeValue(5, true);
  pane.ChangeValue(7, false);
  // Outside the range: reported clamped.
  pane.ChangeValue(40, false);
  // Each entry is the code, the new value, and the value before the change twice. The forced call
  // repeats 5 over 5, and 40 is cut to the maximum 10 before it is reported, with 7 as the value
  // it replaced.
  const std::vector<Heard> expected = {{2, 5, 5, 5}, {2, 7, 5, 5}, {2, 10, 7, 7}};
  EXPECT_EQ(window->heard, expected);
  for (const Heard& h : window->heard) {
    EXPECT_TRUE(h.numbers);
    EXPECT_EQ(h.kind, CObjID("Test/Model"));
  }
}

TEST_F(ValueModels, SettersNeverReport) {
  ModelPane& pane = Build(5, 0, 10);
  pane.SetValue(8);
  // The new maximum 3 pulls the stored 8 down to 3, and even that change of value goes unreported.
  pane.SetRange(-3, 3);
  EXPECT_TRUE(window->heard.empty());
  EXPECT_EQ(pane.GetValue(), CNumber(3));
}

TEST(ValueModel, AModelInNoPaneSendsNothing) {
  LoneModel model;
  // The value is stored even though there is no chain to report to; only the message is dropped,
  // which SendValueMessage shows by returning false.
  model.ChangeValue(4, true);
  EXPECT_EQ(model.GetValue(), CNumber(4));
  EXPECT_FALSE(model.SendValueMessage(2, CModifierKeys(), 0, 4, 0, 0));
}

TEST(ValueModel, AScrollBarsStepsAreStoredAlone) {
  ScrollModel model(50, 0, 10);
  // Its constructor normalises.
  EXPECT_EQ(model.GetValue(), CNumber(10));
  model.SetButtonIncrement(3);
  model.SetPageIncrement(30);
  // Neither step setter reaches the funnel. Normalising during construction is not counted either,
  // since a virtual call made in a base constructor cannot reach this class's override.
  EXPECT_EQ(model.funnelled, 0);
  EXPECT_EQ(model.GetButtonIncrement(), CNumber(3));
  EXPECT_EQ(model.GetPageIncrement(), CNumber(30));
  model.SetValue(4);
  model.SetPage(7);
  EXPECT_EQ(model.funnelled, 2);
  EXPECT_EQ(model.GetPage(), CNumber(7));
  EXPECT_EQ(model.GetValue(), CNumber(4));
}

}  // namespace value_models_test
