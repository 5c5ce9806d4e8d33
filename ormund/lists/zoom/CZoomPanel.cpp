/*
 * Draws a strip of two icon buttons and a percentage field, and turns a press in the field into a
 * pop-up menu. The rectangles for painting, hit testing and invalidation are derived on demand
 * from the pane's interior, so they follow a resize together. Mouse events go through UpdateHover
 * or PrimaryMouseDown to SetState, which changes two state bits and repaints the arrow; Draw
 * combines those bits with the scale, the underline flag and the active state. The field ignores
 * presses until SetMenu has supplied a menu. The builder at the end fills in missing sizes before
 * a pane is made from a layout.
 */
#include "ormund/lists/zoom/CZoomPanel.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "ormund/core/CNumberText.h"
#include "ormund/core/CStringTable.h"
#include "ormund/drawing/buttons/ButtonGraphicRegistry.h"
#include "ormund/drawing/graphics/CGraphic.h"
#include "ormund/drawing/graphics/CPopupGraphic.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/text/CFont.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/visual/CThemeData.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/controls/CCustomScrollbar.h"
#include "ormund/windows/controls/CIconButton.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/menus/CMenu.h"

namespace Ormund {

namespace {

// Shared by the panels and the builder's constant. It is read at each size query, so a change
// shows in later queries but does not resize panels that already exist.
int32_t gDefaultWidth = 112;

// The buttons' style: the empty face, no frame.
constexpr int32_t kZoomButtonStyle = 11;
constexpr int32_t kThemeStateHot = 2;
constexpr int32_t kThemeStatePressed = 3;
constexpr int32_t kThemeStateDisabled = 4;

// The getter comes in as a member pointer so that the ink lookups share one null check: without
// tools, or when the getter returns null, the caller gets a default-constructed ink.
CInk PanelInk(const CInk* (CDrawTools::*get)()) {
  CDrawTools* tools = CDrawTools::Instance(true);
  const CInk* ink = tools ? (tools->*get)() : nullptr;
  return ink ? *ink : CInk();
}

CRect Inset(const CRect& r, int32_t by) {
  return CRect(r.left + by, r.top + by, r.right - by, r.bottom - by);
}

}  // namespace

CZoomPanel::CZoomPanel(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context),
      fBackPictures("ZoomBack.png"),
      fInScrollGap(context.GetBoolean("in_scroll_gap", false)) {
  BuildButtons();
}

CZoomPanel::CZoomPanel(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                       CObjID id, bool inScrollGap)
    : CPane(CPaneParent(parent), frame, options, binding, id),
      fBackPictures("ZoomBack.png"),
      fInScrollGap(inScrollGap) {
  BuildButtons();
}

CZoomPanel::~CZoomPanel() = default;

// Runs from both constructors, where a virtual call resolves to this class, so an override in a
// derived class is not reached from there. With the panel's left edge at 0 the buttons span 0-19
// and 19-38, and GetFieldRect starts at 38 to match.
void CZoomPanel::BuildButtons() {
  // The localized template is kept with its ^0 slot unfilled; GetScaleText fills a copy.
  fText = CString("$$$/Ormund/ZoomPanel/ZoomStr=^0%");
  fText.Localize();
  const CRect p = GetPanelRect();
  const CFrameworkIDs& ids = FrameworkIDs();
  auto make = [this](const CRect& frame, uint32_t binding, CObjID id, const char* picture,
                     const CPoint& offset) {
    auto* button =
        new CIconButton(this, frame, 0, binding, id, EButtonKind::kPushButton, EButtonValue::kOff,
                        MakeButtonGraphicForStyle(kZoomButtonStyle), CPictureSet(picture), offset);
    // Until AppendChild succeeds nothing else is responsible for the button, so a throw has to
    // delete it here.
    try {
      AppendChild(button);
    } catch (...) {
      delete button;
      throw;
    }
    return button;
  };
  CIconButton* dec =
      make(CRect(p.left, p.top, p.left + kZoomPanel_ButtonWidth, p.bottom),
           kBind_Left | kBind_Bottom, ids.fZoomDecButton, "ZoomMinus.png", CPoint(2, 0));
  // If the second button fails, the first is already a child. It is taken out of the tree before
  // it is deleted, so the panel is not left pointing at a dead view.
  try {
    (void)make(CRect(p.left + kZoomPanel_ButtonWidth, p.top, p.left + 2 * kZoomPanel_ButtonWidth,
                     p.bottom),
               kBind_Right | kBind_Bottom, ids.fZoomIncButton, "ZoomPlus.png", CPoint());
  } catch (...) {
    RemoveChild(dec);
    delete dec;
    throw;
  }
}

// Searched for by id on each call rather than cached; the cast yields null when the view found is
// not a CIconButton.
CIconButton* CZoomPanel::GetIncButton() {
  return dynamic_cast<CIconButton*>(FindSubViewByID(FrameworkIDs().fZoomIncButton, true));
}

CIconButton* CZoomPanel::GetDecButton() {
  return dynamic_cast<CIconButton*>(FindSubViewByID(FrameworkIDs().fZoomDecButton, true));
}

CRect CZoomPanel::GetPanelRect() const {
  CRegion interior;
  GetInteriorRegion(interior);
  return interior.GetBoundsRect();
}

// Whatever the buttons leave: for a panel spanning 0-112 this is 38-112, with the arrow included.
CRect CZoomPanel::GetFieldRect() const {
  CRect p = GetPanelRect();
  p.left += 2 * kZoomPanel_ButtonWidth;
  return p;
}

// The hit area, which is wider than the drawn part: for a panel ending at 112 it begins at 93,
// while Draw puts the plain arrow's background at 95.
CRect CZoomPanel::GetArrowRect() const {
  CRect p = GetPanelRect();
  p.left = p.right - kZoomField_ArrowHitWidth;
  return p;
}

// The height is a fixed 18 from the panel's top and does not follow the panel's own height.
CRect CZoomPanel::GetButtonsRect() const {
  const CRect p = GetPanelRect();
  return CRect(p.left, p.top, p.left + 2 * kZoomPanel_ButtonWidth, p.top + 18);
}

void CZoomPanel::SetScale(double scale) {
  // An exact comparison is enough, as it just saves a redraw. A new panel starts at 1.0, so
  // setting 1.0 on it does nothing.
  if (scale == fScale) return;
  fScale = scale;
  if (IsShown()) InvalidateRegion(CRegion(GetFieldRect()));
}

void CZoomPanel::SetMenu(CMenu* menu) {
  fMenu = menu;
  if (IsShown()) InvalidateRegion(CRegion(GetFieldRect()));
}

// Bits outside the mask are ignored in the argument and kept in fState. The early return keeps the
// stream of mouse moves from repainting an unchanged arrow.
void CZoomPanel::SetState(uint32_t flags, bool now) {
  constexpr uint32_t kBits = kZoomPanel_Pressed | kZoomPanel_Hot;
  if ((flags & kBits) == (fState & kBits)) return;
  fState = (fState & ~kBits) | (flags & kBits);
  if (IsShown()) RedrawRegion(CRegion(GetArrowRect()), now);
}

// Passes the current bits along with the hot one, because SetState replaces both: a bare hot flag
// would clear the pressed bit.
void CZoomPanel::UpdateHover(const CPoint& point) {
  const bool hot = GetArrowRect().ContainsPoint(point);
  SetState(hot ? fState | kZoomPanel_Hot : fState & ~kZoomPanel_Hot, true);
}

void CZoomPanel::MouseEntered(const CPoint& point) { UpdateHover(point); }
void CZoomPanel::MouseMovedInside(const CMouseEvent& event) { UpdateHover(event.GetPoint()); }
void CZoomPanel::MouseLeft() { SetState(fState & ~kZoomPanel_Hot, true); }

// The whole field opens the menu, not just the arrow. False means the press was not used: no menu,
// an inactive or disabled view, or a point outside the field.
bool CZoomPanel::PrimaryMouseDown(const CMouseButtonEvent& event) {
  if (!fMenu || !IsActive() || !IsViewEnabled()) return false;
  const CRect field = GetFieldRect();
  if (!field.ContainsPoint(event.GetPoint())) return false;
  // The press that dismissed the open menu must not open it again.
  if (fMenu->ClosedSince(event.GetTime())) return true;
  // The copy gets the field's top-left corner in screen coordinates, so the menu's place does not
  // depend on where in the field the press fell.
  CMouseButtonEvent at = event;
  at.SetPoint(LocalToScreen(CPoint(field.left, GetPanelRect().top)));
  // With the hot bit set beforehand the state runs 0x4, then 0x2 while the menu tracks, then 0.
  // Hot is dropped because the pointer may have moved elsewhere meanwhile; the next UpdateHover
  // sets it again if needed.
  const uint32_t before = fState;
  SetState((fState | kZoomPanel_Pressed) & ~kZoomPanel_Hot, true);
  try {
    // Left-aligned, opening upwards above the strip.
    fMenu->TrackPopup(this, at, 0.0, 1.0);
  } catch (...) {
    // The arrow must not stay pressed when tracking throws, so the state is put back before the
    // exception goes on.
    SetState(before & ~kZoomPanel_Hot, true);
    throw;
  }
  SetState(before & ~kZoomPanel_Hot, true);
  return true;
}

// ---- Size and drawing ----

int32_t CZoomPanel::DefaultWidth(bool inScrollGap) {
  return inScrollGap ? gDefaultWidth : gDefaultWidth + 1;
}

int32_t CZoomPanel::DefaultHeight(bool inScrollGap) {
  return inScrollGap ? GetScrollbarMetrics(0).thickness : 18;
}

void CZoomPanel::SetDefaultWidth(int32_t width) { gDefaultWidth = width; }

CPoint CZoomPanel::GetMinimumSize() const {
  return CPoint(DefaultWidth(fInScrollGap), DefaultHeight(fInScrollGap));
}

void CZoomPanel::GetBackgroundInk(CInk& ink, CPoint* patternOffset) const {
  ink = PanelInk(&CDrawTools::GetBackgroundInk);
  if (patternOffset) *patternOffset = CPoint();
}

CString CZoomPanel::GetScaleText() const {
  // Rounds to tenths of a percent: 0.33333 becomes 333.33, then 333, then 33.3. The %g format then
  // drops trailing zeros, so a scale of 2.0 prints as 200.
  const double percent = std::round(fScale * 100 * 10) / 10;
  char digits[40];
  std::snprintf(digits, sizeof digits, "%.13g", percent);
  CString number(digits);
  LocalizeDecimalPoint(number);
  CString text = fText;
  ReplaceParameter(text, 0, number);
  return text;
}

// Works on the overlap of r and the update region and does nothing when that is empty. The saver
// restores the port's clip on return.
void CZoomPanel::PaintBehind(const CDrawArea& area, const CRect& r) {
  CSystemPort* port = area.GetPort();
  CRegion part(r);
  part.Intersect(area.GetRegion());
  if (!port || part.IsEmpty()) return;
  CPortStateSaver saver(*port);
  port->SetClip(part);
  if (fInScrollGap)
    port->PaintRegion(part, PanelInk(&CDrawTools::GetFaceInk));
  else
    DrawBehind(CDrawArea(area, part));
}

void CZoomPanel::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  const CRect field = GetFieldRect();
  // For a field of 38-112 the edit box is 38-95, the text 40-93 and the arrow part 95-112.
  const CRect edit(field.left, field.top, field.right - kZoomField_ArrowWidth, field.bottom);
  const CRect text = Inset(edit, 2);
  const CRect arrowPart(field.right - kZoomField_ArrowWidth, field.top, field.right, field.bottom);
  const CRect buttons = GetButtonsRect();
  const bool active = IsViewEnabled() && IsActive();

