/*
 * Checks the fixed-point Lab and XYZ helpers and the kernels that interpolate in 3D colour grids,
 * in trilinear and tetrahedral form. Grids are arrays of planes: the first channel picks the
 * plane, the other two pick a node inside it, and per-channel curves turn input bytes into
 * coordinates. Ramp and identity grids make the right answer known in advance, while random grids
 * are checked against a written-out sum or by comparing portable and SSE2 forms. Kernel fields
 * hold raw pointers into the grids, so each test keeps its grid alive while the kernels run. Tests
 * that select the portable table end by requesting the SSE2 one again.
 */
#include "chrel/kernels/lab_grid_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "chrel/optimized/chrel_curve_tables.h"

namespace chrel {
namespace lab_grid_kernels_test {

using lab_grid_detail::Coord;

// The pad sits in the low byte and the three channels above it, so channel ch is read back with a
// shift of 8 * (ch + 1).
uint32_t Word(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t pad = 0) {
  return uint32_t(pad) | (uint32_t(c0) << 8) | (uint32_t(c1) << 16) |
         (uint32_t(c2) << 24);
}

// Planes of a 3-channel byte grid whose node (i, j, k) holds (10i, 10j, 10k).
struct RampGrid {
  // Node values rise by 10 per step on each axis, so an interpolated output is 10 times the grid
  // coordinate and expected values can be worked out by hand. With 25 nodes the largest is 240,
  // which still fits a byte.
  explicit RampGrid(int n)
      : storage(size_t(n), std::vector<uint8_t>(size_t(n * n * 3))) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
          uint8_t* node = &storage[size_t(i)][size_t((j * n + k) * 3)];
          node[0] = uint8_t(10 * i), node[1] = uint8_t(10 * j),
          node[2] = uint8_t(10 * k);
        }
  }
  std::vector<std::vector<uint8_t>> storage;
};

TEST(LabGridKernels, LightnessTables) {
  const uint16_t* lt = ChrelLightnessTable();
  EXPECT_EQ(lt[0], 0);
  // 32768 stands for 1.0 and entries are 32 apart, so entry 1024 is 1.0. Entry 2048 is 2.0, where
  // 1.16 x cube root of 2 - 0.16 = 1.3015, or 42648.
  EXPECT_EQ(lt[1024], 32768);
  EXPECT_EQ(lt[2048], 42648);
  const uint16_t* it = ChrelLightnessInverseTable();
  EXPECT_EQ(it[0], 0);
  EXPECT_EQ(it[1024], 32768);
  // Entry 1333 stands for an input of 1333 x 32 = 42656, the point where the inverse reaches the
  // 16-bit limit.
  EXPECT_EQ(it[1333], 65535);
  for (int i = 1; i < kLightnessInverseTableSize; ++i)
    ASSERT_GE(it[i], it[i - 1]);
  // Reading between entries blends with five fraction bits.
  EXPECT_EQ(ChrelLightnessRead(lt, 32768), 32768u);
  EXPECT_EQ(ChrelLightnessRead(it, 32768), 32768u);
}

TEST(LabGridKernels, Coordinates) {
  struct Case {
    const char* what;
    Coord got;
    uint32_t index, fraction;
  };
  // 255 x 257 is 65535, and adding 1 before halving gives exactly 32768, so byte 255 maps to 1.0
  // and not just below it.
  const uint32_t l255 = (255 * 257 + 1) >> 1;
  // On an exact node the trilinear form gives that node with fraction 0. The tetrahedral form
  // gives the cell below with a fraction just under 32768, so its upper neighbour, index + 1,
  // still exists at the last node: 23 + 1 = 24 of 25 nodes, 14 + 1 = 15 of 16.
  const Case cases[] = {
      {"trilinear L 255", lab_grid_detail::Trilinear15(l255, 25), 24, 0},
      {"tetrahedral L 255", lab_grid_detail::Tetrahedral15(l255, 25), 23,
       32736},
      {"trilinear a 128", lab_grid_detail::TrilinearAB(128), 12, 0},
      {"tetrahedral a 128", lab_grid_detail::TetrahedralAB(128), 11, 32752},
      {"tetrahedral 16 nodes at full",
       lab_grid_detail::Tetrahedral15(32768, 16), 14, 32736},
      {"trilinear 16 nodes at full", lab_grid_detail::Trilinear15(32768, 16),
       15, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.index, c.index) << c.what;
    EXPECT_EQ(c.got.fraction, c.fraction) << c.what;
  }
}

