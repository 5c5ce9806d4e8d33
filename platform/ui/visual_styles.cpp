/*
 * Forwards library loads, name lookups and frees to whichever provider is installed, starting with
 * a built-in one that fails every call and sets the last error. The setter and the wrappers share
 * one plain pointer that is never null, so the wrappers need no check for a provider.
 */
#include "platform/ui/visual_styles.h"

#include "platform/syserror.h"

namespace platform {

namespace {

// No visual-styles library exists under this layer.
class MissingLibrary final : public VisualStylesProvider {
 public:
  VisualStylesModule Load(const char16_t*) override {
    SetLastError(kErrorModuleNotFound);
    return {};
  }
  VisualStylesProc GetProc(VisualStylesModule, const char*) override {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  bool Free(VisualStylesModule) override {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
};

MissingLibrary gMissingLibrary;
VisualStylesProvider* gProvider = &gMissingLibrary;

}  // namespace

VisualStylesProvider* SetVisualStylesProvider(VisualStylesProvider* provider) {
  // The built-in default is reported as null, so handing the result back to this function restores
  // it.
  VisualStylesProvider* previous = gProvider == &gMissingLibrary ? nullptr : gProvider;
  gProvider = provider ? provider : &gMissingLibrary;
  return previous;
}

VisualStylesModule LoadVisualStylesLibrary(const char16_t* name) { return gProvider->Load(name); }

VisualStylesProc GetVisualStylesProc(VisualStylesModule module, const char* name) {
  if (!module || !name) return nullptr;
  return gProvider->GetProc(module, name);
}

bool FreeVisualStylesLibrary(VisualStylesModule module) {
  if (!module) return false;
  return gProvider->Free(module);
}

}  // namespace platform
