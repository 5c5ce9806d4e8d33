/*
 * Implements the codec's plain functions as a thin layer over the core decoder, the core encoder
 * and the rotation code: arguments are checked, the core does the work, and its status goes back
 * to the caller. A handle comes from a create call, serves the reading or writing calls and ends
 * in a release call. The whole-image calls are built on the tiled ones, with callbacks that point
 * straight into the caller's planes. Tables and processor choices are set in MXJPEGLibInit and
 * belong to no handle. On an encoder, metadata has to come before content.
 */
#include "mxjpeg/mxjpeg.h"

#include <cstddef>
#include <new>

#include "mxjpeg/decoder/color_convert.h"
#include "mxjpeg/decoder/dct_decoder.h"
#include "mxjpeg/decoder/idct.h"
#include "mxjpeg/encoder/color_converter.h"
#include "mxjpeg/encoder/dct_writer.h"
#include "mxjpeg/encoder/forward_dct.h"
#include "mxjpeg/rotate/rotate_image.h"
#include "platform/cpu.h"

// The handle owns its core: the create calls pair the two and MXJPEGDecoderRelease deletes both.
// Callers see only a forward declaration, so the core's type stays out of the public header.
struct MXJPEGDecoder {
  MXJPEG::DCTDecoder* core;
};

struct MXJPEGEncoder {
  MXJPEG::DCTWriter* core;
};

namespace {

// The whole-image content mapping: each band is the caller's planes moved
// to the band's top-left sample.
bool MappingBegin(void*, int32_t, int32_t) { return true; }

// Starts from a copy of the whole image's record, so steps and plane count carry over and only the
// plane pointers move. With rowStep 300 and columnStep 3, a band at top 8, left 16 starts 8 * 300
// + 16 * 3 = 2448 bytes into the plane. Steps are signed, so a negative rowStep walks upwards
// through memory.
bool MappingGetContent(void* userData, MXJPEGRect rect,
                       MXJPEGImageContent* out) {
  const auto* whole = static_cast<const MXJPEGImageContent*>(userData);
  *out = *whole;
  for (int p = 0; p < whole->planeCount && p < 4; ++p) {
    // A null plane has to stay null; adding an offset would turn it into a pointer that looks
    // usable.
    if (!whole->planes[p]) continue;
    // The casts make the products ptrdiff_t, so where that type has 64 bits a far row times a long
    // rowStep does not overflow 32-bit arithmetic.
    out->planes[p] = whole->planes[p] +
                     std::ptrdiff_t(rect.top) * whole->rowStep +
                     std::ptrdiff_t(rect.left) * whole->columnStep;
  }
  return true;
}

// The pixels were already written into the caller's planes through the pointers from
// MappingGetContent, so nothing is left to store.
bool MappingPutContent(void*, MXJPEGRect, MXJPEGImageContent) { return true; }

void MappingEnd(void*) {}

// The encoder asks for stripes by position and size words; the caller's
// reader takes rectangles.
bool ReaderBegin(void* userData, int32_t stripeHeight, int32_t width) {
  const auto* reader = static_cast<const MXJPEGTiledContentReader*>(userData);
  return reader->begin(reader->userData, stripeHeight, width);
}

bool ReaderStripe(void* userData, uint32_t position, uint32_t size,
                  MXJPEGImageContent* out) {
  const auto* reader = static_cast<const MXJPEGTiledContentReader*>(userData);
  // The low half of each word is the vertical value and the high half the horizontal one: position
  // 0x00100008 means top 8, left 16. The image size word in MXJPEGEncoderWriteTiledContent is
  // packed the other way round, width low.
  const MXJPEGRect rect = {uint16_t(position), uint16_t(position >> 16),
                           uint16_t(size), uint16_t(size >> 16)};
  return reader->getContent(reader->userData, rect, out);
}

void ReaderEnd(void* userData) {
  const auto* reader = static_cast<const MXJPEGTiledContentReader*>(userData);
  reader->end(reader->userData);
}

// The exported layer throws nothing: whatever a content call throws (a
// callback's exception included) is reported as running out of memory.
template <typename F>
int32_t Guarded(F f) {
  try {
    return f();
  } catch (...) {
    return MXJPEGErrorNoMemory;
  }
}

}  // namespace

// Each wider instruction set is accepted only together with the narrower one: AVX2 needs SSE2, and
// AVX-512 needs both. If SSE2 is reported absent, every setter here receives false.
int32_t MXJPEGLibInit() {
  const bool sse2 = platform::ProcessorHasSSE2();
  MXJPEG::InitCodecTables();
  MXJPEG::BuildDecoderTables(sse2);
  MXJPEG::SetInverseDCTUsesSSE2(sse2);
  const bool avx2 = sse2 && platform::ProcessorHasAVX2();
  MXJPEG::SetForwardDCTUsesSSE2(sse2);
  MXJPEG::SetForwardDCTUsesAVX2(avx2);
  MXJPEG::SetInverseDCTUsesAVX2(avx2);
  MXJPEG::SetDecoderConversionUsesAVX2(avx2);
  MXJPEG::SetColorConversionUsesSSE2(sse2);
  MXJPEG::SetColorConversionUsesAVX2(avx2);
  MXJPEG::SetEntropyCodingUsesAVX512(avx2 && platform::ProcessorHasAVX512());
  MXJPEG::SetEntropyCodingUsesAVX2(avx2);
  return 0;
}

