#include "platform/module_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/syserror.h"

namespace platform {

std::string ExecutableFile() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) {
      SetLastErrorFromErrno(errno);
      return {};
    }
    // A full buffer may have cut the path short.
    if (size_t(n) < path.size()) {
      path.resize(size_t(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace platform
