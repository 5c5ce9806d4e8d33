// Parameters, components, tables and the marker segments of the DCT encode
// filter.
#include "mxjpeg/filter/dct_encode_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "mxjpeg/zigzag.h"

namespace MXJPEG {
namespace {

using dct_encode::HuffmanSpec;

constexpr int32_t kMaxDimension = 65535;  // SOF0 holds 16-bit sizes

// Beyond this the factor only saturates the tables; it keeps the 16.16
// form inside 32 bits.
constexpr double kMaxQFactor = 32767.0;

// Colour conversion constants: 8-bit and precise chroma differ in the
// green entries only (offset 128.5 versus 128 in units of 1/256).
struct ChromaConstants {
  // Scaled by 1024, like the sums they start. For black the 8-bit Cb entries add up to 11072 +
  // 21823 = 32895, just under 128.5 * 256. The precise ones give 11072 + 21696 = 32768, exactly
  // 128 * 256.
  int64_t greenBlue, greenRed;
};
constexpr ChromaConstants kChroma8 = {22347264, 28179968};
constexpr ChromaConstants kChromaPrecise = {22217216, 28049920};

// floor(a / 1024) for the table entries (all non-negative in range).
int64_t Floor1024(int64_t a) {
  // Integer division truncates toward zero, so a negative value needs its own branch to round
  // down: -1 gives -1, not 0.
  return a >= 0 ? a / 1024 : -((-a + 1023) / 1024);
}

// One packed chroma entry set: `j` a sample (single) or a pair sum (pair),
// step constants per unit of j, `half` for the pair tables.
void FillChroma(uint32_t* table, int32_t count, const ChromaConstants& k,
                bool half) {
  // The pair steps are about half the single ones because j then runs to 510 instead of 255, so
  // both kinds of table cover the same chroma range.
  const int64_t rb = half ? 22117 : 44233, gb = half ? 43419 : 86839;
  const int64_t gr = half ? 54878 : 109756, br = half ? 10658 : 21316;
  const int64_t unit = half ? 64 : 128;
  uint32_t* r = table;
  uint32_t* g = table + count;
  uint32_t* b = table + 2 * count;
  for (int64_t j = 0; j < count; ++j) {
    // Cb sits in the high 16 bits and Cr in the low 16, so adding three entries sums both at once.
    // The largest 8-bit Cr sum is 32640 + 27519 + 5376 = 65535, which just avoids a carry into Cb;
    // larger offsets would break that.
    r[j] = uint32_t((Floor1024(11338240 - rb * j) << 16) + unit * j);
    g[j] = uint32_t((Floor1024(k.greenBlue - gb * j) << 16) +
                    Floor1024(k.greenRed - gr * j));
    b[j] = uint32_t(((unit * j) << 16) + Floor1024(5505536 - br * j));
  }
}

void FillConversionTables(DCTEncodeFilter& f) {
  for (int32_t j = 0; j < 256; ++j) {
    if (f.fHighPrecision) {
      // Each entry is rounded to 8 fraction bits on its own. White gives 19519 + 38319 + 7442 =
      // 65280, which is 255 * 256, so the sum fits a 16-bit sample.
      f.fLuma[j] = (512 + 78381 * j) >> 10;
      f.fLuma[256 + j] = (512 + 153879 * j) >> 10;
      f.fLuma[512 + j] = (512 + 29884 * j) >> 10;
    } else {
      // The three weights add up to 65536, and the rounding half is placed in the red entries
      // alone, so it counts once per pixel. White then yields exactly 255 after the shift by 16.
      f.fLuma[j] = 32768 + 19595 * j;
      f.fLuma[256 + j] = 38470 * j;
      f.fLuma[512 + j] = 7471 * j;
    }
  }
  const ChromaConstants& k = f.fHighPrecision ? kChromaPrecise : kChroma8;
  FillChroma(f.fChroma, 256, k, false);
  // The sum of two 8-bit samples runs from 0 to 510, hence 511 entries per colour; ConvertYCC
  // relies on the same spacing with its offsets 511 and 1022.
  FillChroma(f.fPair, 511, k, true);
}

std::string WithNumber(const char* before, int64_t n, const char* after) {
  return std::string(before) + std::to_string(n) + after;
}

// Carves the working memory: strips, pair rows, Huffman codes and the
// conversion tables, each 8-byte aligned.
class WorkLayout {
 public:
  // Returns the offset where the block starts and advances by the size rounded up to 8, so 13
  // bytes move the next block on by 16.
  size_t Take(size_t bytes) {
    const size_t at = fSize;
    fSize += (bytes + 7) & ~size_t(7);
    return at;
  }
  size_t Size() const { return fSize; }

