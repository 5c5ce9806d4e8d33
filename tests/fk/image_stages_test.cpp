// Image input and output stages, the shared read and write routines, the
// matrix and sample stages and the double-height task.
#include "fk/pipe/fk_image_stages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_simple_image.h"
#include "fk/pipe/fk_double_height.h"
#include "fk/pipe/fk_image_io.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/render/fk_kernel_assembly.h"
#include "pipe_test_stages.h"
#include "pipe_test_support.h"

namespace image_stages_test {

using fktest::ExactBlock;
using fktest::Pattern;
using fktest::PatternSource;
using fktest::RecordingSink;
using fktest::TestPipe;
using fktest::ThreadedHost;

// A pixel buffer over a vector, planar, for filling and reading images.
template <class T>
struct Plain {
  // Planes follow one another in the vector. For an area of 6 by 48 the row step is 48 and the
  // plane step 288, so plane 1 starts at sample 288. The buffer points into the object's own
  // vector, so a copied Plain would still refer to the samples of the original.
  Plain(const dng_rect_int32& area, uint32_t planes, uint32_t type)
      : samples(size_t(area.H()) * area.W() * planes) {
    buffer.fArea = area;
    buffer.fPlanes = planes;
    buffer.fColStep = 1;
    buffer.fRowStep = int32_t(area.W());
    buffer.fPlaneStep = int32_t(area.W() * area.H());
    buffer.fPixelType = type;
    buffer.fPixelSize = sizeof(T);
    buffer.fData = samples.data();
  }
  // Takes image coordinates, not offsets into the vector: with an area starting at row 2 and
  // column 5, at(2, 5, 0) is the first sample.
  T& at(int32_t r, int32_t c, uint32_t p) {
    return *static_cast<T*>(buffer.DirtyPixel(r, c, p));
  }
  std::vector<T> samples;
  dng_pixel_buffer buffer;
};

std::unique_ptr<dng_simple_image> MakeImage(const dng_rect_int32& bounds,
                                            uint32_t planes, uint32_t type) {
  return std::make_unique<dng_simple_image>(bounds, planes, type,
                                            DefaultMemoryAllocator());
}

// Runs `f` with the live table set to each form in turn.
template <class F>
void WithEachForm(F f) {
  // The whole table is saved and put back, because the kernels are chosen through this one global.
  // A failed ASSERT inside f returns from f alone, so the restoring line below is still reached.
  const fk_kernel_suite saved = gFkKernels;
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    gFkKernels = *k;
    f(k == &SSE2KernelSuite());
  }
  gFkKernels = saved;
}

TEST(ImageIO, EightBitImagesExpandInPlaceAtEveryWidthAndPhase) {
  const dng_rect_int32 bounds(0, 0, 6, 48);
  auto image = MakeImage(bounds, 3, kPixelType_uint8);
  Plain<uint8_t> fill(bounds, 3, kPixelType_uint8);
  std::mt19937 rng(17);
  for (uint8_t& v : fill.samples) v = uint8_t(rng());
  image->StorePixels(fill.buffer);
  WithEachForm([&](bool vector) {
    // Widths from 1 to 40 cover runs shorter than a vector, exact multiples and every remainder.
    // The widest area ends at column 45, inside the 48 of the image.
    for (uint32_t w = 1; w <= 40; ++w) {
      const dng_rect_int32 area(2, 5, 5, 5 + int32_t(w));
      // Steps of 2 bytes take the start of the data through each offset a 16-bit sample can have
      // within 16 bytes, so aligned and unaligned paths are both used.
      for (uint32_t shift = 0; shift < 16; shift += 2)
        for (bool isSigned : {false, true}) {
          ExactBlock block(fk_pipe_buffer_16::SpaceNeeded(area.Size(), 3));
          fk_pipe_buffer_16 b;
          b.Initialize(area, 3, block, isSigned);
          // Initialize sets up the data pointer, so the shift has to come after it.
          b.Buffer().fData = static_cast<uint8_t*>(b.Buffer().fData) + shift;
          GetImage16(*image, b, 1, 1);
          for (int32_t r = area.t; r < area.b; ++r)
            for (uint32_t p = 0; p < 3; ++p)
              for (int32_t c = area.l; c < area.r; ++c) {
                // Multiplying by 257 repeats the byte in both halves: 0x12 becomes 0x1212 and 255
                // becomes 65535, so the full range is reached. A signed buffer holds the same code
                // with its top bit flipped, so 255 is stored as 0x7FFF.
                const uint16_t want =
                    uint16_t(fill.at(r, c, p) * 257) ^ (isSigned ? 0x8000 : 0);
                ASSERT_EQ(*b.Unsigned(r, c, p), want)
                    << vector << " w" << w << " s" << shift;
              }
        }
      // Floats are four bytes wide, so four shifts cover their possible offsets within 16 bytes.
      for (uint32_t shift = 0; shift < 16; shift += 4) {
        ExactBlock block(fk_pipe_buffer_32::SpaceNeeded(area.Size(), 3));
        fk_pipe_buffer_32 f;
        f.Initialize(area, 3, block);
        f.Buffer().fData = static_cast<uint8_t*>(f.Buffer().fData) + shift;
        GetImageFloat(*image, f, 1, 1);
        for (int32_t r = area.t; r < area.b; ++r)
          for (uint32_t p = 0; p < 3; ++p)
            for (int32_t c = area.l; c < area.r; ++c)
              ASSERT_NEAR(*f.Pixel(r, c, p), fill.at(r, c, p) / 255.0f, 1e-7f)
                  << vector << " w" << w << " s" << shift;
      }
    }
  });
}

