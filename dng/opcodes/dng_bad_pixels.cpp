/*
 * Repairs defective samples of a single-plane 16-bit Bayer mosaic, found either by a marker value
 * or from a list of points and rectangles. The marker repair reads the source buffer and writes
 * the destination, so a repaired value never feeds another repair. The list repair works inside
 * the source buffer: points are mended first, then rectangles, which treat mended points as good,
 * and the result is copied out last. The list's searches need sorted points, which both
 * constructors of the list opcode provide. New values come from neighbours of the same colour, as
 * IsGreenSample tells it, averaged along the directions of least change or over the nearest usable
 * group.
 */
#include "dng/opcodes/dng_bad_pixels.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_stream.h"

namespace {

// A rectangle grown on every side, kept inside 32 bits.
dng_rect_int32 GrowRect(const dng_rect_int32& r, int32_t pad) {
  // Works in 64 bits and saturates, so padding an area that touches the 32-bit limits cannot wrap
  // round to the opposite side.
  auto clamp = [](int64_t x) {
    return int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
  };
  return dng_rect_int32(clamp(int64_t(r.t) - pad), clamp(int64_t(r.l) - pad),
                        clamp(int64_t(r.b) + pad), clamp(int64_t(r.r) + pad));
}

// Half-open test: the bottom row and right column of the rectangle lie outside it. The 64-bit
// arguments let callers pass sums without a cast.
bool Contains(const dng_rect_int32& r, int64_t row, int64_t col) {
  return row >= r.t && row < r.b && col >= r.l && col < r.r;
}

// Whether [t, b) x [l, r), in 64 bits, meets a rectangle.
bool Meets(int64_t t, int64_t l, int64_t b, int64_t r,
           const dng_rect_int32& rect) {
  // Strict comparison, so rectangles that share no more than an edge do not meet, and an empty
  // rectangle meets nothing.
  return std::max<int64_t>(t, rect.t) < std::min<int64_t>(b, rect.b) &&
         std::max<int64_t>(l, rect.l) < std::min<int64_t>(r, rect.r);
}

// The repairs use the 16-bit pixel accessors and name no plane, so both opcodes refuse other
// layouts in PrepareBuffers.
void CheckSingle16(uint32_t imagePlanes, uint32_t bufferPixelType) {
  if (imagePlanes != 1 || bufferPixelType != kPixelType_uint16)
    ThrowBadFormat("Bad pixel repair needs a single-plane 16-bit image");
}

// Rounded mean of k samples summing to s.
inline uint32_t RoundedMean(uint32_t s, uint32_t k) { return (s + k / 2) / k; }

struct Offset {
  int8_t v;
  int8_t h;
};

}  // namespace

// Green samples form a checkerboard, so the parity of row plus column decides. Adding phase +
// phase / 2 gives 0, 1, 3 and 4 for phases 0 to 3: phases 0 and 3 are green where row + col is
// even, phases 1 and 2 where it is odd. Row and column enter alike, which RepairRowStrip relies
// on. The sum is taken in 64 bits so that large coordinates do not overflow.
bool IsGreenSample(int32_t row, int32_t col, uint32_t bayerPhase) {
  const int64_t sum =
      int64_t(row) + col + int64_t(bayerPhase) + int64_t(bayerPhase / 2);
  return (sum & 1) == 0;
}

// ------------------------------------------------- FixBadPixelsConstant

dng_opcode_FixBadPixelsConstant::dng_opcode_FixBadPixelsConstant(
    uint32_t constant, uint32_t bayerPhase)
    : dng_filter_opcode(dngOpcode_FixBadPixelsConstant, dngVersion_1_3_0_0,
                        kFlag_None),
      fConstant(constant),
      fBayerPhase(bayerPhase) {}

dng_opcode_FixBadPixelsConstant::dng_opcode_FixBadPixelsConstant(
    dng_stream& stream)
    : dng_filter_opcode(dngOpcode_FixBadPixelsConstant, stream,
                        "FixBadPixelsConstant") {
  // The parameter block is two 32-bit words, so a size other than 8 is rejected before they are
  // read.
  if (stream.ReadU32() != 8) ThrowBadFormat("FixBadPixelsConstant size");
  fConstant = stream.ReadU32();
  fBayerPhase = stream.ReadU32();
}

void dng_opcode_FixBadPixelsConstant::WriteParameters(
    dng_stream& stream) const {
  stream.WriteU32(8);
  stream.WriteU32(fConstant);
  stream.WriteU32(fBayerPhase);
}

// Two rows by two columns is one period of the mosaic, so a border repeated in that step keeps
// each colour at its own parity.
dng_point_int32 dng_opcode_FixBadPixelsConstant::SourceRepeat() {
  return dng_point_int32(2, 2);
}

// The farthest neighbour read by ProcessArea is two rows or two columns away.
dng_rect_int32 dng_opcode_FixBadPixelsConstant::SourceAreaFor(
    const dng_rect_int32& dstArea, const dng_rect_int32&) {
  return GrowRect(dstArea, 2);
}

void dng_opcode_FixBadPixelsConstant::PrepareBuffers(
    dng_negative&, uint32_t, const dng_point_int32&, const dng_rect_int32&,
    uint32_t imagePlanes, uint32_t bufferPixelType, dng_memory_allocator&) {
  CheckSingle16(imagePlanes, bufferPixelType);
}

