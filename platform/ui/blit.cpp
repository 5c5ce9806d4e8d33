/*
 * Copies, fills, stretches, blends and scrolls pixels between device contexts. The entry points
 * resolve handles to surfaces, turn logical coordinates into surface coordinates and clip, and the
 * changed area is then reported as damage. Plain copies move whole bytes where the formats agree;
 * other raster operations pass row by row through RunRows and FinishRow, using the scratch buffers
 * of a Job. Stretching and blending first build an AxisMap per axis, which AreaSampler uses for
 * weighted means. When source and destination are the same surface, the pixels are either moved in
 * a careful order or read from a snapshot.
 */
#include "platform/ui/blit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "platform/syserror.h"
#include "platform/ui/objects.h"
#include "platform/ui/painting.h"
#include "platform/ui/pixels.h"

namespace platform {

using namespace ui_detail;

namespace {

// ---- Raster operations ----

constexpr uint8_t RopCode(RasterOp r) { return uint8_t(uint32_t(r) >> 16); }
// Compares each truth table entry for s = 1 with its partner for s = 0, two bits lower; a
// difference means the source matters. For 0xCC, 0x33 ^ 0xCC = 0xFF, which leaves 0x33 after the
// mask. For 0xF0, 0x3C ^ 0xF0 = 0xCC, which leaves 0.
constexpr bool UsesSource(uint8_t c) { return (((c >> 2) ^ c) & 0x33) != 0; }
// The same test for the pattern, whose partner entries lie four bits apart: 0xF0 gives 0x0F, 0xCC
// gives 0.
constexpr bool UsesPattern(uint8_t c) { return (((c >> 4) ^ c) & 0x0F) != 0; }

// The operation's truth table, bit (p << 2 | s << 1 | d) of the code.
template <uint8_t C>
inline uint32_t Rop3(uint32_t p, uint32_t s, uint32_t d) {
  // C is a template argument, so these tests are settled at compile time and the loop keeps only
  // the terms it needs. 0x66 has bits 6, 5, 2 and 1 set, and their four terms together are s ^ d.
  uint32_t r = 0;
  if (C & 0x80) r |= p & s & d;
  if (C & 0x40) r |= p & s & ~d;
  if (C & 0x20) r |= p & ~s & d;
  if (C & 0x10) r |= p & ~s & ~d;
  if (C & 0x08) r |= ~p & s & d;
  if (C & 0x04) r |= ~p & s & ~d;
  if (C & 0x02) r |= ~p & ~s & d;
  if (C & 0x01) r |= ~p & ~s & ~d;
  return r;
}

// The complements in Rop3 set bits above the pixel's depth, and the mask removes them again.
template <uint8_t C>
void CombineT(uint32_t* d, const uint32_t* s, const uint32_t* p, int32_t n, uint32_t mask) {
  for (int32_t i = 0; i < n; ++i) d[i] = Rop3<C>(p[i], s[i], d[i]) & mask;
}

// The operations in use, each with a loop of its own.
template <RasterOp... Ops>
struct RopSet {
  static bool Contains(RasterOp r) { return ((r == Ops) || ...); }
  // The fold stops at the first equal code. A code outside the set leaves d as it was, which is
  // why entry points taking a raster operation reject unknown ones first.
  static void Combine(uint8_t code, uint32_t* d, const uint32_t* s, const uint32_t* p, int32_t n,
                      uint32_t mask) {
    (void)((code == RopCode(Ops) && (CombineT<RopCode(Ops)>(d, s, p, n, mask), true)) || ...);
  }
};

using KnownRops =
    RopSet<RasterOp::kSrcCopy, RasterOp::kSrcPaint, RasterOp::kSrcAnd, RasterOp::kSrcInvert,
           RasterOp::kNotSrcCopy, RasterOp::kDstInvert, RasterOp::kPatCopy, RasterOp::kPatInvert,
           RasterOp::kBlackness, RasterOp::kWhiteness>;

// Compares the whole operation value, not just the byte RopCode extracts.
bool KnownRop(RasterOp r) { return KnownRops::Contains(r); }

// ---- One transfer: destination, operation, pattern, rows ----

struct Job {
  // Borrowed; it has to outlive the job.
  Surface* dest = nullptr;
  uint8_t code = 0;
  bool useSource = false;
  bool usePattern = false;
  PatternRow pattern;
  // Scratch rows of source, pattern and destination values, all in the destination's pixel format,
  // with index 0 at the left edge of the current row piece.
  std::vector<uint32_t> s, p, d;

