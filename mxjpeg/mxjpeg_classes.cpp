/*
 * Turns the flat interface into objects. The callback classes fill a record with their own address
 * and small functions that forward to virtual methods, so a derived class receives the codec's
 * calls. The decoder and encoder classes own a handle, pass those records to the flat functions
 * and turn any non-zero status into an Exception. The codec keeps addresses of these objects, so
 * they must stay alive and in place while it uses them.
 */
#include "mxjpeg/mxjpeg_classes.h"

#include <mutex>

#include "mxjpeg/decoder/color_convert.h"
#include "mxjpeg/decoder/idct.h"
#include "platform/cpu.h"

namespace MXJPEG {

namespace {

// The pointer must come back as exactly the type it had when it became void*. The constructors
// below store this as their own class, not the derived one, so the cast names that class and
// virtual dispatch finds the override.
template <typename T>
T* Self(void* userData) {
  return static_cast<T*>(userData);
}

// Any non-zero status throws, whatever its sign, so warning codes returned as a status do too.
void Check(int32_t status) {
  if (status) throw Exception(status);
}

}  // namespace

// The lambdas capture nothing, which is what lets them convert to plain function pointers; the
// object reaches them only through userData. They call virtual methods, so the record may be used
// only once the derived object is fully built.
Reader::Reader() {
  fRef.userData = this;
  fRef.skip = [](void* u, uint32_t count) {
    return Self<Reader>(u)->Skip(count);
  };
  fRef.read = [](void* u, void* buffer, uint32_t count, int32_t* got) {
    return Self<Reader>(u)->Read(buffer, count, got);
  };
  fRef.close = [](void* u) { Self<Reader>(u)->Close(); };
}

// If an override throws while encoding or rotating and the exception leaves the core, the flat
// layer catches it and the caller sees an Exception with MXJPEGErrorNoMemory instead of the
// original type.
Writer::Writer() {
  fRef.userData = this;
  fRef.write = [](void* u, const uint8_t* data, int32_t length, int32_t zero) {
    return Self<Writer>(u)->Write(data, length, zero);
  };
  fRef.finish = [](void* u) { Self<Writer>(u)->Finish(); };
}

WarningHandler::WarningHandler() {
  fRef.userData = this;
  fRef.warning = [](void* u, int32_t code) {
    return Self<WarningHandler>(u)->Warning(code);
  };
}

MetaDataHandler::MetaDataHandler() {
  fRef.userData = this;
  fRef.getBuffer = [](void* u, int32_t index, int32_t length, void** buffer) {
    Self<MetaDataHandler>(u)->GetBuffer(index, length, buffer);
  };
  fRef.putData = [](void* u, int32_t index, int32_t length, void* buffer,
                    bool complete) {
    Self<MetaDataHandler>(u)->PutData(index, length, buffer, complete);
  };
}

TiledContentReader::TiledContentReader() {
  fRef.userData = this;
  fRef.begin = [](void* u, int32_t bandHeight, int32_t width) {
    return Self<TiledContentReader>(u)->Begin(bandHeight, width);
  };
  fRef.getContent = [](void* u, MXJPEGRect rect, MXJPEGImageContent* out) {
    return Self<TiledContentReader>(u)->GetContent(rect, out);
  };
  fRef.end = [](void* u) { Self<TiledContentReader>(u)->End(); };
}

TiledContentWriter::TiledContentWriter() {
  fRef.userData = this;
  fRef.begin = [](void* u, int32_t bandHeight, int32_t width) {
    return Self<TiledContentWriter>(u)->Begin(bandHeight, width);
  };
  fRef.getContent = [](void* u, MXJPEGRect rect, MXJPEGImageContent* out) {
    return Self<TiledContentWriter>(u)->GetContent(rect, out);
  };
  fRef.putContent = [](void* u, MXJPEGRect rect, MXJPEGImageContent content) {
    return Self<TiledContentWriter>(u)->PutContent(rect, content);
  };
  fRef.end = [](void* u) { Self<TiledContentWriter>(u)->End(); };
}

// The handle goes into fRef only after the status check. If the check throws, no handle exists and
// the destructor does not run, so nothing needs releasing. The handler may be null; otherwise the
// address of its record is passed, not a copy, so it must stay alive with the decoder, as must the
// bytes.
Decoder::Decoder(const uint8_t* data, uint32_t length,
                 MXJPEGDecodeOptions options, uint8_t continueOnWarning,
                 WarningHandler* handler) {
  MXJPEGDecoder* decoder = nullptr;
  Check(MXJPEGDecoderCreateUsingData(data, length, options, continueOnWarning,
                                     handler ? &handler->Ref() : nullptr,
                                     &decoder));
  fRef = decoder;
}

Decoder::Decoder(Reader& reader, MXJPEGDecodeOptions options,
                 uint8_t continueOnWarning, WarningHandler* handler) {
  MXJPEGDecoder* decoder = nullptr;
  // The reader's record is passed by value, but its userData still points to the reader object.
  Check(MXJPEGDecoderCreate(reader.Ref(), options, continueOnWarning,
                            handler ? &handler->Ref() : nullptr, &decoder));
  fRef = decoder;
}

Decoder::~Decoder() {
  if (fRef) (void)MXJPEGDecoderRelease(fRef);  // always 0
}

MXJPEGHeader Decoder::ReadHeader(MetaDataHandler* handler) {
  // The header starts zeroed and is returned only when the status is 0, so a partly filled one
  // never reaches the caller.
  MXJPEGHeader header = {};
  Check(MXJPEGDecoderReadHeader(fRef, handler ? &handler->Ref() : nullptr,
                                &header));
  return header;
}

void Decoder::ReadTiledContent(int32_t outputSpace,
                               TiledContentWriter& writer) {
  Check(MXJPEGDecoderReadTiledContent(fRef, outputSpace, writer.Ref()));
}

void Decoder::ReadContent(int32_t outputSpace, MXJPEGImageContent content) {
  Check(MXJPEGDecoderReadContent(fRef, outputSpace, content));
}

Encoder::Encoder(Writer& writer, MXJPEGEncodeOptions options) {
  MXJPEGEncoder* encoder = nullptr;
  Check(MXJPEGEncoderCreate(writer.Ref(), options, &encoder));
  fRef = encoder;
}

Encoder::~Encoder() {
  if (fRef) (void)MXJPEGEncoderRelease(fRef);  // always 0
}

// Must be called before either content call; afterwards it throws an Exception with code
// MXJPEGErrorMetaDataAfterContent.
void Encoder::WriteMetaData(MXJPEGMetaData metaData) {
  Check(MXJPEGEncoderWriteMetaData(fRef, metaData));
}

void Encoder::BulkWriteMetaData(MXJPEGData bytes) {
  Check(MXJPEGEncoderBulkWriteMetaData(fRef, bytes));
}

void Encoder::WriteTiledContent(MXJPEGHeader header,
                                TiledContentReader& reader) {
  Check(MXJPEGEncoderWriteTiledContent(fRef, header, reader.Ref()));
}

void Encoder::WriteContent(MXJPEGHeader header, MXJPEGImageContent content) {
  Check(MXJPEGEncoderWriteContent(fRef, header, content));
}

void RotateImage(Reader& reader, Writer& writer, MXJPEGRotateOptions options) {
  Check(MXJPEGRotateImage(reader.Ref(), writer.Ref(), options));
}

// Touches only the decoder's tables and the SSE2 switch for the inverse transform; the AVX2
// choices and the encoder's set-up are left to MXJPEGLibInit. The flag here is separate from that
// function, so calling one does not make the other skip its work.
void InitializeJPEGDecoderOnce() {
  static std::mutex mutex;
  static bool built = false;
  const std::lock_guard<std::mutex> guard(mutex);
  if (built) return;
  const bool sse2 = platform::ProcessorHasSSE2();
  BuildDecoderTables(sse2);
  SetInverseDCTUsesSSE2(sse2);
  // Set last, so if building the tables throws, the next call tries again.
  built = true;
}

}  // namespace MXJPEG
