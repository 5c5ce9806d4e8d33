#include "ormund/pixmaps/png/CPNGDecoder.h"

#include <zlib.h>

#include <cstring>

#include "ormund/core/CContainer.h"
#include "ormund/core/CException.h"
#include "ormund/core/CStream.h"
#include "ormund/pixmaps/png/PNGFilters.h"

namespace Ormund {

namespace {

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr uint32_t kChunkGrowth = 4096;
// The least room made for image data.
constexpr uint32_t kCompressedGrowth = 64 * 1024;

[[noreturn]] void Fail(const char* text) { throw CError(text, false, true); }

// ---- Samples into planes ----

// What the conversions look samples up in.
struct Lookup {
  const uint8_t* red;
  const uint8_t* green;
  const uint8_t* blue;
  const uint8_t* alpha;
  uint16_t keyRed, keyGreen, keyBlue;
};

// One struct per layout of source pixel and planes; Put writes pixel x of
// the destination rows from the source pixel s.
struct Grey {
  static constexpr int kChannels = 1;
  static void Put(const uint8_t* s, uint8_t* const* p, size_t x, const Lookup&) { p[0][x] = s[0]; }
};
struct GreyKey {
  static constexpr int kChannels = 1;
  static void Put(const uint8_t* s, uint8_t* const* p, size_t x, const Lookup& t) {
    p[0][x] = s[0];
    // The key is compared as a number: a key above 255 never matches.
    p[1][x] = s[0] == t.keyRed ? 0 : 255;
  }
};
struct GreyAlpha {
  static constexpr int kChannels = 2;
  static void Put(const uint8_t* s, uint8_t* const* p, size_t x, const Lookup&) {
    p[0][x] = s[0];
    p[1][x] = s[1];
  }
};
struct Rgb {
  static constexpr int kChannels = 3;
  static void Put(const uint8_t* s, uint8_t* const* p, size_t x, const Lookup&) {
    p[0][x] = s[0];
    p[1][x] = s[1];
    p[2][x] = s[2];
  }
};
struct RgbKey {
  static constexpr int kChannels = 3;
  static void Put(const uint8_t* s, uint8_t* const* p, size_t x, const Lookup& t) {
    p[0][x] = s[0];
    p[1][x] = s[1];
    p[2][x] = s[2];
    p[3][x] = (s[0] == t.keyRed && s[1] == t.keyGreen && s[2] == t.keyBlue) ? 0 : 255;
  }
};
struct Palette {
  static constexpr int kChannels = 1;
  static void Put(const uint8_t* s, uint8_t* const* p, size_t x, const Lookup& t) {
    p[0][x] = t.red[s[0]];
    p[1][x] = t.green[s[0]];
    p[2][x] = t.blue[s[0]];
  }
};
struct PaletteAlpha {
  static constexpr int kChannels = 1;
  static void Put(const uint8_t* s, uint8_t* const* p, size_t x, const Lookup& t) {
    Palette::Put(s, p, x, t);
    p[3][x] = t.alpha[s[0]];
  }
};
struct Rgba {
  static constexpr int kChannels = 4;
  static void Put(const uint8_t* s, uint8_t* const* p, size_t x, const Lookup&) {
    p[0][x] = s[0];
    p[1][x] = s[1];
    p[2][x] = s[2];
    p[3][x] = s[3];
  }
};

// Writes the pixels of one source row to pixels x0, x0 + step, ... of the
// destination rows of the planes.
using RowConverter = void (*)(const uint8_t* source, uint8_t* const* rows, size_t x0, size_t step,
                              size_t width, const Lookup& lookup);

template <class Layout>
void ConvertRow(const uint8_t* s, uint8_t* const* rows, size_t x0, size_t step, size_t width,
                const Lookup& lookup) {
  // A local copy of the row pointers: stores through them cannot change
  // it, so the loop keeps them in registers.
  uint8_t* r[4] = {rows[0], rows[1], rows[2], rows[3]};
  if (step == 1) {
    for (size_t c = 0; c < width; ++c) Layout::Put(s + c * Layout::kChannels, r, x0 + c, lookup);
  } else {
    for (size_t c = 0; c < width; ++c)
      Layout::Put(s + c * Layout::kChannels, r, x0 + c * step, lookup);
  }
}

RowConverter ConverterFor(uint8_t colorType, bool keyed) {
  switch (colorType) {
    case 0:
      return keyed ? ConvertRow<GreyKey> : ConvertRow<Grey>;
    case 2:
      return keyed ? ConvertRow<RgbKey> : ConvertRow<Rgb>;
    case 3:
      return keyed ? ConvertRow<PaletteAlpha> : ConvertRow<Palette>;
    case 4:
      return ConvertRow<GreyAlpha>;
    case 6:
      return ConvertRow<Rgba>;
    default:
      return nullptr;
  }
}

// ---- Inflating ----

// Inflates a zlib stream a row at a time. The image needs every byte: a
// stream that ends or breaks before is refused rather than shown with
// made-up pixels; what follows the last row is never looked at.
class RowInflater {
 public:
  RowInflater(const uint8_t* data, uint32_t size) {
    stream_.next_in = const_cast<uint8_t*>(data);
    stream_.avail_in = size;
    const int status = inflateInit(&stream_);
    if (status == Z_MEM_ERROR) throw CSystemError(kErrorOutOfMemory);
    if (status != Z_OK) Fail(kPNGInvalidData);
  }
  RowInflater(const RowInflater&) = delete;
  RowInflater& operator=(const RowInflater&) = delete;
  ~RowInflater() { inflateEnd(&stream_); }

