// The engine's strip and tile reader: LZW, PackBits, Deflate and JPEG
// tiles from byte fixtures, the predictor in both byte orders, the JPEG
// tile sink, and whole files rewritten by an independent TIFF tool.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_lossless_jpeg.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "dng/io/dng_tag_values.h"
#include "fk/host/fk_host.h"
#include "fk/pipe/fk_tiled_content_writer.h"
#include "fk/read/fk_ifd.h"
#include "fk/read/fk_read_image.h"
#include "mxjpeg/mxjpeg_classes.h"
#include "tests/dng/tiff_test_util.h"
#include "tests/fk/fk_test_support.h"
#include "tests/fk/jpeg_test_support.h"
#include "tests/fk/pipe_test_support.h"
#include "tests/outside_data.h"

namespace read_image_test {

using fktest::EncodeJpeg;

using Bytes = std::vector<uint8_t>;
using twtest::ErrorOf;

// Codes of given widths packed most significant bit first.
class CodePacker {
 public:
  // Takes the width per code because LZW codes grow as the table fills. Code 256 at width 9 is a 1
  // and eight 0s: the first eight bits leave as 0x80 and the last 0 waits in fAcc.
  void Put(uint32_t code, uint32_t width) {
    for (uint32_t b = width; b-- > 0;) {
      fAcc = (fAcc << 1) | ((code >> b) & 1);
      if (++fBits == 8) {
        fBytes.push_back(uint8_t(fAcc));
        fAcc = 0;
        fBits = 0;
      }
    }
  }
  Bytes Finish() {
    Bytes out = fBytes;
    // The last part byte is padded with 0s below its bits: code 257 alone leaves one 1 bit over,
    // giving 0x80, 0x80.
    if (fBits) out.push_back(uint8_t(fAcc << (8 - fBits)));
    return out;
  }