void MXJPEGLibTerminate() {}

int32_t MXJPEGDecodeOptionsInitDefault(MXJPEGDecodeOptions* options) {
  if (!options) return MXJPEGErrorBadArgument;
  options->horizontalScale = 1;
  options->verticalScale = 1;
  return 0;
}

// Sets the three coding choices and leaves all else alone; mode 0 is baseline and huffmanMode 0
// uses sampled statistics.
int32_t MXJPEGEncodeOptionsInitDefault(MXJPEGEncodeOptions* options) {
  if (!options) return MXJPEGErrorBadArgument;
  options->quality = 8;
  options->mode = 0;
  options->huffmanMode = 0;
  return 0;
}

int32_t MXJPEGRotateOptionsInitDefault(MXJPEGRotateOptions* options) {
  if (!options) return MXJPEGErrorBadArgument;
  options->rotation = MXJPEGRotateClockwise;
  // The nested record's address cannot be null here, so this yields 0.
  return MXJPEGEncodeOptionsInitDefault(&options->encodeOptions);
}

// Stores a handle in *out only on success; on failure *out keeps its former value. The caller's
// continueOnWarning is inverted on its way to the core, which receives true when the flag is 0.
int32_t MXJPEGDecoderCreate(MXJPEGReader reader, MXJPEGDecodeOptions options,
                            uint8_t continueOnWarning,
                            MXJPEGWarningHandler* handler,
                            MXJPEGDecoder** out) {
  if (!out) return MXJPEGErrorBadArgument;
  auto* core = new (std::nothrow)
      MXJPEG::DCTDecoder(reader, options, continueOnWarning == 0, handler);
  // The nothrow new reports only a failure to allocate the object itself; Valid() is asked as well
  // before the core is accepted. Deleting a null core does nothing, so one branch serves both
  // cases.
  if (!core || !core->Valid()) {
    delete core;
    return MXJPEGErrorNoMemory;
  }
  auto* handle = new (std::nothrow) MXJPEGDecoder{core};
  if (!handle) {
    delete core;
    return MXJPEGErrorNoMemory;
  }
  *out = handle;
  return 0;
}

int32_t MXJPEGDecoderCreateUsingData(const uint8_t* data, uint32_t length,
                                     MXJPEGDecodeOptions options,
                                     uint8_t continueOnWarning,
                                     MXJPEGWarningHandler* handler,
                                     MXJPEGDecoder** out) {
  // Null data is accepted only with length 0. The bytes are not copied, so they must stay in place
  // for as long as the decoder is used.
  if (!out || (!data && length)) return MXJPEGErrorBadArgument;
  // The decoder reads the caller's bytes where they lie: no reader, no copy.
  auto* core = new (std::nothrow) MXJPEG::DCTDecoder(
      data, length, options, continueOnWarning == 0, handler);
  if (!core) return MXJPEGErrorNoMemory;
  auto* handle = new (std::nothrow) MXJPEGDecoder{core};
  if (!handle) {
    delete core;
    return MXJPEGErrorNoMemory;
  }
  *out = handle;
  return 0;
}

int32_t MXJPEGDecoderReadHeader(MXJPEGDecoder* decoder,
                                MXJPEGMetaDataHandler* metaHandler,
                                MXJPEGHeader* out) {
  if (!decoder || !out) return MXJPEGErrorBadArgument;
  return decoder->core->ReadHeader(metaHandler, out);
}

// The output code is tried with 3 as a provisional component count, and a negative answer ends the
// call before the core is touched.
int32_t MXJPEGDecoderReadTiledContent(MXJPEGDecoder* decoder,
                                      int32_t outputSpace,
                                      MXJPEGTiledContentWriter writer) {
  if (!decoder) return MXJPEGErrorBadArgument;
  // The component count is known only after the markers; a code that names
  // no output is refused before anything is read.
  if (MXJPEG::SettleOutputSpace(outputSpace, 3) < 0)
    return MXJPEGErrorBadArgument;
  MXJPEG::DCTDecoder& core = *decoder->core;
  return core.ReadTiledContent(outputSpace, writer);
}

// Decodes into memory the caller already owns: the writer built here answers each request with an
// address inside content's planes. The planes must therefore be large enough for the whole output
// at the chosen scale.
int32_t MXJPEGDecoderReadContent(MXJPEGDecoder* decoder, int32_t outputSpace,
                                 MXJPEGImageContent content) {
  if (!decoder) return MXJPEGErrorBadArgument;
  auto* copy = new (std::nothrow) MXJPEGImageContent(content);
  if (!copy) return MXJPEGErrorNoMemory;
  const MXJPEGTiledContentWriter writer = {
      copy, MappingBegin, MappingGetContent, MappingPutContent, MappingEnd};
  const int32_t status =
      MXJPEGDecoderReadTiledContent(decoder, outputSpace, writer);
  // The writer's userData points at this copy, so it can go only after the tiled call has
  // returned, whatever the status.
  delete copy;
  return status;
}

