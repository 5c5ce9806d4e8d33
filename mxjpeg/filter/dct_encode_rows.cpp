// The DCT encode filter's row pipeline: colour conversion into the
// component strips, chroma subsampling, edge filling, and the coding of
// each complete MCU row with its restart markers.
#include "mxjpeg/filter/dct_encode_filter.h"

#include <algorithm>
#include <cstring>

namespace MXJPEG {
namespace {

// Where the missing samples of a block with n valid ones come from:
// kFill[n][k] for k >= n (a mirror that keeps the block's edge smooth).
constexpr uint8_t kFill[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 0, 0, 1, 1, 0}, {0, 1, 2, 0, 0, 2, 1, 0},
    {0, 1, 2, 3, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 2, 1, 0},
    {0, 1, 2, 3, 4, 5, 1, 0}, {0, 1, 2, 3, 4, 5, 6, 0}};

// Image columns the conversion covers: rounded up to a multiple of the
// largest H, the extra column being the repeated last pixel.
int32_t ConvertedColumns(const DCTEncodeFilter& f) {
  return (f.fColumns + f.fMaxH - 1) / f.fMaxH * f.fMaxH;
}

int32_t ValidSamples(const DCTEncodeFilter& f, int32_t c) {
  return ConvertedColumns(f) * f.fComponents[c].h / f.fMaxH;
}

bool Subsampled(const DCTEncodeFilter& f, int32_t c) {
  return f.fComponents[c].v < f.fMaxV;
}

// Completes a strip row past its valid samples: the last partial block by
// the fill table, then any block column holding no image column as a copy
// of the last filled one.
void FillRowEdge(const DCTEncodeFilter& f, int32_t c, uint16_t* row) {
  const int32_t valid = ValidSamples(f, c);
  const int32_t n = valid % 8;
  if (n != 0) {
    uint16_t* block = row + (valid - n);
    for (int32_t k = n; k < 8; ++k) block[k] = block[kFill[n][k]];
  }
  const int32_t filled = (valid + 7) / 8 * 8;
  for (int32_t x = filled; x < f.fComponents[c].stripWidth; ++x)
    row[x] = row[x - 8];
}

// The row a component's samples of this image row go to: the strip row,
// or for 2x2 chroma the pending row (even image rows) or the strip row
// that the pair is combined into (odd rows).
uint16_t* TargetRow(DCTEncodeFilter& f, int32_t c) {
  const int32_t r = f.fRowInMCU;
  if (!Subsampled(f, c)) return f.StripRow(c, r);
  if (r % 2 == 0) return f.fComponents[c].pending;
  return f.StripRow(c, r / 2);
}

// Finishes a component's row: pairs rows vertically where subsampled, then
// fills the edge of the strip row.
void CompleteRow(DCTEncodeFilter& f, int32_t c, uint16_t* row) {
  if (Subsampled(f, c)) {
    if (f.fRowInMCU % 2 == 0) return;
    const uint16_t* first = f.fComponents[c].pending;
    const int32_t n = ValidSamples(f, c);
    if (f.fBlend) {
      for (int32_t x = 0; x < n; ++x)
        row[x] = uint16_t((first[x] + row[x] + 1) >> 1);
    } else {
      std::memcpy(row, first, size_t(n) * sizeof(uint16_t));
    }
  }
  FillRowEdge(f, c, row);
}

void RepeatLastPixel(DCTEncodeFilter& f) {
  uint8_t* row = f.fRowBuffer.get();
  const size_t colors = size_t(f.fColors);
  const uint8_t* last = row + (size_t(f.fColumns) - 1) * colors;
  for (size_t i = 1; i <= 3; ++i)
    std::memcpy(row + (size_t(f.fColumns) - 1 + i) * colors, last, colors);
}

// Samples unchanged; a subsampled component takes one sample per pair of
// columns (their average when blending).
void ConvertPlain(DCTEncodeFilter& f) {
  const uint8_t* pixels = f.fRowBuffer.get();
  const int32_t colors = f.fColors;
  for (int32_t c = 0; c < colors; ++c) {
    uint16_t* out = TargetRow(f, c);
    const int32_t n = ValidSamples(f, c);
    if (!Subsampled(f, c)) {
      for (int32_t x = 0; x < n; ++x) out[x] = pixels[x * colors + c];
    } else {
      for (int32_t x = 0; x < n; ++x) {
        const int32_t a = pixels[2 * x * colors + c];
        const int32_t b = pixels[(2 * x + 1) * colors + c];
        out[x] = uint16_t(f.fBlend ? (a + b + 1) >> 1 : a);
      }
    }
    CompleteRow(f, c, out);
  }
}

// Three colours to YCbCr through the tables; `kPrecise` keeps 8 fraction
// bits in 16-bit samples.
template <bool kPrecise>
void ConvertYCC(DCTEncodeFilter& f) {
  const uint8_t* px = f.fRowBuffer.get();
  const int32_t width = ConvertedColumns(f);
  const int32_t* luma = f.fLuma;
  const uint32_t* chroma = f.fChroma;

  uint16_t* y = f.StripRow(0, f.fRowInMCU);
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* p = px + 3 * x;
    const int32_t v = luma[p[0]] + luma[256 + p[1]] + luma[512 + p[2]];
    y[x] = uint16_t(kPrecise ? v : v >> 16);
  }
  FillRowEdge(f, 0, y);

