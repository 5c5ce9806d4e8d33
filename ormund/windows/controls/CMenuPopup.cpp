/*
 * Implements a pane that opens a menu when pressed, and the press logic that other panes can
 * share. Either mouse button leads to Press, which asks for the anchor and hands over to
 * OpenMenuForPress; that sets the pressed bit, runs the menu and restores the state through a
 * callback. Rollover and pressed changes alike pass through SetButtonState, which decides whether
 * a redraw is needed.
 */
#include "ormund/windows/controls/CMenuPopup.h"

#include "ormund/core/CNumber.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/messages/CMouseEvent.h"

namespace Ormund {

namespace {

CPaneBuilder<CMenuPopup> gMenuPopupBuilder;

double MenuRealOr(const CQelBuildContext& context, const char* name, double fallback) {
  double value = fallback;
  (void)context.FindReal(name, value);  // absent: the fallback stands
  return value;
}

}  // namespace

CPaneBuilder<CMenuPopup>& MenuPopupBuilder() { return gMenuPopupBuilder; }

CMenuPlacement CMenuPlacement::Read(const CQelBuildContext& context) {
  // The values are matched by position, so their order must follow the fields of the struct. The
  // fallbacks equal the field defaults.
  return CMenuPlacement{MenuRealOr(context, "popup_pos_x", 0),
                        MenuRealOr(context, "popup_pos_y", 1), MenuRealOr(context, "menu_pos_x", 0),
                        MenuRealOr(context, "menu_pos_y", 0)};
}

// With left 10, top 20, width 25 and height 15, the fractions 0.5 and 1 give 22.5 and 35, so the
// anchor is (23, 35).
CPoint CMenuPlacement::Anchor(const CRect& bounds) const {
  return CPoint(CNumber(bounds.left + popupX * bounds.Width()).RoundToInt(),
                CNumber(bounds.top + popupY * bounds.Height()).RoundToInt());
}

bool OpenMenuForPress(CView& pane, CMenu* menu, const CMouseButtonEvent& event,
                      const CPoint& anchor, double menuX, double menuY, uint32_t state,
                      const std::function<void(uint32_t)>& setState) {
  if (!menu || !pane.IsActive() || !pane.IsViewEnabled()) return false;
  // The press that closed the open menu does not open it again.
  if (menu->ClosedSince(event.GetTime())) return true;
  // The event is copied because its point is replaced: the menu opens at the anchor in screen
  // coordinates, not where the mouse was pressed.
  CMouseButtonEvent at(event);
  at.SetPoint(pane.LocalToScreen(anchor));
  // The mouse may be elsewhere once the menu closes, so rollover is not restored; the next move
  // inside the pane sets it again. A state of 0x4 becomes 0x6 while the menu is open and 0
  // afterwards. The pane must still exist when TrackPopup returns, since setState is called on it.
  const uint32_t remembered = state & ~kMenuPopupRollover;
  setState(state | kMenuPopupPressed);
  try {
    menu->TrackPopup(&pane, at, menuX, menuY);
  } catch (...) {
    setState(remembered);
    throw;
  }
  setState(remembered);
  return true;
}

CView* CPaneBuilder<CMenuPopup>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* popup = new CMenuPopup(parent, context);
  if (parent) parent->AppendChild(popup);
  return popup;
}

CMenuPopup::CMenuPopup(CView* parent, const CQelBuildContext& context, const CRect& frame,
                       uint32_t options, uint32_t binding, CObjID id, CMenu* menu)
    : CPane(parent, frame, options, binding, 0, 0, id),
      fMenu(menu),
      fPlacement(CMenuPlacement::Read(context)) {}

CMenuPopup::CMenuPopup(CView* parent, CObjID id, const CRect& frame, uint32_t options,
                       uint32_t binding, CMenu* menu)
    : CPane(parent, frame, options, binding, 0, 0, id), fMenu(menu) {}

CMenuPopup::CMenuPopup(CView* parent, const CQelBuildContext& context)
    : CMenuPopup(parent, context, ReadViewFrameAttributes(context, parent),
                 ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                 ReadViewIdAttribute(context), nullptr) {}

CMenuPopup::~CMenuPopup() = default;

void CMenuPopup::SetMenu(CMenu* menu) {
  if (menu == fMenu) return;
  fMenu = menu;
  Redraw(false);
}

void CMenuPopup::SetPopupPositions(double popupX, double popupY, double menuX, double menuY) {
  fPlacement = CMenuPlacement{popupX, popupY, menuX, menuY};
}

// The new bits are stored before the visibility test, so a hidden popup keeps its state up to date
// and merely skips the redraw. Equal bits return early, which makes the repeated calls from mouse
// moves cheap.
void CMenuPopup::SetButtonState(uint32_t flags, bool now) {
  const uint32_t state = flags & kMenuPopupFlags;
  if (state == (fButtonState & kMenuPopupFlags)) return;
  fButtonState = (fButtonState & ~kMenuPopupFlags) | state;
  if (!IsVisible()) return;
  CRegion region;
  GetButtonRegion(region);
  RedrawRegion(region, now);
}

// Tests the interior region, not the one from GetButtonRegion, so overriding the latter changes
// what is redrawn but not what is hit.
bool CMenuPopup::HitTest(const CPoint& point) const {
  CRegion interior;
  GetInteriorRegion(interior);
  return interior.ContainsPoint(point);
}

void CMenuPopup::GetButtonRegion(CRegion& out) const { out.SetRect(GetBounds()); }

void CMenuPopup::GetPopupAnchor(const CRect& bounds, CPoint& anchor, double& menuX,
                                double& menuY) const {
  anchor = fPlacement.Anchor(bounds);
  menuX = fPlacement.menuX;
  menuY = fPlacement.menuY;
}

bool CMenuPopup::Press(const CMouseButtonEvent& event) {
  CPoint anchor;
  double menuX, menuY;
  GetPopupAnchor(GetBounds(), anchor, menuX, menuY);
  return OpenMenuForPress(*this, fMenu, event, anchor, menuX, menuY, fButtonState,
                          [this](uint32_t state) { SetButtonState(state, true); });
}

bool CMenuPopup::PrimaryMouseDown(const CMouseButtonEvent& event) { return Press(event); }

bool CMenuPopup::ContextMouseDown(const CMouseButtonEvent& event) { return Press(event); }

void CMenuPopup::SetRollover(bool on) {
  SetButtonState(on ? (fButtonState | kMenuPopupRollover) : (fButtonState & ~kMenuPopupRollover),
                 true);
}

void CMenuPopup::MouseEntered(const CPoint&) { SetRollover(true); }

void CMenuPopup::MouseMovedInside(const CMouseEvent&) { SetRollover(true); }

void CMenuPopup::MouseLeft() { SetRollover(false); }

}  // namespace Ormund
