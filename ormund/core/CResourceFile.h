// Resources of a module: data compiled into the program (skin pictures,
// layout texts, string tables), found by type and name, numeric identifier
// or position, and copied into a caller's block.
//
// Types and names are matched without regard to case; "#123" stands for the
// numeric type or identifier 123. Enumeration order is fixed: named entries
// first, ordered by their upper-case names, then numeric ones in rising order.
#pragma once

#include <cstdint>
#include <string>

#include "ormund/core/CResourceData.h"

namespace Ormund {

class CBlock;

using ResourceModuleHandle = const CResourceTable*;

// The resource module: stored by the program's entry point before anything
// else runs. Without one, the module has no resources.
void SetResourceModule(ResourceModuleHandle module);
ResourceModuleHandle ResourceModule();

// A resource type as enumerated: a name, or a number when the name is empty.
struct CResourceType {
  uint32_t id = 0;
  std::string name;
};

class CResourceFile {
 public:
  explicit CResourceFile(bool owned = true);
  CResourceFile(ResourceModuleHandle module, bool owned);
  ~CResourceFile();

  uint32_t CountTypes() const;
  uint32_t CountResources(const char* type) const;
  // The index-th type in enumeration order; false beyond the last.
  bool GetType(uint32_t index, CResourceType& type) const;

  // Each load copies the resource's bytes into the block and answers true,
  // or empties the block and answers false when there is no such resource.
  // Compiled-in resources need no freeing; the flag is kept for callers.
  bool LoadByID(CBlock& out, const char* type, uint16_t id, bool freeAfterCopy = true) const;
  bool LoadByName(CBlock& out, const char* type, const char* name, bool freeAfterCopy = true) const;
  // Also false, with an empty block, when copying fails.
  bool LoadByIndex(CBlock& out, const char* type, uint32_t index, bool freeAfterCopy = true) const;

 private:
  ResourceModuleHandle module_;
  bool owned_;
};

}  // namespace Ormund
