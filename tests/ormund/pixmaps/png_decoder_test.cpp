// The PNG decoder on small images written here: signatures, headers, depths,
// transparency, interlacing, filters, skipped chunks and damaged data.
#include "ormund/pixmaps/png/CPNGDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "ormund/core/CContainer.h"
#include "ormund/core/CException.h"
#include "png_test_support.h"

namespace png_decoder_test {

using namespace Ormund;
using namespace twtest;

// Builds small PNG streams with PngWriter and checks what the decoder makes of them, either the
// samples of the resulting pixmap or the key of the error raised. DecodePng yields the pixmap,
// while DecodeError yields the key, or an empty string when decoding succeeds. Tests that look at
// the pass table drive CPNGDecoder step by step: signature first, then header. Image data is given
// as rows that normally start with a filter-type byte. The shared grey image is 3 by 2 pixels with
// samples 10 * row + column at 8 bits.
Bytes GreyImage(uint8_t depth = 8) {
  // Bytes for three grey samples: 6 at 16 bits, 3 at 8 bits, and at 1 bit the three bits round up
  // to one byte.
  const size_t rowBytes = depth == 16 ? 6 : depth == 1 ? 1 : 3;
  Bytes raw;
  for (int r = 0; r < 2; ++r) {
    // Filter type 0: the bytes of the row are stored as they are.
    raw.push_back(0);
    for (size_t i = 0; i < rowBytes; ++i) raw.push_back(uint8_t(10 * r + i));
  }
  return PngWriter().Header(3, 2, depth, 0).ImageData(raw).End().bytes();
}

TEST(PngDecoder, DecodesAGreyImageIntoAlignedPlanes) {
  auto pixmap = DecodePng(GreyImage());
  ASSERT_NE(pixmap, nullptr);
  EXPECT_EQ(pixmap->GetDepth(), 8);
  EXPECT_EQ(pixmap->GetPlaneCount(), 1);
  EXPECT_EQ(pixmap->GetRowAlignment(), 4);
  // Three 8-bit samples take 3 bytes, rounded up to the row alignment of 4.
  EXPECT_EQ(pixmap->GetRowBytes(), 4);
  EXPECT_EQ(pixmap->GetBounds(), CRect(0, 0, 3, 2));
  EXPECT_EQ(Sample(*pixmap, 0, 0, 0), 0);
  EXPECT_EQ(Sample(*pixmap, 0, 2, 0), 2);
  EXPECT_EQ(Sample(*pixmap, 0, 1, 1), 11);
}

TEST(PngDecoder, BadSignatureFailsBeforeReadingMore) {
  Bytes bytes = GreyImage();
  // Spoils the G of the signature and leaves the rest of the stream intact.
  bytes[3] = 'X';
  CMemoryBlock block(bytes.data(), 0, uint32_t(bytes.size()));
  CBlockContainer container(block);
  CPNGDecoder decoder;
  try {
    (void)decoder.DecodeFromStart(container);  // must throw
    FAIL() << "no throw";
  } catch (const CError& e) {
    EXPECT_EQ(KeyOf(e), kInvalidSig);
    EXPECT_FALSE(e.IsSilent());
    EXPECT_TRUE(e.WantsAlert());
    EXPECT_TRUE(e.GetTaskText().IsEmpty());
  }
  // All eight signature bytes were consumed and nothing of the header chunk.
  EXPECT_EQ(container.GetPosition(), 8u);
  // Three correct bytes are no wrong signature; the stream just ends too early, which has its own
  // key.
  EXPECT_EQ(DecodeError(Bytes{137, 80, 78}), kEndOfData);
}

TEST(PngDecoder, HeaderMustComeFirstWithThirteenBytes) {
  Bytes ihdr(13, 0);
  // Numbers are big-endian, so bytes 3 and 7 are the low bytes of width and height, and byte 8 is
  // the depth: a 1 by 1 grey image of 8 bits.
  ihdr[3] = 1;
  ihdr[7] = 1;
  ihdr[8] = 8;
  const Bytes notFirst = PngWriter().Chunk("gAMA", {0, 0, 0, 1}).Chunk("IHDR", ihdr).End().bytes();
  EXPECT_EQ(DecodeError(notFirst), kInvalidHeader);
  // Twelve bytes leave out the last field, the interlace method.
  const Bytes shortHeader =
      PngWriter().Chunk("IHDR", Bytes(ihdr.begin(), ihdr.begin() + 12)).End().bytes();
  EXPECT_EQ(DecodeError(shortHeader), kInvalidHeader);
  // Longer is fine: the extra bytes are not read.
  Bytes longer = ihdr;
  longer.push_back(99);
  const Bytes raw = Unfiltered({{5}});
  EXPECT_EQ(DecodeError(PngWriter().Chunk("IHDR", longer).ImageData(raw).End().bytes()), "");
}

TEST(PngDecoder, DepthsOtherThanEightFailAfterInflating) {
  // The rows are sized for their depth, so the data inflates without error and only the depth is
  // left to refuse.
  EXPECT_EQ(DecodeError(GreyImage(16)), kInvalidDepth);
  EXPECT_EQ(DecodeError(GreyImage(1)), kInvalidDepth);
  // Damaged data of a 16-bit image is found first: the depth is judged
  // only once the data has been inflated.
  Bytes raw(14, 0);
  // Two rows of one filter byte and six sample bytes, the full size for 3 pixels at 16 bits.
  // Halving the compressed form below leaves the stream incomplete.
  Bytes deflated = PngWriter::Deflate(raw);
  deflated.resize(deflated.size() / 2);
  const Bytes damaged = PngWriter().Header(3, 2, 16, 0).Chunk("IDAT", deflated).End().bytes();
  EXPECT_EQ(DecodeError(damaged), kInvalidData);
}

TEST(PngDecoder, PaletteWithShortTransparencyTable) {
  Bytes palette;
  // Entry i is (10 * i, 20 * i, 7), so each expected sample follows from the pixel's index.
  for (int i = 0; i < 4; ++i) palette.insert(palette.end(), {uint8_t(i * 10), uint8_t(i * 20), 7});
  const Bytes bytes = PngWriter()
                          .Header(4, 1, 8, 3)
                          .Chunk("PLTE", palette)
                          .Chunk("tRNS", {0, 128})
                          .ImageData(Unfiltered({{0, 1, 2, 3}}))
                          .End()
                          .bytes();
  auto pixmap = DecodePng(bytes);
  ASSERT_NE(pixmap, nullptr);
  ASSERT_EQ(pixmap->GetPlaneCount(), 4);
  // The table covers only entries 0 and 1; indexes past its end are opaque.
  const uint8_t alpha[4] = {0, 128, 255, 255};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(Sample(*pixmap, 0, x, 0), x * 10);
    EXPECT_EQ(Sample(*pixmap, 1, x, 0), x * 20);
    EXPECT_EQ(Sample(*pixmap, 2, x, 0), 7);
    EXPECT_EQ(Sample(*pixmap, 3, x, 0), alpha[x]);
  }
}

