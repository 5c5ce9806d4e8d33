// The optimised transforms against the transforms they are made from and
// against Little CMS: the table queries of real matrix/TRC profiles, the
// matrix classes on a 33-cube of 8-bit pixels, and the grid classes on
// 17-cubes, compared in the destination's Lab.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chrel/icc/chrel_engine_transform.h"
#include "chrel/icc/chrel_pair_transform.h"
#include "chrel/optimized/chrel_grid_transforms.h"
#include "chrel/optimized/chrel_matrix_transforms.h"
#include "chrel/optimized/chrel_over_range_transforms.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/profiles/chrel_profile_writer.h"
#include "chrel/profiles/chrel_transform_tag.h"
#include "chrel/transforms/chrel_composite_transforms.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"
#include "tests/chrel/transform_test_util.h"
#include "tests/outside_data.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace optimized_reference_test {

using namespace chrel;
using chreltest::C;

#ifndef TW_HAVE_LCMS2

TEST(OptimizedReference, NeedsLittleCMS) {
  TW_SKIP_OR_FAIL_IN_CI("Little CMS (liblcms2-dev) is not installed");
}

#else

using Bytes = std::vector<uint8_t>;
using Lab = std::array<double, 3>;

double DeltaE(const Lab& a, const Lab& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) +
                   (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// Flat XYZ (white 1, 1, 1) to Lab, and back.
double LabF(double t) {
  return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
}
Lab FlatXYZToLab(double x, double y, double z) {
  return {116 * LabF(y) - 16, 500 * (LabF(x) - LabF(y)),
          200 * (LabF(y) - LabF(z))};
}
double LabFInverse(double f) {
  return f * f * f > 216.0 / 24389 ? f * f * f : (116 * f - 16) * 27 / 24389;
}
void LabToFlatXYZ(const Lab& lab, double xyz[3]) {
  const double fy = (lab[0] + 16) / 116;
  xyz[0] = LabFInverse(fy + lab[1] / 500);
  xyz[1] = LabFInverse(fy);
  xyz[2] = LabFInverse(fy - lab[2] / 200);
}

// A 17-cube of 8-bit triples, first channel slowest.
std::vector<std::array<uint8_t, 3> > Cube(int n) {
  std::vector<std::array<uint8_t, 3> > v;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        v.push_back({uint8_t((i * 255 + (n - 1) / 2) / (n - 1)),
                     uint8_t((j * 255 + (n - 1) / 2) / (n - 1)),
                     uint8_t((k * 255 + (n - 1) / 2) / (n - 1))});
  return v;
}

// 8-bit triples as the engine's "prgb" / "plab" words.
std::vector<uint32_t> Words(const std::vector<std::array<uint8_t, 3> >& v) {
  std::vector<uint32_t> w;
  for (const auto& p : v)
    w.push_back(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 |
                uint32_t(p[2]) << 24);
  return w;
}

uint8_t Channel(uint32_t word, int c) { return uint8_t(word >> (8 * (c + 1))); }

// A scanner profile whose lut takes RGB with gamma 1.8, its channels turned
// round (G, B, R) through D50-adapted sRGB primaries, to Lab.
void RotatedRGBToLab(const double device[4], double lab[3]) {
  const double m[3][3] = {{0.4360, 0.3851, 0.1431},
                          {0.2224, 0.7169, 0.0606},
                          {0.0139, 0.0971, 0.7139}};
  const double lin[3] = {std::pow(device[1], 1.8), std::pow(device[2], 1.8),
                         std::pow(device[0], 1.8)};
  double xyz[3];
  for (int r = 0; r < 3; ++r)
    xyz[r] = m[r][0] * lin[0] + m[r][1] * lin[1] + m[r][2] * lin[2];
  const Lab l = FlatXYZToLab(xyz[0] / 0.9642, xyz[1], xyz[2] / 0.8249);
  std::copy(l.begin(), l.end(), lab);
}

struct Stats {
  double max = 0;
  double sum = 0;
  size_t count = 0;
  void Add(double e) {
    max = std::max(max, e);
    sum += e;
    ++count;
  }
  double Mean() const { return count ? sum / double(count) : 0; }
};

class OptimizedReferenceTest : public chreltest::ChrelHoldingTest {
 protected:
  void SetUp() override {
    ChrelHoldingTest::SetUp();
    // Each test reads the shared profiles.
    TW_REQUIRE_SHARED("icc");
  }
  void TearDown() override {
    for (cmsHPROFILE p : lcms_) cmsCloseProfile(p);
    ChrelHoldingTest::TearDown();
  }

  ChrelProfile* Ours(const Bytes& b) {
    return Hold(
        ChrelMakeMemoryProfileCopy(context_, b.data(), uint32_t(b.size())));
  }
  cmsHPROFILE Theirs(const Bytes& b) {
    cmsHPROFILE p = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
    EXPECT_NE(p, nullptr);
    lcms_.push_back(p);
    return p;
  }
  cmsHPROFILE TheirLab() {
    lcms_.push_back(cmsCreateLab4Profile(nullptr));
    return lcms_.back();
  }
  ChrelProfile* OurLab() { return Hold(ChrelLabD50Profile(context_, false)); }
  ChrelProfile* OurFlatXYZ() {
    return Hold(ChrelBuiltinFlatXYZProfile(context_));
  }
  ChrelTransform* Pair(ChrelProfile* from, ChrelProfile* to) {
    ChrelPairRequest r;
    r.source = from;
    r.destination = to;
    r.intent = 1;
    r.flags = ChrelPairFlags::Internal();
    return Hold(ChrelMakeProfilePairTransform(r));
  }

  // Little CMS, relative colorimetric: `n` pixels between two formats.
  template <class In, class Out>
  std::vector<Out> Run(cmsHPROFILE from, cmsUInt32Number inFormat,
                       cmsHPROFILE to, cmsUInt32Number outFormat,
                       const std::vector<In>& in, size_t n, size_t outPer,
                       cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE) {
    std::vector<Out> out(n * outPer);
    cmsHTRANSFORM t = cmsCreateTransform(from, inFormat, to, outFormat,
                                         INTENT_RELATIVE_COLORIMETRIC, flags);
    EXPECT_NE(t, nullptr);
    cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(n));
    cmsDeleteTransform(t);
    return out;
  }

  // 8-bit RGB words of a profile's space to Lab.
  std::vector<Lab> RGBToLab(cmsHPROFILE rgb, const std::vector<uint32_t>& w) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : w)
      for (int c = 0; c < 3; ++c) bytes.push_back(Channel(v, c));
    const auto d = Run<uint8_t, double>(rgb, TYPE_RGB_8, TheirLab(),
                                        TYPE_Lab_DBL, bytes, w.size(), 3);
    std::vector<Lab> lab(w.size());
    for (size_t i = 0; i < w.size(); ++i)
      lab[i] = {d[3 * i], d[3 * i + 1], d[3 * i + 2]};
    return lab;
  }

  // Both RGB results in the destination's Lab.
  Stats CompareRGB(cmsHPROFILE destination, const std::vector<uint32_t>& ours,
                   const std::vector<uint32_t>& theirs) {
    const auto a = RGBToLab(destination, ours);
    const auto b = RGBToLab(destination, theirs);
    Stats s;
    for (size_t i = 0; i < a.size(); ++i) s.Add(DeltaE(a[i], b[i]));
    return s;
  }

  // Little CMS's 8-bit results as words.
  std::vector<uint32_t> TheirRGB8(cmsHPROFILE from, cmsUInt32Number inFormat,
                                  cmsHPROFILE to,
                                  const std::vector<uint32_t>& in,
                                  cmsUInt32Number flags) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : in)
      for (int c = 0; c < 3; ++c) bytes.push_back(Channel(v, c));
    const auto out = Run<uint8_t, uint8_t>(from, inFormat, to, TYPE_RGB_8,
                                           bytes, in.size(), 3, flags);
    std::vector<uint32_t> w(in.size());
    for (size_t i = 0; i < in.size(); ++i)
      w[i] = uint32_t(out[3 * i]) << 8 | uint32_t(out[3 * i + 1]) << 16 |
             uint32_t(out[3 * i + 2]) << 24;
    return w;
  }

  static std::vector<uint32_t> Apply(ChrelTransform& t,
                                     const std::vector<uint32_t>& in,
                                     uint32_t from, uint32_t to) {
    std::vector<uint32_t> out(in.size());
    t.ApplyToBuffers(in.data(), out.data(), uint32_t(in.size()), from, to,
                     false);
    return out;
  }

  // Ours against Little CMS's unquantised result, in the destination's
  // Lab.
  Stats CompareExact(cmsHPROFILE from, cmsUInt32Number format, cmsHPROFILE to,
                     const std::vector<uint32_t>& in,
                     const std::vector<uint32_t>& ours) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : in)
      for (int c = 0; c < 3; ++c) bytes.push_back(Channel(v, c));
    const auto rgb = Run<uint8_t, double>(from, format, to, TYPE_RGB_DBL, bytes,
                                          in.size(), 3);
    const auto b = Run<double, double>(
        to, TYPE_RGB_DBL, TheirLab(), TYPE_Lab_DBL, Clamped(rgb), in.size(), 3);
    const auto a = RGBToLab(to, ours);
    Stats s;
    for (size_t i = 0; i < in.size(); ++i)
      s.Add(DeltaE(a[i], {b[3 * i], b[3 * i + 1], b[3 * i + 2]}));
    return s;
  }
  static std::vector<double> Clamped(std::vector<double> v) {
    for (double& x : v) x = std::clamp(x, 0.0, 1.0);
    return v;
  }

  // Grids store 8-bit nodes, and those of RGB destinations pass a second
  // 8-bit table after interpolating: inside the gamut a colour may move by
  // up to about 3 in Lab (the mean stays under 1). A cell that straddles
  // the gamut's surface interpolates nodes that were clipped, so colours on
  // or next to the surface move further; the whole cube is only reported.
  static constexpr double kGridBound = 3.0;

  void CheckInsideGamut(const char* name, cmsHPROFILE from,
                        cmsUInt32Number format, cmsHPROFILE to,
                        const std::vector<uint32_t>& in,
                        const std::vector<uint32_t>& ours,
                        const std::vector<uint32_t>& theirs) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : in)
      for (int c = 0; c < 3; ++c) bytes.push_back(Channel(v, c));
    const auto exact = Run<uint8_t, double>(from, format, to, TYPE_RGB_DBL,
                                            bytes, in.size(), 3);
    const auto a = RGBToLab(to, ours), b = RGBToLab(to, theirs);
    Stats all, inside;
    for (size_t i = 0; i < in.size(); ++i) {
      const double e = DeltaE(a[i], b[i]);
      all.Add(e);
      const double* x = &exact[3 * i];
      if (*std::min_element(x, x + 3) >= 16 / 255.0 &&
          *std::max_element(x, x + 3) <= 239 / 255.0)
        inside.Add(e);
    }
    Report(name, all);
    Report("  inside the gamut", inside);
    EXPECT_GT(inside.count, 20u) << name;
    EXPECT_LE(inside.max, kGridBound) << name;
    EXPECT_LE(inside.Mean(), 1.0) << name;
  }

  // Flat XYZ results against wanted Lab colours. Near zero a component's
  // Lab is steep (a few units of 1/32768 move a* or b* by several units),
  // so colours with a component under 1% of white count in the mean only.
  void CheckXYZ(const char* name, const std::vector<uint16_t>& xyz,
                const std::vector<Lab>& want) {
    Stats all, clear;
    for (size_t i = 0; i < want.size(); ++i) {
      double f[3];
      LabToFlatXYZ(want[i], f);
      if (*std::min_element(f, f + 3) < 0 || *std::max_element(f, f + 3) > 1.99)
        continue;  // outside what the encoding holds; clipped alike
      const double e = DeltaE(
          FlatXYZToLab(xyz[4 * i + 1] / 32768.0, xyz[4 * i + 2] / 32768.0,
                       xyz[4 * i + 3] / 32768.0),
          want[i]);
      all.Add(e);
      if (*std::min_element(f, f + 3) >= 0.01) clear.Add(e);
    }
    Report(name, all);
    Report("  every component above 1% of white", clear);
    EXPECT_GT(clear.count, 200u) << name;
    EXPECT_LE(clear.max, kGridBound) << name;
    EXPECT_LE(all.Mean(), 1.0) << name;
  }

  void Report(const char* what, const Stats& s) {
    std::printf("%-44s dE76 max %.3f mean %.4f\n", what, s.max, s.Mean());
  }

  std::vector<cmsHPROFILE> lcms_;
};

