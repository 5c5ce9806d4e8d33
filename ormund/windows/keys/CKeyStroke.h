// The key of one keyboard message: its virtual key and the character it
// gives, with the questions handlers ask of it.
#pragma once

#include <cstdint>

namespace Ormund {

class CKeyStroke {
 public:
  CKeyStroke() = default;
  CKeyStroke(uint32_t virtualKey, uint32_t character)
      : fVirtualKey(virtualKey), fCharacter(character) {}

  // Key messages carry the virtual key, character messages the character;
  // the other half comes from the keyboard layout. Zero outside the key
  // messages.
  static CKeyStroke ConstructFromWindowsMessage(uint32_t message, uintptr_t wParam,
                                                intptr_t lParam);

  uint32_t GetVirtualKey() const { return fVirtualKey; }
  uint32_t GetCharacter() const { return fCharacter; }
  bool operator==(const CKeyStroke& other) const = default;

  bool IsFunctionKey() const { return fVirtualKey >= 0x70 && fVirtualKey <= 0x7B; }
  bool IsLeftArrow() const { return fVirtualKey == 0x25; }
  bool IsRightArrow() const { return fVirtualKey == 0x27; }
  bool IsUpArrow() const { return fVirtualKey == 0x26; }
  bool IsDownArrow() const { return fVirtualKey == 0x28; }
  bool IsHorizontalArrow() const { return IsLeftArrow() || IsRightArrow(); }
  bool IsVerticalArrow() const { return IsUpArrow() || IsDownArrow(); }
  bool IsArrowKey() const { return IsHorizontalArrow() || IsVerticalArrow(); }
  bool IsControlCharacter() const { return fCharacter < 32 || fCharacter == 127; }
  bool IsDigit() const { return fCharacter >= '0' && fCharacter <= '9'; }
  bool IsUpperLetter() const { return fCharacter >= 'A' && fCharacter <= 'Z'; }
  bool IsLowerLetter() const { return fCharacter >= 'a' && fCharacter <= 'z'; }
  bool IsLetter() const { return IsUpperLetter() || IsLowerLetter(); }
  bool IsAlphanumeric() const { return IsDigit() || IsLetter(); }
  bool IsPrintable() const { return (fCharacter >= 32 && fCharacter <= 126) || fCharacter >= 128; }
  bool IsSign() const { return fCharacter == '+' || fCharacter == '-'; }
  // '.' or the locale's decimal separator.
  bool IsDecimalPoint() const;
  // Return or Ctrl+C's 3 from their own keys; Ctrl+M and Ctrl+C give the
  // same characters but are not Enter.
  bool IsEnterCharacter() const;
  // Escape, but not Ctrl+[ which gives the same character.
  bool IsEscapeKey() const;

 private:
  uint32_t fVirtualKey = 0;
  uint32_t fCharacter = 0;
};

}  // namespace Ormund
