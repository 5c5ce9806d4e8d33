#include "dng/io/dng_lossless_jpeg.h"

#include <cstring>
#include <memory>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_stream.h"

namespace {

enum : uint32_t {
  M_SOF0 = 0xC0,
  M_SOF1 = 0xC1,
  M_SOF2 = 0xC2,
  M_SOF3 = 0xC3,
  M_DHT = 0xC4,
  M_SOF5 = 0xC5,
  M_SOF11 = 0xCB,
  M_SOF13 = 0xCD,
  M_SOF15 = 0xCF,
  M_RST0 = 0xD0,
  M_RST7 = 0xD7,
  M_SOI = 0xD8,
  M_EOI = 0xD9,
  M_SOS = 0xDA,
  M_DQT = 0xDB,
  M_DRI = 0xDD,
  M_APP0 = 0xE0,
  M_TEM = 0x01
};

struct HuffmanTable {
  uint8_t bits[17] = {};
  uint8_t huffval[256] = {};
  uint32_t symbols = 0;  // entries of huffval in use

  int32_t mincode[17] = {};
  int32_t maxcode[18] = {};
  int32_t valptr[17] = {};

  int32_t numbits[256] = {};
  int32_t value[256] = {};

  uint16_t ehufco[256] = {};
  int8_t ehufsi[256] = {};
};

// Derives codes and lookup tables from bits and huffval. Bad format when
// the counts do not form a prefix code.
void FixHuffmanTable(HuffmanTable& t) {
  uint8_t huffsize[257];
  uint16_t huffcode[257];

  uint32_t p = 0;
  for (uint32_t l = 1; l <= 16; ++l) {
    for (uint32_t i = 1; i <= t.bits[l]; ++i) {
      if (p >= 256) ThrowBadFormat("Huffman table too large");
      huffsize[p++] = uint8_t(l);
    }
  }
  huffsize[p] = 0;
  const uint32_t lastp = p;

  uint32_t code = 0;
  uint32_t si = huffsize[0];
  p = 0;
  while (huffsize[p]) {
    while (huffsize[p] == si) {
      huffcode[p++] = uint16_t(code);
      ++code;
    }
    // Codes of one length must stay below 2^length, else the counts
    // describe no prefix code.
    if (code > (1u << si)) ThrowBadFormat("bad Huffman table");
    code <<= 1;
    ++si;
  }

  std::memset(t.ehufsi, 0, sizeof(t.ehufsi));
  for (p = 0; p < lastp; ++p) {
    t.ehufco[t.huffval[p]] = huffcode[p];
    t.ehufsi[t.huffval[p]] = int8_t(huffsize[p]);
  }

  p = 0;
  for (uint32_t l = 1; l <= 16; ++l) {
    if (t.bits[l]) {
      t.valptr[l] = int32_t(p);
      t.mincode[l] = huffcode[p];
      p += t.bits[l];
      t.maxcode[l] = huffcode[p - 1];
    } else {
      t.valptr[l] = 0;
      t.mincode[l] = 0;
      t.maxcode[l] = -1;
    }
  }
  t.maxcode[17] = 0xFFFFF;

  std::memset(t.numbits, 0, sizeof(t.numbits));
  for (p = 0; p < lastp; ++p) {
    const uint32_t size = huffsize[p];
    if (size <= 8) {
      const uint32_t lookbits = uint32_t(huffcode[p]) << (8 - size);
      for (uint32_t ctr = 0; ctr < (1u << (8 - size)); ++ctr) {
        t.numbits[lookbits + ctr] = int32_t(size);
        t.value[lookbits + ctr] = t.huffval[p];
      }
    }
  }
}

// ------------------------------------------------------------------ decoder

struct FrameComponent {
  uint32_t id = 0;
  uint32_t index = 0;
  uint32_t hSampFactor = 1;
  uint32_t vSampFactor = 1;
  uint32_t dcTable = 0;
};

class dng_ljpeg_decoder {
 public:
  dng_ljpeg_decoder(dng_stream& stream, dng_spooler& spooler, bool bug16)
      : fStream(stream), fSpooler(spooler), fBug16(bug16) {}

