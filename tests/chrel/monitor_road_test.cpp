// The image pane's monitor road through the flat interface, as the program
// takes it: a context with every default, the display profile, a profile
// from the DNG layer's ProPhoto RGB bytes, one perceptual transform with
// black-point compensation, both profiles released, and the 16-bit 'XRGB'
// preview converted in place. Checked against Little CMS on the same two
// profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "chrel/api/chrel_api.h"
#include "chrel/api/chrel_display_api.h"
#include "chrel/api/chrel_profile_api.h"
#include "chrel/api/chrel_transform_api.h"
#include "chrel/core/chrel_options.h"
#include "chrel/core/chrel_status.h"
#include "env_guard.h"
#include "icc_bytes.h"
#include "platform/display_profile.h"
#include "tests/dng/prophoto_icc.h"
#include "tests/outside_data.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace monitor_road_test {

using namespace chrel;
using chreltest::Bytes;

constexpr uint32_t kXRGB = ChrelFourCC("XRGB");

// The pane's transform, made as the pane makes it; the display profile's
// bytes come back for the reference.
struct Road {
  ChrelGlobals* context = nullptr;
  ChrelTransform* transform = nullptr;
  Bytes display;
  Bytes prophoto;

  explicit Road(const char* displayProfile) {
    // Lives until the constructor returns, so the setting is in force while the display profile is
    // looked up. A null path selects the built-in profile.
    twtest::ScopedEnv env(platform::kDisplayProfileVariable, displayProfile);
    EXPECT_EQ(ChrelCreateGlobals(&context, nullptr), 0u);
    ChrelProfile* monitor = nullptr;
    EXPECT_EQ(ChrelGetDisplayProfile(context, &monitor), 0u);
    // The size is asked for first, because the buffer must be large enough before the data call
    // fills it.
    uint32_t size = 0;
    EXPECT_EQ(ChrelGetProfileSize(context, monitor, &size), 0u);
    display.resize(size);
    EXPECT_EQ(ChrelGetProfileData(context, monitor, display.data()), 0u);

    // Kept as a member because the reference conversion has to open the same source profile from
    // the same bytes.
    prophoto = twtest::ProPhotoICCBytes();
    EXPECT_FALSE(prophoto.empty());
    ChrelProfile* working = nullptr;
    EXPECT_EQ(ChrelMakeProfileFromData(context, &working, prophoto.data(),
                                       uint32_t(prophoto.size())),
              0u);

    const ChrelOptionPair pairs[] = {{ChrelFourCC("kptc"), 1},
                                     {ChrelFourCC("optL"), 100}};
    // The count must match the number of pairs above.
    const ChrelOptionList options{2, pairs};
    // The source profile comes before the destination, and the 0 is the perceptual rendering
    // intent.
    EXPECT_EQ(
        ChrelMakeTransform(context, &transform, working, monitor, 0, &options),
        0u);
    // Both profiles go before the transform is first applied, so the conversions in these tests
    // also show that it works without the caller's handles.
    EXPECT_EQ(ChrelReleaseProfile(context, working), 0u);
    EXPECT_EQ(ChrelReleaseProfile(context, monitor), 0u);
  }
  ~Road() {
    // The transform goes before the context it was made in. It is null if its creation failed, and
    // then the context alone is disposed of.
    if (transform) {
      EXPECT_EQ(ChrelReleaseTransform(context, transform), 0u);
    }
    EXPECT_EQ(ChrelDisposeGlobals(context), 0u);
  }

  // Source and destination are the same buffer. The count is in pixels, four words each, so the
  // vector's length must be a multiple of four. A failed assertion here leaves this function but
  // not the calling test.
  void Convert(std::vector<uint16_t>& pixels) {
    ASSERT_EQ(
        ChrelApplyTransform(context, transform, pixels.data(), pixels.data(),
                            uint32_t(pixels.size() / 4), kXRGB, kXRGB, nullptr),
        0u);
  }
};

