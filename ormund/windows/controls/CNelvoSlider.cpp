/*
 * Draws a slider's groove, colour fill, tick and thumb, and works out the geometry they share with
 * hit testing. The style and control size choose a Metrics table, and Place turns its spans along
 * and across the slider into rectangles for the four orientations. Draw paints the pieces in
 * order, leaving out those outside the area. Fill colours come from GetFillColor and are kept in a
 * pixmap one pixel thick, which the fill setters mark stale. The builder at the end works out a
 * missing width or height before the slider is made.
 */
#include "ormund/windows/controls/CNelvoSlider.h"

#include <algorithm>
#include <cstdlib>

#include "ormund/core/CNumeric.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"

namespace Ormund {

// Spans are half-open pixel distances. In the tables below fillInset equals margin, so the fill
// covers just the positions the thumb can take, and 2 * margin + 1 equals
// GetNelvoSliderThumbLength, which the preferred length relies on. Change these together.
struct CNelvoSlider::Metrics {
  int32_t margin;                 // positions start and end this far in
  int32_t capStart, capEnd;       // groove caps along the ends
  int32_t grooveNear, grooveFar;  // groove across, from the thumb's edge
  int32_t before, after;          // thumb along, around the position
  int32_t thumbNear, thumbDepth;  // thumb across
  int32_t fillInset, fillNear, fillFar;
};

namespace {

CPaneBuilder<CNelvoSlider> gNelvoSliderBuilder;

// Read in field order: this thumb is 6 + 7 = 13 long and 12 deep, with the groove from 3 to 9 and
// the fill from 6 to 8 across.
constexpr CNelvoSlider::Metrics kDarrowmere{6, 4, 7, 3, 9, 6, 7, 0, 12, 6, 6, 8};
constexpr CNelvoSlider::Metrics kBlock{4, 3, 4, 6, 10, 4, 5, 0, 16, 4, 7, 9};
constexpr CNelvoSlider::Metrics kStandardSmall{6, 4, 6, 3, 7, 3, 4, 1, 12, 6, 4, 6};
constexpr CNelvoSlider::Metrics kStandardLarge{8, 6, 8, 5, 9, 4, 5, 0, 16, 8, 6, 8};

// Clamps before the cast, since converting an out-of-range double to uint8_t is undefined; 300
// gives 255.
uint8_t ToByte(double x) {
  return static_cast<uint8_t>(std::clamp(RoundHalfAwayFromZero(x), 0.0, 255.0));
}

// Hue 0-255 in six sectors of 43 steps.
void HsvToRgb(uint32_t h, uint32_t s, uint32_t v, uint8_t& r, uint8_t& g, uint8_t& b) {
  // Grey is handled apart because the shifts below divide by 256 and would turn v = 255 into 254.
  if (s == 0) {
    r = g = b = uint8_t(v);
    return;
  }
  // With s = v = 255, h = 100 falls in sector 2 with remainder (100 - 86) * 6 = 84, so p is 0, t
  // is 84 and the colour is 0, 255, 84. For h up to 255 the remainder stays within 252, so no
  // subtraction wraps.
  const uint32_t sector = h / 43;
  const uint32_t remainder = (h - sector * 43) * 6;
  const uint32_t p = (v * (255 - s)) >> 8;
  const uint32_t q = (v * (255 - ((s * remainder) >> 8))) >> 8;
  const uint32_t t = (v * (255 - ((s * (255 - remainder)) >> 8))) >> 8;
  uint32_t rgb[3];
  switch (sector) {
    case 0:
      rgb[0] = v, rgb[1] = t, rgb[2] = p;
      break;
    case 1:
      rgb[0] = q, rgb[1] = v, rgb[2] = p;
      break;
    case 2:
      rgb[0] = p, rgb[1] = v, rgb[2] = t;
      break;
    case 3:
      rgb[0] = p, rgb[1] = q, rgb[2] = v;
      break;
    case 4:
      rgb[0] = t, rgb[1] = p, rgb[2] = v;
      break;
    default:
      rgb[0] = v, rgb[1] = p, rgb[2] = q;
      break;
  }
  // h, s and v are copies, so a caller may pass the same variables for input and output, as
  // GetFillColor does.
  r = uint8_t(rgb[0]);
  g = uint8_t(rgb[1]);
  b = uint8_t(rgb[2]);
}

// The number of thumb positions a range asks for, within the limits.
int32_t PositionCount(CNumber minimum, CNumber maximum, int32_t lowest, int32_t highest) {
  // Either end may be the larger: 10 to 0 counts 11, as 0 to 10 does. The 64-bit arithmetic keeps
  // extreme ranges from overflowing before the clamp.
  const int64_t span =
      std::llabs(int64_t(maximum.RoundToInt()) - int64_t(minimum.RoundToInt())) + 1;
  return int32_t(std::clamp<int64_t>(span, lowest, highest));
}

}  // namespace

CPaneBuilder<CNelvoSlider>& NelvoSliderBuilder() { return gNelvoSliderBuilder; }

CNelvoSlider::CNelvoSlider(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                           CObjID id, CNumber value, CNumber minimum, CNumber maximum,
                           int32_t controlSize, int32_t orientation, int32_t style, int32_t ticks,
                           CNumber tickLocation)
    : CCustomSlider(parent, frame, options, binding, id, controlSize, orientation, value, minimum,
                    maximum),
      fStyle(style),
      fTicks(ticks),
      fTickLocation(tickLocation),
      fColor1(CColor::ConstructFromRGB(0, 0, 0)),
      fColor2(CColor::ConstructFromRGB(255, 255, 255)) {
  SetInvalidOnActivate(true);
  SetDrawBuffer(true);
  ClampValue();
}

CNelvoSlider::CNelvoSlider(CView* parent, const CQelBuildContext& context)
    : CNelvoSlider(parent, ReadViewFrameAttributes(context, parent),
                   ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                   ReadViewIdAttribute(context), ReadSliderValueAttribute(context, 0),
                   ReadSliderMinimumAttribute(context, 0), ReadSliderMaximumAttribute(context, 0),
                   ReadControlSizeAttribute(context, kControlSize_Normal),
                   ReadControlOrientAttribute(context, kControlOrient_Default),
                   ReadSliderStyleAttribute(context, kSlider_Standard),
                   ReadSliderTicksAttribute(context, kTicks_None),
                   ReadSliderTickLocAttribute(context, 0)) {
  CNumber fallback;
  if (context.FindNumber("slider_default", fallback)) SetDefaultValue(fallback);
  // Set directly and not through SetFill, as no cache exists yet to go stale. A custom fill has no
  // function at this point and shows mid grey until SetFillFunction supplies one.
  fFill = ReadSliderFillAttribute(context, kSliderFill_None);
  fColor1 = ReadFillColorAttribute(context, 1, CColor::ConstructFromRGB(0, 0, 0));
  fColor2 = ReadFillColorAttribute(context, 2, CColor::ConstructFromRGB(255, 255, 255));
}

CNelvoSlider::~CNelvoSlider() = default;

int32_t CNelvoSlider::GetNelvoSliderThickness(int32_t style, int32_t controlSize) {
  if (style == kSlider_Darrowmere) return 12;
  if (style == kSlider_Block) return 16;
  return controlSize == kControlSize_Large ? 16 : 12;
}

int32_t CNelvoSlider::GetNelvoSliderThumbLength(int32_t style, int32_t controlSize) {
  if (style == kSlider_Darrowmere) return 13;
  if (style == kSlider_Block) return 9;
  return controlSize == kControlSize_Large ? 17 : 13;
}

// Only the standard style depends on the control size, and an unknown style counts as standard, as
// in the functions above.
const CNelvoSlider::Metrics& CNelvoSlider::GetMetrics() const {
  if (fStyle == kSlider_Darrowmere) return kDarrowmere;
  if (fStyle == kSlider_Block) return kBlock;
  return GetControlSize() == kControlSize_Large ? kStandardLarge : kStandardSmall;
}

CRect CNelvoSlider::Place(int32_t alongStart, int32_t alongEnd, int32_t acrossFrom,
                          int32_t acrossTo) const {
  const CRect b = GetBounds();
  // Bounds too short for the insets give an empty span here, not an inverted one, and the HasArea
  // checks skip it.
  if (alongEnd < alongStart) alongEnd = alongStart;
  // Across counts from the top or left edge when away is set, else back from the bottom or right:
  // in a height of 12, a span of 6 to 8 lands on 6 to 8 or on 4 to 6.
  const bool away = IsRightOrDown();
  if (IsHorizontal()) {
    return away ? CRect(alongStart, b.top + acrossFrom, alongEnd, b.top + acrossTo)
                : CRect(alongStart, b.bottom - acrossTo, alongEnd, b.bottom - acrossFrom);
  }
  return away ? CRect(b.left + acrossFrom, alongStart, b.left + acrossTo, alongEnd)
              : CRect(b.right - acrossTo, alongStart, b.right - acrossFrom, alongEnd);
}

// Both ends are included, hence the - 1: a Darrowmere slider from 0 to 113 gives 6 to 106, which
// is 101 positions.
void CNelvoSlider::GetPositionRange(int32_t& low, int32_t& high) const {
  const CRect b = GetBounds();
  const int32_t m = GetMetrics().margin;
  low = (IsHorizontal() ? b.left : b.top) + m;
  high = (IsHorizontal() ? b.right : b.bottom) - m - 1;
  // A view shorter than its margins keeps one position, so high - low isn't negative.
  if (high < low) high = low;
}

void CNelvoSlider::GetTrackRegion(CRegion& region) const {
  const CRect b = GetBounds();
  const Metrics& k = GetMetrics();
  const int32_t start = IsHorizontal() ? b.left : b.top;
  const int32_t end = IsHorizontal() ? b.right : b.bottom;
  region.SetRect(Place(start + k.capStart, end - k.capStart, k.grooveNear, k.grooveFar));
}

void CNelvoSlider::GetThumbRegion(CRegion& region, int32_t position) const {
  const Metrics& k = GetMetrics();
  region.SetRect(Place(position - k.before, position + k.after, k.thumbNear, k.thumbDepth));
}

void CNelvoSlider::GetTickRegion(CRegion& region, int32_t position) const {
  region.SetRect(Place(position, position + 1, 0, GetMetrics().thumbDepth));
}

bool CNelvoSlider::HitTrack(const CPoint& point) const {
  const CRect b = GetBounds();
  // Runs the full length, margins included, so a point beyond the last position still hits. The
  // extra 2 may reach past the view, so the band is cut to the bounds before the test.
  CRect band = Place(IsHorizontal() ? b.left : b.top, IsHorizontal() ? b.right : b.bottom, 0,
                     GetMetrics().thumbDepth + 2);
  return band.IntersectWith(b) && band.ContainsPoint(point);
}

bool CNelvoSlider::GetFillRect(CRect& rect) const {
  const CRect b = GetBounds();
  const Metrics& k = GetMetrics();
  const int32_t start = IsHorizontal() ? b.left : b.top;
  const int32_t end = IsHorizontal() ? b.right : b.bottom;
  // As fillInset equals margin, pixel i of the strip lies at position low + i, and the thumb
  // swatch gets the colour of the fill at its position.
  rect = Place(start + k.fillInset, end - k.fillInset, k.fillNear, k.fillFar);
  return rect.HasArea();
}

bool CNelvoSlider::GetThumbSwatchRect(CRect& rect, int32_t position) const {
  rect = Place(position - 1, position + 2, 4, 14);
  return fStyle == kSlider_Block && rect.HasArea();
}

// Reads the channels of the two colours by fill kind: as red, green and blue, as cyan, magenta and
// yellow, or as hue, saturation and value. DrawFill asks for each cached pixel and DrawThumb for
// the swatch, so an override affects both.
void CNelvoSlider::GetFillColor(double fraction, uint8_t& red, uint8_t& green, uint8_t& blue) {
  const CColor a = fColor1, b = fColor2;
  auto blend = [fraction](uint32_t from, uint32_t to) {
    return ToByte(fraction * to + (1.0 - fraction) * from);
  };
  switch (fFill) {
    case kSliderFill_Custom:
      // Preset so that a missing function, or one that leaves a channel alone, yields mid grey.
      red = green = blue = 128;
      if (fFillFunction) fFillFunction(fraction, &red, &green, &blue, this, fFillContext);
      return;
    case kSliderFill_SolidRGB:
      red = uint8_t(a.GetRed()), green = uint8_t(a.GetGreen()), blue = uint8_t(a.GetBlue());
      return;
    case kSliderFill_SolidCMY:
      red = uint8_t(255 - a.GetRed()), green = uint8_t(255 - a.GetGreen());
      blue = uint8_t(255 - a.GetBlue());
      return;
    case kSliderFill_SolidHSV:
      HsvToRgb(a.GetRed(), a.GetGreen(), a.GetBlue(), red, green, blue);
      return;
    case kSliderFill_GradientRGB:
    case kSliderFill_GradientCMY:
    case kSliderFill_GradientHSV: {
      // Blending comes before conversion, so an HSV gradient runs through the hues. Hue 0 to 85 at
      // full saturation and value has 42.5, rounded to 43, halfway, which gives 254, 255, 0:
      // yellow between red and green.
      red = blend(a.GetRed(), b.GetRed());
      green = blend(a.GetGreen(), b.GetGreen());
      blue = blend(a.GetBlue(), b.GetBlue());
      if (fFill == kSliderFill_GradientCMY) {
        red = uint8_t(255 - red), green = uint8_t(255 - green), blue = uint8_t(255 - blue);
      } else if (fFill == kSliderFill_GradientHSV) {
        HsvToRgb(red, green, blue, red, green, blue);
      }
      return;
    }
    default:
      red = green = blue = 128;
      return;
  }
}

// Computes one line of colours along the slider and stretches it across the rectangle. A disabled
// or inactive view returns first, leaving the cache for later.
void CNelvoSlider::DrawFill(const CRect& rect) {
  CSystemPort* port = GetPort();
  if (!port || !IsViewEnabled() || !IsActive() || !rect.HasArea()) return;
  const int32_t n = IsHorizontal() ? rect.Width() : rect.Height();
  const CRect cacheBounds = IsHorizontal() ? CRect(0, 0, n, 1) : CRect(0, 0, 1, n);
  // cacheBounds holds only the length along the slider, so a change of thickness keeps the cache.
  if (fFillCache && fFillCache->GetBounds() != cacheBounds) fFillCache.reset();
  if (!fFillCache) {
    fFillCache = std::make_unique<CMemoryPixmap>(cacheBounds, 8, 3, 4, 0);
    // The flag may still be true from a pixmap just dropped.
    fFillCacheValid = false;
  }
  if (!fFillCacheValid) {
    CMemoryPixmap& cache = *fFillCache;
    uint8_t* planes[3];
    for (int32_t i = 0; i < 3; ++i)
      planes[i] = cache.GetBaseAddress() + i * cache.GetPlaneStrideBytes();
    // One row: samples step by one; one column: by the row's bytes.
    const int64_t stride = IsHorizontal() ? 1 : cache.GetRowBytes();
    for (int32_t i = 0; i < n; ++i) {
      // The first pixel gets 0 and the last 1; a lone pixel would otherwise divide zero by zero.
      const double fraction = n == 1 ? 0.0 : double(i) / double(n - 1);
      uint8_t r, g, b;
      GetFillColor(fraction, r, g, b);
      planes[0][i * stride] = r;
      planes[1][i * stride] = g;
      planes[2][i * stride] = b;
    }
    fFillCacheValid = true;
  }
  port->DrawPixmap(*fFillCache, fFillCache->GetBounds(), rect);
}

void CNelvoSlider::DrawTick(const CRegion& region) {
  CSystemPort* port = GetPort();
  if (!port || !IsViewEnabled() || !IsActive()) return;
  if (const CInk* ink = CDrawTools::Instance(true)->GetShadowInk()) port->PaintRegion(region, *ink);
}

void CNelvoSlider::DrawTrack(const CDrawArea& clip, const CRegion&) {
  CSystemPort* port = clip.GetPort();
  if (!port) return;
  CDrawTools* tools = CDrawTools::Instance(true);
  const CPicture *start, *middle, *end;
  const bool h = IsHorizontal();
  switch (fStyle) {
    case kSlider_Block:
      start = h ? tools->GetSlider2GrooveLeftPicture() : tools->GetSlider2GrooveTopPicture();
      middle = h ? tools->GetSlider2GrooveHMidPicture() : tools->GetSlider2GrooveVMidPicture();
      end = h ? tools->GetSlider2GrooveRightPicture() : tools->GetSlider2GrooveBottomPicture();
      break;
    case kSlider_Darrowmere:
      start = h ? tools->GetSlider3GrooveLeftPicture() : tools->GetSlider3GrooveTopPicture();
      middle = h ? tools->GetSlider3GrooveHMidPicture() : tools->GetSlider3GrooveVMidPicture();
      end = h ? tools->GetSlider3GrooveRightPicture() : tools->GetSlider3GrooveBottomPicture();
      break;
    default:
      start = h ? tools->GetSliderGrooveLeftPicture() : tools->GetSliderGrooveTopPicture();
      middle = h ? tools->GetSliderGrooveHMidPicture() : tools->GetSliderGrooveVMidPicture();
      end = h ? tools->GetSliderGrooveRightPicture() : tools->GetSliderGrooveBottomPicture();
      break;
  }
  const CRect b = GetBounds();
  const Metrics& k = GetMetrics();
  const int32_t lo = h ? b.left : b.top, hi = h ? b.right : b.bottom;
  auto draw = [&](const CPicture* picture, int32_t from, int32_t to) {
    const CRect r = Place(from, to, k.grooveNear, k.grooveFar);
    if (picture && r.HasArea() && clip.GetRegion().IntersectsRect(r))
      port->DrawPicture(*picture, r);
  };
  // Between 0 and 113 Darrowmere has caps at 4 to 7 and 106 to 109, and the middle from 7 to 106.
  draw(middle, lo + k.capEnd, hi - k.capEnd);
  draw(start, lo + k.capStart, lo + k.capEnd);
  draw(end, hi - k.capEnd, hi - k.capStart);
  CRect fill;
  if (fFill != kSliderFill_None && GetFillRect(fill)) DrawFill(fill);
}

// thumbRegion is the whole thumb, while clip holds only the part to redraw; the picture needs the
// whole bounds, or it would be fitted into the part.
void CNelvoSlider::DrawThumb(const CDrawArea& clip, const CRegion& thumbRegion, int32_t position) {
  CSystemPort* port = clip.GetPort();
  if (!port) return;
  CDrawTools* tools = CDrawTools::Instance(true);
  const bool h = IsHorizontal(), away = IsRightOrDown();
  const bool large = GetControlSize() == kControlSize_Large;
  const CPictureSet* set;
  switch (fStyle) {
    case kSlider_Block:
      set = h ? (away ? tools->GetSlider2DnButtonPictures() : tools->GetSlider2UpButtonPictures())
              : (away ? tools->GetSlider2RtButtonPictures() : tools->GetSlider2LfButtonPictures());
      break;
    case kSlider_Darrowmere:
      set = h ? (away ? tools->GetSlider3DnButtonPictures() : tools->GetSlider3UpButtonPictures())
              : (away ? tools->GetSlider3RtButtonPictures() : tools->GetSlider3LfButtonPictures());
      break;
    default:
      if (large)
        set =
            h ? (away ? tools->GetSliderDnButtonLgPictures() : tools->GetSliderUpButtonLgPictures())
              : (away ? tools->GetSliderRtButtonLgPictures()
                      : tools->GetSliderLfButtonLgPictures());
      else
        set =
            h ? (away ? tools->GetSliderDnButtonSmPictures() : tools->GetSliderUpButtonSmPictures())
              : (away ? tools->GetSliderRtButtonSmPictures()
                      : tools->GetSliderLfButtonSmPictures());
      break;
  }
  const uint32_t state = GetTrackFlags();
  if (set) {
    const CPicture picture = set->GetStatePicture(IsViewEnabled(), IsActive(),
                                                  state & kSliderInside, state & kSliderRollover);
    port->DrawPicture(picture, thumbRegion.GetBoundsRect());
  }
  CRect swatch;
  if (fFill == kSliderFill_None || !GetThumbSwatchRect(swatch, position)) return;
  int32_t low, high;
  GetPositionRange(low, high);
  // The same scale as in DrawFill: position 29 in a range of 4 to 104 gives 0.25.
  const double fraction = high > low ? double(position - low) / double(high - low) : 0.0;
  uint8_t r, g, b;
  GetFillColor(fraction, r, g, b);
  port->PaintRect(swatch, CInk(CColor::ConstructFromRGB(r, g, b)));
}

// part holds the overlap of the current piece with the area, and an empty overlap skips the piece.
// Later pieces cover earlier ones, so the thumb must come last.
void CNelvoSlider::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  DrawBackground(area);
  CRegion part;
  CRegion track;
  GetTrackRegion(track);
  CRect fill;
  const bool filled = fFill != kSliderFill_None && GetFillRect(fill);
  // With the tables above the fill lies inside the groove, so this adds something only when an
  // override moves either.
  if (filled) track.Unite(CRegion(fill));
  if (IntersectRegions(track, area.GetRegion(), part)) DrawTrack(CDrawArea(area, part), part);
  if (fTicks != kTicks_None) {
    CRegion tick;
    GetTickRegion(tick, ValueToPosition(fTickLocation));
    if (IntersectRegions(tick, area.GetRegion(), part)) DrawTick(part);
  }
  const int32_t position = GetThumbPosition();
  CRegion thumb;
  GetThumbRegion(thumb, position);
  if (IntersectRegions(thumb, area.GetRegion(), part))
    DrawThumb(CDrawArea(area, part), thumb, position);
}