  // Reads the headers; false when the image has no scan.
  bool ReadHeaders();
  uint64_t DecodedSize() const {
    return uint64_t(fWidth) * fHeight * fScanCount * 2;
  }
  void Decode();

 private:
  uint32_t NextMarker();
  uint32_t ProcessTables();
  void GetDht();
  void GetDri();
  void GetSof(uint32_t marker);
  void GetSos();
  void SkipVariable();

  void FillBitBuffer(int32_t nbits);
  int32_t GetBits(int32_t nbits);
  int32_t PeekByte();
  uint32_t HuffDecode(const HuffmanTable& t);
  int32_t Difference(uint32_t category, bool allow16Bits);
  int32_t DecodeDifference(const HuffmanTable& t) {
    return Difference(HuffDecode(t), fBug16);
  }
  void ProcessRestart();

  void DecodeStandard();
  void DecodePredictor8();
  void DecodeChroma422();
  void DecodeChroma420();

  const HuffmanTable& ScanTable(uint32_t scanIndex) const {
    return *fTables[fFrame[fScan[scanIndex]].dcTable];
  }

  dng_stream& fStream;
  dng_spooler& fSpooler;
  bool fBug16;

  uint32_t fPrecision = 0;
  uint32_t fWidth = 0;
  uint32_t fHeight = 0;
  std::vector<FrameComponent> fFrame;
  uint32_t fScanCount = 0;
  uint32_t fScan[4] = {};
  std::unique_ptr<HuffmanTable> fTables[4];

  uint32_t fPSV = 1;
  uint32_t fPt = 0;

  uint32_t fRestartInterval = 0;
  uint32_t fRestartRows = 0;
  uint32_t fRestartRowsToGo = 0;
  uint32_t fNextRestartNum = 0;

  uint64_t fGetBuffer = 0;
  int32_t fBitsLeft = 0;
  bool fRawPacking = false;

  bool fChroma422 = false;
  bool fChroma420 = false;

  static constexpr uint64_t kZeroFillSlack = 8;
  static constexpr uint64_t kZeroFillPerRow = 4;
  uint64_t fZeroFill = 0;
  uint64_t fRowsDone = 0;

  void SpoolRow(const void* data, uint32_t bytes) {
    ++fRowsDone;
    fSpooler.Spool(data, bytes);
  }
};

uint32_t dng_ljpeg_decoder::NextMarker() {
  while (true) {
    uint32_t c = fStream.ReadU8();
    while (c != 0xFF) c = fStream.ReadU8();
    do {
      c = fStream.ReadU8();
    } while (c == 0xFF);
    if (c != 0) return c;
  }
}

void dng_ljpeg_decoder::SkipVariable() {
  const uint32_t length = fStream.ReadU16();
  if (length < 2) ThrowBadFormat("marker length");
  fStream.SkipBytes(length - 2);
}

void dng_ljpeg_decoder::GetDht() {
  int64_t left = int64_t(fStream.ReadU16()) - 2;
  while (left > 0) {
    const uint32_t index = fStream.ReadU8();
    if (index > 3) ThrowBadFormat("Huffman table number");

    HuffmanTable table;
    uint32_t count = 0;
    for (uint32_t i = 1; i <= 16; ++i) {
      table.bits[i] = fStream.ReadU8();
      count += table.bits[i];
    }
    if (count > 256) ThrowBadFormat("Huffman table too large");
    fStream.ReadBytes(table.huffval, count);
    table.symbols = count;

    if (!fTables[index]) fTables[index] = std::make_unique<HuffmanTable>();
    *fTables[index] = table;

    left -= 1 + 16 + int64_t(count);
  }
}

void dng_ljpeg_decoder::GetDri() {
  if (fStream.ReadU16() != 4) ThrowBadFormat("DRI length");
  fRestartInterval = fStream.ReadU16();
}

uint32_t dng_ljpeg_decoder::ProcessTables() {
  while (true) {
    const uint32_t c = NextMarker();
    switch (c) {
      case M_SOF0:
      case M_SOF1:
      case M_SOF2:
      case M_SOF3:
      case M_SOF5:
      case M_SOF5 + 1:
      case M_SOF5 + 2:
      case M_SOF5 + 3:
      case M_SOF5 + 4:
      case M_SOF5 + 5:
      case M_SOF11:
      case M_SOF13:
      case M_SOF13 + 1:
      case M_SOF15:
      case M_SOI:
      case M_EOI:
      case M_SOS:
        return c;
      case M_DHT:
        GetDht();
        break;
      case M_DRI:
        GetDri();
        break;
      case M_DQT:
      case M_TEM:
        break;
      default:
        if (c >= M_RST0 && c <= M_RST7) break;
        SkipVariable();
        break;
    }
  }
}

void dng_ljpeg_decoder::GetSof(uint32_t) {
  const uint32_t length = fStream.ReadU16();
  fPrecision = fStream.ReadU8();
  fHeight = fStream.ReadU16();
  fWidth = fStream.ReadU16();
  const uint32_t count = fStream.ReadU8();

  if (fHeight == 0 || fWidth == 0 || count == 0) ThrowBadFormat("frame size");
  if (fPrecision < 2 || fPrecision > 16) ThrowBadFormat("frame precision");
  if (length != 8 + 3 * count) ThrowBadFormat("frame length");

  fFrame.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    FrameComponent& comp = fFrame[i];
    comp.index = i;
    comp.id = fStream.ReadU8();
    const uint32_t sampling = fStream.ReadU8();
    comp.hSampFactor = sampling >> 4;
    comp.vSampFactor = sampling & 15;
    fStream.ReadU8();
  }
}

