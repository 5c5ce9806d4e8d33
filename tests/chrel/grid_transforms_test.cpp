// The sampled grid records and the grid transforms over them, and the two
// over-range classes, driven by small transforms written in the test: what
// is sampled where, what a plane stores, when the source is locked, which
// path an over-range pixel takes, and that failures leave nothing behind.
#include "chrel/optimized/chrel_grid_transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "chrel/core/chrel_scratch.h"
#include "chrel/core/chrel_status.h"
#include "chrel/optimized/chrel_curve_tables.h"
#include "chrel/optimized/chrel_over_range_transforms.h"
#include "chrel_fixture.h"
#include "transform_test_util.h"

using namespace chrel;
using chreltest::C;
using chreltest::CodeOf;
using chreltest::LambdaTransform;

namespace grid_transforms_test {

constexpr int32_t kRGB = int32_t(ChrelFourCC("RGB "));
constexpr int32_t kLab = int32_t(ChrelFourCC("Lab "));
constexpr int32_t kXYZ = int32_t(ChrelFourCC("XYZ "));
constexpr int32_t kCMYK = int32_t(ChrelFourCC("CMYK"));

// 16-bit pixels copied through; the layouts' pads are left alone.
void Copy16(const void* s, void* d, uint32_t n) {
  std::memmove(d, s, size_t(n) * 8);
}

// A lambda transform that counts its loads and the pixels of each call.
class CountingTransform : public LambdaTransform {
 public:
  using LambdaTransform::LambdaTransform;
  static CountingTransform* Make(ChrelGlobals* context, int32_t from,
                                 int32_t to, uint32_t nativeFrom,
                                 uint32_t nativeTo) {
    auto* t = new (context->Allocator())
        CountingTransform(context, kChrelNormalTransform, from, to);
    t->SetNative(nativeFrom, nativeTo);
    t->parallel = false;  // the counts are kept in call order
    return t;
  }
  void Load() override { ++loads; }
  void EvaluatePixels(const void* s, void* d, uint32_t n) override {
    counts.push_back(n);
    if (failWith) ThrowChrelException(failWith);
    LambdaTransform::EvaluatePixels(s, d, n);
  }
  int loads = 0;
  uint32_t failWith = 0;
  std::vector<uint32_t> counts;
};

class GridTransformsTest : public chreltest::ChrelHoldingTest {
 protected:
  CountingTransform* Source(int32_t from, int32_t to, uint32_t nativeFrom,
                            uint32_t nativeTo) {
    return Hold(
        CountingTransform::Make(context_, from, to, nativeFrom, nativeTo));
  }
};

// Plane i, node (j, k) of a three-channel grid with `n` nodes.
template <class Record>
const uint8_t* Node(Record& record, int n, int i, int j, int k,
                    int nodeBytes = 3) {
  return record.fFields.planes[i] + (j * n + k) * nodeBytes;
}

TEST_F(GridTransformsTest, LabGridStoresEachUniformNodeAndSamplesPlaneWise) {
  CountingTransform* lab = Source(kLab, kLab, C("PLAB"), C("PLAB"));
  lab->pixels = Copy16;
  ChrelLabToLabGrid grid;
  grid.Build(*lab);
  // One call of the source per plane of 25 x 25 pixels, under one lock.
  ASSERT_EQ(lab->counts.size(), 25u);
  for (uint32_t n : lab->counts) EXPECT_EQ(n, 625u);
  EXPECT_EQ(lab->loads, 1);
  EXPECT_EQ(lab->LockCount(), 0u);

  grid.LoadPlanes();
  const int picks[] = {0, 1, 12, 23, 24};
  for (int i : picks)
    for (int j : picks)
      for (int k : picks) {
        const uint8_t* node = Node(grid, 25, i, j, k);
        EXPECT_EQ(node[0], ChrelTo8Bit(ChrelUniformNode(i, 25)));
        EXPECT_EQ(node[1], ChrelTo8BitAB(ChrelUniformNode(j, 25)));
        EXPECT_EQ(node[2], ChrelTo8BitAB(ChrelUniformNode(k, 25)));
      }
  EXPECT_EQ(Node(grid, 25, 24, 12, 0)[0], 255);
  EXPECT_EQ(Node(grid, 25, 24, 12, 0)[1], 128);  // a = 0
  grid.UnloadPlanes();
  EXPECT_EQ(grid.fFields.planes[0], nullptr);
}

TEST_F(GridTransformsTest, NeutralCurvesBendTheRGBAxes) {
  struct Case {
    const char* name;
    bool invert;
  };
  for (const Case& c : {Case{"identity", false}, Case{"inverting", true}}) {
    SCOPED_TRACE(c.name);
    CountingTransform* rgb = Source(kRGB, kRGB, C("PRGB"), C("PRGB"));
    rgb->pixels = c.invert ? chreltest::InvertPRGB : Copy16;
    ChrelRGBtoRGBGrid grid;
    grid.Build(*rgb);
    // Either way the neutral curve is the identity (a decreasing one is
    // replaced), so the 16 nodes are uniform.
    ChrelCurve256 identity;
    ChrelCurve256Identity(identity.data());
    for (int ch = 0; ch < 3; ++ch)
      for (int i = 0; i < 256; ++i)
        ASSERT_EQ(grid.fFields.curves[ch][i], identity[size_t(i)]) << i;
    ASSERT_EQ(rgb->counts.size(), 17u);  // the gray ramp, then 16 planes
    EXPECT_EQ(rgb->counts[0], 256u);
    EXPECT_EQ(rgb->counts[1], 256u);
    grid.LoadPlanes();
    for (int i = 0; i < 16; ++i) {
      const uint8_t v = ChrelTo8Bit(ChrelUniformNode(i, 16));
      const uint8_t* node = Node(grid, 16, i, 15, 0);
      EXPECT_EQ(node[0], c.invert ? 255 - v : v) << i;
      EXPECT_EQ(node[1], c.invert ? 0 : 255);
      EXPECT_EQ(node[2], c.invert ? 255 : 0);
    }
    grid.UnloadPlanes();
  }
}

TEST_F(GridTransformsTest, LightnessCurvePlacesNodesWhereLRisesEvenly) {
  // L = R squared on the gray axis: nodes crowd where L changes fastest.
  CountingTransform* rgb = Source(kRGB, kLab, C("PRGB"), C("PLAB"));
  rgb->pixels = [](const void* s, void* d, uint32_t n) {
    const auto* in = static_cast<const uint16_t*>(s);
    auto* out = static_cast<uint16_t*>(d);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t r = in[4 * i + 1];
      out[4 * i + 1] = uint16_t(r * r / 32768);
      out[4 * i + 2] = out[4 * i + 3] = 16384;
    }
  };
  ChrelRGBtoLabGrid grid;
  grid.Build(*rgb);
  EXPECT_EQ(grid.fFields.curves[0][0], 0);
  EXPECT_EQ(grid.fFields.curves[0][255], 32768);
  EXPECT_TRUE(ChrelCurve256IsIncreasing(grid.fFields.curves[0]));
  // The slope limit (factor 2) keeps the bottom from flattening to zero.
  for (int i = 1; i < 256; ++i) {
    const int step = grid.fFields.curves[0][i] - grid.fFields.curves[0][i - 1];
    EXPECT_GE(step, 64 - 1) << i;
    EXPECT_LE(step, 258 + 1) << i;
  }
  grid.LoadPlanes();
  // Plane 24 is R = 1: L there is 255 whatever G and B are.
  EXPECT_EQ(Node(grid, 25, 24, 0, 0)[0], 255);
  EXPECT_EQ(Node(grid, 25, 0, 24, 24)[0], 0);
  // The nodes sit at equal steps of L: the middle one at L = 1/2, where a
  // uniform grid would have had L = 1/4.
  EXPECT_NEAR(Node(grid, 25, 12, 0, 0)[0], 128, 4);
  grid.UnloadPlanes();
}

