/*
 * Turns lossless JPEG data into rows of 16-bit samples and encodes such samples back into a
 * single-scan stream. Decoding reads the headers, checks the decoded size against the caller's
 * limits, then hands finished rows to a spooler by one of four routes: the standard predictors,
 * the paired predictor 8, or two chroma-subsampled layouts. The standard route runs on a 64-bit
 * buffer fed from a byte window, the others on a plain reader over the stream. Encoding walks the
 * samples twice, once to count difference categories and build Huffman tables, once to write the
 * codes. Both directions share HuffmanTable and the code that derives its lookups.
 */
#include "dng/io/dng_lossless_jpeg.h"

#include <algorithm>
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

// Filled in two steps: bits, huffval and symbols come from a DHT segment or from the encoder's
// statistics, and FixHuffmanTable derives the rest. After a change to the first three the derived
// arrays are stale until it runs again. bits[l] counts the codes of length l; bits[0] is not used.
struct HuffmanTable {
  uint8_t bits[17] = {};
  uint8_t huffval[256] = {};
  uint32_t symbols = 0;  // entries of huffval in use

  // Indexed by code length. A code of length l that is not above maxcode[l] has its symbol at
  // huffval[valptr[l] + code - mincode[l]].
  int32_t mincode[17] = {};
  int32_t maxcode[18] = {};
  int32_t valptr[17] = {};

  // Indexed by the next 8 bits of data. A zero in numbits says that no code of 8 bits or fewer
  // starts with them, and value then means nothing.
  int32_t numbits[256] = {};
  int32_t value[256] = {};

  // Indexed by symbol, for the encoder: the code and its length in bits.
  uint16_t ehufco[256] = {};
  int8_t ehufsi[256] = {};
};

// Derives codes and lookup tables from bits and huffval. Bad format when
// the counts do not form a prefix code.
void FixHuffmanTable(HuffmanTable& t) {
  // One entry more than the 256 possible symbols, for the zero that ends the list and stops the
  // loops below.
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
    // Codes of one length are consecutive, and going to the next length appends a zero bit. With
    // one code of length 2 and two of length 3, the first gets 00; code becomes 1, doubles to 2,
    // and the others get 010 and 011. At the check below, code is one past the last code given
    // out, so being equal to 2^si still describes a full tree.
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

  // A symbol without a code keeps length 0.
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
      // A code value is not negative, so -1 makes the bit-by-bit walk pass over a length that has
      // no codes.
      t.maxcode[l] = -1;
    }
  }
  t.maxcode[17] = 0xFFFFF;

  std::memset(t.numbits, 0, sizeof(t.numbits));
  for (p = 0; p < lastp; ++p) {
    const uint32_t size = huffsize[p];
    if (size <= 8) {
      // A short code owns every 8-bit pattern that begins with it. Code 010 has size 3, so
      // lookbits is 2 << 5 = 64 and entries 64 to 95 all give size 3 and its symbol.
      const uint32_t lookbits = uint32_t(huffcode[p]) << (8 - size);
      for (uint32_t ctr = 0; ctr < (1u << (8 - size)); ++ctr) {
        t.numbits[lookbits + ctr] = int32_t(size);
        t.value[lookbits + ctr] = t.huffval[p];
      }
    }
  }
}

// ------------------------------------------------------------------ decoder

// One lookup of the next kLookupBits bits gives the code length and symbol
// of every code that short, and the whole difference when its extra bits
// fit as well, so most samples cost one load.
constexpr int32_t kLookupBits = 11;
constexpr uint32_t kLookupLengthMask = 0x1F;  // bits to consume; 0: longer
constexpr uint32_t kLookupWhole = 0x20;       // the difference is in 16..31

// An entry holds the number of bits to consume in bits 0 to 4 and the kLookupWhole flag in bit 5.
// With the flag set, the signed difference sits in bits 16 to 31; without it, the symbol sits in
// bits 8 to 15. An entry of zero sends the reader to the bit-by-bit walk.
struct FastTable {
  uint32_t entry[1u << kLookupBits];
};

// The difference that `s` extra bits `v` stand for (1 <= s <= 16).
inline int32_t ExtendDifference(uint32_t v, uint32_t s) {
  // A leading 1 bit marks a positive value, a leading 0 a negative one. For s = 3, v = 5 (101)
  // stays 5, while v = 2 (010) gives 2 - 8 + 1 = -5.
  return v >= (1u << (s - 1)) ? int32_t(v) : int32_t(v) - int32_t(1u << s) + 1;
}

// Built from a table FixHuffmanTable has accepted; `bug16` decides what a
// category-16 symbol means.
void BuildFastTable(const HuffmanTable& t, bool bug16, FastTable& fast) {
  // Patterns that no code of up to kLookupBits bits covers must stay zero, as that is how
  // FastDifference learns to take the long way.
  std::memset(fast.entry, 0, sizeof(fast.entry));
  uint32_t code = 0;
  uint32_t p = 0;
  for (uint32_t length = 1; length <= 16; ++length) {
    for (uint32_t i = 0; i < t.bits[length]; ++i, ++p, ++code) {
      if (length > uint32_t(kLookupBits)) continue;
      const uint32_t s = t.huffval[p];
      const uint32_t spare = uint32_t(kLookupBits) - length;
      for (uint32_t fill = 0; fill < (1u << spare); ++fill) {
        uint32_t e;
        if (s == 0) {
          e = length | kLookupWhole;
        } else if (s == 16 && !bug16) {
          // Here category 16 has no extra bits and stands for -32768, so the code length alone is
          // consumed.
          e = length | kLookupWhole | (uint32_t(uint16_t(-32768)) << 16);
        } else if (s < 16 && s <= spare) {
          // The top s of the spare bits are the extra bits; those below belong to the next code
          // and are ignored. With a 3-bit code and s = 3, spare is 8; a fill of 01011111 gives v =
          // 010 = 2, so the entry stores -5 and a length of 6.
          const uint32_t v = (fill >> (spare - s)) & ((1u << s) - 1);
          e = (length + s) | kLookupWhole |
              (uint32_t(uint16_t(int16_t(ExtendDifference(v, s)))) << 16);
        } else {
          // The extra bits do not fit, or the symbol is no valid category. The symbol is stored as
          // it is, and ExtraBits rejects values above 16 when such a code turns up in the data.
          e = length | (s << 8);
        }
        fast.entry[(code << spare) | fill] = e;
      }
    }
    code <<= 1;
  }
}

