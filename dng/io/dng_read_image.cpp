/*
 * Reads the pixels an IFD describes into an image. Read checks the IFD and loads the tile tables,
 * then either decodes chunky lossless-JPEG tiles on the host's workers or walks passes, tiles and
 * chunks through ReadTile. Uncompressed chunks are unpacked in a band buffer and stored;
 * lossless-JPEG rows go through dng_image_spooler, which puts them straight into a plain image or
 * collects them in bands. Row-interleaved images are read through a wrapper that remaps rows. Read
 * must allocate the band buffer before an uncompressed chunk is read.
 */
#include "dng/io/dng_read_image.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <utility>
#include <vector>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_area_task.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_lossless_jpeg.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_types.h"
#include "dng/io/dng_tag_values.h"

namespace {

// Bands are sized to about this many bytes.
constexpr uint64_t kBandBytes = 128 * 1024;

// Tiles may reach past the image, but not by more than this (or the
// image's own size): decoding the unseen part costs as much as the rest.
constexpr uint32_t kMaxTileOverhang = 4096;

// Size in bytes of the unpacked sample, not of the stored one: 12 bits take 2 bytes, 24 bits take
// 4.
uint32_t SampleSizeForBits(uint32_t bits) {
  return bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
}

uint32_t PixelTypeForSize(uint32_t size) {
  return size == 1   ? kPixelType_uint8
         : size == 2 ? kPixelType_uint16
                     : kPixelType_uint32;
}

// Block sizes are 32-bit; without this check a larger size would be cut down to a block too small
// for its data.
uint32_t CheckedBlockSize(uint64_t bytes) {
  if (bytes > 0xFFFFFFFFull) ThrowOutOfMemory();
  return uint32_t(bytes);
}

// Planes past the end of the table use its last entry.
uint32_t BitsOfPlane(const dng_ifd& ifd, uint32_t plane) {
  return ifd.fBitsPerSample[std::min(plane, dng_ifd::kMaxSamplesPerPixel - 1)];
}

// Rows of a band: a multiple of the sub-tile rows k, at least k.
uint64_t BandRows(uint64_t rowBytes, uint64_t rowsWanted, uint32_t k) {
  // Rows of 6000 bytes fit 21 times into 131072; with k = 4 and 100 rows wanted the band gets 20.
  // Empty rows skip the division.
  const uint64_t fit = rowBytes ? kBandBytes / rowBytes : rowsWanted;
  const uint64_t rows = std::max<uint64_t>(k, std::min(fit, rowsWanted));
  return k * (rows / k);
}

// The tile or strip table of one kind: from the IFD for up to 32 entries,
// else read from the stream once its bytes are known to be there.
std::vector<uint64_t> ReadTileTable(dng_stream& stream, uint64_t tiles,
                                    uint32_t type, uint32_t count,
                                    uint64_t position, const uint64_t* table) {
  std::vector<uint64_t> values;
  if (tiles <= dng_ifd::kMaxTileInfo) {
    values.assign(table, table + tiles);
    return values;
  }
  if (count < tiles) ThrowBadFormat("tile table too short");
  const uint64_t length = stream.TotalLength();
  const uint64_t bytes = tiles * TagTypeByteSize(type);
  if (position > length || bytes > length - position)
    ThrowBadFormat("tile table outside the file");
  values.resize(tiles);
  // This moves the stream, so callers seek again before they read tile data.
  stream.SeekForReading(position);
  for (uint64_t i = 0; i < tiles; ++i) values[i] = stream.ReadTypedUInt32(type);
  return values;
}

void SwapBytes16(uint8_t* p, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i, p += 2) std::swap(p[0], p[1]);
}

void SwapBytes32(uint8_t* p, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i, p += 4) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
  }
}

// One row of `count` samples of `bits` bits, most significant bit first.
template <class T>
void UnpackBits(const uint8_t* src, T* dst, uint32_t count, uint32_t bits) {
  // Bytes enter at the low end and samples leave from the top of the held bits. At most 31 bits
  // are left over before a byte is added, so 39 are held at most; older bits that drift upward are
  // masked off. With 10-bit samples, two bytes give the first sample and leave 6 bits for the
  // next.
  uint64_t acc = 0;
  uint32_t held = 0;
  const uint64_t mask = (uint64_t(1) << bits) - 1;
  for (uint32_t i = 0; i < count; ++i) {
    while (held < bits) {
      acc = (acc << 8) | *src++;
      held += 8;
    }
    held -= bits;
    dst[i] = T((acc >> held) & mask);
  }
}

// Two samples share three bytes: AB CD EF (hex) gives ABC and DEF.
void Unpack12(const uint8_t* src, uint16_t* dst, uint32_t count) {
  uint32_t i = 0;
  for (; i + 1 < count; i += 2, src += 3) {
    dst[i] = uint16_t((src[0] << 4) | (src[1] >> 4));
    dst[i + 1] = uint16_t(((src[1] & 15) << 8) | src[2]);
  }
  // An odd last sample takes one and a half bytes; the other half byte is padding.
  if (i < count) dst[i] = uint16_t((src[0] << 4) | (src[1] >> 4));
}

