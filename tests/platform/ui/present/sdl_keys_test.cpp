// The keys in the window layer's terms under the layouts people have: the
// layout's "-" and "+" are the minus and plus keys wherever they lie, a
// "+" on the Shift level too, letters follow the layout, digits stay
// digits, and an AltGr key is no Alt, with Ctrl or without. The layouts are
// their keysyms as the X server gives them.
#include "platform/ui/present/sdl_keys.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <string>
#include <vector>

#include "platform/ui/input.h"

namespace sdl_keys_test {

using namespace platform;
using namespace platform::present_detail;
using namespace std::string_literals;

constexpr uint32_t kAltL = 0xFFE9, kAltR = 0xFFEA, kLevel3 = 0xFE03, kModeSwitch = 0xFF7E;
constexpr uint8_t kVkOem8 = 0xDF, kVkOem102 = 0xE2;

// The levels of the character keys in the order of LayoutKeyNames
// (Latin-1 keysyms are their characters, others stand for themselves): the
// first, then the left and right Alt; and the Shift level where a case
// needs it.
KeyLayout Layout(std::u32string keys, uint32_t rightAlt, std::u32string shifted = U"",
                 uint32_t leftAlt = kAltL) {
  std::vector<uint32_t> syms(keys.begin(), keys.end());
  syms.push_back(leftAlt);
  syms.push_back(rightAlt);
  EXPECT_EQ(syms.size(), LayoutKeyNames().size());
  if (!shifted.empty()) {
    EXPECT_EQ(shifted.size() + 2, syms.size());
  }
  const std::vector<uint32_t> shiftSyms(shifted.begin(), shifted.end());
  return KeyLayout(syms, shiftSyms);
}

const KeyLayout& German() {
  static const KeyLayout de = Layout(
      U"\uFE521234567890\u00DF\uFE51qwertzuiop\u00FC+asdfghjkl\u00F6\u00E4#<yxcvbnm,.-", kLevel3);
  return de;
}

const KeyLayout& French() {
  static const KeyLayout fr = Layout(
      U"\u00B2&\u00E9\"'(-\u00E8_\u00E7\u00E0)=azertyuiop\uFE52$qsdfghjklm\u00F9*<wxcvbn,;:!",
      kLevel3);
  return fr;
}

// The US group of `setxkbmap -layout de,us`: its right Alt stays AltGr.
const KeyLayout& UsBesideGerman() {
  static const KeyLayout us = Layout(U"`1234567890-=qwertyuiop[]asdfghjkl;'\\<zxcvbnm,./", kLevel3);
  return us;
}

const KeyLayout& SwissGerman() {
  static const KeyLayout ch = Layout(
      U"\u00A71234567890'\uFE52qwertzuiop\u00FC\uFE57asdfghjkl\u00F6\u00E4$<yxcvbnm,.-", kLevel3,
      U"\u00B0+\"*\u00E7%&/()=?\uFE50QWERTZUIOP\u00E8!ASDFGHJKL\u00E9\u00E0\u00A3>YXCVBNM;:_");
  return ch;
}

struct Key {
  int32_t scancode;
  uint8_t vk;
  bool shift = false;
};

struct LayoutCase {
  const char* name;
  KeyLayout layout;
  std::vector<Key> keys;
  bool altGr;
};

TEST(SdlKeys, PunctuationFollowsTheLayoutLettersAndDigitsTheirKeys) {
  const LayoutCase cases[] = {
      {"us",
       Layout(U"`1234567890-=qwertyuiop[]asdfghjkl;'\\<zxcvbnm,./", kAltR),
       {{SDL_SCANCODE_MINUS, kVkOemMinus},
        {SDL_SCANCODE_EQUALS, kVkOemPlus},
        {SDL_SCANCODE_EQUALS, kVkOemPlus, true},
        {SDL_SCANCODE_SLASH, kVkOem2},
        {SDL_SCANCODE_GRAVE, kVkOem3},
        {SDL_SCANCODE_NONUSBACKSLASH, kVkOem102},
        {SDL_SCANCODE_Q, 'Q'},
        {SDL_SCANCODE_0, '0'}},
       false},
      {"de",
       German(),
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
       French(),
       {{SDL_SCANCODE_6, kVkOemMinus},      // "-" on the digit row
        {SDL_SCANCODE_EQUALS, kVkOemPlus},  // "=", "+" with Shift
        {SDL_SCANCODE_MINUS, kVkOem8},      // ")"
        {SDL_SCANCODE_1, '1'},              // "&"
        {SDL_SCANCODE_4, '4'},              // "'", a US punctuation character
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
      {"ch (Shift+1 types \"+\")",
       SwissGerman(),
       {{SDL_SCANCODE_1, '1'},
        {SDL_SCANCODE_1, kVkOemPlus, true},
        {SDL_SCANCODE_EQUALS, kVkOem8},  // a dead accent: the plus key is taken
        {SDL_SCANCODE_SLASH, kVkOemMinus},
        {SDL_SCANCODE_Y, 'Z'}},
       true},
      {"jp (Shift+; types \"+\")",
       Layout(U"\uFF2A1234567890-^qwertyuiop@[asdfghjkl;:]<zxcvbnm,./", kAltR,
              U"\u0000!\"#$%&'()~=~QWERTYUIOP`{ASDFGHJKL+*}>ZXCVBNM<>?"s),
       {{SDL_SCANCODE_SEMICOLON, kVkOemPlus},
        {SDL_SCANCODE_SEMICOLON, kVkOemPlus, true},
        {SDL_SCANCODE_EQUALS, kVkOem8},  // "^"
        {SDL_SCANCODE_MINUS, kVkOemMinus},
        {SDL_SCANCODE_8, '8'}},
       false},
      {"hu (\"0\" left of 1, Shift+3 types \"+\")",
       Layout(
           U"0123456789\u00F6\u00FC\u00F3qwertzuiop\u01F5\u00FAasdfghjkl\u00E9\u00E1\u01FB\u00EDyxc"
           U"vbnm,.-",
           kLevel3,
           U"\u00A7'\"+!%/"
           U"=()\u00D6\u00DC\u00D3QWERTZUIOP\u01D5\u00DAASDFGHJKL\u00C9\u00C1\u01DB\u00CDYXCVBNM?:"
           U"_"),
       {{SDL_SCANCODE_GRAVE, '0'},
        {SDL_SCANCODE_0, '0'},  // "ö"
        {SDL_SCANCODE_3, '3'},
        {SDL_SCANCODE_3, kVkOemPlus, true}},
       true},
      {"kz (\",\" and \".\" on the digit row)",
       Layout(
           U"(\"\u04D9\u06A6\u04A3\u0493,.\u04AF\u04B1\u049B\u04E9\u04BB\u06CA\u06C3\u06D5\u06CB"
           U"\u06C5\u06CE\u06C7\u06DB\u06DD\u06DA\u06C8\u06DF\u06C6\u06D9\u06D7\u06C1\u06D0\u06D2"
           U"\u06CF\u06CC\u06C4\u06D6\u06DC\\<"
           U"\u06D1\u06DE\u06D3\u06CD\u06C9\u06D4\u06D8\u06C2\u06C0"
           U"\u06B0",
           kAltR),
       {{SDL_SCANCODE_6, kVkOemComma},
        {SDL_SCANCODE_7, kVkOemPeriod},
        {SDL_SCANCODE_1, '1'},  // "\""
        {SDL_SCANCODE_Q, 'Q'}},
       false},
      {"la (a letter of its own script types \"+\" with Shift)",
       Layout(U"\u200D\u0EA2\u0E9F\u0EC2\u0E96\u0EB8\u0EB9\u0E84\u0E95\u0E88\u0E82\u0E8A\u0ECD"
              U"\u0EBB\u0EC4\u0EB3\u0E9E\u0EB0\u0EB4\u0EB5\u0EA3\u0E99\u0E8D\u0E9A\u0EA5\u0EB1"
              U"\u0EAB\u0E81\u0E94\u0EC0\u0EC9\u0EC8\u0EB2\u0EAA\u0EA7\u0E87\u0EDC<\u0E9C\u0E9B"
              U"\u0EC1\u0EAD\u0EB6\u0EB7\u0E97\u0EA1\u0EC3\u0E9D",
              kAltR,
              U"\u0000\u0ED1\u0ED2\u0ED3\u0ED4\u0ECC\u0EBC\u0ED5\u0ED6\u0ED7\u0ED8\u0ED9\u0000"
              U"\u0000\u0ED0\u0000_+\u0000\u0000\u0EAE\u0000\u0EBD-}\u0000;.,:\u0ECA\u0ECB!?%="
              U"\u0EDD>\u20AD(\u0EAF\u0000\u0000\u0000\u0EC6`$)"s),
       {{SDL_SCANCODE_T, 'T'}, {SDL_SCANCODE_T, 'T', true}, {SDL_SCANCODE_EQUALS, kVkOemPlus}},
       false},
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
      {"a keyboard without the key left of Z",
       Layout(U"`1234567890-=qwertyuiop[]asdfghjkl;'\\\u0000zxcvbnm,./"s, kAltR),
       {{SDL_SCANCODE_NONUSBACKSLASH, 0}},
       false},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Key& k : c.keys) {
      SCOPED_TRACE("scan code " + std::to_string(k.scancode) + (k.shift ? " with Shift" : ""));
      EXPECT_EQ(int(c.layout.VirtualKey(k.scancode, k.shift)), int(k.vk));
      const uint16_t mods = KMOD_LCTRL | (k.shift ? KMOD_LSHIFT : 0);
      if (k.vk) {
        EXPECT_EQ(int(KeyToInject(k.scancode, 0, mods, c.layout)), int(k.vk)) << "with Ctrl";
      }
    }
    EXPECT_FALSE(c.layout.IsLevel3Shift(SDL_SCANCODE_LALT));
    EXPECT_EQ(c.layout.IsLevel3Shift(SDL_SCANCODE_RALT), c.altGr);
    // The right Alt: with AltGr no shortcut and no key of its own, and
    // Ctrl with AltGr and a letter makes no Ctrl key: the letter's text
    // (if any) goes in alone.
    EXPECT_EQ(IsShortcut(KMOD_RALT, c.layout), !c.altGr);
    EXPECT_EQ(KeyToInject(SDL_SCANCODE_RALT, SDLK_RALT, 0, c.layout) == 0, c.altGr);
    EXPECT_TRUE(IsShortcut(KMOD_LALT, c.layout));
    EXPECT_EQ(IsShortcut(KMOD_RALT | KMOD_LCTRL, c.layout), !c.altGr);
    EXPECT_EQ(KeyToInject(SDL_SCANCODE_E, 'e', KMOD_RALT | KMOD_LCTRL, c.layout) == 0, c.altGr);
  }
}

// AltGr is whichever Alt the layout makes its level-3 shift, or Mode_switch:
// it picks characters, with Ctrl or without, and leaves the keys that type
// none (Delete, the arrows) their own.
TEST(SdlKeys, AltGrPicksCharactersAndMakesNoShortcut) {
  const std::u32string de =
      U"\uFE521234567890\u00DF\uFE51qwertzuiop\u00FC+asdfghjkl\u00F6\u00E4#<yxcvbnm,.-";
  const KeyLayout modeSwitch = Layout(de, kModeSwitch);
  EXPECT_TRUE(modeSwitch.IsLevel3Shift(SDL_SCANCODE_RALT));
  EXPECT_FALSE(IsShortcut(KMOD_RALT | KMOD_RCTRL, modeSwitch));
  const KeyLayout leftAltGr = Layout(de, kAltR, U"", kLevel3);
  EXPECT_FALSE(IsShortcut(KMOD_LALT, leftAltGr));
  EXPECT_TRUE(IsShortcut(KMOD_RALT, leftAltGr));
  EXPECT_EQ(KeyToInject(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, leftAltGr), 0);
  const KeyLayout unknown;
  EXPECT_FALSE(IsShortcut(KMOD_LCTRL | KMOD_MODE, unknown));
  EXPECT_TRUE(IsShortcut(KMOD_RALT, unknown));
  EXPECT_EQ(KeyToInject(SDL_SCANCODE_RALT, SDLK_RALT, 0, unknown), kVkRMenu);

  struct Case {
    int32_t scancode, keycode;
    uint16_t mods;
    uint8_t vk;
  };
  const Case cases[] = {
      {SDL_SCANCODE_Q, 'q', KMOD_RALT, 0},  // "@"
      {SDL_SCANCODE_Q, 'q', KMOD_RALT | KMOD_LCTRL, 0},
      {SDL_SCANCODE_7, '7', KMOD_RALT | KMOD_LCTRL | KMOD_LSHIFT, 0},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_RALT, kVkDelete},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_RALT | KMOD_LCTRL, kVkLeft},
      {SDL_SCANCODE_Q, 'q', KMOD_LALT | KMOD_LCTRL, 'Q'},  // the left Alt is Alt
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("scan code " + std::to_string(c.scancode) + " modifiers " +
                 std::to_string(c.mods));
    EXPECT_EQ(int(KeyToInject(c.scancode, c.keycode, c.mods, German())), int(c.vk));
  }
}

