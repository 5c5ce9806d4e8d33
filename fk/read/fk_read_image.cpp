/*
 * Decodes strips and tiles of ordinary TIFF compressions into an image and leaves the other kinds
 * to the base reader. For LZW, PackBits and Deflate, ReadTile loads the packed bytes into
 * fCompressedBuffer, expands them into fUncompressedBuffer, puts the samples in native byte order,
 * undoes the predictor and stores the pixels. Both buffers are kept between tiles. Plain JPEG
 * takes a separate path, which assembles one complete JPEG in memory and lets the codec write to
 * the image through a content writer.
 */
#include "fk/read/fk_read_image.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_reference.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_values.h"
#include "fk/pipe/fk_tiled_content_writer.h"
#include "fk/read/fk_ifd.h"
#include "fk/read/fk_jpeg_errors.h"
#include "mxjpeg/mxjpeg_classes.h"

namespace {

bool IsTiffCompression(uint32_t compression) {
  return compression == kCompressionLZW || compression == kCompressionDeflate ||
         compression == kCompressionPackBits ||
         compression == kCompressionDeflateOld;
}

// JPEG output codes of the codec by plane count and photometric.
int32_t JpegOutputSpace(const dng_ifd& ifd, uint32_t planes) {
  // One plane is tested first, so a single-plane Lab image still decodes as gray. Lab data with
  // more planes must skip the codec's colour conversion, because its samples are not RGB or CMYK.
  // Other images with two planes, or with more than four, are refused.
  if (planes == 1) return MXJPEGColorSpaceGray;
  if (ifd.fPhotometricInterpretation == piCIELab ||
      ifd.fPhotometricInterpretation == piICCLab) {
    return MXJPEGColorSpaceUntransformed;
  }
  if (planes == 3) return MXJPEGColorSpaceRGB;
  if (planes == 4) return MXJPEGColorSpaceCMYK;
  ThrowBadFormat("JPEG plane count");
}

// Turns differences back into samples by a running sum along each row, adding the same plane of
// the pixel to the left. The first pixel of a row is stored whole, so the loop starts at `planes`.
// Sums wrap at the width of T, as the differences did: for bytes, 250 followed by 10 gives 4.
template <class T>
void UndoHorizontalDifference(dng_pixel_buffer& buffer) {
  const uint32_t rows = buffer.fArea.H();
  const uint32_t cols = buffer.fArea.W();
  const uint32_t planes = buffer.fPlanes;
  T* row = static_cast<T*>(buffer.fData);
  for (uint32_t r = 0; r < rows; ++r, row += buffer.fRowStep) {
    for (uint64_t s = planes; s < uint64_t(cols) * planes; ++s)
      row[s] = T(row[s] + row[s - planes]);
  }
}

}  // namespace

// ------------------------------------------------------------ fk_lzw_decoder

fk_lzw_decoder::fk_lzw_decoder() : fTable(new Entry[kTableSize]) {
  // Gives each slot a defined value once. InitTable later rewrites only the 256 single-byte
  // entries; older strings left above them cannot be reached, because Expand accepts no code
  // beyond fNextCode and handles fNextCode itself separately.
  for (int32_t i = 0; i < kTableSize; ++i) fTable[i] = Entry{-1, 0, 0};
}

void fk_lzw_decoder::InitTable() {
  for (int32_t i = 0; i < 256; ++i) fTable[i] = Entry{-1, uint16_t(i), 1};
  fNextCode = kFirstFreeCode;
  fCodeSize = 9;
}

// Unread bits sit at the top of fBitBuffer. When too few remain, they become the high part of the
// code and the rest comes from a new 32-bit word. With 5 bits left and a width of 9, `need` is 4
// and 28 bits stay buffered.
bool fk_lzw_decoder::GetCode(int32_t& code) {
  const uint32_t width = uint32_t(fCodeSize);
  if (fBitBufferCount >= width) {
    code = int32_t(fBitBuffer >> (32 - width));
    fBitBuffer <<= width;
    fBitBufferCount -= width;
    return true;
  }
  if (fByteOffset >= fSourceCount) return false;
  // A shift by 32 is undefined in C++, so an empty buffer is handled apart.
  const uint32_t high =
      fBitBufferCount ? fBitBuffer >> (32 - fBitBufferCount) : 0;
  const uint32_t need = width - fBitBufferCount;
  // Four bytes per refill; bytes past the data read as zero.
  uint32_t word = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t at = fByteOffset + i;
    word = (word << 8) | (at < fSourceCount ? fSource[at] : 0u);
  }
  fByteOffset += 4;
  code = int32_t((high << need) | (word >> (32 - need)));
  fBitBuffer = word << need;
  fBitBufferCount = 32 - need;
  return true;
}

