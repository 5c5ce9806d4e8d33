// Resources compiled into the program: the table the build generates from a
// folder of <TYPE>/<NAME> files, and the one way types and names are matched
// against it, so that every reader of resources (the framework's resource
// file, image loading) finds the same entry for the same request.
//
// Types and names match without regard to case; "#123" stands for the
// numeric type or identifier 123. Enumeration order is fixed: named entries
// first, ordered by their upper-case names, then numeric ones in rising order.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct CResourceEntry {
  const char* typeName;  // null for a numeric type
  uint32_t typeID;
  const char* name;  // null for a numeric identifier
  uint32_t id;
  const unsigned char* data;  // null when empty
  uint32_t size;
};

struct CResourceTable {
  const CResourceEntry* entries;
  uint32_t count;
};

// A type or name as asked for: a number ("#123", at most 65535) or a name.
// Not valid for a null or empty text.
struct ResourceKey {
  bool valid = false;
  bool numeric = false;
  uint32_t id = 0;
  const char* name = nullptr;
};

[[nodiscard]] ResourceKey ParseResourceKey(const char* text);
[[nodiscard]] ResourceKey NumericResourceKey(uint32_t id);
// The key of an entry's own type or name (a name, or a number when null).
[[nodiscard]] ResourceKey EntryResourceKey(const char* name, uint32_t id);

[[nodiscard]] bool ResourceKeyMatches(const char* entryName, uint32_t entryID,
                                      const ResourceKey& key);
// Enumeration order: named before numeric; names by upper-case text,
// numbers ascending.
[[nodiscard]] bool ResourceKeyBefore(const char* aName, uint32_t aID, const char* bName,
                                     uint32_t bID);

// The resources of a type in enumeration order (none without a table).
[[nodiscard]] std::vector<const CResourceEntry*> ResourcesOfType(const CResourceTable* table,
                                                                 const ResourceKey& type);
// The entry of a type and name, or null.
[[nodiscard]] const CResourceEntry* FindResource(const CResourceTable* table,
                                                 const ResourceKey& type, const ResourceKey& name);
// The distinct types in enumeration order, one entry standing for each.
[[nodiscard]] std::vector<const CResourceEntry*> ResourceTypes(const CResourceTable* table);

}  // namespace platform
