// The form of resources compiled into the program: one table per resource
// module, made by the build from a folder of <TYPE>/<NAME> files.
#pragma once

#include <cstdint>

namespace Ormund {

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

}  // namespace Ormund
