// The object layer over the flat interface that the raw engine uses: each
// callback record becomes a class with virtual operations, decoder and
// encoder handles are owned by objects, and every non-zero status is thrown as
// an MXJPEG::Exception. Also the once-only set-up of the decoder's tables.
#pragma once

#include <cstdint>
#include <exception>

#include "mxjpeg/mxjpeg.h"

namespace MXJPEG {

class Exception : public std::exception {
 public:
  explicit Exception(int32_t code) : fCode(code) {}
  int32_t GetCode() const { return fCode; }

 private:
  int32_t fCode;
};

// Holds one record (or handle) for the flat interface.
template <typename T>
class BaseRef {
 public:
  virtual ~BaseRef() = default;
  T& Ref() { return fRef; }
  const T& Ref() const { return fRef; }

 protected:
  T fRef{};
};

// The callback classes: the record's userData is the object itself and
// each callback a trampoline to the matching virtual operation.
class Reader : public BaseRef<MXJPEGReader> {
 public:
  Reader();
  virtual bool Skip(uint32_t count) = 0;
  virtual bool Read(void* buffer, uint32_t count, int32_t* got) = 0;
  virtual void Close() = 0;
};

class Writer : public BaseRef<MXJPEGWriter> {
 public:
  Writer();
  virtual int32_t Write(const uint8_t* data, int32_t length, int32_t zero) = 0;
  virtual void Finish() = 0;
};

class WarningHandler : public BaseRef<MXJPEGWarningHandler> {
 public:
  WarningHandler();
  virtual bool Warning(int32_t code) = 0;
};

class MetaDataHandler : public BaseRef<MXJPEGMetaDataHandler> {
 public:
  MetaDataHandler();
  virtual void GetBuffer(int32_t appIndex, int32_t length, void** buffer) = 0;
  virtual void PutData(int32_t appIndex, int32_t length, void* buffer,
                       bool complete) = 0;
};

class TiledContentReader : public BaseRef<MXJPEGTiledContentReader> {
 public:
  TiledContentReader();
  virtual bool Begin(int32_t bandHeight, int32_t width) = 0;
  virtual bool GetContent(MXJPEGRect rect, MXJPEGImageContent* out) = 0;
  virtual void End() = 0;
};

class TiledContentWriter : public BaseRef<MXJPEGTiledContentWriter> {
 public:
  TiledContentWriter();
  virtual bool Begin(int32_t bandHeight, int32_t width) = 0;
  virtual bool GetContent(MXJPEGRect rect, MXJPEGImageContent* out) = 0;
  virtual bool PutContent(MXJPEGRect rect, MXJPEGImageContent content) = 0;
  virtual void End() = 0;
};

// Owns one decoder handle; null until construction succeeds.
class Decoder : public BaseRef<MXJPEGDecoder*> {
 public:
  Decoder(const uint8_t* data, uint32_t length, MXJPEGDecodeOptions options,
          uint8_t continueOnWarning, WarningHandler* handler);
  // The reader must outlive the decoder.
  Decoder(Reader& reader, MXJPEGDecodeOptions options,
          uint8_t continueOnWarning, WarningHandler* handler);
  ~Decoder() override;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  MXJPEGHeader ReadHeader(MetaDataHandler* handler);
  void ReadTiledContent(int32_t outputSpace, TiledContentWriter& writer);
  void ReadContent(int32_t outputSpace, MXJPEGImageContent content);
};

// Owns one encoder handle; the writer must outlive the encoder.
class Encoder : public BaseRef<MXJPEGEncoder*> {
 public:
  Encoder(Writer& writer, MXJPEGEncodeOptions options);
  ~Encoder() override;
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  void WriteMetaData(MXJPEGMetaData metaData);
  void BulkWriteMetaData(MXJPEGData bytes);
  void WriteTiledContent(MXJPEGHeader header, TiledContentReader& reader);
  void WriteContent(MXJPEGHeader header, MXJPEGImageContent content);
};

// The stream from reader, turned by options.rotation, to writer.
void RotateImage(Reader& reader, Writer& writer, MXJPEGRotateOptions options);

// Builds the decoder's tables and its SSE2 choice once, under a
// process-wide lock; the raw engine calls it before every decode.
void InitializeJPEGDecoderOnce();

}  // namespace MXJPEG