void dng_opcode_FixBadPixelsConstant::ProcessArea(dng_negative&, uint32_t,
                                                  dng_pixel_buffer& srcBuffer,
                                                  dng_pixel_buffer& dstBuffer,
                                                  const dng_rect_int32& dstArea,
                                                  const dng_rect_int32&) {
  // Copies the whole area first, so the loop has to write repaired samples only. Neighbours are
  // still read from srcBuffer, where a marker stays a marker, and the result does not depend on
  // scan order.
  dstBuffer.CopyAreaFrom(srcBuffer, dstArea, 0, 0, dstBuffer.fPlanes);

  const uint16_t constant = uint16_t(fConstant);
  // Nearest neighbours of the same colour: for green the four diagonal ones, for red or blue the
  // four at distance two along the row and the column. Image edges are not tested here, so the
  // source buffer must hold two samples beyond dstArea on each side.
  static constexpr Offset kGreen[4] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  static constexpr Offset kOther[4] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}};

  for (int32_t row = dstArea.t; row < dstArea.b; ++row) {
    for (int32_t col = dstArea.l; col < dstArea.r; ++col) {
      if (*srcBuffer.ConstPixel_uint16(row, col) != constant) continue;
      const Offset* offsets =
          IsGreenSample(row, col, fBayerPhase) ? kGreen : kOther;
      uint32_t sum = 0;
      uint32_t count = 0;
      for (uint32_t n = 0; n < 4; ++n) {
        const uint16_t x = *srcBuffer.ConstPixel_uint16(row + offsets[n].v,
                                                        col + offsets[n].h);
        // A neighbour that carries the marker is itself defective and is left out of the mean.
        if (x != constant) {
          sum += x;
          ++count;
        }
      }
      // The shift for four good neighbours equals RoundedMean(sum, 4). With fewer, the divisor is
      // the number found: 10 and 11 give (21 + 1) / 2 = 11. With none, the sample keeps the marker
      // value copied above.
      if (count == 4)
        *dstBuffer.DirtyPixel_uint16(row, col) = uint16_t((sum + 2) >> 2);
      else if (count > 0)
        *dstBuffer.DirtyPixel_uint16(row, col) =
            uint16_t(RoundedMean(sum, count));
    }
  }
}

// ------------------------------------------------------ dng_bad_pixel_set

void dng_bad_pixel_set::Reserve(uint32_t points, uint32_t rects) {
  fPoints.reserve(points);
  fRects.reserve(rects);
}

// Orders points by row, then column. FirstPointAtRow, PointStandsAlone and IsUsableNeighbour stop
// early on that order, so points added later call for another Sort before these are used.
void dng_bad_pixel_set::Sort() {
  std::sort(fPoints.begin(), fPoints.end(),
            [](const dng_point_int32& a, const dng_point_int32& b) {
              return a.v != b.v ? a.v < b.v : a.h < b.h;
            });
  std::sort(fRects.begin(), fRects.end(),
            [](const dng_rect_int32& a, const dng_rect_int32& b) {
              if (a.t != b.t) return a.t < b.t;
              if (a.l != b.l) return a.l < b.l;
              if (a.b != b.b) return a.b < b.b;
              return a.r < b.r;
            });
}

// True if no other listed point or rectangle touches the square of the given radius around the
// point. Scans outwards from index in both directions and stops once the row distance exceeds the
// radius. A duplicate of the point is at distance zero, so neither copy stands alone.
bool dng_bad_pixel_set::PointStandsAlone(uint32_t index,
                                         uint32_t radius) const {
  const dng_point_int32 p = fPoints[index];
  const int64_t r = radius;

  for (uint32_t j = index; j-- > 0;) {
    if (int64_t(p.v) - fPoints[j].v > r) break;
    if (std::llabs(int64_t(p.h) - fPoints[j].h) <= r) return false;
  }
  for (uint32_t j = index + 1; j < fPoints.size(); ++j) {
    if (int64_t(fPoints[j].v) - p.v > r) break;
    if (std::llabs(int64_t(p.h) - fPoints[j].h) <= r) return false;
  }
  for (const dng_rect_int32& rect : fRects) {
    // The extra 1 makes the square half-open like the rectangles: a point at row 10 with radius 2
    // covers rows 8 to 12, passed as [8, 13).
    if (Meets(int64_t(p.v) - r, int64_t(p.h) - r, int64_t(p.v) + r + 1,
              int64_t(p.h) + r + 1, rect))
      return false;
  }
  return true;
}

// Tests against the other rectangles, not against points, because ProcessArea has mended the
// points by the time this matters. Rectangles are compared one by one, so their order has no
// effect, and a duplicate that is not empty makes the answer false.
bool dng_bad_pixel_set::RectStandsAlone(uint32_t index, uint32_t radius) const {
  const dng_rect_int32 rect = fRects[index];
  const int64_t r = radius;
  for (uint32_t j = 0; j < fRects.size(); ++j) {
    if (j == index) continue;
    if (Meets(int64_t(rect.t) - r, int64_t(rect.l) - r, int64_t(rect.b) + r,
              int64_t(rect.r) + r, fRects[j]))
      return false;
  }
  return true;
}

