#include "platform/ui/region.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace platform {

namespace {

using Spans = std::vector<std::pair<int32_t, int32_t>>;  // [left, right), sorted, apart

struct Band {
  int32_t top;
  int32_t bottom;
  Spans spans;
};

std::vector<Band> ToBands(const std::vector<Rect>& rects) {
  std::vector<Band> bands;
  for (const Rect& r : rects) {
    if (bands.empty() || bands.back().top != r.top) bands.push_back({r.top, r.bottom, {}});
    bands.back().spans.emplace_back(r.left, r.right);
  }
  return bands;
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

// The spans covered by the combination of two span lists: a sweep over every
// edge of both, inside tested for each piece between edges.
Spans CombineSpans(const Spans& a, const Spans& b, CombineMode mode) {
  std::vector<int32_t> edges;
  edges.reserve(2 * (a.size() + b.size()));
  for (const auto& s : a) edges.insert(edges.end(), {s.first, s.second});
  for (const auto& s : b) edges.insert(edges.end(), {s.first, s.second});
  SortUnique(edges);
  Spans out;
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k + 1 < edges.size(); ++k) {
    const int32_t x0 = edges[k], x1 = edges[k + 1];
    while (ia < a.size() && a[ia].second <= x0) ++ia;
    while (ib < b.size() && b[ib].second <= x0) ++ib;
    const bool inA = ia < a.size() && a[ia].first <= x0;
    const bool inB = ib < b.size() && b[ib].first <= x0;
    if (!Apply(mode, inA, inB)) continue;
    if (!out.empty() && out.back().second == x0)
      out.back().second = x1;
    else
      out.emplace_back(x0, x1);
  }
  return out;
}

// Appends a band, merging it into the previous one when it continues it with
// the same spans.
void AppendBand(std::vector<Band>& out, int32_t top, int32_t bottom, Spans&& spans) {
  if (spans.empty() || top >= bottom) return;
  if (!out.empty() && out.back().bottom == top && out.back().spans == spans) {
    out.back().bottom = bottom;
    return;
  }
  out.push_back({top, bottom, std::move(spans)});
}

std::vector<Rect> FromBands(const std::vector<Band>& bands) {
  std::vector<Rect> rects;
  for (const Band& b : bands)
    for (const auto& s : b.spans) rects.push_back({s.first, b.top, s.second, b.bottom});
  return rects;
}

// The combination of two banded lists, band by band over every y edge.
std::vector<Band> CombineBands(const std::vector<Band>& a, const std::vector<Band>& b,
                               CombineMode mode) {
  std::vector<int32_t> ys;
  ys.reserve(2 * (a.size() + b.size()));
  for (const Band& x : a) ys.insert(ys.end(), {x.top, x.bottom});
  for (const Band& x : b) ys.insert(ys.end(), {x.top, x.bottom});
  SortUnique(ys);
  static const Spans kNone;
  std::vector<Band> out;
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const int32_t y0 = ys[k], y1 = ys[k + 1];
    while (ia < a.size() && a[ia].bottom <= y0) ++ia;
    while (ib < b.size() && b[ib].bottom <= y0) ++ib;
    const Spans& sa = ia < a.size() && a[ia].top <= y0 ? a[ia].spans : kNone;
    const Spans& sb = ib < b.size() && b[ib].top <= y0 ? b[ib].spans : kNone;
    if (sa.empty() && sb.empty()) continue;
    AppendBand(out, y0, y1, CombineSpans(sa, sb, mode));
  }
  return out;
}

}  // namespace

Region::Region(const Rect& r) { SetRect(r); }

void Region::SetRect(const Rect& r) {
  rects_.clear();
  if (!r.IsEmpty()) rects_.push_back(r);
}

Region Region::FromRects(const std::vector<Rect>& rects) {
  // Rectangles sorted by top edge are united in halves, so a long list costs
  // n log n band merges rather than n.
  std::vector<Region> parts;
  parts.reserve(rects.size());
  for (const Rect& r : rects)
    if (!r.IsEmpty()) parts.emplace_back(r);
  if (parts.empty()) return Region();
  while (parts.size() > 1) {
    std::vector<Region> next;
    next.reserve((parts.size() + 1) / 2);
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
      next.push_back(Combine(parts[i], parts[i + 1], CombineMode::kOr));
    if (parts.size() % 2) next.push_back(std::move(parts.back()));
    parts = std::move(next);
  }
  return std::move(parts.front());
}

Region Region::Combine(const Region& a, const Region& b, CombineMode mode) {
  if (mode == CombineMode::kCopy) return a;
  Region out;
  out.rects_ = FromBands(CombineBands(ToBands(a.rects_), ToBands(b.rects_), mode));
  return out;
}

RegionKind Region::Kind() const {
  if (rects_.empty()) return RegionKind::kNull;
  return rects_.size() == 1 ? RegionKind::kSimple : RegionKind::kComplex;
}

Rect Region::Bounds() const {
  if (rects_.empty()) return Rect{};
  Rect box{rects_.front().left, rects_.front().top, rects_.front().right, rects_.back().bottom};
  for (const Rect& r : rects_) {
    box.left = std::min(box.left, r.left);
    box.right = std::max(box.right, r.right);
  }
  return box;
}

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
  // A rectangle cut keeps the bands; only spans and band edges shrink.
  std::vector<Rect> kept;
  kept.reserve(rects_.size());
  for (const Rect& r : rects_) {
    const Rect c = Intersect(r, q);
    if (!c.IsEmpty()) kept.push_back(c);
  }
  // Cutting can make neighbouring bands equal; rebuild canonically.
  std::vector<Band> bands;
  for (const Band& b : ToBands(kept)) AppendBand(bands, b.top, b.bottom, Spans(b.spans));
  rects_ = FromBands(bands);
}

}  // namespace platform
