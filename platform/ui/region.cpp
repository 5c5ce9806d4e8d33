#include "platform/ui/region.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace platform {

namespace {

using Spans = std::vector<std::pair<int32_t, int32_t>>;  // [left, right), sorted, apart

// A band of a banded rectangle list: rows [top, bottom) covered by the
// rectangles [first, first + count) of the list. Bands point into the list
// rather than copying their spans: the desk combines regions on every
// paint, and allocations dominated that under the sanitizers.
struct Band {
  int32_t top;
  int32_t bottom;
  size_t first;
  size_t count;
};

void ToBands(const std::vector<Rect>& rects, std::vector<Band>& bands) {
  bands.clear();
  for (size_t i = 0; i < rects.size(); ++i) {
    const Rect& r = rects[i];
    if (bands.empty() || bands.back().top != r.top) bands.push_back({r.top, r.bottom, i, 0});
    ++bands.back().count;
  }
}

// Working storage for the sweeps, kept per thread so that combining (done
// on every paint and clip) allocates only when a region outgrows it.
struct Scratch {
  std::vector<Band> a, b;
  std::vector<int32_t> ys, edges;
  Spans spans;
  std::vector<Rect> out;
  std::vector<Rect> sorted, active;  // FromRects
};

Scratch& TheScratch() {
  thread_local Scratch scratch;
  return scratch;
}

void SortUnique(std::vector<int32_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

bool Apply(CombineMode mode, bool a, bool b) {
  switch (mode) {
    case CombineMode::kAnd:
      return a && b;
    case CombineMode::kOr:
      return a || b;
    case CombineMode::kXor:
      return a != b;
    case CombineMode::kDiff:
      return a && !b;
    case CombineMode::kCopy:
      return a;
  }
  return false;
}

// The spans covered by the combination of two bands' spans (na rectangles
// from a, nb from b), into `out`: a sweep over every edge of both, inside
// tested for each piece between edges. `edges` is scratch.
void CombineSpans(const Rect* a, size_t na, const Rect* b, size_t nb, CombineMode mode,
                  std::vector<int32_t>& edges, Spans& out) {
  edges.clear();
  for (size_t i = 0; i < na; ++i) {
    edges.push_back(a[i].left);
    edges.push_back(a[i].right);
  }
  for (size_t i = 0; i < nb; ++i) {
    edges.push_back(b[i].left);
    edges.push_back(b[i].right);
  }
  SortUnique(edges);
  out.clear();
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k + 1 < edges.size(); ++k) {
    const int32_t x0 = edges[k], x1 = edges[k + 1];
    while (ia < na && a[ia].right <= x0) ++ia;
    while (ib < nb && b[ib].right <= x0) ++ib;
    const bool inA = ia < na && a[ia].left <= x0;
    const bool inB = ib < nb && b[ib].left <= x0;
    if (!Apply(mode, inA, inB)) continue;
    if (!out.empty() && out.back().second == x0)
      out.back().second = x1;
    else
      out.emplace_back(x0, x1);
  }
}

// Appends a band's rectangles, or lowers the previous band's bottom when it
// continues it with the same spans; `lastBand` is where the previous band's
// rectangles start in `out`.
void AppendBand(std::vector<Rect>& out, size_t& lastBand, int32_t top, int32_t bottom,
                const Spans& spans) {
  if (spans.empty() || top >= bottom) return;
  if (lastBand < out.size() && out.back().bottom == top && out.size() - lastBand == spans.size() &&
      std::equal(
          spans.begin(), spans.end(), out.begin() + ptrdiff_t(lastBand),
          [](const auto& s, const Rect& r) { return s.first == r.left && s.second == r.right; })) {
    for (size_t i = lastBand; i < out.size(); ++i) out[i].bottom = bottom;
    return;
  }
  lastBand = out.size();
  for (const auto& s : spans) out.push_back({s.first, top, s.second, bottom});
}

// The combination of two banded lists, band by band over every y edge,
// into `out` (which must be neither input).
void CombineBands(const std::vector<Rect>& ra, const std::vector<Rect>& rb, CombineMode mode,
                  Scratch& s, std::vector<Rect>& out) {
  ToBands(ra, s.a);
  ToBands(rb, s.b);
  const std::vector<Band>& a = s.a;
  const std::vector<Band>& b = s.b;
  std::vector<int32_t>& ys = s.ys;
  ys.clear();
  for (const Band& x : a) ys.insert(ys.end(), {x.top, x.bottom});
  for (const Band& x : b) ys.insert(ys.end(), {x.top, x.bottom});
  SortUnique(ys);
  out.clear();
  size_t lastBand = 0;
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const int32_t y0 = ys[k], y1 = ys[k + 1];
    while (ia < a.size() && a[ia].bottom <= y0) ++ia;
    while (ib < b.size() && b[ib].bottom <= y0) ++ib;
    const bool inA = ia < a.size() && a[ia].top <= y0;
    const bool inB = ib < b.size() && b[ib].top <= y0;
    if (!inA && !inB) continue;
    CombineSpans(inA ? &ra[a[ia].first] : nullptr, inA ? a[ia].count : 0,
                 inB ? &rb[b[ib].first] : nullptr, inB ? b[ib].count : 0, mode, s.edges, s.spans);
    AppendBand(out, lastBand, y0, y1, s.spans);
  }
}