// Says whether a sample may feed a repair: inside the image, in no listed rectangle and, when an
// index is given, not a listed point. RepairRectangle passes no index, since points already hold
// mended values at that stage.
bool dng_bad_pixel_set::IsUsableNeighbour(const dng_point_int32& position,
                                          const dng_rect_int32& imageBounds,
                                          uint32_t index) const {
  if (!Contains(imageBounds, position.v, position.h)) return false;
  for (const dng_rect_int32& rect : fRects)
    if (Contains(rect, position.v, position.h)) return false;
  // The index is just a starting place near position in the sorted list. The backward scan begins
  // at index itself and runs until the rows fall below position.v, the forward scan until they
  // rise above it, so between them they pass over each point of that row.
  if (index != kNoIndex && index < fPoints.size()) {
    for (uint32_t j = index + 1; j-- > 0;) {
      if (fPoints[j].v < position.v) break;
      if (fPoints[j] == position) return false;
    }
    for (uint32_t j = index + 1; j < fPoints.size(); ++j) {
      if (fPoints[j].v > position.v) break;
      if (fPoints[j] == position) return false;
    }
  }
  return true;
}

// Binary search on the sorted rows. Gives the point count when no point lies at or below that row
// in the image, so a loop starting there does nothing.
uint32_t dng_bad_pixel_set::FirstPointAtRow(int32_t row) const {
  return uint32_t(std::lower_bound(fPoints.begin(), fPoints.end(), row,
                                   [](const dng_point_int32& p, int32_t r) {
                                     return p.v < r;
                                   }) -
                  fPoints.begin());
}

// Compares element by element, so two sets with the same members are equal only if they are also
// in the same order, as they are after Sort.
bool dng_bad_pixel_set::operator==(const dng_bad_pixel_set& other) const {
  return fPoints == other.fPoints && fRects == other.fRects;
}

// ----------------------------------------------------- FixBadPixelsList

dng_opcode_FixBadPixelsList::dng_opcode_FixBadPixelsList(
    std::unique_ptr<dng_bad_pixel_set> list, uint32_t bayerPhase)
    : dng_filter_opcode(dngOpcode_FixBadPixelsList, dngVersion_1_3_0_0,
                        kFlag_None),
      fList(std::move(list)),
      fBayerPhase(bayerPhase) {
  // The other methods use fList without a null test, so a missing set is refused here.
  if (!fList) ThrowProgramError("Bad pixel list without a set");
  fList->Sort();
}

dng_opcode_FixBadPixelsList::dng_opcode_FixBadPixelsList(dng_stream& stream)
    : dng_filter_opcode(dngOpcode_FixBadPixelsList, stream,
                        "FixBadPixelsList") {
  const uint32_t size = stream.ReadU32();
  fBayerPhase = stream.ReadU32();
  const uint32_t points = stream.ReadU32();
  const uint32_t rects = stream.ReadU32();
  // The size must be 12 bytes for phase and counts, plus 8 per point and 16 per rectangle: 3
  // points and 1 rectangle need 12 + 24 + 16 = 52. The sum is done in 64 bits so that large counts
  // cannot wrap to a matching size, and size < 12 is tested first because the subtraction would
  // wrap.
  if (size < 12 ||
      uint64_t(size) - 12 != (uint64_t(points) + 2 * uint64_t(rects)) * 8)
    ThrowBadFormat("FixBadPixelsList size");
  // Comes before Reserve, so memory sized by the counts in the stream is requested after both
  // checks.
  CheckOpcodeBytesLeft(stream, uint64_t(size) - 12);

  fList = std::make_unique<dng_bad_pixel_set>();
  fList->Reserve(points, rects);
  for (uint32_t i = 0; i < points; ++i) {
    dng_point_int32 p;
    p.v = int32_t(stream.ReadU32());
    p.h = int32_t(stream.ReadU32());
    fList->AddPoint(p);
  }
  for (uint32_t i = 0; i < rects; ++i) {
    dng_rect_int32 r;
    r.t = int32_t(stream.ReadU32());
    r.l = int32_t(stream.ReadU32());
    r.b = int32_t(stream.ReadU32());
    r.r = int32_t(stream.ReadU32());
    fList->AddRect(r);
  }
  fList->Sort();
}

dng_opcode_FixBadPixelsList::~dng_opcode_FixBadPixelsList() = default;

void dng_opcode_FixBadPixelsList::WriteParameters(dng_stream& stream) const {
  // Computed in 64 bits because the counts can exceed what the 32-bit size field can state. The
  // layout must match the stream constructor field by field; coordinates are written as their
  // unsigned bit patterns and turned back on reading.
  const uint64_t size = 12 + 8 * uint64_t(fList->PointCount()) +
                        16 * uint64_t(fList->RectCount());
  if (size > 0xFFFFFFFFull) ThrowProgramError("Bad pixel list too large");
  stream.WriteU32(uint32_t(size));
  stream.WriteU32(fBayerPhase);
  stream.WriteU32(fList->PointCount());
  stream.WriteU32(fList->RectCount());
  for (uint32_t i = 0; i < fList->PointCount(); ++i) {
    stream.WriteU32(uint32_t(fList->PointAt(i).v));
    stream.WriteU32(uint32_t(fList->PointAt(i).h));
  }
  for (uint32_t i = 0; i < fList->RectCount(); ++i) {
    const dng_rect_int32& r = fList->RectAt(i);
    stream.WriteU32(uint32_t(r.t));
    stream.WriteU32(uint32_t(r.l));
    stream.WriteU32(uint32_t(r.b));
    stream.WriteU32(uint32_t(r.r));
  }
}

