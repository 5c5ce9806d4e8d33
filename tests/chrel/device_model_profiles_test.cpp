// Profiles from device models: a model that is CIE L*a*b* becomes a Lab
// colour-space profile with an identity lut8; narrower Lab ranges give an
// input profile whose tables clamp; the name comes from the bytes.
#include "chrel/profiles/chrel_device_model_profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"

namespace {

using namespace chrel;
using chreltest::Big32;
using chreltest::FindTag;
using chreltest::TagElement;

constexpr uint32_t C(const char (&text)[5]) { return ChrelFourCC(text); }

// CIEBasedABC as the Lab space (the usual PostScript form), with L* in
// 0..lMax and a*, b* in -abMax..abMax (the standard space: 100, 128/127).
struct LabModel {
  double l[256], a[256], b[256], inv[3][256];
  ChrelDeviceModel model;

  LabModel(double lMin, double lMax, double abMin, double abMax) {
    static constexpr double kWhite[3] = {0.9642, 1, 0.8249};
    for (int i = 0; i < 256; ++i) {
      const double t = i / 255.0;
      l[i] = (lMin + t * (lMax - lMin) + 16) / 116;
      a[i] = (abMin + t * (abMax - abMin)) / 500;
      b[i] = (abMin + t * (abMax - abMin)) / 200;
      const double f = t > 6.0 / 29
                           ? t * t * t
                           : std::max(0.0, 108.0 / 841 * (t - 4.0 / 29));
      for (int c = 0; c < 3; ++c) inv[c][i] = kWhite[c] * f;
    }
    model.kind = kChrelModelCurves;
    model.deviceRanges[0] = {lMin, lMax};
    model.deviceRanges[1] = model.deviceRanges[2] = {abMin, abMax};
    model.inputCurves[0] = {kChrelCurveTable256, l};
    model.inputCurves[1] = {kChrelCurveTable256, a};
    model.inputCurves[2] = {kChrelCurveTable256, b};
    const double first[9] = {1, 1, 1, 1, 0, 0, 0, 0, -1};
    std::copy(first, first + 9, model.first);
    for (int c = 0; c < 3; ++c) {
      model.outputCurves[c] = {kChrelCurveTable256, inv[c]};
      model.white[c] = kWhite[c];
    }
  }
};

std::string DescriptionText(const std::vector<uint8_t>& p) {
  const std::vector<uint8_t> e = TagElement(p, C("desc"));
  if (e.size() < 12 || Big32(e, 0) != C("desc")) return {};
  const uint32_t n = Big32(e, 8);
  if (n == 0 || 12 + size_t(n) > e.size()) return {};
  return std::string(e.begin() + 12, e.begin() + 12 + n - 1);
}

class DeviceModelProfileTest : public chreltest::ChrelContextTest {};

TEST_F(DeviceModelProfileTest, StandardLabIsAnIdentityLut8ColourSpace) {
  LabModel lab(0, 100, -128, 127);
  const std::vector<uint8_t> p =
      ChrelMakeDeviceModelProfile(context_, lab.model, 0, nullptr);
  ASSERT_GE(p.size(), 132u);
  EXPECT_EQ(Big32(p, 0), p.size());
  EXPECT_EQ(Big32(p, 4), C("NLVO"));
  EXPECT_EQ(Big32(p, 8), 0x02100000u);
  EXPECT_EQ(Big32(p, 12), C("spac"));
  EXPECT_EQ(Big32(p, 16), C("Lab "));
  EXPECT_EQ(Big32(p, 20), C("Lab "));
  EXPECT_EQ(Big32(p, 28) & 0xFFFF, 0u) << "hours";
  EXPECT_EQ(Big32(p, 32), 0u) << "minutes and seconds";
  EXPECT_EQ(Big32(p, 36), C("acsp"));
  EXPECT_EQ(Big32(p, 48), 0u) << "no manufacturer";
  EXPECT_EQ(Big32(p, 68), 0x0000F6D6u);
  EXPECT_EQ(Big32(p, 72), 0x00010000u);
  EXPECT_EQ(Big32(p, 76), 0x0000D32Du);
  EXPECT_EQ(Big32(p, 80), C("NLVO"));

  const auto a2b = FindTag(p, C("A2B0"));
  const auto b2a = FindTag(p, C("B2A0"));
  ASSERT_TRUE(a2b.found);
  ASSERT_TRUE(b2a.found);
  EXPECT_EQ(a2b.offset, b2a.offset) << "one element for both";
  const std::vector<uint8_t> lut = TagElement(p, C("A2B0"));
  ASSERT_EQ(lut.size(), 48u + 3 * 256 + 2 * 2 * 2 * 3 + 3 * 256);
  EXPECT_EQ(Big32(lut, 0), C("mft1"));
  EXPECT_EQ(lut[8], 3);
  EXPECT_EQ(lut[9], 3);
  EXPECT_EQ(lut[10], 2);
  for (int c = 0; c < 3; ++c)
    for (int i : {0, 1, 128, 200, 255}) EXPECT_EQ(lut[48 + 256 * c + i], i);

  const std::vector<uint8_t> white = TagElement(p, C("wtpt"));
  ASSERT_EQ(white.size(), 20u);
  EXPECT_EQ(Big32(white, 8), 0x0000F6D6u);
  EXPECT_EQ(Big32(white, 12), 0x00010000u);
  EXPECT_TRUE(FindTag(p, C("cprt")).found);

  const std::string name = DescriptionText(p);
  EXPECT_EQ(name.rfind("Profile ", 0), 0u) << name;
  EXPECT_NE(name.find(" from PostScript CSA"), std::string::npos) << name;
  // The number is a checksum of the bytes: the same model, the same name.
  EXPECT_EQ(ChrelMakeDeviceModelProfile(context_, lab.model, 0, nullptr), p);
}

TEST_F(DeviceModelProfileTest, NarrowLabClampsThroughItsInputTables) {
  LabModel lab(0, 50, -50, 50);
  const std::vector<uint8_t> p =
      ChrelMakeDeviceModelProfile(context_, lab.model, 0, nullptr);
  ASSERT_GE(p.size(), 132u);
  EXPECT_EQ(Big32(p, 12), C("scnr"));
  EXPECT_FALSE(FindTag(p, C("B2A0")).found);
  const std::vector<uint8_t> lut = TagElement(p, C("A2B0"));
  ASSERT_GE(lut.size(), 48u + 3 * 256);
  EXPECT_EQ(lut[48 + 255], 127) << "L* stops at 50";
  EXPECT_EQ(lut[48 + 256 + 0], 78) << "a* starts at -50";
  EXPECT_EQ(lut[48 + 256 + 255], 178);
}

TEST_F(DeviceModelProfileTest, OtherFormsAreNotWrittenYet) {
  ChrelDeviceModel xyz;
  xyz.kind = kChrelModelCurves;
  xyz.white[0] = xyz.white[1] = xyz.white[2] = 1;
  try {
    (void)ChrelMakeDeviceModelProfile(context_, xyz, 0, nullptr);
    FAIL() << "no error";
  } catch (const ChrelException& e) {
    EXPECT_EQ(e.Code(), kChrelUnsupportedProfile);
  }
}

}  // namespace