TEST(LabGridKernels, XYZToLabLimits) {
  uint32_t lab[3];
  lab_grid_detail::XYZToLab15(32768, 65535, 32768, lab);
  EXPECT_EQ(lab[0], 32768u);  // Y above 1
  lab_grid_detail::XYZToLab15(65535, 1000, 1000, lab);
  EXPECT_EQ(lab[1], 32768u);  // X far above Y: a at its maximum
  // Equal X, Y and Z are neutral, so a and b land on 16384, the middle of their range.
  lab_grid_detail::XYZToLab15(32768, 32768, 32768, lab);
  EXPECT_EQ(lab[0], 32768u);
  EXPECT_EQ(lab[1], 16384u);
  EXPECT_EQ(lab[2], 16384u);
}

TEST(LabGridKernels, LabToXYZ) {
  const uint16_t* it = ChrelLightnessInverseTable();
  uint16_t xyz[3];
  lab_grid_detail::LabToXYZ(255, 128, 128, xyz);
  // Y depends on L alone and is exact. X and Z also go through the a and b terms, hence the
  // tolerance of 2.
  EXPECT_NEAR(xyz[0], 32768, 2);
  EXPECT_EQ(xyz[1], 32768);
  EXPECT_NEAR(xyz[2], 32768, 2);
  // a8 = L8 = 255 gives A = 42423, the largest 8-bit Lab can reach: read
  // from the table's last cells, short of the saturation at 42656.
  lab_grid_detail::LabToXYZ(255, 255, 128, xyz);
  // 42423 = 1325 x 32 + 23, so the read blends entries 1325 and 1326 with a weight of 23/32 and
  // stays below entry 1333.
  EXPECT_EQ(xyz[0], ChrelLightnessRead(it, 42423));
  EXPECT_GT(xyz[0], 64000);
  // D = 32768 + 24327 passes 42656: Z saturates.
  lab_grid_detail::LabToXYZ(255, 128, 0, xyz);
  EXPECT_EQ(xyz[2], 65535);
  // With L at 0, the lowest a pulls X below zero and the highest b does the same to Z. Both must
  // stop at 0 and not wrap round in 16 bits.
  lab_grid_detail::LabToXYZ(0, 0, 255, xyz);
  EXPECT_EQ(xyz[0], 0);
  EXPECT_EQ(xyz[1], 0);
  EXPECT_EQ(xyz[2], 0);
  // The standard kernel does the same per pixel.
  const uint32_t src[2] = {Word(255, 128, 0), Word(255, 128, 0, 9)};
  // Each output pixel is four 16-bit values with the pad first. The 7s show that the kernel leaves
  // the pad alone. The second source pixel differs from the first in its pad byte only and must
  // give the same colour.
  uint16_t dst[8] = {7, 0, 0, 0, 7, 0, 0, 0};
  ChrelKernelStandardLabToXYZ(src, dst, 2, nullptr);
  EXPECT_EQ(dst[0], 7);
  EXPECT_EQ(dst[3], 65535);
  EXPECT_EQ(dst[7], 65535);
  EXPECT_EQ(dst[2], 32768);
}

TEST(LabGridKernels, LabToRGBReadsNoPlaneBeyondTheLast) {
  RampGrid ramp(25);
  auto f = std::make_unique<ChrelLabToRGBGridFields>();
  for (int i = 0; i < 25; ++i) f->planes[i] = ramp.storage[size_t(i)].data();
  // Identity output curves pass the interpolated bytes through unchanged.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i) f->curves[k][i] = uint8_t(i);
  const uint32_t src[3] = {Word(255, 128, 128), Word(0, 0, 0),
                           Word(255, 255, 255)};
  uint32_t tri[3], tet[3];
  ChrelKernelLabToRGB(src, tri, 3, f.get());
  ChrelKernelLabToRGBTetrahedral(src, tet, 3, f.get());
  // L = 255 falls on plane 24 with fraction 0, giving 240, and a = b = 128 falls on node 12,
  // giving 120. There is no plane 25, so the kernel must not read the upper neighbour here.
  EXPECT_EQ(tri[0], Word(240, 120, 120));
  EXPECT_EQ(tri[1], Word(0, 0, 0));
  // The tetrahedral coordinate stops 32/32768 of a cell short of the node, about 0.01 in value, so
  // the result may round to either side.
  EXPECT_NEAR(int((tet[0] >> 8) & 0xFF), 240, 1);
  EXPECT_NEAR(int((tet[0] >> 16) & 0xFF), 120, 1);
  // a = b = 255 sits inside the last cell in both forms.
  EXPECT_NEAR(int(tri[2] >> 24), 239, 1);
  // Byte 128 is node 12, so 255 is 12 x 255 / 128 = 23.9, or about 239 on the ramp.
  EXPECT_NEAR(int(tet[2] >> 24), 239, 1);
}

