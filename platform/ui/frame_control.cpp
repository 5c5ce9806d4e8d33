/*
 * Draws the small framed parts of controls as filled rectangles: edges, arrows, ticks, discs and
 * the size grip all end in Fill, which paints with a system colour brush. DrawFrameControl refuses
 * a null or empty rectangle and hands the rest to one function per kind. That function takes the
 * part from the low bits of state and the look (pushed, flat, inactive) from the higher ones. An
 * unknown part returns false before anything is drawn.
 */
#include "platform/ui/frame_control.h"

#include <algorithm>

#include "platform/ui/blit.h"
#include "platform/ui/system_metrics.h"

namespace platform {
namespace {

// Right and bottom are exclusive. An empty or crossed rectangle paints nothing, so callers need
// not check the small shapes they compute.
void Fill(DcHandle dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t color) {
  if (r > l && b > t) FillRect(dc, Rect{l, t, r, b}, GetSysColorBrush(color));
}

// The bottom and right lines come last and so own the shared corners: on a 10 by 10 rectangle at
// the origin, pixels (9, 0) and (0, 9) both take bottomRight.
void Edge(DcHandle dc, const Rect& r, int32_t topLeft, int32_t bottomRight) {
  Fill(dc, r.left, r.top, r.right, r.top + 1, topLeft);
  Fill(dc, r.left, r.top, r.left + 1, r.bottom, topLeft);
  Fill(dc, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
  Fill(dc, r.right - 1, r.top, r.right, r.bottom, bottomRight);
}

// A rectangle narrower or lower than 2 * d comes back with those edges crossed.
Rect Inset(const Rect& r, int32_t d) {
  return Rect{r.left + d, r.top + d, r.right - d, r.bottom - d};
}

// A button's face: raised, sunk when pushed, a plain frame when flat.
void Face(DcHandle dc, const Rect& r, uint32_t state, int32_t fill) {
  // Transparent leaves out the background alone; the edges below are still drawn.
  if (!(state & kDfcsTransparent)) Fill(dc, r.left, r.top, r.right, r.bottom, fill);
  // Flat and mono are tested before pushed, so a flat button looks the same whether pushed or not.
  if (state & (kDfcsFlat | kDfcsMono)) {
    Edge(dc, r, kColorBtnShadow, kColorBtnShadow);
  } else if (state & kDfcsPushed) {
    Edge(dc, r, kColorBtnShadow, kColorBtnHighlight);
    Edge(dc, Inset(r, 1), kColor3dDkShadow, kColor3dLight);
  } else {
    Edge(dc, r, kColorBtnHighlight, kColor3dDkShadow);
    Edge(dc, Inset(r, 1), kColor3dLight, kColorBtnShadow);
  }
}

int32_t MarkColor(uint32_t state) {
  return (state & kDfcsInactive) ? kColorGrayText : kColorBtnText;
}

// A solid triangle pointing one way, centred in r.
void Arrow(DcHandle dc, const Rect& r, uint32_t direction, int32_t color) {
  // A third of the shorter side, but at least 2. A 16 by 16 rectangle gives size 5: five rows or
  // columns, 1 to 9 pixels long.
  const int32_t size = std::max<int32_t>(2, std::min<int32_t>(r.Width(), r.Height()) / 3);
  const int32_t cx = r.left + int32_t(r.Width()) / 2, cy = r.top + int32_t(r.Height()) / 2;
  for (int32_t i = 0; i < size; ++i) {
    // With size 5, half runs 4, 3, 2, 1, 0, so the down and right arrows narrow towards their tip.
    // Up and left start at the tip and widen with i instead.
    const int32_t half = size - 1 - i;  // row i from the tip's far side
    switch (direction) {
      case kDfcsScrollUp:
        Fill(dc, cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1, color);
        break;
      case kDfcsScrollDown:
        Fill(dc, cx - half, cy - size / 2 + i, cx + half + 1, cy - size / 2 + i + 1, color);
        break;
      case kDfcsScrollLeft:
        Fill(dc, cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1, color);
        break;
      default:  // right
        Fill(dc, cx - size / 2 + i, cy - half, cx - size / 2 + i + 1, cy + half + 1, color);
        break;
    }
  }
}

// A tick of two strokes, three pixels thick, centred in r.
void Tick(DcHandle dc, const Rect& r, int32_t color) {
  const int32_t cx = r.left + int32_t(r.Width()) / 2, cy = r.top + int32_t(r.Height()) / 2;
  // The short stroke goes down over columns cx - 3 to cx - 1, and the long one goes up from cx to
  // cx + 3. The mark is 7 pixels wide whatever the size of r.
  for (int32_t i = 0; i < 3; ++i) Fill(dc, cx - 3 + i, cy - 1 + i, cx - 2 + i, cy + 2 + i, color);
  for (int32_t i = 0; i < 4; ++i) Fill(dc, cx + i, cy + 1 - i, cx + 1 + i, cy + 4 - i, color);
}

// A disc of radius rad centred at (cx, cy).
void Disc(DcHandle dc, int32_t cx, int32_t cy, int32_t rad, int32_t color) {
  for (int32_t dy = -rad; dy <= rad; ++dy) {
    // Finds the widest dx still inside the circle for this row. With rad 3 the rows are 1, 5, 5,
    // 7, 5, 5 and 1 pixels wide; rad 0 still paints one pixel.
    int32_t dx = 0;
    while ((dx + 1) * (dx + 1) + dy * dy <= rad * rad) ++dx;
    Fill(dc, cx - dx, cy + dy, cx + dx + 1, cy + dy + 1, color);
  }
}

bool Button(DcHandle dc, Rect* rect, uint32_t state) {
  const Rect r = *rect;
  // Five bits select the part here, not four as in the other kinds, because the push button's
  // value is 0x10.
  switch (state & 0x1F) {
    case kDfcsButtonPush:
      Face(dc, r, state, kColorBtnFace);
      // Two pixels is the depth of the two edge rings that Face draws on a raised or pushed
      // button.
      if (state & kDfcsAdjustRect) *rect = Inset(r, 2);
      return true;
    case kDfcsButtonCheck:
    case kDfcsButton3State: {
      // The third state needs the checked bit too; without it the part draws as a plain empty
      // check box.
      const bool third = (state & 0x1F) == kDfcsButton3State && (state & kDfcsChecked);
      // The box is at most 13 pixels, at the left and centred vertically: in a 40 by 20 rectangle
      // at the origin it covers (0, 3) to (13, 16).
      const int32_t side = std::min<int32_t>(13, std::min<int32_t>(r.Width(), r.Height()));
      const Rect box{r.left, r.top + (int32_t(r.Height()) - side) / 2, r.left + side,
                     r.top + (int32_t(r.Height()) - side) / 2 + side};
      const int32_t fill =
          (third || (state & (kDfcsPushed | kDfcsInactive))) ? kColorBtnFace : kColorWindow;
      Fill(dc, box.left, box.top, box.right, box.bottom, fill);
      Edge(dc, box, kColorBtnShadow, kColorBtnHighlight);
      if (!(state & (kDfcsFlat | kDfcsMono)))
        Edge(dc, Inset(box, 1), kColor3dDkShadow, kColor3dLight);
      if (state & kDfcsChecked) Tick(dc, box, third ? kColorBtnShadow : MarkColor(state));
      return true;
    }
    case kDfcsButtonRadio: {
      // The radius is 6 once the shorter side reaches 12, and does not go below 2.
      const int32_t rad =
          std::max<int32_t>(2, std::min<int32_t>(12, std::min<int32_t>(r.Width(), r.Height())) / 2);
      const int32_t cx = r.left + rad, cy = r.top + int32_t(r.Height()) / 2;
      // The second disc is one pixel smaller in radius, which leaves the first showing as a ring.
      Disc(dc, cx, cy, rad, kColorBtnShadow);
      Disc(dc, cx, cy, rad - 1,
           (state & (kDfcsPushed | kDfcsInactive)) ? kColorBtnFace : kColorWindow);
      if (state & kDfcsChecked) Disc(dc, cx, cy, std::max(1, rad / 3), MarkColor(state));
      return true;
    }
    default:
      return false;
  }
}

bool Caption(DcHandle dc, const Rect& r, uint32_t state) {
  const uint32_t part = state & 0xF;
  if (part > kDfcsCaptionRestore) return false;
  Face(dc, r, state, kColorBtnFace);
  const int32_t color = MarkColor(state);
  const int32_t shift = (state & kDfcsPushed) ? 1 : 0;
  // The mark's area is inset by a quarter of the height, at least 3: a button 18 high insets by 4.
  // The shift moves the mark with the pushed face.
  const Rect in = Offset(Inset(r, std::max<int32_t>(3, int32_t(r.Height()) / 4)), shift, shift);
  switch (part) {
    case kDfcsCaptionClose: {
      const int32_t n = std::min<int32_t>(in.Width(), in.Height());
      // One row per step, two pixels from each diagonal: with n 10, row 0 fills columns 0 to 1 and
      // 8 to 9.
      for (int32_t i = 0; i < n; ++i) {
        Fill(dc, in.left + i, in.top + i, in.left + i + 2, in.top + i + 1, color);
        Fill(dc, in.left + n - 2 - i, in.top + i, in.left + n - i, in.top + i + 1, color);
      }
      break;
    }
    case kDfcsCaptionMin:
      Fill(dc, in.left, in.bottom - 2, in.right - 2, in.bottom, color);
      break;
    case kDfcsCaptionMax:
      Edge(dc, in, color, color);
      // A second line under the top edge thickens it into a title bar.
      Fill(dc, in.left, in.top + 1, in.right, in.top + 2, color);
      break;
    default: {  // restore: two windows, one behind the other
      const int32_t d = std::max<int32_t>(2, int32_t(in.Width()) / 3);
      Edge(dc, Rect{in.left + d, in.top, in.right, in.bottom - d}, color, color);
      const Rect front{in.left, in.top + d, in.right - d, in.bottom};
      // Painting the front window's inside covers the part of the back one it overlaps, so the
      // back window has to be drawn first.
      Fill(dc, front.left, front.top, front.right, front.bottom, kColorBtnFace);
      Edge(dc, front, color, color);
      Fill(dc, front.left, front.top + 1, front.right, front.top + 2, color);
      break;
    }
  }
  return true;
}

// Menu marks get no face or background; they go straight over what the DC already shows.
bool Menu(DcHandle dc, const Rect& r, uint32_t state) {
  const int32_t color = (state & kDfcsInactive) ? kColorGrayText : kColorMenuText;
  switch (state & 0xF) {
    case kDfcsMenuArrow:
      Arrow(dc, r, kDfcsScrollRight, color);
      return true;
    case kDfcsMenuCheck:
      Tick(dc, r, color);
      return true;
    case kDfcsMenuBullet:
      Disc(dc, r.left + int32_t(r.Width()) / 2, r.top + int32_t(r.Height()) / 2,
           std::max<int32_t>(1, std::min<int32_t>(r.Width(), r.Height()) / 6), color);
      return true;
    default:
      return false;
  }
}

// Three light strokes, each with two dark ones beside it, across the
// bottom right corner.
void SizeGrip(DcHandle dc, const Rect& r, uint32_t state) {
  if (!(state & kDfcsTransparent)) Fill(dc, r.left, r.top, r.right, r.bottom, kColorBtnFace);
  const int32_t n = std::min<int32_t>(r.Width(), r.Height());
  // Draws a diagonal of d + 1 pixels from the right edge to the bottom edge, d steps from the
  // corner. Strokes with d at or past n would leave the rectangle and are dropped.
  auto stroke = [&](int32_t d, int32_t color) {
    if (d >= n) return;
    for (int32_t i = 0; i <= d; ++i) {
      const int32_t x = r.right - 1 - i, y = r.bottom - 1 - (d - i);
      Fill(dc, x, y, x + 1, y + 1, color);
    }
  };
  // Light falls at distances 1, 5 and 9, dark at the two after each; 0, 4 and 8 keep the
  // background. All nine strokes need a shorter side of at least 12.
  for (int32_t k = 0; k < 3; ++k) {
    stroke(4 * k + 1, kColorBtnHighlight);
    stroke(4 * k + 2, kColorBtnShadow);
    stroke(4 * k + 3, kColorBtnShadow);
  }
}

bool Scroll(DcHandle dc, const Rect& r, uint32_t state) {
  const uint32_t part = state & 0xF;
  // The grip is handled first because it has no button face or arrow.
  if (part == kDfcsScrollSizeGrip) {
    SizeGrip(dc, r, state);
    return true;
  }
  // The combo box value lies past the four directions with a gap between, so it needs its own
  // test.
  if (part > kDfcsScrollRight && part != kDfcsScrollComboBox) return false;
  Face(dc, r, state, kColorBtnFace);
  const int32_t shift = (state & kDfcsPushed) ? 1 : 0;
  Arrow(dc, Offset(r, shift, shift), part == kDfcsScrollComboBox ? kDfcsScrollDown : part,
        MarkColor(state));
  return true;
}

}  // namespace

bool DrawFrameControl(DcHandle dc, Rect* rect, uint32_t kind, uint32_t state) {
  if (!rect || rect->IsEmpty()) return false;
  switch (kind) {
    case kDfcButton:
      // Button alone takes the pointer, since it may shrink the caller's rectangle.
      return Button(dc, rect, state);
    case kDfcCaption:
      return Caption(dc, *rect, state);
    case kDfcMenu:
      return Menu(dc, *rect, state);
    case kDfcScroll:
      return Scroll(dc, *rect, state);
    default:
      return false;
  }
}

}  // namespace platform