TEST(ImageIO, EightBitImagesAreWrittenByNarrowingInPlace) {
  const dng_rect_int32 bounds(0, 0, 4, 48);
  WithEachForm([&](bool vector) {
    for (uint32_t w = 1; w <= 40; ++w) {
      const dng_rect_int32 area(1, 3, 3, 3 + int32_t(w));
      for (uint32_t shift = 0; shift < 16; shift += 2) {
        // A new image for each shift, so that samples written in an earlier round cannot satisfy
        // the check.
        auto image = MakeImage(bounds, 2, kPixelType_uint8);
        ExactBlock block(fk_pipe_buffer_16::SpaceNeeded(area.Size(), 2));
        fk_pipe_buffer_16 b;
        // Signedness follows the shift instead of having its own loop: 2, 6, 10 and 14 give signed
        // buffers, 0, 4, 8 and 12 unsigned ones.
        b.Initialize(area, 2, block, shift % 4 == 2);
        b.Buffer().fData = static_cast<uint8_t*>(b.Buffer().fData) + shift;
        for (int32_t r = area.t; r < area.b; ++r)
          for (uint32_t p = 0; p < 2; ++p)
            for (int32_t c = area.l; c < area.r; ++c)
              *b.Unsigned(r, c, p) = Pattern(r, c, p);
        // The pattern is stored as raw bits, so for a signed buffer the top bit has to be flipped
        // back before the high byte is taken. Narrowing drops the low byte without rounding:
        // 0x12FF is written as 0x12.
        const uint16_t flip = b.IsSigned() ? 0x8000 : 0;
        PutImage16(*image, b, false);
        Plain<uint8_t> out(area, 2, kPixelType_uint8);
        image->FetchPixels(out.buffer);
        for (int32_t r = area.t; r < area.b; ++r)
          for (uint32_t p = 0; p < 2; ++p)
            for (int32_t c = area.l; c < area.r; ++c)
              ASSERT_EQ(out.at(r, c, p), uint16_t(Pattern(r, c, p) ^ flip) >> 8)
                  << vector << " w" << w << " s" << shift;
      }
      for (uint32_t shift = 0; shift < 16; shift += 4) {
        auto image = MakeImage(bounds, 2, kPixelType_uint8);
        ExactBlock block(fk_pipe_buffer_32::SpaceNeeded(area.Size(), 2));
        fk_pipe_buffer_32 f;
        f.Initialize(area, 2, block);
        f.Buffer().fData = static_cast<uint8_t*>(f.Buffer().fData) + shift;
        for (int32_t r = area.t; r < area.b; ++r)
          for (uint32_t p = 0; p < 2; ++p)
            for (int32_t c = area.l; c < area.r; ++c)
              *f.Pixel(r, c, p) = float(Pattern(r, c, p) % 1000) / 999.0f;
        PutImageFloat(*image, f, false);
        Plain<uint8_t> out(area, 2, kPixelType_uint8);
        image->FetchPixels(out.buffer);
        for (int32_t r = area.t; r < area.b; ++r)
          for (uint32_t p = 0; p < 2; ++p)
            for (int32_t c = area.l; c < area.r; ++c) {
              // Floats are rounded to the nearest code, unlike the 16-bit path. A pattern value of
              // 500 gives 500 / 999 * 255, about 127.63, so 128 passes and a truncated 127 would
              // be 0.63 away and fail.
              const double want = (Pattern(r, c, p) % 1000) / 999.0 * 255.0;
              ASSERT_NEAR(out.at(r, c, p), want, 0.5 + 1e-3)
                  << vector << " w" << w << " s" << shift;
            }
      }
    }
  });
}

