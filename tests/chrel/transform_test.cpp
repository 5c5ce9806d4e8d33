/*
 * Checks how a transform carries pixels from a caller's buffers to its own native layouts and
 * back. The first tests call the layout, alignment, offset and clamp helpers on their own. The
 * others build a LambdaTransform, give it a lambda as its pixel work, and compare both the bytes
 * written and the blocks it logged in calls. They enter either through Run, which takes the lock
 * itself and calls TransformBuffers, or through Apply and ApplyToBuffers, after which several
 * tests expect LockCount to be 0 again.
 */
#include "chrel/transforms/chrel_transform.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ios>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chrel/core/chrel_layouts.h"
#include "chrel/core/chrel_numeric.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/threads/chrel_mp_state.h"
#include "chrel_fixture.h"
#include "transform_test_util.h"

namespace transform_test {

using namespace chrel;
using chreltest::C;
using chreltest::CodeOf;
using chreltest::LambdaTransform;

// Keeps a reference in held_ to each transform that Make returns, so a test can use the bare
// pointer until TearDown and has nothing to delete.
class TransformTest : public chreltest::ChrelContextTest {
 protected:
  // A transform held for the test, released at the end.
  LambdaTransform* Make(uint32_t kind, int32_t from, int32_t to,
                        bool eightBit = false) {
    LambdaTransform* t =
        LambdaTransform::Make(context_, kind, from, to, eightBit);
    // The ChrelRef sits on the heap behind a unique_ptr, so when held_ grows only the unique_ptrs
    // move and the references stay where they are.
    held_.push_back(std::make_unique<ChrelRef<LambdaTransform>>(t));
    return t;
  }
  // Runs on the calling thread alone, as the pool's jobs do.
  void Run(ChrelTransform& t, const ChrelBufferDesc& s,
           const ChrelBufferDesc& d, uint32_t rows, uint32_t columns,
           bool dither = false) {
    // Held to the end of the function, so the whole of TransformBuffers runs under the transform's
    // lock.
    ChrelLockGuard lock(&t);
    t.TransformBuffers(s, d, rows, columns, dither, context_->fEvalContext);
  }
  void TearDown() override {
    // The transforms were allocated from context_, which belongs to the base fixture, so the
    // references are dropped before the base tears down.
    held_.clear();
    ChrelContextTest::TearDown();
  }
  std::vector<std::unique_ptr<ChrelRef<LambdaTransform>>> held_;
};

// Each row ties a space code to its channel count, to both answers of ChrelNativeLayoutOf and to
// the layout worked out from a descriptor without a code. 'XYZ ' has 'PXYZ' as its native layout
// for 8 bits too. The last two spaces have no channels, and since their space is not 0 they are
// refused instead of becoming 'null'.
TEST(ChrelSpaces, ChannelCountsNativeLayoutsAndBufferLayouts) {
  // space, channels, native 16-bit, native 8-bit, resolved for 1/2/4 bytes
  // (0: 'uPac').
  struct Case {
    uint32_t space;
    int32_t channels;
    uint32_t native16, native8, bytes1, bytes2, bytes4;
  } cases[] = {
      {C("GRAY"), 1, C("G15K"), C("g8k0"), C("g8k0"), C("G15K"), C("gfk0")},
      {C("2CLR"), 2, C("2CLR"), C("2clr"), C("2clr"), C("2CLR"), 0},
      {C("RGB "), 3, C("PRGB"), C("prgb"), C("prgb"), C("PRGB"), C("fRGB")},
      {C("Lab "), 3, C("PLAB"), C("plab"), C("plab"), C("PLAB"), C("PLAB")},
      {C("XYZ "), 3, C("PXYZ"), C("PXYZ"), C("PXYZ"), C("PXYZ"), C("fXYZ")},
      {C("YCbr"), 3, C("pABC"), C("pabc"), C("pabc"), C("pABC"), 0},
      {C("3CLR"), 3, C("pABC"), C("pabc"), C("pabc"), C("pABC"), 0},
      {C("CMYK"), 4, C("CMYK"), C("cmyk"), C("cmyk"), C("CMYK"), 0},
      {C("4CLR"), 4, C("ABCD"), C("abcd"), C("abcd"), C("ABCD"), 0},
      {C("5CLR"), 5, C("5CLR"), C("5clr"), C("5clr"), C("5CLR"), 0},
      {C("FCLR"), 15, C("FCLR"), C("Fclr"), C("Fclr"), C("FCLR"), 0},
      {C("HSV "), 0, kChrelNoLayout, kChrelNoLayout, 0, 0, 0},
      {C("1CLR"), 0, kChrelNoLayout, kChrelNoLayout, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.space));
    EXPECT_EQ(ChrelSpaceChannelCount(int32_t(c.space)), c.channels);
    EXPECT_EQ(ChrelNativeLayoutOf(int32_t(c.space), false), c.native16);
    EXPECT_EQ(ChrelNativeLayoutOf(int32_t(c.space), true), c.native8);
    const uint32_t expected[] = {c.bytes1, c.bytes2, c.bytes4};
    const uint32_t widths[] = {1, 2, 4};
    // The index pairs a width with its expected code: for 'RGB ' widths 1, 2 and 4 give 'prgb',
    // 'PRGB' and 'fRGB'.
    for (int w = 0; w < 3; ++w) {
      ChrelBufferDesc d;
      d.space = int32_t(c.space);
      d.channelCount = c.channels;
      d.bytesPerChannel = widths[w];
      uint32_t got = 0;
      // A throw leaves got at 0. An accepted case has a nonzero expected code, so comparing got
      // alone also catches an unexpected refusal.
      const uint32_t code = CodeOf([&] { got = ChrelBufferDesc::Layout(d); });
      if (expected[w] == 0)
        EXPECT_EQ(code, kChrelUnsupportedLayout) << widths[w];
      else
        EXPECT_EQ(got, expected[w]) << widths[w];
    }
  }
  EXPECT_EQ(ChrelSpaceChannelCount(0), 0);
}

