/*
 * Writes a JPEG stream from either pixels fetched through callbacks or coefficients that are
 * already quantised. WriteContent derives the frame description from the quality level and
 * EncodeCoefficients receives one; both then go through EncodeContent, which checks it, sizes the
 * buffers, chooses the colour converter, writes the headers and runs the coding pass that the mode
 * flags select. fFlags carries the choices of mode, statistics and colour between these steps. The
 * start of the stream is written on first need, so metadata may precede the content, and
 * fContentDone limits an object to one frame.
 */
#include "mxjpeg/encoder/dct_writer.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "mxjpeg/zigzag.h"

namespace MXJPEG {

namespace {

// The second bytes of the JPEG markers used here.
constexpr uint8_t kSOI = 0xD8, kEOI = 0xD9, kDQT = 0xDB, kDRI = 0xDD;
constexpr uint8_t kDHT = 0xC4, kSOS = 0xDA, kAPP14 = 0xEE;

// Frees the content call's buffers and converter however the call ends.
template <typename F>
struct OnExit {
  F f;
  ~OnExit() { f(); }
};
// Lets the type be deduced from a lambda in braces, as in EncodeContent.
template <typename F>
OnExit(F) -> OnExit<F>;

}  // namespace

// Gives room for count 16-bit samples from a 64-byte boundary on. The old block is freed first, so
// a failure leaves the buffer empty rather than holding its former contents. The new samples are
// not initialised.
bool DCTWriter::Buffer::Make(uint64_t count) {
  raw.reset();
  data = nullptr;
  entries = 0;
  // Two bytes a sample, plus 64 so that moving the start up by as much as 63 bytes still leaves
  // the full count.
  const uint64_t bytes = count * 2 + 64;
  // Can hold only where size_t is narrower than 64 bits; the cast in the allocation would then cut
  // the size short.
  if (bytes > uint64_t(SIZE_MAX)) return false;
  raw.reset(new (std::nothrow) uint8_t[size_t(bytes)]);
  if (!raw) return false;
  const auto at = reinterpret_cast<uintptr_t>(raw.get());
  // Rounds up to a multiple of 64: an address ending in 0x10 moves on to 0x40. data merely points
  // into raw, which owns the memory.
  data = reinterpret_cast<int16_t*>((at + 63) & ~uintptr_t(63));
  entries = count;
  return true;
}

DCTWriter::DCTWriter(void* userData, WriteCallback write, DoneCallback done,
                     int32_t quality, int32_t mode, int32_t huffman)
    : fUserData(userData),
      fDone(done),
      fQuality(quality),
      fMode(mode),
      fHuffman(huffman),
      fOut(userData, write),
      fCoder(fOut) {
  // Only a first choice of flags: EncodeContent replaces the statistics flags for a frame that is
  // not baseline, and supplies one when the huffman argument is outside 0 to 2.
  switch (mode) {
    case 0:
    case 1:
      fFlags |= kBaseline;
      break;
    case 2:
      fFlags |= kExtended;
      break;
    case 3:
      fFlags |= kProgressive;
      break;
    default:
      break;  // no mode bit: the extended path
  }
  if (huffman == 0 || huffman == 1) fFlags |= kSampledStatistics;
  if (huffman == 2) fFlags |= kTwoPassStatistics;
}

// Writes SOI and the APP14 segment once; fProgress makes later calls do nothing. Each public
// writing path comes through here before its own output, so SOI is first in the stream.
void DCTWriter::OpenStream() {
  if (fProgress != 0) return;
  fOut.PutMarker(kSOI);
  fOut.PutMarker(kAPP14);
  // The length counts itself (2), the five letters, three words (6) and the transform byte: 14.
  fOut.PutWord(14);
  for (const char c : {'N', 'e', 'l', 'v', 'o'}) fOut.PutByte(uint8_t(c));
  fOut.PutWord(100);     // version
  fOut.PutWord(0xC000);  // flags 0
  fOut.PutWord(0);       // flags 1
  fOut.PutByte(1);       // transform: YCbCr, or YCCK for four components
  fProgress = 1;
}

// Writes one APPn segment; kind 1 gives marker 0xE1. The stream is opened before the arguments are
// checked, so even a refused call has written its start.
int32_t DCTWriter::WriteMetaData(const uint8_t* data, uint16_t length,
                                 uint8_t kind) {
  OpenStream();
  // The length field includes its own two bytes, so the data must stay small enough for length + 2
  // to fit in 16 bits.
  if (length > 0xFFFC || !data) return MXJPEGErrorBadArgument;
  fOut.PutMarker(uint8_t(0xE0 + kind));
  fOut.PutWord(uint16_t(length + 2));
  fOut.WriteBlock(data, length);
  return 0;
}

// The bytes go out as they are, without marker or length, so the caller must pass complete
// segments.
int32_t DCTWriter::WriteRawMetaData(const uint8_t* data, uint32_t count) {
  OpenStream();
  if (!data) return MXJPEGErrorBadArgument;
  fOut.WriteBlock(data, count);
  return 0;
}

// The component count for the quality tables follows from the colour type, where anything but grey
// and CMYK means three. EncodeContent refuses the call if the caller's own count differs.
int32_t DCTWriter::WriteContent(uint32_t size, int32_t components,
                                int32_t colorType,
                                const ContentCallbacks& callbacks) {
  if (fContentDone) return MXJPEGErrorBadArgument;
  const int32_t count = colorType == kColorTypeGrey   ? 1
                        : colorType == kColorTypeCMYK ? 4
                                                      : 3;
  FrameSpec spec;
  // A level outside the thirteen built-in pairs has no tables.
  if (!BuildFrameSpecForQuality(fQuality, count, &spec))
    return MXJPEGErrorBadArgument;
  return EncodeContent(size, components, colorType, spec, &callbacks);
}

// The source is kept by pointer and must outlive the call. There are no content callbacks on this
// path, but the done callback still runs.
int32_t DCTWriter::EncodeCoefficients(uint32_t size, int32_t components,
                                      int32_t colorType, DCTReader& source,
                                      const FrameSpec& spec) {
  if (fContentDone) return MXJPEGErrorBadArgument;
  fSource = &source;
  fFlags |= kCoefficientsSupplied;
  return EncodeContent(size, components, colorType, spec, nullptr);
}

// Derives the MCU grid and allocates each component's buffers. It divides by the sampling factors,
// so EncodeContent must have checked them first.
int32_t DCTWriter::SetUpComponents(const FrameSpec& spec) {
  fComponentCount = spec.componentCount;
  fMaxH = fMaxV = 1;
  for (int32_t c = 0; c < fComponentCount; ++c) {
    Component& comp = fComponent[c];
    // One component is coded block by block whatever its factors say.
    comp.h = fComponentCount == 1 ? 1 : spec.h[c];
    comp.v = fComponentCount == 1 ? 1 : spec.v[c];
    comp.table = spec.table[c];
    fMaxH = std::max<int32_t>(fMaxH, comp.h);
    fMaxV = std::max<int32_t>(fMaxV, comp.v);
  }
  // Rounded up to whole MCUs: a width of 17 with a largest factor of 2 gives (17 + 15) / 16 = 2
  // columns.
  fMCUColumns = (int32_t(fWidth) + 8 * fMaxH - 1) / (8 * fMaxH);
  fMCURows = (int32_t(fHeight) + 8 * fMaxV - 1) / (8 * fMaxV);
  // Supplied coefficients and two-pass statistics both need room for the whole image, so either
  // rules out the small buffers.
  const bool sampled = (fFlags & kSampledStatistics) &&
                       !(fFlags & kTwoPassStatistics) &&
                       !(fFlags & kCoefficientsSupplied);
  for (int32_t c = 0; c < fComponentCount; ++c) {
    Component& comp = fComponent[c];
    comp.sampleRows = fMCURows * comp.v * 8;
    comp.sampleColumns = fMCUColumns * comp.h * 8;
    bool ok;
    if (sampled) {
      // The first pass measures one stripe at a time, so its blocks need
      // only one stripe's room; the second pass codes one MCU row.
      const int32_t stride = std::max(8, 80 / (fMaxH / comp.h));
      // One block of 8 columns is kept for each stride begun: 640 sample columns at a stride of 80
      // give 8 blocks, or 64 columns. A component with half the largest factor has a stride of 40,
      // so it samples the same places in the image.
      const uint64_t columns =
          (uint64_t(comp.sampleColumns) + stride - 1) / uint64_t(stride) * 8;
      ok = comp.whole.Make(uint64_t(comp.v) * 8 * columns + 32) &&
           comp.stripe.Make(uint64_t(comp.v) * comp.sampleColumns * 8 + 32);
    } else {
      ok = comp.whole.Make(uint64_t(comp.sampleColumns) * comp.sampleRows + 32);
    }
    // Buffers already made are left to the caller's exit guard.
    if (!ok) return MXJPEGErrorNoMemory;
  }
  return 0;
}

void DCTWriter::ReleaseContent() {
  for (Component& comp : fComponent) {
    comp.whole = Buffer{};
    comp.stripe = Buffer{};
  }
  fConverter.reset();
}

// Up to the point where fContentDone is set, an error returns with nothing written by this call,
// and the object can be tried again. After it, failures are kept in result so that the stream is
// still closed and the callbacks still run.
int32_t DCTWriter::EncodeContent(uint32_t size, int32_t components,
                                 int32_t colorType, const FrameSpec& spec,
                                 const ContentCallbacks* callbacks) {
  OnExit release{[this] { ReleaseContent(); }};
  // Width in the low half, height in the high half: 0x01E00280 is 640 by 480.
  fWidth = uint16_t(size & 0xFFFF);
  fHeight = uint16_t(size >> 16);
  fCoder.Reset();
  fCallbacks = callbacks;

  // An earlier refused call may have left another colour's flag set.
  fFlags &= ~(kGrey | kRGB | kCMYK);
  fFlags |= colorType == kColorTypeGrey   ? kGrey
            : colorType == kColorTypeCMYK ? kCMYK
                                          : kRGB;
  // Every path but baseline needs whole-image statistics; that includes an
  // unknown mode, which writes an extended frame (sampled buffers would be
  // too small for it).
  if (!(fFlags & kBaseline)) {
    fFlags &= ~kSampledStatistics;
    fFlags |= kTwoPassStatistics;
  }
  if (!(fFlags & (kSampledStatistics | kTwoPassStatistics)))
    fFlags |= kSampledStatistics;

  if (spec.componentCount != components) return MXJPEGErrorBadArgument;
  // A frame needs a size, one to four components, and factors 1..4 that
  // divide the largest (the block geometry assumes it).
  if (fWidth == 0 || fHeight == 0 || components < 1 || components > 4 ||
      spec.tableCount > 4)
    return MXJPEGErrorBadArgument;
  uint8_t maxH = 1, maxV = 1;
  for (int32_t c = 0; c < components; ++c) {
    if (spec.h[c] < 1 || spec.h[c] > 4 || spec.v[c] < 1 || spec.v[c] > 4 ||
        spec.table[c] > 3)
      return MXJPEGErrorBadArgument;
    maxH = std::max(maxH, spec.h[c]);
    maxV = std::max(maxV, spec.v[c]);
  }
  // Factors of 3 and 2 together are refused, since 3 % 2 is not 0. A lone component is exempt
  // because SetUpComponents treats it as 1x1.
  for (int32_t c = 0; c < components && components > 1; ++c)
    if (maxH % spec.h[c] || maxV % spec.v[c]) return MXJPEGErrorBadArgument;

  for (int32_t t = 0; t < 4; ++t) fTablePresent[t] = t < spec.tableCount;
  for (int32_t t = 0; t < spec.tableCount; ++t)
    std::copy(spec.tables[t], spec.tables[t] + 64, fTables[t]);

  if (const int32_t status = SetUpComponents(spec)) return status;
  // Taken from the components and not from spec, because a single component's factors were
  // replaced by 1.
  uint8_t h[4], v[4];
  for (int32_t c = 0; c < fComponentCount; ++c) {
    h[c] = fComponent[c].h;
    v[c] = fComponent[c].v;
  }
  if (fFlags & kGrey)
    fConverter.reset(new (std::nothrow) ColorConverterGrey(fWidth, fHeight, h,
                                                           v, fComponentCount));
  else if (fFlags & kCMYK)
    fConverter.reset(new (std::nothrow) ColorConverterCMYK(fWidth, fHeight, h,
                                                           v, fComponentCount));
  else
    fConverter.reset(new (std::nothrow) ColorConverterRGB(fWidth, fHeight, h, v,
                                                          fComponentCount));
  if (!fConverter) return MXJPEGErrorNoMemory;

  // From here the frame is being written: whatever happens, the object
  // takes no further content or metadata.
  fContentDone = true;
  OpenStream();
  WriteQuantizationTables();
  fOut.PutMarker(kDRI);
  fOut.PutWord(4);
  fOut.PutWord(0);  // no restart interval
  for (int32_t t = 0; t < 4; ++t)
    if (fTablePresent[t]) fDivisors[t].Set(fTables[t]);

  int32_t result = 0;
  // The client is told the stripe height, 16 rows when the largest vertical factor is 2, and the
  // width. Its refusal skips the coding pass but not the end of the stream.
  if (!(fFlags & kCoefficientsSupplied) && callbacks && callbacks->begin &&
      !callbacks->begin(callbacks->userData, 8 * fMaxV, fWidth))
    result = MXJPEGErrorClientAbort;
  if (result == 0) {
    if (fFlags & kProgressive)
      result = EncodeProgressive();
    else if (fFlags & kBaseline)
      result = EncodeBaseline();
    else
      result = EncodeExtended();
  }

  // The stream ends with EOI whatever the passes returned.
  fCoder.EnsureRoom();
  // Bits still held by the coder belong to the scan and must go out before the marker, which
  // starts on a byte boundary.
  fCoder.FlushBits();
  fOut.PutMarker(kEOI);
  (void)fOut.Flush();  // the writer keeps its own failure
  // The end callback runs even when begin refused or a pass failed. The buffers and the converter
  // are released after both callbacks, as the function returns.
  if (callbacks && callbacks->end) callbacks->end(callbacks->userData);
  if (fDone) fDone(fUserData);
  return result;
}

void DCTWriter::WriteQuantizationTables() {
  // A value above 255 (only a supplied table has one) needs 16 bits; cut
  // to 8 it would change the image.
  bool wide[4] = {};
  // Each table takes one byte for its precision and number plus 64 or 128 for its values. Two
  // 8-bit tables give 2 + 65 + 65 = 132.
  uint16_t length = 2;
  for (int32_t t = 0; t < 4; ++t) {
    if (!fTablePresent[t]) continue;
    for (int32_t k = 0; k < 64; ++k) wide[t] = wide[t] || fTables[t][k] > 255;
    length = uint16_t(length + (wide[t] ? 129 : 65));
  }
  fOut.PutMarker(kDQT);
  fOut.PutWord(length);
  for (int32_t t = 0; t < 4; ++t) {
    if (!fTablePresent[t]) continue;
    // The high four bits give the precision and the low four the table number: 0x11 is table 1
    // with 16-bit values.
    fOut.PutByte(uint8_t((wide[t] ? 0x10 : 0) | t));
    for (int32_t z = 0; z < 64; ++z) {
      // The stream wants zigzag order while fTables does not hold it, so each position is looked
      // up through kZigZag.
      const uint16_t value = fTables[t][kZigZag[z]];
      if (wide[t])
        fOut.PutWord(value);
      else
        fOut.PutByte(uint8_t(value));
    }
  }
}

// The marker tells the decoder the kind of frame; the layout is the same for each. Three
// components give a length of 17, and the height comes before the width.
void DCTWriter::WriteFrameHeader(uint8_t marker) {
  fOut.PutMarker(marker);
  fOut.PutWord(uint16_t(8 + 3 * fComponentCount));
  fOut.PutByte(8);
  fOut.PutWord(fHeight);
  fOut.PutWord(fWidth);
  fOut.PutByte(uint8_t(fComponentCount));
  for (int32_t c = 0; c < fComponentCount; ++c) {
    const Component& comp = fComponent[c];
    fOut.PutByte(uint8_t(c));  // component ids count from 0
    // Horizontal factor in the high four bits: 2 across and 1 down is 0x21.
    fOut.PutByte(uint8_t(comp.h << 4 | comp.v));
    fOut.PutByte(comp.table);
  }
}

// Puts all present tables into one DHT segment, so they must be built before this call. The length
// is summed first and has to match what the loops below write: per table, a byte for class and
// number, 16 code counts and the values.
void DCTWriter::WriteHuffmanTables() {
  uint32_t length = 2;
  for (int32_t t = 0; t < 4; ++t) {
    if (fDC[t].present) length += 17 + uint32_t(fDC[t].ValueCount());
    if (fAC[t].present) length += 17 + uint32_t(fAC[t].ValueCount());
  }
  fOut.PutMarker(kDHT);
  fOut.PutWord(uint16_t(length));
  // Class 0 is DC and class 1 AC, so AC table 0 is announced as 0x10.
  for (int32_t cls = 0; cls < 2; ++cls) {
    for (int32_t t = 0; t < 4; ++t) {
      const HuffmanTable& table = cls ? fAC[t] : fDC[t];
      if (!table.present) continue;
      fOut.PutByte(uint8_t(cls << 4 | t));
      for (int32_t l = 1; l <= 16; ++l) fOut.PutByte(uint8_t(table.Bits(l)));
      for (int32_t i = 0; i < table.ValueCount(); ++i)
        fOut.PutByte(table.Values()[i]);
    }
  }
}

// components holds indices into fComponent, which are also the ids written in the frame header. ss
// and se are the first and last zigzag positions coded in the scan.
void DCTWriter::WriteScanHeader(const int32_t* components, int32_t count,
                                uint8_t ss, uint8_t se) {
  fOut.PutMarker(kSOS);
  fOut.PutWord(uint16_t(6 + 2 * count));
  fOut.PutByte(uint8_t(count));
  for (int32_t i = 0; i < count; ++i) {
    // A scan of 0 to 63 or one starting at 1 uses acTable; one starting at 6, say, uses bandTable.
    const Component& comp = fComponent[components[i]];
    // The DC scan names AC table 0; a band scan its band's table.
    const uint8_t ac = se == 0 ? 0 : ss > 1 ? comp.bandTable : comp.acTable;
    fOut.PutByte(uint8_t(components[i]));
    fOut.PutByte(uint8_t(comp.dcTable << 4 | ac));
  }
  fOut.PutByte(ss);
  fOut.PutByte(se);
  fOut.PutByte(0);  // no successive approximation
}

}  // namespace MXJPEG