  void Fill(uint8_t* out, size_t size) {
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(size);
    while (stream_.avail_out != 0) {
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_OK) continue;
      if (status == Z_STREAM_END && stream_.avail_out == 0) return;
      if (status == Z_MEM_ERROR) throw CSystemError(kErrorOutOfMemory);
      // The stream's end short of the row, input used up, or damage.
      Fail(kPNGInvalidData);
    }
  }

 private:
  z_stream stream_{};
};

}  // namespace

CPNGDecoder::CPNGDecoder() = default;

CPNGDecoder::~CPNGDecoder() = default;

void CPNGDecoder::Reset() {
  CPNGFormat::Reset();
  compressedData_.ReleaseStorage();
  compressedSize_ = 0;
}

bool CPNGDecoder::CheckSignature(CStream& stream) {
  uint8_t bytes[8];
  stream.Read(bytes, sizeof bytes);
  return std::memcmp(bytes, kSignature, sizeof bytes) == 0;
}

void CPNGDecoder::ReadSignature(CStream& stream) {
  if (!CheckSignature(stream)) Fail(kPNGInvalidSig);
}

uint32_t CPNGDecoder::ReadChunk(CStream& stream, CMemoryContainer& chunk, uint32_t& type,
                                uint32_t& length) {
  length = stream.ReadUInt32();
  type = stream.ReadUInt32();
  // The length comes from the data: it is checked against the bytes the
  // stream still holds before the container grows to it.
  const uint64_t left = stream.GetReadableLength();
  if (left != CStream::kUnknownLength && length > left) ThrowEndOfDataError();
  stream.ReadIntoContainer(chunk, length);
  return stream.ReadUInt32();
}

