// The system facts the drawing layer decides by: which family and version
// of the operating system the program runs on, whether the visual styles
// are active and which variant of the skin pictures to use. The layer under
// the framework stands in for a current desktop system of the NT family;
// tests put another system's answer in place.
#pragma once

#include <cstdint>

namespace Ormund {

struct COSVersionInfo {
  int32_t platformId = 2;  // 1 the 9x family, 2 the NT family
  int32_t major = 6;
  int32_t minor = 1;
  int32_t productType = 1;  // 1 workstation
};

COSVersionInfo GetOSVersionInfo();
// Puts another system's answer in place (null: this system's again).
void SetOSVersionInfo(const COSVersionInfo* info);

// NT family 5.1 or later: the visual styles are used only then.
bool IsWindowsXPOrLater();
// The application is themed (the visual-styles library says so).
bool IsVisualStyleActive();
bool IsVisualStyleInactive();
// The "X" variants of the skin pictures: never on this platform.
bool UsesXVariantSkin();

}  // namespace Ormund
