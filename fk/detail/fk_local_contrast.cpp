#include "fk/detail/fk_local_contrast.h"

#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_numerics.h"
#include "fk/lens/fk_fixed_point.h"
#include "fk/pipe/fk_image_io.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

constexpr const char* kScratch1 = "fk_stage_local_contrast_1";
constexpr const char* kScratch2 = "fk_stage_local_contrast_2";
constexpr const char* kScratch3 = "fk_stage_local_contrast_3";

}  // namespace

fk_stage_LocalContrastY::fk_stage_LocalContrastY() {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 1;
}

void fk_stage_LocalContrastY::Process16(fk_pipe&, uint32_t,
                                        fk_pipe_buffer_16& buffer,
                                        const dng_rect_int32& dstArea) {
  if (dstArea.IsEmpty()) return;
  int16_t* p0 = buffer.Signed(dstArea.t, dstArea.l, 0);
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
    : fAmount(float(clarity * 0.5)),
      fBlurred(std::move(blurred)),
      fImageArea(imageArea) {
  if (!fBlurred || fBlurred->Bounds().IsEmpty() || imageArea.IsEmpty())
    ThrowProgramError("Local contrast needs a blurred luminance image.");
  const dng_rect_int32 lb = fBlurred->Bounds();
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
  const dng_point_int32 s2 = fSkewV->SrcTileSize(dstTileSize, dstArea);
  const dng_rect_int32 a2 = fSkewV->SrcArea(dstArea);
  const dng_point_int32 s1 = fSkewH->SrcTileSize(s2, a2);
  fScratch1 = fk_pipe_buffer_16::SpaceNeeded(s1, 1);
  fScratch2 = fk_pipe_buffer_16::SpaceNeeded(s2, 1);
  fScratch3 = fk_pipe_buffer_16::SpaceNeeded(dstTileSize, 1);
  pipe.ReserveScratch(fScratch1, kScratch1);
  pipe.ReserveScratch(fScratch2, kScratch2);
  pipe.ReserveScratch(fScratch3, kScratch3);
  fSkewH->Prepare(pipe, threadCount, bufferKind, s2, a2, allocator, sniffer);
  fSkewV->Prepare(pipe, threadCount, bufferKind, dstTileSize, dstArea,
                  allocator, sniffer);
}

void fk_stage_local_contrast::Process16(fk_pipe& pipe, uint32_t threadIndex,
                                        fk_pipe_buffer_16& buffer,
                                        const dng_rect_int32& dstArea) {
  if (dstArea.IsEmpty()) return;
  const dng_rect_int32 a2 = fSkewV->SrcArea(dstArea);
  const dng_rect_int32 a1 = fSkewH->SrcArea(a2);
  fk_pipe_buffer_16 b1, b2, b3;
  b1.Initialize(a1, 1, pipe.AcquireScratch(threadIndex, fScratch1, kScratch1),
                fScratch1, true);
  b2.Initialize(a2, 1, pipe.AcquireScratch(threadIndex, fScratch2, kScratch2),
                fScratch2, true);
  b3.Initialize(dstArea, 1,
                pipe.AcquireScratch(threadIndex, fScratch3, kScratch3),
                fScratch3, true);
  b3.AlignPhaseTo(buffer);
  b2.AlignPhaseTo(b3);
  GetImage16(*fBlurred, b1, 1, 1);
  fSkewH->Process16Into(pipe, threadIndex, b1, b2);
  fSkewV->Process16Into(pipe, threadIndex, b2, b3);
  const int32_t t = dstArea.t, l = dstArea.l;
  gFkKernels.ApplyLocalContrast16(
      b3.Signed(t, l), buffer.Signed(t, l, 0), buffer.Signed(t, l, 1),
      buffer.Signed(t, l, 2), uint32_t(dstArea.H()), uint32_t(dstArea.W()),
      b3.RowStep(), buffer.RowStep(), fAmount);
}