TEST(ImageIO, SixteenBitImagesReachFloatAndBackThroughOneBuffer) {
  // A width of 29 is no multiple of 4 or 8, so the vector kernels have samples left over at the
  // end of each row.
  const dng_rect_int32 area(0, 0, 3, 29);
  for (uint32_t type : {kPixelType_uint16, kPixelType_int16}) {
    auto image = MakeImage(area, 2, type);
    Plain<uint16_t> fill(area, 2, type);
    for (int32_t r = 0; r < 3; ++r)
      for (uint32_t p = 0; p < 2; ++p)
        for (int32_t c = 0; c < 29; ++c) fill.at(r, c, p) = Pattern(r, c, p);
    image->StorePixels(fill.buffer);
    // Signed images are handled as unsigned codes with the top bit flipped, so that -32768 maps to
    // 0.0 and 32767 to 1.0 in float.
    const uint16_t flip = type == kPixelType_int16 ? 0x8000 : 0;
    WithEachForm([&](bool) {
      ExactBlock block(fk_pipe_buffer_32::SpaceNeeded(area.Size(), 2));
      fk_pipe_buffer_32 f;
      f.Initialize(area, 2, block);
      GetImageFloat(*image, f, 1, 1);
      EXPECT_FLOAT_EQ(*f.Pixel(2, 7, 1),
                      float(uint16_t(Pattern(2, 7, 1) ^ flip)) / 65535.0f);
      auto back = MakeImage(area, 2, type);
      PutImageFloat(*back, f, false);
      Plain<uint16_t> out(area, 2, type);
      back->FetchPixels(out.buffer);
      // The round trip must be exact. A float has 24 bits of precision, enough to keep all 65536
      // codes apart after the division by 65535, provided that writing rounds to the nearest code.
      EXPECT_EQ(out.samples, fill.samples);
    });
  }
}

TEST(ImageIO, SignedImagesArriveFlippedInUnsignedBuffersAndLeaveFlippedBack) {
  const dng_rect_int32 area(0, 0, 2, 9);
  auto image = MakeImage(area, 1, kPixelType_int16);
  Plain<uint16_t> fill(area, 1, kPixelType_int16);
  for (int32_t c = 0; c < 9; ++c)
    fill.at(0, c, 0) = fill.at(1, c, 0) = uint16_t(c * 4000);
  image->StorePixels(fill.buffer);
  ExactBlock block(fk_pipe_buffer_16::SpaceNeeded(area.Size(), 1));
  fk_pipe_buffer_16 b;
  b.Initialize(area, 1, block, false);
  GetImage16(*image, b, 1, 1);
  // Flipping the top bit adds 32768 to a signed value, so 12000 arrives as 44768 and the order of
  // the samples is kept.
  EXPECT_EQ(*b.Unsigned(1, 3), uint16_t(12000 ^ 0x8000));
  PutImage16(*image, b, false);
  Plain<uint16_t> out(area, 1, kPixelType_int16);
  image->FetchPixels(out.buffer);
  // Writing flips the same bit again, and two flips cancel, so the image must hold its first
  // samples.
  EXPECT_EQ(out.samples, fill.samples);
}

