// X key symbols in our terms: the virtual key a symbol stands for (letters,
// digits and the US layout's punctuation by their characters; function,
// cursor, keypad and modifier keys by table) and the character it types.
#pragma once

#include <cstdint>

namespace platform::x11 {

// 0 when no virtual key stands for it.
[[nodiscard]] uint8_t VirtualKeyFromKeysym(uint32_t keysym);
// The Unicode character the symbol types, 0 for none (function keys,
// modifiers, and symbols outside Latin-1 without a Unicode form).
[[nodiscard]] char32_t CharacterFromKeysym(uint32_t keysym);
// Keypad symbols, whose second level NumLock selects.
[[nodiscard]] bool IsKeypadKeysym(uint32_t keysym);

}  // namespace platform::x11
