// tw-unity: alone: its marker constants share names with the encoder's
#include "mxjpeg/decoder/dct_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mxjpeg/decoder/color_convert.h"
#include "mxjpeg/zigzag.h"

namespace MXJPEG {

namespace {

// Bytes of a segment body, never read past its end.
struct Cursor {
  // Both fields move together and the readers below do no checking of their own, so a caller asks
  // Has() first. With left at 0, Byte() would wrap the count to about four billion and every later
  // Has() would pass.
  const uint8_t* p;
  uint32_t left;
  bool Has(uint32_t n) const { return left >= n; }
  uint8_t Byte() {
    --left;
    return *p++;
  }
  uint16_t Word() {
    // Multi-byte fields are big-endian: the bytes 0x01 0x40 give 320.
    const uint16_t v = uint16_t((p[0] << 8) | p[1]);
    p += 2;
    left -= 2;
    return v;
  }
};

constexpr uint8_t kSOF0 = 0xC0, kSOF1 = 0xC1, kSOF2 = 0xC2, kDHT = 0xC4;
constexpr uint8_t kSOI = 0xD8, kEOI = 0xD9, kSOS = 0xDA, kDQT = 0xDB;
constexpr uint8_t kDRI = 0xDD, kAPP0 = 0xE0, kAPP14 = 0xEE, kAPP15 = 0xEF;

// 0xC4, 0xC8 and 0xCC sit between these ranges on purpose. 0xC4 carries Huffman tables, and
// HandleMarker skips the other two by their length like any segment it has no use for.
bool IsUnsupportedFrame(uint8_t m) {
  return m == 0xC3 || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) ||
         (m >= 0xCD && m <= 0xCF);
}

}  // namespace

// Frees the old memory first, so a failed call leaves the area empty rather than holding its
// former contents. The count is in 16-bit values, not bytes.
bool DCTDecoder::Area::Make(uint64_t count) {
  Free();
  const uint64_t bytes = count * 2 + 64;
  // Whole-image buffers are capped at what a 32-bit byte count can hold.
  if (bytes > 0xFFFFFFFFull) return false;
  // Zeroed memory matters: a block that no scan writes is then read back as all zeros.
  raw = std::calloc(size_t(bytes), 1);
  if (!raw) return false;
  const auto at = reinterpret_cast<uintptr_t>(raw);
  // Rounds up to the next multiple of 64, which uses at most 63 of the 64 spare bytes: a raw
  // address of 0x1010 gives 0x1040. The raw pointer is kept as well because free() accepts nothing
  // else.
  data = reinterpret_cast<int16_t*>((at + 63) & ~uintptr_t(63));
  return true;
}

void DCTDecoder::Area::Free() {
  std::free(raw);
  raw = nullptr;
  data = nullptr;
}

DCTDecoder::DCTDecoder(const MXJPEGReader& reader,
                       const MXJPEGDecodeOptions& options, bool strict,
                       MXJPEGWarningHandler* handler)
    : fReader(reader),
      fIn(fReader),
      fOptions(options),
      fStrict(strict),
      fWarningHandler(handler),
      fHandler(&DefaultDecodeContentHandler::Shared()) {
  // A failed allocation is only noted here. ReadMarkers turns it into MXJPEGErrorNoMemory on the
  // first read.
  fInputValid = fIn.Allocate(kInputBufferSize);
  ForgetTables();
}

DCTDecoder::DCTDecoder(const uint8_t* data, uint32_t length,
                       const MXJPEGDecodeOptions& options, bool strict,
                       MXJPEGWarningHandler* handler)
    : fReader(),
      fIn(fReader),
      fOptions(options),
      fStrict(strict),
      fWarningHandler(handler),
      fHandler(&DefaultDecodeContentHandler::Shared()) {
  fIn.UseMemory(data, length, kInputBufferSize);
  fInputValid = true;
  ForgetTables();
}

