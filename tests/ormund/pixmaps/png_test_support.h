// Helpers of the PNG tests: a small writer of PNG bytes (chunks with their
// check values, image data deflated by zlib), decoding bytes through a
// container, and naming the error a decode raised.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ormund/core/CBlock.h"
#include "ormund/core/CContainer.h"
#include "ormund/core/CException.h"
#include "ormund/core/CStream.h"
#include "ormund/pixmaps/png/CPNGDecoder.h"

namespace twtest {

using Bytes = std::vector<uint8_t>;

inline void PutBig32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// Rows of an 8-bit image, each after a filter-type byte of 0.
inline Bytes Unfiltered(const std::vector<Bytes>& rows) {
  Bytes out;
  for (const Bytes& row : rows) {
    out.push_back(0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

class PngWriter {
 public:
  PngWriter() { bytes_ = {137, 80, 78, 71, 13, 10, 26, 10}; }

  // A chunk with its check value, or a wrong one.
  PngWriter& Chunk(const char* type, const Bytes& data, bool damageCheck = false) {
    PutBig32(bytes_, uint32_t(data.size()));
    const size_t start = bytes_.size();
    bytes_.insert(bytes_.end(), type, type + 4);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    uint32_t crc = uint32_t(crc32(0, bytes_.data() + start, uInt(bytes_.size() - start)));
    if (damageCheck) crc ^= 0x5A5A5A5A;
    PutBig32(bytes_, crc);
    return *this;
  }

  PngWriter& Header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
                    uint8_t interlace = 0, uint8_t filterMethod = 0) {
    Bytes d;
    PutBig32(d, width);
    PutBig32(d, height);
    d.insert(d.end(), {depth, colorType, 0, filterMethod, interlace});
    return Chunk("IHDR", d);
  }

  // Deflates the rows (each with its filter-type byte) into one IDAT.
  PngWriter& ImageData(const Bytes& rows) { return Chunk("IDAT", Deflate(rows)); }

  PngWriter& End() { return Chunk("IEND", {}); }

  const Bytes& bytes() const { return bytes_; }

  static Bytes Deflate(const Bytes& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), 6);
    out.resize(size);
    return out;
  }

 private:
  Bytes bytes_;
};

// A read-only stream over bytes that cannot tell how many are left, like a
// pipe or a socket.
class LengthlessStream : public Ormund::CStream {
 public:
  explicit LengthlessStream(const Bytes& bytes) : bytes_(bytes) {}
  void Read(void* address, uint32_t count) override {
    if (count > bytes_.size() - position_) Ormund::ThrowEndOfDataError();
    std::memcpy(address, bytes_.data() + position_, count);
    position_ += count;
  }
  void Write(const void*, uint32_t) override { throw std::logic_error("read-only"); }
  void MoveReadPosition(int64_t delta) override {
    if (delta < 0 || uint64_t(delta) > bytes_.size() - position_) Ormund::ThrowEndOfDataError();
    position_ += size_t(delta);
  }
  void MoveWritePosition(int64_t) override { throw std::logic_error("read-only"); }

 private:
  const Bytes& bytes_;
  size_t position_ = 0;
};

// Decodes the bytes from their start through a block container, or through
// a stream that cannot tell its length.
inline std::unique_ptr<Ormund::CMemoryPixmap> DecodePng(const Bytes& bytes,
                                                        bool lengthless = false) {
  Ormund::CPNGDecoder decoder;
  if (lengthless) {
    LengthlessStream stream(bytes);
    return decoder.Decode(stream);
  }
  Ormund::CMemoryBlock block(bytes.data(), 0, uint32_t(bytes.size()));
  Ormund::CBlockContainer container(block);
  return decoder.DecodeFromStart(container);
}

// The key of a message text: what precedes its '='.
inline std::string KeyOf(const Ormund::CException& e) {
  std::string text(e.GetMessageText().GetUTF8View());
  return text.substr(0, text.find('='));
}

// "" when the decode succeeds; otherwise the key of the CError it raised,
// or "other" for any other exception.
inline std::string DecodeError(const Bytes& bytes, bool lengthless = false) {
  try {
    (void)DecodePng(bytes, lengthless);  // only the failure matters here
    return "";
  } catch (const Ormund::CError& e) {
    return KeyOf(e);
  } catch (...) {
    return "other";
  }
}

inline const std::string kInvalidSig = "$$$/Ormund/PNGDecoder/Error/InvalidSig";
inline const std::string kInvalidHeader = "$$$/Ormund/PNGDecoder/Error/InvalidHeader";
inline const std::string kInvalidDepth = "$$$/Ormund/PNGDecoder/Error/InvalidDepth";
inline const std::string kInvalidData = "$$$/Ormund/PNGDecoder/Error/InvalidData";
inline const std::string kEndOfData = "$$$/Ormund/Container/Error/EndOfData";

// Sample (x, y) of a plane of an 8-bit pixmap.
inline uint8_t Sample(const Ormund::CMemoryPixmap& pixmap, int32_t plane, int32_t x, int32_t y) {
  return pixmap.GetBaseAddress()[pixmap.GetPlaneStrideBytes() * plane +
                                 int64_t{y} * pixmap.GetRowBytes() + x];
}

}  // namespace twtest