// An unchanged fill returns without a redraw. A function whose results have changed behind the
// same pointers therefore needs InvalidateFill.
void CNelvoSlider::SetFill(int32_t kind, CColor color1, CColor color2, CSliderFillFunction function,
                           void* context, bool redrawNow) {
  if (kind == fFill && color1 == fColor1 && color2 == fColor2 && function == fFillFunction &&
      context == fFillContext)
    return;
  fFill = kind;
  fColor1 = color1;
  fColor2 = color2;
  fFillFunction = function;
  fFillContext = context;
  fFillCacheValid = false;
  if (kind == kSliderFill_None) fFillCache.reset();
  RedrawWhole(redrawNow);
}

// Keeps the kind, so the function is used only if that is already kSliderFill_Custom.
void CNelvoSlider::SetFillFunction(CSliderFillFunction function, void* context, bool redrawNow) {
  SetFill(fFill, fColor1, fColor2, function, context, redrawNow);
}

void CNelvoSlider::ClearFill(bool redrawNow) {
  SetFill(kSliderFill_None, CColor::ConstructFromRGB(0, 0, 0),
          CColor::ConstructFromRGB(255, 255, 255), nullptr, nullptr, redrawNow);
}

void CNelvoSlider::InvalidateFill(bool redrawNow) {
  fFillCacheValid = false;
  RedrawWhole(redrawNow);
}