 private:
  size_t fSize = 0;
};

// Works in two passes: offsets are collected first to learn the total size, then one block is
// allocated and the offsets become pointers into it. fWork owns everything, so these pointers die
// with it; ReleaseWork clears them together.
void AllocateWork(DCTEncodeFilter& f) {
  struct Offsets {
    size_t strip[4], pending[4], dc[2], ac[2], luma, chroma, pair;
  } at{};
  WorkLayout layout;
  for (int32_t c = 0; c < f.fColors; ++c) {
    const DCTEncodeComponent& comp = f.fComponents[c];
    const size_t width = size_t(comp.stripWidth);
    // Holds one MCU row of the component, 8 * v sample rows. The pending row beside it keeps the
    // first row of a vertical pair until the second arrives.
    at.strip[c] = layout.Take(width * 8 * size_t(comp.v) * sizeof(uint16_t));
    at.pending[c] = layout.Take(width * sizeof(uint16_t));
  }
  for (int32_t t = 0; t < f.fTableCount; ++t) {
    at.dc[t] = layout.Take(sizeof(DCTHuffmanCodes));
    at.ac[t] = layout.Take(sizeof(DCTHuffmanCodes));
  }
  at.luma = layout.Take(3 * 256 * sizeof(int32_t));
  at.chroma = layout.Take(3 * 256 * sizeof(uint32_t));
  at.pair = layout.Take(3 * 511 * sizeof(uint32_t));

  const size_t size = layout.Size();
  // With nothrow a failed allocation comes back as null and is reported through Fail rather than
  // as std::bad_alloc.
  f.fWork.reset(new (std::nothrow) uint8_t[size]);
  if (!f.fWork) f.Fail(WithNumber("Cannot allocate ", int64_t(size), " bytes"));
  std::memset(f.fWork.get(), 0, size);
  f.fWorkSize = size;
  if (at.pair + 3 * 511 * sizeof(uint32_t) > size) f.Fail("dctallocE4");

  uint8_t* base = f.fWork.get();
  for (int32_t c = 0; c < f.fColors; ++c) {
    f.fComponents[c].strip = reinterpret_cast<uint16_t*>(base + at.strip[c]);
    f.fComponents[c].pending =
        reinterpret_cast<uint16_t*>(base + at.pending[c]);
  }
  for (int32_t t = 0; t < f.fTableCount; ++t) {
    // Constructed in place after the memset, inside storage that fWork owns, so these objects must
    // not be deleted on their own.
    f.fDCCodes[t] = new (base + at.dc[t]) DCTHuffmanCodes{};
    f.fACCodes[t] = new (base + at.ac[t]) DCTHuffmanCodes{};
  }
  f.fLuma = reinterpret_cast<int32_t*>(base + at.luma);
  f.fChroma = reinterpret_cast<uint32_t*>(base + at.chroma);
  f.fPair = reinterpret_cast<uint32_t*>(base + at.pair);
}

// Fills table t with three related values per coefficient: the byte written to DQT, the divisor
// scaled to the forward DCT's output, and a threshold scaled the same way.
void ComputeQuantTable(DCTEncodeFilter& f, int32_t t, int32_t baseIndex,
                       const dct_encode::QuantTable& cap) {
  const dct_encode::QuantTable& base = dct_encode::BaseTable(baseIndex);
  const int64_t q16 = f.fQFactor16;
  for (int32_t j = 0; j < 64; ++j) {
    int64_t quant = (int64_t(base[j]) * q16 + 32768) >> 16;
    // Above factor 1.0 the DC step grows at half the rate of the others: at 1.5 a base of 16
    // becomes 20, not 24.
    if (j == 0 && q16 > 65536)
      quant = base[0] + (((q16 - 65536) * base[0] + 65536) >> 17);
    quant = std::clamp<int64_t>(quant, 1, f.fCeiling);
    // The cap limits the written step and the divisor, which must agree for decoding, while the
    // threshold keeps the uncapped step.
    const int32_t dqt = int32_t(std::min<int64_t>(quant, cap[j]));
    // j counts in zigzag order but OutputScale expects a natural position, so the index is mapped
    // first.
    const int32_t scale = dct_encode::OutputScale(kZigZag[j]);
    f.fDQT[t][j] = uint8_t(dqt);
    f.fDivisor[t][j] = dqt * scale;
    f.fThreshold[t][j] = int32_t(quant) * scale;
  }
}

void CheckSampling(const DCTEncodeFilter& f) {
  int32_t blocks = 0;
  for (int32_t c = 0; c < f.fColors; ++c) {
    const DCTEncodeComponent& comp = f.fComponents[c];
    if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4)
      f.Fail("Sampling not [1..4]");
    // Four colours with 2x2 sampling on components 0 and 3 give 4 + 1 + 1 + 4 = 10 blocks, exactly
    // the limit.
    blocks += comp.h * comp.v;
  }
  if (blocks > 10) f.Fail("Sum(HSamples * VSamples) > 10 limit");
}

// Treats 1 as a request that depends on the colour count: it becomes 1 for three colours, 2 for
// four and 0 otherwise. An explicit 2 needs four colours, and other nonzero values fail.
void ResolveColorTransform(DCTEncodeFilter& f) {
  int32_t t = f.fColorTransform;
  if (t == 1)
    t = f.fColors == 3 ? 1 : f.fColors == 4 ? 2 : 0;
  else if (t == 2 && f.fColors != 4)
    f.Fail(WithNumber("Unusable ColorTransform=", t, ""));
  else if (t != 0 && t != 2)
    f.Fail(WithNumber("Unusable ColorTransform=", t, ""));
  f.fColorTransform = t;
}

void ChooseConvertMode(DCTEncodeFilter& f) {
  const DCTEncodeComponent* c = f.fComponents;
  const bool chromaFull = f.fColors >= 3 && c[1].h == 1 && c[1].v == 1 &&
                          c[2].h == 1 && c[2].v == 1;
  const bool lumaHalf = c[0].h == 2 && c[0].v == 2;
  bool chosen = false;
  f.fConvertMode = kDCTConvertPlain;
  if (f.fColorTransform != 0 && f.fColors == 3 && chromaFull) {
    if (c[0].h == 1 && c[0].v == 1) {
      f.fConvertMode = kDCTConvertYCC;
      chosen = true;
    } else if (lumaHalf) {
      f.fConvertMode = kDCTConvertYCCHalf;
      chosen = true;
    }
  } else if (lumaHalf) {
    f.fConvertMode = kDCTConvertSubsample;
  }
  // DCTEncodeConvertRowPrecise fails for modes without a colour transform, so the precision flag
  // must be dropped here, before the header flags and tables depend on it.
  if (!chosen) f.fHighPrecision = false;
}

}  // namespace

