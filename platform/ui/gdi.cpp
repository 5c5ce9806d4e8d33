/*
 * Implements the handle-based graphics calls: making, reading, selecting and deleting brushes,
 * pens, fonts, bitmaps, palettes, regions and device contexts. Calls look their handle up with
 * Find and work on the object behind it. A DC keeps its selected handles, colours, origins and
 * clip in one state, and SaveDC and RestoreDC stack copies of it. The current state and each saved
 * one hold their own references to the selected objects, which the DC's destructor gives back.
 * ResolveTarget turns a DC into the surface, offset and clip that drawing goes through.
 */
#include "platform/ui/gdi.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/syserror.h"
#include "platform/ui/objects.h"

namespace platform {

using namespace ui_detail;

namespace ui_detail {

namespace {

// Also makes the null brush, through style. The object is not registered yet; the caller passes it
// to AddObject to get a handle.
std::unique_ptr<Object> SolidBrush(BrushStyle style, ColorRef color) {
  auto b = std::make_unique<BrushObject>();
  b->style = style;
  b->color = color & 0xFFFFFF;
  return b;
}

// Stock pens are one pixel wide; color is stored as given, so callers pass plain 24-bit values.
std::unique_ptr<Object> StockPen(int32_t style, ColorRef color) {
  auto p = std::make_unique<PenObject>();
  p->pen = LogPen{style, 1, color};
  return p;
}

std::unique_ptr<Object> StockFont(int32_t height, int32_t weight, const char16_t* face) {
  auto f = std::make_unique<FontObject>();
  f->font.height = height;
  f->font.weight = weight;
  f->font.faceName = face;
  return f;
}

// The twenty colours of the default palette.
constexpr std::array<PaletteEntry, 20> kDefaultPalette = {{
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
}};

}  // namespace

// The objects are made together on the first call, inside the initialisation of a static, which
// C++ runs once even when threads race. Slots are indexed by the enum's value, and a slot that no
// add fills stays an empty handle.
AnyHandle Stock(StockObject which) {
  static std::array<AnyHandle, 22> handles = [] {
    std::array<AnyHandle, 22> h{};
    auto add = [&](StockObject w, HandleKind k, std::unique_ptr<Object> o) {
      h[size_t(w)] = AddObject(k, std::move(o), true);
    };
    add(StockObject::kWhiteBrush, HandleKind::kBrush, SolidBrush(BrushStyle::kSolid, 0xFFFFFF));
    add(StockObject::kLightGrayBrush, HandleKind::kBrush, SolidBrush(BrushStyle::kSolid, 0xC0C0C0));
    add(StockObject::kGrayBrush, HandleKind::kBrush, SolidBrush(BrushStyle::kSolid, 0x808080));
    add(StockObject::kDarkGrayBrush, HandleKind::kBrush, SolidBrush(BrushStyle::kSolid, 0x404040));
    add(StockObject::kBlackBrush, HandleKind::kBrush, SolidBrush(BrushStyle::kSolid, 0));
    add(StockObject::kNullBrush, HandleKind::kBrush, SolidBrush(BrushStyle::kNull, 0));
    add(StockObject::kWhitePen, HandleKind::kPen, StockPen(0, 0xFFFFFF));
    add(StockObject::kBlackPen, HandleKind::kPen, StockPen(0, 0));
    add(StockObject::kNullPen, HandleKind::kPen, StockPen(5, 0));
    add(StockObject::kSystemFont, HandleKind::kFont, StockFont(16, 700, u"System"));
    add(StockObject::kDefaultGuiFont, HandleKind::kFont, StockFont(-11, 400, u"Tahoma"));
    auto palette = std::make_unique<PaletteObject>();
    palette->entries.assign(kDefaultPalette.begin(), kDefaultPalette.end());
    add(StockObject::kDefaultPalette, HandleKind::kPalette, std::move(palette));
    auto bitmap = std::make_unique<BitmapObject>();
    // One pixel, monochrome, black and white: what a new memory DC holds until a real bitmap is
    // selected.
    bitmap->surface = Surface::Create(1, 1, 1, 2, false, {0x000000, 0xFFFFFF});
    // Being read-only makes ResolveTarget return no surface, so drawing into a memory DC without a
    // bitmap of its own cannot change this shared pixel.
    bitmap->surface->SetReadOnly(true);
    add(StockObject::kDefaultBitmap, HandleKind::kBitmap, std::move(bitmap));
    return h;
  }();
  const size_t i = size_t(which);
  // A value past the table gives an empty handle and leaves the last error alone; GetStockObject
  // sets it.
  return i < handles.size() ? handles[i] : AnyHandle{};
}

// Returns false when the DC is not found. True does not promise a surface: with a missing or
// read-only one the target stays blank, so callers must check target.surface before drawing.
bool ResolveTarget(DcHandle dc, DcObject*& object, DrawTarget& target) {
  object = Find<DcObject>(dc);
  if (!object) return false;
  // Clears what an earlier call left, so the early returns below hand back a blank target.
  target = DrawTarget{};
  Region visible;
  if (object->memoryDC) {
    auto* bitmap = Find<BitmapObject>(object->state.bitmap);
    if (!bitmap || !bitmap->surface || bitmap->surface->ReadOnly()) return true;
    target.surface = bitmap->surface.get();
    visible = Region(target.surface->Bounds());
  } else {
    if (!object->target.surface || object->target.surface->ReadOnly()) return true;
    if (const auto& hooks = object->target.hooks) {
      hooks->BeforeDraw();
      // A shared_ptr holding null still runs its deleter, so AfterDraw runs once, when the last
      // copy of target.finish goes. The target must therefore live until the drawing is done.
      target.finish = std::shared_ptr<void>(nullptr, [hooks](void*) { hooks->AfterDraw(); });
    }
    target.surface = object->target.surface.get();
    target.offset = object->target.offset;
    visible = object->target.visible;
    // The visible region is kept in the DC's coordinates and moved into the surface's: with offset
    // (10, 20), a region of (0, 0) to (50, 50) becomes (10, 20) to (60, 70). The cut to the
    // surface's bounds has to follow the move.
    visible.Offset(target.offset.x, target.offset.y);
    visible.IntersectWith(target.surface->Bounds());
  }
  if (object->state.hasClip) {
    if (target.offset.x == 0 && target.offset.y == 0) {
      // At no offset (every memory DC) the clip needs no moved copy.
      visible.IntersectWith(object->state.clip);
    } else {
      // The move is done on a copy, because the DC's own clip must stay in DC coordinates for the
      // next call.
      Region clip = object->state.clip;
      clip.Offset(target.offset.x, target.offset.y);
      visible.IntersectWith(clip);
    }
  }
  target.clip = std::move(visible);
  return true;
}

// The reading side of a DC: unlike ResolveTarget it accepts a read-only surface and applies no
// clip. offset is where the DC's origin lies in the surface, (0, 0) for a memory DC. The result is
// null when a memory DC's bitmap cannot be found.
Surface* SourceSurface(DcObject& dc, Point& offset) {
  offset = Point{};
  if (!dc.memoryDC) {
    offset = dc.target.offset;
    // The hook runs before the surface is handed out for reading, as it does before drawing.
    if (dc.target.hooks) dc.target.hooks->BeforeDraw();
    return dc.target.surface.get();
  }
  auto* bitmap = Find<BitmapObject>(dc.state.bitmap);
  return bitmap ? bitmap->surface.get() : nullptr;
}

}  // namespace ui_detail

namespace {

DcObject* FindDC(DcHandle dc) { return Find<DcObject>(dc); }

// Adds or releases one reference on each of the five selected objects. Calls must pair up: one add
// for each state that comes to exist, one release for each that goes.
void ReferenceState(const DcState& s, bool add) {
  for (AnyHandle h : {AnyHandle(s.bitmap), AnyHandle(s.brush), AnyHandle(s.pen), AnyHandle(s.font),
                      AnyHandle(s.palette)})
    add ? AddReference(h) : ReleaseReference(h);
}

// Every object of a DC's states, released when the DC goes away.
struct DcRelease {
  static void All(DcObject& dc) {
    // The references go first, so a bitmap may no longer be live when its owner mark is cleared
    // below; ClearBitmapOwner tests for that.
    ReferenceState(dc.state, false);
    for (const DcState& s : dc.saved) ReferenceState(s, false);
    ClearBitmapOwner(dc.state.bitmap);
    for (const DcState& s : dc.saved) ClearBitmapOwner(s.bitmap);
  }
  static void ClearBitmapOwner(BitmapHandle h) {
    // Handles that are not live are passed over before the lookup. Clearing selectedInto is what
    // lets SelectObject put the bitmap into another DC.
    if (!IsLive(h)) return;
    if (auto* b = static_cast<BitmapObject*>(Find(h, HandleKind::kBitmap)))
      b->selectedInto = DcHandle{};
  }
};

// Both kinds of DC are created as this type, so their references are released however the object
// comes to be destroyed.
struct DcObjectOwned : DcObject {
  ~DcObjectOwned() override { DcRelease::All(*this); }
};

// Fills in the default selections without taking references; AddDC does that. A DC with a target
// keeps an empty bitmap handle, since its pixels come from the target.
DcState NewState(bool memoryDC) {
  DcState s;
  if (memoryDC) s.bitmap = HandleCast<HandleKind::kBitmap>(Stock(StockObject::kDefaultBitmap));
  s.brush = HandleCast<HandleKind::kBrush>(Stock(StockObject::kWhiteBrush));
  s.pen = HandleCast<HandleKind::kPen>(Stock(StockObject::kBlackPen));
  s.font = HandleCast<HandleKind::kFont>(Stock(StockObject::kSystemFont));
  s.palette = HandleCast<HandleKind::kPalette>(Stock(StockObject::kDefaultPalette));
  return s;
}

DcHandle AddDC(std::unique_ptr<DcObjectOwned> dc) {
  // Takes the references that the destructor will release, so the state must be complete before
  // this call.
  ReferenceState(dc->state, true);
  return HandleCast<HandleKind::kDC>(AddObject(HandleKind::kDC, std::move(dc)));
}

bool ValidTarget(const DcTarget& target) {
  if (!target.surface) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  return true;
}

// The bitmap held by a DC's current or saved states (then it is in this DC).
bool DcHoldsBitmap(const DcObject& dc, BitmapHandle h) {
  // Saved states count as well, because RestoreDC can bring their bitmap back into use.
  if (dc.state.bitmap == h) return true;
  for (const DcState& s : dc.saved)
    if (s.bitmap == h) return true;
  return false;
}

std::shared_ptr<Surface> CopySurface(const Surface& from) {
  // The alignment is worked out from the row size: rows that are a multiple of 4 bytes get 4,
  // others 2. Either way the copy's rows come out as long as the source's, which the single memcpy
  // relies on. A monochrome row of 10 pixels takes 2 bytes and one of 20 pixels takes 4.
  auto s = Surface::Create(from.Width(), from.Height(), from.BitsPerPixel(),
                           from.RowBytes() % 4 == 0 ? 4 : 2, from.BottomUp(), from.ColorTable());
  if (s) std::memcpy(s->Bits(), from.Bits(), from.ByteSize());
  return s;
}

// dibSection decides whether GetObject later gives out the address of the pixels.
BitmapHandle AddBitmap(std::shared_ptr<Surface> surface, bool dibSection) {
  auto b = std::make_unique<BitmapObject>();
  b->surface = std::move(surface);
  b->dibSection = dibSection;
  return HandleCast<HandleKind::kBitmap>(AddObject(HandleKind::kBitmap, std::move(b)));
}

}  // namespace

// ---- Objects ----

bool DeleteObject(AnyHandle h) {
  switch (h.kind) {
    case HandleKind::kBitmap:
    case HandleKind::kBrush:
    case HandleKind::kPen:
    case HandleKind::kFont:
    case HandleKind::kRegion:
    case HandleKind::kPalette:
      // The kind is passed on from the handle itself, so one call serves all six kinds.
      return RemoveObject(h, h.kind);
    default:
      // DCs and icons have calls of their own; anything else is no object.
      (void)Find(h, HandleKind::kNone);
      return false;
  }
}

AnyHandle GetStockObject(StockObject which) {
  // Covers both a value past the table and a slot without an object.
  const AnyHandle h = Stock(which);
  if (!h) SetLastError(kErrorInvalidParameter);
  return h;
}

BrushHandle CreateSolidBrush(ColorRef color) {
  return HandleCast<HandleKind::kBrush>(
      AddObject(HandleKind::kBrush, SolidBrush(BrushStyle::kSolid, color)));
}

BrushHandle CreatePatternBrush(BitmapHandle bitmap) {
  auto* b = Find<BitmapObject>(bitmap);
  if (!b) return BrushHandle{};
  auto brush = std::make_unique<BrushObject>();
  brush->style = BrushStyle::kPattern;
  // The brush gets its own copy of the pixels, so later changes to the bitmap, or its deletion, do
  // not reach the brush.
  brush->pattern = CopySurface(*b->surface);
  if (!brush->pattern) return BrushHandle{};
  return HandleCast<HandleKind::kBrush>(AddObject(HandleKind::kBrush, std::move(brush)));
}

// Style and width are stored unchecked; the colour loses its top byte.
PenHandle CreatePen(int32_t style, int32_t width, ColorRef color) {
  auto p = std::make_unique<PenObject>();
  p->pen = LogPen{style, width, color & 0xFFFFFF};
  return HandleCast<HandleKind::kPen>(AddObject(HandleKind::kPen, std::move(p)));
}

FontHandle CreateFontIndirect(const LogFont& font) {
  auto f = std::make_unique<FontObject>();
  f->font = font;
  // The face field holds 31 characters and a terminator.
  std::u16string& face = f->font.faceName;
  // Cuts at the first null character or at the length limit, whichever comes first. With no null,
  // find gives npos, the largest size_t, and min then picks the limit.
  face = face.substr(0, std::min(face.find(u'\0'), size_t(kMaxFaceLength)));
  return HandleCast<HandleKind::kFont>(AddObject(HandleKind::kFont, std::move(f)));
}

// On failure out keeps its old contents, as in the pen and font versions below.
bool GetObject(BrushHandle brush, BrushDesc& out) {
  auto* b = Find<BrushObject>(brush);
  if (!b) return false;
  out = BrushDesc{b->style, b->color};
  return true;
}

bool GetObject(PenHandle pen, LogPen& out) {
  auto* p = Find<PenObject>(pen);
  if (!p) return false;
  out = p->pen;
  return true;
}

bool GetObject(FontHandle font, LogFont& out) {
  auto* f = Find<FontObject>(font);
  if (!f) return false;
  out = f->font;
  return true;
}

// ---- Bitmaps ----

bool GetObject(BitmapHandle bitmap, BitmapDesc& out) {
  auto* b = Find<BitmapObject>(bitmap);
  if (!b) return false;
  const Surface& s = *b->surface;
  out = BitmapDesc{};
  out.width = s.Width();
  out.height = s.Height();
  out.widthBytes = s.RowBytes();
  out.bitsPixel = s.BitsPerPixel();
  out.dibSection = b->dibSection;
  // The address belongs to the bitmap's surface and is good no longer than that surface lives.
  // Other bitmaps report null.
  out.bits = b->dibSection ? b->surface->Bits() : nullptr;
  out.topDown = !s.BottomUp();
  return true;
}

BitmapHandle CreateDIBSection(DcHandle dc, const DibInfo& info, DibColors usage, uint8_t** bits) {
  // Cleared first, so each failure below leaves the caller with null and not a stale address.
  if (bits) *bits = nullptr;
  const DibHeader& h = info.header;
  const int32_t bpp = h.bitCount;
  // INT32_MIN is refused because a negative height is negated further down, and that value has no
  // positive counterpart in 32 bits.
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN || h.planes != 1 ||
      h.compression != 0 || (bpp != 1 && bpp != 8 && bpp != 32) ||
      (usage != DibColors::kRgb && usage != DibColors::kPalette)) {
    SetLastError(kErrorInvalidParameter);
    return BitmapHandle{};
  }
  std::vector<uint32_t> colors;
  if (bpp <= 8) {
    const size_t maxColors = size_t(1) << bpp;
    // The smallest of three limits: the colours supplied, colorsUsed when it is not zero, and what
    // the depth can index. At 8 bits, colorsUsed 0 allows 256 and 16 allows 16.
    const size_t n = std::min<size_t>(
        info.colors.size(), h.colorsUsed ? std::min<size_t>(h.colorsUsed, maxColors) : maxColors);
    if (usage == DibColors::kRgb) {
      // With direct colours the DC is not looked at, so dc may be empty here but not in the
      // palette case.
      colors.assign(info.colors.begin(), info.colors.begin() + n);
    } else {
      // Palette indices take the colours of the palette selected now.
      DcObject* d = FindDC(dc);
      if (!d) return BitmapHandle{};
      const auto* pal = Find<PaletteObject>(d->state.palette);
      // Starts black, and an index outside the palette leaves its entry that way.
      colors.resize(n, 0);
      for (size_t i = 0; i < n; ++i) {
        const uint32_t index = info.colors[i] & 0xFFFF;
        if (pal && index < pal->entries.size()) {
          const PaletteEntry& e = pal->entries[index];
          // Packed as 0xRRGGBB: the entry {192, 220, 192} becomes 0xC0DCC0.
          colors[i] = (uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue;
        }
      }
    }
  }
  // The sign of the height gives the row order: 16 means 16 rows stored bottom up, -16 means 16
  // rows stored top down.
  const bool bottomUp = h.height > 0;
  auto surface =
      Surface::Create(h.width, bottomUp ? h.height : -h.height, bpp, 4, bottomUp, colors);
  if (!surface) return BitmapHandle{};
  // Read before the surface is moved away. The move passes on ownership and leaves the surface
  // where it is, so the address stays good.
  uint8_t* store = surface->Bits();
  const BitmapHandle handle = AddBitmap(std::move(surface), true);
  if (bits) *bits = store;
  return handle;
}

BitmapHandle CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bpp,
                          const void* bits) {
  if (width < 0 || height < 0 || planes != 1 || (bpp != 1 && bpp != 32)) {
    SetLastError(kErrorInvalidParameter);
    return BitmapHandle{};
  }
  // An empty size is no error: the caller gets the stock bitmap, which is shared and read-only.
  if (width == 0 || height == 0)
    return HandleCast<HandleKind::kBitmap>(Stock(StockObject::kDefaultBitmap));
  // Monochrome rows are padded to 2 bytes, others to 4: 20 pixels at 1 bit need 3 bytes and take
  // 4.
  auto surface =
      Surface::Create(width, height, int32_t(bpp), bpp == 1 ? 2 : 4, false, {0x000000, 0xFFFFFF});
  if (!surface) return BitmapHandle{};
  // bits must hold ByteSize() bytes with rows padded in the same way; nothing here can check its
  // length.
  if (bits) std::memcpy(surface->Bits(), bits, surface->ByteSize());
  return AddBitmap(std::move(surface), false);
}

