// The PNG decoder, from a container that knows its length and from a stream
// that cannot tell it (as a pipe would be read): both must fail cleanly on
// the same damage, and agree when both decode.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "ormund/core/CBlock.h"
#include "ormund/core/CContainer.h"
#include "ormund/core/CException.h"
#include "ormund/core/CStream.h"
#include "ormund/pixmaps/png/CPNGDecoder.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"

namespace {

class LengthlessStream : public Ormund::CStream {
 public:
  LengthlessStream(const uint8_t* data, size_t size)
      : data_(data), size_(size) {}
  void Read(void* address, uint32_t count) override {
    if (count > size_ - position_) Ormund::ThrowEndOfDataError();
    std::memcpy(address, data_ + position_, count);
    position_ += count;
  }
  void Write(const void*, uint32_t) override { Ormund::ThrowEndOfDataError(); }
  void MoveReadPosition(int64_t delta) override {
    if (delta < 0 || uint64_t(delta) > size_ - position_)
      Ormund::ThrowEndOfDataError();
    position_ += size_t(delta);
  }
  void MoveWritePosition(int64_t) override { Ormund::ThrowEndOfDataError(); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// True when the header's size is small enough to decode quickly; larger
// images are left alone so each run stays fast (the decoder's own limit is
// far above this).
bool SmallEnough(const uint8_t* data, size_t size) {
  if (size < 24) return true;
  auto big32 = [&](size_t at) {
    return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
           uint32_t(data[at + 2]) << 8 | data[at + 3];
  };
  return uint64_t(big32(16)) * big32(20) <= (uint64_t(1) << 22);
}

std::unique_ptr<Ormund::CMemoryPixmap> Decode(Ormund::CStream& stream,
                                              bool& failed) {
  failed = false;
  try {
    Ormund::CPNGDecoder decoder;
    return decoder.Decode(stream);
  } catch (const Ormund::CException&) {
    failed = true;
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20) || !SmallEnough(data, size)) return 0;
  Ormund::CMemoryBlock block(data, 0, uint32_t(size));
  Ormund::CBlockContainer container(block);
  LengthlessStream lengthless(data, size);
  bool failedA = false, failedB = false;
  const auto a = Decode(container, failedA);
  const auto b = Decode(lengthless, failedB);
  fuzz::Require(failedA == failedB, "both streams fail alike");
  fuzz::Require((a == nullptr) == (b == nullptr),
                "both streams give a pixmap or none");
  return 0;
}
