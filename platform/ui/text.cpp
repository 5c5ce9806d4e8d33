#include "platform/ui/text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/utf.h"
#include "platform/syserror.h"
#include "platform/ui/fonts.h"
#include "platform/ui/objects.h"
#include "platform/ui/pixels.h"

namespace platform {

using namespace ui_detail;

namespace {

// Code points of UTF-16 text; a lone surrogate becomes U+FFFD.
std::u32string Decode(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const base::UtfDecoded d = base::DecodeUtf16(text.data() + i, text.size() - i);
    if (d.status == base::UtfStatus::kOk) {
      out.push_back(d.codePoint);
      i += d.length;
    } else {
      out.push_back(U'\uFFFD');
      ++i;
    }
  }
  return out;
}

int64_t RunWidth(FontInstance& f, std::u32string_view s) { return f.RunWidth(s); }

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Draws into one DC's target: logical coordinates in, surface pixels out,
// within the DC's clip and an optional further rectangle.
class Painter {
 public:
  Painter(DcObject& dc, DrawTarget& t, FontInstance& font) : dc_(dc), t_(t), font_(font) {
    dx_ = int64_t(t.offset.x) - dc.state.windowOrigin.x;
    dy_ = int64_t(t.offset.y) - dc.state.windowOrigin.y;
    if (t.surface) {
      const ValueConverter convert(*t.surface, dc.state.textColor, dc.state.backColor);
      textPixel_ = ColorRefToPixel(dc.state.textColor);
      textValue_ = convert.FromColor(textPixel_);
      backValue_ = convert.FromColor(ColorRefToPixel(dc.state.backColor));
      deep_ = t.surface->BitsPerPixel() == 32;
    }
  }

  // Further limits drawing to a logical rectangle.
  void LimitTo(const Rect& logical) { t_.clip.IntersectWith(ToSurface(logical)); }

  // One line: its left edge at x, its baseline at y; underline marks one
  // character (index into s) or none (-1). ink false draws only that mark.
  void Run(int64_t x, int64_t baseline, std::u32string_view s, int64_t width, int64_t mark,
           bool ink) {
    if (!t_.surface || t_.clip.IsEmpty()) return;
    const TextMetric& m = font_.metric;
    if (ink && dc_.state.backMode == BackgroundMode::kOpaque)
      Fill(Rect{Clamp32(x), Clamp32(baseline - m.ascent), Clamp32(x + width),
                Clamp32(baseline + m.descent)},
           backValue_);
    int64_t pen = x;
    uint8_t face = 0;
    uint32_t previous = 0;  // 0: no glyph to kern with
    for (size_t i = 0; i < s.size(); ++i) {
      const FontInstance::Glyph& g = font_.GlyphOf(s[i]);
      pen += font_.PairKerning(face, previous, g);
      face = g.face;
      previous = g.missing ? 0 : g.index;
      if (ink) Glyph(g.bitmap, pen + g.bitmap.left, baseline + g.bitmap.top);
      if (int64_t(i) == mark)
        Line(pen, pen + g.advance, baseline, font_.underlineTop, font_.underlineSize);
      pen += g.advance;
    }
    if (!ink) return;
    if (m.underlined) Line(x, x + width, baseline, font_.underlineTop, font_.underlineSize);
    if (m.struckOut) Line(x, x + width, baseline, font_.strikeTop, font_.strikeSize);
  }

 private:
  Rect ToSurface(const Rect& r) const { return Offset(r, dx_, dy_); }

  void Line(int64_t x0, int64_t x1, int64_t baseline, int32_t top, int32_t size) {
    Fill(Rect{Clamp32(x0), Clamp32(baseline + top), Clamp32(x1), Clamp32(baseline + top + size)},
         textValue_);
  }

  void Fill(const Rect& logical, uint32_t value) {
    const Rect area = ToSurface(logical);
    if (area.IsEmpty()) return;
    Surface& s = *t_.surface;
    for (const Rect& c : t_.clip.Rects()) {
      const Rect r = Intersect(c, area);
      if (r.IsEmpty()) continue;
      for (int32_t y = r.top; y < r.bottom; ++y)
        if (deep_) {
          uint32_t* row = reinterpret_cast<uint32_t*>(s.Row(y));
          std::fill(row + r.left, row + r.right, value);
        } else {
          for (int32_t x = r.left; x < r.right; ++x) s.Set(x, y, value);
        }
      s.AddDamage(r);
    }
  }

