/*
 * Builds a key stroke from a keyboard message, asking the keyboard layout for whichever half the
 * message lacks, and answers the questions that depend on the locale or on which key gave a
 * character.
 */
#include "ormund/windows/keys/CKeyStroke.h"

#include "ormund/core/CLocaleMarks.h"
#include "platform/ui/input.h"
#include "platform/ui/window_messages.h"

namespace Ormund {

CKeyStroke CKeyStroke::ConstructFromWindowsMessage(uint32_t message, uintptr_t wParam,
                                                   intptr_t lParam) {
  switch (message) {
    case platform::kWmKeyDown:
    case platform::kWmKeyUp:
    case platform::kWmSysKeyDown:
    case platform::kWmSysKeyUp: {
      const uint32_t vk = static_cast<uint32_t>(wParam);
      // The mapping ignores the shift state, so a letter key gives its capital whether or not
      // Shift is down.
      return CKeyStroke(vk, platform::MapVirtualKeyW(vk, platform::kMapVkVkToChar));
    }
    case platform::kWmChar:
    case platform::kWmDeadChar:
    case platform::kWmSysChar:
    case platform::kWmSysDeadChar: {
      // Bits 16 to 23 of lParam are the scan code: 0x001E0001 gives 0x1E.
      const uint32_t scanCode = (static_cast<uintptr_t>(lParam) >> 16) & 0xFF;
      return CKeyStroke(platform::MapVirtualKeyW(scanCode, platform::kMapVkVscToVk),
                        static_cast<uint32_t>(wParam));
    }
    default:
      return CKeyStroke();
  }
}

bool CKeyStroke::IsDecimalPoint() const {
  return fCharacter == '.' || fCharacter == static_cast<uint32_t>(DecimalSeparator());
}

bool CKeyStroke::IsEnterCharacter() const {
  return (fCharacter == 13 && fVirtualKey != 'M') || (fCharacter == 3 && fVirtualKey != 'C');
}

bool CKeyStroke::IsEscapeKey() const { return fCharacter == 27 && fVirtualKey != 0xDB; }

}  // namespace Ormund
