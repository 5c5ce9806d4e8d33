/*
 * Turns a pair of areas into per-axis spans, then scales the destination block by block from them.
 * Setup stores the pixmaps and plane ranges and calls SetAreas, which builds the spans and the
 * cell grid. Each ProcessStep picks one sub-block of a cell, asks MapRect for the source samples
 * it needs and passes both to Scale, which ends in ScaleDepth and the plane kernels. Spans hold
 * absolute source indices until ScaleDepth makes them relative to the block. The areas, modes and
 * spans must agree, so failures while building them end in Reset.
 */
#include "ormund/pixmaps/scaling/CPixScaler.h"

#include <algorithm>
#include <memory>

#include "ormund/pixmaps/process/CPixBufferedOperand.h"
#include "ormund/pixmaps/raster/CPixmap.h"

namespace Ormund {

// ---- Spans ---------------------------------------------------------------------------

float BuildReduceSpans(int32_t n, int32_t m, int32_t base, std::vector<CScaleSpan>& spans) {
  // Each destination sample covers m / n source samples, and a source sample cut by a boundary is
  // split between its two neighbours. For n = 2, m = 3, base = 0 the spans are 0..1 with weights 1
  // and 0.5, then 1..2 with weights 0.5 and 1. Either sum is 1.5, which the factor 2 / 3 brings
  // back to 1.
  spans.assign(size_t(std::max(n, 0)), CScaleSpan());
  const double M = m, N = n;
  // The weights stay floats: results round the same way everywhere.
  const float factor = float(N / M);
  // carry is the part of the last source sample left over for the next destination sample; g holds
  // the same share as a float weight.
  double carry = 0.0, previous = 0.0;
  float g = 0.0f;
  int32_t index = base;
  for (int32_t i = 1; i <= n; ++i) {
    CScaleSpan& s = spans[size_t(i - 1)];
    if (g > 0) {
      // The previous span used part of this source sample and index has already moved past it, so
      // step back one.
      s.first = index - 1;
      s.firstWeight = g;
    } else {
      s.first = index;
      s.firstWeight = 1.0f;
    }
    // Computed from i each time rather than by adding a step, so rounding errors do not build up
    // along the axis.
    const double position = i * M / N;
    double span = (position - previous) - carry;
    previous = position;
    // Whole source samples are stepped over here; what remains, at most 1, is the weight of the
    // last one. An exact 1 stays, so a boundary on a sample edge gives a full last weight.
    while (span > 1.0) {
      span -= 1.0;
      ++index;
    }
    carry = 1.0 - span;
    g = float(span);
    if (g > 0) {
      s.lastWeight = g;
      s.last = index;
    } else {
      s.lastWeight = 1.0f;
      // Nothing of the sample at index is covered, so the span ends on the one before it.
      s.last = index - 1;
    }
    g = 1.0f - g;
    ++index;
  }
  return factor;
}

void BuildLinearSpans(int32_t n, int32_t m, int32_t base, std::vector<CScaleSpan>& spans) {
  spans.assign(size_t(std::max(n, 0)), CScaleSpan());
  for (int32_t i = 0; i < n; ++i) {
    CScaleSpan& s = spans[size_t(i)];
    // The ends of both axes coincide: n = 5, m = 3 gives positions 0, 0.5, 1, 1.5 and 2. The
    // product is formed in double, so it cannot overflow an int32_t. A single destination sample
    // takes the first source sample, which also avoids dividing by zero.
    const double c = n > 1 ? double(i) * (m - 1) / (n - 1) : 0.0;
    const int32_t d = int32_t(c);
    const float frac = float(c - d);
    if (frac > 0 && frac < 1) {
      s.first = base + d;
      s.last = s.first + 1;
      s.firstWeight = 1.0f - frac;
      s.lastWeight = frac;
    } else {
      // A fraction just below 1 can round up to 1 as a float; the position then belongs to the
      // next sample. With first equal to last, no sample beyond the end is read.
      s.first = s.last = base + d + (frac >= 1 ? 1 : 0);
      s.firstWeight = 1.0f;
      s.lastWeight = 0.0f;
    }
  }
}

namespace {

// One axis: shrink, grow or copy. A growing axis keeps the factor it had.
void BuildAxis(int32_t destination, int32_t source, int32_t base, std::vector<CScaleSpan>& spans,
               float& factor, int32_t& mode) {
  if (destination < source) {
    factor = BuildReduceSpans(destination, source, base, spans);
    mode = kScaleReduce;
  } else if (source < destination) {
    BuildLinearSpans(destination, source, base, spans);
    mode = kScaleEnlarge;
  } else {
    // The spans keep whatever an earlier mapping left in them, so readers must test the mode
    // before using them.
    mode = kScaleCopy;
  }
}

}  // namespace

// ---- CPixScaler ----------------------------------------------------------------------

CPixScaler::CPixScaler(int32_t depthMode) : depthMode_(depthMode) {}

CPixScaler::~CPixScaler() = default;

void CPixScaler::Reset() {
  CPixState::Reset();
  dstRect_ = CRect();
  srcRect_ = CRect();
  // Swapping with an empty vector releases the storage, which clear would keep.
  std::vector<CScaleSpan>().swap(hSpans_);
  std::vector<CScaleSpan>().swap(vSpans_);
  hFactor_ = vFactor_ = 1.0f;
  hMode_ = vMode_ = kScaleCopy;
}

void CPixScaler::SetAreas(const CRect& destination, const CRect& source) {
  // Unchanged areas keep their spans, which depend on nothing but the two rectangles.
  if (destination == dstRect_ && source == srcRect_) return;
  if (!destination.HasArea() || !source.HasArea()) {
    Reset();
    return;
  }
  try {
    dstRect_ = destination;
    srcRect_ = source;
    BuildAxis(destination.Width(), source.Width(), source.left, hSpans_, hFactor_, hMode_);
    BuildAxis(destination.Height(), source.Height(), source.top, vSpans_, vFactor_, vMode_);
  } catch (...) {
    // The rectangles are set before the spans exist. Left in place after a failed allocation, they
    // would make the next call with the same areas return early with spans that do not match.
    Reset();
    throw;
  }
}

namespace {

// The source interval [from, to) that destination samples [begin, end) of
// one axis need.
void MapAxis(int32_t mode, const std::vector<CScaleSpan>& spans, int32_t destinationStart,
             int32_t sourceStart, int32_t begin, int32_t end, int32_t& from, int32_t& to) {
  // A copied axis is a plain shift; its spans may be stale or empty.
  if (mode == kScaleCopy) {
    from = begin + (sourceStart - destinationStart);
    to = end + (sourceStart - destinationStart);
  } else {
    // The range must be non-empty and inside the destination area, as it indexes the spans
    // directly. With destination 0..2 over source 10..13, the range [1, 2) has the span 11..12 and
    // gives [11, 13). Neighbouring ranges may share a source sample.
    from = spans[size_t(begin - destinationStart)].first;
    to = spans[size_t(end - destinationStart - 1)].last + 1;
  }
}

}  // namespace

CRect CPixScaler::MapRect(const CRect& r) const {
  CRect s;
  MapAxis(hMode_, hSpans_, dstRect_.left, srcRect_.left, r.left, r.right, s.left, s.right);
  MapAxis(vMode_, vSpans_, dstRect_.top, srcRect_.top, r.top, r.bottom, s.top, s.bottom);
  return s;
}

void CPixScaler::Scale(CPixmap& d, CPixmap& s, const CRect& dr, const CRect& sr, int32_t df,
                       int32_t dc, int32_t sf, int32_t sc) {
  switch (depthMode_) {
    case kScaleDepth8:
      Scale8(d, s, dr, sr, df, dc, sf, sc);
      break;
    case kScaleDepth16:
      Scale16(d, s, dr, sr, df, dc, sf, sc);
      break;
    case kScaleDepth32:
      Scale32(d, s, dr, sr, df, dc, sf, sc);
      break;
    default:
      break;
  }
}

void CPixScaler::Scale8(CPixmap& d, CPixmap& s, const CRect& dr, const CRect& sr, int32_t df,
                        int32_t dc, int32_t sf, int32_t sc) {
  ScaleDepth(8, d, s, dr, sr, df, dc, sf, sc);
}

void CPixScaler::Scale16(CPixmap& d, CPixmap& s, const CRect& dr, const CRect& sr, int32_t df,
                         int32_t dc, int32_t sf, int32_t sc) {
  ScaleDepth(16, d, s, dr, sr, df, dc, sf, sc);
}

void CPixScaler::Scale32(CPixmap& d, CPixmap& s, const CRect& dr, const CRect& sr, int32_t df,
                         int32_t dc, int32_t sf, int32_t sc) {
  ScaleDepth(32, d, s, dr, sr, df, dc, sf, sc);
}

namespace {

// The spans of a sub-block, with source indices relative to its first.
std::vector<CScaleSpan> RelativeSpans(const std::vector<CScaleSpan>& spans, int32_t from,
                                      int32_t count) {
  // The source view starts at the first sample the block needs, so a span 11..12 at the front
  // becomes 0..1. Weights do not change.
  std::vector<CScaleSpan> out(spans.begin() + from, spans.begin() + from + count);
  const int32_t base = out.empty() ? 0 : out.front().first;
  for (CScaleSpan& s : out) {
    s.first -= base;
    s.last -= base;
  }
  return out;
}

}  // namespace

// dr must lie inside the destination area, and sr must be what MapRect gives for it: the spans are
// rebased on the assumption that the source view starts at their first index.
void CPixScaler::ScaleDepth(int32_t bits, CPixmap& d, CPixmap& s, const CRect& dr, const CRect& sr,
                            int32_t df, int32_t dc, int32_t sf, int32_t sc) {
  // Samples of another width would be read past the rows' ends.
  if (d.GetDepth() != bits || s.GetDepth() != bits) return;
  CPixBufferedOperand dst(d, dr, df, dc, CPixBufferedOperand::kEdgeConstant, false);
  CPixBufferedOperand src(s, sr, sf, sc, CPixBufferedOperand::kEdgeConstant, false);
  const CPixelBuffer& dv = dst.GetView();
  const CPixelBuffer& sv = src.GetView();
  const int32_t w = dv.GetWidth(), h = dv.GetHeight();
  // A source with fewer planes in its range gives only that many.
  const int32_t planes = std::min(dv.GetPlaneCount(), sv.GetPlaneCount());
  if (w <= 0 || h <= 0 || planes <= 0) return;

  const size_t sample = size_t(bits / 8);
  // One running sum per destination column, used when the vertical axis shrinks.
  auto acc = std::make_unique<double[]>(size_t(w));
  // One block holds both row buffers of the horizontal pass, each w samples wide.
  auto rows = std::make_unique<uint8_t[]>(2 * size_t(w) * sample);

  const std::vector<CScaleSpan> hs = hMode_ == kScaleCopy
                                         ? std::vector<CScaleSpan>()
                                         : RelativeSpans(hSpans_, dr.left - dstRect_.left, w);
  const std::vector<CScaleSpan> vs = vMode_ == kScaleCopy
                                         ? std::vector<CScaleSpan>()
                                         : RelativeSpans(vSpans_, dr.top - dstRect_.top, h);

  // The arguments hold bare pointers into hs, vs, acc and rows, which therefore have to live until
  // the last plane is done. Only the plane addresses change in the loop.
  scaling::ScalePlaneArgs args;
  args.destinationRowBytes = dv.GetRowBytes();
  args.sourceRowBytes = sv.GetRowBytes();
  args.width = w;
  args.height = h;
  args.hSpans = hs.data();
  args.vSpans = vs.data();
  args.hFactor = hFactor_;
  args.vFactor = vFactor_;
  args.acc = acc.get();
  args.rowA = rows.get();
  args.rowB = rows.get() + size_t(w) * sample;
  for (int32_t p = 0; p < planes; ++p) {
    args.destination = dv.PlaneAddress(p);
    args.source = sv.PlaneAddress(p);
    if (bits == 8) scaling::ScalePlane8(vMode_, hMode_, args);
    if (bits == 16) scaling::ScalePlane16(vMode_, hMode_, args);
    if (bits == 32) scaling::ScalePlane32(vMode_, hMode_, args);
  }
  dst.MarkDirty();
  // Here rather than in the destructor, so that a failure is reported.
  dst.Flush();
}

// ---- CPixmapScaler -------------------------------------------------------------------

CPixmapScaler::CPixmapScaler(int32_t depthMode) : CPixScaler(depthMode) {}

CPixmapScaler::CPixmapScaler(CPixmap& d, CPixmap& s, int32_t depthMode, int32_t df, int32_t dc,
                             int32_t sf, int32_t sc)
    : CPixScaler(depthMode) {
  SetupWhole(d, s, df, dc, sf, sc);
}

CPixmapScaler::CPixmapScaler(CPixmap& d, CPixmap& s, const CRect& dr, const CRect& sr,
                             int32_t depthMode, int32_t df, int32_t dc, int32_t sf, int32_t sc)
    : CPixScaler(depthMode) {
  Setup(d, s, dr, sr, df, dc, sf, sc);
}

CPixmapScaler::~CPixmapScaler() = default;

void CPixmapScaler::Reset() {
  // With no steps per cell, ProcessStep returns before it divides by these zeros.
  hSubdivisions_ = vSubdivisions_ = 0;
  SetStepsPerCell(0);
  CPixScaler::Reset();
}

void CPixmapScaler::ClearSetup() {
  dstPixmap_ = srcPixmap_ = nullptr;
  dstFirstPlane_ = 0;
  dstPlaneCount_ = -1;
  srcFirstPlane_ = 0;
  srcPlaneCount_ = -1;
  Reset();
}

void CPixmapScaler::Setup(CPixmap& d, CPixmap& s, const CRect& dr, const CRect& sr, int32_t df,
                          int32_t dc, int32_t sf, int32_t sc) {
  // The pixmaps are kept by address and must outlive their use here. They are stored before
  // SetAreas, which checks the areas against their bounds.
  dstPixmap_ = &d;
  srcPixmap_ = &s;
  dstFirstPlane_ = df;
  dstPlaneCount_ = dc;
  srcFirstPlane_ = sf;
  srcPlaneCount_ = sc;
  SetAreas(dr, sr);
}

void CPixmapScaler::SetupWhole(CPixmap& d, CPixmap& s, int32_t df, int32_t dc, int32_t sf,
                               int32_t sc) {
  Setup(d, s, d.GetBounds(), s.GetBounds(), df, dc, sf, sc);
}

namespace {

// Touching edges count as inside. An empty rectangle can pass too; CPixScaler::SetAreas turns that
// away.
bool Contains(const CRect& outer, const CRect& r) {
  return outer.left <= r.left && outer.top <= r.top && r.right <= outer.right &&
         r.bottom <= outer.bottom;
}

// The smallest power of two not below the shrink ratio, at most 128.
int32_t Subdivisions(int32_t mode, int32_t source, int32_t destination) {
  // Shrinking 1000 samples to 300 has a ratio of 3.33 and gives 4: blocks of 128 / 4 = 32
  // destination samples, each needing about 107 source samples. Powers of two up to 128 divide a
  // cell evenly, down to blocks one sample wide.
  int32_t n = 1;
  if (mode != kScaleReduce) return n;
  const double ratio = double(source) / destination;
  while (n <= 64 && ratio > n) n *= 2;
  return n;
}

}  // namespace

void CPixmapScaler::SetAreas(const CRect& d, const CRect& s) {
  if (!dstPixmap_ || !srcPixmap_ || !Contains(dstPixmap_->GetBounds(), d) ||
      !Contains(srcPixmap_->GetBounds(), s)) {
    Reset();
    return;
  }
  // The same areas keep their spans, grid and counters.
  if (d == GetDestinationRect() && s == GetSourceRect() && HasCells()) return;
  try {
    // This goes first because it sets the modes that Subdivisions reads. Empty areas have been
    // reset by it, hence the test that follows.
    CPixScaler::SetAreas(d, s);
    if (!GetDestinationRect().HasArea() || !GetSourceRect().HasArea()) return;
    SetCellSize(d, kCellSize, kCellSize);
    hSubdivisions_ = Subdivisions(GetHMode(), s.Width(), d.Width());
    vSubdivisions_ = Subdivisions(GetVMode(), s.Height(), d.Height());
    SetStepsPerCell(hSubdivisions_ * vSubdivisions_);
  } catch (...) {
    Reset();
    throw;
  }
}

bool CPixmapScaler::ProcessStep(int32_t column, int32_t row, int32_t* stepCounter, bool,
                                PixProgressCallback callback, void* userData) {
  // The cell's count is also the index of its next sub-block, so an interrupted scale resumes
  // where it stopped.
  const uint32_t k = CPixState::GetCount(column, row);
  if (int64_t{k} >= GetStepsPerCell()) return true;
  const CRect cell = GetCellRect(column, row);
  const int32_t g = kCellSize / hSubdivisions_;
  const int32_t h = kCellSize / vSubdivisions_;
  // Sub-blocks run left to right, then down. With 4 by 2 subdivisions a block is 32 by 64, and k =
  // 6 lies at column 2, row 1: offset (64, 64).
  const int32_t x = cell.left + int32_t(k % uint32_t(hSubdivisions_)) * g;
  const int32_t y = cell.top + int32_t(k / uint32_t(hSubdivisions_)) * h;
  CRect block(x, y, x + g, y + h);
  // A sub-block past the destination's edge still counts as a step.
  if (block.IntersectWith(GetDestinationRect()))
    Scale(*dstPixmap_, *srcPixmap_, block, MapRect(block), dstFirstPlane_, dstPlaneCount_,
          srcFirstPlane_, srcPlaneCount_);
  // Counted only after Scale returns, so a step that throws is not taken as done.
  SetCount(column, row, k + 1);
  if (stepCounter) ++*stepCounter;
  return ReportProgress(1, callback, userData);
}

// ---- Entry points --------------------------------------------------------------------

void ScalePlanes(CPixmap& d, CPixmap& s, const CRect& dr, const CRect& sr, int32_t depthMode,
                 int32_t df, int32_t dc, int32_t sf, int32_t sc) {
  // Construction already does the whole setup; rejected areas leave no cells to finish.
  CPixmapScaler scaler(d, s, dr, sr, depthMode, df, dc, sf, sc);
  (void)scaler.FinishRange(0, 0, scaler.GetColumns(), scaler.GetRows());  // every step
}

void ScalePixmap(CPixmap& d, CPixmap& s, int32_t depthMode, int32_t df, int32_t dc, int32_t sf,
                 int32_t sc) {
  CPixmapScaler scaler(d, s, depthMode, df, dc, sf, sc);
  (void)scaler.FinishRange(0, 0, scaler.GetColumns(), scaler.GetRows());
}

}  // namespace Ormund