 private:
  Bytes fBytes;
  uint32_t fAcc = 0;
  uint32_t fBits = 0;
};

struct LzwCase {
  const char* name;
  std::vector<uint32_t> codes;  // 9 bits each unless `wide` says otherwise
  uint32_t room;
  bool ok;
  Bytes out;  // the bytes written, when ok
};

TEST(FkLzwDecoder, CodeStreams) {
  // Code 256 clears the table and 257 ends the data, so new entries start at 258. After A, code
  // 258 names the entry still being made, which is A plus its own first byte, AA. After A and B,
  // 258 is AB and 259 is the one being made, so 261 cannot be known. A stream without an end code
  // passes if it fills the room, as ABC does in 3 bytes, and fails if it runs out before.
  const LzwCase cases[] = {
      {"clear codes then end", {256, 256, 256, 257}, 4, true, {}},
      {"above 257 after a clear", {256, 300}, 4, false, {}},
      {"repeat of the code being made",
       {256, 'A', 258, 257},
       8,
       true,
       {'A', 'A', 'A'}},
      {"string codes",
       {256, 'A', 'B', 258, 257},
       8,
       true,
       {'A', 'B', 'A', 'B'}},
      {"fills exactly without an end code",
       {256, 'A', 'B', 'C'},
       3,
       true,
       {'A', 'B', 'C'}},
      {"cut at the destination's end",
       {256, 'A', 'B', 258, 257},
       3,
       true,
       {'A', 'B', 'A'}},
      {"a code above the next free code", {256, 'A', 'B', 261}, 8, false, {}},
      {"data ending before the end code", {256, 'A'}, 8, false, {}},
  };
  for (const LzwCase& c : cases) {
    CodePacker packer;
    for (uint32_t code : c.codes) packer.Put(code, 9);
    const Bytes source = packer.Finish();
    // The filler shows up a byte written past the decoded data; expected gets the same filler
    // below.
    Bytes out(c.room, 0xEE);
    fk_lzw_decoder decoder;
    EXPECT_EQ(decoder.Expand(source.data(), out.data(), uint32_t(source.size()),
                             c.room),
              c.ok)
        << c.name;
    if (c.ok) {
      Bytes expected = c.out;
      expected.resize(c.room, 0xEE);
      EXPECT_EQ(out, expected) << c.name;
    }
  }
}

TEST(FkLzwDecoder, CodesWidenWhenTheNextFreeCodeReaches511) {
  // 254 literals make entries 258 to 510; the code after them is 10 bits.
  CodePacker packer;
  packer.Put(256, 9);
  Bytes expected;
  // The first literal after a clear has no code before it and makes no entry, so 254 literals make
  // 253 entries and the next free code is 511. The width goes up there, one code before 9 bits run
  // out.
  for (uint32_t i = 0; i < 254; ++i) {
    packer.Put(i & 0x7F, 9);
    expected.push_back(uint8_t(i & 0x7F));
  }
  // At 9 bits this would be read as 0x20, the top nine of its ten bits.
  packer.Put(0x41, 10);
  expected.push_back(0x41);
  packer.Put(257, 10);
  const Bytes source = packer.Finish();
  Bytes out(expected.size() + 10, 0);
  fk_lzw_decoder decoder;
  ASSERT_TRUE(decoder.Expand(source.data(), out.data(), uint32_t(source.size()),
                             uint32_t(out.size())));
  out.resize(expected.size());
  EXPECT_EQ(out, expected);
}

TEST(FkLzwDecoder, TheTableStopsAt4096EntriesWithoutAClearCode) {
  // Widths 9, 10, 11 then 12 for good; 4000 literals overflow the table.
  CodePacker packer;
  packer.Put(256, 9);
  Bytes expected;
  // next and width follow the decoder's own state, so that codes are packed at the width it will
  // read them.
  uint32_t next = 258;
  uint32_t width = 9;
  for (uint32_t i = 0; i < 4000; ++i) {
    packer.Put(i & 0xFF, width);
    expected.push_back(uint8_t(i));
    // Each literal but the first makes an entry while there is space. next reaches 511 at i = 253,
    // so literal 254 is the first with 10 bits. At i = 3838 it reaches 4096 and stays, and the 161
    // literals after that are decoded with a full table.
    if (i > 0 && next < 4096) {
      ++next;
      if (next == (1u << width) - 1 && width < 12) ++width;
    }
  }
  EXPECT_EQ(width, 12u);
  packer.Put(257, 12);
  const Bytes source = packer.Finish();
  Bytes big(expected.size() + 4, 0);
  fk_lzw_decoder again;
  ASSERT_TRUE(again.Expand(source.data(), big.data(), uint32_t(source.size()),
                           uint32_t(big.size())));
  big.resize(expected.size());
  EXPECT_EQ(big, expected);
}

struct PackBitsCase {
  const char* name;
  Bytes input;
  uint32_t room;
  int32_t error;  // 0, or the code thrown
  bool ok;
  Bytes out;
};

TEST(FkPackBits, ControlBytes) {
  // A control byte n up to 127 copies the next n + 1 bytes, one from 129 up repeats the next byte
  // 257 - n times, and 128 does nothing. So 0xFE gives three z, and 0xFD asks for four a where two
  // fit. Too much output returns false, too little input throws, and decoding stops once the room
  // is filled, which is why the stray 0x05 does not matter.
  const PackBitsCase cases[] = {
      {"-128 writes nothing", {0x80, 0x00, 'x'}, 1, 0, true, {'x'}},
      {"a run", {0xFE, 'z'}, 3, 0, true, {'z', 'z', 'z'}},
      {"a literal past the room", {0x02, 'a', 'b', 'c'}, 2, 0, false, {}},
      {"a run past the room", {0xFD, 'a'}, 2, 0, false, {}},
      {"input ending early", {0x01, 'a'}, 4, dng_error_past_end, false, {}},
      {"input after the room ignored", {0x00, 'q', 0x05}, 1, 0, true, {'q'}},
  };
  for (const PackBitsCase& c : cases) {
    dng_stream stream(c.input.data(), uint32_t(c.input.size()));
    Bytes out(c.room, 0);
    bool ok = false;
    EXPECT_EQ(ErrorOf([&] { ok = DecodePackBits(stream, out.data(), c.room); }),
              c.error)
        << c.name;
    if (c.error == 0) {
      EXPECT_EQ(ok, c.ok) << c.name;
    }
    if (c.ok) {
      EXPECT_EQ(out, c.out) << c.name;
    }
  }
}

// An engine directory of one strip whose data start at offset 0.
fk_ifd StripIfd(uint32_t width, uint32_t height, uint32_t bits,
                uint32_t samples, uint32_t compression, uint32_t byteCount,
                uint32_t predictor = 1) {
  fk_ifd ifd;
  ifd.fImageWidth = width;
  ifd.fImageLength = height;
  for (uint32_t j = 0; j < samples; ++j) ifd.fBitsPerSample[j] = bits;
  ifd.fSamplesPerPixel = samples;
  ifd.fCompression = compression;
  ifd.fPredictor = predictor;
  ifd.fPhotometricInterpretation = samples == 3 ? piRGB : piBlackIsZero;
  ifd.fUsesStrips = true;
  ifd.fTileOffsetsCount = 1;
  ifd.fTileByteCountsCount = 1;
  ifd.FinishParse();
  // Set after FinishParse, which therefore cannot alter a count that a test has made wrong on
  // purpose.
  ifd.fTileByteCount[0] = byteCount;
  return ifd;
}

// Outcome of one read. The image is kept even when error is not 0, so that tests can look at
// pixels from before the failure.
struct ReadResult {
  int32_t error = 0;
  std::unique_ptr<dng_simple_image> image;
  uint32_t At(int32_t row, int32_t col, uint32_t plane = 0) const {
    dng_pixel_buffer buffer;
    image->GetPixelBuffer(buffer);
    if (buffer.fPixelType == kPixelType_uint8)
      return *buffer.ConstPixel_uint8(row, col, plane);
    return *buffer.ConstPixel_uint16(row, col, plane);
  }
};

ReadResult ReadStrip(const fk_ifd& ifd, const Bytes& bytes,
                     bool bigEndian = false) {
  dng_host host;
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  stream.SetBigEndian(bigEndian);
  ReadResult r;
  r.image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, int32_t(ifd.fImageLength), int32_t(ifd.fImageWidth)),
      ifd.fSamplesPerPixel,
      ifd.fBitsPerSample[0] == 8 ? kPixelType_uint8 : kPixelType_uint16,
      host.Allocator());
  // Pixels the reader leaves alone stay at 0x77, which sets them apart from decoded ones.
  r.image->FillConstant(0x77, r.image->Bounds());
  r.error = ErrorOf([&] { ifd.ReadImageInto(host, stream, *r.image); });
  return r;
}