// Describes band memory without copying it. For 3 planes and 100 columns, `rowPlanes` gives column
// step 1 and plane step 100, since a row's planes follow one another; otherwise the steps are 3
// and 1. The row step is 300 in both cases.
dng_pixel_buffer BandBuffer(const dng_rect_int32& area, uint32_t plane,
                            uint32_t planes, uint32_t sampleSize,
                            bool rowPlanes, void* data) {
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlane = plane;
  buffer.fPlanes = planes;
  const int32_t cols = int32_t(area.W());
  if (rowPlanes) {
    buffer.fColStep = 1;
    buffer.fPlaneStep = cols;
  } else {
    buffer.fColStep = int32_t(planes);
    buffer.fPlaneStep = 1;
  }
  buffer.fRowStep = int32_t(planes) * cols;
  buffer.fPixelType = PixelTypeForSize(sampleSize);
  buffer.fPixelSize = sampleSize;
  buffer.fData = data;
  return buffer;
}

}  // namespace

void ReorderSubTileBlocks(dng_host& host, uint8_t* data, uint32_t rows,
                          uint32_t cols, uint32_t pixelBytes,
                          uint32_t blockRows, uint32_t blockCols,
                          std::unique_ptr<dng_memory_block>& scratch) {
  // The copy loops below cover whole blocks, so a remainder would leave part of the tile
  // unwritten.
  if (blockRows == 0 || blockCols == 0 || rows % blockRows != 0 ||
      cols % blockCols != 0) {
    ThrowBadFormat("sub-tile blocks do not fit the tile");
  }
  const uint64_t rowBytes = uint64_t(cols) * pixelBytes;
  const uint32_t bytes = CheckedBlockSize(rowBytes * rows);
  // The scratch block belongs to the caller and is replaced just when too small, so that later
  // bands can reuse it.
  if (!scratch || scratch->ByteCount() < bytes)
    scratch = host.AllocateBlock(bytes);

  const uint64_t blockRowBytes = uint64_t(blockCols) * pixelBytes;
  const uint32_t blocksAcross = cols / blockCols;
  // The source holds one complete block after another, while the result has normal rows. In a 4 x
  // 4 tile of one-byte pixels with 2 x 2 blocks, source bytes 4 to 7 are the second block: 4 and 5
  // go to row 0, columns 2 and 3, and 6 and 7 to row 1 below them.
  const uint8_t* src = data;
  uint8_t* dst = scratch->Buffer_uint8();
  for (uint32_t br = 0; br < rows / blockRows; ++br) {
    for (uint32_t bc = 0; bc < blocksAcross; ++bc) {
      for (uint32_t r = 0; r < blockRows; ++r) {
        const uint64_t row = uint64_t(br) * blockRows + r;
        std::memcpy(dst + row * rowBytes + bc * blockRowBytes, src,
                    blockRowBytes);
        src += blockRowBytes;
      }
    }
  }
  // Copying back keeps pixel buffers that already describe `data` valid.
  std::memcpy(data, dst, bytes);
}

// ------------------------------------------------- dng_row_interleaved_image

dng_row_interleaved_image::dng_row_interleaved_image(dng_image& image,
                                                     uint32_t factor)
    : dng_image(image.Bounds(), image.Planes(), image.PixelType()),
      fImage(image),
      fFactor(factor ? factor : 1) {}

// Turns a stored row into its image row. The file holds all rows of phase 0, then those of phase
// 1, and so on, phase p being image rows p, p + factor, p + 2 x factor. With 10 rows and factor 4
// the phases hold 3, 3, 2 and 2 rows; stored row 4 is the second of phase 1 and maps to row 5.
int32_t dng_row_interleaved_image::MapRow(int32_t row) const {
  const uint64_t rows = Height();
  const int64_t top = fBounds.t;
  if (row < top) return row;
  uint64_t stored = uint64_t(int64_t(row) - top);
  for (uint64_t phase = 0; phase < fFactor; ++phase) {
    const uint64_t phaseRows = (rows + fFactor - 1 - phase) / fFactor;
    if (stored < phaseRows)
      return int32_t(top + int64_t(phase + stored * fFactor));
    stored -= phaseRows;
  }
  // Rows below the image, like those above it, map to themselves and so stay outside.
  return row;
}

void dng_row_interleaved_image::ReadPixels(dng_pixel_buffer& buffer) const {
  for (int32_t row = buffer.fArea.t; row < buffer.fArea.b; ++row) {
    // Neighbouring stored rows lie apart in the image, so each row is passed on alone. The view
    // keeps the buffer's steps; its data pointer moves to the row's first pixel while its area
    // names the mapped row.
    dng_pixel_buffer view(buffer);
    view.fData = buffer.PixelAddress(row, buffer.fArea.l, buffer.fPlane);
    const int32_t mapped = MapRow(row);
    view.fArea =
        dng_rect_int32(mapped, buffer.fArea.l, mapped + 1, buffer.fArea.r);
    fImage.ReadPixels(view);
  }
}

void dng_row_interleaved_image::WritePixels(const dng_pixel_buffer& buffer) {
  for (int32_t row = buffer.fArea.t; row < buffer.fArea.b; ++row) {
    dng_pixel_buffer view(buffer);
    view.fData = buffer.PixelAddress(row, buffer.fArea.l, buffer.fPlane);
    const int32_t mapped = MapRow(row);
    view.fArea =
        dng_rect_int32(mapped, buffer.fArea.l, mapped + 1, buffer.fArea.r);
    fImage.WritePixels(view);
  }
}

