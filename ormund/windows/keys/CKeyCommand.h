// Key commands: a framework key code with modifiers, written as text such as
// "Ctrl+Shift+F5", shown in menus as "Ctrl+Shft+F5" and matched against
// keyboard messages. Key and modifier names live in two name tables made on
// first use as services (CKeyNameTables.h).
#pragma once

#include <cstdint>

#include "ormund/core/CString.h"
#include "ormund/windows/keys/CModifierKeys.h"

namespace Ormund {

class CKeyboardMessage;

// The virtual key of codes that match no key.
inline constexpr uint32_t kNoVirtualKey = 255;
inline constexpr uint32_t kLastKeyCode = 167;

// Names are localised, lower-cased and looked up exactly: no blanks are
// trimmed. Unknown names give 0.
uint32_t LookupKeyName(const CString& text);
uint32_t LookupModifierName(const CString& text);
// The flags of a '+'-separated list; unknown or empty pieces add nothing.
uint32_t ParseModifierList(const CString& text);
uint32_t KeyCodeToVirtualKey(uint32_t code);
uint32_t KeyNameToVirtualKey(const CString& text);
// The code's menu text (a localisation key or the character), or null.
const char* KeyCodeDisplayText(uint32_t code);

class CKeyCommand {
 public:
  CKeyCommand() = default;
  CKeyCommand(uint32_t code, CModifierKeys modifiers) : fCode(code), fModifiers(modifiers) {}
  explicit CKeyCommand(const CString& text) { Parse(text); }

  void Parse(const CString& text);
  // The menu text; false with an emptied text when the code has none.
  bool Format(CString& text) const;
  bool Matches(const CKeyboardMessage& message, bool allowRepeat) const;

  uint32_t GetCode() const { return fCode; }
  CModifierKeys GetModifiers() const { return fModifiers; }
  bool IsSet() const { return fCode != 0; }
  bool operator==(const CKeyCommand& other) const = default;

 private:
  uint32_t fCode = 0;
  CModifierKeys fModifiers;
};

}  // namespace Ormund