// PackBits literal runs over `data`.
Bytes PackLiterals(const Bytes& data) {
  Bytes out;
  // 128 is the longest literal run one control byte can announce, coded as n - 1. 130 bytes become
  // 0x7F with 128 bytes, then 0x01 with 2, 132 bytes in all.
  for (size_t i = 0; i < data.size(); i += 128) {
    const size_t n = std::min<size_t>(128, data.size() - i);
    out.push_back(uint8_t(n - 1));
    out.insert(out.end(), data.begin() + i, data.begin() + i + n);
  }
  return out;
}

Bytes Deflate(const Bytes& data) {
  // compress needs room for the worst case up front, then sets size to the length it really used,
  // to which the buffer is cut.
  uLongf size = compressBound(data.size());
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, data.data(), data.size()), Z_OK);
  out.resize(size);
  return out;
}

TEST(FkReadImage, DamagedTilesFailWithTheirCodes) {
  CodePacker badLzw;
  badLzw.Put(256, 9);
  badLzw.Put(300, 9);
  const Bytes lzw = badLzw.Finish();
  // The tile is 4 x 4 at one byte a sample, 16 bytes, and 0x7F announces 128 literals. The room
  // has to be checked before the input is read, or the three bytes present would give the past-end
  // code instead.
  const Bytes packTooLong = {0x7F, 1, 2, 3};
  // Two literals are announced and one is present. They would fit the tile, so the failure is the
  // stream's end, with its own code.
  const Bytes packShort = {0x01, 1};
  const Bytes shortDeflate = Deflate(Bytes(10, 5));
  struct Case {
    const char* name;
    uint32_t compression;
    Bytes data;
    int32_t error;
  } cases[] = {
      {"LZW code above 257 after a clear", kCompressionLZW, lzw,
       dng_error_malformed},
      {"PackBits literal past the room", kCompressionPackBits, packTooLong,
       dng_error_malformed},
      {"PackBits input ending early", kCompressionPackBits, packShort,
       dng_error_past_end},
      {"Deflate inflating short", kCompressionDeflate, shortDeflate,
       dng_error_malformed},
      {"old Deflate code inflating short", kCompressionDeflateOld, shortDeflate,
       dng_error_malformed},
  };
  for (const Case& c : cases) {
    const fk_ifd ifd =
        StripIfd(4, 4, 8, 1, c.compression, uint32_t(c.data.size()));
    EXPECT_EQ(ReadStrip(ifd, c.data).error, c.error) << c.name;
  }
}

TEST(FkReadImage, PixelsStoredBeforeAFailedTileStay) {
  // Two strips of 2 rows: the first decodes, the second is damaged.
  const Bytes good = Deflate(Bytes(8, 9));
  // The good strip is two rows of four pixels, all 9. These bytes are not a zlib stream, so
  // inflating the second strip fails.
  const Bytes bad = {0x7F, 1, 2};
  fk_ifd ifd = StripIfd(4, 4, 8, 1, kCompressionDeflate, 0);
  // StripIfd describes one strip, so the layout is changed here to two strips of two rows, with
  // offsets and counts filled in by hand; the second starts where the first ends.
  ifd.fTileLength = 2;
  ifd.fTileOffsetsCount = ifd.fTileByteCountsCount = 2;
  Bytes data = good;
  ifd.fTileOffset[0] = 0;
  ifd.fTileByteCount[0] = uint32_t(good.size());
  ifd.fTileOffset[1] = good.size();
  ifd.fTileByteCount[1] = uint32_t(bad.size());
  data.insert(data.end(), bad.begin(), bad.end());
  const ReadResult r = ReadStrip(ifd, data);
  EXPECT_EQ(r.error, dng_error_malformed);
  // Row 1, column 3 is the last pixel of the good strip; row 2 is the first of the damaged one and
  // still holds the filler.
  EXPECT_EQ(r.At(1, 3), 9u);
  EXPECT_EQ(r.At(2, 0), 0x77u);
}

