/*
 * Splits one pane into a push button and a menu arrow. Both mouse buttons go through Press, which
 * tests the point: in the well a CWellPopupTracker follows the press and calls FireWell on a
 * release inside, and on the arrow the menu opens. Hovering, tracking and the menu all change
 * fState through SetWellState, and Draw reads it for the look. Hit tests and drawing use the same
 * overridable rectangles, worked out from the bounds on each call, so changing one moves both.
 */
#include "ormund/controls/popups/CWellPopup.h"

#include "ormund/controls/popups/ComboLook.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "platform/clock.h"

namespace Ormund {

namespace {

CPaneBuilder<CWellPopup> gWellPopupBuilder;

// How long a simulated click shows the well pressed, in milliseconds.
constexpr uint32_t kSimulatedWellClickMilliseconds = 200;

// Takes the getter as a member pointer and copies the ink; without tools or an ink the result is a
// default CInk.
CInk WellInk(const CInk* (CDrawTools::*getter)()) {
  CDrawTools* tools = CDrawTools::Instance(true);
  const CInk* ink = tools ? (tools->*getter)() : nullptr;
  return ink ? *ink : CInk();
}

}  // namespace

CPaneBuilder<CWellPopup>& WellPopupBuilder() { return gWellPopupBuilder; }

CView* CPaneBuilder<CWellPopup>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* well = new CWellPopup(parent, context);
  if (parent) parent->AppendChild(well);
  return well;
}

CWellPopup::CWellPopup(CView* parent, const CQelBuildContext& context, const CRect& frame,
                       uint32_t options, uint32_t binding, CObjID id, CMenu* menu)
    : CPane(parent, frame, options, binding, 0, 0, id),
      fMenu(menu),
      fPlacement(CMenuPlacement::Read(context)) {}

CWellPopup::CWellPopup(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                       CObjID id, CMenu* menu)
    : CPane(parent, frame, options, binding, 0, 0, id), fMenu(menu) {}

// A layout gives no menu, so the arrow does nothing until SetWellMenu is called.
CWellPopup::CWellPopup(CView* parent, const CQelBuildContext& context)
    : CWellPopup(parent, context, ReadViewFrameAttributes(context, parent),
                 ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                 ReadViewIdAttribute(context), nullptr) {}

CWellPopup::~CWellPopup() = default;

// The menu is held by plain pointer and is not deleted here or in the destructor, so its owner
// must keep it alive while the pane has it.
void CWellPopup::SetWellMenu(CMenu* menu) {
  if (menu == fMenu) return;
  fMenu = menu;
  Redraw(false);
}

void CWellPopup::SetMenuPlacement(double popupX, double popupY, double menuX, double menuY) {
  fPlacement = CMenuPlacement{popupX, popupY, menuX, menuY};
}

CRect CWellPopup::GetWellRect() const {
  CRect r = GetBounds();
  r.right -= kWellArrowZone;
  return r;
}

CRect CWellPopup::GetWellContentRect() const {
  CRect r = GetWellRect();
  return CRect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
}

// With bounds from 0 to 100 the well ends at 83, its content runs from 2 to 81 and the arrow from
// 81 to 100, so content and arrow meet without a gap or overlap.
CRect CWellPopup::GetArrowRect() const {
  CRect r = GetBounds();
  r.left = r.right - kWellArrowWidth;
  return r;
}

void CWellPopup::GetPaneArea(CRegion& out) const { out.SetRect(GetBounds()); }

void CWellPopup::GetArrowArea(CRegion& out) const { out.SetRect(GetArrowRect()); }

void CWellPopup::GetWellArea(CRegion& out) const { out.SetRect(GetWellContentRect()); }

// The test goes through a region, so a subclass can give an area of another shape by overriding
// the area method alone.
bool CWellPopup::IsInPane(const CPoint& point) const {
  CRegion r;
  GetPaneArea(r);
  return r.ContainsPoint(point);
}

bool CWellPopup::IsInArrow(const CPoint& point) const {
  CRegion r;
  GetArrowArea(r);
  return r.ContainsPoint(point);
}

bool CWellPopup::IsInWell(const CPoint& point) const {
  CRegion r;
  GetWellArea(r);
  return r.ContainsPoint(point);
}

void CWellPopup::SetWellState(uint32_t flags, bool redrawNow) {
  const uint32_t state = flags & kWellStateFlags;
  if (state == (fState & kWellStateFlags)) return;
  fState = (fState & ~kWellStateFlags) | state;
  Redraw(redrawNow);
}

void CWellPopup::DrawWellContent(const CDrawArea& area, const CRect& content) {
  if (CSystemPort* port = area.GetPort())
    port->PaintRect(content, WellInk(&CDrawTools::GetWhiteInk));
}