// Bits of the entropy-coded data, most significant first, at the top of
// `buffer`. Bits below `count` may hold bytes read ahead; they are always
// the bytes that follow, so refills can OR over them.
struct BitState {
  uint64_t buffer = 0;
  int32_t count = 0;
  const uint8_t* next = nullptr;  // next byte to take
  const uint8_t* end = nullptr;   // end of the bytes at hand
};

// memcpy allows any alignment of p. On a little-endian host the swap puts the first byte into the
// top bits, the order in which the bit buffer is used.
inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return __builtin_bswap64(x);
}

// An 0xFF byte of x is a zero byte of y, and subtracting 1 from a zero byte sets its top bit while
// ~y has that bit set too. A false result means that the eight bytes hold neither stuffing nor a
// marker and can be taken as plain data.
inline bool HasByteFF(uint64_t x) {
  const uint64_t y = ~x;
  return ((y - 0x0101010101010101ull) & ~y & 0x8080808080808080ull) != 0;
}

struct FrameComponent {
  uint32_t id = 0;
  uint32_t index = 0;
  uint32_t hSampFactor = 1;
  uint32_t vSampFactor = 1;
  uint32_t dcTable = 0;
};

// Call ReadHeaders first, and Decode only if it returned true. Two bit readers live here and must
// not be mixed within one image: fGetBuffer with fBitsLeft serves predictor 8 and the chroma
// layouts, while a BitState passed from row to row serves DecodeStandard. The stream and the
// spooler are held by reference and must outlive the decoder.
class dng_ljpeg_decoder {
 public:
  dng_ljpeg_decoder(dng_stream& stream, dng_spooler& spooler, bool bug16)
      : fStream(stream), fSpooler(spooler), fBug16(bug16) {}

  // Reads the headers; false when the image has no scan.
  bool ReadHeaders();
  // Widened before multiplying: 65535 x 65535 pixels with 4 components need about 34 billion
  // bytes, which 32 bits cannot hold.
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

  void DecodeStandard();
  template <uint32_t kComps>
  void DecodeRowPredictLeft(BitState& st, uint16_t* cur, const uint16_t* prev,
                            bool firstRowRule, uint16_t initial);
  void DecodeRowAnyPredictor(BitState& st, uint16_t* cur, const uint16_t* prev,
                             bool firstRowRule, uint16_t initial);
  int32_t FastDifference(BitState& st, const FastTable& fast,
                         const HuffmanTable& t);
  int32_t ExactDifference(BitState& st, uint32_t component);
  int32_t PartialDifference(BitState& st, uint32_t e, const HuffmanTable& t);
  uint32_t LongCode(BitState& st, const HuffmanTable& t);
  int32_t ExtraBits(BitState& st, uint32_t s);
  void TopUp(BitState& st);
  void SlowFill(BitState& st, int32_t need);
  bool MoreBytes(BitState& st);
  void StartEntropyData(BitState& st);
  // Holds as long as st.next points into the current window, so code that moves the window must
  // set fWindowStart, fWindowPosition and st.next together. Before the first fill both pointers
  // are null and the result is fWindowPosition itself.
  uint64_t PositionOf(const BitState& st) const {
    return fWindowPosition + uint64_t(st.next - fWindowStart);
  }
  void RestartEntropyData(BitState& st);
  void DecodePredictor8();
  void DecodeChroma422();
  void DecodeChroma420();

  // Goes from the place in the scan to the frame component and from there to its table number.
  // ReadHeaders has checked that the number is below 4 and that the table exists.
  const HuffmanTable& ScanTable(uint32_t scanIndex) const {
    return *fTables[fFrame[fScan[scanIndex]].dcTable];
  }

  dng_stream& fStream;
  dng_spooler& fSpooler;
  // When set, a category-16 symbol is followed by 16 extra bits; otherwise it has none and means
  // -32768.
  bool fBug16;

  uint32_t fPrecision = 0;
  uint32_t fWidth = 0;
  uint32_t fHeight = 0;
  std::vector<FrameComponent> fFrame;
  uint32_t fScanCount = 0;
  // Places in fFrame, in scan order; the samples of a pixel are written in this order.
  uint32_t fScan[4] = {};
  std::unique_ptr<HuffmanTable> fTables[4];

  uint32_t fPSV = 1;
  uint32_t fPt = 0;

  // The interval as read counts pixels; the rows derived from it drive the decoding.
  // fNextRestartNum runs from 0 to 7 and wraps, as the markers do.
  uint32_t fRestartInterval = 0;
  uint32_t fRestartRows = 0;
  uint32_t fRestartRowsToGo = 0;
  uint32_t fNextRestartNum = 0;