// The outer loop starts a fresh table and reads the first code after a clear; the inner loop
// expands strings and adds one table entry per code until the next clear. Output stops exactly at
// destinationCount, even if input remains.
bool fk_lzw_decoder::Expand(const uint8_t* source, uint8_t* destination,
                            uint32_t sourceCount, uint32_t destinationCount) {
  fSource = source;
  fSourceCount = sourceCount;
  fByteOffset = 0;
  fBitBuffer = 0;
  fBitBufferCount = 0;
  if (destinationCount == 0) return true;

  uint8_t* out = destination;
  uint32_t room = destinationCount;
  int32_t code = 0;
  for (;;) {
    InitTable();
    do {
      if (!GetCode(code)) return false;
    } while (code == kClearCode);
    if (code == kEndCode) return true;
    // No strings exist right after a clear, so the first code has to be a plain byte.
    if (code > kEndCode) return false;
    *out++ = uint8_t(code);
    if (--room == 0) return true;
    int32_t previous = code;

    for (;;) {
      if (!GetCode(code)) return false;
      if (code == kClearCode) break;
      if (code == kEndCode) return true;

      const int32_t read = code;
      bool repeat = false;
      // A code equal to fNextCode stands for the previous string plus that string's own first
      // byte. For the input AAA the codes are 65, 258: on reading 258 the table has no such entry
      // yet, so A is written again and its first byte appended.
      if (code >= fNextCode) {
        // Only the code about to be assigned may appear before its entry;
        // anything beyond it names no string.
        if (code > fNextCode) return false;
        code = previous;
        repeat = true;
      }

      uint32_t length = uint32_t(fTable[code].length);
      // The last string may be longer than the room left. Entries link from the last byte to the
      // first, so the surplus tail is skipped before writing: with length 5 and room 3, two links
      // are followed and the remaining three bytes are written backwards.
      if (length >= room) {
        int32_t c = code;
        for (uint32_t skip = length - room; skip; --skip) c = fTable[c].prefix;
        uint8_t* p = out + room;
        while (c > 255) {
          *--p = uint8_t(fTable[c].final);
          c = fTable[c].prefix;
        }
        *--p = uint8_t(c);
        return true;
      }

      out += length;
      room -= length;
      uint8_t* p = out;
      int32_t c = code;
      while (c > 255) {
        *--p = uint8_t(fTable[c].final);
        c = fTable[c].prefix;
      }
      // The walk ends on a code below 256, which is the string's first byte. The new table entry
      // needs it as its final byte.
      const uint8_t first = uint8_t(c);
      *--p = first;
      if (repeat) {
        *out++ = first;
        if (--room == 0) return true;
      }

      // A full table stops growing but stays usable, with codes remaining 12 bits wide until a
      // clear.
      if (fNextCode < kTableSize) {
        fTable[fNextCode] = Entry{int16_t(previous), first,
                                  int16_t(fTable[previous].length + 1)};
        ++fNextCode;
        // The width goes up when fNextCode reaches 511, 1023 and 2047, so code 511 is already read
        // with 10 bits. Changing this by one would put all later codes out of step.
        if (fNextCode == (1 << fCodeSize) - 1 && fCodeSize < 12) ++fCodeSize;
      }
      // Uses the code as it was read, since `code` was replaced by `previous` in the repeat case.
      // The entry it names has been added by now.
      previous = read;
    }
  }
}

// ------------------------------------------------------------- PackBits

bool DecodePackBits(dng_stream& stream, uint8_t* destination, uint32_t count) {
  // The control byte is signed. 0 to 127 copies that many bytes plus one, -1 to -127 repeats the
  // next byte 1 - n times, and -128 does nothing. For example, 0xFE is -2 and gives three copies.
  // Runs are checked against the room before anything is written.
  while (count) {
    const int32_t n = int8_t(stream.ReadU8());
    if (n >= 0) {
      const uint32_t run = uint32_t(n) + 1;
      if (run > count) return false;
      stream.ReadBytes(destination, run);
      destination += run;
      count -= run;
    } else if (n != -128) {
      const uint32_t run = uint32_t(1 - n);
      if (run > count) return false;
      std::memset(destination, stream.ReadU8(), run);
      destination += run;
      count -= run;
    }
  }
  return true;
}

// ------------------------------------------------------------- fk_read_image

bool fk_read_image::CanReadTile(const dng_ifd& ifd) {
  if (dng_read_image::CanReadTile(ifd)) return true;
  if (ifd.fSampleFormat[0] != sfUnsignedInteger) return false;
  const uint32_t bits = ifd.fBitsPerSample[0];
  if (IsTiffCompression(ifd.fCompression)) {
    return (ifd.fPredictor == 1 || ifd.fPredictor == 2) &&
           (bits == 8 || bits == 16);
  }
  return ifd.fCompression == ccJPEG && ifd.IsPlainJpeg();
}

