// The JPEG codec's flat interface: plain functions over plain records that
// report every outcome as a status code and never throw. Input and output go
// through caller callbacks whose records carry an opaque userData first; the
// codec never opens files. The raw engine reaches it through the wrapper
// classes; tests and tools may call it directly.
#pragma once

#include <cstdint>

// Decoding at full size (both 1) or at 1/8 size (any other value).
struct MXJPEGDecodeOptions {
  uint8_t horizontalScale;
  uint8_t verticalScale;
  uint8_t reserved[2];
};

struct MXJPEGEncodeOptions {
  int32_t quality;      // 0..12
  int32_t mode;         // 0, 1 baseline; 2 extended; 3 progressive
  int32_t huffmanMode;  // 0, 1 sampled statistics; 2 a full first pass
};

struct MXJPEGRotateOptions {
  int32_t rotation;
  MXJPEGEncodeOptions encodeOptions;
  uint8_t reserved[4];
};

inline constexpr int32_t MXJPEGRotateNone = 0;
inline constexpr int32_t MXJPEGRotateClockwise = 1;
inline constexpr int32_t MXJPEGRotate180 = 2;
inline constexpr int32_t MXJPEGRotateAntiClockwise = 3;

struct MXJPEGHeader {
  uint16_t width;
  uint16_t height;
  uint8_t components;  // 1..4
  uint8_t reserved[3];
  int32_t colorSpace;
};

struct MXJPEGData {
  const uint8_t* data;
  uint32_t length;
};

struct MXJPEGMetaData {
  const uint8_t* data;
  uint16_t length;  // at most 0xFFFC
  uint8_t appIndex;
  uint8_t reserved;
};

// In pixels of the output image; in blocks in the 1/8-scale decode.
struct MXJPEGRect {
  uint16_t top;
  uint16_t left;
  uint16_t height;
  uint16_t width;
};

// Sample (row, column) of plane p lies at
// planes[p] + row * rowStep + column * columnStep.
struct MXJPEGImageContent {
  uint8_t* planes[4];
  int32_t columnStep;
  int32_t rowStep;
  uint8_t planeCount;
  uint8_t reserved[3];
};

struct MXJPEGReader {
  void* userData;
  bool (*skip)(void* userData, uint32_t count);
  // Copies up to count bytes, stores the number in *got; true while more
  // input remains after them.
  bool (*read)(void* userData, void* buffer, uint32_t count, int32_t* got);
  void (*close)(void* userData);  // kept, never called by the codec
};

struct MXJPEGWriter {
  void* userData;
  int32_t (*write)(void* userData, const uint8_t* data, int32_t length,
                   int32_t zero);
  void (*finish)(void* userData);
};

struct MXJPEGWarningHandler {
  void* userData;
  bool (*warning)(void* userData, int32_t code);  // true to continue
};

struct MXJPEGMetaDataHandler {
  void* userData;
  void (*getBuffer)(void* userData, int32_t appIndex, int32_t length,
                    void** buffer);
  void (*putData)(void* userData, int32_t appIndex, int32_t length,
                  void* buffer, bool complete);
};

// The sink of decoded pixels. Null callbacks count as returning true.
struct MXJPEGTiledContentWriter {
  void* userData;
  bool (*begin)(void* userData, int32_t bandHeight, int32_t width);
  bool (*getContent)(void* userData, MXJPEGRect rect, MXJPEGImageContent* out);
  bool (*putContent)(void* userData, MXJPEGRect rect,
                     MXJPEGImageContent content);
  void (*end)(void* userData);
};

// The source of pixels to encode.
struct MXJPEGTiledContentReader {
  void* userData;
  bool (*begin)(void* userData, int32_t bandHeight, int32_t width);
  bool (*getContent)(void* userData, MXJPEGRect rect, MXJPEGImageContent* out);
  void (*end)(void* userData);
};

struct MXJPEGDecoder;
struct MXJPEGEncoder;

