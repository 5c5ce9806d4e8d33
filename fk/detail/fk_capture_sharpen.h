// Capture sharpening of the current process version: the tests that pick
// it and its previews, and the in-place stage that sharpens the luminance
// of a signed-offset RGB tile in a gamma 1.8 encoding by four unsharp
// iterations and a band-pass term, limits halos by the local range, masks
// flat areas, spares deep shadows and highlights, and applies the change
// to the three planes as one ratio so that colour stays. Local sharpness
// corrections raise or lower it per pixel; strongly negative ones blur.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "fk/detail/fk_sharpen_kernels.h"
#include "fk/pipe/fk_pipe_stage.h"
#include "fk/pipe/fk_stage_local_correction.h"

class fk_negative;
class fk_params;
class fk_pipe_buffer_16;
class fk_pipe_buffer_32;
class fk_render_context;
struct fk_render_geometry;

// Preview of one ingredient: 1 radius, 4 edge mask, 2 detail, 3 grayscale
// (the first flag set in that order), 0 none.
uint32_t SharpenPreviewMode(const fk_params& settings);
// Preview 0, Sharpness at most 0 and no local sharpness.
bool IsSharpeningOff(const fk_params& settings);
bool IsModernSharpenPreview(const fk_params& settings);
// The render's test; `detail` is not consulted.
bool WantsCaptureSharpening(bool detail, const fk_negative& negative,
                            const fk_params& settings);
void AppendCaptureSharpenStage(fk_render_context& context,
                               const fk_render_geometry& geometry);

// Sums of 14-bit Gaussian weight tables.
double CentrePairWeight(const int16_t* weights);
double InverseCentrePairWeight(const int16_t* weights);
double InverseCentrePairDifference(const int16_t* a, const int16_t* b);

// What the stage reads from the settings, the negative and the render.
struct fk_sharpen_3_inputs {
  double baseline = 1.0;
  uint32_t previewMode = 0;
  bool detailFlag = true;
  // Stored settings: Sharpness, SharpenRadius (tenths), SharpenDetail,
  // SharpenEdgeMasking.
  int32_t sharpness = 25;
  int32_t radius = 10;
  int32_t detail = 25;
  int32_t edge = 0;
  uint32_t level = 0;
  double renderScale = 1.0;
  bool usesLocalSharpness = false;

  static fk_sharpen_3_inputs From(const fk_render_context& context,
                                  const fk_render_geometry& geometry);
};

class fk_stage_sharpen_3 : public fk_stage_local_correction<fk_pipe_stage> {
 public:
  static constexpr uint32_t kWideCapacity = 60;
  static constexpr uint32_t kMaskCapacity = 31;

  fk_stage_sharpen_3(fk_render_context& context,
                     const fk_render_geometry& geometry);
  // Parts given directly (tests, and callers without a render).
  fk_stage_sharpen_3(dng_memory_allocator& allocator,
                     const fk_local_corrections& corrections,
                     const fk_mask_set& maskSet, const fk_sharpen_3_inputs& in);
  ~fk_stage_sharpen_3() override;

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

  // The unsharp gain s of the whole image.
  double BaseGain() const { return fBaseGain; }
  bool UsesEdgeMask() const {
    return fPreviewMode == 4 || (fPreviewMode == 0 && fEdge > 0.0);
  }
  uint32_t Border() const { return fBorder; }
  uint32_t PreviewMode() const { return fPreviewMode; }
  double Radius() const { return fRadius; }
  double Amount() const { return fAmount; }
  double Detail() const { return fDetail; }
  double Edge() const { return fEdge; }
  double LocalBorder() const { return fLocalBorder; }
  double HaloFactor() const { return fH0; }
  float MaskFloor() const { return fM0; }
  float MaskGain() const { return fMaskGain; }
  uint32_t RadiusA() const { return fRadiusA; }
  uint32_t RadiusB() const { return fRadiusB; }
  uint32_t RadiusC() const { return fRadiusC; }
  uint32_t RadiusD() const { return fRadiusD; }
  const uint16_t* EncodeTable() const {
    return static_cast<const uint16_t*>(fEncode->Data());
  }
  const uint16_t* DecodeTable() const {
    return static_cast<const uint16_t*>(fDecode->Data());
  }
  // The final combination's constants for a halo factor.
  fk_capture_sharpen_params KernelParams(double h0) const;

  // Planes 8..10 of `scratch` over `area`: each colour plane of `image`
  // as it is where the local amount is at least -0.5, else its mean over
  // a disk that widens as the amount falls.
  static void BlurByNegativeLocalSharpness(fk_pipe_buffer_16& image,
                                           fk_pipe_buffer_32& amounts,
                                           fk_pipe_buffer_16& scratch,
                                           uint32_t firstPlane,
                                           const dng_rect_int32& area,
                                           double radiusScale);

 private:
  void Init(const fk_sharpen_3_inputs& in);
  void FinalLocal(fk_pipe_buffer_16& image, fk_pipe_buffer_16& s,
                  fk_pipe_buffer_32& m, const dng_rect_int32& a,
                  bool blurred) const;

  double fBaseline = 1.0;
  uint32_t fPreviewMode = 0;
  bool fDetailFlag = true;
  double fRadius = 0.0;
  double fAmount = 0.0;
  double fDetail = 0.0;
  double fEdge = 0.0;
  uint32_t fLevel = 0;
  double fLevelScale = 1.0;
  double fWidthA = 0.5;
  double fScale = 1.0;
  int16_t fKernelA[kWideCapacity + 1] = {};
  uint32_t fRadiusA = 0;
  int16_t fKernelB[kWideCapacity + 1] = {};
  uint32_t fRadiusB = 0;
  double fLocalBorder = 0.0;
  double fBaseGain = 0.0;
  double fH0 = 1.0;
  float fShadowSlope = 5.882353f;
  float fShadowOffset = -0.1764706f;
  float fHighlightSlope = -8.333333f;
  float fHighlightOffset = 8.083333f;
  std::unique_ptr<dng_memory_block> fEncode;
  std::unique_ptr<dng_memory_block> fDecode;
  int16_t fKernelC[kMaskCapacity + 1] = {};
  uint32_t fRadiusC = 0;
  int16_t fKernelD[kMaskCapacity + 1] = {};
  uint32_t fRadiusD = 0;
  uint32_t fMaskRadius = 0;
  float fInvC = 1.0f;
  float fInvD = 1.0f;
  float fMaskGain = 0.0f;
  float fM0 = 1.0f;
  uint32_t fBorder = 0;
  uint32_t fScratch16Size = 0;
  uint32_t fScratch32Size = 0;
};