BitmapHandle CreateCompatibleBitmap(DcHandle dc, int32_t width, int32_t height) {
  int32_t bpp = 32;
  std::vector<uint32_t> colors;
  if (dc) {
    DcObject* d = FindDC(dc);
    if (!d) return BitmapHandle{};
    Point offset;
    // Depth and colours come from the surface the DC has now. A new memory DC still holds the
    // stock bitmap, so asking with it gives a monochrome bitmap; to get the screen's depth, pass
    // the target DC. With an empty dc or no surface the depth stays 32.
    if (const Surface* s = SourceSurface(*d, offset)) {
      bpp = s->BitsPerPixel();
      colors = s->ColorTable();
    }
  }
  if (width < 0 || height < 0) {
    SetLastError(kErrorInvalidParameter);
    return BitmapHandle{};
  }
  if (width == 0 || height == 0)
    return HandleCast<HandleKind::kBitmap>(Stock(StockObject::kDefaultBitmap));
  auto surface = Surface::Create(width, height, bpp, bpp == 1 ? 2 : 4, false, colors);
  if (!surface) return BitmapHandle{};
  return AddBitmap(std::move(surface), false);
}

// Zero for width or height keeps that side of the source. The result is a new bitmap with the
// source's depth, row order and colour table.
BitmapHandle CopyImage(BitmapHandle bitmap, int32_t width, int32_t height) {
  auto* b = Find<BitmapObject>(bitmap);
  if (!b) return BitmapHandle{};
  if (width < 0 || height < 0) {
    SetLastError(kErrorInvalidParameter);
    return BitmapHandle{};
  }
  const Surface& from = *b->surface;
  const int32_t w = width ? width : from.Width();
  const int32_t h = height ? height : from.Height();
  std::shared_ptr<Surface> to;
  if (w == from.Width() && h == from.Height()) {
    to = CopySurface(from);
  } else {
    to = Surface::Create(w, h, from.BitsPerPixel(), from.RowBytes() % 4 == 0 ? 4 : 2,
                         from.BottomUp(), from.ColorTable());
    if (to)
      for (int32_t y = 0; y < h; ++y) {
        // Takes the source row under the middle of the new row. Shrinking 4 rows to 2 gives 1 * 4
        // / 4 = 1 and 3 * 4 / 4 = 3; growing 2 to 4 gives 0, 0, 1, 1. Columns work the same way,
        // and the products are taken in 64 bits.
        const int32_t sy = int32_t((int64_t(2 * y + 1) * from.Height()) / (2 * int64_t(h)));
        for (int32_t x = 0; x < w; ++x)
          to->Set(x, y,
                  from.Get(int32_t((int64_t(2 * x + 1) * from.Width()) / (2 * int64_t(w))), sy));
      }
  }
  if (!to) return BitmapHandle{};
  return AddBitmap(std::move(to), b->dibSection);
}