void DCTEncodeApplyParams(DCTEncodeFilter& f, const DCTEncodeParams& p) {
  f.fSubsample = p.subsample;
  f.fBlend = p.blend;
  f.fColorTransform = p.colorTransform;
  // Mode 2 turns off both subsampling and the transform, mode 3 just the transform, and mode 1
  // keeps the caller's values. Other modes request the transform and leave ResolveColorTransform
  // to fit it to the colour count.
  switch (p.colorMode) {
    case 1:
      break;
    case 2:
      f.fSubsample = 0;
      f.fColorTransform = 0;
      break;
    case 3:
      f.fColorTransform = 0;
      break;
    default:
      f.fColorTransform = 1;
      break;
  }

  if (p.colors < 1 || p.colors > 4) f.Fail("Wrong number of colors!");
  // A size SOF0 cannot hold would write a different image than asked.
  if (p.columns < 1 || p.columns > kMaxDimension || p.rows < 1 ||
      p.rows > kMaxDimension)
    f.Fail("Image size not [1..65535]");
  f.fColors = p.colors;
  f.fColumns = p.columns;
  f.fRows = p.rows;
  const int32_t lumaFactor = f.fSubsample ? 2 : 1;
  for (int32_t c = 0; c < f.fColors; ++c) {
    DCTEncodeComponent& comp = f.fComponents[c];
    comp.h = comp.v = (c == 0 || c == 3) ? lumaFactor : 1;
  }
  // With several components this is one row of MCUs: 100 columns give 7 when subsampled and 13
  // when not.
  f.fRestartInterval =
      f.fSubsample ? (f.fColumns + 15) / 16 : (f.fColumns + 7) / 8;

  // NaN counts as 0 as well.
  const double q = p.qFactor >= 0.0 ? std::min(p.qFactor, kMaxQFactor) : 0.0;
  // The limit on q keeps this at 2147418112 or less, just inside int32_t.
  f.fQFactor16 = int32_t(q * 65536.0);
  f.fQuantStyle = (q > 1.31 || f.fColumns >= 1300 || f.fRows >= 1300) ? 18 : 0;
  f.fCeiling = q <= 1.01 ? 85 : q <= 1.31 ? 90 : 93;
  // Provisional: ChooseConvertMode withdraws it when the colours are not transformed.
  f.fHighPrecision = q < 0.4;

  // The bytes are copied, so the caller's buffer need not outlive this call.
  if (p.markerData && p.markerLength > 0) {
    f.fMarkerData.reset(new (std::nothrow) uint8_t[size_t(p.markerLength)]);
    if (!f.fMarkerData) f.Fail("Can't allocate Marker data");
    std::memcpy(f.fMarkerData.get(), p.markerData, size_t(p.markerLength));
    f.fMarkerLength = p.markerLength;
  }
}