  void Reserve(int32_t n) {
    // The three buffers grow together, so d's size speaks for all of them. They never shrink,
    // which spares reallocation between clip rectangles.
    if (int32_t(d.size()) < n) {
      s.resize(size_t(n));
      p.resize(size_t(n));
      d.resize(size_t(n));
    }
  }
};

// Combines one row piece whose source values (when used) are in job.s.
void FinishRow(Job& job, int32_t y, int32_t x0, int32_t n) {
  Surface& dest = *job.dest;
  const uint32_t mask = ValueMask(dest.BitsPerPixel());
  // The pattern gets surface coordinates, so neighbouring clip pieces continue it without a seam.
  if (job.usePattern) job.pattern.Fill(y, x0, n, job.p.data());
  if (job.code == RopCode(RasterOp::kSrcCopy) || job.code == RopCode(RasterOp::kPatCopy) ||
      job.code == RopCode(RasterOp::kBlackness) || job.code == RopCode(RasterOp::kWhiteness)) {
    // The destination is not read.
    const uint32_t* from = job.code == RopCode(RasterOp::kSrcCopy)   ? job.s.data()
                           : job.code == RopCode(RasterOp::kPatCopy) ? job.p.data()
                                                                     : nullptr;
    // Blackness and whiteness depend on no input, so a constant row is enough; white is every
    // value bit set, which is the mask itself.
    if (!from) {
      std::fill_n(job.d.data(), n, job.code == RopCode(RasterOp::kWhiteness) ? mask : 0u);
      from = job.d.data();
    }
    WriteValues(dest, y, x0, n, from);
    return;
  }
  // The other operations go through the truth table, which takes d as an input even where the
  // result ignores it, as for kNotSrcCopy.
  ReadValues(dest, y, x0, n, job.d.data());
  KnownRops::Combine(job.code, job.d.data(), job.s.data(), job.p.data(), n, mask);
  WriteValues(dest, y, x0, n, job.d.data());
}

// Runs fill(y, x0, n, out) for every clipped row piece of rect (surface
// coordinates) and combines it; adds the damage.
template <class Fill>
void RunRows(Job& job, const Region& clip, const Rect& rect, Fill&& fill) {
  // A copy, because the intersection changes the region in place and the caller's clip must
  // survive.
  Region area = clip;
  area.IntersectWith(rect);
  for (const Rect& r : area.Rects()) {
    const int32_t n = int32_t(r.Width());
    job.Reserve(n);
    for (int32_t y = r.top; y < r.bottom; ++y) {
      // Without a source the callback is not run, and job.s keeps whatever it held.
      if (job.useSource) fill(y, r.left, n, job.s.data());
      FinishRow(job, y, r.left, n);
    }
  }
  // One bounding rectangle covers all pieces, so damage may include pixels between them that were
  // not drawn.
  job.dest->AddDamage(area.Bounds());
}

// The destination's surface rectangle of a logical one.
Rect DeviceRect(const DcObject& dc, const DrawTarget& t, int32_t x, int32_t y, int64_t w,
                int64_t h) {
  // AddClamped keeps far edges from wrapping around. The window origin is then subtracted and the
  // target's offset added: x = 10 with origin 4 and offset 100 becomes 106.
  const Rect logical{x, y, AddClamped(x, w), AddClamped(y, h)};
  return Offset(logical, int64_t(t.offset.x) - dc.state.windowOrigin.x,
                int64_t(t.offset.y) - dc.state.windowOrigin.y);
}

bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

// Same-surface copies read from a snapshot of the source area, so any
// overlap, in any direction and across clip pieces, reads the old pixels.
struct SourceView {
  // Points at the caller's surface until TakeSnapshot succeeds in copying something, then at the
  // snapshot, which the shared pointer keeps alive. Readers must therefore go through this pointer
  // and the dx and dy beside it.
  const Surface* surface = nullptr;
  std::shared_ptr<Surface> snapshot;
  int32_t dx = 0, dy = 0;  // source = destination + (dx, dy)