  // The unread bits are the low fBitsLeft bits here, whereas BitState keeps them at the top.
  uint64_t fGetBuffer = 0;
  int32_t fBitsLeft = 0;
  bool fRawPacking = false;

  bool fChroma422 = false;
  bool fChroma420 = false;

  // The standard process reads its data through a window of bytes: the
  // stream's own memory when it holds the whole stream, else a buffer
  // refilled from the stream.
  std::vector<uint8_t> fWindow;
  const uint8_t* fWindowStart = nullptr;
  uint64_t fWindowPosition = 0;  // stream position of fWindowStart
  // Size aimed at by the next refill, bytes carried over included.
  uint64_t fWindowChunk = 0;
  // fRowTables and fRowFast go by place in the scan, fFastTables by table number, so components
  // that share a Huffman table also share its lookup.
  const HuffmanTable* fRowTables[4] = {};
  std::unique_ptr<FastTable> fFastTables[4];
  const FastTable* fRowFast[4] = {};

  // Limits the zero bytes made up once a marker has been reached: 8 plus 4 for each finished row.
  // In the first row the ninth such byte is an error; after 10 rows the total may reach 48.
  // Without the limit, a tiny stream with a huge frame size would be decoded to its last row out
  // of nothing.
  static constexpr uint64_t kZeroFillSlack = 8;
  static constexpr uint64_t kZeroFillPerRow = 4;
  uint64_t fZeroFill = 0;
  uint64_t fRowsDone = 0;

  // Finished rows go through here so that the zero-fill allowance grows with them.
  void SpoolRow(const void* data, uint32_t bytes) {
    ++fRowsDone;
    fSpooler.Spool(data, bytes);
  }
};

// Skips to the next 0xFF, passes repeated 0xFF fill bytes and returns the code after them. A zero
// there is a stuffed data byte, not a marker, so the search goes on; this lets it run over
// leftover entropy-coded data.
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
  // The length counts its own two bytes; a smaller value would wrap around in the unsigned
  // subtraction below.
  if (length < 2) ThrowBadFormat("marker length");
  fStream.SkipBytes(length - 2);
}

void dng_ljpeg_decoder::GetDht() {
  // Signed, because the last table may claim more than the segment has left; the loop then ends on
  // a negative value. One segment may carry several tables.
  int64_t left = int64_t(fStream.ReadU16()) - 2;
  while (left > 0) {
    const uint32_t index = fStream.ReadU8();
    // The high half of this byte is the table class, so the test also turns away AC tables such as
    // 0x10, which lossless data do not use.
    if (index > 3) ThrowBadFormat("Huffman table number");

    HuffmanTable table;
    uint32_t count = 0;
    for (uint32_t i = 1; i <= 16; ++i) {
      table.bits[i] = fStream.ReadU8();
      count += table.bits[i];
    }
    // Must come before the read, as huffval has room for 256 bytes and the 16 counts can add up to
    // 4080.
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

// Takes in tables and skips other segments until a marker turns up that the caller has to judge: a
// frame, a scan, or the start or end of an image. That marker's own segment is left unread.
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
        // Restart markers have no length field; SkipVariable would take the bytes after them for
        // one.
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
  // Two bytes of length, one of precision, four of size and one for the count make 8, plus 3 for
  // each component; two components need 14.
  if (length != 8 + 3 * count) ThrowBadFormat("frame length");

  fFrame.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    FrameComponent& comp = fFrame[i];
    comp.index = i;
    comp.id = fStream.ReadU8();
    const uint32_t sampling = fStream.ReadU8();
    comp.hSampFactor = sampling >> 4;
    comp.vSampFactor = sampling & 15;
    // The quantisation table number has no meaning for lossless data but must be read to reach the
    // next component.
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
    // The frame size serves as the "not found" value. If ids repeat in the frame, the first match
    // wins.
    uint32_t found = uint32_t(fFrame.size());
    for (uint32_t j = 0; j < fFrame.size(); ++j) {
      if (fFrame[j].id == id) {
        found = j;
        break;
      }
    }
    if (found == fFrame.size()) ThrowBadFormat("scan component");
    fScan[i] = found;
    // The high half is the DC table number and can be as large as 15; ReadHeaders checks it before
    // a table is looked up.
    fFrame[found].dcTable = tables >> 4;
  }

  fPSV = fStream.ReadU8();
  fStream.ReadU8();  // Se
  fPt = fStream.ReadU8() & 0x0F;
}

// Leaves the stream at the first byte of entropy-coded data when it returns true. The checks here
// are what the decoding loops rely on: existing tables, a known predictor, an even width or height
// where samples come in pairs, and at least one full row between restarts.
bool dng_ljpeg_decoder::ReadHeaders() {
  if (fStream.ReadU8() != 0xFF || fStream.ReadU8() != M_SOI)
    ThrowBadFormat("no SOI");
  fRestartInterval = 0;

  uint32_t c = ProcessTables();
  if (c != M_SOF0 && c != M_SOF1 && c != M_SOF3) ThrowBadFormat("frame type");
  GetSof(c);

  c = ProcessTables();
  // An image that ends before a scan is not an error here; the caller counts it as zero decoded
  // bytes.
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
    // Done after the scan header, when it is settled which tables count, since a later DHT may
    // replace an earlier one. A table shared by several components is processed again without
    // harm, because the results depend on bits and huffval alone.
    FixHuffmanTable(*fTables[table]);
  }

  if (fPSV > 8) ThrowBadFormat("predictor");
  if (fPSV == 8 && (fWidth & 1)) ThrowBadFormat("predictor 8, odd width");
  // Keeps the shift fPrecision - fPt - 1 in DecodeStandard from going negative.
  if (fPt >= fPrecision) ThrowBadFormat("point transform");

  // An interval of 2000 pixels at a width of 1000 means a restart after every 2 rows.
  fRestartRows = fRestartInterval / fWidth;
  // A restart inside a row cannot be honoured row by row.
  if (fRestartInterval && fRestartRows == 0) ThrowBadFormat("restart interval");

  fRawPacking = fPSV == 8;
  return true;
}

