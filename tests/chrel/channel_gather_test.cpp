/*
 * Checks that GatherChannels turns client buffers into interleaved pixels of a given layout and
 * that ScatterChannels does the reverse. Client lays out a byte buffer and points one descriptor
 * per channel into it; the tests place samples there, run a kernel on the descriptor and compare
 * the results. Fixed values pin down the scaling, packing, signed and inverted forms, one table
 * lists combinations that must be refused, and another sends pixels out, back and out again. In
 * the 16-bit RGB, CMYK and Lab cases 1.0 is the word 32768, and client bytes start at a marker
 * value.
 */
#include "chrel/kernels/channel_gather.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ios>
#include <vector>

#include "chrel/core/chrel_layouts.h"
#include "chrel/core/chrel_status.h"
#include "chrel/kernels/chrel_kernel_suite.h"

namespace channel_gather_test {

using namespace chrel;

// The array reference takes exactly four characters and the terminator, so a three-letter code has
// to carry its space, as in "rgb ".
constexpr uint32_t C(const char (&text)[5]) { return ChrelFourCC(text); }

// A client buffer described channel by channel: either interleaved samples
// (channel k at byte k * size, column step channels * size) or planes with
// padded rows.
struct Client {
  std::vector<uint8_t> bytes;
  ChrelBufferDesc desc;

