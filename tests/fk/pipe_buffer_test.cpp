// Pipe buffers: layout, sign flips, phase alignment, and the conversion
// kernels in both forms over every width and phase.
#include "fk/pipe/fk_pipe_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "pipe_test_support.h"

namespace pipe_buffer_test {

using fktest::ExactBlock;

const fk_kernel_suite& Portable() { return PortableKernelSuite(); }
const fk_kernel_suite& Vector() { return SSE2KernelSuite(); }

// The width is rounded up to a whole vector group and one more group is added as slack; 64 spare
// bytes cover the lead and any phase shift. For 16-bit samples 17 columns become 24 + 8, for
// floats 20 + 4, each times 10 rows and 3 planes.
TEST(PipeBuffer, SpaceNeededCoversLeadSlackAndPhaseShift) {
  EXPECT_EQ(fk_pipe_buffer_16::SpaceNeeded({1, 1}, 1), 96u);
  EXPECT_EQ(fk_pipe_buffer_32::SpaceNeeded({1, 1}, 1), 96u);
  EXPECT_EQ(fk_pipe_buffer_16::SpaceNeeded({10, 17}, 3),
            (24u + 8) * 30 * 2 + 64);
  EXPECT_EQ(fk_pipe_buffer_32::SpaceNeeded({10, 17}, 3),
            (20u + 4) * 30 * 4 + 64);
  // An empty or negative size needs only the spare bytes. With both sides negative, the product of
  // -3 and -5 must not count as 15 samples.
  EXPECT_EQ(fk_pipe_buffer_16::SpaceNeeded({0, 5}, 3), 64u);
  EXPECT_EQ(fk_pipe_buffer_32::SpaceNeeded({-3, -5}, 3), 64u);
}

TEST(PipeBuffer, BindsPlaneRowsAfterEachOther) {
  ExactBlock block(fk_pipe_buffer_16::SpaceNeeded({4, 10}, 3));
  fk_pipe_buffer_16 b;
  b.Initialize({100, 200, 104, 210}, 3, block, true);
  // Ten columns round up to 16 plus 8 of slack, which makes 24. A row of the image holds its three
  // plane rows one after another, so the row step is 3 * 24 = 72.
  EXPECT_EQ(b.PlaneStep(), 24);
  EXPECT_EQ(b.RowStep(), 72);
  EXPECT_TRUE(b.IsSigned());
  EXPECT_EQ(b.Buffer().fPixelType, 8u);
  // The first sample lies 32 bytes into the block, which leaves room in front of it.
  EXPECT_EQ(static_cast<uint8_t*>(b.Buffer().fData), block.Buffer_uint8() + 32);
  // One row down, one column across and plane 2 add 72 + 1 + 2 * 24 = 121 samples of two bytes
  // each.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(b.Signed(101, 201, 2)),
            block.Buffer_uint8() + 32 + 2 * (72 + 1 + 48));

  ExactBlock fblock(fk_pipe_buffer_32::SpaceNeeded({4, 10}, 3));
  fk_pipe_buffer_32 f;
  f.Initialize({100, 200, 104, 210}, 3, fblock);
  // Floats come four to a group: ten columns become 12 + 4 = 16.
  EXPECT_EQ(f.PlaneStep(), 16);
  EXPECT_EQ(f.Buffer().fPixelType, 11u);
}