TEST(FkReadImage, PredictorKeepsEachRowsFirstPixelPlaneByPlane) {
  // 3 x 2 RGB, 8 bits: stored differences.
  const Bytes stored = {10, 20, 30, 1, 2, 3, 250, 10, 0,  //
                        5,  6,  7,  1, 1, 1, 1,   1,  1};
  // Predictor 2 stores a sample as its difference from the same plane of the pixel to its left,
  // modulo 256. Plane 0 of the first row is 10, then 10 + 1 = 11, then 11 + 250 = 261, which is 5.
  // The second row starts again from its own 5, 6, 7, so a sum carried across rows would show.
  const fk_ifd ifd = StripIfd(3, 2, 8, 3, kCompressionPackBits,
                              uint32_t(PackLiterals(stored).size()), 2);
  const ReadResult r = ReadStrip(ifd, PackLiterals(stored));
  ASSERT_EQ(r.error, 0);
  const uint32_t expected[2][3][3] = {
      {{10, 20, 30}, {11, 22, 33}, {5, 32, 33}},  // 11 + 250 wraps to 5
      {{5, 6, 7}, {6, 7, 8}, {7, 8, 9}}};
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t col = 0; col < 3; ++col)
      for (uint32_t p = 0; p < 3; ++p)
        EXPECT_EQ(r.At(row, col, p), expected[row][col][p])
            << row << "," << col << "," << p;
}

TEST(FkReadImage, BigEndianSixteenBitPredictorMatchesItsLittleEndianTwin) {
  const uint16_t pixels[2][4] = {{1000, 1300, 65000, 12},
                                 {40000, 40001, 39999, 0}};
  Bytes little;
  Bytes big;
  for (const auto& row : pixels) {
    for (int c = 0; c < 4; ++c) {
      // Differences are taken modulo 65536: 12 - 65000 becomes 548, and adding 548 to 65000 wraps
      // back to 12. The first sample of a row is stored as it is.
      const uint16_t d = uint16_t(row[c] - (c ? row[c - 1] : 0));
      little.push_back(uint8_t(d));
      little.push_back(uint8_t(d >> 8));
      big.push_back(uint8_t(d >> 8));
      big.push_back(uint8_t(d));
    }
  }
  for (uint32_t compression : {kCompressionPackBits, kCompressionDeflate}) {
    const Bytes l = compression == kCompressionDeflate ? Deflate(little)
                                                       : PackLiterals(little);
    const Bytes b =
        compression == kCompressionDeflate ? Deflate(big) : PackLiterals(big);
    const ReadResult rl =
        ReadStrip(StripIfd(4, 2, 16, 1, compression, uint32_t(l.size()), 2), l);
    // The samples must be in native byte order before the differences are summed: adding swapped
    // values would carry between the wrong bytes.
    const ReadResult rb = ReadStrip(
        StripIfd(4, 2, 16, 1, compression, uint32_t(b.size()), 2), b, true);
    ASSERT_EQ(rl.error, 0);
    ASSERT_EQ(rb.error, 0);
    for (int32_t row = 0; row < 2; ++row)
      for (int32_t col = 0; col < 4; ++col) {
        EXPECT_EQ(rl.At(row, col), pixels[row][col]);
        EXPECT_EQ(rb.At(row, col), pixels[row][col]);
      }
  }
}

TEST(FkReadImage, WhatTheReaderAccepts) {
  // sampleFormat is the TIFF SampleFormat value: 1 is unsigned integer and 3 floating point.
  // Samples of 12 bits are accepted uncompressed but not from LZW.
  struct Case {
    const char* name;
    uint32_t compression, bits, predictor, sampleFormat;
    bool readable;
  } cases[] = {
      {"LZW 8 bits", kCompressionLZW, 8, 1, 1, true},
      {"LZW 16 bits predictor 2", kCompressionLZW, 16, 2, 1, true},
      {"LZW 12 bits", kCompressionLZW, 12, 1, 1, false},
      {"Deflate floating point", kCompressionDeflate, 16, 1, 3, false},
      {"PackBits predictor 3", kCompressionPackBits, 8, 3, 1, false},
      {"old Deflate code", kCompressionDeflateOld, 8, 2, 1, true},
      {"uncompressed floating point", ccUncompressed, 32, 1, 3, false},
      {"uncompressed 12 bits", ccUncompressed, 12, 1, 1, true},
  };
  for (const Case& c : cases) {
    fk_ifd ifd = StripIfd(8, 8, c.bits, 1, c.compression, 10, c.predictor);
    ifd.fSampleFormat[0] = c.sampleFormat;
    EXPECT_EQ(ifd.ImageReadable(), c.readable) << c.name;
  }
}

// ------------------------------------------------------------ JPEG tiles

fk_ifd JpegStripIfd(uint32_t width, uint32_t height, uint32_t planes,
                    uint32_t byteCount) {
  fk_ifd ifd = StripIfd(width, height, 8, planes, ccJPEG, byteCount);
  // Three-plane JPEG strips are marked YCbCr in place of the RGB that StripIfd chose. This tells
  // how the strip is stored; the read still yields RGB.
  ifd.fPhotometricInterpretation = planes == 3 ? piYCbCr : piBlackIsZero;
  return ifd;
}

