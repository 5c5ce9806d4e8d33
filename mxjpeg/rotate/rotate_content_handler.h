// The decoder's content handler of the lossless rotation: it keeps the
// source's quantisation tables and frame (turned), transforms every
// quantised block it receives and stores it, in zigzag order, at the place
// the turn gives it; the encoder then reads the stored blocks back through
// the DCTReader side. One subclass per turn.
#pragma once

#include <cstdint>
#include <memory>

#include "mxjpeg/decoder/content_handler.h"
#include "mxjpeg/encoder/dct_reader.h"
#include "mxjpeg/encoder/frame_setup.h"
#include "mxjpeg/mxjpeg.h"
#include "mxjpeg/rotate/rotate_helper.h"

namespace MXJPEG {

// Code 0: the blocks and tables as they are.
class RotateContentHandler : public DefaultDecodeContentHandler,
                             public DCTReader {
 public:
  RotateContentHandler() = default;
  ~RotateContentHandler() override;
  RotateContentHandler(const RotateContentHandler&) = delete;
  RotateContentHandler& operator=(const RotateContentHandler&) = delete;

  void QuantizationTable(uint8_t precision, const uint16_t values[64],
                         uint8_t tableId) override;
  void RestartInterval(uint16_t) override {}  // the output has none
  void FrameHeader(uint16_t width, uint16_t height,
                   const FrameComponentRecord* components,
                   uint8_t count) override;
  void Block(const int16_t* coefficients, uint8_t component,
             int32_t step) override;
  // 0, -101 for a size the turn would shift, -103 without memory.
  int32_t Status() override { return fStatus; }

  bool ReadCoefficients(int16_t* destination, uint32_t count,
                        int32_t component) override;

  // Both in natural order.
  virtual void TransformTable(uint16_t destination[64],
                              const uint16_t source[64]);
  virtual void TransformBlock(int16_t destination[64], const int16_t* source,
                              int32_t step);

  const FrameSpec& Spec() const { return fSpec; }
  uint16_t Width() const { return fWidth; }
  uint16_t Height() const { return fHeight; }

 protected:
  // The common work of FrameHeader for a turn by `code`.
  void SetUp(uint16_t width, uint16_t height,
             const FrameComponentRecord* components, uint8_t count,
             int32_t code);

 private:
  FrameSpec fSpec;
  uint16_t fWidth = 0, fHeight = 0;
  std::unique_ptr<RotateHelper> fHelper[4];
  std::unique_ptr<int16_t[]> fBuffer[4];
  uint64_t fBlocks[4] = {};
  int32_t fStatus = 0;
};

// The turns 1 to 3: the frame of SetUp for the code, and the code's own
// table and block transforms.
template <int32_t kCode>
class TurningContentHandler : public RotateContentHandler {
 public:
  void FrameHeader(uint16_t width, uint16_t height,
                   const FrameComponentRecord* components,
                   uint8_t count) override {
    SetUp(width, height, components, count, kCode);
  }
  void TransformTable(uint16_t destination[64],
                      const uint16_t source[64]) override;
  void TransformBlock(int16_t destination[64], const int16_t* source,
                      int32_t step) override;
};

extern template class TurningContentHandler<MXJPEGRotateClockwise>;
extern template class TurningContentHandler<MXJPEGRotate180>;
extern template class TurningContentHandler<MXJPEGRotateAntiClockwise>;

using ClockwiseRotateContentHandler =
    TurningContentHandler<MXJPEGRotateClockwise>;
using FlipRotateContentHandler = TurningContentHandler<MXJPEGRotate180>;
using AntiClockwiseRotateContentHandler =
    TurningContentHandler<MXJPEGRotateAntiClockwise>;

// The handler of a rotation code 0..3; null for another code or without
// memory.
std::unique_ptr<RotateContentHandler> MakeRotateContentHandler(int32_t code);

}  // namespace MXJPEG
