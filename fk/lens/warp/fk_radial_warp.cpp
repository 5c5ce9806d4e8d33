/*
 * Runs a radial lens correction as one stage of a 16-bit pipe. The constructor fixes the optical
 * centre and the scale from pixels to table index, BuildTables then checks the curve and fills the
 * tables, and only after that can tiles be processed. SrcArea uses MapPoint to predict the
 * positions the resampling kernel will read, from the same tables and index scale, so the two have
 * to change together. The opcode at the end builds a get, warp and put pipe around the stage and
 * swaps the result in.
 */
#include "fk/lens/warp/fk_radial_warp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_utils.h"
#include "dng/image/dng_image.h"
#include "dng/negative/dng_negative.h"
#include "fk/lens/kernels/fk_radial_warp_kernels.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

// The last entry stands for a normalised radius of 1, the farthest corner, so 8192 entries span
// 8191 steps.
constexpr uint32_t kMaxIndex = fk_stage_radial_warp::kTableSize - 1;
constexpr double kTableStep = 1.0 / kMaxIndex;
constexpr uint32_t kPhases = dng_resample_weights_2d::kResampleSubsampleCount2D;

// Limits the value first, because converting an out-of-range double to int is undefined; 1e9 also
// leaves room to add the filter radius without overflow.
int32_t ClampToInt(double x) { return int32_t(std::clamp(x, -1e9, 1e9)); }

}  // namespace

fk_stage_radial_warp::fk_stage_radial_warp(
    const dng_rect_int32& imageBounds, uint32_t planes,
    const dng_negative& negative, std::unique_ptr<dng_warp_params> params)
    : fParams(std::move(params)), fBounds(imageBounds) {
  if (planes == 0) ThrowProgramError("Too few planes.");
  if (planes > 4) ThrowProgramError("Too many planes.");
  if (!fParams || !fParams->SuitsNegative(negative))
    ThrowProgramError("Invalid warp parameters for this negative.");
  if (!fParams->HasNoTangentialAll())
    ThrowProgramError("fk_stage_radial_warp doesn't handle tangential warps.");
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  // Each output pixel reads a neighbourhood of source pixels, so writing over the source would
  // spoil later reads.
  fInPlace = false;
  fDstPlanes = planes;

  const dng_rect_int32& B = imageBounds;
  const dng_point_real64 c = fParams->fCentre;
  const double height = double(B.b) - B.t, width = double(B.r) - B.l;
  // The parameters give the centre as a fraction of the image: left 0, width 6000 and c.h 0.5 give
  // column 3000. It is rounded so that MapPoint and the kernel work with whole-pixel offsets.
  fCenterCol = RoundToNearestInt(B.l + width * c.h);
  fCenterRow = RoundToNearestInt(B.t + height * c.v);

  // Distances are measured with rows stretched to square pixels.
  fD = 1.0 / negative.PixelAspectRatio();
  fD2 = fD * fD;
  fD2f = float(fD2);
  const double top = B.t, left = B.l, right = B.r;
  // With a pixel aspect ratio of 0.5, fD is 2 and 1000 rows count as 2000 here.
  const double bottom = top + RoundToNearestInt(fD * std::max(0.0, height));
  const double cv = top + (bottom - top) * c.v;
  const double ch = left + (right - left) * c.h;
  for (const double v : {top, bottom})
    for (const double h : {left, right})
      fMaxRadius = std::max(fMaxRadius, std::hypot(v - cv, h - ch));
  // Has to precede the division below; an image without extent leaves the radius at 0.
  if (!(fMaxRadius > 0)) ThrowProgramError("Empty image for a radial warp.");
  fInvMaxRadius = 1.0 / fMaxRadius;
  fInvMaxRadius2 = fInvMaxRadius * fInvMaxRadius;
  // Turns a squared pixel distance straight into a table index, with no square root per pixel. For
  // a largest radius of 100 the scale is 0.8192, so a pixel 50 away gets 2500 * 0.8192 = 2048, a
  // quarter of the way through the table.
  fIndexScale = float(kTableSize * fInvMaxRadius2);

  fParams->CopyFirstPlaneToAll(planes);
}

fk_stage_radial_warp::~fk_stage_radial_warp() = default;