  // Coverage blended towards the text colour; surfaces of tables take the
  // text colour where the glyph covers half a pixel or more.
  void Glyph(const GlyphBitmap& g, int64_t left, int64_t top) {
    if (g.width <= 0 || g.height <= 0) return;
    const Rect area = ToSurface(
        Rect{Clamp32(left), Clamp32(top), Clamp32(left + g.width), Clamp32(top + g.height)});
    const int64_t gx = int64_t(area.left) - (left + dx_);
    const int64_t gy = int64_t(area.top) - (top + dy_);
    Surface& s = *t_.surface;
    for (const Rect& c : t_.clip.Rects()) {
      const Rect r = Intersect(c, area);
      if (r.IsEmpty()) continue;
      for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* cov = g.coverage.data() + size_t(y - area.top + gy) * size_t(g.width) +
                             (r.left - area.left + gx);
        if (deep_) {
          uint8_t* row = s.Row(y) + size_t(r.left) * 4;
          for (int32_t x = r.left; x < r.right; ++x, row += 4) {
            const uint32_t a = *cov++;
            if (a == 0) continue;
            uint32_t p;
            std::memcpy(&p, row, 4);
            p = a == 255 ? textPixel_ : Blend(p, textPixel_, a);
            std::memcpy(row, &p, 4);
          }
        } else {
          for (int32_t x = r.left; x < r.right; ++x)
            if (*cov++ >= 128) s.Set(x, y, textValue_);
        }
      }
      s.AddDamage(r);
    }
  }

  // Red and blue blend side by side in one word, green apart: each lane's
  // sum stays below 2^16, so the rounding matches a channel at a time.
  static uint32_t Blend(uint32_t under, uint32_t over, uint32_t a) {
    const uint32_t b = 255 - a;
    uint32_t rb = (over & 0xFF00FFu) * a + (under & 0xFF00FFu) * b + 0x800080u;
    rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    uint32_t g = ((over >> 8) & 0xFFu) * a + ((under >> 8) & 0xFFu) * b + 128;
    g = (g + (g >> 8)) >> 8;
    return rb | (g << 8);  // alpha 0, as drawing colours leave it
  }

  DcObject& dc_;
  DrawTarget& t_;
  FontInstance& font_;
  int64_t dx_ = 0, dy_ = 0;
  bool deep_ = false;
  uint32_t textPixel_ = 0, textValue_ = 0, backValue_ = 0;
};

}  // namespace

bool GetTextExtentPoint32(DcHandle dc, std::u16string_view text, Size* size) {
  auto* d = Find<DcObject>(dc);
  if (!d) return false;
  FontInstance* f = DcFont(*d);
  if (!f) return false;
  if (!size) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  size->cx = Clamp32(RunWidth(*f, Decode(text)));
  size->cy = f->metric.height;
  return true;
}

bool TextOut(DcHandle dc, int32_t x, int32_t y, std::u16string_view text) {
  DcObject* d;
  DrawTarget t;
  if (!ResolveTarget(dc, d, t)) return false;
  FontInstance* f = DcFont(*d);
  if (!f) return false;
  const std::u32string s = Decode(text);
  const uint32_t align = d->state.textAlign;
  const bool updateCp = align & kTaUpdateCp;
  // The width matters only to place, fill or rule the line, or to move on.
  const bool needWidth = updateCp || (align & kTaRight) ||
                         d->state.backMode == BackgroundMode::kOpaque || f->metric.underlined ||
                         f->metric.struckOut;
  const int64_t width = needWidth ? RunWidth(*f, s) : 0;
  const int64_t ax = updateCp ? d->state.currentPosition.x : x;
  const int64_t ay = updateCp ? d->state.currentPosition.y : y;
  int64_t left = ax;
  if ((align & kTaCenter) == kTaCenter)
    left = ax - width / 2;
  else if (align & kTaRight)
    left = ax - width;
  int64_t baseline = ay + f->metric.ascent;
  if ((align & kTaBaseline) == kTaBaseline)
    baseline = ay;
  else if (align & kTaBottom)
    baseline = ay - f->metric.descent;
  Painter(*d, t, *f).Run(left, baseline, s, width, -1, true);
  if (updateCp) {
    // The current position moves past the text the way it was anchored.
    if ((align & kTaCenter) == kTaCenter) {
    } else if (align & kTaRight) {
      d->state.currentPosition.x = Clamp32(ax - width);
    } else {
      d->state.currentPosition.x = Clamp32(ax + width);
    }
  }
  return true;
}

// ---- DrawText ----

namespace {

struct TextLine {
  std::u32string text;
  int64_t mark = -1;  // the prefixed character
  int64_t width = 0;
};

// Prefixes resolved: "&x" marks x, "&&" is '&', a final '&' is dropped.
TextLine Prefixed(std::u32string_view s, bool prefixes) {
  TextLine line;
  if (!prefixes) {
    line.text = s;
    return line;
  }
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != U'&') {
      line.text.push_back(s[i]);
      continue;
    }
    if (i + 1 >= s.size()) break;
    ++i;
    if (s[i] != U'&') line.mark = int64_t(line.text.size());
    line.text.push_back(s[i]);
  }
  return line;
}

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t'; }

