// The desktop's keys in the window layer's terms: an SDL scan code (the
// key's place on the keyboard) to the virtual key the US layout gives that
// place, what the desktop's layout makes of the keys that type characters,
// and the rule that decides whether a key goes in as its virtual key or
// only as the text the layout typed with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform::present_detail {

// The virtual key of a scan code (SDL_Scancode values); 0 for keys with
// none. Modifiers keep their side (left/right shift, control, alt).
[[nodiscard]] uint8_t VirtualKeyFromScancode(int32_t scancode);

// The keys whose meaning the layout decides, by their XKB names ("AE06",
// "RALT"): the character keys of the main keyboard and both Alt keys.
[[nodiscard]] std::span<const char* const> LayoutKeyNames();

// What the desktop's layout puts on those keys in one of its groups, read
// from the first level of each and from the level Shift picks (X keysyms,
// in the order of LayoutKeyNames; 0 where unknown).
// A punctuation key goes in as the virtual key of what it types: the key
// that types "-" is VK_OEM_MINUS and "+" VK_OEM_PLUS (likewise "," and
// "."), as Windows has them on every layout, here on the digit row too;
// one that types a US punctuation character is that character's key; a
// digit-row key is its digit otherwise; the rest keep their US place
// unless another key took its virtual key. A punctuation key that types
// "+" with Shift is the plus key (the Japanese ";+" key, as Windows has
// it), a digit-row key only with Shift, so that Ctrl with its digit stays
// the digit (Swiss German Shift+1); a letter of another script keeps its
// place. An Alt key that the layout uses as its level-3 shift (AltGr)
// only picks characters.
class KeyLayout {
 public:
  KeyLayout() = default;  // nothing known: the keys' US places decide
  explicit KeyLayout(std::span<const uint32_t> keysyms, std::span<const uint32_t> shifted = {});

  // 0 where the layout decides nothing.
  [[nodiscard]] uint8_t VirtualKey(int32_t scancode, bool shift = false) const;
  // The ASCII character the key's first level types, 0 for any other;
  // -1 where the layout decides nothing.
  [[nodiscard]] int32_t Character(int32_t scancode) const;
  [[nodiscard]] bool IsLevel3Shift(int32_t scancode) const;

 private:
  static constexpr size_t kScancodes = 512;  // SDL_NUM_SCANCODES
  std::array<uint8_t, kScancodes> vk_{};
  std::array<uint8_t, kScancodes> shiftedVk_{};  // 0: as without Shift
  std::array<char, kScancodes> char_{};
  std::array<bool, kScancodes> level3_{};
};

// Whether the SDL modifiers (SDL_Keymod) hold an AltGr of the layout.
[[nodiscard]] bool IsAltGr(uint16_t modifiers, const KeyLayout& layout);

// Whether a key pressed with the SDL modifiers is a shortcut: Ctrl, or an
// Alt key that is no AltGr of the layout; never while an AltGr is held,
// Ctrl or not (Windows has AltGr for Ctrl+Alt, so Ctrl+AltGr+Q is no
// Ctrl+Q).
[[nodiscard]] bool IsShortcut(uint16_t modifiers, const KeyLayout& layout);

// The virtual key a layout's key goes in as with the SDL modifiers: the
// layout's own, else letters the layout names (keycode, an SDL_Keycode)
// decide the key, so Ctrl+C is C on any Latin layout; other keys are
// their place's. An AltGr key goes in as none. With a shortcut a key
// always goes in; otherwise a key whose US character differs from the
// layout's (the layout's own where it knows the key: SDL's keycode keeps
// the group SDL read last) goes in as text alone (0), as does one that
// types a character with AltGr.
[[nodiscard]] uint8_t KeyToInject(int32_t scancode, int32_t keycode, uint16_t modifiers,
                                  const KeyLayout& layout);

// Whether the text SDL reports with a key that went in without a shortcut
// is other than the character its virtual key makes with the modifiers'
// Shift and Caps Lock (Shift+7 types "/" on a German keyboard, "&" on the
// US one): the text then goes in alone.
[[nodiscard]] bool TextReplacesKey(uint8_t vk, uint16_t modifiers, std::u16string_view text);

}  // namespace platform::present_detail
