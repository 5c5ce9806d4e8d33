// Flag words: plain 32-bit values of state and kind bits.
#pragma once

#include <cstdint>

namespace Ormund {

using FlagWord = uint32_t;

inline constexpr bool TestAnyFlags(const FlagWord& word, FlagWord bits) {
  return (word & bits) != 0;
}

inline constexpr FlagWord AddFlags(FlagWord& word, FlagWord bits) {
  word |= bits;
  return word;
}

inline constexpr void RemoveFlags(FlagWord& word, FlagWord bits) { word &= ~bits; }

inline constexpr FlagWord SetOrClearFlags(FlagWord& word, FlagWord bits, bool on) {
  if (on)
    word |= bits;
  else
    word &= ~bits;
  return word;
}

inline constexpr void ClearAllFlags(FlagWord& word) { word = 0; }

}  // namespace Ormund