TEST(PngDecoder, OversizedPaletteAndTableKeepTheirFirst256Entries) {
  // 300 entries where an 8-bit index can reach only 256. The surplus must neither fail the decode
  // nor be stored past the tables' room.
  Bytes palette(300 * 3, 9);
  Bytes table(300, 50);
  const Bytes bytes = PngWriter()
                          .Header(2, 1, 8, 3)
                          .Chunk("PLTE", palette)
                          .Chunk("tRNS", table)
                          .ImageData(Unfiltered({{255, 0}}))
                          .End()
                          .bytes();
  auto pixmap = DecodePng(bytes);
  ASSERT_NE(pixmap, nullptr);
  // The first pixel uses index 255, the last entry that is kept.
  EXPECT_EQ(Sample(*pixmap, 0, 0, 0), 9);
  EXPECT_EQ(Sample(*pixmap, 3, 0, 0), 50);
}

TEST(PngDecoder, PaletteWithoutTransparencyHasThreePlanes) {
  const Bytes bytes = PngWriter()
                          .Header(1, 1, 8, 3)
                          .Chunk("PLTE", {1, 2, 3})
                          .ImageData(Unfiltered({{0}}))
                          .End()
                          .bytes();
  auto pixmap = DecodePng(bytes);
  ASSERT_NE(pixmap, nullptr);
  // The alpha plane of a palette image comes from the tRNS chunk, so without one there are just
  // the three colour planes.
  EXPECT_EQ(pixmap->GetPlaneCount(), 3);
  EXPECT_EQ(Sample(*pixmap, 2, 0, 0), 3);
}

