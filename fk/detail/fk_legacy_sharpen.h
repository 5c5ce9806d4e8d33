// Capture sharpening of the older process versions: one stage on the
// luminance plane of a YCC tile that combines a small and a radius-sized
// blur into a noise-limited detail signal, limits halos by the 3 by 3
// range of the small blur, weights the result by midtone, detail and edge
// terms, and shows the same four previews as the current process (in
// gray: the colour-difference planes are cleared).
#pragma once

#include <cstdint>

#include "fk/detail/fk_sharpen_kernels.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class fk_params;
class fk_pipe;
class fk_pipe_buffer_16;

// Any sharpening preview flag under an older process version.
bool HasLegacySharpenPreview(const fk_params& settings);
bool WantsLegacySharpening(bool detail, const fk_params& settings);
// Appends the stage for `planes` planes (3 from the render) with the
// negative's baseline sharpness, unless there is nothing to do.
void AppendLegacySharpenStage(dng_host& host, fk_pipe& pipe, uint32_t planes,
                              const fk_params& settings, double baseline);

// Step-response sums of two 14-bit weight tables over i = 0..count - 1:
// with a(i) = 1 - the weights beyond i up to count, Sum = sum of
// aA - (blend + aB (1 - blend)), and Gain = Sum(0) / Sum(blend).
double StepResponseSum(const int16_t* a, const int16_t* b, uint32_t count,
                       double blend);
double StepResponseGain(const int16_t* a, const int16_t* b, uint32_t count,
                        double blend);

// Largest value over the (2r+1) square: a horizontal pass from `srcPlane`
// into plane 0 of `dst` over `area` grown by r rows, then a vertical pass
// into `dstPlane` over `area`.
void DilateMax16(fk_pipe_buffer_16& src, uint32_t srcPlane,
                 fk_pipe_buffer_16& dst, uint32_t dstPlane,
                 const dng_rect_int32& area, uint32_t r);
// The edge mask of every row of `area`, written over the max plane.
void EdgeMaskRows16(fk_pipe_buffer_16& buffer, const dng_rect_int32& area,
                    uint32_t minPlane, uint32_t maxPlane, float gain);

class fk_stage_sharpen_2 : public fk_pipe_stage {
 public:
  static constexpr uint32_t kCapacity = 31;

  fk_stage_sharpen_2(uint32_t planes, double amount, double detail,
                     double baseline, double smallWidth, double radiusWidth,
                     uint32_t rangeRadius, double e, double widthMask,
                     uint32_t maskWindow, uint32_t dilation, double widthSpread,
                     double lm, double w, uint32_t type);

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

  const fk_legacy_sharpen_params& Params() const { return fParams; }
  bool EdgeFlag() const { return fEdge; }
  uint32_t Type() const { return fType; }
  uint32_t Border() const { return fBorder; }
  uint32_t RadiusS() const { return fRadiusS; }
  uint32_t RadiusR() const { return fRadiusR; }
  uint32_t Radius3() const { return fRadius3; }
  uint32_t Radius4() const { return fRadius4; }
  uint32_t MaskWindow() const { return fMaskWindow; }
  uint32_t Dilation() const { return fDilation; }
  float Amount() const { return fAmount; }
  float MaskGain() const { return fLq * fInv3 * fInv4 * 8.0f; }
  uint32_t ScratchPlanes() const { return fEdge ? 7 : 5; }

 private:
  float fSmallWidth;
  uint32_t fRangeRadius;
  float fAmount;
  float fDetail;
  float fBaseline;
  int16_t fKernelS[kCapacity + 1] = {};
  uint32_t fRadiusS = 0;
  int16_t fKernelR[kCapacity + 1] = {};
  uint32_t fRadiusR = 0;
  uint32_t fScratchSize = 0;
  bool fEdge = false;
  int16_t fKernel3[kCapacity + 1] = {};
  uint32_t fRadius3 = 0;
  int16_t fKernel4[kCapacity + 1] = {};
  uint32_t fRadius4 = 0;
  uint32_t fMaskWindow;
  uint32_t fDilation;
  float fInv3 = 1.0f;
  float fInv4 = 1.0f;
  float fLq = 0.0f;
  float fW;
  uint32_t fType;
  fk_legacy_sharpen_params fParams;
  uint32_t fBorder = 0;
};