  // The backdrop must come before the picture, which is drawn over the same rectangle.
  PaintBehind(area, buttons);
  {
    CRegion part(buttons);
    part.Intersect(area.GetRegion());
    if (!part.IsEmpty()) {
      CPortStateSaver saver(*port);
      port->SetClip(part);
      // The destination is the full rectangle and the clip does the cutting, so a partial update
      // does not squeeze the picture into the updated part.
      port->DrawPicture(fBackPictures.GetNormalPicture(), buttons);
    }
  }

  // Both themes have to open. If either fails, the whole field is drawn by hand, so the two looks
  // do not mix.
  CThemeData editTheme, comboTheme;
  if (CGraphic::OpenTheme(*port, kThemeClassEdit, editTheme) &&
      CGraphic::OpenTheme(*port, kThemeClassComboBox, comboTheme)) {
    CGraphic::DrawThemePart(*port, editTheme, kThemePartEditText,
                            active ? kThemeStateNormal : kThemeStateDisabled, field);
    // Disabled wins over pressed, and pressed over hot.
    const int32_t state = !active                         ? kThemeStateDisabled
                          : (fState & kZoomPanel_Pressed) ? kThemeStatePressed
                          : (fState & kZoomPanel_Hot)     ? kThemeStateHot
                                                          : kThemeStateNormal;
    // Kept one pixel inside the themed edit border drawn just before: a field of 38-112 gives a
    // button of 94-111.
    CRect button = Inset(field, 1);
    button.left = button.right - kZoomField_ArrowWidth;
    CGraphic::DrawThemePart(*port, comboTheme, kThemePartComboDropDown, state, button);
  } else {
    // The hand-drawn edit box stops short of the arrow, so the arrow's part needs a background of
    // its own.
    PaintBehind(area, arrowPart);
    // The down arrow of a drop-down field, 2 pixels into the edit box.
    const CRect arrow(arrowPart.left - 2, arrowPart.top + 1, arrowPart.right - 1,
                      arrowPart.bottom - 1);
    const CRect one(1, 1, 1, 1);
    if (active) {
      // The fill is inset by 2, leaving room for two one-pixel rings: the bevel outside and the
      // black line within it.
      port->PaintRect(text, PanelInk(&CDrawTools::GetWindowInk));
      (void)port->DrawObject(CPopupGraphic(
          arrow, kPopupArrowDown,
          (fState & kZoomPanel_Pressed) ? kControlStatePressed : kControlStateNormal));
      const CInk shadow = PanelInk(&CDrawTools::GetShadowInk);
      const CInk highlight = PanelInk(&CDrawTools::GetBevelHighlightInk);
      port->PaintBevel(edit, one, &shadow, &shadow, &highlight, &highlight, true);
      port->PaintFrameBand(Inset(edit, 1), one, PanelInk(&CDrawTools::GetBlackColorInk));
    } else {
      // The inactive look uses the same fill and two rings, but in flat inks and without the
      // bevel.
      const CInk face = PanelInk(&CDrawTools::GetFaceInk);
      port->PaintRect(text, face);
      (void)port->DrawObject(CPopupGraphic(arrow, kPopupArrowDown, kControlStateDisabled));
      port->PaintFrameBand(edit, one, face);
      port->PaintFrameBand(Inset(edit, 1), one, PanelInk(&CDrawTools::GetShadowInk));
    }
  }

