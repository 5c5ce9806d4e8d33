// The noise reduction of renders before process version 5.7. A tile of
// luminance (signed-offset) and two colour differences is split by a
// three-level 5/3 lifting wavelet; at every scale the low band is smoothed
// by small edge-preserving 3 by 3 filters (a plane-fitted biweight filter
// for luminance, a luminance-guided one for the colour differences); the
// wavelet is inverted. Luminance passes through a fixed noise-flattening
// curve first and back afterwards.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "fk/pipe/fk_pipe_stage.h"
#include "fk/pipe/fk_row_buffers.h"

class dng_host;
class fk_negative;
class fk_params;
class fk_pipe;
class fk_pipe_buffer_32;

class fk_stage_wavelet : public fk_pipe_stage {
 public:
  // a: luminance amount, b: colour amount (0 for one colour plane), c: the
  // image's noise level.
  fk_stage_wavelet(double a, double b, double c);
  ~fk_stage_wavelet() override;

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  dng_point_int32 SrcTileSize(const dng_point_int32& dstTileSize,
                              const dng_rect_int32& dstArea) const override;
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

  uint32_t Planes() const { return fPlanes; }
  float ColorSmoothing() const { return fColorSmoothing; }
  double LumFilterStrength() const { return fLumFilterStrength; }
  double LumThreshold(uint32_t level) const { return fLumThreshold[level]; }
  double GuideThreshold(uint32_t level) const {
    return fGuideThreshold[level - 1];
  }
  double RedThreshold(uint32_t level) const { return fDrThreshold[level - 1]; }
  double BlueThreshold(uint32_t level) const { return fDbThreshold[level - 1]; }

  // The filters over `area` of the float planes, in place through the
  // thread's two-slot row buffer; the window reaches one sample beyond.
  void WaveletFilterLuma(fk_pipe_buffer_32& w, fk_row_buffers& rows,
                         const dng_rect_int32& area, double strength,
                         double threshold) const;
  void WaveletFilterChroma(fk_pipe_buffer_32& w, fk_row_buffers& rows,
                           const dng_rect_int32& area, double guideThreshold,
                           double redThreshold, double blueThreshold) const;
  // Planes 1 and 2 through the separable filter (x, 1, x) / (2x + 1).
  void WaveletSmoothChroma(fk_pipe_buffer_32& w, fk_row_buffers& rows,
                           const dng_rect_int32& area, double x) const;

 private:
  double fLuminanceAmount;
  double fColorAmount;
  double fNoiseLevel;
  uint32_t fPlanes;
  float fColorSmoothing;
  double fLumFilterStrength;
  double fLumThreshold[4];
  double fGuideThreshold[3];
  double fDrThreshold[3];
  double fDbThreshold[3];
  std::unique_ptr<dng_memory_block> fForwardTable;
  std::unique_ptr<dng_memory_block> fInverseTable;
  dng_point_int32 fSrcTile;
  fk_row_buffers fRowBuffers[kMaxDngThreads];
};

// Appends the stage when a or b is above 0.
void AppendWaveletStage(dng_host& host, fk_pipe& pipe, double a, double b,
                        double c);

// The older noise reduction applies: a process version before 5.7 (or
// none), no replacement image installed, and a full-detail render.
bool UseLegacyWaveletNoiseReduction(bool fullDetail,
                                    const fk_negative& negative,
                                    const fk_params& settings);