TEST(FkTiledContentWriter, BandLayoutRoundsRowsUpTo16) {
  dng_host host;
  dng_simple_image image(dng_rect_int32(0, 0, 8, 20), 3, kPixelType_uint8,
                         host.Allocator());
  int32_t error = 0;
  fk_TiledContentWriter writer(image, dng_rect_int32(0, 0, 8, 20), 0, 3,
                               &error);
  EXPECT_EQ(fk_TiledContentWriter::RowStep(20), 32u);
  ASSERT_TRUE(writer.Begin(8, 20));
  MXJPEGImageContent content = {};
  ASSERT_TRUE(writer.GetContent(MXJPEGRect{0, 0, 8, 20}, &content));
  EXPECT_EQ(content.rowStep, 32);
  EXPECT_EQ(content.columnStep, 1);
  EXPECT_EQ(content.planeCount, 3);
  // Planes lie one after another in the band, 32 bytes a row for 8 rows, so 256 bytes apart.
  EXPECT_EQ(content.planes[1] - content.planes[0], 32 * 8);
  EXPECT_EQ(content.planes[2] - content.planes[1], 32 * 8);
  EXPECT_EQ(writer.Buffer().fPlaneStep, 32 * 8);
  // Row 3, column 5 is byte 3 * 32 + 5 = 101 of its plane: rows are stepped by 32, not by the
  // width of 20.
  content.planes[2][3 * 32 + 5] = 99;
  ASSERT_TRUE(writer.PutContent(MXJPEGRect{0, 0, 8, 20}, content));
  dng_pixel_buffer buffer;
  image.GetPixelBuffer(buffer);
  EXPECT_EQ(*buffer.ConstPixel_uint8(3, 5, 2), 99);
  // A second put has nothing left to write, nor has a zero-sized band.
  content.planes[2][3 * 32 + 5] = 11;
  EXPECT_TRUE(writer.PutContent(MXJPEGRect{0, 0, 8, 20}, content));
  ASSERT_TRUE(writer.GetContent(MXJPEGRect{4, 0, 0, 20}, &content));
  EXPECT_TRUE(writer.PutContent(MXJPEGRect{4, 0, 0, 20}, content));
  image.GetPixelBuffer(buffer);
  EXPECT_EQ(*buffer.ConstPixel_uint8(3, 5, 2), 99);
  EXPECT_EQ(error, 0);
}

TEST(FkTiledContentWriter, AfterAnAllocateErrorTheOtherSlotsRefuse) {
  dng_host host;
  dng_simple_image image(dng_rect_int32(0, 0, 4, 4), 1, kPixelType_uint8,
                         host.Allocator());
  image.FillConstant(7, image.Bounds());
  int32_t error = 0;
  fk_TiledContentWriter writer(image, image.Bounds(), 0, 1, &error);
  // About 2^62 bytes cannot be had. Begin reports this by returning false and storing the code in
  // error instead of throwing.
  EXPECT_FALSE(writer.Begin(0x7FFFFFFF, 0x7FFF0000));
  EXPECT_EQ(error, dng_error_memory_full);
  MXJPEGImageContent content = {};
  EXPECT_FALSE(writer.GetContent(MXJPEGRect{0, 0, 4, 4}, &content));
  EXPECT_FALSE(writer.PutContent(MXJPEGRect{0, 0, 4, 4}, content));
  EXPECT_FALSE(writer.Begin(4, 4));
  dng_pixel_buffer buffer;
  image.GetPixelBuffer(buffer);
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c)
      EXPECT_EQ(*buffer.ConstPixel_uint8(r, c), 7);
}

TEST(FkReadImage, AJpegStripDecodesAsTheCodecAloneDecodesIt) {
  for (uint8_t planes : {uint8_t(1), uint8_t(3)}) {
    const Bytes jpeg = EncodeJpeg(40, 24, planes);
    // The codec alone.
    Bytes alone(40 * 24 * planes);
    {
      MXJPEG::InitializeJPEGDecoderOnce();
      MXJPEGDecodeOptions options;
      MXJPEGDecodeOptionsInitDefault(&options);
      MXJPEG::Decoder decoder(jpeg.data(), uint32_t(jpeg.size()), options, 0,
                              nullptr);
      decoder.ReadHeader(nullptr);
      MXJPEGImageContent content = {};
      // The planes are interleaved: plane p starts p bytes in, and columnStep moves on by one
      // pixel of planes bytes. That matches the index (row * 40 + col) * planes + p used below.
      for (uint8_t p = 0; p < planes; ++p) content.planes[p] = alone.data() + p;
      content.columnStep = planes;
      content.rowStep = 40 * planes;
      content.planeCount = planes;
      decoder.ReadContent(
          planes == 1 ? MXJPEGColorSpaceGray : MXJPEGColorSpaceRGB, content);
    }
    const fk_ifd ifd = JpegStripIfd(40, 24, planes, uint32_t(jpeg.size()));
    ASSERT_TRUE(ifd.IsPlainJpeg());
    const ReadResult r = ReadStrip(ifd, jpeg);
    ASSERT_EQ(r.error, 0);
    // Samples must be equal with no tolerance, since the same codec works on the same bytes; a
    // difference would come from how the reader sets it up or places its output.
    for (int32_t row = 0; row < 24; ++row)
      for (int32_t col = 0; col < 40; ++col)
        for (uint32_t p = 0; p < planes; ++p)
          ASSERT_EQ(r.At(row, col, p), alone[(row * 40 + col) * planes + p])
              << row << "," << col << "," << p;
  }
}