// The bounds of a non-empty banded list: its first band's top, its last
// band's bottom.
Rect BoundsOf(const std::vector<Rect>& rects) {
  Rect box{rects.front().left, rects.front().top, rects.front().right, rects.back().bottom};
  for (const Rect& r : rects) {
    box.left = std::min(box.left, r.left);
    box.right = std::max(box.right, r.right);
  }
  return box;
}

bool Covers(const Rect& outer, const Rect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// What a combination comes to without a sweep, when it can tell: nothing,
// one operand as it is, or one rectangle. Most combinations the windows and
// clips make are of this kind.
enum class Outcome { kEmpty, kA, kB, kRect, kSweep };

Outcome Shortcut(const std::vector<Rect>& a, const std::vector<Rect>& b, CombineMode mode,
                 Rect& rect) {
  if (mode == CombineMode::kCopy) return a.empty() ? Outcome::kEmpty : Outcome::kA;
  if (a.empty()) {
    const bool keepsB = mode == CombineMode::kOr || mode == CombineMode::kXor;
    return keepsB && !b.empty() ? Outcome::kB : Outcome::kEmpty;
  }
  if (b.empty()) return mode == CombineMode::kAnd ? Outcome::kEmpty : Outcome::kA;
  const Rect boxA = BoundsOf(a), boxB = BoundsOf(b);
  const bool apart = Intersect(boxA, boxB).IsEmpty();
  const bool rectA = a.size() == 1, rectB = b.size() == 1;
  switch (mode) {
    case CombineMode::kAnd:
      if (apart) return Outcome::kEmpty;
      if (rectB && Covers(b[0], boxA)) return Outcome::kA;
      if (rectA && Covers(a[0], boxB)) return Outcome::kB;
      if (rectA && rectB) {
        rect = Intersect(a[0], b[0]);
        return Outcome::kRect;
      }
      break;
    case CombineMode::kDiff:
      if (apart) return Outcome::kA;
      if (rectB && Covers(b[0], boxA)) return Outcome::kEmpty;
      break;
    case CombineMode::kOr:
      if (rectB && Covers(b[0], boxA)) return Outcome::kB;
      if (rectA && Covers(a[0], boxB)) return Outcome::kA;
      if (rectA && rectB) {
        const Rect &p = a[0], &q = b[0];
        // Side by side in one band, or stacked in one column, touching or
        // overlapping: one rectangle.
        const bool oneBand =
            p.top == q.top && p.bottom == q.bottom && p.left <= q.right && q.left <= p.right;
        const bool oneColumn =
            p.left == q.left && p.right == q.right && p.top <= q.bottom && q.top <= p.bottom;
        if (oneBand || oneColumn) {
          rect = Union(p, q);
          return Outcome::kRect;
        }
      }
      break;
    case CombineMode::kXor:
      if (rectA && rectB && a[0] == b[0]) return Outcome::kEmpty;
      break;
    case CombineMode::kCopy:
      break;
  }
  return Outcome::kSweep;
}

}  // namespace

Region::Region(const Rect& r) { SetRect(r); }

void Region::SetRect(const Rect& r) {
  rects_.clear();
  if (!r.IsEmpty()) rects_.push_back(r);
}

