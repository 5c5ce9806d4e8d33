/*
 * Loads cursors and tracks the current one and its show count in the shared window system state.
 * Standard cursors are created on first request and kept by id; module cursors are parsed from
 * resource bytes, with the picture decoded by the icon loader. Every cursor is a CursorObject
 * behind a handle, and the lookups by handle check its kind before use.
 */
#include "platform/ui/cursors.h"

#include <map>
#include <utility>
#include <vector>

#include "platform/syserror.h"
#include "platform/ui/icons.h"
#include "platform/ui/objects.h"
#include "platform/ui/window_system.h"

namespace platform {

using namespace ui_detail;

namespace {

struct CursorObject : Object {
  CursorDetails details;
  // The cursor owns its icon, so copies of the details share a handle that dies with the cursor.
  ~CursorObject() override {
    if (details.image) DestroyIcon(details.image);
  }
};

bool IsStandardId(uint32_t id) {
  switch (id) {
    case kIdcArrow:
    case kIdcIBeam:
    case kIdcWait:
    case kIdcCross:
    case kIdcUpArrow:
    case kIdcSizeNWSE:
    case kIdcSizeNESW:
    case kIdcSizeWE:
    case kIdcSizeNS:
    case kIdcSizeAll:
    case kIdcNo:
    case kIdcHand:
    case kIdcAppStarting:
      return true;
    default:
      return false;
  }
}

CursorHandle SystemCursor(uint32_t id) {
  // Repeated loads of one standard id return the same handle, so callers share the object.
  static std::map<uint32_t, CursorHandle> cursors;
  auto it = cursors.find(id);
  if (it != cursors.end()) return it->second;
  auto c = std::make_unique<CursorObject>();
  c->details.id = id;
  c->details.system = true;
  c->details.width = c->details.height = 32;
  const CursorHandle h =
      HandleCast<HandleKind::kCursor>(AddObject(HandleKind::kCursor, std::move(c), true));
  cursors[id] = h;
  return h;
}

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

const CResourceEntry* FindCursorResource(const CResourceTable* module, const ResourceKey& name) {
  // Numeric type 12 wins over the type named CURSOR when a module has both.
  if (const CResourceEntry* e = FindResource(module, NumericResourceKey(12), name)) return e;
  return FindResource(module, ParseResourceKey("CURSOR"), name);
}

}  // namespace

CursorHandle LoadCursorW(const CResourceTable* module, const ResourceKey& name) {
  if (!module) {
    if (!name.valid || !name.numeric || !IsStandardId(name.id)) {
      SetLastError(kErrorResourceNameNotFound);
      return CursorHandle{};
    }
    return SystemCursor(name.id);
  }
  const CResourceEntry* e = FindCursorResource(module, name);
  if (!e) {
    SetLastError(kErrorResourceNameNotFound);
    return CursorHandle{};
  }
  // 22 bytes are the 6-byte directory header plus one 16-byte entry. The words must read 0, then 2
  // for a cursor, then a count above zero.
  if (!e->data || e->size < 22 || U16(e->data) != 0 || U16(e->data + 2) != 2 ||
      U16(e->data + 4) == 0) {
    SetLastError(kErrorInvalidData);
    return CursorHandle{};
  }
  // The picture is an icon directory but for its type and the hotspot words.
  std::vector<unsigned char> bytes(e->data, e->data + e->size);
  // Type 1 marks an icon, which lets LoadImage take the bytes. The change is made in a copy,
  // leaving the module's resource as it was.
  bytes[2] = 1;
  const uint8_t* first = e->data + 6;
  CursorDetails d;
  d.id = name.numeric ? name.id : 0;
  // In a cursor entry these two words hold the hotspot, where an icon entry has planes and bit
  // count.
  d.hotspot = Point{U16(first + 4), U16(first + 6)};
  CResourceEntry entry{"ICON", 0, nullptr, 1, bytes.data(), uint32_t(bytes.size())};
  const CResourceTable table{&entry, 1};
  d.image = HandleCast<HandleKind::kIcon>(
      LoadImage(&table, NumericResourceKey(1), ImageType::kIcon, 0, 0, kLrDefaultColor));
  if (!d.image) return CursorHandle{};
  IconInfo info;
  if (GetIconInfo(d.image, info)) {
    BitmapDesc bd;
    if (GetObject(info.mask, bd)) {
      d.width = bd.width;
      // Without a colour bitmap the mask stacks two halves, so a 32 by 64 mask means a cursor 32
      // high.
      d.height = info.color ? bd.height : bd.height / 2;
    }
    DeleteObject(info.mask);
    if (info.color) DeleteObject(info.color);
  }
  // A hotspot outside the picture falls back to the top left corner.
  if (d.hotspot.x >= d.width || d.hotspot.y >= d.height) d.hotspot = Point{};
  auto c = std::make_unique<CursorObject>();
  c->details = d;
  return HandleCast<HandleKind::kCursor>(AddObject(HandleKind::kCursor, std::move(c)));
}

bool DestroyCursor(CursorHandle cursor) {
  // Clears the current cursor before the object goes, so no dead handle stays selected; a stock
  // cursor remains current.
  if (System().cursor == cursor && !IsStock(AnyHandle(cursor))) System().cursor = CursorHandle{};
  return RemoveObject(AnyHandle(cursor), HandleKind::kCursor);
}

CursorHandle SetCursor(CursorHandle cursor) {
  // Null is accepted and clears the cursor, while a stale handle leaves the current one in place.
  if (cursor && !Find(AnyHandle(cursor), HandleKind::kCursor)) return CursorHandle{};
  const CursorHandle old = System().cursor;
  System().cursor = cursor;
  return old;
}

CursorHandle GetCursor() { return System().cursor; }

int32_t ShowCursor(bool show) {
  // Returns the count after the change: from 0, hiding twice gives -2 and showing once then gives
  // -1.
  return show ? ++System().cursorShowCount : --System().cursorShowCount;
}

bool GetCursorDetails(CursorHandle cursor, CursorDetails* details) {
  auto* c = static_cast<CursorObject*>(Find(AnyHandle(cursor), HandleKind::kCursor));
  if (!c || !details) return false;
  *details = c->details;
  return true;
}

}  // namespace platform