// Has to cover each compression that ReadTile expands itself, because that path throws when
// fCompressedBuffer is absent or too small.
bool fk_read_image::NeedsCompressedBuffer(const dng_ifd& ifd) {
  return IsTiffCompression(ifd.fCompression);
}

bool fk_read_image::ReadTile(dng_host& host, const dng_ifd& ifd,
                             dng_stream& stream, dng_image& image,
                             const dng_rect_int32& tileArea, uint32_t plane,
                             uint32_t planes, uint32_t tileByteCount) {
  if (!IsTiffCompression(ifd.fCompression)) {
    return dng_read_image::ReadTile(host, ifd, stream, image, tileArea, plane,
                                    planes, tileByteCount);
  }

  const uint32_t sampleSize = ifd.fBitsPerSample[0] == 8 ? 1 : 2;
  dng_pixel_buffer buffer;
  buffer.fArea = tileArea;
  buffer.fPlane = plane;
  buffer.fPlanes = planes;
  buffer.fColStep = int32_t(planes);
  buffer.fPlaneStep = 1;
  // Rows are packed without padding and planes are interleaved, matching the decoders' output.
  // Steps count samples, not bytes: 256 columns of 3 planes give a row step of 768.
  const uint64_t rowStep = uint64_t(tileArea.W()) * planes;
  if (rowStep > 0x7FFFFFFF) ThrowBadFormat("tile too wide");
  buffer.fRowStep = int32_t(rowStep);
  buffer.fPixelType = sampleSize == 1 ? kPixelType_uint8 : kPixelType_uint16;
  buffer.fPixelSize = sampleSize;

  const uint32_t decodedSize =
      ComputeBlockByteCount(tileArea.W(), tileArea.H(), planes, sampleSize);
  // The first strip or tile is the largest, so one buffer serves the read.
  if (!fUncompressedBuffer || fUncompressedBuffer->ByteCount() < decodedSize) {
    // The old block is released first, so the two are never held together.
    fUncompressedBuffer.reset();
    fUncompressedBuffer = host.AllocateBlock(decodedSize);
  }
  buffer.fData = fUncompressedBuffer->Data();
  uint8_t* decoded = fUncompressedBuffer->Buffer_uint8();

  if (!fCompressedBuffer || fCompressedBuffer->ByteCount() < tileByteCount)
    ThrowBadFormat("no room for the compressed tile");
  uint8_t* compressed = fCompressedBuffer->Buffer_uint8();
  stream.ReadBytes(compressed, tileByteCount);

  switch (ifd.fCompression) {
    case kCompressionLZW: {
      fk_lzw_decoder decoder;
      if (!decoder.Expand(compressed, decoded, tileByteCount, decodedSize))
        ThrowBadFormat("LZW data");
      break;
    }
    case kCompressionPackBits: {
      dng_stream packed(compressed, tileByteCount);
      if (!DecodePackBits(packed, decoded, decodedSize))
        ThrowBadFormat("PackBits data");
      break;
    }
    default: {
      // Only the two Deflate codes get here. zlib reports an error when the output would exceed
      // decodedSize, and a shorter result is refused too, so the tile must fill exactly. Lack of
      // memory is kept apart from damaged data.
      uLongf got = decodedSize;
      const int status = uncompress(decoded, &got, compressed, tileByteCount);
      if (status == Z_MEM_ERROR) ThrowOutOfMemory("inflate");
      if (status != Z_OK || got < decodedSize) ThrowBadFormat("Deflate data");
      break;
    }
  }

  // Swapping must come before the predictor: 16-bit differences added in the wrong byte order
  // would carry between the wrong bytes.
  if (stream.SwapsBytes()) SwapTileBytes(host, buffer);
  UndoPredictor(host, ifd, buffer);
  image.StorePixels(buffer);
  return true;
}

void fk_read_image::SwapTileBytes(dng_host&, dng_pixel_buffer& buffer) {
  // fRowStep already includes the planes, so this counts all samples. Single-byte samples match
  // neither branch and stay as they are.
  const uint64_t samples = uint64_t(buffer.fArea.H()) * buffer.fRowStep;
  if (samples > 0xFFFFFFFFu) ThrowBadFormat("tile too large");
  if (buffer.fPixelSize == 2) {
    gDngKernels.SwapBytes16(static_cast<uint16_t*>(buffer.fData),
                            uint32_t(samples));
  } else if (buffer.fPixelSize == 4) {
    gDngKernels.SwapBytes32(static_cast<uint32_t*>(buffer.fData),
                            uint32_t(samples));
  }
}