  bool TakeSnapshot(const Rect& area) {
    const Rect r = Intersect(area, surface->Bounds());
    // Nothing of the area lies on the surface, so the view stays on the original and no pixel of
    // it will be wanted.
    if (r.IsEmpty()) return true;
    // The same depth and colour table let raw values be copied without conversion and keep their
    // meaning.
    snapshot = Surface::Create(int32_t(r.Width()), int32_t(r.Height()), surface->BitsPerPixel(), 4,
                               false, surface->ColorTable());
    if (!snapshot) return false;
    const int32_t n = int32_t(r.Width());
    std::vector<uint32_t> row(static_cast<size_t>(n));
    for (int32_t y = r.top; y < r.bottom; ++y) {
      ReadValues(*surface, y, r.left, n, row.data());
      WriteValues(*snapshot, y - r.top, 0, n, row.data());
    }
    surface = snapshot.get();
    // The snapshot's origin is the area's corner, so the offset shifts with it. Destination column
    // 50 with dx = -20 reads column 30; in a snapshot that starts at column 25, dx becomes -45 and
    // the read lands on column 5.
    dx -= r.left;
    dy -= r.top;
    return true;
  }
};

}  // namespace

// ---- Block transfers ----

namespace {

// A plain copy of a surface onto itself: every destination span takes the
// span (dx, dy) away, in an order that reads no pixel after it was
// written (rows toward the source first, spans in a row likewise), so no
// copy of the surface is needed.
void MoveWithin(Surface& surface, const Region& pieces, int32_t dx, int32_t dy) {
  // Needs pixels of whole bytes, and both the pieces and their shifted sources must lie on the
  // surface. Transfer ensures this by its depth test and by clipping to the source bounds.
  const size_t bytes = size_t(surface.BitsPerPixel() / 8);
  const std::vector<Rect>& rects = pieces.Rects();
  if (rects.size() == 1) {
    // The common case, a rectangle: rows in order, no list.
    const Rect& r = rects.front();
    const size_t n = size_t(r.Width()) * bytes;
    for (int32_t i = 0; i < r.Height(); ++i) {
      // With dy >= 0 the source lies below, so going down reads each row before it is overwritten:
      // for dy = 1, row 0 takes row 1, then row 1 takes row 2. A negative dy needs the reverse.
      // For dy = 0 the overlap is within one row, which memmove handles.
      const int32_t y = dy >= 0 ? r.top + i : r.bottom - 1 - i;
      std::memmove(surface.Row(y) + size_t(r.left) * bytes,
                   surface.Row(y + dy) + size_t(r.left + dx) * bytes, n);
    }
    surface.AddDamage(r);
    return;
  }
  // One row of one clip rectangle; x and y are destination coordinates.
  struct Span {
    int32_t y, x, n;
  };
  std::vector<Span> spans;
  for (const Rect& r : pieces.Rects())
    for (int32_t y = r.top; y < r.bottom; ++y) spans.push_back({y, r.left, int32_t(r.Width())});
  // The order across the whole region matters, as one rectangle's source may be another's
  // destination. For dy = 0 and dx = 5, spans of 8 at x = 0 and x = 10 must run left to right: the
  // first reads columns 5 to 12, and the second overwrites columns from 10 on.
  std::sort(spans.begin(), spans.end(), [dx, dy](const Span& a, const Span& b) {
    if (a.y != b.y) return dy >= 0 ? a.y < b.y : a.y > b.y;
    return dx > 0 ? a.x < b.x : a.x > b.x;
  });
  for (const Span& s : spans)
    std::memmove(surface.Row(s.y) + size_t(s.x) * bytes,
                 surface.Row(s.y + dy) + size_t(s.x + dx) * bytes, size_t(s.n) * bytes);
  surface.AddDamage(pieces.Bounds());
}

// The shared body of BitBlt and ScrollDC: copies source pixels at
// destination + (dx, dy) through the operation into rect, within clip.
bool Transfer(DcObject& destDC, DrawTarget& t, const Region& clip, const Rect& rect, uint8_t code,
              const DcObject* sourceDC, const Surface* source, int32_t dx, int32_t dy) {
  Job job;
  job.dest = t.surface;
  job.code = code;
  job.useSource = UsesSource(code);
  job.usePattern = UsesPattern(code);
  if (job.usePattern) {
    // A pattern that cannot be made is a failure, while a hollow brush is a success that draws
    // nothing.
    if (!MakePattern(destDC, t, destDC.state.brush, job.pattern)) return false;
    if (job.pattern.IsNull()) return true;  // a hollow brush paints nothing
  }
  Rect area = rect;
  SourceView view;
  if (job.useSource) {
    // Keeps just the destination pixels whose source exists. A source 100 wide with dx = 30 serves
    // columns -30 to 69. Everything below relies on this to stay within the source rows.
    area = Intersect(area, Offset(source->Bounds(), -int64_t(dx), -int64_t(dy)));
    if (area.IsEmpty()) return true;
    view.surface = source;
    view.dx = dx;
    view.dy = dy;
    if (source == t.surface) {
      // The converter is built here just to ask whether values can be copied unchanged, so the
      // colours passed to it are zero.
      if (code == RopCode(RasterOp::kSrcCopy) && t.surface->BitsPerPixel() >= 8 &&
          ValueConverter(*t.surface, 0, 0, source, 0).Direct()) {
        Region pieces = clip;
        pieces.IntersectWith(area);
        MoveWithin(*t.surface, pieces, dx, dy);
        return true;
      }
      // The area shifted by (dx, dy) is the source rectangle. Copying it up front frees the later
      // steps from any drawing order.
      if (!view.TakeSnapshot(Offset(area, dx, dy))) return false;
    }
  }
  // Built after the snapshot, because view.surface may have changed. For operations without a
  // source it is null.
  const ValueConverter convert(*t.surface, destDC.state.textColor, destDC.state.backColor,
                               view.surface, sourceDC ? sourceDC->state.backColor : 0);
  // Same layout and a plain copy: whole rows move as bytes.
  if (job.useSource && code == RopCode(RasterOp::kSrcCopy) && convert.Direct() &&
      t.surface->BitsPerPixel() >= 8) {
    // A direct copy onto the same surface has already left through MoveWithin, so source and
    // destination are different surfaces here and memcpy is enough.
    Region pieces = clip;
    pieces.IntersectWith(area);
    const size_t bytes = size_t(t.surface->BitsPerPixel() / 8);
    for (const Rect& r : pieces.Rects())
      for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(t.surface->Row(y) + size_t(r.left) * bytes,
                    view.surface->Row(y + view.dy) + size_t(r.left + view.dx) * bytes,
                    size_t(r.Width()) * bytes);
    t.surface->AddDamage(pieces.Bounds());
    return true;
  }
  // The view's offsets are used rather than the parameters, since a snapshot moves them.
  RunRows(job, clip, area, [&](int32_t y, int32_t x0, int32_t n, uint32_t* out) {
    convert.Row(*view.surface, y + view.dy, x0 + view.dx, n, out);
  });
  return true;
}

}  // namespace

bool BitBlt(DcHandle dest, int32_t x, int32_t y, int32_t width, int32_t height, DcHandle source,
            int32_t sourceX, int32_t sourceY, RasterOp rop) {
  // Checked before the handles, so an unknown operation is reported whatever the handles are.
  if (!KnownRop(rop)) return Fail(kErrorInvalidParameter);
  DcObject* d;
  DrawTarget t;
  if (!ResolveTarget(dest, d, t)) return false;
  const uint8_t code = RopCode(rop);
  DcObject* s = nullptr;
  const Surface* sourceSurface = nullptr;
  Point sourceOffset;
  // The source handle is looked up just for operations that read it; a null source does for
  // kPatCopy or kBlackness.
  if (UsesSource(code)) {
    s = Find<DcObject>(source);
    if (!s) return false;
    sourceSurface = SourceSurface(*s, sourceOffset);
  }
  // Sizes of zero or less draw nothing and succeed. Handles have been checked by now, so an
  // invalid one still fails.
  if (!t.surface || width <= 0 || height <= 0) return true;
  if (UsesSource(code) && !sourceSurface) return true;
  const Rect rect = DeviceRect(*d, t, x, y, width, height);
  int32_t dx = 0, dy = 0;
  if (s) {
    // Computed in 64 bits, since the sum of coordinate, origin and offset can exceed 32. With the
    // source at column 5 and the destination at 20, dx is -15.
    const int64_t sx = int64_t(sourceX) - s->state.windowOrigin.x + sourceOffset.x;
    const int64_t sy = int64_t(sourceY) - s->state.windowOrigin.y + sourceOffset.y;
    const int64_t ddx = sx - rect.left, ddy = sy - rect.top;
    // Columns and rows of two surfaces are never this far apart, so no pixel could be copied.
    if (ddx < INT32_MIN || ddx > INT32_MAX || ddy < INT32_MIN || ddy > INT32_MAX) return true;
    dx = int32_t(ddx);
    dy = int32_t(ddy);
  }
  return Transfer(*d, t, t.clip, rect, code, s, sourceSurface, dx, dy);
}

bool PatBlt(DcHandle dc, int32_t x, int32_t y, int32_t width, int32_t height, RasterOp rop) {
  // There is no source context here, so operations that need one are refused.
  if (!KnownRop(rop) || UsesSource(RopCode(rop))) return Fail(kErrorInvalidParameter);
  DcObject* d;
  DrawTarget t;
  if (!ResolveTarget(dc, d, t)) return false;
  if (!t.surface) return true;
  // A negative size extends left or up from the start point: x = 10 with width -4 covers columns 6
  // to 9. The 64-bit copies let even the smallest 32-bit size be negated.
  int64_t x0 = x, y0 = y, w = width, h = height;
  if (w < 0) x0 += w, w = -w;
  if (h < 0) y0 += h, h = -h;
  const Rect rect = DeviceRect(*d, t, int32_t(std::max<int64_t>(x0, INT32_MIN)),
                               int32_t(std::max<int64_t>(y0, INT32_MIN)), w, h);
  return Transfer(*d, t, t.clip, rect, RopCode(rop), nullptr, nullptr, 0, 0);
}

bool FillRect(DcHandle dc, const Rect& r, BrushHandle brush) {
  DcObject* d;
  DrawTarget t;
  if (!ResolveTarget(dc, d, t)) return false;
  Job job;
  // Uses the brush passed in, not the one selected in the context. It comes before the surface
  // test, so a brush that cannot become a pattern fails even when there is nothing to draw on.
  if (!MakePattern(*d, t, brush, job.pattern)) return false;
  if (!t.surface || job.pattern.IsNull() || r.IsEmpty()) return true;
  job.dest = t.surface;
  job.code = RopCode(RasterOp::kPatCopy);
  job.usePattern = true;
  // useSource is false, so RunRows never calls this empty callback.
  RunRows(job, t.clip, DeviceRect(*d, t, r.left, r.top, r.Width(), r.Height()),
          [](int32_t, int32_t, int32_t, uint32_t*) {});
  return true;
}

// ---- Stretching ----

namespace {

// Bounds the arithmetic below: products of two lengths fit 64 bits, the total weight of both axes
// stays within 2^52, and the numerators passed to Quotient stay below its limit of 2^62.
constexpr int64_t kMaxExtent = int64_t(1) << 26;

// How one destination axis maps onto the source: per destination index in
// [start, end), the first source index and count, with weights for area
// means.
struct AxisMap {
  // After Build this is the run of indices that have source pixels, which may be shorter than the
  // range asked for. Callers must clip to it before indexing the vectors.
  int32_t start = 0, end = 0;         // destination surface coordinates mapped
  std::vector<int32_t> first, count;  // per destination index - start
  std::vector<uint32_t> weightAt;     // offset into weights
  std::vector<uint32_t> weights;
  // In AxisMap units, the length one destination pixel covers. It stays 1 for the kinds without
  // weights.
  uint64_t total = 1;  // sum of each pixel's weights