// The order matters: the transform is resolved before the convert mode is chosen, the sampling
// maxima precede the strip widths, and those precede the allocation. The Huffman and conversion
// tables come last because they are built inside the allocated memory.
void DCTEncodeSetup(DCTEncodeFilter& f) {
  CheckSampling(f);
  ResolveColorTransform(f);
  ChooseConvertMode(f);
  if (f.fBlend) f.fApp14Flags |= 0x80000000u;
  if (f.fHighPrecision) f.fApp14Flags |= 0x40000000u;

  f.fMaxH = f.fMaxV = 1;
  for (int32_t c = 0; c < f.fColors; ++c) {
    f.fMaxH = std::max(f.fMaxH, f.fComponents[c].h);
    f.fMaxV = std::max(f.fMaxV, f.fComponents[c].v);
  }
  // Rounds up so that a partial MCU at the edge counts: 100 columns with H = 2 give 115 / 16 = 7,
  // and a 2x2 component's strip is then 112 samples wide.
  f.fMCUColumns = (f.fColumns + 8 * f.fMaxH - 1) / (8 * f.fMaxH);
  f.fMCURows = (f.fRows + 8 * f.fMaxV - 1) / (8 * f.fMaxV);

  const bool twoTables = f.fColorTransform != 0;
  f.fTableCount = twoTables ? 2 : 1;
  for (int32_t c = 0; c < f.fColors; ++c) {
    DCTEncodeComponent& comp = f.fComponents[c];
    const int32_t t = (twoTables && (c == 1 || c == 2)) ? 1 : 0;
    comp.quantTable = comp.dcTable = comp.acTable = t;
    comp.stripWidth = f.fMCUColumns * comp.h * 8;
  }

  const bool style18 = f.fQuantStyle == 18;
  // Used as 0 or 1, so chroma picks base table 0 or 1 at full sampling and 3 or 4 when luma is
  // 2x2.
  const int32_t m = f.fComponents[0].h == 2 && f.fComponents[0].v == 2;
  ComputeQuantTable(f, 0, style18 ? 7 : 6, dct_encode::LuminanceCap());
  if (twoTables)
    ComputeQuantTable(f, 1, (style18 ? 1 : 0) + 3 * m,
                      dct_encode::ChrominanceCap());

  const int32_t q16 = f.fQFactor16;
  // Lower factors select higher spec pairs, with t = 1 taking the odd one. A factor of 1.0 (65536)
  // gives specs 2 and 3; below 1/32 the AC pair moves on to 8 and 9 while DC stays at 6 and 7.
  const int32_t b = q16 <= 8191 ? 6 : q16 <= 49151 ? 4 : q16 <= 95231 ? 2 : 0;
  const int32_t c = q16 < 2048 ? 8 : b;
  for (int32_t t = 0; t < 2; ++t) {
    f.fDCSpec[t] = b + t;
    f.fACSpec[t] = c + t;
  }

  AllocateWork(f);
  for (int32_t t = 0; t < f.fTableCount; ++t) {
    DCTEncodeBuildHuffman(dct_encode::DCSpec(f.fDCSpec[t]), true,
                          *f.fDCCodes[t]);
    DCTEncodeBuildHuffman(dct_encode::ACSpec(f.fACSpec[t]), false,
                          *f.fACCodes[t]);
  }
  if (f.fColorTransform != 0) FillConversionTables(f);
}

