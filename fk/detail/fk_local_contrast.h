// Clarity: the stage that turns three colour planes into one luminance
// plane (for the small blurred luminance image the local-contrast stages
// measure against), the stage that applies a positive global Clarity by
// resampling that small image to each tile and boosting midtone contrast
// against it, the stage that handles negative Clarity and painted local
// clarity (and, for older process versions, local sharpness), and the
// installer that picks one of the two for a render.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_rect.h"
#include "dng/image/dng_image.h"
#include "fk/lens/fk_stage_skew.h"
#include "fk/pipe/fk_pipe_stage.h"
#include "fk/pipe/fk_stage_local_correction.h"

class dng_host;
class fk_pipe;
class fk_pipe_buffer_16;
class fk_render_context;
struct fk_render_geometry;

// The localized-detail kernel of the kernel table on the shared tone
// encoding: `amount` is the global Clarity / 200, `mix` and `strength`
// the stage's N and S. Pixels where the amount and both masks are 0 are
// left alone.
void ApplyLocalizedDetail16(int16_t* p0, int16_t* p1, int16_t* p2,
                            int32_t rowStep, const int16_t* y, int32_t yStep,
                            const int16_t* blurred, int32_t bStep,
                            const float* clarityMask, int32_t cStep,
                            const int16_t* fine, int32_t fStep,
                            const int16_t* coarse, int32_t kStep,
                            const float* sharpnessMask, int32_t sStep,
                            uint32_t rows, uint32_t cols, float amount,
                            float mix, float strength);

// The small blurred luminance of the whole rendered image, owned, and the
// two resampling passes that bring it to a tile's pixels.
class fk_blurred_luminance {
 public:
  fk_blurred_luminance(dng_host& host, std::unique_ptr<dng_image> blurred,
                       const dng_rect_int32& imageArea);
  ~fk_blurred_luminance();

  // Reserves the two intermediate blocks and the tile's block (in that
  // order) under the given labels.
  void Reserve(fk_pipe& pipe, const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, const char* name1,
               const char* name2, const char* name3);
  void PrepareSkews(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
                    const dng_point_int32& dstTileSize,
                    const dng_rect_int32& dstArea,
                    dng_memory_allocator& allocator,
                    dng_abort_sniffer* sniffer);
  // Binds b1 and b2 for destination area `area`, and `tile` over it in
  // `image`'s phase, to their reserved blocks.
  void Bind(fk_pipe& pipe, uint32_t threadIndex, const dng_rect_int32& area,
            const fk_pipe_buffer_16& image, fk_pipe_buffer_16& b1,
            fk_pipe_buffer_16& b2, fk_pipe_buffer_16& tile);
  // Fills `tile` with the blurred luminance through b1 and b2.
  void Resample(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& b1,
                fk_pipe_buffer_16& b2, fk_pipe_buffer_16& tile);

  const dng_rect_int32& ImageArea() const { return fImageArea; }

 private:
  std::unique_ptr<dng_image> fBlurred;
  dng_rect_int32 fImageArea;
  std::unique_ptr<fk_stage_skew_h> fSkewH;
  std::unique_ptr<fk_stage_skew_v> fSkewV;
  const char* fName[3] = {"", "", ""};
  uint32_t fSize[3] = {0, 0, 0};
};

class fk_stage_LocalContrastY : public fk_pipe_stage {
 public:
  fk_stage_LocalContrastY();
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;
};

void AppendLocalContrastYStage(dng_host& host, fk_pipe& pipe);

class fk_stage_local_contrast : public fk_pipe_stage {
 public:
  // `clarity` is the setting / 100; `blurred` is the one-plane blurred
  // luminance covering `imageArea` (the whole rendered image).
  fk_stage_local_contrast(dng_host& host, double clarity,
                          std::unique_ptr<dng_image> blurred,
                          const dng_rect_int32& imageArea);
  ~fk_stage_local_contrast() override;

  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

  float Amount() const { return fAmount; }

 private:
  float fAmount;
  fk_blurred_luminance fL;
};

class fk_stage_localized_detail
    : public fk_stage_local_correction<fk_pipe_stage> {
 public:
  static constexpr uint32_t kTableCapacity = 15;

  // `clarity` is the setting / 100; the level and the process generation
  // come from the render.
  fk_stage_localized_detail(fk_render_context& context, double clarity,
                            std::unique_ptr<dng_image> blurred,
                            const dng_rect_int32& imageArea);
  // Parts given directly (tests, and callers without a render).
  fk_stage_localized_detail(dng_host& host,
                            const fk_local_corrections& corrections,
                            const fk_mask_set& maskSet, uint32_t level,
                            bool legacy, double clarity,
                            std::unique_ptr<dng_image> blurred,
                            const dng_rect_int32& imageArea);
  ~fk_stage_localized_detail() override;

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

  float Amount() const { return fAmount; }
  bool IsLegacy() const { return fLegacy; }
  uint32_t FineRadius() const { return fFineRadius; }
  uint32_t CoarseRadius() const { return fCoarseRadius; }
  uint32_t Margin() const { return fMargin; }
  const int16_t* FineTable() const { return fFine; }
  const int16_t* CoarseTable() const { return fCoarse; }
  // The kernel's blend of the coarse blur towards the luminance, and the
  // sharpening strength that matches the band-pass to the fine blur.
  float Mix() const { return fMix; }
  float Strength() const { return fStrength; }

 private:
  void Init(uint32_t level);

  float fAmount;
  fk_blurred_luminance fL;
  bool fLegacy;
  int16_t fFine[kTableCapacity + 1] = {};
  uint32_t fFineRadius = 0;
  int16_t fCoarse[kTableCapacity + 1] = {};
  uint32_t fCoarseRadius = 0;
  uint32_t fMargin = 1;
  float fMix = 0.0f;
  float fStrength = 0.0f;
  uint32_t fMaskSize = 0;
  uint32_t fBlurSize = 0;
  uint32_t fProcessedSize = 0;
};

// Chooses the Clarity stage of a render: none for Clarity 0 without local
// clarity (or, for older process versions, local sharpness); the global
// stage for positive Clarity alone; the localized stage otherwise.
void AppendLocalContrastStage(fk_render_context& context,
                              const fk_render_geometry& geometry);
