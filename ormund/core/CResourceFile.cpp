/*
 * Looks up compiled-in resources through the platform layer and copies their bytes into a caller's
 * block. The three loads differ only in how they find the entry; CopyOut then settles the block's
 * content and the result for all of them. A process-wide module handle serves as the default for
 * new objects.
 */
#include "ormund/core/CResourceFile.h"

#include <vector>

#include "ormund/core/CBlock.h"

namespace Ormund {

namespace {

ResourceModuleHandle gResourceModule = nullptr;

bool CopyOut(const CResourceEntry* e, CBlock& out) {
  if (!e) {
    out.ReleaseStorage();
    return false;
  }
  // An entry without bytes still counts as found: the block ends up empty but the answer is true,
  // unlike for a missing entry.
  if (e->size == 0 || !e->data) {
    out.ReleaseStorage();
    return true;
  }
  out.CopyFromBytes(e->data, 0, e->size);
  return true;
}

}  // namespace

void SetResourceModule(ResourceModuleHandle module) { gResourceModule = module; }
ResourceModuleHandle ResourceModule() { return gResourceModule; }

// The module is taken at construction, so a later SetResourceModule does not affect this object.
CResourceFile::CResourceFile(bool owned) : module_(ResourceModule()), owned_(owned) {}
CResourceFile::CResourceFile(ResourceModuleHandle module, bool owned)
    : module_(module), owned_(owned) {}
CResourceFile::~CResourceFile() = default;

// The first index GetType refuses equals the number of types. Each step fetches the type list
// again, so callers should keep the result rather than ask in a loop.
uint32_t CResourceFile::CountTypes() const {
  CResourceType t;
  uint32_t n = 0;
  while (GetType(n, t)) ++n;
  return n;
}

uint32_t CResourceFile::CountResources(const char* type) const {
  return static_cast<uint32_t>(
      platform::ResourcesOfType(module_, platform::ParseResourceKey(type)).size());
}

bool CResourceFile::GetType(uint32_t index, CResourceType& type) const {
  const std::vector<const CResourceEntry*> firsts = platform::ResourceTypes(module_);
  if (index >= firsts.size()) return false;
  const CResourceEntry* e = firsts[index];
  type.id = e->typeName ? 0 : e->typeID;
  type.name = e->typeName ? e->typeName : "";
  return true;
}

bool CResourceFile::LoadByID(CBlock& out, const char* type, uint16_t id, bool) const {
  return CopyOut(platform::FindResource(module_, platform::ParseResourceKey(type),
                                        platform::NumericResourceKey(id)),
                 out);
}

bool CResourceFile::LoadByName(CBlock& out, const char* type, const char* name, bool) const {
  return CopyOut(platform::FindResource(module_, platform::ParseResourceKey(type),
                                        platform::ParseResourceKey(name)),
                 out);
}

// Building the list or copying may throw; the handler turns that into the same empty block and
// false answer as an index past the end.
bool CResourceFile::LoadByIndex(CBlock& out, const char* type, uint32_t index, bool) const {
  try {
    const std::vector<const CResourceEntry*> list =
        platform::ResourcesOfType(module_, platform::ParseResourceKey(type));
    return CopyOut(index < list.size() ? list[index] : nullptr, out);
  } catch (...) {
    out.ReleaseStorage();
    return false;
  }
}

}  // namespace Ormund
