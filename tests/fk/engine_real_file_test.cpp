// A real camera DNG through the engine host and negative, checked against
// an independent raw reader (dcraw): the stage-1 samples inside the active
// area, the colour filter pattern, the as-shot white, and the sizes of the
// stage-3 image and its levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/negative/dng_mosaic_info.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_negative_from_info.h"
#include "fk/read/fk_info.h"
#include "tests/dng/dng_test_util.h"
#include "tests/fk/fk_test_support.h"
#include "tests/outside_data.h"

namespace engine_real_file_test {

using fktest::Field;
using fktest::RunCommand;

// Each test gets a freshly parsed negative, since googletest builds a new fixture object per test.
// Members are destroyed in reverse order of declaration, so negative_ goes before the info, stream
// and host it was built from; keep that order when adding fields.
class EngineRealFile : public testing::Test {
 protected:
  void SetUp() override {
    path_ = twtest::CameraDngPath();
    TW_REQUIRE_FILE(path_);
    TW_REQUIRE_TOOL("dcraw");
    stream_ = std::make_unique<dng_file_stream>(path_.c_str());
    ParseAndRead();
  }

  // Kept last in SetUp because ASSERT_NE returns only from this function. A fatal failure here
  // makes googletest skip the test body, so the tests can use negative_ without a null check.
  void ParseAndRead() {
    info_.ParseStream(host_, *stream_);
    info_.FinishParse(host_);
    negative_ = MakeNegativeFromInfo(host_, *stream_, info_);
    ASSERT_NE(negative_, nullptr);
    negative_->ParseMetadataBlocks(host_, *stream_, info_);
  }

