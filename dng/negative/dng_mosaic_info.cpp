/*
 * Rebuilds full colour planes from a single-plane image in which each pixel holds one colour of a
 * small repeating pattern. ReadFromInfo and CompleteFromNegative collect the pattern and sizes,
 * ChooseDownScale picks a reduction and OutputSize gives the resulting image size. Interpolate
 * then takes one of two paths. At full size, a table of weighted neighbour offsets is built per
 * plane and pattern position and applied row by row to small pieces. At a reduced size, each
 * output pixel is the mean of the samples of each colour in its source block. CheckPattern runs
 * first on both paths, since the table builder and the averaging rely on a pattern that matches
 * the plane colours.
 */
#include "dng/negative/dng_mosaic_info.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_tile_iterator.h"
#include "dng/base/dng_utils.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_reference.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_tag_values.h"
#include "dng/negative/dng_negative.h"

namespace {

// Rounds toward minus infinity, unlike the built-in division: -1 / 2 gives -1 here, not 0.
// Neighbour offsets are often negative, so truncation would pick the wrong sample.
int32_t FloorDiv(int32_t a, int32_t b) {
  int32_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Gives 0..b-1 for negative a as well, provided b is positive: -1 with period 4 gives 3. This is
// what wraps neighbour lookups around the pattern.
int32_t Mod(int32_t a, int32_t b) {
  const int32_t m = a % b;
  return m < 0 ? m + b : m;
}

// The bilinear weight pair for a point between offsets x <= 0 <= y.
float WeightA(int32_t x, int32_t y) {
  // The nearer point weighs more: for offsets -1 and 3 the weights are 3/4 and 1/4. The arguments
  // are equal just when both are 0, a direct hit, and then all the weight goes here.
  return x == y ? 1.0f : float(double(y) / double(y - x));
}

float WeightB(int32_t x, int32_t y) {
  return x == y ? 0.0f : float(double(-x) / double(y - x));
}

// Where a plane's colour sits on the (scaled) pattern grid.
class plane_map {
 public:
  // Large enough for an 8 x 8 pattern doubled in both directions.
  static constexpr int32_t kMax = 16;

  int32_t fRows = 0;
  int32_t fCols = 0;
  bool fMap[kMax][kMax] = {};
  bool fRowMask[kMax] = {};
  bool fColMask[kMax] = {};

  // Coordinates may lie outside the pattern; they wrap, so cells at the border see their true
  // neighbours in the next period.
  bool At(int32_t r, int32_t c) const {
    return fMap[Mod(r, fRows)][Mod(c, fCols)];
  }

  // Signed distance to the nearest set entry of a mask, searching
  // cyclically in one direction (step -1 or +1); 0 when `pos` is set.
  template <typename Test>
  static int32_t Distance(int32_t pos, int32_t period, int32_t step,
                          Test test) {
    // One full period visits each position once. Ending the loop means the colour is absent along
    // that line, so no interpolation is possible.
    for (int32_t d = 0; d < period; ++d) {
      if (test(Mod(pos + step * d, period))) return step * d;
    }
    ThrowProgramError("Plane colour missing from the pattern");
  }
};

}  // namespace

// dng_mosaic_info

dng_mosaic_info::dng_mosaic_info() = default;

dng_mosaic_info::~dng_mosaic_info() = default;

// For an image that is not a colour filter mosaic the members keep their values. The pattern size
// is checked before it is stored, but colours are compared with the planes later, in CheckPattern.
void dng_mosaic_info::ReadFromInfo(dng_host&, dng_stream&, dng_info& info) {
  const dng_ifd* ifd = info.MainIFD();
  if (!ifd || ifd->fPhotometricInterpretation != piCFA) return;

  if (ifd->fCFARepeatPatternRows > kMaxCFAPattern ||
      ifd->fCFARepeatPatternCols > kMaxCFAPattern)
    ThrowBadFormat("CFA pattern too large");

  fCFAPatternSize = dng_point_int32(int32_t(ifd->fCFARepeatPatternRows),
                                    int32_t(ifd->fCFARepeatPatternCols));
  for (uint32_t r = 0; r < kMaxCFAPattern; ++r)
    for (uint32_t c = 0; c < kMaxCFAPattern; ++c)
      fCFAPattern[r][c] = ifd->fCFAPattern[r][c];

  // Without shared information the plane count becomes 0, which CheckPattern rejects if
  // interpolation is attempted.
  fColorPlanes = std::min<uint32_t>(
      info.fShared ? info.fShared->ColorPlanes() : 0, kMaxColorPlanes);
  for (uint32_t p = 0; p < fColorPlanes; ++p)
    fCFAPlaneColor[p] = ifd->fCFAPlaneColor[p];

  fCFALayout = ifd->fCFALayout;
  fBayerGreenSplit = ifd->fBayerGreenSplit;
}

void dng_mosaic_info::CompleteFromNegative(dng_host&, dng_negative& negative) {
  if (const dng_image* stage2 = negative.Stage2Image())
    fSrcSize = stage2->Size();

  // Rounded to whole pixels, since the size tests for down scales work with integers.
  fCroppedSize = dng_point_int32(
      RoundToNearestInt(negative.DefaultCropSizeV().AsReal64()),
      RoundToNearestInt(negative.DefaultCropSizeH().AsReal64()));

  const double scaleH = negative.DefaultScaleH().AsReal64();
  const double scaleV = negative.DefaultScaleV().AsReal64();
  // A zero or broken default scale would make every later size test
  // meaningless; keep square pixels then.
  const double aspect = scaleV > 0.0 ? scaleH / scaleV : 0.0;
  fAspectRatio = (aspect > 0.0 && std::isfinite(aspect)) ? aspect : 1.0;
}

// Splits the middle colour of a 2 x 2 pattern into two planes, so that its two sites are
// interpolated separately. Returns false with nothing changed unless there are three planes and
// colour 1 fills one of the diagonals.
bool dng_mosaic_info::MakeFourColorBayer() {
  if (fCFAPatternSize != dng_point_int32(2, 2) || fColorPlanes != 3)
    return false;

  const uint8_t color0 = fCFAPlaneColor[0];
  const uint8_t color1 = fCFAPlaneColor[1];
  const uint8_t color2 = fCFAPlaneColor[2];

  const bool greenDiagonal =
      fCFAPattern[0][0] == color1 && fCFAPattern[1][1] == color1;
  const bool greenAntiDiagonal =
      fCFAPattern[0][1] == color1 && fCFAPattern[1][0] == color1;
  if (!greenDiagonal && !greenAntiDiagonal) return false;

  // Looks for the smallest code not yet in use. Three codes are taken at most, so the search ends
  // at 3 or earlier.
  uint8_t color3 = 0;
  while (color3 == color0 || color3 == color1 || color3 == color2) ++color3;

  fColorPlanes = 4;
  fCFAPlaneColor[3] = color3;

  // The site given the new colour is the colour-1 site in the row without color0. For codes 0, 1,
  // 2 the pattern 0 1 / 1 2 becomes 0 1 / 3 2.
  if (fCFAPattern[0][0] == color0)
    fCFAPattern[1][0] = color3;
  else if (fCFAPattern[0][1] == color0)
    fCFAPattern[1][1] = color3;
  else if (fCFAPattern[1][0] == color0)
    fCFAPattern[0][0] = color3;
  else
    fCFAPattern[0][1] = color3;

  return true;
}

// Staggered layouts have samples half a step off in alternate columns or rows. Doubling the grid
// in that one direction gives them whole positions, at the price of an output twice as tall (2, 3)
// or twice as wide (4, 5).
dng_point_int32 dng_mosaic_info::InterpolationScale() const {
  switch (fCFALayout) {
    case 2:
    case 3:
      return dng_point_int32(2, 1);
    case 4:
    case 5:
      return dng_point_int32(1, 2);
    default:
      return dng_point_int32(1, 1);
  }
}

// Measures the longer side after rounding. A 3000 x 4000 crop at 3 x 3 gives 1000 and 1333, so the
// result is 1333. Scales below 1 count as 1, and a side does not fall below 1.
uint32_t dng_mosaic_info::CroppedSizeAfterDownScale(
    const dng_point_int32& downScale) const {
  const int64_t dv = std::max<int32_t>(downScale.v, 1);
  const int64_t dh = std::max<int32_t>(downScale.h, 1);
  const int64_t v = std::max<int64_t>(1, (fCroppedSize.v + dv / 2) / dv);
  const int64_t h = std::max<int64_t>(1, (fCroppedSize.h + dh / 2) / dh);
  return uint32_t(std::min<int64_t>(std::max(v, h), UINT32_MAX));
}

// Slides the block over the positions inside one pattern period and requires each plane's colour
// in each of them. For a 2 x 2 three-colour pattern a 1 x 2 block fails, because one row holds two
// colours at most.
bool dng_mosaic_info::DownScaleKeepsColors(
    const dng_point_int32& downScale) const {
  const int32_t rows = fCFAPatternSize.v;
  const int32_t cols = fCFAPatternSize.h;
  // A block at least as large as the pattern holds a whole period wherever it starts, so no search
  // is needed.
  if (downScale.v >= rows && downScale.h >= cols) return true;

  const int32_t bv = std::min(downScale.v, rows);
  const int32_t bh = std::min(downScale.h, cols);
  if (bv < 1 || bh < 1) return false;

  for (int32_t r0 = 0; r0 <= rows - bv; ++r0) {
    for (int32_t c0 = 0; c0 <= cols - bh; ++c0) {
      for (uint32_t p = 0; p < fColorPlanes; ++p) {
        bool found = false;
        for (int32_t r = r0; r < r0 + bv && !found; ++r)
          for (int32_t c = c0; c < c0 + bh && !found; ++c)
            found = fCFAPattern[r][c] == fCFAPlaneColor[p];
        if (!found) return false;
      }
    }
  }
  return true;
}

bool dng_mosaic_info::DownScaleMeetsSize(const dng_point_int32& downScale,
                                         uint32_t minSize) const {
  // 64 is the largest reduction the binning path accepts, so larger ones count as not meeting the
  // size.
  if (downScale.v > 64 || downScale.h > 64) return false;
  return CroppedSizeAfterDownScale(downScale) >= minSize;
}

// Tries growing reductions that keep the colours and stops when the next one is further from the
// preferred size or falls below the minimum. For a 3000 x 4000 crop, a 2 x 2 pattern, a preferred
// size of 1200 and a minimum of 0, the sizes are 4000, 2000, 1333 and 1000; 1333 is 133 away and
// 1000 is 200 away, so 3 x 3 is chosen.
dng_point_int32 dng_mosaic_info::ChooseDownScale(uint32_t minSize,
                                                 uint32_t prefSize,
                                                 double cropFactor) const {
  dng_point_int32 result(1, 1);
  if (prefSize == 0 || !HasColorPattern()) return result;

  // The sizes asked for apply to the cropped picture, so they are divided by the crop factor to
  // give the size needed before cropping. The preferred size is then raised to the minimum if it
  // lies below.
  const uint32_t minimum = TruncateRealToUInt32(minSize / cropFactor + 0.5);
  const uint32_t preferred =
      std::max(TruncateRealToUInt32(prefSize / cropFactor + 0.5), minimum);

  // Full size is the first candidate to beat, so a preferred size close to it leaves the result at
  // 1 x 1.
  int64_t best = CroppedSizeAfterDownScale(dng_point_int32(1, 1));

  // Strongly non-square pixels get unequal steps, so that binning brings the picture closer to
  // square. The limits 1.8 and 1/1.8 mirror each other: an aspect of 2 reduces 2 rows for each
  // column, and the ratio is capped at 4.
  int32_t stepH = 1;
  if (fAspectRatio < 0.5555555555555556)
    stepH = std::min(RoundToNearestInt(1.0 / fAspectRatio), 4);
  int32_t stepV = 1;
  if (fAspectRatio > 1.8) stepV = std::min(RoundToNearestInt(fAspectRatio), 4);

  // Starts at one step, not at 1 x 1 plus a step. The search for a colour-keeping scale ends at
  // the latest when both sides reach the pattern size.
  dng_point_int32 test(stepV, stepH);
  auto advance = [&]() {
    test.v += stepV;
    test.h += stepH;
  };
  while (!DownScaleKeepsColors(test)) advance();

  if (!DownScaleMeetsSize(test, minimum)) return result;

  while (true) {
    // The comparison is strict, so on a tie the smaller image wins.
    const int64_t size = CroppedSizeAfterDownScale(test);
    if (std::llabs(best - int64_t(preferred)) <
        std::llabs(size - int64_t(preferred)))
      break;
    result = test;
    do {
      advance();
    } while (!DownScaleKeepsColors(test));
    if (!DownScaleMeetsSize(test, minimum)) break;
    // Comes after result has moved on, so best is the size of the scale now held in result.
    best = size;
  }
  return result;
}

// An unusable scale gives 0 x 0. Otherwise sizes are rounded to nearest but kept at 1 or more:
// 4001 columns at scale 2 give 2001, and 3 columns at scale 64 give 1 instead of 0.
dng_point_int32 dng_mosaic_info::OutputSize(
    const dng_point_int32& downScale) const {
  if (downScale == dng_point_int32(1, 1)) {
    const dng_point_int32 scale = InterpolationScale();
    return dng_point_int32(fSrcSize.v * scale.v, fSrcSize.h * scale.h);
  }
  if (downScale.v > 64 || downScale.h > 64 || downScale.v < 1 ||
      downScale.h < 1)
    return dng_point_int32(0, 0);
  return dng_point_int32(
      std::max(1, (fSrcSize.v + downScale.v / 2) / downScale.v),
      std::max(1, (fSrcSize.h + downScale.h / 2) / downScale.h));
}

// Requires agreement both ways. A pattern cell without a plane would leave no filter index for
// binning, and a plane without a cell would leave the kernel search with nothing to find.
void dng_mosaic_info::CheckPattern() const {
  if (fCFAPatternSize.v < 1 || fCFAPatternSize.v > int32_t(kMaxCFAPattern) ||
      fCFAPatternSize.h < 1 || fCFAPatternSize.h > int32_t(kMaxCFAPattern))
    ThrowBadFormat("CFA pattern size");
  if (fColorPlanes < 1 || fColorPlanes > kMaxColorPlanes)
    ThrowBadFormat("CFA colour planes");

  bool seen[kMaxColorPlanes] = {};
  for (int32_t r = 0; r < fCFAPatternSize.v; ++r) {
    for (int32_t c = 0; c < fCFAPatternSize.h; ++c) {
      bool known = false;
      for (uint32_t p = 0; p < fColorPlanes; ++p) {
        if (fCFAPattern[r][c] == fCFAPlaneColor[p]) {
          seen[p] = true;
          known = true;
        }
      }
      if (!known) ThrowBadFormat("CFA colour that is no plane colour");
    }
  }
  for (uint32_t p = 0; p < fColorPlanes; ++p)
    if (!seen[p]) ThrowBadFormat("Plane colour missing from the CFA pattern");
}

// Cuts the output along its own tile grid and then into pieces of at most 128 x 128, so two small
// buffers serve the whole image. Source and output must share one pixel type, because the row
// routines do not convert.
void dng_mosaic_info::InterpolateFull(dng_host& host, dng_negative&,
                                      const dng_image& srcImage,
                                      dng_image& dstImage, uint32_t srcPlane) {
  CheckPattern();
  if (srcPlane >= srcImage.Planes() || dstImage.Planes() < fColorPlanes)
    ThrowProgramError("Interpolation planes");
  const uint32_t pixelType = dstImage.PixelType();
  if ((pixelType != kPixelType_uint16 && pixelType != kPixelType_real32) ||
      srcImage.PixelType() != pixelType)
    ThrowProgramError("Interpolation pixel types");

  const dng_point_int32 scale = InterpolationScale();
  // The scale is 1 or 2, so scale - 1 is the shift that turns an output coordinate into a source
  // coordinate.
  const int32_t shiftV = scale.v - 1;
  const int32_t shiftH = scale.h - 1;
  const int32_t patRows = fCFAPatternSize.v;
  const int32_t patCols = fCFAPatternSize.h;

  const dng_rect_int32 repeat = dstImage.RepeatTileArea();
  const dng_point_int32 tile(std::min<int32_t>(int32_t(repeat.H()), 128),
                             std::min<int32_t>(int32_t(repeat.W()), 128));
  if (tile.v < 1 || tile.h < 1) return;

  const uint32_t sampleSize = PixelTypeByteSize(pixelType);

  // One pattern period of margin on each side gives the kernels their neighbours. The row step
  // stays fixed even for smaller pieces, because the kernel offsets are computed from it.
  const int32_t srcRowStep = (tile.h >> shiftH) + 2 * patCols;
  const uint32_t srcRows = uint32_t((tile.v >> shiftV) + 2 * patRows);
  std::unique_ptr<dng_memory_block> srcBlock = host.AllocateBlock(
      ComputeBlockByteCount(uint32_t(srcRowStep), srcRows, 1, sampleSize));

  dng_pixel_buffer srcBuffer;
  srcBuffer.fPlane = srcPlane;
  srcBuffer.fPlanes = 1;
  srcBuffer.fRowStep = srcRowStep;
  srcBuffer.fColStep = 1;
  srcBuffer.fPlaneStep = 1;
  srcBuffer.fPixelType = pixelType;
  srcBuffer.fPixelSize = sampleSize;
  srcBuffer.fData = srcBlock->Data();

  std::unique_ptr<dng_memory_block> dstBlock =
      host.AllocateBlock(ComputeBlockByteCount(
          uint32_t(tile.h), uint32_t(tile.v), fColorPlanes, sampleSize));

  dng_pixel_buffer dstBuffer;
  dstBuffer.fPlane = 0;
  dstBuffer.fPlanes = fColorPlanes;
  // Each output row holds the rows of its planes one after another, tile.h samples apart, so a
  // plane's row is contiguous as the row routines expect.
  dstBuffer.fRowStep = int32_t(fColorPlanes) * tile.h;
  dstBuffer.fColStep = 1;
  dstBuffer.fPlaneStep = tile.h;
  dstBuffer.fPixelType = pixelType;
  dstBuffer.fPixelSize = sampleSize;
  dstBuffer.fData = dstBlock->Data();

  // The steps given here are baked into the kernel offsets, so they have to match fRowStep and
  // fColStep of srcBuffer.
  dng_mosaic_interpolator interpolator(*this, srcRowStep, 1);

  dng_tile_walker walker(repeat, dstImage.Bounds());
  dng_rect_int32 dstTile;
  while (walker.NextTile(dstTile)) {
    dng_tile_walker pieces(tile, dstTile);
    dng_rect_int32 piece;
    while (pieces.NextTile(piece)) {
      host.PollAbort();

      const dng_rect_int32 srcArea(
          (piece.t >> shiftV) - patRows, (piece.l >> shiftH) - patCols,
          (piece.b >> shiftV) + patRows, (piece.r >> shiftH) + patCols);
      // Pieces of odd position on a staggered grid can need one more
      // source column or row than the buffer holds.
      if (int64_t(srcArea.W()) > srcRowStep || srcArea.H() > srcRows)
        ThrowProgramError("Interpolation piece larger than its buffer");

      // The buffer is reused: setting fArea gives the same memory new coordinates before it is
      // filled.
      srcBuffer.fArea = srcArea;
      // Beyond the image edge samples repeat with the pattern's period, so they keep the colour
      // that the kernels expect at that position.
      srcImage.FetchPixels(srcBuffer, dng_image::edge_repeat, uint32_t(patRows),
                           uint32_t(patCols));

      dstBuffer.fArea = piece;
      interpolator.Interpolate(srcBuffer, dstBuffer);
      dstImage.StorePixels(dstBuffer);
    }
  }
}

void dng_mosaic_info::InterpolateBinned(dng_host& host, dng_negative&,
                                        const dng_image& srcImage,
                                        dng_image& dstImage,
                                        const dng_point_int32& downScale,
                                        uint32_t srcPlane) {
  // The pattern is checked before the task is built, because its constructor looks up a plane for
  // each pattern cell and divides by the down scale.
  CheckPattern();
  if (downScale.v < 1 || downScale.h < 1 || downScale.v > 64 ||
      downScale.h > 64)
    ThrowProgramError("Down scale out of range");
  if (srcPlane >= srcImage.Planes() || dstImage.Planes() < fColorPlanes)
    ThrowProgramError("Interpolation planes");

  dng_fast_interpolator task(*this, srcImage, dstImage, downScale, srcPlane);
  host.RunAreaTask(task, dstImage.Bounds());
}

void dng_mosaic_info::Interpolate(dng_host& host, dng_negative& negative,
                                  const dng_image& srcImage,
                                  dng_image& dstImage,
                                  const dng_point_int32& downScale,
                                  uint32_t srcPlane) {
  if (downScale == dng_point_int32(1, 1))
    InterpolateFull(host, negative, srcImage, dstImage, srcPlane);
  else
    InterpolateBinned(host, negative, srcImage, dstImage, downScale, srcPlane);
}

// dng_mosaic_kernel

void dng_mosaic_kernel::Add(const dng_point_int32& delta, float weight) {
  // Bilinear pairs yield a zero weight when one side hits a sample directly; dropping it saves an
  // entry.
  if (weight <= 0.0f) return;
  // Several interpolation routes can reach the same sample. Adding up their weights keeps one
  // entry per sample and the total unchanged.
  for (uint32_t j = 0; j < fCount; ++j) {
    if (fDelta[j] == delta) {
      fWeight32[j] += weight;
      return;
    }
  }
  if (fCount == kMaxCount) ThrowProgramError("Mosaic kernel full");
  fDelta[fCount] = delta;
  fWeight32[fCount] = weight;
  ++fCount;
}

// Turns grid offsets into buffer offsets and fixes the weights. It runs once per kernel, after the
// last Add, because it rewrites the deltas in place.
void dng_mosaic_kernel::Finish(const dng_point_int32& scale, uint32_t row,
                               uint32_t col, int32_t rowStep, int32_t colStep) {
  // On a doubled grid two output rows share one source row, so the offset depends on which of the
  // two this is. An offset of 1 from an even row stays in the same source row (0), and from an odd
  // row it reaches the next one (1).
  if (scale.v == 2)
    for (uint32_t j = 0; j < fCount; ++j)
      fDelta[j].v = FloorDiv(fDelta[j].v + int32_t(row % 2), 2);
  if (scale.h == 2)
    for (uint32_t j = 0; j < fCount; ++j)
      fDelta[j].h = FloorDiv(fDelta[j].h + int32_t(col % 2), 2);

  // Insertion sort by (row, column); at most 8 entries.
  for (uint32_t j = 1; j < fCount; ++j) {
    // Order by row and then column makes the samples be read in rising memory order. Weights move
    // along with their deltas.
    const dng_point_int32 delta = fDelta[j];
    const float weight = fWeight32[j];
    uint32_t k = j;
    while (k > 0 &&
           (fDelta[k - 1].v > delta.v ||
            (fDelta[k - 1].v == delta.v && fDelta[k - 1].h > delta.h))) {
      fDelta[k] = fDelta[k - 1];
      fWeight32[k] = fWeight32[k - 1];
      --k;
    }
    fDelta[k] = delta;
    fWeight32[k] = weight;
  }

  uint32_t total = 0;
  uint32_t largest = 0;
  for (uint32_t j = 0; j < fCount; ++j) {
    fOffset[j] = fDelta[j].v * rowStep + fDelta[j].h * colStep;
    const uint32_t w = TruncateRealToUInt32(double(fWeight32[j]) * 256.0 + 0.5);
    fWeight16[j] = int16_t(w);
    total += w;
    if (w > uint32_t(fWeight16[largest])) largest = j;
  }
  if (fCount) {
    // Rounded weights may miss 256, which would brighten or darken flat areas, so the largest
    // takes up the difference. Three weights of 1/3 round to 85 each, 255 in total, and the first
    // becomes 86. The unsigned sum may wrap, and the casts bring back the intended small value.
    fWeight16[largest] = int16_t(uint16_t(fWeight16[largest] + (256 - total)));
    // The float weights are taken from the corrected integers, so both pixel types interpolate
    // with the same proportions.
    for (uint32_t j = 0; j < fCount; ++j)
      fWeight32[j] = float(fWeight16[j]) / 256.0f;
  }
}

// dng_mosaic_kernel_set

void dng_mosaic_kernel_set::Build(const dng_mosaic_info& info, uint32_t plane,
                                  int32_t rowStep, int32_t colStep) {
  const uint32_t layout = info.fCFALayout;
  if (layout < 1 || layout > 9) ThrowProgramError("Unknown CFA layout");

  fScale = info.InterpolationScale();
  const int32_t patRows = info.fCFAPatternSize.v;
  const int32_t patCols = info.fCFAPatternSize.h;
  int32_t R = patRows * fScale.v;
  int32_t C = patCols * fScale.h;
  int32_t step = 1;
  // Layouts 6 to 9 shift samples in both directions, so both axes are doubled. Output pixels sit
  // at the even positions, and the kernel loop therefore steps by 2.
  if (layout >= 6) {
    R *= 2;
    C *= 2;
    step = 2;
  }
  if (R < 1 || C < 1 || R > int32_t(kMaxPattern) || C > int32_t(kMaxPattern))
    ThrowProgramError("Mosaic pattern size");

  const uint8_t color = info.fCFAPlaneColor[plane];

  plane_map map;
  map.fRows = R;
  map.fCols = C;
  for (int32_t j = 0; j < R; ++j) {
    for (int32_t k = 0; k < C; ++k) {
      bool value = false;
      switch (layout) {
        case 1:
          value = info.fCFAPattern[j][k] == color;
          break;
        case 2:
        // Of two neighbouring rows just one holds a sample in a given column. Layout 2 puts even
        // columns on even rows and odd columns on odd rows; layout 3 swaps them.
        case 3:
          if (((j & 1) == (k & 1)) == (layout == 2))
            value = info.fCFAPattern[j >> 1][k] == color;
          break;
        case 4:
        // The same idea turned by 90 degrees: layouts 4 and 5 shift alternate rows sideways.
        case 5:
          if (((j & 1) == (k & 1)) == (layout == 4))
            value = info.fCFAPattern[j][k >> 1] == color;
          break;
        default: {
          // Each 4 x 4 block of the doubled grid holds 2 x 2 samples. The first of a pair sits at
          // 0, the second at 1 or 3 instead of the regular 2, which is its half-sample shift back
          // or forward. In layout 6, grid row 5 has remainder 1 and so reads pattern row 3.
          const int32_t rp = (layout == 6 || layout == 7) ? 1 : 3;
          const int32_t cp = (layout == 6 || layout == 8) ? 1 : 3;
          const int32_t jm = j % 4;
          const int32_t km = k % 4;
          if ((jm == 0 || jm == rp) && (km == 0 || km == cp))
            value = info.fCFAPattern[2 * (j / 4) + std::min(jm, 1)]
                                    [2 * (k / 4) + std::min(km, 1)] == color;
          break;
        }
      }
      map.fMap[j][k] = value;
      // The masks tell whether a row or column holds this colour at all, which the fallback needs
      // in order to find its nearest lines.
      if (value) {
        map.fRowMask[j] = true;
        map.fColMask[k] = true;
      }
    }
  }

  auto rowSet = [&map](int32_t j) { return map.fRowMask[j]; };
  auto colSet = [&map](int32_t k) { return map.fColMask[k]; };

  for (int32_t r = 0; r < R; r += step) {
    for (int32_t c = 0; c < C; c += step) {
      dng_mosaic_kernel& kernel = fKernel[r][c];
      kernel = dng_mosaic_kernel();

      const bool N = map.At(r - 1, c);
      const bool S = map.At(r + 1, c);
      const bool W = map.At(r, c - 1);
      const bool E = map.At(r, c + 1);
      const bool NW = map.At(r - 1, c - 1);
      const bool NE = map.At(r - 1, c + 1);
      const bool SW = map.At(r + 1, c - 1);
      const bool SE = map.At(r + 1, c + 1);

      using P = dng_point_int32;
      // The cases run from the closest and most complete neighbourhoods to looser ones, so their
      // order decides the kernel; in each case the weights add up to 1. In a pattern 0 1 / 1 2,
      // plane 0 is copied at cell 0,0, takes left and right at 0,1, above and below at 1,0, and
      // the four diagonals at 1,1.
      if (map.At(r, c)) {
        kernel.Add(P(0, 0), 1.0f);
      } else if (N && S && W && E) {
        kernel.Add(P(-1, 0), 0.25f);
        kernel.Add(P(0, -1), 0.25f);
        kernel.Add(P(0, 1), 0.25f);
        kernel.Add(P(1, 0), 0.25f);
      } else if (N && S) {
        kernel.Add(P(-1, 0), 0.5f);
        kernel.Add(P(1, 0), 0.5f);
      } else if (W && E) {
        kernel.Add(P(0, -1), 0.5f);
        kernel.Add(P(0, 1), 0.5f);
      } else if (N && SW && SE) {
        kernel.Add(P(-1, 0), 0.5f);
        kernel.Add(P(1, -1), 0.25f);
        kernel.Add(P(1, 1), 0.25f);
      } else if (S && NW && NE) {
        kernel.Add(P(-1, -1), 0.25f);
        kernel.Add(P(-1, 1), 0.25f);
        kernel.Add(P(1, 0), 0.5f);
      } else if (W && NE && SE) {
        kernel.Add(P(-1, 1), 0.25f);
        kernel.Add(P(0, -1), 0.5f);
        kernel.Add(P(1, 1), 0.25f);
      } else if (E && NW && SW) {
        kernel.Add(P(-1, -1), 0.25f);
        kernel.Add(P(0, 1), 0.5f);
        kernel.Add(P(1, -1), 0.25f);
      } else if (NW && NE && SE && SW) {
        kernel.Add(P(-1, -1), 0.25f);
        kernel.Add(P(-1, 1), 0.25f);
        kernel.Add(P(1, -1), 0.25f);
        kernel.Add(P(1, 1), 0.25f);
      } else if (NW && SE) {
        kernel.Add(P(-1, -1), 0.5f);
        kernel.Add(P(1, 1), 0.5f);
      } else if (NE && SW) {
        kernel.Add(P(-1, 1), 0.5f);
        kernel.Add(P(1, -1), 0.5f);
      } else {
        // Double bilinear: the mean of a vertical-first and a
        // horizontal-first interpolation.
        int32_t dv1 = 0;
        int32_t dv2 = 0;
        // A row that holds the colour keeps both distances at 0, which puts the whole share on the
        // first pass and leaves the second without weight.
        if (!map.fRowMask[r]) {
          dv1 = plane_map::Distance(r, R, -1, rowSet);
          dv2 = plane_map::Distance(r, R, 1, rowSet);
        }
        const float w1 = 0.5f * WeightA(dv1, dv2);
        const float w2 = 0.5f * WeightB(dv1, dv2);
        // Take a 4 x 4 pattern with the colour at 0,0 alone, seen from 1,2. The rows lie at -1 and
        // 3 with shares 0.375 and 0.125, and each share is split evenly between columns -2 and 2.
        // The horizontal-first half reaches the same four samples, so they end at 0.375 twice and
        // 0.125 twice.
        for (int32_t pass = 0; pass < 2; ++pass) {
          const int32_t dv = pass == 0 ? dv1 : dv2;
          const float w = pass == 0 ? w1 : w2;
          const int32_t row = Mod(r + dv, R);
          int32_t dh1 = 0;
          int32_t dh2 = 0;
          // The distance is searched within the chosen row, since another row may hold the colour
          // in different columns.
          if (!map.fMap[row][c]) {
            auto inRow = [&map, row](int32_t k) { return map.fMap[row][k]; };
            dh1 = plane_map::Distance(c, C, -1, inRow);
            dh2 = plane_map::Distance(c, C, 1, inRow);
          }
          kernel.Add(P(dv, dh1), w * WeightA(dh1, dh2));
          kernel.Add(P(dv, dh2), w * WeightB(dh1, dh2));
        }

        int32_t dh1 = 0;
        int32_t dh2 = 0;
        // Repeats the steps with the axes swapped. The two halves are built with a factor of 0.5
        // each, so together they add up to 1.
        if (!map.fColMask[c]) {
          dh1 = plane_map::Distance(c, C, -1, colSet);
          dh2 = plane_map::Distance(c, C, 1, colSet);
        }
        const float v1 = 0.5f * WeightA(dh1, dh2);
        const float v2 = 0.5f * WeightB(dh1, dh2);
        for (int32_t pass = 0; pass < 2; ++pass) {
          const int32_t dh = pass == 0 ? dh1 : dh2;
          const float w = pass == 0 ? v1 : v2;
          const int32_t col = Mod(c + dh, C);
          int32_t dva = 0;
          int32_t dvb = 0;
          if (!map.fMap[r][col]) {
            auto inCol = [&map, col](int32_t j) { return map.fMap[j][col]; };
            dva = plane_map::Distance(r, R, -1, inCol);
            dvb = plane_map::Distance(r, R, 1, inCol);
          }
          kernel.Add(P(dva, dh), w * WeightA(dva, dvb));
          kernel.Add(P(dvb, dh), w * WeightB(dva, dvb));
        }
      }
    }
  }

  if (layout >= 6) {
    // Back from the doubled grid: deltas land on the nearest real sample.
    R /= 2;
    C /= 2;
    auto mapComponent = [](int32_t x, int32_t p) {
      // y is the absolute grid position of the sample. Positions 1 and 3 of a block of four stand
      // for the same shifted sample and move to 2, the regular place; halving then gives whole
      // pixels. From pixel 1 at p = 2, an offset of -1 lands on 1, moves to 2 and becomes 0, the
      // pixel itself.
      int32_t y = x + p;
      if (Mod(y, 4) != 0) y = 4 * FloorDiv(y, 4) + 2;
      return FloorDiv(y - p, 2);
    };
    for (int32_t r = 0; r < R; ++r) {
      for (int32_t c = 0; c < C; ++c) {
        // The kernels are compacted in place. Rising order works because a kernel is read from 2r,
        // 2c before the loop writes that position, and the copy covers cell 0,0, where source and
        // target coincide.
        const dng_mosaic_kernel source = fKernel[2 * r][2 * c];
        // Going through Add again merges offsets that fall on the same sample after mapping.
        dng_mosaic_kernel mapped;
        for (uint32_t j = 0; j < source.fCount; ++j)
          mapped.Add(dng_point_int32(mapComponent(source.fDelta[j].v, 2 * r),
                                     mapComponent(source.fDelta[j].h, 2 * c)),
                     source.fWeight32[j]);
        fKernel[r][c] = mapped;
      }
    }
  }

  fPatRows = uint32_t(R);
  fPatCols = uint32_t(C);
  for (int32_t r = 0; r < R; ++r) {
    for (int32_t c = 0; c < C; ++c) {
      dng_mosaic_kernel& kernel = fKernel[r][c];
      // Must come after the mapping above, since it is here that offsets and integer weights are
      // derived from the final deltas.
      kernel.Finish(fScale, uint32_t(r), uint32_t(c), rowStep, colStep);
      fCounts[r][c] = kernel.fCount;
      fOffsets[r][c] = kernel.fOffset;
      fWeights16[r][c] = kernel.fWeight16;
      fWeights32[r][c] = kernel.fWeight32;
    }
  }
}

// dng_mosaic_interpolator

dng_mosaic_interpolator::dng_mosaic_interpolator(const dng_mosaic_info& info,
                                                 int32_t srcRowStep,
                                                 int32_t srcColStep)
    : fInfo(info) {
  // The kernels depend on the plane's colour and on the buffer steps, but not on image position,
  // so one object serves all pieces of an image.
  for (uint32_t p = 0;
       p < info.fColorPlanes && p < dng_mosaic_info::kMaxColorPlanes; ++p)
    fKernels[p].Build(info, p, srcRowStep, srcColStep);
}

// Works on one output row and plane at a time. The kernel row and starting phase come from
// absolute output coordinates, so pieces join without a seam wherever they are cut.
void dng_mosaic_interpolator::Interpolate(const dng_pixel_buffer& srcBuffer,
                                          dng_pixel_buffer& dstBuffer) const {
  const dng_point_int32 scale = fInfo.InterpolationScale();
  const uint32_t shiftV = uint32_t(scale.v - 1);
  const uint32_t shiftH = uint32_t(scale.h - 1);
  const dng_rect_int32& area = dstBuffer.fArea;
  const uint32_t cols = area.W();

  for (int32_t y = area.t; y < area.b; ++y) {
    for (uint32_t p = 0; p < fInfo.fColorPlanes; ++p) {
      const dng_mosaic_kernel_set& set = fKernels[p];
      const uint32_t kernelRow = uint32_t(Mod(y, int32_t(set.fPatRows)));
      const uint32_t phase = uint32_t(Mod(area.l, int32_t(set.fPatCols)));
      // The source holds one plane, so all output planes read from the same starting sample and
      // differ in their kernels alone. The shift takes two output rows or columns to one source
      // position on doubled grids.
      const void* sPtr =
          srcBuffer.ConstPixel(y >> shiftV, area.l >> shiftH, srcBuffer.fPlane);
      void* dPtr = dstBuffer.DirtyPixel(y, area.l, dstBuffer.fPlane + p);
      if (dstBuffer.fPixelType == kPixelType_uint16) {
        gDngKernels.BilinearRow16(
            static_cast<const uint16_t*>(sPtr), static_cast<uint16_t*>(dPtr),
            cols, phase, set.fPatCols, set.fCounts[kernelRow],
            set.fOffsets[kernelRow], set.fWeights16[kernelRow], shiftH);
      } else {
        gDngKernels.BilinearRowFloat(
            static_cast<const float*>(sPtr), static_cast<float*>(dPtr), cols,
            phase, set.fPatCols, set.fCounts[kernelRow],
            set.fOffsets[kernelRow], set.fWeights32[kernelRow], shiftH);
      }
    }
  }
}

// dng_fast_interpolator

dng_fast_interpolator::dng_fast_interpolator(const dng_mosaic_info& info,
                                             const dng_image& srcImage,
                                             dng_image& dstImage,
                                             const dng_point_int32& downScale,
                                             uint32_t srcPlane)
    : dng_filter_task(srcImage, dstImage), fInfo(info), fDownScale(downScale) {
  fSrcPlane = srcPlane;
  fSrcPlanes = 1;
  fSrcPixelType = kPixelType_uint16;
  fDstPixelType = kPixelType_uint16;

  // ProcessArea counts the pattern phase from the corner of its source area, so source tiles have
  // to start on whole pattern periods.
  fSrcRepeat = info.fCFAPatternSize;
  fUnitCell = info.fCFAPatternSize;
  // Aims at source tiles of about 256 samples a side. At large down scales the division gets small
  // (256 / 64 = 4), so the pattern size is the lower bound.
  fMaxTileSize = dng_point_int32(
      std::max<int32_t>(256 / downScale.v, info.fCFAPatternSize.v),
      std::max<int32_t>(256 / downScale.h, info.fCFAPatternSize.h));

  for (int32_t r = 0; r < info.fCFAPatternSize.v; ++r)
    for (int32_t c = 0; c < info.fCFAPatternSize.h; ++c)
      for (uint32_t p = 0; p < info.fColorPlanes; ++p)
        if (info.fCFAPattern[r][c] == info.fCFAPlaneColor[p]) {
          // Stores the plane index per pattern cell, so the averaging loop needs one lookup per
          // sample. The first matching plane wins.
          fFilterColor[r][c] = p;
          break;
        }
}

// Each output pixel covers exactly its own block, so no margin is added. When OutputSize rounded
// up, the area reaches past the source: 2001 output columns at scale 2 cover 4002 columns of a
// 4001-column image.
dng_rect_int32 dng_fast_interpolator::SourceAreaFor(
    const dng_rect_int32& dstArea) const {
  return dng_rect_int32(dstArea.t * fDownScale.v, dstArea.l * fDownScale.h,
                        dstArea.b * fDownScale.v, dstArea.r * fDownScale.h);
}

// Sorts the samples of each block into per-colour sums and writes their rounded means.
void dng_fast_interpolator::ProcessArea(uint32_t, dng_pixel_buffer& srcBuffer,
                                        dng_pixel_buffer& dstBuffer) {
  const dng_rect_int32& srcArea = srcBuffer.fArea;
  const dng_rect_int32& dstArea = dstBuffer.fArea;
  const int32_t patRows = fInfo.fCFAPatternSize.v;
  const int32_t patCols = fInfo.fCFAPatternSize.h;
  const uint32_t planes = fInfo.fColorPlanes;

  // 32 bits are enough: the largest block has 64 x 64 samples, and 4096 * 65535 = 268431360.
  uint32_t total[dng_mosaic_info::kMaxColorPlanes] = {};
  uint32_t count[dng_mosaic_info::kMaxColorPlanes] = {};

  for (int32_t row = dstArea.t; row < dstArea.b; ++row) {
    const int32_t srcTop = row * fDownScale.v;
    for (int32_t col = dstArea.l; col < dstArea.r; ++col) {
      const int32_t srcLeft = col * fDownScale.h;
      for (int32_t sr = srcTop; sr < srcTop + fDownScale.v; ++sr) {
        const uint16_t* sPtr =
            srcBuffer.ConstPixel_uint16(sr, srcLeft, srcBuffer.fPlane);
        // Phases are relative to the source area's corner and stay in 0..size-1; the column phase
        // is then stepped by hand, which avoids a division per sample.
        const int32_t patRow = Mod(sr - srcArea.t, patRows);
        int32_t patCol = Mod(srcLeft - srcArea.l, patCols);
        for (int32_t i = 0; i < fDownScale.h; ++i) {
          const uint32_t p = fFilterColor[patRow][patCol];
          total[p] += sPtr[ptrdiff_t(i) * srcBuffer.fColStep];
          ++count[p];
          if (++patCol == patCols) patCol = 0;
        }
      }
      for (uint32_t p = 0; p < planes; ++p) {
        // A block without this colour (a down scale that loses colours)
        // gives 0 rather than a division by zero.
        const uint32_t value =
            count[p] ? (total[p] + count[p] / 2) / count[p] : 0;
        *dstBuffer.DirtyPixel_uint16(row, col, dstBuffer.fPlane + p) =
            uint16_t(value);
        // The sums live outside the pixel loops, so they are cleared here for the next block.
        total[p] = 0;
        count[p] = 0;
      }
    }
  }
}
