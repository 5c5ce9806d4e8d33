// A settings record for tests: an XMP packet with a reader and a writer
// over the settings namespace, and a look at a property's stored text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/metadata/dng_xmp.h"
#include "fk/settings/fk_xmp_settings_io.h"
#include "xmp/XMPNamespaces.h"

namespace fktest {

inline constexpr const char* kSettingsNS = kXMP_NS_FennickSettings;

inline dng_utf8_string Text(const char* s) {
  dng_utf8_string t;
  t.AssignText(s);
  return t;
}

class SettingsRecordTest : public ::testing::Test {
 protected:
  // The stored text, or "(none)".
  std::string Value(const char* path) const {
    dng_utf8_string s;
    if (!xmp.GetStringValue(kSettingsNS, path, s)) return "(none)";
    return s.Text();
  }

  dng_xmp xmp{DefaultMemoryAllocator()};
  fk_xmp_params_reader reader{xmp, kSettingsNS};
  fk_xmp_params_writer writer{xmp, kSettingsNS};
};

}  // namespace fktest
