/*
 * Checks color space objects: their matrices to and from the profile connection space, their
 * encoding curves, the type codes that select them and the ICC profiles they carry. A profile
 * comes from ICCProfileData as a size and a pointer; FindTag then walks its tag table, and the
 * small readers at the top pick numbers and signatures out of the raw bytes. The profile contents
 * can thus be compared with the matrices and expected gammas without an ICC library. Spaces
 * without a profile must say so through the same call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dng/base/dng_utils.h"
#include "dng/color/dng_color_space.h"

namespace color_space_test {

// ICC numbers are big-endian, so the value is built byte by byte, whatever the host order or
// alignment. Each byte is widened before the shift, since a promoted int would overflow for a
// first byte of 0x80 or more.
uint32_t Big32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
         (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Signatures are four characters with no terminator, hence the explicit length. Short ones are
// padded with a blank, so callers must compare with "XYZ " and "RGB ".
std::string Sig(const uint8_t* p) {
  return std::string(reinterpret_cast<const char*>(p), 4);
}

dng_vector_3 D50() {
  const dng_xyz_value w = D50WhiteAsXYZ();
  return dng_vector_3(w.X, w.Y, w.Z);
}

// Finds a tag's data; null when the profile has no such tag.
const uint8_t* FindTag(const uint8_t* icc, const char* signature,
                       uint32_t* size = nullptr) {
  // The tag count follows the 128-byte header, and the 12-byte entries start at 132: signature,
  // offset, size. Entry 2, for instance, is at 132 + 24 = 156.
  const uint32_t count = Big32(icc + 128);
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* entry = icc + 132 + 12 * i;
    if (Sig(entry) == signature) {
      if (size) *size = Big32(entry + 8);
      // The stored offset counts from the start of the profile, not from the entry.
      return icc + Big32(entry + 4);
    }
  }
  return nullptr;
}

// The cast to a signed value comes before the division, so negative numbers survive: 0x00018000
// gives 1.5 and 0xFFFF0000 gives -1.
double S15Fixed16(const uint8_t* p) { return int32_t(Big32(p)) / 65536.0; }

TEST(DngColorSpace, RgbSpacesMapWhiteToD50) {
  const uint32_t rgbTypes[] = {2, 3, 4, 5, 6, 7, 8, 9};
  dng_vector ones;
  ones.SetIdentity(3);
  for (uint32_t type : rgbTypes) {
    const dng_color_space* space = ColorSpaceByType(type);
    ASSERT_NE(space, nullptr) << type;
    // Multiplying by a vector of ones adds up each matrix row, which is where full white in the
    // space lands; it has to be the D50 white point.
    const dng_vector white = space->MatrixToPCS() * ones;
    for (uint32_t k = 0; k < 3; k++)
      EXPECT_NEAR(white[k], D50()[k], 1e-12) << type;
    const dng_matrix product = space->MatrixFromPCS() * space->MatrixToPCS();
    EXPECT_TRUE(IsNearIdentityMatrix(product, 1e-10)) << type;
  }
  const dng_vector fake = dng_space_fakeRGB::Get().MatrixToPCS() * ones;
  EXPECT_NEAR(fake[2], D50()[2], 1e-12);
}

TEST(DngColorSpace, TypeCodesAndEncodings) {
  EXPECT_EQ(ColorSpaceByType(0), nullptr);
  EXPECT_EQ(ColorSpaceByType(13), nullptr);
  // Addresses are compared, so the lookup must hand out the shared instance and not an equal copy.
  EXPECT_EQ(ColorSpaceByType(5), &dng_space_sRGB::Get());
  EXPECT_EQ(ColorSpaceByType(12), &dng_space_Gray_Linear::Get());

  // Type 9 pairs the ProPhoto primaries with the sRGB curve, so it matches neither named space as
  // a whole and has no profile.
  const dng_color_space& pps = *ColorSpaceByType(9);
  for (uint32_t r = 0; r < 3; r++)
    for (uint32_t c = 0; c < 3; c++)
      EXPECT_NEAR(pps.MatrixToPCS()[r][c],
                  dng_space_ProPhoto::Get().MatrixToPCS()[r][c], 1e-14);
  EXPECT_EQ(&pps.GammaFunction(), &dng_function_GammaEncode_sRGB::Get());
  // Both outputs start with values that are not empty, which proves that a refused call resets
  // them. The odd pointer is only compared, never read through.
  uint32_t size = 1;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(1);
  EXPECT_FALSE(pps.ICCProfileData(size, data));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(data, nullptr);

  EXPECT_EQ(&dng_space_sRGB::Get().GammaFunction(),
            &dng_function_GammaEncode_sRGB::Get());
  EXPECT_EQ(&dng_space_NelvoRGB::Get().GammaFunction(),
            &dng_function_GammaEncode_2_2::Get());
  EXPECT_EQ(&dng_space_ProPhoto::Get().GammaFunction(),
            &dng_function_GammaEncode_1_8::Get());
  EXPECT_TRUE(dng_space_ProPhoto_Linear::Get().GammaFunction().IsIdentity());
  EXPECT_TRUE(dng_space_FlatXYZ::Get().GammaFunction().IsIdentity());

  // fakeRGB and linear Nelvo RGB share primaries and have no profile.
  for (uint32_t r = 0; r < 3; r++)
    for (uint32_t c = 0; c < 3; c++)
      EXPECT_NEAR(dng_space_fakeRGB::Get().MatrixToPCS()[r][c],
                  dng_space_NelvoRGB_Linear::Get().MatrixToPCS()[r][c], 1e-14);
  EXPECT_FALSE(dng_space_fakeRGB::Get().ICCProfileData(size, data));
  EXPECT_FALSE(dng_space_NelvoRGB_Linear::Get().ICCProfileData(size, data));
  EXPECT_FALSE(dng_space_sRGB_Linear::Get().ICCProfileData(size, data));
}

TEST(DngColorSpace, GrayAndFlatXYZ) {
  const dng_color_space& gray = dng_space_GrayGamma22::Get();
  EXPECT_TRUE(gray.IsMonochrome());
  EXPECT_EQ(gray.MatrixToPCS().Rows(), 3u);
  EXPECT_EQ(gray.MatrixToPCS().Cols(), 1u);
  // A gray space goes to PCS through a 3 x 1 matrix, so the way back reduces the white point to a
  // single value, which must be 1.
  const dng_vector g = gray.MatrixFromPCS() * D50();
  ASSERT_EQ(g.Count(), 1u);
  EXPECT_DOUBLE_EQ(g[0], 1.0);

  const dng_vector flat = dng_space_FlatXYZ::Get().MatrixFromPCS() * D50();
  // The expected value is 32768 / 65535 = 0.5000076. The tolerance is tight enough to tell it from
  // a plain 0.5.
  for (uint32_t k = 0; k < 3; k++) EXPECT_NEAR(flat[k], 0.5000076, 1e-7);
  const dng_matrix back = dng_space_FlatXYZ::Get().MatrixToPCS() *
                          dng_space_FlatXYZ::Get().MatrixFromPCS();
  EXPECT_TRUE(IsNearIdentityMatrix(back, 1e-12));
}

TEST(DngColorSpace, EmbeddedProfiles) {
  struct Case {
    const dng_color_space* space;
    uint32_t size;
    const char* colorSpace;
    const char* description;
    uint32_t intent;
    uint32_t trcEntries;  // 1 = a plain gamma
    // The gamma in 1/256 steps: 563 / 256 is about 2.2, 461 / 256 about 1.8, and 256 is linear. It
    // is read only when trcEntries is 1, so the sRGB row leaves it at 0.
    uint32_t gamma256;
  } cases[] = {
      {&dng_space_sRGB::Get(), 3144, "RGB ", "sRGB IEC61966-2.1", 0, 1024, 0},
      {&dng_space_NelvoRGB::Get(), 560, "RGB ", "Nelvo RGB (1998)", 0, 1, 563},
      {&dng_space_ColorMatch::Get(), 560, "RGB ", "ColorMatch RGB", 0, 1, 461},
      {&dng_space_ProPhoto::Get(), 940, "RGB ", "ProPhoto RGB", 0, 1, 461},
      {&dng_space_ProPhoto_Linear::Get(), 496, "RGB ", "Linear ProPhoto", 0, 1,
       256},
      {&dng_space_GrayGamma18::Get(), 408, "GRAY", "Gray Gamma 1.8", 0, 1, 461},
      {&dng_space_GrayGamma22::Get(), 408, "GRAY", "Gray Gamma 2.2", 0, 1, 563},
      {&dng_space_Gray_Linear::Get(), 376, "GRAY", "Gray Gamma 1.0", 1, 1, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    uint32_t size = 0;
    const uint8_t* icc = nullptr;
    ASSERT_TRUE(c.space->ICCProfileData(size, icc));
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(Big32(icc), size);
    EXPECT_EQ(Big32(icc + 8), 0x02100000u);
    EXPECT_EQ(Sig(icc + 12), "mntr");
    EXPECT_EQ(Sig(icc + 16), c.colorSpace);
    EXPECT_EQ(Sig(icc + 20), "XYZ ");
    EXPECT_EQ(Sig(icc + 36), "acsp");
    EXPECT_EQ(Big32(icc + 64), c.intent);
    EXPECT_NEAR(S15Fixed16(icc + 68), 0.9642, 1e-4);
    EXPECT_NEAR(S15Fixed16(icc + 72), 1.0, 1e-4);
    EXPECT_NEAR(S15Fixed16(icc + 76), 0.8249, 1e-4);

    // Every tag lies inside the profile on a 4-byte boundary.
    const uint32_t count = Big32(icc + 128);
    for (uint32_t i = 0; i < count; i++) {
      const uint8_t* entry = icc + 132 + 12 * i;
      EXPECT_EQ(Big32(entry + 4) % 4, 0u);
      // The sum is made in 64 bits, so a huge offset plus size cannot wrap around and pass the
      // test.
      EXPECT_LE(uint64_t(Big32(entry + 4)) + Big32(entry + 8), size);
    }

    const uint8_t* desc = FindTag(icc, "desc");
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(desc + 12), c.description);
    ASSERT_NE(FindTag(icc, "wtpt"), nullptr);
    ASSERT_NE(FindTag(icc, "cprt"), nullptr);

    const uint8_t* trc =
        FindTag(icc, std::string(c.colorSpace) == "GRAY" ? "kTRC" : "gTRC");
    ASSERT_NE(trc, nullptr);
    EXPECT_EQ(Sig(trc), "curv");
    EXPECT_EQ(Big32(trc + 8), c.trcEntries);
    if (c.trcEntries == 1) {
      // A curve with one entry holds the gamma itself, high byte first: 563 is stored as 2 and 51,
      // and 2 * 256 + 51 gives it back.
      EXPECT_EQ((trc[12] << 8) | trc[13], int(c.gamma256));
    }

    if (std::string(c.colorSpace) == "RGB ") {
      // Colorants are the columns of the matrix to PCS.
      const dng_matrix& m = c.space->MatrixToPCS();
      const char* tags[3] = {"rXYZ", "gXYZ", "bXYZ"};
      for (uint32_t col = 0; col < 3; col++) {
        const uint8_t* xyz = FindTag(icc, tags[col]);
        ASSERT_NE(xyz, nullptr);
        // Eight bytes of type signature and reserved space come before X, Y and Z, four bytes
        // each. The tolerance is one step of the stored fixed-point number.
        for (uint32_t row = 0; row < 3; row++)
          EXPECT_NEAR(S15Fixed16(xyz + 8 + 4 * row), m[row][col], 1.0 / 65536);
      }
    }
  }
}

TEST(DngColorSpace, SrgbCurveSamples) {
  uint32_t size = 0;
  const uint8_t* icc = nullptr;
  ASSERT_TRUE(dng_space_sRGB::Get().ICCProfileData(size, icc));
  const uint8_t* r = FindTag(icc, "rTRC");
  const uint8_t* b = FindTag(icc, "bTRC");
  EXPECT_EQ(r, b);  // one curve shared by the three channels
  // Samples are two bytes each, high byte first, and follow the 12 bytes of type, reserved space
  // and count.
  auto sample = [&](uint32_t i) {
    return (r[12 + 2 * i] << 8) | r[13 + 2 * i];
  };
  EXPECT_EQ(sample(0), 0);
  EXPECT_EQ(sample(1023), 65535);
  EXPECT_NEAR(sample(512) / 65535.0, 0.2144938, 2e-5);  // 512/1023 decoded
}

}  // namespace color_space_test
