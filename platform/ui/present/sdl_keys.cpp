#include "platform/ui/present/sdl_keys.h"

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include "platform/ui/input.h"

namespace platform::present_detail {

uint8_t VirtualKeyFromScancode(int32_t sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return uint8_t('A' + (sc - SDL_SCANCODE_A));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return uint8_t('1' + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
    return uint8_t(kVkF1 + (sc - SDL_SCANCODE_F1));
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24)
    return uint8_t(kVkF1 + 12 + (sc - SDL_SCANCODE_F13));
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
    return uint8_t(kVkNumpad0 + 1 + (sc - SDL_SCANCODE_KP_1));
  switch (sc) {
    case SDL_SCANCODE_0:
      return '0';
    case SDL_SCANCODE_RETURN:
      return kVkReturn;
    case SDL_SCANCODE_ESCAPE:
      return kVkEscape;
    case SDL_SCANCODE_BACKSPACE:
      return kVkBack;
    case SDL_SCANCODE_TAB:
      return kVkTab;
    case SDL_SCANCODE_SPACE:
      return kVkSpace;
    case SDL_SCANCODE_MINUS:
      return kVkOemMinus;
    case SDL_SCANCODE_EQUALS:
      return kVkOemPlus;
    case SDL_SCANCODE_LEFTBRACKET:
      return kVkOem4;
    case SDL_SCANCODE_RIGHTBRACKET:
      return kVkOem6;
    case SDL_SCANCODE_BACKSLASH:
      return kVkOem5;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return 0xE2;  // VK_OEM_102
    case SDL_SCANCODE_SEMICOLON:
      return kVkOem1;
    case SDL_SCANCODE_APOSTROPHE:
      return kVkOem7;
    case SDL_SCANCODE_GRAVE:
      return kVkOem3;
    case SDL_SCANCODE_COMMA:
      return kVkOemComma;
    case SDL_SCANCODE_PERIOD:
      return kVkOemPeriod;
    case SDL_SCANCODE_SLASH:
      return kVkOem2;
    case SDL_SCANCODE_CAPSLOCK:
      return kVkCapital;
    case SDL_SCANCODE_PRINTSCREEN:
      return 0x2C;  // VK_SNAPSHOT
    case SDL_SCANCODE_SCROLLLOCK:
      return kVkScroll;
    case SDL_SCANCODE_PAUSE:
      return kVkPause;
    case SDL_SCANCODE_INSERT:
      return kVkInsert;
    case SDL_SCANCODE_HOME:
      return kVkHome;
    case SDL_SCANCODE_PAGEUP:
      return kVkPrior;
    case SDL_SCANCODE_DELETE:
      return kVkDelete;
    case SDL_SCANCODE_END:
      return kVkEnd;
    case SDL_SCANCODE_PAGEDOWN:
      return kVkNext;
    case SDL_SCANCODE_RIGHT:
      return kVkRight;
    case SDL_SCANCODE_LEFT:
      return kVkLeft;
    case SDL_SCANCODE_DOWN:
      return kVkDown;
    case SDL_SCANCODE_UP:
      return kVkUp;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return kVkNumLock;
    case SDL_SCANCODE_KP_DIVIDE:
      return kVkDivide;
    case SDL_SCANCODE_KP_MULTIPLY:
      return kVkMultiply;
    case SDL_SCANCODE_KP_MINUS:
      return kVkSubtract;
    case SDL_SCANCODE_KP_PLUS:
      return kVkAdd;
    case SDL_SCANCODE_KP_ENTER:
      return kVkReturn;
    case SDL_SCANCODE_KP_0:
      return kVkNumpad0;
    case SDL_SCANCODE_KP_PERIOD:
      return kVkDecimal;
    case SDL_SCANCODE_APPLICATION:
      return 0x5D;  // VK_APPS
    case SDL_SCANCODE_LCTRL:
      return kVkLControl;
    case SDL_SCANCODE_LSHIFT:
      return kVkLShift;
    case SDL_SCANCODE_LALT:
      return kVkLMenu;
    case SDL_SCANCODE_LGUI:
      return kVkLWin;
    case SDL_SCANCODE_RCTRL:
      return kVkRControl;
    case SDL_SCANCODE_RSHIFT:
      return kVkRShift;
    case SDL_SCANCODE_RALT:
      return kVkRMenu;
    case SDL_SCANCODE_RGUI:
      return 0x5C;  // VK_RWIN
    default:
      return 0;
  }
}

uint8_t KeyToInject(int32_t scancode, int32_t keycode, bool shortcut) {
  if (keycode >= 'a' && keycode <= 'z') return uint8_t(keycode - 'a' + 'A');
  if (keycode >= '0' && keycode <= '9' && scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
    return uint8_t(keycode);
  const uint8_t vk = VirtualKeyFromScancode(scancode);
  if (!vk || shortcut) return vk;
  // A key that types a character: only where the layout types what the US
  // layout would at that place does the key go in (its character then
  // comes from the key); else the layout's text goes in alone.
  const char16_t us = CharFromKey(vk, false, false, false);
  if (us >= 0x20 && us != 0x7F && char32_t(us) != char32_t(keycode)) return 0;
  return vk;
}

}  // namespace platform::present_detail
