// The decoder's content handler: one virtual operation per event of the
// stream (tables, headers, every coefficient block). The lossless rotator
// is such a handler; every other decode runs with the shared default, which
// does nothing.
#pragma once

#include <cstdint>

namespace MXJPEG {

struct DecoderHuffmanTable;

// One component of a frame header as SOF declares it.
struct FrameComponentRecord {
  uint8_t id;
  uint8_t h;
  uint8_t v;
  uint8_t tq;
};

struct ScanParameters {
  uint8_t count;         // Ns, 1..4
  uint8_t component[4];  // index of each scan component in the frame
  uint8_t dcTable[4];
  uint8_t acTable[4];
  uint8_t ss, se, ah, al;
};

class DecodeContentHandler {
 public:
  virtual void StartOfImage() = 0;
  virtual void EndOfImage() = 0;
  // 64 values in natural order, after each table of a DQT segment.
  virtual void QuantizationTable(uint8_t precision, const uint16_t values[64],
                                 uint8_t tableId) = 0;
  virtual void RestartInterval(uint16_t interval) = 0;
  virtual void FrameHeader(uint16_t width, uint16_t height,
                           const FrameComponentRecord* components,
                           uint8_t count) = 0;
  virtual void DCHuffmanTable(const DecoderHuffmanTable* table,
                              int32_t tables) = 0;
  virtual void ACHuffmanTable(const DecoderHuffmanTable* table,
                              int32_t tables) = 0;
  virtual void ScanHeader(const ScanParameters& scan) = 0;
  // Every block a sequential scan decodes, in zigzag order.
  virtual void ZigZagBlock(const int16_t* coefficients, uint8_t component,
                           int32_t step) = 0;
  // Every block that reaches reconstruction, in natural order; a
  // component's blocks arrive in MCU order (MCU rows top to bottom, MCUs
  // left to right, inside an MCU its V rows of H blocks).
  virtual void Block(const int16_t* coefficients, uint8_t component,
                     int32_t step) = 0;
  // Asked after SOF; non-zero stops the parse with that code.
  virtual int32_t Status() = 0;
  virtual ~DecodeContentHandler() = default;
};

class DefaultDecodeContentHandler : public DecodeContentHandler {
 public:
  void StartOfImage() override {}
  void EndOfImage() override {}
  void QuantizationTable(uint8_t, const uint16_t*, uint8_t) override {}
  void RestartInterval(uint16_t) override {}
  void FrameHeader(uint16_t, uint16_t, const FrameComponentRecord*,
                   uint8_t) override {}
  void DCHuffmanTable(const DecoderHuffmanTable*, int32_t) override {}
  void ACHuffmanTable(const DecoderHuffmanTable*, int32_t) override {}
  void ScanHeader(const ScanParameters&) override {}
  void ZigZagBlock(const int16_t*, uint8_t, int32_t) override {}
  void Block(const int16_t*, uint8_t, int32_t) override {}
  int32_t Status() override { return 0; }

  // The instance every decoder uses until given another handler.
  static DefaultDecodeContentHandler& Shared();
};

}  // namespace MXJPEG
