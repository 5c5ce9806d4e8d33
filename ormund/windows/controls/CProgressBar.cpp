/*
 * Draws a progress bar in two parts, the bar and what lies around it. A value from 0 to 1 fills
 * that share of the width; a negative one shows stripes that move as SetProgress is called again.
 * SetProgress stores the value, then ProgressChanged redraws the bar, or the whole view when
 * auto-hide may show or hide it. CSystemProgress has its own bar rectangle, surroundings and ink
 * for the empty part, which add a bevelled frame.
 */
#include "ormund/windows/controls/CProgressBar.h"

#include <cmath>

#include "ormund/core/CNumber.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/events/InputQueries.h"

namespace Ormund {

namespace {

CPaneBuilder<CProgressBar> gProgressBarBuilder;
CPaneBuilder<CSystemProgress> gSystemProgressBuilder;

constexpr uint8_t kStripeRows[8] = {0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E, 0x0F};

bool ReadAutoHide(const CQelBuildContext& context) {
  bool value = false;
  (void)context.FindBoolean("progress_auto_hide", value);  // absent: off
  return value;
}

// Falls back to a default CInk when the tools or the ink are missing, and returns a copy so
// callers needn't check a pointer.
CInk ToolInk(const CInk* (CDrawTools::*getter)()) {
  CDrawTools* tools = CDrawTools::Instance(true);
  const CInk* ink = tools ? (tools->*getter)() : nullptr;
  return ink ? *ink : CInk();
}

}  // namespace

CPaneBuilder<CProgressBar>& ProgressBarBuilder() { return gProgressBarBuilder; }
CPaneBuilder<CSystemProgress>& SystemProgressBuilder() { return gSystemProgressBuilder; }

CView* CPaneBuilder<CProgressBar>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* bar = new CProgressBar(parent, context);
  if (parent) parent->AppendChild(bar);
  return bar;
}

void CPaneBuilder<CSystemProgress>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  // Less the 2 pixel margins of GetBarRect, 100 by 14 leaves a bar of 96 by 10.
  if (r.width == kLayoutSizeNotGiven) r.width = 100;
  if (r.height == kLayoutSizeNotGiven) r.height = 14;
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CSystemProgress>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* bar = new CSystemProgress(parent, context);
  if (parent) parent->AppendChild(bar);
  return bar;
}

CPattern ProgressStripePattern(int32_t phase) {
  CPattern pattern;
  // The phase picks the table row that comes first: with phase 11 start is 3, so row 0 takes entry
  // 3 and row 5 wraps to entry 0.
  const int32_t start = phase & 7;
  for (int row = 0; row < 8; ++row) pattern.SetRow(row, kStripeRows[(start + row) & 7]);
  return pattern;
}

CProgressBar::CProgressBar(CView* parent, CObjID id, const CRect& frame, uint32_t options,
                           uint32_t binding, bool autoHide)
    : CPane(parent, frame, options, binding, 0, 0, id),
      fAutoHide(autoHide),
      fPhaseTime(GetTickSeconds()) {
  SetInvalidOnActivate(true);
}

CProgressBar::CProgressBar(CView* parent, const CQelBuildContext& context)
    : CProgressBar(parent, ReadViewIdAttribute(context), ReadViewFrameAttributes(context, parent),
                   ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                   ReadAutoHide(context)) {}

CProgressBar::~CProgressBar() = default;

// Negative values pass through and select the stripes; fmin caps the rest at 1. It would also
// return 1 for not a number, hence the test before it.
void CProgressBar::SetProgress(double value, bool now) {
  const double old = fValue;
  // Not a number counts as nothing done: the fill width needs a number.
  const double next = std::isnan(value) ? 0 : std::fmin(value, 1);
  bool stepped = false;
  if (old < 0 && next < 0) {
    const double time = GetTickSeconds();
    // Stripes move at most one step in 0.05 seconds however often this is called, and only while
    // it is called: at 10 ms intervals, about one call in six moves them.
    if (fPhaseTime + 0.05 < time) {
      fPhaseTime = time;
      ++fPhase;
      stepped = true;
    }
  }
  // Stored before the call, since a redraw made at once draws from fValue.
  fValue = next;
  if (old != next || stepped) ProgressChanged(old, next, now);
}

void CProgressBar::SetFraction(double part, double whole, bool now) {
  // A whole of zero counts as finished: 0 of 0 gives 1, while 3 of 12 gives 0.25.
  SetProgress(whole == 0 ? 1 : part / whole, now);
}