TEST(FkReadImage, JpegTilesThatDoNotFitFail) {
  const Bytes jpeg = EncodeJpeg(16, 16, 1);
  // The coded image is 16 x 16, so a tile narrower or shorter than that cannot take it. For the
  // tables past the stream, 0x20 + 0xFFFFFFF0 is 0x10 in 32 bits, and 100 bytes from 2^64 - 51 end
  // at 49 in 64 bits, so at those widths a check of the sum alone would pass them.
  struct Case {
    const char* name;
    uint32_t width, height, byteCount, tablesCount;
    uint64_t tablesOffset;
    int32_t error;
  } cases[] = {
      {"header wider than the tile", 8, 16, uint32_t(jpeg.size()), 0, 0,
       dng_error_malformed},
      {"header taller than the strip", 16, 8, uint32_t(jpeg.size()), 0, 0,
       dng_error_malformed},
      {"a tile of two bytes", 16, 16, 2, 0, 0, dng_error_past_end},
      {"tables of three bytes", 16, 16, uint32_t(jpeg.size()), 3, 0,
       dng_error_past_end},
      // Tables reaching past the stream are refused before any block is
      // sized, even where offset + count wraps.
      {"tables past the stream", 16, 16, uint32_t(jpeg.size()), 0xFFFFFFF0u,
       0x20, dng_error_past_end},
      {"tables far past the stream", 16, 16, uint32_t(jpeg.size()), 100,
       ~uint64_t(0) - 50, dng_error_past_end},
  };
  for (const Case& c : cases) {
    fk_ifd ifd = JpegStripIfd(c.width, c.height, 1, c.byteCount);
    ifd.fJPEGTablesCount = c.tablesCount;
    ifd.fJPEGTablesOffset = c.tablesOffset;
    EXPECT_EQ(ReadStrip(ifd, jpeg).error, c.error) << c.name;
  }
}

TEST(FkReadImage, JpegTablesArePrefixedToTheTile) {
  // Split one JPEG at its first scan: everything before SOS is the tables.
  Bytes pixels;
  const Bytes jpeg = EncodeJpeg(16, 16, 1, &pixels);
  size_t sos = 2;
  while (sos + 1 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA))
    ++sos;
  ASSERT_LT(sos + 1, jpeg.size());
  // This part keeps the frame header as well as the tables. It has its SOI from the copy and gets
  // an EOI appended, to be a stream of its own.
  Bytes tables(jpeg.begin(), jpeg.begin() + sos);
  tables.push_back(0xFF);
  tables.push_back(0xD9);
  // The tile gets its own SOI and goes straight on to the scan, so it cannot be decoded without
  // the tables.
  Bytes tile = {0xFF, 0xD8};
  tile.insert(tile.end(), jpeg.begin() + sos, jpeg.end());
  // The tile goes first because the strip made by StripIfd starts at offset 0; the tables follow
  // it.
  Bytes file = tile;
  const uint64_t tablesOffset = file.size();
  file.insert(file.end(), tables.begin(), tables.end());

  fk_ifd ifd = JpegStripIfd(16, 16, 1, uint32_t(tile.size()));
  ifd.fJPEGTablesCount = uint32_t(tables.size());
  ifd.fJPEGTablesOffset = tablesOffset;
  const ReadResult split = ReadStrip(ifd, file);
  const ReadResult whole =
      ReadStrip(JpegStripIfd(16, 16, 1, uint32_t(jpeg.size())), jpeg);
  ASSERT_EQ(split.error, 0);
  ASSERT_EQ(whole.error, 0);
  for (int32_t row = 0; row < 16; ++row)
    for (int32_t col = 0; col < 16; ++col)
      EXPECT_EQ(split.At(row, col), whole.At(row, col));
}

TEST(FkReadImage, AForcedMarkerRepairsTheFirstByte) {
  Bytes jpeg = EncodeJpeg(16, 16, 1);
  jpeg[0] = 0x00;
  fk_ifd ifd = JpegStripIfd(16, 16, 1, uint32_t(jpeg.size()));
  // The first byte no longer makes an SOI marker, and without the flag the strip is refused.
  EXPECT_NE(ReadStrip(ifd, jpeg).error, 0);
  ifd.fForceJPEGMarker = true;
  EXPECT_EQ(ReadStrip(ifd, jpeg).error, 0);
}

// --------------------------------------------------- against tiffcp

class TiffHost : public dng_host {
 public:
  // The parser gets its directories from the host, so this makes info.fIFD hold the engine's
  // fk_ifd, whose reader is the one under test.
  std::unique_ptr<dng_ifd> MakeIfd() override {
    return std::make_unique<fk_ifd>();
  }
};

