// Handles of drawing objects: typed per kind, each a slot in one table plus
// the slot's generation, so a handle of a destroyed object never reaches the
// object that later takes its slot. A stale or wrong-kind handle makes the
// call fail with last error 6 and draw nothing; UiDiagnostics counts such
// uses, the live objects of each kind and refused deletes, so tests can
// show that nothing leaks. The table has no lock: UI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

enum class HandleKind : uint8_t {
  kNone = 0,
  kDC,
  kBitmap,
  kBrush,
  kPen,
  kFont,
  kRegion,
  kPalette,
  kIcon,
  kWindow,  // kept for the window layer
  kCursor,  // kept for the window layer
  kMenu,    // kept for the window layer
};
inline constexpr size_t kHandleKindCount = 12;

template <HandleKind K>
struct Handle {
  static constexpr HandleKind kKind = K;
  uint32_t slot = 0;  // 0: the null handle
  uint32_t generation = 0;

  explicit operator bool() const { return slot != 0; }
  friend bool operator==(const Handle&, const Handle&) = default;
};

using DcHandle = Handle<HandleKind::kDC>;
using BitmapHandle = Handle<HandleKind::kBitmap>;
using BrushHandle = Handle<HandleKind::kBrush>;
using PenHandle = Handle<HandleKind::kPen>;
using FontHandle = Handle<HandleKind::kFont>;
using RegionHandle = Handle<HandleKind::kRegion>;
using PaletteHandle = Handle<HandleKind::kPalette>;
using IconHandle = Handle<HandleKind::kIcon>;
using WindowHandle = Handle<HandleKind::kWindow>;
using CursorHandle = Handle<HandleKind::kCursor>;
using MenuHandle = Handle<HandleKind::kMenu>;

// A handle of any kind, for the calls that take several (SelectObject,
// DeleteObject, GetStockObject).
struct AnyHandle {
  HandleKind kind = HandleKind::kNone;
  uint32_t slot = 0;
  uint32_t generation = 0;

  AnyHandle() = default;
  template <HandleKind K>
  AnyHandle(Handle<K> h)
      : kind(h.slot ? K : HandleKind::kNone), slot(h.slot), generation(h.generation) {}

  explicit operator bool() const { return slot != 0; }
  friend bool operator==(const AnyHandle&, const AnyHandle&) = default;
};

// The typed handle, or null when the kind differs.
template <HandleKind K>
[[nodiscard]] Handle<K> HandleCast(AnyHandle h) {
  if (h.kind != K) return Handle<K>{};
  return Handle<K>{h.slot, h.generation};
}

struct UiDiagnostics {
  uint64_t staleUses = 0;       // stale or wrong-kind handles given to a call
  uint64_t refusedDeletes = 0;  // deletes of objects still selected
  std::array<uint32_t, kHandleKindCount> liveObjects{};  // stock objects not counted

  [[nodiscard]] uint32_t LiveObjects(HandleKind k) const { return liveObjects[size_t(k)]; }
  [[nodiscard]] uint32_t TotalLiveObjects() const;
};

[[nodiscard]] UiDiagnostics GetUiDiagnostics();
// Clears the two counters; live objects stay as they are.
void ResetUiDiagnosticCounters();

}  // namespace platform