dng_point_int32 dng_opcode_FixBadPixelsList::SourceRepeat() {
  return dng_point_int32(2, 2);
}

// Points need 2 samples around them and rectangles 4. With both present the pads add up to 6: a
// rectangle may read a point 4 samples outside dstArea, and that point must first be mended from
// samples 2 further out.
dng_rect_int32 dng_opcode_FixBadPixelsList::SourceAreaFor(
    const dng_rect_int32& dstArea, const dng_rect_int32&) {
  int32_t pad = 0;
  if (fList->PointCount()) pad += 2;
  if (fList->RectCount()) pad += 4;
  return GrowRect(dstArea, pad);
}

void dng_opcode_FixBadPixelsList::PrepareBuffers(
    dng_negative&, uint32_t, const dng_point_int32&, const dng_rect_int32&,
    uint32_t imagePlanes, uint32_t bufferPixelType, dng_memory_allocator&) {
  CheckSingle16(imagePlanes, bufferPixelType);
}

void dng_opcode_FixBadPixelsList::ProcessArea(
    dng_negative&, uint32_t, dng_pixel_buffer& srcBuffer,
    dng_pixel_buffer& dstBuffer, const dng_rect_int32& dstArea,
    const dng_rect_int32& imageBounds) {
  const dng_bad_pixel_set& list = *fList;
  const bool haveRects = list.RectCount() > 0;
  const dng_rect_int32 fixArea = haveRects ? GrowRect(dstArea, 4) : dstArea;

  bool repairedPoint = false;
  for (uint32_t i = list.FirstPointAtRow(fixArea.t); i < list.PointCount();
       ++i) {
    const dng_point_int32 p = list.PointAt(i);
    // Points are in row order, so the first one below the area ends the loop. Columns are not
    // ordered across rows, hence the separate containment test.
    if (p.v >= fixArea.b) break;
    if (!Contains(fixArea, p.v, p.h)) continue;
    // The directional repair reads a full 5 x 5 window, which must lie in the image: with columns
    // 0 to 99, points in columns 2 to 97 qualify.
    const bool inside = int64_t(p.v) >= int64_t(imageBounds.t) + 2 &&
                        int64_t(p.h) >= int64_t(imageBounds.l) + 2 &&
                        int64_t(p.v) < int64_t(imageBounds.b) - 2 &&
                        int64_t(p.h) < int64_t(imageBounds.r) - 2;
    // Radius 2 matches that window, so no listed defect is among the samples read. The crowded
    // repair skips listed defects even if already mended. Either way the result does not depend on
    // the order of points, and neighbouring tiles agree on shared ones.
    if (inside && list.PointStandsAlone(i, 2))
      RepairIsolatedPoint(srcBuffer, p);
    else
      RepairCrowdedPoint(srcBuffer, i, imageBounds);
    repairedPoint = true;
  }

  // Rectangles come after all points, because their repair reads listed points as good samples.
  if (haveRects) {
    // Repaired points near the edge must show in the repeated border too.
    if (repairedPoint) srcBuffer.PadAroundArea(imageBounds, 2, 2);
    for (uint32_t i = 0; i < list.RectCount(); ++i) {
      const dng_rect_int32& rect = list.RectAt(i);
      // Clipped to this tile for writing, while the tests below use the whole rectangle, so each
      // tile picks the same method for it.
      const dng_rect_int32 fixRect = IntersectRects(rect, dstArea);
      if (fixRect.IsEmpty()) continue;
      // Radius 4 matches the 9 x 9 window of the strip repairs: no other rectangle may lie within
      // it.
      if (list.RectStandsAlone(i, 4)) {
        // A lone one-column defect has good samples on both sides, provided two columns remain
        // there. The window reaches 4 columns, so near an edge it also reads the border.
        if (rect.W() == 1 && int64_t(rect.l) >= int64_t(imageBounds.l) + 2 &&
            int64_t(rect.r) <= int64_t(imageBounds.r) - 2) {
          RepairColumnStrip(srcBuffer, fixRect);
          continue;
        }
        if (rect.H() == 1 && int64_t(rect.t) >= int64_t(imageBounds.t) + 2 &&
            int64_t(rect.b) <= int64_t(imageBounds.b) - 2) {
          RepairRowStrip(srcBuffer, fixRect);
          continue;
        }
      }
      // Fallback for wider rectangles, crowded ones and strips too close to the edge.
      RepairRectangle(srcBuffer, fixRect, imageBounds);
    }
  }

  dstBuffer.CopyAreaFrom(srcBuffer, dstArea, 0, 0, dstBuffer.fPlanes);
}

// --------------------------------------------------------------- repairs

