/*
 * Checks the matrix kernels for XYZ to RGB, RGB to XYZ and RGB to RGB on records built here. The
 * tests with hand-worked results fill a record with simple curves, matrices and tables, then run
 * it through the forms AllForms returns, so that portable and SSE2 kernels face the same pixels.
 * Another test feeds random data to both forms and lets them differ by one step. The last one sets
 * up the shared kernel suite without SSE2 and has to set it up again for whatever runs next.
 */
#include "chrel/kernels/optimized_matrix_kernels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/cpu.h"

namespace chrel {
namespace optimized_matrix_kernels_test {

// The pad is the lowest byte and blue the highest: Prgb(254, 1, 254) is 0xFE01FE00.
uint32_t Prgb(uint8_t r, uint8_t g, uint8_t b, uint8_t pad = 0) {
  return uint32_t(pad) | (uint32_t(r) << 8) | (uint32_t(g) << 16) |
         (uint32_t(b) << 24);
}

struct Pxyz {
  uint16_t s[4];
};

// Output tables whose entry is its index scaled to a byte, so that an index
// can be read back from the result.
template <class Record>
void IdentityOutputs(Record* r) {
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 4097; ++i) r->output8[k][i] = uint8_t(i * 255 / 4096);
}

template <class Record>
void LinearCurves(Record* r) {
  // Rounds to the nearest step on a scale where 16384 is 1.0: byte 255 gives exactly 16384 and
  // byte 1 gives 64.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i)
      r->input[k][i] = uint16_t((i * 16384 + 127) / 255);
}

// Output tables 0..4096 that mark the ends.
template <class Record>
void EndMarkedOutputs(Record* r) {
  // The fill comes first because it covers the end entries too. Afterwards 1 means index 0, 254
  // means index 4096, and 100 means the kernel landed somewhere between.
  for (int k = 0; k < 3; ++k) {
    std::memset(r->output[k], 100, 4097);
    r->output[k][0] = 1;
    r->output[k][4096] = 254;
  }
}

using XYZtoRGB = void (*)(const void*, void*, uint32_t,
                          const ChrelXYZToRGBForm*);
using RGBtoXYZ = void (*)(const void*, void*, uint32_t,
                          const ChrelRGBToXYZForm*);
using RGBtoRGB = void (*)(const void*, void*, uint32_t,
                          const ChrelRGBToRGBForm*);

struct Forms {
  const char* name;
  XYZtoRGB xyzToRGB;
  RGBtoXYZ rgbToXYZ;
  RGBtoRGB rgbToRGB;
};

// The SSE2 entry is added only when it is compiled in and the processor has it; elsewhere the same
// tests still run, over the portable kernels alone.
std::vector<Forms> AllForms() {
  std::vector<Forms> forms = {{"portable", &ChrelKernelXYZtoMatrixRGB,
                               &ChrelKernelMatrixRGBtoXYZ,
                               &ChrelKernelMatrixRGBtoRGB}};
#ifndef TW_CHREL_NO_SSE2
  if (platform::ProcessorHasSSE2())
    forms.push_back({"sse2", &ChrelKernelXYZtoMatrixRGBSSE2,
                     &ChrelKernelMatrixRGBtoXYZSSE2,
                     &ChrelKernelMatrixRGBtoRGBSSE2});
#endif
  return forms;
}

TEST(OptimizedMatrixKernels, ExactOneSelectsTheLastEntryAndNegativeTheFirst) {
  // Coefficient 16384 on X: X = 16384 * 16384 = 4096 * 65536; the bias
  // 32768 makes it exactly entry 4096 after the shift.
  auto rec = std::make_unique<ChrelXYZToRGBForm>();
  std::memset(rec->matrix, 0, sizeof rec->matrix);
  rec->matrix[0] = 16384;   // R from X
  // This sum is negative and has to be held at entry 0. The one for B is 32767 * 16384, which
  // after bias and shift is 8192 and has to be held at 4096, or the lookup would leave the table.
  rec->matrix[3] = -16384;  // G from -X
  rec->matrix[6] = 32767;   // B from X, far above 1
  EndMarkedOutputs(rec.get());
  for (const Forms& f : AllForms()) {
    std::vector<Pxyz> src(5, Pxyz{{0, 16384, 0, 0}});
    std::vector<uint32_t> dst(5, 0xDEADBEEF);
    f.xyzToRGB(src.data(), dst.data(), 5, rec.get());
    for (uint32_t d : dst) EXPECT_EQ(d, Prgb(254, 1, 254)) << f.name;
  }
}

TEST(OptimizedMatrixKernels, XYZSumsDoNotOverflowAtFullScale) {
  // X = Y = Z = 65535 with coefficients +-32767 passes 2^31 in 32 bits.
  auto rec = std::make_unique<ChrelXYZToRGBForm>();
  // One product, 65535 * 32767 = 2147385345, just fits in 32 signed bits, and a second of the same
  // sign does not. The products for B cancel down to one, but adding X and Z first would already
  // have passed the limit.
  const int16_t m[9] = {32767,  32767, 32767,  -32767, -32767,
                        -32767, 32767, -32767, 32767};
  std::memcpy(rec->matrix, m, sizeof m);
  EndMarkedOutputs(rec.get());
  for (const Forms& f : AllForms()) {
    for (uint32_t count : {1u, 4u, 7u}) {
      std::vector<Pxyz> src(count, Pxyz{{0, 65535, 65535, 65535}});
      std::vector<uint32_t> dst(count, 0);
      f.xyzToRGB(src.data(), dst.data(), count, rec.get());
      for (uint32_t d : dst)
        EXPECT_EQ(d, Prgb(254, 1, 254)) << f.name << " " << count;
    }
  }
}

TEST(OptimizedMatrixKernels, RowOfHalfCurvesGives65534) {
  auto rec = std::make_unique<ChrelRGBToXYZForm>();
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i) rec->input[k][i] = 16384;
  // Each of the first two rows adds up to 32767, so with all curves at 16384 the sum is 32767 *
  // 16384, and divided by 8192 it is 65534. The third row gives -5 * 16384, below zero.
  const int16_t m[9] = {32767, 0, 0, 10000, 10000, 12767, -5, 0, 0};
  std::memcpy(rec->matrix, m, sizeof m);
  for (const Forms& f : AllForms()) {
    for (uint32_t count : {1u, 5u, 9u}) {
      std::vector<uint32_t> src(count);
      for (uint32_t i = 0; i < count; ++i)
        src[i] = Prgb(uint8_t(i), uint8_t(3 * i), 7);
      std::vector<Pxyz> dst(count, Pxyz{{0x1234, 1, 1, 1}});
      f.rgbToXYZ(src.data(), dst.data(), count, rec.get());
      for (const Pxyz& d : dst) {
        EXPECT_EQ(d.s[0], 0x1234) << f.name;  // first sample untouched
        EXPECT_EQ(d.s[1], 65534) << f.name;
        EXPECT_EQ(d.s[2], 65534) << f.name;
        EXPECT_EQ(d.s[3], 0) << f.name;  // negative sum saturates to 0
      }
    }
  }
}

