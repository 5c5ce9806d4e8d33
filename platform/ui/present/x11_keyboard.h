// What the X server's keyboard layout puts on keys named by their XKB
// names, in each of its groups, on SDL's own display connection, and the
// group a key press was typed in; kept apart so that Xlib's macros meet
// none of our names.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct SDL_SysWMmsg;

namespace platform::present_detail {

// The most groups (layouts switched by the desktop) XKB gives a keyboard.
inline constexpr int kKeyboardGroups = 4;

// The keysyms of the named keys in one group: the first level of each and
// the level Shift picks (0 where the key has none).
struct GroupKeySyms {
  std::vector<uint32_t> plain;
  std::vector<uint32_t> shifted;
};

// Each named key ("AE06", "RALT") in each of the keyboard's groups, a key
// with fewer groups than the keyboard's taken into range as XKB does; 0
// for a name the keyboard lacks, and all 0 without a connection or
// without the keyboard extension.
[[nodiscard]] std::array<GroupKeySyms, kKeyboardGroups> X11GroupKeySyms(
    void* display, std::span<const char* const> names);

// The group the keyboard uses now; 0 when it cannot be read.
[[nodiscard]] int X11KeyboardGroup(void* display);

// The group an X key press, as SDL hands it on (SDL_SYSWMEVENT), was
// typed in; -1 for any other event.
[[nodiscard]] int X11KeyPressGroup(const SDL_SysWMmsg& message);

}  // namespace platform::present_detail