// Without Ctrl or Alt a key goes in only where the layout types what the US
// layout would at its place: the layout's own first level where it knows
// the key (SDL's keycode may come from another group), SDL's keycode
// where it does not. Keys that type no character always go in.
TEST(SdlKeys, WithoutAShortcutAKeyGoesInOnlyWhereItTypesItsUsCharacter) {
  const KeyLayout unknown;
  struct Case {
    const char* name;
    const KeyLayout& layout;
    int32_t scancode, keycode;
    uint16_t mods;
    uint8_t vk;
  };
  const Case cases[] = {
      {"unknown: / with Ctrl", unknown, SDL_SCANCODE_SLASH, '-', KMOD_LCTRL, kVkOem2},
      {"unknown: letters the keycode names", unknown, SDL_SCANCODE_Y, 'z', KMOD_LCTRL, 'Z'},
      {"unknown: digits the keycode names", unknown, SDL_SCANCODE_2, '7', KMOD_LCTRL, '7'},
      {"unknown: another character", unknown, SDL_SCANCODE_SLASH, '-', 0, 0},
      {"unknown: its own character", unknown, SDL_SCANCODE_SLASH, '/', 0, kVkOem2},
      {"unknown: Delete", unknown, SDL_SCANCODE_DELETE, SDLK_DELETE, 0, kVkDelete},
      {"fr: & on the 1 key", French(), SDL_SCANCODE_1, '&', 0, 0},
      {"fr: Ctrl with the 1 key", French(), SDL_SCANCODE_1, '&', KMOD_LCTRL, '1'},
      {"de: z on the Y key", German(), SDL_SCANCODE_Y, 'z', 0, 'Z'},
      {"de,us in us: / though SDL says -", UsBesideGerman(), SDL_SCANCODE_SLASH, '-', 0, kVkOem2},
      {"de,us in us: y though SDL says z", UsBesideGerman(), SDL_SCANCODE_Y, 'z', 0, 'Y'},
      {"de,us in us: Ctrl with the - key", UsBesideGerman(), SDL_SCANCODE_MINUS, 0xDF, KMOD_LCTRL,
       kVkOemMinus},
      {"ch: Shift+1 types +", SwissGerman(), SDL_SCANCODE_1, '1', KMOD_LSHIFT, 0},
      {"ch: Ctrl+Shift+1", SwissGerman(), SDL_SCANCODE_1, '1', KMOD_LCTRL | KMOD_LSHIFT,
       kVkOemPlus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(int(KeyToInject(c.scancode, c.keycode, c.mods, c.layout)), int(c.vk));
  }
}

// The text SDL reports with a key goes in alone where the key's virtual key
// would make another character with the same Shift and Caps Lock.
TEST(SdlKeys, TheTextGoesInAloneWhereTheKeyWouldMakeAnother) {
  struct Case {
    uint8_t vk;
    uint16_t mods;
    std::u16string text;
    bool alone;
  };
  const Case cases[] = {
      {'7', KMOD_LSHIFT, u"/", true},  // de Shift+7
      {'7', KMOD_LSHIFT, u"&", false},
      {'7', 0, u"7", false},
      {'A', 0, u"A", true},
      {'A', KMOD_CAPS, u"A", false},
      {'A', KMOD_CAPS | KMOD_RSHIFT, u"a", false},
      {'E', 0, u"e\u0301", true},
      {kVkReturn, 0, u"\r", false},
      {kVkReturn, 0, u"\u00B4", false},  // a key with no character keeps its key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.vk) + " modifiers " + std::to_string(c.mods));
    EXPECT_EQ(TextReplacesKey(c.vk, c.mods, c.text), c.alone);
  }
}

}  // namespace sdl_keys_test