Region Region::FromRects(const std::vector<Rect>& rects) {
  // One sweep down every y edge, with the rectangles that cover each band
  // merged into spans; a line of pixels makes no region per pixel.
  Scratch& s = TheScratch();
  std::vector<Rect>& sorted = s.sorted;
  sorted.clear();
  s.ys.clear();
  for (const Rect& r : rects)
    if (!r.IsEmpty()) {
      sorted.push_back(r);
      s.ys.insert(s.ys.end(), {r.top, r.bottom});
    }
  std::sort(sorted.begin(), sorted.end(),
            [](const Rect& p, const Rect& q) { return p.top < q.top; });
  SortUnique(s.ys);
  std::vector<Rect>& active = s.active;
  active.clear();
  s.out.clear();
  size_t lastBand = 0, next = 0;
  for (size_t k = 0; k + 1 < s.ys.size(); ++k) {
    const int32_t y0 = s.ys[k], y1 = s.ys[k + 1];
    active.erase(std::remove_if(active.begin(), active.end(),
                                [y0](const Rect& r) { return r.bottom <= y0; }),
                 active.end());
    while (next < sorted.size() && sorted[next].top <= y0) active.push_back(sorted[next++]);
    if (active.empty()) continue;
    Spans& spans = s.spans;
    spans.clear();
    for (const Rect& r : active) spans.emplace_back(r.left, r.right);
    std::sort(spans.begin(), spans.end());
    // Overlapping or touching spans become one.
    size_t n = 0;
    for (size_t i = 1; i < spans.size(); ++i) {
      if (spans[i].first <= spans[n].second)
        spans[n].second = std::max(spans[n].second, spans[i].second);
      else
        spans[++n] = spans[i];
    }
    spans.resize(n + 1);
    AppendBand(s.out, lastBand, y0, y1, spans);
  }
  Region out;
  out.rects_.assign(s.out.begin(), s.out.end());
  return out;
}

Region Region::Combine(const Region& a, const Region& b, CombineMode mode) {
  Region out;
  out.SetCombination(a, b, mode);
  return out;
}

void Region::SetCombination(const Region& a, const Region& b, CombineMode mode) {
  Rect rect;
  switch (Shortcut(a.rects_, b.rects_, mode, rect)) {
    case Outcome::kEmpty:
      rects_.clear();
      return;
    case Outcome::kA:
      if (this != &a) rects_ = a.rects_;
      return;
    case Outcome::kB:
      if (this != &b) rects_ = b.rects_;
      return;
    case Outcome::kRect:
      rects_.assign(1, rect);
      return;
    case Outcome::kSweep:
      break;
  }
  // Swept into scratch, as this region may be either operand.
  Scratch& s = TheScratch();
  CombineBands(a.rects_, b.rects_, mode, s, s.out);
  rects_.assign(s.out.begin(), s.out.end());
}

RegionKind Region::Kind() const {
  if (rects_.empty()) return RegionKind::kNull;
  return rects_.size() == 1 ? RegionKind::kSimple : RegionKind::kComplex;
}

Rect Region::Bounds() const { return rects_.empty() ? Rect{} : BoundsOf(rects_); }

bool Region::Contains(int32_t x, int32_t y) const {
  for (const Rect& r : rects_) {
    if (r.top > y) break;
    if (r.Contains(x, y)) return true;
  }
  return false;
}

bool Region::Intersects(const Rect& q) const {
  if (q.IsEmpty()) return false;
  for (const Rect& r : rects_) {
    if (r.top >= q.bottom) break;
    if (!Intersect(r, q).IsEmpty()) return true;
  }
  return false;
}

void Region::Offset(int32_t dx, int32_t dy) {
  bool squeezed = false;
  for (Rect& r : rects_) {
    const Rect moved = platform::Offset(r, dx, dy);
    squeezed |= moved.Width() != r.Width() || moved.Height() != r.Height();
    r = moved;
  }
  // Edges that met the coordinate limit may have merged or vanished.
  if (squeezed) *this = FromRects(rects_);
}

void Region::IntersectWith(const Rect& q) {
  if (rects_.empty()) return;
  if (q.IsEmpty()) {
    rects_.clear();
    return;
  }
  const Rect box = BoundsOf(rects_);
  if (Covers(q, box)) return;
  if (rects_.size() == 1) {
    // One rectangle cut is one rectangle or none.
    rects_[0] = Intersect(rects_[0], q);
    if (rects_[0].IsEmpty()) rects_.clear();
    return;
  }
  // A rectangle cut keeps the bands; only spans and band edges shrink.
  Scratch& s = TheScratch();
  std::vector<Rect>& kept = s.out;
  kept.clear();
  for (const Rect& r : rects_) {
    const Rect c = Intersect(r, q);
    if (!c.IsEmpty()) kept.push_back(c);
  }
  // Cutting can make neighbouring bands equal; rebuild canonically.
  ToBands(kept, s.a);
  rects_.clear();
  size_t lastBand = 0;
  for (const Band& b : s.a) {
    s.spans.clear();
    for (size_t i = b.first; i < b.first + b.count; ++i)
      s.spans.emplace_back(kept[i].left, kept[i].right);
    AppendBand(rects_, lastBand, b.top, b.bottom, s.spans);
  }
}

}  // namespace platform