void dng_ljpeg_decoder::GetSos() {
  const uint32_t length = fStream.ReadU16();
  const uint32_t count = fStream.ReadU8();
  if (count < 1 || count > 4 || length != 6 + 2 * count)
    ThrowBadFormat("scan header");
  fScanCount = count;

  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = fStream.ReadU8();
    const uint32_t tables = fStream.ReadU8();
    uint32_t found = uint32_t(fFrame.size());
    for (uint32_t j = 0; j < fFrame.size(); ++j) {
      if (fFrame[j].id == id) {
        found = j;
        break;
      }
    }
    if (found == fFrame.size()) ThrowBadFormat("scan component");
    fScan[i] = found;
    fFrame[found].dcTable = tables >> 4;
  }

  fPSV = fStream.ReadU8();
  fStream.ReadU8();  // Se
  fPt = fStream.ReadU8() & 0x0F;
}

bool dng_ljpeg_decoder::ReadHeaders() {
  if (fStream.ReadU8() != 0xFF || fStream.ReadU8() != M_SOI)
    ThrowBadFormat("no SOI");
  fRestartInterval = 0;

  uint32_t c = ProcessTables();
  if (c != M_SOF0 && c != M_SOF1 && c != M_SOF3) ThrowBadFormat("frame type");
  GetSof(c);

  c = ProcessTables();
  if (c == M_EOI) return false;
  if (c != M_SOS) ThrowBadFormat("no scan");
  GetSos();

  // Sampling: the chroma-subsampled camera variants, else 1 x 1 throughout.
  const bool chromaShape =
      fScanCount == 3 && fFrame.size() == 3 && fPrecision == 15 && fPSV == 1 &&
      (fWidth & 1) == 0 && fFrame[fScan[0]].hSampFactor == 2 &&
      fFrame[fScan[1]].hSampFactor == 1 && fFrame[fScan[1]].vSampFactor == 1 &&
      fFrame[fScan[2]].hSampFactor == 1 && fFrame[fScan[2]].vSampFactor == 1;
  if (chromaShape && fFrame[fScan[0]].vSampFactor == 1) {
    fChroma422 = true;
  } else if (chromaShape && fFrame[fScan[0]].vSampFactor == 2 &&
             (fHeight & 1) == 0) {
    fChroma420 = true;
  } else {
    for (const FrameComponent& comp : fFrame) {
      if (comp.hSampFactor != 1 || comp.vSampFactor != 1)
        ThrowBadFormat("sampling");
    }
  }

  for (uint32_t i = 0; i < fScanCount; ++i) {
    const uint32_t table = fFrame[fScan[i]].dcTable;
    if (table > 3 || !fTables[table]) ThrowBadFormat("Huffman table");
    FixHuffmanTable(*fTables[table]);
  }

  if (fPSV > 8) ThrowBadFormat("predictor");
  if (fPSV == 8 && (fWidth & 1)) ThrowBadFormat("predictor 8, odd width");
  if (fPt >= fPrecision) ThrowBadFormat("point transform");

  fRestartRows = fRestartInterval / fWidth;
  // A restart inside a row cannot be honoured row by row.
  if (fRestartInterval && fRestartRows == 0) ThrowBadFormat("restart interval");

  fRawPacking = fPSV == 8;
  return true;
}

