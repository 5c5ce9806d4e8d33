// Conversions between colour spaces inside the pipe, all on 16-bit data:
// RGB to gray and back, luminance with two colour differences (the
// saturation and chroma-noise stages work there) and back, and the chain
// of encoding, matrix and encoding stages between two colour spaces.
#pragma once

#include <cstdint>

#include "fk/pipe/fk_pipe_stage.h"

class dng_color_space;
class dng_host;
class dng_matrix;
class fk_pipe;

class fk_stage_rgb_gray : public fk_pipe_stage {
 public:
  // `matrix` is 1 by 3; negative weights count as 0.
  explicit fk_stage_rgb_gray(const dng_matrix& matrix);

  uint32_t Weight(uint32_t k) const { return fWeight[k]; }

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  uint32_t fWeight[3] = {};
};

class fk_stage_gray_rgb : public fk_pipe_stage {
 public:
  fk_stage_gray_rgb();

  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;
};

class fk_stage_RGBtoYCC : public fk_pipe_stage {
 public:
  // `x` scales both colour differences (saturation); the options copy the
  // middle plane over the first or third before converting.
  fk_stage_RGBtoYCC(double x, bool replaceFirst, bool replaceThird);

  int32_t KR() const { return fKR; }
  int32_t KB() const { return fKB; }

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  bool fReplaceFirst;
  bool fReplaceThird;
  int32_t fKR;
  int32_t fKB;
};

class fk_stage_YCCtoRGB : public fk_pipe_stage {
 public:
  fk_stage_YCCtoRGB();

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;
};

void AppendGrayToRGBStage(dng_host& host, fk_pipe& pipe);
void AppendRGBToYCCStage(dng_host& host, fk_pipe& pipe, double x,
                         bool replaceFirst, bool replaceThird);
void AppendYCCToRGBStage(dng_host& host, fk_pipe& pipe);

// From one space (linear, or encoded with its own curve) to another.
void AppendColorSpaceConversion(dng_host& host, fk_pipe& pipe,
                                const dng_color_space& from,
                                const dng_color_space& to, bool fromEncoded,
                                bool toEncoded);