void CPNGDecoder::ReadHeader(CStream& stream) {
  CMemoryContainer chunk(kChunkGrowth);
  uint32_t type = 0;
  uint32_t length = 0;
  (void)ReadChunk(stream, chunk, type, length);  // check values are not verified
  if (type != PNGChunkType("IHDR") || length < 13) Fail(kPNGInvalidHeader);

  const uint32_t width = chunk.ReadUInt32();
  const uint32_t height = chunk.ReadUInt32();
  bitDepth_ = chunk.ReadUInt8();
  colorType_ = chunk.ReadUInt8();
  compressionMethod_ = chunk.ReadUInt8();
  filterMethod_ = chunk.ReadUInt8();
  interlaceMethod_ = chunk.ReadUInt8();
  // Sizes that no picture has, and that would size the buffers beyond
  // reason, end here; the other fields are taken as they come.
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
      uint64_t{width} * height > kMaxPixels)
    Fail(kPNGInvalidHeader);
  width_ = static_cast<int32_t>(width);
  height_ = static_cast<int32_t>(height);

  const int32_t w = width_;
  const int32_t h = height_;
  passes_[0].width = w;
  passes_[0].height = h;
  if (interlaceMethod_ == 1) {
    const int32_t widths[7] = {
        (w + 7) / 8, (w + 3) / 8, (w + 3) / 4, (w + 1) / 4, (w + 1) / 2, w / 2, w};
    const int32_t heights[7] = {(h + 7) / 8, (h + 7) / 8, (h + 3) / 8, (h + 3) / 4,
                                (h + 1) / 4, (h + 1) / 2, h / 2};
    for (int32_t i = 0; i < 7; ++i) {
      passes_[i + 1].width = widths[i];
      passes_[i + 1].height = heights[i];
    }
  }
  channels_ = ChannelsOf(colorType_);
  for (CPNGPass& pass : passes_) {
    if (pass.width < 1 || pass.height < 1) {
      pass.width = pass.height = 0;
      pass.rowBytes = pass.byteCount = 0;
      continue;
    }
    pass.rowBytes = (int64_t{channels_} * pass.width * bitDepth_ + 7) / 8;
    if (filterMethod_ == 0) pass.rowBytes += 1;  // each row starts with its filter type
    pass.byteCount = pass.rowBytes * pass.height;
  }
  dataSize_ = 0;
  if (interlaceMethod_ == 1) {
    for (int32_t i = 1; i < kPassCount; ++i)
      dataSize_ += static_cast<uint64_t>(passes_[i].byteCount);
  } else {
    dataSize_ = static_cast<uint64_t>(passes_[0].byteCount);
  }
}

bool CPNGDecoder::ReadImageData(CMemoryContainer& chunk, uint32_t length) {
  if (length == 0) return true;
  const uint64_t needed = uint64_t{compressedSize_} + length;
  if (needed > UINT32_MAX) throw CSystemError(kErrorOutOfMemory);
  if (needed > compressedData_.GetSize()) {
    // Doubling: a picture of many chunks moves its data a few times only.
    uint64_t capacity = uint64_t{compressedData_.GetSize()} * 2;
    if (capacity < needed) capacity = needed;
    if (capacity < kCompressedGrowth) capacity = kCompressedGrowth;
    if (capacity > UINT32_MAX) capacity = UINT32_MAX;
    compressedData_.ResizeKeepingContents(static_cast<uint32_t>(capacity));
  }
  std::memcpy(compressedData_.Bytes() + compressedSize_, chunk.GetData(), length);
  compressedSize_ = static_cast<uint32_t>(needed);
  return true;
}

bool CPNGDecoder::ReadPalette(CMemoryContainer& chunk, uint32_t length) {
  const uint32_t entries = length / 3 < 256 ? length / 3 : 256;
  for (uint32_t i = 0; i < entries; ++i) {
    paletteRed_[i] = chunk.ReadUInt8();
    paletteGreen_[i] = chunk.ReadUInt8();
    paletteBlue_[i] = chunk.ReadUInt8();
  }
  return true;
}

bool CPNGDecoder::ReadChromaticities(CMemoryContainer&, uint32_t) { return true; }
bool CPNGDecoder::ReadGamma(CMemoryContainer&, uint32_t) { return true; }
bool CPNGDecoder::ReadIccProfile(CMemoryContainer&, uint32_t) { return true; }
bool CPNGDecoder::ReadSignificantBits(CMemoryContainer&, uint32_t) { return true; }
bool CPNGDecoder::ReadStandardRgb(CMemoryContainer&, uint32_t) { return true; }
bool CPNGDecoder::ReadBackground(CMemoryContainer&, uint32_t) { return true; }
bool CPNGDecoder::ReadHistogram(CMemoryContainer&, uint32_t) { return true; }
bool CPNGDecoder::ReadPhysicalSize(CMemoryContainer&, uint32_t) { return true; }
bool CPNGDecoder::ReadSuggestedPalette(CMemoryContainer&, uint32_t) { return true; }
bool CPNGDecoder::ReadTime(CMemoryContainer&, uint32_t) { return true; }
bool CPNGDecoder::ReadInternationalText(CMemoryContainer&, uint32_t) { return true; }
bool CPNGDecoder::ReadText(CMemoryContainer&, uint32_t) { return true; }
bool CPNGDecoder::ReadCompressedText(CMemoryContainer&, uint32_t) { return true; }
bool CPNGDecoder::ReadOtherChunk(CMemoryContainer&, uint32_t, uint32_t) { return true; }