TEST(LabGridKernels, RepeatedPixelsAndInPlace) {
  RampGrid ramp(25);
  auto f = std::make_unique<ChrelLabToLabGridFields>();
  for (int i = 0; i < 25; ++i) f->planes[i] = ramp.storage[size_t(i)].data();
  // In place: each result overwrites its source, and the next pixel (equal
  // in colour to the old source) must still be recognised.
  std::vector<uint32_t> buf = {Word(255, 128, 128, 1), Word(255, 128, 128, 2),
                               Word(0, 128, 128), Word(0, 128, 128)};
  ChrelKernelLabToLab(buf.data(), buf.data(), 4, f.get());
  // The sources had pads 1 and 2, and the expected words have pad 0, so this kernel writes the pad
  // byte as well as the colour.
  EXPECT_EQ(buf[0], Word(240, 120, 120));
  EXPECT_EQ(buf[1], Word(240, 120, 120));
  EXPECT_EQ(buf[2], Word(0, 120, 120));
  EXPECT_EQ(buf[3], Word(0, 120, 120));
  // A count of 0 must leave the buffer as it was.
  ChrelKernelLabToLab(buf.data(), buf.data(), 0, f.get());
  EXPECT_EQ(buf[3], Word(0, 120, 120));
}

TEST(LabGridKernels, RGBGridsThroughIdentityCurves) {
  RampGrid ramp16(16);
  auto f = std::make_unique<ChrelRGBtoRGBGridFields>();
  for (int i = 0; i < 16; ++i) f->planes[i] = ramp16.storage[size_t(i)].data();
  for (int k = 0; k < 3; ++k) ChrelCurve256Identity(f->curves[k]);
  // With 16 nodes over 0 to 255 a node falls on each multiple of 17: 17, 34 and 51 are nodes 1, 2
  // and 3, and 255 is node 15. The trilinear results are therefore exact.
  const uint32_t src[2] = {Word(255, 0, 255), Word(17, 34, 51)};
  uint32_t tri[2], tet[2];
  ChrelKernelRGBtoRGB(src, tri, 2, f.get());
  ChrelKernelRGBtoRGBTetrahedral(src, tet, 2, f.get());
  EXPECT_EQ(tri[0], Word(150, 0, 150));
  EXPECT_NEAR(int((tet[0] >> 8) & 0xFF), 150, 1);
  EXPECT_EQ(tri[1], Word(10, 20, 30));
  EXPECT_NEAR(int((tet[1] >> 16) & 0xFF), 20, 1);
}