// Checks the whole length distribution before assigning codes, then numbers them in canonical
// order. Bad specs throw directly, as there is no filter here to call Fail on.
void DCTEncodeBuildHuffman(const HuffmanSpec& spec, bool dc,
                           DCTHuffmanCodes& out) {
  out = DCTHuffmanCodes{};
  // Every prefix must leave room, so the all-ones code stays unused.
  int64_t space = 2;
  int32_t total = 0;
  for (int32_t len = 1; len <= 16; ++len) {
    // space is the number of codes still free at this length. Two codes of length 1 leave 0 and
    // are refused, since the all-ones code would be used.
    space -= spec.bits[len - 1];
    if (space <= 0) throw DCTEncodeFailure("Over-committed Huffman spec.");
    space *= 2;
    total += spec.bits[len - 1];
  }
  const int32_t limit = dc ? 12 : 176;
  if (total > limit)
    throw DCTEncodeFailure(WithNumber("Code table over ", limit, " entries"));
  if (total != spec.count) throw DCTEncodeFailure("Assert failed");

  // Codes count up within a length and gain a zero bit at the next: one code of length 1 and one
  // of length 2 become 0 and 10.
  uint32_t code = 0;
  int32_t k = 0;
  for (int32_t len = 1; len <= 16; ++len) {
    for (int32_t i = 0; i < spec.bits[len - 1]; ++i, ++k) {
      const uint8_t symbol = spec.symbols[k];
      if (dc && symbol > 11)
        throw DCTEncodeFailure(WithNumber(
            "Unusable DC codeword mag. cat. >= ", 12, " in HuffTables"));
      const int32_t size = symbol & 15;
      // The low four bits are the coefficient's size and the high four the zero run. Size 0 has
      // meaning just for end of block (0x00) and a run of sixteen zeros (0xF0).
      if (!dc && (size > 10 || (size == 0 && symbol != 0x00 && symbol != 0xF0)))
        throw DCTEncodeFailure(
            WithNumber("Unusable AC codeword ", symbol, " in HuffTables"));
      out.code[symbol] = uint16_t(code++);
      out.length[symbol] = uint8_t(len);
    }
    code <<= 1;
  }
}