  // kNearest takes the one pixel under the centre, kBlock takes whole pixels without weights, and
  // kArea also takes partly covered pixels, weighted by their share.
  enum class Kind { kNearest, kBlock, kArea };

  // dest0, destLength: the normalised destination extent; source0,
  // sourceLength: the source extent; mirror: reversed; limit: the source
  // surface's size; [lo, hi): the destination range wanted.
  void Build(Kind kind, int64_t dest0, int64_t destLength, int64_t source0, int64_t sourceLength,
             bool mirror, int32_t limit, int32_t lo, int32_t hi) {
    start = int32_t(std::max<int64_t>(lo, dest0));
    end = int32_t(std::min<int64_t>(hi, dest0 + destLength));
    if (end <= start) {
      end = start;
      return;
    }
    // Without shrinking, blocks could be empty: from 2 pixels to 4, index 0 would span 0 to 0.
    // Nearest gives each index one pixel.
    if (kind == Kind::kBlock && sourceLength <= destLength) kind = Kind::kNearest;
    // Both axes are cut into common units so that weights are exact integers. From 3 pixels to 2,
    // a destination pixel is 3 units long and a source pixel 2. Dividing by the gcd keeps the
    // weights small.
    const int64_t g = std::gcd(sourceLength, destLength);
    const int64_t unitsPerDest = sourceLength / g, unitsPerSource = destLength / g;
    total = kind == Kind::kArea ? uint64_t(unitsPerDest) : 1;
    const size_t n = size_t(end - start);
    first.assign(n, -1);
    count.assign(n, 0);
    weightAt.assign(n, 0);
    int32_t validLo = end, validHi = start;
    for (size_t k = 0; k < n; ++k) {
      // Counted from the start of the full extent, not of the clipped range, so clipping does not
      // shift the picture.
      const int64_t i = int64_t(start) + int64_t(k) - dest0;
      const int64_t m = mirror ? destLength - 1 - i : i;
      int64_t j0, j1;
      if (kind == Kind::kNearest) {
        // The doubled terms express the pixel's centre in integers: from 4 pixels to 2, m = 0
        // gives 4 / 4 = 1 and m = 1 gives 12 / 4 = 3.
        j0 = (2 * m + 1) * sourceLength / (2 * destLength);
        j1 = j0 + 1;
      } else if (kind == Kind::kBlock) {
        // Each block ends where the next begins, so no source pixel is lost or used twice: from 5
        // pixels to 2, the blocks are 0 to 2 and 2 to 5, ends excluded.
        j0 = m * sourceLength / destLength;
        j1 = (m + 1) * sourceLength / destLength;
      } else {
        // The start is rounded down and the end up to include partly covered pixels. From 3 pixels
        // to 2, index 1 covers units 3 to 6, which touch source pixels 1 and 2.
        j0 = m * unitsPerDest / unitsPerSource;
        j1 = ((m + 1) * unitsPerDest + unitsPerSource - 1) / unitsPerSource;
      }
      // An index whose footprint leaves the source is dropped whole, so the weights of those that
      // remain still add up to total.
      if (source0 + j0 < 0 || source0 + j1 > limit) continue;
      first[k] = int32_t(source0 + j0);
      count[k] = int32_t(j1 - j0);
      if (kind == Kind::kArea) {
        weightAt[k] = uint32_t(weights.size());
        for (int64_t j = j0; j < j1; ++j) {
          // The weight is the overlap of the two pixels in units. In the 3 to 2 case, index 0 gets
          // weights 2 and 1, and index 1 gets 1 and 2.
          const int64_t a = std::max(j * unitsPerSource, m * unitsPerDest);
          const int64_t b = std::min((j + 1) * unitsPerSource, (m + 1) * unitsPerDest);
          weights.push_back(uint32_t(b - a));
        }
      }
      validLo = std::min(validLo, start + int32_t(k));
      validHi = std::max(validHi, start + int32_t(k) + 1);
    }
    // The footprint moves monotonically, so the valid indices are one run.
    if (validHi <= validLo) {
      end = start;
      return;
    }
    // Cuts the unusable indices off both ends. The values in weightAt are offsets into weights,
    // which is not trimmed, so they stay correct.
    const int32_t cut = validLo - start;
    first.erase(first.begin(), first.begin() + cut);
    count.erase(count.begin(), count.begin() + cut);
    weightAt.erase(weightAt.begin(), weightAt.begin() + cut);
    first.resize(size_t(validHi - validLo));
    count.resize(first.size());
    weightAt.resize(first.size());
    start = validLo;
    end = validHi;
  }
};

// The exact quotient of n / d for n < 2^62, through a double estimate.
inline uint64_t Quotient(uint64_t n, uint64_t d, double inverse) {
  // The floating-point estimate can be off slightly either way, so the loops step it to the exact
  // integer. inverse must be 1 / d.
  uint64_t q = uint64_t(double(n) * inverse);
  while (q * d > n) --q;
  while ((q + 1) * d <= n) ++q;
  return q;
}

__extension__ typedef unsigned __int128 Uint128;

// n / d for 32-bit n and d >= 2 by one multiplication (exact for every
// 32-bit n: Lemire, Kaser and Kurz's direct division).
struct Divider {
  // This is 2^64 / d rounded up. For d = 1 the sum would wrap to 0, hence the lower bound of 2.
  uint64_t m = 0;
  explicit Divider(uint32_t d) : m(UINT64_C(0xFFFFFFFFFFFFFFFF) / d + 1) {}
  uint32_t operator()(uint32_t n) const { return uint32_t((Uint128(m) * n) >> 64); }
};

// Area means of one destination row: the colours of columns [x0, x0 + n)
// as 0xAARRGGBB. Each source row is read once per destination row it
// touches and folded in with its weight.
class AreaSampler {
 public:
  // Keeps references, so the maps, the source and the reader must outlive the sampler. Both maps
  // have to be built before, as their totals are read here.
  AreaSampler(const AxisMap& xs, const AxisMap& ys, const Surface& source,
              const ColorReader& reader)
      : xs_(xs), ys_(ys), source_(source), reader_(reader) {
    // A pixel's weight is its column weight times its row weight, so the sums over a footprint
    // multiply too.
    total_ = xs.total * ys.total;
    inverse_ = 1.0 / double(2 * total_);
    // Two channels share one 64-bit sum while 255 T fits 32 bits, and the
    // rounded quotient (2 sum + T) / 2T stays within 32-bit division.
    packed_ = total_ <= (uint64_t(0xFFFFFFFF) / 511);
  }