TEST(PngDecoder, GreyKeyComparedAsANumber) {
  struct Case {
    uint16_t key;
    uint8_t alpha[3];
  };
  // The key is a 16-bit number. 0x0128 has the low byte 0x28, which is 40, so comparing low bytes
  // alone would wrongly make the middle pixel transparent.
  const Case cases[] = {{300, {255, 255, 255}}, {40, {255, 0, 255}}, {0x0128, {255, 255, 255}}};
  for (const Case& c : cases) {
    const Bytes bytes = PngWriter()
                            .Header(3, 1, 8, 0)
                            .Chunk("tRNS", {uint8_t(c.key >> 8), uint8_t(c.key)})
                            .ImageData(Unfiltered({{39, 40, 41}}))
                            .End()
                            .bytes();
    auto pixmap = DecodePng(bytes);
    ASSERT_NE(pixmap, nullptr);
    // The chunk alone brings the alpha plane, even when its key matches no pixel.
    ASSERT_EQ(pixmap->GetPlaneCount(), 2);
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(Sample(*pixmap, 0, x, 0), 39 + x);
      EXPECT_EQ(Sample(*pixmap, 1, x, 0), c.alpha[x]) << c.key << " " << x;
    }
  }
}

TEST(PngDecoder, RgbKeyNeedsAllThreeSamples) {
  // The key is (1, 2, 3), two bytes per sample. The first pixel matches, the second differs only
  // in blue and the third only in red, so the last two stay opaque.
  const Bytes bytes = PngWriter()
                          .Header(3, 1, 8, 2)
                          .Chunk("tRNS", {0, 1, 0, 2, 0, 3})
                          .ImageData(Unfiltered({{1, 2, 3, 1, 2, 4, 0, 2, 3}}))
                          .End()
                          .bytes();
  auto pixmap = DecodePng(bytes);
  ASSERT_NE(pixmap, nullptr);
  ASSERT_EQ(pixmap->GetPlaneCount(), 4);
  EXPECT_EQ(Sample(*pixmap, 3, 0, 0), 0);
  EXPECT_EQ(Sample(*pixmap, 3, 1, 0), 255);
  EXPECT_EQ(Sample(*pixmap, 3, 2, 0), 255);
  EXPECT_EQ(Sample(*pixmap, 2, 1, 0), 4);
}

TEST(PngDecoder, TransparencyOfAlphaTypesIsIgnored) {
  // The key equals the pixel's colour on purpose: if it were applied, alpha would be 0 instead of
  // the stored 77.
  const Bytes bytes = PngWriter()
                          .Header(1, 1, 8, 6)
                          .Chunk("tRNS", {0, 1, 0, 2, 0, 3})
                          .ImageData(Unfiltered({{1, 2, 3, 77}}))
                          .End()
                          .bytes();
  auto pixmap = DecodePng(bytes);
  ASSERT_NE(pixmap, nullptr);
  EXPECT_EQ(pixmap->GetPlaneCount(), 4);
  EXPECT_EQ(Sample(*pixmap, 3, 0, 0), 77);
}

TEST(PngDecoder, DamagedCheckValuesDecode) {
  Bytes d;
  PutBig32(d, 2);
  PutBig32(d, 1);
  // Depth 8 and colour type 4, grey with alpha, after a width of 2 and a height of 1. The header
  // chunk is put together by hand so that it can take the flag for a damaged check value too.
  d.insert(d.end(), {8, 4, 0, 0, 0});
  // All three chunks carry a wrong check value and the image still decodes. The checksum inside
  // the compressed data is another matter: damage to that one is refused, as
  // ShortOrDamagedDataIsInvalidData shows.
  const Bytes bytes = PngWriter()
                          .Chunk("IHDR", d, true)
                          .Chunk("IDAT", PngWriter::Deflate(Unfiltered({{1, 2, 3, 4}})), true)
                          .Chunk("IEND", {}, true)
                          .bytes();
  auto pixmap = DecodePng(bytes);
  ASSERT_NE(pixmap, nullptr);
  EXPECT_EQ(pixmap->GetPlaneCount(), 2);
  EXPECT_EQ(Sample(*pixmap, 1, 1, 0), 4);
}