  // Stays a default font when there are no tools or they have no small font.
  CFontSpec font;
  if (CDrawTools* tools = CDrawTools::Instance(true))
    if (const CFontSpec* small = tools->GetUISmallFont()) font = *small;
  if (fUnderlined) font.SetStyle(font.GetStyle() | kFontUnderline);
  // Drawn last, because both branches above paint over the text's rectangle.
  port->DrawTextClipped(GetScaleText(), text, font, kAlignCenter, kAlignCenter,
                        active ? 0 : kTextGray);
}

// ---- Builder ----

namespace {
CPaneBuilder<CZoomPanel> gZoomPanelBuilder;
}  // namespace

CPaneBuilder<CZoomPanel>& ZoomPanelBuilder() { return gZoomPanelBuilder; }

// The width is read when this runs, so SetDefaultWidth has to be called earlier to affect the
// constant.
void CPaneBuilder<CZoomPanel>::DefineConstants(const CQelBuildContext& context) {
  context.DefineConstant("kZoomPanel_DefaultWidth", CZoomPanel::DefaultWidth(true));
}

// Fills the gaps before the base class runs, so that it sees complete sizes. A record without
// either size and outside a scroll gap normally becomes 113 by 18; sizes given in the layout stay
// as they are.
void CPaneBuilder<CZoomPanel>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  const bool inGap = context.GetBoolean("in_scroll_gap", false);
  if (r.width == kLayoutSizeNotGiven) r.width = CZoomPanel::DefaultWidth(inGap);
  if (r.height == kLayoutSizeNotGiven) r.height = CZoomPanel::DefaultHeight(inGap);
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CZoomPanel>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CZoomPanel(parent, context);
}

}  // namespace Ormund
