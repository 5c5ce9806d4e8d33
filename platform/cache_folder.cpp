/*
 * Picks the user's cache folder from the environment and creates owner-only folders, leaving the
 * reason for a failed creation in the last error.
 */
#include "platform/cache_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/syserror.h"

namespace platform {

std::string UserCacheFolder() {
  const char* v = std::getenv("XDG_CACHE_HOME");
  if (v && v[0] == '/') {
    // Trailing slashes go, so "/var/c//" becomes "/var/c"; the size test keeps a lone "/" from
    // becoming empty.
    std::string path(v);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  const std::string home = HomeFolder();
  return home == "/" ? std::string("/.cache") : home + "/.cache";
}

bool CreatePrivateFolder(const std::string& path) {
  const std::string bytes = FileSystemPath(path);
  if (::mkdir(bytes.c_str(), 0700) == 0) return true;
  // Saved at once, because the stat call below may overwrite errno.
  const int e = errno;
  struct stat st {};
  if (e == EEXIST) {
    // stat follows symbolic links, so a link to a folder also counts as an existing folder.
    if (::stat(bytes.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    SetLastError(kErrorAlreadyExists);
    return false;
  }
  SetLastErrorFromErrno(e);
  return false;
}

}  // namespace platform
