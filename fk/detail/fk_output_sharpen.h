// Output sharpening: the parameter record a sharpening device gives for an
// output resolution and strength, and the stage that applies it at the
// end of a render, after the resampling to the output size. The stage
// runs a cored unsharp mask whose luminance change scales the three
// colour planes by one ratio, then lays the band-pass of that result over
// the image with an overlay blend inside a tonal window, all in a gamma
// 1.8 encoding of 16-bit signed-offset planes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_memory.h"
#include "fk/color/fk_lookup16.h"
#include "fk/pipe/fk_pipe_stage.h"
#include "fk/settings/fk_output_sharpen_params.h"

class dng_host;
class fk_pipe;

// Rows of parameters keyed by output resolution (pixels per inch), and one
// multiplier of the opacity per strength.
class fk_output_sharpening_device {
 public:
  struct Row {
    int32_t fKey;
    fk_output_sharpen_params fParams;
  };

  fk_output_sharpening_device();
  virtual ~fk_output_sharpening_device();

  // Interpolates between the rows around `ppi`, widens both radii by
  // sqrt(2) and scales the opacity for the strength index. A device
  // without rows, or with two neighbouring rows of one key, is a program
  // error.
  fk_output_sharpen_params Lookup(double ppi, int32_t amountIndex) const;

 protected:
  std::vector<Row> fRows;  // sorted by key
  double fMultipliers[3];
};

// The one device every medium uses.
class fk_output_generic : public fk_output_sharpening_device {
 public:
  fk_output_generic();
};

// The record for a medium, strength (0..2) and resolution; the medium does
// not change it.
fk_output_sharpen_params GetOutputSharpenParams(int32_t mode, int32_t amount,
                                                double ppi);

class fk_stage_output_sharpen : public fk_pipe_stage {
 public:
  static constexpr uint32_t kTableCapacity = 60;

  // `threshold` in 0..1; `window` as in the parameter record.
  fk_stage_output_sharpen(dng_host& host, double radius, double amount,
                          double threshold, double lumaBlend, double bandRadius,
                          double opacity, const uint8_t window[8]);
  ~fk_stage_output_sharpen() override;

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

  uint32_t Radius1() const { return fR1; }
  uint32_t Radius2() const { return fR2; }
  double Threshold() const { return fThreshold; }
  double LumaBlend() const { return fBeta; }
  // The tonal window after pinning: lower start, lower end, upper start,
  // upper end.
  double WindowEdge(uint32_t i) const { return fWindow[i]; }

 private:
  uint32_t fR1 = 0;
  double fAmount;
  double fThreshold;
  double fBeta;
  uint32_t fR2 = 0;
  double fAlpha;
  double fWindow[4];
  int16_t fKernel1[kTableCapacity + 1] = {};
  int16_t fKernel2[kTableCapacity + 1] = {};
  fk_lookup16 fEncode;
  fk_lookup16 fDecode;
  float fUp1, fUp0, fDown1, fDown0;
  uint32_t fScratchSize = 0;
};

// Appends the stage unless the record asks for no sharpening.
void AppendOutputSharpenStage(dng_host& host, fk_pipe& pipe,
                              const fk_output_sharpen_params& params);