TEST(OptimizedMatrixKernels, XYZAboveTwoSaturates) {
  auto rec = std::make_unique<ChrelRGBToXYZForm>();
  LinearCurves(rec.get());
  // For white pixels X comes to 3 * 32767 * 16384 / 8192 = 196602. Cut to 16 bits that would read
  // 65530, which looks like a plausible bright value, so the check asks for exactly 65535.
  const int16_t m[9] = {32767, 32767, 32767, 0, 0, 0, 0, 0, 0};
  std::memcpy(rec->matrix, m, sizeof m);
  for (const Forms& f : AllForms()) {
    uint32_t src[4] = {Prgb(255, 255, 255), Prgb(255, 255, 255),
                       Prgb(255, 255, 255), Prgb(255, 255, 255)};
    Pxyz dst[4] = {};
    f.rgbToXYZ(src, dst, 4, rec.get());
    for (const Pxyz& d : dst) EXPECT_EQ(d.s[1], 65535) << f.name;
  }
}

// Pixels differing only in their first byte share one result; nothing is
// written past the count.
TEST(OptimizedMatrixKernels, FirstByteCarriesNoColour) {
  auto rec = std::make_unique<ChrelRGBToRGBForm>();
  LinearCurves(rec.get());
  IdentityOutputs(rec.get());
  // 16384 is 1.0 from input curves (1.0 = 16384) to indices (1.0 = 4096).
  const int16_t m[9] = {0, 0, 16384, 0, 16384, 0, 16384, 0, 0};  // swap R and B
  std::memcpy(rec->matrix, m, sizeof m);
  for (const Forms& f : AllForms()) {
    for (uint32_t count : {0u, 1u, 2u, 3u, 4u, 8u, 11u}) {
      // The element beyond the count keeps its filler as a guard; with a count of 0 it is the
      // whole destination and must stay as it is.
      std::vector<uint32_t> src(count), dst(count + 1, 0xAAAAAAAA);
      for (uint32_t i = 0; i < count; ++i)
        src[i] = Prgb(200, 100, 10, uint8_t(i * 37));
      f.rgbToRGB(src.data(), dst.data(), count, rec.get());
      for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(dst[i], dst[0]) << f.name << " " << i;
      EXPECT_EQ(dst[count], 0xAAAAAAAAu) << f.name << ": wrote past the count";
      if (count > 0) {
        EXPECT_EQ(dst[0] & 0xFF, 0u);
        // Red and blue have changed places. Source red 200 has the curve value 12850, which makes
        // index 3212.5; entries 3212 and 3213 hold 199 and 200, so rounding alone can move the
        // result by one.
        EXPECT_NEAR(int((dst[0] >> 8) & 0xFF), 10, 1) << f.name;
        EXPECT_NEAR(int((dst[0] >> 16) & 0xFF), 100, 1) << f.name;
        EXPECT_NEAR(int(dst[0] >> 24), 200, 1) << f.name;
      }
    }
  }
}