// --------------------------------------------------------- dng_image_spooler

dng_image_spooler::dng_image_spooler(
    dng_host& host, const dng_ifd& ifd, dng_image& image,
    const dng_rect_int32& tileArea, uint32_t plane, uint32_t planes,
    dng_memory_block& bandBuffer,
    std::unique_ptr<dng_memory_block>& subTileBuffer)
    : fHost(host),
      fIFD(ifd),
      fImage(image),
      fTileArea(tileArea),
      fPlane(plane),
      fPlanes(planes),
      fBlock(bandBuffer),
      fSubTileBuffer(subTileBuffer),
      fBuffer(bandBuffer.Buffer_uint8()) {
  const uint64_t rowBytes = uint64_t(planes) * tileArea.W() * 2;
  const uint32_t k = std::max(ifd.fSubTileBlockRows, 1u);
  uint64_t rows = rowBytes ? bandBuffer.ByteCount() / rowBytes : 0;
  // Bands hold whole sub-tile blocks, because ReorderSubTileBlocks works on one band at a time and
  // rejects a partial block.
  rows = k * (rows / k);
  if (rows == 0) ThrowProgramError("band buffer too small");
  rows = std::min<uint64_t>(rows, tileArea.H());
  fBandArea = dng_rect_int32(tileArea.t, tileArea.l,
                             int32_t(tileArea.t + int64_t(rows)), tileArea.r);
  fBufferSize = uint32_t(rows * rowBytes);

  // Only an exact plain image: subclasses may act on each store.
  if (typeid(image) == typeid(dng_simple_image) && ifd.fSubTileBlockRows <= 1) {
    dng_pixel_buffer view;
    static_cast<const dng_simple_image&>(image).GetPixelBuffer(view);
    const dng_rect_int32& area = view.fArea;
    // Rows can be decoded in place just when the image's memory matches the decoder's output:
    // 16-bit samples, all planes interleaved from plane 0, no gaps between columns, and a tile
    // inside the left and right edges. The tile may reach below the image; Spool drops those rows.
    if (view.fPixelType == kPixelType_uint16 && plane == 0 &&
        planes == view.fPlanes && view.fColStep == int32_t(planes) &&
        (planes == 1 || view.fPlaneStep == 1) && tileArea.l >= area.l &&
        tileArea.r <= area.r && tileArea.t >= area.t && tileArea.t < area.b) {
      // A non-null fDirect.fData marks the direct mode from here on.
      fDirect = view;
      fNextRow = tileArea.t;
    }
  }
}

void* dng_image_spooler::NextRowBuffer(uint32_t count) {
  // Reset first, so that Spool cannot take an earlier row's address for the current one.
  fDirectRow = nullptr;
  if (!fDirect.fData || fNextRow >= fDirect.fArea.b ||
      count != DirectRowBytes())
    return nullptr;
  fDirectRow = fDirect.DirtyPixel_uint16(fNextRow, fTileArea.l, 0);
  return fDirectRow;
}

void dng_image_spooler::Spool(const void* data, uint32_t count) {
  if (fDirect.fData) {
    if (count == DirectRowBytes()) {
      // Rows below the image are dropped, as storing them would be.
      if (fNextRow < fDirect.fArea.b) {
        // Equal pointers mean the decoder already wrote the row to its final place; otherwise it
        // used its own buffer and the row is copied.
        if (data != fDirectRow)
          std::memcpy(fDirect.DirtyPixel_uint16(fNextRow, fTileArea.l, 0), data,
                      count);
        // Bands poll once each, but this path has none, so it polls every 64 rows.
        if ((++fNextRow - fTileArea.t) % 64 == 0) fHost.PollAbort();
      }
      fDirectRow = nullptr;
      return;
    }
    // Rows of another size: the rest goes through bands.
    fDirect.fData = nullptr;
    const int64_t height = fBandArea.H();
    // Earlier rows are already in the image, so the bands start at the next one. Clearing fData
    // above makes the switch last for the rest of the tile.
    fBandArea.t = fNextRow;
    fBandArea.b = int32_t(std::min<int64_t>(fBandArea.t + height, fTileArea.b));
    fBufferSize = uint32_t(uint64_t(std::max<int64_t>(fBandArea.H(), 0)) *
                           fPlanes * fTileArea.W() * 2);
    fBufferCount = 0;
  }
  const uint8_t* src = static_cast<const uint8_t*>(data);
  // The input may come in pieces of any length and is cut at band ends. Data beyond the tile's
  // last row are ignored.
  while (count && fBandArea.t < fTileArea.b) {
    const uint32_t take = std::min(count, fBufferSize - fBufferCount);
    std::memcpy(fBuffer + fBufferCount, src, take);
    fBufferCount += take;
    src += take;
    count -= take;
    // An unfilled band waits for the next call. The last band ends at the tile's bottom, so a
    // complete tile leaves nothing unsaved.
    if (fBufferCount < fBufferSize) break;

    fHost.PollAbort();
    // Blocks must be put in order before the store, as the image may keep the pixels at once.
    if (fIFD.fSubTileBlockRows > 1) {
      ReorderSubTileBlocks(fHost, fBuffer, fBandArea.H(), fBandArea.W(),
                           fPlanes * 2, fIFD.fSubTileBlockRows,
                           fIFD.fSubTileBlockCols, fSubTileBuffer);
    }
    fImage.StorePixels(
        BandBuffer(fBandArea, fPlane, fPlanes, 2, false, fBuffer));

    const int64_t height = fBandArea.H();
    fBandArea.t = fBandArea.b;
    // The last band may be shorter: 50 rows in bands of 21 go out as 21, 21 and 8. After it the
    // area is empty, which ends the loop.
    fBandArea.b = int32_t(std::min<int64_t>(fBandArea.b + height, fTileArea.b));
    fBufferSize =
        uint32_t(uint64_t(fBandArea.H()) * fPlanes * fTileArea.W() * 2);
    fBufferCount = 0;
  }
}

