// The table behind interned identifiers: names to numbers, with the three
// counters of next free numbers. Only the identifier code and tests need it;
// the identifier classes themselves are in CObjID.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "ormund/core/CNameHashTable.h"
#include "ormund/core/CObjID.h"

namespace Ormund {

// The name table and the three counters of next free numbers. The process
// has one (IdentifierTable); tests may make their own.
class CIdentifierTable {
 public:
  CIdentifierTable();

  // The name's number plus offset, interning the name when new with `reserve`
  // consecutive numbers of the kind. A name interned before keeps the number
  // of the kind that interned it first. Null or empty names give 0, and so
  // does a new name when its kind's range has no room left for the reserve.
  uint32_t Intern(IDKind kind, std::string_view name, uint32_t reserve = 1, uint32_t offset = 0);

  // The name's number, or 0; never interns.
  uint32_t LookUp(std::string_view name) const;

  // The name stored with exactly this number.
  bool FindName(uint32_t number, std::string_view& name);

  uint32_t NextNumber(IDKind kind) const { return next_[static_cast<int>(kind)]; }

 private:
  CNameHashTable<uint32_t> table_;
  uint32_t next_[3];
};

// The process-wide table, made on first use (interning runs while globals
// are constructed) and destroyed at exit. Not locked: intern on one thread.
CIdentifierTable& IdentifierTable();

}  // namespace Ormund
