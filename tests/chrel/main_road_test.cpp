// The main road against Little CMS: the engine's transform between two of
// the shared profiles must give the colours Little CMS gives, compared in
// the destination's Lab, for 16-bit in place, float and 8-bit buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/transforms/chrel_transform.h"
#include "tests/chrel/chrel_fixture.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace {

using namespace chrel;

#ifndef TW_HAVE_LCMS2

TEST(MainRoad, NeedsLittleCMS) {
  const char* ci = std::getenv("CI");
  if (ci && std::string(ci) == "true") FAIL() << "liblcms2-dev is needed";
  GTEST_SKIP() << "liblcms2-dev not installed";
}

#else

using Bytes = std::vector<uint8_t>;

// Little CMS's exact road: its optimised 16-bit and 8-bit forms trade
// shadow accuracy for speed, which is not what the comparison measures.
constexpr cmsUInt32Number kLcmsFlags = cmsFLAGS_NOOPTIMIZE;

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

class MainRoadTest : public chreltest::ChrelContextTest {
 protected:
  void TearDown() override {
    for (cmsHPROFILE p : profiles_) cmsCloseProfile(p);
    ChrelContextTest::TearDown();
  }
  cmsHPROFILE Lcms(const Bytes& b) {
    cmsHPROFILE p = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
    profiles_.push_back(p);
    return p;
  }

