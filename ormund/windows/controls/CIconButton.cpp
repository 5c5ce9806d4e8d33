/*
 * Implements buttons that draw an icon in their face, and a variant that opens a menu. Drawing
 * starts in DrawContent, which turns the display flags into pressed and rollover looks and centres
 * the icon, shifted by its offset. The drop-down sends both mouse buttons through Press to the
 * OpenMenuForPress helper it shares with the menu popup, and keeps the menu's pressed and rollover
 * bits in the button's own display flags. Its menu comes only through SetMenu; until then a press
 * opens nothing.
 */
#include "ormund/windows/controls/CIconButton.h"

#include <utility>

#include "ormund/core/CNumber.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/messages/CMouseEvent.h"

namespace Ormund {

namespace {

CPaneBuilder<CIconButton> gIconButtonBuilder;
CPaneBuilder<CIconButtonDropDown> gIconButtonDropDownBuilder;

CPictureSet ReadIcon(const CQelBuildContext& context) {
  CPictureSet icon;
  (void)context.FindPictureSet("icon", icon);  // absent: no icon
  return icon;
}

}  // namespace

CPaneBuilder<CIconButton>& IconButtonBuilder() { return gIconButtonBuilder; }

CPaneBuilder<CIconButtonDropDown>& IconButtonDropDownBuilder() {
  return gIconButtonDropDownBuilder;
}

CView* CPaneBuilder<CIconButton>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* button = new CIconButton(parent, context);
  // A null parent is accepted: the button is then returned without being appended to a view.
  if (parent) parent->AppendChild(button);
  return button;
}

CView* CPaneBuilder<CIconButtonDropDown>::CreatePane(CView* parent,
                                                     const CQelBuildContext& context) {
  auto* button = new CIconButtonDropDown(parent, context);
  if (parent) parent->AppendChild(button);
  return button;
}

// ---- CIconButton ----

CIconButton::CIconButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                         CObjID id, EButtonKind kind, EButtonValue value,
                         std::unique_ptr<CButtonGraphic> face, const CPictureSet& icon,
                         const CPoint& iconOffset)
    : CButton(parent, frame, options, binding, id, kind, value, std::move(face)),
      fIcon(icon),
      fIconOffset(iconOffset) {}

CIconButton::CIconButton(CView* parent, const CQelBuildContext& context)
    : CButton(parent, context),
      fIcon(ReadIcon(context)),
      fIconOffset(ReadIconOffsetAttributes(context, CPoint())) {}

CIconButton::~CIconButton() = default;

// There is no test for an unchanged icon, so every call asks for a redraw, unlike the drop-down's
// SetMenu.
void CIconButton::SetIcon(const CPictureSet& icon, bool now) {
  fIcon = icon;
  Redraw(now);
}

void CIconButton::SetIconOffset(const CPoint& offset, bool now) {
  fIconOffset = offset;
  Redraw(now);
}

// The offset moves the centre, not a corner: with a centre of (20, 10) and an offset of (2, -1)
// the picture is centred on (22, 9), whatever its size.
void CIconButton::DrawIconAt(const CDrawArea& area, const CPoint& centre, bool pressed,
                             bool rollover) const {
  DrawIconCentredAt(area, fIcon, CPoint(centre.x + fIconOffset.x, centre.y + fIconOffset.y),
                    IsViewEnabled(), IsActive(), pressed, rollover);
}

void CIconButton::DrawContent(const CDrawArea& area, const CRect& content) {
  const uint32_t flags = GetDisplayFlags();
  DrawIconAt(area, RoundedCentre(content), flags & kButtonPressed, flags & kButtonRollover);
}

// Only the size of the normal picture counts; the icon offset does not enlarge the result.
CPoint CIconButton::GetPreferredSize() const {
  return AddFaceMargins(GetFace(), CPoint(fIcon.GetNormalWidth(), fIcon.GetNormalHeight()));
}

// ---- CIconButtonDropDown ----

CIconButtonDropDown::CIconButtonDropDown(CView* parent, const CRect& frame, uint32_t options,
                                         uint32_t binding, CObjID id, EButtonKind kind,
                                         EButtonValue value, std::unique_ptr<CButtonGraphic> face,
                                         const CPictureSet& icon, const CPoint& iconOffset)
    : CIconButton(parent, frame, options, binding, id, kind, value, std::move(face), icon,
                  iconOffset) {}

