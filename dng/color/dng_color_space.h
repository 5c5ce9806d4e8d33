// Output and working colour spaces: a linear RGB (or gray) to PCS matrix
// (CIE XYZ, D50 white), an encoding curve and, for spaces written into
// files, an ICC profile to embed. Each space is a singleton built on first
// use.
#pragma once

#include <cstdint>
#include <vector>

#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_matrix.h"

class dng_color_space {
 public:
  virtual ~dng_color_space();

  dng_color_space(const dng_color_space&) = delete;
  dng_color_space& operator=(const dng_color_space&) = delete;

  virtual const dng_1d_function& GammaFunction() const;

  // The embedded profile; false (size 0, data null) for spaces without one.
  // The bytes live as long as the program.
  virtual bool ICCProfileData(uint32_t& size, const uint8_t*& data) const;

  const dng_matrix& MatrixToPCS() const { return fMatrixToPCS; }
  const dng_matrix& MatrixFromPCS() const { return fMatrixFromPCS; }

  bool IsMonochrome() const { return fMatrixToPCS.Cols() == 1; }

 protected:
  dng_color_space() = default;

  // Scales the rows so that RGB (1, 1, 1) maps exactly to D50.
  void SetMatrixToPCS(const dng_matrix& m);
  void SetMonochrome();

  dng_matrix fMatrixToPCS;
  dng_matrix fMatrixFromPCS;
};

// Encoded XYZ relative to D50, with the white at 32768 / 65535.
class dng_space_FlatXYZ : public dng_color_space {
 public:
  static const dng_color_space& Get();

 protected:
  dng_space_FlatXYZ();
};

class dng_space_NelvoRGB : public dng_color_space {
 public:
  static const dng_color_space& Get();
  const dng_1d_function& GammaFunction() const override;
  bool ICCProfileData(uint32_t& size, const uint8_t*& data) const override;

 protected:
  dng_space_NelvoRGB();
};

class dng_space_ColorMatch : public dng_color_space {
 public:
  static const dng_color_space& Get();
  const dng_1d_function& GammaFunction() const override;
  bool ICCProfileData(uint32_t& size, const uint8_t*& data) const override;

 protected:
  dng_space_ColorMatch();
};

class dng_space_ProPhoto : public dng_color_space {
 public:
  static const dng_color_space& Get();
  const dng_1d_function& GammaFunction() const override;
  bool ICCProfileData(uint32_t& size, const uint8_t*& data) const override;

 protected:
  dng_space_ProPhoto();
};

class dng_space_sRGB : public dng_color_space {
 public:
  static const dng_color_space& Get();
  const dng_1d_function& GammaFunction() const override;
  bool ICCProfileData(uint32_t& size, const uint8_t*& data) const override;

 protected:
  dng_space_sRGB();
};

class dng_space_NelvoRGB_Linear : public dng_color_space {
 public:
  static const dng_color_space& Get();

 protected:
  dng_space_NelvoRGB_Linear();
};

class dng_space_sRGB_Linear : public dng_color_space {
 public:
  static const dng_color_space& Get();

 protected:
  dng_space_sRGB_Linear();
};

class dng_space_ProPhoto_Linear : public dng_color_space {
 public:
  static const dng_color_space& Get();
  bool ICCProfileData(uint32_t& size, const uint8_t*& data) const override;

 protected:
  dng_space_ProPhoto_Linear();
};

class dng_space_ProPhoto_sRGBGamma : public dng_color_space {
 public:
  static const dng_color_space& Get();
  const dng_1d_function& GammaFunction() const override;

 protected:
  dng_space_ProPhoto_sRGBGamma();
};

class dng_space_GrayGamma18 : public dng_color_space {
 public:
  static const dng_color_space& Get();
  const dng_1d_function& GammaFunction() const override;
  bool ICCProfileData(uint32_t& size, const uint8_t*& data) const override;

 protected:
  dng_space_GrayGamma18();
};

class dng_space_GrayGamma22 : public dng_color_space {
 public:
  static const dng_color_space& Get();
  const dng_1d_function& GammaFunction() const override;
  bool ICCProfileData(uint32_t& size, const uint8_t*& data) const override;

 protected:
  dng_space_GrayGamma22();
};

class dng_space_Gray_Linear : public dng_color_space {
 public:
  static const dng_color_space& Get();
  bool ICCProfileData(uint32_t& size, const uint8_t*& data) const override;

 protected:
  dng_space_Gray_Linear();
};

// The Nelvo RGB primaries without an encoding; has no type code.
class dng_space_fakeRGB : public dng_color_space {
 public:
  static const dng_color_space& Get();

 protected:
  dng_space_fakeRGB();
};

// Type codes stored in settings.
enum : uint32_t {
  dng_color_space_type_FlatXYZ = 1,
  dng_color_space_type_NelvoRGB = 2,
  dng_color_space_type_ColorMatch = 3,
  dng_color_space_type_ProPhoto = 4,
  dng_color_space_type_sRGB = 5,
  dng_color_space_type_NelvoRGB_Linear = 6,
  dng_color_space_type_sRGB_Linear = 7,
  dng_color_space_type_ProPhoto_Linear = 8,
  dng_color_space_type_ProPhoto_sRGBGamma = 9,
  dng_color_space_type_GrayGamma18 = 10,
  dng_color_space_type_GrayGamma22 = 11,
  dng_color_space_type_Gray_Linear = 12
};

// The singleton of a type code 1 .. 12; null for any other code.
const dng_color_space* ColorSpaceByType(uint32_t type);
