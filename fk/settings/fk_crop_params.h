// The crop of a settings set: edges as fractions of the image, an angle,
// an optional output size with its unit, and whether the crop must stay
// inside what a lens or perspective warp leaves valid. An invalid crop
// means no crop. The geometry renders use (fk_crop_geometry.cpp) works on
// points (v, h) in fractions of the image and takes the pixel aspect `a`
// that makes a horizontal length comparable with a vertical one.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/color/dng_matrix.h"

class fk_params_reader;
class fk_params_writer;

// Where an output point of a lens or perspective warp comes from in the
// image (fractions); the warp itself is the lens subsystem's.
class fk_crop_warp {
 public:
  virtual ~fk_crop_warp() = default;
  virtual dng_point_real64 Map(const dng_point_real64& p) const = 0;
};

// What normalising a crop asks of the image it crops: the pixel aspect
// and, when lens or perspective corrections warp it, that warp for the
// current settings (none when nothing warps it).
class fk_crop_image {
 public:
  virtual ~fk_crop_image() = default;
  virtual double PixelAspect() const = 0;
  virtual std::unique_ptr<fk_crop_warp> MakeWarp() const;
};

class fk_crop_params {
 public:
  // Size units.
  enum : uint32_t { kNoSize = 0, kPixels = 1, kUnitA = 2, kUnitB = 3 };

  fk_crop_params() { SetEmpty(); }

  // All zero, no size, constrained to the warp: not a valid crop.
  void SetEmpty();
  // The whole image, unconstrained.
  void SetFull();
  bool IsValid() const;
  bool IsFull() const;
  void ClearSize();

  // Replaces `into` only with a valid crop read from the record.
  static bool ReadCrop(const fk_params_reader& reader, fk_crop_params& into);
  void WriteCrop(fk_params_writer& writer) const;

  // ---- geometry ----
  // c0 top-left as stored, c1, c2 bottom-right as stored, c3; for angle 0
  // the rectangle's corners clockwise from the top left.
  struct corners {
    dng_point_real64 c[4];
  };
  void CornerOffsets(double a, double& dv, double& dh) const;
  corners Corners(double a) const;
  void SideLengths(double a, double& first, double& second) const;
  // First side over second; 0 for an invalid crop.
  double LengthRatio(double a) const;
  // Width to height `ratio` about the centre, keeping the orientation;
  // 0 does nothing.
  void SetAspect(double ratio, double a);
  // Shrinks the crop to fit and moves it inside [0, 1] on both axes; then,
  // when constrained and a warp is given, into the warp's valid area.
  void FitInImage(double a, const fk_crop_warp* warp = nullptr);
  // What the image asks of its crop when settings change: an invalid crop
  // becomes the empty one; a valid one is fitted into the image (and its
  // warp, when constrained) and given the aspect of its size, or loses a
  // size that is not above 0.
  void Normalize(const fk_crop_image& image);
  // Moves and scales the crop (angle and aspect kept) until its sampled
  // perimeter lies inside the image and inside what the warp maps into
  // it, as large as that allows and as near its old centre.
  void ConstrainToWarp(double a, const fk_crop_warp& warp);
  // Whether a rows x columns image, inset by a pixel where it has more
  // than two, maps inside [0, 1] (within 1e-6) at 128 perimeter samples.
  static bool ImageInsideRegion(uint32_t rows, uint32_t columns,
                                const fk_crop_warp& region);
  // The crop's perimeter at 128 points, 32 a side.
  void PerimeterSamples(double a, dng_point_real64 samples[128]) const;
  // The corners as whole pixels of a `width` x `height` image, forming a
  // parallelogram inside it.
  void PixelRectangles(uint32_t width, uint32_t height, double a,
                       dng_point_int32 pixels[4]) const;
  // Rounds an axis-aligned crop's edges to whole pixels.
  static void SnapToPixels(corners& c, const dng_point_int32& imageSize);
  // From (column, row, 1) of `area` to output pixels (x along the first
  // side, y along the second, 1).
  dng_matrix_3by3 MakeTransform(double a, const dng_rect_int32& area,
                                double outWidth, double outHeight,
                                const dng_point_int32& imageSize) const;

  bool operator==(const fk_crop_params& other) const;
  bool operator!=(const fk_crop_params& other) const {
    return !(*this == other);
  }

  double fTop = 0.0;
  double fLeft = 0.0;
  double fBottom = 0.0;
  double fRight = 0.0;
  double fAngle = 0.0;
  double fWidth = 0.0;
  double fHeight = 0.0;
  uint32_t fUnit = kNoSize;
  uint8_t fConstrainToWarp = 1;
};

// A point {v, h} through the first two rows of a 3 by 3 matrix that maps
// (row, column, 1): (m00 v + m01 h + m02, m10 v + m11 h + m12).
dng_point_real64 TransformPointAffine(const dng_matrix& m,
                                      const dng_point_real64& p);
