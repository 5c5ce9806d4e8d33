// Layered windows: top-level windows (WS_EX_LAYERED) the screen blends
// over what lies beneath. UpdateLayeredWindow gives a window its own
// premultiplied BGRA pixels (what it paints is then not shown), taken from
// a source DC, with a constant alpha and optionally a colour key;
// SetLayeredWindowAttributes shows what it paints with a constant alpha or
// a colour key instead. Until one of them is called the window shows
// nothing. Clicks pass through every point that shows nothing: alpha 0,
// the colour key, or no pixels at all. UI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/blit.h"
#include "platform/ui/gdi.h"
#include "platform/ui/text.h"
#include "platform/ui/window_messages.h"

namespace platform {

inline constexpr uint32_t kWsExLayered = 0x00080000;

inline constexpr uint32_t kUlwColorKey = 0x1;
inline constexpr uint32_t kUlwAlpha = 0x2;
inline constexpr uint32_t kUlwOpaque = 0x4;
inline constexpr uint32_t kLwaColorKey = 0x1;
inline constexpr uint32_t kLwaAlpha = 0x2;

// position and size (when given) move and size the window first; the
// source rectangle at sourcePosition (default 0, 0) of that size is copied.
// With kUlwAlpha the blend's constant alpha applies, and with its
// kBlendSourceAlpha the source's own (premultiplied) alpha too; without,
// the pixels are opaque. False (87) for a window that is not layered or a
// size below 1.
bool UpdateLayeredWindow(WindowHandle window, DcHandle screenDC, const Point* position,
                         const Size* size, DcHandle source, const Point* sourcePosition,
                         ColorRef key, const BlendFunction* blend, uint32_t flags);
bool SetLayeredWindowAttributes(WindowHandle window, ColorRef key, uint8_t alpha, uint32_t flags);
// False for a window set by UpdateLayeredWindow or not set at all.
bool GetLayeredWindowAttributes(WindowHandle window, ColorRef* key, uint8_t* alpha,
                                uint32_t* flags);

}  // namespace platform