// Makes at least nbits bits available in fGetBuffer. Callers ask for 16 at most, so the 64-bit
// buffer cannot lose unread bits.
void dng_ljpeg_decoder::FillBitBuffer(int32_t nbits) {
  if (fRawPacking) {
    // Predictor 8 data come as 32-bit little-endian words without stuffed bytes or markers: bytes
    // 01 02 03 04 are used as 0x04030201, top bit first.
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
        // The marker may stand right behind the last code, so the bits already held are used up
        // before zeros are made up.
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
  // Bits already used stay above the unread ones in fGetBuffer, so the mask is needed.
  return int32_t((fGetBuffer >> fBitsLeft) & ((uint64_t(1) << nbits) - 1));
}

int32_t dng_ljpeg_decoder::PeekByte() {
  if (fBitsLeft < 8) FillBitBuffer(8);
  return int32_t((fGetBuffer >> (fBitsLeft - 8)) & 0xFF);
}

// Looks at 8 bits without consuming them; a code that short is resolved at once and its own length
// is taken. Otherwise the 8 bits are consumed and the code grows one bit at a time until it is
// within the range of its length.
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
    // No code matches within 16 bits: the result is category 0, a zero difference, rather than an
    // error. LongCode and ExactDifference do the same, so that all readers give equal output.
    if (l > 16) return 0;
  }
  const int32_t index = t.valptr[l] + (code - t.mincode[l]);
  if (index < 0 || uint32_t(index) >= t.symbols) ThrowBadFormat("Huffman code");
  return t.huffval[index];
}

int32_t dng_ljpeg_decoder::Difference(uint32_t s, bool allow16Bits) {
  if (s == 0) return 0;
  if (s > 16) ThrowBadFormat("difference category");
  // Returns before GetBits: no extra bits follow in this case, and taking some would shift all
  // later codes.
  if (s == 16 && !allow16Bits) return -32768;
  const int32_t v = GetBits(int32_t(s));
  if (v >= (1 << (s - 1))) return v;
  return v - (1 << s) + 1;
}

// ------------------------------------------- standard process, fast input

bool dng_ljpeg_decoder::MoreBytes(BitState& st) {
  // True while reading through the buffer, or before its first fill. When the stream's own memory
  // is used, fWindow is empty and fWindowStart is set; all bytes were at hand from the start, so
  // there is nothing to add.
  if (!fWindow.empty() || fWindowStart == nullptr) {
    const uint64_t length = fStream.TotalLength();
    const uint64_t held = uint64_t(st.end - st.next);
    const uint64_t endPosition = PositionOf(st) + held;
    if (endPosition >= length) return false;
    const uint64_t take =
        std::min<uint64_t>(fWindowChunk - held, length - endPosition);
    // Only the last byte or two are still unread here.
    uint8_t tail[8];
    if (held > sizeof(tail)) ThrowProgramError("window refill");
    // The unread bytes lie inside fWindow, which the resize may move and the read overwrites,
    // hence the detour through tail.
    if (held) std::memcpy(tail, st.next, size_t(held));
    // Must be worked out while st.next and fWindowStart still describe the old window.
    fWindowPosition = PositionOf(st);
    if (fWindow.size() < fWindowChunk) fWindow.resize(size_t(fWindowChunk));
    if (held) std::memcpy(fWindow.data(), tail, size_t(held));
    fStream.SeekForReading(endPosition);
    fStream.ReadBytes(fWindow.data() + held, uint32_t(take));
    fWindowStart = fWindow.data();
    st.next = fWindowStart;
    st.end = st.next + held + take;
    // Grow the window for long data; small tiles read little past their end.
    fWindowChunk = std::min<uint64_t>(fWindowChunk * 2, 256 * 1024);
    return true;
  }
  return false;
}

// Begins a run of coded data at the stream's current position, at the start of the scan and after
// each restart marker. Bits left from before are dropped, which also removes the padding in front
// of a marker.
void dng_ljpeg_decoder::StartEntropyData(BitState& st) {
  const uint64_t position = fStream.Position();
  st = BitState();
  const void* whole = fStream.Data();
  const uint64_t length = fStream.TotalLength();
  if (whole && position <= length) {
    fWindow.clear();
    fWindowStart = static_cast<const uint8_t*>(whole);
    fWindowPosition = 0;
    st.next = fWindowStart + position;
    st.end = fWindowStart + length;
  } else {
    // Enough for the usual tile at once, as compressed data rarely exceed
    // the decoded size.
    fWindowChunk = std::clamp<uint64_t>(DecodedSize() + 64, 4096, 65536);
    fWindow.clear();
    // Null start and equal next and end make the first fill go to MoreBytes, which does the first
    // read.
    fWindowStart = nullptr;
    fWindowPosition = position;
    st.next = st.end = nullptr;
  }
}