TEST_F(OptimizedReferenceTest, RealMatrixProfilesAnswerTheirTableQueries) {
  const Bytes srgb = chreltest::SharedICCBytes("sRGB-v4.icc");
  const Bytes pro = chreltest::SharedICCBytes("ProPhoto-v4.icc");
  ChrelProfile* s = Ours(srgb);
  ChrelProfile* p = Ours(pro);
  ChrelProfile* flat = OurFlatXYZ();
  auto rgbForm = std::make_unique<ChrelRGBToRGBForm>();
  auto toXYZ = std::make_unique<ChrelRGBToXYZForm>();
  auto fromXYZ = std::make_unique<ChrelXYZToRGBForm>();

  EXPECT_TRUE(Pair(s, p)->GetRGBToRGBMatrix(*rgbForm));
  // ProPhoto red is 2.03 sRGB red: beyond what 14 fraction bits hold.
  EXPECT_FALSE(Pair(p, s)->GetRGBToRGBMatrix(*rgbForm));
  ChrelTransform* pToXYZ = Pair(p, flat);
  EXPECT_TRUE(pToXYZ->DestinationFlatXYZ());
  ASSERT_TRUE(pToXYZ->GetRGBToXYZMatrix(*toXYZ));
  // White lands on flat XYZ (1, 1, 1): each row sums to 2^14 (the XYZ
  // samples are 15-bit, the curves 14-bit).
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(toXYZ->matrix[3 * r] + toXYZ->matrix[3 * r + 1] +
                    toXYZ->matrix[3 * r + 2],
                16384, 3)
        << r;
  EXPECT_EQ(toXYZ->input[0][255], 16384);
  ChrelTransform* xyzToS = Pair(flat, s);
  EXPECT_TRUE(xyzToS->SourceFlatXYZ());
  ASSERT_TRUE(xyzToS->GetXYZToRGBMatrix(*fromXYZ));
  EXPECT_EQ(fromXYZ->output[1][0], 0);
  EXPECT_EQ(fromXYZ->output[1][4096], 255);
  // Lab has no matrix form.
  EXPECT_FALSE(Pair(OurLab(), s)->GetXYZToRGBMatrix(*fromXYZ));
}