TEST_F(GridTransformsTest, OutputCurveIsAppliedAfterTheGrid) {
  // A Lab-to-RGB source whose RGB is L cubed: the grid holds the values
  // before the curve and the kernel's output curves restore them.
  CountingTransform* labToRGB = Source(kLab, kRGB, C("PLAB"), C("PRGB"));
  labToRGB->pixels = [](const void* s, void* d, uint32_t n) {
    const auto* in = static_cast<const uint16_t*>(s);
    auto* out = static_cast<uint16_t*>(d);
    for (uint32_t i = 0; i < n; ++i) {
      const double l = in[4 * i + 1] / 32768.0;
      const uint16_t v = uint16_t(std::lround(l * l * l * 32768));
      out[4 * i + 1] = out[4 * i + 2] = out[4 * i + 3] = v;
    }
  };
  for (bool hq : {false, true}) {
    ChrelRef<ChrelTransform> fast(
        ChrelMakeOptimizedLabToRGB(context_, *labToRGB, hq));
    std::vector<uint32_t> lab(256), rgb(256);
    for (uint32_t l = 0; l < 256; ++l)
      lab[l] = (l << 8) | (128u << 16) | (128u << 24);
    fast->ApplyToBuffers(lab.data(), rgb.data(), 256, C("plab"), C("prgb"),
                         false);
    for (uint32_t l = 0; l < 256; ++l) {
      const double x = l / 255.0;
      const int want = int(std::lround(x * x * x * 255));
      EXPECT_NEAR(int((rgb[l] >> 8) & 0xFF), want, 3) << l << " hq " << hq;
    }
  }
}