TEST(ImageIO, OtherTypesHaveNo16BitForm) {
  const dng_rect_int32 area(0, 0, 2, 2);
  auto image = MakeImage(area, 1, kPixelType_real32);
  EXPECT_FALSE(ImageSupports16(*image));
  ExactBlock block(fk_pipe_buffer_16::SpaceNeeded(area.Size(), 1));
  fk_pipe_buffer_16 b;
  b.Initialize(area, 1, block, false);
  try {
    // A caller can ask ImageSupports16 first. Reading a float image into a 16-bit buffer
    // regardless must throw, not convert; returning normally runs into the FAIL below.
    GetImage16(*image, b, 1, 1);
    FAIL();
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), 100000);
  }
}

TEST(ImageStages, GetAndPutCarryAnImageThroughAPipe) {
  const dng_rect_int32 bounds(0, 0, 70, 90);
  for (uint32_t type :
       {kPixelType_uint8, kPixelType_uint16, kPixelType_real32}) {
    auto src = MakeImage(bounds, 3, type);
    auto dst = MakeImage(bounds, 3, type);
    Plain<uint16_t> fill(bounds, 3, kPixelType_uint16);
    for (int32_t r = 0; r < 70; ++r)
      for (uint32_t p = 0; p < 3; ++p)
        for (int32_t c = 0; c < 90; ++c) fill.at(r, c, p) = Pattern(r, c, p);
    src->StorePixels(fill.buffer);
    // Kind 1 runs the pipe on 16-bit buffers and kind 2 on float buffers. Both must carry the
    // samples of each image type without loss.
    for (uint32_t kind : {1u, 2u}) {
      ThreadedHost host;
      TestPipe pipe(2);
      // The stages come from new and are passed with true, which leaves their deletion to the
      // pipe.
      pipe.Append(new fk_stage_get_image(*src), true);
      pipe.Append(new fk_stage_put_image(*dst, false), true);
      // With 32-pixel tiles, 70 rows split into 32, 32 and 6, so partial tiles at the edges are
      // read and written too.
      pipe.fTileSize = 32;
      pipe.Run(host, bounds, kind);
      // Source and destination are compared with each other, not with the pattern, so the check
      // does not depend on how the 16-bit samples were stored in an image of another type.
      EXPECT_TRUE(src->AreasEqual(*dst, bounds, 0, 3))
          << type << " kind " << kind;
    }
  }
}

TEST(ImageStages, DitheringIsKeptForEightBitImagesOnly) {
  const dng_rect_int32 bounds(0, 0, 4, 4);
  auto eight = MakeImage(bounds, 1, kPixelType_uint8);
  auto sixteen = MakeImage(bounds, 1, kPixelType_uint16);
  // The flag is a request: it takes effect when it is set and the image has 8 bits, and is dropped
  // for the 16-bit image.
  EXPECT_TRUE(fk_stage_put_image(*eight, true).Dithers());
  EXPECT_FALSE(fk_stage_put_image(*sixteen, true).Dithers());
  EXPECT_FALSE(fk_stage_put_image(*eight, false).Dithers());
}

TEST(ImageStages, OffsetRelabelsWithoutMoving) {
  fk_stage_offset offset({10, -4}, 2);
  // Going back to the source subtracts the offset and going forward adds it: row 100 comes from
  // 100 - 10 = 90 and column 50 from 50 + 4 = 54. The two mappings must remain exact inverses.
  EXPECT_EQ(offset.SrcArea({100, 50, 200, 60}),
            dng_rect_int32(90, 54, 190, 64));
  EXPECT_EQ(offset.MapArea({90, 54, 190, 64}),
            dng_rect_int32(100, 50, 200, 60));
  ThreadedHost host;
  TestPipe pipe;
  // The pipe owns the sink, but the pointer is kept to read the samples, which is valid while the
  // pipe exists.
  auto* sink = new RecordingSink(2, true, true);
  pipe.Append(new PatternSource(2, true, true), true);
  pipe.Append(new fk_stage_offset({10, -4}, 2), true);
  pipe.Append(sink, true);
  pipe.Run(host, {100, 50, 200, 60});
  EXPECT_EQ(pipe.DstArea(0), dng_rect_int32(90, 54, 190, 64));
  // 100 rows by 10 columns by 2 planes, so no sample is missing although the area starts far from
  // the origin.
  EXPECT_EQ(sink->fSamples.size(), 100u * 10 * 2);
  EXPECT_EQ(sink->fSamples[RecordingSink::Key(100, 50, 1)], Pattern(90, 54, 1));
  EXPECT_EQ(sink->fSamples[RecordingSink::Key(199, 59, 0)],
            Pattern(189, 63, 0));
  fk_area_list list = {{0, 0, 1, 1}};
  fk_local_change_lists changes;
  // Changed areas travel from source to destination, so the offset is added here, as in MapArea.
  offset.ForwardAreaList(list, changes);
  EXPECT_EQ(list[0], dng_rect_int32(10, -4, 11, -3));
}

