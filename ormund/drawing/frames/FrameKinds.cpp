/*
 * Maps a frame kind to its insets through two tables and to its look through DrawFrame, which
 * drops unknown and empty kinds, tries a themed part for group frames and dividers, and paints the
 * rest from the theme service's inks. Insets and looks are written down separately, so the
 * thickness a kind paints and its table row must be changed together. Nothing is kept between
 * calls: the inks are fetched for each draw and passed down to the painting helpers.
 */
#include "ormund/drawing/frames/FrameKinds.h"

#include "ormund/drawing/graphics/CGraphic.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/visual/CThemeData.h"

namespace Ormund {

namespace {

// Indexed directly by kind, 0 to 13, so the rows must stay in the order of the constants. A kind
// added after the placard needs a row here and a new upper bound in GetFrameInsets and DrawFrame.
constexpr CRect kFrameInsets[] = {
    {0, 0, 0, 0},  // empty
    {2, 2, 2, 2},  // primary group
    {2, 2, 2, 2},  // secondary group
    {1, 1, 1, 1},  // solid dark
    {1, 1, 1, 1},  // solid gray
    {1, 1, 1, 1},  // solid light
    {2, 2, 2, 2},  // active border
    {2, 2, 2, 2},  // dim border
    {1, 1, 1, 1},  // raised
    {1, 1, 1, 1},  // sunken
    {2, 2, 2, 2},  // scroller well
    {2, 2, 2, 2},  // etched
    {2, 2, 2, 2},  // target ring
    {2, 2, 2, 2},  // placard
};

// Indexed by kind less kDividerLeft: left and right is 54 - 50 = 4, the row {2, 0, 2, 0}. Sides
// without a line take no space.
constexpr CRect kDividerInsets[] = {
    {2, 0, 0, 0},  // left
    {0, 2, 0, 0},  // top
    {0, 0, 2, 0},  // right
    {0, 0, 0, 2},  // bottom
    {2, 0, 2, 0},  // left and right
    {0, 2, 0, 2},  // top and bottom
};

constexpr CRect kOnePixel(1, 1, 1, 1);

// Also the bounds check for kDividerInsets; it relies on the divider constants having no gaps.
bool IsDividerKind(int32_t kind) { return kind >= kDividerLeft && kind <= kDividerTopBottom; }

// The frame inks, taken from the theme service for one draw.
struct FrameInks {
  explicit FrameInks(CDrawTools& tools)
      : highlight(tools.GetBevelHighlightInk()),
        shadow(tools.GetShadowInk()),
        darkShadow(tools.GetDarkShadowInk()),
        face(tools.GetFaceInk()),
        black(tools.GetBlackColorInk()),
        background(tools.GetBackgroundInk()) {}