// Shows the order of the rules in Layout: a layout code already present is returned as it is, then
// space 0 without channels gives 'null' whatever the width, and only then do space, channel count
// and width have to agree.
TEST(ChrelSpaces, BufferLayoutEdges) {
  ChrelBufferDesc d;
  EXPECT_EQ(ChrelBufferDesc::Layout(d), C("null")) << "no space, no channels";
  d.bytesPerChannel = 3;
  EXPECT_EQ(ChrelBufferDesc::Layout(d), C("null")) << "whatever the width";
  d.layout = C("XRGB");
  EXPECT_EQ(ChrelBufferDesc::Layout(d), C("XRGB")) << "a code stands";

  ChrelBufferDesc rgb4;
  rgb4.space = int32_t(C("RGB "));
  // One channel more than 'RGB ' has. With three channels the same space and width give 'PRGB', so
  // the count alone causes the refusal.
  rgb4.channelCount = 4;
  rgb4.bytesPerChannel = 2;
  EXPECT_EQ(CodeOf([&] { (void)ChrelBufferDesc::Layout(rgb4); }),
            kChrelUnsupportedLayout);

  ChrelBufferDesc xyz;
  xyz.space = int32_t(C("XYZ "));
  xyz.channelCount = 3;
  xyz.bytesPerChannel = 4;
  EXPECT_EQ(ChrelBufferDesc::Layout(xyz), C("fXYZ"));
  // The flag alone moves 4-byte XYZ from 'fXYZ' to 'PXYZ'; space, count and width stay as they
  // were.
  xyz.flags = ChrelBufferDesc::kXYZAsWords;
  EXPECT_EQ(ChrelBufferDesc::Layout(xyz), C("PXYZ"));
}

TEST(ChrelSpaces, PlanarAlignment) {
  // With the array on a 16-byte boundary, the offset in a case is exactly how far the third plane
  // lies from such a boundary.
  alignas(16) uint8_t bytes[64] = {};
  struct Case {
    uint32_t width;
    int offset;
    bool ok;
  } cases[] = {{1, 1, true},  {2, 2, true},  {2, 1, false},
               {4, 4, true},  {4, 2, false}, {8, 8, true},
               {8, 4, false}, {3, 8, true},  {3, 4, false}};
  // Planes 0 and 1 stay on 16-byte boundaries, so the outcome depends on channels[2] alone, which
  // shows that the last plane is checked as well. Width 3 comes out like width 8: offset 8 passes
  // and offset 4 fails.
  for (const Case& c : cases) {
    ChrelBufferDesc d;
    d.space = int32_t(C("RGB "));
    d.channelCount = 3;
    d.bytesPerChannel = c.width;
    d.channels[0].base = bytes;
    d.channels[1].base = bytes + 16;
    d.channels[2].base = bytes + 16 + c.offset;
    EXPECT_EQ(CodeOf([&] { ChrelCheckPlanarAlignment(d); }),
              c.ok ? 0u : kChrelMisalignedPlane)
        << c.width << " " << c.offset;
  }
}