// Colour spaces of MXJPEGHeader and of the decode calls' output argument.
inline constexpr int32_t MXJPEGColorSpaceUnknown = 0;
inline constexpr int32_t MXJPEGColorSpaceRGB = 1;
inline constexpr int32_t MXJPEGColorSpaceGray = 2;
inline constexpr int32_t MXJPEGColorSpaceCMYK = 4;
inline constexpr int32_t MXJPEGColorSpaceUntransformed = 5;
inline constexpr int32_t MXJPEGColorSpaceFillRGB = 6;

// Status codes.
inline constexpr int32_t MXJPEGErrorDQTLength = -1;
inline constexpr int32_t MXJPEGErrorDQTTableId = -2;
inline constexpr int32_t MXJPEGErrorHuffmanTable = -3;
inline constexpr int32_t MXJPEGErrorScanHeader = -4;
inline constexpr int32_t MXJPEGErrorScanData = -5;
inline constexpr int32_t MXJPEGErrorFrameComponent = -6;
inline constexpr int32_t MXJPEGErrorNoFrame = -7;
inline constexpr int32_t MXJPEGErrorDQTPrecision = -8;
inline constexpr int32_t MXJPEGErrorComponentCount = -9;
inline constexpr int32_t MXJPEGErrorRotateGeometry = -101;
inline constexpr int32_t MXJPEGErrorBadArgument = -102;
inline constexpr int32_t MXJPEGErrorNoMemory = -103;
inline constexpr int32_t MXJPEGErrorMetaDataAfterContent = -104;
inline constexpr int32_t MXJPEGWarningBadHuffmanCode = -300;
inline constexpr int32_t MXJPEGWarningPrematureEnd = -301;
inline constexpr int32_t MXJPEGErrorClientAbort = -350;

// Library.
int32_t MXJPEGLibInit();
void MXJPEGLibTerminate();
int32_t MXJPEGDecodeOptionsInitDefault(MXJPEGDecodeOptions* options);
int32_t MXJPEGEncodeOptionsInitDefault(MXJPEGEncodeOptions* options);
int32_t MXJPEGRotateOptionsInitDefault(MXJPEGRotateOptions* options);

// Decoder.
int32_t MXJPEGDecoderCreate(MXJPEGReader reader, MXJPEGDecodeOptions options,
                            uint8_t continueOnWarning,
                            MXJPEGWarningHandler* handler, MXJPEGDecoder** out);
int32_t MXJPEGDecoderCreateUsingData(const uint8_t* data, uint32_t length,
                                     MXJPEGDecodeOptions options,
                                     uint8_t continueOnWarning,
                                     MXJPEGWarningHandler* handler,
                                     MXJPEGDecoder** out);
int32_t MXJPEGDecoderReadHeader(MXJPEGDecoder* decoder,
                                MXJPEGMetaDataHandler* metaHandler,
                                MXJPEGHeader* out);
int32_t MXJPEGDecoderReadTiledContent(MXJPEGDecoder* decoder,
                                      int32_t outputSpace,
                                      MXJPEGTiledContentWriter writer);
int32_t MXJPEGDecoderReadContent(MXJPEGDecoder* decoder, int32_t outputSpace,
                                 MXJPEGImageContent content);
int32_t MXJPEGDecoderRelease(MXJPEGDecoder* decoder);

// Encoder.
int32_t MXJPEGEncoderCreate(MXJPEGWriter writer, MXJPEGEncodeOptions options,
                            MXJPEGEncoder** out);
int32_t MXJPEGEncoderWriteMetaData(MXJPEGEncoder* encoder,
                                   MXJPEGMetaData metaData);
int32_t MXJPEGEncoderBulkWriteMetaData(MXJPEGEncoder* encoder,
                                       MXJPEGData bytes);
int32_t MXJPEGEncoderWriteTiledContent(MXJPEGEncoder* encoder,
                                       MXJPEGHeader header,
                                       MXJPEGTiledContentReader reader);
int32_t MXJPEGEncoderWriteContent(MXJPEGEncoder* encoder, MXJPEGHeader header,
                                  MXJPEGImageContent content);
int32_t MXJPEGEncoderRelease(MXJPEGEncoder* encoder);

// Lossless rotation: the stream from reader, turned, to writer.
int32_t MXJPEGRotateImage(MXJPEGReader reader, MXJPEGWriter writer,
                          MXJPEGRotateOptions options);
