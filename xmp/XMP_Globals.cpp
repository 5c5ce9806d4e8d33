#include "xmp/XMP_Globals.h"

#include "xmp/XMP_Error.h"

namespace {
XMP_ToolkitGlobals* sGlobals = nullptr;
}  // namespace

XMP_ToolkitGlobals& XMPGlobals() {
  // Calls before initialisation would otherwise reach freed or absent tables.
  if (sGlobals == nullptr) XMP_Throw(kXMPError_Internal, "XMP toolkit is not initialized");
  return *sGlobals;
}

bool XMPToolkitIsInitialized() { return sGlobals != nullptr; }

void CreateToolkitGlobals() {
  if (sGlobals != nullptr) return;
  sGlobals = new XMP_ToolkitGlobals;
}

void DeleteToolkitGlobals() {
  delete sGlobals;
  sGlobals = nullptr;
}
