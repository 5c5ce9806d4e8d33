// Text operations of the port: font metrics, measuring, truncating with an
// ellipsis, and drawing a line at a point, clipped to a rectangle, or
// wrapped in a box. Texts are UTF-8 framework strings; the drawing layer
// takes UTF-16.
#include <string>

#include "ormund/core/CStringTable.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "platform/ui/fonts.h"
#include "platform/ui/text.h"

namespace Ormund {

namespace {

// The prefix formats of the flags for DrawText.
uint32_t PrefixFormat(uint32_t flags) {
  // Without kTextPrefixes an ampersand is drawn as it stands, and kTextHidePrefixes alone changes
  // nothing because this test comes first. The 0 below keeps DrawText's default, which underlines
  // the character after the ampersand.
  if (!(flags & kTextPrefixes)) return platform::kDtNoPrefix;
  return (flags & kTextHidePrefixes) ? platform::kDtHidePrefix : 0;
}

// Positions are summed in 64 bits and pinned here, so 2147483647 + 10 stays 2147483647 instead of
// wrapping to a negative coordinate.
int32_t ClampText32(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

}  // namespace

// The first matching flag wins: gray, then fill ink, then pen. With none of them the DC keeps its
// colour. Callers run this after SetFont so that the flag's colour is set last.
void CSystemPort::ApplyTextColorFlags(platform::DcHandle dc, uint32_t flags) {
  if (flags & kTextGray) {
    const CColor gray = *CDrawTools::Instance(true)->GetGrayTextColor();
    (void)platform::SetTextColor(dc, gray.ToGdi());
  } else if (flags & kTextFillInkColor) {
    (void)platform::SetTextColor(dc, fFillInk.GetForeGdiColor());
  } else if (flags & kTextPenColor) {
    (void)platform::SetTextColor(dc, fPen.GetForeGdiColor());
  }
}

// Sets the font on the port and does not put the earlier one back. A failed read zeroes the
// result, so no values from an earlier Fill survive.
void CSystemPort::GetFontMetrics(const CFontSpec& font, CFontMetrics& out) {
  SetFont(font);
  platform::TextMetric tm;
  if (!platform::GetTextMetrics(GetDC(), tm)) {
    out.Clear();
    return;
  }
  out.fAscent = tm.ascent;
  out.fDescent = tm.descent;
  out.fExternalLeading = tm.externalLeading;
  out.fMaxCharWidth = tm.maxCharWidth;
}

// Passes a temporary made from fFont, so SetFont is not handed a reference to the port's own
// member. The other overloads without a font do the same.
void CSystemPort::GetFontMetrics(CFontMetrics& out) { GetFontMetrics(CFontSpec(fFont), out); }

int32_t CSystemPort::MeasureText(const CString& text, const CFontSpec& font, uint32_t flags) {
  SetFont(font);
  const platform::DcHandle dc = GetDC();
  const std::u16string units = text.ToWideString();
  // Prefix ampersands take no width when drawn, so DrawText has to do the measuring: "&File" comes
  // out as wide as "File". The extent call below would count the ampersand.
  if (flags & kTextPrefixes) {
    platform::Rect rect;
    (void)platform::DrawText(dc, units, &rect,
                             platform::kDtCalcRect | platform::kDtSingleLine | PrefixFormat(flags));
    return int32_t(rect.Width());
  }
  platform::Size size;
  // A failed measurement returns 0, which TruncateText takes as text that fits.
  if (!platform::GetTextExtentPoint32(dc, units, &size)) return 0;
  return size.cx;
}

int32_t CSystemPort::MeasureText(const CString& text, uint32_t flags) {
  return MeasureText(text, CFontSpec(fFont), flags);
}

CPoint CSystemPort::MeasureTextBox(const CString& text, const CFontSpec& font, int32_t width,
                                   uint32_t flags) {
  SetFont(font);
  platform::Rect rect;
  uint32_t format = platform::kDtCalcRect | PrefixFormat(flags);
  if (flags & kTextWordBreak) {
    // The width matters only when wrapping: DrawText breaks lines at it and extends the rectangle
    // downwards. Without kTextWordBreak the text is measured as one line and the width is ignored.
    rect.right = width;
    format |= platform::kDtWordBreak;
  } else {
    format |= platform::kDtSingleLine;
  }
  (void)platform::DrawText(GetDC(), text.ToWideString(), &rect, format);
  return CPoint(int32_t(rect.Width()), int32_t(rect.Height()));
}

void CSystemPort::TruncateText(CString& text, const CFontSpec& font, int32_t width, int32_t mode,
                               uint32_t flags) {
  // Keeps two units of the width free but never goes below 1: a width of 100 gives 98, a width of
  // 2 gives 1.
  const int32_t limit = width - 2 > 1 ? width - 2 : 1;
  if (mode == kTruncateNone) return;
  if (MeasureText(text, font, flags) <= limit) return;

  CString ellipsis("$$$/Ormund/Ellipsis=...");
  LocalizeKeyString(ellipsis);
  const int32_t n = text.GetCharacterCount();
  // Stays empty until a candidate fits, so a width too small for one character plus the ellipsis
  // empties the text rather than leaving a lone ellipsis.
  CString best;
  int32_t kept = 0;
  // Grows to the largest power of two below the character count. With 10 characters of which 5
  // fit, step starts at 8 and the search tries 8 (too wide), 4 (fits), 6 (too wide) and 5 (fits).
  int32_t step = 1;
  if (n > 2)
    while (step * 2 < n) step *= 2;
  // A binary search for the most characters whose candidate still fits.
  for (; step > 0; step /= 2) {
    const int32_t k = kept + step;
    // Keeping all n characters is never tried, as the full text was already found too wide.
    if (k >= n) continue;
    CString candidate;
    if (mode == kTruncateStart) {
      candidate = ellipsis + text.Mid(n - k, k);
    } else if (mode == kTruncateEnd) {
      candidate = text.Mid(0, k) + ellipsis;
    } else {
      // An odd count gives the extra character to the head: k = 5 keeps 3 in front and 2 behind.
      // Modes other than start and end land here too.
      const int32_t head = (k + 1) / 2;
      candidate = text.Mid(0, head) + ellipsis + text.Mid(n - k / 2, k / 2);
    }
    if (MeasureText(candidate, font, flags) <= limit) {
      kept = k;
      best = candidate;
    }
  }
  text = best;
}

void CSystemPort::TruncateText(CString& text, int32_t width, int32_t mode, uint32_t flags) {
  TruncateText(text, CFontSpec(fFont), width, mode, flags);
}

void CSystemPort::DrawString(const CString& text, const CPoint& point, const CFontSpec& font,
                             int32_t horizontal, int32_t placement, uint32_t flags) {
  const platform::DcHandle dc = PrepareDC();
  SetFont(font);
  ApplyTextColorFlags(dc, flags);

  platform::TextMetric tm;
  (void)platform::GetTextMetrics(dc, tm);
  const int64_t a = tm.ascent, d = tm.descent, e = tm.externalLeading;
  int64_t y = point.y;
  // Turns the point's y into a baseline. With ascent 12, descent 4, leading 2 and y = 100, the
  // cases from line top to line bottom give 114, 112, 104, 96 and 94.
  switch (placement) {
    case kPlaceLineTop:
      y += a + e;
      break;
    case kPlaceCellTop:
      y += a;
      break;
    case kPlaceCellMiddle:
      // In that example the cell runs from 92 to 108, centred on 100. The + 1 rounds up, so a cell
      // of odd height sits half a unit low.
      y += (a + d + 1) / 2 - d;
      break;
    case kPlaceCellBottom:
      y -= d;
      break;
    case kPlaceLineBottom:
      y -= d + e;
      break;
    default:
      break;  // on the baseline
  }
  const int32_t x = point.x;
  const std::u16string units = text.ToWideString();

  // TextOut knows no prefixes, so this branch uses DrawText, which wants a rectangle instead of a
  // baseline. The text is measured first and the rectangle built to its exact size.
  if (flags & kTextPrefixes) {
    uint32_t format = platform::kDtSingleLine;
    if (flags & kTextHidePrefixes) format |= platform::kDtHidePrefix;
    platform::Rect size;
    (void)platform::DrawText(dc, units, &size, format | platform::kDtCalcRect);
    const int64_t w = size.Width(), h = size.Height();
    platform::Rect rect;
    // The cell's top lies one ascent above the baseline, which puts the text at the same height as
    // the TextOut branch would.
    rect.top = ClampText32(y - a);
    rect.bottom = ClampText32(y + h - a);
    if (horizontal == kAlignCenter) {
      format |= platform::kDtCenter;
      rect.left = ClampText32(x - w / 2);
      // Adding the full width to left keeps an odd width whole: x = 100 and w = 5 give 98 to 103.
      rect.right = ClampText32(int64_t(rect.left) + w);
    } else if (horizontal == kAlignFar) {
      format |= platform::kDtRight;
      rect.right = x;
      rect.left = ClampText32(x - w);
    } else {
      rect.left = x;
      rect.right = ClampText32(x + w);
    }
    (void)platform::DrawText(dc, units, &rect, format);
    return;
  }
  const uint32_t align = platform::kTaBaseline | (horizontal == kAlignCenter ? platform::kTaCenter
                                                  : horizontal == kAlignFar  ? platform::kTaRight
                                                                             : platform::kTaLeft);
  // The alignment belongs to the DC and outlasts this call, so the previous value is kept and set
  // again after the text is out.
  const uint32_t previous = platform::SetTextAlign(dc, align);
  (void)platform::TextOut(dc, x, ClampText32(y), units);
  (void)platform::SetTextAlign(dc, previous);
}

void CSystemPort::DrawString(const CString& text, const CPoint& point, int32_t horizontal,
                             int32_t placement, uint32_t flags) {
  DrawString(text, point, CFontSpec(fFont), horizontal, placement, flags);
}

void CSystemPort::DrawTextClipped(const CString& text, const CRect& rect, const CFontSpec& font,
                                  int32_t horizontal, int32_t vertical, uint32_t flags) {
  // Returns before the port's state is touched.
  if (!rect.HasArea()) return;
  CPortStateSaver saver(*this);
  CRegion clip(saver.GetClip());
  // Intersecting with the clip the saver holds can only narrow it, so the text stays inside that
  // clip as well as inside rect.
  clip.Intersect(CRegion(rect));
  SetClip(clip);

  CPoint anchor;
  // The 64-bit sum keeps two large coordinates from overflowing before the division.
  anchor.x = horizontal == kAlignCenter ? int32_t((int64_t(rect.left) + rect.right) / 2)
             : horizontal == kAlignFar  ? rect.right
                                        : rect.left;
  int32_t placement = kPlaceLineTop;
  // The vertical argument uses the same constants as the horizontal one; other values mean the
  // top. The line placements at top and bottom leave the external leading between the text and the
  // edge.
  if (vertical == kAlignCenter) {
    anchor.y = int32_t((int64_t(rect.top) + rect.bottom) / 2);
    placement = kPlaceCellMiddle;
  } else if (vertical == kAlignFar) {
    anchor.y = rect.bottom;
    placement = kPlaceLineBottom;
  } else {
    anchor.y = rect.top;
  }
  DrawString(text, anchor, font, horizontal, placement, flags);
}

void CSystemPort::DrawTextClipped(const CString& text, const CRect& rect, int32_t horizontal,
                                  int32_t vertical, uint32_t flags) {
  DrawTextClipped(text, rect, CFontSpec(fFont), horizontal, vertical, flags);
}

void CSystemPort::DrawTextBox(const CString& text, const CRect& rect, const CFontSpec& font,
                              const CInk& back, int32_t alignment, uint32_t flags) {
  const platform::DcHandle dc = PrepareDC();
  SetBackInk(back);
  SetFont(font);
  ApplyTextColorFlags(dc, flags);
  // Wrapping is unconditional here, whatever kTextWordBreak says. Lines start at the top of the
  // box, and DrawText clips what does not fit.
  uint32_t format = platform::kDtWordBreak | PrefixFormat(flags);
  if (alignment == kAlignCenter)
    format |= platform::kDtCenter;
  else if (alignment == kAlignFar)
    format |= platform::kDtRight;
  platform::Rect box{rect.left, rect.top, rect.right, rect.bottom};
  (void)platform::DrawText(dc, text.ToWideString(), &box, format);
}

void CSystemPort::DrawTextBox(const CString& text, const CRect& rect, const CFontSpec& font,
                              int32_t alignment, uint32_t flags) {
  DrawTextBox(text, rect, font, CInk(fBackInk), alignment, flags);
}

void CSystemPort::DrawTextBox(const CString& text, const CRect& rect, int32_t alignment,
                              uint32_t flags) {
  DrawTextBox(text, rect, CFontSpec(fFont), CInk(fBackInk), alignment, flags);
}

}  // namespace Ormund