TEST_F(GridTransformsTest, TetrahedralAndTrilinearShareTheGrid) {
  CountingTransform* labToRGB = Source(kLab, kRGB, C("PLAB"), C("PRGB"));
  labToRGB->pixels = [](const void* s, void* d, uint32_t n) {
    const auto* in = static_cast<const uint16_t*>(s);
    auto* out = static_cast<uint16_t*>(d);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t l = in[4 * i + 1], a = in[4 * i + 2], b = in[4 * i + 3];
      out[4 * i + 1] = uint16_t(l * a / 32768);
      out[4 * i + 2] = uint16_t((l + b) / 2);
      out[4 * i + 3] = uint16_t(32768 - a);
    }
  };
  ChrelRef<ChrelTransform> tri(
      ChrelMakeOptimizedLabToRGB(context_, *labToRGB, false));
  ChrelRef<ChrelTransform> tet(
      ChrelMakeOptimizedLabToRGB(context_, *labToRGB, true));
  EXPECT_FALSE(static_cast<ChrelOptimizedLabToRGB*>(tri.Get())->HighQuality());
  EXPECT_TRUE(static_cast<ChrelOptimizedLabToRGB*>(tet.Get())->HighQuality());
  std::vector<uint32_t> lab;
  for (uint32_t l = 0; l < 256; l += 15)
    for (uint32_t a = 0; a < 256; a += 17)
      for (uint32_t b = 0; b < 256; b += 17)
        lab.push_back((l << 8) | (a << 16) | (b << 24));
  const uint32_t n = uint32_t(lab.size());
  std::vector<uint32_t> x(n), y(n);
  tri->ApplyToBuffers(lab.data(), x.data(), n, C("plab"), C("prgb"), false);
  tet->ApplyToBuffers(lab.data(), y.data(), n, C("plab"), C("prgb"), false);
  int most = 0, differing = 0;
  for (uint32_t i = 0; i < n; ++i)
    for (int c = 1; c < 4; ++c) {
      const int d = std::abs(int((x[i] >> (8 * c)) & 0xFF) -
                             int((y[i] >> (8 * c)) & 0xFF));
      most = std::max(most, d);
      differing += d != 0;
    }
  // Two interpolations of one grid: close everywhere, not identical.
  EXPECT_LE(most, 12);
  EXPECT_GT(differing, 0);
}