// The caller shares ownership, so the surface stays alive even if the bitmap is deleted meanwhile.
std::shared_ptr<Surface> GetBitmapSurface(BitmapHandle bitmap) {
  auto* b = Find<BitmapObject>(bitmap);
  return b ? b->surface : nullptr;
}

// ---- Palettes ----

PaletteHandle CreatePalette(const std::vector<PaletteEntry>& entries) {
  if (entries.empty() || entries.size() > 65536) {
    SetLastError(kErrorInvalidParameter);
    return PaletteHandle{};
  }
  auto p = std::make_unique<PaletteObject>();
  p->entries = entries;
  return HandleCast<HandleKind::kPalette>(AddObject(HandleKind::kPalette, std::move(p)));
}

uint32_t GetPaletteEntries(PaletteHandle palette, uint32_t start, uint32_t count,
                           PaletteEntry* out) {
  auto* p = Find<PaletteObject>(palette);
  if (!p) return 0;
  // With no buffer the call answers how many entries there are, whatever start and count say.
  if (!out) return static_cast<uint32_t>(p->entries.size());
  uint32_t n = 0;
  // Stops at the end of the palette: from 20 entries, start 18 and count 5 copy 2. A start past
  // the end copies none.
  for (; n < count && size_t(start) + n < p->entries.size(); ++n) out[n] = p->entries[start + n];
  return n;
}

