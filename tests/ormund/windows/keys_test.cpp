/*
 * Checks key commands from text to match: names are parsed into a key code and modifier flags,
 * formatted back, and compared with keyboard messages. The messages come from KeyMessage, with
 * KeyLParam supplying the scan code, because a character message learns its physical key from
 * there and not from wParam. Further tests cover the questions asked of a single key stroke, the
 * name tables, and the modifiers read from a simulated keyboard. The decimal separator and the
 * caps lock toggle outlast a test step, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ormund/core/CLocaleMarks.h"
#include "ormund/windows/keys/CKeyCommand.h"
#include "ormund/windows/keys/CKeyNameTables.h"
#include "ormund/windows/keys/CKeyStroke.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/desk.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/windows.h"

namespace Ormund {
namespace keys_test {

using platform::kWmChar;
using platform::kWmKeyDown;
using platform::kWmSysKeyDown;

// lParam of a key message: repeat count and scan code.
intptr_t KeyLParam(uint32_t vk, uint32_t repeat = 1) {
  // The scan code goes in from bit 16 up and the repeat count in the low 16 bits, the layout
  // Windows gives key messages. A held F5 is made with a count of 2.
  const uint32_t scan = platform::MapVirtualKeyW(vk, platform::kMapVkVkToVsc);
  return static_cast<intptr_t>((scan << 16) | (repeat & 0xFFFF));
}

// A keyboard message with chosen modifiers (the constructor reads the
// keyboard, which is idle here).
CKeyboardMessage KeyMessage(uint32_t message, uint32_t wParam, intptr_t lParam,
                            uint32_t modifiers = 0, bool repeat = false) {
  CKeyboardMessage m(message, wParam, lParam, repeat);
  // Must follow the construction, since it replaces the modifiers the constructor read; the
  // default of 0 leaves none set.
  m.SetModifiers(CModifierKeys(modifiers));
  return m;
}

// A code of 0 stands for no key. Modifiers may still be set then, as "Ctrl++" shows.
struct ParseCase {
  const char* text;
  uint32_t code;
  uint32_t modifiers;
};

// The text is split at each plus sign and the last piece is the key, so "Ctrl++" has an empty key
// name and the sign itself must be written "plus". Letters count up from a = 10, which makes s 28.
// An unknown modifier is skipped, so "bogus+a" is plain 10. "cmd" gives the control flag, not the
// command flag.
TEST(KeyCommand, ParsesNamesExactlyAfterLowerCasing) {
  const ParseCase cases[] = {
      {"Ctrl+Shift+F5", 104, kModControl | kModShift},
      {"cmd+o", 24, kModControl},
      {"control+shift+s", 28, kModControl | kModShift},
      {"ctrl+s", 28, kModControl},
      {"Alt", 0, 0},  // a key name, not a modifier
      {"shift+plus", 82, kModShift},
      {"f13", 112, 0},
      {"printscreen", 112, 0},
      {"help", 130, 0},
      {"Ctrl + S", 0, 0},  // no blanks trimmed: " S" is no key
      {"Ctrl++", 0, kModControl},
      {"shft+shift+alt+x", 33, kModShift | kModOption},
      {"bogus+a", 10, 0},
      {"", 0, 0},
      {" ", 1, 0},
      {"pad0", 159, 0},
      {"padenter", 167, 0},
  };
  for (const ParseCase& c : cases) {
    const CKeyCommand command{CString(c.text)};
    EXPECT_EQ(command.GetCode(), c.code) << c.text;
    EXPECT_EQ(command.GetModifiers().GetFlags(), c.modifiers) << c.text;
    // Only the key decides whether a command is set; modifiers alone do not.
    EXPECT_EQ(command.IsSet(), c.code != 0) << c.text;
  }
}

// An empty optional means that Format must fail.
struct FormatCase {
  uint32_t code;
  uint32_t modifiers;
  std::optional<std::string> text;
};

// Whatever flags are combined, the text lists Ctrl, then Shft, then Alt, then the key. Code 0
// fails even with a modifier, because there is no key to name.
TEST(KeyCommand, FormatsInCtrlShftAltOrderWithShftAltApart) {
  const FormatCase cases[] = {
      {112, 0, "Print Screen"},
      {165, 0, "="},
      {131, kModControl | kModShift, "Ctrl+Shft+Del"},
      {28, kModControl, "Ctrl+S"},
      {28, kModShift | kModOption, "Shft+Alt+S"},
      {28, kModControl | kModOption, "Ctrl+Alt+S"},
      {28, kModControl | kModOption | kModShift, "Ctrl+Shft+Alt+S"},
      {28, kModCommand, "S"},  // the command flag is not shown
      {28, kModCapsLock | kModSpace, "S"},
      {99, kModOption, "Alt+Esc"},
      {49, 0, "0"},
      {66, 0, ";"},
      {0, kModControl, std::nullopt},
      {7, 0, std::nullopt},
      {200, 0, std::nullopt},
  };
  for (const FormatCase& c : cases) {
    // Filled beforehand to prove that a failing Format empties the text and does not leave the old
    // one.
    CString out("stale");
    const bool ok = CKeyCommand(c.code, CModifierKeys(c.modifiers)).Format(out);
    EXPECT_EQ(ok, c.text.has_value()) << c.code;
    EXPECT_EQ(out.ToStdString(), c.text.value_or("")) << c.code;
  }
}

TEST(KeyCommand, MatchesKeyDownsWithOptionControlAndShiftAgreeing) {
  // The first message carries the command flag as well, as a real Ctrl press does, and must still
  // match; an additional Shift must not.
  const CKeyCommand ctrlS{CString("Ctrl+S")};
  EXPECT_TRUE(
      ctrlS.Matches(KeyMessage(kWmKeyDown, 'S', KeyLParam('S'), kModCommand | kModControl), false));
  EXPECT_FALSE(
      ctrlS.Matches(KeyMessage(kWmKeyDown, 'S', KeyLParam('S'), kModControl | kModShift), false));
  // Caps lock, space and page scroll are ignored.
  EXPECT_TRUE(ctrlS.Matches(
      KeyMessage(kWmKeyDown, 'S', KeyLParam('S'), kModControl | kModCapsLock | kModSpace), false));
  // Alt combinations arrive as system key-downs.
  EXPECT_TRUE(CKeyCommand(CString("alt+f4"))
                  .Matches(KeyMessage(kWmSysKeyDown, 0x73, KeyLParam(0x73), kModOption), false));
  // A shifted sign is its unshifted partner's key.
  const CKeyCommand shiftPlus{CString("shift+plus")};
  EXPECT_TRUE(shiftPlus.Matches(KeyMessage(kWmKeyDown, 0xBB, KeyLParam(0xBB), kModShift), false));
  // A character message is not a key-down.
  EXPECT_FALSE(ctrlS.Matches(KeyMessage(kWmChar, 19, KeyLParam('S'), kModControl), false));
  // padequal has no key of its own: the = key does not match it.
  const CKeyCommand padEqual(165, CModifierKeys());
  // Code 165 is shown as "=", yet neither the main = key nor the pad's plus key (0x6B) may trigger
  // it.
  EXPECT_FALSE(padEqual.Matches(KeyMessage(kWmKeyDown, 0xBB, KeyLParam(0xBB)), false));
  EXPECT_FALSE(padEqual.Matches(KeyMessage(kWmKeyDown, 0x6B, KeyLParam(0x6B)), false));
  // An unset command matches nothing through the object form.
  EXPECT_FALSE(
      KeyMessage(kWmKeyDown, 'S', KeyLParam('S')).MatchesKeyCommandObject(CKeyCommand(), true));
}

TEST(KeyCommand, AnAutoRepeatedKeyDownMatchesOnlyWhenRepeatsAreAllowed) {
  const CKeyCommand f5{CString("f5")};
  // There are two ways to mark a repeat. This message has a count of 2 in lParam; the flagged one
  // below keeps a count of 1 and relies on the constructor's argument.
  const CKeyboardMessage repeated = KeyMessage(kWmKeyDown, 0x74, KeyLParam(0x74, 2));
  ASSERT_TRUE(repeated.IsAutoRepeat());
  EXPECT_FALSE(f5.Matches(repeated, false));
  EXPECT_TRUE(f5.Matches(repeated, true));
  const CKeyboardMessage flagged = KeyMessage(kWmKeyDown, 0x74, KeyLParam(0x74), 0, true);
  EXPECT_FALSE(f5.Matches(flagged, false));
  EXPECT_TRUE(f5.Matches(KeyMessage(kWmKeyDown, 0x74, KeyLParam(0x74)), false));
}

TEST(KeyStroke, ControlCharactersOfOtherKeysAreNotEnterOrEscape) {
  // Ctrl+M gives 13 and Ctrl+[ gives 27 from their own keys.
  EXPECT_FALSE(CKeyStroke('M', 13).IsEnterCharacter());
  // Key and character have to agree: 13 counts as Enter only from key 0x0D, and 3 only from key
  // 0x03, not from C.
  EXPECT_TRUE(CKeyStroke(0x0D, 13).IsEnterCharacter());
  EXPECT_FALSE(CKeyStroke('C', 3).IsEnterCharacter());
  EXPECT_TRUE(CKeyStroke(0x03, 3).IsEnterCharacter());
  EXPECT_FALSE(CKeyStroke(0xDB, 27).IsEscapeKey());
  EXPECT_TRUE(CKeyStroke(0x1B, 27).IsEscapeKey());
  // In a message the key comes from the scan code, so the same character 13 is Enter with the scan
  // code of 0x0D and not with that of M.
  const CKeyboardMessage ctrlM = KeyMessage(kWmChar, 13, KeyLParam('M'), kModControl);
  EXPECT_FALSE(ctrlM.IsEnterKey());
  EXPECT_TRUE(KeyMessage(kWmChar, 13, KeyLParam(0x0D)).IsEnterKey());
  EXPECT_FALSE(KeyMessage(kWmChar, 27, KeyLParam(0xDB), kModControl).IsEscapeMessage());
  EXPECT_TRUE(KeyMessage(kWmChar, 27, KeyLParam(0x1B)).IsEscapeMessage());
}

TEST(KeyStroke, QueriesByVirtualKeyAndCharacter) {
  EXPECT_TRUE(CKeyStroke(0x70, 0).IsFunctionKey());
  // 0x7C is F13, which does not count as a function key here, although the name "f13" parses.
  EXPECT_FALSE(CKeyStroke(0x7C, 0).IsFunctionKey());
  EXPECT_TRUE(CKeyStroke(0x25, 0).IsHorizontalArrow());
  EXPECT_TRUE(CKeyStroke(0x28, 0).IsVerticalArrow());
  // 0x24 is Home, the key code just before the four arrows at 0x25 to 0x28.
  EXPECT_FALSE(CKeyStroke(0x24, 0).IsArrowKey());
  EXPECT_TRUE(CKeyStroke(0, 127).IsControlCharacter());
  EXPECT_TRUE(CKeyStroke(0, 0xE9).IsPrintable());
  EXPECT_FALSE(CKeyStroke(0, 127).IsPrintable());
  EXPECT_TRUE(CKeyStroke(0, '-').IsSign());
  EXPECT_TRUE(CKeyStroke(0, 'q').IsAlphanumeric());
  // The separator is shared by the whole program. The point counts as decimal even while the comma
  // is set; the comma counts only while it is the separator, so the reset is needed for the last
  // check and for later tests.
  SetDecimalSeparator(',');
  EXPECT_TRUE(CKeyStroke(0, ',').IsDecimalPoint());
  EXPECT_TRUE(CKeyStroke(0, '.').IsDecimalPoint());
  SetDecimalSeparator('.');
  EXPECT_FALSE(CKeyStroke(0, ',').IsDecimalPoint());
}

TEST(KeyboardMessage, ACharacterCarriesTheScanCodesKeySoItIsNoKeyDown) {
  const CKeyboardMessage typed = KeyMessage(kWmChar, 'q', KeyLParam('Q'));
  EXPECT_EQ(typed.GetKeyStroke().GetVirtualKey(), uint32_t('Q'));
  // The stroke's key is Q, whose code is 26 (10 + 16), but the message reports a character, so it
  // must not count as a key-down too. Otherwise one press could act twice.
  EXPECT_FALSE(typed.IsKeyDown(26));  // 'q' as a key code
  EXPECT_TRUE(typed.IsCharacter('q'));
  EXPECT_FALSE(typed.IsCharacter('Q'));                              // exact
  EXPECT_TRUE(typed.MatchesCharacter('Q', CModifierKeys(), false));  // case ignored
  EXPECT_TRUE(typed.IsPlainCharacter('q'));
  EXPECT_TRUE(typed.IsMnemonicCharacter('Q'));
  EXPECT_TRUE(typed.IsPlainKeyMessage());
  EXPECT_FALSE(typed.IsSysKeyMessage());
  const CKeyboardMessage down = KeyMessage(kWmKeyDown, 'Q', KeyLParam('Q'));
  EXPECT_TRUE(down.IsKeyDown(26));
  EXPECT_FALSE(down.IsCharacter('q'));
  // A key-down is no character, so the strict form refuses it and only the form that also takes
  // keys accepts it.
  EXPECT_FALSE(down.MatchesCharacterCommand('q', CModifierKeys(), false));
  EXPECT_TRUE(down.MatchesCharacterCommandOrKey('q', CModifierKeys(), false, true));
  // Control rules out both plain and mnemonic characters. Alt, tested below, keeps the mnemonic,
  // since Alt with a letter arrives as a system character.
  const CKeyboardMessage ctrlQ = KeyMessage(kWmChar, 'q', KeyLParam('Q'), kModControl);
  EXPECT_FALSE(ctrlQ.IsPlainCharacter('q'));
  EXPECT_FALSE(ctrlQ.IsMnemonicCharacter('q'));
  EXPECT_TRUE(ctrlQ.MatchesCharacterCommand('q', CModifierKeys(kModControl), false));
  const CKeyboardMessage altQ = KeyMessage(platform::kWmSysChar, 'q', KeyLParam('Q'), kModOption);
  EXPECT_TRUE(altQ.IsMnemonicCharacter('q'));
  EXPECT_TRUE(altQ.IsSysKeyMessage());
}

TEST(KeyNames, TablesAreServicesAndUnknownNamesGiveZero) {
  EXPECT_EQ(LookupKeyName(CString("PageDown")), 135u);
  EXPECT_EQ(LookupKeyName(CString("nosuchkey")), 0u);
  const std::pair<const char*, uint32_t> names[] = {
      {"(", 58},        {"leftparenthesis", 58},
      {")", 59},        {"@", 51},
      {"`", 60},        {"accent", 60},
      {"\\", 65},       {"'", 67},
      {"|", 85},        {"\"", 87},
      {"question", 90}, {"return", 4},
      {"backspace", 2}, {"scrolllock", 113},
      {"pad5", 154},    {"padmultiply", 163},
      {"none", 0},      {"end", 133},
      {"down", 143},    {"z", 35},
  };
  // Several names may share a code, such as "(" and "leftparenthesis". "none" gives 0, the same
  // answer as an unknown name.
  for (const auto& [name, code] : names) EXPECT_EQ(LookupKeyName(CString(name)), code) << name;
  EXPECT_EQ(LookupModifierName(CString("OPT")), kModOption);
  // The empty piece between the two plus signs and the unknown "junk" are skipped without losing
  // the modifiers around them.
  EXPECT_EQ(ParseModifierList(CString("ctrl++alt+junk")), kModControl | kModOption);
  EXPECT_EQ(KeyNameToVirtualKey(CString("padclear")), 0x90u);
  EXPECT_EQ(KeyCodeToVirtualKey(7), kNoVirtualKey);
  // A shifted sign maps to the key it is typed with: code 59, the right parenthesis, to the 0 key,
  // and code 90, the question mark, to the slash key.
  EXPECT_EQ(KeyCodeToVirtualKey(59), 0x30u);
  EXPECT_EQ(KeyCodeToVirtualKey(90), 0xBFu);
  ASSERT_NE(KeyStrTableService().GetInstance(false), nullptr);
  // A lookup after Recreate must still work, so the new table has to be filled again.
  KeyStrTableService().Recreate();
  EXPECT_EQ(LookupKeyName(CString("f13")), 112u);
}

// The modifiers as the desk's keyboard holds them.
class ModifierKeysTest : public ::testing::Test {
 protected:
  platform::testing::TestDesk desk_;
};

TEST_F(ModifierKeysTest, CtrlSetsCommandAndControlAndToggledCapsLockCounts) {
  // Optionals, so that the assertion after the script can tell whether both Check steps ran at
  // all.
  std::optional<CModifierKeys> withCtrl, withCaps;
  uint16_t ctrlBits = 0;
  desk_.RunScript(platform::testing::InputScript()
                      .KeyDown(platform::kVkControl)
                      .Check([&] {
                        // Read inside the script, while Ctrl is still down; after RunScript it
                        // would already be released. Caps lock is read after its key is let go,
                        // because it is the toggle that counts.
                        withCtrl = ReadModifierKeys(false);
                        ctrlBits = GetKeyStateBits(platform::kVkControl, false);
                      })
                      .KeyUp(platform::kVkControl)
                      .Key(platform::kVkCapital)
                      .Check([&] { withCaps = ReadModifierKeys(true); }));
  ASSERT_TRUE(withCtrl && withCaps);
  EXPECT_EQ(withCtrl->GetFlags(), kModCommand | kModControl);
  EXPECT_EQ(ctrlBits & 0xFF, 1);
  EXPECT_EQ(withCaps->GetFlags(), kModCapsLock);
  EXPECT_EQ(GetKeyStateBits(platform::kVkShift, false), 0);
  // Untoggle for later tests.
  desk_.RunScript(platform::testing::InputScript().Key(platform::kVkCapital));
  EXPECT_EQ(ReadModifierKeys(true).GetFlags(), 0u);
}

}  // namespace keys_test
}  // namespace Ormund

namespace Ormund {
namespace keys_test {

// Each ignored flag is added to one side only, beside a Shift on both, and must make no
// difference. Each compared flag stands alone against no modifiers and must make one.
TEST(ModifierKeys, SameModifiersComparesOnlyOptionControlAndShift) {
  const uint32_t ignored[] = {kModCommand, kModCapsLock, kModSpace, kModPageScroll};
  for (uint32_t flag : ignored)
    EXPECT_TRUE(SameModifiers(CModifierKeys(kModShift | flag), CModifierKeys(kModShift))) << flag;
  const uint32_t compared[] = {kModOption, kModControl, kModShift};
  for (uint32_t flag : compared)
    EXPECT_FALSE(SameModifiers(CModifierKeys(flag), CModifierKeys())) << flag;
  CModifierKeys keys;
  keys.SetPageScroll(true);
  keys.SetShiftDown(true);
  EXPECT_TRUE(keys.IsPageScroll() && keys.IsShiftDown());
  // The page scroll flag still counts for equality, though SameModifiers would ignore it.
  EXPECT_FALSE(keys == CModifierKeys(kModShift));  // equality is the whole word
  keys.Clear();
  EXPECT_EQ(keys, CModifierKeys());
}

}  // namespace keys_test
}  // namespace Ormund