TEST(PipeBuffer, ZeroWidthBindsTheSlackOnlyAndConvertsNothing) {
  // The two fill bytes differ, so a stray write shows up in whichever block it hits.
  ExactBlock a(fk_pipe_buffer_16::SpaceNeeded({3, 0}, 2), 0x11);
  ExactBlock c(fk_pipe_buffer_32::SpaceNeeded({3, 0}, 2), 0x22);
  fk_pipe_buffer_16 b16;
  fk_pipe_buffer_32 b32;
  b16.Initialize({5, 5, 8, 5}, 2, a, false);
  b32.Initialize({5, 5, 8, 5}, 2, c);
  // With no columns the plane step is the slack alone, one group of 8 shorts or 4 floats.
  EXPECT_EQ(b16.PlaneStep(), 8);
  EXPECT_EQ(b32.PlaneStep(), 4);
  ConvertBuffer(b16, b32, b16.Area(), 2);
  ConvertBuffer(b32, b16, b16.Area(), 2);
  // A flip normally reaches into a row's slack, but with zero width it must leave even that alone.
  b16.FlipSign();
  for (uint32_t i = 0; i < a.ByteCount(); ++i)
    ASSERT_EQ(a.Buffer_uint8()[i], 0x11);
  for (uint32_t i = 0; i < c.ByteCount(); ++i)
    ASSERT_EQ(c.Buffer_uint8()[i], 0x22);
}

TEST(PipeBuffer, RebindAndShiftKeepTheSamplesInPlace) {
  ExactBlock block(fk_pipe_buffer_16::SpaceNeeded({8, 8}, 2));
  fk_pipe_buffer_16 b;
  b.Initialize({0, 0, 8, 8}, 2, block, false);
  uint16_t* sample = b.Unsigned(3, 4, 1);
  // Rebind narrows the area and the plane count but keeps the steps and the coordinates, so (3, 4,
  // 1) still names the same address although the buffer now counts one plane.
  b.Rebind({2, 3, 6, 7}, 1);
  EXPECT_EQ(b.Area(), dng_rect_int32(2, 3, 6, 7));
  EXPECT_EQ(b.Planes(), 1u);
  EXPECT_EQ(b.Unsigned(3, 4, 1), sample);
  // ShiftArea renames coordinates without moving data: 10 rows down and 4 columns left turn (3, 4)
  // into (13, 0).
  b.ShiftArea({10, -4});
  EXPECT_EQ(b.Area(), dng_rect_int32(12, -1, 16, 3));
  EXPECT_EQ(b.Unsigned(13, 0, 1), sample);
}

TEST(PipeBuffer, AlignPhaseGivesBothBuffersOneAlignment) {
  ExactBlock sBlock(fk_pipe_buffer_16::SpaceNeeded({4, 40}, 1));
  ExactBlock dBlock(fk_pipe_buffer_16::SpaceNeeded({4, 40}, 1));
  // Eight left edges cover each two-byte phase a 16-bit sample can have within 16 bytes.
  for (int32_t left = 0; left < 8; ++left) {
    fk_pipe_buffer_16 s, d;
    s.Initialize({0, 0, 4, 40}, 1, sBlock, false);
    d.Initialize({1, left, 3, left + 20}, 1, dBlock, false);
    // Moves d's data pointer, not s's, so that the same image column has the same offset from a
    // 16-byte boundary in both. Kernels can then use one alignment for source and destination.
    d.AlignPhaseTo(s);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d.Unsigned(1, left)) % 16,
              reinterpret_cast<uintptr_t>(s.Unsigned(1, left)) % 16);
    // The data starts 32 bytes in and a phase shift is under 16, so the offset stays below 48 and
    // within the spare bytes of SpaceNeeded.
    EXPECT_LT(static_cast<uint8_t*>(d.Buffer().fData) - dBlock.Buffer_uint8(),
              48);
  }
}

