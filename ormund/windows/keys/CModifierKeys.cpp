/*
 * Reads the keyboard through one helper that picks the message-time or the current state, and
 * packs the result into modifier flags or a single key's state word.
 */
#include "ormund/windows/keys/CModifierKeys.h"

#include "platform/ui/input.h"

namespace Ormund {

namespace {
int16_t KeyState(int32_t vk, bool synchronous) {
  return synchronous ? platform::GetKeyState(vk) : platform::GetAsyncKeyState(vk);
}
// The top bit of the state means down, which makes the signed value negative.
bool IsDown(int32_t vk, bool synchronous) { return KeyState(vk, synchronous) < 0; }
}  // namespace

CModifierKeys ReadModifierKeys(bool synchronous) {
  CModifierKeys keys;
  keys.SetCommandDown(IsDown(platform::kVkControl, synchronous));
  keys.SetOptionDown(IsDown(platform::kVkMenu, synchronous));
  keys.SetShiftDown(IsDown(platform::kVkShift, synchronous));
  // Caps lock counts down or toggled, and only the message-time state
  // carries the toggle.
  keys.SetCapsLockDown(
      (static_cast<uint16_t>(platform::GetKeyState(platform::kVkCapital)) & 0x8001) != 0);
  keys.SetSpaceDown(IsDown(platform::kVkSpace, synchronous));
  keys.SetControlDown(keys.IsCommandDown());
  return keys;
}

uint16_t GetKeyStateBits(uint32_t virtualKey, bool synchronous) {
  const int16_t state = KeyState(static_cast<int32_t>(virtualKey), synchronous);
  // Dropping the low byte removes the toggle bit: 0x0001, toggled but up, gives 0, while 0x8000
  // gives 0x8001.
  const uint16_t bits = static_cast<uint16_t>(state) & 0xFF00;
  return bits | (state < 0 ? 1 : 0);
}

}  // namespace Ormund