// Takes bytes one by one (stuffed 0xFF, markers, the end of the bytes at
// hand) until the buffer is full, a marker is reached or the stream ends.
// With `need` > 0 the bits owed at a marker are zero filled and bits owed
// at the end of the stream are an error; with `need` 0 it takes only what
// is there.
void dng_ljpeg_decoder::SlowFill(BitState& st, int32_t need) {
  // Keeps just the counted bits. A count of 0 is handled apart because shifting a 64-bit value by
  // 64 is undefined.
  st.buffer &= st.count ? ~uint64_t(0) << (64 - st.count) : 0;
  while (st.count <= 56) {
    if (st.next == st.end && !MoreBytes(st)) {
      if (need == 0 || st.count >= need) return;
      ThrowEndOfFile();
    }
    uint32_t c = *st.next;
    if (c == 0xFF) {
      // The byte after 0xFF decides its meaning and may lie beyond the window. A refill carries
      // the 0xFF over, so st.next points at it again afterwards.
      if (st.next + 1 == st.end && !MoreBytes(st)) {
        if (need == 0 || st.count >= need) return;
        ThrowEndOfFile();
      }
      if (st.next[1] != 0) {
        // A marker: it stays unread; zeros only for bits owed.
        if (need == 0 || st.count >= need) return;
        // st.next does not move here, so the marker is met again on each further round and each
        // made-up byte is counted.
        if (++fZeroFill > kZeroFillSlack + kZeroFillPerRow * fRowsDone)
          ThrowBadFormat("lossless JPEG data ends early");
        c = 0;
      } else {
        st.next += 2;
      }
    } else {
      ++st.next;
    }
    st.buffer |= uint64_t(c) << (56 - st.count);
    st.count += 8;
  }
}

// Fills to at least 57 bits when the data allow, without zero fill.
inline void dng_ljpeg_decoder::TopUp(BitState& st) {
  if (st.end - st.next >= 8) {
    const uint64_t word = LoadBigEndian64(st.next);
    if (!HasByteFF(word)) {
      // Adds as many whole bytes as fit. With count = 13, next advances by 50 >> 3 = 6 bytes and
      // count becomes 13 | 56 = 61, which is 13 + 48. The 3 bits beyond that belong to the seventh
      // byte, which is loaded again by the next refill. Needs count below 64.
      st.buffer |= word >> st.count;
      st.next += (63 - st.count) >> 3;
      st.count |= 56;
      return;
    }
  }
  SlowFill(st, 0);
}

// Codes longer than the lookup, walked as the canonical decoder does; at
// least 17 bits must be buffered.
uint32_t dng_ljpeg_decoder::LongCode(BitState& st, const HuffmanTable& t) {
  int32_t code = int32_t(st.buffer >> 56);
  st.buffer <<= 8;
  st.count -= 8;
  int32_t l = 8;
  while (code > t.maxcode[l]) {
    code = (code << 1) | int32_t(st.buffer >> 63);
    st.buffer <<= 1;
    st.count -= 1;
    ++l;
    if (l > 16) return 0;
  }
  const int32_t index = t.valptr[l] + (code - t.mincode[l]);
  if (index < 0 || uint32_t(index) >= t.symbols) ThrowBadFormat("Huffman code");
  return t.huffval[index];
}

// The difference of category `s`, its bits already buffered.
inline int32_t dng_ljpeg_decoder::ExtraBits(BitState& st, uint32_t s) {
  // Must return early: the shift by 64 - s below is undefined for s = 0.
  if (s == 0) return 0;
  if (s > 16) ThrowBadFormat("difference category");
  if (s == 16 && !fBug16) return -32768;
  const uint32_t v = uint32_t(st.buffer >> (64 - s));
  st.buffer <<= s;
  st.count -= int32_t(s);
  return ExtendDifference(v, s);
}

// One difference when at least 33 bits are buffered (a 17-bit code walk
// plus 16 extra bits at most).
inline int32_t dng_ljpeg_decoder::FastDifference(BitState& st,
                                                 const FastTable& fast,
                                                 const HuffmanTable& t) {
  const uint32_t e = fast.entry[st.buffer >> (64 - kLookupBits)];
  const uint32_t length = e & kLookupLengthMask;
  if (e & kLookupWhole) {
    st.buffer <<= length;
    st.count -= int32_t(length);
    // The signed shift brings the stored 16-bit difference down with its sign.
    return int32_t(e) >> 16;
  }
  return PartialDifference(st, e, t);
}

// A lookup entry without the whole difference: a code of the lookup's
// length or shorter with its symbol, or (length 0) a longer code.
int32_t dng_ljpeg_decoder::PartialDifference(BitState& st, uint32_t e,
                                             const HuffmanTable& t) {
  const uint32_t length = e & kLookupLengthMask;
  uint32_t s;
  if (length) {
    st.buffer <<= length;
    st.count -= int32_t(length);
    s = (e >> 8) & 0xFF;
  } else {
    s = LongCode(st, t);
  }
  return ExtraBits(st, s);
}

