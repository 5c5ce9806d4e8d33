// Helpers of the recipe tests: a failed TW_ASSERT throws the failure for
// the test to catch, and small base profiles are made in memory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dng/io/dng_file_stream.h"
#include "source/tw_assert.h"
#include "source/tw_recipe.h"

namespace twtest {

// While alive, failed assertions throw Project::AssertFailure.
class ThrowingAsserts {
 public:
  ThrowingAsserts() : old_(Project::SetAssertFailureHook(&Throw)) {}
  ~ThrowingAsserts() { Project::SetAssertFailureHook(old_); }
  ThrowingAsserts(const ThrowingAsserts&) = delete;
  ThrowingAsserts& operator=(const ThrowingAsserts&) = delete;

 private:
  static void Throw(const Project::AssertFailure& failure) { throw failure; }
  Project::AssertFailureHook old_;
};

// The description of the assertion that `f` fails, or "" when none does.
template <typename F>
std::string FailedAssertion(F&& f) {
  ThrowingAsserts hook;
  try {
    f();
  } catch (const Project::AssertFailure& failure) {
    return failure.description;
  }
  return "";
}

// A map with every entry (hue shift, sat scale, val scale) from a function
// of (h, s, v).
template <typename F>
dng_hue_sat_map MakeMap(uint32_t H, uint32_t S, uint32_t V, F&& entry) {
  dng_hue_sat_map map;
  map.SetDivisions(H, S, V);
  map.EnsureWritable();
  Project::TableEntry* deltas = map.SafeGetDeltas();
  for (uint32_t v = 0; v < V; ++v)
    for (uint32_t h = 0; h < H; ++h)
      for (uint32_t s = 0; s < S; ++s)
        deltas[s + h * S + v * H * S] = entry(h, s, v);
  return map;
}

// A three-channel profile with one colour matrix.
inline dng_camera_profile MakeProfile(const char* name) {
  dng_camera_profile profile;
  profile.SetProfileName(name);
  profile.SetCalibrationIlluminant1(21);
  profile.SetColorMatrix1(
      dng_matrix_3by3(0.9, -0.3, -0.05, -0.4, 1.2, 0.2, -0.05, 0.15, 0.6));
  return profile;
}

inline Project::BaseProfileEntry MakeEntry(const dng_camera_profile& profile,
                                           const std::string& model) {
  Project::BaseProfileEntry entry;
  entry.profile = profile;
  entry.modelName = model;
  entry.displayName =
      std::string(profile.ProfileName().Text()) + " (" + model + ")";
  return entry;
}

// The real DCP files of the shared data, when that folder is there.
inline std::filesystem::path DcpFolder() {
  return std::filesystem::path(TW_SHARED_DATA_DIR) / "dcp";
}
inline bool HaveDcpFolder() {
  return std::filesystem::is_directory(DcpFolder());
}

inline const char* const kDcps[] = {"Canon EOS 5D Mark IV.dcp",
                                    "Canon EOS RP.dcp", "FUJIFILM X-T4.dcp",
                                    "NIKON D850.dcp"};

inline dng_camera_profile ReadDcp(const std::string& name) {
  const std::string path = (DcpFolder() / name).string();
  dng_file_stream stream(path.c_str());
  dng_camera_profile profile;
  EXPECT_TRUE(profile.ReadFromStream(stream)) << name;
  return profile;
}

}  // namespace twtest
