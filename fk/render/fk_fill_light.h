// Fill light: the smoothed gray image whose local brightness decides how
// much each region is lifted, the gain curve of the "FillLight" value, and
// the 16-bit and float stages that multiply the image by that gain (the
// float one also applying local exposure corrections).
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_mutex.h"
#include "dng/color/dng_1d_function.h"
#include "fk/pipe/fk_pipe_stage.h"
#include "fk/pipe/fk_stage_local_correction.h"

class dng_host;
class dng_image;
class dng_matrix;
class dng_vector;
class fk_adjust_set;
class fk_negative;
class fk_params;
class fk_render_context;

// Camera planes (unsigned 16-bit) to one linear gray plane in plane 0.
class fk_stage_CameraToGray : public fk_pipe_stage {
 public:
  fk_stage_CameraToGray();

  void Setup(const fk_negative& negative);
  // From a camera-to-PCS matrix (3 rows) and the camera white.
  void Setup(const dng_matrix& cameraToPCS, const dng_vector& cameraWhite);

  uint32_t Planes() const { return fPlanes; }
  uint32_t Order(uint32_t i) const { return fOrder[i]; }
  int32_t Gain(uint32_t i) const { return fGain[i]; }
  int32_t Weight(uint32_t i) const { return fWeight[i]; }

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  uint32_t fPlanes = 0;
  uint32_t fOrder[4] = {};
  int32_t fGain[4] = {};
  int32_t fWeight[4] = {};
};

// Counts the values of plane 0 into a caller-owned 65536-entry histogram.
class fk_stage_gray_histogram : public fk_pipe_stage {
 public:
  explicit fk_stage_gray_histogram(uint32_t* histogram);

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  uint32_t* fHistogram;
  dng_mutex fMutex{"fk_stage_gray_histogram", -1};
};

// The one-plane 16-bit gray image of the negative's stage-3 image,
// stretched between the histogram's tails and sRGB-encoded.
std::unique_ptr<dng_image> MakeFillLightGrayImage(dng_host& host,
                                                  const fk_negative& negative,
                                                  const fk_params& settings);
// The same from a source image: `toGray` is used when it has more than one
// plane; `curve` is the source's encoding curve; `tailFraction` the share
// of pixels at each end that clips.
std::unique_ptr<dng_image> MakeFillLightGrayImage(dng_host& host,
                                                  const dng_image& source,
                                                  fk_stage_CameraToGray* toGray,
                                                  const dng_1d_function& curve,
                                                  double tailFraction);
// The stretch of step 6 as a 65536-entry table (exposed for tests).
void MakeFillLightStretchTable(const uint32_t* histogram, uint64_t pixels,
                               double tailFraction,
                               const dng_1d_function& curve, uint16_t* table);

// Edge-preserving smoothing of the gray image into `destination`.
void SmoothFillLightImage(dng_host& host, const dng_image& source,
                          dng_image& destination, const dng_rect_int32& area);
// The part of the smoothed image a change inside `area` reaches.
dng_rect_int32 FillLightAffectedArea(const dng_image& image,
                                     const dng_rect_int32& area);
// True when the two settings fall on different sides of process 5.7.
bool ProcessVersionClassChanged(const fk_params& a, const fk_params& b);

class fk_fill_light_function : public dng_1d_function {
 public:
  // `fillLight` is the settings' value, `s` the recovery stops.
  fk_fill_light_function(double fillLight, double s);

  double Evaluate(double x) const override;
  // Compresses a (0..1) while h halves down to 1.
  static double CompressHighlights(double a, double h);

 private:
  double fK1;
  double fK2;
  double fH;
};

// 16-bit fill light on signed-offset RGB.
class fk_stage_fill_light : public fk_pipe_stage {
 public:
  explicit fk_stage_fill_light(std::unique_ptr<dng_image> fill);
  ~fk_stage_fill_light() override;

  void BuildGainTable(dng_host& host, const fk_adjust_set& set, double p,
                      double s);
  const uint16_t* Table() const { return fTable.get(); }
  uint32_t Bits() const { return fBits; }

  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  std::unique_ptr<dng_image> fFill;
  std::unique_ptr<uint16_t[]> fTable;
  uint32_t fBits = 15;
  uint32_t fScratchSize = 0;
};

// Float fill light with local exposure.
class fk_stage_fill_light_32 : public fk_stage_local_correction<fk_pipe_stage> {
 public:
  fk_stage_fill_light_32(fk_render_context& context,
                         std::unique_ptr<dng_image> fill);
  fk_stage_fill_light_32(dng_memory_allocator& allocator,
                         const fk_local_corrections& corrections,
                         const fk_mask_set& maskSet,
                         std::unique_ptr<dng_image> fill);
  ~fk_stage_fill_light_32() override;

  void BuildGainTable(dng_host& host, const fk_adjust_set& set, double p,
                      double s);
  const float* Table() const { return fTable.get(); }
  bool HasFill() const { return fFill != nullptr; }
  bool LocalExposure() const { return fLocalExposure; }

  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;

 private:
  void Init();

  std::unique_ptr<dng_image> fFill;
  std::unique_ptr<float[]> fTable;
  uint32_t fTempSize = 0;
  uint32_t fFillSize = 0;
  uint32_t fExposureSize = 0;
  bool fLocalExposure = false;
};

// Nothing without fill light, recovery or local exposure.
void AppendFillLightStage(fk_render_context& context, double p, double s);