void dng_ljpeg_decoder::FillBitBuffer(int32_t nbits) {
  if (fRawPacking) {
    while (fBitsLeft < nbits) {
      uint8_t b[4];
      fStream.ReadBytes(b, 4);
      const uint32_t word = uint32_t(b[0]) | (uint32_t(b[1]) << 8) |
                            (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
      fGetBuffer = (fGetBuffer << 32) | word;
      fBitsLeft += 32;
    }
    return;
  }

  const int32_t kMinGetBits = 25;
  while (fBitsLeft < kMinGetBits) {
    uint32_t c = fStream.ReadU8();
    if (c == 0xFF) {
      const uint32_t c2 = fStream.ReadU8();
      if (c2 != 0) {
        // A marker: leave it unread; feed zeros only when bits are owed.
        fStream.Seek(fStream.Position() - 2);
        if (fBitsLeft >= nbits) break;
        // Past the data: a little zero fill pads the last codes, but a
        // stream that keeps asking for it has no data for its rows.
        if (++fZeroFill > kZeroFillSlack + kZeroFillPerRow * fRowsDone)
          ThrowBadFormat("lossless JPEG data ends early");
        c = 0;
      }
    }
    fGetBuffer = (fGetBuffer << 8) | c;
    fBitsLeft += 8;
  }
}

int32_t dng_ljpeg_decoder::GetBits(int32_t nbits) {
  if (nbits == 0) return 0;
  if (fBitsLeft < nbits) FillBitBuffer(nbits);
  fBitsLeft -= nbits;
  return int32_t((fGetBuffer >> fBitsLeft) & ((uint64_t(1) << nbits) - 1));
}

int32_t dng_ljpeg_decoder::PeekByte() {
  if (fBitsLeft < 8) FillBitBuffer(8);
  return int32_t((fGetBuffer >> (fBitsLeft - 8)) & 0xFF);
}

uint32_t dng_ljpeg_decoder::HuffDecode(const HuffmanTable& t) {
  const int32_t look = PeekByte();
  const int32_t l0 = t.numbits[look];
  if (l0) {
    fBitsLeft -= l0;
    return uint32_t(t.value[look]);
  }

  int32_t code = GetBits(8);
  int32_t l = 8;
  while (code > t.maxcode[l]) {
    code = (code << 1) | GetBits(1);
    ++l;
    if (l > 16) return 0;
  }
  const int32_t index = t.valptr[l] + (code - t.mincode[l]);
  if (index < 0 || uint32_t(index) >= t.symbols) ThrowBadFormat("Huffman code");
  return t.huffval[index];
}

int32_t dng_ljpeg_decoder::Difference(uint32_t s, bool allow16Bits) {
  if (s == 0) return 0;
  if (s > 16) ThrowBadFormat("difference category");
  if (s == 16 && !allow16Bits) return -32768;
  const int32_t v = GetBits(int32_t(s));
  if (v >= (1 << (s - 1))) return v;
  return v - (1 << s) + 1;
}

void dng_ljpeg_decoder::ProcessRestart() {
  const uint64_t held = uint64_t(fBitsLeft / 8);
  const uint64_t position = fStream.Position();
  fStream.Seek(position > held ? position - held : 0);
  fBitsLeft = 0;
  fGetBuffer = 0;

  const uint32_t c = NextMarker();
  if (c != M_RST0 + fNextRestartNum) ThrowBadFormat("restart marker");

  fRestartRowsToGo = fRestartRows;
  fNextRestartNum = (fNextRestartNum + 1) & 7;
}

void dng_ljpeg_decoder::DecodeStandard() {
  const uint32_t comps = fScanCount;
  const uint32_t rowSamples = fWidth * comps;
  std::vector<uint16_t> buffers(2 * size_t(rowSamples), 0);
  const HuffmanTable* tables[4] = {};
  for (uint32_t c = 0; c < comps; ++c) tables[c] = &ScanTable(c);

  const uint16_t initial = uint16_t(1u << (fPrecision - fPt - 1));
  fRestartRowsToGo = fRestartRows;

  for (uint32_t row = 0; row < fHeight; ++row) {
    uint16_t* cur = buffers.data() + size_t(row & 1) * rowSamples;
    const uint16_t* prev = buffers.data() + size_t((row + 1) & 1) * rowSamples;

    bool firstRowRule = row == 0;
    if (row && fRestartInterval && fRestartRowsToGo == 0) {
      ProcessRestart();
      firstRowRule = true;
    }

    if (firstRowRule) {
      for (uint32_t c = 0; c < comps; ++c)
        cur[c] = uint16_t(initial + DecodeDifference(*tables[c]));
      for (uint32_t i = comps; i < rowSamples; ++i) {
        cur[i] =
            uint16_t(cur[i - comps] + DecodeDifference(*tables[i % comps]));
      }
    } else {
      for (uint32_t c = 0; c < comps; ++c)
        cur[c] = uint16_t(prev[c] + DecodeDifference(*tables[c]));
      for (uint32_t i = comps; i < rowSamples; ++i) {
        const int32_t ra = cur[i - comps];
        const int32_t rb = prev[i];
        const int32_t rc = prev[i - comps];
        int32_t predictor;
        switch (fPSV) {
          case 0:
            predictor = 0;
            break;
          case 1:
            predictor = ra;
            break;
          case 2:
            predictor = rb;
            break;
          case 3:
            predictor = rc;
            break;
          case 4:
            predictor = ra + rb - rc;
            break;
          case 5:
            predictor = ra + ((rb - rc) >> 1);
            break;
          case 6:
            predictor = rb + ((ra - rc) >> 1);
            break;
          case 7:
            predictor = (ra + rb) >> 1;
            break;
          default:
            ThrowBadFormat("predictor");
        }
        cur[i] = uint16_t(predictor + DecodeDifference(*tables[i % comps]));
      }
    }

    if (fRestartInterval) --fRestartRowsToGo;
    SpoolRow(cur, rowSamples * 2);
  }
}

void dng_ljpeg_decoder::DecodePredictor8() {
  const uint32_t rowSamples = fWidth * fScanCount;
  std::vector<uint16_t> row(rowSamples, 0);
  const HuffmanTable& table = ScanTable(0);

  for (uint32_t r = 0; r < fHeight; ++r) {
    int32_t value0 = 32768;
    int32_t value1 = 32768;
    for (uint32_t col = 0; col + 1 < rowSamples; col += 2) {
      const uint32_t s0 = HuffDecode(table);
      const uint32_t s1 = HuffDecode(table);
      value0 += Difference(s0, true);
      value1 += Difference(s1, true);
      row[col] = uint16_t(value0);
      row[col + 1] = uint16_t(value1);
    }
    SpoolRow(row.data(), rowSamples * 2);
  }
}

void dng_ljpeg_decoder::DecodeChroma422() {
  const uint32_t rowSamples = fWidth * 3;
  std::vector<uint16_t> buffers(2 * size_t(rowSamples), 0);
  const HuffmanTable& tY = ScanTable(0);
  const HuffmanTable& tU = ScanTable(1);
  const HuffmanTable& tV = ScanTable(2);

  for (uint32_t row = 0; row < fHeight; ++row) {
    uint16_t* cur = buffers.data() + size_t(row & 1) * rowSamples;
    const uint16_t* prev = buffers.data() + size_t((row + 1) & 1) * rowSamples;

    int32_t y = 16384, u = 16384, v = 16384;
    if (row) {
      y = prev[0];
      u = prev[1];
      v = prev[2];
    }
    for (uint32_t col = 0; col < fWidth; col += 2) {
      const int32_t y1 = y + Difference(HuffDecode(tY), false);
      const int32_t y2 = y1 + Difference(HuffDecode(tY), false);
      y = y2;
      u += Difference(HuffDecode(tU), false);
      v += Difference(HuffDecode(tV), false);
      uint16_t* p = cur + size_t(col) * 3;
      p[0] = uint16_t(y1);
      p[1] = uint16_t(u);
      p[2] = uint16_t(v);
      p[3] = uint16_t(y2);
      p[4] = uint16_t(u);
      p[5] = uint16_t(v);
    }
    SpoolRow(cur, rowSamples * 2);
  }
}

void dng_ljpeg_decoder::DecodeChroma420() {
  const uint32_t rowSamples = fWidth * 3;
  std::vector<uint16_t> upper(rowSamples, 0);
  std::vector<uint16_t> lower(rowSamples, 0);
  const HuffmanTable& tY = ScanTable(0);
  const HuffmanTable& tU = ScanTable(1);
  const HuffmanTable& tV = ScanTable(2);

  for (uint32_t row = 0; row < fHeight; row += 2) {
    int32_t y = 16384, u = 16384, v = 16384;
    if (row) {
      y = upper[0];
      u = upper[1];
      v = upper[2];
    }
    for (uint32_t col = 0; col < fWidth; col += 2) {
      const int32_t y1 = y + Difference(HuffDecode(tY), false);
      const int32_t y2 = y1 + Difference(HuffDecode(tY), false);
      const int32_t y3 = y2 + Difference(HuffDecode(tY), false);
      const int32_t y4 = y3 + Difference(HuffDecode(tY), false);
      y = y4;
      u += Difference(HuffDecode(tU), false);
      v += Difference(HuffDecode(tV), false);
      uint16_t* a = upper.data() + size_t(col) * 3;
      uint16_t* b = lower.data() + size_t(col) * 3;
      a[0] = uint16_t(y1);
      a[3] = uint16_t(y2);
      b[0] = uint16_t(y3);
      b[3] = uint16_t(y4);
      a[1] = a[4] = b[1] = b[4] = uint16_t(u);
      a[2] = a[5] = b[2] = b[5] = uint16_t(v);
    }
    SpoolRow(upper.data(), rowSamples * 2);
    SpoolRow(lower.data(), rowSamples * 2);
  }
}

void dng_ljpeg_decoder::Decode() {
  if (fChroma422)
    DecodeChroma422();
  else if (fChroma420)
    DecodeChroma420();
  else if (fPSV == 8)
    DecodePredictor8();
  else
    DecodeStandard();
}

// ------------------------------------------------------------------ encoder

uint32_t Category(uint32_t magnitude) {
  static const struct Table {
    uint8_t v[256];
    Table() : v() {
      for (uint32_t i = 1; i < 256; ++i) {
        uint32_t n = 0;
        for (uint32_t x = i; x; x >>= 1) ++n;
        v[i] = uint8_t(n);
      }
    }
  } table;
  if (magnitude < 256) return table.v[magnitude];
  return table.v[magnitude >> 8] + 8;
}

class dng_ljpeg_encoder {
 public:
  dng_ljpeg_encoder(const uint16_t* src, uint32_t rows, uint32_t cols,
                    uint32_t channels, uint32_t bitDepth, int32_t rowStep,
                    int32_t colStep, dng_stream& stream)
      : fSrc(src),
        fRows(rows),
        fCols(cols),
        fChannels(channels),
        fBitDepth(bitDepth),
        fRowStep(rowStep),
        fColStep(colStep),
        fStream(stream) {}

  void Encode();

 private:
  template <class Visit>
  void WalkDifferences(Visit visit) const;
  void FreqCountSet();
  static void GenerateOptimalTable(const uint32_t freqIn[257],
                                   HuffmanTable& table);
  void EmitBits(uint32_t code, uint32_t size);
  void EmitByte(uint8_t b) { fStream.WriteU8(b); }
  void EmitMarker(uint8_t marker) {
    EmitByte(0xFF);
    EmitByte(marker);
  }
  void EmitU16(uint32_t x) {
    EmitByte(uint8_t(x >> 8));
    EmitByte(uint8_t(x));
  }
  void WriteHeaders();
  void HuffEncode();

  const uint16_t* fSrc;
  uint32_t fRows;
  uint32_t fCols;
  uint32_t fChannels;
  uint32_t fBitDepth;
  int32_t fRowStep;
  int32_t fColStep;
  dng_stream& fStream;

  uint32_t fFreq[4][257] = {};
  HuffmanTable fTables[4];

  uint32_t fPutBuffer = 0;
  uint32_t fPutBits = 0;
};

// Calls visit(channel, difference) for every sample in stream order.
template <class Visit>
void dng_ljpeg_encoder::WalkDifferences(Visit visit) const {
  const int32_t first = int32_t(1u << (fBitDepth - 1));
  for (uint32_t row = 0; row < fRows; ++row) {
    const uint16_t* rowPtr = fSrc + int64_t(row) * fRowStep;
    for (uint32_t col = 0; col < fCols; ++col) {
      const uint16_t* pixel = rowPtr + int64_t(col) * fColStep;
      for (uint32_t ch = 0; ch < fChannels; ++ch) {
        int32_t predictor;
        if (col)
          predictor = pixel[ch - int64_t(fColStep)];
        else if (row)
          predictor = pixel[ch - int64_t(fRowStep)];
        else
          predictor = first;
        const int16_t diff = int16_t(uint16_t(pixel[ch] - predictor));
        visit(ch, int32_t(diff));
      }
    }
  }
}

void dng_ljpeg_encoder::FreqCountSet() {
  std::memset(fFreq, 0, sizeof(fFreq));
  WalkDifferences([this](uint32_t ch, int32_t diff) {
    const uint32_t magnitude = uint32_t(diff < 0 ? -diff : diff);
    ++fFreq[ch][Category(magnitude)];
  });
}

// Thrown inside table generation when a code would exceed 16 bits.
struct CodeTooLong {};

void dng_ljpeg_encoder::GenerateOptimalTable(const uint32_t freqIn[257],
                                             HuffmanTable& table) {
  uint32_t freq[257];
  std::memcpy(freq, freqIn, sizeof(freq));
  freq[256] = 1;  // reserved, so no code is all ones

  int32_t codesize[257] = {};
  int32_t others[257];
  for (int32_t& o : others) o = -1;

  while (true) {
    int32_t c1 = -1;
    uint64_t v = ~uint64_t(0);
    for (int32_t i = 0; i <= 256; ++i) {
      if (freq[i] && freq[i] <= v) {
        v = freq[i];
        c1 = i;
      }
    }
    int32_t c2 = -1;
    v = ~uint64_t(0);
    for (int32_t i = 0; i <= 256; ++i) {
      if (freq[i] && freq[i] <= v && i != c1) {
        v = freq[i];
        c2 = i;
      }
    }
    if (c2 < 0) break;

    freq[c1] += freq[c2];
    freq[c2] = 0;

    ++codesize[c1];
    while (others[c1] >= 0) {
      c1 = others[c1];
      ++codesize[c1];
    }
    others[c1] = c2;

    ++codesize[c2];
    while (others[c2] >= 0) {
      c2 = others[c2];
      ++codesize[c2];
    }
  }

  uint8_t bits[33] = {};
  for (int32_t i = 0; i <= 256; ++i) {
    if (codesize[i]) {
      if (codesize[i] > 16) throw CodeTooLong();
      ++bits[codesize[i]];
    }
  }

  // Drop the reserved symbol from the longest length in use.
  int32_t longest = 16;
  while (longest > 0 && bits[longest] == 0) --longest;
  if (longest > 0) --bits[longest];

  std::memset(table.bits, 0, sizeof(table.bits));
  for (int32_t l = 1; l <= 16; ++l) table.bits[l] = bits[l];

  uint32_t p = 0;
  for (int32_t l = 1; l <= 32; ++l) {
    for (int32_t j = 0; j <= 255; ++j) {
      if (codesize[j] == l) table.huffval[p++] = uint8_t(j);
    }
  }
  table.symbols = p;
  FixHuffmanTable(table);
}

void dng_ljpeg_encoder::EmitBits(uint32_t code, uint32_t size) {
  uint32_t putBuffer = code & ((1u << size) - 1);
  uint32_t putBits = fPutBits + size;
  putBuffer <<= 24 - putBits;
  putBuffer |= fPutBuffer;
  while (putBits >= 8) {
    const uint8_t c = uint8_t(putBuffer >> 16);
    EmitByte(c);
    if (c == 0xFF) EmitByte(0);
    putBuffer <<= 8;
    putBits -= 8;
  }
  fPutBuffer = putBuffer & 0x00FFFFFFu;
  fPutBits = putBits;
}

void dng_ljpeg_encoder::WriteHeaders() {
  EmitMarker(M_SOI);

  EmitMarker(M_SOF3);
  EmitU16(8 + 3 * fChannels);
  EmitByte(uint8_t(fBitDepth));
  EmitU16(fRows);
  EmitU16(fCols);
  EmitByte(uint8_t(fChannels));
  for (uint32_t ch = 0; ch < fChannels; ++ch) {
    EmitByte(uint8_t(ch));
    EmitByte(0x11);
    EmitByte(0);
  }

  for (uint32_t ch = 0; ch < fChannels; ++ch) {
    const HuffmanTable& t = fTables[ch];
    EmitMarker(M_DHT);
    EmitU16(19 + t.symbols);
    EmitByte(uint8_t(ch));
    for (uint32_t l = 1; l <= 16; ++l) EmitByte(t.bits[l]);
    for (uint32_t i = 0; i < t.symbols; ++i) EmitByte(t.huffval[i]);
  }

  EmitMarker(M_SOS);
  EmitU16(6 + 2 * fChannels);
  EmitByte(uint8_t(fChannels));
  for (uint32_t ch = 0; ch < fChannels; ++ch) {
    EmitByte(uint8_t(ch));
    EmitByte(uint8_t(ch << 4));
  }
  EmitByte(1);
  EmitByte(0);
  EmitByte(0);
}

void dng_ljpeg_encoder::HuffEncode() {
  WalkDifferences([this](uint32_t ch, int32_t diff) {
    const HuffmanTable& t = fTables[ch];
    uint32_t magnitude = uint32_t(diff < 0 ? -diff : diff);
    const uint32_t category = Category(magnitude);
    EmitBits(t.ehufco[category], uint32_t(t.ehufsi[category]));
    if (category >= 1 && category <= 15) {
      const uint32_t bits = diff < 0 ? uint32_t(diff - 1) : uint32_t(diff);
      EmitBits(bits, category);
    }
  });
}

void dng_ljpeg_encoder::Encode() {
  FreqCountSet();

  for (uint32_t ch = 0; ch < fChannels; ++ch) {
    try {
      GenerateOptimalTable(fFreq[ch], fTables[ch]);
    } catch (const CodeTooLong&) {
      uint32_t flat[257] = {};
      for (uint32_t i = 0; i <= 16; ++i) flat[i] = 1;
      GenerateOptimalTable(flat, fTables[ch]);
    }
  }

  WriteHeaders();
  HuffEncode();
  EmitBits(0x7F, 7);
  EmitMarker(M_EOI);
}

}  // namespace

