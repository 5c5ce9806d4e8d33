// The negative's reduced levels: up to five successive halvings of the
// default crop of the stage-3 image, for fast previews.
#include <algorithm>
#include <memory>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_utils.h"
#include "dng/image/dng_image.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_downsample.h"

namespace {

// A level no larger than this on both sides needs no smaller one.
constexpr uint32_t kSmallestLevelSource = 64;

}  // namespace

const dng_image* fk_negative::LevelImage(uint32_t level) const {
  if (level == 0) return Stage3Image();
  if (level <= kLevelCount) return fLevels[level - 1].get();
  return nullptr;
}

dng_rect_int32 fk_negative::LevelBounds(uint32_t level) const {
  const dng_image* image = LevelImage(level);
  return image ? image->Bounds() : dng_rect_int32();
}

dng_rect_int32 fk_negative::LevelCropArea(double scaleH, double scaleV,
                                          uint32_t level) const {
  if (level == 0) return DefaultCropArea(scaleH, scaleV);
  const dng_image* image = LevelImage(level);
  if (!image) return dng_rect_int32();
  return dng_rect_int32(0, 0, RoundToNearestInt(scaleV * image->Height()),
                        RoundToNearestInt(scaleH * image->Width()));
}

void fk_negative::BuildLevelImages(dng_host& host) {
  for (auto& level : fLevels) level.reset();
  const dng_image* stage3 = Stage3Image();
  if (!stage3) ThrowProgramError("No stage 3 image for the levels");

  const dng_rect_int32 crop = DefaultCropArea();
  if (crop.IsEmpty() || IntersectRects(crop, stage3->Bounds()) != crop)
    ThrowBadFormat("Default crop outside the image");

  // Level 0 is the crop of stage 3; a trimmed copy only when they differ
  // (an engine image's copy shares its tiles).
  std::unique_ptr<dng_image> trimmed;
  const dng_image* source = stage3;
  if (crop != stage3->Bounds()) {
    trimmed = stage3->Clone();
    trimmed->TrimTo(crop);
    source = trimmed.get();
  }

  const int64_t height = crop.H();
  const int64_t width = crop.W();
  for (uint32_t i = 1; i <= kLevelCount; ++i) {
    if (source->Width() <= kSmallestLevelSource &&
        source->Height() <= kSmallestLevelSource)
      break;
    const int64_t half = int64_t(1) << (i - 1);
    const int32_t rows = int32_t(std::max<int64_t>(1, (height + half) >> i));
    const int32_t cols = int32_t(std::max<int64_t>(1, (width + half) >> i));
    std::unique_ptr<dng_image> level =
        host.MakeImage(dng_rect_int32(0, 0, rows, cols), source->Planes(),
                       source->PixelType());
    DownsampleImage(host, *source, *level, dng_point_int32(2, 2));
    fLevels[i - 1] = std::move(level);
    source = fLevels[i - 1].get();
  }
}
