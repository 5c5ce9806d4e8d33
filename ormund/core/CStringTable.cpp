/*
 * Turns key strings into display text through one process-wide table. The service builds that
 * table from the resources: each resource is decoded to UTF-16 units, cut into lines, and stored
 * line by line with its escapes already expanded. LocalizeKeyString looks a key up there; on a
 * miss it asks the host or falls back to the default text, then stores the outcome, so the table
 * is both dictionary and cache. Placeholders are filled separately, after a text has been
 * resolved.
 */
#include "ormund/core/CStringTable.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ormund/core/CBlock.h"
#include "ormund/core/CResourceFile.h"

namespace Ormund {

namespace {

constexpr const char* kStringTableType = "ZStr";

// Only the pointer is kept and nothing here deletes it, so a host must outlive its registration.
// Null is allowed and means that missing keys take their default texts.
CLocalizationHost* gStringHost = nullptr;

class CStringTableService : public CServiceT<CStringTable> {
 public:
  CStringTable* CreateInstance() override { return CStringTable::MakeFromResources(); }
};

CStringTableService& StringTableService() {
  // Being a function-local static, the service is constructed on the first call and does not
  // depend on the order in which globals are initialised.
  static CStringTableService service;
  return service;
}

// ---- Caret escapes ----

// The replacement of "^c" in UTF-8, or null when "^c" is no escape.
const char* EscapeReplacement(uint8_t c) {
  // Case matters: "^N" gives CR LF, "^n" a line feed, "^r" a carriage return. Digits must stay
  // without a case: they fall to the default, which is how the placeholders ^0, ^1, ... survive
  // ExpandEscapes.
  switch (c) {
    case '!':
      return "\xC2\xAC";  // not sign
    case '"':
      return "\"";
    case '#':
      return "\xE2\x8C\x98";  // place of interest (command key)
    case 'A':
      return "'";
    case 'B':
      return "\xE2\x80\xA2";  // bullet
    case 'C':
      return "\xC2\xA9";  // copyright
    case 'D':
      return "\xC2\xB0";  // degree
    case 'E':
      return "\xC3\xAA";  // e circumflex
    case 'F':
      return "/";
    case 'I':
      return "\xE2\x88\x86";  // increment
    case 'L':
      return "\\";
    case 'N':
      return "\r\n";
    case 'O':
      return "Control";
    case 'P':
      return "Alt";
    case 'Q':
      return "?";
    case 'R':
      return "\xC2\xAE";  // registered
    case 'S':
      return "\xE2\x88\x91";  // n-ary summation
    case 'T':
      return "\xE2\x84\xA2";  // trade mark
    case 'U':
      return "\"";
    case 'V':
      return "|";
    case '[':
      return "\xE2\x80\x9C";  // left double quotation mark
    case ']':
      return "\xE2\x80\x9D";  // right double quotation mark
    case '^':
      return "^";
    case '`':
      return "`";
    case 'b':
      return "\b";
    case 'e':
      return "\xC3\xA9";  // e acute
    case 'l':
      return "\\";
    case 'n':
      return "\n";
    case 'o':
      return "control";
    case 'p':
      return "alt";
    case 'r':
      return "\r";
    case 't':
      return "\t";
    case '{':
      return "\xE2\x80\x98";  // left single quotation mark
    case '}':
      return "\xE2\x80\x99";  // right single quotation mark
    default:
      return nullptr;
  }
}

std::string ParameterText(uint32_t n) {
  // The longest result is a caret, ten digits and the terminator, 12 bytes.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "^%u", n);
  return buffer;
}

// ---- String-table resource lines ----

void InsertLine(CStringTable& table, const char16_t* units, size_t length, bool replace) {
  // The line "$$$/Menu/Open=Open^n", with its quotation marks, gives the key /Menu/Open and the
  // value Open followed by a line feed. The key is stored without its dollar signs, which is the
  // form LocalizeKeyString looks up.
  size_t i = 0;
  // Quotation marks and dollar signs before the key's first character go.
  while (i < length && (units[i] == u'"' || units[i] == u'$')) ++i;
  std::string key;
  // Each unit is narrowed to its low byte, so ASCII keys come through unchanged.
  for (; i < length && units[i] != u'='; ++i) key.push_back(static_cast<char>(units[i] & 0xFF));
  if (key.empty()) return;

  std::u16string value;
  // A line without an equals sign still inserts its key, with an empty text.
  if (i < length) {
    for (++i; i < length; ++i) {
      // The backslash goes and the next unit is taken literally, so \" yields a quotation mark and
      // \n yields the letter n; line breaks come from caret escapes instead.
      if (units[i] == u'\\') {
        if (++i == length) break;  // a backslash at the line end is dropped
      }
      value.push_back(units[i]);
    }
    // Only the one closing mark goes: a value ending in \"" keeps the escaped mark.
    if (!value.empty() && value.back() == u'"') value.pop_back();
  }
  CString text;
  text.SetUTF16(value);
  // Expanding before the insert means Lookup hands out finished texts that need no further pass.
  ExpandEscapes(text);
  table.Insert(key, text, replace);
}

}  // namespace

// ---- CStringTable ----

CStringTable::CStringTable() : table_(kNameTableBuckets) {}
CStringTable::~CStringTable() = default;

bool CStringTable::Lookup(std::string_view key, CString& text) const {
  return table_.Find(key, text);
}

bool CStringTable::Insert(std::string_view key, const CString& text, bool replace) {
  return table_.Insert(key, text, replace);
}

void CStringTable::LoadResource(const CBlock& block, bool replace) {
  LoadResource(block.Bytes(), block.GetSize(), replace);
}

void CStringTable::LoadResource(const uint8_t* bytes, uint32_t size, bool replace) {
  if (!bytes || size < 4) return;  // at most one unit: nothing to read
  bool bigEndian = true;
  uint32_t pos = 0;
  // The mark is skipped so that it does not become part of the first key.
  if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
    pos = 2;
  } else if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
    bigEndian = false;
    pos = 2;
  }
  std::u16string units;
  units.reserve((size - pos) / 2);
  // An odd last byte is ignored: with size 7 and pos 2, the units at 2 and 4 are read and byte 6
  // is left.
  for (; pos + 1 < size; pos += 2) {
    units.push_back(bigEndian ? static_cast<char16_t>(bytes[pos] << 8 | bytes[pos + 1])
                              : static_cast<char16_t>(bytes[pos + 1] << 8 | bytes[pos]));
  }
  size_t start = 0;
  // The loop runs one step past the last unit to flush a final line that has no terminator.
  // Between CR and LF the stretch is empty, so the pair yields no extra line.
  for (size_t i = 0; i <= units.size(); ++i) {
    if (i < units.size() && units[i] != u'\r' && units[i] != u'\n') continue;
    if (i > start) InsertLine(*this, units.data() + start, i - start, replace);
    start = i + 1;
  }
}

