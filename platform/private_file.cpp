#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/syserror.h"

namespace platform {

FileHandle CreatePrivateFile(const std::string& path) {
  // O_EXCL with O_CREAT fails on any existing entry, a dangling link
  // included, so nothing planted at the name is ever opened.
  const int fd = ::open(FileSystemPath(path).c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return kNoFile;
  }
  return fd;
}

}  // namespace platform
