/*
 * Turns shortcut text into a key code with modifier flags, and a key command back into menu text.
 * One static KeyTable, built on first use, holds the key names and, indexed by code, the virtual
 * keys and display texts; CKeyStrTable is filled from its names. Parse splits the text at its last
 * '+', passing the left part to ParseModifierList and the right part to LookupKeyName, and both
 * end in LookUp. Format goes the other way, joining the code's display text with a pattern chosen
 * by the modifiers. Code 0 means no key, whether the text was empty, unknown or a name such as
 * "none".
 */
#include "ormund/windows/keys/CKeyCommand.h"

#include <array>
#include <string>

#include "ormund/core/CStringTable.h"
#include "ormund/windows/keys/CKeyNameTables.h"
#include "ormund/windows/messages/CKeyboardMessage.h"

namespace Ormund {

namespace {

// Keys with one or two names of their own, in table order.
struct SingleKey {
  // Indexes KeyTable::info without a check, so it must not exceed kLastKeyCode. It must also stay
  // out of the ranges the KeyTable constructor fills by loop, such as 10 to 35 for letters and 150
  // to 159 for pad digits, or the later entry replaces the earlier one.
  uint32_t code;
  const char* names[2];
  uint32_t virtualKey;
  const char* display;
};
// Names and menu texts can differ: "backspace" is code 2 and shows "Delete" by default, while
// "delete" is code 131 and shows "Del". Codes 4 and 167 share virtual key 0x0D, so the virtual key
// alone does not tell Enter from the pad's Enter.
const SingleKey kSingleKeys[] = {
    {1, {" ", "space"}, 0x20, "$$$/Ormund/KeyCommand/Space=Space"},
    {2, {"backspace", nullptr}, 0x08, "$$$/Ormund/KeyCommand/Backspace=Delete"},
    {3, {"tab", nullptr}, 0x09, "$$$/Ormund/KeyCommand/Tab=Tab"},
    {4, {"enter", "return"}, 0x0D, "$$$/Ormund/KeyCommand/Enter=Enter"},
    {99, {"escape", nullptr}, 0x1B, "$$$/Ormund/KeyCommand/Escape=Esc"},
    {112, {"f13", "printscreen"}, 0x2C, "$$$/Ormund/KeyCommand/PrintScreen=Print Screen"},
    {113, {"f14", "scrolllock"}, 0x91, "$$$/Ormund/KeyCommand/ScrollLock=Scroll Lock"},
    {114, {"f15", "pause"}, 0x13, "$$$/Ormund/KeyCommand/Pause=Pause"},
    {130, {"insert", "help"}, 0x2D, "$$$/Ormund/KeyCommand/Insert=Insert"},
    {131, {"delete", nullptr}, 0x2E, "$$$/Ormund/KeyCommand/Delete=Del"},
    {132, {"home", nullptr}, 0x24, "$$$/Ormund/KeyCommand/Home=Home"},
    {133, {"end", nullptr}, 0x23, "$$$/Ormund/KeyCommand/End=End"},
    {134, {"pageup", nullptr}, 0x21, "$$$/Ormund/KeyCommand/PageUp=Page Up"},
    {135, {"pagedown", nullptr}, 0x22, "$$$/Ormund/KeyCommand/PageDown=Page Down"},
    {140, {"left", nullptr}, 0x25, "$$$/Ormund/KeyCommand/Left=Left Arrow"},
    {141, {"right", nullptr}, 0x27, "$$$/Ormund/KeyCommand/Right=Right Arrow"},
    {142, {"up", nullptr}, 0x26, "$$$/Ormund/KeyCommand/Up=Up Arrow"},
    {143, {"down", nullptr}, 0x28, "$$$/Ormund/KeyCommand/Down=Down Arrow"},
    {160, {"paddecimal", nullptr}, 0x6E, "."},
    {161, {"padplus", nullptr}, 0x6B, "+"},
    {162, {"padminus", nullptr}, 0x6D, "-"},
    {163, {"padmultiply", nullptr}, 0x6A, "*"},
    {164, {"paddivide", nullptr}, 0x6F, "/"},
    {165, {"padequal", nullptr}, kNoVirtualKey, "="},
    {166, {"padnumlock", "padclear"}, 0x90, "$$$/Ormund/KeyCommand/NumLock=Num Lock"},
    {167, {"padenter", nullptr}, 0x0D, "$$$/Ormund/KeyCommand/PadEnter=Num Enter"},
};

// The defaults serve code 0 and the gaps between ranges, such as 5 to 9: no virtual key and no
// text, which makes Format fail for them.
struct KeyInfo {
  uint32_t virtualKey = kNoVirtualKey;
  const char* display = nullptr;
};

// Each code's names, virtual key and menu text, in table order.
struct KeyTable {
  std::array<KeyInfo, kLastKeyCode + 1> info;
  // (name, code) in the order names are added.
  std::array<std::pair<std::string, uint32_t>, 256> names;
  // The constructor adds 159 names to the 256 slots. Name does not check the bound, so a much
  // longer key list needs a larger array.
  size_t nameCount = 0;

