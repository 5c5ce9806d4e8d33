// The main road against Little CMS: the engine's transform between two of
// the shared profiles must give the colours Little CMS gives, compared in
// the destination's Lab, for 16-bit in place, float and 8-bit buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/transforms/chrel_transform.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/kernel_table_param.h"
#include "tests/outside_data.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace main_road_test {

using namespace chrel;

#ifndef TW_HAVE_LCMS2

// Takes the place of the suite in builds without Little CMS, so that the missing comparison shows
// in the test results.
TEST(MainRoad, NeedsLittleCMS) {
  TW_SKIP_OR_FAIL_IN_CI("Little CMS (liblcms2-dev) is not installed");
}

#else

using Bytes = std::vector<uint8_t>;

// Little CMS's exact road: its optimised 16-bit and 8-bit forms trade
// shadow accuracy for speed, which is not what the comparison measures.
constexpr cmsUInt32Number kLcmsFlags = cmsFLAGS_NOOPTIMIZE;

// A file that cannot be opened yields an empty vector and no error here.
Bytes ReadShared(const std::string& name) {
  std::ifstream file(std::string(TW_SHARED_DATA_DIR) + "/icc/" + name,
                     std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// A 17-cube plus grey and primary ramps, as 0..1 triples.
std::vector<double> Samples() {
  std::vector<double> v;
  for (int r = 0; r < 17; ++r)
    for (int g = 0; g < 17; ++g)
      for (int b = 0; b < 17; ++b)
        v.insert(v.end(), {r / 16.0, g / 16.0, b / 16.0});
  for (int i = 0; i <= 255; ++i) {
    const double x = i / 255.0;
    v.insert(v.end(), {x, x, x, x, 0, 0, 0, x, 0, 0, 0, x});
  }
  return v;
}

// Keeps the sum and not the mean, so the caller divides by count and needs at least one sample.
struct Stats {
  double max = 0;
  double sum = 0;
  size_t count = 0;
  void Add(double e) {
    max = std::max(max, e);
    sum += e;
    ++count;
  }
};

class MainRoadTest : public chreltest::ChrelContextTest,
                     public chreltest::KernelTableParam {
 protected:
  // The base class comes first because SetKernelTable needs its context. The check for shared
  // files comes last: GoogleTest runs TearDown even when SetUp ends early, and by then there is a
  // kernel table to restore.
  void SetUp() override {
    ChrelContextTest::SetUp();
    SetKernelTable(context_);
    // Each test reads the shared profiles.
    TW_REQUIRE_SHARED("icc");
  }
  // Undoes SetUp in reverse, so the kernel table is restored before the base class tears down.
  void TearDown() override {
    RestoreKernelTable();
    for (cmsHPROFILE p : profiles_) cmsCloseProfile(p);
    ChrelContextTest::TearDown();
  }
  // The fixture owns the handle and closes it in TearDown, so callers must not close it.
  cmsHPROFILE Lcms(const Bytes& b) {
    cmsHPROFILE p = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
    profiles_.push_back(p);
    return p;
  }

  // Destination colours (0..1) to Lab through Little CMS.
  std::vector<double> ToLab(cmsHPROFILE destination,
                            const std::vector<double>& rgb) {
    // Both branches return one Lab triple per input triple, which lets Compare step through either
    // result by three.
    if (cmsGetColorSpace(destination) == cmsSigGrayData) {
      // Grey values stand in triples here: the first of each is the grey.
      std::vector<double> grey(rgb.size() / 3), out(rgb.size());
      for (size_t i = 0; i < grey.size(); ++i) grey[i] = rgb[i * 3];
      cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
      cmsHTRANSFORM t = cmsCreateTransform(
          destination, TYPE_GRAY_DBL, lab, TYPE_Lab_DBL,
          INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
      cmsDoTransform(t, grey.data(), out.data(), cmsUInt32Number(grey.size()));
      cmsDeleteTransform(t);
      cmsCloseProfile(lab);
      return out;
    }
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(
        destination, TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    std::vector<double> out(rgb.size());
    // TYPE_RGB_DBL takes RGB as 0 to 1, so the values go in unchanged.
    std::vector<double> scaled(rgb);
    cmsDoTransform(t, scaled.data(), out.data(),
                   cmsUInt32Number(rgb.size() / 3));
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    return out;
  }

  Stats Compare(cmsHPROFILE destination, const std::vector<double>& ours,
                const std::vector<double>& theirs) {
    const auto a = ToLab(destination, ours);
    const auto b = ToLab(destination, theirs);
    // The error is the plain distance in Lab (dE76): differences of 0.3, 0.4 and 0 count as 0.5.
    // Both sides pass through the same destination profile, so only the difference between the two
    // results is measured.
    Stats s;
    for (size_t i = 0; i < a.size(); i += 3)
      s.Add(std::sqrt((a[i] - b[i]) * (a[i] - b[i]) +
                      (a[i + 1] - b[i + 1]) * (a[i + 1] - b[i + 1]) +
                      (a[i + 2] - b[i + 2]) * (a[i + 2] - b[i + 2])));
    return s;
  }

  // One sample depth: the engine's grey and RGB layouts with their full
  // scales, and Little CMS's formats with theirs.
  struct Depth {
    uint32_t greyLayout;
    double greyScale;
    uint32_t rgbLayout;
    double rgbScale;
    cmsUInt32Number lcmsGrey;
    cmsUInt32Number lcmsRGB;
    double lcmsScale;
    bool inPlace;  // RGB to RGB converts the source buffer itself
  };

  template <class T>
  static T Quantise(double v) {
    // Integers are rounded to nearest, so 0.5 * 255 = 127.5 becomes 128, where a bare cast would
    // cut it to 127. The scaled value must already fit T.
    if constexpr (std::is_floating_point_v<T>)
      return T(v);
    else
      return T(std::lround(v));
  }

  // Converts the samples both ways and compares them in destination Lab.
  template <class T>
  Stats RunDepth(ChrelTransform& t, cmsHPROFILE ls, cmsHPROFILE ld,
                 const std::vector<double>& samples, bool greyIn, bool greyOut,
                 const Depth& d) {
    const int inCh = greyIn ? 1 : 3, outCh = greyOut ? 1 : 3;
    const size_t n = samples.size() / size_t(inCh);
    // Engine pixels: grey alone, or RGB after a leading pad sample.
    auto at = [](bool grey, size_t i, int c) {
      // In RGB, channel 1 of pixel 2 is at 2 * 4 + 1 + 1 = 10 here, but at 2 * 3 + 1 = 7 in the
      // packed Little CMS buffers.
      return grey ? i : i * 4 + 1 + c;
    };
    std::vector<T> ours(n * (greyIn ? 1 : 4), T(0)), lin(n * inCh);
    std::vector<T> oursOut(n * (greyOut ? 1 : 4), T(0)), lout(n * outCh);
    const double inScale = greyIn ? d.greyScale : d.rgbScale;
    const double outScale = greyOut ? d.greyScale : d.rgbScale;
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < inCh; ++c) {
        // Each side is quantised from the same real value with its own full scale: a 16-bit grey
        // of 0.5 is 16384 for the engine and 32768 for Little CMS.
        const double v = samples[i * inCh + c];
        ours[at(greyIn, i, c)] = Quantise<T>(v * inScale);
        lin[i * inCh + c] = Quantise<T>(v * d.lcmsScale);
      }
    cmsHTRANSFORM x =
        cmsCreateTransform(ls, greyIn ? d.lcmsGrey : d.lcmsRGB, ld,
                           greyOut ? d.lcmsGrey : d.lcmsRGB,
                           INTENT_RELATIVE_COLORIMETRIC, kLcmsFlags);
    cmsDoTransform(x, lin.data(), lout.data(), cmsUInt32Number(n));
    cmsDeleteTransform(x);
    const uint32_t inLayout = greyIn ? d.greyLayout : d.rgbLayout;
    const uint32_t outLayout = greyOut ? d.greyLayout : d.rgbLayout;
    // Only RGB to RGB can share a buffer, since grey pixels have one sample and RGB pixels four.
    const bool inPlace = d.inPlace && !greyIn && !greyOut;
    t.ApplyToBuffers(ours.data(), inPlace ? ours.data() : oursOut.data(),
                     uint32_t(n), inLayout, outLayout, false);
    // After an in-place run the results are in the source buffer. Copying them over lets the code
    // below read oursOut in both cases.
    if (inPlace) oursOut = ours;
    // For a grey destination only the first value of each triple is filled, and that is the one
    // ToLab reads.
    std::vector<double> a(n * 3, 0.0), b(n * 3, 0.0);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < outCh; ++c) {
        // Float results may leave 0 to 1 for colours outside the destination's gamut. Both sides
        // are clamped, so such colours are compared at the gamut's edge.
        a[i * 3 + c] =
            std::clamp(double(oursOut[at(greyOut, i, c)]) / outScale, 0.0, 1.0);
        b[i * 3 + c] =
            std::clamp(double(lout[i * outCh + c]) / d.lcmsScale, 0.0, 1.0);
      }
    return Compare(ld, a, b);
  }

  void RunPair(const char* from, const char* to) {
    SCOPED_TRACE(std::string(from) + " -> " + to);
    const Bytes sb = ReadShared(from), db = ReadShared(to);
    ChrelRef<ChrelProfile> s(
        ChrelMakeMemoryProfileCopy(context_, sb.data(), uint32_t(sb.size())));
    ChrelRef<ChrelProfile> d(
        ChrelMakeMemoryProfileCopy(context_, db.data(), uint32_t(db.size())));
    ChrelEngineRequest r;
    r.source = s.Get();
    r.destination = d.Get();
    // Intent 1 is INTENT_RELATIVE_COLORIMETRIC, the one RunDepth gives Little CMS. The two must
    // change together.
    r.intent = 1;
    ChrelRef<ChrelTransform> t(MakeEngineTransform(context_, r));
    cmsHPROFILE ls = Lcms(sb), ld = Lcms(db);
    const bool greyIn = cmsGetColorSpace(ls) == cmsSigGrayData;
    const bool greyOut = cmsGetColorSpace(ld) == cmsSigGrayData;
    std::vector<double> samples;
    if (greyIn) {
      // Steps of 1/1024 fall on whole 15-bit codes, as i / 1024 * 32768 = 32 * i, so the engine's
      // grey input has no rounding error at that depth.
      for (int i = 0; i <= 1024; ++i) samples.push_back(i / 1024.0);
    } else {
      samples = Samples();
    }
    // Grey buffers are "G15K" (15-bit), "gfk0" and "g8k0".
    const Depth d16{ChrelFourCC("G15K"),
                    32768,
                    ChrelFourCC("XRGB"),
                    65535,
                    TYPE_GRAY_16,
                    TYPE_RGB_16,
                    65535,
                    true};
    const Depth dF{ChrelFourCC("gfk0"),
                   1,
                   ChrelFourCC("fRGB"),
                   1,
                   TYPE_GRAY_FLT,
                   TYPE_RGB_FLT,
                   1,
                   false};
    const Depth d8{ChrelFourCC("g8k0"),
                   255,
                   ChrelFourCC("prgb"),
                   255,
                   TYPE_GRAY_8,
                   TYPE_RGB_8,
                   255,
                   false};
    // The template type must match the sample size of the layouts in the Depth. These are run-time
    // codes, so the compiler cannot catch a mismatch.
    const Stats e16 =
        RunDepth<uint16_t>(*t.Get(), ls, ld, samples, greyIn, greyOut, d16);
    const Stats ef =
        RunDepth<float>(*t.Get(), ls, ld, samples, greyIn, greyOut, dF);
    const Stats e8 =
        RunDepth<uint8_t>(*t.Get(), ls, ld, samples, greyIn, greyOut, d8);
    std::printf(
        "%-18s -> %-18s dE76 16-bit max %.3f mean %.4f | float max "
        "%.3f mean %.4f | 8-bit max %.3f mean %.4f\n",
        from, to, e16.max, e16.sum / e16.count, ef.max, ef.sum / ef.count,
        e8.max, e8.sum / e8.count);
    EXPECT_LE(e16.max, 0.5);
    EXPECT_LE(ef.max, 0.5);
    // The limit is wider here because one 8-bit step is already a visible part of the scale, and
    // input and output are both rounded to it.
    EXPECT_LE(e8.max, 2.0);
  }

  // Handles opened by Lcms. They pile up over all the pairs of a test and are closed together in
  // TearDown.
  std::vector<cmsHPROFILE> profiles_;
};

TEST_P(MainRoadTest, RGBPairsAgreeWithLittleCMS) {
  // The first four pairs go from a wider gamut to a narrower one, where clamping matters; the last
  // goes the other way.
  RunPair("ProPhoto-v4.icc", "sRGB-v4.icc");
  RunPair("ProPhoto-v4.icc", "sRGB-v2-micro.icc");
  RunPair("ProPhoto-v4.icc", "DisplayP3-v4.icc");
  RunPair("Rec2020-v4.icc", "DisplayP3-v4.icc");
  RunPair("sRGB-v4.icc", "ProPhoto-v4.icc");
}

TEST_P(MainRoadTest, GreyPairsAgreeWithLittleCMS) {
  // One pair has grey as destination and the other as source, so both grey branches of RunDepth
  // run, and neither converts in place.
  RunPair("ProPhoto-v4.icc", "sGrey-v4.icc");
  RunPair("sGrey-v4.icc", "sRGB-v4.icc");
}

TW_KERNEL_TABLE_STATES(MainRoadTest);

#endif

}  // namespace main_road_test
