// The full-size Bayer pipe on the shared camera DNG against LibRaw's own
// demosaic of the same file: patch means of the colour chart, each plane
// white-balanced as LibRaw's -w does. The file has no noise profile, so
// the pipe takes the substitute path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "../dng/dng_test_util.h"
#include "dng/color/dng_camera_color.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "fk/demosaic/fk_full_bayer_pipe.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk_test_support.h"
#include "pipe_test_support.h"
#include "tests/outside_data.h"

namespace full_bayer_pipe_real_test {

using fktest::RunCommand;

// LibRaw's output, or Debian dcraw's when only that is installed, as a
// three-plane 16-bit image; null when neither tool ran.
std::unique_ptr<dng_simple_image> ReferenceImage(const std::string& dng,
                                                 std::string& tool) {
  fktest::TempDir dir;
  const std::string copy = dir / "chart.dng";
  std::filesystem::copy_file(dng, copy);
  std::string tiff;
  if (fktest::HaveTool("dcraw_emu")) {
    tool = "dcraw_emu";
    (void)RunCommand("dcraw_emu -c 0 -4 -o 0 -w -T '" + copy + "' 2>&1");
    tiff = copy + ".tiff";
  } else if (fktest::HaveTool("dcraw")) {
    tool = "dcraw";
    tiff = dir / "chart.tiff";
    (void)RunCommand("dcraw -4 -o 0 -w -T -c '" + copy + "' > '" + tiff + "'");
  } else {
    return nullptr;
  }
  return fktest::ReadRgbTiff16(tiff);
}

double PatchMean(const dng_simple_image& image, uint32_t plane, int32_t row,
                 int32_t col, double scale) {
  const dng_pixel_buffer b = fktest::Pixels(image);
  double sum = 0;
  for (int32_t r = row - 20; r <= row + 20; ++r)
    for (int32_t c = col - 20; c <= col + 20; ++c)
      sum += *b.ConstPixel_uint16(r, c, plane);
  return sum / (41.0 * 41.0) * scale;
}

TEST(FullBayerPipeRealData, ChartPatchesMatchLibRaw) {
  fk_host host;
  TW_CAMERA_DNG_OR_SKIP(file, host, twtest::CameraStage::kStage2);
  std::string tool;
  auto reference = ReferenceImage(twtest::CameraDngPath(), tool);
  if (!reference) TW_SKIP_OR_FAIL_IN_CI("no image from dcraw_emu or dcraw");
  auto* negative = dynamic_cast<fk_negative*>(file->negative.get());
  ASSERT_NE(negative, nullptr);
  const dng_image* stage2 = negative->Stage2Image();
  ASSERT_NE(stage2, nullptr);
  ASSERT_EQ(stage2->Bounds(), dng_rect_int32(0, 0, 1156, 1734));
  ASSERT_EQ(reference->Bounds(), stage2->Bounds());

  // The camera white of the default profile at D50.
  ASSERT_GT(negative->ProfileCount(), 0u);
  dng_color_spec spec(*negative, &negative->ProfileByIndex(0));
  dng_chroma_xy d50;
  d50.x = 0.3457;
  d50.y = 0.3585;
  spec.SetWhiteChromaticity(d50);
  const dng_ifd& ifd = *file->info.fIFD[size_t(file->info.fMainIndex)];

  dng_simple_image out(stage2->Bounds(), 3, kPixelType_uint16,
                       host.Allocator());
  RunFullBayerPipe(host, *stage2, out, 0, ifd.fBayerGreenSplit, 1.0,
                   negative->ModelName().Text(), 0, 0.0,
                   spec.CameraWhiteVector(), *negative, false);

  // 1 / AsShotNeutral over its smallest entry: LibRaw's -w balance.
  const double m[3] = {2.477, 1.0, 1.694};
  const int32_t cols[] = {710, 821, 927, 1036, 1144, 1252};
  const int32_t rows[] = {617, 722, 822, 927};
  uint32_t checked = 0;
  for (int32_t row : rows)
    for (int32_t col : cols)
      for (uint32_t p = 0; p < 3; ++p) {
        const double ours = PatchMean(out, p, row, col, m[p]);
        const double theirs = PatchMean(*reference, p, row, col, 1.0);
        const double tolerance = std::max(theirs * 0.01, 32.0);
        EXPECT_NEAR(ours, theirs, tolerance)
            << tool << " patch (" << row << ", " << col << ") plane " << p;
        ++checked;
      }
  EXPECT_EQ(checked, 72u);
}

}  // namespace full_bayer_pipe_real_test