// Returns the palette selected before, or an empty handle on failure. The last argument is
// ignored.
PaletteHandle SelectPalette(DcHandle dc, PaletteHandle palette, bool) {
  DcObject* d = FindDC(dc);
  if (!d || !Find<PaletteObject>(palette)) return PaletteHandle{};
  const PaletteHandle previous = d->state.palette;
  // Adding before releasing matters when the same palette is selected again: its count does not
  // touch zero in between.
  AddReference(palette);
  ReleaseReference(previous);
  d->state.palette = palette;
  return previous;
}

// Maps no colours; it reports the size of the selected palette, capped at 256.
uint32_t RealizePalette(DcHandle dc) {
  DcObject* d = FindDC(dc);
  if (!d) return 0;
  const auto* p = Find<PaletteObject>(d->state.palette);
  return p ? static_cast<uint32_t>(std::min<size_t>(p->entries.size(), 256)) : 0;
}

// ---- Device contexts ----

DcHandle CreateCompatibleDC(DcHandle dc) {
  // The given DC is checked for being valid and nothing more; the new DC takes none of its state.
  if (dc && !FindDC(dc)) return DcHandle{};
  auto d = std::make_unique<DcObjectOwned>();
  d->memoryDC = true;
  d->state = NewState(true);
  const DcHandle handle = AddDC(std::move(d));
  // The stock bitmap may sit in any number of DCs.
  return handle;
}

