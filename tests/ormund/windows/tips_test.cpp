// Tips on the desk: which tip a view shows by its enabled state, help
// tips, texts asked for on demand, the quick show after a recent hide on
// the virtual clock, keys popping a tip, and disabling tips.
#include <gtest/gtest.h>

#include <string>

#include "ormund/windows/views/CPane.h"
#include "ormund/windows/views/CTip.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/widgets/tooltip.h"
#include "platform/ui/windows.h"
#include "window_fixture.h"

namespace tips_test {

using namespace Ormund;
using windowtest::WindowFixture;

// A pane whose tips ask it for their text when they have none.
class Tipped : public CPane {
 public:
  Tipped(CView* parent, const CRect& frame)
      : CPane(CPaneParent(parent), frame, kView_Target, kBind_Fixed, CObjID()) {}
  void PrepareTip(const CTip*, std::string& text) override {
    if (text.empty() && answers) text = "answer " + std::to_string(++asked);
  }
  bool answers = true;
  int asked = 0;
};

class Tips : public WindowFixture {
 protected:
  Tips() {
    window = &Make(kWin_Document, kWin_CanClose);
    window->SetFrameSize(300, 200);
    window->Open();
    window->Select();
    harness.Pump();
    a = new Tipped(window, CRect(10, 10, 60, 40));
    b = new Tipped(window, CRect(100, 10, 150, 40));
    tipA = a->AddTip("tip a", kTip_Tip);
    tipB = b->AddTip("tip b", kTip_Tip);
  }
  ~Tips() override {
    SetTipsEnabled(true);
    HideCurrentTip();
  }
  // Moves the pointer to a point of the window's client area.
  void MoveTo(int32_t x, int32_t y) {
    platform::Point p{x, y};
    (void)platform::ClientToScreen(window->GetHandle(), &p);
    Desk().Play(platform::testing::InputScript().MoveTo(p.x, p.y));
    harness.Pump();
  }
  CMouseEvent At(int32_t x, int32_t y) { return CMouseEvent(CPoint(x, y), CModifierKeys(), 0); }

  CWindow* window = nullptr;
  Tipped* a = nullptr;
  Tipped* b = nullptr;
  CTip* tipA = nullptr;
  CTip* tipB = nullptr;
};

TEST_F(Tips, TheEnabledStatePicksTheKindAndAskingClimbsToTheParent) {
  CTip* off = a->AddTip("off", kTip_Disabled);
  a->UpdateTooltip(At(1, 1));
  EXPECT_EQ(GetCurrentTip(), tipA);
  a->Disable();
  a->UpdateTooltip(At(1, 1));
  EXPECT_EQ(GetCurrentTip(), off);

  // Only a plain tip and disabled: the parent's tips are asked.
  auto* inner = new Tipped(b, CRect(2, 2, 20, 20));
  (void)inner->AddTip("inner", kTip_Tip);
  inner->Disable();
  inner->UpdateTooltip(At(1, 1));
  EXPECT_EQ(GetCurrentTip(), tipB);

  // Help falls back to a plain help tip in both states.
  CTip* help = inner->AddTip("help", kTip_Help);
  inner->UpdateHelp(At(1, 1));
  EXPECT_EQ(GetCurrentHelpTip(), help);
  EXPECT_EQ(TipDisplay().helpText, "help");
  ClearCurrentHelpTip();
  EXPECT_EQ(GetCurrentHelpTip(), nullptr);
}

TEST_F(Tips, AnEmptyTextIsAskedForEachTimeAndAnEmptyAnswerLeavesTheRequest) {
  CTip* asking = a->AddTip("", kTip_Enabled);
  SetCurrentTip(asking);
  ASSERT_TRUE(asking->GetTipWindow());
  auto request = [&] {
    platform::ToolTipDispInfo info;
    info.hdr.code = platform::kTtnGetDispInfoW;
    (void)platform::SendMessageW(window->GetHandle(), platform::kWmNotify, 0,
                                 reinterpret_cast<platform::LParam>(&info));
    return std::make_pair(info.text ? std::u16string(info.text) : std::u16string(u"(none)"),
                          info.flags);
  };
  const auto first = request();
  const auto second = request();
  EXPECT_EQ(first.first.substr(0, 7), u"answer ");
  EXPECT_NE(first.first, second.first);  // asked again
  EXPECT_TRUE(second.second & platform::kTtfDiSetItem);
  a->answers = false;
  const auto unanswered = request();
  EXPECT_EQ(unanswered.first, u"(none)");
  EXPECT_EQ(unanswered.second, 0u);
}

TEST_F(Tips, ANextTipShowsAtOnceWithinASecondOfAVisibleOnesHiding) {
  MoveTo(20, 20);
  Desk().RunFor(1500);
  ASSERT_EQ(GetCurrentTip(), tipA);
  ASSERT_TRUE(tipA->IsVisible());
  MoveTo(80, 100);  // no tip here: the shown one hides
  EXPECT_EQ(GetCurrentTip(), nullptr);
  Desk().Advance(800);
  MoveTo(120, 20);
  EXPECT_EQ(GetCurrentTip(), tipB);
  EXPECT_TRUE(TipDisplay().quick);

  MoveTo(121, 21);  // the tooltip hears the pointer from its next move
  Desk().RunFor(1500);
  ASSERT_TRUE(tipB->IsVisible());
  MoveTo(80, 100);
  Desk().Advance(1500);
  MoveTo(20, 20);
  EXPECT_EQ(GetCurrentTip(), tipA);
  EXPECT_FALSE(TipDisplay().quick);
}

TEST_F(Tips, AKeyPopsTheTipAndItStaysAwayInTheSameView) {
  MoveTo(20, 20);
  Desk().RunFor(1500);
  ASSERT_TRUE(tipA->IsVisible());
  Desk().Play(platform::testing::InputScript().Key('K'));
  harness.Pump();
  EXPECT_EQ(GetCurrentTip(), tipA);
  EXPECT_FALSE(tipA->IsVisible());
  EXPECT_EQ(GetCurrentTip(), tipA);
  MoveTo(30, 25);
  Desk().RunFor(1500);
  EXPECT_FALSE(tipA->IsVisible());
}

TEST_F(Tips, DisablingTipsHidesTheTipAndKeepsOthersAway) {
  SetCurrentTip(tipA);
  DisableTips();
  EXPECT_FALSE(AreTipsEnabled());
  EXPECT_EQ(GetCurrentTip(), nullptr);
  EXPECT_FALSE(tipA->GetTipWindow());
  SetCurrentTip(tipB);
  EXPECT_EQ(GetCurrentTip(), nullptr);
  EnableTips();
  SetCurrentTip(tipB);
  EXPECT_EQ(GetCurrentTip(), tipB);
}

}  // namespace tips_test