// Checks the curves of all planes before allocating their tables. The first loop steps through the
// radius itself, the second through the squared radius, which is what MapPoint looks up by.
void fk_stage_radial_warp::BuildTables(dng_host& host) {
  fMaxStretch = 0;
  for (uint32_t p = 0; p < fDstPlanes; ++p) {
    double last = -1.0;
    for (uint32_t j = 0; j <= kMaxIndex; ++j) {
      const double y = fParams->SourceRadius(p, j * kTableStep);
      // Written as negated comparisons so that NaN fails too. SrcArea relies on the radius not
      // shrinking outwards.
      if (!(y >= 0.0) || !(y >= last))
        ThrowDngError(dng_error_unsupported_pixels);
      // Entry 0 has no predecessor and a radius of 0, so it is left out of both the slope and the
      // ratio.
      if (j > 0)
        fMaxStretch = std::max(
            {fMaxStretch, (y - last) * kMaxIndex, y / (j * kTableStep)});
      last = y;
    }
  }
  std::unique_ptr<dng_resample_function> cubic = MakeResampleFunction(1.0);
  fWeights.Build(*cubic, host.Allocator());
  for (uint32_t p = 0; p < fDstPlanes; ++p) {
    // fBlock owns the memory and fTable is only a view of it. A set fTable[0] is also how SrcArea
    // and Process16Into know that the tables exist.
    fBlock[p] = host.AllocateBlock(kTableSize * sizeof(float));
    float* table = static_cast<float*>(fBlock[p]->Data());
    for (uint32_t j = 0; j <= kMaxIndex; ++j)
      table[j] = float(fParams->RadiusRatio(p, j * kTableStep));
    fTable[p] = table;
  }
}

void fk_stage_radial_warp::MapPoint(int32_t row, int32_t col, uint32_t plane,
                                    float& srcRow, float& srcCol) const {
  const float y = float(row - fCenterRow), x = float(col - fCenterCol);
  // Rows are stretched for the radius only; the ratio is then applied to the unstretched offsets.
  const float q = (y * y * fD2f + x * x) * fIndexScale;
  // Comparing before converting sends anything past the end to the last entry, such as a corner
  // slightly beyond fMaxRadius because the centre was rounded.
  const uint32_t i =
      q < float(kMaxIndex) ? uint32_t(std::lround(q)) : kMaxIndex;
  const float k = fTable[plane][i];
  srcRow = float(fCenterRow) + y * k;
  srcCol = float(fCenterCol) + x * k;
}

// Maps only the border of the area. Because the warped radius does not fall with distance, the row
// extremes are taken from the top and bottom rows and the column extremes from the left and right
// columns. Without tables the area comes back unchanged.
dng_rect_int32 fk_stage_radial_warp::SrcArea(const dng_rect_int32& dst) const {
  if (dst.IsEmpty() || !fTable[0]) return dst;
  float minRow = std::numeric_limits<float>::infinity(), maxRow = -minRow;
  float minCol = minRow, maxCol = maxRow;
  for (uint32_t p = 0; p < fDstPlanes; ++p) {
    float r, c;
    for (int32_t col = dst.l; col < dst.r; ++col)
      for (const int32_t row : {dst.t, dst.b - 1}) {
        MapPoint(row, col, p, r, c);
        minRow = std::min(minRow, r);
        maxRow = std::max(maxRow, r);
      }
    for (int32_t row = dst.t; row < dst.b; ++row)
      for (const int32_t col : {dst.l, dst.r - 1}) {
        MapPoint(row, col, p, r, c);
        minCol = std::min(minCol, c);
        maxCol = std::max(maxCol, c);
      }
  }
  const int32_t rad = int32_t(fWeights.Radius());
  // Rounding outwards plus the radius covers the filter's taps, and the extra 1 makes the end
  // exclusive: a largest row of 10.2 with radius 2 gives 11 + 2 + 1 = 14.
  return dng_rect_int32(ClampToInt(std::floor(minRow)) - rad,
                        ClampToInt(std::floor(minCol)) - rad,
                        ClampToInt(std::ceil(maxRow)) + rad + 1,
                        ClampToInt(std::ceil(maxCol)) + rad + 1);
}