void DecodeLosslessJpegStream(dng_stream& stream, dng_spooler& spooler,
                              uint64_t minDecodedSize, uint64_t maxDecodedSize,
                              bool bug16) {
  // JPEG values are big-endian whatever the enclosing file's order.
  TempBigEndian bigEndian(stream);
  dng_ljpeg_decoder decoder(stream, spooler, bug16);
  const bool hasScan = decoder.ReadHeaders();
  const uint64_t size = hasScan ? decoder.DecodedSize() : 0;
  if (size < minDecodedSize || size > maxDecodedSize)
    ThrowBadFormat("decoded size");
  if (hasScan) decoder.Decode();
}

void EncodeLosslessJpegStream(const uint16_t* srcData, uint32_t srcRows,
                              uint32_t srcCols, uint32_t srcChannels,
                              uint32_t srcBitDepth, int32_t srcRowStep,
                              int32_t srcColStep, dng_stream& stream) {
  if (srcRows < 1 || srcRows > 65535 || srcCols < 1 || srcCols > 65535 ||
      srcChannels < 1 || srcChannels > 4 || srcBitDepth < 2 ||
      srcBitDepth > 16) {
    ThrowProgramError("lossless JPEG encoder arguments");
  }
  dng_ljpeg_encoder encoder(srcData, srcRows, srcCols, srcChannels, srcBitDepth,
                            srcRowStep, srcColStep, stream);
  encoder.Encode();
}