void fk_read_image::UndoPredictor(dng_host&, const dng_ifd& ifd,
                                  dng_pixel_buffer& buffer) {
  if (ifd.fPredictor == 1) return;
  if (ifd.fPredictor != 2) ThrowBadFormat("predictor");
  if (buffer.fPixelSize == 1)
    UndoHorizontalDifference<uint8_t>(buffer);
  else if (buffer.fPixelSize == 2)
    UndoHorizontalDifference<uint16_t>(buffer);
  else
    ThrowBadFormat("predictor on this sample size");
}

// When the directory has shared JPEG tables, the codec still needs one continuous JPEG. The tables
// lose their two-byte end marker and the tile its two-byte start marker, then they are joined: 574
// bytes of tables and a 10000-byte tile make 572 + 9998 = 10570 bytes.
bool fk_read_image::ReadPlainJpeg(dng_host& host, const dng_ifd& ifd,
                                  dng_stream& stream, dng_image& image,
                                  const dng_rect_int32& tileArea,
                                  uint32_t plane, uint32_t planes,
                                  uint32_t tileByteCount) {
  MXJPEG::InitializeJPEGDecoderOnce();

  if (tileByteCount <= 2) ThrowEndOfFile("JPEG tile");
  const uint64_t length = stream.TotalLength();
  // Kept because reading the tables moves the stream away from the tile.
  const uint64_t tilePosition = stream.Position();
  const bool tables = ifd.fJPEGTablesCount != 0;
  uint64_t tablesBytes = 0;
  if (tables) {
    if (ifd.fJPEGTablesCount < 4) ThrowEndOfFile("JPEG tables");
    // Both parts lie in the stream before the block is sized; sums in 64
    // bits cannot wrap.
    if (ifd.fJPEGTablesOffset > length ||
        ifd.fJPEGTablesCount > length - ifd.fJPEGTablesOffset) {
      ThrowEndOfFile("JPEG tables");
    }
    tablesBytes = ifd.fJPEGTablesCount - 2;
  }
  if (tilePosition > length || tileByteCount > length - tilePosition)
    ThrowEndOfFile("JPEG tile");
  const uint64_t tileBytes = tables ? tileByteCount - 2 : tileByteCount;
  const uint64_t total = tablesBytes + tileBytes;
  if (total > 0xFFFFFFFFu) ThrowBadFormat("JPEG data too large");

  std::unique_ptr<dng_memory_block> block = host.AllocateBlock(uint32_t(total));
  uint8_t* data = block->Buffer_uint8();
  if (tables) {
    stream.SeekForReading(ifd.fJPEGTablesOffset);
    stream.ReadBytes(data, uint32_t(tablesBytes));
    stream.SeekForReading(tilePosition + 2);
    stream.ReadBytes(data + tablesBytes, uint32_t(tileBytes));
  } else {
    stream.ReadBytes(data, uint32_t(tileBytes));
    const fk_ifd* engineIFD = dynamic_cast<const fk_ifd*>(&ifd);
    // Applies only without tables, where the first byte comes from the tile itself. The length
    // check above guarantees that the byte exists.
    if (engineIFD && engineIFD->fForceJPEGMarker) data[0] = 0xFF;
  }

  int32_t errorCode = 0;
  try {
    MXJPEGDecodeOptions options;
    MXJPEGDecodeOptionsInitDefault(&options);
    MXJPEG::Decoder decoder(data, uint32_t(total), options, 0, nullptr);
    const MXJPEGHeader header = decoder.ReadHeader(nullptr);
    // The writer is set up for exactly this tile's area and planes, so a differing header is
    // refused before any pixels are decoded.
    if (header.width != tileArea.W() || header.height != tileArea.H() ||
        header.components != planes) {
      ThrowBadFormat("JPEG header differs from the tile");
    }
    const int32_t space = JpegOutputSpace(ifd, planes);
    fk_TiledContentWriter writer(image, tileArea, plane, planes, &errorCode);
    decoder.ReadTiledContent(space, writer);
  } catch (const MXJPEG::Exception& e) {
    // An error code recorded through the writer takes precedence over the codec's own. If neither
    // yields a code, the data is reported as malformed, so a failure cannot end as success.
    if (errorCode) ThrowDngError(errorCode);
    const int32_t code = MXJPEGStatusToDngError(e.GetCode());
    ThrowDngError(code ? code : dng_error_malformed);
  } catch (const dng_exception&) {
    throw;
  } catch (...) {
    ThrowDngError(errorCode ? errorCode : dng_error_malformed);
  }
  // Covers an error that was recorded while the codec returned normally.
  if (errorCode) ThrowDngError(errorCode);
  return true;
}