TEST_F(OptimizedReferenceTest, MatrixClassesFollowTheirSourcesOn33Cube) {
  const Bytes srgb = chreltest::SharedICCBytes("sRGB-v4.icc");
  const Bytes pro = chreltest::SharedICCBytes("ProPhoto-v4.icc");
  ChrelProfile* s = Ours(srgb);
  ChrelProfile* p = Ours(pro);
  ChrelProfile* flat = OurFlatXYZ();
  cmsHPROFILE ls = Theirs(srgb), lp = Theirs(pro);
  const std::vector<uint32_t> cube = Words(Cube(33));

  struct Route {
    const char* name;
    ChrelTransform* engine;
    ChrelTransform* fast;
    cmsHPROFILE from, to;
    // Against Little CMS's 8-bit transform. ProPhoto's 8-bit steps are
    // wide: one step of a saturated blue is over 2 in Lab, and Little CMS's
    // own 8-bit result is 2.2 from its unoptimised one there.
    double eightBitBound;
  };
  std::vector<Route> routes;
  {
    // ProPhoto to sRGB has no RGB-to-RGB form (see above): its matrix
    // road runs through flat XYZ, the two matrix classes in turn.
    ChrelTransform* a = Pair(p, flat);
    ChrelTransform* b = Pair(flat, s);
    auto in = std::make_unique<ChrelRGBToXYZForm>();
    auto out = std::make_unique<ChrelXYZToRGBForm>();
    ASSERT_TRUE(a->GetRGBToXYZMatrix(*in));
    ASSERT_TRUE(b->GetXYZToRGBMatrix(*out));
    ChrelTransform* fa = Hold(ChrelMakeOptimizedMatrixRGBtoXYZ(
        context_, a->DestinationFlatXYZ(), *in));
    ChrelTransform* fb = Hold(
        ChrelMakeOptimizedXYZtoMatrixRGB(context_, b->SourceFlatXYZ(), *out));
    routes.push_back({"ProPhoto-v4 -> sRGB-v4 matrix RGB-XYZ-RGB", Pair(p, s),
                      Hold(ChrelConcat(*fa, *fb)), lp, ls, 2.0});
  }
  {
    ChrelTransform* e = Pair(s, p);
    auto form = std::make_unique<ChrelRGBToRGBForm>();
    ASSERT_TRUE(e->GetRGBToRGBMatrix(*form));
    routes.push_back({"sRGB-v4 -> ProPhoto-v4 matrix RGB to RGB", e,
                      Hold(ChrelMakeOptimizedMatrixRGBtoRGB(context_, *form)),
                      ls, lp, 3.0});
  }
  for (const Route& r : routes) {
    SCOPED_TRACE(r.name);
    const auto engine = Apply(*r.engine, cube, C("prgb"), C("prgb"));
    const auto fast = Apply(*r.fast, cube, C("prgb"), C("prgb"));
    int most = 0;
    for (size_t i = 0; i < cube.size(); ++i)
      for (int c = 0; c < 3; ++c)
        most = std::max(most, std::abs(int(Channel(fast[i], c)) -
                                       int(Channel(engine[i], c))));
    EXPECT_LE(most, 1);
    const Stats e8 =
        CompareRGB(r.to, fast, TheirRGB8(r.from, TYPE_RGB_8, r.to, cube, 0));
    const Stats exact = CompareExact(r.from, TYPE_RGB_8, r.to, cube, fast);
    Report(r.name, e8);
    Report("  against the unquantised result", exact);
    EXPECT_LE(e8.max, r.eightBitBound);
    EXPECT_LE(exact.max, 2.0);
  }
}

