// Modifier keys of an input event as one flag word, and reading them from
// the keyboard. Ctrl sets both command and control so that shortcuts written
// either way match.
#pragma once

#include <cstdint>

namespace Ormund {

inline constexpr uint32_t kModCommand = 0x1;
inline constexpr uint32_t kModOption = 0x2;
inline constexpr uint32_t kModControl = 0x4;
inline constexpr uint32_t kModShift = 0x8;
inline constexpr uint32_t kModCapsLock = 0x10;
inline constexpr uint32_t kModSpace = 0x20;
inline constexpr uint32_t kModPageScroll = 0x40;
// What shortcuts and mouse events compare.
inline constexpr uint32_t kModComparedMask = kModOption | kModControl | kModShift;

class CModifierKeys {
 public:
  constexpr CModifierKeys() = default;
  constexpr explicit CModifierKeys(uint32_t flags) : fFlags(flags) {}

  constexpr uint32_t GetFlags() const { return fFlags; }
  void Clear() { fFlags = 0; }

  bool IsCommandDown() const { return fFlags & kModCommand; }
  bool IsOptionDown() const { return fFlags & kModOption; }
  bool IsControlDown() const { return fFlags & kModControl; }
  bool IsShiftDown() const { return fFlags & kModShift; }
  bool IsCapsLockDown() const { return fFlags & kModCapsLock; }
  bool IsSpaceDown() const { return fFlags & kModSpace; }
  bool IsPageScroll() const { return fFlags & kModPageScroll; }

  void SetCommandDown(bool on) { Set(kModCommand, on); }
  void SetOptionDown(bool on) { Set(kModOption, on); }
  void SetControlDown(bool on) { Set(kModControl, on); }
  void SetShiftDown(bool on) { Set(kModShift, on); }
  void SetCapsLockDown(bool on) { Set(kModCapsLock, on); }
  void SetSpaceDown(bool on) { Set(kModSpace, on); }
  void SetPageScroll(bool on) { Set(kModPageScroll, on); }

  constexpr bool operator==(const CModifierKeys& other) const { return fFlags == other.fFlags; }

 private:
  void Set(uint32_t flag, bool on) { fFlags = on ? (fFlags | flag) : (fFlags & ~flag); }
  uint32_t fFlags = 0;
};

// Option, control and shift agree; the rest is ignored.
constexpr bool SameModifiers(const CModifierKeys& a, const CModifierKeys& b) {
  return ((a.GetFlags() ^ b.GetFlags()) & kModComparedMask) == 0;
}

// The keys as the message being handled saw them (synchronous) or as they
// are now.
CModifierKeys ReadModifierKeys(bool synchronous);

// One key's state word with its low byte 1 when the key is down, else 0.
uint16_t GetKeyStateBits(uint32_t virtualKey, bool synchronous);

}  // namespace Ormund
