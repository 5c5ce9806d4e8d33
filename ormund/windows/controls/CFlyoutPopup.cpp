/*
 * Gives a menu popup a visible face drawn by CFlyoutGraphic. The control size, read from the build
 * context or passed to a constructor, is turned into a flyout kind, and that one mapping picks the
 * width, the height and the drawing, so the three agree. Pressing, rollover and opening the menu
 * are left to CMenuPopup; each draw works out the face from its current state bits.
 */
#include "ormund/windows/controls/CFlyoutPopup.h"

#include "ormund/drawing/graphics/CFlyoutGraphic.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"

namespace Ormund {

namespace {

CPaneBuilder<CFlyoutPopup> gFlyoutPopupBuilder;

int32_t ReadControlSize(const CQelBuildContext& context) {
  int32_t size = 0;
  (void)context.FindInteger("control_size", size);  // absent: the normal size
  return size;
}

// Any size but the small one, the large included, gets the standard face.
int32_t FlyoutKind(int32_t controlSize) {
  return controlSize == kControlSize_Small ? kFlyoutIconTab : kFlyoutStandard;
}

}  // namespace

CPaneBuilder<CFlyoutPopup>& FlyoutPopupBuilder() { return gFlyoutPopupBuilder; }

// Fills in each dimension on its own: a small flyout laid out with a width of 30 and no height
// keeps the 30 and gets the height 7. The base adjustment comes last, so it sees the completed
// record.
void CPaneBuilder<CFlyoutPopup>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  const int32_t kind = FlyoutKind(ReadControlSize(context));
  if (r.width == kLayoutSizeNotGiven) r.width = GetFlyoutWidth(kind);
  if (r.height == kLayoutSizeNotGiven) r.height = GetFlyoutHeight(kind);
  CPaneBuilder<CMenuPopup>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CFlyoutPopup>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* popup = new CFlyoutPopup(parent, context);
  if (parent) parent->AppendChild(popup);
  return popup;
}

CFlyoutPopup::CFlyoutPopup(CView* parent, const CQelBuildContext& context, const CRect& frame,
                           uint32_t options, uint32_t binding, CObjID id, CMenu* menu)
    : CMenuPopup(parent, context, frame, options, binding, id, menu),
      fControlSize(ReadControlSize(context)) {}

CFlyoutPopup::CFlyoutPopup(CView* parent, CObjID id, const CRect& frame, uint32_t options,
                           uint32_t binding, CMenu* menu, int32_t controlSize)
    : CMenuPopup(parent, id, frame, options, binding, menu), fControlSize(controlSize) {}

CFlyoutPopup::CFlyoutPopup(CView* parent, const CQelBuildContext& context)
    : CMenuPopup(parent, context), fControlSize(ReadControlSize(context)) {}

CFlyoutPopup::~CFlyoutPopup() = default;

// A popup without a menu is passed on as disabled, even when its view is enabled.
int32_t CFlyoutPopup::GetFaceState() const {
  const uint32_t state = GetButtonState();
  return FlyoutStateFromFlags(GetMenu() && IsViewEnabled(), IsActive(), state & kMenuPopupPressed,
                              state & kMenuPopupRollover);
}

CPoint CFlyoutPopup::GetPreferredSize() const {
  const int32_t kind = FlyoutKind(fControlSize);
  return CPoint(GetFlyoutWidth(kind), GetFlyoutHeight(kind));
}

void CFlyoutPopup::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  CPortStateSaver saver(*port);
  // What lies behind has to be drawn first, or it would cover the face.
  DrawBehind(area);
  (void)CFlyoutGraphic(GetBounds(), GetFaceState(), FlyoutKind(fControlSize)).Draw(*port);
}

}  // namespace Ormund