namespace {

// One candidate direction through a bad sample. The two estimate offsets are same-colour samples
// on opposite sides of the centre; the pairs lie along the direction and measure how much the
// image changes that way. Entries past pairCount are zero and unused.
struct Direction {
  Offset estimate[2];
  uint32_t pairCount;
  Offset pair[8][2];
};

// 5 x 5 window around a lone point; tables by colour.
constexpr Direction kIsolatedOther[4] = {
    // vertical
    {{{-2, 0}, {2, 0}},
     8,
     {{{-1, 1}, {1, 1}},
      {{-1, -1}, {1, -1}},
      {{0, 1}, {2, 1}},
      {{-2, 1}, {0, 1}},
      {{0, -1}, {2, -1}},
      {{-2, -1}, {0, -1}},
      {{-1, 0}, {1, 0}},
      {{-2, 0}, {2, 0}}}},
    // diagonal
    {{{-2, -2}, {2, 2}},
     8,
     {{{0, -1}, {2, 1}},
      {{-1, 0}, {1, 2}},
      {{-1, -2}, {1, 0}},
      {{-2, -1}, {0, 1}},
      {{0, -2}, {2, 0}},
      {{-2, 0}, {0, 2}},
      {{-1, -1}, {1, 1}},
      {{-2, -2}, {2, 2}}}},
    // horizontal
    {{{0, -2}, {0, 2}},
     8,
     {{{1, 0}, {1, 2}},
      {{-1, 0}, {-1, 2}},
      {{1, -2}, {1, 0}},
      {{-1, -2}, {-1, 0}},
      {{1, -1}, {1, 1}},
      {{-1, -1}, {-1, 1}},
      {{0, -1}, {0, 1}},
      {{0, -2}, {0, 2}}}},
    // anti-diagonal
    {{{-2, 2}, {2, -2}},
     8,
     {{{0, 1}, {2, -1}},
      {{-1, 0}, {1, -2}},
      {{-1, 2}, {1, 0}},
      {{-2, 1}, {0, -1}},
      {{0, 2}, {2, 0}},
      {{-2, 0}, {0, -2}},
      {{-1, 1}, {1, -1}},
      {{-2, 2}, {2, -2}}}},
};

// For a green centre the diagonal neighbours at distance one are green as well, so the diagonal
// estimates use those instead of samples two steps away.
constexpr Direction kIsolatedGreen[4] = {
    // vertical
    {{{-2, 0}, {2, 0}},
     7,
     {{{0, 1}, {2, 1}},
      {{0, -1}, {2, -1}},
      {{-2, 1}, {0, 1}},
      {{-1, 1}, {1, 1}},
      {{-2, -1}, {0, -1}},
      {{-2, 0}, {2, 0}},
      {{-1, -1}, {1, -1}}}},
    // diagonal
    {{{-1, -1}, {1, 1}},
     7,
     {{{0, -1}, {2, 1}},
      {{-1, 0}, {1, 2}},
      {{-1, -2}, {1, 0}},
      {{-2, -1}, {0, 1}},
      {{0, -2}, {2, 0}},
      {{-2, 0}, {0, 2}},
      {{-1, -1}, {1, 1}}}},
    // horizontal
    {{{0, -2}, {0, 2}},
     7,
     {{{1, 0}, {1, 2}},
      {{-1, 0}, {-1, 2}},
      {{1, -2}, {1, 0}},
      {{-1, -2}, {-1, 0}},
      {{1, -1}, {1, 1}},
      {{-1, -1}, {-1, 1}},
      {{0, -2}, {0, 2}}}},
    // anti-diagonal
    {{{-1, 1}, {1, -1}},
     7,
     {{{0, 1}, {2, -1}},
      {{-1, 0}, {1, -2}},
      {{-1, 2}, {1, 0}},
      {{-2, 1}, {0, -1}},
      {{0, 2}, {2, 0}},
      {{-2, 0}, {0, -2}},
      {{-1, 1}, {1, -1}}}},
};

// 9 x 9 window around one sample of a bad column; column 0 is never read.
constexpr Direction kStripOther[7] = {
    // (2, 1)
    {{{-4, -2}, {4, 2}},
     6,
     {{{0, -1}, {4, 1}},
      {{-2, -1}, {2, 1}},
      {{-4, -1}, {0, 1}},
      {{-1, -1}, {3, 1}},
      {{-3, -1}, {1, 1}},
      {{-4, -2}, {4, 2}}}},
    // (1, 1)
    {{{-2, -2}, {2, 2}},
     6,
     {{{0, -1}, {2, 1}},
      {{-2, -1}, {0, 1}},
      {{1, -1}, {3, 1}},
      {{-1, -1}, {1, 1}},
      {{-3, -1}, {-1, 1}},
      {{-2, -2}, {2, 2}}}},
    // (1, 2)
    {{{-2, -4}, {2, 4}},
     6,
     {{{0, -3}, {2, 1}},
      {{-1, -2}, {1, 2}},
      {{-2, -1}, {0, 3}},
      {{-1, -1}, {1, 3}},
      {{-1, -3}, {1, 1}},
      {{-2, -4}, {2, 4}}}},
    // (0, 1)
    {{{0, -2}, {0, 2}},
     5,
     {{{1, -2}, {1, 2}},
      {{-1, -2}, {-1, 2}},
      {{1, -1}, {1, 1}},
      {{-1, -1}, {-1, 1}},
      {{0, -2}, {0, 2}}}},
    // (1, -2)
    {{{2, -4}, {-2, 4}},
     6,
     {{{0, 3}, {2, -1}},
      {{-1, 2}, {1, -2}},
      {{-2, 1}, {0, -3}},
      {{-1, 1}, {1, -3}},
      {{-1, 3}, {1, -1}},
      {{-2, 4}, {2, -4}}}},
    // (1, -1)
    {{{2, -2}, {-2, 2}},
     6,
     {{{0, 1}, {2, -1}},
      {{-2, 1}, {0, -1}},
      {{1, 1}, {3, -1}},
      {{-1, 1}, {1, -1}},
      {{-3, 1}, {-1, -1}},
      {{-2, 2}, {2, -2}}}},
    // (2, -1)
    {{{4, -2}, {-4, 2}},
     6,
     {{{0, 1}, {4, -1}},
      {{-2, 1}, {2, -1}},
      {{-4, 1}, {0, -1}},
      {{-1, 1}, {3, -1}},
      {{-3, 1}, {1, -1}},
      {{-4, 2}, {4, -2}}}},
};

// Green: every estimate but (0, 1) also takes 2t.
constexpr Direction kStripGreen[7] = {
    // (3, 1)
    {{{-3, -1}, {3, 1}},
     7,
     {{{-2, -2}, {1, -1}},
      {{-3, -1}, {3, 1}},
      {{-3, 1}, {0, 2}},
      {{-2, -1}, {4, 1}},
      {{-4, -1}, {2, 1}},
      {{0, -2}, {3, -1}},
      {{-1, 1}, {2, 2}}}},
    // (1, 1)
    {{{-1, -1}, {1, 1}},
     7,
     {{{-1, -1}, {1, 1}},
      {{-2, -2}, {1, 1}},
      {{-1, -1}, {2, 2}},
      {{-3, -1}, {-1, 1}},
      {{1, -1}, {3, 1}},
      {{-2, -1}, {0, 1}},
      {{0, -1}, {2, 1}}}},
    // (1, 3)
    {{{-1, -3}, {1, 3}},
     7,
     {{{-1, -2}, {1, 4}},
      {{-1, -4}, {1, 2}},
      {{0, -2}, {1, 1}},
      {{0, -4}, {1, -1}},
      {{-1, 1}, {0, 4}},
      {{-1, -1}, {0, 2}},
      {{-1, -3}, {1, 3}}}},
    // (0, 1)
    {{{0, -2}, {0, 2}},
     7,
     {{{2, -1}, {2, 1}},
      {{0, -2}, {0, 2}},
      {{0, -2}, {0, 2}},
      {{0, -1}, {0, 1}},
      {{-2, -1}, {-2, 1}},
      {{1, -1}, {1, 1}},
      {{-1, -1}, {-1, 1}}}},
    // (1, -3)
    {{{1, -3}, {-1, 3}},
     7,
     {{{-1, 2}, {1, -4}},
      {{-1, 4}, {1, -2}},
      {{0, 2}, {1, -1}},
      {{0, 4}, {1, 1}},
      {{-1, -1}, {0, -4}},
      {{-1, 1}, {0, -2}},
      {{-1, 3}, {1, -3}}}},
    // (1, -1)
    {{{1, -1}, {-1, 1}},
     7,
     {{{-1, 1}, {1, -1}},
      {{0, 1}, {2, -1}},
      {{-2, 1}, {0, -1}},
      {{1, 1}, {3, -1}},
      {{-3, 1}, {-1, -1}},
      {{-1, 1}, {2, -2}},
      {{-2, 2}, {1, -1}}}},
    // (3, -1)
    {{{3, -1}, {-3, 1}},
     7,
     {{{-2, 1}, {4, -1}},
      {{-4, 1}, {2, -1}},
      {{0, 2}, {3, 1}},
      {{-1, -1}, {2, -2}},
      {{-2, 2}, {1, 1}},
      {{-3, -1}, {0, -2}},
      {{-3, 1}, {3, -1}}}},
};
// Must stay the index of the (0, 1) entry in kStripGreen. Its estimate samples lie in the centre's
// own row, whereas the others come from rows an odd distance away.
constexpr uint32_t kStripGreenPlain = 3;  // (0, 1) takes no correction

// Samples around a centre, read through the buffer's steps.
class Window {
 public:
  // Keeps a pointer into the buffer, so the buffer must outlive the window, and nothing checks
  // that an offset stays inside it. Values are widened to int32_t, which lets differences go
  // negative.
  Window(const dng_pixel_buffer& buffer, int32_t row, int32_t col)
      : fCentre(buffer.ConstPixel_uint16(row, col)),
        fRowStep(buffer.fRowStep),
        fColStep(buffer.fColStep) {}