void DCTDecoder::ForgetTables() {
  // A Huffman table is cleared only when a scan names it undefined: most
  // streams define every table they use, and eight clears cost more than a
  // small image's tables take to build.
  for (int i = 0; i < 4; ++i) {
    fQuant[i].defined = false;
    fDC[i].defined = false;
    fAC[i].defined = false;
  }
}

DCTDecoder::~DCTDecoder() { FreeWholeImageBuffers(); }

// A null handler restores the shared default, so fHandler can be called without a null check.
void DCTDecoder::SetContentHandler(DecodeContentHandler* handler) {
  fHandler = handler ? handler : &DefaultDecodeContentHandler::Shared();
  fNotifyBlocks = fHandler != &DefaultDecodeContentHandler::Shared();
}

// True means decoding may go on. Strict mode never asks the handler. Callers in the marker code
// ignore the result and stop by their own break, so without strict mode a cut-off segment ends the
// read with no error status.
bool DCTDecoder::ReportWarning(int32_t code) {
  if (fStrict) {
    Record(code);
    return false;
  }
  if (!fWarningHandler || !fWarningHandler->warning) return true;
  if (fWarningHandler->warning(fWarningHandler->userData, code)) return true;
  Record(code);
  return false;
}

// Runs the marker loop until the first SOS, whose marker is consumed but whose length and body
// stay unread for the next read. Once an SOS has been reached, a further call returns 0 and leaves
// *out untouched.
int32_t DCTDecoder::ReadHeader(MXJPEGMetaDataHandler* metaHandler,
                               MXJPEGHeader* out) {
  fMetaHandler = metaHandler;
  if (fState & kHeaderOnly) return 0;
  const int32_t status = ReadMarkers(kHeaderOnly);
  // A scale other than 1 in either direction selects the reduced output of one pixel per block.
  // Its size counts whole MCUs, padding included.
  fEighth = fOptions.horizontalScale != 1 || fOptions.verticalScale != 1;
  out->width = fEighth ? uint16_t(fBlocksAcross) : fWidth;
  out->height = fEighth ? uint16_t(fBlocksDown) : fHeight;
  out->components = uint8_t(fComponentCount);
  out->colorSpace = fColorSpace;
  return status;
}

// Relies on ReadHeader having run, since that is where fEighth is settled.
int32_t DCTDecoder::ReadTiledContent(int32_t outputSpace,
                                     const MXJPEGTiledContentWriter& writer) {
  fWriter = writer;
  fRequestedSpace = outputSpace;
  return ReadMarkers(fEighth ? kEighth : kFull);
}

int32_t DCTDecoder::ReadCoefficients() {
  fWriter = MXJPEGTiledContentWriter{};
  // kFull or kEighth must go with the flag, as HandleMarker stops at the first SOS when neither is
  // set.
  return ReadMarkers(kCoefficientsOnly | (fEighth ? kEighth : kFull));
}

bool DCTDecoder::NextMarker(uint8_t* marker) {
  for (;;) {
    if (!fIn.Ensure(2)) return false;
    const uint8_t* p = fIn.Position();
    // Any number of 0xFF bytes may precede a marker code, so only one byte is dropped at a time:
    // FF FF DA loses its first FF and then matches as FF DA. Dropping two would lose the marker.
    if (p[0] != 0xFF || p[1] == 0xFF) {
      fIn.Advance(1);
      continue;
    }
    *marker = p[1];
    fIn.Advance(2);
    return true;
  }
}

// The length counts its own two bytes, so a segment body holds length - 2 bytes and the least
// valid value is 2.
bool DCTDecoder::ReadLength(uint16_t* length, uint16_t minimum) {
  if (!fIn.Ensure(2)) {
    ReportWarning(MXJPEGWarningPrematureEnd);
    return false;
  }
  const uint8_t* p = fIn.Position();
  *length = uint16_t((p[0] << 8) | p[1]);
  fIn.Advance(2);
  // A length below its own field would run the parse backwards.
  if (*length < minimum) {
    ReportWarning(MXJPEGWarningPrematureEnd);
    return false;
  }
  return true;
}

