// The object table behind the handles and the records of each kind of
// drawing object, for the drawing layer's own sources: creating, finding
// and freeing objects, and the selection counts that keep a selected object
// alive. Callers outside platform/ui use the calls of gdi.h instead.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/handles.h"
#include "platform/ui/region.h"
#include "platform/ui/surface.h"

namespace platform::ui_detail {

struct Object {
  virtual ~Object() = default;
};

struct BitmapObject : Object {
  std::shared_ptr<Surface> surface;
  bool dibSection = false;
  DcHandle selectedInto;  // the one DC (or its saved states) holding it
};

struct BrushObject : Object {
  BrushStyle style = BrushStyle::kSolid;
  ColorRef color = 0;
  std::shared_ptr<Surface> pattern;  // a copy of the pattern bitmap
};

struct PenObject : Object {
  LogPen pen;
  // ExtCreatePen pens: the style word and the brush a geometric pen paints.
  bool extended = false;
  uint32_t extStyle = 0;
  BrushObject brush;
};

struct FontInstance;  // fonts.h: the face, metrics and glyph cache
struct FontObject : Object {
  LogFont font;
  std::shared_ptr<FontInstance> instance;  // made on first use
};

struct RegionObject : Object {
  Region region;
};

struct PaletteObject : Object {
  std::vector<PaletteEntry> entries;
};

// The drawing state of a DC: what SaveDC keeps and RestoreDC puts back.
// A point of a recorded path, in logical coordinates.
struct PathPoint {
  double x = 0;
  double y = 0;
};

struct DcState {
  BitmapHandle bitmap;
  BrushHandle brush;
  PenHandle pen;
  FontHandle font;
  PaletteHandle palette;
  ColorRef textColor = 0x000000;
  ColorRef backColor = 0xFFFFFF;
  BackgroundMode backMode = BackgroundMode::kOpaque;
  int32_t rop2 = kR2CopyPen;
  StretchMode stretchMode = StretchMode::kBlackOnWhite;
  uint32_t textAlign = 0;
  Point windowOrigin;
  Point brushOrigin;
  Point currentPosition;
  bool hasClip = false;
  Region clip;  // device coordinates
  // Path recording: lines go into figures between BeginPath and EndPath; a
  // widened path holds closed outlines instead of polylines.
  bool pathOpen = false;
  bool hasPath = false;
  bool pathWidened = false;
  std::vector<std::vector<PathPoint>> path;
};

struct DcObject : Object {
  bool memoryDC = true;
  DcTarget target;  // target DCs only; memory DCs draw into their bitmap
  DcState state;
  std::vector<DcState> saved;
};

// A new object in a free slot; its handle. Counts it as live.
AnyHandle AddObject(HandleKind kind, std::unique_ptr<Object> object, bool stock = false);

// The object of a handle of the kind, or null: then the last error is 6 and
// a stale or wrong-kind handle is counted (a null handle is not).
Object* Find(AnyHandle h, HandleKind kind);
template <class T, HandleKind K>
T* Find(Handle<K> h) {
  return static_cast<T*>(Find(AnyHandle(h), K));
}
// The same for an AnyHandle whose kind the caller checks.
bool IsStock(AnyHandle h);
bool IsLive(AnyHandle h);
// The object of a live handle of the kind, or null; no last error, no
// count: for callers that answer a stale handle their own way.
Object* FindLive(uint32_t slot, uint32_t generation, HandleKind kind);

// Frees an object: false (and nothing freed) when it is selected somewhere;
// true for stock objects, which stay.
bool RemoveObject(AnyHandle h, HandleKind kind);

// Selection references: an object held by a DC's state cannot be deleted.
void AddReference(AnyHandle h);
void ReleaseReference(AnyHandle h);

// The stock objects, made on first use.
AnyHandle Stock(StockObject which);

// Where a DC draws: the surface, where device (0, 0) lies on it, and the
// clip (visible area, clip region and surface bounds) in surface
// coordinates. Null surface: nothing to draw into.
struct DrawTarget {
  Surface* surface = nullptr;
  Point offset;
  Region clip;
  // Runs the target's AfterDraw hook when the call's last copy goes.
  std::shared_ptr<void> finish;
};
// False (last error 6) for a bad DC handle; true with an empty clip when the
// DC has nowhere to draw.
bool ResolveTarget(DcHandle dc, DcObject*& object, DrawTarget& target);
// The surface a DC reads from as a blit source, and its offset.
Surface* SourceSurface(DcObject& dc, Point& offset);

}  // namespace platform::ui_detail