// ------------------------------------------------------------ dng_read_image

dng_read_image::dng_read_image() = default;

dng_read_image::~dng_read_image() = default;

bool dng_read_image::CanReadTile(const dng_ifd& ifd) {
  if (ifd.fSampleFormat[0] != sfUnsignedInteger) return false;
  const uint32_t bits = ifd.fBitsPerSample[0];
  switch (ifd.fCompression) {
    case ccUncompressed:
      return bits >= 8 && bits <= 32;
    case ccJPEG:
      // ReadPlainJpeg has no decoder in this class, so such an image is refused before reading
      // starts.
      if (ifd.IsPlainJpeg()) return false;
      return bits >= 8 && bits <= 16;
    default:
      return false;
  }
}

// The decoders here take their data from the stream, so Read need not allocate a buffer for a
// whole compressed tile.
bool dng_read_image::NeedsCompressedBuffer(const dng_ifd&) { return false; }

bool dng_read_image::CanRead(const dng_ifd& ifd) {
  if (ifd.fImageWidth == 0 || ifd.fImageLength == 0 ||
      ifd.fSamplesPerPixel == 0 || ifd.fBitsPerSample[0] == 0) {
    return false;
  }
  // The per-sample arrays end at kMaxSamplesPerPixel, so samples beyond that are not compared.
  const uint32_t samples =
      std::min(ifd.fSamplesPerPixel, dng_ifd::kMaxSamplesPerPixel);
  // One sample size and type serve a whole band, so the samples must agree in both.
  for (uint32_t j = 1; j < samples; ++j) {
    if (ifd.fBitsPerSample[j] != ifd.fBitsPerSample[0] ||
        ifd.fSampleFormat[j] != ifd.fSampleFormat[0]) {
      return false;
    }
  }

  if (ifd.fPlanarConfiguration != pcInterleaved &&
      ifd.fPlanarConfiguration != pcPlanar &&
      ifd.fPlanarConfiguration != pcRowInterleaved) {
    return false;
  }
  // Exactly one of the two layouts must be present; both or neither is refused.
  if (ifd.fUsesStrips == ifd.fUsesTiles) return false;

  const uint64_t tiles = ifd.TileCount();
  if (tiles == 0) return false;

  const bool compressed = ifd.fCompression != ccUncompressed;
  // Several tiles need one table entry each. A single tile is held to less: if compressed, it must
  // have a byte count.
  if (tiles > 1) {
    if (ifd.fTileOffsetsCount != tiles) return false;
    if (compressed && ifd.fTileByteCountsCount != tiles) return false;
  } else if (compressed && ifd.fTileByteCount[0] == 0) {
    return false;
  }

  return CanReadTile(ifd);
}

bool dng_read_image::ReadTile(dng_host& host, const dng_ifd& ifd,
                              dng_stream& stream, dng_image& image,
                              const dng_rect_int32& tileArea, uint32_t plane,
                              uint32_t planes, uint32_t tileByteCount) {
  bool ok;
  switch (ifd.fCompression) {
    case ccUncompressed:
      ok = ReadUncompressed(host, ifd, stream, image, tileArea, plane, planes);
      break;
    case ccJPEG:
      ok = ifd.IsPlainJpeg()
               ? ReadPlainJpeg(host, ifd, stream, image, tileArea, plane,
                               planes, tileByteCount)
               : ReadLosslessJpeg(host, ifd, stream, image, tileArea, plane,
                                  planes, tileByteCount);
      break;
    default:
      ThrowBadFormat("compression");
  }
  // Failure leaves as an exception, so the function returns true or not at all.
  if (!ok) ThrowBadFormat("tile");
  return true;
}