// A little-endian RGB TIFF of width x height, uncompressed, one strip.
Bytes MakeTiff(uint32_t width, uint32_t height, uint32_t bits,
               std::vector<uint32_t>& samples) {
  // samples is an output. It is refilled in row, column, plane order, so sample p of pixel (x, y)
  // is at (y * width + x) * 3 + p.
  samples.clear();
  twtest::ByteSink data(false);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t p = 0; p < 3; ++p) {
        uint32_t v = x * 7 + y * 13 + p * 50 + ((x * y * 31 + p) % 5);
        if (bits == 16) v = (v * 97 + (x ^ y)) & 0xFFFF;
        v &= (1u << bits) - 1;
        samples.push_back(v);
        if (bits == 8)
          data.U8(v);
        else
          data.U16(v);
      }
  twtest::TiffBuilder tiff(false);
  const uint32_t strip = tiff.AddBlob(data.Bytes());
  twtest::TiffDir dir = tiff.NewDir();
  dir.Longs(tcImageWidth, {width})
      .Longs(tcImageLength, {height})
      .Shorts(tcBitsPerSample, {bits, bits, bits})
      .Shorts(tcCompression, {1})
      .Shorts(tcPhotometricInterpretation, {piRGB})
      .Longs(tcStripOffsets, {strip})
      .Shorts(tcSamplesPerPixel, {3})
      .Longs(tcRowsPerStrip, {height})
      .Longs(tcStripByteCounts, {uint32_t(data.Bytes().size())})
      .Shorts(tcPlanarConfiguration, {1});
  tiff.AddDirectory(dir);
  return tiff.Bytes();
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(FkReadImage, FilesRewrittenByTiffcpDecodeToTheOriginal) {
  TW_REQUIRE_TOOL("tiffcp");
  fktest::TempDir dir;
  const uint32_t width = 150;
  const uint32_t height = 100;
  for (uint32_t bits : {8u, 16u}) {
    std::vector<uint32_t> samples;
    const Bytes original = MakeTiff(width, height, bits, samples);
    const std::string in = dir / "in.tif";
    {
      std::ofstream out(in, std::ios::binary);
      out.write(reinterpret_cast<const char*>(original.data()),
                std::streamsize(original.size()));
    }
    // A :2 after the name asks for horizontal differencing, predictor 2.
    for (const char* compression :
         {"lzw", "lzw:2", "zip", "zip:2", "packbits"}) {
      for (const char* order : {"-B", "-L"}) {
        // The image of 150 x 100 is a multiple of neither layout: strips of 16 rows leave 4 rows
        // for the seventh, and 3 x 2 tiles of 64 cover 192 x 128, so the edge tiles are partly
        // outside it.
        for (const char* layout : {"-s -r 16", "-t -w 64 -l 64"}) {
          const std::string label = std::to_string(bits) + " " + compression +
                                    " " + order + " " + layout;
          const std::string outPath = dir / "out.tif";
          const std::string command = std::string("tiffcp -c ") + compression +
                                      " " + order + " " + layout + " " + in +
                                      " " + outPath + " 2>/dev/null";
          // A nonzero status stops the test here, before an out.tif left from the round before
          // could be read as the new result.
          ASSERT_EQ(std::system(command.c_str()), 0) << label;
          const Bytes copy = ReadFile(outPath);
          TiffHost host;
          dng_stream stream(copy.data(), uint32_t(copy.size()));
          dng_info info;
          ASSERT_EQ(ErrorOf([&] {
                      info.ParseStream(host, stream);
                      info.FinishParse(host);
                    }),
                    0)
              << label;
          ASSERT_GE(info.fIFDCount, 1u) << label;
          const dng_ifd& ifd = *info.fIFD[0];
          const std::string name = compression;
          // The expected code follows from the first letter: l, z or p. Checking the tags shows
          // that the tool wrote the wanted variant, without which a passing read would prove
          // little.
          EXPECT_EQ(ifd.fCompression, name[0] == 'l'   ? kCompressionLZW
                                      : name[0] == 'z' ? kCompressionDeflate
                                                       : kCompressionPackBits)
              << label;
          EXPECT_EQ(ifd.fPredictor, name.back() == '2' ? 2u : 1u) << label;
          EXPECT_EQ(ifd.fUsesTiles, layout[1] == 't') << label;
          EXPECT_EQ(stream.BigEndian(), order[1] == 'B') << label;
          ASSERT_TRUE(ifd.ImageReadable()) << label;
          dng_simple_image image(
              dng_rect_int32(0, 0, int32_t(height), int32_t(width)), 3,
              bits == 8 ? kPixelType_uint8 : kPixelType_uint16,
              host.Allocator());
          ASSERT_EQ(ErrorOf([&] { ifd.ReadImageInto(host, stream, image); }), 0)
              << label;
          dng_pixel_buffer buffer;
          image.GetPixelBuffer(buffer);
          // Counted and checked once, since 45000 samples could otherwise give as many messages.
          size_t mismatches = 0;
          for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
              for (uint32_t p = 0; p < 3; ++p) {
                const uint32_t got =
                    bits == 8
                        ? *buffer.ConstPixel_uint8(int32_t(y), int32_t(x), p)
                        : *buffer.ConstPixel_uint16(int32_t(y), int32_t(x), p);
                mismatches += got != samples[(y * width + x) * 3 + p];
              }
          EXPECT_EQ(mismatches, 0u) << label;
        }
      }
    }
  }
}

// A sniffer the workers may not poll: the reader keeps its tile loop.
class TileLoopSniffer : public dng_abort_sniffer {
 public:
  void CheckForAbort() override {}
};