// The context supplies the placement but no menu, so fMenu stays null until SetMenu is called.
CIconButtonDropDown::CIconButtonDropDown(CView* parent, const CQelBuildContext& context)
    : CIconButton(parent, context), fPlacement(CMenuPlacement::Read(context)) {}

CIconButtonDropDown::~CIconButtonDropDown() = default;

// The pointer is only stored, and the defaulted destructor does not delete it, so the menu's
// lifetime is the caller's concern. It must outlive its use here or be replaced first.
void CIconButtonDropDown::SetMenu(CMenu* menu) {
  if (menu == fMenu) return;
  fMenu = menu;
  Redraw(false);
}

void CIconButtonDropDown::SetPopupPositions(double popupX, double popupY, double menuX,
                                            double menuY) {
  fPlacement = CMenuPlacement{popupX, popupY, menuX, menuY};
}

// Replaces just the two menu popup bits and passes the button's value and its other display flags
// back unchanged. If the rollover bit 0x4 is set and flags is 0x6, the pressed bit is added; a
// second call with 0x6 returns early without a redraw.
void CIconButtonDropDown::SetButtonState(uint32_t flags, bool now) {
  const uint32_t current = GetDisplayFlags();
  const uint32_t state = flags & kMenuPopupFlags;
  if (state == (current & kMenuPopupFlags)) return;
  // The display state redraws the face region, which is the button region.
  SetDisplayState(GetValue(), (current & ~kMenuPopupFlags) | state, now);
}

void CIconButtonDropDown::GetButtonRegion(CRegion& out) const { out.SetRect(GetBounds()); }

void CIconButtonDropDown::GetPopupAnchor(const CRect& bounds, CPoint& anchor, double& menuX,
                                         double& menuY) const {
  anchor = fPlacement.Anchor(bounds);
  menuX = fPlacement.menuX;
  menuY = fPlacement.menuY;
}

void CIconButtonDropDown::DrawContent(const CDrawArea& area, const CRect& content) {
  // Splits the content at the arrow strip. For content from x 0 to 40 the icon gets 0 to 28 and
  // the arrow 28 to 40, so the icon is centred on 14 instead of 20.
  CRect icon = content, arrow = content;
  icon.right -= kDropDownArrowWidth;
  arrow.left = arrow.right - kDropDownArrowWidth;
  const uint32_t flags = GetDisplayFlags();
  const bool pressed = flags & kButtonPressed;
  // A button that is on looks like one under the mouse.
  const bool rollover = (flags & kButtonRollover) || GetValue() == EButtonValue::kOn;
  DrawIconAt(area, RoundedCentre(icon), pressed, rollover);
  CDrawTools* tools = CDrawTools::Instance(true);
  // Without the draw tools or their arrow pictures only the arrow is left out; the icon has been
  // drawn already.
  if (const CPictureSet* arrows = tools ? tools->GetPopupDnArrowMdPictures() : nullptr)
    DrawIconCentredAt(area, *arrows, RoundedCentre(arrow), IsViewEnabled(), IsActive(), pressed,
                      rollover);
}

// Keeps the pressed bit as it is. Calling this on every mouse move is cheap, because
// SetButtonState returns at once when the bits stay the same.
void CIconButtonDropDown::SetRollover(bool on) {
  const uint32_t flags = GetButtonState();
  SetButtonState(on ? (flags | kMenuPopupRollover) : (flags & ~kMenuPopupRollover), true);
}

void CIconButtonDropDown::MouseEntered(const CPoint&) { SetRollover(true); }

void CIconButtonDropDown::MouseMovedInside(const CMouseEvent&) { SetRollover(true); }

void CIconButtonDropDown::MouseLeft() { SetRollover(false); }

bool CIconButtonDropDown::Press(const CMouseButtonEvent& event) {
  CPoint anchor;
  // Both are uninitialised here, so an override of GetPopupAnchor must set them as well as the
  // anchor.
  double menuX, menuY;
  GetPopupAnchor(GetBounds(), anchor, menuX, menuY);
  // Without a menu the press goes nowhere: no click either.
  (void)OpenMenuForPress(*this, fMenu, event, anchor, menuX, menuY, GetButtonState(),
                         [this](uint32_t state) { SetButtonState(state, true); });
  // The helper's result is dropped and true returned even when no menu could open. CMenuPopup's
  // Press returns that result instead.
  return true;
}

bool CIconButtonDropDown::PrimaryMouseDown(const CMouseButtonEvent& event) { return Press(event); }

bool CIconButtonDropDown::ContextMouseDown(const CMouseButtonEvent& event) { return Press(event); }

}  // namespace Ormund
