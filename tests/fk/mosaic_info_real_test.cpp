/*
 * Runs FinishSetup on the CFA description parsed from a camera DNG and checks the pattern kind,
 * phase, source size, camera white and noise scale it derives.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "../dng/dng_test_util.h"
#include "dng/negative/dng_mosaic_info.h"
#include "fk/demosaic/fk_mosaic_info.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"

namespace mosaic_info_real_test {

TEST(MosaicInfoRealData, ChartIsBayerAtPhaseZeroWithD50White) {
  fk_host host;
  TW_CAMERA_DNG_OR_SKIP(file, host, twtest::CameraStage::kStage2);
  auto* negative = dynamic_cast<fk_negative*>(file->negative.get());
  ASSERT_NE(negative, nullptr);
  const dng_mosaic_info* parsed = negative->GetMosaicInfo();
  ASSERT_NE(parsed, nullptr);

  // GetMosaicInfo hands back the base type, so its fields are copied into an fk_mosaic_info, which
  // has the FinishSetup under test.
  fk_mosaic_info info;
  info.fCFAPatternSize = parsed->fCFAPatternSize;
  std::memcpy(info.fCFAPattern, parsed->fCFAPattern, sizeof(info.fCFAPattern));
  info.fColorPlanes = parsed->fColorPlanes;
  std::memcpy(info.fCFAPlaneColor, parsed->fCFAPlaneColor,
              sizeof(info.fCFAPlaneColor));
  info.fCFALayout = parsed->fCFALayout;
  info.fBayerGreenSplit = parsed->fBayerGreenSplit;
  info.FinishSetup(host, *negative);

  EXPECT_EQ(info.fPatternKind, fk_mosaic_info::kBayer);
  EXPECT_EQ(info.fRowPhase, 0);
  EXPECT_EQ(info.fColPhase, 0);
  EXPECT_EQ(info.fSrcSize, dng_point_int32(1156, 1734));
  // This has to stop the test on failure, because the loop below indexes three entries.
  ASSERT_EQ(info.fCameraWhite.Count(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_GT(info.fCameraWhite[i], 0.0) << i;
    EXPECT_LE(info.fCameraWhite[i], 1.0) << i;
  }
  EXPECT_GT(info.fNoiseScale, 0.0);
}

}  // namespace mosaic_info_real_test
