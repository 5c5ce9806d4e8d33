// The automatic source search of retouch spots (declared in fk_clone.h).
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "fk/color/fk_camera_to_rgb.h"
#include "fk/color/fk_color_space_stages.h"
#include "fk/color/fk_lab_stages.h"
#include "fk/color/fk_tone_setup.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/warp/fk_combined_warp.h"
#include "fk/lens/warp/fk_warp_transform.h"
#include "fk/local/fk_retouch_info.h"
#include "fk/local/retouch/fk_clone.h"
#include "fk/local/retouch/fk_heal.h"
#include "fk/local/retouch/fk_shape.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/settings/fk_params.h"

namespace {

// Candidate patches as (columns, rows) in units of the spot's box, in the
// order they are tried.
constexpr double kCandidates[28][2] = {
    {-1, 0},        {-1, 0.25},    {-1, -0.25},    {-1.25, 0},    {-1.25, 0.25},
    {-1.25, -0.25}, {1, 0},        {1, 0.25},      {1, -0.25},    {1.25, 0},
    {1.25, 0.25},   {1.25, -0.25}, {0, 1},         {-0.25, 1},    {0.25, 1},
    {0, 1.25},      {-0.25, 1.25}, {0.25, 1.25},   {0, -1},       {-0.25, -1},
    {0.25, -1},     {0, -1.25},    {-0.25, -1.25}, {0.25, -1.25}, {-1, 1},
    {1, -1},        {1, 1},        {-1, -1}};

bool Contains(const dng_rect_int32& outer, const dng_rect_int32& inner) {
  return inner.t >= outer.t && inner.l >= outer.l && inner.b <= outer.b &&
         inner.r <= outer.r;
}

// Whether a stage-3 point shows in the cropped, warped output.
class visibility_test {
 public:
  // The crop matrix is built for a rectangle of the area's size at origin 0, so Shows must pass it
  // positions relative to the area. Without a valid crop the matrix stays unused.
  visibility_test(const fk_negative& negative, const fk_adjust_set& settings,
                  const fk_crop_params& crop, const dng_rect_int32& area)
      : fArea(area) {
    if (crop.IsValid()) {
      fCrop = true;
      fMatrix = crop.MakeTransform(
          negative.DefaultOutputAspectRatio(),
          dng_rect_int32(0, 0, int32_t(area.H()), int32_t(area.W())), 1.0, 1.0,
          dng_point_int32(int32_t(area.H()), int32_t(area.W())));
    }
    fWarp = MakeCombinedWarpTransform(negative, settings, false);
  }

  bool Active() const { return fCrop || fWarp; }

  bool Shows(const dng_point_real64& p) const {
    // The warp works in coordinates relative to the level-0 crop area and
    // the crop matrix takes that area's pixels (column, row), so the
    // centre goes relative, through the warp, and back to area pixels.
    dng_point_real64 rel((p.v - fArea.t) / double(fArea.H()),
                         (p.h - fArea.l) / double(fArea.W()));
    if (fWarp) rel = fWarp->MapSrcToDst(rel);
    if (!fCrop) return InUnit(rel);
    // The column goes into the point's first field, normally the row, to suit the matrix. The
    // result needs no swap back because InUnit treats both fields alike.
    const dng_point_real64 pixel(rel.h * double(fArea.W()),
                                 rel.v * double(fArea.H()));
    return InUnit(TransformPointAffine(fMatrix, pixel));
  }

 private:
  static bool InUnit(const dng_point_real64& q) {
    return q.v >= 0.0 && q.v <= 1.0 && q.h >= 0.0 && q.h <= 1.0;
  }

