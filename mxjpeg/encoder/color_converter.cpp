/*
 * Turns stripes of 8-bit image planes into 16-bit samples for a block coder: values are scaled by
 * 256, centred on zero and stored as 64 consecutive samples per 8x8 block. The constructor derives
 * the padded widths and subsampling divisors that decide where samples go. A converter's Convert
 * then fills the output planes for one stripe and advances the caller's offset by what it stored
 * for component 0, so the same offset carries from stripe to stripe. The RGB converter picks
 * between vector runs and a general path built on ForEachRow; positions outside the image repeat
 * its last row or column. The processor flags and limit tables are shared globals that must be set
 * up before use.
 */
#include "mxjpeg/encoder/color_converter.h"

#include <algorithm>
#include <cstddef>

namespace MXJPEG {

namespace {

// The coding pass converts columns this wide down the whole stripe before
// moving on, so that the blocks they fill stay in the nearest cache.
constexpr int32_t kChunkPixels = 128;

// Plain globals without synchronisation, so they have to be set before any thread converts. The
// AVX2 flag has no effect alone: RGB Convert enters the run methods that test it only when the
// SSE2 flag is set, and those methods fall back to SSE2 routines for planes that are not packed.
bool gConverterSSE2 = false;
bool gConverterAVX2 = false;

uint8_t gLimitUnsigned[512];  // -128..383
int8_t gLimitSigned[511];     // -256..254

// Luma and colour differences with weights in 1/256, written as products
// rather than table lookups so that a row of eight converts in a few
// vector steps.
inline int32_t Luma(int32_t r, int32_t g, int32_t b) {
  // The weights add up to 256, so black gives -32768 and white 256 * 255 - 32768 = 32512. Both fit
  // int16_t, which the callers' narrowing casts rely on.
  return 77 * r + 150 * g + 29 * b - 32768;
}
// Here and in ChromaRed the weights add up to zero, so a grey pixel gives exactly 0. The extremes
// are 128 * 255 = 32640 and its negative, again within int16_t.
inline int32_t ChromaBlue(int32_t r, int32_t g, int32_t b) {
  return -43 * r - 85 * g + 128 * b;
}
inline int32_t ChromaRed(int32_t r, int32_t g, int32_t b) {
  return 128 * r - 107 * g - 21 * b;
}

}  // namespace

// Must run before LimitUnsigned or LimitSigned is used; until then the static tables hold zeros
// and each lookup returns 0. The tables are biased by 128 and 256 so that negative values can
// index them.
void InitCodecTables() {
  for (int i = -128; i < 384; ++i)
    gLimitUnsigned[i + 128] = uint8_t(std::clamp(i, 0, 255));
  // 127 entries of 127 above the range, not 128.
  for (int i = -256; i < 255; ++i)
    gLimitSigned[i + 256] = int8_t(std::clamp(i, -128, 127));
}

// The setters store the choice without testing the processor, so the caller must know that the
// instructions are available.
void SetColorConversionUsesSSE2(bool use) { gConverterSSE2 = use; }
void SetColorConversionUsesAVX2(bool use) { gConverterAVX2 = use; }

// The index is clamped first so that it cannot leave the table; the table then does the limiting.
// For example 1000 becomes 383, entry 511, which holds 255, while -5 reads entry 123 and gives 0.
uint8_t LimitUnsigned(int32_t index) {
  return gLimitUnsigned[std::clamp(index, -128, 383) + 128];
}

// Works like LimitUnsigned for the range -128..127: 200 reads entry 456 and gives 127, and -300 is
// first clamped to -256, entry 0, which holds -128.
int8_t LimitSigned(int32_t index) {
  return gLimitSigned[std::clamp(index, -256, 254) + 256];
}

// The sampling factors in h and v must not be zero, as they are used as divisors. Width 100 with
// horizontal factors 2, 1, 1 gives units 16 pixels wide, 7 of them across, padded widths of 112,
// 56 and 56 samples, and divisors fH of 1, 2 and 2.
ColorConverter::ColorConverter(uint16_t width, uint16_t height,
                               const uint8_t* h, const uint8_t* v,
                               int32_t components)
    : fHeight(height), fWidth(width), fComponents(components) {
  // Starting at 1 keeps the unit size non-zero even with no components.
  int32_t maxH = 1, maxV = 1;
  for (int32_t c = 0; c < components; ++c) {
    maxH = std::max<int32_t>(maxH, h[c]);
    maxV = std::max<int32_t>(maxV, v[c]);
  }
  // Rounds up, so a partly covered unit at the right or bottom edge still counts as a whole one.
  fMCUColumns = (width + 8 * maxH - 1) / (8 * maxH);
  fMCURows = (height + 8 * maxV - 1) / (8 * maxV);
  for (int32_t c = 0; c < components; ++c) {
    fPadded[c] = fMCUColumns * h[c] * 8;
    // An image column divided by fH[c] is a sample column of component c. The division is exact
    // only where h[c] divides the largest factor.
    fH[c] = uint8_t(maxH / h[c]);
    fV[c] = uint8_t(maxV / v[c]);
  }
}

// The base version stores nothing and leaves the offset where it was.
void ColorConverter::Convert(const MXJPEGImageContent&, int32_t, int32_t,
                             int32_t, int32_t, int16_t* const[4], int32_t*) {}

// Reads n samples of plane p starting at an image position, extending the image past its right and
// bottom edges. The row counts from the top of the image and firstRow is the image row at which
// the stripe's memory begins, so the row after clamping must still lie within the stripe.
void ColorConverter::Row(const MXJPEGImageContent& stripe, int32_t firstRow,
                         int p, int32_t row, int32_t column, int32_t n,
                         int32_t* out) const {
  row = std::min<int32_t>(row, fHeight - 1);
  const uint8_t* line =
      stripe.planes[p] + ptrdiff_t(row - firstRow) * stripe.rowStep;
  const ptrdiff_t step = stripe.columnStep;
  // The common case needs no clamp per pixel. Otherwise columns past the edge read the last one:
  // with width 100, column 96 and n = 8, the last four values all repeat column 99.
  if (column + n <= fWidth) {
    const uint8_t* q = line + column * step;
    for (int32_t i = 0; i < n; ++i) out[i] = q[i * step];
  } else {
    for (int32_t i = 0; i < n; ++i)
      out[i] = line[std::min<int32_t>(column + i, fWidth - 1) * step];
  }
}

// Visits each row of eight samples of component c, one block column at a time down the stripe,
// passing the sample row, the sample column and the place in the output. Returns the number of
// samples stored, which equals the space of the blocks filled only if the component's rows are a
// multiple of 8.
template <typename Visit>
int32_t ColorConverter::ForEachRow(int32_t c, int32_t stripeHeight,
                                   int32_t firstColumn, int32_t columnStride,
                                   Visit visit) const {
  const int32_t fh = fH[c], fv = fV[c];
  // The stride is given in image columns and scaled to samples. It never drops below one block, so
  // with columnStride 8 and fh 2 the chroma blocks are still visited one after another rather than
  // overlapping.
  const int32_t stride = std::max(8, columnStride / fh);
  // Block columns: 8 sample columns, then the next multiple of stride.
  auto next = [&](int32_t x) { return (x + 8 + stride - 1) / stride * stride; };
  // The blocks per row must be known before the first visit, because output runs block row by
  // block row although the visits go down columns. With 5 blocks per row, row 9 of block column 2
  // lands at (1 * 5 + 2) * 64 + 8 = 456.
  int32_t blocks = 0;
  for (int32_t x = firstColumn / fh; x < fPadded[c]; x = next(x)) ++blocks;
  const int32_t rows = stripeHeight / fv;
  int32_t b = 0;
  for (int32_t x0 = firstColumn / fh; x0 < fPadded[c]; x0 = next(x0), ++b)
    for (int32_t y = 0; y < rows; ++y)
      visit(y, x0, (ptrdiff_t(y / 8) * blocks + b) * 64 + (y % 8) * 8);
  return rows * blocks * 8;
}

// Runs the callback over each component in turn, giving it the address for eight samples.
template <typename Sample>
void ColorConverter::Store(int32_t stripeHeight, int32_t firstColumn,
                           int32_t columnStride, int16_t* const out[4],
                           int32_t* offset, Sample sample) {
  int32_t stored0 = 0;
  for (int32_t c = 0; c < fComponents; ++c) {
    // The offset counts samples of component 0, so a component halved both ways starts at a
    // quarter of it: 2048 becomes 512. It is advanced only after the loop, since each component's
    // start is derived from the old value.
    int16_t* base = out[c] + *offset / (fH[c] * fV[c]);
    const int32_t stored =
        ForEachRow(c, stripeHeight, firstColumn, columnStride,
                   [&](int32_t y, int32_t x0, ptrdiff_t at) {
                     sample(c, y, x0, base + at);
                   });
    if (c == 0) stored0 = stored;
  }
  *offset += stored0;
}

// When this holds, one output position serves all components, which lets the RGB converter produce
// the three of them from a single read of the pixels.
bool ColorConverter::FullResolution() const {
  for (int32_t c = 0; c < fComponents; ++c)
    if (fH[c] != 1 || fV[c] != 1) return false;
  return true;
}

void ColorConverterGrey::Convert(const MXJPEGImageContent& stripe,
                                 int32_t stripeHeight, int32_t firstRow,
                                 int32_t firstColumn, int32_t columnStride,
                                 int16_t* const out[4], int32_t* offset) {
  // With a single component the constructor's divisors come out as 1, so sample positions are
  // image positions. The formula matches Luma for r = g = b: 0 gives -32768, 128 gives 0 and 255
  // gives 32512.
  Store(stripeHeight, firstColumn, columnStride, out, offset,
        [&](int32_t, int32_t y, int32_t x0, int16_t* to) {
          int32_t v[8];
          Row(stripe, firstRow, 0, firstRow + y, x0, 8, v);
          for (int i = 0; i < 8; ++i) to[i] = int16_t(256 * v[i] - 32768);
        });
}

// Converts eight pixels at an image position. A null cb asks for luma alone, in which case cr is
// not touched either; a non-null cb requires a valid cr.
void ColorConverterRGB::Pixels8(const MXJPEGImageContent& stripe,
                                int32_t firstRow, int32_t row, int32_t column,
                                int16_t* y, int16_t* cb, int16_t* cr) const {
  // The vector routine gets bare pointers and cannot repeat the last column, so a group that
  // crosses the right edge goes through Row below. Rows past the bottom are clamped here, as Row
  // would do.
  if (gConverterSSE2 && column + 8 <= fWidth) {
    const ptrdiff_t at =
        ptrdiff_t(std::min<int32_t>(row, fHeight - 1) - firstRow) *
            stripe.rowStep +
        ptrdiff_t(column) * stripe.columnStep;
    const uint8_t* const planes[3] = {
        stripe.planes[0] + at, stripe.planes[1] + at, stripe.planes[2] + at};
    RGBToYCC8SSE2(planes, stripe.columnStep, y, cb, cr);
    return;
  }
  int32_t r[8], g[8], b[8];
  Row(stripe, firstRow, 0, row, column, 8, r);
  Row(stripe, firstRow, 1, row, column, 8, g);
  Row(stripe, firstRow, 2, row, column, 8, b);
  for (int i = 0; i < 8; ++i) y[i] = int16_t(Luma(r[i], g[i], b[i]));
  if (!cb) return;
  for (int i = 0; i < 8; ++i) {
    cb[i] = int16_t(ChromaBlue(r[i], g[i], b[i]));
    cr[i] = int16_t(ChromaRed(r[i], g[i], b[i]));
  }
}

// Makes eight samples of each colour difference from 16 columns of two image rows; row and column
// are image positions, not chroma positions. When the height is odd, the last row is paired with
// itself because row + 1 is clamped.
void ColorConverterRGB::Chroma2x2(const MXJPEGImageContent& stripe,
                                  int32_t firstRow, int32_t row, int32_t column,
                                  int16_t* cb, int16_t* cr) const {
  if (gConverterSSE2 && column + 16 <= fWidth) {
    const uint8_t* top[3];
    const uint8_t* bottom[3];
    const ptrdiff_t x = ptrdiff_t(column) * stripe.columnStep;
    const ptrdiff_t y0 =
        ptrdiff_t(std::min<int32_t>(row, fHeight - 1) - firstRow) *
        stripe.rowStep;
    const ptrdiff_t y1 =
        ptrdiff_t(std::min<int32_t>(row + 1, fHeight - 1) - firstRow) *
        stripe.rowStep;
    for (int p = 0; p < 3; ++p) {
      top[p] = stripe.planes[p] + y0 + x;
      bottom[p] = stripe.planes[p] + y1 + x;
    }
    RGBToChroma2x2SSE2(top, bottom, stripe.columnStep, cb, cr);
    return;
  }
  // The truncated mean of each 2x2 group, the image extended.
  int32_t mean[3][8];
  // Averaging comes before the weighting, so rounding down happens per colour plane: 10, 11, 11,
  // 11 add up to 43 and give 10.
  for (int p = 0; p < 3; ++p) {
    int32_t top[16], bottom[16];
    Row(stripe, firstRow, p, row, column, 16, top);
    Row(stripe, firstRow, p, row + 1, column, 16, bottom);
    for (int i = 0; i < 8; ++i)
      mean[p][i] =
          (top[2 * i] + top[2 * i + 1] + bottom[2 * i] + bottom[2 * i + 1]) >>
          2;
  }
  for (int i = 0; i < 8; ++i) {
    cb[i] = int16_t(ChromaBlue(mean[0][i], mean[1][i], mean[2][i]));
    cr[i] = int16_t(ChromaRed(mean[0][i], mean[1][i], mean[2][i]));
  }
}

// Byte distance from the stripe's start to an image row, with rows below the image mapped to the
// last one. Code that hands pointers to vector routines uses it in place of Row.
ptrdiff_t ColorConverterRGB::RowOffset(const MXJPEGImageContent& stripe,
                                       int32_t firstRow, int32_t row) const {
  return ptrdiff_t(std::min<int32_t>(row, fHeight - 1) - firstRow) *
         stripe.rowStep;
}

// Converts groups firstGroup to endGroup - 1 of one row, eight pixels each. The row counts from
// the top of the stripe, and the output pointers address that row within block 0, so group g is
// written 64 * g samples further on. Null cb and cr give luma only.
void ColorConverterRGB::ConvertRuns(const MXJPEGImageContent& stripe,
                                    int32_t firstRow, int32_t row,
                                    int32_t firstGroup, int32_t endGroup,
                                    int16_t* y, int16_t* cb,
                                    int16_t* cr) const {
  // Groups wholly inside the image run; the rest repeat the last column.
  const int32_t inside = std::min<int32_t>(fWidth / 8, endGroup);
  const ptrdiff_t step = stripe.columnStep;
  const ptrdiff_t line = RowOffset(stripe, firstRow, firstRow + row) +
                         ptrdiff_t(8 * firstGroup) * step;
  const uint8_t* const p[3] = {stripe.planes[0] + line, stripe.planes[1] + line,
                               stripe.planes[2] + line};
  const ptrdiff_t first = 64 * ptrdiff_t(firstGroup);
  // The packed routine takes a single pointer, so it fits only three-byte pixels whose planes 0, 1
  // and 2 follow each other in that order.
  const bool packed = step == 3 && p[1] == p[0] + 1 && p[2] == p[0] + 2;
  if (inside > firstGroup && gConverterAVX2 && packed)
    RGBRunToYCCPackedAVX2(p[0], inside - firstGroup, 8, 64, y + first,
                          cb ? cb + first : nullptr, cr ? cr + first : nullptr);
  else if (inside > firstGroup)
    RGBRunToYCCSSE2(p, step, inside - firstGroup, 8, 64, y + first,
                    cb ? cb + first : nullptr, cr ? cr + first : nullptr);
  // Starts at firstGroup if the run was empty, so groups before the caller's range are not
  // written. With width 100, groups 0 to 11 can run; group 12 covers columns 96 to 103 and needs
  // Pixels8 to extend it.
  for (int32_t g = std::max(inside, firstGroup); g < endGroup; ++g)
    Pixels8(stripe, firstRow, firstRow + row, 8 * g, y + 64 * g,
            cb ? cb + 64 * g : nullptr, cr ? cr + 64 * g : nullptr);
}

// Handles every block column of an image whose colour differences are halved both ways, and
// returns the luma samples stored. Whole 16-pixel groups go first, in chunks, and the right edge
// is finished in a second loop.
int32_t ColorConverterRGB::ConvertRuns420(const MXJPEGImageContent& stripe,
                                          int32_t stripeHeight,
                                          int32_t firstRow, int16_t* luma,
                                          int16_t* cb, int16_t* cr) const {
  const int32_t lumaBlocks = fPadded[0] / 8, chromaBlocks = fPadded[1] / 8;
  // Sixteen-pixel groups of two rows give two luma blocks' rows each and
  // one chroma row, every pixel read once.
  const int32_t groups = std::min<int32_t>(fWidth / 16, chromaBlocks);
  const ptrdiff_t step = stripe.columnStep;
  // Offset of a sample row inside the first block of its block row; the block's own distance is
  // added separately.
  auto at = [](int32_t row, int32_t blocks) {
    return ptrdiff_t(row / 8) * blocks * 64 + (row % 8) * 8;
  };
  // A chunk is 8 groups, or 128 pixels, taken down the whole stripe. For g0 = 8 the pixels start
  // at column 128, luma at block 16 (128 * 8 samples) and chroma at block 8 (64 * 8 samples).
  for (int32_t g0 = 0; g0 < groups; g0 += kChunkPixels / 16) {
    const int32_t n = std::min(kChunkPixels / 16, groups - g0);
    for (int32_t y = 0; y < stripeHeight / 2; ++y) {
      const ptrdiff_t top =
          RowOffset(stripe, firstRow, firstRow + 2 * y) + 16 * g0 * step;
      const ptrdiff_t bottom =
          RowOffset(stripe, firstRow, firstRow + 2 * y + 1) + 16 * g0 * step;
      const uint8_t* const t[3] = {stripe.planes[0] + top,
                                   stripe.planes[1] + top,
                                   stripe.planes[2] + top};
      const uint8_t* const b[3] = {stripe.planes[0] + bottom,
                                   stripe.planes[1] + bottom,
                                   stripe.planes[2] + bottom};
      int16_t* yTop = luma + at(2 * y, lumaBlocks) + 128 * g0;
      int16_t* yBottom = luma + at(2 * y + 1, lumaBlocks) + 128 * g0;
      int16_t* blue = cb + at(y, chromaBlocks) + 64 * g0;
      int16_t* red = cr + at(y, chromaBlocks) + 64 * g0;
      if (gConverterAVX2 && step == 3 && t[1] == t[0] + 1 && t[2] == t[0] + 2)
        RGBRunToYCC420PackedAVX2(t[0], b[0], n, 64, yTop, yBottom, blue, red);
      else
        RGBRunToYCC420SSE2(t, b, step, n, 64, yTop, yBottom, blue, red);
    }
  }
  // With width 108 there are 6 whole groups. Luma blocks 12 and 13 remain, of which ConvertRuns
  // can still run block 12 (columns 96 to 103), and chroma block 6 comes from Chroma2x2, which
  // extends the image.
  for (int32_t y = 0; y < stripeHeight / 2; ++y) {
    int16_t* yTop = luma + at(2 * y, lumaBlocks);
    int16_t* yBottom = luma + at(2 * y + 1, lumaBlocks);
    int16_t* blue = cb + at(y, chromaBlocks);
    int16_t* red = cr + at(y, chromaBlocks);
    // The rest of both luma rows and of the chroma row.
    ConvertRuns(stripe, firstRow, 2 * y, 2 * groups, lumaBlocks, yTop, nullptr,
                nullptr);
    ConvertRuns(stripe, firstRow, 2 * y + 1, 2 * groups, lumaBlocks, yBottom,
                nullptr, nullptr);
    for (int32_t g = groups; g < chromaBlocks; ++g)
      Chroma2x2(stripe, firstRow, firstRow + 2 * y, 16 * g, blue + 64 * g,
                red + 64 * g);
  }
  return stripeHeight * lumaBlocks * 8;
}

// Converts block columns that lie columnStride apart, starting from column 0. On an unsupported
// layout it returns false before writing or moving the offset, so Convert can carry on with the
// general path.
bool ColorConverterRGB::ConvertSampled(const MXJPEGImageContent& stripe,
                                       int32_t stripeHeight, int32_t firstRow,
                                       int32_t columnStride,
                                       int16_t* const out[4],
                                       int32_t* offset) const {
  const bool full = FullResolution();
  const bool halved = fH[1] == 2 && fV[1] == 2 && fH[2] == 2 && fV[2] == 2;
  // Block columns every columnStride image columns for luma and for the
  // halved colour differences alike.
  if (fComponents != 3 || fH[0] != 1 || fV[0] != 1 || !(full || halved) ||
      columnStride % 16 != 0)
    return false;
  const ptrdiff_t step = stripe.columnStep;
  const bool packed = gConverterAVX2 && step == 3 &&
                      stripe.planes[1] == stripe.planes[0] + 1 &&
                      stripe.planes[2] == stripe.planes[0] + 2;
  auto planesAt = [&](int32_t row, const uint8_t* p[3]) {
    const ptrdiff_t at = RowOffset(stripe, firstRow, firstRow + row);
    for (int c = 0; c < 3; ++c) p[c] = stripe.planes[c] + at;
  };
  // Block columns, and those whose pixels lie wholly inside the image.
  auto columns = [&](int32_t padded, int32_t stride) {
    return (padded + stride - 1) / stride;
  };
  auto inside = [&](int32_t span, int32_t blocks) {
    // The last usable block starts at or before fWidth - span. With width 85, stride 80 and span
    // 8, 77 / 80 + 1 = 1, so the block at 80 is left to the edge code. The test for a narrow image
    // is needed because a small negative dividend truncates to 0 and would count one block.
    return fWidth < span ? 0
                         : std::min(blocks, (fWidth - span) / columnStride + 1);
  };
  const int32_t blocks = columns(fPadded[0], columnStride);
  int16_t* base[3];
  for (int c = 0; c < 3; ++c) base[c] = out[c] + *offset / (fH[c] * fV[c]);
  const int32_t lumaInside = inside(8, blocks);
  for (int32_t y = 0; y < stripeHeight; ++y) {
    const ptrdiff_t at = ptrdiff_t(y / 8) * blocks * 64 + (y % 8) * 8;
    // At full resolution this pass writes all three components. With halved colour differences it
    // writes luma alone, and the loop further down does the rest from row pairs.
    int16_t* const to[3] = {base[0] + at, full ? base[1] + at : nullptr,
                            full ? base[2] + at : nullptr};
    const uint8_t* p[3];
    planesAt(y, p);
    if (packed)
      RGBRunToYCCPackedAVX2(p[0], lumaInside, columnStride, 64, to[0], to[1],
                            to[2]);
    else
      RGBRunToYCCSSE2(p, step, lumaInside, columnStride, 64, to[0], to[1],
                      to[2]);
    for (int32_t b = lumaInside; b < blocks; ++b)
      Pixels8(stripe, firstRow, firstRow + y, b * columnStride, to[0] + 64 * b,
              full ? to[1] + 64 * b : nullptr, full ? to[2] + 64 * b : nullptr);
  }
  if (halved) {
    const int32_t chromaBlocks = columns(fPadded[1], columnStride / 2);
    // A chroma block needs 16 image columns, so fewer of these may fit inside the image than luma
    // blocks.
    const int32_t chromaInside = inside(16, chromaBlocks);
    for (int32_t y = 0; y < stripeHeight / 2; ++y) {
      const ptrdiff_t at = ptrdiff_t(y / 8) * chromaBlocks * 64 + (y % 8) * 8;
      const uint8_t *t[3], *b[3];
      planesAt(2 * y, t);
      planesAt(2 * y + 1, b);
      if (packed)
        RGBRunToChroma2x2PackedAVX2(t[0], b[0], chromaInside, columnStride, 64,
                                    base[1] + at, base[2] + at);
      else
        RGBRunToChroma2x2SSE2(t, b, step, chromaInside, columnStride, 64,
                              base[1] + at, base[2] + at);
      // Columns are image positions here, so chroma block k starts at k * columnStride although
      // its sample stride is half that.
      for (int32_t k = chromaInside; k < chromaBlocks; ++k)
        Chroma2x2(stripe, firstRow, firstRow + 2 * y, k * columnStride,
                  base[1] + at + 64 * k, base[2] + at + 64 * k);
    }
  }
  *offset += stripeHeight * blocks * 8;
  return true;
}

// Tries the run methods first and falls back to ForEachRow. The runs need firstColumn 0 because
// they compute block places from the image's left edge; they use the same block layout as the
// general path.
void ColorConverterRGB::Convert(const MXJPEGImageContent& stripe,
                                int32_t stripeHeight, int32_t firstRow,
                                int32_t firstColumn, int32_t columnStride,
                                int16_t* const out[4], int32_t* offset) {
  // Every tenth block column (the sampled pass): runs with gaps.
  if (gConverterSSE2 && firstColumn == 0 && columnStride > 8 &&
      ConvertSampled(stripe, stripeHeight, firstRow, columnStride, out, offset))
    return;
  // Every block column (the coding pass): whole rows at a time.
  const bool runs = gConverterSSE2 && firstColumn == 0 && columnStride == 8;
  if (runs && FullResolution()) {
    const int32_t blocks = fPadded[0] / 8;
    // Takes 16 blocks at a time down the stripe. The offset is part of the position for all three
    // planes, as none is subsampled.
    for (int32_t g0 = 0; g0 < blocks; g0 += kChunkPixels / 8)
      for (int32_t y = 0; y < stripeHeight; ++y) {
        const ptrdiff_t at =
            *offset + ptrdiff_t(y / 8) * blocks * 64 + (y % 8) * 8;
        ConvertRuns(stripe, firstRow, y, g0,
                    std::min(g0 + kChunkPixels / 8, blocks), out[0] + at,
                    out[1] + at, out[2] + at);
      }
    *offset += stripeHeight * blocks * 8;
    return;
  }
  // ConvertRuns420 writes two luma rows per chroma row, so this exact layout has to be checked
  // first. Its return value is added only after the chroma starts have been taken from the old
  // offset.
  if (runs && fComponents == 3 && fH[0] == 1 && fV[0] == 1 && fH[1] == 2 &&
      fV[1] == 2 && fH[2] == 2 && fV[2] == 2) {
    *offset += ConvertRuns420(stripe, stripeHeight, firstRow, out[0] + *offset,
                              out[1] + *offset / 4, out[2] + *offset / 4);
    return;
  }
  if (FullResolution()) {
    // One read of each pixel for all three components.
    int16_t* base[3];
    for (int c = 0; c < 3; ++c) base[c] = out[c] + *offset;
    *offset += ForEachRow(0, stripeHeight, firstColumn, columnStride,
                          [&](int32_t y, int32_t x0, ptrdiff_t at) {
                            Pixels8(stripe, firstRow, firstRow + y, x0,
                                    base[0] + at, base[1] + at, base[2] + at);
                          });
    return;
  }
  // Luma from single pixels; each colour difference from 2x2 means,
  // whatever its factors. Two colour components of one geometry share
  // their block rows, so both come from one pass over the means.
  int16_t* base[4];
  // The starting addresses are fixed before any samples are stored, and the offset moves only at
  // the very end, by the count from the luma pass.
  for (int c = 0; c < fComponents; ++c)
    base[c] = out[c] + *offset / (fH[c] * fV[c]);
  const int32_t stored =
      ForEachRow(0, stripeHeight, firstColumn, columnStride,
                 [&](int32_t y, int32_t x0, ptrdiff_t at) {
                   Pixels8(stripe, firstRow, firstRow + y, x0, base[0] + at,
                           nullptr, nullptr);
                 });
  if (fComponents == 3 && fH[1] == fH[2] && fV[1] == fV[2]) {
    ForEachRow(1, stripeHeight, firstColumn, columnStride,
               [&](int32_t y, int32_t x0, ptrdiff_t at) {
                 Chroma2x2(stripe, firstRow, firstRow + 2 * y, 2 * x0,
                           base[1] + at, base[2] + at);
               });
  } else {
    // Component 1 is blue; any later one red.
    for (int c = 1; c < fComponents; ++c) {
      ForEachRow(c, stripeHeight, firstColumn, columnStride,
                 [&](int32_t y, int32_t x0, ptrdiff_t at) {
                   // Chroma2x2 always yields both colour differences, so they go to a scratch
                   // buffer and only the one this component needs is copied out.
                   int16_t both[2][8];
                   Chroma2x2(stripe, firstRow, firstRow + 2 * y, 2 * x0,
                             both[0], both[1]);
                   const int16_t* from = both[c == 1 ? 0 : 1];
                   std::copy(from, from + 8, base[c] + at);
                 });
    }
  }
  *offset += stored;
}

// Planes 0 to 2 go through the same weights as red, green and blue, and plane 3 is scaled like
// grey. Since Store works one component at a time, the first three planes are read again for each
// of components 0 to 2.
void ColorConverterCMYK::Convert(const MXJPEGImageContent& stripe,
                                 int32_t stripeHeight, int32_t firstRow,
                                 int32_t firstColumn, int32_t columnStride,
                                 int16_t* const out[4], int32_t* offset) {
  Store(stripeHeight, firstColumn, columnStride, out, offset,
        [&](int32_t c, int32_t y, int32_t x0, int16_t* to) {
          // The planes are used as they stand, without inversion.
          if (c == 3) {
            int32_t k[8];
            Row(stripe, firstRow, 3, firstRow + y, x0, 8, k);
            for (int i = 0; i < 8; ++i) to[i] = int16_t(256 * k[i] - 32768);
            return;
          }
          int32_t v[3][8];
          for (int p = 0; p < 3; ++p)
            Row(stripe, firstRow, p, firstRow + y, x0, 8, v[p]);
          for (int i = 0; i < 8; ++i)
            to[i] = int16_t(c == 0   ? Luma(v[0][i], v[1][i], v[2][i])
                            : c == 1 ? ChromaBlue(v[0][i], v[1][i], v[2][i])
                                     : ChromaRed(v[0][i], v[1][i], v[2][i]));
        });
}

}  // namespace MXJPEG
