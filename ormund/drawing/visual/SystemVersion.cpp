/*
 * Answers the drawing layer's questions about the system from a default version record, which
 * SetOSVersionInfo can replace, and from the visual-styles library's themed state.
 */
#include "ormund/drawing/visual/SystemVersion.h"

#include <optional>

#include "ormund/drawing/visual/CThemeLibrary.h"

namespace Ormund {

namespace {

std::optional<COSVersionInfo> gVersionOverride;

}  // namespace

COSVersionInfo GetOSVersionInfo() { return gVersionOverride.value_or(COSVersionInfo{}); }

void SetOSVersionInfo(const COSVersionInfo* info) {
  if (info)
    gVersionOverride = *info;
  else
    gVersionOverride.reset();
}

bool IsWindowsXPOrLater() {
  const COSVersionInfo v = GetOSVersionInfo();
  // On platform 2, version 5.0 fails, while 5.1 and 6.0 pass.
  return v.platformId == 2 && (v.major > 5 || (v.major == 5 && v.minor != 0));
}

bool IsVisualStyleActive() { return IsApplicationThemed(); }

bool IsVisualStyleInactive() { return !IsVisualStyleActive(); }

bool UsesXVariantSkin() { return false; }

}  // namespace Ormund