  int32_t operator()(int32_t dv, int32_t dh) const {
    return fCentre[ptrdiff_t(dv) * fRowStep + ptrdiff_t(dh) * fColStep];
  }
  int32_t operator()(const Offset& o) const { return (*this)(o.v, o.h); }

 private:
  const uint16_t* fCentre;
  int32_t fRowStep;
  int32_t fColStep;
};

// Sum of absolute differences over the pairs; a small sum means little change along the direction.
// With at most 8 pairs of 16-bit samples it stays far below the int32_t limit.
int32_t Gradient(const Window& w, const Direction& d) {
  int32_t g = 0;
  for (uint32_t k = 0; k < d.pairCount; ++k)
    g += std::abs(w(d.pair[k][0]) - w(d.pair[k][1]));
  return g;
}

// Mean of the estimates whose gradient is within 3/2 of the smallest.
template <size_t N>
int32_t SelectDirections(const int32_t (&gradient)[N],
                         const int32_t (&estimate)[N]) {
  int32_t minimum = gradient[0];
  for (size_t k = 1; k < N; ++k) minimum = std::min(minimum, gradient[k]);
  // The smallest gradient always passes its own threshold, even at 0, so count is at least 2 and
  // the division is defined. Gradients 10, 15, 16 and 40 give a threshold of 15, which keeps the
  // first two.
  const int32_t threshold = (3 * minimum) / 2;
  int32_t sum = 0;
  int32_t count = 0;
  for (size_t k = 0; k < N; ++k) {
    if (gradient[k] <= threshold) {
      sum += estimate[k];
      // Each estimate is a sum of two samples, so it counts twice. Estimates 200 and 210 give (410
      // + 2) / 4 = 103.
      count += 2;
    }
  }
  return (sum + count / 2) / count;
}

// Groups of neighbours in order of distance. The first holds diagonal neighbours, which match the
// centre's colour only when it is green; the other two have even offsets and match for each
// colour.
constexpr Offset kCrowdedGroups[3][4] = {
    {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}},
    {{-2, 0}, {2, 0}, {0, -2}, {0, 2}},
    {{-2, -2}, {-2, 2}, {2, -2}, {2, 2}},
};