DcHandle CreateTargetDC(const DcTarget& target) {
  if (!ValidTarget(target)) return DcHandle{};
  auto d = std::make_unique<DcObjectOwned>();
  d->memoryDC = false;
  d->target = target;
  d->state = NewState(false);
  return AddDC(std::move(d));
}

// Swaps the surface under a living DC while its selections, colours, origins and clip stay. A
// memory DC is refused because its surface comes from the selected bitmap.
bool SetDCTarget(DcHandle dc, const DcTarget& target) {
  DcObject* d = FindDC(dc);
  if (!d) return false;
  if (d->memoryDC) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  if (!ValidTarget(target)) return false;
  d->target = target;
  return true;
}

bool DeleteDC(DcHandle dc) { return RemoveObject(AnyHandle(dc), HandleKind::kDC); }

// Returns the object selected before, so the caller can put it back later, or an empty handle on
// failure with the DC unchanged.
AnyHandle SelectObject(DcHandle dc, AnyHandle object) {
  DcObject* d = FindDC(dc);
  if (!d) return AnyHandle{};
  DcState& s = d->state;
  AnyHandle previous;
  switch (object.kind) {
    case HandleKind::kBitmap: {
      auto* b = static_cast<BitmapObject*>(Find(object, HandleKind::kBitmap));
      if (!b) return AnyHandle{};
      const BitmapHandle h = HandleCast<HandleKind::kBitmap>(object);
      const bool stock = IsStock(object);
      // Bitmaps go into memory DCs alone, and an ordinary one into a single DC at a time.
      // Selecting it again into the DC that has it is allowed, and stock bitmaps are exempt.
      if (!d->memoryDC || (!stock && b->selectedInto && !(b->selectedInto == dc))) {
        SetLastError(kErrorInvalidParameter);
        return AnyHandle{};
      }
      if (!stock) b->selectedInto = dc;
      previous = s.bitmap;
      AddReference(object);
      ReleaseReference(previous);
      s.bitmap = h;
      // Tested after the new bitmap is in place. If A is selected, SaveDC is called and B is
      // selected, A stays marked as this DC's, because the saved state still holds it.
      if (!DcHoldsBitmap(*d, HandleCast<HandleKind::kBitmap>(previous)) && !IsStock(previous))
        DcRelease::ClearBitmapOwner(HandleCast<HandleKind::kBitmap>(previous));
      return previous;
    }
    case HandleKind::kBrush:
      // Brush, pen and font change the state here and share the reference exchange after the
      // switch.
      if (!Find(object, HandleKind::kBrush)) return AnyHandle{};
      previous = s.brush;
      s.brush = HandleCast<HandleKind::kBrush>(object);
      break;
    case HandleKind::kPen:
      if (!Find(object, HandleKind::kPen)) return AnyHandle{};
      previous = s.pen;
      s.pen = HandleCast<HandleKind::kPen>(object);
      break;
    case HandleKind::kFont:
      if (!Find(object, HandleKind::kFont)) return AnyHandle{};
      previous = s.font;
      s.font = HandleCast<HandleKind::kFont>(object);
      break;
    default:
      // Palettes go through SelectPalette, regions through SelectClipRgn.
      (void)Find(object, HandleKind::kNone);
      return AnyHandle{};
  }
  // Added before the release, so selecting the object already in place does not drop its last
  // reference.
  AddReference(object);
  ReleaseReference(previous);
  return previous;
}