int32_t DCTDecoder::ReadMarkers(uint32_t flags) {
  if (!fInputValid) return MXJPEGErrorNoMemory;
  if (fStatus) return fStatus;
  fFlags = flags;
  bool stop = false;
  // The header read already consumed this SOS marker, so it is handled again by hand with the
  // input standing at the scan's length field. The exact comparison matters: after a decoded scan
  // fState also holds kFull, and nothing is replayed.
  if (fState == kHeaderOnly && (flags & (kFull | kEighth))) {
    HandleMarker(kSOS, flags, &stop);
  } else if (fState == 0) {
    uint8_t marker = 0;
    bool found = false;
    // Bytes and markers ahead of SOI are passed over. Without an SOI nothing is parsed, and the
    // zero size then gives MXJPEGErrorNoFrame.
    while (NextMarker(&marker)) {
      if (marker == kSOI) {
        found = true;
        break;
      }
    }
    if (found)
      HandleMarker(kSOI, flags, &stop);
    else
      stop = true;
  }
  while (!stop && !fStatus) {
    uint8_t marker = 0;
    // Running out of input sets no status, so a stream without EOI still yields what was decoded.
    if (!NextMarker(&marker)) break;
    HandleMarker(marker, flags, &stop);
  }
  int32_t result = fStatus;
  // Buffered scans are written only now, because each later scan may add to the same blocks. A
  // stream that stops early without an error is output from the scans that did arrive.
  if (fUsedBuffers && !fStatus && fBuffers[0].data && !fSinglePass) {
    OutputBuffered(flags);
    result = fStatus;
  }
  if (fUsedBuffers) FreeWholeImageBuffers();
  fUsedBuffers = false;
  // A zero dimension replaces any status recorded earlier, so this result takes precedence over
  // the error that stopped the parse.
  if (fWidth == 0 || fHeight == 0) {
    fStatus = MXJPEGErrorNoFrame;
    return fStatus;
  }
  return result;
}

