// Tooltips: tools fed by relayed mouse messages, the delays on the message
// clock, texts asked of the tool's window, wrapping, hiding, and a tip that
// lets clicks through.
#include "platform/ui/widgets/tooltip.h"

#include <gtest/gtest.h>

#include "platform/ui/input.h"
#include "platform/ui/testing/desk_widgets.h"
#include "platform/ui/widgets/widgets.h"
#include "window_test_support.h"

namespace tooltip_test {

using namespace platform;
using platform::testing::FindShownTooltip;
using platform::testing::InputScript;
using twtest::Log;

// Wider than 32 bits: the tool id is pointer-sized.
constexpr uintptr_t kToolId = uintptr_t(0x12345678ABull);

// Fixture for one parent window and one ownerless tip. Scripted input reaches parent_, the log's
// answer hook relays it to tip_, and the tip's text requests come back through the same hook,
// which records them in asked_ and replies from answer_.
class TooltipTest : public twtest::DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    ASSERT_TRUE(RegisterWidgetClasses());
    parent_ = MakeWindow(100, 100, 500, 400);
    tip_ = CreateWindowExW(0, kTooltipClass, u"", kTtsAlwaysTip, kCwUseDefault, kCwUseDefault,
                           kCwUseDefault, kCwUseDefault, WindowHandle{}, 0, nullptr, nullptr);
    ASSERT_TRUE(tip_);
    // The window relays its mouse messages as a framework's loop would,
    // and answers the text requests.
    Log().answer = [this](WindowHandle w, uint32_t m, WParam wp,
                          LParam lp) -> std::optional<LResult> {
      if (w == parent_ && (m == kWmMouseMove || m == kWmLButtonDown)) {
        Msg msg;
        msg.hwnd = w;
        msg.message = m;
        msg.wParam = wp;
        msg.lParam = lp;
        // The message lives on this stack frame, which is enough because SendMessageW returns only
        // after the tip has handled it.
        SendMessageW(tip_, kTtmRelayEvent, 0, reinterpret_cast<LParam>(&msg));
      }
      if (m == kWmNotify) {
        auto* info = reinterpret_cast<ToolTipDispInfo*>(lp);
        if (info->hdr.code != kTtnGetDispInfoW) return std::nullopt;
        // Copied before the reply is filled in, so asked_ holds each request as it arrived.
        asked_.push_back(*info);
        // Hands out a pointer into answer_, not a copy, so a test must not change the string while
        // a tip may still read it.
        info->text = answer_.c_str();
        info->flags |= keepAnswer_ ? kTtfDiSetItem : 0;
        return 0;
      }
      return std::nullopt;
    };
    desk().PumpUntilIdle();
  }
  void TearDown() override {
    // Tests may destroy or replace tip_ themselves, hence the check. The tip has no owner, so it
    // is destroyed explicitly.
    if (IsWindow(tip_)) DestroyWindow(tip_);
    if (IsWindow(parent_)) DestroyWindow(parent_);
    DeskTest::TearDown();
  }
  // The rectangle is in parent_'s client coordinates. A failed assertion here ends only this
  // helper, not the calling test.
  void AddTool(const char16_t* text, Rect rect = Rect{10, 10, 210, 110}) {
    ToolInfo ti;
    ti.flags = kTtfTransparent;
    ti.window = parent_;
    ti.id = kToolId;
    ti.rect = rect;
    ti.text = text;
    ASSERT_EQ(SendMessageW(tip_, kTtmAddToolW, 0, reinterpret_cast<LParam>(&ti)), 1);
  }
  Point At(int32_t x, int32_t y) {
    Point p{x, y};
    ClientToScreen(parent_, &p);
    return p;
  }
  // The lookup runs when the script reaches the step, not when the script is built, so the bool
  // behind out must outlive the run.
  std::function<void()> Shown(bool* out) {
    return [out] { *out = FindShownTooltip().has_value(); };
  }
  WindowHandle parent_, tip_;
  std::vector<ToolTipDispInfo> asked_;
  std::u16string answer_ = u"Asked";
  bool keepAnswer_ = false;
};