  uint16_t* cb = TargetRow(f, 1);
  uint16_t* cr = TargetRow(f, 2);
  auto store = [&](int32_t x, uint32_t s) {
    if (kPrecise) {
      cb[x] = uint16_t(s >> 16);
      cr[x] = uint16_t(s & 0xFFFF);
    } else {
      cb[x] = uint16_t(s >> 24);
      cr[x] = uint16_t((s >> 8) & 0xFF);
    }
  };
  if (f.fConvertMode == kDCTConvertYCC) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = px + 3 * x;
      store(x, chroma[p[0]] + chroma[256 + p[1]] + chroma[512 + p[2]]);
    }
  } else if (f.fBlend) {
    // The pair tables give the chroma of the pair's average from its sums.
    const uint32_t* pair = f.fPair;
    for (int32_t x = 0; x < width / 2; ++x) {
      const uint8_t* p = px + 6 * x;
      store(x, pair[p[0] + p[3]] + pair[511 + p[1] + p[4]] +
                   pair[1022 + p[2] + p[5]]);
    }
  } else {
    for (int32_t x = 0; x < width / 2; ++x) {
      const uint8_t* p = px + 6 * x;
      store(x, chroma[p[0]] + chroma[256 + p[1]] + chroma[512 + p[2]]);
    }
  }
  CompleteRow(f, 1, cb);
  CompleteRow(f, 2, cr);
}

void ConvertCurrentRow(DCTEncodeFilter& f) {
  if (f.fHighPrecision)
    DCTEncodeConvertRowPrecise(f);
  else
    DCTEncodeConvertRow(f);
}

void ResetPredictors(DCTEncodeFilter& f) {
  for (DCTEncodeComponent& c : f.fComponents) c.predictor = 0;
}

void CodeBlockAt(DCTEncodeFilter& f, int32_t c, int32_t blockX,
                 int32_t blockRow) {
  const DCTEncodeComponent& comp = f.fComponents[c];
  const bool precise = f.fHighPrecision && c < 3;
  int32_t coefficients[64];
  DCTEncodeFDCT(f.StripRow(c, blockRow * 8) + size_t(blockX) * 8,
                size_t(comp.stripWidth), precise, coefficients);
  DCTEncodeCodeBlocks(f, c, coefficients);
}

void ReleaseWork(DCTEncodeFilter& f) {
  for (DCTEncodeComponent& c : f.fComponents) c.strip = c.pending = nullptr;
  for (int32_t t = 0; t < 2; ++t) f.fDCCodes[t] = f.fACCodes[t] = nullptr;
  f.fLuma = nullptr;
  f.fChroma = f.fPair = nullptr;
  f.fWork.reset();
  f.fWorkSize = 0;
}

}  // namespace

void DCTEncodeConvertRow(DCTEncodeFilter& f) {
  RepeatLastPixel(f);
  if (f.fConvertMode == kDCTConvertYCC || f.fConvertMode == kDCTConvertYCCHalf)
    ConvertYCC<false>(f);
  else
    ConvertPlain(f);
}

