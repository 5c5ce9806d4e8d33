#include "ormund/windows/builders/CViewBuilderBase.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ormund/windows/documents/CDocument.h"
#include "ormund/windows/mdi/CMDIFrame.h"
#include "ormund/windows/mdi/CMDIPane.h"
#include "ormund/windows/window/CWindowBuilder.h"

namespace Ormund {

CQelBuildContext::~CQelBuildContext() = default;

const std::string* CMapBuildContext::Find(const char* name) const {
  if (!name) return nullptr;
  auto it = fValues.find(name);
  return it == fValues.end() ? nullptr : &it->second;
}

namespace {
bool ParseNumber(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (!end || *end != '\0') return false;
  out = v;
  return true;
}
}  // namespace

int32_t CMapBuildContext::ReadInteger(const char* name, int32_t defaultValue) const {
  int64_t v = 0;
  const std::string* text = Find(name);
  return text && ParseNumber(*text, v) ? static_cast<int32_t>(v) : defaultValue;
}

bool CMapBuildContext::ReadBoolean(const char* name, bool defaultValue) const {
  const std::string* text = Find(name);
  if (!text) return defaultValue;
  if (*text == "true" || *text == "1") return true;
  if (*text == "false" || *text == "0") return false;
  return defaultValue;
}

uint32_t CMapBuildContext::ReadFlags(const char* name, uint32_t defaultValue) const {
  int64_t v = 0;
  const std::string* text = Find(name);
  return text && ParseNumber(*text, v) ? static_cast<uint32_t>(v) : defaultValue;
}

CObjID CMapBuildContext::ReadObjID(const char* name, CObjID defaultValue) const {
  const std::string* text = Find(name);
  return text && !text->empty() ? CObjID(text->c_str()) : defaultValue;
}

bool CMapBuildContext::ReadString(const char* name, CString& text) const {
  const std::string* value = Find(name);
  if (!value) return false;
  text = CString(value->c_str());
  return true;
}

namespace {
// Builders register while globals are constructed: the registry must exist
// before any of them, so it is made on first use.
std::map<std::string_view, CViewBuilderBase*>& Registry() {
  static std::map<std::string_view, CViewBuilderBase*> registry;
  return registry;
}
}  // namespace

CViewBuilderBase::CViewBuilderBase(const char* className) : fClassName(className ? className : "") {
  auto& slot = Registry()[fClassName];
  fShadowed = slot;
  slot = this;
}

CViewBuilderBase::~CViewBuilderBase() {
  auto& registry = Registry();
  auto it = registry.find(fClassName);
  if (it == registry.end()) return;
  if (it->second == this) {
    if (fShadowed)
      it->second = fShadowed;
    else
      registry.erase(it);
    return;
  }
  // Shadowed by a later builder: drop this one from its chain.
  for (CViewBuilderBase* b = it->second; b; b = b->fShadowed) {
    if (b->fShadowed == this) {
      b->fShadowed = fShadowed;
      break;
    }
  }
}

CViewBuilderBase* CViewBuilderBase::Find(const char* className) {
  if (!className) return nullptr;
  auto& registry = Registry();
  auto it = registry.find(className);
  return it == registry.end() ? nullptr : it->second;
}

uint32_t ReferenceAllBuilders() {
  // The builders' own units register them; the classes that have builders
  // add their accessors here as they arrive.
  (void)WindowBuilder();
  (void)MDIFrameBuilder();
  (void)MDIPaneBuilder();
  (void)DocumentWindowBuilder();
  return static_cast<uint32_t>(Registry().size());
}

}  // namespace Ormund
