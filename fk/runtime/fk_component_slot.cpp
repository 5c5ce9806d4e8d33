/*
 * Keeps process-wide singletons as untyped pointers, each paired with the function that deletes it
 * as its real type. The two are stored and emptied together, and neither step takes a lock.
 */
#include "fk/runtime/fk_component_slot.h"

#include "dng/base/dng_exceptions.h"

namespace {

fk_component_slot gNegativeCacheSlot("Negative Cache");
fk_component_slot gNegativeCacheThreadSlot("Negative Cache Thread");
fk_component_slot gScratchFileSlot("Scratch File");
fk_component_slot gScratchThreadSlot("Scratch Thread");
fk_component_slot gScratchManagerSlot("Scratch Manager");

}  // namespace

void ReportDiagnostic(const char*, const char*) {}

fk_component_slot::~fk_component_slot() {
  if (fObject) ReportDiagnostic("Failed to terminate component", fName);
}

void fk_component_slot::SetErased(void* object, Deleter deleter) {
  if (fObject) {
    // The caller has already released the object, so it must be freed before the throw or it would
    // leak.
    if (object) deleter(object);
    ReportDiagnostic("Component already initialized", fName);
    ThrowProgramError("Component already initialized");
  }
  fObject = object;
  fDeleter = object ? deleter : nullptr;
}

void fk_component_slot::Clear() {
  void* object = fObject;
  Deleter deleter = fDeleter;
  // The slot is emptied before the deleter runs, so a destructor that looks at it finds it empty.
  fObject = nullptr;
  fDeleter = nullptr;
  if (object) deleter(object);
}

fk_component_slot& NegativeCacheSlot() { return gNegativeCacheSlot; }
fk_component_slot& NegativeCacheThreadSlot() {
  return gNegativeCacheThreadSlot;
}
fk_component_slot& ScratchFileSlot() { return gScratchFileSlot; }
fk_component_slot& ScratchThreadSlot() { return gScratchThreadSlot; }
fk_component_slot& ScratchManagerSlot() { return gScratchManagerSlot; }