// A 17-cube and random colours, each pixel's pad word a value of its own.
std::vector<uint16_t> Pixels() {
  std::vector<uint16_t> v;
  // 16 * 4096 is 65536, one too many for 16 bits, so the top level is cut to 65535.
  auto level = [](int i) { return uint16_t(std::min(65535, i * 4096)); };
  for (int r = 0; r < 17; ++r)
    for (int g = 0; g < 17; ++g)
      for (int b = 0; b < 17; ++b)
        v.insert(v.end(),
                 {uint16_t(v.size() * 7), level(r), level(g), level(b)});
  // The fixed seed repeats the same colours in every run. Masking the raw generator output avoids
  // the standard distributions, whose results differ between libraries.
  std::mt19937 random(41);
  for (int i = 0; i < 20000; ++i) {
    // The size is read before the word is added, so the pad is seven times its own index, cut to
    // 16 bits.
    v.push_back(uint16_t(v.size() * 7));
    for (int c = 0; c < 3; ++c) v.push_back(uint16_t(random() & 0xFFFF));
  }
  return v;
}

TEST(MonitorRoad, TheDisplayProfileComesFromTheSettingOrIsTheBuiltInSRGB) {
  TW_REQUIRE_SHARED("icc");
  const std::string path = chreltest::SharedIccPath("sRGB-v4.icc");
  Road file(path.c_str());
  // The profile must come back byte for byte as it is in the file.
  EXPECT_EQ(file.display, chreltest::ReadFileBytes(path));
  ASSERT_NE(file.transform, nullptr);
  Road builtin(nullptr);
  EXPECT_NE(builtin.display, file.display);
  // An ICC header takes 128 bytes, so anything longer has more than a header.
  EXPECT_GT(builtin.display.size(), 128u);
  ASSERT_NE(builtin.transform, nullptr);
}

TEST(MonitorRoad, InPlaceOutOfPlaceAndPooledRunsAgree) {
  TW_REQUIRE_SHARED("icc");
  Road road(chreltest::SharedIccPath("sRGB-v4.icc").c_str());
  const std::vector<uint16_t> input = Pixels();
  // This first run uses the context's default threading and is what the later runs are compared
  // with.
  std::vector<uint16_t> inPlace = input;
  road.Convert(inPlace);
  for (size_t i = 0; i < input.size(); i += 4)
    ASSERT_EQ(inPlace[i], input[i]) << "pad word of pixel " << i / 4;

  // The filler shows which words were never written: colour words must lose it and pad words must
  // keep it.
  std::vector<uint16_t> apart(input.size(), 0xABCD);
  ASSERT_EQ(ChrelApplyTransform(road.context, road.transform, input.data(),
                                apart.data(), uint32_t(input.size() / 4), kXRGB,
                                kXRGB, nullptr),
            0u);
  for (size_t i = 0; i < input.size(); i += 4) {
    ASSERT_EQ(apart[i], 0xABCD) << "the destination's pad is left alone";
    for (int c = 1; c < 4; ++c) ASSERT_EQ(apart[i + c], inPlace[i + c]);
  }

  // Switches the pool off to get a run on the calling thread alone. It is switched on again below,
  // to show that the pool still gives the same result after the change.
  ASSERT_EQ(ChrelSetOption(road.context, ChrelFourCC("MPS "), 0), 0u);
  std::vector<uint16_t> single = input;
  road.Convert(single);
  EXPECT_EQ(single, inPlace) << "the calling thread alone gives the same";
  ASSERT_EQ(ChrelSetOption(road.context, ChrelFourCC("MPS "), 1), 0u);
  std::vector<uint16_t> again = input;
  road.Convert(again);
  EXPECT_EQ(again, inPlace);
}

#ifndef TW_HAVE_LCMS2

// Takes the place of the comparisons when the library is absent, so that their absence shows up in
// the test results.
TEST(MonitorRoad, NeedsLittleCMS) {
  TW_SKIP_OR_FAIL_IN_CI("Little CMS (liblcms2-dev) is not installed");
}

#else