TEST(ChrelSpaces, OffsetMovesDataAndOrigin) {
  uint16_t pixels[4 * 12];
  ChrelBufferDesc d = ChrelBufferDesc::Interleaved(C("PRGB"), pixels, 5, 7);
  ChrelBufferDesc t;
  // Moves 2 rows and 1 column in rows of 4 pixels: 2 * 4 + 1 = 9 pixels, each of 4 words. The
  // origin moves along, from row 5 and column 7 to 7 and 8.
  ChrelBufferDesc::Offset(t, d, 2, 1, 4);
  EXPECT_EQ(t.Data(), pixels + 4 * 9);
  EXPECT_EQ(t.originRow, 7);
  EXPECT_EQ(t.originColumn, 8);

  ChrelBufferDesc planar;
  planar.space = int32_t(C("GRAY"));
  planar.channelCount = 1;
  planar.bytesPerChannel = 2;
  planar.flags = 8;
  planar.channels[0] = {pixels, 20, -2, 1};
  // For channel-described data the steps of the channel decide: 1 row of 20 bytes and 3 columns of
  // -2 bytes make 20 - 6 = 14. The row width of 99 has no influence. t still holds the first
  // result at this point, so fields left over from it would show in the checks below.
  ChrelBufferDesc::Offset(t, planar, 1, 3, 99);
  EXPECT_EQ(t.layout, 0u);
  EXPECT_EQ(t.flags, 8u);
  EXPECT_EQ(t.channels[0].base, reinterpret_cast<uint8_t*>(pixels) + 14);
  EXPECT_EQ(t.channels[0].rowStep, 20);
  EXPECT_EQ(t.channels[0].inverted, 1u);
}

TEST(ChrelNumeric, Helpers) {
  EXPECT_EQ(ChrelClamp(0, 5, 3), 3);
  // Arguments are low, value, high. The value 5 is first cut to 3 and then raised to 4, so the
  // lower bound is applied last.
  EXPECT_EQ(ChrelClamp(4, 5, 3), 4) << "low wins when the bounds cross";
  EXPECT_EQ(ChrelClampU16(-3), 0);
  EXPECT_EQ(ChrelClampU16(70000), 0xFFFF);
  EXPECT_EQ(ChrelMinFloat(1.5f, -2.0f), -2.0f);
  EXPECT_EQ(ChrelMaxFloat(1.5f, -2.0f), 1.5f);
}

TEST_F(TransformTest, NativeLayoutsFollowKindAndSpaces) {
  LambdaTransform* rgb = Make(0, int32_t(C("RGB ")), int32_t(C("Lab ")));
  EXPECT_EQ(rgb->NativeSource(0), C("PRGB"));
  EXPECT_EQ(rgb->NativeSource(1), kChrelNoLayout);
  EXPECT_EQ(rgb->NativeDest(0), C("PLAB"));
  EXPECT_EQ(rgb->NativeDest(1), kChrelNoLayout);
  EXPECT_EQ(rgb->InputChannels(), 3u);
  EXPECT_EQ(rgb->OutputChannels(), 3u);

  // Kind 1 is a gamut check. Its destination is the 8-bit 'g8k0' even though eightBit is false and
  // 'GRAY' would otherwise give 'G15K'.
  LambdaTransform* gamut = Make(1, int32_t(C("CMYK")), int32_t(C("GRAY")));
  EXPECT_EQ(gamut->NativeDest(0), C("g8k0"));
  EXPECT_FALSE(gamut->IsContinuous()) << "a gamut check that is no identity";
  // The flag continuous is true all along, so the answer changes through the base class, which
  // asks IsIdentity.
  gamut->identity = true;
  EXPECT_TRUE(gamut->IsContinuous());

  LambdaTransform* eight =
      Make(0, int32_t(C("CMYK")), int32_t(C("XYZ ")), true);
  EXPECT_EQ(eight->NativeSource(0), C("cmyk"));
  EXPECT_EQ(eight->NativeDest(0), C("PXYZ"));

  // Space 0 is treated differently on the two sides: as a source it becomes the layout 'null' with
  // 0 channels, as a destination it has no layout at all.
  LambdaTransform* none = Make(0, 0, int32_t(C("XYZ ")));
  EXPECT_EQ(none->NativeSource(0), C("null"));
  EXPECT_EQ(none->InputChannels(), 0u);
  LambdaTransform* sink = Make(0, int32_t(C("GRAY")), 0);
  EXPECT_EQ(sink->NativeDest(0), kChrelNoLayout);
}

