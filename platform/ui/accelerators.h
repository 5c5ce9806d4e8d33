// Accelerator tables: key strokes that become commands. TranslateAcceleratorW
// matches a key-down (virtual keys, with Shift, Ctrl and Alt exactly as the
// entry asks) or a character message against a table and sends the entry's
// command as WM_COMMAND (wParam: 1 in the high word, the command in the low
// word; lParam 0). Tables live in their own handle table. UI thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ui/window_messages.h"

namespace platform {

inline constexpr uint8_t kFVirtKey = 0x01;
inline constexpr uint8_t kFNoInvert = 0x02;
inline constexpr uint8_t kFShift = 0x04;
inline constexpr uint8_t kFControl = 0x08;
inline constexpr uint8_t kFAlt = 0x10;

struct Accel {
  uint8_t fVirt = 0;
  uint16_t key = 0;  // a virtual key with kFVirtKey, else a character
  uint16_t cmd = 0;
};

struct AccelTableHandle {
  uint32_t slot = 0;
  uint32_t generation = 0;
  explicit operator bool() const { return slot != 0; }
  friend bool operator==(const AccelTableHandle&, const AccelTableHandle&) = default;
};

// Null (last error 87) for an empty table.
[[nodiscard]] AccelTableHandle CreateAcceleratorTableW(std::span<const Accel> entries);
bool DestroyAcceleratorTable(AccelTableHandle table);
// The table's entries (empty for a stale handle).
[[nodiscard]] std::vector<Accel> CopyAcceleratorTableW(AccelTableHandle table);

// True when the message matched an entry and the command was sent.
bool TranslateAcceleratorW(WindowHandle window, AccelTableHandle table, const Msg& msg);

// The keys of an MDI frame's children: Ctrl+F4 sends WM_SYSCOMMAND SC_CLOSE
// and Ctrl+F6 (Shift: backwards) SC_NEXTWINDOW (SC_PREVWINDOW) to the
// active child, which the client names through WM_MDIGETACTIVE. True when
// the key was one of them and a child was active.
inline constexpr uint32_t kWmMdiGetActive = 0x0229;
inline constexpr uint32_t kScNextWindow = 0xF040;
inline constexpr uint32_t kScPrevWindow = 0xF050;
bool TranslateMDISysAccel(WindowHandle client, const Msg& msg);

}  // namespace platform
