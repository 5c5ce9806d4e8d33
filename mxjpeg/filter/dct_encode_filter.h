// The DCT encode filter: a baseline JPEG encoder with a byte-stream
// interface. The caller opens it over an output sink, writes the image as
// interleaved 8-bit rows, and closes it; each MCU row is converted,
// transformed, quantised and Huffman-coded as soon as its rows are in, so
// the filter never holds more than one MCU row. Quantisation and Huffman
// tables all follow from one quality factor (smaller is finer).
//
// A failure stores its text in the filter and marks it failed: its input
// buffer gets the error flag and no room, so later writes stop early; open
// answers null. The step functions are exposed for the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "mxjpeg/filter/dct_encode_tables.h"
#include "mxjpeg/filter/filter_buffer.h"

namespace MXJPEG {

struct DCTEncodeParams {
  double qFactor = 0.0;        // below 0 counts as 0
  uint8_t subsample = 0;       // asks for 2x2 chroma
  uint8_t blend = 0;           // APP14 flag; averages subsampled chroma
  uint8_t colorTransform = 0;  // 1: RGB to YCbCr
  int32_t columns = 0;
  int32_t rows = 0;
  int16_t colors = 0;     // samples per pixel, 1..4
  int16_t colorMode = 0;  // 0 transformed, 1 unchanged, 2 plain, 3 no transform
  const uint8_t* markerData = nullptr;  // whole segments written after SOI
  int32_t markerLength = 0;
};

// How a row's samples reach the strips.
enum DCTConvertMode : int32_t {
  kDCTConvertPlain = 0,      // samples unchanged, every component full size
  kDCTConvertSubsample = 1,  // unchanged, 1x1 components subsampled 2x2
  kDCTConvertYCC = 2,        // three colours to YCbCr, all full size
  kDCTConvertYCCHalf = 3,    // three colours to YCbCr, chroma 2x2
};

// Raised inside the filter; each entry catches it and marks the filter
// failed with the text.
class DCTEncodeFailure {
 public:
  explicit DCTEncodeFailure(std::string text) : fText(std::move(text)) {}
  const std::string& Text() const { return fText; }

 private:
  std::string fText;
};

struct DCTEncodeComponent {
  int32_t h = 1, v = 1;
  int32_t quantTable = 0, dcTable = 0, acTable = 0;
  int32_t stripWidth = 0;       // MCU columns × H × 8 samples
  uint16_t* strip = nullptr;    // 8 × V rows of stripWidth samples
  uint16_t* pending = nullptr;  // first row of a vertical pair (2x2 chroma)
  int32_t predictor = 0;        // last DC value coded
};

// Huffman codes of every symbol of one table; length 0: not in the table.
struct DCTHuffmanCodes {
  std::array<uint16_t, 256> code;
  std::array<uint8_t, 256> length;
};

class DCTEncodeFilter final : public FilterBuffer {
 public:
  DCTEncodeFilter() = default;
  ~DCTEncodeFilter() override = default;

  // The input side: runs the pipeline on the full row, then keeps the byte.
  int32_t Overflow(int32_t byte) override;

  [[noreturn]] void Fail(std::string text) const;
  // Marks the filter failed after `failure` left one of its entries.
  void MarkFailed(const DCTEncodeFailure& failure);
  bool Failed() const { return fFailed; }

  // Output through the sink, with the count of bytes written.
  void PutByte(uint8_t byte);
  void PutWord(uint32_t value);  // 16 bits, most significant first
  // Entropy-coded bits, most significant first, 0xFF followed by 0x00.
  void PutBits(uint32_t bits, int32_t count);
  // Completes the current byte with 1-bits before a marker.
  void FlushBits();

  uint16_t* StripRow(int32_t component, int32_t row) const {
    const DCTEncodeComponent& c = fComponents[component];
    return c.strip + size_t(row) * size_t(c.stripWidth);
  }

  FilterBuffer* fSink = nullptr;
  std::unique_ptr<uint8_t[]> fMarkerData;
  int32_t fMarkerLength = 0;

  int32_t fColors = 0, fColumns = 0, fRows = 0;
  uint8_t fSubsample = 0, fBlend = 0;
  DCTEncodeComponent fComponents[4];
  int32_t fMaxH = 1, fMaxV = 1;
  int32_t fMCUColumns = 0, fMCURows = 0;

  int32_t fQFactor16 = 0;
  int32_t fQuantStyle = 0;  // 0 or 18
  int32_t fCeiling = 85;
  bool fHighPrecision = false;
  int32_t fColorTransform = 0;  // the APP14 transform byte
  DCTConvertMode fConvertMode = kDCTConvertPlain;
  uint32_t fApp14Flags = 0;