TEST_F(TooltipTest, RestingOnAToolShowsItAfterTheInitialDelay) {
  AddTool(u"Exposure");
  const uint32_t initial = GetDoubleClickTime();
  EXPECT_EQ(SendMessageW(tip_, kTtmGetDelayTime, kTtdtInitial, 0), LResult(initial));
  EXPECT_EQ(SendMessageW(tip_, kTtmGetDelayTime, kTtdtAutoPop, 0), LResult(initial * 10));
  const Point in = At(50, 50);
  // Each flag starts at the value that fails, so a check that never ran cannot pass.
  bool early = true, late = false;
  // Samples one tick on either side of the delay: with a delay of 500, at 499 and at 501.
  desk().RunScript(InputScript()
                       .MoveTo(in.x, in.y)
                       .Wait(initial - 1)
                       .Check(Shown(&early))
                       .Wait(2)
                       .Check(Shown(&late)));
  EXPECT_FALSE(early);
  ASSERT_TRUE(late);
  const auto shown = FindShownTooltip();
  EXPECT_EQ(shown->text, u"Exposure");
  EXPECT_GE(shown->rect.top, in.y) << "under the pointer";
  EXPECT_EQ(desk().Active(), parent_) << "the tip never takes activation";
  EXPECT_EQ(desk().Windows().front(), tip_) << "and stays on top";
  // It hides by itself after ten times the initial delay, and does not come
  // back while the pointer stays.
  bool afterAutoPop = true;
  // The closing wait is twice the initial delay, long enough for a wrongly restarted timer to show
  // the tip again.
  desk().RunScript(
      InputScript().Wait(initial * 10 + 1).Check(Shown(&afterAutoPop)).Wait(initial * 2));
  EXPECT_FALSE(afterAutoPop);
  EXPECT_FALSE(FindShownTooltip());
}

TEST_F(TooltipTest, AnInitialDelayOfZeroShowsAtOnce) {
  AddTool(u"Now");
  SendMessageW(tip_, kTtmSetDelayTime, kTtdtInitial, MakeLParam(0, 0));
  const Point in = At(50, 50);
  bool shown = false;
  desk().RunScript(InputScript().MoveTo(in.x, in.y).Check(Shown(&shown)));
  EXPECT_TRUE(shown);
  // The other delays keep their defaults: the tip does not hide at once.
  EXPECT_GT(SendMessageW(tip_, kTtmGetDelayTime, kTtdtAutoPop, 0), 0);
  // Had the zero also been applied to the auto-pop delay, the tip would be gone by now.
  desk().RunFor(1000);
  EXPECT_TRUE(FindShownTooltip());
}

TEST_F(TooltipTest, ACallbackTextIsAskedOfTheToolsWindowEachTimeItShows) {
  AddTool(kLpstrTextCallback);
  SendMessageW(tip_, kTtmSetDelayTime, kTtdtInitial, 0);
  const Point in = At(50, 50), out = At(300, 300);
  auto showTwice = [&] {
    // Leaving the tool in between makes the second entry a new showing, and so a new request.
    desk().RunScript(InputScript().MoveTo(in.x, in.y).MoveTo(out.x, out.y).MoveTo(in.x, in.y));
  };
  showTwice();
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_EQ(asked_[0].hdr.from, tip_);
  EXPECT_EQ(asked_[0].hdr.id, kToolId);
  ASSERT_TRUE(FindShownTooltip());
  EXPECT_EQ(FindShownTooltip()->text, u"Asked");
  // TTF_DI_SETITEM keeps the answer: asked once more, then never.
  keepAnswer_ = true;
  asked_.clear();
  // The pointer still rests on the tool from the last run; moving off first makes the next entry
  // count as a showing.
  desk().RunScript(InputScript().MoveTo(out.x, out.y));
  showTwice();
  EXPECT_EQ(asked_.size(), 1u);
  EXPECT_EQ(FindShownTooltip()->text, u"Asked");
  // An empty answer shows nothing.
  DestroyWindow(tip_);
  // The old tip has stored "Asked" for its tool and would not ask again, so the empty answer needs
  // a new tip with its tool and delay set up afresh.
  tip_ = CreateWindowExW(0, kTooltipClass, u"", kTtsAlwaysTip, 0, 0, 0, 0, WindowHandle{}, 0,
                         nullptr, nullptr);
  AddTool(kLpstrTextCallback);
  SendMessageW(tip_, kTtmSetDelayTime, kTtdtInitial, 0);
  answer_.clear();
  keepAnswer_ = false;
  desk().RunScript(InputScript().MoveTo(out.x, out.y).MoveTo(in.x, in.y));
  EXPECT_FALSE(FindShownTooltip());
}