bool dng_read_image::ReadUncompressed(dng_host& host, const dng_ifd& ifd,
                                      dng_stream& stream, dng_image& image,
                                      const dng_rect_int32& tileArea,
                                      uint32_t plane, uint32_t planes) {
  if (!fUncompressedBuffer) ThrowBadFormat("no band buffer");

  const uint32_t rows = tileArea.H();
  const uint32_t cols = tileArea.W();
  const bool rowPlanes = ifd.fPlanarConfiguration == pcRowInterleaved;
  // With row-interleaved planes each image row is stored as one row per plane: 10 rows of 100
  // columns and 3 planes are 30 stored rows of 100 samples, not 10 of 300. This decides where the
  // row padding falls.
  const uint64_t rowsStored = rowPlanes ? uint64_t(planes) * rows : rows;
  const uint64_t rowSamples = rowPlanes ? cols : uint64_t(planes) * cols;

  const uint32_t bits = BitsOfPlane(ifd, plane);
  if (bits < 8 || bits > 32) return false;
  const uint32_t sampleSize = SampleSizeForBits(bits);

  const uint64_t samples = rowsStored * rowSamples;
  if (samples * sampleSize > fUncompressedBuffer->ByteCount())
    ThrowBadFormat("band too small");
  uint8_t* band = fUncompressedBuffer->Buffer_uint8();

  if (bits == 8 || bits == 16 || bits == 32) {
    stream.ReadBytes(band, uint32_t(samples * sampleSize));
    // Swapping is for whole 16- and 32-bit samples; packed samples are a plain run of bits, high
    // bit first, in either byte order.
    if (stream.SwapsBytes()) {
      if (bits == 16) SwapBytes16(band, samples);
      if (bits == 32) SwapBytes32(band, samples);
    }
  } else {
    // Each stored row starts on a byte: 101 samples of 12 bits are 1212 bits and take 152 bytes.
    const uint64_t packedRow = (rowSamples * bits + 7) / 8;
    const uint32_t packedBytes = CheckedBlockSize(packedRow * rowsStored);
    if (!fPackedBuffer || fPackedBuffer->ByteCount() < packedBytes) {
      // The old block is released first, so that both need not fit in memory together.
      fPackedBuffer.reset();
      fPackedBuffer = host.AllocateBlock(packedBytes);
    }
    const uint8_t* packed = fPackedBuffer->Buffer_uint8();
    stream.ReadBytes(fPackedBuffer->Data(), packedBytes);
    for (uint64_t r = 0; r < rowsStored; ++r) {
      const uint8_t* src = packed + r * packedRow;
      // 8-bit samples took the branch above, so just 2- and 4-byte samples remain.
      if (sampleSize == 2) {
        uint16_t* dst = reinterpret_cast<uint16_t*>(band) + r * rowSamples;
        if (bits == 12)
          Unpack12(src, dst, uint32_t(rowSamples));
        else
          UnpackBits(src, dst, uint32_t(rowSamples), bits);
      } else {
        uint32_t* dst = reinterpret_cast<uint32_t*>(band) + r * rowSamples;
        UnpackBits(src, dst, uint32_t(rowSamples), bits);
      }
    }
  }

  dng_pixel_buffer buffer =
      BandBuffer(tileArea, plane, planes, sampleSize, rowPlanes, band);

  // `buffer` describes the band itself, so the shift and the reordering below both change the
  // pixels that are stored.
  if (ifd.fSampleBitShift && sampleSize == 2)
    buffer.ShiftSamplesRight(ifd.fSampleBitShift);

  if (ifd.fSubTileBlockRows > 1) {
    // A row-interleaved stored row holds one plane, so there a block's pixel is a single sample;
    // otherwise it is all planes together.
    ReorderSubTileBlocks(host, band, uint32_t(rowsStored), cols,
                         (rowPlanes ? 1 : planes) * sampleSize,
                         ifd.fSubTileBlockRows, ifd.fSubTileBlockCols,
                         fSubTileBlockBuffer);
  }

  image.StorePixels(buffer);
  return true;
}

bool dng_read_image::ReadPlainJpeg(dng_host&, const dng_ifd&, dng_stream&,
                                   dng_image&, const dng_rect_int32&, uint32_t,
                                   uint32_t, uint32_t) {
  // ReadTile turns this into a bad-format error.
  return false;
}

bool dng_read_image::ReadLosslessJpeg(dng_host& host, const dng_ifd& ifd,
                                      dng_stream& stream, dng_image& image,
                                      const dng_rect_int32& tileArea,
                                      uint32_t plane, uint32_t planes,
                                      uint32_t tileByteCount) {
  const uint64_t rows = tileArea.H();
  const uint64_t rowBytes = uint64_t(planes) * tileArea.W() * 2;
  const uint32_t k = std::max(ifd.fSubTileBlockRows, 1u);
  // A band needs at least k rows, which a shorter tile could not fill.
  if (k > rows) ThrowBadFormat("sub-tile rows exceed the tile");

  const uint64_t bandBytes = BandRows(rowBytes, rows, k) * rowBytes;
  // A smaller block left by an earlier tile still serves if it holds k rows, since the spooler
  // fits its bands to the block it gets.
  if (!fUncompressedBuffer || fUncompressedBuffer->ByteCount() < k * rowBytes) {
    fUncompressedBuffer.reset();
    fUncompressedBuffer = host.AllocateBlock(CheckedBlockSize(bandBytes));
  }

  const uint64_t start = stream.Position();
  dng_image_spooler spooler(host, ifd, image, tileArea, plane, planes,
                            *fUncompressedBuffer, fSubTileBlockBuffer);
  // Passing the same size as minimum and maximum makes the decoder refuse an image that does not
  // fill the tile exactly.
  const uint64_t decoded = rowBytes * rows;
  DecodeLosslessJpegStream(stream, spooler, decoded, decoded,
                           ifd.fLosslessJPEGBug16);
  // The decoder reads from the whole file's stream and is not told where the tile ends, so the end
  // is checked afterwards.
  if (stream.Position() > start + tileByteCount)
    ThrowBadFormat("lossless JPEG overruns its tile");
  return true;
}