// Random grid, curves and pixels against the tetrahedral sum written out:
// the base corner, then one step per axis in the order of falling
// fractions, each corner weighted by the difference of its neighbours.
TEST(LabGridKernels, RGBTetrahedralMatchesTheSortedFractionSum) {
  uint32_t seed = 12345;
  // The fixed seed makes a failure repeatable. Unsigned arithmetic wraps by definition, and grid
  // bytes come from the top bits because the low bits of such a generator repeat with short
  // periods.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  std::vector<std::vector<uint8_t>> storage(16,
                                            std::vector<uint8_t>(16 * 16 * 3));
  auto f = std::make_unique<ChrelRGBtoRGBGridFields>();
  for (int i = 0; i < 16; ++i) {
    for (uint8_t& b : storage[size_t(i)]) b = uint8_t(next() >> 24);
    f->planes[i] = storage[size_t(i)].data();
  }
  for (auto& curve : f->curves)
    for (uint16_t& v : curve) v = uint16_t(next() % 32769);  // 15-bit values
  std::vector<uint32_t> src(20000), out(src.size());
  for (uint32_t& w : src) w = next();
  // The slot's kernel in either state of the table: portable, then SSE2.
  for (bool sse2 : {false, true}) {
    ChrelInitKernelSuite(sse2);
    ChrelKernelRGBtoRGBTetrahedral(src.data(), out.data(), uint32_t(src.size()),
                                   f.get());
    for (size_t p = 0; p < src.size(); ++p) {
      Coord c[3];
      for (int ch = 0; ch < 3; ++ch)
        c[ch] = lab_grid_detail::Tetrahedral15(
            f->curves[ch][(src[p] >> (8 * (ch + 1))) & 0xFF], 16);
      int order[3] = {0, 1, 2};
      // Equal fractions may be taken in either order, because the corner between them gets a
      // weight of zero.
      std::stable_sort(order, order + 3, [&](int a, int b) {
        return c[a].fraction > c[b].fraction;
      });
      // Byte steps to the next node: the second channel moves a row of 16 nodes, the third one
      // node of 3 bytes. The first channel moves to another plane instead, so its step inside the
      // plane is 0.
      const uint32_t step[3] = {0, 16 * 3, 3};
      uint32_t plane[4] = {c[0].index, 0, 0, 0},
               offset[4] = {(c[1].index * 16 + c[2].index) * 3};
      for (int l = 0; l < 3; ++l) {
        plane[l + 1] = plane[l] + (order[l] == 0 ? 1 : 0);
        offset[l + 1] = offset[l] + step[order[l]];
      }
      // The weights are differences of neighbours in this falling list, with 32768 in front and 0
      // behind, so they add up to 32768. Fractions 24576, 16384 and 8192 give four weights of
      // 8192.
      const int32_t fr[4] = {32768, int32_t(c[order[0]].fraction),
                             int32_t(c[order[1]].fraction),
                             int32_t(c[order[2]].fraction)};
      uint32_t expected = 0;
      for (int ch = 0; ch < 3; ++ch) {
        // Starting at half of 32768 makes the final shift by 15 round to nearest. The largest sum
        // is 255 x 32768 + 16384, which shifts down to 255, so a channel cannot spill into the
        // next byte.
        int32_t sum = 16384;
        for (int l = 0; l < 4; ++l) {
          const int32_t w = fr[l] - (l < 3 ? fr[l + 1] : 0);
          sum += w * storage[plane[l]][offset[l] + uint32_t(ch)];
        }
        expected |= uint32_t(sum >> 15) << (8 * (ch + 1));
      }
      ASSERT_EQ(out[p], expected) << "pixel " << p << (sse2 ? ", SSE2" : "");
    }
  }
}

#ifdef __SSE2__

// Planes of random bytes, each its own allocation of exactly its nodes, so
// that a read past either end of a plane is caught.
struct RandomPlanes {
  RandomPlanes(int n, std::mt19937& random)
      : storage(size_t(n), std::vector<uint8_t>(size_t(n * n * 3))) {
    for (auto& plane : storage)
      for (uint8_t& b : plane) b = uint8_t(random());
  }
  template <size_t Count>
  void Into(const uint8_t* (&planes)[Count]) const {
    // Stops at the shorter of the two, so entries of the field array beyond this grid keep their
    // old value.
    for (size_t i = 0; i < Count && i < storage.size(); ++i)
      planes[i] = storage[i].data();
  }
  std::vector<std::vector<uint8_t>> storage;
};

// Curves of every kind the kernels meet: rising, falling, random, and
// (where the form allows) reaching the last node and beyond it.
void FillCurves(uint16_t (*curves)[256], int kind, bool beyondLastNode,
                std::mt19937& random) {
  for (int ch = 0; ch < 3; ++ch)
    for (int v = 0; v < 256; ++v) {
      uint32_t value;
      // Adding ch gives the three channels different curve kinds in one call, and kinds 0 to 2
      // together give each channel all three.
      switch ((kind + ch) % 3) {
        case 0:
          value = uint32_t(v * 257 + 1) >> 1;  // 0 .. 32768
          break;
        case 1:
          value = uint32_t(255 - v) * 128;
          break;
        default:
          value = random() % 32769;
          break;
      }
      // Hits entries 60, 121, 182 and 243 with values from 32768 to 65535, which lie at or past
      // the last node.
      if (beyondLastNode && v % 61 == 60) value = 32768 + random() % 32768;
      curves[ch][v] = uint16_t(value);
    }
}