void DCTDecoder::HandleMarker(uint8_t marker, uint32_t flags, bool* stop) {
  uint16_t length = 0;
  // Reads a whole segment body into the input buffer; false ends the loop
  // with the status it has.
  auto body = [&](const uint8_t** p) {
    // The pointer handed out is the current input position, so callers parse the body first and
    // advance past it afterwards.
    const uint32_t n = uint32_t(length) - 2;
    if (!fIn.Ensure(int32_t(n))) return false;
    *p = fIn.Position();
    return true;
  };
  const uint8_t* p = nullptr;
  // Returning from a case keeps the marker loop running; breaking out of the switch reaches the
  // assignment at the bottom and ends it.
  switch (marker) {
    // Stuffed zeros and restart markers have no length field. Passing them on to the default case
    // would take the bytes after them for one.
    case 0x00:
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
    case 0xD4:
    case 0xD5:
    case 0xD6:
    case 0xD7:
      return;
    case kSOF0:
    case kSOF1:
    case kSOF2:
      if (!ReadLength(&length, 2) || !body(&p)) break;
      // Only the first frame picks the mode. ParseFrame refuses a second one, which must not
      // change how the first is decoded.
      if (marker == kSOF2 && !fFrameSeen) fProgressive = true;
      ParseFrame(p, length - 2u);
      fIn.Advance(length - 2);
      if (!fStatus) {
        // Gives the content handler a chance to refuse a frame that parsed correctly.
        const int32_t status = fHandler->Status();
        if (status) fStatus = status;
      }
      return;
    case kDHT:
      if (!ReadLength(&length, 2) || !body(&p)) break;
      ParseHuffmanTables(p, length - 2u);
      fIn.Advance(length - 2);
      return;
    case kSOI:
      fHandler->StartOfImage();
      return;
    case kEOI:
      fHandler->EndOfImage();
      break;
    case kSOS:
      // Set before the flags are tested, so that a header read stopping here leaves the state
      // ReadMarkers looks for to resume at this scan.
      fState |= kHeaderOnly;
      if (!(flags & (kFull | kEighth))) break;
      fOutputSpace = SettleOutputSpace(fRequestedSpace, fComponentCount);
      fPlaneCount = OutputPlaneCount(fOutputSpace);
      // The check needs a component count, so it is passed over when no frame came first.
      // ParseScan then fails, as no selector can match a component.
      if (fFrameSeen && !(flags & kCoefficientsOnly) &&
          !OutputSpaceSupported(fComponentCount, fOutputSpace)) {
        // Nothing can be written; a silent success would hide that.
        Record(MXJPEGErrorBadArgument);
        break;
      }
      if (!ReadLength(&length, 2) || !body(&p)) break;
      ParseScan(p, length - 2u);
      fIn.Advance(length - 2);
      if (fStatus) break;
      // Decodes the scan's entropy-coded data. Any status it records ends the loop in ReadMarkers.
      StartScan(flags);
      return;
    case kDQT:
      if (!ReadLength(&length, 2) || !body(&p)) break;
      ParseQuantizationTables(p, length - 2u);
      fIn.Advance(length - 2);
      return;
    case kDRI:
      // The minimum of 4 covers the length field and the two-byte interval. Extra bytes in the
      // segment are skipped below.
      if (!ReadLength(&length, 4) || !fIn.Ensure(2)) break;
      p = fIn.Position();
      fRestartInterval = uint16_t((p[0] << 8) | p[1]);
      fIn.Advance(2);
      fHandler->RestartInterval(fRestartInterval);
      if (!fIn.Skip(length - 4u)) {
        ReportWarning(MXJPEGWarningPrematureEnd);
        break;
      }
      return;
    default:
      if (IsUnsupportedFrame(marker)) {
        // The read stops here without recording a status. If no supported frame came before, the
        // size is still zero and ReadMarkers reports MXJPEGErrorNoFrame.
        if (ReadLength(&length, 2)) (void)fIn.Skip(length - 2u);
        break;
      }
      if (marker >= kAPP0 && marker <= kAPP15) {
        if (!ReadLength(&length, 2)) break;
        HandleApp(marker, length);
        // fAppCut is tested as well because a tolerated warning leaves fStatus at 0 although the
        // input has ended.
        if (fStatus || fAppCut) break;
        return;
      }
      if (!ReadLength(&length, 2)) break;
      if (!fIn.Skip(length - 2u)) {
        ReportWarning(MXJPEGWarningPrematureEnd);
        break;
      }
      return;
  }
  *stop = true;
}

void DCTDecoder::HandleApp(uint8_t marker, uint16_t length) {
  const int32_t index = marker & 0x0F;
  const uint32_t n = length - 2u;
  // Stays null when there is no handler or it supplies no buffer. The segment is then skipped,
  // apart from the start of an APP14.
  void* buffer = nullptr;
  if (fMetaHandler && fMetaHandler->getBuffer)
    fMetaHandler->getBuffer(fMetaHandler->userData, index, int32_t(n), &buffer);
  const bool app14 = marker == kAPP14;
  // Each APP14 starts afresh, so the last one decides and a short or unrecognised one clears the
  // flag.
  if (app14) fTransform0 = false;
  bool whole = true;
  if (buffer) {
    const bool complete = fIn.Read(buffer, n);
    if (fMetaHandler->putData)
      fMetaHandler->putData(fMetaHandler->userData, index, int32_t(n), buffer,
                            complete);
    whole = complete;
    // Twelve bytes are the least that reach b[11], the last byte the test looks at.
    if (app14 && complete && n >= 12) {
      const auto* b = static_cast<const uint8_t*>(buffer);
      fTransform0 = std::memcmp(b, "Nelvo", 5) == 0 && b[11] == 0;
    }
  } else if (app14 && n >= 12) {
    uint8_t b[12];
    whole = fIn.Read(b, 12) && fIn.Skip(n - 12);
    if (whole) fTransform0 = std::memcmp(b, "Nelvo", 5) == 0 && b[11] == 0;
  } else {
    whole = fIn.Skip(n);
  }
  if (!whole) {
    ReportWarning(MXJPEGWarningPrematureEnd);
    fAppCut = true;
  }
}