  void Row(int32_t y, int32_t x0, int32_t n, uint32_t* out) {
    // The row and the columns must lie in the ranges the maps were built for, and n must be at
    // least 1.
    const size_t ky = size_t(y - ys_.start);
    const uint32_t* wy = ys_.weights.data() + ys_.weightAt[ky];
    const size_t kx0 = size_t(x0 - xs_.start);
    const size_t kx1 = kx0 + size_t(n) - 1;
    // A mirrored map runs from right to left, so the leftmost source column may belong to the last
    // destination pixel. Looking at both ends covers either direction.
    const int32_t lo = std::min(xs_.first[kx0], xs_.first[kx1]);
    const int32_t hi = std::max(xs_.first[kx0] + xs_.count[kx0], xs_.first[kx1] + xs_.count[kx1]);
    // Cleared for each row, since the folding below adds to it.
    acc_.assign(size_t(n) * (packed_ ? 2 : 4), 0);
    for (int32_t r = 0; r < ys_.count[ky]; ++r) {
      const uint32_t* line = SourceLine(ys_.first[ky] + r, lo, hi);
      if (packed_)
        AddPacked(line, kx0, n, wy[r]);
      else
        AddWide(line, kx0, n, wy[r]);
    }
    if (packed_) {
      const uint32_t t = uint32_t(total_);
      const Divider divide(2 * t);
      for (int32_t c = 0; c < n; ++c) {
        const uint64_t rb = acc_[2 * size_t(c)], ga = acc_[2 * size_t(c) + 1];
        // Adding half the divisor rounds to the nearest value: with T = 3, a sum of 7 gives 17 / 6
        // = 2 and a sum of 8 gives 19 / 6 = 3.
        const auto mean = [&](uint64_t sum) { return divide(2 * uint32_t(sum) + t); };
        out[c] = mean(rb & 0xFFFFFFFF) | (mean(ga & 0xFFFFFFFF) << 8) | (mean(rb >> 32) << 16) |
                 (mean(ga >> 32) << 24);
      }
      return;
    }
    // The same rounding as above, in 64 bits and with one sum per channel.
    const uint64_t d = 2 * total_;
    for (int32_t c = 0; c < n; ++c) {
      const uint64_t* acc = &acc_[size_t(c) * 4];
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k)
        v |= uint32_t(Quotient(2 * acc[k] + total_, d, inverse_)) << (8 * k);
      out[c] = v;
    }
  }

 private:
  // Source row sy as colours, indexed by source column (valid in [lo, hi)).
  const uint32_t* SourceLine(int32_t sy, int32_t lo, int32_t hi) {
    // Rows of 32 bits are used in place. Other depths are converted into line_, which the next
    // call overwrites, so a line is folded in before the next is fetched.
    if (source_.BitsPerPixel() == 32) return reinterpret_cast<const uint32_t*>(source_.Row(sy));
    line_.resize(size_t(hi - lo));
    for (int32_t x = lo; x < hi; ++x) line_[size_t(x - lo)] = reader_.Color(sy, x);
    // Shifted by lo, so that both kinds of line are indexed by source column.
    return line_.data() - lo;
  }

  // Blue and red in one sum, green and alpha in another, 32 bits apart.
  void AddPacked(const uint32_t* line, size_t kx0, int32_t n, uint64_t rowWeight) {
    const int32_t* first = xs_.first.data() + kx0;
    const int32_t* count = xs_.count.data() + kx0;
    const uint32_t* weightAt = xs_.weightAt.data() + kx0;
    const uint32_t* weights = xs_.weights.data();
    uint64_t* acc = acc_.data();
    for (int32_t c = 0; c < n; ++c) {
      const uint32_t* src = line + first[c];
      const uint32_t* w = weights + weightAt[c];
      uint64_t rb = 0, ga = 0;
      for (int32_t q = 0; q < count[c]; ++q) {
        const uint32_t v = src[q];
        // Moves red from bits 16-23 to 32-39, leaving blue 32 bits of room. Neither sum can carry
        // into the other while packed_ holds.
        rb += w[q] * ((v & 0xFF) | (uint64_t(v & 0xFF0000) << 16));
        ga += w[q] * (((v >> 8) & 0xFF) | (uint64_t(v >> 24) << 32));
      }
      // The row weight is applied once to the finished column sums instead of to each pixel.
      acc[2 * c] += rowWeight * rb;
      acc[2 * c + 1] += rowWeight * ga;
    }
  }