namespace {

// Lossless-JPEG tiles decode independently of one another: their bytes are
// read in file order on the calling thread, then the host's workers decode
// them, each with its own band buffers. One image tile is the task's unit
// cell and largest tile, so each task tile is exactly one image tile.
class dng_lossless_tiles_task : public dng_area_task {
 public:
  dng_lossless_tiles_task(dng_host& host, const dng_ifd& ifd, dng_image& image,
                          const uint8_t* data,
                          const std::vector<uint64_t>& starts,
                          const std::vector<uint64_t>& counts, uint32_t planes)
      : fHost(host),
        fIFD(ifd),
        fImage(image),
        fData(data),
        fStarts(starts),
        fCounts(counts),
        fPlanes(planes) {
    fUnitCell =
        dng_point_int32(int32_t(ifd.fTileLength), int32_t(ifd.fTileWidth));
    fMaxTileSize = fUnitCell;
    fMinTaskArea = uint32_t(std::min<uint64_t>(
        uint64_t(ifd.fTileLength) * ifd.fTileWidth, 0xFFFFFFFFu));
  }

  void ProcessTile(uint32_t thread, const dng_rect_int32& cell,
                   dng_abort_sniffer*) override {
    // Cells lie on a grid of full tiles starting at 0, so division gives the tile's row and
    // column; TileBounds then supplies its place in the image.
    const uint32_t row = uint32_t(cell.t) / fIFD.fTileLength;
    const uint32_t col = uint32_t(cell.l) / fIFD.fTileWidth;
    const uint64_t index = uint64_t(row) * fIFD.TileColumns() + col;
    const dng_rect_int32 tileArea = fIFD.TileBounds(row, col);
    const uint64_t rowBytes = uint64_t(fPlanes) * tileArea.W() * 2;
    const uint64_t rows = tileArea.H();
    const uint32_t k = std::max(fIFD.fSubTileBlockRows, 1u);
    if (k > rows) ThrowBadFormat("sub-tile rows exceed the tile");
    // Buffers are chosen by thread number, so workers do not share one, and a thread's next tile
    // can reuse them.
    std::unique_ptr<dng_memory_block>& band = fBand[thread];
    if (!band || band->ByteCount() < k * rowBytes) {
      band.reset();
      band = fHost.AllocateBlock(
          CheckedBlockSize(BandRows(rowBytes, rows, k) * rowBytes));
    }
    // The stream covers just this tile's bytes, so an overrun meets the end of the data. It is
    // reported below as the same error that ReadLosslessJpeg gives.
    dng_stream stream(fData + fStarts[index], uint32_t(fCounts[index]));
    dng_image_spooler spooler(fHost, fIFD, fImage, tileArea, 0, fPlanes, *band,
                              fSubTile[thread]);
    const uint64_t decoded = rowBytes * rows;
    try {
      DecodeLosslessJpegStream(stream, spooler, decoded, decoded,
                               fIFD.fLosslessJPEGBug16);
    } catch (const dng_exception& e) {
      // Reading past the tile's own bytes.
      if (e.ErrorCode() == dng_error_past_end)
        ThrowBadFormat("lossless JPEG overruns its tile");
      throw;
    }
  }

 private:
  dng_host& fHost;
  const dng_ifd& fIFD;
  dng_image& fImage;
  // The bytes and both vectors belong to the caller and must outlive the task's run.
  const uint8_t* fData;
  const std::vector<uint64_t>& fStarts;
  const std::vector<uint64_t>& fCounts;
  uint32_t fPlanes;
  std::unique_ptr<dng_memory_block> fBand[kMaxDngThreads];
  std::unique_ptr<dng_memory_block> fSubTile[kMaxDngThreads];
};

// The parallel form of the tile loop for chunky lossless-JPEG images whose
// tiles lie wholly inside the file and add up to no more than it, on a host
// whose sniffer the workers may poll. False, having done nothing, for
// anything else: the tile loop then reads it.
bool ReadLosslessTilesApart(dng_host& host, const dng_ifd& ifd,
                            dng_stream& stream, dng_image& image,
                            const std::vector<uint64_t>& offsets,
                            const std::vector<uint64_t>& byteCounts,
                            uint32_t planes) {
  const uint64_t tiles = offsets.size();
  if (tiles < 2 || byteCounts.size() != tiles) return false;
  if (host.Sniffer() && !host.Sniffer()->IsThreadSafe()) return false;
  const uint64_t length = stream.TotalLength();
  uint64_t total = 0;
  for (uint64_t i = 0; i < tiles; ++i) {
    // Read has already checked that the offsets lie below the length, so the subtraction cannot
    // wrap. Testing the sum at every step keeps it from overflowing as well.
    if (byteCounts[i] > length - offsets[i]) return false;
    total += byteCounts[i];
    if (total > length || total > 0xFFFFFFFFu) return false;
  }
  // The area is a whole number of tiles even where they reach past the image, so edge cells keep
  // full size. It must fit signed 32-bit coordinates.
  const uint64_t rows = uint64_t(ifd.TileRows()) * ifd.fTileLength;
  const uint64_t cols = uint64_t(ifd.TileColumns()) * ifd.fTileWidth;
  if (rows > 0x7FFFFFFF || cols > 0x7FFFFFFF) return false;

  std::unique_ptr<dng_memory_block> data =
      host.AllocateBlock(uint32_t(std::max<uint64_t>(total, 1)));
  uint8_t* bytes = data->Buffer_uint8();
  std::vector<uint64_t> starts(tiles);
  uint64_t at = 0;
  for (uint64_t i = 0; i < tiles; ++i) {
    host.PollAbort();
    // The stream has a single position, so all reading is finished before the workers start.
    stream.SeekForReading(offsets[i]);
    stream.ReadBytes(bytes + at, uint32_t(byteCounts[i]));
    // The tiles are packed together in memory, so a worker finds its data by this start and not by
    // the file offset.
    starts[i] = at;
    at += byteCounts[i];
  }
  dng_lossless_tiles_task task(host, ifd, image, bytes, starts, byteCounts,
                               planes);
  host.RunAreaTask(task, dng_rect_int32(0, 0, int32_t(rows), int32_t(cols)));
  return true;
}

}  // namespace

