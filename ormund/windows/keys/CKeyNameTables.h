// The two name tables behind key commands, made on first use as services:
// key names to key codes and modifier names to modifier flags. Kept out of
// CKeyCommand.h: its many includers need none of the table code.
#pragma once

#include <cstdint>

#include "ormund/core/CNameHashTable.h"
#include "ormund/core/CService.h"

namespace Ormund {

inline constexpr uint32_t kKeyNameBuckets = 1021;

// Key names (lower case) to key codes.
class CKeyStrTable : public CNameHashTable<uint32_t> {
 public:
  CKeyStrTable();
};

// Modifier names (lower case) to modifier flags.
class CModStrTable : public CNameHashTable<uint32_t> {
 public:
  CModStrTable();
};

CServiceT<CKeyStrTable>& KeyStrTableService();
CServiceT<CModStrTable>& ModStrTableService();

}  // namespace Ormund
