// The shared camera DNG's stage 3 through the negative's own mosaic info:
// the dispatch picks the full-size Bayer pipe and gives exactly what the
// pipe gives when it is called directly with the mosaic info's values.
#include <gtest/gtest.h>

#include <memory>

#include "../dng/dng_test_util.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "fk/demosaic/fk_full_bayer_pipe.h"
#include "fk/demosaic/fk_mosaic_info.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"

namespace demosaic_dispatch_real_test {

std::unique_ptr<dng_simple_image> Copy(const dng_image& image,
                                       dng_memory_allocator& allocator) {
  auto copy = std::make_unique<dng_simple_image>(image.Bounds(), image.Planes(),
                                                 image.PixelType(), allocator);
  copy->CopyAreaFrom(image, image.Bounds(), 0, 0, image.Planes());
  return copy;
}

TEST(DemosaicDispatchRealData, ChartStage3IsTheBayerPipeBitForBit) {
  fk_host host;
  TW_CAMERA_DNG_OR_SKIP(file, host, twtest::CameraStage::kStage2);
  auto* negative = dynamic_cast<fk_negative*>(file->negative.get());
  ASSERT_NE(negative, nullptr);
  auto* info = dynamic_cast<fk_mosaic_info*>(negative->GetMosaicInfo());
  ASSERT_NE(info, nullptr) << "the negative makes the engine's mosaic info";

  // The values stage 3 will use: the set-up runs again when stage 3 is
  // produced, with the same result.
  info->FinishSetup(host, *negative);
  EXPECT_EQ(info->fPatternKind, fk_mosaic_info::kBayer);
  EXPECT_EQ(info->fRowPhase, 0);
  EXPECT_EQ(info->fColPhase, 0);

  const dng_image* stage2 = negative->Stage2Image();
  ASSERT_NE(stage2, nullptr);
  dng_simple_image direct(stage2->Bounds(), 3, kPixelType_uint16,
                          host.Allocator());
  const dng_ratio_u32& nr = negative->NoiseReductionApplied();
  RunFullBayerPipe(
      host, *stage2, direct, 0, info->fBayerGreenSplit, info->fNoiseScale,
      negative->ModelName().Text(), negative->HasISO() ? negative->ISO() : 0,
      nr.d ? nr.AsReal64() : 0.0, info->fCameraWhite, *negative, false);

  negative->ProduceStage3(host, 0);
  const dng_image* stage3 = negative->Stage3Image();
  ASSERT_NE(stage3, nullptr);
  ASSERT_EQ(stage3->Bounds(), direct.Bounds());
  ASSERT_EQ(stage3->Planes(), 3u);
  EXPECT_FALSE(negative->QuickDemosaic());

  auto built = Copy(*stage3, host.Allocator());
  dng_pixel_buffer a;
  dng_pixel_buffer b;
  built->GetPixelBuffer(a);
  direct.GetPixelBuffer(b);
  uint64_t differing = 0;
  for (int32_t r = 0; r < direct.Bounds().b; ++r)
    for (int32_t c = 0; c < direct.Bounds().r; ++c)
      for (uint32_t p = 0; p < 3; ++p)
        if (*a.ConstPixel_uint16(r, c, p) != *b.ConstPixel_uint16(r, c, p))
          ++differing;
  EXPECT_EQ(differing, 0u);
}

}  // namespace demosaic_dispatch_real_test