TEST(PipeBuffer, FlippingTwiceRestoresEveryByteSlackIncluded) {
  for (bool vector : {false, true}) {
    fk_kernel_suite saved = gFkKernels;
    // FlipSign goes through the global table, so this selects the form under test; the saved table
    // returns at the end of each pass.
    gFkKernels = vector ? Vector() : Portable();
    ExactBlock block(fk_pipe_buffer_16::SpaceNeeded({5, 13}, 3));
    std::mt19937 rng(3);
    for (uint32_t i = 0; i < block.ByteCount(); ++i)
      block.Buffer_uint8()[i] = uint8_t(rng());
    // Snapshots the whole block, lead and slack too, so that the final comparison also catches a
    // write outside the rows.
    const std::vector<uint8_t> before(block.Buffer_uint8(),
                                      block.Buffer_uint8() + block.ByteCount());
    fk_pipe_buffer_16 b;
    b.Initialize({0, 0, 5, 13}, 3, block, false);
    const uint16_t first = *b.Unsigned(0, 0);
    // Column 12 is the last of 13, and three further on is column 15, the last of the second group
    // of eight. Code that keeps data in the slack must expect a flip to change it.
    const uint16_t slack = *(b.Unsigned(0, 12) + 3);
    b.FlipSign();
    EXPECT_TRUE(b.IsSigned());
    EXPECT_EQ(*b.Unsigned(0, 0), first ^ 0x8000);
    EXPECT_EQ(*(b.Unsigned(0, 12) + 3), slack ^ 0x8000) << "slack flipped";
    // Flipping the top bit twice gives back the same bits, so the second call must cover exactly
    // the samples that the first one did.
    b.FlipSign();
    EXPECT_FALSE(b.IsSigned());
    EXPECT_EQ(std::vector<uint8_t>(block.Buffer_uint8(),
                                   block.Buffer_uint8() + block.ByteCount()),
              before);
    gFkKernels = saved;
  }
}

// Single samples through both forms of every kernel that touches them.
struct Scalar {
  float f;
  uint16_t u;
  int16_t s;
  uint8_t b;
};

// Converts v through the three narrowing kernels of one suite and keeps the first sample of each.
// One column is converted, but the arrays are aligned and hold a whole vector group, so a kernel
// has room to work in full groups.
void FloatToInts(const fk_kernel_suite& k, float v, Scalar& out) {
  alignas(16) float src[8] = {v, v, v, v, v, v, v, v};
  alignas(16) uint16_t u[8];
  alignas(16) int16_t s[8];
  alignas(16) uint8_t b[16];
  k.ConvertFloatTo16Unsigned(src, u, 1, 1, 1, 0, 0, 0, 0, 65535);
  k.ConvertFloatTo16Signed(src, s, 1, 1, 1, 0, 0, 0, 0, 65535);
  k.ConvertFloatTo8(src, b, 1, 1, 1, 0, 0, 0, 0, 255);
  out = {v, u[0], s[0], b[0]};
}

TEST(PipeConversions, FloatEndsSaturateAndNaNTakesTheLowestCode) {
  // Values past either end take the end code, infinity included, and NaN of either sign goes to
  // the bottom. The signed column is the unsigned one less 32768, so 0 becomes -32768 and 65535
  // becomes 32767.
  struct Case {
    float v;
    uint16_t u;
    int16_t s;
    uint8_t b;
  } cases[] = {
      {1.0f, 65535, 32767, 255},
      {0.0f, 0, -32768, 0},
      {1.5f, 65535, 32767, 255},
      {-0.25f, 0, -32768, 0},
      {1e30f, 65535, 32767, 255},
      {-1e30f, 0, -32768, 0},
      {std::numeric_limits<float>::infinity(), 65535, 32767, 255},
      {std::numeric_limits<float>::quiet_NaN(), 0, -32768, 0},
      {-std::numeric_limits<float>::quiet_NaN(), 0, -32768, 0},
  };
  for (const fk_kernel_suite* k : {&Portable(), &Vector()}) {
    for (const Case& c : cases) {
      Scalar out;
      FloatToInts(*k, c.v, out);
      EXPECT_EQ(out.u, c.u) << c.v;
      EXPECT_EQ(out.s, c.s) << c.v;
      EXPECT_EQ(out.b, c.b) << c.v;
    }
  }
}

