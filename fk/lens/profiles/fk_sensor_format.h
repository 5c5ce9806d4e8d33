// Physical sensor sizes the engine knows: a table of sensor formats and a
// table of camera models with their format and full image size, giving
// pixels per millimetre for a model; the models whose recorded sensor
// resolution is not relied on; and how lens names split into a make part
// and a focal range and sort.
#pragma once

#include <cstdint>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_string.h"
#include "fk/lens/profiles/fk_lens_profile_cache.h"

class dng_negative;

inline constexpr int32_t kSensorFormatCount = 43;
inline constexpr uint32_t kCameraSensorRowCount = 84;

class fk_sensor_format {
 public:
  // Throws "Bad sensor format." or "Bad sensor dimensions.".
  fk_sensor_format(int32_t index, double width, double height,
                   const char* name);

  int32_t fIndex;
  double fWidth;   // mm
  double fHeight;  // mm
  double fDiagonal;
  double fArea;
  double fCropFactor;  // 35 mm diagonal over this one; 0 without a diagonal
  dng_utf8_string fName;
};

// Index 0 to 42; others throw "Bad sensor format.".
const fk_sensor_format& GetSensorFormat(int32_t index);

// A camera model at one image size; rows = columns = 0 means any size.
class fk_sensor_key {
 public:
  fk_sensor_key(const dng_utf8_string& model, int32_t rows, int32_t columns);

  bool operator==(const fk_sensor_key& other) const {
    return fRows == other.fRows && fColumns == other.fColumns &&
           fModel == other.fModel;
  }
  uint32_t Hash32() const { return fHash; }

  dng_utf8_string fModel;
  int32_t fRows;
  int32_t fColumns;
  dng_md5_fingerprint fDigest;
  uint32_t fHash;
};

// Pixels per millimetre (vertical, horizontal) by model and size; the
// newest entry of equal keys answers.
using fk_sensor_cache = fk_lens_profile_cache<fk_sensor_key, dng_point_real64>;

struct fk_camera_sensor_row {
  const char* fModel;
  int32_t fFormat;
  int32_t fWidth;
  int32_t fHeight;
};

// The model's row at its size and for any size. "Bad model name." without
// a model.
void AddCameraSensorRow(fk_sensor_cache& cache,
                        const fk_camera_sensor_row& row);
// Every row of the built-in table, in order.
void FillSensorCache(fk_sensor_cache& cache);
// The model at (rows, columns), by model name, EXIF model, then either at
// any size; (0, 0) when none is known.
dng_point_real64 LookupSensorResolution(fk_sensor_cache& cache,
                                        const dng_negative& negative);

// The camera table's densities for the negative (LookupSensorResolution
// over the process-wide table), and whether its model is unreliable.
dng_point_real64 SensorTableResolution(const dng_negative& negative,
                                       bool& unreliable);

// Models whose recorded focal-plane resolution the engine does not trust.
bool IsUnreliableSensorModel(const dng_negative& negative);

// The text before the first digit, and the focal range from it on (0 when
// none parses).
void ParseLensName(const dng_utf8_string& name, dng_utf8_string& makePart,
                   double& minFocal, double& maxFocal);
// Make part, then shortest and longest focal length, then the full name.
bool LensNameLess(const dng_utf8_string& a, const dng_utf8_string& b);
// Sorts by LensNameLess, parsing each name and making its collation keys
// once rather than at every comparison.
void SortLensNames(std::vector<dng_utf8_string>& names);