// One difference near a marker or the end of the stream, bit for bit as
// the byte-wise reader would: peek 8 bits, then take exactly what is owed.
int32_t dng_ljpeg_decoder::ExactDifference(BitState& st, uint32_t component) {
  const HuffmanTable& t = *fRowTables[component];
  // Asks for more bits only when fewer than n are held, so zeros are made up for owed bits alone.
  // n = 0 is kept away from the shift by 64.
  auto take = [&](int32_t n) {
    if (st.count < n) SlowFill(st, n);
    const uint32_t v = n ? uint32_t(st.buffer >> (64 - n)) : 0;
    st.buffer = n ? st.buffer << n : st.buffer;
    st.count -= n;
    return v;
  };
  // The peek wants 8 bits even if the code turns out shorter, so the zero-fill count advances as
  // it does in PeekByte.
  if (st.count < 8) SlowFill(st, 8);
  const uint32_t look = uint32_t(st.buffer >> 56);
  uint32_t s;
  if (t.numbits[look]) {
    take(t.numbits[look]);
    s = uint32_t(t.value[look]);
  } else {
    int32_t code = int32_t(take(8));
    int32_t l = 8;
    s = 0;
    bool found = true;
    while (code > t.maxcode[l]) {
      code = (code << 1) | int32_t(take(1));
      ++l;
      if (l > 16) {
        found = false;
        break;
      }
    }
    if (found) {
      const int32_t index = t.valptr[l] + (code - t.mincode[l]);
      if (index < 0 || uint32_t(index) >= t.symbols)
        ThrowBadFormat("Huffman code");
      s = t.huffval[index];
    }
  }
  if (s == 0) return 0;
  if (s > 16) ThrowBadFormat("difference category");
  if (s == 16 && !fBug16) return -32768;
  return ExtendDifference(take(int32_t(s)), s);
}

// Left prediction (PSV 1, and every first row), the components unrolled.
// The bit state lives in locals; only the rare paths (bytes 0xFF, the end
// of the data, codes longer than the lookup, wide differences) go through
// a BitState out of line.
template <uint32_t kComps>
void dng_ljpeg_decoder::DecodeRowPredictLeft(BitState& st, uint16_t* cur,
                                             const uint16_t* prev,
                                             bool firstRowRule,
                                             uint16_t initial) {
  uint64_t buffer = st.buffer;
  int32_t count = st.count;
  const uint8_t* next = st.next;
  const uint8_t* end = st.end;
  const FastTable* fast[kComps];
  for (uint32_t c = 0; c < kComps; ++c) fast[c] = fRowFast[c];

  // Passes all four locals out and takes them back, since the call may consume bits and may also
  // refill the window, which changes next and end.
  auto slow = [&](auto&& call) {
    BitState s{buffer, count, next, end};
    const int32_t d = call(s);
    buffer = s.buffer;
    count = s.count;
    next = s.next;
    end = s.end;
    return d;
  };
  auto difference = [&](uint32_t c) __attribute__((always_inline)) {
    // Below 33 bits a refill is due. The quick branch is TopUp done on the locals.
    if (count < 33) {
      uint64_t word;
      if (end - next >= 8 && !HasByteFF(word = LoadBigEndian64(next))) {
        buffer |= word >> count;
        next += (63 - count) >> 3;
        count |= 56;
      } else {
        // If the fill cannot reach 33 bits, ExactDifference delivers the finished difference and
        // it is returned at once. Otherwise the 0 from the lambda is a dummy, and the normal
        // lookup goes on with the refilled buffer.
        bool exact = false;
        const int32_t d = slow([&](BitState& s) {
          SlowFill(s, 0);
          if (s.count >= 33) return 0;
          exact = true;
          return ExactDifference(s, c);
        });
        if (exact) return d;
      }
    }
    const uint32_t e = fast[c]->entry[buffer >> (64 - kLookupBits)];
    const uint32_t length = e & kLookupLengthMask;
    if (e & kLookupWhole) {
      buffer <<= length;
      count -= int32_t(length);
      return int32_t(e) >> 16;
    }
    return slow(
        [&](BitState& s) { return PartialDifference(s, e, *fRowTables[c]); });
  };

  const uint32_t width = fWidth;
  int32_t left[kComps];
#pragma GCC unroll 4
  for (uint32_t c = 0; c < kComps; ++c) {
    // The first pixel has no left neighbour: it starts from the pixel above, or from the fixed
    // value in the first row and after a restart.
    const int32_t base = firstRowRule ? initial : prev[c];
    left[c] = uint16_t(base + difference(c));
    cur[c] = uint16_t(left[c]);
  }
  for (uint32_t col = 1; col < width; ++col) {
    uint16_t* out = cur + size_t(col) * kComps;
#pragma GCC unroll 4
    for (uint32_t c = 0; c < kComps; ++c) {
      // Samples wrap modulo 65536: 65530 plus a difference of 10 gives 4.
      left[c] = uint16_t(left[c] + difference(c));
      out[c] = uint16_t(left[c]);
    }
  }
  // Hands the position on to the next row; a restart and the final seek also depend on it.
  st = BitState{buffer, count, next, end};
}

void dng_ljpeg_decoder::DecodeRowAnyPredictor(BitState& st, uint16_t* cur,
                                              const uint16_t* prev,
                                              bool firstRowRule,
                                              uint16_t initial) {
  const uint32_t comps = fScanCount;
  auto next = [&](uint32_t c) {
    if (st.count < 33) {
      TopUp(st);
      if (st.count < 33) return ExactDifference(st, c);
    }
    return FastDifference(st, *fRowFast[c], *fRowTables[c]);
  };
  if (firstRowRule) {
    for (uint32_t c = 0; c < comps; ++c) cur[c] = uint16_t(initial + next(c));
    for (uint32_t i = comps; i < fWidth * comps; i += comps)
      for (uint32_t c = 0; c < comps; ++c)
        cur[i + c] = uint16_t(cur[i + c - comps] + next(c));
    return;
  }
  // In the first column the sample above is the prediction whatever fPSV says, as nothing lies to
  // the left.
  for (uint32_t c = 0; c < comps; ++c) cur[c] = uint16_t(prev[c] + next(c));
  for (uint32_t i = comps; i < fWidth * comps; i += comps) {
    for (uint32_t c = 0; c < comps; ++c) {
      // ra is the sample to the left, rb the one above, rc the one above left, each of the same
      // component. With ra = 100, rb = 103 and rc = 98, predictor 4 gives 105, 5 gives 102, 6
      // gives 104 and 7 gives 101.
      const int32_t ra = cur[i + c - comps];
      const int32_t rb = prev[i + c];
      const int32_t rc = prev[i + c - comps];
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
      cur[i + c] = uint16_t(predictor + next(c));
    }
  }
}