  // Taken once the total weight passes about 8.4 million, as when 4000 by 3000 pixels shrink to
  // lengths that share no factor with them, a total of 12 million.
  void AddWide(const uint32_t* line, size_t kx0, int32_t n, uint64_t rowWeight) {
    for (int32_t c = 0; c < n; ++c) {
      const size_t kx = kx0 + size_t(c);
      const uint32_t* src = line + xs_.first[kx];
      const uint32_t* w = xs_.weights.data() + xs_.weightAt[kx];
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int32_t q = 0; q < xs_.count[kx]; ++q)
        for (int k = 0; k < 4; ++k) sum[k] += uint64_t(w[q]) * ((src[q] >> (8 * k)) & 0xFF);
      for (int k = 0; k < 4; ++k) acc_[size_t(c) * 4 + size_t(k)] += rowWeight * sum[k];
    }
  }

  const AxisMap& xs_;
  const AxisMap& ys_;
  const Surface& source_;
  const ColorReader& reader_;
  uint64_t total_ = 1;
  double inverse_ = 1;
  bool packed_ = true;
  // Two packed sums per destination pixel, or four single ones in the wide path; the storage is
  // reused from row to row.
  std::vector<uint64_t> acc_;
  std::vector<uint32_t> line_;
};

// Source and destination of a stretch, normalised: positive extents with
// mirror flags, in surface coordinates.
struct StretchGeometry {
  int64_t dx0, dy0, dw, dh, sx0, sy0, sw, sh;
  bool mirrorX, mirrorY;
};

bool MakeStretchGeometry(const DcObject& d, const DrawTarget& t, const DcObject& s,
                         Point sourceOffset, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                         int32_t sy, int32_t sw, int32_t sh, StretchGeometry& g) {
  // Widened before taking the absolute value, which the smallest 32-bit number does not have in 32
  // bits.
  if (std::llabs(w) > kMaxExtent || std::llabs(h) > kMaxExtent || std::llabs(sw) > kMaxExtent ||
      std::llabs(sh) > kMaxExtent)
    return Fail(kErrorInvalidParameter);
  g.dx0 = int64_t(x) - d.state.windowOrigin.x + t.offset.x;
  g.dy0 = int64_t(y) - d.state.windowOrigin.y + t.offset.y;
  g.sx0 = int64_t(sx) - s.state.windowOrigin.x + sourceOffset.x;
  g.sy0 = int64_t(sy) - s.state.windowOrigin.y + sourceOffset.y;
  g.dw = w, g.dh = h, g.sw = sw, g.sh = sh;
  // Two negative extents cancel out; the picture is mirrored when exactly one of the pair is
  // negative.
  g.mirrorX = (w < 0) != (sw < 0);
  g.mirrorY = (h < 0) != (sh < 0);
  // Moves the origin to the near edge: 100 with extent -20 becomes 80 with extent 20.
  if (g.dw < 0) g.dx0 += g.dw, g.dw = -g.dw;
  if (g.dh < 0) g.dy0 += g.dh, g.dh = -g.dh;
  if (g.sw < 0) g.sx0 += g.sw, g.sw = -g.sw;
  if (g.sh < 0) g.sy0 += g.sh, g.sh = -g.sh;
  return true;
}

}  // namespace

bool StretchBlt(DcHandle dest, int32_t x, int32_t y, int32_t width, int32_t height, DcHandle source,
                int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                RasterOp rop) {
  if (!KnownRop(rop)) return Fail(kErrorInvalidParameter);
  const uint8_t code = RopCode(rop);
  // Decided before the source handle is looked up, so operations without a source accept any
  // handle there.
  if (!UsesSource(code)) return PatBlt(dest, x, y, width, height, rop);
  DcObject* d;
  DrawTarget t;
  if (!ResolveTarget(dest, d, t)) return false;
  DcObject* s = Find<DcObject>(source);
  if (!s) return false;
  Point sourceOffset;
  const Surface* sourceSurface = SourceSurface(*s, sourceOffset);
  StretchGeometry g;
  if (!MakeStretchGeometry(*d, t, *s, sourceOffset, x, y, width, height, sourceX, sourceY,
                           sourceWidth, sourceHeight, g))
    return false;
  if (!t.surface || !sourceSurface || g.dw == 0 || g.dh == 0 || g.sw == 0 || g.sh == 0) return true;
  if (g.dw == g.sw && g.dh == g.sh && !g.mirrorX && !g.mirrorY)
    return BitBlt(dest, x, y, width, height, source, sourceX, sourceY, rop);

  Job job;
  job.dest = t.surface;
  job.code = code;
  job.useSource = true;
  job.usePattern = UsesPattern(code);
  if (job.usePattern) {
    if (!MakePattern(*d, t, d->state.brush, job.pattern)) return false;
    if (job.pattern.IsNull()) return true;
  }
  // A source on the destination surface is read from a copy.
  SourceView view;
  view.surface = sourceSurface;
  if (sourceSurface == t.surface &&
      !view.TakeSnapshot(Rect{int32_t(std::max<int64_t>(g.sx0, 0)),
                              int32_t(std::max<int64_t>(g.sy0, 0)),
                              int32_t(std::min<int64_t>(g.sx0 + g.sw, INT32_MAX)),
                              int32_t(std::min<int64_t>(g.sy0 + g.sh, INT32_MAX))}))
    return false;
  // The view's offsets started at zero, so they now hold just the move into the snapshot: a source
  // that began at column 40 begins at 0 there.
  g.sx0 += view.dx;
  g.sy0 += view.dy;

  const StretchMode mode = d->state.stretchMode;
  const AxisMap::Kind kind = mode == StretchMode::kHalftone       ? AxisMap::Kind::kArea
                             : mode == StretchMode::kColorOnColor ? AxisMap::Kind::kNearest
                                                                  : AxisMap::Kind::kBlock;
  // The maps are built for the clip's bounds alone, so a huge stretch costs no more than its
  // visible part.
  const Rect box = t.clip.Bounds();
  AxisMap xs, ys;
  xs.Build(kind, g.dx0, g.dw, g.sx0, g.sw, g.mirrorX, view.surface->Width(), box.left, box.right);
  ys.Build(kind, g.dy0, g.dh, g.sy0, g.sh, g.mirrorY, view.surface->Height(), box.top, box.bottom);
  // The part where both axes have source pixels. RunRows clips to it, which keeps the map lookups
  // in range.
  const Rect rect{xs.start, ys.start, xs.end, ys.end};
  if (rect.IsEmpty()) return true;

  const ValueConverter convert(*t.surface, d->state.textColor, d->state.backColor, view.surface,
                               s->state.backColor);
  if (kind == AxisMap::Kind::kArea) {
    const ColorReader reader(*view.surface, convert, false);
    AreaSampler sampler(xs, ys, *view.surface, reader);
    std::vector<uint32_t> colors;
    RunRows(job, t.clip, rect, [&](int32_t yy, int32_t x0, int32_t n, uint32_t* out) {
      colors.resize(size_t(n));
      sampler.Row(yy, x0, n, colors.data());
      // Means are taken on colours, and just the result is turned into a destination value.
      for (int32_t i = 0; i < n; ++i) out[i] = convert.FromColor(colors[size_t(i)]);
    });
    return true;
  }
  const bool andMode = mode != StretchMode::kWhiteOnBlack;
  RunRows(job, t.clip, rect, [&](int32_t yy, int32_t x0, int32_t n, uint32_t* out) {
    const size_t ky = size_t(yy - ys.start);
    for (int32_t i = 0; i < n; ++i) {
      const size_t kx = size_t(x0 + i - xs.start);
      uint32_t v = 0;
      bool firstValue = true;
      // Nearest maps have one pixel each; shrinking blocks merge theirs.
      for (int32_t r = 0; r < ys.count[ky]; ++r)
        for (int32_t c = 0; c < xs.count[kx]; ++c) {
          // Converted before merging, so AND and OR act on destination values.
          const uint32_t p = convert.At(*view.surface, ys.first[ky] + r, xs.first[kx] + c);
          v = firstValue ? p : (andMode ? (v & p) : (v | p));
          firstValue = false;
        }
      out[i] = v;
    }
  });
  return true;
}

