// The three frame modes of DCTWriter and their passes over the image:
// two-pass (whole-image coefficients), sampled statistics (every tenth
// block column measured, then one MCU row at a time coded) and progressive
// by spectral selection.
#include "mxjpeg/encoder/dct_writer.h"

#include <algorithm>

namespace MXJPEG {

namespace {

// Turns an image into entropy-coded scans. Each mode assigns Huffman tables to the components,
// writes its frame header, counts symbols over quantised blocks, builds the tables from those
// counts and then codes. Pixels arrive through ConvertStripe, are transformed in place in the
// component buffers, and reach fCoder as symbols. The counting and coding passes share the
// components' predictors, so predictors go back to zero before a scan is coded, and the coding
// walk must produce symbols that the counts gave a code. A nonzero status from a stripe or from
// the coefficient source ends the mode at once.
constexpr uint8_t kSOF0 = 0xC0, kSOF1 = 0xC1, kSOF2 = 0xC2;

// Every block of the sampled statistics' pass-one stripes: eight sample
// columns of every 80.
constexpr int32_t kSampledStride = 80;
// The ratio of the sampled stride of 80 to the stride of 8 that the full passes hand to
// ConvertStripe, so the two constants must change together.
constexpr int32_t kSampledMCUStep = 10;

// The largest values a quantised coefficient of 8-bit samples can have; a
// supplied block past them would need codes JPEG does not have.
constexpr int16_t kMaxDC = 1023, kMinDC = -1024;
// These limits bound the symbol sizes. Two DC values differ by at most 1023 + 1024 = 2047, which
// is category 11, and an AC value of 1023 is category 10. MakeEverySymbolCodable covers just these
// sizes.
constexpr int16_t kMaxAC = 1023;

}  // namespace

// Visits blocks in the order of an interleaved scan: MCU by MCU, and within one, component by
// component, row by row. Column and row count blocks of that component's own grid, so with h = 2,
// MCU 3 yields columns 6 and 7. Padding blocks that fill up the last MCUs are visited too.
template <typename Visit>
void DCTWriter::ForEachMCUBlock(Visit visit) {
  for (int32_t r = 0; r < fMCURows; ++r)
    for (int32_t m = 0; m < fMCUColumns; ++m)
      for (int32_t c = 0; c < fComponentCount; ++c) {
        const Component& comp = fComponent[c];
        for (int32_t y = 0; y < comp.v; ++y)
          for (int32_t x = 0; x < comp.h; ++x)
            visit(c, m * comp.h + x, r * comp.v + y);
      }
}

int32_t DCTWriter::EncodeBaseline() {
  for (int32_t c = 0; c < fComponentCount; ++c) {
    // Baseline JPEG allows two DC and two AC tables, so the components after the first share table
    // 1.
    const uint8_t table = c == 0 ? 0 : 1;
    fComponent[c].dcTable = fComponent[c].acTable = table;
  }
  WriteFrameHeader(kSOF0);
  // Supplied coefficients are already whole in memory and have no stripes to ask for twice, so
  // they cannot take the sampled route.
  if ((fFlags & kTwoPassStatistics) || (fFlags & kCoefficientsSupplied))
    return EncodeTwoPass();
  return EncodeSampled();
}

// Extended frames may use four tables of each class, so each component gets its own, and the
// counts come from the whole image, not from a sample.
int32_t DCTWriter::EncodeExtended() {
  for (int32_t c = 0; c < fComponentCount; ++c)
    fComponent[c].dcTable = fComponent[c].acTable = uint8_t(c);
  WriteFrameHeader(kSOF1);
  return EncodeTwoPass();
}

// The offset is cleared only when perStripe is set. Otherwise it carries over from call to call,
// so the caller zeroes it before the first stripe and must pass the stripes in order.
int32_t DCTWriter::ConvertStripe(int32_t index, int32_t columnStride,
                                 bool perStripe, bool intoStripeBuffers,
                                 int32_t* offset) {
  if (!fCallbacks || !fCallbacks->stripe) return MXJPEGErrorBadArgument;
  const int32_t stripeHeight = 8 * fMaxV;
  const int32_t row = index * stripeHeight;
  // The caller is asked only for rows of the image; the converter repeats
  // the last one into the padding.
  const int32_t rows = std::min(stripeHeight, int32_t(fHeight) - row);
  MXJPEGImageContent content = {};
  if (!fCallbacks->stripe(fCallbacks->userData, uint32_t(row),
                          uint32_t(rows) | uint32_t(fWidth) << 16, &content))
    return MXJPEGErrorClientAbort;
  // The number of planes required follows the colour flags, not fComponentCount.
  const int32_t planes = (fFlags & kGrey) ? 1 : (fFlags & kCMYK) ? 4 : 3;
  for (int32_t p = 0; p < planes; ++p)
    if (!content.planes[p]) return MXJPEGErrorBadArgument;
  int16_t* out[4] = {};
  for (int32_t c = 0; c < fComponentCount; ++c)
    out[c] = intoStripeBuffers ? fComponent[c].stripe.data
                               : fComponent[c].whole.data;
  if (perStripe) *offset = 0;
  fConverter->Convert(content, stripeHeight, row, 0, columnStride, out, offset);
  return 0;
}

// Fills each component's whole-image buffer and brings the values into the codable range before
// any statistics see them. A source that fails is reported as a client abort.
int32_t DCTWriter::ReadSuppliedCoefficients() {
  for (int32_t c = 0; c < fComponentCount; ++c) {
    Component& comp = fComponent[c];
    const uint64_t entries = uint64_t(comp.sampleRows) * comp.sampleColumns;
    if (!fSource->ReadCoefficients(comp.whole.data, uint32_t(entries), c))
      return MXJPEGErrorClientAbort;
    for (uint64_t b = 0; b < entries; b += 64) {
      int16_t* block = comp.whole.data + b;
      block[0] = std::clamp(block[0], kMinDC, kMaxDC);
      // The AC range is symmetric, so -1024 becomes -1023; its magnitude would otherwise need size
      // 11.
      for (int32_t k = 1; k < 64; ++k)
        block[k] = std::clamp(block[k], int16_t(-kMaxAC), kMaxAC);
    }
  }
  return 0;
}

// Goes in MCU order because the DC differences counted here must be those the coding pass meets.
// For a 2x2 component that means two blocks of the upper row, then two of the lower, not a full
// raster row.
void DCTWriter::TransformStripe(int32_t index) {
  for (int32_t m = 0; m < fMCUColumns; ++m)
    for (int32_t c = 0; c < fComponentCount; ++c) {
      Component& comp = fComponent[c];
      for (int32_t y = 0; y < comp.v; ++y)
        for (int32_t x = 0; x < comp.h; ++x) {
          int16_t* block = WholeBlock(c, m * comp.h + x, index * comp.v + y);
          ForwardDCTQuantise(block, fDivisors[comp.table], block);
          // Besides counting, this rewrites the block in packed form, with zero runs as lengths
          // and values with their category in the top four bits. From here on only
          // EncodePackedBlock can read it.
          GatherBlockStatistics(block, &comp.predictor, fDC[comp.dcTable],
                                fAC[comp.acTable]);
        }
    }
}

// Ends the counting phase of a sequential frame: builds the tables in use, writes them, and opens
// one scan with all components and the full band 0..63. No counts may be added after this, since
// the codes are then fixed.
void DCTWriter::StartSequentialScan() {
  int32_t order[4];
  for (int32_t c = 0; c < fComponentCount; ++c) {
    fDC[fComponent[c].dcTable].present = true;
    fAC[fComponent[c].acTable].present = true;
    order[c] = c;
  }
  for (int32_t t = 0; t < 4; ++t) {
    if (fDC[t].present) fDC[t].Build();
    if (fAC[t].present) fAC[t].Build();
  }
  WriteHuffmanTables();
  WriteScanHeader(order, fComponentCount, 0, 63);
  // Counting left each predictor at its last DC value. A decoder starts a scan predicting from 0,
  // so coding must as well.
  for (int32_t c = 0; c < fComponentCount; ++c) fComponent[c].predictor = 0;
}

// Holds all coefficients in memory, so the caller delivers each stripe once and the codes fit the
// exact counts. Both sources end up as packed blocks and share the coding loop.
int32_t DCTWriter::EncodeTwoPass() {
  const bool supplied = fFlags & kCoefficientsSupplied;
  if (supplied) {
    if (const int32_t status = ReadSuppliedCoefficients()) return status;
    for (int32_t c = 0; c < fComponentCount; ++c) {
      Component& comp = fComponent[c];
      const uint64_t entries = uint64_t(comp.sampleRows) * comp.sampleColumns;
      // Going component by component gives the same DC differences as interleaved coding, since
      // each component has its own predictor and its blocks are stored in the order they will be
      // coded.
      for (uint64_t b = 0; b < entries; b += 64)
        GatherBlockStatistics(comp.whole.data + b, &comp.predictor,
                              fDC[comp.dcTable], fAC[comp.acTable]);
    }
  } else {
    int32_t offset = 0;
    for (int32_t s = 0; s < fMCURows; ++s) {
      if (const int32_t status = ConvertStripe(s, 8, false, false, &offset))
        return status;
      TransformStripe(s);
    }
  }
  StartSequentialScan();
  // Supplied blocks lie in MCU order, converted ones in raster order.
  uint64_t next[4] = {};
  ForEachMCUBlock([&](int32_t c, int32_t column, int32_t row) {
    Component& comp = fComponent[c];
    const int16_t* block = supplied ? comp.whole.data + 64 * next[c]++
                                    : WholeBlock(c, column, row);
    // Room is made before each block because the coder writes without checking the space symbol by
    // symbol.
    fCoder.EnsureRoom();
    EncodePackedBlock(fCoder, block, &comp.predictor, fDC[comp.dcTable],
                      fAC[comp.acTable]);
  });
  return 0;
}

void DCTWriter::TransformSampledStripe() {
  // The blocks only feed the statistics: the SSE2 transform's own order
  // saves its zigzag step, and each component's blocks transform in one
  // run before their statistics are gathered.
  const bool transposed = ForwardDCTUsesSSE2();
  // Rounds up because MCU 0 is always measured: 25 MCU columns give (25 + 9) / 10 = 3, for MCUs 0,
  // 10 and 20, hence 12 blocks for a 2x2 component. The buffer's capacity caps the result.
  auto measured = [&](const Component& comp) {
    const int32_t columns =
        (fMCUColumns + kSampledMCUStep - 1) / kSampledMCUStep;
    return std::min(columns * comp.h * comp.v,
                    int32_t(comp.whole.entries / 64));
  };
  if (transposed) {
    // Each component's blocks in one run: its predictor sees them in the
    // same order as MCU by MCU, and the counts do not depend on it.
    for (int32_t c = 0; c < fComponentCount; ++c) {
      Component& comp = fComponent[c];
      ForwardDCTQuantiseBlocksTransposed(comp.whole.data, measured(comp),
                                         fDivisors[comp.table]);
      GatherTransposedBlocksStatistics(comp.whole.data, measured(comp),
                                       &comp.predictor, fDC[comp.dcTable],
                                       fAC[comp.acTable]);
    }
    return;
  }
  // The sampled blocks lie one after another, so a running index per component replaces a column
  // and row address. It stops at the same capacity as the measured count.
  int32_t next[4] = {};
  for (int32_t m = 0; m < fMCUColumns; m += kSampledMCUStep)
    for (int32_t c = 0; c < fComponentCount; ++c) {
      Component& comp = fComponent[c];
      const int32_t stored = int32_t(comp.whole.entries / 64);
      for (int32_t i = 0; i < comp.h * comp.v && next[c] < stored; ++i) {
        int16_t* block = comp.whole.data + size_t(next[c]++) * 64;
        ForwardDCTQuantise(block, fDivisors[comp.table], block);
        GatherBlockStatistics(block, &comp.predictor, fDC[comp.dcTable],
                              fAC[comp.acTable]);
      }
    }
}

// Sampling may miss symbols that the coding pass then meets, and a symbol never counted would have
// no code. One extra count goes to each of the 12 DC categories, the 160 run and size pairs, end
// of block and ZRL. It has to run after the last sampled stripe and before the tables are built.
void DCTWriter::MakeEverySymbolCodable() {
  for (int32_t t = 0; t < 4; ++t) {
    for (int32_t category = 0; category <= 11; ++category)
      fDC[t].Count(category);
    for (int32_t run = 0; run < 16; ++run)
      for (int32_t size = 1; size <= 10; ++size) fAC[t].Count(run << 4 | size);
    fAC[t].Count(0x00);
    fAC[t].Count(0xF0);
  }
}

// Codes the MCU row held in the stripe buffers. The blocks lie there in raster order, so the MCU
// walk computes each address from y, m and x.
void DCTWriter::CodeStripe() {
  const bool transposed = ForwardDCTUsesSSE2();
  // The vector transform goes over the stripe's blocks in one run first,
  // so that its steps are not held up behind the coder's.
  if (transposed)
    for (int32_t c = 0; c < fComponentCount; ++c) {
      Component& comp = fComponent[c];
      ForwardDCTQuantiseBlocksTransposed(comp.stripe.data,
                                         int32_t(comp.v) * comp.blocksAcross(),
                                         fDivisors[comp.table]);
    }
  // The SSE2 transform's own order saves its zigzag step; an MCU's
  // transposed blocks are coded in one call.
  TransposedBlock blocks[kMaxTransposedBlocks];
  int32_t count = 0;
  // Sends the collected blocks and empties the batch. Blocks of one component share a predictor
  // pointer, so they must be listed in coding order.
  const auto code = [&] {
    fCoder.EnsureRoom(count);
    EncodeTransposedBlocks(fCoder, blocks, count);
    count = 0;
  };
  for (int32_t m = 0; m < fMCUColumns; ++m) {
    for (int32_t c = 0; c < fComponentCount; ++c) {
      Component& comp = fComponent[c];
      for (int32_t y = 0; y < comp.v; ++y)
        for (int32_t x = 0; x < comp.h; ++x) {
          int16_t* block =
              comp.stripe.data +
              (size_t(y) * comp.blocksAcross() + size_t(m * comp.h + x)) * 64;
          if (transposed) {
            // A full batch goes out before another block is added, since the array holds no more
            // than kMaxTransposedBlocks.
            if (count == kMaxTransposedBlocks) code();
            blocks[count++] = {block, &comp.predictor, &fDC[comp.dcTable],
                               &fAC[comp.acTable]};
          } else {
            fCoder.EnsureRoom();
            ForwardDCTQuantise(block, fDivisors[comp.table], block);
            // The block is in plain zigzag form here, as no statistics were gathered on it;
            // EncodePackedBlock would misread it.
            EncodeBlock(fCoder, block, &comp.predictor, fDC[comp.dcTable],
                        fAC[comp.acTable]);
          }
        }
    }
    if (count) code();
  }
}

// Asks the caller for every stripe twice, first for the sample and then for coding, so the stripe
// callback must be able to start again from the top. In return, memory holds one MCU row rather
// than the image.
int32_t DCTWriter::EncodeSampled() {
  int32_t offset = 0;
  for (int32_t s = 0; s < fMCURows; ++s) {
    if (const int32_t status =
            ConvertStripe(s, kSampledStride, true, false, &offset))
      return status;
    TransformSampledStripe();
  }
  MakeEverySymbolCodable();
  StartSequentialScan();
  for (int32_t s = 0; s < fMCURows; ++s) {
    if (const int32_t status = ConvertStripe(s, 8, true, true, &offset))
      return status;
    CodeStripe();
  }
  return 0;
}

// Leaves the coefficients unpacked, because the DC scan and both band scans read the same block
// later. Without a predictor the order is free, so plain raster order will do.
void DCTWriter::TransformStripeProgressive(int32_t index) {
  for (int32_t c = 0; c < fComponentCount; ++c) {
    Component& comp = fComponent[c];
    for (int32_t y = 0; y < comp.v; ++y)
      for (int32_t x = 0; x < comp.blocksAcross(); ++x) {
        int16_t* block = WholeBlock(c, x, index * comp.v + y);
        ForwardDCTQuantise(block, fDivisors[comp.table], block);
      }
  }
}

// Mirrors the scans of EncodeProgressive: DC interleaved over all MCU blocks, AC one component at
// a time. Both bands are gathered in a single walk, which works because each has its own
// end-of-band run and table.
void DCTWriter::GatherProgressiveStatistics() {
  ForEachMCUBlock([&](int32_t c, int32_t column, int32_t row) {
    Component& comp = fComponent[c];
    GatherDCStatistics(WholeBlock(c, column, row)[0], &comp.predictor,
                       fDC[comp.dcTable]);
  });
  for (int32_t c = 0; c < fComponentCount; ++c) {
    Component& comp = fComponent[c];
    // A scan of one component leaves out blocks that only pad the last MCUs. For a width of 100
    // with h = fMaxH = 2 this gives (200 + 15) / 16 = 13 columns, although 7 MCUs hold 14.
    const int32_t rows = (fHeight * comp.v + 8 * fMaxV - 1) / (8 * fMaxV);
    const int32_t columns = (fWidth * comp.h + 8 * fMaxH - 1) / (8 * fMaxH);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t x = 0; x < columns; ++x) {
        const int16_t* block = WholeBlock(c, x, r);
        GatherBandStatistics(block, 1, 5, fAC[comp.acTable], &comp.eobRun[0]);
        GatherBandStatistics(block, 6, 63, fAC[comp.bandTable],
                             &comp.eobRun[1]);
      }
    // A run still open at the component's last block must be counted now, as it cannot continue
    // into another scan.
    FinishBandStatistics(fAC[comp.acTable], &comp.eobRun[0]);
    FinishBandStatistics(fAC[comp.bandTable], &comp.eobRun[1]);
  }
}