// Everything is checked in local variables and stored only once the whole header is accepted, so a
// refused frame changes no more than the width and height.
void DCTDecoder::ParseFrame(const uint8_t* p, uint32_t n) {
  Cursor c{p, n};
  // A second frame would re-size buffers that already exist.
  if (fFrameSeen) return Record(MXJPEGErrorFrameComponent);
  if (!c.Has(6)) return Record(MXJPEGErrorFrameComponent);
  const uint8_t precision = c.Byte();
  const uint16_t height = c.Word();
  const uint16_t width = c.Word();
  const int32_t count = c.Byte();
  // The size stands even when the rest is refused, so that the refusal, not
  // "no frame", is the result.
  fWidth = width;
  fHeight = height;
  // Only 8-bit samples decode to the right values.
  if (precision != 8) return Record(MXJPEGErrorFrameComponent);
  if (count == 0 || count > 4) return Record(MXJPEGErrorComponentCount);
  if (!c.Has(uint32_t(count) * 3)) return Record(MXJPEGErrorFrameComponent);
  Component comps[4];
  int32_t maxH = 1, maxV = 1;
  for (int32_t i = 0; i < count; ++i) {
    comps[i].id = c.Byte();
    const uint8_t hv = c.Byte();
    // The high four bits are the horizontal factor and the low four the vertical one: 0x21 gives h
    // = 2, v = 1.
    comps[i].h = hv >> 4;
    comps[i].v = hv & 0x0F;
    comps[i].tq = c.Byte();
    if (comps[i].h == 0 || comps[i].h > 4 || comps[i].v == 0 ||
        comps[i].v > 4 || comps[i].tq > 3)
      return Record(MXJPEGErrorFrameComponent);
    // With a single component an MCU is one block whatever the factors say. They are still
    // range-checked above before being replaced.
    if (count == 1) comps[i].h = comps[i].v = 1;
    maxH = std::max<int32_t>(maxH, comps[i].h);
    maxV = std::max<int32_t>(maxV, comps[i].v);
  }
  // Sampling factors that do not divide the largest ones break the integer
  // geometry of strips and buffers.
  for (int32_t i = 0; i < count; ++i)
    if (maxH % comps[i].h || maxV % comps[i].v)
      return Record(MXJPEGErrorFrameComponent);
  fFrameSeen = true;
  fComponentCount = count;
  for (int32_t i = 0; i < count; ++i) fComponents[i] = comps[i];
  fMaxH = maxH;
  fMaxV = maxV;
  // Rounds up to whole MCUs: a width of 100 with a largest factor of 2 gives 115 / 16 = 7 MCUs,
  // hence 14 blocks across.
  fMCUsAcross = (int32_t(width) + 8 * maxH - 1) / (8 * maxH);
  fMCUsDown = (int32_t(height) + 8 * maxV - 1) / (8 * maxV);
  fBlocksAcross = maxH * fMCUsAcross;
  fBlocksDown = maxV * fMCUsDown;
  // Indexed by the component count, which is 1 to 4 by this point.
  static constexpr int32_t kSpaces[5] = {0, 2, 0, 1, 4};
  fColorSpace = kSpaces[count];
  FrameComponentRecord records[4];
  for (int32_t i = 0; i < count; ++i)
    records[i] = {comps[i].id, comps[i].h, comps[i].v, comps[i].tq};
  fHandler->FrameHeader(width, height, records, uint8_t(count));
}