// Greedy word breaking of one paragraph (prefixes already resolved).
void BreakWords(FontInstance& f, const TextLine& para, int64_t limit, std::vector<TextLine>& out) {
  const std::u32string& s = para.text;
  size_t start = 0;
  while (true) {
    // Spaces at the start of a continued line are dropped.
    if (start > 0)
      while (start < s.size() && IsSpace(s[start])) ++start;
    size_t end = start, fit = start;
    int64_t width = 0;
    while (end < s.size()) {
      // One word and the spaces before it.
      size_t next = end;
      while (next < s.size() && IsSpace(s[next])) ++next;
      while (next < s.size() && !IsSpace(s[next])) ++next;
      const int64_t w = width + RunWidth(f, std::u32string_view(s).substr(end, next - end));
      if (w > limit && fit > start) break;
      width = w;
      end = fit = next;
    }
    // Trailing spaces do not count towards the line.
    size_t trimmed = fit;
    while (trimmed > start && IsSpace(s[trimmed - 1])) --trimmed;
    TextLine line;
    line.text = s.substr(start, trimmed - start);
    if (para.mark >= int64_t(start) && para.mark < int64_t(trimmed))
      line.mark = para.mark - int64_t(start);
    line.width = RunWidth(f, line.text);
    out.push_back(std::move(line));
    if (fit >= s.size()) break;
    start = fit;
  }
}

// A line cut to what fits in limit with "..." after it; a mark cut off
// goes with it.
void EndWithEllipsis(FontInstance& f, TextLine& line, int64_t limit) {
  static constexpr std::u32string_view kDots = U"...";
  if (line.width <= limit) return;
  // Widths grow with the characters kept: the most that fit, by halves.
  size_t lo = 0, hi = line.text.size();
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    std::u32string candidate = line.text.substr(0, mid);
    candidate += kDots;
    if (RunWidth(f, candidate) <= limit)
      lo = mid;
    else
      hi = mid - 1;
  }
  size_t kept = lo;
  while (kept > 0 && IsSpace(line.text[kept - 1])) --kept;
  line.text.resize(kept);
  line.text += kDots;
  if (line.mark >= int64_t(kept)) line.mark = -1;
  line.width = RunWidth(f, line.text);
}

}  // namespace

int32_t DrawText(DcHandle dc, std::u16string_view text, Rect* rect, uint32_t format) {
  if (!rect) {
    (void)Find<DcObject>(dc);
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  DcObject* d;
  DrawTarget t;
  if (!ResolveTarget(dc, d, t)) return 0;
  FontInstance* f = DcFont(*d);
  if (!f) return 0;
  const bool single = format & kDtSingleLine;
  const bool prefixes = !(format & kDtNoPrefix);
  const bool showMarks = prefixes && !(format & kDtHidePrefix);
  const int64_t lineHeight =
      int64_t(f->metric.height) + ((format & kDtExternalLeading) ? f->metric.externalLeading : 0);

  // Paragraphs at line ends, then lines by words.
  const std::u32string s = Decode(text);
  std::vector<TextLine> lines;
  const int64_t limit = std::max<int64_t>(0, rect->Width());
  size_t start = 0;
  while (true) {
    size_t end = start;
    if (!single)
      while (end < s.size() && s[end] != U'\r' && s[end] != U'\n') ++end;
    else
      end = s.size();
    TextLine para = Prefixed(std::u32string_view(s).substr(start, end - start), prefixes);
    if (format & kDtWordBreak && !single) {
      BreakWords(*f, para, limit, lines);
    } else {
      para.width = RunWidth(*f, para.text);
      lines.push_back(std::move(para));
    }
    if (end >= s.size()) break;
    start = end + (s[end] == U'\r' && end + 1 < s.size() && s[end + 1] == U'\n' ? 2 : 1);
  }

  if (format & kDtEndEllipsis)
    for (TextLine& l : lines) EndWithEllipsis(*f, l, limit);
  int64_t widest = 0;
  for (const TextLine& l : lines) widest = std::max(widest, l.width);
  const int64_t total = lineHeight * int64_t(lines.size());
  int64_t top = rect->top;
  if (single && (format & kDtVCenter))
    top = rect->top + (rect->Height() - lineHeight) / 2;
  else if (single && (format & kDtBottom))
    top = rect->bottom - lineHeight;
  const int32_t answer = (single && (format & (kDtVCenter | kDtBottom)))
                             ? Clamp32(top + total - rect->top)
                             : Clamp32(total);

  if (format & kDtCalcRect) {
    rect->right = Clamp32(int64_t(rect->left) + widest);
    rect->bottom = Clamp32(int64_t(rect->top) + total);
    return answer;
  }
  Painter painter(*d, t, *f);
  if (!(format & kDtNoClip)) painter.LimitTo(*rect);
  const bool ink = !(format & kDtPrefixOnly);
  for (const TextLine& l : lines) {
    int64_t x = rect->left;
    if (format & kDtCenter)
      x = rect->left + (rect->Width() - l.width) / 2;
    else if (format & kDtRight)
      x = rect->right - l.width;
    painter.Run(x, top + f->metric.ascent, l.text, l.width, showMarks ? l.mark : -1, ink);
    top += lineHeight;
  }
  return answer;
}

}  // namespace platform
