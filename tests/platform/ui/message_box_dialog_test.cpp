// Our own message box, as a user meets it: keys, mnemonics, the mouse, the
// owner disabled while it is up, and its nested loop.
#include "platform/ui/dialogs/message_box_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/widgets/widgets.h"
#include "window_test_support.h"

namespace message_box_dialog_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::Log;

// Runs MessageBoxW against scripted keys and clicks, with a fresh owner window for each test. The
// call blocks until the box is answered, so input has to be queued with Play before it. What can
// only be seen while the box is up is copied out by a Check callback inside that script, then
// asserted once the call has returned.
class RealBoxTest : public twtest::DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    desk().UseRealDialogs();
    owner_ = MakeWindow(100, 100, 500, 400);
    // Settles the messages from creating the owner, so they don't mix with what a test posts or
    // logs.
    desk().PumpUntilIdle();
  }
  void TearDown() override {
    // The guard allows for a test that has already destroyed its owner.
    if (IsWindow(owner_)) DestroyWindow(owner_);
    DeskTest::TearDown();
  }
  // The box's button with a label, or null.
  static WindowHandle Button(WindowHandle box, std::u16string_view label) {
    // Compares the raw window text, so the label must include its mnemonic mark: "&No", not "No".
    for (WindowHandle c = GetWindow(box, kGwChild); c; c = GetWindow(c, kGwHwndNext))
      if (GetWindowTextW(c) == label) return c;
    return WindowHandle{};
  }
  WindowHandle owner_;
};

TEST_F(RealBoxTest, KeysAnswerAsTheBoxTypeSays) {
  struct Case {
    const char* name;
    uint32_t type;
    InputScript keys;
    int32_t answer;
  };
  std::vector<Case> cases;
  // The second of Yes, No, Cancel is the default, so Enter must give No; Yes would mean the flag
  // was ignored.
  cases.push_back({"Enter gives the default", kMbYesNoCancel | kMbDefButton2,
                   InputScript().Key(kVkReturn), kIdNo});
  cases.push_back({"Alt+N gives No", kMbYesNoCancel, InputScript().Chord({kVkMenu, 'N'}), kIdNo});
  cases.push_back({"a letter alone too", kMbYesNo, InputScript().Text(u"y"), kIdYes});
  cases.push_back({"Escape cancels", kMbYesNoCancel, InputScript().Key(kVkEscape), kIdCancel});
  cases.push_back({"Escape in an OK box is OK", kMbOk, InputScript().Key(kVkEscape), kIdOk});
  // With no Cancel button, Escape leaves the box up and the Return after it picks the default, No.
  cases.push_back({"Escape does nothing without Cancel", kMbYesNo | kMbDefButton2,
                   InputScript().Key(kVkEscape).Key(kVkReturn), kIdNo});
  // Focus starts on Abort, one Tab moves it to Retry, and Return presses the focused button.
  cases.push_back({"Tab moves to the next button", kMbAbortRetryIgnore,
                   InputScript().Key(kVkTab).Key(kVkReturn), kIdRetry});
  cases.push_back({"Right too, and Space presses", kMbRetryCancel,
                   InputScript().Key(kVkRight).Key(kVkSpace), kIdCancel});
  cases.push_back(
      {"Alt+F4 closes as Cancel", kMbOkCancel, InputScript().Chord({kVkMenu, kVkF4}), kIdCancel});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk().Play(c.keys);
    EXPECT_EQ(MessageBoxW(owner_, u"Save changes to \"Neutral\"?", u"Tintwell", c.type), c.answer);
    // An empty script lets leftover messages run before the windows are counted; the one that
    // remains is the owner.
    desk().RunScript(InputScript());
    EXPECT_EQ(desk().Windows().size(), 1u) << "the box is gone";
  }
  EXPECT_EQ(desk().Dialogs().Boxes().size(), cases.size()) << "real boxes are logged too";
}