// Adds no reference to the handle it returns. For a DC with a target the bitmap handle is empty.
AnyHandle GetCurrentObject(DcHandle dc, HandleKind kind) {
  DcObject* d = FindDC(dc);
  if (!d) return AnyHandle{};
  switch (kind) {
    case HandleKind::kBitmap:
      return d->state.bitmap;
    case HandleKind::kBrush:
      return d->state.brush;
    case HandleKind::kPen:
      return d->state.pen;
    case HandleKind::kFont:
      return d->state.font;
    case HandleKind::kPalette:
      return d->state.palette;
    default:
      SetLastError(kErrorInvalidParameter);
      return AnyHandle{};
  }
}

int32_t SaveDC(DcHandle dc) {
  DcObject* d = FindDC(dc);
  if (!d) return 0;
  // The saved copy needs references of its own, since the current state may drop its objects while
  // the copy still names them.
  d->saved.push_back(d->state);
  ReferenceState(d->state, true);
  // The new depth serves as the level to give RestoreDC: 1 after the first save.
  return static_cast<int32_t>(d->saved.size());
}

bool RestoreDC(DcHandle dc, int32_t level) {
  DcObject* d = FindDC(dc);
  if (!d) return false;
  const int64_t depth = int64_t(d->saved.size());
  // Negative levels count back from the latest save: at depth 3, -1 means level 3 and -3 means
  // level 1. A level of -4 would give 0 and is refused below.
  const int64_t target = level < 0 ? depth + level + 1 : level;  // the level to come back to
  if (level == 0 || target < 1 || target > depth) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  const BitmapHandle before = d->state.bitmap;
  // States above the one restored are dropped with their references.
  while (int64_t(d->saved.size()) > target) {
    ReferenceState(d->saved.back(), false);
    d->saved.pop_back();
  }
  // The state restored brings the references SaveDC took for it, so the old ones are released and
  // none are added. Restoring level 2 at depth 3 drops level 3 and leaves a depth of 1.
  ReferenceState(d->state, false);
  d->state = std::move(d->saved.back());
  d->saved.pop_back();
  // The bitmap in use until now is freed for other DCs, unless the restored state or one still
  // saved holds it.
  if (!DcHoldsBitmap(*d, before) && !IsStock(before)) DcRelease::ClearBitmapOwner(before);
  return true;
}

namespace {

// One DC state value: the previous value, or bad on a bad handle or value.
template <class T>
T SetField(DcHandle dc, T DcState::*field, T value, T bad, bool valid = true) {
  DcObject* d = FindDC(dc);
  if (!d) return bad;
  // The caller works out valid beforehand, yet a bad handle is dealt with first. A refused value
  // leaves the field as it was.
  if (!valid) {
    SetLastError(kErrorInvalidParameter);
    return bad;
  }
  const T old = d->state.*field;
  d->state.*field = value;
  return old;
}

// field is a pointer to member, so one function reads any state value; bad comes back when the DC
// is not found.
template <class T>
T GetField(DcHandle dc, T DcState::*field, T bad) {
  DcObject* d = FindDC(dc);
  return d ? d->state.*field : bad;
}

}  // namespace

// The top byte is cut off before storing: 0xFF123456 is kept as 0x123456. SetBkColor does the
// same.
ColorRef SetTextColor(DcHandle dc, ColorRef color) {
  return SetField(dc, &DcState::textColor, color & 0xFFFFFF, kInvalidColor);
}
ColorRef GetTextColor(DcHandle dc) { return GetField(dc, &DcState::textColor, kInvalidColor); }
ColorRef SetBkColor(DcHandle dc, ColorRef color) {
  return SetField(dc, &DcState::backColor, color & 0xFFFFFF, kInvalidColor);
}
ColorRef GetBkColor(DcHandle dc) { return GetField(dc, &DcState::backColor, kInvalidColor); }

// Only the two named modes get stored through here, and 0 reports failure.
BackgroundMode SetBkMode(DcHandle dc, BackgroundMode mode) {
  return SetField(dc, &DcState::backMode, mode, BackgroundMode{0},
                  mode == BackgroundMode::kOpaque || mode == BackgroundMode::kTransparent);
}
BackgroundMode GetBkMode(DcHandle dc) {
  return GetField(dc, &DcState::backMode, BackgroundMode{0});
}

int32_t SetROP2(DcHandle dc, int32_t mix) {
  return SetField(dc, &DcState::rop2, mix, 0, mix >= kR2Black && mix <= kR2White);
}
int32_t GetROP2(DcHandle dc) { return GetField(dc, &DcState::rop2, 0); }

StretchMode SetStretchBltMode(DcHandle dc, StretchMode mode) {
  // The mode is checked by number, 1 to 4, so 0 is free to report failure.
  return SetField(dc, &DcState::stretchMode, mode, StretchMode{0},
                  int32_t(mode) >= 1 && int32_t(mode) <= 4);
}
StretchMode GetStretchBltMode(DcHandle dc) {
  return GetField(dc, &DcState::stretchMode, StretchMode{0});
}

// Any combination of bits is stored unchecked; all bits set reports a bad handle.
uint32_t SetTextAlign(DcHandle dc, uint32_t align) {
  return SetField(dc, &DcState::textAlign, align, 0xFFFFFFFFu);
}
uint32_t GetTextAlign(DcHandle dc) { return GetField(dc, &DcState::textAlign, 0xFFFFFFFFu); }

