// The per-user cache folder and folders that only their owner may enter.
#pragma once

#include <string>

namespace platform {

// $XDG_CACHE_HOME when set and absolute, else ~/.cache.
std::string UserCacheFolder();

// Makes one folder that only the user can read, write and enter; an
// existing folder is left as it is. False (last error set) on failure,
// 183 when a file of that name is in the way.
bool CreatePrivateFolder(const std::string& path);

}  // namespace platform