  // Borrowed pointers: the struct frees nothing and is meant to last for one DrawFrame call.
  const CInk* highlight;
  const CInk* shadow;
  const CInk* darkShadow;
  const CInk* face;
  const CInk* black;
  const CInk* background;
};

// A one-pixel ring: the top-left run (left side, top-left corner, top
// side) in one ink, the other five pieces in another.
void PaintRing(CSystemPort& port, const CRect& rect, const CInk* topLeft, const CInk* rest) {
  port.PaintFramePieces(rect, kOnePixel, topLeft, topLeft, topLeft, rest, rest, rest, rest, rest);
}

// Two rings: sunken outside, raised inside. Unthemed group frames and the
// etched frame share it.
void PaintEtched(CSystemPort& port, const CRect& rect, const FrameInks& inks) {
  // The second ring swaps the two inks, which turns sunken into raised. On (0, 0, 10, 10) the
  // inner ring runs along (1, 1, 9, 9), so both together fill the two-pixel insets.
  PaintRing(port, rect, inks.shadow, inks.highlight);
  CRect inner = rect;
  inner.InsetByMargins(kOnePixel);
  PaintRing(port, inner, inks.highlight, inks.shadow);
}

void PaintTargetRing(CSystemPort& port, const CRect& rect, CDrawTools& tools,
                     const FrameInks& inks) {
  // The ring ink is the shadow colour at three quarters of each channel, so a channel of 128
  // becomes 96: a darker tone that follows the theme.
  const CColor shadow = *tools.GetShadowColor();
  const CInk ring(CColor::ConstructFromRGB(shadow.GetRed() * 3 / 4, shadow.GetGreen() * 3 / 4,
                                           shadow.GetBlue() * 3 / 4),
                  0);
  // The inks alternate from piece to piece, starting with shadow on the left side and face in the
  // top-left corner. The inner ring alternates too, with the darker ink on the left side and
  // shadow in the corner.
  port.PaintFramePieces(rect, kOnePixel, inks.shadow, inks.face, inks.shadow, inks.face,
                        inks.shadow, inks.face, inks.shadow, inks.face);
  CRect inner = rect;
  inner.InsetByMargins(kOnePixel);
  port.PaintFramePieces(inner, kOnePixel, &ring, inks.shadow, &ring, inks.shadow, &ring,
                        inks.shadow, &ring, inks.shadow);
}

// The divider lines a kind draws.
struct DividerLines {
  bool left = false;
  bool top = false;
  bool right = false;
  bool bottom = false;
};

// A combined kind sets two flags, but vertical and horizontal lines never occur together.
// PaintThemedDividers depends on that when it picks one colour for all lines.
DividerLines LinesOf(int32_t kind) {
  DividerLines lines;
  lines.left = kind == kDividerLeft || kind == kDividerLeftRight;
  lines.top = kind == kDividerTop || kind == kDividerTopBottom;
  lines.right = kind == kDividerRight || kind == kDividerLeftRight;
  lines.bottom = kind == kDividerBottom || kind == kDividerTopBottom;
  return lines;
}

// Each line is two one-pixel lines: the theme's separator colour on the
// outside, the background ink inside it. Vertical lines take the colour of
// the separator part, horizontal ones that of the vertical-bar separator.
void PaintThemedDividers(CSystemPort& port, const CRect& r, const DividerLines& lines,
                         const CThemeData& theme, const FrameInks& inks) {
  const bool vertical = lines.left || lines.right;
  const int32_t part = vertical ? kThemePartSeparator : kThemePartSeparatorVertical;
  const CInk color(theme.GetColor(part, kThemeStateNormal, kThemePropertyFillColorHint), 0);
  const CInk& background = *inks.background;
  // For a left and right divider on (0, 0, 100, 40) the background lines cover x 1 to 2 and 98 to
  // 99, and the coloured ones below cover 0 to 1 and 99 to 100.
  if (lines.left) port.PaintRect(CRect(r.left + 1, r.top, r.left + 2, r.bottom), background);
  if (lines.right) port.PaintRect(CRect(r.right - 2, r.top, r.right - 1, r.bottom), background);
  if (lines.top) port.PaintRect(CRect(r.left, r.top + 1, r.right, r.top + 2), background);
  if (lines.bottom) port.PaintRect(CRect(r.left, r.bottom - 2, r.right, r.bottom - 1), background);
  if (lines.left) port.PaintRect(CRect(r.left, r.top, r.left + 1, r.bottom), color);
  if (lines.right) port.PaintRect(CRect(r.right - 1, r.top, r.right, r.bottom), color);
  if (lines.top) port.PaintRect(CRect(r.left, r.top, r.right, r.top + 1), color);
  if (lines.bottom) port.PaintRect(CRect(r.left, r.bottom - 1, r.right, r.bottom), color);
}

// Each line is a two-pixel sunken band.
void PaintDividers(CSystemPort& port, const CRect& r, const DividerLines& lines,
                   const FrameInks& inks) {
  // One pixel from each side uses up a two-pixel band completely, so no middle is left to fill: a
  // vertical line is a shadow column beside a highlight column.
  auto band = [&](const CRect& b) {
    port.PaintBevel(b, kOnePixel, inks.shadow, inks.shadow, inks.highlight, inks.highlight, false);
  };
  if (lines.left) band(CRect(r.left, r.top, r.left + 2, r.bottom));
  if (lines.top) band(CRect(r.left, r.top, r.right, r.top + 2));
  if (lines.right) band(CRect(r.right - 2, r.top, r.right, r.bottom));
  if (lines.bottom) band(CRect(r.left, r.bottom - 2, r.right, r.bottom));
}

}  // namespace

// Both range tests come before the table reads, so a kind in the gap, such as 20, or a negative
// one gets zero insets instead of reading outside a table.
CRect GetFrameInsets(int32_t kind) {
  if (kind >= kFrameEmpty && kind <= kFramePlacard) return kFrameInsets[kind];
  if (IsDividerKind(kind)) return kDividerInsets[kind - kDividerLeft];
  return CRect();
}

int32_t GetFrameLeftInset(int32_t kind) { return GetFrameInsets(kind).left; }
int32_t GetFrameTopInset(int32_t kind) { return GetFrameInsets(kind).top; }
int32_t GetFrameRightInset(int32_t kind) { return GetFrameInsets(kind).right; }
int32_t GetFrameBottomInset(int32_t kind) { return GetFrameInsets(kind).bottom; }

void OutsetRectByFrame(CRect& rect, int32_t kind) {
  const CRect insets = GetFrameInsets(kind);
  // The edges are added as signed offsets, so left and top are negated to move outwards. A top
  // divider turns (10, 10, 50, 30) into (10, 8, 50, 30).
  rect.AddEdges(CRect(-insets.left, -insets.top, insets.right, insets.bottom));
}

void InsetRectByFrame(CRect& rect, int32_t kind) { rect.InsetByMargins(GetFrameInsets(kind)); }

CRect FrameOuterRect(const CRect& rect, int32_t kind) {
  CRect outer = rect;
  OutsetRectByFrame(outer, kind);
  return outer;
}

CRect FrameInnerRect(const CRect& rect, int32_t kind) {
  CRect inner = rect;
  InsetRectByFrame(inner, kind);
  return inner;
}

// DrawFrame treats these five alike, and each has two-pixel insets, which the two rings of the
// unthemed look need.
bool IsGroupFrameKind(int32_t kind) {
  return kind == kFramePrimaryGroup || kind == kFrameSecondaryGroup || kind == kFrameActiveBorder ||
         kind == kFrameDimBorder || kind == kFramePlacard;
}

bool GetFrameKindBackgroundInk(int32_t, CInk&) { return false; }

void DrawFrame(CSystemPort& port, const CRect& rect, int32_t kind) {
  const bool known = (kind >= kFrameEmpty && kind <= kFramePlacard) || IsDividerKind(kind);
  // Leaves before the theme service is asked for, so a kind that draws nothing costs nothing more.
  if (!known || kind == kFrameEmpty) return;
  CDrawTools& tools = *CDrawTools::Instance(true);
  // Gathered before the themed branches because themed dividers also need the background ink.
  const FrameInks inks(tools);

  if (IsGroupFrameKind(kind)) {
    // The handle closes the theme when it goes, drawn or not.
    CThemeData theme;
    if (CGraphic::OpenTheme(port, kThemeClassButton, theme)) {
      // The state is fixed at normal, so active and dim borders look the same on a themed window.
      CGraphic::DrawThemePart(port, theme, kThemePartGroupBox, kThemeStateNormal, rect);
      return;
    }
    PaintEtched(port, rect, inks);
    return;
  }
  if (IsDividerKind(kind)) {
    const DividerLines lines = LinesOf(kind);
    CThemeData theme;
    if (CGraphic::OpenTheme(port, kThemeClassToolbar, theme)) {
      PaintThemedDividers(port, rect, lines, theme, inks);
      return;
    }
    PaintDividers(port, rect, lines, inks);
    return;
  }
  switch (kind) {
    case kFrameSolidDark:
      port.PaintFrameBand(rect, kOnePixel, *inks.black);
      break;
    case kFrameSolidGray:
      port.PaintFrameBand(rect, kOnePixel, *inks.shadow);
      break;
    case kFrameSolidLight:
      port.PaintFrameBand(rect, kOnePixel, *inks.highlight);
      break;
    case kFrameOut3D:
      // Not a PaintRing: the fourth and the last piece take the highlight too, leaving only three
      // pieces in shadow.
      port.PaintFramePieces(rect, kOnePixel, inks.highlight, inks.highlight, inks.highlight,
                            inks.highlight, inks.shadow, inks.shadow, inks.shadow, inks.highlight);
      break;
    case kFrameIn3D:
      PaintRing(port, rect, inks.shadow, inks.highlight);
      break;
    case kFrameScrollerWell: {
      PaintRing(port, rect, inks.shadow, inks.highlight);
      CRect inner = rect;
      inner.InsetByMargins(kOnePixel);
      // The inner ring goes darker at the top left and fades into the background on the other
      // pieces, which deepens the sunken look of the outer ring.
      PaintRing(port, inner, inks.darkShadow, inks.background);
      break;
    }
    case kFrameEtched:
      // Never themed: the group frames' own look.
      PaintEtched(port, rect, inks);
      break;
    case kFrameTargetRing:
      PaintTargetRing(port, rect, tools, inks);
      break;
    // No known kind arrives here: empty, group and divider kinds have already returned, and each
    // other kind has a case.
    default:
      break;
  }
}

}  // namespace Ormund