// Little CMS's road on the same buffer: perceptual, black-point
// compensation, no optimisation, so its own shortcuts do not blur the
// comparison.
std::vector<uint16_t> Reference(const Bytes& source, const Bytes& display,
                                const std::vector<uint16_t>& input) {
  cmsHPROFILE s =
      cmsOpenProfileFromMem(source.data(), cmsUInt32Number(source.size()));
  cmsHPROFILE d =
      cmsOpenProfileFromMem(display.data(), cmsUInt32Number(display.size()));
  EXPECT_TRUE(s && d);
  // The alpha flag copies the first word of each pixel. Without it that word would keep the 0 the
  // output starts with.
  cmsHTRANSFORM t =
      cmsCreateTransform(s, TYPE_ARGB_16, d, TYPE_ARGB_16, INTENT_PERCEPTUAL,
                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE |
                             cmsFLAGS_COPY_ALPHA);
  std::vector<uint16_t> out(input.size(), 0);
  cmsDoTransform(t, input.data(), out.data(),
                 cmsUInt32Number(input.size() / 4));
  cmsDeleteTransform(t);
  cmsCloseProfile(s);
  cmsCloseProfile(d);
  return out;
}

// Display RGB to Lab through Little CMS.
std::vector<double> Lab(const Bytes& display,
                        const std::vector<uint16_t>& pixels) {
  cmsHPROFILE d =
      cmsOpenProfileFromMem(display.data(), cmsUInt32Number(display.size()));
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // Relative colorimetric keeps the display's own white as the Lab white. The output is three
  // doubles per pixel, with nothing for the pad word.
  cmsHTRANSFORM t = cmsCreateTransform(d, TYPE_ARGB_16, lab, TYPE_Lab_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  std::vector<double> out(pixels.size() / 4 * 3);
  cmsDoTransform(t, pixels.data(), out.data(),
                 cmsUInt32Number(pixels.size() / 4));
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  cmsCloseProfile(d);
  return out;
}

// Converts the same pixels both ways and takes both results to Lab through the same display
// profile, so the distance measures how far apart the displayed colours are. Raw channel
// differences are tracked as well, because a large step in a dark channel can be a small one in
// Lab.
void CompareWithLittleCMS(const char* displayProfile) {
  Road road(displayProfile);
  const std::vector<uint16_t> input = Pixels();
  std::vector<uint16_t> ours = input;
  road.Convert(ours);
  const std::vector<uint16_t> theirs =
      Reference(road.prophoto, road.display, input);
  const std::vector<double> a = Lab(road.display, ours),
                            b = Lab(road.display, theirs);
  double worstDE = 0, sumDE = 0;
  int worstChannel = 0;
  for (size_t p = 0; p < input.size() / 4; ++p) {
    const double dL = a[3 * p] - b[3 * p], da = a[3 * p + 1] - b[3 * p + 1],
                 db = a[3 * p + 2] - b[3 * p + 2];
    // The plain Euclidean distance in Lab, known as CIE76.
    const double dE = std::sqrt(dL * dL + da * da + db * db);
    worstDE = std::max(worstDE, dE);
    sumDE += dE;
    for (int c = 1; c < 4; ++c)
      worstChannel = std::max(worstChannel, std::abs(int(ours[4 * p + c]) -
                                                     int(theirs[4 * p + c])));
  }
  // Printed on success too, so that a drift toward the limits can be seen before they are crossed.
  std::printf(
      "monitor road (%s): dE76 max %.3f mean %.4f, channel max %d / 65535\n",
      displayProfile ? "sRGB-v4 file" : "built-in sRGB", worstDE,
      sumDE / double(input.size() / 4), worstChannel);
  EXPECT_LE(worstDE, 0.5);
  // 0.002 of full scale is 131 steps after truncation.
  EXPECT_LE(worstChannel, int(0.002 * 65535));
}

TEST(MonitorRoad, AgreesWithLittleCMSOnTheSettingsDisplayProfile) {
  TW_REQUIRE_SHARED("icc");
  CompareWithLittleCMS(chreltest::SharedIccPath("sRGB-v4.icc").c_str());
}

TEST(MonitorRoad, AgreesWithLittleCMSOnTheBuiltInSRGB) {
  CompareWithLittleCMS(nullptr);
}

#endif

}  // namespace monitor_road_test
