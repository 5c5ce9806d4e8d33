// Profile lists: the entries of the profile database that belong to one
// category (or the profiles of a printer), each as a description and a
// built-in code. A list holds no profiles and outlives the database; a
// client turns an entry into a profile by its description or its code.
#pragma once

#include <cstdint>

#include "chrel/core/chrel_pooled.h"

namespace chrel {

class ChrelDatabase;
class ChrelGlobals;
class ChrelString;

struct ChrelProfileListEntry {
  ChrelString* description = nullptr;  // one reference
  uint32_t builtinCode = 0;            // 0 for a profile file
};

class ChrelProfileList : public ChrelPooled {
 public:
  explicit ChrelProfileList(ChrelGlobals* context);
  ~ChrelProfileList() override;

  void CheckOwner() override;
  void ReleaseChildren() override;

  // Room for `count` entries; an existing array is released first.
  void Reserve(uint32_t count);
  // Takes one more reference to the description.
  void Add(ChrelString* description, uint32_t builtinCode);
  // By description in the locale order; a failing comparison counts as
  // equal.
  void SortByDescription();

  uint32_t Count() const { return fCount; }
  // 'parm' for an index not below the count.
  const ChrelProfileListEntry& At(uint32_t index) const;

 private:
  uint32_t fCount = 0;
  uint32_t fCapacity = 0;
  ChrelProfileListEntry* fEntries = nullptr;
};

// The matching entries of the database, in its order (one reference).
[[nodiscard]] ChrelProfileList* ChrelMakeProfileList(ChrelGlobals* context,
                                                     ChrelDatabase& database,
                                                     uint32_t selector);

// The profiles the system colour library knows for a printer, and the
// position in its enumeration of the printer's own profile (-1: none).
// Without a system colour library the list is empty.
[[nodiscard]] ChrelProfileList* ChrelMakePrinterProfileList(
    ChrelGlobals* context, ChrelDatabase& database, int32_t& index,
    const ChrelString& deviceName);

}  // namespace chrel
