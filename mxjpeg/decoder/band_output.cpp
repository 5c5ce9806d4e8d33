// Band output of DCTDecoder: the streaming decoder of single-pass scans in
// 384-pixel strips, the buffered output after the last scan of a
// multi-scan image, replication upsampling, and the writer's callbacks.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "mxjpeg/decoder/color_convert.h"
#include "mxjpeg/decoder/dct_decoder.h"
#include "mxjpeg/zigzag.h"

namespace MXJPEG {

namespace {

// A strip is 48 blocks of 8 pixels. 48 divides evenly by sampling factors 1 to 4, so a strip ends
// on an MCU border: with fMaxH 2 it holds 24 MCUs of 16 pixels.
constexpr int32_t kStrip = 384;

// Replicates a component fh times across and fv times down: output row j
// takes source row j / fv, output column i source column i / fh.
void Upsample(const int16_t* in, int32_t inStride, int32_t fh, int32_t fv,
              int16_t* out, int32_t outStride, int32_t columns, int32_t rows) {
  // Each pass spreads one source row across and then copies the finished output row, so the
  // horizontal work is done once per source row however large fv is.
  for (int32_t j = 0; j < rows; j += fv) {
    const int16_t* src = in + (j / fv) * inStride;
    int16_t* dst = out + j * outStride;
    if (fh == 1) {
      std::memcpy(dst, src, size_t(columns) * sizeof(int16_t));
    } else if (fh == 2) {
      int32_t i = 0;
      // Eight source samples become sixteen: unpacking v with itself doubles each one, the low
      // half giving the first eight outputs and the high half the rest.
      for (; i + 16 <= columns; i += 16) {
        const __m128i v =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i / 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_unpacklo_epi16(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8),
                         _mm_unpackhi_epi16(v, v));
      }
      // The tail writes in pairs, so an odd column count stores one sample past columns. Output
      // rows must have room for it; both callers use strides of whole MCUs.
      for (; i < columns; i += 2) {
        const int16_t v = src[i >> 1];
        dst[i] = v;
        dst[i + 1] = v;
      }
    } else {
      for (int32_t i = 0; i < columns; ++i) dst[i] = src[i / fh];
    }
    // The last group may be cut short by rows: with fv 2 and rows 5, output row 4 gets no copy.
    for (int32_t k = 1; k < fv && j + k < rows; ++k)
      std::memcpy(dst + k * outStride, dst, size_t(columns) * sizeof(int16_t));
  }
}

}  // namespace

// A callback the client left unset counts as success, here and in the two wrappers below.
bool DCTDecoder::WriterBegin(int32_t bandHeight, int32_t width) {
  return !fWriter.begin || fWriter.begin(fWriter.userData, bandHeight, width);
}

bool DCTDecoder::WriterGetContent(const MXJPEGRect& rect) {
  // Cleared for each band, so fields the callback leaves alone read as zero and not as the
  // previous band's values.
  fContent = MXJPEGImageContent{};
  return !fWriter.getContent ||
         fWriter.getContent(fWriter.userData, rect, &fContent);
}

bool DCTDecoder::WriterPutContent(const MXJPEGRect& rect) {
  return !fWriter.putContent ||
         fWriter.putContent(fWriter.userData, rect, fContent);
}

void DCTDecoder::WriterEnd() {
  if (fWriter.end) fWriter.end(fWriter.userData);
}

MXJPEGRect DCTDecoder::BandRect(int32_t mcuRow) const {
  MXJPEGRect r = {};
  // At one eighth size each block yields one pixel, so a band is fMaxV rows high and its limits
  // are counted in blocks.
  if (Eighth()) {
    const int32_t top = mcuRow * fMaxV;
    r.top = uint16_t(top);
    r.height = uint16_t(std::min(fMaxV, fBlocksDown - top));
    r.width = uint16_t(fBlocksAcross);
  } else {
    const int32_t top = mcuRow * 8 * fMaxV;
    r.top = uint16_t(top);
    // The last band is cut to the image: with height 100 and fMaxV 2, band 6 starts at row 96 and
    // has 4 rows.
    r.height = uint16_t(std::min(8 * fMaxV, int32_t(fHeight) - top));
    r.width = fWidth;
  }
  return r;
}