  int32_t fRestartInterval = 0;  // in MCUs
  int32_t fRestartCount = 0;
  int32_t fRestartIndex = 0;

  int32_t fTableCount = 1;  // quantisation and Huffman tables of each kind
  std::array<std::array<uint8_t, 64>, 2> fDQT{};      // zigzag order
  std::array<std::array<int32_t, 64>, 2> fDivisor{};  // zigzag order
  std::array<std::array<int32_t, 64>, 2> fThreshold{};
  int32_t fDCSpec[2] = {0, 0}, fACSpec[2] = {0, 0};
  DCTHuffmanCodes* fDCCodes[2] = {nullptr, nullptr};
  DCTHuffmanCodes* fACCodes[2] = {nullptr, nullptr};

  // Colour conversion tables (in the working memory).
  int32_t* fLuma = nullptr;     // 3 × 256: R, G, B
  uint32_t* fChroma = nullptr;  // 3 × 256, chroma-blue high, chroma-red low
  uint32_t* fPair = nullptr;    // 3 × 511, indexed by the sum of a pair

  std::unique_ptr<uint8_t[]> fWork;
  size_t fWorkSize = 0;

  // The input row: columns + 3 pixels, the last pixel repeated.
  std::unique_ptr<uint8_t[]> fRowBuffer;
  int32_t fRowBytes = 0;

  uint8_t fBitByte = 0;
  int32_t fBitsFree = 8;
  int64_t fBytesWritten = 0;

  int32_t fRowsDone = 0;  // image rows converted
  int32_t fRowInMCU = 0;  // image rows in the current MCU row
  int32_t fMCURow = 0;    // MCU rows coded
  int32_t fState = 0;     // 0 before the first row, 1 coding, 2 done
  bool fFailed = false;
  std::string fErrorText;
};

// The entries. Open answers the filter's input buffer or null; when
// `failure` is given it receives the text of a failed open.
[[nodiscard]] FilterBuffer* DCTEncodeOpen(FilterBuffer* sink,
                                          const DCTEncodeParams& params,
                                          std::string* failure = nullptr);
// Whole elements taken; fewer when the filter failed on the way.
[[nodiscard]] size_t DCTEncodeWrite(const void* bytes, size_t elementSize,
                                    size_t count, FilterBuffer* input);
// Codes the pending last row; 0, or -1 when the filter is failed.
[[nodiscard]] int32_t DCTEncodeClose(FilterBuffer* input);
// Closes, then releases everything; 0, or -1 when the filter failed.
[[nodiscard]] int32_t DCTEncodeFree(FilterBuffer* input);

// The filter behind an input buffer made by DCTEncodeOpen, else null.
DCTEncodeFilter* DCTEncodeFilterOf(FilterBuffer* input);
// The stored failure text ("" when none).
const std::string& DCTEncodeErrorText(FilterBuffer* input);

// Set-up (dct_encode_setup.cpp).
void DCTEncodeApplyParams(DCTEncodeFilter& filter,
                          const DCTEncodeParams& params);
void DCTEncodeSetup(DCTEncodeFilter& filter);
void DCTEncodeBuildHuffman(const dct_encode::HuffmanSpec& spec, bool dc,
                           DCTHuffmanCodes& out);
void DCTEncodeWriteHeaders(DCTEncodeFilter& filter);
void DCTEncodeWriteEOI(DCTEncodeFilter& filter);

// The row pipeline (dct_encode_rows.cpp).
void DCTEncodeProcessRow(DCTEncodeFilter& filter);
void DCTEncodeConvertRow(DCTEncodeFilter& filter);
void DCTEncodeConvertRowPrecise(DCTEncodeFilter& filter);
void DCTEncodeFinishRows(DCTEncodeFilter& filter);
void DCTEncodeCodeMCURow(DCTEncodeFilter& filter);
void DCTEncodeRestart(DCTEncodeFilter& filter);

// One block (dct_encode_block.cpp). `samples` are 8 rows `stride` apart,
// 8-bit values or, when `precise`, 16-bit with 8 fractional bits. The
// output is in natural order, scaled as OutputScale says, level-shifted.
void DCTEncodeFDCT(const uint16_t* samples, size_t stride, bool precise,
                   int32_t out[64]);
void DCTEncodeCodeBlocks(DCTEncodeFilter& filter, int32_t component,
                         const int32_t coefficients[64]);

}  // namespace MXJPEG