int32_t DCTWriter::EncodeProgressive() {
  // The fourth component shares tables with the first, the second with the third. Band 1..5 uses
  // AC tables 0 and 1, band 6..63 uses 2 and 3.
  static constexpr uint8_t kDCTable[4] = {0, 1, 1, 0};
  for (int32_t c = 0; c < fComponentCount; ++c) {
    Component& comp = fComponent[c];
    comp.dcTable = comp.acTable = kDCTable[c];
    comp.bandTable = uint8_t(kDCTable[c] + 2);
    comp.eobRun[0] = comp.eobRun[1] = 0;
  }
  WriteFrameHeader(kSOF2);
  // Every table a four-component image would use, whatever the count.
  fDC[0].present = fDC[1].present = true;
  for (HuffmanTable& table : fAC) table.present = true;

  if (fFlags & kCoefficientsSupplied) return MXJPEGErrorBadArgument;
  int32_t offset = 0;
  for (int32_t s = 0; s < fMCURows; ++s) {
    if (const int32_t status = ConvertStripe(s, 8, false, false, &offset))
      return status;
    TransformStripeProgressive(s);
  }
  GatherProgressiveStatistics();
  for (int32_t t = 0; t < 4; ++t) {
    if (fDC[t].present) fDC[t].Build();
    if (fAC[t].present) fAC[t].Build();
  }
  WriteHuffmanTables();

  int32_t all[4];
  for (int32_t c = 0; c < fComponentCount; ++c) {
    all[c] = c;
    fComponent[c].predictor = 0;
  }
  // Spectral range 0..0 makes this the DC scan, the one progressive scan here that interleaves
  // components.
  WriteScanHeader(all, fComponentCount, 0, 0);
  ForEachMCUBlock([&](int32_t c, int32_t column, int32_t row) {
    Component& comp = fComponent[c];
    fCoder.EnsureRoom();
    EncodeDC(fCoder, WholeBlock(c, column, row)[0], &comp.predictor,
             fDC[comp.dcTable]);
  });
  for (int32_t band = 0; band < 2; ++band) {
    const uint8_t ss = band ? 6 : 1, se = band ? 63 : 5;
    for (int32_t c = 0; c < fComponentCount; ++c) {
      Component& comp = fComponent[c];
      const HuffmanTable& table = fAC[band ? comp.bandTable : comp.acTable];
      fCoder.EnsureRoom();
      // The previous scan's last byte is filled up with 1-bits and sent, because the next scan
      // header must start on a byte boundary.
      fCoder.FlushBits();
      // Progressive JPEG allows a single component in an AC scan, hence one scan per band and
      // component.
      WriteScanHeader(&c, 1, ss, se);
      // Must match the bounds in GatherProgressiveStatistics. Other blocks would change the
      // end-of-band runs and could call for symbols that have no code.
      const int32_t rows = (fHeight * comp.v + 8 * fMaxV - 1) / (8 * fMaxV);
      const int32_t columns = (fWidth * comp.h + 8 * fMaxH - 1) / (8 * fMaxH);
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t x = 0; x < columns; ++x) {
          fCoder.EnsureRoom();
          EncodeBandBlock(fCoder, WholeBlock(c, x, r), ss, se, table,
                          &comp.eobRun[band]);
        }
      // Blocks ending in zeros only lengthen the run, so the remainder is written here, before the
      // next flush. A leftover run of 5 becomes symbol 0x20 and two extra bits.
      fCoder.EnsureRoom();
      EncodeEOBRun(fCoder, table, &comp.eobRun[band]);
    }
  }
  return 0;
}

}  // namespace MXJPEG