namespace {

bool SetPoint(DcHandle dc, Point DcState::*field, int32_t x, int32_t y, Point* previous) {
  DcObject* d = FindDC(dc);
  if (!d) return false;
  // The old point is written out before the new one replaces it; previous may be null when the
  // caller does not want it.
  if (previous) *previous = d->state.*field;
  d->state.*field = Point{x, y};
  return true;
}

bool GetPoint(DcHandle dc, Point DcState::*field, Point* out) {
  DcObject* d = FindDC(dc);
  if (!d) return false;
  // A null out is allowed, and the call then just tells whether the DC exists.
  if (out) *out = d->state.*field;
  return true;
}

}  // namespace

bool SetWindowOrgEx(DcHandle dc, int32_t x, int32_t y, Point* previous) {
  return SetPoint(dc, &DcState::windowOrigin, x, y, previous);
}
bool GetWindowOrgEx(DcHandle dc, Point* origin) {
  return GetPoint(dc, &DcState::windowOrigin, origin);
}
bool SetBrushOrgEx(DcHandle dc, int32_t x, int32_t y, Point* previous) {
  return SetPoint(dc, &DcState::brushOrigin, x, y, previous);
}
bool GetBrushOrgEx(DcHandle dc, Point* origin) {
  return GetPoint(dc, &DcState::brushOrigin, origin);
}
// Draws nothing; it sets the current position in the DC's state, which SaveDC and RestoreDC carry
// along.
bool MoveToEx(DcHandle dc, int32_t x, int32_t y, Point* previous) {
  return SetPoint(dc, &DcState::currentPosition, x, y, previous);
}
bool GetCurrentPositionEx(DcHandle dc, Point* position) {
  return GetPoint(dc, &DcState::currentPosition, position);
}

RegionKind SelectClipRgn(DcHandle dc, RegionHandle region) {
  DcObject* d = FindDC(dc);
  if (!d) return RegionKind::kError;
  // An empty handle takes the clip away. hasClip is needed to tell that from an empty clip region,
  // which lets nothing be drawn.
  if (!region) {
    d->state.hasClip = false;
    d->state.clip.SetEmpty();
    return RegionKind::kSimple;
  }
  auto* r = Find<RegionObject>(region);
  if (!r) return RegionKind::kError;
  d->state.hasClip = true;
  // The DC keeps a copy, so the region may be changed or deleted afterwards without moving the
  // clip.
  d->state.clip = r->region;
  return r->region.Kind();
}

// Returns -1 for a bad handle, 0 when the DC has no clip and 1 when the clip was copied. The
// region is written in the last case alone.
int32_t GetClipRgn(DcHandle dc, RegionHandle region) {
  DcObject* d = FindDC(dc);
  auto* r = d ? Find<RegionObject>(region) : nullptr;
  if (!r) return -1;
  if (!d->state.hasClip) return 0;
  r->region = d->state.clip;
  return 1;
}

namespace {

// Whether a region moved by (dx, dy) stays within the coordinate range.
bool MoveFits(const Region& region, int32_t dx, int32_t dy) {
  if (region.IsEmpty()) return true;
  // Checking the bounding box is enough, since the region's rectangles all lie inside it. The sums
  // are 64-bit: a right edge of INT32_MAX moved by 1 is refused and does not wrap.
  const Rect box = region.Bounds();
  return int64_t(box.left) + dx >= INT32_MIN && int64_t(box.right) + dx <= INT32_MAX &&
         int64_t(box.top) + dy >= INT32_MIN && int64_t(box.bottom) + dy <= INT32_MAX;
}

}  // namespace

RegionKind OffsetClipRgn(DcHandle dc, int32_t dx, int32_t dy) {
  DcObject* d = FindDC(dc);
  if (!d) return RegionKind::kError;
  // Without a clip there is nothing to move, and the call still succeeds.
  if (!d->state.hasClip) return RegionKind::kSimple;
  if (!MoveFits(d->state.clip, dx, dy)) {
    SetLastError(kErrorInvalidParameter);
    return RegionKind::kError;
  }
  d->state.clip.Offset(dx, dy);
  return d->state.clip.Kind();
}

int32_t GetDeviceCaps(DcHandle dc, DeviceCap cap) {
  // The DC just has to exist; the answers do not depend on its surface, so a memory DC with a
  // monochrome bitmap also reports 32 bits.
  if (!FindDC(dc)) return 0;
  switch (cap) {
    case DeviceCap::kBitsPixel:
      return 32;
    case DeviceCap::kPlanes:
      return 1;
    case DeviceCap::kNumColors:
      return -1;
    case DeviceCap::kRasterCaps:
      return 0x0001 | 0x0008 | 0x0200 | 0x0800;  // blits, big bitmaps, DIBs, stretching
    case DeviceCap::kLogPixelsX:
    case DeviceCap::kLogPixelsY:
      return ScreenDpi();
    case DeviceCap::kSizePalette:
      return 0;
  }
  // Reached by values outside the cases above. As 0 is also the answer for the palette size, the
  // last error tells the two apart.
  SetLastError(kErrorInvalidParameter);
  return 0;
}

namespace {
// Atomic, so one thread may read the value while another sets it.
std::atomic<int32_t> screenDpi{96};
}  // namespace

void SetScreenDpi(int32_t dpi) {
  // Values outside 48 to 960 are ignored and the earlier one stays; the caller is not told.
  if (dpi >= 48 && dpi <= 960) screenDpi = dpi;
}

int32_t ScreenDpi() { return screenDpi.load(); }

// ---- Region handles ----

namespace {

// Takes the region by value and moves it in, so the new handle shares nothing with the caller's
// copy.
RegionHandle AddRegion(Region r) {
  auto o = std::make_unique<RegionObject>();
  o->region = std::move(r);
  return HandleCast<HandleKind::kRegion>(AddObject(HandleKind::kRegion, std::move(o)));
}

}  // namespace