void DCTDecoder::ParseScan(const uint8_t* p, uint32_t n) {
  Cursor c{p, n};
  if (!c.Has(1)) return Record(MXJPEGErrorScanHeader);
  const int32_t count = c.Byte();
  // Each component takes two bytes and three more close the header, so a scan of three needs nine
  // bytes after the count.
  if (count == 0 || count > 4 || !c.Has(uint32_t(count) * 2 + 3))
    return Record(MXJPEGErrorScanHeader);
  ScanParameters params = {};
  params.count = uint8_t(count);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t selector = c.Byte();
    const uint8_t tables = c.Byte();
    int32_t index = -1;
    for (int32_t k = 0; k < fComponentCount; ++k)
      if (fComponents[k].id == selector) index = k;
    const int td = tables >> 4, ta = tables & 0x0F;
    if (index < 0 || td > 3 || ta > 3) return Record(MXJPEGErrorScanHeader);
    // A component named twice in one scan would have its blocks decoded twice per MCU.
    for (int32_t k = 0; k < i; ++k)
      if (fScan[k].index == index) return Record(MXJPEGErrorScanHeader);
    ScanComponent& sc = fScan[i];
    sc.index = uint8_t(index);
    // A scan of one component is not interleaved: each MCU is a single block, even if the frame
    // gives that component factors of 2.
    sc.h = count == 1 ? 1 : fComponents[index].h;
    sc.v = count == 1 ? 1 : fComponents[index].v;
    sc.predictor = 0;
    sc.dc = &fDC[td];
    sc.ac = &fAC[ta];
    // An undefined table does not refuse the scan, since a progressive DC scan names an AC table
    // it never uses. Clearing it makes every lookup miss instead of reading unset memory.
    if (!sc.dc->defined) fDC[td].Clear();
    if (!sc.ac->defined) fAC[ta].Clear();
    params.component[i] = uint8_t(index);
    params.dcTable[i] = uint8_t(td);
    params.acTable[i] = uint8_t(ta);
  }
  fScanCount = count;
  fSs = c.Byte();
  fSe = c.Byte();
  const uint8_t a = c.Byte();
  fAh = a >> 4;
  fAl = a & 0x0F;
  params.ss = fSs;
  params.se = fSe;
  params.ah = fAh;
  params.al = fAl;
  fHandler->ScanHeader(params);
  if (fProgressive) {
    // Spectral bounds and shifts past these would index outside a block or
    // shift past 16 bits.
    const bool dc = fSs == 0;
    // A DC scan covers coefficient 0 alone and may hold several components. An AC scan, such as 1
    // to 5, must hold exactly one.
    if (fSs > 63 || fSe > 63 || fSe < fSs || (dc && fSe != 0) ||
        (!dc && count != 1) || fAh > 13 || fAl > 13)
      return Record(MXJPEGErrorScanHeader);
  }
  // A table no DQT defined holds no factors: refuse before any sample is
  // made rather than dequantise with whatever the memory held.
  for (int32_t i = 0; i < count; ++i)
    if (!fQuant[fComponents[fScan[i].index].tq].defined)
      return Record(MXJPEGErrorScanData);
}

