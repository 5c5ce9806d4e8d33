/*
 * Turns a JPEG in two passes joined by one handler: the decoder pushes quantised blocks into it,
 * and the encoder then pulls them out as coefficients. The encoder therefore starts only after the
 * whole source has been read without an error.
 */
#include "mxjpeg/rotate/rotate_image.h"

#include <memory>
#include <new>

#include "mxjpeg/decoder/dct_decoder.h"
#include "mxjpeg/encoder/dct_writer.h"
#include "mxjpeg/rotate/rotate_content_handler.h"

namespace MXJPEG {

int32_t RotateJPEG(const MXJPEGReader& reader, const MXJPEGWriter& writer,
                   const MXJPEGRotateOptions& options) {
  if (options.rotation < MXJPEGRotateNone ||
      options.rotation > MXJPEGRotateAntiClockwise)
    return MXJPEGErrorBadArgument;
  std::unique_ptr<RotateContentHandler> handler =
      MakeRotateContentHandler(options.rotation);
  // Codes outside 0..3 were refused above, so null here can only mean that memory ran out.
  if (!handler) return MXJPEGErrorNoMemory;

  MXJPEGDecodeOptions decodeOptions;
  (void)MXJPEGDecodeOptionsInitDefault(&decodeOptions);  // 0 for a record
  std::unique_ptr<DCTDecoder> decoder(new (std::nothrow) DCTDecoder(
      reader, decodeOptions, /*strict=*/true, /*handler=*/nullptr));
  if (!decoder || !decoder->Valid()) return MXJPEGErrorNoMemory;
  decoder->SetContentHandler(handler.get());

  MXJPEGHeader source = {};
  if (const int32_t status = decoder->ReadHeader(nullptr, &source))
    return status;
  // The handler's callbacks return nothing, so a failure inside them is picked up through Status
  // after each decoding stage.
  if (const int32_t status = handler->Status()) return status;
  if (const int32_t status = decoder->ReadCoefficients()) return status;
  if (const int32_t status = handler->Status()) return status;

  const MXJPEGEncodeOptions& encode = options.encodeOptions;
  std::unique_ptr<DCTWriter> encoder(new (std::nothrow) DCTWriter(
      writer.userData, writer.write, writer.finish, encode.quality, encode.mode,
      encode.huffmanMode));
  if (!encoder || !encoder->Valid()) return MXJPEGErrorNoMemory;
  // Width goes in the low 16 bits and height in the high: 640 by 480 packs to 0x01E00280.
  const uint32_t size = uint32_t(handler->Width()) | uint32_t(handler->Height())
                                                         << 16;
  return encoder->EncodeCoefficients(size, source.components, source.colorSpace,
                                     *handler, handler->Spec());
}

}  // namespace MXJPEG