TEST(OptimizedMatrixKernels, SSE2FormsMatchThePortableOnesWithinOne) {
#ifdef TW_CHREL_NO_SSE2
  GTEST_SKIP() << "no SSE2 forms in this build";
#else
  if (!platform::ProcessorHasSSE2()) GTEST_SKIP() << "no SSE2";
  std::mt19937 rng(7);
  auto rgb = std::make_unique<ChrelRGBToRGBForm>();
  auto toXYZ = std::make_unique<ChrelRGBToXYZForm>();
  auto fromXYZ = std::make_unique<ChrelXYZToRGBForm>();
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 256; ++i)
      rgb->input[k][i] = toXYZ->input[k][i] = uint16_t(rng() % 16385);
    // Index-valued outputs, so a difference of one index shows as one.
    for (int i = 0; i < 4097; ++i)
      rgb->output8[k][i] = fromXYZ->output[k][i] = uint8_t(i & 0xFF);
  }
  for (int i = 0; i < 9; ++i)
    rgb->matrix[i] = toXYZ->matrix[i] = fromXYZ->matrix[i] =
        int16_t(int(rng() % 65535) - 32767);
  const uint32_t n = 1003;
  std::vector<uint32_t> src(n);
  std::vector<Pxyz> xyz(n);
  for (uint32_t i = 0; i < n; ++i) {
    // Some pixels repeat the one before them, so runs of equal pixels are compared as well as
    // changes. The first repeat is at i = 3, so i - 1 exists.
    src[i] = (i % 5 == 3) ? src[i - 1] : uint32_t(rng());
    xyz[i] = (i % 7 == 3)
                 ? xyz[i - 1]
                 : Pxyz{{0, uint16_t(rng()), uint16_t(rng()), uint16_t(rng())}};
  }
  auto indexNear = [](uint32_t a, uint32_t b) {
    for (int k = 1; k < 4; ++k) {
      int d = std::abs(int((a >> (8 * k)) & 0xFF) - int((b >> (8 * k)) & 0xFF));
      if (d != 0 && d != 1 && d != 255) return false;  // 255: wrap of i & 0xFF
    }
    return true;
  };
  std::vector<uint32_t> a(n), b(n);
  ChrelKernelMatrixRGBtoRGB(src.data(), a.data(), n, rgb.get());
  ChrelKernelMatrixRGBtoRGBSSE2(src.data(), b.data(), n, rgb.get());
  for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(indexNear(a[i], b[i])) << i;
  ChrelKernelXYZtoMatrixRGB(xyz.data(), a.data(), n, fromXYZ.get());
  ChrelKernelXYZtoMatrixRGBSSE2(xyz.data(), b.data(), n, fromXYZ.get());
  for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(indexNear(a[i], b[i])) << i;
  // Both offsets of the destination, to take the alignment step and not.
  std::vector<Pxyz> xa(n + 1), xb(n + 1);
  // The vectors have one element to spare, so a start of 1 still leaves room for n results. Moving
  // by one eight-byte pixel changes whether the address is a multiple of 16.
  for (int offset : {0, 1}) {
    ChrelKernelMatrixRGBtoXYZ(src.data(), xa.data() + offset, n, toXYZ.get());
    ChrelKernelMatrixRGBtoXYZSSE2(src.data(), xb.data() + offset, n,
                                  toXYZ.get());
    for (uint32_t i = 0; i < n; ++i)
      for (int k = 1; k < 4; ++k)
        ASSERT_LE(std::abs(int(xa[i + offset].s[k]) - int(xb[i + offset].s[k])),
                  1)
            << i;
  }
#endif
}

TEST(OptimizedMatrixKernels, SlotsHoldTheKernels) {
  ChrelInitKernelSuite(false);
  EXPECT_EQ(ChrelKernelAt(kSlotXYZtoMatrixRGB),
            ChrelEntry(&ChrelKernelXYZtoMatrixRGB));
  EXPECT_EQ(ChrelKernelAt(kSlotMatrixRGBtoXYZ),
            ChrelEntry(&ChrelKernelMatrixRGBtoXYZ));
  EXPECT_EQ(ChrelKernelAt(kSlotMatrixRGBtoRGB),
            ChrelEntry(&ChrelKernelMatrixRGBtoRGB));
  // The suite is state shared by the whole process, so it is set up again before leaving. The
  // checks above are EXPECTs, which let a failing test still reach this line.
  ChrelInitKernelSuite(true);
}

}  // namespace optimized_matrix_kernels_test
}  // namespace chrel