TEST_F(GridTransformsTest, OverRangeGridSamplesFixedPositions) {
  CountingTransform* f = Source(kRGB, kRGB, C("fRGB"), C("fRGB"));
  f->pixels = [](const void* s, void* d, uint32_t n) {
    std::memmove(d, s, size_t(n) * 16);
  };
  ChrelOverRangeRGBGrid grid;
  grid.Build(*f);
  ASSERT_EQ(f->counts.size(), 32u);
  EXPECT_EQ(f->counts[0], 1024u);
  float positions[kOverRangeNodes];
  ChrelOverRangePositions(grid.fFields.breakpoints, positions);
  grid.LoadPlanes();
  for (int i = 0; i < kOverRangeNodes; ++i) {
    float node[3];
    std::memcpy(node, grid.fFields.planes[i] + (5 * 32 + 31) * 12, 12);
    EXPECT_EQ(node[0], positions[i]);
    EXPECT_EQ(node[1], positions[5]);
    EXPECT_EQ(node[2], 6.0f);
  }
  EXPECT_EQ(positions[0], -1.0f);
  grid.UnloadPlanes();

  // Through the class, an identity source stays an identity out of range.
  ChrelRef<ChrelTransform> fast(
      ChrelMakeOptimizedRGBtoRGBOverRange(context_, *f, true));
  EXPECT_EQ(fast->NativeSource(0), C("fRGB"));
  const float in[2][4] = {{0, -0.5f, 2.25f, 0.3f}, {0, 6.0f, 1.0f, -1.0f}};
  float out[2][4] = {};
  fast->ApplyToBuffers(in, out, 2, C("fRGB"), C("fRGB"), false);
  for (int p = 0; p < 2; ++p)
    for (int c = 1; c < 4; ++c) EXPECT_NEAR(out[p][c], in[p][c], 1e-4) << p;
}

TEST_F(GridTransformsTest, CMYKGridsLockTheSourceAsSpecified) {
  CountingTransform* toRGB = Source(kCMYK, kRGB, C("CMYK"), C("PRGB"));
  toRGB->pixels = [](const void* s, void* d, uint32_t n) {
    const auto* in = static_cast<const uint16_t*>(s);
    auto* out = static_cast<uint16_t*>(d);
    for (uint32_t i = 0; i < n; ++i) {
      const uint16_t c = in[4 * i], m = in[4 * i + 1], y = in[4 * i + 2];
      out[4 * i + 1] = c, out[4 * i + 2] = m, out[4 * i + 3] = y;
    }
  };
  ChrelCMYKtoRGBGrid rgbGrid;
  rgbGrid.Build(*toRGB);
  // Not locked for the build: every plane's call loads it anew.
  EXPECT_EQ(toRGB->loads, 9);
  rgbGrid.LoadPlanes();
  const uint8_t* node = rgbGrid.fFields.planes[8] + ((0 * 9 + 4) * 9 + 2) * 4;
  EXPECT_EQ(node[0], 255);  // C node 8: 32768
  EXPECT_EQ(node[1], 0);
  EXPECT_EQ(node[2], ChrelTo8Bit(4 * 4096));
  EXPECT_EQ(node[3], 0);  // never read; written as zero
  rgbGrid.UnloadPlanes();

  CountingTransform* toLab = Source(kCMYK, kLab, C("CMYK"), C("PLAB"));
  toLab->pixels = [](const void* s, void* d, uint32_t n) {
    // Only cyan darkens; the other inks change nothing.
    const auto* in = static_cast<const uint16_t*>(s);
    auto* out = static_cast<uint16_t*>(d);
    for (uint32_t i = 0; i < n; ++i) {
      out[4 * i + 1] = in[4 * i];
      out[4 * i + 2] = out[4 * i + 3] = 16384;
    }
  };
  ChrelCMYKtoLabGrid labGrid;
  labGrid.Build(*toLab);
  EXPECT_EQ(toLab->loads, 1);
  ChrelCurve256 identity;
  ChrelCurve256Identity(identity.data());
  for (int ink = 1; ink < 4; ++ink)
    EXPECT_EQ(0, std::memcmp(labGrid.fFields.curves[ink], identity.data(),
                             sizeof identity))
        << ink;
  ASSERT_EQ(toLab->counts.size(), 4u + 9u);
  EXPECT_EQ(toLab->counts[4], 729u);
}

