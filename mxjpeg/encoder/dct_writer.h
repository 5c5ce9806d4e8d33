// The object behind an encoder handle: writes one JPEG frame (baseline,
// extended or progressive by spectral selection) from 8-bit planes that the
// caller hands over stripe by stripe, or from quantised coefficients that a
// DCTReader supplies (the lossless rotation). Quantisation and sampling
// come from a quality level or a supplied FrameSpec; the Huffman tables
// always from the image's own statistics.
#pragma once

#include <cstdint>
#include <memory>

#include "mxjpeg/encoder/color_converter.h"
#include "mxjpeg/encoder/dct_reader.h"
#include "mxjpeg/encoder/entropy_coder.h"
#include "mxjpeg/encoder/forward_dct.h"
#include "mxjpeg/encoder/frame_setup.h"
#include "mxjpeg/encoder/huffman_table.h"
#include "mxjpeg/encoder/output_stream.h"
#include "mxjpeg/mxjpeg.h"

namespace MXJPEG {

// The content callbacks, each receiving the user data first. The position
// word holds the stripe's first row (low half) and first column (high
// half); the size word its height (low) and width (high).
struct ContentCallbacks {
  void* userData = nullptr;
  bool (*begin)(void* userData, int32_t stripeHeight, int32_t width) = nullptr;
  bool (*stripe)(void* userData, uint32_t position, uint32_t size,
                 MXJPEGImageContent* out) = nullptr;
  void (*end)(void* userData) = nullptr;
};

using DoneCallback = void (*)(void* userData);

class DCTWriter {
 public:
  // Flags word.
  static constexpr uint32_t kGrey = 0x1;
  static constexpr uint32_t kRGB = 0x2;
  static constexpr uint32_t kCMYK = 0x4;
  static constexpr uint32_t kBaseline = 0x100;
  static constexpr uint32_t kExtended = 0x200;
  static constexpr uint32_t kProgressive = 0x400;
  static constexpr uint32_t kCoefficientsSupplied = 0x800;
  static constexpr uint32_t kSampledStatistics = 0x1000;
  static constexpr uint32_t kTwoPassStatistics = 0x2000;

  // Colour types of a content call.
  static constexpr int32_t kColorTypeGrey = 2;
  static constexpr int32_t kColorTypeCMYK = 4;

  DCTWriter(void* userData, WriteCallback write, DoneCallback done,
            int32_t quality, int32_t mode, int32_t huffman);
  DCTWriter(const DCTWriter&) = delete;
  DCTWriter& operator=(const DCTWriter&) = delete;

  // False when the output buffer could not be allocated.
  bool Valid() const { return fOut.Valid(); }
  uint32_t Flags() const { return fFlags; }
  // True once a content call has written its frame; the object then takes
  // no further writes.
  bool ContentWritten() const { return fContentDone; }

  // One APPn segment, marker 0xE0 + kind (mod 256); 0 or -102.
  int32_t WriteMetaData(const uint8_t* data, uint16_t length, uint8_t kind);
  // Whole segments of the caller's, unchanged; 0 or -102.
  int32_t WriteRawMetaData(const uint8_t* data, uint32_t count);
  // Colour type 2 grey, 4 CMYK, any other RGB. 0, -102, -103 or -350.
  int32_t WriteContent(uint32_t size, int32_t components, int32_t colorType,
                       const ContentCallbacks& callbacks);
  // The source's quantised blocks with its frame layout.
  int32_t EncodeCoefficients(uint32_t size, int32_t components,
                             int32_t colorType, DCTReader& source,
                             const FrameSpec& spec);

 private:
  // A component's blocks from a 64-byte boundary.
  struct Buffer {
    std::unique_ptr<uint8_t[]> raw;
    int16_t* data = nullptr;
    uint64_t entries = 0;
    bool Make(uint64_t count);
  };
  struct Component {
    uint8_t h = 1, v = 1, table = 0;
    uint8_t dcTable = 0, acTable = 0, bandTable = 0;  // band 6..63's
    int16_t predictor = 0;
    uint16_t eobRun[2] = {};  // bands 1..5 and 6..63
    int32_t sampleRows = 0, sampleColumns = 0;
    int32_t blocksAcross() const { return sampleColumns / 8; }
    Buffer whole;   // whole image, or the sampled blocks of one stripe
    Buffer stripe;  // one MCU row (the sampled mode's coding pass)
  };

  int32_t EncodeContent(uint32_t size, int32_t components, int32_t colorType,
                        const FrameSpec& spec,
                        const ContentCallbacks* callbacks);
  int32_t SetUpComponents(const FrameSpec& spec);
  void OpenStream();
  void ReleaseContent();

  // Marker segments (dct_writer.cpp).
  void WriteQuantizationTables();
  void WriteFrameHeader(uint8_t marker);
  void WriteHuffmanTables();
  void WriteScanHeader(const int32_t* components, int32_t count, uint8_t ss,
                       uint8_t se);

  // Passes (encode_modes.cpp).
  int32_t EncodeBaseline();
  int32_t EncodeExtended();
  int32_t EncodeProgressive();
  int32_t EncodeTwoPass();
  int32_t EncodeSampled();
  int32_t ReadSuppliedCoefficients();
  // Asks for stripe `index` and converts it, every columnStride-th block
  // column, into the whole-image (or sampled) buffers or into the one-MCU-
  // row stripe buffers; perStripe starts each stripe at the buffers' start.
  // 0, -102 or -350.
  int32_t ConvertStripe(int32_t index, int32_t columnStride, bool perStripe,
                        bool intoStripeBuffers, int32_t* offset);
  void TransformStripe(int32_t index);
  void TransformSampledStripe();
  void CodeStripe();
  void TransformStripeProgressive(int32_t index);
  void MakeEverySymbolCodable();
  void StartSequentialScan();
  void GatherProgressiveStatistics();
  int16_t* WholeBlock(int32_t c, int32_t column, int32_t row) {
    Component& comp = fComponent[c];
    return comp.whole.data +
           (size_t(row) * comp.blocksAcross() + size_t(column)) * 64;
  }
  template <typename Visit>
  void ForEachMCUBlock(Visit visit);

  uint16_t fWidth = 0, fHeight = 0;
  void* fUserData;
  DoneCallback fDone;
  int32_t fProgress = 0;  // 1 once SOI and APP14 are out
  int32_t fQuality, fMode, fHuffman;
  JPEGOutputStream fOut;
  EntropyCoder fCoder;
  DCTReader* fSource = nullptr;
  const ContentCallbacks* fCallbacks = nullptr;
  std::unique_ptr<ColorConverter> fConverter;

  uint16_t fTables[4][64] = {};
  bool fTablePresent[4] = {};
  QuantizationDivisors fDivisors[4];

  int32_t fComponentCount = 0;
  Component fComponent[4];
  HuffmanTable fDC[4], fAC[4];
  uint32_t fFlags = 0;
  bool fContentDone = false;

  int32_t fMaxH = 1, fMaxV = 1;
  int32_t fMCUColumns = 0, fMCURows = 0;
};

}  // namespace MXJPEG
