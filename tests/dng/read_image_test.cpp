/*
 * Builds image directories and their pixel bytes in memory, reads them back through the DNG reader
 * and checks the samples or the error code. Helpers make a valid strip or tile layout; a test then
 * changes single fields, often on a copy, and hands the IFD with its bytes to a read helper that
 * supplies host, stream and target image. Offsets in an IFD are positions in that byte vector, so
 * the two must be changed together. The lossless-JPEG tests also run the same bytes through
 * different hosts and image classes, which must agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_area_task.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_lossless_jpeg.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_read_image.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "dng/io/dng_tag_values.h"
#include "tiff_test_util.h"

using twtest::ErrorOf;

namespace read_image_test {

// An uncompressed single-strip IFD whose data start at offset 0.
dng_ifd StripIfd(uint32_t width, uint32_t height, uint32_t bits,
                 uint32_t samples = 1, uint32_t planar = pcInterleaved) {
  dng_ifd ifd;
  ifd.fImageWidth = width;
  ifd.fImageLength = height;
  // At most four depths are filled in, even when samples is larger.
  for (uint32_t j = 0; j < samples && j < 4; ++j) ifd.fBitsPerSample[j] = bits;
  ifd.fSamplesPerPixel = samples;
  ifd.fPlanarConfiguration = planar;
  ifd.fUsesStrips = true;
  ifd.fTileOffsetsCount = 1;
  ifd.fTileByteCountsCount = 1;
  // No strip height is set above, so FinishParse has to run before TileBounds is asked for the
  // strip's extent.
  ifd.FinishParse();
  // A 3 x 2 image of 8-bit samples gets a count of 6. Tests that change depth or layout afterwards
  // keep this count unless they set it themselves.
  ifd.fTileByteCount[0] = ifd.UncompressedTileBytes(ifd.TileBounds(0, 0));
  return ifd;
}

// The outcome of one read. An error of 0 means success; the image is there after a failed read
// too, holding whatever was stored before the failure.
struct Result {
  int32_t error = 0;
  std::unique_ptr<dng_simple_image> image;

  // Returns a sample widened to 32 bits. An image that isn't 32-bit is taken to be 16-bit, so
  // reading into another pixel type needs a new branch here.
  uint32_t At(int32_t row, int32_t col, uint32_t plane = 0) const {
    dng_pixel_buffer buffer;
    image->GetPixelBuffer(buffer);
    if (buffer.fPixelType == kPixelType_uint32)
      return *buffer.ConstPixel_uint32(row, col, plane);
    return *buffer.ConstPixel_uint16(row, col, plane);
  }
};

Result ReadInto(const dng_ifd& ifd, const std::vector<uint8_t>& bytes,
                bool bigEndian = false, uint32_t pixelType = kPixelType_uint16,
                uint32_t planes = 0) {
  // The image takes its size from the IFD as the test left it, and its planes too unless a count
  // is passed; 0 means the IFD's own. Exceptions from the read end up as a code in the result.
  dng_host host;
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  stream.SetBigEndian(bigEndian);
  Result r;
  r.image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, int32_t(ifd.fImageLength), int32_t(ifd.fImageWidth)),
      planes ? planes : ifd.fSamplesPerPixel, pixelType, host.Allocator());
  // Samples the reader never stores keep 0xABCD, so they don't pass for the zeros or small numbers
  // the tests expect.
  r.image->FillConstant(0xABCD, r.image->Bounds());
  r.error = ErrorOf([&] { ifd.ReadImageInto(host, stream, *r.image); });
  return r;
}

// A lossless JPEG of `rows` x `cols` 16-bit samples (one channel).
std::vector<uint8_t> LjpegTile(uint32_t rows, uint32_t cols, uint16_t first) {
  // Widened before multiplying, so the product isn't computed in 32 bits.
  std::vector<uint16_t> samples(size_t(rows) * cols);
  // Samples rise by 3 in row order, so each place in the tile has its own value: with first = 100
  // an 8 x 8 tile runs from 100 to 100 + 63 x 3 = 289. The cast wraps at 16 bits, so large starts
  // would repeat values.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = uint16_t(first + i * 3);
  dng_memory_stream s(DefaultMemoryAllocator());
  // After the single channel and the 16 bits come the steps between rows and between columns,
  // counted in samples: cols and 1 for tightly packed data.
  EncodeLosslessJpegStream(samples.data(), rows, cols, 1, 16, int32_t(cols), 1,
                           s);
  s.FlushWriteBuffer();
  std::vector<uint8_t> bytes(s.TotalLength());
  s.SeekForReading(0);
  s.ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// A CFA image of across x down lossless-JPEG tiles of side x side samples,
// two columns and three rows short of its tile grid, whose tiles are
// appended to `bytes`; tile i's samples start at step x (i + 1).
dng_ifd LjpegTileGrid(uint32_t across, uint32_t down, uint32_t side,
                      uint32_t step, std::vector<uint8_t>& bytes) {
  dng_ifd ifd;
  // With 4 x 3 tiles of side 8 the image is 30 x 21, so the right and bottom tiles reach past it
  // and their surplus samples must be dropped.
  ifd.fImageWidth = across * side - 2;
  ifd.fImageLength = down * side - 3;
  ifd.fBitsPerSample[0] = 16;
  ifd.fCompression = ccJPEG;
  ifd.fPhotometricInterpretation = piCFA;
  ifd.fUsesTiles = true;
  ifd.fTileWidth = side;
  ifd.fTileLength = side;
  ifd.fTileOffsetsCount = across * down;
  ifd.fTileByteCountsCount = across * down;
  // The tables are written straight into the IFD, so the grid has to fit its built-in arrays. The
  // 4 x 3 grids used below do; the 40 strips of the table test aren't kept there.
  for (uint32_t i = 0; i < across * down; ++i) {
    const std::vector<uint8_t> tile =
        LjpegTile(side, side, uint16_t(step * (i + 1)));
    // Taken before the tile is appended, so it is the tile's start. Bytes already in the vector
    // shift every offset, as with the five leading bytes of the fuzz test.
    ifd.fTileOffset[i] = bytes.size();
    ifd.fTileByteCount[i] = uint32_t(tile.size());
    bytes.insert(bytes.end(), tile.begin(), tile.end());
  }
  ifd.FinishParse();
  return ifd;
}

// A reader whose tiles answer that they were not read, without throwing.
class UnreadTiles : public dng_read_image {
 protected:
  bool ReadTile(dng_host&, const dng_ifd&, dng_stream&, dng_image&,
                const dng_rect_int32&, uint32_t, uint32_t, uint32_t) override {
    return false;
  }
};

TEST(DngReadImage, ATileThatWasNotReadFailsTheRead) {
  const dng_ifd ifd = StripIfd(4, 2, 16);
  // 16 bytes are exactly 4 x 2 samples of two bytes, so the layout is sound and the error can only
  // come from ReadTile's false, which Read must turn into an exception.
  const std::vector<uint8_t> bytes(16, 1);
  dng_host host;
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  dng_simple_image image(dng_rect_int32(0, 0, 2, 4), 1, kPixelType_uint16,
                         host.Allocator());
  UnreadTiles reader;
  EXPECT_EQ(ErrorOf([&] { reader.Read(host, ifd, stream, image); }),
            dng_error_malformed);
}

TEST(DngReadImage, RowInterleavedImageMapsStoredRows) {
  dng_host host;
  dng_simple_image image(dng_rect_int32(0, 0, 10, 4), 1, kPixelType_uint16,
                         host.Allocator());
  dng_row_interleaved_image interleaved(image, 3);
  // Factor 3 splits ten rows into passes of 4, 3 and 3: rows 0, 3, 6, 9, then 1, 4, 7, then 2, 5,
  // 8. Stored row 4 is therefore image row 1. Ten isn't a multiple of 3, so the passes differ in
  // length.
  const int32_t expected[10] = {0, 3, 6, 9, 1, 4, 7, 2, 5, 8};
  for (int32_t s = 0; s < 10; ++s)
    EXPECT_EQ(interleaved.MapRow(s), expected[s]);

  // Reading an IFD stored with factor 3 puts every row in its place.
  dng_ifd ifd = StripIfd(2, 10, 8);
  ifd.fRowInterleaveFactor = 3;
  std::vector<uint8_t> bytes;
  for (int32_t s = 0; s < 10; ++s) {
    // Each stored row carries the number of the image row it belongs to, and the second column
    // adds 100, so swapped columns would show as well.
    bytes.push_back(uint8_t(expected[s]));
    bytes.push_back(uint8_t(100 + expected[s]));
  }
  const Result r = ReadInto(ifd, bytes);
  ASSERT_EQ(r.error, 0);
  for (int32_t row = 0; row < 10; ++row) {
    EXPECT_EQ(r.At(row, 0), uint32_t(row));
    EXPECT_EQ(r.At(row, 1), uint32_t(100 + row));
  }
}

TEST(DngReadImage, PackedSamples) {
  // 12 bits, odd width: the last sample of a row takes two bytes and the
  // next row starts on a byte boundary.
  {
    // Three 12-bit samples are 36 bits, so a row takes 5 bytes and the low half of the fifth is
    // padding. In the first row AB CD EF 12 30 splits into ABC, DEF, 123 and a spare 0.
    const dng_ifd ifd = StripIfd(3, 2, 12);
    const std::vector<uint8_t> bytes = {0xAB, 0xCD, 0xEF, 0x12, 0x30,
                                        0x45, 0x67, 0x89, 0xFE, 0xD0};
    const Result r = ReadInto(ifd, bytes);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.At(0, 0), 0xABCu);
    EXPECT_EQ(r.At(0, 1), 0xDEFu);
    EXPECT_EQ(r.At(0, 2), 0x123u);
    EXPECT_EQ(r.At(1, 0), 0x456u);
    EXPECT_EQ(r.At(1, 1), 0x789u);
    EXPECT_EQ(r.At(1, 2), 0xFEDu);
  }
  // 10 bits: three samples fill 30 bits of a 4-byte row.
  {
    const dng_ifd ifd = StripIfd(3, 2, 10);
    // 1111111111 0000000001 1000000000 00 | 0000000011 ...
    const std::vector<uint8_t> bytes = {0xFF, 0xC0, 0x18, 0x00,
                                        0x00, 0xC0, 0x00, 0x00};
    const Result r = ReadInto(ifd, bytes);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.At(0, 0), 1023u);
    EXPECT_EQ(r.At(0, 1), 1u);
    EXPECT_EQ(r.At(0, 2), 512u);
    EXPECT_EQ(r.At(1, 0), 3u);
  }
  // 20 bits into 32-bit samples.
  {
    // Two 20-bit samples fill 5 bytes exactly, and the split falls inside the third: 12 34 5 and A
    // BC DE. They don't fit 16 bits, so the target image must be 32-bit.
    const dng_ifd ifd = StripIfd(2, 1, 20);
    const std::vector<uint8_t> bytes = {0x12, 0x34, 0x5A, 0xBC, 0xDE};
    const Result r = ReadInto(ifd, bytes, false, kPixelType_uint32);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.At(0, 0), 0x12345u);
    EXPECT_EQ(r.At(0, 1), 0xABCDEu);
  }
}

// Whole 16-bit and 32-bit samples follow the stream's byte order: 12 34 is 0x3412 in little endian
// and 0x1234 in big endian. The packed depths in the test before are read high bits first even
// from a little-endian stream.
TEST(DngReadImage, WholeBytesInTheStreamOrder) {
  const dng_ifd ifd16 = StripIfd(2, 1, 16);
  const std::vector<uint8_t> bytes = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(ReadInto(ifd16, bytes, false).At(0, 0), 0x3412u);
  EXPECT_EQ(ReadInto(ifd16, bytes, true).At(0, 0), 0x1234u);
  EXPECT_EQ(ReadInto(ifd16, bytes, true).At(0, 1), 0x5678u);

  const dng_ifd ifd32 = StripIfd(1, 1, 32);
  EXPECT_EQ(ReadInto(ifd32, bytes, true, kPixelType_uint32).At(0, 0),
            0x12345678u);

  dng_ifd shifted = StripIfd(2, 1, 16);
  // The shift drops low bits after the sample is assembled: 0x5678 >> 4 is 0x567.
  shifted.fSampleBitShift = 4;
  EXPECT_EQ(ReadInto(shifted, bytes, true).At(0, 1), 0x567u);
}

TEST(DngReadImage, ManyStripsReadTheirTablesFromTheStream) {
  twtest::TiffBuilder b(false);
  std::vector<uint8_t> pixels(40 * 3);
  // 40 rows of 3 bytes hold 0 to 119, so a sample's value is its own index, row x 3 + column,
  // without wrapping.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i);
  std::vector<uint32_t> offsets, counts;
  for (uint32_t s = 0; s < 40; ++s) {
    // Strips stored in reverse order, so a wrong table shows.
    offsets.push_back(b.AddBlob(
        {pixels.begin() + (39 - s) * 3, pixels.begin() + (40 - s) * 3}));
  }
  // Blob s holds row 39 - s, so the offsets were gathered from the last row to the first.
  // Reversing them puts the offset of row r at index r, while the file still stores row 39 first.
  std::reverse(offsets.begin(), offsets.end());
  counts.assign(40, 3);
  twtest::TiffDir d = b.NewDir();
  d.Longs(tcImageWidth, {3})
      .Longs(tcImageLength, {40})
      .Shorts(tcBitsPerSample, {8})
      .Longs(tcRowsPerStrip, {1})
      .Longs(tcStripOffsets, offsets)
      .Longs(tcStripByteCounts, counts);
  b.AddDirectory(d);
  const std::vector<uint8_t>& bytes = b.Bytes();
  dng_stream s(bytes.data(), uint32_t(bytes.size()));
  dng_ifd ifd;
  dng_shared shared;
  twtest::ParseFirstDirectory(s, ifd, shared);
  EXPECT_EQ(ifd.fTileOffset[0], 0u);  // not kept in the IFD
  // ReadInto opens its own stream over the same bytes. The IFD holds only the position of the
  // tables, so these must be the bytes it was parsed from.
  const Result r = ReadInto(ifd, bytes);
  ASSERT_EQ(r.error, 0);
  for (int32_t row = 0; row < 40; ++row)
    for (int32_t col = 0; col < 3; ++col)
      EXPECT_EQ(r.At(row, col), uint32_t(row * 3 + col));
}

TEST(DngReadImage, PlanarDataIsReadPlaneByPlane) {
  // Each plane is a 2 x 2 strip of 4 bytes with its own offset, and the planes are stored as 1, 2,
  // 0. Sample (0, 1) of plane 1 is byte 0 + 1, value 11; sample (1, 0) of plane 2 is byte 4 + 2,
  // value 22.
  dng_ifd ifd = StripIfd(2, 2, 8, 3, pcPlanar);
  ifd.fTileOffsetsCount = 3;
  ifd.fTileByteCountsCount = 3;
  ifd.fTileOffset[0] = 8;
  ifd.fTileOffset[1] = 0;
  ifd.fTileOffset[2] = 4;
  const std::vector<uint8_t> bytes = {10, 11, 12, 13, 20, 21,
                                      22, 23, 0,  1,  2,  3};
  const Result r = ReadInto(ifd, bytes);
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(r.At(0, 0, 0), 0u);
  EXPECT_EQ(r.At(1, 1, 0), 3u);
  EXPECT_EQ(r.At(0, 1, 1), 11u);
  EXPECT_EQ(r.At(1, 0, 2), 22u);

  // The passes stop at the image's planes.
  const Result two = ReadInto(ifd, bytes, false, kPixelType_uint16, 2);
  ASSERT_EQ(two.error, 0);
  EXPECT_EQ(two.At(1, 1, 1), 13u);
}

TEST(DngReadImage, RowsWithTheirPlanesInTurn) {
  // One row is stored as all columns of plane 0, then plane 1, then plane 2: 1 2, 3 4, 5 6. Column
  // 1 of plane 2 is therefore the last byte.
  const dng_ifd ifd = StripIfd(2, 1, 8, 3, pcRowInterleaved);
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
  const Result r = ReadInto(ifd, bytes);
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(r.At(0, 0, 0), 1u);
  EXPECT_EQ(r.At(0, 1, 0), 2u);
  EXPECT_EQ(r.At(0, 0, 1), 3u);
  EXPECT_EQ(r.At(0, 1, 2), 6u);
}

TEST(DngReadImage, SubTileBlocksAreReordered) {
  dng_ifd ifd = StripIfd(4, 4, 8);
  // The first four bytes fill the top left block, not the first row. Byte 6, value 12, is the
  // third of the second block, so it lands at row 1, column 2.
  ifd.fSubTileBlockRows = 2;
  ifd.fSubTileBlockCols = 2;
  // Blocks of 2 x 2, block row by block row.
  const std::vector<uint8_t> bytes = {0,  1,  10, 11, 2,  3,  12, 13,
                                      20, 21, 30, 31, 22, 23, 32, 33};
  const Result r = ReadInto(ifd, bytes);
  ASSERT_EQ(r.error, 0);
  const uint32_t expected[4][4] = {
      {0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}, {30, 31, 32, 33}};
  for (int32_t row = 0; row < 4; ++row)
    for (int32_t col = 0; col < 4; ++col)
      EXPECT_EQ(r.At(row, col), expected[row][col]);
}

TEST(DngReadImage, LosslessJpegTiles) {
  // Two 8 x 8 tiles side by side.
  const std::vector<uint8_t> left = LjpegTile(8, 8, 100);
  const std::vector<uint8_t> right = LjpegTile(8, 8, 5000);
  std::vector<uint8_t> bytes = left;
  bytes.insert(bytes.end(), right.begin(), right.end());

  dng_ifd ifd;
  // Two 8 x 8 tiles cover 16 x 8, so the image uses 6 of the right tile's columns and 6 rows of
  // both. Column 13 is column 5 of the right tile, hence 5000 + (5 x 8 + 5) x 3 = 5135.
  ifd.fImageWidth = 14;
  ifd.fImageLength = 6;
  ifd.fBitsPerSample[0] = 16;
  ifd.fCompression = ccJPEG;
  ifd.fPhotometricInterpretation = piCFA;
  ifd.fUsesTiles = true;
  ifd.fTileWidth = 8;
  ifd.fTileLength = 8;
  ifd.fTileOffsetsCount = 2;
  ifd.fTileByteCountsCount = 2;
  ifd.fTileOffset[1] = left.size();
  ifd.fTileByteCount[0] = uint32_t(left.size());
  ifd.fTileByteCount[1] = uint32_t(right.size());
  ifd.FinishParse();
  ASSERT_TRUE(ifd.ImageReadable());

  const Result r = ReadInto(ifd, bytes);
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(r.At(0, 0), 100u);
  EXPECT_EQ(r.At(5, 7), uint32_t(100 + (5 * 8 + 7) * 3));
  EXPECT_EQ(r.At(5, 13), uint32_t(5000 + (5 * 8 + 5) * 3));

  // Where the decoder stops in the first tile.
  uint64_t stop;
  {
    class Sink : public dng_spooler {
      void Spool(const void*, uint32_t) override {}
    } sink;
    dng_stream s(left.data(), uint32_t(left.size()));
    // 128 is the decoded size of the tile, 8 x 8 samples of two bytes. Sink drops the data, as
    // only the stream position after decoding is wanted.
    DecodeLosslessJpegStream(s, sink, 128, 128, false);
    stop = s.Position();
  }
  // A tile whose decoder stops one byte after its count is rejected.
  dng_ifd exact(ifd);
  // A count that ends exactly where the decoder stops is accepted. One byte less must fail
  // although the byte is there in the stream, so the check is against the tile's count and not the
  // end of the data.
  exact.fTileByteCount[0] = uint32_t(stop);
  EXPECT_EQ(ReadInto(exact, bytes).error, 0);
  dng_ifd overrun(ifd);
  overrun.fTileByteCount[0] = uint32_t(stop - 1);
  EXPECT_EQ(ReadInto(overrun, bytes).error, dng_error_malformed);

  dng_ifd empty(ifd);
  empty.fTileByteCount[1] = 0;
  EXPECT_EQ(ReadInto(empty, bytes).error, dng_error_malformed);

  // The decoded size must be the tile's.
  dng_ifd wrongSize(ifd);
  // 14 columns still make two tiles of width 7, so the tile table stays valid. Only the decoded
  // size is off: 8 x 8 = 64 samples against the 7 x 8 = 56 the IFD asks for.
  wrongSize.fTileWidth = 7;
  wrongSize.fTileOffsetsCount = 2;
  EXPECT_EQ(ReadInto(wrongSize, bytes).error, dng_error_malformed);
}

// Runs an area task in column bands of whole unit cells, each on a thread
// of its own, as the engine's threaded host does.
class BandThreadHost : public dng_host {
 public:
  void RunAreaTask(dng_area_task& task, const dng_rect_int32& area) override {
    // A unit cell of 0 counts as 1, since the width is divided by it. The cell count is rounded
    // up, and no more bands than cells are made, so each band has at least one cell.
    const int32_t cell = std::max(task.UnitCell().h, 1);
    const int32_t cells = (int32_t(area.W()) + cell - 1) / cell;
    const int32_t n = std::min<int32_t>(int32_t(kMaxDngThreads), cells);
    const dng_point_int32 tile = task.ChooseTileSize(area);
    task.BeginTask(uint32_t(n), tile, Allocator(), nullptr);
    // One slot per band: each thread writes only its own, so no lock is needed.
    std::vector<int32_t> errors(size_t(n), 0);
    std::vector<std::thread> threads;
    for (int32_t i = 0; i < n; ++i) {
      // Edges are computed in whole cells and scaled afterwards: 10 cells in 4 bands split at 0,
      // 2, 5, 7 and 10, without gaps or overlap. The right edge is clipped because the last cell
      // may reach past the area.
      const dng_rect_int32 band(
          area.t, area.l + i * cells / n * cell, area.b,
          std::min(area.r, area.l + (i + 1) * cells / n * cell));
      // The index, band and tile size are copied because they change or end with the loop pass.
      // The task and the error slots are shared by reference and must outlive the join.
      threads.emplace_back([&task, &errors, i, band, tile] {
        // An exception that leaves a std::thread ends the whole process, so a failure is stored as
        // a code and thrown again on the calling thread.
        try {
          task.RunOnThread(uint32_t(i), band, tile, nullptr);
        } catch (const dng_exception& e) {
          errors[size_t(i)] = e.ErrorCode();
        } catch (...) {
          errors[size_t(i)] = dng_error_program;
        }
      });
    }
    // Join before looking at the slots or throwing: the join makes the threads' writes visible,
    // and destroying a thread that is still joinable ends the process. Of several failures the
    // lowest band's is thrown, and EndTask runs only when there was none.
    for (std::thread& t : threads) t.join();
    // A band's failure comes back to the caller, as the engine's host does.
    for (int32_t error : errors)
      if (error) ThrowDngError(error);
    task.EndTask(uint32_t(n));
  }
};

// Lossless-JPEG tiles are decoded apart, on the host's workers when it has
// some: every tile lands in its place whichever thread decodes it.
TEST(DngReadImage, LosslessJpegTilesDecodeOnWorkerThreads) {
  constexpr uint32_t kAcross = 4, kDown = 3, kSide = 8;
  std::vector<uint8_t> bytes;
  const dng_ifd ifd = LjpegTileGrid(kAcross, kDown, kSide, 1000, bytes);
  ASSERT_TRUE(ifd.ImageReadable());

  // Works out a sample from its place alone. Row 9, column 17 lies in tile 1 x 4 + 2 = 6, at
  // sample 1 x 8 + 1 = 9 of it, so it must be 1000 x 7 + 9 x 3 = 7027. A tile spans 189, far below
  // the step of 1000, so a swapped tile can't match.
  auto expected = [&](int32_t row, int32_t col) {
    const uint32_t index =
        uint32_t(row) / kSide * kAcross + uint32_t(col) / kSide;
    const uint32_t inTile =
        uint32_t(row) % kSide * kSide + uint32_t(col) % kSide;
    return 1000 * (index + 1) + inTile * 3;
  };
  for (bool threaded : {false, true}) {
    BandThreadHost bands;
    dng_host plain;
    dng_host& host = threaded ? static_cast<dng_host&>(bands) : plain;
    dng_stream stream(bytes.data(), uint32_t(bytes.size()));
    dng_simple_image image(dng_rect_int32(0, 0, int32_t(ifd.fImageLength),
                                          int32_t(ifd.fImageWidth)),
                           1, kPixelType_uint16, host.Allocator());
    ASSERT_EQ(ErrorOf([&] { ifd.ReadImageInto(host, stream, image); }), 0);
    dng_pixel_buffer buffer;
    image.GetPixelBuffer(buffer);
    // ASSERT ends the test at the first wrong sample, which spares hundreds of further messages
    // when a whole tile is misplaced.
    for (int32_t r = 0; r < int32_t(ifd.fImageLength); ++r)
      for (int32_t c = 0; c < int32_t(ifd.fImageWidth); ++c)
        ASSERT_EQ(*buffer.ConstPixel_uint16(r, c), expected(r, c))
            << threaded << " " << r << " " << c;
  }
}

TEST(DngReadImage, BrokenLayoutsAreRejected) {
  struct Case {
    const char* name;
    // Plain function pointers, so the lambdas in the table may not capture anything.
    void (*spoil)(dng_ifd&);
    int32_t error;
  };
  const Case cases[] = {
      {"offset past the end", [](dng_ifd& i) { i.fTileOffset[0] = 6; },
       dng_error_malformed},
      {"data past the end", [](dng_ifd& i) { i.fTileOffset[0] = 1; },
       dng_error_past_end},
      {"unreadable depth", [](dng_ifd& i) { i.fBitsPerSample[0] = 7; },
       dng_error_malformed},
      {"tiles far past the image",
       [](dng_ifd& i) {
         // Strips are switched off first, because an IFD that claims both strips and tiles is
         // refused for that alone.
         i.fUsesStrips = false;
         i.fUsesTiles = true;
         i.fTileWidth = 100000;
       },
       dng_error_malformed},
      {"sub-tile rows above the tile",
       [](dng_ifd& i) { i.fSubTileBlockRows = 4; }, dng_error_malformed},
      {"compression 5", [](dng_ifd& i) { i.fCompression = 5; },
       dng_error_malformed},
  };
  for (const Case& c : cases) {
    // The valid starting point is one strip of 6 bytes, as many as the data holds. Offset 6 leaves
    // nothing to read and is malformed; offset 1 starts inside the data but runs one byte over,
    // which gives the past-end error instead.
    dng_ifd ifd = StripIfd(3, 2, 8);
    c.spoil(ifd);
    const std::vector<uint8_t> bytes(6, 1);
    EXPECT_EQ(ReadInto(ifd, bytes).error, c.error) << c.name;
  }
}

// ImageReadable answers from the IFD's fields alone, so no pixel bytes are supplied. Each case
// starts from a fresh 3 x 2 strip of 16-bit samples and changes it after FinishParse has run.
TEST(DngReadImage, WhatTheReaderAccepts) {
  struct Case {
    const char* name;
    void (*change)(dng_ifd&);
    bool readable;
  };
  const Case cases[] = {
      {"plain", [](dng_ifd&) {}, true},
      {"32 bits", [](dng_ifd& i) { i.fBitsPerSample[0] = 32; }, true},
      {"33 bits", [](dng_ifd& i) { i.fBitsPerSample[0] = 33; }, false},
      {"float samples",
       [](dng_ifd& i) { i.fSampleFormat[0] = sfFloatingPoint; }, false},
      {"mixed depths",
       [](dng_ifd& i) {
         i.fSamplesPerPixel = 2;
         // The first sample stays at 16 bits, so the two depths differ.
         i.fBitsPerSample[1] = 8;
       },
       false},
      {"planar 3", [](dng_ifd& i) { i.fPlanarConfiguration = 3; }, false},
      {"strips and tiles", [](dng_ifd& i) { i.fUsesTiles = true; }, false},
      {"lossless JPEG",
       [](dng_ifd& i) {
         i.fCompression = ccJPEG;
         i.fTileByteCount[0] = 10;
       },
       true},
      {"lossless JPEG of 17 bits",
       [](dng_ifd& i) {
         i.fCompression = ccJPEG;
         i.fTileByteCount[0] = 10;
         i.fBitsPerSample[0] = 17;
       },
       false},
      {"lossless JPEG without a count",
       [](dng_ifd& i) {
         i.fCompression = ccJPEG;
         // Same IFD as the accepted lossless case but for the count: compressed data has no size
         // that could be worked out from the layout.
         i.fTileByteCount[0] = 0;
       },
       false},
      {"baseline JPEG",
       [](dng_ifd& i) {
         i.fCompression = ccJPEG;
         i.fTileByteCount[0] = 10;
         // Eight bits with a black-is-zero photometric is taken as baseline JPEG, which this
         // reader doesn't decode, although the compression code is the same as for lossless data.
         i.fBitsPerSample[0] = 8;
         i.fPhotometricInterpretation = piBlackIsZero;
       },
       false},
      {"two strips, one offset", [](dng_ifd& i) { i.fTileLength = 1; }, false},
  };
  for (const Case& c : cases) {
    // In the last case strips of one row cut the two-row image into two strips while the table
    // still has one offset.
    dng_ifd ifd = StripIfd(3, 2, 16);
    c.change(ifd);
    EXPECT_EQ(ifd.ImageReadable(), c.readable) << c.name;
  }
}

// Rows of a plain image are decoded in place; a subclass (which may act
// on each store) gets bands. Both must hold the same pixels, with tiles
// reaching past the right and bottom edges and with two planes.
TEST(DngReadImage, LosslessJpegInPlaceMatchesBands) {
  class Subclassed : public dng_simple_image {
   public:
    using dng_simple_image::dng_simple_image;
  };
  for (uint32_t planes : {1u, 2u}) {
    SCOPED_TRACE(planes);
    // Three by two tiles of 16 cover 48 x 32, so 8 columns and 2 rows lie outside the image.
    const uint32_t width = 40, height = 30, tile = 16;
    dng_ifd ifd;
    ifd.fImageWidth = width;
    ifd.fImageLength = height;
    ifd.fSamplesPerPixel = planes;
    for (uint32_t j = 0; j < planes; ++j) ifd.fBitsPerSample[j] = 16;
    ifd.fCompression = ccJPEG;
    ifd.fPhotometricInterpretation = piLinearRaw;
    ifd.fUsesTiles = true;
    ifd.fTileWidth = tile;
    ifd.fTileLength = tile;
    const uint32_t across = 3, down = 2;
    ifd.fTileOffsetsCount = across * down;
    ifd.fTileByteCountsCount = across * down;
    std::vector<uint8_t> bytes;
    // Seeded with the plane count, so each run encodes the same samples.
    std::mt19937 rng(planes);
    for (uint32_t t = 0; t < across * down; ++t) {
      std::vector<uint16_t> samples(size_t(tile) * tile * planes);
      // The largest sample, with two planes, is 1000 + 511 x 7 + 49 = 4626, so none can equal the
      // 0xABCD fill.
      for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t(1000 + i * 7 + rng() % 50);
      dng_memory_stream s(DefaultMemoryAllocator());
      // Planes are interleaved: with two, a column step is 2 samples and a row step 16 x 2 = 32.
      EncodeLosslessJpegStream(samples.data(), tile, tile, planes, 16,
                               int32_t(tile * planes), int32_t(planes), s);
      s.FlushWriteBuffer();
      ifd.fTileOffset[t] = bytes.size();
      ifd.fTileByteCount[t] = uint32_t(s.TotalLength());
      // Grown before data() is taken, because resizing may move the vector's storage.
      bytes.resize(bytes.size() + s.TotalLength());
      s.SeekForReading(0);
      s.ReadBytes(bytes.data() + ifd.fTileOffset[t], uint32_t(s.TotalLength()));
    }
    ifd.FinishParse();
    ASSERT_TRUE(ifd.ImageReadable());

    dng_host host;
    const dng_rect_int32 bounds(0, 0, int32_t(height), int32_t(width));
    dng_simple_image plain(bounds, planes, kPixelType_uint16, host.Allocator());
    Subclassed banded(bounds, planes, kPixelType_uint16, host.Allocator());
    for (dng_image* image :
         {static_cast<dng_image*>(&plain), static_cast<dng_image*>(&banded)}) {
      dng_stream stream(bytes.data(), uint32_t(bytes.size()));
      image->FillConstant(0xABCD, bounds);
      EXPECT_EQ(ErrorOf([&] { ifd.ReadImageInto(host, stream, *image); }), 0);
    }
    EXPECT_TRUE(plain.AreasEqual(banded, bounds, 0, planes));
    dng_pixel_buffer buffer;
    plain.GetPixelBuffer(buffer);
    // Two images left untouched would be equal as well. The bottom right sample of the last plane
    // must have lost its fill value, which shows that the decode reached the far corner.
    EXPECT_NE(*buffer.ConstPixel_uint16(29, 39, planes - 1), 0xABCD);
  }
}

// A sniffer the workers may not poll: the reader keeps its tile loop.
class SingleThreadSniffer : public dng_abort_sniffer {
 public:
  // Never throws, so the sniffer affects which path the reader takes and not the result.
  void CheckForAbort() override {}
};

// Malformed tile tables and tile bytes: the loop and the decode on workers
// fail alike (never crash) and read valid files to the same samples.
TEST(DngReadImage, LosslessJpegTilesFuzzedAlikeOnEveryPath) {
  constexpr uint32_t kAcross = 4, kDown = 3, kSide = 8;
  std::vector<uint8_t> base(5, 0x5A);  // bytes before the first tile
  const dng_ifd ifd = LjpegTileGrid(kAcross, kDown, kSide, 977, base);
  ASSERT_TRUE(ifd.ImageReadable());

  const dng_rect_int32 bounds(0, 0, int32_t(ifd.fImageLength),
                              int32_t(ifd.fImageWidth));
  // Hands back the samples after a failed read too; they then mix decoded tiles with the fill, so
  // callers compare them only when the reads succeeded.
  auto read = [&](dng_host& host, const dng_ifd& f,
                  const std::vector<uint8_t>& bytes,
                  std::vector<uint16_t>& samples) {
    dng_stream stream(bytes.data(), uint32_t(bytes.size()));
    dng_simple_image image(bounds, 1, kPixelType_uint16, host.Allocator());
    image.FillConstant(0xABCD, bounds);
    const int32_t error =
        ErrorOf([&] { f.ReadImageInto(host, stream, image); });
    dng_pixel_buffer buffer;
    image.GetPixelBuffer(buffer);
    samples.clear();
    for (int32_t r = bounds.t; r < bounds.b; ++r)
      for (int32_t c = bounds.l; c < bounds.r; ++c)
        samples.push_back(*buffer.ConstPixel_uint16(r, c));
    return error;
  };

  // A fixed seed makes the trials repeatable, so the number printed with a failure leads back to
  // the same input. Adding or removing a draw changes every later trial.
  std::mt19937 random(20261216);
  for (int trial = 0; trial < 600; ++trial) {
    // Each trial damages fresh copies, so faults don't pile up. With 600 trials and six kinds each
    // kind gets 100.
    dng_ifd f(ifd);
    std::vector<uint8_t> bytes = base;
    const uint32_t tile = random() % (kAcross * kDown);
    switch (trial % 6) {
      case 0:  // a count anywhere from empty to past the file
        f.fTileByteCount[tile] = random() % (bytes.size() + 32);
        break;
      case 1:  // an offset anywhere in or just past the file
        f.fTileOffset[tile] = random() % (bytes.size() + 8);
        break;
      case 2:  // counts that would overflow a 32-bit total
        // 0xFFFFFFFC to 0xFFFFFFFF: adding another tile's count to one of these passes 32 bits.
        f.fTileByteCount[tile] = 0xFFFFFFFFu - random() % 4;
        break;
      case 3:  // damaged tile bytes
        // Four single-bit flips at random places. Two may cancel out or hit the bytes before the
        // first tile, so some of these files still read without error.
        for (int k = 0; k < 4; ++k)
          bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
        break;
      case 4:  // a cut file
        // Keeps 1 byte up to the whole file, so the stream is never empty.
        bytes.resize(random() % bytes.size() + 1);
        break;
      case 5:  // every tile running to the end of the file: they overlap
        // Each count becomes the distance from the tile's start to the end. For the early tiles it
        // covers the later ones too, so the counts add up to far more than the file.
        for (uint32_t i = 0; i < kAcross * kDown; ++i)
          f.fTileByteCount[i] = bytes.size() - f.fTileOffset[i];
        break;
    }
    std::vector<uint16_t> loop, apart, threaded;
    SingleThreadSniffer sniffer;
    // Three routes for the same input: the sniffer holds this host to the tile loop, the plain
    // host takes the area task without extra threads, and the band host runs it on several.
    dng_host loopHost(nullptr, &sniffer);
    dng_host plainHost;
    BandThreadHost bandHost;
    const int32_t e1 = read(loopHost, f, bytes, loop);
    const int32_t e2 = read(plainHost, f, bytes, apart);
    const int32_t e3 = read(bandHost, f, bytes, threaded);
    // Which error comes out isn't fixed here, only that the routes agree on it. Samples are
    // compared after successful reads alone, since a failed read may stop at different tiles on
    // different routes.
    EXPECT_EQ(e1, e2) << trial;
    if (e1 == 0 && e2 == 0) {
      EXPECT_EQ(loop, apart) << trial;
    }
    EXPECT_EQ(e2, e3) << trial;
    if (e2 == 0) {
      EXPECT_EQ(apart, threaded) << trial;
    }
  }
}

}  // namespace read_image_test