// ---- Alpha blending ----

namespace {

// One channel product, rounded: (t + 128 + ((t + 128) >> 8)) >> 8.
inline uint32_t Mul8(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// Two channels at once (bits 0-7 and 16-23) times a, rounded like Mul8.
inline uint32_t Mul8Pair(uint32_t pair, uint32_t a) {
  // Each product is at most 255 * 255 = 65025, and with 128 added still below 65536, so the lower
  // channel never carries into the upper.
  uint32_t t = pair * a + 0x00800080u;
  t = (t + ((t >> 8) & 0x00FF00FFu)) >> 8;
  return t & 0x00FF00FFu;
}

// Two channels added, each saturating at 255.
inline uint32_t AddSaturatePair(uint32_t x, uint32_t y) {
  uint32_t t = x + y;
  // A sum above 255 sets bit 8 of its channel. 0x100 minus that carry is then 0xFF, which fills
  // the channel; without a carry it is 0x100, which the mask drops. 200 + 100 = 0x12C becomes 255.
  t |= 0x01000100u - ((t >> 8) & 0x00FF00FFu);
  return t & 0x00FF00FFu;
}

// Alpha is scaled with the colours, so a premultiplied pixel stays premultiplied: alpha 200 times
// 128 gives 100.
inline uint32_t ScalePixel(uint32_t s, uint32_t a) {
  return Mul8Pair(s & 0x00FF00FFu, a) | (Mul8Pair((s >> 8) & 0x00FF00FFu, a) << 8);
}

// s over d: s + d (255 - inverse alpha).
inline uint32_t Over(uint32_t s, uint32_t d, uint32_t inverseAlpha) {
  // The colours of s must already be multiplied by its alpha. With s = 100 at alpha 128 and d =
  // 200, the result is 100 + 200 * 127 / 255, rounded to 200.
  const uint32_t rb = AddSaturatePair(Mul8Pair(d & 0x00FF00FFu, inverseAlpha), s & 0x00FF00FFu);
  const uint32_t ag =
      AddSaturatePair(Mul8Pair((d >> 8) & 0x00FF00FFu, inverseAlpha), (s >> 8) & 0x00FF00FFu);
  return rb | (ag << 8);
}

// Branch-free per pixel, so the loops vectorise.
void BlendRow(uint32_t* d, const uint32_t* s, int32_t n, const BlendFunction& blend) {
  const uint32_t ca = blend.constantAlpha;
  if (blend.alphaFormat & kBlendSourceAlpha) {
    // A constant alpha of 255 would leave each pixel unchanged, so the scaling is skipped.
    if (ca == 255) {
      for (int32_t i = 0; i < n; ++i) d[i] = Over(s[i], d[i], 255 - (s[i] >> 24));
    } else {
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t v = ScalePixel(s[i], ca);
        // The alpha is read after scaling, so the destination's share grows as the constant alpha
        // falls.
        d[i] = Over(v, d[i], 255 - (v >> 24));
      }
    }
    return;
  }
  // Without source alpha the constant alone weighs both sides, and the pixel's own alpha byte is
  // just scaled like a colour.
  for (int32_t i = 0; i < n; ++i) d[i] = Over(ScalePixel(s[i], ca), d[i], 255 - ca);
}

}  // namespace