// Zero rows or zero columns must end the work before the lambda is reached, whether the call comes
// in through Apply, ApplyToBuffers or TransformBuffers itself.
TEST_F(TransformTest, NothingToDoTouchesNeitherBuffer) {
  LambdaTransform* t = Make(0, int32_t(C("RGB ")), int32_t(C("RGB ")));
  bool called = false;
  t->pixels = [&](const void*, void*, uint32_t) { called = true; };
  uint16_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  const ChrelBufferDesc s = ChrelBufferDesc::Interleaved(C("PRGB"), a);
  const ChrelBufferDesc d = ChrelBufferDesc::Interleaved(C("PRGB"), b);
  t->Apply(s, d, 0, 5, false);
  t->Apply(s, d, 5, 0, false);
  t->ApplyToBuffers(a, b, 0, C("PRGB"), C("PRGB"), false);
  // The roads below Apply take an empty block too.
  Run(*t, ChrelBufferDesc::Interleaved(C("XRGB"), a), d, 0, 5);
  // The call before has the foreign layout at the source and this one at the destination, so both
  // directions of conversion meet an empty block.
  Run(*t, s, ChrelBufferDesc::Interleaved(C("XRGB"), b), 3, 0);
  EXPECT_FALSE(called);
  EXPECT_EQ(t->LockCount(), 0u);
  EXPECT_EQ(b[0], 5);
  EXPECT_EQ(b[3], 8);
}

// A row that fits in a chunk is grouped with others: 1024 / 10 = 102 whole rows, so 300 rows go as
// 102, 102 and 96. A longer row is cut on its own: 1500 columns become 1024 and 476, and the space
// left in the second chunk is not filled from the next row.
TEST_F(TransformTest, ChunksAreRowPiecesOrBandsOfWholeRows) {
  struct Case {
    uint32_t rows, columns;
    std::vector<std::array<uint32_t, 4>> chunks;  // row, column, rows, cols
  } cases[] = {
      // 'XRGB' goes through 8-byte 'PRGB': 1024 pixels a chunk.
      {1, 3000, {{0, 0, 1, 1024}, {0, 1024, 1, 1024}, {0, 2048, 1, 952}}},
      {300, 10, {{0, 0, 102, 10}, {102, 0, 102, 10}, {204, 0, 96, 10}}},
      {3,
       1500,
       {{0, 0, 1, 1024},
        {0, 1024, 1, 476},
        {1, 0, 1, 1024},
        {1, 1024, 1, 476},
        {2, 0, 1, 1024},
        {2, 1024, 1, 476}}},
  };
  for (const Case& c : cases) {
    // A new transform for each case, because calls only grows and the count below would include
    // earlier cases.
    LambdaTransform* t = Make(0, int32_t(C("RGB ")), int32_t(C("RGB ")));
    std::vector<uint16_t> in(size_t(c.rows) * c.columns * 4, 0x1234);
    std::vector<uint16_t> out(in.size());
    Run(*t, ChrelBufferDesc::Interleaved(C("XRGB"), in.data()),
        ChrelBufferDesc::Interleaved(C("PRGB"), out.data()), c.rows, c.columns);
    // Stops the test on a wrong count, since the loop below indexes calls by the expected chunks.
    ASSERT_EQ(t->calls.size(), c.chunks.size()) << c.rows << "x" << c.columns;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      // The logged origin is that of the destination block. The buffers start at 0, so it equals
      // the position inside the image.
      EXPECT_EQ(uint32_t(t->calls[i].originRow), c.chunks[i][0]);
      EXPECT_EQ(uint32_t(t->calls[i].originColumn), c.chunks[i][1]);
      EXPECT_EQ(t->calls[i].rows, c.chunks[i][2]);
      EXPECT_EQ(t->calls[i].columns, c.chunks[i][3]);
      EXPECT_EQ(t->calls[i].sourceLayout, C("PRGB"));
    }
  }
}

TEST_F(TransformTest, NativeAlignedBuffersAreEvaluatedInPlaceWhole) {
  LambdaTransform* t = Make(0, int32_t(C("RGB ")), int32_t(C("RGB ")));
  t->pixels = chreltest::InvertPRGB;
  std::vector<uint16_t> buffer(4 * 5000, 0x2000);
  t->ApplyToBuffers(buffer.data(), buffer.data(), 5000, C("PRGB"), C("PRGB"),
                    false);
  // 0x8000 - 0x2000 = 0x6000. Source and destination are the same memory, so a pixel evaluated
  // twice would be back at 0x2000. The last pixel is checked too, as 5000 pixels are more than a
  // chunk holds.
  EXPECT_EQ(buffer[1], 0x6000);
  EXPECT_EQ(buffer[4 * 4999 + 3], 0x6000);
  EXPECT_EQ(t->LockCount(), 0u);
}