// The remaining four-byte records: one source call per plane, and a node's
// bytes are the sampled values' 8-bit forms.
TEST_F(GridTransformsTest, CMYKRecordsSampleEveryPlane) {
  // Pass-through sources: the first three sampled values land on the
  // output's first three channels, the fourth output is 8192.
  auto shift = [](bool cmykIn, bool cmykOut) {
    return [cmykIn, cmykOut](const void* s, void* d, uint32_t n) {
      const auto* in = static_cast<const uint16_t*>(s);
      auto* out = static_cast<uint16_t*>(d);
      for (uint32_t i = 0; i < n; ++i) {
        uint16_t v[3];
        for (int c = 0; c < 3; ++c) v[c] = in[4 * i + c + (cmykIn ? 0 : 1)];
        for (int c = 0; c < 3; ++c) out[4 * i + c + (cmykOut ? 0 : 1)] = v[c];
        if (cmykOut) out[4 * i + 3] = 8192;
      }
    };
  };
  struct Case {
    const char* name;
    int32_t from, to;
    uint32_t inLayout, outLayout;
    int nodes, loads;
    uint32_t perPlane;
  };
  const Case cases[] = {
      {"RGB to CMYK", kRGB, kCMYK, C("PRGB"), C("CMYK"), 25, 1, 625},
      {"Lab to CMYK", kLab, kCMYK, C("PLAB"), C("CMYK"), 25, 1, 625},
      {"CMYK to CMYK", kCMYK, kCMYK, C("CMYK"), C("CMYK"), 16, 16, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingTransform* t = Source(c.from, c.to, c.inLayout, c.outLayout);
    t->pixels = shift(c.from == kCMYK, c.to == kCMYK);
    const uint8_t* const* planes;
    const uint8_t* node;
    auto check = [&](auto& grid) {
      grid.Build(*t);
      grid.LoadPlanes();
      planes = grid.fFields.planes;
      const int n = c.nodes;
      // Plane n-1, second channel node 1, third channel node 2 (and for
      // four channels the fourth at node 0).
      const size_t index =
          c.from == kCMYK ? size_t((1 * n + 2) * n) : size_t(1 * n + 2);
      node = planes[n - 1] + index * 4;
      EXPECT_EQ(node[0], 255);
      EXPECT_EQ(node[1], ChrelTo8Bit(ChrelUniformNode(1, n)));
      EXPECT_EQ(node[2], ChrelTo8Bit(ChrelUniformNode(2, n)));
      EXPECT_EQ(node[3], ChrelTo8Bit(8192));
      grid.UnloadPlanes();
    };
    if (c.from == kRGB) {
      ChrelRGBtoCMYKGrid grid;
      check(grid);
    } else if (c.from == kLab) {
      ChrelLabToCMYKGrid grid;
      check(grid);
    } else {
      ChrelCMYKtoCMYKGrid grid;
      check(grid);
    }
    ASSERT_EQ(t->counts.size(), size_t(c.nodes));
    for (uint32_t n : t->counts) EXPECT_EQ(n, c.perPlane);
    EXPECT_EQ(t->loads, c.loads);  // the CMYK-to-CMYK build does not lock
  }
}

TEST_F(GridTransformsTest, FailuresPassThroughAndLeaveNothingLocked) {
  CountingTransform* rgb = Source(kRGB, kRGB, C("PRGB"), C("PRGB"));
  rgb->pixels = Copy16;
  rgb->failWith = kChrelBadProfile;
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelTransform> t(
                  ChrelMakeOptimizedRGBtoRGB(context_, *rgb, true));
            }),
            kChrelBadProfile);
  EXPECT_EQ(rgb->LockCount(), 0u);

  // Short stack: refused before anything is sampled.
  rgb->failWith = 0;
  rgb->counts.clear();
  const ChrelEvalContext saved = context_->fEvalContext;
  context_->fEvalContext.stackCheck = true;
  context_->fEvalContext.stackBase = ChrelStackPosition();
  context_->fEvalContext.stackSize = 100;
  EXPECT_EQ(
      CodeOf([&] {
        ChrelRef<ChrelTransform> t(ChrelMakeOptimizedRGBtoLab(context_, *rgb));
      }),
      kChrelStackExhausted);
  context_->fEvalContext = saved;
  EXPECT_TRUE(rgb->counts.empty());

  // An XYZ side that is not flat XYZ cannot meet the built-in profiles.
  CountingTransform* xyz = Source(kXYZ, kRGB, C("PXYZ"), C("PRGB"));
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelTransform> t(
                  ChrelMakeOptimizedXYZtoRGB(context_, *xyz, false));
            }),
            kChrelCannotConcat);
}