// A real over-range transform: pixels outside 0..1 come from the engine's
// float road unchanged, those inside from the 8-bit grid.
TEST_F(OptimizedReferenceTest, OverRangeClassSplitsARealTransform) {
  const Bytes srgb = chreltest::SharedICCBytes("sRGB-v4.icc");
  const Bytes pro = chreltest::SharedICCBytes("ProPhoto-v4.icc");
  ChrelPairRequest r;
  r.source = Ours(srgb);
  r.destination = Ours(pro);
  r.intent = 1;
  r.flags = ChrelPairFlags::Internal();
  r.flags.overRange = true;
  ChrelTransform* t = Hold(ChrelMakeProfilePairTransform(r));
  ASSERT_TRUE(t->IsOverRange());
  auto form = std::make_unique<ChrelRGBOverRangeForm>();
  EXPECT_TRUE(t->GetRGBToRGBOverRange(*form));
  ChrelTransform* fast =
      Hold(ChrelMakeOptimizedMatrixRGBtoRGBOverRange(context_, *t));
  const float in[5][4] = {{0, 0.5f, 0.5f, 0.5f},
                          {0, 1.25f, 0.3f, -0.1f},
                          {0, 0.2f, 0.9f, 0.4f},
                          {0, 2.0f, 2.0f, 2.0f},
                          {0, 1.0f, 0.0f, 0.75f}};
  float ours[5][4] = {}, engine[5][4] = {};
  fast->ApplyToBuffers(in, ours, 5, C("fRGB"), C("fRGB"), false);
  t->ApplyToBuffers(in, engine, 5, C("fRGB"), C("fRGB"), false);
  for (int p = 0; p < 5; ++p) {
    const bool inside = ChrelFloatPixelInRange(in[p]);
    for (int c = 1; c < 4; ++c) {
      if (inside)
        EXPECT_NEAR(ours[p][c], engine[p][c], 2.5 / 255) << p << "," << c;
      else
        EXPECT_EQ(ours[p][c], engine[p][c]) << p << "," << c;
    }
  }
}