TEST(PipeConversions, IntegerEndsBecomeTheFloatEnds) {
  for (const fk_kernel_suite* k : {&Portable(), &Vector()}) {
    // The two arrays hold the same three levels in their own encodings: full, zero and the middle
    // code, where unsigned 32768 is signed 0.
    alignas(16) uint16_t u[8] = {65535, 0, 32768};
    alignas(16) int16_t s[8] = {32767, -32768, 0};
    alignas(16) uint8_t b[16] = {255, 0};
    alignas(16) float f[8];
    k->Convert16UnsignedToFloat(u, f, 1, 3, 1, 0, 0, 0, 0, 65535);
    // Compared exactly: the full code must give 1.0 itself, not a float just beside it.
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 0.0f);
    k->Convert16SignedToFloat(s, f, 1, 3, 1, 0, 0, 0, 0, 65535);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 0.0f);
    // The signed 0 stands for unsigned 32768, so it lands just above one half.
    EXPECT_FLOAT_EQ(f[2], 32768.0f / 65535.0f);
    k->Convert8ToFloat(b, f, 1, 2, 1, 0, 0, 0, 0, 255);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 0.0f);
    alignas(16) uint16_t u8[8];
    alignas(16) int16_t s8[8];
    // Widening must stretch the range, so that 255 becomes 65535 and not 255 * 256 = 65280.
    k->Convert8To16Unsigned(b, u8, 1, 2, 1, 0, 0, 0, 0);
    k->Convert8To16Signed(b, s8, 1, 2, 1, 0, 0, 0, 0);
    EXPECT_EQ(u8[0], 65535);
    EXPECT_EQ(s8[0], 32767);
    EXPECT_EQ(u8[1], 0);
    EXPECT_EQ(s8[1], -32768);
    alignas(16) uint8_t back[16];
    k->Convert16UnsignedTo8(u, back, 1, 3, 1, 0, 0, 0, 0);
    EXPECT_EQ(back[0], 255);
    // 32768 * 255 / 65535 is about 127.502, which goes to 128.
    EXPECT_EQ(back[2], 128);
    k->Convert16SignedTo8(s, back, 1, 3, 1, 0, 0, 0, 0);
    EXPECT_EQ(back[0], 255);
    EXPECT_EQ(back[1], 0);
  }
}

// Random samples with ties, out-of-range values and NaN for the float side.
float RandomFloat(std::mt19937& rng) {
  // Half of the draws take the default, a value spread over 0 to 1. The others are exact codes,
  // points half way between two codes, values from -1.0 to 1.999, and NaN.
  switch (rng() % 8) {
    case 0:
      return float(rng() % 65536) / 65535.0f;
    case 1:
      return (float(rng() % 65535) + 0.5f) / 65535.0f;  // near ties
    case 2:
      return float(int(rng() % 3000) - 1000) / 1000.0f;
    case 3:
      return std::numeric_limits<float>::quiet_NaN();
    default:
      return float(rng()) / 4294967296.0f;
  }
}

// Fills the block from its first byte to its last whole T, not just the bound area, so kernels
// that load full groups find varied data in lead and slack too.
template <class T>
void FillRandom(dng_memory_block& block, std::mt19937& rng) {
  T* p = static_cast<T*>(block.Data());
  for (uint32_t i = 0; i < block.ByteCount() / sizeof(T); ++i) {
    if constexpr (std::is_same_v<T, float>)
      p[i] = RandomFloat(rng);
    else
      p[i] = T(rng());
  }
}

