/*
 * Checks the message and event classes as plain values, with no application or window. Messages
 * are built directly or from Windows message data, then copied, cloned or compared, and the tests
 * pin down what a copy keeps and what equality looks at. FakeItem takes the place of a menu item
 * and records the calls that menu messages pass on to it. Clone returns a base pointer that the
 * caller owns, so the tests hold it in a unique_ptr and cast it back to see that the type was
 * kept.
 */
#include <gtest/gtest.h>

#include <ios>
#include <memory>
#include <string>
#include <vector>

#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/messenger/CMessenger.h"
#include "platform/ui/window_messages.h"

namespace Ormund {
namespace messages_test {

// A menu item that records the calls reaching it.
class FakeItem : public CMenuItemBase {
 public:
  CObjID GetItemID() const override { return CCommandMessage::KindOf(FrameworkIDs().fCopy); }
  // A marker address, only ever compared and never followed.
  CMenu* GetItemMenu() const override { return reinterpret_cast<CMenu*>(0x10); }
  bool IsItemEnabled() const override { return enabled; }
  bool IsItemChecked() const override { return checked; }
  void SetItemEnabled(bool on, CMenu*, uint32_t position) override {
    enabled = on;
    // Only this setter records the position, so a test has to enable or disable the item to see
    // which one was passed.
    lastPosition = position;
  }
  void SetItemChecked(bool on, CMenu*, uint32_t) override { checked = on; }
  void SetItemText(const CString& t, CMenu*, uint32_t) override { text = t; }
  CString GetItemText() const override { return text; }
  bool enabled = false;
  bool checked = false;
  uint32_t lastPosition = 0;
  CString text;
};

// Being posted belongs to one object, not to its content: the copy constructor, assignment and
// Clone all carry the kind over but start unposted.
TEST(Message, CopiesAndAssignmentsOfAPostedMessageAreNotPosted) {
  CCommandMessage posted(FrameworkIDs().fAlertOk);
  posted.SetPosted(true);
  ASSERT_TRUE(posted.IsPosted());
  const CCommandMessage copy(posted);
  EXPECT_FALSE(copy.IsPosted());
  EXPECT_EQ(copy.GetKind(), posted.GetKind());
  CCommandMessage target;
  target = posted;
  EXPECT_FALSE(target.IsPosted());
  std::unique_ptr<CMessage> clone(posted.Clone());
  EXPECT_FALSE(clone->IsPosted());
  EXPECT_NE(dynamic_cast<CCommandMessage*>(clone.get()), nullptr);
}

TEST(Message, ForgetSenderClearsOnlyThatMessenger) {
  CMessenger a, b;
  CCommandMessage m(&a, FrameworkIDs().fAlertOk);
  // Naming another messenger must leave the sender alone; only a match clears the pointer.
  m.ForgetSender(&b);
  EXPECT_EQ(m.GetSender(), &a);
  m.ForgetSender(&a);
  EXPECT_EQ(m.GetSender(), nullptr);
}

// One Windows key message and what it should become. The low 16 bits of lParam hold the repeat
// count and the next 8 the scan code.
struct KeyCase {
  uint32_t message;
  intptr_t lParam;
  const char* kind;  // null: none
  uint32_t count;
  bool autoRepeat;
};

TEST(KeyboardMessage, KindRepeatCountAndAutoRepeatFollowTheWindowsMessage) {
  // Shifting puts the scan code above the count, so scanA | 3 is 0x1E0003: the same key with a
  // repeat count of 3.
  const uint32_t scanA = 0x1E << 16;
  // Key-down and character messages take their count from lParam and are auto-repeats when it
  // exceeds 1. Key-up messages give 1 and no repeat, even for a count of 3 or 5. The last two rows
  // lie just past and just below the known messages and give no kind.
  const KeyCase cases[] = {
      {platform::kWmKeyDown, scanA | 3, "Ormund/Message/KeyDown", 3, true},
      {platform::kWmKeyDown, scanA | 1, "Ormund/Message/KeyDown", 1, false},
      {platform::kWmKeyUp, scanA | 3, "Ormund/Message/KeyUp", 1, false},
      {platform::kWmSysKeyUp, scanA | 5, "Ormund/Message/SysKeyUp", 1, false},
      {platform::kWmChar, scanA | 2, "Ormund/Message/KeyChar", 2, true},
      {platform::kWmDeadChar, scanA | 1, "Ormund/Message/KeyDeadChar", 1, false},
      {platform::kWmSysKeyDown, scanA | 1, "Ormund/Message/SysKeyDown", 1, false},
      {platform::kWmSysChar, scanA | 1, "Ormund/Message/SysKeyChar", 1, false},
      {platform::kWmSysDeadChar, scanA | 1, "Ormund/Message/SysKeyDeadChar", 1, false},
      {platform::kWmKeyDown + 8, scanA | 3, nullptr, 1, false},
      {0x0FF, scanA | 3, nullptr, 1, false},
  };
  for (const KeyCase& c : cases) {
    const CKeyboardMessage m(c.message, 'A', c.lParam, false);
    EXPECT_EQ(m.GetKind(), c.kind ? CObjID(c.kind) : CObjID()) << std::hex << c.message;
    EXPECT_EQ(m.GetRepeatCount(), c.count) << std::hex << c.message;
    EXPECT_EQ(m.IsAutoRepeat(), c.autoRepeat) << std::hex << c.message;
    if (!c.kind) {
      // An unknown message must not leave a half-filled stroke behind, even though 'A' was passed.
      EXPECT_EQ(m.GetKeyStroke(), CKeyStroke());
    }
  }
  // The repeat argument alone sets auto-repeat.
  EXPECT_TRUE(CKeyboardMessage(platform::kWmKeyDown, 'A', scanA | 1, true).IsAutoRepeat());
  // Message records give the time in seconds.
  platform::Msg record;
  record.message = platform::kWmKeyDown;
  record.wParam = 'A';
  record.lParam = scanA | 1;
  record.time = 123456;
  EXPECT_DOUBLE_EQ(CKeyboardMessage(record, false).GetTime(), 123.456);
  // Copies keep stroke, count and flags.
  const CKeyboardMessage original(platform::kWmKeyDown, 'A', scanA | 4, false);
  std::unique_ptr<CMessage> clone(original.Clone());
  auto* copy = dynamic_cast<CKeyboardMessage*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetRepeatCount(), 4u);
  EXPECT_TRUE(copy->IsAutoRepeat());
  EXPECT_EQ(copy->GetKeyStroke(), original.GetKeyStroke());
}

TEST(ValueMessage, TypedInstancesCarryThreeValuesAndCloneThemselves) {
  const CObjID kind("Test/Value/Slider");
  // With one value given, new, previous and start value are all the same; the separate number 7 is
  // what GetValue returns.
  const CValMsg<CNumber> start(nullptr, kind, 7, CNumber(2.5));
  EXPECT_EQ(start.GetNewValue(), CNumber(2.5));
  EXPECT_EQ(start.GetPreviousValue(), CNumber(2.5));
  EXPECT_EQ(start.GetStartValue(), CNumber(2.5));
  EXPECT_EQ(start.GetValue(), 7u);
  const CValMsg<EButtonValue> button(nullptr, kind, 1, EButtonValue::kOn, EButtonValue::kOff,
                                     EButtonValue::kOff);
  std::unique_ptr<CMessage> clone(button.Clone());
  auto* typed = dynamic_cast<CValMsg<EButtonValue>*>(clone.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->GetNewValue(), EButtonValue::kOn);
  EXPECT_EQ(typed->GetPreviousValue(), EButtonValue::kOff);
  EXPECT_EQ(CValueMessage().GetValue(), 1u);
  // The three values come in the order new, previous, start, so 3, 2, 1 gives a start value of 1.
  const CValMsg<uint32_t> choice(nullptr, kind, 1, 3u, 2u, 1u);
  EXPECT_EQ(choice.GetStartValue(), 1u);
  const CValMsg<CObjID> radio(nullptr, kind, 1, kind);
  EXPECT_EQ(radio.GetPreviousValue(), kind);
}

TEST(MenuMessage, ItemCallsPassTheMenuAndPositionAndWithoutAnItemDoNothing) {
  FakeItem item;
  // Position 4 has to reach the item through EnableItem, which proves that the message passes its
  // own position on.
  CMenuMessage m(item.GetItemID(), &item, reinterpret_cast<CMenu*>(0x20), 4, true);
  EXPECT_TRUE(m.IsKeysOnly());
  m.EnableItem();
  EXPECT_TRUE(m.IsItemEnabled());
  EXPECT_EQ(item.lastPosition, 4u);
  m.SetItemChecked(true);
  EXPECT_TRUE(m.IsItemChecked());
  m.SetItemText(CString("Copy"));
  EXPECT_EQ(m.GetItemText(), CString("Copy"));
  // FakeItem does not override the key command calls, so the base class ignores the new key and
  // reports none set.
  m.SetItemKeyCommand(CKeyCommand(CString("ctrl+c")));
  EXPECT_FALSE(m.GetItemKeyCommand().IsSet());

  // Without an item the setters do nothing and the getters give false or empty, so handlers need
  // no check of their own.
  CMenuMessage empty;
  empty.SetItemEnabled(true);
  empty.SetItemText(CString("x"));
  EXPECT_FALSE(empty.IsItemEnabled());
  EXPECT_FALSE(empty.IsItemChecked());
  EXPECT_TRUE(empty.GetItemText().IsEmpty());
  EXPECT_FALSE(empty.GetItemKeyCommand().IsSet());
}

TEST(MenuCommand, TakesTheItemsIdentifierAsItsKind) {
  FakeItem item;
  const CMenuCommand command(&item);
  EXPECT_EQ(command.GetKind(), CCommandMessage::KindOf(FrameworkIDs().fCopy));
  EXPECT_EQ(command.GetItem(), &item);
  EXPECT_EQ(command.GetSender(), nullptr);
  std::unique_ptr<CMessage> clone(command.Clone());
  // The clone points to the same item and does not copy it, so the item has to outlive both
  // commands.
  EXPECT_EQ(dynamic_cast<CMenuCommand*>(clone.get())->GetItem(), &item);
}

TEST(MouseEvent, PlainEventsIgnoreTimeButButtonEventsDoNot) {
  const CModifierKeys shift(kModShift);
  const CMouseEvent a(CPoint(3, 4), shift, 1.0);
  const CMouseEvent b(CPoint(3, 4), shift, 2.0);
  // The times 1.0 and 2.0 differ and the events are still equal; only point and modifiers count
  // here.
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == CMouseEvent(CPoint(3, 5), shift, 1.0));
  EXPECT_FALSE(a == CMouseEvent(CPoint(3, 4), CModifierKeys(), 1.0));
  const CObjID down = FrameworkIDs().fMouseDown;
  const CMouseButtonEvent pa(a, PrimaryMouseButtonID(), down);
  const CMouseButtonEvent pb(b, PrimaryMouseButtonID(), down);
  // Button events compare time as well, so the same press a second later is a different one.
  // Button and kind count too.
  EXPECT_FALSE(pa == pb);
  EXPECT_EQ(pa, CMouseButtonEvent(CPoint(3, 4), shift, 1.0, PrimaryMouseButtonID(), down));
  EXPECT_FALSE(pa == CMouseButtonEvent(a, ContextMouseButtonID(), down));
  EXPECT_FALSE(pa == CMouseButtonEvent(a, PrimaryMouseButtonID(), FrameworkIDs().fMouseUp));
  EXPECT_TRUE(pa.IsPrimary());
  EXPECT_TRUE(CMouseButtonEvent(a, ContextMouseButtonID(), down).IsContextButton());
  EXPECT_FALSE(CMouseButtonEvent().IsPrimary());