CStringTable* CStringTable::MakeFromResources() {
  auto* table = new CStringTable;
  try {
    CResourceFile resources(true);
    const uint32_t count = resources.CountResources(kStringTableType);
    CMemoryBlock block;
    for (uint32_t i = 0; i < count; ++i)
      if (resources.LoadByIndex(block, kStringTableType, i, true)) table->LoadResource(block, true);
  } catch (...) {
    // The table is held by a raw pointer, so it has to be freed here before the exception goes on;
    // on success the caller receives it.
    delete table;
    throw;
  }
  return table;
}

CStringTable* GetStringTable(bool create) { return StringTableService().GetInstance(create); }

void RecreateStringTable() { StringTableService().Recreate(); }

// ---- Process hooks ----

CLocalizationHost::~CLocalizationHost() = default;
void SetLocalizationHost(CLocalizationHost* host) { gStringHost = host; }
CLocalizationHost* GetLocalizationHost() { return gStringHost; }

// ---- Key strings, escapes, placeholders ----

bool IsLocalizable(const CString& text) {
  // The length test must come first, as it keeps memcmp from reading past a shorter text.
  return text.GetByteLength() >= 3 && std::memcmp(text.GetBytes(), "$$$", 3) == 0;
}

void LocalizeKeyString(CString& text) {
  if (!IsLocalizable(text)) return;
  // This view points into text, which the lookup and the host may overwrite, so key and default
  // are copied out first. For "$$$/Menu/Open=Open" the equals sign is at 13, the key is the 10
  // bytes from 3, and the default starts at 14.
  const std::string_view bytes = text.GetUTF8View();
  const size_t eq = bytes.find('=', 3);
  const std::string key(
      bytes.substr(3, eq == std::string_view::npos ? std::string_view::npos : eq - 3));
  const std::string defaultText(eq == std::string_view::npos ? std::string_view()
                                                             : bytes.substr(eq + 1));
  if (key.empty()) {
    text.Clear();
    return;
  }
  CLocalizationHost* host = GetLocalizationHost();
  // This setting bypasses only the host; a text already in the table still wins.
  const bool defaultsOnly = host && host->UseDefaultTexts();

  CStringTable* table = GetStringTable(true);
  if (table && table->Lookup(key, text)) return;

  // When the host returns true, its text is kept as it stands; only the default text has its
  // escapes expanded here.
  if (!host || defaultsOnly || !host->TranslateText(text)) {
    text = CString::FromUTF8(defaultText);
    ExpandEscapes(text);
  }
  // The first resolution of a key fixes its text for the rest of the run.
  if (table) table->Insert(key, text, false);
}

void ExpandEscapes(CString& text) {
  const uint8_t* bytes = text.GetBytes();
  const int32_t length = text.GetByteLength();
  // A caret is a single byte in UTF-8 and never inside another character.
  if (!bytes || !std::memchr(bytes, '^', static_cast<size_t>(length))) return;
  std::string out;
  out.reserve(static_cast<size_t>(length));
  bool replaced = false;
  for (int32_t i = 0; i < length; ++i) {
    // A caret at the end, or before a character that is no escape, is copied as it is. Skipping
    // the escaped character keeps the second caret of "^^" from starting another escape: "^^n"
    // becomes "^n". For that reason a text should be expanded only once, since a second pass would
    // make that a line feed.
    if (bytes[i] == '^' && i + 1 < length) {
      if (const char* r = EscapeReplacement(bytes[i + 1])) {
        out += r;
        ++i;
        replaced = true;
        continue;
      }
    }
    out.push_back(static_cast<char>(bytes[i]));
  }
  if (replaced) text = CString::FromUTF8(out);
}

bool HasParameter(const CString& text, uint32_t n) {
  return text.GetUTF8View().find(ParameterText(n)) != std::string_view::npos;
}

void ReplaceParameter(CString& text, uint32_t n, const CString& value) {
  // A copy is localised, so the caller's value keeps its key string.
  CString localized = value;
  localized.Localize();
  const std::string placeholder = ParameterText(n);
  const std::string_view bytes = text.GetUTF8View();
  const size_t at = bytes.find(placeholder);
  if (at == std::string_view::npos) return;
  // The result is assembled completely before text is assigned, because bytes still views the old
  // contents. "Save ^0?" with the value a.txt becomes "Save a.txt?".
  std::string result(bytes.substr(0, at));
  result += localized.GetUTF8View();
  result += bytes.substr(at + placeholder.size());
  text = CString::FromUTF8(result);
}

}  // namespace Ormund