void DCTEncodeConvertRowPrecise(DCTEncodeFilter& f) {
  // Precision is kept only where the colour is transformed.
  if (f.fConvertMode != kDCTConvertYCC && f.fConvertMode != kDCTConvertYCCHalf)
    f.Fail("Assert failed");
  RepeatLastPixel(f);
  ConvertYCC<true>(f);
}

void DCTEncodeFinishRows(DCTEncodeFilter& f) {
  // Complete the row group with copies of the last row.
  while (f.fRowInMCU % f.fMaxV != 0) {
    ConvertCurrentRow(f);
    ++f.fRowInMCU;
  }
  for (int32_t c = 0; c < f.fColors; ++c) {
    const int32_t total = 8 * f.fComponents[c].v;
    const int32_t filled = f.fRowInMCU * f.fComponents[c].v / f.fMaxV;
    if (filled >= total) continue;
    const size_t rowBytes =
        size_t(f.fComponents[c].stripWidth) * sizeof(uint16_t);
    const int32_t n = filled % 8;
    const int32_t blockRow = filled / 8 * 8;
    if (n != 0)
      for (int32_t k = n; k < 8; ++k)
        std::memcpy(f.StripRow(c, blockRow + k),
                    f.StripRow(c, blockRow + kFill[n][k]), rowBytes);
    for (int32_t r = n != 0 ? blockRow + 8 : blockRow; r < total; ++r)
      std::memset(f.StripRow(c, r), 0, rowBytes);
  }
}

void DCTEncodeRestart(DCTEncodeFilter& f) {
  if (f.fRestartInterval == 0) return;
  if (--f.fRestartCount != 0) return;
  f.fRestartCount = f.fRestartInterval;
  ResetPredictors(f);
  f.FlushBits();
  f.PutByte(0xFF);
  f.PutByte(uint8_t(0xD0 + f.fRestartIndex));
  f.fRestartIndex = (f.fRestartIndex + 1) & 7;
}

void DCTEncodeCodeMCURow(DCTEncodeFilter& f) {
  if (f.fColors == 1) {
    // One component: its own blocks in order, each an MCU.
    const DCTEncodeComponent& comp = f.fComponents[0];
    const int32_t across = (f.fColumns + 7) / 8;
    const int32_t down = (f.fRows + 7) / 8;
    for (int32_t by = 0; by < comp.v; ++by) {
      if (f.fMCURow * comp.v + by >= down) break;
      for (int32_t bx = 0; bx < across; ++bx) {
        DCTEncodeRestart(f);
        CodeBlockAt(f, 0, bx, by);
      }
    }
    return;
  }
  for (int32_t mx = 0; mx < f.fMCUColumns; ++mx) {
    DCTEncodeRestart(f);
    for (int32_t c = 0; c < f.fColors; ++c) {
      const DCTEncodeComponent& comp = f.fComponents[c];
      for (int32_t by = 0; by < comp.v; ++by)
        for (int32_t bx = 0; bx < comp.h; ++bx)
          CodeBlockAt(f, c, mx * comp.h + bx, by);
    }
  }
}

void DCTEncodeProcessRow(DCTEncodeFilter& f) {
  if (f.fState == 2 || !f.fWork) f.Fail("Assert failed");
  if (f.fState == 0) {
    DCTEncodeWriteHeaders(f);
    f.fRestartCount = f.fRestartInterval + 1;
    f.fRestartIndex = 0;
    ResetPredictors(f);
    f.fState = 1;
  }
  ConvertCurrentRow(f);
  ++f.fRowInMCU;
  ++f.fRowsDone;
  if (f.fRowsDone == f.fRows) {
    DCTEncodeFinishRows(f);
    f.fState = 2;
  }
  if (f.fRowInMCU == 8 * f.fMaxV || f.fState == 2) {
    DCTEncodeCodeMCURow(f);
    f.fRowInMCU = 0;
    ++f.fMCURow;
    if (f.fSink->fError) f.Fail("Target error prevents output");
    if (f.fSink->fEnd) f.Fail("Target EOF prevents output");
  }
  if (f.fState == 2) {
    DCTEncodeWriteEOI(f);
    ReleaseWork(f);
  }
}

}  // namespace MXJPEG