void DCTEncodeWriteHeaders(DCTEncodeFilter& f) {
  f.PutWord(0xFFD8);
  // Copied unchanged right after SOI, so the data must already consist of complete marker
  // segments.
  for (int32_t i = 0; i < f.fMarkerLength; ++i) f.PutByte(f.fMarkerData[i]);

  f.PutWord(0xFFEE);
  // Counts itself: 2 + 5 letters + three words + 1 transform byte = 14.
  f.PutWord(14);
  for (const char ch : {'N', 'e', 'l', 'v', 'o'}) f.PutByte(uint8_t(ch));
  f.PutWord(100);
  f.PutWord(f.fApp14Flags >> 16);
  f.PutWord(f.fApp14Flags & 0xFFFF);
  f.PutByte(uint8_t(f.fColorTransform));

  f.PutWord(0xFFDB);
  // Each table takes an identifier byte and 64 steps, so two tables give 132.
  f.PutWord(uint32_t(2 + 65 * f.fTableCount));
  for (int32_t t = 0; t < f.fTableCount; ++t) {
    f.PutByte(uint8_t(t));
    for (int32_t j = 0; j < 64; ++j) f.PutByte(f.fDQT[t][j]);
  }

  f.PutWord(0xFFC0);
  f.PutWord(uint32_t(8 + 3 * f.fColors));
  f.PutByte(8);
  f.PutWord(uint32_t(f.fRows));
  f.PutWord(uint32_t(f.fColumns));
  f.PutByte(uint8_t(f.fColors));
  for (int32_t c = 0; c < f.fColors; ++c) {
    const DCTEncodeComponent& comp = f.fComponents[c];
    f.PutByte(uint8_t(c + 1));
    f.PutByte(uint8_t((comp.h << 4) | comp.v));
    f.PutByte(uint8_t(comp.quantTable));
  }

  if (f.fRestartInterval != 0) {
    f.PutWord(0xFFDD);
    f.PutWord(4);
    f.PutWord(uint32_t(f.fRestartInterval));
  }

  uint32_t length = 2;
  // The 17 is the class and identifier byte plus sixteen length counts. This sum must match what
  // the loop below writes, or a decoder loses its place.
  for (int32_t t = 0; t < f.fTableCount; ++t)
    length += 17 + uint32_t(dct_encode::DCSpec(f.fDCSpec[t]).count) + 17 +
              uint32_t(dct_encode::ACSpec(f.fACSpec[t]).count);
  f.PutWord(0xFFC4);
  f.PutWord(length);
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (int32_t t = 0; t < f.fTableCount; ++t) {
      const HuffmanSpec& spec = pass == 0 ? dct_encode::DCSpec(f.fDCSpec[t])
                                          : dct_encode::ACSpec(f.fACSpec[t]);
      // The class goes in the high four bits: DC tables are 0x00 and 0x01, AC tables 0x10 and
      // 0x11.
      f.PutByte(uint8_t(pass * 16 + t));
      for (const uint8_t n : spec.bits) f.PutByte(n);
      for (int32_t i = 0; i < spec.count; ++i) f.PutByte(spec.symbols[i]);
    }
  }

  f.PutWord(0xFFDA);
  f.PutWord(uint32_t(6 + 2 * f.fColors));
  f.PutByte(uint8_t(f.fColors));
  for (int32_t c = 0; c < f.fColors; ++c) {
    const DCTEncodeComponent& comp = f.fComponents[c];
    f.PutByte(uint8_t(c + 1));
    f.PutByte(uint8_t((comp.dcTable << 4) | comp.acTable));
  }
  // A baseline scan covers coefficients 0 to 63 with no successive approximation.
  f.PutByte(0x00);
  f.PutByte(0x3F);
  f.PutByte(0x00);
}

// Pending bits must be flushed before the marker, which has to start on a byte boundary; eight
// free bits afterwards confirm that none remain.
void DCTEncodeWriteEOI(DCTEncodeFilter& f) {
  f.FlushBits();
  f.PutWord(0xFFD9);
  if (f.fBitsFree != 8) f.Fail("dg->unused != 8 after EOI marker");
}

}  // namespace MXJPEG