void fk_stage_radial_warp::ForwardAreaList(fk_area_list& list,
                                           fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

dng_rect_int32 fk_stage_radial_warp::MapArea(const dng_rect_int32& area) const {
  return SrcArea(area);
}

dng_point_int32 fk_stage_radial_warp::SrcTileSize(const dng_point_int32& tile,
                                                  const dng_rect_int32&) const {
  const double g = std::hypot(double(tile.h), double(tile.v));
  // The largest radial step alone misses the spread across the optical
  // centre and around it, so a tile's source could outgrow its buffer:
  // bound the spread by the largest stretch of any distance too. SrcArea
  // rounds both ends outwards and adds a row past the filter's reach.
  const double gap =
      fParams->MaxSourceRadiusStep(std::min(g * fInvMaxRadius, 1.0)) *
      fMaxRadius;
  const double spread = fMaxStretch * g * std::max(fD, 1.0);
  // For a 256 x 256 tile the diagonal is about 362; a stretch of 1.05 makes the spread 380.1,
  // rounded up to 381, and a filter radius of 2 adds 4 + 3, giving 388.
  const int32_t n = int32_t(2 * fWeights.Radius()) + 3 +
                    ClampToInt(std::ceil(std::max(gap, spread)));
  return dng_point_int32(n, n);
}

void fk_stage_radial_warp::Process16Into(fk_pipe&, uint32_t,
                                         fk_pipe_buffer_16& src,
                                         fk_pipe_buffer_16& dst) {
  const dng_rect_int32 a = dst.Area();
  if (a.IsEmpty()) return;
  const dng_rect_int32 s = src.Area();
  const uint32_t taps = fWeights.Width();
  if (!fTable[0] || s.H() < taps || s.W() < taps)
    ThrowProgramError("Radial warp without tables or source");
  fk_radial_warp_args args;
  args.src = src.Signed(s.t, s.l, 0);
  args.dst = dst.Signed(a.t, a.l, 0);
  for (uint32_t p = 0; p < fDstPlanes; ++p) args.tables[p] = fTable[p];
  args.weights = fWeights.Weights16(dng_point_int32(0, 0));
  args.rowStart = a.t - fCenterRow;
  args.rowEnd = a.b - fCenterRow;
  args.colStart = a.l - fCenterCol;
  args.colEnd = a.r - fCenterCol;
  args.planes = fDstPlanes;
  args.srcRowStep = src.RowStep();
  args.dstRowStep = dst.RowStep();
  args.srcPlaneStep = src.PlaneStep();
  args.dstPlaneStep = dst.PlaneStep();
  args.rowPhaseStep = fWeights.RowStep();
  args.colPhaseStep = fWeights.EntryStep();
  args.taps = taps;
  args.maxIndex = kMaxIndex;
  args.indexScale = fIndexScale;
  const int32_t rad = int32_t(fWeights.Radius());
  // Adding a warped offset to this base gives the first tap. With centre 1000, radius 2 and offset
  // 10.25 the source is 1010.25 and the sum 1009.25, so four taps run from 1009 to 1012.
  args.baseRow = float(fCenterRow - rad + 1);
  args.baseCol = float(fCenterCol - rad + 1);
  args.srcTop = s.t;
  args.srcLeft = s.l;
  args.srcBottom = s.b;
  args.srcRight = s.r;
  args.phases = float(kPhases);
  args.d2 = fD2f;
  gFkKernels.RadialWarp16(args);
}

fk_opcode_WarpRectilinear::fk_opcode_WarpRectilinear(
    const dng_warp_params_rectilinear& params, uint32_t flags)
    : dng_opcode_WarpRectilinear(params, flags) {}

fk_opcode_WarpRectilinear::fk_opcode_WarpRectilinear(dng_stream& stream)
    : dng_opcode_WarpRectilinear(stream) {}

void fk_opcode_WarpRectilinear::Apply(dng_host& host, dng_negative& negative,
                                      std::unique_ptr<dng_image>& image) {
  if (!Params().HasNoTangentialAll()) {
    dng_opcode_WarpRectilinear::Apply(host, negative, image);
    return;
  }
  const dng_rect_int32 bounds = image->Bounds();
  const uint32_t planes = image->Planes();
  // The stage gets a clone because its constructor spreads the first plane's coefficients over the
  // others, which must not alter the opcode's own parameters.
  auto stage = std::make_unique<fk_stage_radial_warp>(bounds, planes, negative,
                                                      Params().Clone());
  stage->BuildTables(host);
  std::unique_ptr<dng_image> result =
      host.MakeImage(bounds, planes, image->PixelType());
  fk_pipe pipe;
  pipe.Append(std::make_unique<fk_stage_get_image>(*image, planes));
  pipe.Append(std::move(stage));
  pipe.Append(std::make_unique<fk_stage_put_image>(*result, false));
  pipe.Run(host, bounds);
  // The pipe reads the old image until Run returns, so it is replaced only now; if Run throws, the
  // caller still holds the old one.
  image = std::move(result);
}