TEST(PngDecoder, OtherChunksAreSkipped) {
  const Bytes raw = Unfiltered({{1, 2}, {3, 4}});
  const Bytes deflated = PngWriter::Deflate(raw);
  // The compressed stream is cut in the middle and an empty unknown chunk is put between the
  // halves, so the decoder has to join the IDAT contents before inflating them.
  const Bytes half1(deflated.begin(), deflated.begin() + deflated.size() / 2);
  const Bytes half2(deflated.begin() + deflated.size() / 2, deflated.end());
  const Bytes bytes = PngWriter()
                          .Header(2, 2, 8, 0)
                          .Chunk("prVt", {1, 2, 3, 4, 5})
                          .Chunk("gAMA", {0, 0, 0xB1, 0x8F})
                          .Chunk("tEXt", {'a', 0, 'b'})
                          .Chunk("IDAT", half1)
                          .Chunk("zzZZ", {})
                          .Chunk("IDAT", half2)
                          .Chunk("tIME", {7, 0xE2, 1, 1, 0, 0, 0})
                          .End()
                          .Chunk("afTR", {9})
                          .bytes();
  auto pixmap = DecodePng(bytes);
  ASSERT_NE(pixmap, nullptr);
  EXPECT_EQ(Sample(*pixmap, 0, 0, 0), 1);
  EXPECT_EQ(Sample(*pixmap, 0, 1, 1), 4);
}

TEST(PngDecoder, InterlacedOnePixelHasOnlyTheFirstPass) {
  const Bytes bytes =
      PngWriter().Header(1, 1, 8, 2, 1).ImageData(Unfiltered({{10, 20, 30}})).End().bytes();
  CMemoryBlock block(bytes.data(), 0, uint32_t(bytes.size()));
  CBlockContainer container(block);
  // PNG numbers are big-endian. When the steps are called one by one the caller sets the byte
  // order; Decode and DecodeFromStart are used in other tests without it.
  container.SetSwapBytes(true);
  CPNGDecoder decoder;
  decoder.ReadSignature(container);
  decoder.ReadHeader(container);
  EXPECT_EQ(decoder.GetPass(1).width, 1);
  EXPECT_EQ(decoder.GetPass(1).height, 1);
  // One filter byte and three samples.
  EXPECT_EQ(decoder.GetPass(1).rowBytes, 4);
  // Entry 0 describes the whole picture and entry 1 the first pass, so the empty passes start at
  // 2. An empty pass has a row size of 0, not 1, since it has no filter byte either.
  for (int i = 2; i < CPNGFormat::kPassCount; ++i) {
    EXPECT_EQ(decoder.GetPass(i).byteCount, 0) << i;
    EXPECT_EQ(decoder.GetPass(i).rowBytes, 0) << i;
  }
  EXPECT_EQ(decoder.GetDataSize(), 4u);

  auto pixmap = DecodePng(bytes);
  ASSERT_NE(pixmap, nullptr);
  EXPECT_EQ(Sample(*pixmap, 0, 0, 0), 10);
  EXPECT_EQ(Sample(*pixmap, 2, 0, 0), 30);
}