bool CPNGDecoder::ReadTransparency(CMemoryContainer& chunk, uint32_t length) {
  switch (colorType_) {
    case 0:
      transparencyCount_ = 1;
      keyRed_ = keyGreen_ = keyBlue_ = chunk.ReadUInt16();
      break;
    case 2:
      transparencyCount_ = 1;
      keyRed_ = chunk.ReadUInt16();
      keyGreen_ = chunk.ReadUInt16();
      keyBlue_ = chunk.ReadUInt16();
      break;
    case 3:
      transparencyCount_ = length < 256 ? length : 256;
      chunk.Read(alphaTable_, transparencyCount_);
      break;
    default:
      break;
  }
  return true;
}

bool CPNGDecoder::DispatchChunk(CMemoryContainer& chunk, uint32_t type, uint32_t length) {
  switch (type) {
    case PNGChunkType("IDAT"):
      return ReadImageData(chunk, length);
    case PNGChunkType("PLTE"):
      return ReadPalette(chunk, length);
    case PNGChunkType("cHRM"):
      return ReadChromaticities(chunk, length);
    case PNGChunkType("gAMA"):
      return ReadGamma(chunk, length);
    case PNGChunkType("iCCP"):
      return ReadIccProfile(chunk, length);
    case PNGChunkType("sBIT"):
      return ReadSignificantBits(chunk, length);
    case PNGChunkType("sRGB"):
      return ReadStandardRgb(chunk, length);
    case PNGChunkType("bKGD"):
      return ReadBackground(chunk, length);
    case PNGChunkType("hIST"):
      return ReadHistogram(chunk, length);
    case PNGChunkType("tRNS"):
      return ReadTransparency(chunk, length);
    case PNGChunkType("pHYs"):
      return ReadPhysicalSize(chunk, length);
    case PNGChunkType("sPLT"):
      return ReadSuggestedPalette(chunk, length);
    case PNGChunkType("tIME"):
      return ReadTime(chunk, length);
    case PNGChunkType("iTXt"):
      return ReadInternationalText(chunk, length);
    case PNGChunkType("tEXt"):
      return ReadText(chunk, length);
    case PNGChunkType("zTXt"):
      return ReadCompressedText(chunk, length);
    default:
      return ReadOtherChunk(chunk, type, length);
  }
}

void CPNGDecoder::ReadChunks(CStream& stream) {
  CMemoryContainer chunk(kChunkGrowth);
  for (;;) {
    uint32_t type = 0;
    uint32_t length = 0;
    (void)ReadChunk(stream, chunk, type, length);  // check values are not verified
    if (type == PNGChunkType("IEND")) break;
    if (!DispatchChunk(chunk, type, length)) break;
  }
}

void CPNGDecoder::CheckInflatedSize() const {
  // Checked before anything is sized or inflated: a header cannot ask for
  // more than the compressed bytes can give, nor for more than a block holds.
  if (dataSize_ > uint64_t{compressedSize_} * kMaxInflateRatio) Fail(kPNGInvalidData);
  if (dataSize_ > UINT32_MAX) throw CSystemError(kErrorOutOfMemory);
}

int32_t CPNGDecoder::PlaneCount() const {
  const bool keyed = transparencyCount_ != 0;
  switch (colorType_) {
    case 0:
      return keyed ? 2 : 1;
    case 2:
    case 3:
      return keyed ? 4 : 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 0;
  }
}

