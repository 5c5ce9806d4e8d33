// Camera-profile blocks (.dcp files, and the extra profiles a DNG embeds):
// a TIFF-like header with the magic 0x4352 and one directory of profile
// tags. Reading is dng_camera_profile::ReadFromStream.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/color/dng_camera_profile.h"
#include "dng/io/dng_tag_writer.h"

class dng_stream;

inline constexpr uint16_t kCameraProfileMagic = 0x4352;

// The profile tags that a profile has, added to a directory.
class dng_camera_profile_tag_set {
 public:
  dng_camera_profile_tag_set(dng_tiff_directory& directory,
                             const dng_camera_profile& profile);
  virtual ~dng_camera_profile_tag_set();

  dng_camera_profile_tag_set(const dng_camera_profile_tag_set&) = delete;
  dng_camera_profile_tag_set& operator=(const dng_camera_profile_tag_set&) =
      delete;

 private:
  uint32_t fHueSatMapDims[3] = {};
  uint32_t fLookTableDims[3] = {};
  std::vector<float> fToneCurveBuffer;
  std::vector<std::unique_ptr<tiff_tag>> fTags;
};

class tiff_dng_extended_color_profile : public dng_tiff_directory {
 public:
  explicit tiff_dng_extended_color_profile(const dng_camera_profile& profile);

  // Writes one block at the stream's position, in the stream's byte order;
  // value offsets count from the block's first byte. A profile without
  // ColorMatrix1 is refused (program error) before anything is written.
  // The caller flushes the stream.
  void Put(dng_stream& stream, bool includeModelRestriction = true);

 private:
  const dng_camera_profile& fProfile;
};