bool AlphaBlend(DcHandle dest, int32_t x, int32_t y, int32_t width, int32_t height, DcHandle source,
                int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                BlendFunction blend) {
  if (blend.op != kBlendSourceOver || blend.flags != 0 || (blend.alphaFormat & ~kBlendSourceAlpha))
    return Fail(kErrorInvalidParameter);
  DcObject* d;
  DrawTarget t;
  if (!ResolveTarget(dest, d, t)) return false;
  DcObject* s = Find<DcObject>(source);
  if (!s) return false;
  // Negative sizes are an error here rather than a mirror, which is why both maps are built
  // unmirrored.
  if (width < 0 || height < 0 || sourceWidth < 0 || sourceHeight < 0)
    return Fail(kErrorInvalidParameter);
  Point sourceOffset;
  const Surface* sourceSurface = SourceSurface(*s, sourceOffset);
  StretchGeometry g;
  if (!MakeStretchGeometry(*d, t, *s, sourceOffset, x, y, width, height, sourceX, sourceY,
                           sourceWidth, sourceHeight, g))
    return false;
  if (!t.surface || !sourceSurface) return true;
  // The source rectangle must lie wholly on its surface, even when it is empty. This also makes
  // the conversions to 32 bits below exact.
  if (g.sx0 < 0 || g.sy0 < 0 || g.sx0 + g.sw > sourceSurface->Width() ||
      g.sy0 + g.sh > sourceSurface->Height())
    return Fail(kErrorInvalidParameter);
  if (g.dw == 0 || g.dh == 0 || g.sw == 0 || g.sh == 0) return true;

  SourceView view;
  view.surface = sourceSurface;
  if (sourceSurface == t.surface &&
      !view.TakeSnapshot(
          Rect{int32_t(g.sx0), int32_t(g.sy0), int32_t(g.sx0 + g.sw), int32_t(g.sy0 + g.sh)}))
    return false;
  g.sx0 += view.dx;
  g.sy0 += view.dy;

  const bool halftone = d->state.stretchMode == StretchMode::kHalftone;
  const AxisMap::Kind kind = halftone ? AxisMap::Kind::kArea : AxisMap::Kind::kNearest;
  const Rect box = t.clip.Bounds();
  AxisMap xs, ys;
  xs.Build(kind, g.dx0, g.dw, g.sx0, g.sw, false, view.surface->Width(), box.left, box.right);
  ys.Build(kind, g.dy0, g.dh, g.sy0, g.sh, false, view.surface->Height(), box.top, box.bottom);
  Region area = t.clip;
  // Limits drawing to mapped pixels, so the lookups below need no range checks.
  area.IntersectWith(Rect{xs.start, ys.start, xs.end, ys.end});
  if (area.IsEmpty()) return true;

  const ValueConverter convert(*t.surface, d->state.textColor, d->state.backColor, view.surface,
                               s->state.backColor);
  const ColorReader reader(*view.surface, convert, true);
  // Built for either kind, but its Row needs the weights of area maps and is called for halftone
  // only.
  AreaSampler sampler(xs, ys, *view.surface, reader);
  const bool unscaled = g.dw == g.sw && g.dh == g.sh && view.surface->BitsPerPixel() == 32;
  Surface& out = *t.surface;
  const bool direct = out.BitsPerPixel() == 32;
  std::vector<uint32_t> src, dst;
  for (const Rect& r : area.Rects()) {
    const int32_t n = int32_t(r.Width());
    src.resize(size_t(n));
    dst.resize(size_t(n));
    for (int32_t yy = r.top; yy < r.bottom; ++yy) {
      const uint32_t* row;
      if (unscaled) {
        // Unscaled 32-bit rows are read straight from the source. Destination row yy belongs to
        // source row yy - dy0 + sy0, and columns follow the same rule.
        row = reinterpret_cast<const uint32_t*>(view.surface->Row(int32_t(yy - g.dy0 + g.sy0))) +
              (r.left - g.dx0 + g.sx0);
      } else if (halftone) {
        sampler.Row(yy, r.left, n, src.data());
        row = src.data();
      } else {
        const size_t ky = size_t(yy - ys.start);
        for (int32_t i = 0; i < n; ++i)
          src[size_t(i)] = reader.Color(ys.first[ky], xs.first[size_t(r.left + i - xs.start)]);
        row = src.data();
      }
      // A 32-bit destination is blended in place. Other formats are read as colours, blended, then
      // converted back.
      if (direct) {
        uint32_t* target = reinterpret_cast<uint32_t*>(out.Row(yy)) + r.left;
        BlendRow(target, row, n, blend);
      } else {
        for (int32_t i = 0; i < n; ++i) dst[size_t(i)] = out.GetColor(r.left + i, yy);
        BlendRow(dst.data(), row, n, blend);
        for (int32_t i = 0; i < n; ++i) dst[size_t(i)] = convert.FromColor(dst[size_t(i)]);
        WriteValues(out, yy, r.left, n, dst.data());
      }
    }
  }
  out.AddDamage(area.Bounds());
  return true;
}

// ---- Scrolling ----

bool ScrollDC(DcHandle dc, int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip,
              RegionHandle update, Rect* updateRect) {
  DcObject* d;
  DrawTarget t;
  if (!ResolveTarget(dc, d, t)) return false;
  // Both handles are checked before any output is cleared, so a failed lookup leaves the caller's
  // values alone.
  auto* updateObject = update ? Find<RegionObject>(update) : nullptr;
  if (update && !updateObject) return false;
  // Cleared early, so a return without drawing reports nothing uncovered.
  if (updateRect) *updateRect = Rect{};
  if (updateObject) updateObject->region.SetEmpty();
  if (!t.surface) return true;
  // Everything in device coordinates first.
  const Point org = d->state.windowOrigin;
  const auto toDevice = [&](const Rect& r) { return Offset(r, -int64_t(org.x), -int64_t(org.y)); };
  // The clip comes in surface coordinates, so the target's offset is taken out to match the other
  // rectangles.
  Region visible = t.clip;
  visible.Offset(-t.offset.x, -t.offset.y);
  const Rect whole = Offset(t.surface->Bounds(), -int64_t(t.offset.x), -int64_t(t.offset.y));
  const Rect scrollRect = scroll ? toDevice(*scroll) : whole;
  const Rect clipRect = clip ? toDevice(*clip) : Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

  // Just pixels that are visible now can move, since hidden ones hold nothing that belongs to this
  // window.
  Region source(Intersect(scrollRect, clipRect));
  source.IntersectWith(visible);
  Region moved = source;
  moved.Offset(dx, dy);
  moved.IntersectWith(clipRect);
  moved.IntersectWith(visible);

  Region inside(Intersect(scrollRect, clipRect));
  inside.IntersectWith(visible);
  // What the moved pixels did not cover needs repainting. Scrolling columns 0 to 100 by dx = 10
  // fills 10 to 100, and 0 to 10 are left.
  Region uncovered = Region::Combine(inside, moved, CombineMode::kDiff);

  Region movedOnSurface = moved;
  movedOnSurface.Offset(t.offset.x, t.offset.y);
  // The moved region serves as the clip. The signs are reversed because Transfer expects the way
  // from destination to source.
  if (!Transfer(*d, t, movedOnSurface, movedOnSurface.Bounds(), RopCode(RasterOp::kSrcCopy), d,
                t.surface, -dx, -dy))
    return false;
  // Stored after the copy has succeeded; until then the outputs stay empty.
  if (updateObject) updateObject->region = uncovered;
  if (updateRect) *updateRect = uncovered.Bounds();
  return true;
}

}  // namespace platform