  std::string path_;
  fk_host host_;
  std::unique_ptr<dng_file_stream> stream_;
  fk_info info_;
  std::unique_ptr<fk_negative> negative_;
};

TEST_F(EngineRealFile, StageOneInsideTheActiveAreaMatchesDcraw) {
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's reference. With -D dcraw writes the raw samples unscaled and not demosaiced, -4 makes
  // them 16-bit linear, and -T -c sends a TIFF to standard output.
  const std::string tiff = (std::filesystem::temp_directory_path() /
                            ("fk_real_" + std::to_string(::getpid()) + ".tiff"))
                               .string();
  (void)RunCommand("dcraw -D -4 -T -c '" + path_ + "' > '" + tiff + "'");

  // The reference is read with the plain dng_host and dng_info, not the fk_ classes under test.
  dng_host plain;
  dng_file_stream reference(tiff.c_str());
  dng_info parsed;
  parsed.ParseStream(plain, reference);
  parsed.FinishParse(plain);
  ASSERT_GT(parsed.fIFDCount, 0u);
  const dng_ifd& ifd = *parsed.fIFD[0];
  ASSERT_EQ(ifd.fImageWidth, 1734u);
  ASSERT_EQ(ifd.fImageLength, 1156u);
  dng_simple_image expected(dng_rect_int32(0, 0, 1156, 1734), 1,
                            kPixelType_uint16, plain.Allocator());
  ifd.ReadImageInto(plain, reference, expected);
  std::filesystem::remove(tiff);

  const dng_image* stage1 = negative_->Stage1Image();
  ASSERT_NE(stage1, nullptr);
  // Top, left, bottom, right: 1182 - 26 = 1156 rows and 1886 - 152 = 1734 columns, the size of
  // dcraw's image.
  const dng_rect_int32 active(26, 152, 1182, 1886);
  ASSERT_EQ(info_.MainIFD()->fActiveArea, active);

  dng_pixel_buffer want;
  expected.GetPixelBuffer(want);
  std::vector<uint16_t> row(active.W());
  dng_pixel_buffer got;
  got.fPlanes = 1;
  got.fPixelType = kPixelType_uint16;
  got.fPixelSize = 2;
  got.fRowStep = active.W();
  // Mismatches are counted and checked once, as an expectation per sample could print about two
  // million failures (1156 x 1734).
  uint64_t differing = 0;
  for (int32_t r = active.t; r < active.b; ++r) {
    // Stage 1 is addressed in full sensor coordinates while the reference starts at 0, 0, so row
    // 26 here is compared with reference row 0.
    got.fArea = dng_rect_int32(r, active.l, r + 1, active.r);
    got.fData = row.data();
    stage1->ReadPixels(got);
    for (int32_t c = 0; c < int32_t(active.W()); ++c)
      differing += row[c] != *want.ConstPixel_uint16(r - active.t, c, 0);
  }
  EXPECT_EQ(differing, 0u);
}

TEST_F(EngineRealFile, PatternAndWhiteAsDcrawReadsThem) {
  const std::string text = RunCommand("dcraw -i -v '" + path_ + "'");
  const std::string pattern = Field(text, "Filter pattern: ");
  ASSERT_FALSE(pattern.empty()) << text;

  const dng_mosaic_info* mosaic = negative_->GetMosaicInfo();
  ASSERT_NE(mosaic, nullptr);
  ASSERT_EQ(mosaic->fCFAPatternSize, dng_point_int32(2, 2));
  const char* kColors = "RGBCMYW";
  std::string ours;
  for (int32_t r = 0; r < 2; ++r) {
    if (r) ours += '/';
    // Colour codes index the letters, so 0, 1 / 1, 2 gives "RG/GB". The modulo keeps an unexpected
    // code inside the seven letters.
    for (int32_t c = 0; c < 2; ++c)
      ours += kColors[mosaic->fCFAPattern[r][c] % 7];
  }
  EXPECT_EQ(ours, "RG/GB");
  EXPECT_EQ(ours, pattern.substr(0, 5));

  std::istringstream multipliers(Field(text, "Camera multipliers: "));
  double mul[3] = {};
  multipliers >> mul[0] >> mul[1] >> mul[2];
  // A missing or unreadable field leaves the zeros from the initialiser, which this stops before
  // the ratios are formed.
  ASSERT_GT(mul[0], 0.0) << text;
  ASSERT_TRUE(negative_->HasCameraNeutral());
  const dng_vector& neutral = negative_->CameraNeutral();
  ASSERT_EQ(neutral.Count(), 3u);
  // Directions compare: each neutral entry over the first is the inverse
  // of the multiplier ratio.
  const double expected[3] = {1.0, 2.477, 1.462};
  for (uint32_t c = 0; c < 3; ++c) {
    const double ratio = neutral[c] / neutral[0];
    // The first tolerance is relative, against dcraw's printed multipliers; the second is
    // absolute, as the constants carry just three decimals.
    EXPECT_NEAR(ratio, mul[0] / mul[c], 1e-5 * ratio) << c;
    EXPECT_NEAR(ratio, expected[c], 5e-4) << c;
  }
}

TEST_F(EngineRealFile, StageThreeAndItsLevels) {
  // Order matters: stage 3 is made from stage 2, and the level images below need stage 3.
  negative_->ProduceStage2(host_, kPixelType_uint16);
  negative_->ProduceStage3(host_, host_.Stage3Plane());
  ASSERT_NE(negative_->Stage3Image(), nullptr);
  EXPECT_EQ(negative_->Stage3Image()->Size(), dng_point_int32(1156, 1734));

  negative_->BuildLevelImages(host_);
  // Height comes first. The sizes equal the full size over 2^i, rounded to nearest: 1156 / 8 =
  // 144.5 gives 145, yet 1156 / 16 = 72.25 gives 72, where halving 145 and rounding up would give
  // 73.
  const dng_point_int32 sizes[] = {
      {578, 867}, {289, 434}, {145, 217}, {72, 108}, {36, 54}};
  for (uint32_t i = 1; i <= 5; ++i) {
    ASSERT_TRUE(negative_->HasLevel(i)) << i;
    EXPECT_EQ(negative_->LevelImage(i)->Size(), sizes[i - 1]) << i;
    EXPECT_EQ(negative_->LevelImage(i)->Planes(), 3u);
  }
}

}  // namespace engine_real_file_test