TEST_F(GridTransformsTest, GridPlanesAreReachableOnlyWhileLocked) {
  CountingTransform* lab = Source(kLab, kLab, C("PLAB"), C("PLAB"));
  lab->pixels = Copy16;
  ChrelRef<ChrelTransform> t(ChrelMakeOptimizedLabToLab(context_, *lab));
  auto& grid = static_cast<ChrelOptimizedLabToLab*>(t.Get())->Record();
  EXPECT_EQ(grid.fFields.planes[0], nullptr);
  t->Lock();
  for (const uint8_t* plane : grid.fFields.planes) EXPECT_NE(plane, nullptr);
  EXPECT_EQ(grid.fStore.Store()->Size(), 25u * 1875u);
  t->Unlock();
  EXPECT_EQ(grid.fFields.planes[24], nullptr);

  // The standard formula has nothing to load and evaluates as is.
  ChrelRef<ChrelTransform> standard(ChrelMakeStandardLabToXYZ(context_, true));
  EXPECT_TRUE(standard->DestinationFlatXYZ());
  EXPECT_EQ(standard->NativeSource(0), C("plab"));
  EXPECT_EQ(standard->NativeDest(0), C("PXYZ"));
  const uint32_t white = 255u << 8 | 128u << 16 | 128u << 24;
  uint16_t xyz[4] = {};
  standard->ApplyToBuffers(&white, xyz, 1, C("plab"), C("PXYZ"), false);
  for (int c = 1; c < 4; ++c) EXPECT_EQ(xyz[c], 32768) << c;
}

// The over-range classes: which path each pixel takes.
class OverRangeTest : public GridTransformsTest {
 protected:
  // fRGB pixels: x -> x / 2 + 0.25 on R, G, B.
  static void Halve(const void* s, void* d, uint32_t n) {
    const auto* in = static_cast<const float*>(s);
    auto* out = static_cast<float*>(d);
    for (uint32_t i = 0; i < 4 * n; ++i)
      out[i] = i % 4 ? in[i] / 2 + 0.25f : in[i];
  }
};

TEST_F(OverRangeTest, InsidePixelsTakeTheEightBitPath) {
  CountingTransform* full = Source(kRGB, kRGB, C("fRGB"), C("fRGB"));
  full->pixels = Halve;
  ChrelRef<ChrelTransform> t(
      ChrelMakeOptimizedMatrixRGBtoRGBOverRange(context_, *full));
  EXPECT_EQ(full->RefCount(), 2);  // held by the test and the fast form
  EXPECT_EQ(full->LockCount(), 1u);
  full->counts.clear();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Runs: inside, outside, outside, inside (NaN counts inside), inside.
  std::vector<float> px = {0, 0.5f,  0.2f, 1.0f,  //
                           0, 1.5f,  0.2f, 0.3f,  //
                           0, -0.1f, 0,    0,     //
                           0, nan,   0.4f, 0.6f,  //
                           0, 0,     0,    0};
  std::vector<float> out(px.size(), -9.0f);
  t->Lock();
  t->EvaluatePixels(px.data(), out.data(), 5);
  t->Unlock();
  ASSERT_EQ(full->counts, std::vector<uint32_t>{2u});
  // Outside pixels are the full path's result exactly.
  EXPECT_EQ(out[5], 1.0f);
  EXPECT_EQ(out[9], 0.2f);
  // Inside pixels are 8-bit results: multiples of 1/255.
  for (int p : {0, 3, 4})
    for (int c = 1; c < 4; ++c) {
      const float v = out[size_t(4 * p + c)] * 255.0f;
      EXPECT_NEAR(v, std::round(v), 1e-3) << p << "," << c;
    }
  EXPECT_NEAR(out[1], 0.5f, 1.5f / 255);
  // The NaN channel came out as 0 would have: 0.25.
  EXPECT_NEAR(out[13], out[17], 0.0f);
  EXPECT_NEAR(out[13], 0.25f, 1.5f / 255);
}