// All planes share one stride. A null rowShift means that no plane has rows left to repeat;
// otherwise plane c holds one row for every 1 << rowShift[c] output rows.
void DCTDecoder::Convert(const int16_t* const samples[4], int32_t stride,
                         int32_t column, int32_t row, int32_t width,
                         int32_t height, const uint8_t rowShift[4]) {
  ConvertRequest q = {};
  for (int32_t c = 0; c < fComponentCount; ++c) {
    q.samples[c] = samples[c];
    q.rowShift[c] = rowShift ? rowShift[c] : 0;
  }
  q.stride = stride;
  q.components = fComponentCount;
  q.outputSpace = fOutputSpace;
  q.transform0 = fTransform0;
  q.content = &fContent;
  q.column = column;
  q.row = row;
  q.width = width;
  q.height = height;
  ConvertColors(q);
}

void DCTDecoder::StreamScan(uint32_t flags) {
  const bool coefficientsOnly = flags & kCoefficientsOnly;
  const bool eighth = Eighth();
  const bool full = !coefficientsOnly && !eighth;
  const int32_t mcusPerStrip = 48 / fMaxH;
  // Areas as wide as a strip, or as the image when it is narrower.
  const int32_t areaMCUs = std::max(1, std::min(mcusPerStrip, fMCUsAcross));
  const int32_t areaWidth = 8 * fMaxH * areaMCUs;

  // Areas by frame component; their memory does not grow with the width.
  Area coefficients[4], counts[4], samples[4], upsampled[4], dc[4];
  // The areas are indexed by frame component c, but MCUArea is filled by scan position i, so the
  // two orders must not be mixed.
  MCUArea area = {};
  int32_t stripBlocks[4] = {};
  // Rows repeated twice or four times are read again by the conversion,
  // not copied: only the columns are spread.
  uint8_t rowShift[4] = {};
  for (int32_t i = 0; i < fScanCount; ++i) {
    const int32_t c = fScan[i].index;
    const Component& comp = fComponents[c];
    stripBlocks[c] = areaMCUs * comp.h;
    const uint64_t blocks = uint64_t(stripBlocks[c]) * comp.v;
    bool ok = coefficients[c].Make(blocks * 64 + 32) && counts[c].Make(blocks);
    if (ok && full) {
      ok = samples[c].Make(blocks * 64);
      const int32_t fv = fMaxV / comp.v;
      // Only factors 2 and 4 can be expressed as a shift. A factor of 3 keeps shift 0 and has its
      // rows copied by Upsample, which is why it needs an upsampled area even at full horizontal
      // resolution.
      rowShift[c] = uint8_t(fv == 2 ? 1 : fv == 4 ? 2 : 0);
      if (ok && (comp.h < fMaxH || (fv > 1 && !rowShift[c])))
        ok = upsampled[c].Make(uint64_t(areaWidth) * 8 * fMaxV);
    }
    // One row of 48 values per output row of the band, one value per block column of a strip.
    if (ok && eighth) ok = dc[c].Make(48 * uint64_t(fMaxV));
    if (!ok) {
      Record(MXJPEGErrorNoMemory);
      return;
    }
    area.coefficients[i] = coefficients[c].data;
    area.counts[i] = reinterpret_cast<uint8_t*>(counts[c].data);
    area.blocksPerRow[i] = stripBlocks[c];
  }

  if (eighth ? !WriterBegin(fMaxV, fBlocksAcross)
             : !WriterBegin(8 * fMaxV, fWidth)) {
    Record(MXJPEGErrorClientAbort);
    WriterEnd();
    return;
  }
  const int32_t width = fWidth;
  // Whole strips end here and the remainder follows. Width 1000 gives 768: two full strips, then
  // 232 pixels.
  const int32_t wholeEnd = (width / kStrip) * kStrip;
  for (int32_t band = 0; band < fMCUsDown && !fStatus; ++band) {
    const MXJPEGRect rect = BandRect(band);
    if (!WriterGetContent(rect)) {
      Record(MXJPEGErrorClientAbort);
      break;
    }
    bool failed = false;
    // The pass at x == wholeEnd handles the remainder, rounded up to whole MCUs: 232 pixels at
    // fMaxH 2 give (232 + 15) / 16 = 15. When the width is a multiple of 384, n is 0 and nothing
    // is decoded.
    for (int32_t x = 0;; x += kStrip) {
      const int32_t n = x < wholeEnd
                            ? mcusPerStrip
                            : (width - x + 8 * fMaxH - 1) / (8 * fMaxH);
      if (n > 0) {
        if (!DecodeSequentialMCUs(area, n)) {
          failed = true;
          break;
        }
        const int16_t* planes[4] = {};
        for (int32_t m = 0; m < n; ++m) {
          for (int32_t i = 0; i < fScanCount; ++i) {
            const int32_t c = fScan[i].index;
            const Component& comp = fComponents[c];
            const QuantizationTable& table = fQuant[comp.tq];
            const int32_t rowWidth = 8 * stripBlocks[c];
            for (int32_t by = 0; by < comp.v; ++by) {
              for (int32_t bx = 0; bx < comp.h; ++bx) {
                const int32_t column = m * comp.h + bx;
                // Blocks lie in rows across the whole area, not MCU by MCU. With comp.h 2 and 48
                // blocks per row, MCU 3, by 1, bx 0 is block 48 + 6 = 54.
                const int32_t index = by * stripBlocks[c] + column;
                const int16_t* block =
                    coefficients[c].data + size_t(index) * 64;
                if (eighth) {
                  const int16_t v = DCValue(block[0], table);
                  const int32_t fh = fMaxH / comp.h, fv = fMaxV / comp.v;
                  // The DC value is replicated on the spot, so this path needs no Upsample. For a
                  // 1x1 component in a 2x2 MCU, block column 3 fills columns 6 and 7 of rows 0 and
                  // 1.
                  for (int32_t yy = 0; yy < fv; ++yy)
                    for (int32_t xx = 0; xx < fh; ++xx)
                      dc[c].data[(by * fv + yy) * 48 + column * fh + xx] = v;
                  continue;
                }
                const int32_t count =
                    reinterpret_cast<const uint8_t*>(counts[c].data)[index];
                // The handler gets the blocks in MCU order, and before the transform, so a
                // coefficients-only run at full size still delivers them.
                if (fNotifyBlocks) fHandler->Block(block, uint8_t(c), 1);
                if (full)
                  InverseDCT(samples[c].data + by * 8 * rowWidth + column * 8,
                             block, table, rowWidth, count);
              }
            }
          }
        }
        const int32_t columns = std::min(kStrip, width - x);
        if (full) {
          for (int32_t c = 0; c < fComponentCount; ++c) {
            const Component& comp = fComponents[c];
            // Without an upsampled area the component already has full horizontal resolution, so
            // its own stride, 8 * stripBlocks[c], equals areaWidth and the plane can be used
            // directly.
            if (upsampled[c].data) {
              const int32_t shift = rowShift[c];
              // With a shift, only the source rows the band needs are spread, rounded up: 5 output
              // rows at shift 1 take 3. Without one, Upsample also repeats the rows.
              Upsample(samples[c].data, 8 * stripBlocks[c], fMaxH / comp.h,
                       shift ? 1 : fMaxV / comp.v, upsampled[c].data, areaWidth,
                       columns, (rect.height + (1 << shift) - 1) >> shift);
              planes[c] = upsampled[c].data;
            } else {
              planes[c] = samples[c].data;
            }
          }
          Convert(planes, areaWidth, x, 0, columns, rect.height, rowShift);
        } else if (eighth) {
          for (int32_t c = 0; c < fComponentCount; ++c) planes[c] = dc[c].data;
          // The column is in reduced pixels, so x 768 becomes 96. The minimum drops padding
          // blocks: with 125 blocks across, 15 MCUs at fMaxH 2 supply 30 columns but only 29 are
          // used.
          Convert(planes, 48, x / 8, 0,
                  std::min(fBlocksAcross - x / 8, n * fMaxH), rect.height);
        }
      }
      if (x >= wholeEnd) break;
    }
    // A band that failed midway is not put, though its earlier strips may already be converted.
    // WriterEnd still runs.
    if (failed) break;
    if (!WriterPutContent(rect)) {
      Record(MXJPEGErrorClientAbort);
      break;
    }
  }
  WriterEnd();
}

