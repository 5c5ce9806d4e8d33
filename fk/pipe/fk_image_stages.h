// The basic stages: reading an image into the pipe (whole, one plane of a
// colour-filter mosaic, or two images side by side), writing the pipe into
// an image, relabelling coordinates, a 3 by 3 matrix over three planes,
// and summing samples for colour sampling.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_mutex.h"
#include "dng/base/dng_point.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_image;
class dng_matrix_3by3;

class fk_stage_get_image : public fk_pipe_stage {
 public:
  // `planes` 0 takes the image's plane count.
  fk_stage_get_image(const dng_image& image, uint32_t planes = 0);
  fk_stage_get_image(std::unique_ptr<dng_image> image, uint32_t planes = 0);
  ~fk_stage_get_image() override;

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  const dng_image& fImage;
  std::unique_ptr<dng_image> fOwnedImage;
};

class fk_stage_cfa_get_image : public fk_pipe_stage {
 public:
  // Reads `imagePlane`; edges repeat whole periods of the pattern.
  fk_stage_cfa_get_image(const dng_image& image, uint32_t imagePlane,
                         uint32_t repeatV, uint32_t repeatH);

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  const dng_image& fImage;
  uint32_t fImagePlane;
  uint32_t fRepeatV;
  uint32_t fRepeatH;
};

class fk_stage_get_two_images : public fk_pipe_stage {
 public:
  fk_stage_get_two_images(const dng_image& first, const dng_image& second);

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  const dng_image& fFirst;
  const dng_image& fSecond;
};

class fk_stage_put_image : public fk_pipe_stage {
 public:
  // Dithering is kept only for 8-bit images.
  fk_stage_put_image(dng_image& image, bool dither);

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;

  bool Dithers() const { return fDither; }

 private:
  dng_image& fImage;
  bool fDither;
};

// Destination (r, c) is source (r - offset.v, c - offset.h); the samples
// are only relabelled.
class fk_stage_offset : public fk_pipe_stage {
 public:
  fk_stage_offset(const dng_point_int32& offset, uint32_t planes);

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  dng_point_int32 fOffset;
};

// out_r = sum over c of m_rc x_c on three planes. The 16-bit form uses an
// integer matrix scaled by 2^shift (14 down to 8) whose row sums stay
// within 30000; without one the stage runs in float only.
class fk_stage_matrix3by3 : public fk_pipe_stage {
 public:
  explicit fk_stage_matrix3by3(const dng_matrix_3by3& matrix);

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;

  uint32_t Shift() const { return fShift; }
  const int32_t* IntegerMatrix() const { return fIntMatrix; }

 private:
  double fMatrix[9];
  uint32_t fShift = 0;
  int32_t fIntMatrix[9] = {};
};

// Totals of the first three planes' unsigned values over every tile.
class fk_stage_sample : public fk_pipe_stage {
 public:
  fk_stage_sample();

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

  void Reset();
  uint32_t PixelCount() const { return fCount; }
  uint64_t Sum(uint32_t plane) const { return fSum[plane]; }

 private:
  dng_mutex fMutex;
  uint32_t fCount = 0;
  uint64_t fSum[3] = {};
};

// Shared by the matrix stage and its tests: the integer form of a matrix,
// or false when no shift from 14 to 8 keeps every row within 30000.
bool MakeIntegerMatrix(const double matrix[9], uint32_t& shift,
                       int32_t intMatrix[9]);
