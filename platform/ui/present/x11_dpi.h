// The X server's dots per inch, where SDL cannot tell them: the desktop's
// font resolution (the Xft.dpi resource) when set, else the screen's
// pixels over its size in millimetres.
#pragma once

#include <cstdint>

namespace platform::present_detail {

// 0 when there is no display or it gives no resolution.
[[nodiscard]] int32_t X11ScreenDpi();

}  // namespace platform::present_detail