  platform::Msg record;
  // A negative coordinate must survive, as it occurs on a screen to the left of the main one. The
  // record's 2500 milliseconds become 2.5 seconds.
  record.pt = {-20, 30};
  record.time = 2500;
  const CMouseEvent fromRecord(record);
  EXPECT_EQ(fromRecord.GetPoint(), CPoint(-20, 30));
  EXPECT_DOUBLE_EQ(fromRecord.GetTime(), 2.5);
}

TEST(MenuChoice, TakesTheItemsMenuAndComparesItemModifiersAndFlags) {
  FakeItem item;
  const CMenuChoice byKey(&item, CModifierKeys(kModControl), 1.0, true, false);
  // The menu is taken from the item when the choice is built; with a null item it is null, as the
  // last line checks.
  EXPECT_EQ(byKey.GetMenu(), item.GetItemMenu());
  EXPECT_TRUE(byKey.IsByKey());
  EXPECT_FALSE(byKey.IsAutoRepeat());
  // The times 1.0 and 9.0 do not matter for equality, but the auto-repeat flag in the next line
  // does.
  EXPECT_EQ(byKey, CMenuChoice(&item, CModifierKeys(kModControl), 9.0, true, false));
  EXPECT_FALSE(byKey == CMenuChoice(&item, CModifierKeys(kModControl), 1.0, true, true));
  EXPECT_EQ(CMenuChoice(nullptr, CModifierKeys(), 0, false, false).GetMenu(), nullptr);
}

}  // namespace messages_test
}  // namespace Ormund