TEST(PngDecoder, PassTableOfAnInterlacedHeader) {
  // The stream stops after the header chunk, which is enough because only the signature and header
  // are read.
  const Bytes bytes = PngWriter().Header(33, 17, 8, 6, 1).bytes();
  CMemoryBlock block(bytes.data(), 0, uint32_t(bytes.size()));
  CBlockContainer container(block);
  container.SetSwapBytes(true);
  CPNGDecoder decoder;
  decoder.ReadSignature(container);
  decoder.ReadHeader(container);
  struct Want {
    int32_t width, height, xStart, yStart, xStep, yStep;
  };
  // Entry 0 is the whole picture, entries 1 to 7 the interlace passes. Pass 2 takes columns 4, 12,
  // 20 and 28 of 33 and rows 0, 8 and 16 of 17, which makes it 4 by 3.
  const Want want[8] = {{33, 17, 0, 0, 1, 1}, {5, 3, 0, 0, 8, 8}, {4, 3, 4, 0, 8, 8},
                        {9, 2, 0, 4, 4, 8},   {8, 5, 2, 0, 4, 4}, {17, 4, 0, 2, 2, 4},
                        {16, 9, 1, 0, 2, 2},  {33, 8, 0, 1, 1, 2}};
  uint64_t total = 0;
  for (int i = 0; i < 8; ++i) {
    const CPNGPass& p = decoder.GetPass(i);
    EXPECT_EQ(p.width, want[i].width) << i;
    EXPECT_EQ(p.height, want[i].height) << i;
    EXPECT_EQ(p.xStart, want[i].xStart) << i;
    EXPECT_EQ(p.yStart, want[i].yStart) << i;
    EXPECT_EQ(p.xStep, want[i].xStep) << i;
    EXPECT_EQ(p.yStep, want[i].yStep) << i;
    // Four channels of one byte plus the filter byte: pass 1, five pixels wide, has rows of 21
    // bytes and 63 bytes in all.
    EXPECT_EQ(p.rowBytes, 4 * want[i].width + 1) << i;
    EXPECT_EQ(p.byteCount, p.rowBytes * p.height) << i;
    // Entry 0 is left out of the sum, because the data of an interlaced image consists of the
    // seven passes only.
    if (i > 0) total += uint64_t(p.byteCount);
  }
  EXPECT_EQ(decoder.GetDataSize(), total);
  EXPECT_EQ(decoder.GetChannels(), 4);
  // Reset clears the sizes but keeps the start offsets, which belong to the pass and not to the
  // image: pass 3 still starts at row 4. Alpha entries are opaque again.
  decoder.Reset();
  EXPECT_EQ(decoder.GetPass(3).width, 0);
  EXPECT_EQ(decoder.GetPass(3).xStart, 0);
  EXPECT_EQ(decoder.GetPass(3).yStart, 4);
  EXPECT_EQ(decoder.GetAlpha(9), 255);
}

TEST(PngDecoder, UnknownFilterTypeLeavesItsRow) {
  // Row 1 carries filter type 9; row 2 filters Up against row 1 as stored.
  const Bytes raw = {0, 1, 2, 3, 9, 4, 5, 6, 2, 1, 1, 1};
  const Bytes bytes = PngWriter().Header(3, 3, 8, 0).ImageData(raw).End().bytes();
  auto pixmap = DecodePng(bytes);
  ASSERT_NE(pixmap, nullptr);
  // Row 1 stays as stored, and the Up filter then adds it to row 2: 1 + 4 = 5, 1 + 5 = 6, 1 + 6 =
  // 7.
  const uint8_t want[3][3] = {{1, 2, 3}, {4, 5, 6}, {5, 6, 7}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Sample(*pixmap, 0, x, y), want[y][x]) << x << " " << y;
}

