/*
 * Changes the local contrast of RGB tiles by comparing them with a blurred luminance image, and
 * can blend in masked clarity and sharpness. AppendLocalContrastStage picks a plain stage for
 * positive global Clarity or a mask-aware one for the rest, and gives it the blurred image. Both
 * stages stretch that image to the tile through fk_blurred_luminance, whose calls have a fixed
 * order: Reserve and PrepareSkews while preparing, then Bind and Resample for a tile. The
 * mask-aware stage also blurs the tile's own luminance twice, so it needs a border around the
 * tile.
 */
#include "fk/detail/fk_local_contrast.h"

#include <algorithm>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_numerics.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/fk_fixed_point.h"
#include "fk/pipe/fk_blur.h"
#include "fk/pipe/fk_image_io.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_local_kernels.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"

namespace {

// A scratch block is reserved and acquired under the same name. These three belong to the plain
// stage: the source piece of the blurred image, the half-stretched buffer and the finished tile.
constexpr const char* kScratch1 = "fk_stage_local_contrast_1";
constexpr const char* kScratch2 = "fk_stage_local_contrast_2";
constexpr const char* kScratch3 = "fk_stage_local_contrast_3";

constexpr const char* kDetail1 = "fk_stage_localized_detail_1";
constexpr const char* kDetail2 = "fk_stage_localized_detail_2";
constexpr const char* kClarityMask = "fk_stage_localized_detail_clarity_mask";
constexpr const char* kSharpnessMask =
    "fk_stage_localized_detail_sharpness_mask";
constexpr const char* kBlurInput = "fk_stage_localized_detail_blur_input";
constexpr const char* kBlurTemp = "fk_stage_localized_detail_blur_temp";
constexpr const char* kProcessed = "fk_stage_localized_detail_processed";
// The block's established name; its spelling is kept as it is.
constexpr const char* kClarityBlur = "fk_stage_localized_detail_clarty_blur";

// Clears the pixels inside the area and leaves row padding alone. A mask of 0 means no local
// effect, so this stands in for a mask that was not rendered.
void ZeroMask(fk_pipe_buffer_32& m, const dng_rect_int32& a) {
  for (int32_t r = a.t; r < a.b; ++r)
    std::fill(m.Pixel(r, a.l), m.Pixel(r, a.l) + a.W(), 0.0f);
}

}  // namespace

// Adds the shared encoding table to the kernel's arguments. The pointers must all address the same
// top-left pixel, as Process16 arranges; the steps are separate because the buffers differ in
// size. The three colour planes share one step and are changed in place.
void ApplyLocalizedDetail16(int16_t* p0, int16_t* p1, int16_t* p2,
                            int32_t rowStep, const int16_t* y, int32_t yStep,
                            const int16_t* blurred, int32_t bStep,
                            const float* clarityMask, int32_t cStep,
                            const int16_t* fine, int32_t fStep,
                            const int16_t* coarse, int32_t kStep,
                            const float* sharpnessMask, int32_t sStep,
                            uint32_t rows, uint32_t cols, float amount,
                            float mix, float strength) {
  gFkKernels.LocalizedDetail16(p0, p1, p2, rowStep, y, yStep, blurred, bStep,
                               clarityMask, cStep, fine, fStep, coarse, kStep,
                               sharpnessMask, sStep, rows, cols, amount, mix,
                               strength, SharedEncodingTable());
}

fk_blurred_luminance::fk_blurred_luminance(dng_host& host,
                                           std::unique_ptr<dng_image> blurred,
                                           const dng_rect_int32& imageArea)
    : fBlurred(std::move(blurred)), fImageArea(imageArea) {
  // Rejecting a missing image and empty rectangles here keeps the divisions below away from zero
  // and lets the other methods use fBlurred without checking it.
  if (!fBlurred || fBlurred->Bounds().IsEmpty() || imageArea.IsEmpty())
    ThrowProgramError("Local contrast needs a blurred luminance image.");
  const dng_rect_int32 lb = fBlurred->Bounds();
  // Scale and offset map the image area onto the blurred image. With an area 4000 wide starting at
  // column 80 and a blurred image 500 wide, sx is 0.125 and the offset -10, so column 80 lands on
  // 0 and column 4080 on 500.
  const double sx = double(lb.W()) / double(imageArea.W());
  const double sy = double(lb.H()) / double(imageArea.H());
  fSkewH = std::make_unique<fk_stage_skew_h>(
      RealToFixed32(-double(imageArea.l) * sx), RealToFixed32(sx), 0, 0, lb.W(),
      1);
  fSkewV = std::make_unique<fk_stage_skew_v>(
      RealToFixed32(-double(imageArea.t) * sy), RealToFixed32(sy), 0, 0, lb.H(),
      1);
  fSkewH->SetupWeights(host, 0);
  fSkewV->SetupWeights(host, 0);
}