void DCTDecoder::ParseHuffmanTables(const uint8_t* p, uint32_t n) {
  Cursor c{p, n};
  // One segment may hold several tables back to back, so the loop runs until the body is used up.
  // The same goes for quantization tables.
  while (c.left > 0) {
    const uint8_t tc = c.Byte();
    // The high four bits choose DC (0) or AC (1) and the low four the slot: 0x11 is AC table 1.
    const int cls = tc >> 4, id = tc & 0x0F;
    if (cls > 1 || id > 3) return Record(MXJPEGErrorHuffmanTable);
    if (!c.Has(16)) return Record(MXJPEGErrorHuffmanTable);
    uint8_t counts[16];
    uint32_t total = 0;
    for (int i = 0; i < 16; ++i) total += counts[i] = c.Byte();
    // Sixteen counts of up to 255 can add up to 4080, so the total is bounded before the symbols
    // are touched.
    if (total > 256 || !c.Has(total)) return Record(MXJPEGErrorHuffmanTable);
    DecoderHuffmanTable& table = cls ? fAC[id] : fDC[id];
    // Build copies the symbols straight out of the input buffer, so nothing points there
    // afterwards. On failure it leaves the slot cleared and undefined.
    const bool built = table.Build(cls == 1, counts, c.p);
    c.p += total;
    c.left -= total;
    if (!built) return Record(MXJPEGErrorHuffmanTable);
    if (cls)
      fHandler->ACHuffmanTable(&table, 4);
    else
      fHandler->DCHuffmanTable(&table, 4);
  }
}

void DCTDecoder::ParseQuantizationTables(const uint8_t* p, uint32_t n) {
  Cursor c{p, n};
  while (c.left > 0) {
    const uint8_t pt = c.Byte();
    const int precision = pt >> 4, id = pt & 0x0F;
    if (id > 3) return Record(MXJPEGErrorDQTTableId);
    if (precision > 1) return Record(MXJPEGErrorDQTPrecision);
    // A table is 64 entries of one byte, or of two when the precision is 1.
    if (!c.Has(precision ? 128 : 64)) return Record(MXJPEGErrorDQTLength);
    uint16_t values[64];
    // The entries arrive in zigzag order and kZigZag gives each one its place in the block.
    for (int k = 0; k < 64; ++k)
      values[kZigZag[k]] = precision ? c.Word() : c.Byte();
    fQuant[id].Set(values);
    fHandler->QuantizationTable(uint8_t(precision), values, uint8_t(id));
  }
}

// All or nothing: if one component's buffer fails, those already made are released.
bool DCTDecoder::MakeWholeImageBuffers() {
  for (int32_t i = 0; i < fComponentCount; ++i) {
    // Worked in 64 bits so that a huge frame reaches the size check in Make instead of
    // overflowing. With 7 by 4 MCUs and factors of 2 by 2, the count is 4 * (64 * 28 + 16) + 32 =
    // 7264.
    const uint64_t hv = uint64_t(fComponents[i].h) * fComponents[i].v;
    const uint64_t count =
        hv * (64 * uint64_t(fMCUsAcross) * uint64_t(fMCUsDown) + 16) + 32;
    if (!fBuffers[i].Make(count)) {
      FreeWholeImageBuffers();
      return false;
    }
  }
  return true;
}

void DCTDecoder::FreeWholeImageBuffers() {
  for (Area& a : fBuffers) a.Free();
}

void DCTDecoder::StartScan(uint32_t flags) {
  // A sequential scan holding every component completes each MCU as it is read, so it can be
  // output directly. Otherwise the blocks must wait for other scans.
  fSinglePass = !fProgressive && fScanCount == fComponentCount;
  fScanFinished = false;
  // The end-of-band run, restart countdown and DC predictors belong to one scan, and values left
  // from the last one would corrupt this one.
  fEOBRun = 0;
  fRestartsLeft = fRestartInterval;
  for (ScanComponent& sc : fScan) sc.predictor = 0;
  if (fSinglePass) {
    ResetBits();
    StreamScan(flags);
  } else {
    // Made by the first scan that needs them and kept for the following ones, which add to the
    // same coefficients. ReadMarkers frees them at the end of the read.
    if (!fUsedBuffers) {
      if (!MakeWholeImageBuffers()) {
        Record(MXJPEGErrorNoMemory);
        return;
      }
      fUsedBuffers = true;
    }
    ResetBits();
    if (fProgressive)
      DecodeProgressiveScan();
    else
      DecodeSequentialIntoBuffers(flags);
  }
  // Marks that a scan was consumed, so a later ReadMarkers does not handle the SOS again.
  fState |= kFull;
}

}  // namespace MXJPEG
