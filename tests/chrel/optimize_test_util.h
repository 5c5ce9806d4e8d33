// What the tests of optimised transforms and black preservation share: a
// context that holds what it makes, the shared profiles, a CMYK press made
// with the engine's own CMYK profile maker (an ideal subtractive press
// whose black ink strength the test picks), engine transforms between
// profiles, and the Lab of a transform's results for comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/transforms/chrel_transform.h"
#include "chrel_fixture.h"
#include "profile_test_util.h"

namespace chreltest {

using Lab3 = std::array<double, 3>;

inline double DeltaE(const Lab3& a, const Lab3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) +
                   (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

inline std::string Text(int32_t code) {
  const uint32_t u = uint32_t(code);
  return {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}

// The press: R = (1 - 0.85 c)(1 - s k), likewise G and B, through the sRGB
// primaries adapted to D50 (inks that leave 15% of the light, like real
// ones); its inverse takes the black it can (k = 1 - max(R, G, B) scaled by
// the strength s).
struct PressModel {
  static double& Strength() {
    static double s = 1.0;
    return s;
  }
  static constexpr double kM[3][3] = {{0.4360747, 0.3850649, 0.1430804},
                                      {0.2225045, 0.7168786, 0.0606169},
                                      {0.0139322, 0.0971045, 0.7141733}};
  static constexpr double kWhite[3] = {0.9642, 1.0, 0.8249};
  static constexpr double kInk = 0.85;

  static double F(double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  }
  static double FInverse(double f) {
    return f > 6.0 / 29 ? f * f * f : (116 * f - 16) * 27 / 24389;
  }
  static void ToLab(const double device[4], double lab[3]) {
    const double s = Strength();
    double rgb[3], xyz[3];
    for (int i = 0; i < 3; ++i)
      rgb[i] = (1 - kInk * device[i]) * (1 - s * device[3]);
    for (int r = 0; r < 3; ++r)
      xyz[r] = kM[r][0] * rgb[0] + kM[r][1] * rgb[1] + kM[r][2] * rgb[2];
    const double fx = F(xyz[0] / kWhite[0]), fy = F(xyz[1]),
                 fz = F(xyz[2] / kWhite[2]);
    lab[0] = 116 * fy - 16;
    lab[1] = 500 * (fx - fy);
    lab[2] = 200 * (fy - fz);
  }
  static void ToDevice(const double lab[3], double device[4],
                       uint8_t* inGamut) {
    const double fy = (lab[0] + 16) / 116;
    const double xyz[3] = {FInverse(fy + lab[1] / 500) * kWhite[0],
                           FInverse(fy),
                           FInverse(fy - lab[2] / 200) * kWhite[2]};
    // The inverse of kM, by cofactors.
    const auto& m = kM;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    double inv[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3,
                  c2 = (r + 2) % 3;
        inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
      }
    double rgb[3];
    bool inside = true;
    for (int r = 0; r < 3; ++r) {
      rgb[r] = inv[r][0] * xyz[0] + inv[r][1] * xyz[1] + inv[r][2] * xyz[2];
      if (rgb[r] < -0.002 || rgb[r] > 1.002) inside = false;
      rgb[r] = std::clamp(rgb[r], 0.0, 1.0);
    }
    const double s = Strength();
    const double hi = std::max({rgb[0], rgb[1], rgb[2]});
    const double k = std::clamp((1 - hi) / s, 0.0, 1.0);
    const double keep = 1 - s * k;
    for (int i = 0; i < 3; ++i)
      device[i] =
          keep > 1e-6 ? std::clamp((1 - rgb[i] / keep) / kInk, 0.0, 1.0) : 0.0;
    device[3] = k;
    if (inGamut) *inGamut = inside ? 0 : 1;
  }
};

class OptimizeFixture : public ChrelHoldingTest {
 protected:
  chrel::ChrelProfile* Shared(const char* name) {
    const std::vector<uint8_t> b = SharedICCBytes(name);
    EXPECT_FALSE(b.empty()) << name;
    return Hold(chrel::ChrelMakeMemoryProfileCopy(context_, b.data(),
                                                  uint32_t(b.size())));
  }
  // A press whose black ink darkens by `strength` (1: to black).
  chrel::ChrelProfile* Press(double strength = 1.0) {
    PressModel::Strength() = strength;
    chrel::ChrelCMYKProfileParameters p;
    p.deviceToLab = PressModel::ToLab;
    p.labToDevice = PressModel::ToDevice;
    p.forwardGridPoints = 17;
    p.inverseGridPoints = 33;
    p.white[0] = 0.9642, p.white[1] = 1, p.white[2] = 0.8249;
    const chrel::ChrelCalendarTime date{2024, 5, 6, 7, 8, 9};
    const auto bytes =
        chrel::ChrelMakeCMYKProfile(context_, p, 0, nullptr, &date);
    return Hold(chrel::ChrelMakeMemoryProfileCopy(context_, bytes.data(),
                                                  uint32_t(bytes.size())));
  }
  chrel::ChrelTransform* Engine(chrel::ChrelProfile* from,
                                chrel::ChrelProfile* to, int32_t intent = 1) {
    chrel::ChrelEngineRequest r;
    r.source = from;
    r.destination = to;
    r.intent = intent;
    return Hold(chrel::MakeEngineTransform(context_, r));
  }
  chrel::ChrelTransform* Engine(const chrel::ChrelEngineRequest& r) {
    return Hold(chrel::MakeEngineTransform(context_, r));
  }

  // The Lab of `transform`'s results for "cmyk" inks, read in the space of
  // `to` (the destination profile of `transform`).
  std::vector<Lab3> ToLab(chrel::ChrelTransform& transform,
                          const std::vector<uint8_t>& inks, uint32_t n,
                          chrel::ChrelProfile* to) {
    using chrel::ChrelFourCC;
    const uint32_t space = uint32_t(transform.DestinationSpace());
    std::vector<uint16_t> out(size_t(n) * 4, 0), lab(size_t(n) * 4, 0);
    std::vector<Lab3> result(n);
    if (space == ChrelFourCC("XYZ ")) {
      transform.ApplyToBuffers(inks.data(), out.data(), n, ChrelFourCC("cmyk"),
                               ChrelFourCC("PXYZ"), false);
      for (uint32_t i = 0; i < n; ++i) {
        // Flat XYZ: a white of (1, 1, 1).
        const double fx = PressModel::F(out[4 * i + 1] / 32768.0),
                     fy = PressModel::F(out[4 * i + 2] / 32768.0),
                     fz = PressModel::F(out[4 * i + 3] / 32768.0);
        result[i] = {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
      }
      return result;
    }
    if (space == ChrelFourCC("Lab ")) {
      transform.ApplyToBuffers(inks.data(), lab.data(), n, ChrelFourCC("cmyk"),
                               ChrelFourCC("PLAB"), false);
    } else {
      const uint32_t layout = space == ChrelFourCC("RGB ")
                                  ? ChrelFourCC("PRGB")
                                  : ChrelFourCC("CMYK");
      transform.ApplyToBuffers(inks.data(), out.data(), n, ChrelFourCC("cmyk"),
                               layout, false);
      chrel::ChrelRef<chrel::ChrelProfile> d50(
          chrel::ChrelLabD50Profile(context_, false));
      chrel::ChrelTransform* reader = Engine(to, d50.Get());
      reader->ApplyToBuffers(out.data(), lab.data(), n, layout,
                             ChrelFourCC("PLAB"), false);
    }
    for (uint32_t i = 0; i < n; ++i)
      result[i] = {lab[4 * i + 1] * 100.0 / 32768.0,
                   (lab[4 * i + 2] - 16384.0) / 128.0,
                   (lab[4 * i + 3] - 16384.0) / 128.0};
    return result;
  }
};

}  // namespace chreltest