TEST_F(TooltipTest, ALongTextWrapsAtTheMaximumTipWidth) {
  // Eleven characters a turn end the loop at 19 turns, 209 characters, which must come to over 900
  // pixels on one line.
  std::u16string words;
  while (words.size() < 200) words += u"curve tone ";
  struct Case {
    int32_t maxWidth;
    bool wraps;
  };
  for (const Case c : {Case{300, true}, Case{-1, false}}) {
    SCOPED_TRACE(c.maxWidth);
    // A new tip for each case, so no width limit or tool carries over.
    DestroyWindow(tip_);
    tip_ = CreateWindowExW(0, kTooltipClass, u"", kTtsAlwaysTip, 0, 0, 0, 0, WindowHandle{}, 0,
                           nullptr, nullptr);
    AddTool(words.c_str());
    SendMessageW(tip_, kTtmSetMaxTipWidth, 0, c.maxWidth);
    SendMessageW(tip_, kTtmSetDelayTime, kTtdtInitial, 0);
    const Point in = At(20, 20), out = At(300, 300);
    desk().RunScript(InputScript().MoveTo(out.x, out.y).MoveTo(in.x, in.y));
    const auto shown = FindShownTooltip();
    ASSERT_TRUE(shown);
    Rect client;
    GetClientRect(shown->window, &client);
    if (c.wraps) {
      EXPECT_LE(client.Width(), 300 + 6) << "lines of at most 300 pixels, with the frame";
      // The other case shows the text exceeds 900 pixels unwrapped, so lines of 300 must number
      // more than three.
      EXPECT_GT(client.Height(), 13 * 3);
    } else {
      EXPECT_GT(client.Width(), 900);
      EXPECT_LT(client.Height(), 30);
    }
  }
}

TEST_F(TooltipTest, PopAndLeavingTheToolHideIt) {
  AddTool(u"Tint", Rect{10, 10, 110, 110});
  SendMessageW(tip_, kTtmSetDelayTime, kTtdtInitial, 0);
  // The point off the tool is still inside parent_, which therefore gets the move and relays it;
  // that is how the tip learns the pointer left.
  const Point in = At(50, 50), nearby = At(60, 50), out = At(150, 50);
  struct Case {
    const char* name;
    InputScript then;
  };
  std::vector<Case> cases;
  cases.push_back({"TTM_POP", InputScript().Check([this] { SendMessageW(tip_, kTtmPop, 0, 0); })});
  cases.push_back({"moving off the tool", InputScript().MoveTo(out.x, out.y)});
  cases.push_back({"a click", InputScript().Click()});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // After a pop or a click the pointer is still on the tool, so each case leaves and enters
    // again to get a shown tip.
    desk().RunScript(InputScript().MoveTo(out.x, out.y).MoveTo(in.x, in.y));
    ASSERT_TRUE(FindShownTooltip());
    desk().RunScript(std::move(c.then));
    EXPECT_FALSE(FindShownTooltip());
  }
  // Popped, it stays away while the pointer stays on the tool.
  desk().RunScript(InputScript().MoveTo(out.x, out.y).MoveTo(in.x, in.y));
  SendMessageW(tip_, kTtmPop, 0, 0);
  // With a zero delay, a move within the tool would show the tip at once if the pop had not been
  // remembered.
  desk().RunScript(InputScript().MoveTo(nearby.x, nearby.y).Wait(100));
  EXPECT_FALSE(FindShownTooltip());
}

TEST_F(TooltipTest, AClickOnAShownTipReachesTheWindowBeneath) {
  AddTool(u"Click through", Rect{0, 0, 400, 300});
  SendMessageW(tip_, kTtmSetDelayTime, kTtdtInitial, 0);
  const Point in = At(50, 50);
  desk().RunScript(InputScript().MoveTo(in.x, in.y));
  const auto shown = FindShownTooltip();
  ASSERT_TRUE(shown);
  // Three pixels in from the tip's corner, so the click lands on the tip itself while still over
  // the large tool rectangle.
  const Point onTip{shown->rect.left + 3, shown->rect.top + 3};
  Log().entries.clear();
  desk().RunScript(InputScript().MoveTo(onTip.x, onTip.y).Click());
  // The copy relayed to the tip travels inside kTtmRelayEvent, so it does not count as a second
  // button message.
  ASSERT_EQ(Log().Count(kWmLButtonDown), 1u);
  EXPECT_EQ(Log().Of(kWmLButtonDown)[0].window, parent_);
  EXPECT_EQ(desk().Active(), parent_);
}

}  // namespace tooltip_test