void DCTDecoder::OutputBuffered(uint32_t flags) {
  const bool coefficientsOnly = flags & kCoefficientsOnly;
  const bool eighth = Eighth();
  const bool full = !coefficientsOnly && !eighth;
  // One MCU of samples per component, then upsampled to the MCU's size.
  const int32_t unit = eighth ? 1 : 8;
  const int32_t mcuWidth = unit * fMaxH, mcuHeight = unit * fMaxV;
  Area samples[4], upsampled[4];
  for (int32_t c = 0; c < fComponentCount && !coefficientsOnly; ++c) {
    const Component& comp = fComponents[c];
    if (!samples[c].Make(uint64_t(unit * comp.h) * unit * comp.v * 1 + 64) ||
        !upsampled[c].Make(uint64_t(mcuWidth) * mcuHeight)) {
      Record(MXJPEGErrorNoMemory);
      return;
    }
  }
  if (!WriterBegin(eighth ? fMaxV : 8 * fMaxV,
                   eighth ? fBlocksAcross : fWidth)) {
    Record(MXJPEGErrorClientAbort);
    return;
  }
  for (int32_t band = 0; band < fMCUsDown; ++band) {
    const MXJPEGRect rect = BandRect(band);
    if (!WriterGetContent(rect)) {
      Record(MXJPEGErrorClientAbort);
      WriterEnd();
      return;
    }
    for (int32_t mcu = 0; mcu < fMCUsAcross; ++mcu) {
      const int16_t* planes[4] = {};
      for (int32_t c = 0; c < fComponentCount; ++c) {
        const Component& comp = fComponents[c];
        const QuantizationTable& table = fQuant[comp.tq];
        const int32_t stride = unit * comp.h;
        for (int32_t y = 0; y < comp.v; ++y)
          for (int32_t x = 0; x < comp.h; ++x) {
            // BufferBlock is addressed in the component's own block grid: for comp.h 2, MCU 5
            // covers block columns 10 and 11.
            const int16_t* block =
                BufferBlock(c, mcu * comp.h + x, band * comp.v + y);
            if (eighth) {
              samples[c].data[y * stride + x] = DCValue(block[0], table);
              continue;
            }
            if (fNotifyBlocks) fHandler->Block(block, uint8_t(c), 1);
            if (full)
              InverseDCTFull(samples[c].data + y * 8 * stride + x * 8, block,
                             table, stride);
          }
        if (coefficientsOnly) continue;
        // Unlike the strip path, rows are repeated here too, so every plane is a full MCU with
        // stride mcuWidth and Convert needs no rowShift.
        if (comp.h < fMaxH || comp.v < fMaxV) {
          Upsample(samples[c].data, stride, fMaxH / comp.h, fMaxV / comp.v,
                   upsampled[c].data, mcuWidth, mcuWidth, mcuHeight);
          planes[c] = upsampled[c].data;
        } else {
          planes[c] = samples[c].data;
        }
      }
      if (coefficientsOnly) continue;
      if (eighth)
        Convert(planes, mcuWidth, mcu * fMaxH, 0, fMaxH, rect.height);
      else
        Convert(planes, mcuWidth, mcu * mcuWidth, 0,
                std::min(mcuWidth, int32_t(fWidth) - mcu * mcuWidth),
                rect.height);
    }
    if (!WriterPutContent(rect)) {
      Record(MXJPEGErrorClientAbort);
      WriterEnd();
      return;
    }
  }
  WriterEnd();
}

}  // namespace MXJPEG