// Entries are scaled by 2 to the shift, so larger rows need a smaller shift: a row of 1 gets 14, 3
// gets 13 and 117 gets 8, where 117 * 256 = 29952 still fits 16 bits. The row with 60 and 58 has
// no integer form though a single 117 does, so the row as a whole counts and not its largest
// entry. The row with -118 shows that sign does not matter.
TEST(MatrixStage, ShiftFollowsTheLargestRow) {
  struct Case {
    dng_matrix_3by3 m;
    bool integer;
    uint32_t shift;
  } cases[] = {
      {dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1), true, 14},
      {dng_matrix_3by3(3, 0, 0, 0, 1, 0, 0, 0, 1), true, 13},
      {dng_matrix_3by3(1, 0, 0, 0, 1, 0, 1.5, 1.5, -1), true, 13},
      {dng_matrix_3by3(1, 0, 0, 0, 117, 0, 0, 0, 1), true, 8},
      {dng_matrix_3by3(1, 0, 0, 0, 0, 0, 60, 58, 0), false, 0},
      {dng_matrix_3by3(1, 0, 0, -118, 1, 0, 0, 0, 1), false, 0},
  };
  for (const Case& c : cases) {
    fk_stage_matrix3by3 stage(c.m);
    EXPECT_EQ(stage.fSupports16, c.integer) << c.shift;
    EXPECT_TRUE(stage.fSupports32);
    EXPECT_TRUE(stage.fAcceptsSigned16);
    EXPECT_FALSE(stage.fAcceptsUnsigned16);
    // Without an integer form the stage runs in float and the shift has no meaning, so it is
    // compared just for the integer rows.
    if (c.integer) {
      EXPECT_EQ(stage.Shift(), c.shift);
    }
  }
  // The largest row is 1, so the shift is 14 and the entries scale to exactly 0.5 and -0.5, which
  // must become 1 and -1.
  fk_stage_matrix3by3 halves(
      dng_matrix_3by3(0.5 / 16384, -0.5 / 16384, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_EQ(halves.IntegerMatrix()[0], 1) << "halves away from zero";
  EXPECT_EQ(halves.IntegerMatrix()[1], -1);
}

TEST(MatrixKernels, VectorIntegerFormEqualsPortableInEveryMode) {
  std::mt19937 rng(23);
  for (int trial = 0; trial < 60; ++trial) {
    double m[9];
    for (double& v : m) v = (int(rng() % 4001) - 2000) / 1000.0;
    uint32_t shift = 0;
    int32_t im[9];
    // Entries run from -2 to 2, and a matrix that cannot be put into integer form has nothing to
    // compare, so that trial is skipped.
    if (!MakeIntegerMatrix(m, shift, im)) continue;
    for (uint32_t mode = 0; mode < 3; ++mode)
      for (uint32_t cols : {1u, 7u, 8u, 13u, 40u}) {
        // Three planes of 48 samples make up one row. Sample c of plane p in row r therefore lies
        // at 8 + r * 144 + p * 48, the index used in the comparison below.
        const int32_t step = 3 * 48;
        std::vector<int16_t> a(size_t(step) * 3 + 64), b;
        for (int16_t& v : a) v = int16_t(rng());
        // Every third trial alternates the largest and smallest 16-bit values, pushing sums
        // towards saturation and the limits of the intermediate arithmetic, where the two forms
        // are most likely to part.
        if (trial % 3 == 0)  // extremes
          for (size_t i = 0; i < a.size(); ++i) a[i] = (i & 1) ? 32767 : -32768;
        // The kernels work in place, so each form needs its own copy of the same input.
        b = a;
        auto run = [&](const fk_kernel_suite& k, std::vector<int16_t>& d) {
          int16_t* base = d.data() + 8;
          k.Matrix3x3Int16(base, base + 48, base + 96, 3, cols, step, im, shift,
                           mode);
        };
        run(PortableKernelSuite(), a);
        run(SSE2KernelSuite(), b);
        for (int r = 0; r < 3; ++r)
          for (int p = 0; p < 3; ++p)
            for (uint32_t c = 0; c < cols; ++c) {
              const size_t i = 8 + size_t(r) * step + p * 48 + c;
              ASSERT_EQ(a[i], b[i]) << "mode " << mode << " trial " << trial;
            }
      }
  }
}

TEST(MatrixKernels, PortableIntegerModesFollowTheirFormulas) {
  // Rows: identity, the mean of planes 0 and 1, plane 2 minus plane 1.
  const int32_t m[9] = {16384, 0, 0, 8192, 8192, 0, 0, -16384, 16384};
  // h is half a unit at shift 14 and does the rounding, k turns a signed sample into its unsigned
  // code, and two is 1.0 at shift 14, so subtracting k * two takes the offset out again before the
  // shift.
  const int64_t h = 8192, k = 32768, two = int64_t(1) << 14;
  auto sat = [](int64_t v) {
    return int16_t(std::clamp<int64_t>(v, -32768, 32767));
  };
  const int16_t x0 = 1000, x1 = -16384, x2 = 100;
  // In mode 0 all planes enter and leave as offset codes: the mean of 1000 and -16384 gives -7692.
  // Mode 1 keeps the offset in output planes 1 and 2, so the same row gives 25076, which is 32768
  // more. Mode 2 adds the offset to input plane 0 alone, so that row gives (33768 - 16384) / 2 -
  // 32768 = -24076. Plane 0 comes out unchanged in all three modes.
  struct Case {
    uint32_t mode;
    int16_t out[3];
  } cases[] = {
      {0,
       {x0, sat((h + 8192 * (x0 + k) + 8192 * (x1 + k) - k * two) >> 14),
        sat((h - 16384 * (x1 + k) + 16384 * (x2 + k) - k * two) >> 14)}},
      {1,
       {x0, sat((h + 8192 * (x0 + k) + 8192 * (x1 + k)) >> 14),
        sat((h - 16384 * (x1 + k) + 16384 * (x2 + k)) >> 14)}},
      {2,
       {x0, sat((h + 8192 * (x0 + k) + 8192 * x1 - k * two) >> 14),
        sat((h - 16384 * x1 + 16384 * x2 - k * two) >> 14)}},
  };
  for (const Case& c : cases)
    for (const fk_kernel_suite* kernels :
         {&PortableKernelSuite(), &SSE2KernelSuite()}) {
      alignas(16) int16_t p0[8] = {x0}, p1[8] = {x1}, p2[8] = {x2};
      kernels->Matrix3x3Int16(p0, p1, p2, 1, 1, 0, m, 14, c.mode);
      EXPECT_EQ(p0[0], c.out[0]) << "mode " << c.mode;
      EXPECT_EQ(p1[0], c.out[1]) << "mode " << c.mode;
      EXPECT_EQ(p2[0], c.out[2]) << "mode " << c.mode;
    }
}

TEST(MatrixKernels, FloatFormsAgreeAndClamp) {
  // The weights are chosen to leave the range: the second row can reach 1.4 and the third can fall
  // to -0.5, so both clamps are exercised.
  const float m[9] = {0.9f, 0.2f, -0.1f, 0.1f, 1.3f, -0.2f, 0.0f, -0.5f, 1.4f};
  std::mt19937 rng(29);
  for (uint32_t cols : {1u, 5u, 16u, 33u}) {
    std::vector<float> a(3 * 40 + 8), b;
    for (float& v : a) v = float(rng() % 1000) / 999.0f;
    b = a;
    PortableKernelSuite().Matrix3x3Float(a.data() + 4, a.data() + 44,
                                         a.data() + 84, 1, cols, 0, m);
    SSE2KernelSuite().Matrix3x3Float(b.data() + 4, b.data() + 44, b.data() + 84,
                                     1, cols, 0, m);
    for (uint32_t p = 0; p < 3; ++p)
      for (uint32_t c = 0; c < cols; ++c) {
        const float x = a[4 + 40 * p + c], y = b[4 + 40 * p + c];
        // The forms may add their products in a different order, so the last bits of a float can
        // differ and an exact match is not required.
        EXPECT_NEAR(x, y, 2e-7f);
        EXPECT_GE(x, 0.0f);
        EXPECT_LE(x, 1.0f);
      }
  }
}

TEST(MatrixStage, SixteenBitAndFloatPipesAgree) {
  const dng_matrix_3by3 matrix(0.8, 0.3, -0.1, 0.05, 0.9, 0.05, -0.2, 0.1, 1.1);
  const dng_rect_int32 area(0, 0, 20, 30);
  std::map<uint64_t, uint16_t> results[2];
  for (uint32_t kind : {1u, 2u}) {
    ThreadedHost host;
    TestPipe pipe;
    auto* sink = new RecordingSink(3, true, true);
    pipe.Append(new PatternSource(3, true, true), true);
    pipe.Append(new fk_stage_matrix3by3(matrix), true);
    pipe.Append(sink, true);
    pipe.Run(host, area, kind);
    // Confirms that the pipe really used the requested buffers; otherwise two runs of the same
    // kind would agree and prove nothing.
    EXPECT_EQ(pipe.BufferKind(1), kind);
    // The sink is deleted with the pipe at the end of this round, so its samples are copied out
    // first.
    results[kind - 1] = sink->fSamples;
  }
  // The integer matrix holds each entry to 1/16384: up to 6 codes apart.
  for (const auto& [key, v] : results[0]) EXPECT_NEAR(v, results[1][key], 7.0);
}

TEST(SampleStage, SumsUnsignedValuesOfThreePlanes) {
  ThreadedHost host;
  TestPipe pipe(2);
  auto* sample = new fk_stage_sample;
  pipe.Append(new PatternSource(3, true, false), true);
  pipe.Append(sample, true);
  // The 50 by 70 area is split into several tiles, so the totals are right only if the stage adds
  // up the parts from all of them without losing or repeating any.
  pipe.fTileSize = 32;
  const dng_rect_int32 area(0, 0, 50, 70);
  pipe.Run(host, area);
  EXPECT_EQ(sample->PixelCount(), 3500u);
  for (uint32_t p = 0; p < 3; ++p) {
    uint64_t sum = 0;
    for (int32_t r = 0; r < 50; ++r)
      for (int32_t c = 0; c < 70; ++c) sum += Pattern(r, c, p);
    EXPECT_EQ(sample->Sum(p), sum);
  }
  // Reset must clear the pixel count together with the sums, or a mean taken from a later run
  // would be wrong.
  sample->Reset();
  EXPECT_EQ(sample->PixelCount(), 0u);
  EXPECT_EQ(sample->Sum(2), 0u);
}

TEST(ImageStages, TwoImagesFillConsecutivePlanes) {
  const dng_rect_int32 bounds(0, 0, 10, 12);
  auto first = MakeImage(bounds, 2, kPixelType_uint16);
  auto second = MakeImage(bounds, 1, kPixelType_uint8);
  first->FillConstant(1000, bounds);
  second->FillConstant(7, bounds);
  for (uint32_t kind : {1u, 2u}) {
    ThreadedHost host;
    TestPipe pipe;
    // The planes of the first image come first: its two fill 0 and 1, and the single plane of the
    // second becomes plane 2.
    auto* two = new fk_stage_get_two_images(*first, *second);
    auto* sink = new RecordingSink(3, true, true);
    pipe.Append(two, true);
    pipe.Append(sink, true);
    EXPECT_EQ(two->fDstPlanes, 3u);
    pipe.Run(host, bounds, kind);
    EXPECT_EQ(sink->fSamples[RecordingSink::Key(3, 4, 1)], 1000);
    // The 8-bit value is expanded to the 16-bit scale, 7 * 257 = 1799, so that planes from both
    // images share one range.
    EXPECT_EQ(sink->fSamples[RecordingSink::Key(3, 4, 2)], 7 * 257);
  }
}

TEST(ImageStages, MosaicReadsOnePlaneAndRepeatsWholePeriods) {
  const dng_rect_int32 bounds(0, 0, 4, 4);
  auto image = MakeImage(bounds, 2, kPixelType_uint16);
  Plain<uint16_t> fill(bounds, 2, kPixelType_uint16);
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) {
      fill.at(r, c, 0) = 1;
      // The four codes 0 to 3 name the position within a 2 by 2 period, while plane 0 is filled
      // with a constant 1, so reading the wrong plane or losing the phase is noticed.
      fill.at(r, c, 1) = uint16_t(((r & 1) << 1) | (c & 1));
    }
  image->StorePixels(fill.buffer);
  fk_stage_cfa_get_image stage(*image, 1, 2, 2);
  EXPECT_FALSE(stage.fAcceptsSigned16);
  ExactBlock block(fk_pipe_buffer_16::SpaceNeeded({8, 8}, 1));
  fk_pipe_buffer_16 b;
  // Reaches two pixels past the 4 by 4 image on each side. Samples there must repeat by whole
  // periods: (-1, -2) has an odd row and an even column and must read 2, as at (1, 0).
  const dng_rect_int32 area(-2, -2, 6, 6);
  b.Initialize(area, 1, block, false);
  fk_pipe pipe;
  // The stage is called directly with an empty pipe, since the test needs just the filled buffer.
  stage.Process16(pipe, 0, b, area);
  for (int32_t r = -2; r < 6; ++r)
    for (int32_t c = -2; c < 6; ++c)
      ASSERT_EQ(*b.Unsigned(r, c), ((r & 1) << 1) | (c & 1)) << r << "," << c;
}

