/*
 * Turns SDL key presses into Windows-style virtual keys and settles whether a press goes in as a
 * key or as text. A fixed mapping gives a scan code its US key, and a KeyLayout, built from X
 * keysyms listed in the order of kPlaces, overrides it for the character keys. KeyToInject asks
 * the layout first, then SDL's keycode, then the fixed mapping, and compares the key's US
 * character with what the layout types. TextReplacesKey makes a similar comparison once the typed
 * text is known.
 */
#include "platform/ui/present/sdl_keys.h"

#include <algorithm>
#include <iterator>

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include "platform/ui/input.h"

namespace platform::present_detail {

// The ranges work because SDL numbers these keys consecutively: A is 4, so scan code 6 gives 'A' +
// 2 = 'C'. 0 comes after 9 on the digit row and on the keypad alike, so both zeros are left to the
// switch.
uint8_t VirtualKeyFromScancode(int32_t sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return uint8_t('A' + (sc - SDL_SCANCODE_A));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return uint8_t('1' + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
    return uint8_t(kVkF1 + (sc - SDL_SCANCODE_F1));
  // F13 does not follow F12 in SDL's numbering, so these keys need a range of their own; adding 12
  // carries on from where the first range ended.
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
    // Both Enter keys give the same virtual key, so the result no longer tells them apart.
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

namespace {

struct KeyPlace {
  int32_t scancode;
  const char* name;
};

// The main keyboard's character keys and the Alt keys, as SDL and XKB
// name their places.
constexpr KeyPlace kPlaces[] = {
    {SDL_SCANCODE_GRAVE, "TLDE"},
    {SDL_SCANCODE_1, "AE01"},
    {SDL_SCANCODE_2, "AE02"},
    {SDL_SCANCODE_3, "AE03"},
    {SDL_SCANCODE_4, "AE04"},
    {SDL_SCANCODE_5, "AE05"},
    {SDL_SCANCODE_6, "AE06"},
    {SDL_SCANCODE_7, "AE07"},
    {SDL_SCANCODE_8, "AE08"},
    {SDL_SCANCODE_9, "AE09"},
    {SDL_SCANCODE_0, "AE10"},
    {SDL_SCANCODE_MINUS, "AE11"},
    {SDL_SCANCODE_EQUALS, "AE12"},
    {SDL_SCANCODE_Q, "AD01"},
    {SDL_SCANCODE_W, "AD02"},
    {SDL_SCANCODE_E, "AD03"},
    {SDL_SCANCODE_R, "AD04"},
    {SDL_SCANCODE_T, "AD05"},
    {SDL_SCANCODE_Y, "AD06"},
    {SDL_SCANCODE_U, "AD07"},
    {SDL_SCANCODE_I, "AD08"},
    {SDL_SCANCODE_O, "AD09"},
    {SDL_SCANCODE_P, "AD10"},
    {SDL_SCANCODE_LEFTBRACKET, "AD11"},
    {SDL_SCANCODE_RIGHTBRACKET, "AD12"},
    {SDL_SCANCODE_A, "AC01"},
    {SDL_SCANCODE_S, "AC02"},
    {SDL_SCANCODE_D, "AC03"},
    {SDL_SCANCODE_F, "AC04"},
    {SDL_SCANCODE_G, "AC05"},
    {SDL_SCANCODE_H, "AC06"},
    {SDL_SCANCODE_J, "AC07"},
    {SDL_SCANCODE_K, "AC08"},
    {SDL_SCANCODE_L, "AC09"},
    {SDL_SCANCODE_SEMICOLON, "AC10"},
    {SDL_SCANCODE_APOSTROPHE, "AC11"},
    {SDL_SCANCODE_BACKSLASH, "BKSL"},
    {SDL_SCANCODE_NONUSBACKSLASH, "LSGT"},
    {SDL_SCANCODE_Z, "AB01"},
    {SDL_SCANCODE_X, "AB02"},
    {SDL_SCANCODE_C, "AB03"},
    {SDL_SCANCODE_V, "AB04"},
    {SDL_SCANCODE_B, "AB05"},
    {SDL_SCANCODE_N, "AB06"},
    {SDL_SCANCODE_M, "AB07"},
    {SDL_SCANCODE_COMMA, "AB08"},
    {SDL_SCANCODE_PERIOD, "AB09"},
    {SDL_SCANCODE_SLASH, "AB10"},
    {SDL_SCANCODE_LALT, "LALT"},
    {SDL_SCANCODE_RALT, "RALT"},
};

// Derived from kPlaces at compile time, so that index i means the same key here, in kPlaces and in
// both keysym spans passed to KeyLayout.
constexpr auto kNames = [] {
  std::array<const char*, std::size(kPlaces)> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = kPlaces[i].name;
  return names;
}();

// KeyLayout's arrays have 512 entries, and its constructor indexes them by scan code without a
// range check.
static_assert(SDL_NUM_SCANCODES <= 512);

constexpr uint32_t kKeySymLevel3Shift = 0xFE03;  // ISO_Level3_Shift
constexpr uint32_t kKeySymModeSwitch = 0xFF7E;
constexpr uint8_t kVkOem8 = 0xDF;  // a key of the layout's own, no US one

// The ASCII character of a keysym (the same value), 0 for any other.
char Ascii(uint32_t keysym) { return keysym >= 0x20 && keysym < 0x7F ? char(keysym) : 0; }

// SDL numbers this row 1 to 9 and then 0, which makes 0 the upper bound.
bool IsDigitRow(int32_t sc) { return sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0; }

// The virtual key that what a key types decides, 0 where it decides none.
uint8_t KeyOfCharacter(char c, int32_t scancode) {
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return uint8_t(c);
  if (c >= '0' && c <= '9') return uint8_t(c);
  // These four come before the digit-row rule, so a digit-row key that types "-" gives kVkOemMinus
  // and not its digit.
  switch (c) {
    case '+':
      return kVkOemPlus;
    case '-':
      return kVkOemMinus;
    case ',':
      return kVkOemComma;
    case '.':
      return kVkOemPeriod;
    default:
      break;
  }
  // Must come before the US punctuation lookup: the French 4 key types an apostrophe, and would
  // otherwise become kVkOem7 instead of '4'.
  if (IsDigitRow(scancode)) return VirtualKeyFromScancode(scancode);
  uint8_t vk = 0;
  bool shift = false;
  // A character that needs Shift on the US layout, such as "#", decides nothing here, because a
  // virtual key alone could not express the Shift.
  if (c && KeyFromChar(char16_t(c), &vk, &shift) && !shift && vk >= kVkOem1 && vk <= kVkOem7)
    return vk;  // a US punctuation key's own character
  return 0;
}

}  // namespace

std::span<const char* const> LayoutKeyNames() { return kNames; }

// Works in two passes: first the keys whose character decides their virtual key, then the
// undecided ones by place. Entries beyond the shorter of keysyms and kPlaces stay unknown, and a
// short shifted span merely skips the "+" rule.
KeyLayout::KeyLayout(std::span<const uint32_t> keysyms, std::span<const uint32_t> shifted) {
  const size_t n = std::min(keysyms.size(), std::size(kPlaces));
  const auto isAlt = [](int32_t sc) { return sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT; };
  std::array<bool, 256> taken{};
  for (size_t i = 0; i < n; ++i) {
    const int32_t sc = kPlaces[i].scancode;
    const uint32_t sym = keysyms[i];
    // An Alt key records just its level-3 flag. Its vk_ stays 0, so KeyToInject falls back to the
    // place's key for an ordinary Alt.
    if (isAlt(sc)) {
      level3_[size_t(sc)] = sym == kKeySymLevel3Shift || sym == kKeySymModeSwitch;
      continue;
    }
    // An unknown keysym leaves vk_ at 0, which later makes Character return -1 and KeyToInject
    // turn to SDL's keycode.
    if (!sym) continue;
    const char c = Ascii(sym);
    char_[size_t(sc)] = c;
    uint8_t vk = KeyOfCharacter(c, sc);
    // "+" on the Shift level: a digit-row key is the plus key with Shift
    // only, another where its first level is ASCII (punctuation: the
    // Japanese ";+"); a letter of another script keeps its place.
    if (i < shifted.size() && Ascii(shifted[i]) == '+') {
      if (IsDigitRow(sc)) {
        shiftedVk_[size_t(sc)] = kVkOemPlus;
        // Marked as taken even though it needs Shift here, so the second pass does not also give
        // kVkOemPlus to an undecided key at the US "=" place.
        taken[kVkOemPlus] = true;
      } else if (c) {
        vk = kVkOemPlus;
      }
    }
    if (vk) {
      vk_[size_t(sc)] = vk;
      taken[vk] = true;
    }
  }
  // The rest keep their place's key where no other key has it.
  for (size_t i = 0; i < n; ++i) {
    const int32_t sc = kPlaces[i].scancode;
    if (!keysyms[i] || vk_[size_t(sc)] || isAlt(sc)) continue;
    const uint8_t place = VirtualKeyFromScancode(sc);
    vk_[size_t(sc)] = taken[place] ? kVkOem8 : place;
  }
}

uint8_t KeyLayout::VirtualKey(int32_t scancode, bool shift) const {
  if (scancode < 0 || size_t(scancode) >= kScancodes) return 0;
  const size_t sc = size_t(scancode);
  // A zero in shiftedVk_ means that Shift changes nothing, so the unshifted key answers.
  return shift && shiftedVk_[sc] ? shiftedVk_[sc] : vk_[sc];
}

int32_t KeyLayout::Character(int32_t scancode) const {
  // The constructor gives a nonzero vk_ to each character key with a known keysym, so a zero here
  // means unknown (-1), as distinct from a known key that types no ASCII character (0).
  if (scancode < 0 || size_t(scancode) >= kScancodes || !vk_[size_t(scancode)]) return -1;
  return char_[size_t(scancode)];
}

bool KeyLayout::IsLevel3Shift(int32_t scancode) const {
  return scancode >= 0 && size_t(scancode) < kScancodes && level3_[size_t(scancode)];
}

// SDL's own mode modifier counts on any layout; a held Alt counts only if the layout marked that
// side as a level-3 shift.
bool IsAltGr(uint16_t modifiers, const KeyLayout& layout) {
  return (modifiers & KMOD_MODE) ||
         ((modifiers & KMOD_LALT) && layout.IsLevel3Shift(SDL_SCANCODE_LALT)) ||
         ((modifiers & KMOD_RALT) && layout.IsLevel3Shift(SDL_SCANCODE_RALT));
}

bool IsShortcut(uint16_t modifiers, const KeyLayout& layout) {
  if (IsAltGr(modifiers, layout)) return false;
  return (modifiers & (KMOD_CTRL | KMOD_ALT)) != 0;
}

uint8_t KeyToInject(int32_t scancode, int32_t keycode, uint16_t modifiers,
                    const KeyLayout& layout) {
  if (layout.IsLevel3Shift(scancode)) return 0;
  uint8_t vk = layout.VirtualKey(scancode, (modifiers & KMOD_SHIFT) != 0);
  // Without layout data, SDL's keycode decides letters and digit-row digits: the key at the US Q
  // place with keycode 'a' becomes 'A'.
  if (!vk) {
    if (keycode >= 'a' && keycode <= 'z')
      vk = uint8_t(keycode - 'a' + 'A');
    else if (keycode >= '0' && keycode <= '9' && IsDigitRow(scancode))
      vk = uint8_t(keycode);
    else
      vk = VirtualKeyFromScancode(scancode);
  }
  if (!vk || IsShortcut(modifiers, layout)) return vk;
  // A key that types a character: only where the layout types what the US
  // layout would at that place does the key go in (its character then
  // comes from the key); else the layout's text goes in alone. With AltGr
  // the text always does, so that Ctrl held with it makes no Ctrl key.
  const char16_t us = CharFromKey(vk, false, false, false);
  // Keys that make no printable character, such as Enter or the arrows, go in as keys even while
  // AltGr is held.
  if (us < 0x20 || us == 0x7F) return vk;
  const int32_t own = layout.Character(scancode);
  // A 0 from Character is kept rather than replaced by the keycode, and can never equal a
  // printable US character. A German "ö" at the US ";" place has kVkOem1, whose ";" differs from
  // 0, so it goes in as text.
  const int32_t typed = own >= 0 ? own : keycode;
  if (IsAltGr(modifiers, layout) || char32_t(us) != char32_t(typed)) return 0;
  return vk;
}

bool TextReplacesKey(uint8_t vk, uint16_t modifiers, std::u16string_view text) {
  const char16_t us =
      CharFromKey(vk, (modifiers & KMOD_SHIFT) != 0, false, (modifiers & KMOD_CAPS) != 0);
  // Keys without a printable character are never replaced. For the others, anything but exactly
  // one matching UTF-16 unit counts as different, including empty text and a surrogate pair.
  return us >= 0x20 && !(text.size() == 1 && text[0] == us);
}

}  // namespace platform::present_detail
