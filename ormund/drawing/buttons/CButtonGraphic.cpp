/*
 * Turns a button's state and value into one virtual drawing operation and supplies the metrics its
 * face is laid out by. Draw picks the operation from a table. An operation with a look of its own
 * first tries DrawThemed, and paints bands and bevels in the theme service's inks only when that
 * answers false; the rest forward to a sibling operation. All of them work on fRect, so rectangle,
 * state and value must be set before Draw is called.
 */
#include "ormund/drawing/buttons/CButtonGraphic.h"

#include "ormund/drawing/graphics/CFlyoutGraphic.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/visual/CThemeData.h"

namespace Ormund {

namespace {

// One pixel on each side: both the thickness of a band and the step inwards to the next one.
constexpr CRect kOneAllRound(1, 1, 1, 1);

// Looked up anew at each use, so a face keeps no ink or service pointer between draws.
CDrawTools& GraphicTools() { return *CDrawTools::Instance(true); }

}  // namespace

CButtonGraphic::CButtonGraphic(int32_t state, int32_t value)
    : CButtonGraphic(CRect(), state, value) {}

CButtonGraphic::CButtonGraphic(const CRect& rect, int32_t state, int32_t value)
    : fRect(rect), fState(state), fValue(value) {}

// The normal state is only a starting value; the flags replace it in the body.
CButtonGraphic::CButtonGraphic(const CRect& rect, int32_t value, bool enabled, bool active,
                               bool pressed, bool rollover)
    : fRect(rect), fState(kControlStateNormal), fValue(value) {
  SetStateFromFlags(enabled, active, pressed, rollover);
}

CButtonGraphic::~CButtonGraphic() = default;

void CButtonGraphic::SetStateFromFlags(bool enabled, bool active, bool pressed, bool rollover) {
  // The same rule as the flyout mark's.
  fState = FlyoutStateFromFlags(enabled, active, pressed, rollover);
}

bool CButtonGraphic::Draw(CSystemPort& port) const {
  // Three operations per state, in the order off, on, mixed.
  using Operation = void (CButtonGraphic::*)(CSystemPort&) const;
  // Rows follow the numeric order of the control states and columns that of ButtonValue, so
  // reordering either enum breaks the lookup. Row 2, column 1 is DrawRolloverOn. The pointers name
  // virtual functions, so a call through them reaches a derived face's override.
  static constexpr Operation kOperations[6][3] = {
      {&CButtonGraphic::DrawNormalOff, &CButtonGraphic::DrawNormalOn,
       &CButtonGraphic::DrawNormalMixed},
      {&CButtonGraphic::DrawPressedOff, &CButtonGraphic::DrawPressedOn,
       &CButtonGraphic::DrawPressedMixed},
      {&CButtonGraphic::DrawRolloverOff, &CButtonGraphic::DrawRolloverOn,
       &CButtonGraphic::DrawRolloverMixed},
      {&CButtonGraphic::DrawInactiveOff, &CButtonGraphic::DrawInactiveOn,
       &CButtonGraphic::DrawInactiveMixed},
      {&CButtonGraphic::DrawDisabledOff, &CButtonGraphic::DrawDisabledOn,
       &CButtonGraphic::DrawDisabledMixed},
      {&CButtonGraphic::DrawDisabledInactiveOff, &CButtonGraphic::DrawDisabledInactiveOn,
       &CButtonGraphic::DrawDisabledInactiveMixed},
  };
  // Keeps the row index inside the table: a state of -1 draws as row 0, normal.
  const int32_t state =
      fState >= kControlStatePressed && fState <= kControlStateDisabledInactive ? fState : 0;
  // Keeps the column index inside the table: a value of 7 draws as off.
  const int32_t value = fValue == kButtonValueOn || fValue == kButtonValueMixed ? fValue : 0;
  (this->*kOperations[state][value])(port);
  return true;
}

// ---- Metrics ----

CRect CButtonGraphic::GetContentRect() const { return InsetRect(); }
// The bottom inset is one pixel larger than the top, so content sits slightly above the middle.
CRect CButtonGraphic::GetInsets() const { return CRect(2, 2, 2, 3); }
CRect CButtonGraphic::GetOutsets() const { return CRect(0, 0, 0, 0); }

// Both parts come from virtual calls, so a face that overrides its insets or default width changes
// this too. The base gives 22 + 2 + 2 = 26. Outsets are not included.
int32_t CButtonGraphic::GetPreferredWidth() const {
  const CRect insets = GetInsets();
  return GetDefaultWidth() + insets.left + insets.right;
}

// The base gives 18 + 2 + 3 = 23.
int32_t CButtonGraphic::GetPreferredHeight() const {
  const CRect insets = GetInsets();
  return GetDefaultHeight() + insets.top + insets.bottom;
}

int32_t CButtonGraphic::GetDefaultWidth() const { return 22; }
int32_t CButtonGraphic::GetDefaultHeight() const { return 18; }
bool CButtonGraphic::IsTransparent() const { return false; }

// At the preferred size the default content fits exactly: a rectangle of (0, 0, 26, 23) gives (2,
// 2, 24, 20), which is 22 by 18.
CRect CButtonGraphic::InsetRect() const {
  CRect content = fRect;
  content.InsetByMargins(GetInsets());
  return content;
}

// ---- Drawing helpers ----

bool CButtonGraphic::DrawThemed(CSystemPort& port, int32_t stateId) const {
  CThemeData theme;
  // Leaves before anything is painted, so the caller can draw its unthemed look from scratch.
  if (!OpenTheme(port, kThemeClassToolbar, theme)) return false;
  // Painted before the part, so pixels the part leaves uncovered show the background ink and not
  // earlier content.
  port.PaintRect(fRect, *GraphicTools().GetBackgroundInk());
  DrawThemePart(port, theme, kThemePartToolbarButton, stateId, fRect);
  return true;
}

void CButtonGraphic::PaintBandBevelFill(CSystemPort& port, const CInk& band, const CInk* left,
                                        const CInk* top, const CInk* right, const CInk* bottom,
                                        bool topLeftWins, const CInk& fill) const {
  PaintBevelBox(port, fRect, band, left, top, right, bottom, topLeftWins, fill);
}

void CButtonGraphic::PaintBandBandFill(CSystemPort& port, const CInk& outer, const CInk& inner,
                                       const CInk& fill) const {
  // A copy is shrunk step by step and fRect stays as it is. For (0, 0, 26, 23) the bands lie on
  // the two outermost pixels and the fill covers (2, 2, 24, 21).
  CRect r = fRect;
  port.PaintFrameBand(r, kOneAllRound, outer);
  r.InsetByMargins(kOneAllRound);
  port.PaintFrameBand(r, kOneAllRound, inner);
  r.InsetByMargins(kOneAllRound);
  port.PaintRect(r, fill);
}

// With a single band the fill starts one pixel in: (0, 0, 26, 23) leaves (1, 1, 25, 22).
void CButtonGraphic::PaintBandFill(CSystemPort& port, const CInk& band, const CInk& fill) const {
  CRect r = fRect;
  port.PaintFrameBand(r, kOneAllRound, band);
  r.InsetByMargins(kOneAllRound);
  port.PaintRect(r, fill);
}

// Black on the left and top with the lighter shadow ink opposite makes the middle look pushed in.
void CButtonGraphic::PaintSunken(CSystemPort& port) const {
  CDrawTools& tools = GraphicTools();
  const CInk* black = tools.GetBlackColorInk();
  const CInk* shadow = tools.GetShadowInk();
  PaintBandBevelFill(port, *tools.GetBackgroundInk(), black, black, shadow, shadow, true,
                     *tools.GetWindowInk());
}

// ---- State operations ----

void CButtonGraphic::DrawNormalOff(CSystemPort& port) const {
  if (DrawThemed(port, kToolbarNormal)) return;
  // Unthemed, a resting button that is off shows no edge at all, only background.
  port.PaintRect(fRect, *GraphicTools().GetBackgroundInk());
}

void CButtonGraphic::DrawNormalOn(CSystemPort& port) const {
  if (DrawThemed(port, kToolbarChecked)) return;
  PaintSunken(port);
}

// Mixed has no look of its own; a face that overrides DrawNormalOn changes this one as well.
void CButtonGraphic::DrawNormalMixed(CSystemPort& port) const { DrawNormalOn(port); }

void CButtonGraphic::DrawPressedOff(CSystemPort& port) const {
  if (DrawThemed(port, kToolbarPressed)) return;
  PaintSunken(port);
}

// While pressed, on looks the same as off, so the value cannot be seen until the button is
// released.
void CButtonGraphic::DrawPressedOn(CSystemPort& port) const { DrawPressedOff(port); }
void CButtonGraphic::DrawPressedMixed(CSystemPort& port) const { DrawPressedOn(port); }

// The raised counterpart of PaintSunken: highlight on the left and top, dark shadow on the right
// and bottom.
void CButtonGraphic::DrawRolloverOff(CSystemPort& port) const {
  if (DrawThemed(port, kToolbarHot)) return;
  CDrawTools& tools = GraphicTools();
  const CInk* highlight = tools.GetBevelHighlightInk();
  const CInk* dark = tools.GetDarkShadowInk();
  PaintBandBevelFill(port, *tools.GetBackgroundInk(), highlight, highlight, dark, dark, false,
                     *tools.GetFaceInk());
}

// The unthemed bevel is that of PaintSunken, but the fill is the face ink instead of the window
// ink, which is what tells it from DrawNormalOn.
void CButtonGraphic::DrawRolloverOn(CSystemPort& port) const {
  if (DrawThemed(port, kToolbarHotChecked)) return;
  CDrawTools& tools = GraphicTools();
  const CInk* black = tools.GetBlackColorInk();
  const CInk* shadow = tools.GetShadowInk();
  PaintBandBevelFill(port, *tools.GetBackgroundInk(), black, black, shadow, shadow, true,
                     *tools.GetFaceInk());
}

void CButtonGraphic::DrawRolloverMixed(CSystemPort& port) const { DrawRolloverOn(port); }

// Unthemed this equals DrawNormalOff; only the themed part shows the difference.
void CButtonGraphic::DrawInactiveOff(CSystemPort& port) const {
  if (DrawThemed(port, kToolbarDisabled)) return;
  port.PaintRect(fRect, *GraphicTools().GetBackgroundInk());
}

// On a themed window on and off share the disabled part, so the value is not visible there.
// Unthemed, the inner shadow band marks the button as on.
void CButtonGraphic::DrawInactiveOn(CSystemPort& port) const {
  if (DrawThemed(port, kToolbarDisabled)) return;
  CDrawTools& tools = GraphicTools();
  PaintBandBandFill(port, *tools.GetBackgroundInk(), *tools.GetShadowInk(), *tools.GetFaceInk());
}

void CButtonGraphic::DrawInactiveMixed(CSystemPort& port) const { DrawInactiveOn(port); }

// A disabled control looks inactive; one in an inactive window looks
// disabled.
void CButtonGraphic::DrawDisabledOff(CSystemPort& port) const { DrawInactiveOff(port); }
void CButtonGraphic::DrawDisabledOn(CSystemPort& port) const { DrawInactiveOn(port); }
void CButtonGraphic::DrawDisabledMixed(CSystemPort& port) const { DrawInactiveMixed(port); }
void CButtonGraphic::DrawDisabledInactiveOff(CSystemPort& port) const { DrawDisabledOff(port); }
void CButtonGraphic::DrawDisabledInactiveOn(CSystemPort& port) const { DrawDisabledOn(port); }
// The longest chain: this calls DrawDisabledMixed, then DrawInactiveMixed, then DrawInactiveOn,
// and an override at any step redirects the rest.
void CButtonGraphic::DrawDisabledInactiveMixed(CSystemPort& port) const { DrawDisabledMixed(port); }

}  // namespace Ormund