  void Name(const std::string& name, uint32_t code) { names[nameCount++] = {name, code}; }
  void Key(uint32_t code, uint32_t vk, const char* display) { info[code] = {vk, display}; }
  // Signs first, then their word names; each sign shows itself.
  void Signs(uint32_t first, uint32_t count, const char* const* signs, const char* const* words,
             const uint32_t* keys) {
    for (uint32_t i = 0; i < count; ++i) Name(signs[i], first + i);
    // Each sign gets two names for one code: '!' and "exclamation" both give 50, with virtual key
    // 0x31 and '!' as its text. The three arrays run in parallel and need at least count entries.
    for (uint32_t i = 0; i < count; ++i) {
      Name(words[i], first + i);
      Key(first + i, keys[i], signs[i]);
    }
  }

  KeyTable() {
    for (const char* n : {"nil", "nul", "null", "none"}) Name(n, 0);
    for (const SingleKey& k : kSingleKeys) {
      for (const char* n : k.names)
        if (n) Name(n, k.code);
      Key(k.code, k.virtualKey, k.display);
    }
    static const char* const kLetters[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                             "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                             "S", "T", "U", "V", "W", "X", "Y", "Z"};
    for (uint32_t i = 0; i < 26; ++i) {
      Name(std::string(1, char('a' + i)), 10 + i);
      Key(10 + i, 0x41 + i, kLetters[i]);
    }
    static const char* const kDigits[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    for (uint32_t i = 0; i < 10; ++i) {
      Name(kDigits[i], 40 + i);
      // The digits follow the keyboard row, so '0' comes last: '1' is code 40 with key 0x31, and
      // '0' is code 49 with key 0x30.
      Key(40 + i, i < 9 ? 0x31 + i : 0x30, kDigits[i]);
    }
    static const char* const kShiftedDigits[10] = {"!", "@", "#", "$", "%",
                                                   "^", "&", "*", "(", ")"};
    static const char* const kShiftedDigitNames[10] = {
        "exclamation", "at",        "number",   "dollar",          "percent",
        "circumflex",  "ampersand", "asterisk", "leftparenthesis", "rightparenthesis"};
    static const uint32_t kDigitKeys[10] = {0x31, 0x32, 0x33, 0x34, 0x35,
                                            0x36, 0x37, 0x38, 0x39, 0x30};
    Signs(50, 10, kShiftedDigits, kShiftedDigitNames, kDigitKeys);
    static const uint32_t kPunctuationKeys[11] = {0xC0, 0xBD, 0xBB, 0xDB, 0xDD, 0xDC,
                                                  0xBA, 0xDE, 0xBC, 0xBE, 0xBF};
    static const char* const kPunctuation[11] = {"`", "-", "=", "[", "]", "\\",
                                                 ";", "'", ",", ".", "/"};
    static const char* const kPunctuationNames[11] = {
        "accent",    "minus",      "equal", "leftbracket", "rightbracket", "backslash",
        "semicolon", "apostrophe", "comma", "period",      "slash"};
    static const char* const kShifted[11] = {"~", "_",  "+", "{", "}", "|",
                                             ":", "\"", "<", ">", "?"};
    static const char* const kShiftedNames[11] = {
        "tilde", "underscore", "plus",     "leftbrace",   "rightbrace", "verticalbar",
        "colon", "quotation",  "lessthan", "greaterthan", "question"};
    Signs(60, 11, kPunctuation, kPunctuationNames, kPunctuationKeys);
    // Shifted signs have codes of their own but reuse the virtual keys of the unshifted ones: '`'
    // is 60 and '~' is 80, both on 0xC0. The code adds no shift flag by itself.
    Signs(80, 11, kShifted, kShiftedNames, kPunctuationKeys);
    static const char* const kFunctionTexts[12] = {
        "$$$/Ormund/KeyCommand/F1=F1",   "$$$/Ormund/KeyCommand/F2=F2",
        "$$$/Ormund/KeyCommand/F3=F3",   "$$$/Ormund/KeyCommand/F4=F4",
        "$$$/Ormund/KeyCommand/F5=F5",   "$$$/Ormund/KeyCommand/F6=F6",
        "$$$/Ormund/KeyCommand/F7=F7",   "$$$/Ormund/KeyCommand/F8=F8",
        "$$$/Ormund/KeyCommand/F9=F9",   "$$$/Ormund/KeyCommand/F10=F10",
        "$$$/Ormund/KeyCommand/F11=F11", "$$$/Ormund/KeyCommand/F12=F12"};
    for (uint32_t i = 0; i < 12; ++i) {
      Name("f" + std::to_string(i + 1), 100 + i);
      Key(100 + i, 0x70 + i, kFunctionTexts[i]);
    }
    for (uint32_t i = 0; i < 10; ++i) {
      // Index 9 wraps to digit 0: i = 0 gives "pad1", code 150 and key 0x61, while i = 9 gives
      // "pad0", code 159 and key 0x60. kDigits has the same order, so its entry i fits.
      const uint32_t digit = i < 9 ? i + 1 : 0;
      Name("pad" + std::to_string(digit), 150 + i);
      Key(150 + i, 0x60 + digit, kDigits[i]);
    }
  }
};

const KeyTable& Keys() {
  static const KeyTable table;
  return table;
}

// Works on a copy, because localising and lower-casing change the string. The stored names are
// lower case, so "F5" is found only after ToLower. A result of 0 can mean a missing table, an
// empty text, an unknown name or a name for none; callers cannot tell these apart.
uint32_t LookUp(const CNameHashTable<uint32_t>* table, const CString& text) {
  CString name(text);
  name.Localize();
  if (name.IsEmpty() || !table) return 0;
  name.ToLower();
  uint32_t value = 0;
  return table->Find(name.GetUTF8View(), value) ? value : 0;
}

}  // namespace

CKeyStrTable::CKeyStrTable() : CNameHashTable<uint32_t>(kKeyNameBuckets) {
  const KeyTable& keys = Keys();
  for (size_t i = 0; i < keys.nameCount; ++i)
    Insert(std::string_view(keys.names[i].first), keys.names[i].second, false);
}

CModStrTable::CModStrTable() : CNameHashTable<uint32_t>(kKeyNameBuckets) {
  for (const char* n : {"nil", "nul", "null", "none"}) Insert(n, 0u, false);
  // Command names give the control flag, so "Cmd+S" and "Ctrl+S" parse to equal commands.
  // SameModifiers compares control but not command, so kModCommand here would be ignored by it.
  for (const char* n : {"command", "cmd", "cmnd", "oscmnd"}) Insert(n, kModControl, false);
  for (const char* n : {"option", "opt", "alternate", "alt"}) Insert(n, kModOption, false);
  for (const char* n : {"control", "ctl", "ctrl"}) Insert(n, kModControl, false);
  for (const char* n : {"shift", "shft"}) Insert(n, kModShift, false);
}

CServiceT<CKeyStrTable>& KeyStrTableService() {
  static CServiceT<CKeyStrTable> service;
  return service;
}

CServiceT<CModStrTable>& ModStrTableService() {
  static CServiceT<CModStrTable> service;
  return service;
}

uint32_t LookupKeyName(const CString& text) {
  return LookUp(KeyStrTableService().GetInstance(true), text);
}

uint32_t LookupModifierName(const CString& text) {
  return LookUp(ModStrTableService().GetInstance(true), text);
}

uint32_t ParseModifierList(const CString& text) {
  CString list(text);
  list.Localize();
  const std::string_view all = list.GetUTF8View();
  uint32_t flags = 0;
  size_t start = 0;
  // For "ctrl+shift" the pieces are 0 to 4 and 5 to 10; start then becomes 11, past the size of
  // 10, and the loop ends. A trailing '+' gives one last empty piece, which is skipped.
  while (start <= all.size()) {
    size_t end = all.find('+', start);
    if (end == std::string_view::npos) end = all.size();
    if (end > start) {
      // The view's piece has no terminating null of its own, so it is copied before c_str() is
      // handed to CString.
      const std::string piece(all.substr(start, end - start));
      flags |= LookupModifierName(CString(piece.c_str()));
    }
    start = end + 1;
  }
  return flags;
}

uint32_t KeyCodeToVirtualKey(uint32_t code) {
  return code <= kLastKeyCode ? Keys().info[code].virtualKey : kNoVirtualKey;
}

uint32_t KeyNameToVirtualKey(const CString& text) {
  // "f5" gives code 104 and so 0x74; an unknown name gives code 0 and so kNoVirtualKey.
  return KeyCodeToVirtualKey(LookupKeyName(text));
}

const char* KeyCodeDisplayText(uint32_t code) {
  return code <= kLastKeyCode ? Keys().info[code].display : nullptr;
}

void CKeyCommand::Parse(const CString& text) {
  fCode = 0;
  fModifiers = CModifierKeys();
  CString source(text);
  source.Localize();
  if (source.IsEmpty()) return;
  const std::string_view all = source.GetUTF8View();
  // Only the last '+' separates the key, so the plus key after a modifier has to be written as a
  // word: "Ctrl+plus" gives code 82, whereas "Ctrl++" leaves an empty key name and code 0.
  const size_t plus = all.rfind('+');
  if (plus == std::string_view::npos) {
    fCode = LookupKeyName(source);
    return;
  }
  const std::string modifiers(all.substr(0, plus));
  const std::string key(all.substr(plus + 1));
  // "Ctrl+Shift+F5" gives flags 0x4 | 0x8 = 0xC and code 104. The modifiers are kept even when the
  // key name is unknown, so IsSet looks at the code alone.
  fModifiers = CModifierKeys(ParseModifierList(CString(modifiers.c_str())));
  fCode = LookupKeyName(CString(key.c_str()));
}

bool CKeyCommand::Format(CString& text) const {
  const char* display = KeyCodeDisplayText(fCode);
  if (!display) {
    text.Clear();
    return false;
  }
  static const char* const kPatterns[8] = {
      "$$$/Ormund/KeyCommand/ModXXX=^0",          "$$$/Ormund/KeyCommand/ModXXC=Ctrl+^0",
      "$$$/Ormund/KeyCommand/ModXAX=Alt+^0",      "$$$/Ormund/KeyCommand/ModXAC=Ctrl+Alt+^0",
      "$$$/Ormund/KeyCommand/ModSXX=Shft+^0",     "$$$/Ormund/KeyCommand/ModSXC=Ctrl+Shft+^0",
      "$$$/Ormund/KeyCommand/ModSAX=Shft+Alt+^0", "$$$/Ormund/KeyCommand/ModSAC=Ctrl+Shft+Alt+^0"};
  // The bits must match the order of kPatterns: control 1, option 2, shift 4. Control with shift
  // gives 5, "Ctrl+Shft+^0". Command, caps lock and space have no part in the text.
  const uint32_t index = (fModifiers.IsControlDown() ? 1 : 0) |
                         (fModifiers.IsOptionDown() ? 2 : 0) | (fModifiers.IsShiftDown() ? 4 : 0);
  CString key(display);
  key.Localize();
  CString pattern(kPatterns[index]);
  pattern.Localize();
  ReplaceParameter(pattern, 0, key);
  text = pattern;
  return true;
}

bool CKeyCommand::Matches(const CKeyboardMessage& message, bool allowRepeat) const {
  return message.MatchesKeyCommand(fCode, fModifiers, allowRepeat);
}

}  // namespace Ormund