// Runs one conversion in both forms between freshly bound buffers whose
// data pointers are moved by the given phases (as AlignPhaseTo may do),
// and compares the area's samples.
template <class SrcBuf, class DstBuf, class Run, class Compare>
void BothForms(uint32_t width, uint32_t srcShift, uint32_t dstShift, Run run,
               Compare compare) {
  const uint32_t rows = 2, planes = 3;
  // The area starts away from (0, 0), so a kernel call or accessor that ignored the origin would
  // read the wrong place.
  const dng_rect_int32 area(7, 3, 7 + int32_t(rows), 3 + int32_t(width));
  // The seed comes from the width and both shifts, so a failing combination gets the same samples
  // on every run, whichever combinations ran before it.
  std::mt19937 rng(width * 131 + srcShift * 7 + dstShift);
  ExactBlock sBlock(SrcBuf::SpaceNeeded(area.Size(), planes));
  ExactBlock d1(DstBuf::SpaceNeeded(area.Size(), planes));
  ExactBlock d2(DstBuf::SpaceNeeded(area.Size(), planes));
  // Float sources need values chosen for their edge cases; for 16-bit sources every bit pattern is
  // a valid sample.
  if constexpr (std::is_same_v<SrcBuf, fk_pipe_buffer_32>)
    FillRandom<float>(sBlock, rng);
  else
    FillRandom<uint16_t>(sBlock, rng);
  SrcBuf s;
  DstBuf a, b;
  auto bind = [&](auto& buf, dng_memory_block& block, uint32_t shift) {
    if constexpr (std::is_same_v<std::decay_t<decltype(buf)>,
                                 fk_pipe_buffer_32>)
      buf.Initialize(area, planes, block);
    else
      buf.Initialize(area, planes, block, false);
    // Moves the data pointer by hand after binding. The shift stays below 16 bytes, which the
    // spare bytes of SpaceNeeded absorb, and must be a multiple of the sample size to keep each
    // sample aligned to its own type.
    buf.Buffer().fData = static_cast<uint8_t*>(buf.Buffer().fData) + shift;
  };
  bind(s, sBlock, srcShift);
  bind(a, d1, dstShift);
  bind(b, d2, dstShift);
  // Both forms read the same source and write separate buffers bound with the same phase. Only
  // samples inside the area are compared, so the forms may treat the slack differently.
  run(Portable(), s, a, area, planes);
  run(Vector(), s, b, area, planes);
  for (int32_t r = area.t; r < area.b; ++r)
    for (uint32_t p = 0; p < planes; ++p)
      for (int32_t c = area.l; c < area.r; ++c)
        compare(a.Buffer(), b.Buffer(), r, c, p);
}

