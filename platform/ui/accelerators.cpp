/*
 * Keeps accelerator tables in a process-wide slot vector and turns matching key messages into
 * commands. Handles pair a slot index with a generation, and FindTable checks both before the
 * other functions touch a table. TranslateAcceleratorW compares a message and the current modifier
 * keys with the entries in order and sends the first match; TranslateMDISysAccel handles its fixed
 * keys without a table.
 */
#include "platform/ui/accelerators.h"

#include "platform/syserror.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/windows.h"

namespace platform {
namespace {

// Generations start at 1, so a default handle, whose generation is 0, matches no slot.
struct Slot {
  uint32_t generation = 1;
  bool live = false;
  std::vector<Accel> entries;
};

// Slot 0 stays unused so a null handle never names a table.
std::vector<Slot>& Tables() {
  static std::vector<Slot> tables(1);
  return tables;
}

// The pointer lasts only until a new table makes the vector grow.
Slot* FindTable(AccelTableHandle h) {
  auto& tables = Tables();
  if (h.slot == 0 || h.slot >= tables.size() || !tables[h.slot].live ||
      tables[h.slot].generation != h.generation) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  return &tables[h.slot];
}

bool KeyIsDown(uint8_t vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

AccelTableHandle CreateAcceleratorTableW(std::span<const Accel> entries) {
  if (entries.empty()) {
    SetLastError(kErrorInvalidParameter);
    return {};
  }
  auto& tables = Tables();
  size_t slot = 1;
  while (slot < tables.size() && tables[slot].live) ++slot;
  if (slot == tables.size()) tables.emplace_back();
  // Taken after emplace_back, which may move the slots.
  Slot& s = tables[slot];
  s.live = true;
  s.entries.assign(entries.begin(), entries.end());
  return {uint32_t(slot), s.generation};
}

bool DestroyAcceleratorTable(AccelTableHandle table) {
  Slot* s = FindTable(table);
  if (!s) return false;
  s->live = false;
  s->entries.clear();
  ++s->generation;  // stale handles stay stale when the slot is reused
  return true;
}

std::vector<Accel> CopyAcceleratorTableW(AccelTableHandle table) {
  Slot* s = FindTable(table);
  return s ? s->entries : std::vector<Accel>{};
}

bool TranslateAcceleratorW(WindowHandle window, AccelTableHandle table, const Msg& msg) {
  Slot* s = FindTable(table);
  if (!s || !IsWindow(window)) return false;
  const bool keyDown = msg.message == kWmKeyDown || msg.message == kWmSysKeyDown;
  const bool character = msg.message == kWmChar || msg.message == kWmSysChar;
  if (!keyDown && !character) return false;
  const bool shift = KeyIsDown(kVkShift);
  const bool control = KeyIsDown(kVkControl);
  // A system key message is one typed with Alt held.
  const bool alt = KeyIsDown(kVkMenu) || msg.message == kWmSysKeyDown || msg.message == kWmSysChar;
  // The first match wins, so the order of entries decides between duplicates.
  for (const Accel& a : s->entries) {
    const bool virtKey = (a.fVirt & kFVirtKey) != 0;
    if (virtKey) {
      if (!keyDown || a.key != msg.wParam) continue;
      if (bool(a.fVirt & kFShift) != shift || bool(a.fVirt & kFControl) != control) continue;
    } else {
      // Shift and Ctrl are not compared for characters, since they already shaped the character;
      // Alt still is, below.
      if (!character || a.key != msg.wParam) continue;
    }
    if (bool(a.fVirt & kFAlt) != alt) continue;
    // Nothing of the table is read after the send, as the window's handler may destroy it.
    SendMessageW(window, kWmCommand, MakeWParam(a.cmd, 1), 0);
    return true;
  }
  return false;
}

bool TranslateMDISysAccel(WindowHandle client, const Msg& msg) {
  if (msg.message != kWmKeyDown && msg.message != kWmSysKeyDown) return false;
  // Alt must be up, which leaves Ctrl+Alt combinations to others. Shift is looked at only for F6.
  if (!IsWindow(client) || !KeyIsDown(kVkControl) || KeyIsDown(kVkMenu)) return false;
  uint32_t command = 0;
  if (msg.wParam == kVkF4)
    command = kScClose;
  else if (msg.wParam == kVkF6)
    command = KeyIsDown(kVkShift) ? kScPrevWindow : kScNextWindow;
  else
    return false;
  const WindowHandle child =
      WindowFromParam(uintptr_t(SendMessageW(client, kWmMdiGetActive, 0, 0)));
  // A disabled child leaves the key unhandled, so the caller can go on with the message.
  if (!IsWindow(child) || !IsWindowEnabled(child)) return false;
  SendMessageW(child, kWmSysCommand, command, MakeLParam(int32_t(msg.wParam), 0));
  return true;
}

}  // namespace platform
