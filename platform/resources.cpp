/*
 * Looks up and lists resource table entries by linear scan. A request text becomes a ResourceKey,
 * ResourceKeyMatches tests it against an entry's type or name, and ResourceKeyBefore orders the
 * hits; FindResource takes the first match from the ordered list that ResourcesOfType builds. Keys
 * and results borrow pointers, so the request text and the table must outlive them.
 */
#include "platform/resources.h"

#include <algorithm>

namespace platform {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Upper(*a) != Upper(*b)) return false;
  // The loop stops at the first terminator, so this holds only when both names end there: "ICON"
  // and "ICONS" differ.
  return *a == *b;
}

// Ordinal order of upper-case names.
bool LessNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    // Unsigned, so bytes above 0x7F sort after ASCII even where plain char is signed.
    const unsigned char ua = static_cast<unsigned char>(Upper(*a));
    const unsigned char ub = static_cast<unsigned char>(Upper(*b));
    if (ua != ub) return ua < ub;
  }
  return *a == 0 && *b != 0;
}

}  // namespace

ResourceKey ParseResourceKey(const char* text) {
  ResourceKey k;
  if (!text || !*text) return k;
  k.valid = true;
  if (text[0] == '#' && text[1]) {
    uint32_t id = 0;
    const char* p = text + 1;
    // Stopping once id passes 0xFFFF keeps it from wrapping, however many digits follow: "#65536"
    // leaves the loop with 65536, fails the check below and is kept as a name, as "#12a" is.
    for (; *p >= '0' && *p <= '9' && id <= 0xFFFF; ++p) id = id * 10 + uint32_t(*p - '0');
    if (*p == 0 && id <= 0xFFFF) {
      k.numeric = true;
      k.id = id;
      return k;
    }
  }
  k.name = text;
  return k;
}

ResourceKey NumericResourceKey(uint32_t id) { return ResourceKey{true, true, id, nullptr}; }

ResourceKey EntryResourceKey(const char* name, uint32_t id) {
  return name ? ResourceKey{true, false, 0, name} : NumericResourceKey(id);
}

bool ResourceKeyMatches(const char* entryName, uint32_t entryID, const ResourceKey& k) {
  // A default key has a null name, which EqualNoCase would dereference.
  if (!k.valid) return false;
  if (k.numeric) return entryName == nullptr && entryID == k.id;
  return entryName != nullptr && EqualNoCase(entryName, k.name);
}

bool ResourceKeyBefore(const char* aName, uint32_t aID, const char* bName, uint32_t bID) {
  if (aName && bName) return LessNoCase(aName, bName);
  if (aName || bName) return aName != nullptr;
  return aID < bID;
}

std::vector<const CResourceEntry*> ResourcesOfType(const CResourceTable* table,
                                                   const ResourceKey& type) {
  std::vector<const CResourceEntry*> list;
  if (!table || !type.valid) return list;
  for (uint32_t i = 0; i < table->count; ++i) {
    const CResourceEntry& e = table->entries[i];
    if (ResourceKeyMatches(e.typeName, e.typeID, type)) list.push_back(&e);
  }
  // Stable, so entries with equal names keep their table order and FindResource returns the
  // earliest.
  std::stable_sort(list.begin(), list.end(), [](const CResourceEntry* a, const CResourceEntry* b) {
    return ResourceKeyBefore(a->name, a->id, b->name, b->id);
  });
  return list;
}

const CResourceEntry* FindResource(const CResourceTable* table, const ResourceKey& type,
                                   const ResourceKey& name) {
  if (!name.valid) return nullptr;
  for (const CResourceEntry* e : ResourcesOfType(table, type))
    if (ResourceKeyMatches(e->name, e->id, name)) return e;
  return nullptr;
}

std::vector<const CResourceEntry*> ResourceTypes(const CResourceTable* table) {
  std::vector<const CResourceEntry*> firsts;
  if (!table) return firsts;
  for (uint32_t i = 0; i < table->count; ++i) {
    const CResourceEntry& e = table->entries[i];
    const ResourceKey k = EntryResourceKey(e.typeName, e.typeID);
    // Types differing only in case count as one, represented by the first in the table.
    const bool seen = std::any_of(firsts.begin(), firsts.end(), [&](const CResourceEntry* f) {
      return ResourceKeyMatches(f->typeName, f->typeID, k);
    });
    if (!seen) firsts.push_back(&e);
  }
  std::stable_sort(firsts.begin(), firsts.end(),
                   [](const CResourceEntry* a, const CResourceEntry* b) {
                     return ResourceKeyBefore(a->typeName, a->typeID, b->typeName, b->typeID);
                   });
  return firsts;
}

}  // namespace platform