TEST_F(RealBoxTest, TheOwnerIsDisabledWhileTheBoxRunsItsOwnLoop) {
  WindowHandle box;
  // Starts as true so that the later EXPECT_FALSE fails if the callback never runs.
  bool ownerEnabled = true;
  std::u16string caption;
  Rect boxRect, ownerRect;
  GetWindowRect(owner_, &ownerRect);
  PostMessageW(owner_, kWmUser + 5, 0, 0);  // served by the box's loop
  desk().Play(InputScript().Check([&] {
    box = desk().Active();
    ownerEnabled = IsWindowEnabled(owner_);
    caption = GetWindowTextW(box);
    GetWindowRect(box, &boxRect);
    const WindowHandle no = Button(box, u"&No");
    ASSERT_TRUE(no);
    Rect r;
    GetWindowRect(no, &r);
    // The button's position is known only once the box exists, so the click is queued from inside
    // the running script. Five pixels in from the corner lands on the button.
    desk().PlayNext(InputScript().ClickAt(r.left + 5, r.top + 5));
  }));
  // Clears only what is logged so far; the posted message is still in the queue and gets counted
  // later.
  Log().entries.clear();
  EXPECT_EQ(MessageBoxW(owner_, u"Replace it?", u"Confirm", kMbYesNo | kMbIconExclamation), kIdNo);
  ASSERT_TRUE(box);
  EXPECT_NE(box, owner_);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_EQ(caption, u"Confirm");
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_EQ(desk().Active(), owner_) << "activation returns to the owner";
  // Nothing pumps between the post and this check except the box, so a count of 1 shows that its
  // nested loop dispatched the message to the owner.
  EXPECT_EQ(Log().Count(kWmUser + 5), 1u);
  // Centred on the owner.
  EXPECT_NEAR((boxRect.left + boxRect.right) / 2, (ownerRect.left + ownerRect.right) / 2, 1);
  // The tolerance covers integer halving: an owner from 100 to 500 has its centre at 300, which a
  // box of odd height can miss by one.
  EXPECT_NEAR((boxRect.top + boxRect.bottom) / 2, (ownerRect.top + ownerRect.bottom) / 2, 1);
}

// A box over an owner that another dialog blocks (a prompt raised while a
// file dialog runs) leaves the activation to that dialog when it goes: the
// owner stays disabled and is not made active under it.
TEST_F(RealBoxTest, ABoxOverAnOwnerAnotherDialogBlocksGivesTheActivationToThatDialog) {
  const WindowHandle dialog =
      MakeWindow(200, 200, 300, 200, kWsPopup | kWsCaption | kWsVisible, owner_, u"Open");
  // Puts the owner in the state a running modal dialog leaves it in, before the box opens.
  EnableWindow(owner_, false);
  SetActiveWindow(dialog);
  desk().Play(InputScript().Key(kVkReturn));
  EXPECT_EQ(MessageBoxW(owner_, u"Save changes?", u"Tintwell", kMbOk), kIdOk);
  desk().RunScript(InputScript());
  EXPECT_EQ(desk().Active(), dialog);
  // The box must put back the state it found, not simply enable the owner.
  EXPECT_FALSE(IsWindowEnabled(owner_));
  DestroyWindow(dialog);
  EnableWindow(owner_, true);
}

