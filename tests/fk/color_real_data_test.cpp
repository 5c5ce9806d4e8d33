// The colour stages on a real camera file: the camera-to-working matrix of
// the shared colour-chart DNG sends its as-shot neutral to white.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_matrix.h"
#include "dng/io/dng_file_stream.h"
#include "fk/color/fk_camera_to_rgb.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_negative_from_info.h"
#include "fk/read/fk_info.h"
#include "fk/settings/fk_params.h"
#include "tests/dng/dng_test_util.h"
#include "tests/outside_data.h"

namespace color_real_data_test {

TEST(ColorRealData, CameraNeutralBecomesProPhotoWhite) {
  const std::string path = twtest::CameraDngPath();
  TW_REQUIRE_FILE(path);
  fk_host host;
  dng_file_stream stream(path.c_str());
  fk_info info;
  info.ParseStream(host, stream);
  info.FinishParse(host);
  std::unique_ptr<fk_negative> negative =
      MakeNegativeFromInfo(host, stream, info);
  ASSERT_NE(negative, nullptr);
  negative->ParseMetadataBlocks(host, stream, info);
  ASSERT_TRUE(negative->HasCameraNeutral());

  dng_vector neutral = negative->CameraNeutral();
  ASSERT_EQ(neutral.Count(), 3u);
  neutral.Scale(1.0 / neutral.MaxEntry());

  const fk_params params;
  const dng_matrix m = MakeCameraToWorkingMatrix(host, *negative, params);
  ASSERT_EQ(m.Rows(), 3u);
  ASSERT_EQ(m.Cols(), 3u);
  // As shot snaps the file's white to the temperature control's steps:
  // the snapped white's camera neutral becomes white exactly, the file's
  // own neutral nearly so.
  dng_vector snapped =
      MakeRenderColorSpec(host, *negative, params)->CameraWhiteVector();
  snapped.Scale(1.0 / snapped.MaxEntry());
  const dng_vector white = MatrixTimesVector(m, snapped);
  const dng_vector near = MatrixTimesVector(m, neutral);
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(white[k], 1.0, 1e-3) << k;
    EXPECT_NEAR(near[k], 1.0, 3e-3) << k;
  }
}

}  // namespace color_real_data_test
