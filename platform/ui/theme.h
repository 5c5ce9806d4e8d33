// Theme hooks: the messages windows get when the look changes. Changing the
// system colours (SetSysColors) sends WM_SYSCOLORCHANGE to every top-level
// window; BroadcastThemeChanged sends WM_THEMECHANGED to every window,
// children included, each before its children. UI thread only.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint32_t kWmSysColorChange = 0x0015;
inline constexpr uint32_t kWmThemeChanged = 0x031A;

void BroadcastThemeChanged();

namespace ui_detail {
// Ties SetSysColors to the windows; the window layer calls it when it
// makes its first window.
void InstallThemeHooks();
}  // namespace ui_detail

}  // namespace platform