RegionHandle CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Edges given in either order, like the system's.
  return AddRegion(Region(Rect{std::min(left, right), std::min(top, bottom), std::max(left, right),
                               std::max(top, bottom)}));
}

bool SetRectRgn(RegionHandle region, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  auto* r = Find<RegionObject>(region);
  if (!r) return false;
  // Crossed edges are put in order as in CreateRectRgn: (10, 10, 0, 0) becomes (0, 0, 10, 10).
  r->region.SetRect(Rect{std::min(left, right), std::min(top, bottom), std::max(left, right),
                         std::max(top, bottom)});
  return true;
}

RegionKind CombineRgn(RegionHandle dest, RegionHandle a, RegionHandle b, CombineMode mode) {
  // dest must already be a region; its old contents are replaced.
  auto* d = Find<RegionObject>(dest);
  auto* ra = d ? Find<RegionObject>(a) : nullptr;
  if (!ra) return RegionKind::kError;
  if (int32_t(mode) < 1 || int32_t(mode) > 5) {
    SetLastError(kErrorInvalidParameter);
    return RegionKind::kError;
  }
  // A copy returns before b is looked up, so b may be an empty handle in this mode.
  if (mode == CombineMode::kCopy) {
    d->region = ra->region;
    return d->region.Kind();
  }
  auto* rb = Find<RegionObject>(b);
  if (!rb) return RegionKind::kError;
  d->region.SetCombination(ra->region, rb->region, mode);
  return d->region.Kind();
}

RegionKind OffsetRgn(RegionHandle region, int32_t dx, int32_t dy) {
  auto* r = Find<RegionObject>(region);
  if (!r) return RegionKind::kError;
  // A move past the coordinate range fails and leaves the region as it was.
  if (!MoveFits(r->region, dx, dy)) {
    SetLastError(kErrorInvalidParameter);
    return RegionKind::kError;
  }
  r->region.Offset(dx, dy);
  return r->region.Kind();
}

RegionKind GetRgnBox(RegionHandle region, Rect* box) {
  auto* r = Find<RegionObject>(region);
  if (!r) return RegionKind::kError;
  // box is optional; the kind comes back either way.
  if (box) *box = r->region.Bounds();
  return r->region.Kind();
}

bool PtInRegion(RegionHandle region, int32_t x, int32_t y) {
  auto* r = Find<RegionObject>(region);
  // A bad handle gives false, the same answer as a point outside.
  return r && r->region.Contains(x, y);
}

bool RectInRegion(RegionHandle region, const Rect& rect) {
  auto* r = Find<RegionObject>(region);
  return r && r->region.Intersects(rect);
}

bool EqualRgn(RegionHandle a, RegionHandle b) {
  auto* ra = Find<RegionObject>(a);
  // b is looked up once a is known to exist; a bad handle on either side counts as not equal.
  auto* rb = ra ? Find<RegionObject>(b) : nullptr;
  return rb && ra->region == rb->region;
}

bool GetRegionData(RegionHandle region, RegionData& out) {
  auto* r = Find<RegionObject>(region);
  if (!r) return false;
  // ExtCreateRegion rebuilds a region from the rectangles and does not read these bounds.
  out.bounds = r->region.Bounds();
  out.rects = r->region.Rects();
  return true;
}

RegionHandle ExtCreateRegion(const XForm* transform, const RegionData& data) {
  // Rotation and shear are refused, because a rectangle turned or slanted is no longer one.
  // Scaling and moving are allowed.
  if (transform && (transform->m12 != 0 || transform->m21 != 0)) {
    SetLastError(kErrorInvalidParameter);
    return RegionHandle{};
  }
  std::vector<Rect> rects;
  rects.reserve(data.rects.size());
  for (const Rect& r : data.rects) {
    if (!transform) {
      rects.push_back(r);
      continue;
    }
    // Each edge mapped and rounded half up; a negative scale swaps edges.
    double edges[4] = {
        std::floor(double(r.left) * transform->m11 + transform->dx + 0.5),
        std::floor(double(r.top) * transform->m22 + transform->dy + 0.5),
        std::floor(double(r.right) * transform->m11 + transform->dx + 0.5),
        std::floor(double(r.bottom) * transform->m22 + transform->dy + 0.5),
    };
    // Written as a negated test so that NaN, which fails both comparisons, is refused too. It must
    // come before the casts below: converting a double outside the int32_t range is undefined.
    for (double e : edges)
      if (!(e >= INT32_MIN && e <= INT32_MAX)) {
        SetLastError(kErrorInvalidParameter);
        return RegionHandle{};
      }
    // Under a scale of -1, edges 2 and 5 map to -2 and -5, and min and max put them back in order
    // as -5 and -2.
    rects.push_back(
        Rect{int32_t(std::min(edges[0], edges[2])), int32_t(std::min(edges[1], edges[3])),
             int32_t(std::max(edges[0], edges[2])), int32_t(std::max(edges[1], edges[3]))});
  }
  return AddRegion(Region::FromRects(rects));
}

bool GetRegion(RegionHandle handle, Region& out) {
  auto* r = Find<RegionObject>(handle);
  if (!r) return false;
  // Copies the region out, so the caller may change its copy without touching the one behind the
  // handle; SetRegion copies the other way.
  out = r->region;
  return true;
}

bool SetRegion(RegionHandle handle, const Region& region) {
  auto* r = Find<RegionObject>(handle);
  if (!r) return false;
  r->region = region;
  return true;
}

}  // namespace platform