// Pixels of random bytes with runs of repeats (also repeats that differ
// only in the pad byte) and many channels at 0 or 255.
std::vector<uint32_t> RandomPixels(std::mt19937& random, size_t count) {
  std::vector<uint32_t> src(count);
  for (size_t i = 0; i < count; ++i) {
    // Picks 0 and 1 repeat the previous colour, with the same or a new pad byte. Picks 2 and 3
    // force one channel to 0 or 255. The first pixel has no predecessor, so there picks 0 and 1
    // fall through to a plain random word.
    const uint32_t pick = random() % 8;
    if (i > 0 && pick == 0)
      src[i] = src[i - 1];
    else if (i > 0 && pick == 1)
      src[i] = (src[i - 1] & ~0xFFu) | (random() & 0xFF);
    else if (pick == 2)
      src[i] = uint32_t(random()) & ~(0xFFu << (8 * (1 + random() % 3)));
    else if (pick == 3)
      src[i] = uint32_t(random()) | 0xFFu << (8 * (1 + random() % 3));
    else
      src[i] = random();
  }
  return src;
}

TEST(LabGridKernelsSSE2, EqualThePortableForms) {
  std::mt19937 random(7);
  const RandomPlanes grid16(16, random), grid25(25, random);
  auto rgb = std::make_unique<ChrelRGBtoRGBGridFields>();
  auto lab = std::make_unique<ChrelRGBtoLabGridFields>();
  grid16.Into(rgb->planes);
  grid25.Into(lab->planes);
  // Pairs a kernel with its SSE2 counterpart. The lambdas bind the matching fields so that kernels
  // with different field types can share one loop.
  struct Form {
    const char* name;
    std::function<void(const void*, void*, uint32_t)> kernel, sse2;
    size_t destinationSize;
    bool tetrahedral;
  };
  const Form forms[] = {
      {"RGB to RGB",
       [&](const void* s, void* d, uint32_t n) {
         ChrelKernelRGBtoRGB(s, d, n, rgb.get());
       },
       [&](const void* s, void* d, uint32_t n) {
         ChrelKernelRGBtoRGBSSE2(s, d, n, rgb.get());
       },
       4, false},
      {"RGB to RGB tetrahedral",
       [&](const void* s, void* d, uint32_t n) {
         ChrelKernelRGBtoRGBTetrahedral(s, d, n, rgb.get());
       },
       [&](const void* s, void* d, uint32_t n) {
         ChrelKernelRGBtoRGBTetrahedralSSE2(s, d, n, rgb.get());
       },
       4, true},
      {"RGB to Lab",
       [&](const void* s, void* d, uint32_t n) {
         ChrelKernelRGBtoLab(s, d, n, lab.get());
       },
       [&](const void* s, void* d, uint32_t n) {
         ChrelKernelRGBtoLabSSE2(s, d, n, lab.get());
       },
       4, false},
      {"RGB to XYZ",
       [&](const void* s, void* d, uint32_t n) {
         ChrelKernelRGBtoXYZ(s, d, n, lab.get());
       },
       [&](const void* s, void* d, uint32_t n) {
         ChrelKernelRGBtoXYZSSE2(s, d, n, lab.get());
       },
       8, false},
      {"RGB to XYZ tetrahedral",
       [&](const void* s, void* d, uint32_t n) {
         ChrelKernelRGBtoXYZTetrahedral(s, d, n, lab.get());
       },
       [&](const void* s, void* d, uint32_t n) {
         ChrelKernelRGBtoXYZTetrahedralSSE2(s, d, n, lab.get());
       },
       8, true},
  };
  ChrelInitKernelSuite(false);
  for (const Form& form : forms)
    for (int kind = 0; kind < 3; ++kind) {
      // Tetrahedral coordinates are made for curves up to 32768 only.
      FillCurves(rgb->curves, kind, !form.tetrahedral, random);
      // The shifted kind gives the Lab fields a different mix of curves from the RGB fields in the
      // same round.
      FillCurves(lab->curves, kind + 1, !form.tetrahedral, random);
      for (uint32_t count : {1u, 2u, 7u, 5000u}) {
        const std::vector<uint32_t> src = RandomPixels(random, count);
        // Both buffers start with the same filler, so a byte that one form writes and the other
        // skips shows up as a difference unless it happens to be written as 0xAB.
        std::vector<uint8_t> a(count * form.destinationSize, 0xAB),
            b(a.size(), 0xAB);
        form.kernel(src.data(), a.data(), count);
        form.sse2(src.data(), b.data(), count);
        ASSERT_EQ(a, b) << form.name << ", curves " << kind << ", count "
                        << count;
        // In place where source and destination pixels have one size.
        if (form.destinationSize == 4) {
          std::vector<uint32_t> inPlace = src;
          // Compared with the portable result made from a separate source, so a kernel that reads
          // a pixel after overwriting it would fail here.
          form.sse2(inPlace.data(), inPlace.data(), count);
          ASSERT_EQ(std::memcmp(inPlace.data(), a.data(), a.size()), 0)
              << form.name << " in place, count " << count;
        }
      }
    }
  ChrelInitKernelSuite(true);
}