TEST_F(OptimizedReferenceTest, GridClassesAgreeWithLittleCMSOn17Cubes) {
  const Bytes srgb = chreltest::SharedICCBytes("sRGB-v4.icc");
  const Bytes pro = chreltest::SharedICCBytes("ProPhoto-v4.icc");
  ChrelProfile* s = Ours(srgb);
  ChrelProfile* p = Ours(pro);
  ChrelProfile* lab = OurLab();
  ChrelProfile* flat = OurFlatXYZ();
  cmsHPROFILE ls = Theirs(srgb), lp = Theirs(pro), ll = TheirLab();

  // A lut profile written by the engine, read by both.
  ChrelCalendarTime date{2026, 12, 16, 12, 0, 0};
  ChrelProfileWriter writer(context_, ChrelFourCC("scnr"), ChrelFourCC("RGB "),
                            ChrelFourCC("Lab "), 0, &date);
  CTransformTag a2b(ChrelFourCC("A2B0"));
  a2b.SetSpaces(ChrelFourCC("RGB "), ChrelFourCC("Lab "));
  a2b.SetDeviceToLab(RotatedRGBToLab);
  a2b.SetInputChannels(3);
  a2b.SetGridPoints(33);
  CXYZTag white(ChrelFourCC("wtpt"), 0.9642, 1.0, 0.8249);
  writer.AddTag(&a2b);
  writer.AddTag(&white);
  const ChrelProfileBytes lutBytes = writer.MakeProfileBytes();
  const Bytes lut(lutBytes.data(), lutBytes.data() + lutBytes.size());
  ChrelProfile* scanner = Ours(lut);
  cmsHPROFILE lscanner = Theirs(lut);

  const auto cube = Cube(17);
  const std::vector<uint32_t> words = Words(cube);

  // RGB or Lab sources to RGB.
  struct ToRGB {
    const char* name;
    ChrelTransform* fast;
    cmsHPROFILE from;
    cmsUInt32Number format;
    cmsHPROFILE to;
    uint32_t layout;
  };
  ChrelTransform* labToS = Pair(lab, s);
  ChrelTransform* scannerToS = Pair(scanner, s);
  ChrelTransform* pToS = Pair(p, s);
  const ToRGB toRGB[] = {
      {"lut RGB -> sRGB-v4 grid trilinear",
       Hold(ChrelMakeOptimizedRGBtoRGB(context_, *scannerToS, false)), lscanner,
       TYPE_RGB_8, ls, C("prgb")},
      {"lut RGB -> sRGB-v4 grid tetrahedral",
       Hold(ChrelMakeOptimizedRGBtoRGB(context_, *scannerToS, true)), lscanner,
       TYPE_RGB_8, ls, C("prgb")},
      {"ProPhoto-v4 -> sRGB-v4 grid tetrahedral",
       Hold(ChrelMakeOptimizedRGBtoRGB(context_, *pToS, true)), lp, TYPE_RGB_8,
       ls, C("prgb")},
      {"Lab D50 -> sRGB-v4 grid trilinear",
       Hold(ChrelMakeOptimizedLabToRGB(context_, *labToS, false)), ll,
       TYPE_Lab_8, ls, C("plab")},
      {"Lab D50 -> sRGB-v4 grid tetrahedral",
       Hold(ChrelMakeOptimizedLabToRGB(context_, *labToS, true)), ll,
       TYPE_Lab_8, ls, C("plab")},
  };
  for (const ToRGB& t : toRGB) {
    SCOPED_TRACE(t.name);
    const auto ours = Apply(*t.fast, words, t.layout, C("prgb"));
    const auto theirs =
        TheirRGB8(t.from, t.format, t.to, words, cmsFLAGS_NOOPTIMIZE);
    CheckInsideGamut(t.name, t.from, t.format, t.to, words, ours, theirs);
  }

  // sRGB to Lab D50: the 8-bit Lab bytes against Little CMS's Lab.
  {
    ChrelTransform* fast =
        Hold(ChrelMakeOptimizedRGBtoLab(context_, *Pair(s, lab)));
    const auto ours = Apply(*fast, words, C("prgb"), C("plab"));
    const auto theirs = RGBToLab(ls, words);
    Stats e;
    for (size_t i = 0; i < words.size(); ++i) {
      const Lab mine = {Channel(ours[i], 0) * 100.0 / 255,
                        Channel(ours[i], 1) - 128.0,
                        Channel(ours[i], 2) - 128.0};
      e.Add(DeltaE(mine, theirs[i]));
    }
    Report("sRGB-v4 -> Lab D50 grid trilinear", e);
    EXPECT_LE(e.max, 2.0);
  }

  // Flat XYZ sides, compared in Lab with white (1, 1, 1), which is Lab D50.
  const auto srgbLab = RGBToLab(ls, words);
  for (bool hq : {false, true}) {
    SCOPED_TRACE(hq ? "tetrahedral" : "trilinear");
    ChrelTransform* toXYZ =
        Hold(ChrelMakeOptimizedRGBtoXYZ(context_, *Pair(s, flat), hq));
    EXPECT_TRUE(toXYZ->DestinationFlatXYZ());
    std::vector<uint16_t> xyz(4 * words.size());
    toXYZ->ApplyToBuffers(words.data(), xyz.data(), uint32_t(words.size()),
                          C("prgb"), C("PXYZ"), false);
    CheckXYZ(hq ? "sRGB-v4 -> Flat XYZ grid tetrahedral"
                : "sRGB-v4 -> Flat XYZ grid trilinear",
             xyz, srgbLab);

    // Back: the flat XYZ of Little CMS's sRGB colours to sRGB.
    ChrelTransform* fromXYZ =
        Hold(ChrelMakeOptimizedXYZtoRGB(context_, *Pair(flat, s), hq));
    EXPECT_TRUE(fromXYZ->SourceFlatXYZ());
    std::vector<uint16_t> in(4 * words.size());
    std::vector<double> labs;
    for (size_t i = 0; i < words.size(); ++i) {
      double f[3];
      LabToFlatXYZ(srgbLab[i], f);
      for (int c = 0; c < 3; ++c)
        in[4 * i + 1 + size_t(c)] =
            uint16_t(std::lround(std::clamp(f[c], 0.0, 1.99) * 32768));
      labs.insert(labs.end(), srgbLab[i].begin(), srgbLab[i].end());
    }
    std::vector<uint32_t> ours(words.size());
    fromXYZ->ApplyToBuffers(in.data(), ours.data(), uint32_t(words.size()),
                            C("PXYZ"), C("prgb"), false);
    const auto t8 = Run<double, uint8_t>(ll, TYPE_Lab_DBL, ls, TYPE_RGB_8, labs,
                                         words.size(), 3);
    std::vector<uint32_t> theirs(words.size());
    for (size_t i = 0; i < words.size(); ++i)
      theirs[i] = uint32_t(t8[3 * i]) << 8 | uint32_t(t8[3 * i + 1]) << 16 |
                  uint32_t(t8[3 * i + 2]) << 24;
    CheckInsideGamut(hq ? "Flat XYZ -> sRGB-v4 grid tetrahedral"
                        : "Flat XYZ -> sRGB-v4 grid trilinear",
                     ls, TYPE_RGB_8, ls, words, ours, theirs);
  }

  // Lab D50 to flat XYZ over the 17-cube of 8-bit Lab, where XYZ holds it.
  {
    ChrelTransform* fast =
        Hold(ChrelMakeOptimizedLabToXYZ(context_, *Pair(lab, flat)));
    std::vector<uint16_t> xyz(4 * words.size());
    fast->ApplyToBuffers(words.data(), xyz.data(), uint32_t(words.size()),
                         C("plab"), C("PXYZ"), false);
    std::vector<Lab> want(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
      cmsCIELab l{cube[i][0] * 100.0 / 255, cube[i][1] - 128.0,
                  cube[i][2] - 128.0};
      want[i] = {l.L, l.a, l.b};
    }
    CheckXYZ("Lab D50 -> Flat XYZ grid trilinear", xyz, want);
  }
}