int32_t MXJPEGDecoderRelease(MXJPEGDecoder* decoder) {
  if (!decoder) return 0;
  // The core goes first because its only pointer is inside the handle.
  delete decoder->core;
  delete decoder;
  return 0;
}

int32_t MXJPEGEncoderCreate(MXJPEGWriter writer, MXJPEGEncodeOptions options,
                            MXJPEGEncoder** out) {
  // Clearing *out before any allocation means that a failed creation leaves a null handle, where
  // MXJPEGDecoderCreate leaves the old value.
  if (!out) return 0;
  *out = nullptr;
  auto* core = new (std::nothrow)
      MXJPEG::DCTWriter(writer.userData, writer.write, writer.finish,
                        options.quality, options.mode, options.huffmanMode);
  if (!core || !core->Valid()) {
    delete core;
    return MXJPEGErrorNoMemory;
  }
  auto* handle = new (std::nothrow) MXJPEGEncoder{core};
  if (!handle) {
    delete core;
    return MXJPEGErrorNoMemory;
  }
  *out = handle;
  return 0;
}

int32_t MXJPEGEncoderWriteMetaData(MXJPEGEncoder* encoder,
                                   MXJPEGMetaData metaData) {
  if (!encoder) return MXJPEGErrorBadArgument;
  // Once content has been written the call is refused with its own status code, and the core is
  // not called.
  if (encoder->core->ContentWritten()) return MXJPEGErrorMetaDataAfterContent;
  // The core refuses bad data itself, after opening the stream.
  return Guarded([&] {
    return encoder->core->WriteMetaData(metaData.data, metaData.length,
                                        metaData.appIndex);
  });
}

int32_t MXJPEGEncoderBulkWriteMetaData(MXJPEGEncoder* encoder,
                                       MXJPEGData bytes) {
  if (!encoder) return MXJPEGErrorBadArgument;
  if (encoder->core->ContentWritten()) return MXJPEGErrorMetaDataAfterContent;
  return Guarded([&] {
    return encoder->core->WriteRawMetaData(bytes.data, bytes.length);
  });
}

// Wraps the caller's rectangle callbacks in the stripe form the core expects. The callbacks refer
// to the reader parameter by address, so they are valid only until this function returns.
int32_t MXJPEGEncoderWriteTiledContent(MXJPEGEncoder* encoder,
                                       MXJPEGHeader header,
                                       MXJPEGTiledContentReader reader) {
  if (!encoder || header.colorSpace == MXJPEGColorSpaceUnknown)
    return MXJPEGErrorBadArgument;
  MXJPEG::ContentCallbacks callbacks;
  callbacks.userData = &reader;
  // An adapter is installed only where the caller gave a callback, because the adapters call
  // through the pointer without testing it. Otherwise the field keeps its ContentCallbacks
  // default.
  if (reader.begin) callbacks.begin = ReaderBegin;
  if (reader.getContent) callbacks.stripe = ReaderStripe;
  if (reader.end) callbacks.end = ReaderEnd;
  // Width fills the low 16 bits and height the high 16: 640 by 480 becomes 0x01E00280. Height is
  // widened to 32 bits before the shift, so its top bit cannot run into the sign of an int.
  const uint32_t size = uint32_t(header.width) | uint32_t(header.height) << 16;
  return Guarded([&] {
    return encoder->core->WriteContent(size, header.components,
                                       header.colorSpace, callbacks);
  });
}

int32_t MXJPEGEncoderWriteContent(MXJPEGEncoder* encoder, MXJPEGHeader header,
                                  MXJPEGImageContent content) {
  // The same test is made in the tiled call, but making it here first avoids allocating a copy for
  // a request that will be refused.
  if (!encoder || header.colorSpace == MXJPEGColorSpaceUnknown)
    return MXJPEGErrorBadArgument;
  auto* copy = new (std::nothrow) MXJPEGImageContent(content);
  if (!copy) return MXJPEGErrorNoMemory;
  const MXJPEGTiledContentReader reader = {copy, MappingBegin,
                                           MappingGetContent, MappingEnd};
  const int32_t status =
      MXJPEGEncoderWriteTiledContent(encoder, header, reader);
  delete copy;
  return status;
}

int32_t MXJPEGEncoderRelease(MXJPEGEncoder* encoder) {
  if (!encoder) return 0;
  delete encoder->core;
  delete encoder;
  return 0;
}

int32_t MXJPEGRotateImage(MXJPEGReader reader, MXJPEGWriter writer,
                          MXJPEGRotateOptions options) {
  // Rotation keeps no handle between calls, and anything thrown on the way, by the caller's
  // callbacks too, comes back as MXJPEGErrorNoMemory.
  return Guarded([&] { return MXJPEG::RotateJPEG(reader, writer, options); });
}
