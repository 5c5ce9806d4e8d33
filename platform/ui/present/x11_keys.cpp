/*
 * Maps an X keysym two independent ways: to a virtual key code and to the character it types. Both
 * work from the symbol's number alone, by ranges first and then by a table or a switch, and hold
 * no state. Zero means no answer in either, so a caller can ask both about one symbol.
 */
#include "platform/ui/present/x11_keys.h"

#include "platform/ui/input.h"

namespace platform::x11 {

namespace {

struct KeyRow {
  uint32_t keysym;
  uint8_t vk;
};

// Keys that type no character, and keypad keys (their own virtual keys).
constexpr KeyRow kKeyTable[] = {
    {0xFF08, kVkBack},    {0xFF09, kVkTab},      {0xFE20, kVkTab},  // ISO_Left_Tab
    {0xFF0D, kVkReturn},  {0xFF13, kVkPause},    {0xFF14, kVkScroll},   {0xFF1B, kVkEscape},
    {0xFFFF, kVkDelete},  {0xFF50, kVkHome},     {0xFF51, kVkLeft},     {0xFF52, kVkUp},
    {0xFF53, kVkRight},   {0xFF54, kVkDown},     {0xFF55, kVkPrior},    {0xFF56, kVkNext},
    {0xFF57, kVkEnd},     {0xFF63, kVkInsert},   {0xFF67, 0x5D},  // Menu: VK_APPS
    {0xFF61, 0x2C},                                               // Print: VK_SNAPSHOT
    {0xFF7F, kVkNumLock}, {0xFF8D, kVkReturn},                    // KP_Enter
    {0xFF95, kVkHome},    {0xFF96, kVkLeft},     {0xFF97, kVkUp},       {0xFF98, kVkRight},
    {0xFF99, kVkDown},    {0xFF9A, kVkPrior},    {0xFF9B, kVkNext},     {0xFF9C, kVkEnd},
    {0xFF9D, 0x0C},  // KP_Begin: VK_CLEAR
    {0xFF9E, kVkInsert},  {0xFF9F, kVkDelete},   {0xFFAA, kVkMultiply}, {0xFFAB, kVkAdd},
    {0xFFAC, 0x6C},       {0xFFAD, kVkSubtract}, {0xFFAE, kVkDecimal},  {0xFFAF, kVkDivide},
    {0xFFE1, kVkLShift},  {0xFFE2, kVkRShift},   {0xFFE3, kVkLControl}, {0xFFE4, kVkRControl},
    {0xFFE5, kVkCapital}, {0xFFE7, kVkLMenu},    {0xFFE8, kVkRMenu},  // Meta
    {0xFFE9, kVkLMenu},   {0xFFEA, kVkRMenu},    {0xFE03, kVkRMenu},  // AltGr
    {0xFFEB, kVkLWin},    {0xFFEC, 0x5C},                             // Super_R: VK_RWIN
};

}  // namespace

// Stops just short of 0xFFBE, which is F1.
bool IsKeypadKeysym(uint32_t keysym) { return keysym >= 0xFF80 && keysym <= 0xFFBD; }

uint8_t VirtualKeyFromKeysym(uint32_t keysym) {
  // Letters share one virtual key in both cases, the capital's code: 'a' (0x61) gives 0x41.
  if (keysym >= 'a' && keysym <= 'z') return uint8_t(keysym - 'a' + 'A');
  if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9')) return uint8_t(keysym);
  if (keysym >= 0xFFB0 && keysym <= 0xFFB9) return uint8_t(kVkNumpad0 + (keysym - 0xFFB0));
  if (keysym >= 0xFFBE && keysym <= 0xFFD5) return uint8_t(kVkF1 + (keysym - 0xFFBE));  // F1..F24
  // The table's symbols all lie above the printable ASCII range, so searching it first takes
  // nothing from the punctuation lookup below.
  for (const KeyRow& row : kKeyTable)
    if (row.keysym == keysym) return row.vk;
  // Punctuation by where the US layout has it.
  if (keysym >= 0x20 && keysym < 0x7F) {
    uint8_t vk = 0;
    // Filled in by KeyFromChar but not passed on: the result names the key alone, not the Shift
    // state.
    bool shift = false;
    if (KeyFromChar(char16_t(keysym), &vk, &shift)) return vk;
  }
  return 0;
}

char32_t CharacterFromKeysym(uint32_t keysym) {
  // Latin-1 symbols have the numbers of their characters; the gap from 0x7F to 0x9F holds control
  // codes, which type nothing.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
    return char32_t(keysym);
  // Symbols made from a Unicode code point.
  if ((keysym & 0xFF000000u) == 0x01000000u) {
    // 0x010020AC gives U+20AC; control codes below 0x20, surrogates and values past the last code
    // point give 0.
    const char32_t c = keysym & 0x00FFFFFFu;
    return c >= 0x20 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) ? c : 0;
  }
  // Keypad keys that type.
  if (keysym >= 0xFFB0 && keysym <= 0xFFB9) return char32_t('0' + (keysym - 0xFFB0));
  switch (keysym) {
    case 0xFF80:
      return U' ';
    case 0xFFAA:
      return U'*';
    case 0xFFAB:
      return U'+';
    case 0xFFAD:
      return U'-';
    case 0xFFAE:
      return U'.';
    case 0xFFAF:
      return U'/';
    case 0x20AC:
      return U'\u20AC';  // EuroSign
    default:
      return 0;
  }
}

}  // namespace platform::x11
