// Values of TIFF and DNG tags that the reader and writer interpret.
#pragma once

#include <cstdint>

// NewSubFileType.
enum : uint32_t {
  sfMainImage = 0,
  sfPreviewImage = 1,
  sfTransparencyMask = 4,
  sfAltPreviewImage = 0x10001
};

// PhotometricInterpretation.
enum : uint32_t {
  piWhiteIsZero = 0,
  piBlackIsZero = 1,
  piRGB = 2,
  piRGBPalette = 3,
  piTransparencyMask = 4,
  piCMYK = 5,
  piYCbCr = 6,
  piCIELab = 8,
  piICCLab = 9,
  piCFA = 32803,
  piLinearRaw = 34892,
  piNotGiven = 0xFFFFFFFF
};

// Compression.
enum : uint32_t {
  ccUncompressed = 1,
  ccJPEG = 7,
  ccDeflate = 8,
  ccPackBits = 32773
};

// PlanarConfiguration; pcRowInterleaved is internal: each row holds its
// planes one after another.
enum : uint32_t { pcInterleaved = 1, pcPlanar = 2, pcRowInterleaved = 100000 };

// SampleFormat.
enum : uint32_t {
  sfUnsignedInteger = 1,
  sfSignedInteger = 2,
  sfFloatingPoint = 3,
  sfUndefined = 4
};

// Predictor.
enum : uint32_t { cpNullPredictor = 1 };

// CalibrationIlluminant (EXIF LightSource values).
enum : uint32_t {
  lsUnknown = 0,
  lsDaylight = 1,
  lsFluorescent = 2,
  lsTungsten = 3,
  lsFlash = 4,
  lsFineWeather = 9,
  lsCloudyWeather = 10,
  lsShade = 11,
  lsDaylightFluorescent = 12,
  lsDayWhiteFluorescent = 13,
  lsCoolWhiteFluorescent = 14,
  lsWhiteFluorescent = 15,
  lsStandardLightA = 17,
  lsStandardLightB = 18,
  lsStandardLightC = 19,
  lsD55 = 20,
  lsD65 = 21,
  lsD75 = 22,
  lsD50 = 23,
  lsISOStudioTungsten = 24,
  lsOther = 255
};

// ColorimetricReference.
enum : uint32_t { crSceneReferred = 0, crICCProfilePCS = 1 };

// DNG versions: four bytes, most significant first.
enum : uint32_t {
  dngVersion_None = 0,
  dngVersion_1_0_0_0 = 0x01000000,
  dngVersion_1_1_0_0 = 0x01010000,
  dngVersion_1_2_0_0 = 0x01020000,
  dngVersion_1_3_0_0 = 0x01030000,
  dngVersion_Current = dngVersion_1_3_0_0,
  dngVersion_SaveDefault = dngVersion_1_3_0_0
};