TEST(PipeConversions, VectorFormsMatchPortableAtEveryWidthAndPhase) {
  // Each of these adapters turns a pair of bound buffers into a raw kernel call: first sample,
  // size, then the steps in samples, with 65535 as the full code.
  auto u16ToF = [](const fk_kernel_suite& k, fk_pipe_buffer_16& s,
                   fk_pipe_buffer_32& d, const dng_rect_int32& a, uint32_t p) {
    k.Convert16UnsignedToFloat(s.Unsigned(a.t, a.l), d.Pixel(a.t, a.l), a.H(),
                               a.W(), p, s.RowStep(), d.RowStep(),
                               s.PlaneStep(), d.PlaneStep(), 65535);
  };
  auto s16ToF = [](const fk_kernel_suite& k, fk_pipe_buffer_16& s,
                   fk_pipe_buffer_32& d, const dng_rect_int32& a, uint32_t p) {
    k.Convert16SignedToFloat(s.Signed(a.t, a.l), d.Pixel(a.t, a.l), a.H(),
                             a.W(), p, s.RowStep(), d.RowStep(), s.PlaneStep(),
                             d.PlaneStep(), 65535);
  };
  auto fToU16 = [](const fk_kernel_suite& k, fk_pipe_buffer_32& s,
                   fk_pipe_buffer_16& d, const dng_rect_int32& a, uint32_t p) {
    k.ConvertFloatTo16Unsigned(s.Pixel(a.t, a.l), d.Unsigned(a.t, a.l), a.H(),
                               a.W(), p, s.RowStep(), d.RowStep(),
                               s.PlaneStep(), d.PlaneStep(), 65535);
  };
  auto fToS16 = [](const fk_kernel_suite& k, fk_pipe_buffer_32& s,
                   fk_pipe_buffer_16& d, const dng_rect_int32& a, uint32_t p) {
    k.ConvertFloatTo16Signed(s.Pixel(a.t, a.l), d.Signed(a.t, a.l), a.H(),
                             a.W(), p, s.RowStep(), d.RowStep(), s.PlaneStep(),
                             d.PlaneStep(), 65535);
  };
  auto withinUlp = [](const dng_pixel_buffer& a, const dng_pixel_buffer& b,
                      int32_t r, int32_t c, uint32_t p) {
    const float x = *a.ConstPixel_real32(r, c, p);
    const float y = *b.ConstPixel_real32(r, c, p);
    // nextafter towards 2 steps to the next larger float, since the values are at most 1. The
    // allowed gap is therefore one unit in the last place of x, and next to nothing where x is 0.
    ASSERT_LE(std::fabs(x - y),
              std::nextafter(std::fabs(x), 2.0f) - std::fabs(x))
        << r << "," << c << "," << p;
  };
  auto withinCode = [](const dng_pixel_buffer& a, const dng_pixel_buffer& b,
                       int32_t r, int32_t c, uint32_t p) {
    const int x = *a.ConstPixel_uint16(r, c, p);
    const int y = *b.ConstPixel_uint16(r, c, p);
    ASSERT_LE(std::abs(x - y), 1) << r << "," << c << "," << p;
  };
  // Widths up to 40 give every remainder of a group of four or eight, with and without whole
  // groups before it.
  for (uint32_t width = 1; width <= 40; ++width) {
    // Phases advance by the sample size: 2 bytes for the 16-bit source and 4 for the float
    // destination. The loops below swap the two.
    for (uint32_t sp = 0; sp < 16; sp += 2)
      for (uint32_t dp = 0; dp < 16; dp += 4) {
        BothForms<fk_pipe_buffer_16, fk_pipe_buffer_32>(width, sp, dp, u16ToF,
                                                        withinUlp);
        BothForms<fk_pipe_buffer_16, fk_pipe_buffer_32>(width, sp, dp, s16ToF,
                                                        withinUlp);
      }
    for (uint32_t sp = 0; sp < 16; sp += 4)
      for (uint32_t dp = 0; dp < 16; dp += 2) {
        BothForms<fk_pipe_buffer_32, fk_pipe_buffer_16>(width, sp, dp, fToU16,
                                                        withinCode);
        BothForms<fk_pipe_buffer_32, fk_pipe_buffer_16>(width, sp, dp, fToS16,
                                                        withinCode);
      }
  }
}

TEST(PipeConversions, IntegerVectorFormsEqualPortableAtEveryWidthAndPhase) {
  auto flip = [](const fk_kernel_suite& k, fk_pipe_buffer_16& s,
                 fk_pipe_buffer_16& d, const dng_rect_int32& a, uint32_t p) {
    // Copy, then flip in place.
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t q = 0; q < p; ++q)
        for (int32_t c = a.l; c < a.r; ++c)
          *d.Unsigned(r, c, q) = *s.Unsigned(r, c, q);
    // The kernel has no separate source, which is why the samples are copied to the destination
    // first. Only its phase matters to the form under test, so the loops below keep the source
    // shift at 0.
    k.FlipSign16(d.Unsigned(a.t, a.l), a.H(), a.W(), p, d.RowStep(),
                 d.PlaneStep());
  };
  auto equal = [](const dng_pixel_buffer& a, const dng_pixel_buffer& b,
                  int32_t r, int32_t c, uint32_t p) {
    // Flipping a bit involves no rounding, so the forms must agree exactly.
    ASSERT_EQ(*a.ConstPixel_uint16(r, c, p), *b.ConstPixel_uint16(r, c, p));
  };
  for (uint32_t width = 1; width <= 40; ++width)
    for (uint32_t sp = 0; sp < 16; sp += 2)
      BothForms<fk_pipe_buffer_16, fk_pipe_buffer_16>(width, 0, sp, flip,
                                                      equal);
}

