// The desktop's keys in the window layer's terms: an SDL scan code (the
// key's place on the keyboard) to the virtual key the US layout gives that
// place, and the rule that decides whether a key goes in as its virtual
// key or only as the text the layout typed with it.
#pragma once

#include <cstdint>

namespace platform::present_detail {

// The virtual key of a scan code (SDL_Scancode values); 0 for keys with
// none. Modifiers keep their side (left/right shift, control, alt).
[[nodiscard]] uint8_t VirtualKeyFromScancode(int32_t scancode);

// The virtual key a layout's key goes in as: letters the layout names
// (keycode, an SDL_Keycode) decide the key, so Ctrl+C is C on any Latin
// layout; other keys are their place's. With control or alt held a
// key always goes in (shortcuts); otherwise a key whose US character
// differs from the layout's goes in as text alone (0).
[[nodiscard]] uint8_t KeyToInject(int32_t scancode, int32_t keycode, bool shortcut);

}  // namespace platform::present_detail
