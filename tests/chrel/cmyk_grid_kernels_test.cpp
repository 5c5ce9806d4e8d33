// The CMYK and gamut-check grid kernels on grids written in the test: which
// node a corner pixel reads, the coordinates at the top of each axis, the
// two-level gamut results, the simplex against the four-linear form on a
// linear grid, and the SSE2 forms against their portable twins. Every
// plane is its own allocation of exactly its size, so a read past a grid's
// last node shows under AddressSanitizer.
#include "chrel/kernels/cmyk_grid_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "chrel/kernels/lab_grid_kernels.h"

namespace cmyk_grid_kernels_test {

using namespace chrel;
using cmyk_grid_detail::Coord;

// A grid whose planes are separate allocations; node bytes from `value`
// (plane, offset of the node in its plane, byte of the node).
struct Planes {
  std::vector<std::unique_ptr<uint8_t[]>> storage;
  std::vector<const uint8_t*> addresses;

  Planes(int planes, size_t planeSize,
         const std::function<uint8_t(int, size_t)>& value) {
    for (int i = 0; i < planes; ++i) {
      storage.emplace_back(new uint8_t[planeSize]);
      for (size_t b = 0; b < planeSize; ++b) storage.back()[b] = value(i, b);
      addresses.push_back(storage.back().get());
    }
  }
  template <size_t N>
  void Into(const uint8_t* (&planes)[N]) const {
    for (size_t i = 0; i < N; ++i) planes[i] = addresses[i];
  }
};

uint8_t Hash(int plane, size_t b) {
  return uint8_t((plane * 131 + b * 29 + (b >> 7) * 7) & 0xFF);
}

void IdentityCurves(ChrelCMYKtoLabGridFields& f) {
  for (int ink = 0; ink < 4; ++ink)
    for (int v = 0; v < 256; ++v)
      f.curves[ink][v] = uint16_t((v * 257 + 1) >> 1);
}

TEST(CMYKGridCoordinates, TopOfEachAxis) {
  struct Case {
    const char* name;
    Coord got;
    Coord want;
  };
  const Case cases[] = {
      {"curve 32768 four-linear", cmyk_grid_detail::CurveLinear(32768), {8, 0}},
      {"curve 32768 simplex",
       cmyk_grid_detail::CurveSimplex(32768),
       {7, 32760}},
      {"byte 255 simplex", cmyk_grid_detail::ByteSimplex9(255), {7, 32764}},
      {"byte 255 four-linear", cmyk_grid_detail::ByteLinear9(255), {8, 0}},
      {"byte 255 on 32", cmyk_grid_detail::ByteUniform(255, 32), {31, 0}},
      {"byte 255 on 16", cmyk_grid_detail::ByteUniform(255, 16), {15, 0}},
      {"byte 255 on 25", cmyk_grid_detail::ByteUniform(255, 25), {24, 0}},
      {"byte 0 simplex", cmyk_grid_detail::ByteSimplex9(0), {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.index, c.want.index) << c.name;
    EXPECT_EQ(c.got.fraction, c.want.fraction) << c.name;
  }
  // The simplex node index is v >> 5 over the whole byte range.
  for (uint32_t v = 0; v < 256; ++v)
    EXPECT_EQ(cmyk_grid_detail::ByteSimplex9(v).index, v >> 5) << v;
}

TEST(CMYKGridKernels, NoInkReadsTheLastNodeExactly) {
  const uint8_t none[4] = {255, 255, 255, 255};
  {
    Planes p(9, 729 * 3, Hash);
    ChrelCMYKtoLabGridFields f{};
    IdentityCurves(f);
    p.Into(f.planes);
    uint8_t out[4];
    ChrelKernelCMYKtoLab(none, out, 1, &f);
    const uint8_t* node = p.addresses[8] + (8 * 81 + 8 * 9 + 8) * 3;
    EXPECT_EQ(out[1], node[0]);
    EXPECT_EQ(out[2], node[1]);
    EXPECT_EQ(out[3], node[2]);
  }
  {
    Planes p(9, 729 * 4, Hash);
    ChrelCMYKtoRGBGridFields f{};
    p.Into(f.planes);
    uint8_t out[4];
    ChrelKernelCMYKtoRGB(none, out, 1, &f);
    const uint8_t* node = p.addresses[8] + (8 * 81 + 8 * 9 + 8) * 4;
    EXPECT_EQ(out[1], node[0]);
    EXPECT_EQ(out[2], node[1]);
    EXPECT_EQ(out[3], node[2]);
  }
  {
    Planes p(16, 4096 * 4, Hash);
    ChrelCMYKtoCMYKGridFields f{};
    p.Into(f.planes);
    uint8_t out[4];
    ChrelKernelCMYKtoCMYK(none, out, 1, &f);
    const uint8_t* node = p.addresses[15] + ((15 * 16 + 15) * 16 + 15) * 4;
    EXPECT_EQ(std::memcmp(out, node, 4), 0);
  }
  {
    Planes p(16, 4096, Hash);
    uint8_t out;
    ChrelKernelCMYKGamut(none, &out, 1, p.addresses.data(), false);
    EXPECT_EQ(out, p.addresses[15][(15 * 16 + 15) * 16 + 15]);
  }
}

TEST(CMYKGridKernels, WhiteRGBGamutReadsNode31) {
  Planes p(32, 1024, Hash);
  const uint8_t white[4] = {0, 255, 255, 255};
  uint8_t out;
  ChrelKernelRGBGamut(white, &out, 1, p.addresses.data(), false);
  EXPECT_EQ(out, p.addresses[31][31 * 32 + 31]);
  // Black reads node 0 of each channel.
  const uint8_t black[4] = {0, 0, 0, 0};
  ChrelKernelRGBGamut(black, &out, 1, p.addresses.data(), false);
  EXPECT_EQ(out, p.addresses[0][0]);
}

TEST(CMYKGridKernels, LabGamutNodesAndTwoLevelResults) {
  // a8 = 128 is node 16; L8 = 255 is node 32.
  Planes p(33, 1089, Hash);
  const uint8_t lab[4] = {0, 255, 128, 128};
  uint8_t out;
  ChrelKernelLabGamut(lab, &out, 1, p.addresses.data(), false);
  EXPECT_EQ(out, p.addresses[32][16 * 33 + 16]);

  struct Case {
    uint8_t stored;
    bool twoLevel;
    uint8_t want;
  };
  const Case cases[] = {{127, false, 127}, {127, true, 0},  {128, true, 255},
                        {128, false, 128}, {0, true, 0},    {255, true, 255},
                        {200, false, 200}, {129, true, 255}};
  for (const Case& c : cases) {
    const uint8_t v = c.stored;
    Planes flat(33, 1089, [v](int, size_t) { return v; });
    Planes rgb(32, 1024, [v](int, size_t) { return v; });
    Planes cmyk(16, 4096, [v](int, size_t) { return v; });
    const uint8_t px[4] = {17, 77, 140, 250};
    uint8_t a = 1, b = 1, d = 1;
    ChrelKernelLabGamut(px, &a, 1, flat.addresses.data(), c.twoLevel);
    ChrelKernelRGBGamut(px, &b, 1, rgb.addresses.data(), c.twoLevel);
    ChrelKernelCMYKGamut(px, &d, 1, cmyk.addresses.data(), c.twoLevel);
    EXPECT_EQ(a, c.want) << int(v) << " " << c.twoLevel;
    EXPECT_EQ(b, c.want) << int(v) << " " << c.twoLevel;
    EXPECT_EQ(d, c.want) << int(v) << " " << c.twoLevel;
  }
}

// On a grid linear in the node indices every interpolation is exact up to
// rounding, so the simplex and four-linear forms agree within one.
TEST(CMYKGridKernels, SimplexAgreesWithFourLinearOnALinearGrid) {
  auto linear = [](int c, size_t b) {
    const size_t node = b / 4, ch = b % 4;
    const int m = int(node / 81), y = int(node / 9 % 9), k = int(node % 9);
    switch (ch) {
      case 0:
        return uint8_t(c * 15 + m * 10 + 5 * y);
      case 1:
        return uint8_t(255 - y * 20 - k * 8);
      case 2:
        return uint8_t(k * 25 + c * 4);
      default:
        return uint8_t(0);
    }
  };
  Planes p(9, 729 * 4, linear);
  ChrelCMYKtoRGBGridFields f{};
  p.Into(f.planes);
  std::mt19937 random(7);
  std::vector<uint8_t> src(4 * 500);
  for (auto& b : src) b = uint8_t(random());
  std::vector<uint8_t> a(src.size()), s(src.size());
  ChrelKernelCMYKtoRGB(src.data(), a.data(), 500, &f);
  ChrelKernelCMYKtoRGBSimplex(src.data(), s.data(), 500, &f);
  for (size_t i = 0; i < 500; ++i)
    for (int ch = 1; ch < 4; ++ch)
      EXPECT_NEAR(a[4 * i + size_t(ch)], s[4 * i + size_t(ch)], 1)
          << i << " " << ch;
}

// Every corner of every kernel's input cube: each must read inside its
// grid (ASan checks) and equal a node where the axis is on a node.
TEST(CMYKGridKernels, CornerPixelsStayInsideTheGrids) {
  Planes cmykToLab(9, 729 * 3, Hash), cmykToRGB(9, 729 * 4, Hash),
      rgbToCMYK(25, 625 * 4, Hash), cmykToCMYK(16, 4096 * 4, Hash),
      labToCMYK(25, 625 * 4, Hash), labGamut(33, 1089, Hash),
      rgbGamut(32, 1024, Hash), cmykGamut(16, 4096, Hash);
  ChrelCMYKtoLabGridFields f1{};
  IdentityCurves(f1);
  cmykToLab.Into(f1.planes);
  ChrelCMYKtoRGBGridFields f2{};
  cmykToRGB.Into(f2.planes);
  ChrelRGBtoCMYKGridFields f3{};
  rgbToCMYK.Into(f3.planes);
  ChrelCMYKtoCMYKGridFields f4{};
  cmykToCMYK.Into(f4.planes);
  ChrelLabToCMYKGridFields f5{};
  labToCMYK.Into(f5.planes);

  std::vector<uint8_t> corners;
  for (int bits = 0; bits < 16; ++bits)
    for (int ch = 0; ch < 4; ++ch)
      corners.push_back((bits >> ch) & 1 ? 255 : 0);
  const uint32_t n = 16;
  std::vector<uint8_t> out4(n * 4), out8(n * 8), out1(n);
  ChrelKernelCMYKtoLab(corners.data(), out4.data(), n, &f1);
  ChrelKernelCMYKtoXYZ(corners.data(), out8.data(), n, &f1);
  ChrelKernelCMYKtoXYZSimplex(corners.data(), out8.data(), n, &f1);
  ChrelKernelCMYKtoRGB(corners.data(), out4.data(), n, &f2);
  ChrelKernelCMYKtoRGBSimplex(corners.data(), out4.data(), n, &f2);
  ChrelKernelRGBtoCMYK(corners.data(), out4.data(), n, &f3);
  ChrelKernelCMYKtoCMYK(corners.data(), out4.data(), n, &f4);
  ChrelKernelLabGamut(corners.data(), out1.data(), n, labGamut.addresses.data(),
                      true);
  ChrelKernelRGBGamut(corners.data(), out1.data(), n, rgbGamut.addresses.data(),
                      true);
  ChrelKernelCMYKGamut(corners.data(), out1.data(), n,
                       cmykGamut.addresses.data(), true);
  // A CMYK corner of the RGB grid is that node.
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* s = &corners[4 * i];
    uint32_t idx[4];
    for (int ch = 0; ch < 4; ++ch) idx[ch] = s[ch] ? 8 : 0;
    uint8_t rgb[4];
    ChrelKernelCMYKtoRGB(s, rgb, 1, &f2);
    const uint8_t* node =
        cmykToRGB.addresses[idx[0]] + (idx[1] * 81 + idx[2] * 9 + idx[3]) * 4;
    EXPECT_EQ(rgb[1], node[0]) << i;
    EXPECT_EQ(rgb[3], node[2]) << i;
  }

  // XYZ corners: black, white and the largest 16-bit values.
  const uint16_t xyz[][4] = {{0, 0, 0, 0},
                             {0, 32768, 32768, 32768},
                             {0, 65535, 65535, 65535},
                             {0, 65535, 0, 65535},
                             {0, 0, 65535, 0}};
  uint8_t cmyk[5 * 4];
  ChrelKernelXYZtoCMYK(xyz, cmyk, 5, &f5);
}

TEST(CMYKGridKernels, RepeatedPixelsCopyTheirResult) {
  Planes p(16, 4096 * 4, Hash);
  ChrelCMYKtoCMYKGridFields f{};
  p.Into(f.planes);
  const uint8_t src[12] = {10, 20, 30, 40, 10, 20, 30, 40, 200, 1, 2, 3};
  uint8_t out[12], one[4];
  ChrelKernelCMYKtoCMYK(src, out, 3, &f);
  EXPECT_EQ(std::memcmp(out, out + 4, 4), 0);
  ChrelKernelCMYKtoCMYK(src + 8, one, 1, &f);
  EXPECT_EQ(std::memcmp(out + 8, one, 4), 0);
}

#ifdef __SSE2__

// Source pixels drawn from a few colours, so that runs and repeated groups
// of four occur, for counts 1 to 9 and a long row.
std::vector<uint8_t> RandomCMYK(std::mt19937& random, uint32_t count) {
  const uint32_t palette = 1 + random() % 4;
  std::vector<uint8_t> colours(palette * 4);
  for (auto& b : colours) b = uint8_t(random());
  std::vector<uint8_t> src(count * 4);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t pick = random() % 3 == 0 ? random() % palette : 0;
    std::memcpy(&src[i * 4], &colours[pick * 4], 4);
    if (random() % 5 == 0)
      for (int ch = 0; ch < 4; ++ch) src[i * 4 + ch] = uint8_t(random());
  }
  return src;
}