// Dither is fixed to image coordinates: two tiles that meet give what one
// tile over both gives.
TEST(PipeConversions, DitheredTilesJoinWithoutSeams) {
  const uint32_t rows = 5, cols = 37;
  std::mt19937 rng(9);
  std::vector<uint16_t> u(rows * cols);
  std::vector<float> f(rows * cols);
  for (uint16_t& v : u) v = uint16_t(rng());
  // Spreads over 0 to 1 with both ends included.
  for (float& v : f) v = float(rng() % 100000) / 99999.0f;
  const uint16_t* table = DitherTable128();
  for (const fk_kernel_suite* k : {&Portable(), &Vector()}) {
    std::vector<uint8_t> whole(rows * cols), parts(rows * cols);
    std::vector<uint8_t> wholeF(rows * cols), partsF(rows * cols);
    // Both origins lie past the table's 128 entries. With the mask of 127, column 250 starts at
    // entry 122 and wraps to 0 six columns later, inside the first part.
    const int32_t top = 130, left = 250;
    k->Convert16UnsignedTo8Dither(u.data(), table, whole.data(), rows, cols, 1,
                                  cols, cols, 0, 0, 128, top, left, 127);
    k->ConvertFloatTo8Dither(f.data(), table, wholeF.data(), rows, cols, 1,
                             cols, cols, 0, 0, 255, 128, top, left, 127);
    // 11 is no multiple of 4 or 8, so the second part starts in the middle of what is one vector
    // group in the whole run.
    const uint32_t split = 11;
    for (uint32_t part = 0; part < 2; ++part) {
      const uint32_t c0 = part ? split : 0, n = part ? cols - split : split;
      // The part's own first column goes in as left + c0, 261 for the second part. Passing plain
      // left would restart the pattern at the split and make a seam.
      k->Convert16UnsignedTo8Dither(u.data() + c0, table, parts.data() + c0,
                                    rows, n, 1, cols, cols, 0, 0, 128, top,
                                    left + int32_t(c0), 127);
      k->ConvertFloatTo8Dither(f.data() + c0, table, partsF.data() + c0, rows,
                               n, 1, cols, cols, 0, 0, 255, 128, top,
                               left + int32_t(c0), 127);
    }
    EXPECT_EQ(parts, whole);
    EXPECT_EQ(partsF, wholeF);
  }
}

// The signed dithered narrowing: the vector form's bytes are the portable
// ones at every width and phase, where a row's dither wraps, with the
// range ends, into another buffer and in place (as images are written).
TEST(PipeConversions, SignedDitherVectorFormEqualsPortable) {
  std::mt19937 rng(17);
  const uint16_t* table = DitherTable128();
  for (uint32_t width = 1; width <= 40; ++width)
    for (uint32_t phase = 0; phase < 8; ++phase)
      for (int32_t left : {0, 5, 121, 127, -3}) {
        const uint32_t rows = 2;
        const int32_t step = 64;
        alignas(16) int16_t src[rows * step + 16];
        // About one sample in five is a range end; the others are random.
        for (int16_t& v : src)
          v = rng() % 5 ? int16_t(rng()) : int16_t(rng() % 2 ? 32767 : -32768);
        std::vector<uint8_t> want(rows * step), got(rows * step);
        alignas(16) uint8_t out[rows * step * 2 + 32];
        const auto* vector = &Vector();
        for (bool inPlace : {false, true})
          for (const fk_kernel_suite* k : {&Portable(), vector}) {
            alignas(16) int16_t copy[rows * step + 16];
            // A fresh copy for each run, because the in-place form overwrites its own source.
            std::copy(std::begin(src), std::end(src), std::begin(copy));
            // copy + 8 lies on a 16-byte boundary, so phase is the sample's index within its
            // aligned group.
            int16_t* from = copy + 8 + phase;
            // In place the bytes start where the samples' aligned group does,
            // at the sample's index within it.
            uint8_t* to = inPlace ? reinterpret_cast<uint8_t*>(copy + 8) + phase
                                  : out + 16 + phase;
            // Steps count elements of the type they belong to. In place, 2 * step bytes equal the
            // source's step of 64 samples, so each row's bytes stay within that row's own samples,
            // and a byte never lies beyond the sample it comes from.
            const int32_t dStep = inPlace ? 2 * step : step;
            k->Convert16SignedTo8Dither(from, table, to, rows, width, 1, step,
                                        dStep, 0, 0, 128, 3, left, 127);
            // The portable form runs first and fills want, so it is complete when the vector form
            // has filled got. Both gather their bytes at one common step, whatever step the
            // destination used.
            std::vector<uint8_t>& into = k == vector ? got : want;
            for (uint32_t r = 0; r < rows; ++r)
              for (uint32_t c = 0; c < width; ++c)
                into[r * step + c] = to[r * dStep + c];
            if (k == vector) {
              // The vectors start at zero and only the first width bytes of a row are copied in,
              // so comparing them whole compares just the converted bytes.
              ASSERT_EQ(got, want)
                  << width << " " << phase << " " << left << " " << inPlace;
            }
          }
      }
}

