/*
 * Lays out a zoom panel and a progress bar side by side in one pane and draws the frame and
 * background around them. Both constructors store the scroll-gap flag first and then build the
 * children, since the flag sets the panel's width; it also affects the default sizes and the
 * frame's left edge. The children are not kept as pointers but looked up by id when asked for.
 * Default sizes are built on those of the zoom panel, so a change there carries over to this pane.
 */
#include "ormund/lists/zoom/CZoomProgressCombo.h"

#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/tools/CPen.h"
#include "ormund/lists/zoom/CZoomPanel.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/controls/CProgressBar.h"

namespace Ormund {

namespace {

// The room added to the zoom panel's default width for the progress bar. Like that width it is
// shared and read at each query, so existing panes are not resized by a change.
int32_t gExtraWidth = 120;

// Interned once, at start-up.
const CObjID gZoomID("Ormund/ZoomProgressCombo/Zoom");
const CObjID gProgressID("Ormund/ZoomProgressCombo/Progress");

CRect InteriorOf(const CView& view) {
  CRegion interior;
  view.GetInteriorRegion(interior);
  return interior.GetBoundsRect();
}

}  // namespace

// The attributes are read one by one, instead of passing just the context on, so that kView_Target
// can be added to the options from the layout.
CZoomProgressCombo::CZoomProgressCombo(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context, ReadViewFrameAttributes(context, parent),
            ReadViewOptionsAttribute(context, 0) | kView_Target,
            ReadViewBindingAttribute(context, 0), ReadViewBoundsWidthAttribute(context, 0),
            ReadViewBoundsHeightAttribute(context, 0), ReadViewIdAttribute(context)),
      fInScrollGap(context.GetBoolean("in_scroll_gap", false)) {
  BuildChildren();
}

CZoomProgressCombo::CZoomProgressCombo(CView* parent, const CRect& frame, uint32_t options,
                                       uint32_t binding, CObjID id, bool inScrollGap)
    : CPane(CPaneParent(parent), frame, options | kView_Target, binding, id),
      fInScrollGap(inScrollGap) {
  BuildChildren();
}

CZoomProgressCombo::~CZoomProgressCombo() = default;

// For an interior of 232 by 16 in a scroll gap, the panel spans 0-112 and the bar 113-231, from 2
// to 16 vertically. Called from the constructors, so a derived class's override is not reached
// from there.
void CZoomProgressCombo::BuildChildren() {
  const CRect b = InteriorOf(*this);
  const int32_t w = CZoomPanel::DefaultWidth(fInScrollGap);
  // Declared outside the try block so that the handler can see how far the building got.
  CZoomPanel* panel = nullptr;
  CSystemProgress* bar = nullptr;
  try {
    panel = new CZoomPanel(this, CRect(b.left, b.top, b.left + w, b.bottom), 0,
                           kBind_Left | kBind_YSizeable, gZoomID, fInScrollGap);
    // 14 high, 2 below the top; hidden while full. Made outside the tree,
    // then inserted.
    bar = new CSystemProgress(this, gProgressID,
                              CRect(b.left + w + 1, b.top + 2, b.right - 1, b.top + 16), 0,
                              kBind_Top | kBind_XSizeable, true);
    AppendChild(bar);
  } catch (...) {
    // A child that was not yet made is still null, and deleting null does nothing. The order is
    // the reverse of creation.
    delete bar;
    delete panel;
    throw;
  }
}

// The const_cast lets a const getter use the lookup, which is called on a non-const view here. The
// result is null when the view found is not a CZoomPanel.
CZoomPanel* CZoomProgressCombo::GetZoomPanel() const {
  return dynamic_cast<CZoomPanel*>(
      const_cast<CZoomProgressCombo*>(this)->FindSubViewByID(gZoomID, false));
}

CSystemProgress* CZoomProgressCombo::GetProgressBar() const {
  return dynamic_cast<CSystemProgress*>(
      const_cast<CZoomProgressCombo*>(this)->FindSubViewByID(gProgressID, false));
}

// In a scroll gap an interior of 0-232 gives a frame of -1 to 232, so the left line falls beside
// the zoom panel instead of on its first column.
CRect CZoomProgressCombo::GetFrameRect() const {
  CRect r = InteriorOf(*this);
  if (fInScrollGap) --r.left;
  return r;
}

int32_t CZoomProgressCombo::DefaultWidth(bool inScrollGap) {
  return CZoomPanel::DefaultWidth(inScrollGap) + gExtraWidth;
}

int32_t CZoomProgressCombo::DefaultHeight(bool inScrollGap) {
  return CZoomPanel::DefaultHeight(inScrollGap);
}

void CZoomProgressCombo::SetExtraWidth(int32_t width) { gExtraWidth = width; }

CPoint CZoomProgressCombo::GetMinimumSize() const {
  return CPoint(DefaultWidth(fInScrollGap), DefaultHeight(fInScrollGap));
}

// Without tools or a background ink the caller's ink is left as it was, so callers should pass one
// that is already usable.
void CZoomProgressCombo::GetBackgroundInk(CInk& ink, CPoint* patternOffset) const {
  CDrawTools* tools = CDrawTools::Instance(true);
  if (const CInk* background = tools ? tools->GetBackgroundInk() : nullptr) ink = *background;
  if (patternOffset) *patternOffset = CPoint();
}

// The fill is one pixel smaller on each side so that it does not cover the frame line: a frame of
// -1 to 232 is filled from 0 to 231. Without a shadow pen the line is skipped, but the fill still
// happens.
void CZoomProgressCombo::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  const CRect r = GetFrameRect();
  CDrawTools* tools = CDrawTools::Instance(true);
  if (const CPen* shadow = tools ? tools->GetShadowPen() : nullptr) port->FrameRect(r, *shadow);
  CInk background;
  GetBackgroundInk(background, nullptr);
  port->PaintRect(CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), background);
}

// ---- Builder ----

namespace {
CPaneBuilder<CZoomProgressCombo> gZoomProgressComboBuilder;
}  // namespace

CPaneBuilder<CZoomProgressCombo>& ZoomProgressComboBuilder() { return gZoomProgressComboBuilder; }

// Combines the panel's default width and the extra width as they stand when this runs, so both
// setters have to be called before it.
void CPaneBuilder<CZoomProgressCombo>::DefineConstants(const CQelBuildContext& context) {
  context.DefineConstant("kZoomCombo_DefaultWidth", CZoomProgressCombo::DefaultWidth(true));
}

// The defaults go in before the base class adjusts the record; sizes given in the layout are kept.
void CPaneBuilder<CZoomProgressCombo>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  const bool inGap = context.GetBoolean("in_scroll_gap", false);
  if (r.width == kLayoutSizeNotGiven) r.width = CZoomProgressCombo::DefaultWidth(inGap);
  if (r.height == kLayoutSizeNotGiven) r.height = CZoomProgressCombo::DefaultHeight(inGap);
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CZoomProgressCombo>::CreatePane(CView* parent,
                                                    const CQelBuildContext& context) {
  return new CZoomProgressCombo(parent, context);
}

}  // namespace Ormund
