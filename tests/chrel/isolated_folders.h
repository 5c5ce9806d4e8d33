// Colour folders of a test's own: HOME, the XDG folders and the machine's
// common program files point into one temporary folder for the life of the
// object, so the profile database scans and caches nothing of the host's.
#pragma once

#include <filesystem>
#include <string>

#include "env_guard.h"
#include "platform/shell.h"
#include "temp_folder.h"

namespace chreltest {

class IsolatedFolders {
 public:
  IsolatedFolders()
      : root_(std::filesystem::canonical(temp_.path()).string()),
        home_("HOME", (root_ + "/home").c_str()),
        config_("XDG_CONFIG_HOME", (root_ + "/config").c_str()),
        data_("XDG_DATA_HOME", (root_ + "/data").c_str()),
        dirs_("XDG_DATA_DIRS", (root_ + "/share").c_str()) {
    for (const char* f :
         {"/home", "/config", "/data", "/share/color/icc", "/common"})
      std::filesystem::create_directories(root_ + f);
    platform::SetSpecialFolderForTesting(platform::kFolderCommonProgramFiles,
                                         (root_ + "/common").c_str());
  }
  ~IsolatedFolders() {
    platform::SetSpecialFolderForTesting(platform::kFolderCommonProgramFiles,
                                         nullptr);
  }
  IsolatedFolders(const IsolatedFolders&) = delete;
  IsolatedFolders& operator=(const IsolatedFolders&) = delete;

  const std::string& Root() const { return root_; }
  // The system colour folder (under XDG_DATA_DIRS).
  std::string SystemFolder() const { return root_ + "/share/color/icc"; }
  // The maker's profile folders (under the common program files).
  std::string ProfilesFolder() const {
    return root_ + "/common/Nelvo/Color/Profiles";
  }
  std::string RecommendedFolder() const {
    return ProfilesFolder() + "/Recommended";
  }
  std::string MPFolder() const {
    return root_ + "/common/Nelvo/Color/MPProfiles";
  }
  std::string CachePath() const {
    return root_ + "/data/Nelvo/Color/ChrelCache11.lst";
  }

 private:
  twtest::TempFolder temp_;
  std::string root_;
  twtest::ScopedEnv home_;
  twtest::ScopedEnv config_;
  twtest::ScopedEnv data_;
  twtest::ScopedEnv dirs_;
};

}  // namespace chreltest
