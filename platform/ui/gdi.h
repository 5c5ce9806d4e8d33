// The drawing layer's object calls, shaped like the system's graphics
// interface the framework was written against: device contexts and their
// state, bitmaps and DIB sections over surfaces we own, palettes, brushes,
// pens, fonts (records only here), regions and their handles. Nothing needs
// a display: a memory DC draws into its selected bitmap, a target DC into a
// surface the window layer owns. Failures return null / false / 0 and set
// the last error (6 bad handle, 87 bad parameter, 14 no memory).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/handles.h"
#include "platform/ui/region.h"
#include "platform/ui/surface.h"

namespace platform {

// ---- State values ----

enum class BackgroundMode : int32_t { kTransparent = 1, kOpaque = 2 };

enum class StretchMode : int32_t {
  kBlackOnWhite = 1,  // shrinking ANDs the pixels that merge
  kWhiteOnBlack = 2,  // shrinking ORs them
  kColorOnColor = 3,  // nearest pixel
  kHalftone = 4,      // area average
};

// The sixteen line mixes; only their number is kept here.
inline constexpr int32_t kR2Black = 1;
inline constexpr int32_t kR2CopyPen = 13;
inline constexpr int32_t kR2White = 16;

enum class BrushStyle : int32_t { kSolid = 0, kNull = 1, kPattern = 3 };

enum class StockObject : int32_t {
  kWhiteBrush = 0,
  kLightGrayBrush = 1,
  kGrayBrush = 2,
  kDarkGrayBrush = 3,
  kBlackBrush = 4,
  kNullBrush = 5,
  kWhitePen = 6,
  kBlackPen = 7,
  kNullPen = 8,
  kSystemFont = 13,
  kDefaultPalette = 15,
  kDefaultGuiFont = 17,
  kDefaultBitmap = 21,  // the 1 x 1 monochrome bitmap a new memory DC holds
};

struct LogPen {
  int32_t style = 0;  // 0 solid, 5 null
  int32_t width = 1;
  ColorRef color = 0;
};

// Faces longer than this are cut to it when a font is made.
inline constexpr size_t kMaxFaceLength = 31;

struct LogFont {
  int32_t height = 0;
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  uint8_t charSet = 0;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  std::u16string faceName;
  friend bool operator==(const LogFont&, const LogFont&) = default;
};

struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// ---- Objects ----

// Deletes a bitmap, brush, pen, font, region or palette. Stock objects
// ignore it (true); an object still selected into a DC is refused (false,
// last error 170).
bool DeleteObject(AnyHandle h);
[[nodiscard]] AnyHandle GetStockObject(StockObject which);

[[nodiscard]] BrushHandle CreateSolidBrush(ColorRef color);
// A copy of the bitmap tiles the fill; a 1-bit one paints clear bits in the
// text colour and set bits in the background colour.
[[nodiscard]] BrushHandle CreatePatternBrush(BitmapHandle bitmap);
[[nodiscard]] PenHandle CreatePen(int32_t style, int32_t width, ColorRef color);
[[nodiscard]] FontHandle CreateFontIndirect(const LogFont& font);

struct BrushDesc {
  BrushStyle style = BrushStyle::kSolid;
  ColorRef color = 0;
};
bool GetObject(BrushHandle brush, BrushDesc& out);
bool GetObject(PenHandle pen, LogPen& out);
bool GetObject(FontHandle font, LogFont& out);

// ---- Bitmaps ----

struct BitmapDesc {
  int32_t width = 0;
  int32_t height = 0;
  int32_t widthBytes = 0;
  int32_t planes = 1;
  int32_t bitsPixel = 0;
  uint8_t* bits = nullptr;  // DIB sections only
  bool dibSection = false;
  bool topDown = true;
};
bool GetObject(BitmapHandle bitmap, BitmapDesc& out);

// The header of a DIB: a negative height is a top-down bitmap.
struct DibHeader {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bitCount = 32;
  uint32_t compression = 0;  // only uncompressed RGB
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t colorsUsed = 0;
  uint32_t colorsImportant = 0;
};

enum class DibColors : int32_t {
  kRgb = 0,      // colors are 0x00RRGGBB entries
  kPalette = 1,  // colors are indices into the DC's selected palette
};

struct DibInfo {
  DibHeader header;
  std::vector<uint32_t> colors;
};

// 1, 8 or 32 bits; rows padded to 4 bytes. bits receives the store, which
// lives as long as the bitmap. Palette indices take their colours from the
// palette selected into dc now (indices past its end give black).
[[nodiscard]] BitmapHandle CreateDIBSection(DcHandle dc, const DibInfo& info, DibColors usage,
                                            uint8_t** bits);
// 1-bit rows padded to 2 bytes, 32-bit rows to 4; bits (may be null) in that
// layout. A zero width or height gives the stock 1 x 1 bitmap.
[[nodiscard]] BitmapHandle CreateBitmap(int32_t width, int32_t height, uint32_t planes,
                                        uint32_t bitsPerPixel, const void* bits);
// The format of the surface dc draws into (32 bits for a null dc).
[[nodiscard]] BitmapHandle CreateCompatibleBitmap(DcHandle dc, int32_t width, int32_t height);
// A new bitmap with the same format and pixels, resized by nearest pixel to
// width x height when they are not 0.
[[nodiscard]] BitmapHandle CopyImage(BitmapHandle bitmap, int32_t width, int32_t height);
// The surface behind a bitmap, for the layers above that hand pixels on.
[[nodiscard]] std::shared_ptr<Surface> GetBitmapSurface(BitmapHandle bitmap);

// ---- Palettes ----

// 1 to 65536 entries.
[[nodiscard]] PaletteHandle CreatePalette(const std::vector<PaletteEntry>& entries);
// Entries copied into out from start on; the number copied (0 on failure).
uint32_t GetPaletteEntries(PaletteHandle palette, uint32_t start, uint32_t count,
                           PaletteEntry* out);
PaletteHandle SelectPalette(DcHandle dc, PaletteHandle palette, bool forceBackground);
// The number of entries of the selected palette now in use (at most 256).
uint32_t RealizePalette(DcHandle dc);

// ---- Device contexts ----

// What a target DC draws into: a surface, where device (0, 0) lies on it,
// and the visible part in device coordinates (the window layer's client
// area less what covers it; nothing is drawn outside it, so an empty one
// hides everything).
// A surface standing for several others (the screen over the windows'
// framebuffers): BeforeDraw brings it up to date before a call draws into
// or reads from it, AfterDraw hands what the call changed back.
class DcTargetHooks {
 public:
  virtual ~DcTargetHooks() = default;
  virtual void BeforeDraw() = 0;
  virtual void AfterDraw() = 0;
};

struct DcTarget {
  std::shared_ptr<Surface> surface;
  Point offset;
  Region visible;
  std::shared_ptr<DcTargetHooks> hooks;
};

// A memory DC holding the stock 1 x 1 monochrome bitmap. dc may be null (the
// screen: 32 bits).
[[nodiscard]] DcHandle CreateCompatibleDC(DcHandle dc);
// A DC drawing into a surface the caller owns, for window framebuffers.
[[nodiscard]] DcHandle CreateTargetDC(const DcTarget& target);
bool SetDCTarget(DcHandle dc, const DcTarget& target);
// Deletes a DC (memory or target); its selections are released.
bool DeleteDC(DcHandle dc);

// Selects a bitmap, brush, pen or font; the previous one of that kind, or
// null on failure. A bitmap goes only into a memory DC, and into one DC at
// a time.
AnyHandle SelectObject(DcHandle dc, AnyHandle object);
template <HandleKind K>
Handle<K> SelectObject(DcHandle dc, Handle<K> object) {
  return HandleCast<K>(SelectObject(dc, AnyHandle(object)));
}
[[nodiscard]] AnyHandle GetCurrentObject(DcHandle dc, HandleKind kind);

// The new save level (1 for the first), 0 on failure.
int32_t SaveDC(DcHandle dc);
// A level above 0 restores that level; -1 the last saved, -n n levels back.
bool RestoreDC(DcHandle dc, int32_t level);

// The setters return the previous value. On a bad handle the colour calls
// return kInvalidColor, the others 0, with last error 6.
inline constexpr ColorRef kInvalidColor = 0xFFFFFFFF;
ColorRef SetTextColor(DcHandle dc, ColorRef color);
ColorRef GetTextColor(DcHandle dc);
ColorRef SetBkColor(DcHandle dc, ColorRef color);
ColorRef GetBkColor(DcHandle dc);
BackgroundMode SetBkMode(DcHandle dc, BackgroundMode mode);
BackgroundMode GetBkMode(DcHandle dc);
int32_t SetROP2(DcHandle dc, int32_t mix);  // 1..16, 0 on failure
int32_t GetROP2(DcHandle dc);
StretchMode SetStretchBltMode(DcHandle dc, StretchMode mode);
StretchMode GetStretchBltMode(DcHandle dc);
uint32_t SetTextAlign(DcHandle dc, uint32_t align);
uint32_t GetTextAlign(DcHandle dc);

// Logical coordinate (origin) maps to device (0, 0).
bool SetWindowOrgEx(DcHandle dc, int32_t x, int32_t y, Point* previous);
bool GetWindowOrgEx(DcHandle dc, Point* origin);
// Where brush patterns start, in device coordinates.
bool SetBrushOrgEx(DcHandle dc, int32_t x, int32_t y, Point* previous);
bool GetBrushOrgEx(DcHandle dc, Point* origin);
bool MoveToEx(DcHandle dc, int32_t x, int32_t y, Point* previous);
bool GetCurrentPositionEx(DcHandle dc, Point* position);

// Clip regions are in device coordinates. A null region removes the clip.
RegionKind SelectClipRgn(DcHandle dc, RegionHandle region);
// 1 with the clip copied into region, 0 when the DC has none, -1 on failure.
int32_t GetClipRgn(DcHandle dc, RegionHandle region);
// Moves the clip; a DC without one keeps none (kSimple). A move past the
// coordinate range fails (last error 87) and leaves the clip as it was.
RegionKind OffsetClipRgn(DcHandle dc, int32_t dx, int32_t dy);

enum class DeviceCap : int32_t {
  kBitsPixel = 12,
  kPlanes = 14,
  kNumColors = 24,
  kRasterCaps = 38,
  kLogPixelsX = 88,
  kLogPixelsY = 90,
  kSizePalette = 104,
};
// 32 bits, one plane, the screen's dots per inch, no palette.
int32_t GetDeviceCaps(DcHandle dc, DeviceCap cap);
// The screen's dots per inch, as a presenter learns them from the display
// (96 headless); values outside 48..960 are refused.
void SetScreenDpi(int32_t dpi);
[[nodiscard]] int32_t ScreenDpi();

// ---- Region handles ----

[[nodiscard]] RegionHandle CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
bool SetRectRgn(RegionHandle region, int32_t left, int32_t top, int32_t right, int32_t bottom);
// dest may be either source.
RegionKind CombineRgn(RegionHandle dest, RegionHandle a, RegionHandle b, CombineMode mode);
RegionKind OffsetRgn(RegionHandle region, int32_t dx, int32_t dy);
RegionKind GetRgnBox(RegionHandle region, Rect* box);
bool PtInRegion(RegionHandle region, int32_t x, int32_t y);
bool RectInRegion(RegionHandle region, const Rect& rect);
bool EqualRgn(RegionHandle a, RegionHandle b);

// A region's rectangles, banded, with their bounds.
struct RegionData {
  Rect bounds;
  std::vector<Rect> rects;
};
bool GetRegionData(RegionHandle region, RegionData& out);

// Scale and move only: m12 and m21 must be 0.
struct XForm {
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};
// The union of the rectangles, each edge mapped through the transform (when
// given) and rounded half up; an edge outside the coordinate range fails.
[[nodiscard]] RegionHandle ExtCreateRegion(const XForm* transform, const RegionData& data);

// The region value behind a handle, for the layers above.
bool GetRegion(RegionHandle handle, Region& out);
bool SetRegion(RegionHandle handle, const Region& region);

}  // namespace platform