void CProgressBar::ProgressChanged(double oldValue, double newValue, bool now) {
  if (!IsVisible()) return;
  if (fAutoHide && (oldValue >= 1 || newValue >= 1)) {
    Redraw(now);  // shows or hides itself whole
    return;
  }
  CRegion bar;
  GetBarRegion(bar);
  RedrawRegion(bar, now);
}

void CProgressBar::GetBarRegion(CRegion& region) const { region.SetRect(GetBarRect()); }

CInk CProgressBar::GetRemainderInk() const { return ToolInk(&CDrawTools::GetWindowInk); }

void CProgressBar::DrawBar(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  const CRect r = GetBarRect();
  if (fValue < 0) {
    CDrawTools* tools = CDrawTools::Instance(true);
    const CColor* highlight = tools ? tools->GetSelectionColor() : nullptr;
    CInk stripes(ProgressStripePattern(fPhase));
    if (highlight)
      stripes =
          CInk(ProgressStripePattern(fPhase), *highlight, CColor::ConstructFromRGB(255, 255, 255));
    port->PaintRect(r, stripes);
    return;
  }
  // The two rectangles share the rounded edge, leaving no gap: 96 wide at 0.33 is 31.68, so 32 are
  // filled and 64 remain. At 0 and at 1 one of them is empty and skipped.
  const int32_t filled = CNumber(r.Width() * fValue).RoundToInt();
  const CRect done(r.left, r.top, r.left + filled, r.bottom);
  const CRect rest(r.left + filled, r.top, r.right, r.bottom);
  if (done.HasArea()) port->PaintRect(done, ToolInk(&CDrawTools::GetSelectionInk));
  if (rest.HasArea()) port->PaintRect(rest, GetRemainderInk());
}

void CProgressBar::DrawOutside(const CDrawArea& area) { DrawBehind(area); }

void CProgressBar::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  if (IsHidden()) {
    DrawBehind(area);
    return;
  }
  // Restores the clip set below when Draw returns.
  CPortStateSaver saver(*port);
  CRegion bar;
  GetBarRegion(bar);
  // Clipping each part on its own lets DrawOutside and DrawBar paint their whole rectangles
  // without touching the other's pixels.
  CRegion outside(area.GetRegion());
  outside.Subtract(bar);
  if (!outside.IsEmpty()) {
    port->SetClip(outside);
    DrawOutside(CDrawArea(area, outside));
  }
  CRegion inside;
  if (IntersectRegions(bar, area.GetRegion(), inside)) {
    port->SetClip(inside);
    DrawBar(CDrawArea(area, inside));
  }
}

CRect CSystemProgress::GetBarRect() const {
  CRect r = GetBounds();
  r.InsetByMargins(CRect(2, 2, 2, 2));
  return r;
}

void CSystemProgress::GetBarRegion(CRegion& region) const { region.SetRect(GetBarRect()); }

CInk CSystemProgress::GetRemainderInk() const { return ToolInk(&CDrawTools::GetBackgroundInk); }

void CSystemProgress::DrawOutside(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  const CRect b = GetBounds();
  const CInk shadow = ToolInk(&CDrawTools::GetShadowInk);
  const CInk light = ToolInk(&CDrawTools::GetBevelHighlightInk);
  // Order settles the corners: light is painted after shadow and takes the bottom left pixel,
  // while the right column starts one down and leaves the top right in shadow.
  port->PaintRect(CRect(b.left, b.top, b.right, b.top + 1), shadow);
  port->PaintRect(CRect(b.left, b.top, b.left + 1, b.bottom), shadow);
  port->PaintRect(CRect(b.left, b.bottom - 1, b.right, b.bottom), light);
  port->PaintRect(CRect(b.right - 1, b.top + 1, b.right, b.bottom), light);
  const CInk face = ToolInk(&CDrawTools::GetFaceInk);
  // The face ring and the bevel are one pixel each, together the 2 that GetBarRect keeps free.
  const CRect in(b.left + 1, b.top + 1, b.right - 1, b.bottom - 1);
  port->PaintRect(CRect(in.left, in.top, in.right, in.top + 1), face);
  port->PaintRect(CRect(in.left, in.bottom - 1, in.right, in.bottom), face);
  port->PaintRect(CRect(in.left, in.top, in.left + 1, in.bottom), face);
  port->PaintRect(CRect(in.right - 1, in.top, in.right, in.bottom), face);
}

}  // namespace Ormund