TEST(PngDecoder, EachFilterTypeOnTheFirstAndLaterRows) {
  // Two-channel pixels (bpp 2); every filter type on the first row (no row
  // above) and on the second. Expected values worked out by hand.
  struct Case {
    uint8_t filter;
    uint8_t row0[4];  // decoded first row for the stored bytes 10 20 30 40
    uint8_t row1[4];  // decoded second row for the stored bytes 1 2 3 4
  };
  // The left neighbour is two bytes back, and neighbours outside the image count as 0. Average,
  // type 3: in the first row 30 + 10 / 2 = 35; in the second 3 + (6 + 35) / 2 = 23, with the half
  // rounded down. Paeth, type 4: for the third byte of the second row, left 11, above 40 and upper
  // left 10 predict 41, the sample above is nearest, and 3 + 40 = 43.
  const Case cases[] = {
      {0, {10, 20, 30, 40}, {1, 2, 3, 4}},     {1, {10, 20, 40, 60}, {1, 2, 4, 6}},
      {2, {10, 20, 30, 40}, {11, 22, 33, 44}}, {3, {10, 20, 35, 50}, {6, 12, 23, 35}},
      {4, {10, 20, 40, 60}, {11, 22, 43, 64}},
  };
  for (const Case& c : cases) {
    const Bytes raw = {c.filter, 10, 20, 30, 40, c.filter, 1, 2, 3, 4};
    const Bytes bytes = PngWriter().Header(2, 2, 8, 4).ImageData(raw).End().bytes();
    auto pixmap = DecodePng(bytes);
    ASSERT_NE(pixmap, nullptr);
    for (int x = 0; x < 2; ++x) {
      for (int p = 0; p < 2; ++p) {
        // Stored bytes alternate between the two channels, while the pixmap keeps each channel in
        // its own plane.
        EXPECT_EQ(Sample(*pixmap, p, x, 0), c.row0[x * 2 + p]) << int(c.filter);
        EXPECT_EQ(Sample(*pixmap, p, x, 1), c.row1[x * 2 + p]) << int(c.filter);
      }
    }
  }
}

TEST(PngDecoder, UnsupportedColourTypeGivesNoPixmap) {
  // PNG defines colour types 0, 2, 3, 4 and 6. Type 5 is answered with a null pixmap and no
  // exception, so a caller has to check the result as well as catch errors.
  const Bytes bytes = PngWriter().Header(3, 2, 8, 5).ImageData({0, 0}).End().bytes();
  CMemoryBlock block(bytes.data(), 0, uint32_t(bytes.size()));
  CBlockContainer container(block);
  CPNGDecoder decoder;
  EXPECT_EQ(decoder.DecodeFromStart(container), nullptr);
}

TEST(PngDecoder, OddHeaderFieldsDoNotCrash) {
  // A filter method other than 0 drops the filter-type byte from the row
  // size; the decoder still reads within the data.
  const Bytes noFilterByte =
      PngWriter().Header(2, 2, 8, 0, 0, 1).ImageData({1, 2, 3, 4}).End().bytes();
  auto pixmap = DecodePng(noFilterByte);
  ASSERT_NE(pixmap, nullptr);
  // With no filter bytes the four data bytes are the four pixels, and the last of them lands at
  // (1, 1).
  EXPECT_EQ(Sample(*pixmap, 0, 1, 1), 4);
  // An interlace method other than 0 and 1 reads one pass like 0.
  const Bytes oddInterlace = PngWriter().Header(1, 1, 8, 0, 7).ImageData({0, 9}).End().bytes();
  // An empty key means that no error was raised.
  EXPECT_EQ(DecodeError(oddInterlace), "");
  // A depth no picture has is refused as a depth, after inflating.
  Bytes raw(2 * (1 + 24), 0);
  // Two pixels of 96 bits make 24 bytes a row plus the filter byte, so the data has the full size
  // and inflating it succeeds before the depth is judged.
  EXPECT_EQ(DecodeError(PngWriter().Header(2, 2, 96, 0).ImageData(raw).End().bytes()),
            kInvalidDepth);
}

TEST(PngDecoder, ShortOrDamagedDataIsInvalidData) {
  const Bytes rows = Unfiltered({{1, 2, 3}, {4, 5, 6}});
  Bytes truncated = PngWriter::Deflate(rows);
  // Removes the four checksum bytes at the end of the zlib stream and two bytes of compressed
  // data.
  truncated.resize(truncated.size() - 6);
  // The first two bytes form a valid zlib header, so inflating starts and then fails on the first
  // block, whose type is the reserved one.
  Bytes garbage = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Bytes badAdler = PngWriter::Deflate(rows);
  // The rows inflate completely here; only the checksum that follows them is wrong.
  badAdler.back() ^= 1;
  // A sound stream that yields 4 of the 8 bytes the header calls for, so ending without an inflate
  // error is not enough.
  const Bytes fewerRows = PngWriter::Deflate(Unfiltered({{1, 2, 3}}));
  for (const Bytes& idat : {truncated, garbage, badAdler, fewerRows}) {
    const Bytes bytes = PngWriter().Header(3, 2, 8, 0).Chunk("IDAT", idat).End().bytes();
    EXPECT_EQ(DecodeError(bytes), kInvalidData);
  }
  // No image data at all.
  EXPECT_EQ(DecodeError(PngWriter().Header(3, 2, 8, 0).End().bytes()), kInvalidData);
}

