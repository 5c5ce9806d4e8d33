#include "platform/ui/objects.h"

#include <deque>
#include <memory>
#include <utility>

#include "platform/syserror.h"

namespace platform {
namespace ui_detail {

namespace {

struct Slot {
  HandleKind kind = HandleKind::kNone;
  uint32_t generation = 0;
  bool stock = false;
  uint32_t references = 0;
  std::unique_ptr<Object> object;
};

struct Table {
  std::vector<Slot> slots = std::vector<Slot>(1);  // slot 0 is the null handle
  std::deque<uint32_t> free;                       // oldest freed first
  UiDiagnostics diagnostics;
};

// Never destroyed: statics elsewhere (a program's cursors, say) release
// their handles at exit, and may have been made before the table was.
Table& TheTable() {
  static Table& table = *new Table;
  return table;
}

Slot* SlotOf(AnyHandle h) {
  Table& t = TheTable();
  if (h.slot == 0 || h.slot >= t.slots.size()) return nullptr;
  Slot& s = t.slots[h.slot];
  if (!s.object || s.generation != h.generation) return nullptr;
  return &s;
}

}  // namespace

AnyHandle AddObject(HandleKind kind, std::unique_ptr<Object> object, bool stock) {
  Table& t = TheTable();
  uint32_t index;
  if (!t.free.empty()) {
    // Oldest freed slot first, so a slot comes back as late as possible.
    index = t.free.front();
    t.free.pop_front();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  Slot& s = t.slots[index];
  s.kind = kind;
  if (++s.generation == 0) s.generation = 1;
  s.stock = stock;
  s.references = 0;
  s.object = std::move(object);
  if (!stock) ++t.diagnostics.liveObjects[size_t(kind)];
  AnyHandle h;
  h.kind = kind;
  h.slot = index;
  h.generation = s.generation;
  return h;
}

Object* Find(AnyHandle h, HandleKind kind) {
  if (h.slot == 0) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  Slot* s = SlotOf(h);
  if (!s || s->kind != kind || h.kind != kind) {
    ++TheTable().diagnostics.staleUses;
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  return s->object.get();
}

bool IsStock(AnyHandle h) {
  const Slot* s = SlotOf(h);
  return s && s->stock;
}

Object* FindLive(uint32_t slot, uint32_t generation, HandleKind kind) {
  Table& t = TheTable();
  // Bounds by address: every message passes here, and size() divides.
  const Slot* s = t.slots.data() + slot;
  if (slot == 0 || s >= std::to_address(t.slots.end())) return nullptr;
  return (s->kind == kind && s->generation == generation) ? s->object.get() : nullptr;
}

bool IsLive(AnyHandle h) {
  const Slot* s = SlotOf(h);
  return s && s->kind == h.kind;
}

bool RemoveObject(AnyHandle h, HandleKind kind) {
  if (!Find(h, kind)) return false;
  Table& t = TheTable();
  Slot& s = t.slots[h.slot];
  if (s.stock) return true;
  if (s.references > 0) {
    ++t.diagnostics.refusedDeletes;
    SetLastError(kErrorBusy);
    return false;
  }
  // The object may release references of its own (a DC's selections) while
  // it is destroyed; take it out of the slot first.
  std::unique_ptr<Object> doomed = std::move(s.object);
  s.kind = HandleKind::kNone;
  t.free.push_back(h.slot);
  --t.diagnostics.liveObjects[size_t(kind)];
  doomed.reset();
  return true;
}

void AddReference(AnyHandle h) {
  if (Slot* s = SlotOf(h)) ++s->references;
}

void ReleaseReference(AnyHandle h) {
  Slot* s = SlotOf(h);
  if (s && s->references > 0) --s->references;
}

}  // namespace ui_detail

uint32_t UiDiagnostics::TotalLiveObjects() const {
  uint32_t n = 0;
  for (uint32_t v : liveObjects) n += v;
  return n;
}

UiDiagnostics GetUiDiagnostics() { return ui_detail::TheTable().diagnostics; }

void ResetUiDiagnosticCounters() {
  UiDiagnostics& d = ui_detail::TheTable().diagnostics;
  d.staleUses = 0;
  d.refusedDeletes = 0;
}

}  // namespace platform