TEST_F(TransformTest, UnalignedAddressesGiveTheAlignedResult) {
  std::mt19937 random(7);
  const uint32_t n = 2500;
  std::vector<uint16_t> source(4 * n);
  // Values reach 0x8FFF, so some lie above 0x8000 and take the clamped branch of InvertPRGB.
  for (auto& v : source) v = uint16_t(random() % 0x9000);
  // Expected: aligned buffers.
  std::vector<uint16_t> expected(4 * n, 0xABCD);
  {
    LambdaTransform* t = Make(0, int32_t(C("RGB ")), int32_t(C("RGB ")));
    t->pixels = chreltest::InvertPRGB;
    Run(*t, ChrelBufferDesc::Interleaved(C("PRGB"), source.data()),
        ChrelBufferDesc::Interleaved(C("PRGB"), expected.data()), 1, n);
  }
  for (int side = 0; side < 2; ++side) {
    LambdaTransform* t = Make(0, int32_t(C("RGB ")), int32_t(C("RGB ")));
    t->pixels = chreltest::InvertPRGB;
    // One spare byte leaves room to start at an odd address: side 0 shifts the source, side 1 the
    // destination, and the other buffer stays aligned.
    std::vector<uint8_t> in(8 * n + 1), out(8 * n + 1);
    uint8_t* s = side == 0 ? in.data() + 1 : in.data();
    uint8_t* d = side == 1 ? out.data() + 1 : out.data();
    // Copied as bytes, because an odd address must not be written through a uint16_t pointer.
    std::memcpy(s, source.data(), 8 * n);
    std::vector<uint8_t> fresh(8 * n, 0x11);
    std::memcpy(d, fresh.data(), 8 * n);
    Run(*t, ChrelBufferDesc::Interleaved(C("PRGB"), s),
        ChrelBufferDesc::Interleaved(C("PRGB"), d), 1, n);
    // Compares whole pixels. InvertPRGB copies the first word of each pixel, so that word has to
    // come through the copying path as well.
    EXPECT_EQ(std::memcmp(d, expected.data(), 8 * n), 0) << "side " << side;
    // 2500 pixels do not fit in one chunk of 1024, so going through a working buffer takes several
    // calls.
    EXPECT_GT(t->calls.size(), 1u) << "through the copying path";
  }
}

TEST_F(TransformTest, XRGBEntersAndLeavesAsPRGB) {
  LambdaTransform* t = Make(0, int32_t(C("RGB ")), int32_t(C("RGB ")));
  std::vector<uint16_t> seen;
  t->pixels = [&](const void* s, void* d, uint32_t n) {
    const uint16_t* in = static_cast<const uint16_t*>(s);
    // assign replaces the earlier content, so the size check below also shows that both pixels
    // came in one call.
    seen.assign(in, in + 4 * n);
    std::memcpy(d, s, 8 * size_t(n));
  };
  uint16_t pixels[8] = {0x7777, 0xFFFF, 0x8000, 0, 0x5555, 0xFFFF, 0xFFFF, 1};
  t->ApplyToBuffers(pixels, pixels, 2, C("XRGB"), C("XRGB"), true);
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[1], 0x8000) << "0xFFFF enters as 0x8000";
  EXPECT_EQ(seen[2], 0x4000) << "0x8000 enters as 0x4000";
  EXPECT_EQ(seen[3], 0);
  EXPECT_EQ(pixels[0], 0x7777) << "pad words kept";
  EXPECT_EQ(pixels[4], 0x5555);
  EXPECT_EQ(pixels[1], 0xFFFF) << "0x8000 leaves as 0xFFFF";
  EXPECT_EQ(pixels[5], 0xFFFF);
  // On entry 0x8000 * 0x8000 / 0xFFFF = 16384.25 becomes 0x4000. On the way out 0x4000 * 0xFFFF /
  // 0x8000 = 32767.5 becomes 0x7FFF, where rounding to nearest would have restored 0x8000.
  EXPECT_EQ(pixels[2], 0x7FFF) << "floor both ways";
  // The source value 1 scales to about 0.5, is floored to 0 on entry and stays 0.
  EXPECT_EQ(pixels[7], 0);
}