void dng_read_image::Read(dng_host& host, const dng_ifd& ifd,
                          dng_stream& stream, dng_image& image) {
  if (!CanRead(ifd)) ThrowBadFormat("unreadable image");

  const uint32_t interleave = ifd.fRowInterleaveFactor;
  // A factor of at least the image length gives each phase one row at most, which leaves the order
  // unchanged, so no wrapper is needed.
  if (interleave > 1 && interleave < ifd.fImageLength) {
    dng_ifd plain(ifd);
    // With factor 1 the nested call cannot come back here. The wrapper is not a dng_simple_image,
    // so the spooler uses bands and its rows pass through MapRow.
    plain.fRowInterleaveFactor = 1;
    dng_row_interleaved_image interleaved(image, interleave);
    Read(host, plain, stream, interleaved);
    return;
  }

  if (ifd.fUsesTiles &&
      (ifd.fTileWidth > std::max(ifd.fImageWidth, kMaxTileOverhang) ||
       ifd.fTileLength > std::max(ifd.fImageLength, kMaxTileOverhang))) {
    ThrowBadFormat("tiles far larger than the image");
  }

  uint32_t planesPerTile = ifd.fSamplesPerPixel;
  uint32_t passes = 1;
  // Planar files store each plane as its own set of tiles, so every pass reads one plane.
  if (ifd.fPlanarConfiguration == pcPlanar) {
    planesPerTile = 1;
    passes = ifd.fSamplesPerPixel;
  }
  const uint32_t across = ifd.TileColumns();
  const uint32_t down = ifd.TileRows();
  const uint64_t tiles = uint64_t(across) * down * passes;

  const uint64_t length = stream.TotalLength();
  const std::vector<uint64_t> offsets =
      ReadTileTable(stream, tiles, ifd.fTileOffsetsType, ifd.fTileOffsetsCount,
                    ifd.fTileOffsetsOffset, ifd.fTileOffset);
  for (uint64_t offset : offsets) {
    // Later code subtracts these offsets from the length, which would wrap if one were larger.
    if (offset >= length) ThrowBadFormat("tile offset outside the file");
  }

  const uint32_t k = std::max(ifd.fSubTileBlockRows, 1u);
  const dng_rect_int32 firstTile = ifd.TileBounds(0, 0);
  const bool uncompressed = ifd.UncompressedTileBytes(firstTile) != 0;

  std::vector<uint64_t> byteCounts;
  uint64_t rowsPerChunk;
  if (uncompressed) {
    const uint64_t sampleSize = SampleSizeForBits(ifd.fBitsPerSample[0]);
    // Counts unpacked samples, as the band holds those: a 256-column tile of three 12-bit planes
    // has rows of 1536 bytes, and 85 of them fit a band when k is 1.
    const uint64_t rowBytes = sampleSize * ifd.fTileWidth * planesPerTile;
    if (k > firstTile.H()) ThrowBadFormat("sub-tile rows exceed the tile");
    // The first tile's data must be there before its band is sized.
    if (ifd.UncompressedTileBytes(firstTile) > length - offsets[0])
      ThrowEndOfFile();
    rowsPerChunk = BandRows(rowBytes, ifd.fTileLength, k);
    fUncompressedBuffer =
        host.AllocateBlock(CheckedBlockSize(rowsPerChunk * rowBytes));
  } else {
    // A compressed tile can be decoded just from its start, so its chunk is the whole tile.
    rowsPerChunk = ifd.fTileLength;
    // Copied because ReadTileTable takes 64-bit entries.
    std::vector<uint64_t> table(ifd.fTileByteCount,
                                ifd.fTileByteCount + dng_ifd::kMaxTileInfo);
    byteCounts = ReadTileTable(stream, tiles, ifd.fTileByteCountsType,
                               ifd.fTileByteCountsCount,
                               ifd.fTileByteCountsOffset, table.data());
    uint64_t largest = 0;
    for (uint64_t count : byteCounts) {
      if (count == 0) ThrowBadFormat("empty tile");
      if (length < 0x100000000ull && count > length)
        ThrowBadFormat("tile larger than the file");
      largest = std::max(largest, count);
    }
    if (NeedsCompressedBuffer(ifd))
      fCompressedBuffer = host.AllocateBlock(CheckedBlockSize(largest));
  }

  // A false result means nothing was read or stored, so the loop below can still do the whole job.
  if (!uncompressed && passes == 1 && ifd.fCompression == ccJPEG &&
      !ifd.IsPlainJpeg() &&
      ReadLosslessTilesApart(host, ifd, stream, image, offsets, byteCounts,
                             planesPerTile))
    return;

  // Planes the image has no room for are not read.
  for (uint32_t pass = 0; pass < passes && pass < image.Planes(); ++pass) {
    for (uint32_t row = 0; row < down; ++row) {
      for (uint32_t col = 0; col < across; ++col) {
        // The table runs through columns, then rows, then planes. With 4 tiles across and 3 down,
        // pass 1, row 2, column 1 is entry (1 x 3 + 2) x 4 + 1 = 21.
        const uint64_t index = (uint64_t(pass) * down + row) * across + col;
        // One seek serves the whole tile: each uncompressed chunk reads exactly its own bytes and
        // leaves the stream at the next.
        stream.SeekForReading(offsets[index]);
        const dng_rect_int32 tileArea = ifd.TileBounds(row, col);
        // Checked for the whole tile before its first chunk, so a cut-off tile stores none of its
        // rows.
        if (uncompressed &&
            ifd.UncompressedTileBytes(tileArea) > length - offsets[index]) {
          ThrowEndOfFile();
        }
        // 64-bit rows keep the step past the last chunk from overflowing.
        for (int64_t top = tileArea.t; top < tileArea.b;
             top += int64_t(rowsPerChunk)) {
          const int64_t bottom =
              std::min<int64_t>(top + int64_t(rowsPerChunk), tileArea.b);
          const dng_rect_int32 chunk(int32_t(top), tileArea.l, int32_t(bottom),
                                     tileArea.r);
          host.PollAbort();
          const uint32_t byteCount = uncompressed
                                         ? ifd.UncompressedTileBytes(chunk)
                                         : uint32_t(std::min<uint64_t>(
                                               byteCounts[index], 0xFFFFFFFFu));
          // A tile that was not read must not pass as read.
          if (!ReadTile(host, ifd, stream, image, chunk, pass, planesPerTile,
                        byteCount))
            ThrowBadFormat("tile");
        }
      }
    }
  }
}

