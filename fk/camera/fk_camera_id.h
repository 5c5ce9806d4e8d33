// Camera identification: the engine's number for each camera model it
// treats specially, from the EXIF Make and Model and the model identifiers
// that Canon and Sony maker notes carry. Parsers and the per-camera tables
// test this index rather than comparing names again.
#pragma once

#include <cstdint>

class dng_exif;

// Camera indices run from 0 to 290; 290 means not identified.
constexpr uint32_t kCameraNotIdentified = 290;

// The indices that the parse steps test by number.
enum fk_camera_index : uint32_t {
  kCameraCanonEOS1D = 0,
  kCameraCanonEOS1DMarkII = 1,
  kCameraCanonEOS1DMarkIIN = 2,
  kCameraCanonEOS1DMarkIII = 3,
  kCameraCanonEOS1DMarkIV = 4,
  kCameraCanonEOS1DsMarkII = 6,
  kCameraCanonEOS5D = 8,
  kCameraCanonPowerShot600 = 27,
  kCameraCanonPowerShotA5 = 28,
  kCameraKodakDCS420 = 107,
  kCameraKodakDCS460 = 108,
  kCameraKodakEOSDCS1 = 110,
  kCameraKodakEOSDCS3 = 112,
  kCameraSamsungEX1 = 263,
  kCameraSamsungWB2000 = 267
};

// The index of the camera that `exif` and the maker notes' model
// identifiers (0 where none was read) describe: a known Canon model
// identifier decides first, then a known Sony one, then the Make and Model
// texts (ASCII case ignored). Reads only.
uint32_t IdentifyCamera(const dng_exif& exif, uint32_t canonModelID,
                        uint32_t sonyModelID);
