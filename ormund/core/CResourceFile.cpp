#include "ormund/core/CResourceFile.h"

#include <algorithm>
#include <vector>

#include "ormund/core/CBlock.h"

namespace Ormund {

namespace {

ResourceModuleHandle gResourceModule = nullptr;

// A type or name as asked for: a number ("#123") or a name.
struct Key {
  bool valid = false;
  bool numeric = false;
  uint32_t id = 0;
  const char* name = nullptr;
};

Key ParseKey(const char* text) {
  Key k;
  if (!text || !*text) return k;
  k.valid = true;
  if (text[0] == '#' && text[1]) {
    uint32_t id = 0;
    const char* p = text + 1;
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

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Upper(*a) != Upper(*b)) return false;
  return *a == *b;
}

// Ordinal order of upper-case names.
bool LessNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const unsigned char ua = static_cast<unsigned char>(Upper(*a));
    const unsigned char ub = static_cast<unsigned char>(Upper(*b));
    if (ua != ub) return ua < ub;
  }
  return *a == 0 && *b != 0;
}

bool Matches(const char* entryName, uint32_t entryID, const Key& k) {
  if (k.numeric) return entryName == nullptr && entryID == k.id;
  return entryName != nullptr && EqualNoCase(entryName, k.name);
}

// Named before numeric; names by upper-case text, numbers ascending.
bool Before(const char* aName, uint32_t aID, const char* bName, uint32_t bID) {
  if (aName && bName) return LessNoCase(aName, bName);
  if (aName || bName) return aName != nullptr;
  return aID < bID;
}

// The resources of a type in enumeration order.
std::vector<const CResourceEntry*> ResourcesOfType(ResourceModuleHandle module, const Key& type) {
  std::vector<const CResourceEntry*> list;
  if (!module || !type.valid) return list;
  for (uint32_t i = 0; i < module->count; ++i) {
    const CResourceEntry& e = module->entries[i];
    if (Matches(e.typeName, e.typeID, type)) list.push_back(&e);
  }
  std::stable_sort(list.begin(), list.end(), [](const CResourceEntry* a, const CResourceEntry* b) {
    return Before(a->name, a->id, b->name, b->id);
  });
  return list;
}

const CResourceEntry* Find(ResourceModuleHandle module, const Key& type, const Key& name) {
  if (!name.valid) return nullptr;
  for (const CResourceEntry* e : ResourcesOfType(module, type))
    if (Matches(e->name, e->id, name)) return e;
  return nullptr;
}

bool CopyOut(const CResourceEntry* e, CBlock& out) {
  if (!e) {
    out.ReleaseStorage();
    return false;
  }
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

CResourceFile::CResourceFile(bool owned) : module_(ResourceModule()), owned_(owned) {}
CResourceFile::CResourceFile(ResourceModuleHandle module, bool owned)
    : module_(module), owned_(owned) {}
CResourceFile::~CResourceFile() = default;

uint32_t CResourceFile::CountTypes() const {
  CResourceType t;
  uint32_t n = 0;
  while (GetType(n, t)) ++n;
  return n;
}

uint32_t CResourceFile::CountResources(const char* type) const {
  return static_cast<uint32_t>(ResourcesOfType(module_, ParseKey(type)).size());
}

bool CResourceFile::GetType(uint32_t index, CResourceType& type) const {
  if (!module_) return false;
  std::vector<const CResourceEntry*> firsts;  // one entry per distinct type
  for (uint32_t i = 0; i < module_->count; ++i) {
    const CResourceEntry& e = module_->entries[i];
    const Key k = e.typeName ? Key{true, false, 0, e.typeName} : Key{true, true, e.typeID, nullptr};
    const bool seen = std::any_of(firsts.begin(), firsts.end(), [&](const CResourceEntry* f) {
      return Matches(f->typeName, f->typeID, k);
    });
    if (!seen) firsts.push_back(&e);
  }
  if (index >= firsts.size()) return false;
  std::stable_sort(firsts.begin(), firsts.end(),
                   [](const CResourceEntry* a, const CResourceEntry* b) {
                     return Before(a->typeName, a->typeID, b->typeName, b->typeID);
                   });
  const CResourceEntry* e = firsts[index];
  type.id = e->typeName ? 0 : e->typeID;
  type.name = e->typeName ? e->typeName : "";
  return true;
}

bool CResourceFile::LoadByID(CBlock& out, const char* type, uint16_t id, bool) const {
  Key name;
  name.valid = true;
  name.numeric = true;
  name.id = id;
  return CopyOut(Find(module_, ParseKey(type), name), out);
}

bool CResourceFile::LoadByName(CBlock& out, const char* type, const char* name, bool) const {
  return CopyOut(Find(module_, ParseKey(type), ParseKey(name)), out);
}

bool CResourceFile::LoadByIndex(CBlock& out, const char* type, uint32_t index, bool) const {
  try {
    const std::vector<const CResourceEntry*> list = ResourcesOfType(module_, ParseKey(type));
    return CopyOut(index < list.size() ? list[index] : nullptr, out);
  } catch (...) {
    out.ReleaseStorage();
    return false;
  }
}

}  // namespace Ormund