// ------------------------------------------------------------------- dng_ifd

void dng_ifd::CheckImageDataPresent(dng_stream& stream) const {
  // Applies the reader's own conditions and then compares tile sizes with the file length, without
  // decoding or storing pixels.
  if (!ImageReadable()) ThrowBadFormat("unreadable image");
  const uint32_t passes =
      fPlanarConfiguration == pcPlanar ? fSamplesPerPixel : 1;
  const uint32_t across = TileColumns();
  const uint32_t down = TileRows();
  const uint64_t tiles = uint64_t(across) * down * passes;
  const uint64_t length = stream.TotalLength();
  const std::vector<uint64_t> offsets =
      ReadTileTable(stream, tiles, fTileOffsetsType, fTileOffsetsCount,
                    fTileOffsetsOffset, fTileOffset);
  const bool uncompressed = fCompression == ccUncompressed;
  std::vector<uint64_t> byteCounts;
  if (!uncompressed) {
    std::vector<uint64_t> table(fTileByteCount,
                                fTileByteCount + dng_ifd::kMaxTileInfo);
    byteCounts =
        ReadTileTable(stream, tiles, fTileByteCountsType, fTileByteCountsCount,
                      fTileByteCountsOffset, table.data());
  }
  for (uint64_t index = 0; index < tiles; ++index) {
    const uint64_t offset = offsets[index];
    if (offset >= length) ThrowBadFormat("tile offset outside the file");
    // Planar tables repeat the same grid for every plane. With 4 tiles across and 3 down, entry 21
    // is tile 9 of its plane, at row 2 and column 1.
    const uint64_t tile = index % (uint64_t(across) * down);
    const uint64_t needed =
        uncompressed ? UncompressedTileBytes(TileBounds(
                           uint32_t(tile / across), uint32_t(tile % across)))
                     : byteCounts[index];
    // The offset was found to be below the length above, so the difference is at least 1.
    if (needed > length - offset) ThrowEndOfFile();
  }
}

bool dng_ifd::ImageReadable() const {
  // Asks a temporary reader, so that what counts as readable is decided in CanRead alone.
  dng_read_image reader;
  return reader.CanRead(*this);
}

void dng_ifd::ReadImageInto(dng_host& host, dng_stream& stream,
                            dng_image& image) const {
  // The reader and its buffers last for this one image and are freed on return.
  dng_read_image reader;
  reader.Read(host, *this, stream, image);
}