fk_blurred_luminance::~fk_blurred_luminance() = default;

void fk_blurred_luminance::Reserve(fk_pipe& pipe,
                                   const dng_point_int32& dstTileSize,
                                   const dng_rect_int32& dstArea,
                                   const char* name1, const char* name2,
                                   const char* name3) {
  // Sizes are worked out backwards from the output tile. The vertical pass runs last, so what it
  // reads is what the horizontal pass must write, and what that pass reads is what must be fetched
  // from the blurred image.
  const dng_point_int32 s2 = fSkewV->SrcTileSize(dstTileSize, dstArea);
  const dng_rect_int32 a2 = fSkewV->SrcArea(dstArea);
  const dng_point_int32 s1 = fSkewH->SrcTileSize(s2, a2);
  // Names and sizes are kept for Bind, which has to acquire the same blocks with the same sizes.
  fName[0] = name1;
  fName[1] = name2;
  fName[2] = name3;
  fSize[0] = fk_pipe_buffer_16::SpaceNeeded(s1, 1);
  fSize[1] = fk_pipe_buffer_16::SpaceNeeded(s2, 1);
  fSize[2] = fk_pipe_buffer_16::SpaceNeeded(dstTileSize, 1);
  for (uint32_t i = 0; i < 3; ++i) pipe.ReserveScratch(fSize[i], fName[i]);
}

void fk_blurred_luminance::PrepareSkews(fk_pipe& pipe, uint32_t threadCount,
                                        uint32_t bufferKind,
                                        const dng_point_int32& dstTileSize,
                                        const dng_rect_int32& dstArea,
                                        dng_memory_allocator& allocator,
                                        dng_abort_sniffer* sniffer) {
  const dng_point_int32 s2 = fSkewV->SrcTileSize(dstTileSize, dstArea);
  const dng_rect_int32 a2 = fSkewV->SrcArea(dstArea);
  // The horizontal pass is prepared for the vertical pass's source, not for the final tile;
  // otherwise it would miss the extra rows the vertical filter reads.
  fSkewH->Prepare(pipe, threadCount, bufferKind, s2, a2, allocator, sniffer);
  fSkewV->Prepare(pipe, threadCount, bufferKind, dstTileSize, dstArea,
                  allocator, sniffer);
}

void fk_blurred_luminance::Bind(fk_pipe& pipe, uint32_t threadIndex,
                                const dng_rect_int32& area,
                                const fk_pipe_buffer_16& image,
                                fk_pipe_buffer_16& b1, fk_pipe_buffer_16& b2,
                                fk_pipe_buffer_16& tile) {
  // Sets up the three buffers for one tile without filling them. The areas follow the same
  // backward chain as in Reserve, this time for the actual tile, which must fit the reserved
  // sizes.
  const dng_rect_int32 a2 = fSkewV->SrcArea(area);
  const dng_rect_int32 a1 = fSkewH->SrcArea(a2);
  fk_pipe_buffer_16* b[3] = {&b1, &b2, &tile};
  const dng_rect_int32 areas[3] = {a1, a2, area};
  for (uint32_t i = 0; i < 3; ++i)
    b[i]->Initialize(areas[i], 1,
                     pipe.AcquireScratch(threadIndex, fSize[i], fName[i]),
                     fSize[i], true);
  // The order matters: the tile takes its alignment from the image first, and b2 then copies the
  // alignment the tile has just been given.
  tile.AlignPhaseTo(image);
  b2.AlignPhaseTo(tile);
}

void fk_blurred_luminance::Resample(fk_pipe& pipe, uint32_t threadIndex,
                                    fk_pipe_buffer_16& b1,
                                    fk_pipe_buffer_16& b2,
                                    fk_pipe_buffer_16& tile) {
  // Expects buffers set up by Bind for the same tile. The fetched piece is stretched across into
  // b2, then down into the tile, which ends up at image resolution.
  GetImage16(*fBlurred, b1, 1, 1);
  fSkewH->Process16Into(pipe, threadIndex, b1, b2);
  fSkewV->Process16Into(pipe, threadIndex, b2, tile);
}