TEST(DoubleHeight, RowsStayBetweenTheTwoNearestSourceRows) {
  const dng_rect_int32 sBounds(0, 0, 12, 5);
  const dng_rect_int32 dBounds(0, 0, 24, 5);
  auto src = MakeImage(sBounds, 1, kPixelType_uint16);
  auto dst = MakeImage(dBounds, 1, kPixelType_uint16);
  Plain<uint16_t> fill(sBounds, 1, kPixelType_uint16);
  for (int32_t r = 0; r < 12; ++r)
    for (int32_t c = 0; c < 5; ++c)
      fill.at(r, c, 0) = (r / 3 + c) % 2 ? 65535 : 0;  // sharp edges
  src->StorePixels(fill.buffer);
  ThreadedHost host;
  MakeDoubleHeightImage(host, *src, *dst);
  Plain<uint16_t> out(dBounds, 1, kPixelType_uint16);
  dst->FetchPixels(out.buffer);
  // Rows outside the source repeat the nearest edge row, so the four-row filter has input at the
  // top and bottom.
  auto s = [&](int32_t r, int32_t c) {
    return int32_t(fill.at(std::clamp(r, 0, 11), c, 0));
  };
  for (int32_t i = 0; i < 24; ++i)
    for (int32_t c = 0; c < 5; ++c) {
      // Output row i lies between source rows k and k + 1, for example rows 4 and 5 between 2 and
      // 3. Even rows lean towards k and odd rows towards k + 1.
      const int32_t k = i >> 1;
      const int32_t lo = std::min(s(k, c), s(k + 1, c));
      const int32_t hi = std::max(s(k, c), s(k + 1, c));
      const int32_t v = out.at(i, c, 0);
      EXPECT_GE(v, lo);
      EXPECT_LE(v, hi);
      // The four weights add up to 16384, so a flat area keeps its value, and 8192 rounds before
      // the shift by 14. Odd rows use the same weights mirrored. For i = 4 in column 0 the source
      // rows 1 to 4 are 0, 0, 65535, 65535, which gives 3712 * 65535 / 16384, rounded to 14848.
      const int32_t raw =
          i % 2 == 0 ? (-1728 * s(k - 1, c) + 14400 * s(k, c) +
                        4288 * s(k + 1, c) - 576 * s(k + 2, c) + 8192) >>
                           14
                     : (-576 * s(k - 1, c) + 4288 * s(k, c) +
                        14400 * s(k + 1, c) - 1728 * s(k + 2, c) + 8192) >>
                           14;
      // The negative weights overshoot at sharp edges, and the clamp removes that. For i = 2 in
      // column 0 the rows are 0, 0, 0, 65535 and raw is -2304; both nearest rows are 0, so the
      // output must be 0.
      EXPECT_EQ(v, std::clamp(raw, lo, hi)) << i << "," << c;
    }
}

}  // namespace image_stages_test