  // The channel bases point into `bytes`, so a test that assigns a new vector must set them again,
  // and a copied Client would still describe the first one's storage. Three interleaved 16-bit
  // channels and two columns give rows of 12 bytes and a column step of 6; as planes each row has
  // 4 sample bytes and 6 of padding, with a column step of 2.
  Client(int channels, uint32_t size, uint32_t flags, uint32_t rows,
         uint32_t columns, bool planar) {
    desc.channelCount = channels;
    desc.bytesPerChannel = size;
    desc.flags = flags;
    const uint32_t rowBytes =
        planar ? columns * size + 3 * size : columns * channels * size;
    const uint32_t planeBytes = planar ? rowBytes * rows : 0;
    bytes.assign(planar ? planeBytes * channels : rowBytes * rows, 0xEE);
    for (int c = 0; c < channels; ++c) {
      ChrelChannelDesc& ch = desc.channels[c];
      ch.base = bytes.data() + (planar ? c * planeBytes : c * size);
      ch.rowStep = int32_t(rowBytes);
      ch.columnStep = int32_t(planar ? size : channels * size);
    }
  }
  // Counts 16-bit words from the start of the buffer, not pixels, so in a planar buffer the row
  // padding is counted too. The copy avoids an aliased read of the byte array.
  uint16_t Word(size_t k) const {
    uint16_t v;
    std::memcpy(&v, bytes.data() + 2 * k, 2);
    return v;
  }
};

class GatherTest : public ::testing::Test {
 protected:
  void SetUp() override { ChrelInitKernelSuite(false); }
};

// Gathers one row into four words per pixel, so it suits only layouts of at most 8 bytes a pixel.
// The 0xABCD fill shows which words the kernel leaves alone. The check is EXPECT_TRUE because
// ASSERT_TRUE cannot be used in a function that returns a value.
std::vector<uint16_t> GatherWords(const Client& client, uint32_t layout,
                                  uint32_t pixels) {
  std::vector<uint16_t> out(pixels * 4, 0xABCD);
  EXPECT_TRUE(GatherChannels(client.desc, out.data(), layout, 1, pixels));
  return out;
}

TEST_F(GatherTest, InterleavedSixteenBitChannelsMatchAnyArrangement) {
  const uint16_t samples[2][3] = {{100, 32768, 40000}, {0x1234, 7, 32767}};
  for (uint32_t flags : {0u, 0x01u, 0x08u, 0x09u}) {
    Client packed(3, 2, flags, 1, 2, false), planar(3, 2, flags, 1, 2, true);
    Client plainOrder(3, 2, flags & ~0x08u, 1, 2, false);
    for (int p = 0; p < 2; ++p)
      for (int c = 0; c < 3; ++c) {
        const uint16_t v = samples[p][c];
        // With 0x08 the client words are stored byte-swapped, 0x1234 as 0x3412, while plainOrder
        // holds the same sample unswapped and drops the flag.
        const uint16_t stored =
            (flags & 0x08) ? uint16_t((v >> 8) | (v << 8)) : v;
        std::memcpy(packed.bytes.data() + 6 * p + 2 * c, &stored, 2);
        std::memcpy(static_cast<uint8_t*>(planar.desc.channels[c].base) + 2 * p,
                    &stored, 2);
        std::memcpy(plainOrder.bytes.data() + 6 * p + 2 * c, &v, 2);
      }
    const auto a = GatherWords(packed, C("PRGB"), 2);
    EXPECT_EQ(a, GatherWords(planar, C("PRGB"), 2));
    EXPECT_EQ(a, GatherWords(plainOrder, C("PRGB"), 2));  // swap undone
    EXPECT_EQ(a[0], 0xABCD);  // the pad word is left alone
    // With 0x01 the client range ends at 65535, so the sample 32768 is about half and becomes
    // 16384. Without it 32768 is already 1.0 and larger samples are capped.
    if (flags & 0x01)
      EXPECT_EQ(a[2], 16384);
    else
      EXPECT_EQ(a[3], 32768);  // 40000 counts as 1.0
  }
}

TEST_F(GatherTest, StepsRoundDownToTheSampleWidth) {
  Client a(1, 2, 0, 2, 2, false), b(1, 2, 0, 2, 2, false);
  const uint16_t v[4] = {1, 2, 3, 4};
  std::memcpy(a.bytes.data(), v, 8);
  std::memcpy(b.bytes.data(), v, 8);
  // Odd steps would make the second 16-bit sample straddle two stored ones. Rounding 3 down to 2
  // and 5 down to 4 gives the same walk as buffer a, so both must gather 1, 2, 3, 4.
  b.desc.channels[0].columnStep = 3;  // becomes 2
  b.desc.channels[0].rowStep = 5;     // becomes 4
  std::vector<uint16_t> x(4), y(4);
  ASSERT_TRUE(GatherChannels(a.desc, x.data(), C("G15K"), 2, 2));
  ASSERT_TRUE(GatherChannels(b.desc, y.data(), C("G15K"), 2, 2));
  EXPECT_EQ(x, y);
  EXPECT_EQ(x, (std::vector<uint16_t>{1, 2, 3, 4}));
}

TEST_F(GatherTest, PackedRGB) {
  struct Case {
    uint32_t flags;
    uint16_t sample;
    uint16_t r, g, b;
  } cases[] = {
      {0x40, 0xFFFF, 32768, 32768, 32768},
      {0x20, 0x7FFF, 32768, 32768, 32768},
      {0x20, 0xFFFF, 32768, 32768, 32768},  // bit 15 ignored
      {0x40, 0x001F, 0, 0, 32768},
      {0x50, 0x001F, 32768, 0, 0},
      {0x40, 0x07E0, 0, 32768, 0},
      {0x20, 0x0400, 1057, 0, 0},  // (32768 + 15) / 31
  };
  // 0x40 selects 5-6-5 and 0x20 selects 5-5-5, with red in the high bits; adding 0x10 exchanges
  // red and blue, so 0x001F reads as full red. A full field must reach exactly 32768, whether it
  // holds 31 or 63. The sample 0x0400 has a red field of 1, which rounds to 1057.
  for (const Case& c : cases) {
    Client client(1, 2, c.flags, 1, 1, false);
    std::memcpy(client.bytes.data(), &c.sample, 2);
    const auto w = GatherWords(client, C("PRGB"), 1);
    EXPECT_EQ(w[1], c.r) << std::hex << c.flags << " " << c.sample;
    EXPECT_EQ(w[2], c.g);
    EXPECT_EQ(w[3], c.b);
  }
  // Scatter puts 0 in bit 15 of 5-5-5.
  Client client(1, 2, 0x20, 1, 1, false);
  // The pad word is set to all ones so that any leak of it into the unused top bit would turn
  // 0x7FFF into 0xFFFF.
  const uint16_t white[4] = {0xFFFF, 32768, 32768, 32768};
  ASSERT_TRUE(ScatterChannels(white, C("PRGB"), client.desc, 1, 1));
  EXPECT_EQ(client.Word(0), 0x7FFF);
}

TEST_F(GatherTest, RefusedOptionsTouchNothing) {
  // Many rows join options that are accepted apart or with another layout: 0x60 asks for both RGB
  // packings at once, 0x10 comes without a packed pixel, and inversion is refused for fXYZ
  // although the round trip below accepts it for fRGB.
  struct Case {
    uint32_t layout;
    uint32_t flags;
    uint32_t size;
    int channels;
    int inverted;  // channel with the inverted flag, -1 for none
  } cases[] = {
      {C("PRGB"), 0x60, 2, 1, -1}, {C("PRGB"), 0x10, 2, 3, -1},
      {C("PRGB"), 0x21, 2, 1, -1}, {C("PRGB"), 0x02, 2, 3, -1},
      {C("PRGB"), 0x20, 2, 1, 0},  {C("PRGB"), 0, 1, 3, -1},
      {C("prgb"), 0x08, 1, 3, -1}, {C("plab"), 0, 1, 3, 1},
      {C("fXYZ"), 0, 4, 3, 0},     {C("fXYZ"), 0, 4, 3, 2},
      {C("PXYZ"), 0x80, 2, 1, -1}, {C("PXYZ"), 0, 4, 3, -1},
      {C("PXYZ"), 0x10, 2, 3, -1}, {C("PXYZ"), 0x08, 1, 3, -1},
      {C("PLAB"), 0x05, 2, 3, -1}, {C("PLAB"), 0x104, 2, 3, -1},
      {C("PLAB"), 0x88, 4, 1, -1}, {C("PLAB"), 0x10, 2, 3, -1},
      {C("PLAB"), 0x80, 2, 1, -1}, {C("PLAB"), 0x200, 2, 3, -1},
      {C("PLAB"), 0, 2, 3, 0},     {C("CMYK"), 0x02, 2, 4, -1},
      {C("4clr"), 0, 1, 4, -1},    {C("rgb "), 0, 1, 3, -1},
      {C("XRGB"), 0, 2, 3, -1},    {C("gfk0"), 0x01, 4, 1, -1},
  };
  for (const Case& c : cases) {
    Client client(c.channels, c.size, c.flags, 1, 2, false);
    if (c.inverted >= 0) client.desc.channels[c.inverted].inverted = 1;
    const std::vector<uint8_t> before = client.bytes;
    // The fill differs from the client's 0xEE, so a partial copy in either direction before the
    // refusal would change one of the two buffers.
    std::vector<uint8_t> interleaved(64, 0x77);
    EXPECT_FALSE(
        GatherChannels(client.desc, interleaved.data(), c.layout, 1, 2))
        << std::hex << c.layout << " " << c.flags;
    EXPECT_FALSE(
        ScatterChannels(interleaved.data(), c.layout, client.desc, 1, 2));
    EXPECT_EQ(interleaved, std::vector<uint8_t>(64, 0x77));
    EXPECT_EQ(client.bytes, before);
  }
}

// Inversion subtracts from the layout's own 1.0: 32768 - 200 for words, 255 - 10 = 245 for bytes
// and 1 - 0.25 = 0.75 for floats. The neighbouring CMYK channels must come through unchanged.
TEST_F(GatherTest, InvertedChannels) {
  Client cmyk(4, 2, 0, 1, 1, false);
  cmyk.desc.channels[1].inverted = 1;
  const uint16_t pixel[4] = {100, 200, 300, 400};
  ASSERT_TRUE(ScatterChannels(pixel, C("CMYK"), cmyk.desc, 1, 1));
  EXPECT_EQ(cmyk.Word(0), 100);
  EXPECT_EQ(cmyk.Word(1), 32768 - 200);
  EXPECT_EQ(cmyk.Word(2), 300);
  EXPECT_EQ(cmyk.Word(3), 400);
  Client gray(1, 1, 0, 1, 1, false);
  gray.desc.channels[0].inverted = 1;
  gray.bytes[0] = 10;
  uint8_t g = 0;
  ASSERT_TRUE(GatherChannels(gray.desc, &g, C("g8k0"), 1, 1));
  EXPECT_EQ(g, 245);
  Client f(1, 4, 0, 1, 1, false);
  f.desc.channels[0].inverted = 1;
  const float quarter = 0.25f;
  std::memcpy(f.bytes.data(), &quarter, 4);
  float out = 0;
  ASSERT_TRUE(GatherChannels(f.desc, &out, C("gfk0"), 1, 1));
  EXPECT_EQ(out, 0.75f);
}

TEST_F(GatherTest, SignedLabBytes) {
  Client lab(3, 1, 0x02, 1, 1, false);
  lab.bytes = {200, 0, 0x80};  // L, signed a 0, signed b -128
  // Assigning the vector may move its storage, so the bases are set again before the kernel
  // follows them.
  lab.desc.channels[0].base = lab.bytes.data();
  lab.desc.channels[1].base = lab.bytes.data() + 1;
  lab.desc.channels[2].base = lab.bytes.data() + 2;
  uint8_t px[4] = {9, 9, 9, 9};
  ASSERT_TRUE(GatherChannels(lab.desc, px, C("plab"), 1, 1));
  // The pad byte is cleared here, unlike the pad word of PRGB, which keeps its old value. Signed a
  // and b are shifted by 128, so 0 becomes 128 and -128 becomes 0, while L stays 200.
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 200);
  EXPECT_EQ(px[2], 128);
  EXPECT_EQ(px[3], 0);
}