// In place, each chunk has to be read before its result is written over it, and no chunk may
// disturb pixels still to be read. The run into a separate buffer supplies the expected colour
// words.
TEST_F(TransformTest, InPlaceXRGBEqualsTwoBuffers) {
  std::mt19937 random(11);
  const uint32_t n = 5000;  // more than one chunk
  std::vector<uint16_t> original(4 * n);
  for (auto& v : original) v = uint16_t(random());
  LambdaTransform* t = Make(0, int32_t(C("RGB ")), int32_t(C("RGB ")));
  t->pixels = chreltest::InvertPRGB;

  std::vector<uint16_t> separate(4 * n, 0xCCCC);
  Run(*t, ChrelBufferDesc::Interleaved(C("XRGB"), original.data()),
      ChrelBufferDesc::Interleaved(C("XRGB"), separate.data()), 1, n);
  // Works on a copy, because original is needed below to check the pad words.
  std::vector<uint16_t> inPlace = original;
  Run(*t, ChrelBufferDesc::Interleaved(C("XRGB"), inPlace.data()),
      ChrelBufferDesc::Interleaved(C("XRGB"), inPlace.data()), 1, n);
  for (uint32_t i = 0; i < n; ++i) {
    ASSERT_EQ(inPlace[4 * i], original[4 * i]) << "pad word of pixel " << i;
    EXPECT_EQ(separate[4 * i], 0xCCCC) << "pad word not written";
    for (int k = 1; k < 4; ++k)
      ASSERT_EQ(inPlace[4 * i + k], separate[4 * i + k]) << i;
  }
}

// The lambda is left empty, so evaluating pixels would write nothing: the in-gamut value must come
// from the identity route. Which value that is depends on the layout, with 0 for 'g8w0' and the
// top of the range for the other two.
TEST_F(TransformTest, IdentityGamutCheckWritesInGamut) {
  struct Case {
    uint32_t layout;
    uint32_t value;
  } cases[] = {{C("G15K"), 0x8000}, {C("g8k0"), 255}, {C("g8w0"), 0}};
  std::vector<uint16_t> source(4 * 40, 0x1111);
  for (const Case& c : cases) {
    LambdaTransform* t = Make(1, int32_t(C("RGB ")), int32_t(C("GRAY")));
    t->identity = true;
    // Replaces the native layouts chosen at construction, so that the destination is already in
    // the transform's own layout in every case.
    t->SetNative(C("PRGB"), c.layout);
    // 40 pixels of 2 bytes and one guard byte. For the 1-byte layouts the guard is byte 40,
    // checked through 40 * size below.
    std::vector<uint8_t> out(81, 0x77);
    Run(*t, ChrelBufferDesc::Interleaved(C("PRGB"), source.data()),
        ChrelBufferDesc::Interleaved(c.layout, out.data()), 4, 10);
    const int size = ChrelLayoutPixelSize(c.layout);
    for (int i = 0; i < 40; ++i) {
      uint32_t v = out[size * i];
      // Joins the bytes with the low one first, so 0x00 followed by 0x80 reads as 0x8000.
      if (size == 2) v |= uint32_t(out[size * i + 1]) << 8;
      ASSERT_EQ(v, c.value) << std::hex << c.layout << " pixel " << i;
    }
    EXPECT_EQ(out[40 * size], 0x77) << "nothing past the block";
  }
  LambdaTransform* t = Make(1, int32_t(C("RGB ")), int32_t(C("GRAY")));
  t->identity = true;
  // 'PRGB' as the native destination has no in-gamut value to write, so the identity route refuses
  // it.
  t->SetNative(C("PRGB"), C("PRGB"));
  std::vector<uint16_t> out(4 * 40);
  EXPECT_EQ(CodeOf([&] {
              Run(*t, ChrelBufferDesc::Interleaved(C("PRGB"), source.data()),
                  ChrelBufferDesc::Interleaved(C("PRGB"), out.data()), 4, 10);
            }),
            kChrelUnsupportedLayout);
}