void CWellPopup::FireWell(CModifierKeys modifiers, double time) {
  // Brings the look up to date first, as the command's handler may take a while.
  Redraw(true);
  CCommandMessage command(this, modifiers, time, GetID());
  (void)PassCommandUp(&command);  // a command nobody takes is still fired
}

bool CWellPopup::SimulateWellClick() {
  if (!IsVisible() || !IsActive() || !IsViewEnabled()) return false;
  // The whole state is kept, so a mouse-over look present before the click is there again after
  // it. The caller is blocked during the wait.
  const uint32_t earlier = fState;
  SetWellState(earlier | kWellPressed, true);
  // On the tick source's clock, so a test desk's clock moves instead.
  platform::SleepTicks(kSimulatedWellClickMilliseconds);
  SetWellState(earlier, true);
  FireWell(ReadModifierKeys(false), CurrentEventTime());
  return true;
}

void CWellPopup::GetMenuPlacement(const CRect& rect, CPoint& point, double& menuX,
                                  double& menuY) const {
  point = fPlacement.Anchor(rect);
  menuX = fPlacement.menuX;
  menuY = fPlacement.menuY;
}

void CWellPopup::MouseEntered(const CPoint&) { SetWellState(fState | kWellMouseOver, true); }

void CWellPopup::MouseMovedInside(const CMouseEvent&) {
  SetWellState(fState | kWellMouseOver, true);
}

void CWellPopup::MouseLeft() { SetWellState(fState & ~kWellMouseOver, true); }

bool CWellPopup::Press(const CMouseButtonEvent& event) {
  // Returns false here, leaving the press unhandled. A press on the 2-pixel margin, or on the
  // arrow without a menu, is taken with no effect.
  if (!IsActive() || !IsViewEnabled()) return false;
  if (IsInWell(event.GetPoint())) {
    CWellPopupTracker tracker(this);
    tracker.Track(event);
    return true;
  }
  if (!IsInArrow(event.GetPoint()) || !fMenu) return true;
  CPoint anchor;
  double menuX, menuY;
  GetMenuPlacement(GetBounds(), anchor, menuX, menuY);
  // Pressed without the mouse-over look while the menu shows.
  return OpenMenuForPress(*this, fMenu, event, anchor, menuX, menuY, fState & ~kWellMouseOver,
                          [this](uint32_t state) { SetWellState(state, true); });
}

bool CWellPopup::PrimaryMouseDown(const CMouseButtonEvent& event) { return Press(event); }

bool CWellPopup::ContextMouseDown(const CMouseButtonEvent& event) { return Press(event); }

void CWellPopup::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  CComboLook look;
  look.bounds = GetBounds();
  look.field = GetWellContentRect();
  look.button = GetArrowRect();
  look.enabled = DrawnEnabled();
  look.pressed = fState & kWellPressed;
  look.hot = fState & kWellMouseOver;
  DrawComboLook(*port, look);
  // Drawn after the combo look, so that the content covers its field.
  DrawWellContent(area, GetWellContentRect());
}

// ---- CWellPopupTracker ----

CWellPopupTracker::CWellPopupTracker(CWellPopup* well) : CTracker(well, 0), fWell(well) {}

CWellPopupTracker::~CWellPopupTracker() = default;

bool CWellPopupTracker::StartTracking() {
  if (!fWell) return false;
  fSavedState = fWell->GetWellState();
  // Press starts the tracker only for a point in the well, so tracking begins inside.
  fInside = true;
  fWell->SetWellState(fSavedState | kWellPressed, true);
  return true;
}

bool CWellPopupTracker::ContinueTracking(bool, bool) {
  const bool in = fWell->IsInWell(GetCurrentEvent().GetPoint());
  // Only crossing the well's edge changes the look. The state is then read afresh, so a mouse-over
  // change made during tracking is kept.
  if (in == fInside) return true;
  fInside = in;
  const uint32_t state = fWell->GetWellState();
  fWell->SetWellState(in ? (state | kWellPressed) : (state & ~kWellPressed), true);
  return true;
}

void CWellPopupTracker::StopTracking(bool aborted) {
  // No immediate redraw is asked for, because both branches below do one: FireWell starts with it.
  // The bit is cleared before firing, so the command's handler finds the well released.
  fWell->SetWellState(fWell->GetWellState() & ~kWellPressed, false);
  // An aborted press was never completed by the user.
  if (fInside && !aborted) {
    const CMouseEvent& release = GetCurrentEvent();
    fWell->FireWell(release.GetModifiers(), release.GetTime());
  } else {
    fWell->Redraw(true);
  }
}

}  // namespace Ormund