fk_stage_LocalContrastY::fk_stage_LocalContrastY() {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  // Three planes go in and one comes out: the luminance replaces the first plane, and later stages
  // see a single-plane tile.
  fDstPlanes = 1;
}

void fk_stage_LocalContrastY::Process16(fk_pipe&, uint32_t,
                                        fk_pipe_buffer_16& buffer,
                                        const dng_rect_int32& dstArea) {
  if (dstArea.IsEmpty()) return;
  int16_t* p0 = buffer.Signed(dstArea.t, dstArea.l, 0);
  // p0 is both the first input and the output, so the first colour plane is lost once this
  // returns.
  gFkKernels.LuminanceFromRGB16(p0, buffer.Signed(dstArea.t, dstArea.l, 1),
                                buffer.Signed(dstArea.t, dstArea.l, 2), p0,
                                uint32_t(dstArea.H()), uint32_t(dstArea.W()),
                                buffer.RowStep(), buffer.RowStep());
}

void AppendLocalContrastYStage(dng_host&, fk_pipe& pipe) {
  pipe.Append(std::make_unique<fk_stage_LocalContrastY>());
}

fk_stage_local_contrast::fk_stage_local_contrast(
    dng_host& host, double clarity, std::unique_ptr<dng_image> blurred,
    const dng_rect_int32& imageArea)
    : fAmount(float(clarity * 0.5)), fL(host, std::move(blurred), imageArea) {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

fk_stage_local_contrast::~fk_stage_local_contrast() = default;

void fk_stage_local_contrast::Prepare(fk_pipe& pipe, uint32_t threadCount,
                                      uint32_t bufferKind,
                                      const dng_point_int32& dstTileSize,
                                      const dng_rect_int32& dstArea,
                                      dng_memory_allocator& allocator,
                                      dng_abort_sniffer* sniffer) {
  BuildSqrtEncodeTables();
  // Reserve comes with the tile's final size, since Process16 acquires these blocks through Bind
  // with the sizes stored here.
  fL.Reserve(pipe, dstTileSize, dstArea, kScratch1, kScratch2, kScratch3);
  fL.PrepareSkews(pipe, threadCount, bufferKind, dstTileSize, dstArea,
                  allocator, sniffer);
}

void fk_stage_local_contrast::Process16(fk_pipe& pipe, uint32_t threadIndex,
                                        fk_pipe_buffer_16& buffer,
                                        const dng_rect_int32& dstArea) {
  if (dstArea.IsEmpty()) return;
  fk_pipe_buffer_16 b1, b2, b3;
  // The stretched luminance lands in b3, and the kernel compares it with the three colour planes
  // and writes the result back over them.
  fL.Bind(pipe, threadIndex, dstArea, buffer, b1, b2, b3);
  fL.Resample(pipe, threadIndex, b1, b2, b3);
  const int32_t t = dstArea.t, l = dstArea.l;
  gFkKernels.ApplyLocalContrast16(
      b3.Signed(t, l), buffer.Signed(t, l, 0), buffer.Signed(t, l, 1),
      buffer.Signed(t, l, 2), uint32_t(dstArea.H()), uint32_t(dstArea.W()),
      b3.RowStep(), buffer.RowStep(), fAmount);
}

fk_stage_localized_detail::fk_stage_localized_detail(
    fk_render_context& context, double clarity,
    std::unique_ptr<dng_image> blurred, const dng_rect_int32& imageArea)
    : fk_stage_local_correction<fk_pipe_stage>(context),
      fAmount(float(clarity * 0.5)),
      fL(context.fHost, std::move(blurred), imageArea),
      fLegacy(fk_params::IsLegacyProcessVersion(context.fSettings)) {
  // Both constructors end in Init, which derives the blur tables, margin and gains from the
  // pyramid level. This one takes the level and the legacy flag from the render context; the other
  // gets them as arguments and works with an empty colour mask reference.
  Init(context.fLevel);
}

fk_stage_localized_detail::fk_stage_localized_detail(
    dng_host& host, const fk_local_corrections& corrections,
    const fk_mask_set& maskSet, uint32_t level, bool legacy, double clarity,
    std::unique_ptr<dng_image> blurred, const dng_rect_int32& imageArea)
    : fk_stage_local_correction<fk_pipe_stage>(host.Allocator(), corrections,
                                               maskSet, fk_color_mask_ref()),
      fAmount(float(clarity * 0.5)),
      fL(host, std::move(blurred), imageArea),
      fLegacy(legacy) {
  Init(level);
}

fk_stage_localized_detail::~fk_stage_localized_detail() = default;

void fk_stage_localized_detail::Init(uint32_t level) {
  // Blur widths halve with each level so that they cover the same part of the picture: level 2
  // gives 0.175 and 0.35 in place of 0.7 and 1.4. The cap at 30 keeps the cast to a signed
  // exponent in range.
  const double levelScale = std::ldexp(1.0, -int32_t(std::min(level, 30u)));
  fFineRadius = MakeGaussianWeights(fFine, kTableCapacity, 0.7 * levelScale);
  fCoarseRadius =
      MakeGaussianWeights(fCoarse, kTableCapacity, 1.4 * levelScale);
  // The margin covers the wider of the two blurs and is at least 1. SrcArea and Process16 both use
  // it, so the luminance grown for the blurs stays within the pixels requested.
  fMargin = std::max({fFineRadius, 1u, fCoarseRadius});

  // How far the coarse blur must move towards the luminance for its
  // centre weight to match the fine one's spread.
  const double c1 = fFine[0] / 16384.0;
  const double c2 = fCoarse[0] / 16384.0;
  // Centre weights are squared because a two-dimensional blur multiplies its horizontal and
  // vertical weights. With c1 0.5 and c2 0.25, K is 0.0625, the ratio 0.1875 / 0.9375 = 0.2 and
  // fMix 0.15. A coarse table that is all centre gives K = 1, where the division would be 0 / 0.
  const double K = c2 * c2;
  const double ratio = K == 1.0 ? 1.0 : (c1 * c1 - K) / (1.0 - K);
  fMix = float(0.75 * ratio);
  const double N = fMix;

  // The gain that makes the blended band-pass reach the fine band-pass
  // at distances 1 and 2.
  double num = 0.0, den = 0.0;
  for (uint32_t i = 1; i <= 2; ++i) {
    double b = 1.0, a = 1.0;
    for (uint32_t d = i; d < fFineRadius; ++d) b -= fFine[d] / 16384.0;
    for (uint32_t d = i; d < fCoarseRadius; ++d) a -= fCoarse[d] / 16384.0;
    // Mixing in N pulls the coarse response towards 1 and weakens the difference. Taking a single
    // distance with b 0.9, a 0.7 and N 0.15, num gains 0.2 and den 0.155, for a gain of about
    // 1.29.
    num += b - a;
    den += b - (N + (1.0 - N) * a);
  }
  // When both kernels have shrunk to their centre, a and b stay 1 and den is 0; a strength of 0
  // then replaces the division.
  fStrength = den == 0.0 ? 0.0f : float(num / den);

  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

dng_rect_int32 fk_stage_localized_detail::SrcArea(
    const dng_rect_int32& dstArea) const {
  return Grow(dstArea, int32_t(fMargin));
}

dng_rect_int32 fk_stage_localized_detail::MapArea(
    const dng_rect_int32& srcArea) const {
  return Grow(srcArea, int32_t(fMargin));
}

void fk_stage_localized_detail::ForwardAreaList(
    fk_area_list& list, fk_local_change_lists& changes) {
  // Existing changes are widened by the blur margin first. The mask changes are appended
  // afterwards, ungrown, because a mask value affects just the pixel it covers. Sharpness masks
  // count only under a legacy process version, since Process16 ignores them otherwise.
  MapAreaList(list, changes);
  const fk_area_list& clarity = changes.fLists[fk_local_clarity];
  list.insert(list.end(), clarity.begin(), clarity.end());
  if (fLegacy) {
    const fk_area_list& sharpness = changes.fLists[fk_local_sharpness];
    list.insert(list.end(), sharpness.begin(), sharpness.end());
  }
}

void fk_stage_localized_detail::Prepare(fk_pipe& pipe, uint32_t threadCount,
                                        uint32_t bufferKind,
                                        const dng_point_int32& dstTileSize,
                                        const dng_rect_int32& dstArea,
                                        dng_memory_allocator& allocator,
                                        dng_abort_sniffer* sniffer) {
  BuildSqrtEncodeTables();
  SharedEncodingTable();
  fL.Reserve(pipe, dstTileSize, dstArea, kDetail1, kDetail2, kClarityBlur);
  // Masks are float and tile-sized. The sharpness mask is reserved for current process versions
  // too, because Process16 still acquires it and fills it with zeros for the kernel.
  fMaskSize = fk_pipe_buffer_32::SpaceNeeded(dstTileSize, 1);
  pipe.ReserveScratch(fMaskSize, kClarityMask);
  pipe.ReserveScratch(fMaskSize, kSharpnessMask);
  // The luminance and the blur's intermediate pass need the grown tile, while the two blurred
  // results, one plane each for fine and coarse, need just the tile itself.
  fBlurSize =
      fk_pipe_buffer_16::SpaceNeeded(SrcTileSize(dstTileSize, dstArea), 1);
  pipe.ReserveScratch(fBlurSize, kBlurInput);
  pipe.ReserveScratch(fBlurSize, kBlurTemp);
  fProcessedSize = fk_pipe_buffer_16::SpaceNeeded(dstTileSize, 2);
  pipe.ReserveScratch(fProcessedSize, kProcessed);
  fL.PrepareSkews(pipe, threadCount, bufferKind, dstTileSize, dstArea,
                  allocator, sniffer);
}

void fk_stage_localized_detail::Process16(fk_pipe& pipe, uint32_t t,
                                          fk_pipe_buffer_16& B,
                                          const dng_rect_int32& A) {
  if (A.IsEmpty()) return;

  // 1, 2: nothing to do where no mask reaches and the amount is 0.
  float m3 = 0.0f, m4 = 0.0f;
  // A tile counts as free of clarity only if the query succeeds and reports 0. A failed query
  // leaves m3 at 0 too, so its return value has to be tested, and the mask is then rendered to
  // find out.
  bool noClarity = MaskAmountInArea(fk_local_clarity, A, m3) && m3 == 0.0f;
  bool noSharp = true;
  if (fLegacy)
    noSharp = MaskAmountInArea(fk_local_sharpness, A, m4) && m4 == 0.0f;
  if (fAmount == 0.0f && noClarity && noSharp) return;

  // 3.
  fk_pipe_buffer_16 b1, b2, b3;
  // Binding just lays out the buffers. The costlier resampling waits until the masks have shown
  // that the tile needs work.
  fL.Bind(pipe, t, A, B, b1, b2, b3);
  const dng_rect_int32 Ag = Grow(A, int32_t(fMargin));
  fk_pipe_buffer_16 blurIn, blurTemp, processed;
  blurIn.Initialize(Ag, 1, pipe.AcquireScratch(t, fBlurSize, kBlurInput),
                    fBlurSize, true);
  blurIn.AlignPhaseTo(B);
  blurTemp.Initialize(Ag, 1, pipe.AcquireScratch(t, fBlurSize, kBlurTemp),
                      fBlurSize, true);
  blurTemp.AlignPhaseTo(B);
  processed.Initialize(A, 2, pipe.AcquireScratch(t, fProcessedSize, kProcessed),
                       fProcessedSize, true);
  processed.AlignPhaseTo(B);
  fk_pipe_buffer_32 clarityMask, sharpMask;
  clarityMask.Initialize(A, 1, pipe.AcquireScratch(t, fMaskSize, kClarityMask),
                         fMaskSize);
  sharpMask.Initialize(A, 1, pipe.AcquireScratch(t, fMaskSize, kSharpnessMask),
                       fMaskSize);

  // 4: render the masks only where they can matter.
  if (!(noClarity && noSharp && fAmount >= 0.0f)) {
    // A false answer leaves the buffer zeroed.
    if (!RenderMaskArea(fk_local_clarity, A, clarityMask.Buffer(), nullptr))
      noClarity = true;
  }
  // noClarity may have just become true, so the test is repeated before rendering the second mask.
  // Whichever tests skip a mask, a tile that gets past step 7 has both buffers filled: skipping
  // needs no clarity, no sharpness and a non-negative amount, which is the case that leaves there.
  if (fLegacy) {
    if (!(noClarity && noSharp && fAmount >= 0.0f)) {
      if (!RenderMaskArea(fk_local_sharpness, A, sharpMask.Buffer(), nullptr))
        noSharp = true;
    }
  } else {
    // The kernel takes a sharpness mask in every case, and scratch memory may hold old values, so
    // it is cleared here.
    ZeroMask(sharpMask, A);
  }

  // 5.
  if (!(fAmount != 0.0f || !noClarity ||
        (!noSharp && (fFineRadius != 0 || fCoarseRadius != 0))))
    return;

  // 6.
  fL.Resample(pipe, t, b1, b2, b3);
  const int32_t top = A.t, left = A.l;
  const uint32_t rows = uint32_t(A.H()), cols = uint32_t(A.W());

  // 7: positive Clarity alone is the global stage's work.
  if (noClarity && noSharp && fAmount >= 0.0f) {
    // Step 5 has already returned for an amount of 0, so fAmount is above 0 here. The call matches
    // the plain stage's, so tiles without local edits look the same under either stage.
    gFkKernels.ApplyLocalContrast16(
        b3.Signed(top, left), B.Signed(top, left, 0), B.Signed(top, left, 1),
        B.Signed(top, left, 2), rows, cols, b3.RowStep(), B.RowStep(), fAmount);
    return;
  }

  // 8: the luminance over the grown area and its fine and coarse blurs.
  // Without local sharpness the kernel never reads the blurs: the
  // luminance over the tile stands in for both.
  if (noSharp && fLegacy) ZeroMask(sharpMask, A);
  // The blurs read beyond the tile, so their input must cover Ag. Without sharpness no blur runs
  // and the tile area is enough.
  const dng_rect_int32 Y = noSharp ? A : Ag;
  gFkKernels.LuminanceFromRGB16(B.Signed(Y.t, Y.l, 0), B.Signed(Y.t, Y.l, 1),
                                B.Signed(Y.t, Y.l, 2), blurIn.Signed(Y.t, Y.l),
                                uint32_t(Y.H()), uint32_t(Y.W()), B.RowStep(),
                                blurIn.RowStep());
  // Fine starts out as the luminance itself and moves to plane 0 of processed only if a blur is
  // made. A radius of 0 thus acts as an unblurred copy, and the step has to change together with
  // the pointer.
  const int16_t* fine = blurIn.Signed(top, left);
  int32_t fineStep = blurIn.RowStep();
  if (fFineRadius != 0 && !noSharp) {
    BlurPlane16(blurIn, 0, blurTemp, 0, processed, 0, A, fFineRadius, fFine);
    fine = processed.Signed(top, left, 0);
    fineStep = processed.RowStep();
  }
  const int16_t* coarse = blurIn.Signed(top, left);
  int32_t coarseStep = blurIn.RowStep();
  if (fCoarseRadius != 0 && !noSharp) {
    // Writes to plane 1 so that the fine result in plane 0 survives; blurTemp can be reused
    // because the fine blur is finished with it.
    BlurPlane16(blurIn, 0, blurTemp, 0, processed, 1, A, fCoarseRadius,
                fCoarse);
    coarse = processed.Signed(top, left, 1);
    coarseStep = processed.RowStep();
  }

  // 9.
  ApplyLocalizedDetail16(
      B.Signed(top, left, 0), B.Signed(top, left, 1), B.Signed(top, left, 2),
      B.RowStep(), blurIn.Signed(top, left), blurIn.RowStep(),
      b3.Signed(top, left), b3.RowStep(), clarityMask.Pixel(top, left),
      clarityMask.RowStep(), fine, fineStep, coarse, coarseStep,
      sharpMask.Pixel(top, left), sharpMask.RowStep(), rows, cols, fAmount,
      fMix, fStrength);
}

void AppendLocalContrastStage(fk_render_context& context,
                              const fk_render_geometry& geometry) {
  const fk_params& settings = context.fSettings;
  const fk_adjust_set& set = settings.fAdjust;
  // The slider becomes a fraction that the stages halve: -40 gives c = -0.4 and an fAmount of
  // -0.2.
  const double c = set.Value(kAdjustClarity) * 0.01;
  const bool legacy = fk_params::IsLegacyProcessVersion(settings);
  // Negative Clarity needs the mask-aware stage even without local edits. So 30 with no local
  // edits takes the plain stage, -30 the mask-aware one, and 0 with a local clarity edit the
  // mask-aware one with an amount of 0.
  const bool localized =
      (legacy && set.UsesLocalParameter(fk_local_sharpness)) ||
      set.UsesLocalParameter(fk_local_clarity) || c < 0.0;
  if (!localized && c == 0.0) return;
  // The blurred image is requested only once a stage is certain to be added; its ownership passes
  // to that stage, along with the full image area it is scaled against.
  std::unique_ptr<dng_image> blurred =
      context.fNegative.LocalContrastImage(context.fHost, settings);
  if (localized)
    context.fPipe.Append(std::make_unique<fk_stage_localized_detail>(
        context, c, std::move(blurred), geometry.area));
  else
    context.fPipe.Append(std::make_unique<fk_stage_local_contrast>(
        context.fHost, c, std::move(blurred), geometry.area));
}
