/*
 * Turns one window key or character message into a framework message and answers which key,
 * character or key command it stands for. Both constructors read the modifier keys and then call
 * Build, which fills in the keystroke, repeat count, kind and auto-repeat flag. The questions test
 * the kind first or along with the key, because one press can arrive as a key-down message and
 * again as a character message. A window message of another type gets no kind, and every question
 * that goes through IsKind then answers false.
 */
#include "ormund/windows/messages/CKeyboardMessage.h"

#include <string_view>

#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "platform/collation.h"
#include "platform/ui/window_messages.h"

namespace Ormund {

// The record's time is in milliseconds and messages keep seconds, so 2500 becomes 2.5. The kind
// starts empty because Build sets it from the message number.
CKeyboardMessage::CKeyboardMessage(const platform::Msg& record, bool repeat)
    : CMessage(ReadModifierKeys(true), static_cast<double>(record.time) / 1000.0, CObjID()) {
  Build(record.message, record.wParam, record.lParam, repeat);
}

// With no record there is no time stamp to take over, so the current event time is used.
CKeyboardMessage::CKeyboardMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, bool repeat)
    : CMessage(ReadModifierKeys(true), CurrentEventTime(), CObjID()) {
  Build(message, wParam, lParam, repeat);
}

CObjID CKeyboardMessage::KindOfWindowsMessage(uint32_t message) {
  const CFrameworkIDs& ids = FrameworkIDs();
  switch (message) {
    case platform::kWmKeyDown:
      return ids.fKeyDown;
    case platform::kWmKeyUp:
      return ids.fKeyUp;
    case platform::kWmChar:
      return ids.fKeyChar;
    case platform::kWmDeadChar:
      return ids.fKeyDeadChar;
    case platform::kWmSysKeyDown:
      return ids.fSysKeyDown;
    case platform::kWmSysKeyUp:
      return ids.fSysKeyUp;
    case platform::kWmSysChar:
      return ids.fSysKeyChar;
    case platform::kWmSysDeadChar:
      return ids.fSysKeyDeadChar;
    default:
      return CObjID();
  }
}

void CKeyboardMessage::Build(uint32_t message, uintptr_t wParam, intptr_t lParam, bool repeat) {
  fStroke = CKeyStroke::ConstructFromWindowsMessage(message, wParam, lParam);
  // Key-up messages keep this count of 1; the other kinds replace it below.
  fRepeatCount = 1;
  switch (message) {
    case platform::kWmKeyDown:
    case platform::kWmChar:
    case platform::kWmDeadChar:
    case platform::kWmSysKeyDown:
    case platform::kWmSysChar:
    case platform::kWmSysDeadChar:
      // The low 16 bits of lParam hold the repeat count: 0x001E0003 gives 3.
      fRepeatCount = static_cast<uint32_t>(lParam) & 0xFFFF;
      break;
    default:
      break;
  }
  SetKind(KindOfWindowsMessage(message));
  // A count above 1 means that several repeats were merged into one message, so it is an
  // auto-repeat even if the caller passed false.
  fFlags = (repeat || fRepeatCount > 1) ? kKeyAutoRepeat : 0;
}

bool CKeyboardMessage::IsKind(std::initializer_list<CObjID> kinds) const {
  const CObjID kind = GetKind();
  // A message without a kind matches nothing, even if the list itself contains an empty
  // identifier.
  if (kind.IsNone()) return false;
  for (const CObjID& k : kinds)
    if (k == kind) return true;
  return false;
}

// Compares the exact character code, so case matters here, unlike in MatchesCharacter; modifiers
// and auto-repeat are not looked at.
bool CKeyboardMessage::IsCharacter(uint32_t c) const {
  return IsKind({FrameworkIDs().fKeyChar}) && fStroke.GetCharacter() == c;
}

// Takes a framework key code, which must be translated before it can be compared with the stroke's
// virtual key. Modifiers are ignored and repeats accepted; MatchesKeyCommand checks both.
bool CKeyboardMessage::IsKeyDown(uint32_t code) const {
  const CFrameworkIDs& ids = FrameworkIDs();
  return IsKind({ids.fKeyDown, ids.fSysKeyDown}) &&
         KeyCodeToVirtualKey(code) == fStroke.GetVirtualKey();
}

bool CKeyboardMessage::MatchesKeyCommand(uint32_t code, CModifierKeys modifiers,
                                         bool allowRepeat) const {
  if (!allowRepeat && IsAutoRepeat()) return false;
  const CFrameworkIDs& ids = FrameworkIDs();
  if (!IsKind({ids.fKeyDown, ids.fSysKeyDown})) return false;
  if (KeyCodeToVirtualKey(code) != fStroke.GetVirtualKey()) return false;
  return SameModifiers(modifiers, GetModifiers());
}