TEST(PngDecoder, DataPastTheImageIsIgnored) {
  // The header announces one row of 4 bytes while the data inflates to three rows. Surplus data is
  // accepted, whereas too little is an error.
  const Bytes bytes = PngWriter()
                          .Header(3, 1, 8, 0)
                          .ImageData(Unfiltered({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}))
                          .End()
                          .bytes();
  auto pixmap = DecodePng(bytes);
  ASSERT_NE(pixmap, nullptr);
  EXPECT_EQ(Sample(*pixmap, 0, 2, 0), 3);
}

TEST(PngDecoder, MissingEndChunkRunsOutOfData) {
  // The image data is complete, but the decoder goes on to look for the next chunk until it meets
  // IEND, and so runs into the end of the stream.
  const Bytes bytes = PngWriter().Header(3, 1, 8, 0).ImageData(Unfiltered({{1, 2, 3}})).bytes();
  EXPECT_EQ(DecodeError(bytes), kEndOfData);
}

TEST(PngDecoder, ChunkLengthBeyondTheDataIsEndOfData) {
  // A damaged length must not size the chunk container: with the 4 GiB it
  // asks for the allocator cap of this test program would stop the run.
  Bytes bytes = GreyImage();
  // A length near 4 GiB, the largest positive signed 32-bit number, and a modest one that still
  // exceeds the few bytes left in the file.
  for (uint32_t length : {0xFFFFFFF0u, 0x7FFFFFFFu, 1000u}) {
    Bytes damaged = bytes;
    // The header chunk is 4 bytes of length, 4 of type, 13 of data and 4 of check value, so the
    // length of the image chunk comes right after it.
    const size_t idat = 8 + 25;  // signature, then the 25-byte header chunk
    for (int i = 0; i < 4; ++i) damaged[idat + i] = uint8_t(length >> (24 - 8 * i));
    EXPECT_EQ(DecodeError(damaged), kEndOfData) << length;
  }
}

TEST(PngDecoder, StreamWithoutLengthReadsLongChunksInPieces) {
  // A stream that cannot tell its length cannot back a chunk's length: a
  // 16-byte file claiming a 2.4 GB header chunk fails when the bytes stop,
  // before anything near that size is allocated.
  Bytes claim = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0x90, 0, 0, 0, 'I', 'H', 'D', 'R'};
  // The second argument makes the helper read through a stream that does not report its length.
  EXPECT_EQ(DecodeError(claim, true), kEndOfData);
  // Whole images, and damaged lengths in them, read the same either way.
  const Bytes good = GreyImage();
  auto pixmap = DecodePng(good, true);
  ASSERT_NE(pixmap, nullptr);
  EXPECT_EQ(Sample(*pixmap, 0, 1, 1), 11);
  Bytes damaged = good;
  damaged[8 + 25] = 0x7F;  // the image chunk's length, now over 2 GB
  EXPECT_EQ(DecodeError(damaged, true), kEndOfData);
}

TEST(PngDecoder, ImpossibleSizesAreInvalidHeaders) {
  struct Case {
    uint32_t width, height;
    std::string want;
  };
  const Case cases[] = {
      {0, 5, kInvalidHeader},
      {5, 0, kInvalidHeader},
      {0x80000000u, 1, kInvalidHeader},
      {1, 0xFFFFFFFFu, kInvalidHeader},
      {16385, 16384, kInvalidHeader},  // one row over 2^28 pixels
      {65536, 65536, kInvalidHeader},  // 2^32 pixels: wraps to 0 in 32 bits
      // At the pixel limit the header passes; the tiny data cannot inflate
      // to a gigabyte, which is found before anything is inflated.
      {16384, 16384, kInvalidData},
  };
  // Every size comes with the same two bytes of image data. The header is judged first, so only
  // the last case gets as far as the data.
  for (const Case& c : cases) {
    const Bytes bytes =
        PngWriter().Header(c.width, c.height, 8, 6).ImageData(Unfiltered({{0}})).End().bytes();
    EXPECT_EQ(DecodeError(bytes), c.want) << c.width << " x " << c.height;
  }
}