// Client samples made by a scatter come back unchanged through a gather and
// a second scatter, for every accepted row of options.
TEST_F(GatherTest, GatherThenScatterReturnsTheClientSamples) {
  struct Case {
    uint32_t layout;
    uint32_t flags;
    uint32_t size;
    int channels;
    int inverted;
  } cases[] = {
      {C("prgb"), 0, 1, 3, 1},      {C("pabc"), 0, 1, 3, -1},
      {C("cmyk"), 0, 1, 4, 3},      {C("abcd"), 0, 1, 4, -1},
      {C("g8k0"), 0, 1, 1, 0},      {C("2clr"), 0, 1, 2, -1},
      {C("7clr"), 0, 1, 7, 6},      {C("Fclr"), 0, 1, 15, -1},
      {C("plab"), 0, 1, 3, -1},     {C("plab"), 0x02, 1, 3, -1},
      {C("PRGB"), 0, 2, 3, 2},      {C("PRGB"), 0x01, 2, 3, 0},
      {C("pABC"), 0x09, 2, 3, -1},  {C("PRGB"), 0x08, 2, 3, -1},
      {C("PRGB"), 0x20, 2, 1, -1},  {C("PRGB"), 0x40, 2, 1, -1},
      {C("PRGB"), 0x30, 2, 1, -1},  {C("PRGB"), 0x58, 2, 1, -1},
      {C("CMYK"), 0x09, 2, 4, 1},   {C("ABCD"), 0, 2, 4, -1},
      {C("G15K"), 0x01, 2, 1, 0},   {C("2CLR"), 0x08, 2, 2, -1},
      {C("9CLR"), 0, 2, 9, 8},      {C("FCLR"), 0x01, 2, 15, -1},
      {C("fRGB"), 0, 4, 3, 1},      {C("gfk0"), 0, 4, 1, 0},
      {C("fXYZ"), 0, 4, 3, -1},     {C("PXYZ"), 0, 1, 3, -1},
      {C("PXYZ"), 0, 2, 3, -1},     {C("PXYZ"), 0x08, 2, 3, -1},
      {C("PXYZ"), 0x80, 4, 1, -1},  {C("PXYZ"), 0x90, 4, 1, -1},
      {C("PLAB"), 0, 2, 3, -1},     {C("PLAB"), 0x02, 2, 3, -1},
      {C("PLAB"), 0x01, 2, 3, -1},  {C("PLAB"), 0x0B, 2, 3, -1},
      {C("PLAB"), 0x04, 2, 3, -1},  {C("PLAB"), 0x0C, 2, 3, -1},
      {C("PLAB"), 0x100, 2, 3, -1}, {C("PLAB"), 0x80, 4, 1, -1},
      {C("PLAB"), 0x90, 4, 1, -1},
  };
  const uint32_t rows = 3, columns = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.layout << " flags " << c.flags);
    const uint32_t pixelSize = uint32_t(ChrelLayoutPixelSize(c.layout));
    const bool isFloat =
        c.layout == C("fRGB") || c.layout == C("gfk0") || c.layout == C("fXYZ");
    const bool isByte = pixelSize <= 4 && c.size == 1 && c.layout != C("PXYZ");
    const bool isLab = c.layout == C("PLAB");
    std::vector<uint8_t> start(rows * columns * pixelSize);
    for (size_t i = 0; i < start.size(); ++i) start[i] = uint8_t(i * 37 + 11);
    if (isFloat) {
      for (size_t i = 0; i < start.size() / 4; ++i) {
        // Multiples of 1/256 from 0 to 1 inclusive are exact in a float, and so is 1 minus each of
        // them, so inverted channels can be compared byte for byte.
        const float v = float((i * 29) % 257) / 256.0f;
        std::memcpy(start.data() + 4 * i, &v, 4);
      }
    } else if (!isByte) {
      for (size_t i = 0; i < start.size() / 2; ++i) {
        uint16_t v = uint16_t((i * 4099) % 32769);
        // Words 2 and 3 of a Lab pixel are a and b, after the pad and L. They are held to at most
        // 32640, which is 255 * 128, while L may reach 32768.
        if (isLab && i % 4 > 1) v = uint16_t(v % 32641);
        // XYZ words use the full 16-bit range, so values above 32768 are tried as well; i = 5
        // gives 39595.
        if (c.layout == C("PXYZ")) v = uint16_t(i * 7919);
        std::memcpy(start.data() + 2 * i, &v, 2);
      }
    }
    for (bool planar : {false, true}) {
      Client first(c.channels, c.size, c.flags, rows, columns, planar);
      Client second(c.channels, c.size, c.flags, rows, columns, planar);
      if (c.inverted >= 0) {
        first.desc.channels[c.inverted].inverted = 1;
        second.desc.channels[c.inverted].inverted = 1;
      }
      // The comparison is between the two client buffers, not between `gathered` and `start`,
      // because the first scatter may drop precision: 5-6-5 keeps only 5 or 6 bits of each word.
      // Once samples are in client form, another trip must not change them.
      ASSERT_TRUE(
          ScatterChannels(start.data(), c.layout, first.desc, rows, columns));
      std::vector<uint8_t> gathered(start.size(), 0);
      ASSERT_TRUE(
          GatherChannels(first.desc, gathered.data(), c.layout, rows, columns));
      ASSERT_TRUE(ScatterChannels(gathered.data(), c.layout, second.desc, rows,
                                  columns));
      if (c.flags != 0x100) {
        EXPECT_EQ(second.bytes, first.bytes);
        continue;
      }
      // The 128/257 scatter truncates, so a/b may come back one lower.
      for (size_t k = 0; k < first.bytes.size() / 2; ++k)
        EXPECT_LE(first.Word(k) - second.Word(k), 1) << k;
    }
  }
}

