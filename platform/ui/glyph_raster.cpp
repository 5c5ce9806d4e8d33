/*
 * Scales an outline from font units to pixels, flips it to y down and turns it into a coverage
 * bitmap. Rasterize takes the pixel bounds first, so that contours can be shifted into a grid
 * whose corner is at zero. WalkContour then rebuilds the line and curve segments of one contour at
 * a time and feeds them to a single Accumulator, where opposite windings cancel and so leave
 * holes. Resolve has to run last, because until then the cells hold differences along a row and
 * not coverage.
 */
#include "platform/ui/glyph_raster.h"

#include <algorithm>
#include <cmath>

namespace platform::truetype {

namespace {

struct P {
  float x, y;
};

P Mid(P a, P b) { return P{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// Signed area per pixel; a row's running sum is the winding-weighted
// coverage of each pixel.
class Accumulator {
 public:
  // Two spare cells per row take what an edge on the right border writes. With width 10, a line at
  // x = 10 has i0 = 10 and adds to cells 10 and 11.
  Accumulator(int32_t width, int32_t height)
      : width_(width),
        height_(height),
        stride_(width + 2),
        cells_(size_t(stride_) * size_t(height), 0.0f) {}

  // Adds one edge row by row. In each row the cells added sum to the signed height crossed, so
  // pixels wholly right of the edge see that full height and pixels left of it see none.
  void Line(P a, P b) {
    a = Clamp(a);
    b = Clamp(b);
    // A level edge covers no height, and letting it through would divide by zero in the slope
    // below.
    if (a.y == b.y) return;
    float dir = 1;
    if (a.y > b.y) {
      std::swap(a, b);
      dir = -1;
    }
    const float dxdy = (b.x - a.x) / (b.y - a.y);
    float x = a.x;
    const int32_t yEnd = std::min(height_, int32_t(std::ceil(b.y)));
    for (int32_t y = std::max(0, int32_t(std::floor(a.y))); y < yEnd; ++y) {
      float* row = cells_.data() + size_t(y) * size_t(stride_);
      const float dy = std::min(float(y + 1), b.y) - std::max(float(y), a.y);
      // Rounding may carry the end a hair outside the clamped span: column
      // -1 would be a cell before the grid.
      const float xNext = std::clamp(x + dxdy * dy, 0.0f, float(width_));
      const float d = dy * dir;
      const float x0 = std::min(x, xNext), x1 = std::max(x, xNext);
      const float x0Floor = std::floor(x0), x1Ceil = std::ceil(x1);
      const int32_t i0 = int32_t(x0Floor), i1 = int32_t(x1Ceil);
      if (i1 <= i0 + 1) {
        // Within one pixel column: the area right of the mean x.
        const float mid = 0.5f * (x + xNext) - x0Floor;
        // A vertical edge at x = 2.25 through a whole row has mid 0.25: cell 2 gets 0.75 and cell
        // 3 gets 0.25, so the running sum is 0.75 in pixel 2 and 1 from pixel 3 on.
        row[i0] += d - d * mid;
        row[i0 + 1] += d * mid;
      } else {
        // Across columns: a triangle at each end, equal strips between.
        const float s = 1.0f / (x1 - x0);
        const float f0 = x0 - x0Floor;
        const float a0 = 0.5f * s * (1 - f0) * (1 - f0);
        const float f1 = x1 - x1Ceil + 1;
        const float am = 0.5f * s * f1 * f1;
        row[i0] += d * a0;
        if (i1 == i0 + 2) {
          row[i0 + 1] += d * (1 - a0 - am);
        } else {
          const float a1 = s * (1.5f - f0);
          row[i0 + 1] += d * (a1 - a0);
          for (int32_t i = i0 + 2; i < i1 - 1; ++i) row[i] += d * s;
          const float a2 = a1 + float(i1 - i0 - 3) * s;
          row[i1 - 1] += d * (1 - a2 - am);
        }
        row[i1] += d * am;
      }
      x = xNext;
    }
  }

  void Quad(P a, P c, P b) {
    const float ddx = a.x - 2 * c.x + b.x, ddy = a.y - 2 * c.y + b.y;
    // A chord over 1/n of a parabola strays by |a - 2c + b| / (4 n^2) at
    // most: keep that within a sixty-fourth of a pixel.
    const float bend = 4.0f * std::sqrt(std::sqrt(ddx * ddx + ddy * ddy));
    // A bend vector of length 4 gives 4 * sqrt(4) = 8 chords. A straight curve gives 0, raised to
    // 1 so that its end is still reached; the cap of 64 is met at length 256.
    const int32_t n = std::clamp(int32_t(std::ceil(bend)), 1, 64);
    P prev = a;
    for (int32_t i = 1; i <= n; ++i) {
      const float t = float(i) / float(n), u = 1 - t;
      const P next{u * u * a.x + 2 * u * t * c.x + t * t * b.x,
                   u * u * a.y + 2 * u * t * c.y + t * t * b.y};
      Line(prev, next);
      prev = next;
    }
  }

  void Resolve(bool oneBit, std::vector<uint8_t>& out) const {
    out.resize(size_t(width_) * size_t(height_));
    for (int32_t y = 0; y < height_; ++y) {
      const float* row = cells_.data() + size_t(y) * size_t(stride_);
      uint8_t* o = out.data() + size_t(y) * size_t(width_);
      float sum = 0;
      for (int32_t x = 0; x < width_; ++x) {
        sum += row[x];
        // The sign only tells the contour's direction, so it is dropped; overlapping contours can
        // sum past 1 and are cut to full.
        const float c = std::min(std::fabs(sum), 1.0f);
        o[x] = oneBit ? (c >= 0.5f ? 255 : 0) : uint8_t(c * 255.0f + 0.5f);
      }
    }
  }

 private:
  // Keeps cell indices inside the row. A point left of the grid moves to column 0 and not away, so
  // its edge still counts for the pixels to its right.
  P Clamp(P p) const {
    return P{std::clamp(p.x, 0.0f, float(width_)), std::clamp(p.y, 0.0f, float(height_))};
  }

  int32_t width_, height_, stride_;
  std::vector<float> cells_;
};

// One closed contour in pixel coordinates, its curves resolved.
void WalkContour(const std::vector<P>& pts, const std::vector<bool>& on, Accumulator& acc) {
  const size_t n = pts.size();
  if (n < 2) return;
  size_t first = n;
  for (size_t i = 0; i < n; ++i)
    if (on[i]) {
      first = i;
      break;
    }
  // Start on an on-curve point; with none, at the midpoint of the last
  // and first controls.
  P start = first < n ? pts[first] : Mid(pts[n - 1], pts[0]);
  const size_t from = first < n ? first + 1 : 0;
  const size_t count = first < n ? n - 1 : n;
  P prev = start, control{};
  bool haveControl = false;
  // One extra step returns to start and closes the contour. With 4 points and the first on-curve
  // one at index 1, the loop visits 2, 3 and 0, then start; with no on-curve point it visits each
  // of them before closing.
  for (size_t k = 0; k <= count; ++k) {
    const bool closing = k == count;
    const size_t i = (from + k) % n;
    const P q = closing ? start : pts[i];
    const bool qOn = closing || on[i];
    if (qOn) {
      if (haveControl)
        acc.Quad(prev, control, q);
      else
        acc.Line(prev, q);
      prev = q;
      haveControl = false;
    } else if (haveControl) {
      // Two control points in a row imply an on-curve point halfway between them, which ends one
      // curve and begins the next.
      const P m = Mid(control, q);
      acc.Quad(prev, control, m);
      prev = m;
      control = q;
    } else {
      control = q;
      haveControl = true;
    }
  }
}

}  // namespace

GlyphBitmap Rasterize(const GlyphOutline& outline, const RasterOptions& options) {
  GlyphBitmap bitmap;
  if (outline.points.empty()) return bitmap;
  std::vector<P> pts(outline.points.size());
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (size_t i = 0; i < pts.size(); ++i) {
    const OutlinePoint& o = outline.points[i];
    // Font units are y up; pixels y down.
    pts[i] = P{(o.x + options.shear * o.y) * options.scale, -o.y * options.scale};
    minX = std::min(minX, pts[i].x), maxX = std::max(maxX, pts[i].x);
    minY = std::min(minY, pts[i].y), maxY = std::max(maxY, pts[i].y);
  }
  // Tested before the conversions below, since turning an infinite or out-of-range float into
  // int32_t is undefined.
  if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) ||
      !std::isfinite(maxY) || std::fabs(minX) > 1e7f || std::fabs(maxX) > 1e7f ||
      std::fabs(minY) > 1e7f || std::fabs(maxY) > 1e7f)
    return bitmap;
  const int32_t left = int32_t(std::floor(minX)), top = int32_t(std::floor(minY));
  const int32_t right = int32_t(std::ceil(maxX)), bottom = int32_t(std::ceil(maxY));
  const int64_t width = int64_t(right) - left, height = int64_t(bottom) - top;
  if (width <= 0 || height <= 0 || width * height > kMaxGlyphPixels) return bitmap;

  Accumulator acc{int32_t(width), int32_t(height)};
  size_t begin = 0;
  std::vector<P> contour;
  std::vector<bool> on;
  for (uint32_t end : outline.contourEnds) {
    // Ends are exclusive indices that may not go backwards. The first bad one stops the walk, and
    // contours added before it stay in the bitmap.
    if (end > pts.size() || end < begin) break;
    contour.clear();
    on.clear();
    for (size_t i = begin; i < end; ++i) {
      contour.push_back(P{pts[i].x - float(left), pts[i].y - float(top)});
      on.push_back(outline.points[i].onCurve);
    }
    WalkContour(contour, on, acc);
    begin = end;
  }
  bitmap.left = left;
  bitmap.top = top;
  bitmap.width = int32_t(width);
  bitmap.height = int32_t(height);
  acc.Resolve(options.oneBit, bitmap.coverage);
  return bitmap;
}

}  // namespace platform::truetype