TEST_F(TransformTest, IdentitiesConvertOrLeaveAlone) {
  std::vector<uint16_t> source = {0, 0xFFFF, 0x8000, 0};
  // Kind 2 is a mixer, which combines the source with what the destination already holds. As an
  // identity it must leave the destination as it is, even where the two layouts differ.
  LambdaTransform* mixer = Make(2, int32_t(C("RGB ")), int32_t(C("RGB ")));
  mixer->identity = true;
  std::vector<uint16_t> out(4, 0x4444);
  Run(*mixer, ChrelBufferDesc::Interleaved(C("XRGB"), source.data()),
      ChrelBufferDesc::Interleaved(C("PRGB"), out.data()), 1, 1);
  EXPECT_EQ(out, std::vector<uint16_t>(4, 0x4444)) << "a mixer writes nothing";

  LambdaTransform* plain = Make(0, int32_t(C("RGB ")), int32_t(C("RGB ")));
  plain->identity = true;
  Run(*plain, ChrelBufferDesc::Interleaved(C("XRGB"), source.data()),
      ChrelBufferDesc::Interleaved(C("PRGB"), out.data()), 1, 1);
  EXPECT_EQ(out[1], 0x8000) << "converted between the layouts";
  EXPECT_EQ(out[2], 0x4000);
  // The conversion was done without EvaluateBuffers, which would have logged a block.
  EXPECT_TRUE(plain->calls.empty());

  std::vector<uint8_t> gray(8);
  EXPECT_EQ(CodeOf([&] {
              Run(*plain,
                  ChrelBufferDesc::Interleaved(C("XRGB"), source.data()),
                  ChrelBufferDesc::Interleaved(C("CMYK"), gray.data()), 1, 1);
            }),
            kChrelUnsupportedLayout)
      << "no kernel between the two";
}

TEST_F(TransformTest, UnknownLayoutsAreRefused) {
  LambdaTransform* t = Make(0, int32_t(C("RGB ")), int32_t(C("RGB ")));
  uint16_t a[4] = {}, b[4] = {};
  // 'RGB ' is the code of a space and not of a pixel layout, so it is refused as a source layout.
  EXPECT_EQ(
      CodeOf([&] { t->ApplyToBuffers(a, b, 1, C("RGB "), C("PRGB"), false); }),
      kChrelUnsupportedLayout);
  EXPECT_EQ(t->LockCount(), 0u) << "unlocked as the failure passed";
}

TEST_F(TransformTest, EightBitTransformsAreNeverDithered) {
  const uint32_t n = 300;
  std::vector<uint16_t> source(4 * n);
  for (uint32_t i = 0; i < 4 * n; ++i) source[i] = uint16_t(i * 97 % 0x8000);
  // A 16-bit transform writing 8-bit pixels dithers them on request.
  LambdaTransform* wide = Make(0, int32_t(C("RGB ")), int32_t(C("RGB ")));
  wide->pixels = [](const void* s, void* d, uint32_t k) {
    std::memcpy(d, s, 8 * size_t(k));
  };
  std::vector<uint8_t> out(4 * n);
  // The dither state serves as the witness: it moves on when pixels are dithered and stays put
  // otherwise.
  const uint32_t before = context_->fEvalContext.ditherState;
  wide->ApplyToBuffers(source.data(), out.data(), n, C("PRGB"), C("prgb"),
                       true);
  EXPECT_NE(context_->fEvalContext.ditherState, before);

  // Native 8-bit: the reduction happens on entry, undithered.
  LambdaTransform* eight =
      Make(0, int32_t(C("RGB ")), int32_t(C("RGB ")), true);
  eight->pixels = [](const void* s, void* d, uint32_t k) {
    // Four bytes a pixel here against eight in the lambda above, as this transform receives 'prgb'
    // pixels that are already reduced.
    std::memcpy(d, s, 4 * size_t(k));
  };
  std::vector<uint8_t> dithered(4 * n), plain(4 * n);
  const uint32_t state = context_->fEvalContext.ditherState;
  eight->ApplyToBuffers(source.data(), dithered.data(), n, C("PRGB"), C("prgb"),
                        true);
  // The request for dithering was ignored. The comparison with the undithered run below shows the
  // same in the pixels.
  EXPECT_EQ(context_->fEvalContext.ditherState, state);
  eight->ApplyToBuffers(source.data(), plain.data(), n, C("PRGB"), C("prgb"),
                        false);
  EXPECT_EQ(dithered, plain);
}

TEST_F(TransformTest, NullSourceReadsNothing) {
  LambdaTransform* t = Make(0, 0, int32_t(C("XYZ ")));
  // The source pointer is left unnamed and unused, because a 'null' source has no pixels behind
  // it.
  t->pixels = [](const void*, void* d, uint32_t n) {
    uint16_t* out = static_cast<uint16_t*>(d);
    for (uint32_t i = 0; i < n; ++i) {
      out[4 * i] = 0;
      out[4 * i + 1] = out[4 * i + 2] = out[4 * i + 3] = 0x8000;
    }
  };
  ChrelBufferDesc none;  // space 0, no channels
  none.bytesPerChannel = 2;
  std::vector<uint16_t> out(4 * 3000, 0x1234);
  Run(*t, none, ChrelBufferDesc::Interleaved(C("PXYZ"), out.data()), 2, 1500);
  for (uint32_t i = 0; i < 3000; ++i) ASSERT_EQ(out[4 * i + 2], 0x8000) << i;
  ASSERT_FALSE(t->calls.empty());
  EXPECT_EQ(t->calls[0].sourceLayout, C("null"));
}