bool CKeyboardMessage::MatchesKeyCommandObject(const CKeyCommand& command, bool allowRepeat) const {
  // An unset command matches no message, so it is ruled out before the command does the comparing.
  return command.IsSet() && command.Matches(*this, allowRepeat);
}

// Accepts key-down as well as character kinds, so a handler that sees both messages of one press
// may get two matches. MatchesCharacterCommand avoids this by taking character kinds only.
bool CKeyboardMessage::MatchesCharacter(uint32_t c, CModifierKeys modifiers,
                                        bool allowRepeat) const {
  if (!allowRepeat && IsAutoRepeat()) return false;
  const CFrameworkIDs& ids = FrameworkIDs();
  if (!IsKind({ids.fKeyChar, ids.fKeyDown, ids.fSysKeyChar, ids.fSysKeyDown})) return false;
  if (!SameModifiers(modifiers, GetModifiers())) return false;
  const uint32_t mine = fStroke.GetCharacter();
  const char16_t a = static_cast<char16_t>(mine);
  const char16_t b = static_cast<char16_t>(c);
  // Control characters, below 32, are compared under the invariant locale so that the user's
  // language has no say; 'a' against 'A' uses the system locale and is equal, because case and
  // width are ignored.
  const platform::CollationLocale locale =
      mine >= 32 ? platform::CollationLocale::System : platform::CollationLocale::Invariant;
  return platform::CompareText(locale, platform::kCompareIgnoreCase | platform::kCompareIgnoreWidth,
                               std::u16string_view(&a, 1), std::u16string_view(&b, 1)) == 0;
}

bool CKeyboardMessage::MatchesCharacterCommand(uint32_t c, CModifierKeys modifiers,
                                               bool allowRepeat) const {
  return MatchesCharacterCommandOrKey(c, modifiers, allowRepeat, false);
}

bool CKeyboardMessage::MatchesCharacterCommandOrKey(uint32_t c, CModifierKeys modifiers,
                                                    bool allowRepeat, bool alsoKeyDown) const {
  const CFrameworkIDs& ids = FrameworkIDs();
  const bool kindOk = IsKind({ids.fKeyChar, ids.fSysKeyChar}) ||
                      (alsoKeyDown && IsKind({ids.fKeyDown, ids.fSysKeyDown}));
  return kindOk && SameModifiers(modifiers, GetModifiers()) &&
         MatchesCharacter(c, modifiers, allowRepeat);
}

// Shift is not among the keys refused, so shifted characters pass. Handing MatchesCharacter the
// message's own modifiers makes its modifier test compare them with themselves.
bool CKeyboardMessage::IsPlainCharacter(uint32_t c) const {
  const CModifierKeys mods = GetModifiers();
  if (mods.IsCommandDown() || mods.IsOptionDown() || mods.IsControlDown()) return false;
  return IsKind({FrameworkIDs().fKeyChar}) && MatchesCharacter(c, mods, false);
}

// Unlike IsPlainCharacter, this lets the Option key be down and also accepts system characters,
// the kind Windows sends for a letter typed with Alt.
bool CKeyboardMessage::IsMnemonicCharacter(uint32_t c) const {
  const CModifierKeys mods = GetModifiers();
  if (mods.IsCommandDown() || mods.IsControlDown()) return false;
  const CFrameworkIDs& ids = FrameworkIDs();
  return IsKind({ids.fKeyChar, ids.fSysKeyChar}) && MatchesCharacter(c, mods, false);
}

// Both key-down and character messages can answer true, so code that receives both must act on
// just one.
bool CKeyboardMessage::IsEnterKey() const {
  const CFrameworkIDs& ids = FrameworkIDs();
  return IsKind({ids.fKeyChar, ids.fKeyDown}) && fStroke.IsEnterCharacter();
}

// Looks at the character message only, so one press is not reported a second time for its
// key-down.
bool CKeyboardMessage::IsEscapeMessage() const {
  return IsKind({FrameworkIDs().fKeyChar}) && fStroke.IsEscapeKey();
}

bool CKeyboardMessage::IsPlainKeyMessage() const {
  const CFrameworkIDs& ids = FrameworkIDs();
  return IsKind({ids.fKeyDown, ids.fKeyUp, ids.fKeyChar, ids.fKeyDeadChar});
}

bool CKeyboardMessage::IsSysKeyMessage() const {
  const CFrameworkIDs& ids = FrameworkIDs();
  return IsKind({ids.fSysKeyDown, ids.fSysKeyUp, ids.fSysKeyChar, ids.fSysKeyDeadChar});
}

}  // namespace Ormund