// Ordered from near to far, out to 4 rows and columns. Groups 0, 3 and 5 have odd offsets and suit
// green centres only. Groups with four offsets leave the rest of their row as {0, 0}, which
// RepairRectangle takes as the end.
constexpr Offset kRectangleGroups[8][8] = {
    {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}},
    {{-2, 0}, {2, 0}, {0, -2}, {0, 2}},
    {{-2, -2}, {-2, 2}, {2, -2}, {2, 2}},
    {{-1, -3}, {-3, -1}, {1, -3}, {3, -1}, {-1, 3}, {-3, 1}, {1, 3}, {3, 1}},
    {{-4, 0}, {4, 0}, {0, -4}, {0, 4}},
    {{-3, -3}, {-3, 3}, {3, -3}, {3, 3}},
    {{-2, -4}, {-4, -2}, {2, -4}, {4, -2}, {-2, 4}, {-4, 2}, {2, 4}, {4, 2}},
    {{-4, -4}, {-4, 4}, {4, -4}, {4, 4}},
};

}  // namespace

// Needs a point that stands alone with its 5 x 5 window inside the image; ProcessArea checks both.
// None of the table offsets is (0, 0), so the bad value itself has no influence.
void dng_opcode_FixBadPixelsList::RepairIsolatedPoint(
    dng_pixel_buffer& buffer, const dng_point_int32& point) {
  const Window w(buffer, point.v, point.h);
  const Direction* table = IsGreenSample(point.v, point.h, fBayerPhase)
                               ? kIsolatedGreen
                               : kIsolatedOther;
  int32_t gradient[4];
  int32_t estimate[4];
  for (uint32_t k = 0; k < 4; ++k) {
    gradient[k] = Gradient(w, table[k]);
    estimate[k] = w(table[k].estimate[0]) + w(table[k].estimate[1]);
  }
  *buffer.DirtyPixel_uint16(point.v, point.h) =
      uint16_t(SelectDirections(gradient, estimate));
}

void dng_opcode_FixBadPixelsList::RepairCrowdedPoint(
    dng_pixel_buffer& buffer, uint32_t index,
    const dng_rect_int32& imageBounds) {
  const dng_point_int32 p = fList->PointAt(index);
  const bool green = IsGreenSample(p.v, p.h, fBayerPhase);
  // Red and blue start at group 1, since their diagonal neighbours have the opposite colour. The
  // first group with a usable sample decides, and farther ones are not mixed in.
  for (uint32_t group = green ? 0 : 1; group < 3; ++group) {
    uint32_t sum = 0;
    uint32_t count = 0;
    for (const Offset& o : kCrowdedGroups[group]) {
      const dng_point_int32 q(p.v + o.v, p.h + o.h);
      if (!fList->IsUsableNeighbour(q, imageBounds, index)) continue;
      sum += *buffer.ConstPixel_uint16(q.v, q.h);
      ++count;
    }
    if (count) {
      *buffer.DirtyPixel_uint16(p.v, p.h) = uint16_t(RoundedMean(sum, count));
      // If no group yields a usable sample, the loop ends without a write and the point keeps its
      // value.
      return;
    }
  }
}