TEST(PngDecoder, DecodeStartsAtTheStreamPosition) {
  const Bytes png = GreyImage();
  Bytes prefixed = {1, 2, 3, 4, 5};
  prefixed.insert(prefixed.end(), png.begin(), png.end());
  CMemoryBlock block(prefixed.data(), 0, uint32_t(prefixed.size()));
  CBlockContainer container(block);
  CPNGDecoder decoder;
  // From the start the decoder meets the five prefix bytes instead of a signature and throws.
  EXPECT_THROW((void)decoder.DecodeFromStart(container), CError);
  container.SetReadPosition(5);
  // Decode begins at the current position, which now lies just past the prefix; DecodeFromStart
  // would go back to the beginning.
  auto pixmap = decoder.Decode(container);
  ASSERT_NE(pixmap, nullptr);
  EXPECT_EQ(Sample(*pixmap, 0, 1, 1), 11);
  // The failure left the decoder reset; decoding from the start of a clean
  // container works with the same decoder.
  CMemoryBlock clean(png.data(), 0, uint32_t(png.size()));
  CBlockContainer again(clean);
  // Leaves the position at the end, so the decode can only work if DecodeFromStart rewinds the
  // container itself.
  again.SetReadPosition(uint32_t(png.size()));
  EXPECT_NE(decoder.DecodeFromStart(again), nullptr);
  // A successful decode also leaves the decoder reset, with no size or compressed data kept, so it
  // can be used again.
  EXPECT_EQ(decoder.GetWidth(), 0);
  EXPECT_EQ(decoder.GetCompressedSize(), 0u);
}

TEST(PngDecoder, ManyImageChunksGatherInOrder) {
  // Noise does not compress: some 360 KB of image data in 1000-byte chunks,
  // well past the first room made for it.
  const uint32_t width = 300, height = 300;
  Bytes raw;
  uint32_t noise = 7;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    for (uint32_t i = 0; i < width * 4; ++i) {
      // A linear congruential generator with a fixed seed gives the same noise on every run. The
      // top byte is taken because the low bits of such a generator repeat after short cycles.
      noise = noise * 1664525u + 1013904223u;
      raw.push_back(uint8_t(noise >> 24));
    }
  }
  const Bytes deflated = PngWriter::Deflate(raw);
  // Guards the premise of the test: if the noise did compress, there would be too few chunks to
  // outgrow the first room. At 1000 bytes each, this means more than 300 chunks.
  ASSERT_GT(deflated.size(), 300000u);
  PngWriter writer;
  writer.Header(width, height, 8, 6);
  // The last chunk takes whatever is left, which may be less than 1000 bytes.
  for (size_t at = 0; at < deflated.size(); at += 1000)
    writer.Chunk("IDAT",
                 Bytes(deflated.begin() + std::ptrdiff_t(at),
                       deflated.begin() + std::ptrdiff_t(std::min(at + 1000, deflated.size()))));
  const auto pixmap = DecodePng(writer.End().bytes());
  ASSERT_NE(pixmap, nullptr);
  size_t differences = 0;
  // A raw row is 1201 bytes, one filter byte and 300 pixels of four samples, so the index skips
  // that byte in each row. Differences are counted first, so a wrong chunk order gives one failure
  // instead of thousands.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (int32_t p = 0; p < 4; ++p)
        differences += Sample(*pixmap, p, int32_t(x), int32_t(y)) !=
                       raw[y * (width * 4 + 1) + 1 + x * 4 + uint32_t(p)];
  EXPECT_EQ(differences, 0u);
}

}  // namespace png_decoder_test