TEST(PipeConversions, DitherTableIsTheMinimalStandardSequence) {
  const uint16_t* t = DitherTable128();
  // The sequence starts from 1 and multiplies by 16807 modulo 2^31 - 1. The table keeps the low 16
  // bits of each term: 282475249 becomes 15089 and 1622650073 becomes 44249. A different table
  // would change every dithered image.
  EXPECT_EQ(t[0], 16807);
  EXPECT_EQ(t[1], uint16_t(282475249u & 0xFFFF));
  EXPECT_EQ(t[2], uint16_t(1622650073u & 0xFFFF));
}

TEST(PipeConversions, BufferConversionsRoundTripBothEncodings) {
  const dng_rect_int32 area(0, 0, 3, 9);
  for (bool isSigned : {false, true}) {
    ExactBlock a(fk_pipe_buffer_16::SpaceNeeded(area.Size(), 2));
    ExactBlock f(fk_pipe_buffer_32::SpaceNeeded(area.Size(), 2));
    ExactBlock c(fk_pipe_buffer_16::SpaceNeeded(area.Size(), 2));
    fk_pipe_buffer_16 s, back;
    fk_pipe_buffer_32 mid;
    s.Initialize(area, 2, a, isSigned);
    mid.Initialize(area, 2, f);
    back.Initialize(area, 2, c, isSigned);
    // 54 samples are written, the last being 53 * 997 = 52841, so the codes are all different and
    // none wraps.
    int n = 0;
    for (int32_t r = 0; r < 3; ++r)
      for (uint32_t p = 0; p < 2; ++p)
        for (int32_t col = 0; col < 9; ++col)
          *s.Unsigned(r, col, p) = uint16_t(n++ * 997);
    ConvertBuffer(s, mid, area, 2);
    ConvertBuffer(mid, back, area, 2);
    // Unsigned() stores raw bits whatever the encoding. In a signed buffer the bits of 997
    // therefore mean 997 ^ 0x8000 = 33765, and that is the level the float must show.
    const uint16_t bias = isSigned ? 0x8000 : 0;
    EXPECT_FLOAT_EQ(*mid.Pixel(0, 1, 0),
                    float(uint16_t(997 ^ bias)) / 65535.0f);
    // The round trip is exact because a float's 24-bit significand tells all 65536 codes apart, so
    // narrowing finds the same code again.
    for (int32_t r = 0; r < 3; ++r)
      for (uint32_t p = 0; p < 2; ++p)
        for (int32_t col = 0; col < 9; ++col)
          ASSERT_EQ(*back.Unsigned(r, col, p), *s.Unsigned(r, col, p));
  }
}

}  // namespace pipe_buffer_test