// Hands the whole bytes still buffered back, then reads the restart
// marker from the stream.
void dng_ljpeg_decoder::RestartEntropyData(BitState& st) {
  // The fills do not step over a marker, so going back by the bytes still buffered lands at or
  // before the restart marker, and NextMarker finds it from there.
  const uint64_t held = uint64_t(st.count / 8);
  const uint64_t position = PositionOf(st);
  fStream.Seek(position > held ? position - held : 0);

  const uint32_t c = NextMarker();
  // Markers must come in the order RST0 to RST7 and round again; another number means that data
  // were lost or misread.
  if (c != M_RST0 + fNextRestartNum) ThrowBadFormat("restart marker");

  fRestartRowsToGo = fRestartRows;
  fNextRestartNum = (fNextRestartNum + 1) & 7;
  StartEntropyData(st);
}

void dng_ljpeg_decoder::DecodeStandard() {
  const uint32_t comps = fScanCount;
  const uint32_t rowSamples = fWidth * comps;
  // Two rows for the case that the spooler offers no buffer of its own. They alternate by row
  // parity, so a row does not overwrite the one it is predicted from.
  std::vector<uint16_t> buffers(2 * size_t(rowSamples), 0);
  for (uint32_t c = 0; c < comps; ++c) {
    fRowTables[c] = &ScanTable(c);
    const uint32_t number = fFrame[fScan[c]].dcTable;
    if (!fFastTables[number]) {
      fFastTables[number] = std::make_unique<FastTable>();
      BuildFastTable(*fTables[number], fBug16, *fFastTables[number]);
    }
    fRowFast[c] = fFastTables[number].get();
  }

  // Half of the sample range after the point transform: 8192 for 14 bits and fPt = 0.
  const uint16_t initial = uint16_t(1u << (fPrecision - fPt - 1));
  fRestartRowsToGo = fRestartRows;

  BitState st;
  StartEntropyData(st);
  const uint16_t* prev = buffers.data() + rowSamples;
  for (uint32_t row = 0; row < fHeight; ++row) {
    uint16_t* cur =
        static_cast<uint16_t*>(fSpooler.NextRowBuffer(rowSamples * 2));
    if (!cur) cur = buffers.data() + size_t(row & 1) * rowSamples;

    bool firstRowRule = row == 0;
    // Checked before a row rather than after it, so no marker is expected behind the last row.
    if (row && fRestartInterval && fRestartRowsToGo == 0) {
      RestartEntropyData(st);
      firstRowRule = true;
    }

    if (firstRowRule || fPSV == 1) {
      switch (comps) {
        case 1:
          DecodeRowPredictLeft<1>(st, cur, prev, firstRowRule, initial);
          break;
        case 2:
          DecodeRowPredictLeft<2>(st, cur, prev, firstRowRule, initial);
          break;
        case 3:
          DecodeRowPredictLeft<3>(st, cur, prev, firstRowRule, initial);
          break;
        // GetSos limits the scan to 4 components, so this is the case of 4.
        default:
          DecodeRowPredictLeft<4>(st, cur, prev, firstRowRule, initial);
          break;
      }
    } else {
      DecodeRowAnyPredictor(st, cur, prev, firstRowRule, initial);
    }

    if (fRestartInterval) --fRestartRowsToGo;
    SpoolRow(cur, rowSamples * 2);
    // The next row is predicted from this memory, so a buffer lent by the spooler must stay
    // readable and unchanged after it was spooled, until the next row is decoded.
    prev = cur;
  }
  // The stream stands after the bytes taken in.
  fStream.Seek(PositionOf(st));
}