// Source and destination here have no layout code, only a base, a row step and a column step for
// each channel, so pixels are collected from three planes and later spread over them again.
TEST_F(TransformTest, ChannelDescribedBuffersAreGatheredAndScattered) {
  const uint32_t rows = 40, columns = 70;
  // Three 16-bit planes with padded rows.
  const int32_t rowStep = 2 * (columns + 3);
  std::vector<uint16_t> planes(3 * (columns + 3) * rows);
  for (size_t i = 0; i < planes.size(); ++i)
    planes[i] = uint16_t(i * 31 % 0x8000);
  ChrelBufferDesc planar;
  planar.space = int32_t(C("RGB "));
  planar.channelCount = 3;
  planar.bytesPerChannel = 2;
  for (int k = 0; k < 3; ++k)
    planar.channels[k] = {planes.data() + k * (columns + 3) * rows, rowStep, 2,
                          0};

  LambdaTransform* t = Make(0, int32_t(C("RGB ")), int32_t(C("RGB ")));
  t->pixels = chreltest::InvertPRGB;
  std::vector<uint16_t> packed(4 * rows * columns);
  Run(*t, planar, ChrelBufferDesc::Interleaved(C("PRGB"), packed.data()), rows,
      columns);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c)
      for (int k = 0; k < 3; ++k) {
        const uint16_t v =
            planes[k * (columns + 3) * rows + r * (columns + 3) + c];
        // Word 0 of a 'PRGB' pixel is the pad, hence the + 1 before the channel index.
        ASSERT_EQ(packed[4 * (r * columns + c) + 1 + k], 0x8000 - v);
      }

  // And back out to the planes: inverting twice gives the values again.
  std::vector<uint16_t> before = planes;
  Run(*t, ChrelBufferDesc::Interleaved(C("PRGB"), packed.data()), planar, rows,
      columns);
  EXPECT_EQ(planes, before);
}

TEST_F(TransformTest, MixerIntoChannelsReadsTheDestinationFirst) {
  LambdaTransform* t = Make(2, int32_t(C("GRAY")), int32_t(C("GRAY")));
  // Adds the source to what the destination holds.
  t->pixels = [](const void* s, void* d, uint32_t n) {
    const uint16_t* in = static_cast<const uint16_t*>(s);
    uint16_t* out = static_cast<uint16_t*>(d);
    // Adds to d, so the result is right only if the destination samples were gathered into the
    // working buffer before the call.
    for (uint32_t i = 0; i < n; ++i) out[i] = uint16_t(out[i] + in[i]);
  };
  std::vector<uint16_t> source(100, 3), plane(200, 1000);
  ChrelBufferDesc d;
  d.space = int32_t(C("GRAY"));
  d.channelCount = 1;
  d.bytesPerChannel = 2;
  // 40 bytes a row are 20 samples and 4 bytes a column are 2, so the last pixel, row 9 and column
  // 9, is at 9 * 20 + 18 = 198.
  d.channels[0] = {plane.data(), 40, 4, 0};  // every other sample
  Run(*t, ChrelBufferDesc::Interleaved(C("G15K"), source.data()), d, 10, 10);
  EXPECT_EQ(plane[0], 1003);
  EXPECT_EQ(plane[1], 1000) << "between the samples";
  EXPECT_EQ(plane[198], 1003);
}

TEST_F(TransformTest, StackCheckRefusesAShortStack) {
  LambdaTransform* t = Make(0, int32_t(C("RGB ")), int32_t(C("RGB ")));
  std::vector<uint16_t> in(4 * 10), out(4 * 10);
  ChrelEvalContext tight;
  tight.stackCheck = true;
  tight.stackBase = ChrelStackPosition();
  tight.stackSize = 16000;  // enough for one buffer, not for direct work
  EXPECT_EQ(CodeOf([&] {
              // Called directly because Run would pass the fixture's own context instead of tight.
              // Both buffers are native and aligned, so the check covers work that needs no
              // copying as well.
              t->TransformBuffers(
                  ChrelBufferDesc::Interleaved(C("PRGB"), in.data()),
                  ChrelBufferDesc::Interleaved(C("PRGB"), out.data()), 1, 10,
                  false, tight);
            }),
            kChrelStackExhausted);
}

}  // namespace transform_test