void CPNGDecoder::DecodeRows(CMemoryPixmap* pixmap) const {
  // Each row is inflated into one of two row buffers, unfiltered against
  // the other and, when there is a pixmap, converted at once, while it is
  // still in the cache: no buffer the size of the image.
  RowInflater inflater(compressedData_.Bytes(), compressedSize_);
  RowConverter convert = nullptr;
  uint8_t* planes[4] = {};
  int32_t planeCount = 0;
  int64_t pixmapRowBytes = 0;
  CPixelBuffer buffer;
  if (pixmap && bitDepth_ == 8 && (convert = ConverterFor(colorType_, transparencyCount_ != 0))) {
    pixmap->GetPlane(buffer);
    planeCount = buffer.GetPlaneCount() < 4 ? buffer.GetPlaneCount() : 4;
    for (int32_t p = 0; p < planeCount; ++p) planes[p] = buffer.PlaneAddress(p);
    pixmapRowBytes = pixmap->GetRowBytes();
  }
  const Lookup lookup{paletteRed_, paletteGreen_, paletteBlue_, alphaTable_,
                      keyRed_,     keyGreen_,     keyBlue_};

  // Rows carry a filter-type byte only under filter method 0; under any
  // other (no valid picture has one) the data is taken as stored.
  const bool filtered = filterMethod_ == 0;
  const int64_t bits = int64_t{channels_} * bitDepth_;
  const size_t bpp = bits < 8 ? 1 : static_cast<size_t>((bits + 7) / 8);
  const int32_t first = interlaceMethod_ == 1 ? 1 : 0;
  const int32_t last = interlaceMethod_ == 1 ? kPassCount - 1 : 0;
  uint32_t widest = 0;  // each row fits the image data, checked below 2^32
  for (int32_t i = first; i <= last; ++i)
    if (passes_[i].rowBytes > widest) widest = static_cast<uint32_t>(passes_[i].rowBytes);
  CMemoryBlock buffers[2];
  buffers[0].SetSize(widest);
  buffers[1].SetSize(widest);
  for (int32_t i = first; i <= last; ++i) {
    const CPNGPass& pass = passes_[i];
    if (pass.byteCount == 0) continue;
    const size_t rowBytes = static_cast<size_t>(pass.rowBytes);
    const size_t count = rowBytes - (filtered ? 1 : 0);
    const uint8_t* above = nullptr;  // each pass starts below a row of zeros
    uint8_t* rows[4] = {};
    for (int32_t r = 0; r < pass.height; ++r) {
      uint8_t* row = buffers[r & 1].Bytes();
      inflater.Fill(row, rowBytes);
      uint8_t* samples = filtered ? row + 1 : row;
      if (filtered) png::UnfilterRow(row[0], samples, above, count, bpp);
      above = samples;
      if (!convert) continue;
      const int64_t y = pass.yStart + int64_t{r} * pass.yStep;
      for (int32_t p = 0; p < planeCount; ++p) rows[p] = planes[p] + y * pixmapRowBytes;
      convert(samples, rows, static_cast<size_t>(pass.xStart), static_cast<size_t>(pass.xStep),
              static_cast<size_t>(pass.width), lookup);
    }
  }
}

std::unique_ptr<CMemoryPixmap> CPNGDecoder::Decode(CStream& stream) {
  try {
    Reset();
    // PNG values are big-endian; the stream swaps them on this machine.
    stream.SetSwapBytes(true);
    ReadSignature(stream);
    ReadHeader(stream);
    ReadChunks(stream);

    CheckInflatedSize();
    std::unique_ptr<CMemoryPixmap> pixmap;
    const int32_t planes = PlaneCount();
    if (bitDepth_ == 8 && planes > 0)
      pixmap = std::make_unique<CMemoryPixmap>(8, width_, height_, planes, 4, 0);
    DecodeRows(pixmap.get());
    // Judged once the data is inflated and unfiltered.
    if (bitDepth_ != 8) Fail(kPNGInvalidDepth);
    Reset();
    return pixmap;
  } catch (...) {
    Reset();
    throw;
  }
}

std::unique_ptr<CMemoryPixmap> CPNGDecoder::DecodeFromStart(CContainer& container) {
  container.SetReadPosition(0);
  return Decode(container);
}

}  // namespace Ormund
