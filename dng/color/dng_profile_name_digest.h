// A reference to a camera profile by name and fingerprint, apart from the
// profile itself so that settings can hold one without the profile's maps.
#pragma once

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_string.h"

// A reference to a profile by name and fingerprint.
class dng_profile_name_digest {
 public:
  dng_utf8_string fName;
  dng_md5_fingerprint fDigest;

  dng_profile_name_digest() = default;
  explicit dng_profile_name_digest(const char* name) { fName.AssignText(name); }
  dng_profile_name_digest(const dng_utf8_string& name,
                          const dng_md5_fingerprint& digest)
      : fName(name), fDigest(digest) {}

  bool IsValid() const { return fName.NotEmpty() || fDigest.IsValid(); }

  bool operator==(const dng_profile_name_digest& other) const {
    return fName == other.fName && fDigest == other.fDigest;
  }
  bool operator!=(const dng_profile_name_digest& other) const {
    return !(*this == other);
  }
};
