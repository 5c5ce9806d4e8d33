// Localised texts. A user-visible text is written as a key string,
// "$$$/Path/Of/Text=Default text"; just before use it is resolved through
// the process-wide string table, built from every "ZStr" resource. The first
// resolution of a key fixes its text for the rest of the run. Texts may hold
// caret escapes ("^C" for the copyright sign, "^n" for a line feed, ...) and
// placeholders ^0, ^1, ... that callers fill in.
#pragma once

#include <cstdint>
#include <string_view>

#include "ormund/core/CLocalizationHost.h"
#include "ormund/core/CNameHashTable.h"
#include "ormund/core/CService.h"
#include "ormund/core/CString.h"

namespace Ormund {

class CBlock;

class CStringTable {
 public:
  CStringTable();
  virtual ~CStringTable();

  bool Lookup(std::string_view key, CString& text) const;
  // Adds the key; a present key gets the text only when replace is set.
  bool Insert(std::string_view key, const CString& text, bool replace);

  // Parses one string-table resource (UTF-16 lines of key = value, with an
  // optional byte-order mark; big-endian without one) and inserts its lines.
  void LoadResource(const CBlock& block, bool replace);
  void LoadResource(const uint8_t* bytes, uint32_t size, bool replace);

  // A table holding the texts of every "ZStr" resource of the resource
  // module, in enumeration order, later resources replacing earlier ones.
  static CStringTable* MakeFromResources();

 private:
  CNameHashTable<CString> table_;
};

// The string-table service's table; with create set the first call builds
// it from the resources. Not locked: resolve texts on one thread.
CStringTable* GetStringTable(bool create);
// Rebuilds the table from the resources when it exists, dropping the texts
// that earlier resolutions stored.
void RecreateStringTable();

// At least three bytes, the first three "$$$".
bool IsLocalizable(const CString& text);
// Resolves a key string in place; other strings stay as they are. This is
// what CString::Localize runs.
void LocalizeKeyString(CString& text);
// Replaces caret escapes in place; the string is reassigned only when an
// escape was replaced.
void ExpandEscapes(CString& text);
// Whether the text holds "^" followed by the decimal digits of n.
bool HasParameter(const CString& text, uint32_t n);
// Replaces the first "^n" by the localised value; nothing when absent.
void ReplaceParameter(CString& text, uint32_t n, const CString& value);

}  // namespace Ormund
