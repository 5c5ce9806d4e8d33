/*
 * Tests the bulk operations of dng_pixel_buffer (copying, converting, filling, padding, mirroring
 * and comparing) and the helpers for sample types. Buffers are laid over vectors by View and
 * Interleaved, so a test can look at the memory as well as at the logical pixels. The
 * RecordingKernels fixture replaces some entries of the global kernel table with functions that
 * note their arguments in gRecord and then call the reference kernels. Its tests can thus check
 * how an operation arranged its walk while still getting real results, and TearDown puts the table
 * back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_reference.h"
#include "dng_test_util.h"

namespace pixel_buffer_test {

using twtest::ErrorOf;

// Steps count samples, not bytes. The buffer keeps a raw pointer into the vector, so the vector
// must stay alive and must not be resized while the view is in use.
template <typename T>
dng_pixel_buffer View(std::vector<T>& data, const dng_rect_int32& area,
                      uint32_t planes, int32_t rowStep, int32_t colStep,
                      int32_t planeStep, uint32_t pixelType) {
  dng_pixel_buffer b;
  b.fArea = area;
  b.fPlane = 0;
  b.fPlanes = planes;
  b.fRowStep = rowStep;
  b.fColStep = colStep;
  b.fPlaneStep = planeStep;
  b.fPixelType = pixelType;
  // Comes from T, so the pixel type passed in has to describe the same sample size.
  b.fPixelSize = sizeof(T);
  b.fData = data.data();
  return b;
}

template <typename T>
dng_pixel_buffer Interleaved(std::vector<T>& data, const dng_rect_int32& area,
                             uint32_t planes, uint32_t pixelType) {
  // Resized before the pointer is taken, as growing may move the storage. For 4 x 5 pixels and 3
  // planes this gives 60 samples with row step 15, column step 3 and plane step 1.
  data.resize(size_t(area.H()) * area.W() * planes);
  return View(data, area, planes, int32_t(area.W() * planes), int32_t(planes),
              1, pixelType);
}

// Records the kernels that bulk operations call, then runs the reference
// ones, so results stay real.
struct Recorder {
  int copyBytes = 0;
  uint32_t copyBytesCount = 0;
  int zeroBytes = 0;
  int copyArea16 = 0;
  int setArea16 = 0;
  const void* sPtr = nullptr;
  const void* dPtr = nullptr;
  // Counts and steps run from the outermost loop at index 0 to the innermost at index 2, and they
  // describe the latest call only.
  uint32_t counts[3] = {};
  int32_t sSteps[3] = {};
  int32_t dSteps[3] = {};
};
// Global because the kernels are plain functions with no place to carry a context.
Recorder gRecord;

void RecordCopyBytes(const void* s, void* d, uint32_t n) {
  ++gRecord.copyBytes;
  gRecord.copyBytesCount = n;
  // Goes to the reference table directly; calling through gDngKernels would come back here without
  // end.
  DngReferenceKernels().CopyBytes(s, d, n);
}

void RecordZeroBytes(void* d, uint32_t n) {
  ++gRecord.zeroBytes;
  DngReferenceKernels().ZeroBytes(d, n);
}

void RecordCopyArea16(const uint16_t* s, uint16_t* d, uint32_t c0, uint32_t c1,
                      uint32_t c2, int32_t s0, int32_t s1, int32_t s2,
                      int32_t d0, int32_t d1, int32_t d2) {
  ++gRecord.copyArea16;
  gRecord.sPtr = s;
  gRecord.dPtr = d;
  gRecord.counts[0] = c0;
  gRecord.counts[1] = c1;
  gRecord.counts[2] = c2;
  gRecord.sSteps[0] = s0;
  gRecord.sSteps[1] = s1;
  gRecord.sSteps[2] = s2;
  gRecord.dSteps[0] = d0;
  gRecord.dSteps[1] = d1;
  gRecord.dSteps[2] = d2;
  DngReferenceKernels().CopyArea16(s, d, c0, c1, c2, s0, s1, s2, d0, d1, d2);
}

void RecordSetArea16(uint16_t* d, uint16_t v, uint32_t c0, uint32_t c1,
                     uint32_t c2, int32_t s0, int32_t s1, int32_t s2) {
  ++gRecord.setArea16;
  DngReferenceKernels().SetArea16(d, v, c0, c1, c2, s0, s1, s2);
}

class RecordingKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record is shared by all tests of the fixture, so the counters must start from zero each
    // time.
    gRecord = Recorder();
    gDngKernels.CopyBytes = RecordCopyBytes;
    gDngKernels.ZeroBytes = RecordZeroBytes;
    gDngKernels.CopyArea16 = RecordCopyArea16;
    gDngKernels.SetArea16 = RecordSetArea16;
  }
  // Also runs after a failed assertion, so the recorders do not leak into tests outside this
  // fixture.
  void TearDown() override { gDngKernels = DngReferenceKernels(); }
};

TEST_F(RecordingKernels, ContiguousCopyIsOneByteCopy) {
  const dng_rect_int32 area(0, 0, 4, 5);
  std::vector<uint16_t> a, b;
  dng_pixel_buffer src = Interleaved(a, area, 3, kPixelType_uint16);
  dng_pixel_buffer dst = Interleaved(b, area, 3, kPixelType_uint16);
  // Filled after both views exist, since Interleaved is what gives the vectors their size.
  for (size_t i = 0; i < a.size(); ++i) a[i] = uint16_t(i * 7);

  dst.CopyAreaFrom(src, area, 0, 0, 3);
  EXPECT_EQ(gRecord.copyBytes, 1);
  // 4 x 5 pixels in 3 planes are 60 samples of 2 bytes. Both buffers share one gapless layout, so
  // the three loops collapse into a single run.
  EXPECT_EQ(gRecord.copyBytesCount, 60u * 2);
  EXPECT_EQ(gRecord.copyArea16, 0);
  EXPECT_EQ(a, b);
}

TEST_F(RecordingKernels, LargerSpanOrdersTheLoops) {
  // Planar source whose planes are padded apart, so its span is the larger:
  // its steps order the walk and columns (step 1) run innermost.
  const dng_rect_int32 area(0, 0, 4, 5);
  // Each plane has 24 samples for 20 used. The source spans 2 * 24 + 20 = 68 samples against 60 in
  // the destination.
  std::vector<uint16_t> a(3 * 24), b;
  dng_pixel_buffer src = View(a, area, 3, 5, 1, 24, kPixelType_uint16);
  dng_pixel_buffer dst = Interleaved(b, area, 3, kPixelType_uint16);
  for (uint32_t p = 0; p < 3; ++p)
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t c = 0; c < 5; ++c)
        *src.DirtyPixel_uint16(r, c, p) = uint16_t(p * 100 + r * 10 + c);

  dst.CopyAreaFrom(src, area, 0, 0, 3);
  ASSERT_EQ(gRecord.copyArea16, 1);
  // Planes outer; rows and columns are contiguous in both and merge into
  // one inner run.
  EXPECT_EQ(gRecord.counts[0], 3u);
  EXPECT_EQ(gRecord.counts[1], 1u);
  // Four rows of five columns. The merge is possible because a row step equals five column steps
  // on both sides: 5 = 5 * 1 in the source and 15 = 5 * 3 in the destination.
  EXPECT_EQ(gRecord.counts[2], 20u);
  EXPECT_EQ(gRecord.sSteps[2], 1);
  // The destination is interleaved, so neighbouring columns of one plane lie three samples apart.
  EXPECT_EQ(gRecord.dSteps[2], 3);
  for (uint32_t p = 0; p < 3; ++p)
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t c = 0; c < 5; ++c)
        ASSERT_EQ(*dst.ConstPixel_uint16(r, c, p), p * 100 + r * 10 + c);
}

TEST_F(RecordingKernels, MirroredViewsCopyWithPositiveGoverningSteps) {
  // Row 0 of a 3 x 2 one-plane buffer is the first in memory; a mirrored
  // destination then runs from its last row with a positive step.
  const dng_rect_int32 area(0, 0, 3, 2);
  std::vector<uint16_t> a = {1, 2, 3, 4, 5, 6};
  // Three samples per row for two columns: the third is padding that has to stay 0.
  std::vector<uint16_t> padded(9, 0);
  dng_pixel_buffer src = View(a, area, 1, 2, 1, 1, kPixelType_uint16);
  dng_pixel_buffer dst = View(padded, area, 1, 3, 1, 1, kPixelType_uint16);
  // Logical row 0 now lies at the last memory row, sample 6, and the row step is -3.
  dst.MirrorRows();

  // The destination spans 8 samples and the source 6, so the destination's steps govern and its
  // negative row step is turned positive. Both pointers then have to move to the last logical row.
  dst.CopyAreaFrom(src, area, 0, 0, 1);
  ASSERT_EQ(gRecord.copyArea16, 1);
  EXPECT_EQ(gRecord.dPtr, padded.data());  // logical last row
  EXPECT_EQ(gRecord.dSteps[1], 3);         // rows, made positive
  EXPECT_EQ(gRecord.sPtr, a.data() + 4);   // source's last row
  EXPECT_EQ(gRecord.sSteps[1], -2);
  // The first memory row holds the source's last row, and the zeros are the untouched padding.
  EXPECT_EQ((std::vector<uint16_t>{5, 6, 0, 3, 4, 0, 1, 2, 0}), padded);

  // Reading through a mirrored source turns the rows around as well.
  dng_pixel_buffer flipped = View(a, area, 1, 2, 1, 1, kPixelType_uint16);
  flipped.MirrorRows();
  flipped.MirrorColumns();
  std::vector<uint16_t> c(6, 0);
  dng_pixel_buffer out = View(c, area, 1, 2, 1, 1, kPixelType_uint16);
  out.CopyAreaFrom(flipped, area, 0, 0, 1);
  // Turning both rows and columns around reverses a buffer without gaps completely.
  EXPECT_EQ((std::vector<uint16_t>{6, 5, 4, 3, 2, 1}), c);
}

TEST_F(RecordingKernels, ZeroFillOfContiguousAreaIsOneByteClear) {
  const dng_rect_int32 area(0, 0, 4, 5);
  std::vector<uint16_t> a;
  dng_pixel_buffer buf = Interleaved(a, area, 3, kPixelType_uint16);
  // Starts from non-zero samples, so that zeros afterwards prove the clear.
  std::fill(a.begin(), a.end(), 0xFFFF);
  buf.FillConstant(area, 0, 3, 0);
  EXPECT_EQ(gRecord.zeroBytes, 1);
  EXPECT_EQ(std::count(a.begin(), a.end(), 0), 60);

  // A part of one plane is not contiguous and takes the area kernel instead of the byte clear.
  buf.FillConstant(dng_rect_int32(1, 1, 3, 4), 1, 1, 0x12345);
  EXPECT_EQ(gRecord.setArea16, 1);
  EXPECT_EQ(*buf.ConstPixel_uint16(2, 3, 1), 0x2345);  // low 16 bits
  // Same pixel in the plane next to the one filled. This and the check below show that the fill
  // stayed inside its plane and rows.
  EXPECT_EQ(*buf.ConstPixel_uint16(2, 3, 0), 0);
  EXPECT_EQ(*buf.ConstPixel_uint16(0, 3, 1), 0);
}

TEST(DngPixelBuffer, ZeroAreaByType) {
  // An origin away from (0,0) checks that the area's start is subtracted when addressing samples.
  const dng_rect_int32 area(2, 3, 4, 6);
  std::vector<int16_t> s;
  dng_pixel_buffer b16 = Interleaved(s, area, 2, kPixelType_int16);
  b16.ZeroArea(area, 0, 2);
  // Signed 16-bit samples are stored shifted by 0x8000, so black is 0x8000 and not 0.
  for (int16_t v : s) EXPECT_EQ(uint16_t(v), 0x8000);

  std::vector<double> d;
  dng_pixel_buffer b64 = Interleaved(d, area, 1, kPixelType_real64);
  std::fill(d.begin(), d.end(), 3.5);
  EXPECT_EQ(ErrorOf([&] { b64.ZeroArea(area, 0, 1); }),
            dng_error_unsupported_pixels);
  for (double v : d) EXPECT_EQ(v, 3.5);  // nothing written
}

TEST(DngPixelBuffer, ConversionChain) {
  const dng_rect_int32 area(0, 0, 1, 1);
  std::vector<uint8_t> a = {200};
  std::vector<int16_t> b(1);
  std::vector<float> c(1);
  dng_pixel_buffer u8 = View(a, area, 1, 1, 1, 1, kPixelType_uint8);
  dng_pixel_buffer s16 = View(b, area, 1, 1, 1, 1, kPixelType_int16);
  dng_pixel_buffer f32 = View(c, area, 1, 1, 1, 1, kPixelType_real32);
  s16.CopyAreaFrom(u8, area, 0, 0, 1);
  // 200 is 0xC8. Its value is kept rather than stretched to 16 bits, and the top bit is flipped
  // for the signed form.
  EXPECT_EQ(uint16_t(b[0]), 0x80C8);
  f32.CopyAreaFrom(s16, area, 0, 0, 1);
  // The shift is taken off again and the value scaled by the 16-bit range. Going through int16
  // thus gives 200/65535, where a direct step from uint8 would divide by 255.
  EXPECT_EQ(c[0], 200.0f * float(1.0 / 65535.0));
}

// One sample through every supported pair of types.
TEST(DngPixelBuffer, ConversionTable) {
  struct Case {
    uint32_t srcType;
    uint64_t srcBits;
    uint32_t dstType;
    uint64_t dstBits;
  };
  // Gives the bit pattern of a float, so that expected and actual samples can be compared as
  // integers.
  auto f = [](float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    return uint64_t(bits);
  };
  // Integer conversions keep the low bits and do not rescale: 0x1234 becomes 0x34. Floats scale to
  // the full range and round: 0.5 * 255 = 127.5 gives 128 and 0.5 * 65535 = 32767.5 gives 32768.
  // For int16 the top bit is then flipped, so 32768 is stored as 0 and 65535 as 0x7FFF.
  const Case cases[] = {
      {kPixelType_uint8, 0xC8, kPixelType_uint16, 0xC8},
      {kPixelType_uint8, 0xC8, kPixelType_uint32, 0xC8},
      {kPixelType_uint8, 0xFF, kPixelType_real32, f(1.0f)},
      {kPixelType_uint16, 0x1234, kPixelType_uint8, 0x34},
      {kPixelType_uint16, 0x1234, kPixelType_uint32, 0x1234},
      {kPixelType_uint16, 0x1234, kPixelType_int16, 0x9234},
      {kPixelType_uint16, 0xFFFF, kPixelType_real32, f(1.0f)},
      {kPixelType_uint32, 0x12345678, kPixelType_uint8, 0x78},
      {kPixelType_uint32, 0x12345678, kPixelType_uint16, 0x5678},
      {kPixelType_int16, 0x80C8, kPixelType_uint8, 0xC8},
      {kPixelType_int16, 0x80C8, kPixelType_uint16, 0x00C8},
      {kPixelType_real32, f(0.5f), kPixelType_uint8, 128},
      {kPixelType_real32, f(0.5f), kPixelType_uint16, 32768},
      {kPixelType_real32, f(0.5f), kPixelType_int16, 0},
      {kPixelType_real32, f(1.0f), kPixelType_int16, 0x7FFF},
      {kPixelType_uint16, 0xBEEF, kPixelType_uint16, 0xBEEF},
  };
  for (const Case& c : cases) {
    // One 64-bit word serves as the storage for a sample of any type. The sample is taken from its
    // first bytes, so the table assumes a little-endian machine.
    uint64_t src = c.srcBits;
    // Must start at zero, because a narrower sample leaves the upper bytes as they were and the
    // whole word is compared.
    uint64_t dst = 0;
    const dng_rect_int32 area(0, 0, 1, 1);
    dng_pixel_buffer s, d;
    s.fArea = d.fArea = area;
    s.fPixelType = c.srcType;
    s.fPixelSize = PixelTypeByteSize(c.srcType);
    s.fData = &src;
    d.fPixelType = c.dstType;
    d.fPixelSize = PixelTypeByteSize(c.dstType);
    d.fData = &dst;
    d.CopyAreaFrom(s, area, 0, 0, 1);
    EXPECT_EQ(dst, c.dstBits) << c.srcType << " -> " << c.dstType;
  }
}

TEST(DngPixelBuffer, UnsupportedConversionsWriteNothing) {
  // Having equal types on both sides is not enough: real64 to real64 is refused as well.
  const uint32_t pairs[][2] = {{kPixelType_uint32, kPixelType_real32},
                               {kPixelType_int8, kPixelType_uint8},
                               {kPixelType_real64, kPixelType_real64},
                               {kPixelType_real32, kPixelType_uint32}};
  for (const auto& p : pairs) {
    uint64_t src = 1, dst = 0x5A5A;
    const dng_rect_int32 area(0, 0, 1, 1);
    dng_pixel_buffer s, d;
    s.fArea = d.fArea = area;
    s.fPixelType = p[0];
    s.fPixelSize = PixelTypeByteSize(p[0]);
    s.fData = &src;
    d.fPixelType = p[1];
    d.fPixelSize = PixelTypeByteSize(p[1]);
    d.fData = &dst;
    EXPECT_EQ(ErrorOf([&] { d.CopyAreaFrom(s, area, 0, 0, 1); }),
              dng_error_unsupported_pixels)
        << p[0] << " -> " << p[1];
    // The marker value survives, so the types are checked before a sample is written.
    EXPECT_EQ(dst, 0x5A5Au);
  }
}

TEST(DngPixelBuffer, RepeatPatternPhase) {
  // Source rows 10 and 11 repeated into rows 0 to 9: row 0 takes row 10.
  EXPECT_EQ(RepeatPhase(10, 0, 2), 0u);
  EXPECT_EQ(RepeatPhase(10, 0, 3), 2u);  // 3 - 10 mod 3
  EXPECT_EQ(RepeatPhase(0, 7, 3), 1u);   // 7 mod 3
  EXPECT_EQ(RepeatPhase(4, 4, 3), 0u);

  const dng_rect_int32 area(0, 0, 12, 2);
  std::vector<uint8_t> a;
  dng_pixel_buffer b = Interleaved(a, area, 1, kPixelType_uint8);
  for (int32_t c = 0; c < 2; ++c) {
    *b.DirtyPixel_uint8(10, c) = uint8_t(100 + c);
    *b.DirtyPixel_uint8(11, c) = uint8_t(110 + c);
  }
  // Source first, then destination, both inside the same buffer. The pattern lies below the rows
  // it fills.
  b.RepeatPattern(dng_rect_int32(10, 0, 12, 2), dng_rect_int32(0, 0, 10, 2));
  for (int32_t r = 0; r < 10; ++r)
    for (int32_t c = 0; c < 2; ++c)
      EXPECT_EQ(*b.ConstPixel_uint8(r, c), (r % 2 ? 110 : 100) + c) << r;
}

TEST(DngPixelBuffer, PadAroundAreaRepeatsEdges) {
  // A 5 x 5 buffer whose inner 3 x 3 holds row * 10 + column.
  const dng_rect_int32 area(0, 0, 5, 5);
  std::vector<uint16_t> a;
  dng_pixel_buffer b = Interleaved(a, area, 1, kPixelType_uint16);
  // Only the inner pixels are set. The border is still 0 here, which no expected value equals.
  for (int32_t r = 1; r < 4; ++r)
    for (int32_t c = 1; c < 4; ++c)
      *b.DirtyPixel_uint16(r, c) = uint16_t(r * 10 + c);
  b.PadAroundArea(dng_rect_int32(1, 1, 4, 4), 1, 1);
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t c = 0; c < 5; ++c) {
      // Clamping to the inner area gives the nearest edge pixel: (0,4) maps to row 1, column 3 and
      // expects 13.
      const int32_t rr = std::min(std::max(r, 1), 3);
      const int32_t cc = std::min(std::max(c, 1), 3);
      EXPECT_EQ(*b.ConstPixel_uint16(r, c), rr * 10 + cc) << r << "," << c;
    }
}

TEST(DngPixelBuffer, ShiftSamplesRight) {
  const dng_rect_int32 area(0, 0, 2, 2);
  std::vector<uint16_t> a = {0x100, 0x200, 0x300, 0xFFFF};
  dng_pixel_buffer b = View(a, area, 1, 2, 1, 1, kPixelType_uint16);
  b.ShiftSamplesRight(4);
  // Plain logical shifts, with no rounding: 0xFFFF becomes 0xFFF.
  EXPECT_EQ((std::vector<uint16_t>{0x10, 0x20, 0x30, 0xFFF}), a);
  // The same memory relabelled as signed, where the shift is refused.
  b.fPixelType = kPixelType_int16;
  EXPECT_EQ(ErrorOf([&] { b.ShiftSamplesRight(1); }),
            dng_error_unsupported_pixels);
}

TEST(DngPixelBuffer, ReversePlanes) {
  const dng_rect_int32 area(0, 0, 1, 2);
  std::vector<uint8_t> a = {1, 2, 3, 4, 5, 6};
  // Two pixels of three planes side by side. Reversing swaps within each pixel, so 1 2 3 4 5 6 is
  // then read as 3 2 1 6 5 4.
  dng_pixel_buffer b = View(a, area, 3, 6, 3, 1, kPixelType_uint8);
  b.ReversePlanes();
  EXPECT_EQ(*b.ConstPixel_uint8(0, 0, 0), 3);
  EXPECT_EQ(*b.ConstPixel_uint8(0, 1, 2), 4);
}

TEST(DngPixelBuffer, CompareAndDifference) {
  const dng_rect_int32 area(0, 0, 2, 3);
  std::vector<uint16_t> a, b;
  dng_pixel_buffer x = Interleaved(a, area, 2, kPixelType_uint16);
  dng_pixel_buffer y = Interleaved(b, area, 2, kPixelType_uint16);
  for (size_t i = 0; i < a.size(); ++i) a[i] = b[i] = uint16_t(i);
  EXPECT_TRUE(x.AreasEqual(y, area, 0, 2));
  EXPECT_EQ(x.LargestDifference(y, area, 0, 2), 0.0);

  *y.DirtyPixel_uint16(1, 2, 1) = 1000;
  EXPECT_FALSE(x.AreasEqual(y, area, 0, 2));
  EXPECT_TRUE(x.AreasEqual(y, area, 0, 1));  // other plane only
  EXPECT_FALSE(x.AreasEqual(y, dng_rect_int32(1, 2, 2, 3), 0, 2));  // 1 pixel
  // The sample at row 1, column 2, plane 1 has index 6 + 4 + 1 = 11, which was its value before
  // the change.
  EXPECT_EQ(x.LargestDifference(y, area, 0, 2), 1000.0 - 11.0);

  y.fPixelType = kPixelType_int16;
  // Different types simply count as unequal here, while LargestDifference below treats them as a
  // program error.
  EXPECT_FALSE(x.AreasEqual(y, area, 0, 2));

  std::vector<uint8_t> c;
  dng_pixel_buffer z = Interleaved(c, area, 2, kPixelType_uint8);
  EXPECT_EQ(ErrorOf([&] { x.LargestDifference(z, area, 0, 2); }),
            dng_error_program);
  // Now the types agree, so the check for a mismatch passes and the missing support for the type
  // is what gets reported.
  x.fPixelType = y.fPixelType = kPixelType_undefined;
  x.fPixelSize = y.fPixelSize = 1;
  EXPECT_EQ(ErrorOf([&] { x.LargestDifference(y, area, 0, 1); }),
            dng_error_unsupported_pixels);
}

TEST(DngPixelBuffer, SampleSizesAndRounding) {
  EXPECT_EQ(PixelTypeByteSize(kPixelType_uint8), 1u);
  EXPECT_EQ(PixelTypeByteSize(kPixelType_int16), 2u);
  EXPECT_EQ(PixelTypeByteSize(kPixelType_real64), 8u);
  // A code without a known sample type gives 0, so callers must not divide by the result
  // unchecked.
  EXPECT_EQ(PixelTypeByteSize(0), 0u);
  EXPECT_EQ(PixelTypeByteSize(16), 0u);
  // The shifted signed form still covers 65536 levels. Floats have no integer maximum and give 0.
  EXPECT_EQ(PixelTypeMaxValue(kPixelType_int16), 65535u);
  EXPECT_EQ(PixelTypeMaxValue(kPixelType_real32), 0u);

  // Rounds a sample count up until it fills whole 16-byte units: multiples of 16, 8, 4 or 2
  // samples for sizes 1, 2, 4 and 8. So 17 two-byte samples become 24, which is 48 bytes.
  EXPECT_EQ(RoundUpForPixelSize(17, 1), 32u);
  EXPECT_EQ(RoundUpForPixelSize(17, 2), 24u);
  EXPECT_EQ(RoundUpForPixelSize(17, 4), 20u);
  EXPECT_EQ(RoundUpForPixelSize(17, 8), 18u);
  EXPECT_EQ(RoundUpForPixelSize(16, 2), 16u);
  // Rounding this up to a multiple of 8 would wrap around to 0 in 32 bits; it must be an error and
  // not a tiny size.
  EXPECT_EQ(ErrorOf([] { RoundUpForPixelSize(0xFFFFFFFF, 2); }),
            dng_error_memory_full);
}

}  // namespace pixel_buffer_test
