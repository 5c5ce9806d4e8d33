// A stand-in for the engine negative as the defaults and snapshots see it:
// names, colour layout and built-in defaults set by the test.
#pragma once

#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_defaults_source.h"

namespace fktest {

class StubDefaultsSource : public fk_defaults_source {
 public:
  dng_utf8_string ModelName() const override { return Str(model); }
  dng_utf8_string ExifMake() const override { return Str(make); }
  dng_utf8_string ExifModel() const override { return Str(exifModel); }
  dng_utf8_string ExifSerialNumber() const override { return Str(serial); }
  uint32_t ExifISOSpeed() const override { return iso; }
  uint32_t ColorChannels() const override { return channels; }
  uint32_t ColorimetricReference() const override { return reference; }
  void MakeDefaultAdjustSet(fk_adjust_set& set) const override {
    set.SetParam(kAdjustClarity, clarity);
  }

  const char* model = "Canon EOS 5D";
  const char* make = "Canon";
  const char* exifModel = "Canon EOS 5D";
  const char* serial = "";
  uint32_t iso = 0;
  uint32_t channels = 3;
  uint32_t reference = 0;
  // The one built-in default the stub changes, to tell it from the
  // standard set.
  int32_t clarity = 0;

 private:
  static dng_utf8_string Str(const char* s) {
    dng_utf8_string t;
    t.AssignText(s);
    return t;
  }
};

}  // namespace fktest
