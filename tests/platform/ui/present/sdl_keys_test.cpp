// The keys in the window layer's terms under the layouts people have: the
// layout's "-" and "+" are the minus and plus keys wherever they lie,
// letters follow the layout, digits stay digits, and an AltGr key is no
// Alt. The layouts are their keysyms as the X server gives them.
#include "platform/ui/present/sdl_keys.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/input.h"

namespace sdl_keys_test {

using namespace platform;
using namespace platform::present_detail;

constexpr uint32_t kAltL = 0xFFE9, kAltR = 0xFFEA, kLevel3 = 0xFE03;
constexpr uint8_t kVkOem8 = 0xDF, kVkOem102 = 0xE2;

// The first levels of the character keys in the order of LayoutKeyNames
// (Latin-1 keysyms are their characters, dead keys their own values), then
// the left and right Alt.
KeyLayout Layout(std::u32string keys, uint32_t rightAlt) {
  std::vector<uint32_t> syms(keys.begin(), keys.end());
  syms.push_back(kAltL);
  syms.push_back(rightAlt);
  EXPECT_EQ(syms.size(), LayoutKeyNames().size());
  return KeyLayout(syms);
}

struct LayoutCase {
  const char* name;
  KeyLayout layout;
  std::vector<std::pair<int32_t, uint8_t>> keys;  // scan code, virtual key
  bool altGr;
};

TEST(SdlKeys, PunctuationFollowsTheLayoutLettersAndDigitsTheirKeys) {
  const LayoutCase cases[] = {
      {"us",
       Layout(U"`1234567890-=qwertyuiop[]asdfghjkl;'\\<zxcvbnm,./", kAltR),
       {{SDL_SCANCODE_MINUS, kVkOemMinus},
        {SDL_SCANCODE_EQUALS, kVkOemPlus},
        {SDL_SCANCODE_SLASH, kVkOem2},
        {SDL_SCANCODE_GRAVE, kVkOem3},
        {SDL_SCANCODE_NONUSBACKSLASH, kVkOem102},
        {SDL_SCANCODE_Q, 'Q'},
        {SDL_SCANCODE_0, '0'}},
       false},
      {"de",
       Layout(U"\uFE521234567890\u00DF\uFE51qwertzuiop\u00FC+asdfghjkl\u00F6\u00E4#<yxcvbnm,.-",
              kLevel3),
       {{SDL_SCANCODE_SLASH, kVkOemMinus},        // "-"
        {SDL_SCANCODE_RIGHTBRACKET, kVkOemPlus},  // "+"
        {SDL_SCANCODE_MINUS, kVkOem8},            // "ß": the minus key is taken
        {SDL_SCANCODE_EQUALS, kVkOem8},           // a dead accent: so is the plus key
        {SDL_SCANCODE_LEFTBRACKET, kVkOem4},      // "ü" keeps its place
        {SDL_SCANCODE_COMMA, kVkOemComma},
        {SDL_SCANCODE_Y, 'Z'},
        {SDL_SCANCODE_Z, 'Y'},
        {SDL_SCANCODE_7, '7'}},
       true},
      {"fr",
       Layout(
           U"\u00B2&\u00E9\"'(-\u00E8_\u00E7\u00E0)=azertyuiop\uFE52$qsdfghjklm\u00F9*<wxcvbn,;:!",
           kLevel3),
       {{SDL_SCANCODE_6, kVkOemMinus},      // "-" on the digit row
        {SDL_SCANCODE_EQUALS, kVkOemPlus},  // "=", "+" with Shift
        {SDL_SCANCODE_MINUS, kVkOem8},      // ")"
        {SDL_SCANCODE_1, '1'},              // "&"
        {SDL_SCANCODE_8, '8'},              // "_"
        {SDL_SCANCODE_0, '0'},              // "à"
        {SDL_SCANCODE_Q, 'A'},
        {SDL_SCANCODE_A, 'Q'},
        {SDL_SCANCODE_SEMICOLON, 'M'},
        {SDL_SCANCODE_M, kVkOemComma},        // ","
        {SDL_SCANCODE_COMMA, kVkOem1},        // ";"
        {SDL_SCANCODE_PERIOD, kVkOemPeriod},  // ":" keeps its place
        {SDL_SCANCODE_Z, 'W'}},
       true},
      {"ru (letters the layout does not name keep their places)",
       Layout(U"\u06A31234567890-=\u06CA\u06C3\u06D5\u06CB\u06C5\u06CE\u06C7\u06DB\u06DD\u06DA"
              U"\u06C8\u06DF\u06C6\u06D9\u06D7\u06C1\u06D0\u06D2\u06CF\u06CC\u06C4\u06D6\u06DC"
              U"\\/\u06D1\u06DE\u06D3\u06CD\u06C9\u06D4\u06D8\u06C2\u06C0.",
              kAltR),
       {{SDL_SCANCODE_C, 'C'},
        {SDL_SCANCODE_SLASH, kVkOemPeriod},  // "."
        {SDL_SCANCODE_PERIOD, kVkOem8},
        {SDL_SCANCODE_NONUSBACKSLASH, kVkOem2}},  // "/"
       false},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [scancode, vk] : c.keys) {
      SCOPED_TRACE("scan code " + std::to_string(scancode));
      EXPECT_EQ(int(c.layout.VirtualKey(scancode)), int(vk));
      EXPECT_EQ(int(KeyToInject(scancode, 0, true, c.layout)), int(vk)) << "with Ctrl";
    }
    EXPECT_FALSE(c.layout.IsLevel3Shift(SDL_SCANCODE_LALT));
    EXPECT_EQ(c.layout.IsLevel3Shift(SDL_SCANCODE_RALT), c.altGr);
    // The right Alt: with AltGr no shortcut and no key of its own.
    EXPECT_EQ(IsShortcut(KMOD_RALT, c.layout), !c.altGr);
    EXPECT_EQ(KeyToInject(SDL_SCANCODE_RALT, SDLK_RALT, false, c.layout) == 0, c.altGr);
    EXPECT_TRUE(IsShortcut(KMOD_LALT, c.layout));
    EXPECT_TRUE(IsShortcut(KMOD_RALT | KMOD_LCTRL, c.layout));
  }
}

// Where nothing is known of the layout, a key is its US place's, and a key
// typed without Ctrl or Alt goes in only where the US layout types what the
// layout does.
TEST(SdlKeys, WithoutALayoutTheUsPlacesDecide) {
  const KeyLayout unknown;
  EXPECT_EQ(KeyToInject(SDL_SCANCODE_SLASH, '-', true, unknown), kVkOem2);
  EXPECT_EQ(KeyToInject(SDL_SCANCODE_Y, 'z', true, unknown), 'Z');
  EXPECT_EQ(KeyToInject(SDL_SCANCODE_SLASH, '-', false, unknown), 0) << "its text goes in alone";
  EXPECT_EQ(KeyToInject(SDL_SCANCODE_SLASH, '/', false, unknown), kVkOem2);
  EXPECT_EQ(KeyToInject(SDL_SCANCODE_RALT, SDLK_RALT, false, unknown), kVkRMenu);
  EXPECT_TRUE(IsShortcut(KMOD_RALT, unknown));
  EXPECT_FALSE(IsShortcut(KMOD_LCTRL | KMOD_MODE, unknown));
}

}  // namespace sdl_keys_test