TEST_F(RealBoxTest, TheStockIconAndTheTextAreDrawn) {
  // ColorRef keeps red in the low byte while Pixel has it in the high one, so red and blue swap:
  // 0x112233 becomes 0x332211.
  auto rgb = [](ColorRef c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  const uint32_t face = rgb(GetSysColor(kColorBtnFace));
  struct Seen {
    int32_t iconPixels = 0;
    int32_t textPixels = 0;
  };
  // Opens a box of the given type and counts pixels that differ from the face colour in two areas.
  // Check comes before Return because the box must still be up when it is sampled.
  auto look = [&](uint32_t type) {
    Seen seen;
    desk().Play(InputScript()
                    .Check([&] {
                      const WindowHandle box = desk().Active();
                      // The 32 by 32 square where the icon is drawn, 1024 pixels in all.
                      for (int32_t y = 16; y < 48; ++y)
                        for (int32_t x = 16; x < 48; ++x)
                          seen.iconPixels += desk().Pixel(box, x, y) != face ? 1 : 0;
                      // Starts at 60, clear of the icon's right edge at 48, so only text is
                      // counted.
                      for (int32_t y = 16; y < 48; ++y)
                        for (int32_t x = 60; x < 160; ++x)
                          seen.textPixels += desk().Pixel(box, x, y) != face ? 1 : 0;
                    })
                    .Key(kVkReturn));
    MessageBoxW(owner_, u"Something went wrong here.", u"Tintwell", type);
    return seen;
  };
  const Seen withIcon = look(kMbOk | kMbIconHand);
  const Seen without = look(kMbOk);
  EXPECT_GT(withIcon.iconPixels, 200) << "the error icon";
  EXPECT_GT(withIcon.textPixels, 20);
  // Without an icon the text moves into the same square; its thin strokes cover less, hence the
  // lower limit.
  EXPECT_GT(without.iconPixels, 20) << "the text starts at the margin without an icon";
  // Optional: writes a screenshot for viewing when the variable names a file, and asserts nothing.
  if (const char* png = std::getenv("TW_BOX_PNG")) {
    desk().Play(InputScript().Check([&] { desk().WriteScreenPng(png); }).Key(kVkReturn));
    MessageBoxW(owner_, u"Save changes to \"Neutral\" before closing?", u"Tintwell",
                kMbYesNoCancel | kMbIconQuestion);
  }
}

TEST_F(RealBoxTest, TaskAndSystemModalBoxesWithoutOwnerDisableTheThreadsWindows) {
  // A second window unrelated to the box, to show that more than one window of the thread is
  // disabled.
  const WindowHandle other = MakeWindow(300, 300, 200, 100);
  bool ownerEnabled = true, otherEnabled = true;
  desk().Play(InputScript()
                  .Check([&] {
                    ownerEnabled = IsWindowEnabled(owner_);
                    otherEnabled = IsWindowEnabled(other);
                  })
                  .Key(kVkReturn));
  EXPECT_EQ(MessageBoxW(WindowHandle{}, u"x", u"y", kMbOk | kMbTaskModal), kIdOk);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_FALSE(otherEnabled);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_TRUE(IsWindowEnabled(other));
  // System-modal: the same, and the box stays on top.
  uint32_t exStyle = 0;
  desk().Play(InputScript()
                  .Check([&] {
                    otherEnabled = IsWindowEnabled(other);
                    exStyle = uint32_t(GetWindowLongPtrW(desk().Active(), kGwlExStyle));
                  })
                  .Key(kVkReturn));
  EXPECT_EQ(MessageBoxW(WindowHandle{}, u"x", u"y", kMbOk | kMbSystemModal), kIdOk);
  EXPECT_FALSE(otherEnabled);
  // Also proves that the second callback ran, since exStyle starts at 0; otherEnabled can't, being
  // still false from the first box.
  EXPECT_TRUE(exStyle & kWsExTopmost);
  EXPECT_TRUE(IsWindowEnabled(other));
  DestroyWindow(other);
}

TEST_F(RealBoxTest, WithoutAnyResponderTheBoxShows) {
  DialogResponder* old = SetDialogResponder(nullptr);
  // Cancel is the default here, so an answer of Retry can only come from the mnemonic.
  desk().Play(InputScript().Chord({kVkMenu, 'R'}));
  EXPECT_EQ(MessageBoxW(owner_, u"t", u"c", kMbRetryCancel | kMbDefButton2), kIdRetry);
  // Puts the fixture's responder back before teardown.
  SetDialogResponder(old);
}

}  // namespace message_box_dialog_test
