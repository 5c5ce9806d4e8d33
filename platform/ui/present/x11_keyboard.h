// What the X server's keyboard layout puts on keys named by their XKB
// names, on SDL's own display connection; kept apart so that Xlib's
// macros meet none of our names.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform::present_detail {

// The first-level keysym of each named key ("AE06", "RALT") in the group
// the keyboard uses now; 0 for a name the keyboard lacks, and all 0
// without a connection or without the keyboard extension.
[[nodiscard]] std::vector<uint32_t> X11FirstLevelKeySyms(void* display,
                                                         std::span<const char* const> names);

}  // namespace platform::present_detail