// ProPhoto RGB to sRGB in 8 bits through the RGB grid, in codes against
// Little CMS's unoptimised 8-bit transform. The grid's 16 nodes per axis
// lie on the neutral axis's curve and hold 8-bit values; ProPhoto's nodes
// far outside sRGB are clipped, so a cell that reaches past the gamut's
// surface bends the colours inside it: that, not a fault, is where the
// largest errors are, and they bound what this grid can do.
TEST_F(OptimizedReferenceTest, ProPhotoToSRGBGridErrorInCodes) {
  const Bytes srgb = chreltest::SharedICCBytes("sRGB-v4.icc");
  const Bytes pro = chreltest::SharedICCBytes("ProPhoto-v4.icc");
  ChrelTransform* pToS = Pair(Ours(pro), Ours(srgb));
  const auto words = Words(Cube(52));
  const auto theirs = TheirRGB8(Theirs(pro), TYPE_RGB_8, Theirs(srgb), words,
                                cmsFLAGS_NOOPTIMIZE);
  const auto exact = Apply(*pToS, words, C("prgb"), C("prgb"));
  struct Road {
    const char* name;
    bool tetrahedral;
    double max, mean;
  } roads[] = {{"trilinear", false, 48, 1.0}, {"tetrahedral", true, 48, 0.75}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const auto ours = Apply(
        *Hold(ChrelMakeOptimizedRGBtoRGB(context_, *pToS, road.tetrahedral)),
        words, C("prgb"), C("prgb"));
    Stats all, engine;
    for (size_t i = 0; i < words.size(); ++i)
      for (int c = 0; c < 3; ++c) {
        all.Add(std::abs(Channel(ours[i], c) - Channel(theirs[i], c)));
        engine.Add(std::abs(Channel(exact[i], c) - Channel(theirs[i], c)));
      }
    std::printf(
        "ProPhoto-v4 -> sRGB-v4 8-bit grid %-11s codes max %.0f "
        "mean %.3f (unoptimised: max %.0f)\n",
        road.name, all.max, all.Mean(), engine.max);
    EXPECT_LE(engine.max, 1.0);
    EXPECT_LE(all.max, road.max);
    EXPECT_LE(all.Mean(), road.mean);
  }
}
#endif

}  // namespace optimized_reference_test