  dng_rect_int32 fArea;
  bool fCrop = false;
  dng_matrix_3by3 fMatrix;
  std::unique_ptr<fk_warp_transform> fWarp;
};

// Halves round away from zero, so opposite shifts stay mirror images: 2.5 gives 3 and -2.5 gives
// -3.
int32_t RoundRetouch(double x) { return int32_t(std::round(x)); }

// Renders the area once as three 16-bit planes for all later measurements. Returns null for an
// image without 1, 3 or 4 planes, which makes the search fail and the caller fall back.
std::unique_ptr<dng_image> RenderLab(dng_host& host,
                                     const fk_negative& negative,
                                     const fk_adjust_set& settings,
                                     const dng_image& stage3,
                                     const dng_rect_int32& area) {
  fk_params params;
  params.fAdjust = settings;
  fk_tone_setup setup;
  setup.Init(0.0, 0.0);
  fk_pipe pipe;
  pipe.Append(std::make_unique<fk_stage_get_image>(stage3));
  switch (stage3.Planes()) {
    case 1:
      AppendGrayToRGBStage(host, pipe);
      break;
    case 3:
      AppendABCToRGBStage(host, pipe, negative, params, setup, false, false);
      break;
    case 4:
      AppendABCDToRGBStage(host, pipe, negative, params, setup, false, false);
      break;
    default:
      return nullptr;
  }
  AppendLabStages(host, pipe);
  std::unique_ptr<dng_image> lab = host.MakeImage(area, 3, kPixelType_uint16);
  pipe.Append(std::make_unique<fk_stage_put_image>(*lab, false));
  pipe.Run(host, area);
  return lab;
}

void Measure(dng_host& host, const dng_image& lab, const dng_rect_int32& area,
             fk_mean_stddev_stats& stats) {
  fk_pipe pipe;
  pipe.Append(std::make_unique<fk_stage_get_image>(lab));
  pipe.Append(std::make_unique<fk_mean_stddev_writer>(stats));
  pipe.Run(host, area);
}

// Lower is better, and equal statistics give 0. Both arguments must be finalized first. The scales
// map the 16-bit range to 100 for the first plane and 256 for the other two: a difference of
// 655.35 in the first plane's sum adds 1, and in its sumSquares 6. As only differences count, a
// constant offset in a plane's encoding cancels out.
double Score(const fk_mean_stddev_stats& a, const fk_mean_stddev_stats& ring) {
  const double l = 100.0 / 65535.0;
  const double ab = 256.0 / 65535.0;
  auto d = [](double x, double y) { return std::fabs(x - y); };
  return d(a.sum[0], ring.sum[0]) * l +
         6.0 * d(a.sumSquares[0], ring.sumSquares[0]) * l +
         3.0 * (d(a.sum[1], ring.sum[1]) + d(a.sum[2], ring.sum[2])) * ab +
         3.0 *
             (d(a.sumSquares[1], ring.sumSquares[1]) +
              d(a.sumSquares[2], ring.sumSquares[2])) *
             ab;
}

}  // namespace