TEST_F(GatherTest, ReachedThroughTheirSlots) {
  Client gray(1, 1, 0, 1, 2, false);
  gray.bytes = {5, 6};
  gray.desc.channels[0].base = gray.bytes.data();
  uint8_t out[2] = {};
  // The slot lookup must yield a kernel callable with the same arguments as the direct function;
  // SetUp has initialised the suite before this point.
  EXPECT_TRUE(ChrelKernel<ChrelGatherKernel>(kSlotGatherChannels)(
      gray.desc, out, C("g8k0"), 1, 2));
  EXPECT_EQ(out[1], 6);
  const uint8_t back[2] = {7, 8};
  EXPECT_TRUE(ChrelKernel<ChrelScatterKernel>(kSlotScatterChannels)(
      back, C("g8k0"), gray.desc, 1, 2));
  EXPECT_EQ(gray.bytes, (std::vector<uint8_t>{7, 8}));
}

// Words above 32768 count as 1.0 when packed or inverted, so no field
// spills into its neighbour and no inverted sample wraps.
TEST_F(GatherTest, WordsAboveOneStayInTheirFields) {
  const uint16_t over[4] = {0, 65535, 0, 65535};
  Client rgb565(1, 2, 0x40, 1, 1, false);
  ASSERT_TRUE(ScatterChannels(over, C("PRGB"), rgb565.desc, 1, 1));
  // Red and blue are capped to 32768 and fill their fields: (31 << 11) | 31 is 0xF81F, with green
  // left at 0.
  EXPECT_EQ(rgb565.Word(0), 0xF81F);
  Client lab(1, 4, 0x80, 1, 1, false);
  ASSERT_TRUE(ScatterChannels(over, C("PLAB"), lab.desc, 1, 1));
  uint32_t packed;
  std::memcpy(&packed, lab.bytes.data(), 4);
  EXPECT_EQ(packed, (1023u << 20) | 1023u);  // L 1.0, a 0, b capped
  Client lab65280(3, 2, 0x04, 1, 1, false);
  ASSERT_TRUE(ScatterChannels(over, C("PLAB"), lab65280.desc, 1, 1));
  // With 0x04 the client's 1.0 for L is 65280, or 255 * 256, so the capped word must stop there
  // and not at 65535.
  EXPECT_EQ(lab65280.Word(0), 65280);
  Client inverted(4, 2, 0, 1, 1, false);
  inverted.desc.channels[1].inverted = 1;
  ASSERT_TRUE(ScatterChannels(over, C("CMYK"), inverted.desc, 1, 1));
  // Without the cap, 32768 - 65535 would wrap to 32769 in 16 bits; capped first, it gives 0.
  EXPECT_EQ(inverted.Word(1), 0);
}

}  // namespace channel_gather_test