void CNelvoSlider::SetTicks(int32_t kind, CNumber location, bool redrawNow) {
  fTicks = kind;
  fTickLocation = location;
  RedrawWhole(redrawNow);
}

// One pixel for each position, up to 101: with Darrowmere 0 to 100 gives 13 + 100 = 113, and so
// does 0 to 1000.
CPoint CNelvoSlider::GetPreferredSize() const {
  const int32_t count = std::min(PositionCount(GetMinimum(), GetMaximum(), 1, INT32_MAX), 101);
  const int32_t length =
      GetNelvoSliderThumbLength(fStyle, GetControlSize()) + std::max(count - 1, 0);
  const int32_t thickness = GetNelvoSliderThickness(fStyle, GetControlSize());
  return IsHorizontal() ? CPoint(length, thickness) : CPoint(thickness, length);
}

void CPaneBuilder<CNelvoSlider>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  if (r.width == kLayoutSizeNotGiven || r.height == kLayoutSizeNotGiven) {
    const int32_t style = ReadSliderStyleAttribute(context, kSlider_Standard);
    const int32_t size = ReadControlSizeAttribute(context, kControlSize_Normal);
    const int32_t orientation = ReadControlOrientAttribute(context, kControlOrient_Default);
    // Without a count in the layout the range decides, held within 33 to 303: 0 to 1 gives 33, and
    // a normal Standard slider is then 13 + 32 = 45 long.
    const int32_t positions = ReadSliderPositionsAttribute(
        context, PositionCount(ReadSliderMinimumAttribute(context, 0),
                               ReadSliderMaximumAttribute(context, 0), 33, 303));
    // Subtracting in 64 bits keeps the lowest int32_t from overflowing, and the clamp stops a
    // length below the thumb's.
    const int32_t length = CNelvoSlider::GetNelvoSliderThumbLength(style, size) +
                           int32_t(std::clamp<int64_t>(int64_t(positions) - 1, 0, 1 << 20));
    const int32_t depth = CNelvoSlider::GetNelvoSliderThickness(style, size);
    const bool vertical = IsVerticalOrientation(orientation);
    if (r.width == kLayoutSizeNotGiven) r.width = vertical ? depth : length;
    if (r.height == kLayoutSizeNotGiven) r.height = vertical ? length : depth;
  }
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CNelvoSlider>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* slider = new CNelvoSlider(parent, context);
  if (parent) parent->AppendChild(slider);
  return slider;
}

}  // namespace Ormund