TEST(CMYKGridKernelsSSE2, EqualTheirPortableTwins) {
  std::mt19937 random(42);
  Planes lab(9, 729 * 3, [&](int, size_t) { return uint8_t(random()); });
  Planes rgb(9, 729 * 4, [&](int, size_t) { return uint8_t(random()); });
  ChrelCMYKtoLabGridFields f1{};
  // Rising ink curves with a bend, ending on the last node.
  for (int ink = 0; ink < 4; ++ink)
    for (int v = 0; v < 256; ++v)
      f1.curves[ink][v] = uint16_t(v == 255 ? 32768 : (v * v / 255) * 128);
  lab.Into(f1.planes);
  ChrelCMYKtoRGBGridFields f2{};
  rgb.Into(f2.planes);
  std::vector<uint32_t> counts = {1, 2, 3, 4, 5, 6, 7, 8, 9, 301};
  for (int round = 0; round < 20; ++round)
    for (uint32_t count : counts) {
      const std::vector<uint8_t> src = RandomCMYK(random, count);
      std::vector<uint8_t> a(count * 8, 0xAB), b(count * 8, 0xAB);
      ChrelKernelCMYKtoXYZ(src.data(), a.data(), count, &f1);
      ChrelKernelCMYKtoXYZSSE2(src.data(), b.data(), count, &f1);
      ASSERT_EQ(a, b) << "CMYK to XYZ, count " << count;
      std::vector<uint8_t> c(count * 4, 0xCD), d(count * 4, 0xCD);
      ChrelKernelCMYKtoRGBSimplex(src.data(), c.data(), count, &f2);
      ChrelKernelCMYKtoRGBSimplexSSE2(src.data(), d.data(), count, &f2);
      ASSERT_EQ(c, d) << "CMYK to RGB simplex, count " << count;
    }
}

TEST(CMYKGridKernelsSSE2, ListedInTheSSE2Table) {
  EXPECT_EQ(ChrelSSE2ListKernel(kSlotCMYKtoXYZ),
            ChrelEntry(&ChrelKernelCMYKtoXYZSSE2));
  EXPECT_EQ(ChrelSSE2ListKernel(kSlotCMYKtoRGBSimplex),
            ChrelEntry(&ChrelKernelCMYKtoRGBSimplexSSE2));
  EXPECT_EQ(ChrelPortableKernel(kSlotCMYKGamut),
            ChrelEntry(&ChrelKernelCMYKGamut));
}

#endif

}  // namespace cmyk_grid_kernels_test