// Two running values, one for even and one for odd samples, both set back to 32768 at the start of
// each row, so rows do not depend on each other. One table serves all samples.
void dng_ljpeg_decoder::DecodePredictor8() {
  const uint32_t rowSamples = fWidth * fScanCount;
  std::vector<uint16_t> row(rowSamples, 0);
  const HuffmanTable& table = ScanTable(0);

  for (uint32_t r = 0; r < fHeight; ++r) {
    int32_t value0 = 32768;
    int32_t value1 = 32768;
    for (uint32_t col = 0; col + 1 < rowSamples; col += 2) {
      // Both codes come before both sets of extra bits, so the two calls of HuffDecode cannot be
      // merged with the Difference calls that follow.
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

// For two pixels the data hold two luma differences, then one for each chroma component. The
// chroma values are written to both pixels, so the output is a full three-sample row.
void dng_ljpeg_decoder::DecodeChroma422() {
  const uint32_t rowSamples = fWidth * 3;
  std::vector<uint16_t> buffers(2 * size_t(rowSamples), 0);
  const HuffmanTable& tY = ScanTable(0);
  const HuffmanTable& tU = ScanTable(1);
  const HuffmanTable& tV = ScanTable(2);

  for (uint32_t row = 0; row < fHeight; ++row) {
    uint16_t* cur = buffers.data() + size_t(row & 1) * rowSamples;
    const uint16_t* prev = buffers.data() + size_t((row + 1) & 1) * rowSamples;

    // 16384 is the middle of the 15-bit range that ReadHeaders demands for this layout. Later rows
    // start from the first pixel of the row above.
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

// Each step covers 2 x 2 pixels: four luma differences, the upper pair before the lower, each
// added to the one before, then one difference per chroma component shared by all four pixels.
// Rows are made in pairs, which is why ReadHeaders asks for an even height.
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
      // upper still holds the row pair before this one, as it is overwritten only in the loop
      // below.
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
  // Number of bits needed for a magnitude below 256, built on the first call. Larger values use
  // their high byte: 300 >> 8 is 1, which needs 1 bit, so the category is 9. The largest magnitude
  // passed in, 32768, gives 16.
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

// Runs over the source twice with the same walk, so the samples must not change during Encode, or
// a category may turn up that has no code. The source is borrowed, and the steps count samples,
// not bytes.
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

  // One slot beyond the 256 symbols, for the reserved symbol that GenerateOptimalTable adds to its
  // copy.
  uint32_t fFreq[4][257] = {};
  HuffmanTable fTables[4];

  // Bits not yet written, at the top of a 24-bit field; fewer than 8 remain between calls of
  // EmitBits.
  uint32_t fPutBuffer = 0;
  uint32_t fPutBits = 0;
};

// Calls visit(channel, difference) for every sample in stream order.
template <class Visit>
void dng_ljpeg_encoder::WalkDifferences(Visit visit) const {
  // The same start value the decoder computes for a point transform of 0. The predictors below
  // must match predictor 1 as announced in WriteHeaders.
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
        // Wraps to 16 bits, as the decoder's additions do: 65535 after a prediction of 0 is stored
        // as -1, and 0 - 1 gives 65535 again.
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

// Builds Huffman code lengths by joining the two rarest trees until one is left. others links the
// symbols of a tree into a chain, so a join can lengthen all their codes by one. With counts of 5
// for symbol 0 and 2 for symbol 1, the reserved symbol joins symbol 1 first, then both join symbol
// 0: the lengths are 1 and 2, the codes 0 and 10, and 11 stays free.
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
      // On equal counts the higher index wins, so the reserved symbol is picked in the first join
      // and ends up among the longest codes. Taking one off the longest length further down
      // depends on this.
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

    // Fits 32 bits: a channel has at most 65535 x 65535 samples, and the reserved symbol adds 1.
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
  // Symbols are listed by code length and, within a length, by value, the order in which
  // FixHuffmanTable gives out codes. The reserved symbol 256 is left out.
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
  // At most 7 pending and 16 new bits meet here, so the shift stays positive. With 5 pending and 6
  // new bits there are 11: one byte goes out and 3 bits wait.
  putBuffer <<= 24 - putBits;
  putBuffer |= fPutBuffer;
  while (putBits >= 8) {
    const uint8_t c = uint8_t(putBuffer >> 16);
    EmitByte(c);
    // The zero after a data byte 0xFF keeps a reader from taking it for a marker.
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
    // Two bytes of length, one for the table number and 16 counts make 19.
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
    // Each channel uses the table of its own number, held in the high half of the byte.
    EmitByte(uint8_t(ch << 4));
  }
  // Predictor 1, then two zero bytes, the second of which sets the point transform to 0.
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
    // Category 0 needs no extra bits, and category 16 occurs only for -32768, which its code alone
    // expresses.
    if (category >= 1 && category <= 15) {
      // EmitBits keeps the low bits of this value, so a negative difference is written minus 1: -5
      // becomes -6, whose low 3 bits are 010, the pattern ExtendDifference turns back into -5.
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
      // Equal counts for the 17 categories give lengths of 4 or 5 bits, so this second call cannot
      // exceed the limit. The file gets larger but remains decodable.
      uint32_t flat[257] = {};
      for (uint32_t i = 0; i <= 16; ++i) flat[i] = 1;
      GenerateOptimalTable(flat, fTables[ch]);
    }
  }

  WriteHeaders();
  HuffEncode();
  // Fills the last byte with 1 bits. With 3 bits pending, 5 ones complete the byte and the other 2
  // are not written; with none pending, nothing is written.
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
  // Checked before a row is decoded, so the spooler sees no data from an image of the wrong size.
  // An image without a scan counts as 0 and passes only if the minimum is 0.
  if (size < minDecodedSize || size > maxDecodedSize)
    ThrowBadFormat("decoded size");
  if (hasScan) decoder.Decode();
}

void EncodeLosslessJpegStream(const uint16_t* srcData, uint32_t srcRows,
                              uint32_t srcCols, uint32_t srcChannels,
                              uint32_t srcBitDepth, int32_t srcRowStep,
                              int32_t srcColStep, dng_stream& stream) {
  // Rows and columns must fit the 16-bit fields of the frame header, channels the four tables. The
  // bit depth bounds keep the start value within a sample.
  if (srcRows < 1 || srcRows > 65535 || srcCols < 1 || srcCols > 65535 ||
      srcChannels < 1 || srcChannels > 4 || srcBitDepth < 2 ||
      srcBitDepth > 16) {
    ThrowProgramError("lossless JPEG encoder arguments");
  }
  dng_ljpeg_encoder encoder(srcData, srcRows, srcCols, srcChannels, srcBitDepth,
                            srcRowStep, srcColStep, stream);
  encoder.Encode();
}