// Expects a rectangle one column wide and uses only its left column. Rows are independent of each
// other, because the tables and the correction never read the bad column.
void dng_opcode_FixBadPixelsList::RepairColumnStrip(
    dng_pixel_buffer& buffer, const dng_rect_int32& rect) {
  const int32_t col = rect.l;
  for (int32_t row = rect.t; row < rect.b; ++row) {
    const Window v(buffer, row, col);
    int32_t gradient[7];
    int32_t estimate[7];
    int32_t lower;
    int32_t upper;
    // Green samples in odd rows from the centre may sit at another level than those in its own
    // kind of row. The correction t is the weighted mean of the even rows minus that of the odd
    // ones, with weights adding up to 32 each and 16 added for rounding. Even rows at 110 and odd
    // rows at 100 give (3536 - 3200) >> 5 = 10.
    if (IsGreenSample(row, col, fBayerPhase)) {
      // Corrects for the two kinds of green rows.
      const int32_t t = (4 * (v(-2, -2) + v(-2, 2) + v(2, -2) + v(2, 2) +
                              2 * (v(0, -2) + v(0, 2)) + 4) -
                         3 * (v(-1, -3) + v(-1, -1) + v(-1, 1) + v(-1, 3) +
                              v(1, -3) + v(1, -1) + v(1, 1) + v(1, 3)) -
                         (v(-3, -3) + v(-3, -1) + v(-3, 1) + v(-3, 3) +
                          v(3, -3) + v(3, -1) + v(3, 1) + v(3, 3))) >>
                        5;
      for (uint32_t k = 0; k < 7; ++k) {
        gradient[k] = Gradient(v, kStripGreen[k]);
        estimate[k] =
            v(kStripGreen[k].estimate[0]) + v(kStripGreen[k].estimate[1]);
        // Added twice because the estimate is a sum of two samples.
        if (k != kStripGreenPlain) estimate[k] += 2 * t;
      }
      const int32_t a = v(-1, -1), b = v(-1, 1), c = v(1, -1), d = v(1, 1);
      // The limits are the diagonal neighbours' range shifted by t, since those samples lie in the
      // other kind of row. The clamp to 0..65535 matters because t can push them out of the 16-bit
      // range.
      lower = std::clamp(std::min({a, b, c, d}) + t, 0, 65535);
      upper = std::clamp(std::max({a, b, c, d}) + t, 0, 65535);
    } else {
      for (uint32_t k = 0; k < 7; ++k) {
        gradient[k] = Gradient(v, kStripOther[k]);
        estimate[k] =
            v(kStripOther[k].estimate[0]) + v(kStripOther[k].estimate[1]);
      }
      // For red and blue the nearest good samples of the same colour in this row set the limits.
      lower = std::min(v(0, -2), v(0, 2));
      upper = std::max(v(0, -2), v(0, 2));
    }
    // Holds the mean within lower and upper, so directional estimates cannot overshoot the close
    // neighbours and the cast to 16 bits loses nothing.
    int32_t value = SelectDirections(gradient, estimate);
    value = std::min(value, upper);
    if (lower > value) value = lower;
    *buffer.DirtyPixel_uint16(row, col) = uint16_t(value);
  }
}

void dng_opcode_FixBadPixelsList::RepairRowStrip(dng_pixel_buffer& buffer,
                                                 const dng_rect_int32& rect) {
  // The same samples seen with rows and columns exchanged.
  dng_pixel_buffer transposed(buffer);
  // Swapping both the area and the steps makes (row, col) in this view address (col, row) of the
  // original, so the write lands in the original sample. The Bayer phase stays valid because
  // IsGreenSample is symmetric in row and column. A strip at row 7, columns 10 to 19, becomes
  // column 7, rows 10 to 19.
  transposed.fArea = dng_rect_int32(buffer.fArea.l, buffer.fArea.t,
                                    buffer.fArea.r, buffer.fArea.b);
  transposed.fRowStep = buffer.fColStep;
  transposed.fColStep = buffer.fRowStep;
  RepairColumnStrip(transposed, dng_rect_int32(rect.l, rect.t, rect.r, rect.b));
}

// Fills each sample with the mean of the nearest group that has a usable member. Samples in any
// listed rectangle are rejected, mended or not, so the fill order does not matter. If none of the
// groups helps, the sample stays as it is.
void dng_opcode_FixBadPixelsList::RepairRectangle(
    dng_pixel_buffer& buffer, const dng_rect_int32& rect,
    const dng_rect_int32& imageBounds) {
  for (int32_t row = rect.t; row < rect.b; ++row) {
    for (int32_t col = rect.l; col < rect.r; ++col) {
      const bool green = IsGreenSample(row, col, fBayerPhase);
      for (uint32_t group = 0; group < 8; ++group) {
        // These groups have odd offsets, which lead from red to blue or the reverse.
        if (!green && (group == 0 || group == 3 || group == 5)) continue;
        uint32_t sum = 0;
        uint32_t count = 0;
        for (const Offset& o : kRectangleGroups[group]) {
          // Marks the unused tail of a four-entry group; without this stop the centre itself would
          // be looked up as a neighbour.
          if (o.v == 0 && o.h == 0) break;
          const dng_point_int32 q(row + o.v, col + o.h);
          if (!fList->IsUsableNeighbour(q, imageBounds)) continue;
          sum += *buffer.ConstPixel_uint16(q.v, q.h);
          ++count;
        }
        if (count) {
          *buffer.DirtyPixel_uint16(row, col) =
              uint16_t(RoundedMean(sum, count));
          break;
        }
      }
    }
  }
}