TEST_F(OverRangeTest, BuffersFollowTheRuns) {
  CountingTransform* full = Source(kRGB, kRGB, C("fRGB"), C("fRGB"));
  full->pixels = Halve;
  ChrelRef<ChrelTransform> t(
      ChrelMakeOptimizedMatrixRGBtoRGBOverRange(context_, *full));
  t->Lock();
  full->counts.clear();
  struct Case {
    const char* name;
    float value;
    size_t fullCalls;
    bool allocates;
  };
  for (const Case& c : {Case{"all inside", 0.5f, 0, true},
                        Case{"all outside", 2.0f, 1, false}}) {
    SCOPED_TRACE(c.name);
    full->counts.clear();
    std::vector<float> px(4 * 50, c.value), out(px.size());
    const int before = counter_.allocations, freed = counter_.frees;
    t->EvaluatePixels(px.data(), out.data(), 50);
    EXPECT_EQ(full->counts.size(), c.fullCalls);
    EXPECT_EQ(counter_.allocations != before, c.allocates);
    EXPECT_EQ(counter_.allocations - before, counter_.frees - freed);
  }
  t->Unlock();
}

TEST_F(OverRangeTest, ConcatenationTakesInsideRunsInBatches) {
  CountingTransform* slow = Source(kRGB, kRGB, C("fRGB"), C("prgb"));
  CountingTransform* fast = Source(kRGB, kRGB, C("prgb"), C("prgb"));
  fast->pixels = [](const void* s, void* d, uint32_t n) {
    std::memmove(d, s, size_t(n) * 4);
  };
  ChrelRef<ChrelTransform> t(
      new (context_->Allocator())
          ChrelOptimizedRGBtoRGBOverRangeConcat(context_, *slow, *fast));
  EXPECT_EQ(t->NativeSource(0), C("fRGB"));
  EXPECT_EQ(t->NativeDest(0), C("prgb"));
  EXPECT_EQ(slow->LockCount(), 1u);
  EXPECT_EQ(fast->LockCount(), 1u);
  t->Lock();
  EXPECT_EQ(slow->LockCount(), 2u);
  std::vector<float> px(4 * 600, 0.5f);
  std::vector<uint32_t> out(600);
  t->EvaluatePixels(px.data(), out.data(), 600);
  EXPECT_EQ(fast->counts, (std::vector<uint32_t>{256u, 256u, 88u}));
  EXPECT_TRUE(slow->counts.empty());
  EXPECT_EQ((out[599] >> 8) & 0xFF, 128u);

  // A failing slow path passes its exception on and frees the buffer.
  slow->failWith = kChrelScratchFailure;
  px[4 * 300 + 1] = 7.0f;
  const int frees = counter_.frees;
  EXPECT_EQ(CodeOf([&] { t->EvaluatePixels(px.data(), out.data(), 600); }),
            kChrelScratchFailure);
  EXPECT_EQ(counter_.frees, frees + 1);
  t->Unlock();
  EXPECT_EQ(slow->LockCount(), 1u);
  t.Reset();
  EXPECT_EQ(slow->LockCount(), 0u);
  EXPECT_EQ(slow->RefCount(), 1);
}

}  // namespace grid_transforms_test