// Lists patches near the spot, renders them together with the spot's surroundings, and picks the
// patch whose statistics come closest to the ring around the spot. The result is the patch's
// centre in image pixels, not relative to the crop area, and is left untouched when false is
// returned.
bool FindRetouchSource(dng_host& host, const fk_negative& negative,
                       const fk_adjust_set& settings,
                       const fk_crop_params& crop, const fk_ellipse& shape,
                       dng_point_int32& result) {
  const dng_image* stage3 = negative.Stage3Image();
  if (!stage3) return false;
  const dng_rect_int32 a = negative.LevelCropArea(1.0, 1.0, 0);
  const dng_rect_int32 b = shape.IntegerBounds();
  // The spot's box may span at most a quarter of the crop's shorter side: for 4000 by 3000 pixels,
  // 750 in either direction.
  const uint32_t limit = std::min(a.W(), a.H()) / 4;
  if (b.W() > limit || b.H() > limit) return false;

  // Mode 1 also asks that a candidate's centre shows in the output.
  const visibility_test visible(negative, settings, crop, a);
  std::vector<dng_rect_int32> candidates;
  // The first round demands visibility; the second, reached only if the first found nothing,
  // accepts hidden patches too. Without crop or warp the first round is skipped.
  for (bool checkVisible : {true, false}) {
    if (checkVisible && !visible.Active()) continue;
    for (const auto& f : kCandidates) {
      // The added 1 leaves a gap between spot and patch. For a box 20 wide, a factor of 1 shifts
      // by 21, one free column, and -1.25 shifts by -26.25, rounded to -26.
      const dng_point_int32 shift(RoundRetouch(f[1] * (double(b.H()) + 1.0)),
                                  RoundRetouch(f[0] * (double(b.W()) + 1.0)));
      const dng_rect_int32 c = OffsetRectBy(b, shift);
      if (!Contains(a, c)) continue;
      if (checkVisible &&
          !visible.Shows(dng_point_real64((double(c.t) + c.b) / 2.0,
                                          (double(c.l) + c.r) / 2.0)))
        continue;
      candidates.push_back(c);
    }
    if (!candidates.empty()) break;
  }
  if (candidates.empty()) return false;

  // The ring is this grown box minus the spot's shape, so it includes the box corners outside the
  // ellipse.
  const dng_rect_int32 k = IntersectRects(Grow(b, 5), stage3->Bounds());
  if (k.IsEmpty()) return false;
  // One rectangle covers the ring and every candidate, so a single rendering serves all
  // measurements below.
  dng_rect_int32 r = k;
  for (const dng_rect_int32& c : candidates) r = UnionRects(r, c);

  const std::unique_ptr<dng_image> lab =
      RenderLab(host, negative, settings, *stage3, r);
  if (!lab) return false;

  const dng_rect_int32 maskArea = IntersectRects(b, lab->Bounds());
  fk_mean_stddev_stats ring;
  {
    // An empty mask leaves the whole ring area unmasked.
    std::unique_ptr<dng_image> mask;
    if (maskArea.NotEmpty()) {
      mask = host.MakeImage(maskArea, 1, kPixelType_uint8);
      RenderShapeMask(host, *mask, shape);
    } else {
      mask = host.MakeImage(dng_rect_int32(k.t, k.l, k.t + 1, k.l + 1), 1,
                            kPixelType_uint8);
      // The masked writer takes a mask image in either case; one zero pixel masks nothing out.
      mask->FillConstant(0, mask->Bounds());
    }
    fk_pipe pipe;
    pipe.Append(std::make_unique<fk_stage_get_image>(*lab));
    pipe.Append(
        std::make_unique<fk_mean_stddev_masked_writer>(ring, false, *mask));
    pipe.Run(host, k);
  }
  // Too few pixels outside the spot give no usable comparison. The count is tested before Finalize
  // is called.
  if (ring.count < 10) return false;
  ring.Finalize();

  double bestScore = 0.0;
  const dng_rect_int32* best = nullptr;
  for (const dng_rect_int32& c : candidates) {
    fk_mean_stddev_stats stats;
    Measure(host, *lab, c, stats);
    stats.Finalize();
    const double score = Score(stats, ring);
    // The null test accepts the first candidate whatever its score, so the initial bestScore is
    // never compared. The strict comparison lets the earlier table entry win a tie. The pointer
    // stays valid because candidates no longer changes.
    if (!best || score < bestScore) {
      bestScore = score;
      best = &c;
    }
  }
  // Half the size is rounded up: a patch 21 high gives its top plus 11, one 20 high its top plus
  // 10.
  result = dng_point_int32(best->t + int32_t((best->H() + 1) / 2),
                           best->l + int32_t((best->W() + 1) / 2));
  return true;
}

// Leaves the spot with a source whether or not the search succeeds, replacing any source it had.
void fk_retouch_spot::AutoComputeSource(dng_host& host,
                                        const fk_negative& negative,
                                        const fk_adjust_set& settings,
                                        const fk_crop_params& crop) {
  const dng_rect_int32 area = negative.LevelCropArea(1.0, 1.0, 0);
  const fk_ellipse shape = Shape(area, negative.DefaultOutputAspectRatio());
  dng_point_int32 found;
  if (FindRetouchSource(host, negative, settings, crop, shape, found)) {
    // Pixels become fractions of the crop area, the same area the search used. With a left edge of
    // 100 and a width of 4000, column 2100 becomes 0.5.
    fSource.h = double(found.h - area.l) / double(area.W());
    fSource.v = double(found.v - area.t) / double(area.H());
  } else {
    // Toward the image's middle, two and a quarter radii away.
    const double r = 2.25 * fRadius;
    auto place = [r](double c) {
      // Each axis moves on its own and stops at 0.75 or 0.25. With radius 0.1 the step is 0.225,
      // so 0.3 goes to 0.525 and 0.8 to 0.575; with radius 0.3, 0.2 would reach 0.875 and is held
      // at 0.75.
      return c < 0.5 ? std::min(c + r, 0.75) : std::max(c - r, 0.25);
    };
    fSource.h = place(fCenter.h);
    fSource.v = place(fCenter.v);
  }
  // The fallback gets this state too, so the incremental comparison in mode 2 keeps the spot
  // instead of leaving it out.
  fSourceState = kSourceAutoComputed;
  Normalize();
}