#endif

// An over-range grid whose nodes hold their own input positions: the
// kernels then give back their input.
struct IdentityFloatGrid {
  IdentityFloatGrid() : storage(32, std::vector<float>(32 * 32 * 3)) {
    // The breakpoints must be filled first, as the node positions are derived from them.
    // fields.planes then points into storage, so use the grid in place: a copy would still point
    // at the original's planes.
    ChrelOverRangeBreakpoints(fields.breakpoints);
    float p[kOverRangeNodes];
    ChrelOverRangePositions(fields.breakpoints, p);
    for (int i = 0; i < 32; ++i) {
      for (int j = 0; j < 32; ++j)
        for (int k = 0; k < 32; ++k) {
          float* node = &storage[size_t(i)][size_t((j * 32 + k) * 3)];
          node[0] = p[i], node[1] = p[j], node[2] = p[k];
        }
      // The field type is a byte pointer, but these planes hold three floats per node.
      fields.planes[i] =
          reinterpret_cast<const uint8_t*>(storage[size_t(i)].data());
    }
  }
  std::vector<std::vector<float>> storage;
  ChrelOverRangeRGBGridFields fields{};
};

TEST(LabGridKernels, OverRangeGrid) {
  IdentityFloatGrid grid;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in[3];
    float out[3];
  };
  // Inputs are limited to -1 to 6 per channel: 100 becomes 6 and -7 becomes -1. Values between
  // nodes come back unchanged, however the nodes are spaced, because linear interpolation of
  // positions gives the position itself.
  const Case cases[] = {
      {{0.5f, 2.2f, -0.4f}, {0.5f, 2.2f, -0.4f}},
      {{6.0f, 100.0f, -1.0f}, {6.0f, 6.0f, -1.0f}},
      {{-7.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}},
      {{nan, 0.25f, nan}, {0.0f, 0.25f, 0.0f}},  // NaN taken as 0
  };
  for (auto kernel :
       {&ChrelKernelOverRangeRGB, &ChrelKernelOverRangeRGBTetrahedral}) {
    for (const Case& c : cases) {
      // The same colour twice also covers a repeated pixel. The leading float of each output pixel
      // is a pad that must keep its 5.
      float src[8] = {0, c.in[0], c.in[1], c.in[2],
                      0, c.in[0], c.in[1], c.in[2]};
      float dst[8] = {5, 0, 0, 0, 5, 0, 0, 0};
      kernel(src, dst, 2, &grid.fields);
      EXPECT_EQ(dst[0], 5.0f);
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(dst[1 + ch], c.out[ch], 1e-4) << c.in[ch];
        EXPECT_NEAR(dst[5 + ch], c.out[ch], 1e-4) << c.in[ch];
      }
    }
  }
  uint32_t index;
  float fraction;
  lab_grid_detail::OverRangeCoord(6.0f, grid.fields.breakpoints, &index,
                                  &fraction);
  // The top of the range is given as cell 30 with fraction near 1, not as node 31 with fraction 0,
  // so index + 1 is at most 31, the last of the 32 nodes.
  EXPECT_EQ(index, 30u);
  EXPECT_NEAR(fraction, 1.0f, 1e-5);
  lab_grid_detail::OverRangeCoord(-1.0f, grid.fields.breakpoints, &index,
                                  &fraction);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(fraction, 0.0f);
}

TEST(LabGridKernels, SlotsHoldTheKernels) {
  ChrelInitKernelSuite(false);
  EXPECT_EQ(ChrelKernelAt(kSlotLabToRGB), ChrelEntry(&ChrelKernelLabToRGB));
  EXPECT_EQ(ChrelKernelAt(kSlotStandardLabToXYZ),
            ChrelEntry(&ChrelKernelStandardLabToXYZ));
  // The over-range tetrahedral slot must hold this same function after the SSE2 kernels have been
  // requested too.
  ChrelInitKernelSuite(true);
  EXPECT_EQ(ChrelKernelAt(kSlotOverRangeRGBTetrahedral),
            ChrelEntry(&ChrelKernelOverRangeRGBTetrahedral));
}

}  // namespace lab_grid_kernels_test
}  // namespace chrel
