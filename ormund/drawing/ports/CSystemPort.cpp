/*
 * Implements the parts of a drawing port that need only a DC: origin, clip, state snapshots,
 * selected tools and coordinate shifts. The DC comes from GetDC at each operation, and the origin
 * is read back from the DC's window origin, not cached. Clips are local to callers but
 * device-based in the DC, so they are shifted by the origin on the way in and out. Setting the
 * origin realigns the 8-pixel brush patterns but leaves the device clip where it is.
 */
#include "ormund/drawing/ports/CSystemPort.h"

#include <cstdint>

#include "ormund/drawing/SystemGeometry.h"
#include "ormund/drawing/ports/CGdiState.h"

namespace Ormund {

namespace {

// (a - b) & 7 without overflow: patterns repeat every 8 pixels.
int32_t PatternPhase(int32_t a, int32_t b) { return int32_t((uint32_t(a) - uint32_t(b)) & 7u); }

// Selects a local clip into the DC in device coordinates. The DC keeps its
// own copy, and moving that copy spares a temporary region on every clip
// change; a clip that is not valid or would leave the coordinate range
// takes the long way, which fails as it always has.
void SelectLocalClip(platform::DcHandle dc, const CRegion& clip, const CPoint& origin) {
  // Negation wraps like the machine words the coordinates are.
  const int32_t dx = int32_t(0u - uint32_t(origin.x)), dy = int32_t(0u - uint32_t(origin.y));
  const CRect b = clip.GetBoundsRect();
  // Sums are taken in 64 bits so that the test itself cannot overflow. A right edge of 2147483640
  // with origin x = -10 would pass INT32_MAX and fails it.
  const bool fits = int64_t(b.left) + dx >= INT32_MIN && int64_t(b.right) + dx <= INT32_MAX &&
                    int64_t(b.top) + dy >= INT32_MIN && int64_t(b.bottom) + dy <= INT32_MAX;
  // The handle is tested first because selecting a null region would remove the clip instead of
  // setting one.
  if (fits && clip.GetHandle() &&
      platform::SelectClipRgn(dc, clip.GetHandle()) != platform::RegionKind::kError) {
    // With origin (10, 20) the shift is (-10, -20), so local (10, 20) lands on device (0, 0).
    if (dx != 0 || dy != 0) (void)platform::OffsetClipRgn(dc, dx, dy);
    return;
  }
  // Offset moves a region in place, so the caller's clip is copied first.
  CRegion device(clip);
  device.Offset(dx, dy);
  (void)platform::SelectClipRgn(dc, device.GetHandle());
}

}  // namespace

CGraphicsPort::~CGraphicsPort() = default;

// Sets the recorded tools only. No DC is touched, because a virtual GetDC call would not reach the
// subclass during construction.
CSystemPort::CSystemPort()
    : fFillInk(kBlackColor, 0), fPen(kBlackColor, 1, 1, 0), fBackInk(kWhiteColor, 0), fFont(0) {}

CSystemPort::~CSystemPort() = default;

platform::AnyHandle CSystemPort::GetAuxiliaryHandle() { return {}; }

void CSystemPort::GetScreenOffset(CPoint& out) { out = CPoint(0, 0); }

CPoint CSystemPort::GetOriginPoint() {
  CPoint origin;
  GetOrigin(origin);
  return origin;
}

platform::DcHandle CSystemPort::GetDeviceContext() { return GetDC(); }

void CSystemPort::Reset() {
  // The origin goes first, since ResetClip reads the local bounds and converts them with the
  // current origin. PrepareDC does not alter the clip, so it can come last.
  ResetOrigin();
  ResetClip();
  PrepareDC();
}

int32_t CSystemPort::ReservedQuery() { return 0; }
void CSystemPort::ReservedSet(int32_t) {}
bool CSystemPort::ReservedFlag() { return false; }
bool CSystemPort::IsColorDepth() { return GetDepth() > 1; }
// The two depth tests overlap: depth 1 is indexed but not colour, 8 is both, and 32 is colour
// only.
bool CSystemPort::IsIndexedDepth() { return GetDepth() < 9; }
int32_t CSystemPort::GetDepth() { return 32; }

// ---- Origin ----

void CSystemPort::SetBrushOriginFor(platform::DcHandle dc, int32_t x, int32_t y) {
  (void)platform::SetBrushOrgEx(dc, x, y, nullptr);
}

void CSystemPort::GetOrigin(CPoint& out) {
  platform::Point origin;
  // A failed query counts as origin (0, 0).
  out = platform::GetWindowOrgEx(GetDC(), &origin) ? FromSystemPoint(origin) : CPoint(0, 0);
}

void CSystemPort::SetOrigin(const CPoint& origin) {
  const platform::DcHandle dc = GetDC();
  // Moving the origin drops a pattern origin set earlier; a caller who needs one must set it again
  // afterwards.
  fPatternOrigin = CPoint(0, 0);
  (void)platform::SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
  // Origin x = 3 gives phase (0 - 3) & 7 = 5. Device 5 is local 8, so patterns stay fixed to local
  // 0.
  SetBrushOriginFor(dc, PatternPhase(0, origin.x), PatternPhase(0, origin.y));
}

void CSystemPort::MoveOriginBy(const CPoint& delta) {
  CPoint origin = GetOriginPoint();
  origin += delta;
  // Goes through the virtual SetOrigin, so a subclass such as CImagePort can move its pixmap
  // along.
  SetOrigin(origin);
}

void CSystemPort::MoveOriginBack(const CPoint& delta) {
  CPoint origin = GetOriginPoint();
  origin -= delta;
  SetOrigin(origin);
}

void CSystemPort::ResetOrigin() { SetOrigin(CPoint(0, 0)); }

// ---- Clip ----

void CSystemPort::GetClip(CRegion& out) {
  // GetClipRgn answers 1 only when the DC has a clip. No clip (0) and an error (-1) both fall
  // through to the local bounds.
  if (platform::GetClipRgn(GetDC(), out.GetHandle()) == 1) {
    // The DC hands back device coordinates, and adding the origin makes them local.
    out.OffsetByPoint(GetOriginPoint());
    return;
  }
  CRect bounds;
  GetLocalBounds(bounds);
  out.SetRect(bounds);
}

void CSystemPort::SetClip(const CRegion& clip) { SelectLocalClip(GetDC(), clip, GetOriginPoint()); }

void CSystemPort::ResetClip() {
  CRect bounds;
  GetLocalBounds(bounds);
  // The bounds become an explicit clip; the DC is not left without one.
  SetClip(CRegion(bounds));
}

void CSystemPort::SaveOriginAndClip(CPoint& origin, CRegion& clip) {
  GetOrigin(origin);
  GetClip(clip);
}

void CSystemPort::RestoreOriginAndClip(const CPoint& origin, const CRegion& clip) {
  // One step, without the virtual operations: subclasses may build those on it.
  const platform::DcHandle dc = GetDC();
  // The pattern origin is not part of what was saved, so it returns to (0, 0) here.
  fPatternOrigin = CPoint(0, 0);
  (void)platform::SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
  SetBrushOriginFor(dc, PatternPhase(0, origin.x), PatternPhase(0, origin.y));
  // The clip is local to the origin it was saved with, so the two belong together. Origin x = 10
  // and a clip from 10 to 60 give device 0 to 50.
  SelectLocalClip(dc, clip, origin);
}

void CSystemPort::ResetOriginAndClip() {
  ResetOrigin();
  ResetClip();
}

// ---- DC state ----

void CSystemPort::SaveGdiState(CGdiState& state) {
  const platform::DcHandle dc = GetDC();
  // These are the DC's current handles, not copies of the objects, so the tools must still exist
  // when the state is put back.
  state.fBrush = platform::HandleCast<platform::HandleKind::kBrush>(
      platform::GetCurrentObject(dc, platform::HandleKind::kBrush));
  state.fPen = platform::HandleCast<platform::HandleKind::kPen>(
      platform::GetCurrentObject(dc, platform::HandleKind::kPen));
  state.fFont = platform::HandleCast<platform::HandleKind::kFont>(
      platform::GetCurrentObject(dc, platform::HandleKind::kFont));
  state.fTextColor = platform::GetTextColor(dc);
  state.fBackColor = platform::GetBkColor(dc);
  state.fRop2 = platform::GetROP2(dc);
  state.fBackgroundMode = platform::GetBkMode(dc);
  platform::Point origin;
  // If the query fails, the snapshot holds a default point instead of an unset one.
  state.fBrushOrigin = platform::GetBrushOrgEx(dc, &origin) ? FromSystemPoint(origin) : CPoint();
}

void CSystemPort::RestoreGdiState(const CGdiState& state) {
  // Only the DC changes here; the recorded inks, pen, font and pattern origin keep their present
  // values.
  const platform::DcHandle dc = GetDC();
  (void)platform::SetBrushOrgEx(dc, state.fBrushOrigin.x, state.fBrushOrigin.y, nullptr);
  (void)platform::SelectObject(dc, state.fBrush);
  (void)platform::SelectObject(dc, state.fPen);
  (void)platform::SelectObject(dc, state.fFont);
  (void)platform::SetTextColor(dc, state.fTextColor);
  (void)platform::SetBkColor(dc, state.fBackColor);
  (void)platform::SetROP2(dc, state.fRop2);
  (void)platform::SetBkMode(dc, state.fBackgroundMode);
}

// Gives the DC the same neutral tools, colours and modes as a default CGdiState, so the two lists
// must agree. Window origin and clip stay, and the brush origin is worked out from the window
// origin.
platform::DcHandle CSystemPort::PrepareDC() {
  const platform::DcHandle dc = GetDC();
  fPatternOrigin = CPoint(0, 0);
  const CPoint origin = GetOriginPoint();
  SetBrushOriginFor(dc, PatternPhase(0, origin.x), PatternPhase(0, origin.y));
  (void)platform::SelectObject(dc, platform::GetStockObject(platform::StockObject::kNullBrush));
  (void)platform::SelectObject(dc, platform::GetStockObject(platform::StockObject::kNullPen));
  (void)platform::SelectObject(dc, platform::GetStockObject(platform::StockObject::kSystemFont));
  (void)platform::SetTextColor(dc, 0x02000000u);
  (void)platform::SetBkColor(dc, 0x02FFFFFFu);
  (void)platform::SetROP2(dc, platform::kR2CopyPen);
  (void)platform::SetBkMode(dc, platform::BackgroundMode::kOpaque);
  return dc;
}

// ---- Tools ----

void CSystemPort::SetFillInk(const CInk& ink, bool) {
  // Selecting comes before recording, so if Select throws, fFillInk still holds the previous ink.
  ink.Select(GetDC());
  fFillInk = ink;
}

void CSystemPort::SetPen(const CPen& pen, bool) {
  pen.Select(GetDC());
  fPen = pen;
}

void CSystemPort::SetFillInkAndPen(const CInk& ink, const CPen& pen, bool) {
  // Ink and pen go to the DC in one call, and both are recorded only after it returns.
  ink.SelectWithPen(GetDC(), pen);
  fFillInk = ink;
  fPen = pen;
}

void CSystemPort::SetBackInk(const CInk& ink, bool) {
  // Uses the same Select as the fill ink, so of the two the later call decides what the DC holds;
  // fFillInk is unchanged.
  ink.Select(GetDC());
  fBackInk = ink;
}

void CSystemPort::SetFont(const CFontSpec& font, bool) {
  font.Select(GetDC());
  fFont = font;
}

void CSystemPort::SetPatternOrigin(int32_t x, int32_t y) {
  fPatternOrigin = CPoint(x, y);
  const CPoint origin = GetOriginPoint();
  // With x = 10 and origin x = 3 the phase is (10 - 3) & 7 = 7, the device position of local 10.
  SetBrushOriginFor(GetDC(), PatternPhase(x, origin.x), PatternPhase(y, origin.y));
}

void CSystemPort::ResetPatternOrigin() {
  fPatternOrigin = CPoint(0, 0);
  const CPoint origin = GetOriginPoint();
  // This is the same phase that SetOrigin computes, so patterns are again fixed to local (0, 0).
  SetBrushOriginFor(GetDC(), PatternPhase(0, origin.x), PatternPhase(0, origin.y));
}

// ---- Local and device coordinates ----

CPoint CSystemPort::LocalToDevice(const CPoint& p) {
  CPoint q(p);
  // With origin (10, 20), local (15, 25) becomes device (5, 5).
  q -= GetOriginPoint();
  return q;
}

CRect CSystemPort::LocalToDevice(const CRect& r) {
  CRect q(r);
  q -= GetOriginPoint();
  return q;
}

// Changes the caller's region itself; converting it twice would shift it twice.
void CSystemPort::LocalToDevice(CRegion& region) { region.OffsetByNegatedPoint(GetOriginPoint()); }

CPoint CSystemPort::DeviceToLocal(const CPoint& p) {
  CPoint q(p);
  q += GetOriginPoint();
  return q;
}

CRect CSystemPort::DeviceToLocal(const CRect& r) {
  CRect q(r);
  // Undoes LocalToDevice as long as the origin has not moved in between.
  q += GetOriginPoint();
  return q;
}

void CSystemPort::DeviceToLocal(CRegion& region) { region.OffsetByPoint(GetOriginPoint()); }

}  // namespace Ormund
