// What the defaults and snapshots need to know of an image: the names that
// key its stored defaults, its colour layout, and its built-in default
// settings. The engine negative provides it; tests use a stub.
#pragma once

#include <cstdint>

#include "dng/base/dng_string.h"

class fk_adjust_set;

class fk_defaults_source {
 public:
  fk_defaults_source() = default;
  virtual ~fk_defaults_source() = default;
  fk_defaults_source(const fk_defaults_source&) = delete;
  fk_defaults_source& operator=(const fk_defaults_source&) = delete;

  virtual dng_utf8_string ModelName() const = 0;
  virtual dng_utf8_string ExifMake() const = 0;
  virtual dng_utf8_string ExifModel() const = 0;
  virtual dng_utf8_string ExifSerialNumber() const = 0;
  // 0 when unknown.
  virtual uint32_t ExifISOSpeed() const = 0;
  virtual uint32_t ColorChannels() const = 0;
  // 1 for a rendered (output-referred) image.
  virtual uint32_t ColorimetricReference() const = 0;
  // Fills a set built in the standard defaults mode with the image's
  // built-in defaults.
  virtual void MakeDefaultAdjustSet(fk_adjust_set& set) const = 0;
  // Resolves the enable switches and the profile reference for the image;
  // the default bakes the switches only.
  virtual void ApplyEnableFlagsAndProfile(fk_adjust_set& set) const;

  bool IsMonochrome() const { return ColorChannels() == 1; }
  bool IsOutputReferred() const { return ColorimetricReference() == 1; }
};