// The engine's host decodes lossless-JPEG tiles on its workers straight
// into its own tiled image, whose store tiles straddle several file tiles:
// the samples are those the one-thread tile loop reads.
TEST(FkReadImage, LosslessJpegTilesOnWorkersMatchTheTileLoop) {
  // 63 tiles of 40 x 24 cover 360 x 168, while the image is 347 x 163, so the right and bottom
  // tiles reach past its edges.
  constexpr uint32_t kAcross = 9, kDown = 7, kCols = 40, kRows = 24;
  dng_ifd ifd;
  ifd.fImageWidth = kAcross * kCols - 13;
  ifd.fImageLength = kDown * kRows - 5;
  ifd.fBitsPerSample[0] = 16;
  ifd.fCompression = ccJPEG;
  ifd.fPhotometricInterpretation = piCFA;
  ifd.fUsesTiles = true;
  ifd.fTileWidth = kCols;
  ifd.fTileLength = kRows;
  ifd.fTileOffsetsCount = kAcross * kDown;
  ifd.fTileByteCountsCount = kAcross * kDown;
  // More tiles than the IFD holds: the tables are read from the file.
  ASSERT_GT(kAcross * kDown, dng_ifd::kMaxTileInfo);
  Bytes tiles;
  std::vector<uint32_t> offsets, counts;
  uint32_t seed = 12345;
  for (uint32_t i = 0; i < kAcross * kDown; ++i) {
    std::vector<uint16_t> samples(kRows * kCols);
    for (uint16_t& s : samples) {
      seed = seed * 1103515245u + 12345u;
      s = uint16_t(seed >> 16);
    }
    dng_memory_stream s(DefaultMemoryAllocator());
    EncodeLosslessJpegStream(samples.data(), kRows, kCols, 1, 16,
                             int32_t(kCols), 1, s);
    s.FlushWriteBuffer();
    Bytes tile(s.TotalLength());
    s.SeekForReading(0);
    s.ReadBytes(tile.data(), uint32_t(tile.size()));
    // Relative to the first tile for now; the size of the tables is added when the offsets are
    // written.
    offsets.push_back(uint32_t(tiles.size()));
    counts.push_back(uint32_t(tile.size()));
    tiles.insert(tiles.end(), tile.begin(), tile.end());
  }
  // The file: the two tables, then the tiles.
  Bytes bytes;
  auto put32 = [&bytes](uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(v >> (8 * k)));
  };
  // Two tables of 63 four-byte entries: the offsets at 0, the counts at 252 and the first tile at
  // 504.
  const uint32_t tablesBytes = 8 * kAcross * kDown;
  ifd.fTileOffsetsType = ttLong;
  ifd.fTileOffsetsOffset = 0;
  ifd.fTileByteCountsType = ttLong;
  ifd.fTileByteCountsOffset = 4 * kAcross * kDown;
  for (uint32_t o : offsets) put32(o + tablesBytes);
  for (uint32_t c : counts) put32(c);
  bytes.insert(bytes.end(), tiles.begin(), tiles.end());
  ifd.FinishParse();
  ASSERT_TRUE(ifd.ImageReadable());
  const dng_rect_int32 bounds(0, 0, int32_t(ifd.fImageLength),
                              int32_t(ifd.fImageWidth));

  TileLoopSniffer sniffer;
  dng_host loopHost(nullptr, &sniffer);
  dng_simple_image expected(bounds, 1, kPixelType_uint16, loopHost.Allocator());
  {
    dng_stream stream(bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(ErrorOf([&] { ifd.ReadImageInto(loopHost, stream, expected); }),
              0);
  }
  fk_host host;
  std::unique_ptr<dng_image> image =
      host.MakeImage(bounds, 1, kPixelType_uint16);
  {
    dng_stream stream(bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(ErrorOf([&] { ifd.ReadImageInto(host, stream, *image); }), 0);
  }
  dng_simple_image got(bounds, 1, kPixelType_uint16, host.Allocator());
  // A simple image keeps its pixels in one buffer, so copying the host's tiled image into one lets
  // both results be compared through a dng_pixel_buffer.
  got.CopyAreaFrom(*image, bounds, 0, 0, 1);
  const dng_pixel_buffer a = fktest::Pixels(expected);
  const dng_pixel_buffer b = fktest::Pixels(got);
  int32_t differ = 0;
  for (int32_t r = bounds.t; r < bounds.b; ++r)
    for (int32_t c = bounds.l; c < bounds.r; ++c)
      differ += *a.ConstPixel_uint16(r, c) != *b.ConstPixel_uint16(r, c);
  // Two reads that left both images flat would also pass this count, hence the check after it. Its
  // pixels come from different tiles: (30, 50) lies in the second tile down and the second across,
  // as 30 is past 24 and 50 past 40.
  EXPECT_EQ(differ, 0);
  // The loop read something other than a constant.
  EXPECT_NE(*a.ConstPixel_uint16(0, 0), *a.ConstPixel_uint16(30, 50));
}

}  // namespace read_image_test