  // Destination colours (0..1) to Lab through Little CMS.
  std::vector<double> ToLab(cmsHPROFILE destination,
                            const std::vector<double>& rgb) {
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
    Stats s;
    for (size_t i = 0; i < a.size(); i += 3)
      s.Add(std::sqrt((a[i] - b[i]) * (a[i] - b[i]) +
                      (a[i + 1] - b[i + 1]) * (a[i + 1] - b[i + 1]) +
                      (a[i + 2] - b[i + 2]) * (a[i + 2] - b[i + 2])));
    return s;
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
    r.intent = 1;
    ChrelRef<ChrelTransform> t(MakeEngineTransform(context_, r));
    cmsHPROFILE ls = Lcms(sb), ld = Lcms(db);
    const auto samples = Samples();
    const size_t n = samples.size() / 3;

    // 16-bit "XRGB" in place against TYPE_ARGB_16.
    std::vector<uint16_t> x(n * 4);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c)
        x[i * 4 + 1 + c] = uint16_t(std::lround(samples[i * 3 + c] * 65535));
    std::vector<uint16_t> lx(x.size());
    cmsHTRANSFORM t16 =
        cmsCreateTransform(ls, TYPE_ARGB_16, ld, TYPE_ARGB_16,
                           INTENT_RELATIVE_COLORIMETRIC, kLcmsFlags);
    cmsDoTransform(t16, x.data(), lx.data(), cmsUInt32Number(n));
    cmsDeleteTransform(t16);
    t->ApplyToBuffers(x.data(), x.data(), uint32_t(n), ChrelFourCC("XRGB"),
                      ChrelFourCC("XRGB"), false);
    std::vector<double> ours(n * 3), theirs(n * 3);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) {
        ours[i * 3 + c] = x[i * 4 + 1 + c] / 65535.0;
        theirs[i * 3 + c] = lx[i * 4 + 1 + c] / 65535.0;
      }
    Stats e16 = Compare(ld, ours, theirs);

    // Float "fRGB" against a float transform clamped to 0..1.
    std::vector<float> f(n * 4, 0.0f), fo(n * 4, 0.0f), lf(n * 3);
    std::vector<float> in3(n * 3);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c)
        f[i * 4 + 1 + c] = in3[i * 3 + c] = float(samples[i * 3 + c]);
    cmsHTRANSFORM tf =
        cmsCreateTransform(ls, TYPE_RGB_FLT, ld, TYPE_RGB_FLT,
                           INTENT_RELATIVE_COLORIMETRIC, kLcmsFlags);
    cmsDoTransform(tf, in3.data(), lf.data(), cmsUInt32Number(n));
    cmsDeleteTransform(tf);
    t->ApplyToBuffers(f.data(), fo.data(), uint32_t(n), ChrelFourCC("fRGB"),
                      ChrelFourCC("fRGB"), false);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) {
        ours[i * 3 + c] = std::clamp(double(fo[i * 4 + 1 + c]), 0.0, 1.0);
        theirs[i * 3 + c] = std::clamp(double(lf[i * 3 + c]), 0.0, 1.0);
      }
    Stats ef = Compare(ld, ours, theirs);

    // 8-bit "prgb" against TYPE_ARGB_8.
    std::vector<uint8_t> p(n * 4, 0), po(n * 4), lp(n * 4);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c)
        p[i * 4 + 1 + c] = uint8_t(std::lround(samples[i * 3 + c] * 255));
    cmsHTRANSFORM t8 =
        cmsCreateTransform(ls, TYPE_ARGB_8, ld, TYPE_ARGB_8,
                           INTENT_RELATIVE_COLORIMETRIC, kLcmsFlags);
    cmsDoTransform(t8, p.data(), lp.data(), cmsUInt32Number(n));
    cmsDeleteTransform(t8);
    t->ApplyToBuffers(p.data(), po.data(), uint32_t(n), ChrelFourCC("prgb"),
                      ChrelFourCC("prgb"), false);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) {
        ours[i * 3 + c] = po[i * 4 + 1 + c] / 255.0;
        theirs[i * 3 + c] = lp[i * 4 + 1 + c] / 255.0;
      }
    Stats e8 = Compare(ld, ours, theirs);

    std::printf(
        "%-18s -> %-18s dE76 16-bit max %.3f mean %.4f | float max "
        "%.3f mean %.4f | 8-bit max %.3f mean %.4f\n",
        from, to, e16.max, e16.sum / e16.count, ef.max, ef.sum / ef.count,
        e8.max, e8.sum / e8.count);
    EXPECT_LE(e16.max, 0.5);
    EXPECT_LE(ef.max, 0.5);
    EXPECT_LE(e8.max, 2.0);
  }

  // A pair with a grey side: grey buffers are "G15K" (15-bit), "gfk0"
  // and "g8k0" here, against TYPE_GRAY_16, _FLT and _8.
  void RunGreyPair(const char* from, const char* to) {
    SCOPED_TRACE(std::string(from) + " -> " + to);
    const Bytes sb = ReadShared(from), db = ReadShared(to);
    ChrelRef<ChrelProfile> s(
        ChrelMakeMemoryProfileCopy(context_, sb.data(), uint32_t(sb.size())));
    ChrelRef<ChrelProfile> d(
        ChrelMakeMemoryProfileCopy(context_, db.data(), uint32_t(db.size())));
    ChrelEngineRequest r;
    r.source = s.Get();
    r.destination = d.Get();
    r.intent = 1;
    ChrelRef<ChrelTransform> t(MakeEngineTransform(context_, r));
    cmsHPROFILE ls = Lcms(sb), ld = Lcms(db);
    const bool greyIn = cmsGetColorSpace(ls) == cmsSigGrayData;
    const auto all = Samples();
    std::vector<double> samples;
    if (greyIn) {
      for (int i = 0; i <= 1024; ++i) samples.push_back(i / 1024.0);
    } else {
      samples = all;
    }
    const int inCh = greyIn ? 1 : 3, outCh = greyIn ? 3 : 1;
    const size_t n = samples.size() / size_t(inCh);
    auto triples = [&](auto get) {
      std::vector<double> v(n * 3, 0.0);
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < outCh; ++c) v[i * 3 + c] = get(i, c);
      return v;
    };
    const uint32_t grey16 = ChrelFourCC("G15K"), greyF = ChrelFourCC("gfk0"),
                   grey8 = ChrelFourCC("g8k0");
    // 16-bit.
    std::vector<uint16_t> in16(n * (greyIn ? 1 : 4), 0),
        out16(n * (greyIn ? 4 : 1), 0), lin(n * inCh), lout(n * outCh);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < inCh; ++c) {
        const double v = samples[i * inCh + c];
        lin[i * inCh + c] = uint16_t(std::lround(v * 65535));
        if (greyIn)
          in16[i] = uint16_t(std::lround(v * 32768));
        else
          in16[i * 4 + 1 + c] = uint16_t(std::lround(v * 65535));
      }
    cmsHTRANSFORM t16 =
        cmsCreateTransform(ls, greyIn ? TYPE_GRAY_16 : TYPE_RGB_16, ld,
                           greyIn ? TYPE_RGB_16 : TYPE_GRAY_16,
                           INTENT_RELATIVE_COLORIMETRIC, kLcmsFlags);
    cmsDoTransform(t16, lin.data(), lout.data(), cmsUInt32Number(n));
    cmsDeleteTransform(t16);
    t->ApplyToBuffers(in16.data(), out16.data(), uint32_t(n),
                      greyIn ? grey16 : ChrelFourCC("XRGB"),
                      greyIn ? ChrelFourCC("XRGB") : grey16, false);
    Stats e16 = Compare(ld, triples([&](size_t i, int c) {
                          return greyIn ? out16[i * 4 + 1 + c] / 65535.0
                                        : out16[i] / 32768.0;
                        }),
                        triples([&](size_t i, int c) {
                          return lout[i * outCh + c] / 65535.0;
                        }));
    // Float.
    std::vector<float> fin(n * (greyIn ? 1 : 4), 0.0f),
        fout(n * (greyIn ? 4 : 1), 0.0f), lfin(n * inCh), lfout(n * outCh);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < inCh; ++c) {
        const float v = float(samples[i * inCh + c]);
        lfin[i * inCh + c] = v;
        fin[greyIn ? i : i * 4 + 1 + c] = v;
      }
    cmsHTRANSFORM tf =
        cmsCreateTransform(ls, greyIn ? TYPE_GRAY_FLT : TYPE_RGB_FLT, ld,
                           greyIn ? TYPE_RGB_FLT : TYPE_GRAY_FLT,
                           INTENT_RELATIVE_COLORIMETRIC, kLcmsFlags);
    cmsDoTransform(tf, lfin.data(), lfout.data(), cmsUInt32Number(n));
    cmsDeleteTransform(tf);
    t->ApplyToBuffers(fin.data(), fout.data(), uint32_t(n),
                      greyIn ? greyF : ChrelFourCC("fRGB"),
                      greyIn ? ChrelFourCC("fRGB") : greyF, false);
    Stats ef = Compare(
        ld, triples([&](size_t i, int c) {
          return std::clamp(double(fout[greyIn ? i * 4 + 1 + c : i]), 0.0, 1.0);
        }),
        triples([&](size_t i, int c) {
          return std::clamp(double(lfout[i * outCh + c]), 0.0, 1.0);
        }));
    // 8-bit.
    std::vector<uint8_t> bin(n * (greyIn ? 1 : 4), 0),
        bout(n * (greyIn ? 4 : 1), 0), lbin(n * inCh), lbout(n * outCh);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < inCh; ++c) {
        const uint8_t v = uint8_t(std::lround(samples[i * inCh + c] * 255));
        lbin[i * inCh + c] = v;
        bin[greyIn ? i : i * 4 + 1 + c] = v;
      }
    cmsHTRANSFORM t8 =
        cmsCreateTransform(ls, greyIn ? TYPE_GRAY_8 : TYPE_RGB_8, ld,
                           greyIn ? TYPE_RGB_8 : TYPE_GRAY_8,
                           INTENT_RELATIVE_COLORIMETRIC, kLcmsFlags);
    cmsDoTransform(t8, lbin.data(), lbout.data(), cmsUInt32Number(n));
    cmsDeleteTransform(t8);
    t->ApplyToBuffers(bin.data(), bout.data(), uint32_t(n),
                      greyIn ? grey8 : ChrelFourCC("prgb"),
                      greyIn ? ChrelFourCC("prgb") : grey8, false);
    Stats e8 = Compare(
        ld, triples([&](size_t i, int c) {
          return bout[greyIn ? i * 4 + 1 + c : i] / 255.0;
        }),
        triples([&](size_t i, int c) { return lbout[i * outCh + c] / 255.0; }));
    std::printf(
        "%-18s -> %-18s dE76 16-bit max %.3f mean %.4f | float max "
        "%.3f mean %.4f | 8-bit max %.3f mean %.4f\n",
        from, to, e16.max, e16.sum / e16.count, ef.max, ef.sum / ef.count,
        e8.max, e8.sum / e8.count);
    EXPECT_LE(e16.max, 0.5);
    EXPECT_LE(ef.max, 0.5);
    EXPECT_LE(e8.max, 2.0);
  }

  std::vector<cmsHPROFILE> profiles_;
};

TEST_F(MainRoadTest, RGBPairsAgreeWithLittleCMS) {
  RunPair("ProPhoto-v4.icc", "sRGB-v4.icc");
  RunPair("ProPhoto-v4.icc", "sRGB-v2-micro.icc");
  RunPair("ProPhoto-v4.icc", "DisplayP3-v4.icc");
  RunPair("Rec2020-v4.icc", "DisplayP3-v4.icc");
  RunPair("sRGB-v4.icc", "ProPhoto-v4.icc");
}

TEST_F(MainRoadTest, GreyPairsAgreeWithLittleCMS) {
  RunGreyPair("ProPhoto-v4.icc", "sGrey-v4.icc");
  RunGreyPair("sGrey-v4.icc", "sRGB-v4.icc");
}

#endif

}  // namespace
