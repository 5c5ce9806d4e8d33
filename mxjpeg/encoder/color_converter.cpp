#include "mxjpeg/encoder/color_converter.h"

#include <algorithm>
#include <cstddef>

namespace MXJPEG {

namespace {

// Products k * i for the luma and colour-difference weights (in 1/256).
int32_t gY_R[256], gY_G[256], gY_B[256];
int32_t gCb_R[256], gCb_G[256], gCb_B[256];
int32_t gCr_R[256], gCr_G[256], gCr_B[256];
uint8_t gLimitUnsigned[512];  // -128..383
int8_t gLimitSigned[511];     // -256..254

inline int32_t Luma(int r, int g, int b) {
  return gY_R[r] + gY_G[g] + gY_B[b] - 32768;
}
inline int32_t ChromaBlue(int r, int g, int b) {
  return gCb_R[r] + gCb_G[g] + gCb_B[b];
}
inline int32_t ChromaRed(int r, int g, int b) {
  return gCr_R[r] + gCr_G[g] + gCr_B[b];
}

}  // namespace

void InitCodecTables() {
  for (int i = 0; i < 256; ++i) {
    gY_R[i] = 77 * i;
    gY_G[i] = 150 * i;
    gY_B[i] = 29 * i;
    gCb_R[i] = -43 * i;
    gCb_G[i] = -85 * i;
    gCb_B[i] = 128 * i;
    gCr_R[i] = 128 * i;
    gCr_G[i] = -107 * i;
    gCr_B[i] = -21 * i;
  }
  for (int i = -128; i < 384; ++i)
    gLimitUnsigned[i + 128] = uint8_t(std::clamp(i, 0, 255));
  // 127 entries of 127 above the range, not 128.
  for (int i = -256; i < 255; ++i)
    gLimitSigned[i + 256] = int8_t(std::clamp(i, -128, 127));
}

uint8_t LimitUnsigned(int32_t index) {
  return gLimitUnsigned[std::clamp(index, -128, 383) + 128];
}

int8_t LimitSigned(int32_t index) {
  return gLimitSigned[std::clamp(index, -256, 254) + 256];
}

ColorConverter::ColorConverter(uint16_t width, uint16_t height,
                               const uint8_t* h, const uint8_t* v,
                               int32_t components)
    : fHeight(height), fWidth(width), fComponents(components) {
  int32_t maxH = 1, maxV = 1;
  for (int32_t c = 0; c < components; ++c) {
    maxH = std::max<int32_t>(maxH, h[c]);
    maxV = std::max<int32_t>(maxV, v[c]);
  }
  fMCUColumns = (width + 8 * maxH - 1) / (8 * maxH);
  fMCURows = (height + 8 * maxV - 1) / (8 * maxV);
  for (int32_t c = 0; c < components; ++c) {
    fPadded[c] = fMCUColumns * h[c] * 8;
    fH[c] = uint8_t(maxH / h[c]);
    fV[c] = uint8_t(maxV / v[c]);
  }
}

void ColorConverter::Convert(const MXJPEGImageContent&, int32_t, int32_t,
                             int32_t, int32_t, int16_t* const[4], int32_t*) {}

int32_t ColorConverter::At(const MXJPEGImageContent& stripe, int32_t firstRow,
                           int p, int32_t row, int32_t column) const {
  row = std::min<int32_t>(row, fHeight - 1);
  column = std::min<int32_t>(column, fWidth - 1);
  return stripe.planes[p][ptrdiff_t(row - firstRow) * stripe.rowStep +
                          ptrdiff_t(column) * stripe.columnStep];
}

template <typename Sample>
void ColorConverter::Store(int32_t stripeHeight, int32_t firstColumn,
                           int32_t columnStride, int16_t* const out[4],
                           int32_t* offset, Sample sample) {
  int32_t stored0 = 0;
  for (int32_t c = 0; c < fComponents; ++c) {
    const int32_t fh = fH[c], fv = fV[c];
    const int32_t stride = std::max(8, columnStride / fh);
    // Block columns: 8 sample columns, then the next multiple of stride.
    auto next = [&](int32_t x) {
      return (x + 8 + stride - 1) / stride * stride;
    };
    int32_t blocks = 0;
    for (int32_t x = firstColumn / fh; x < fPadded[c]; x = next(x)) ++blocks;
    const int32_t rows = stripeHeight / fv;
    int16_t* base = out[c] + *offset / (fh * fv);
    int32_t b = 0;
    for (int32_t x0 = firstColumn / fh; x0 < fPadded[c]; x0 = next(x0), ++b) {
      for (int32_t y = 0; y < rows; ++y) {
        int16_t* block = base + (ptrdiff_t(y / 8) * blocks + b) * 64;
        for (int32_t x = 0; x < 8; ++x)
          block[(y % 8) * 8 + x] = int16_t(sample(c, y, x0 + x));
      }
    }
    if (c == 0) stored0 = rows * blocks * 8;
  }
  *offset += stored0;
}

void ColorConverterGrey::Convert(const MXJPEGImageContent& stripe,
                                 int32_t stripeHeight, int32_t firstRow,
                                 int32_t firstColumn, int32_t columnStride,
                                 int16_t* const out[4], int32_t* offset) {
  Store(stripeHeight, firstColumn, columnStride, out, offset,
        [&](int32_t, int32_t y, int32_t x) {
          return 256 * At(stripe, firstRow, 0, firstRow + y, x) - 32768;
        });
}

void ColorConverterRGB::Convert(const MXJPEGImageContent& stripe,
                                int32_t stripeHeight, int32_t firstRow,
                                int32_t firstColumn, int32_t columnStride,
                                int16_t* const out[4], int32_t* offset) {
  Store(stripeHeight, firstColumn, columnStride, out, offset,
        [&](int32_t c, int32_t y, int32_t x) {
          int32_t rgb[3];
          if (c == 0 || (fH[c] == 1 && fV[c] == 1)) {
            for (int p = 0; p < 3; ++p)
              rgb[p] = At(stripe, firstRow, p, firstRow + y, x);
          } else {
            // The truncated mean of the 2x2 group, the image extended.
            const int32_t r0 = firstRow + 2 * y, x0 = 2 * x;
            for (int p = 0; p < 3; ++p)
              rgb[p] = (At(stripe, firstRow, p, r0, x0) +
                        At(stripe, firstRow, p, r0, x0 + 1) +
                        At(stripe, firstRow, p, r0 + 1, x0) +
                        At(stripe, firstRow, p, r0 + 1, x0 + 1)) >>
                       2;
          }
          if (c == 0) return Luma(rgb[0], rgb[1], rgb[2]);
          if (c == 1) return ChromaBlue(rgb[0], rgb[1], rgb[2]);
          return ChromaRed(rgb[0], rgb[1], rgb[2]);
        });
}

void ColorConverterCMYK::Convert(const MXJPEGImageContent& stripe,
                                 int32_t stripeHeight, int32_t firstRow,
                                 int32_t firstColumn, int32_t columnStride,
                                 int16_t* const out[4], int32_t* offset) {
  Store(stripeHeight, firstColumn, columnStride, out, offset,
        [&](int32_t c, int32_t y, int32_t x) {
          int32_t v[4];
          for (int p = 0; p < 4; ++p)
            v[p] = At(stripe, firstRow, p, firstRow + y, x);
          // The planes are used as they stand, without inversion.
          if (c == 0) return Luma(v[0], v[1], v[2]);
          if (c == 1) return ChromaBlue(v[0], v[1], v[2]);
          if (c == 2) return ChromaRed(v[0], v[1], v[2]);
          return 256 * v[3] - 32768;
        });
}

}  // namespace MXJPEG
