/*
 * Moves whole buffers to and from a file at explicit offsets by repeating pread and pwrite until
 * the count is met, and makes temporary files that have no name. Failures go through one helper,
 * which records the errno as the last error and gives the false that the caller returns. No state
 * is kept between calls, and a returned descriptor is the caller's to close.
 */
#include "platform/positional_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/syserror.h"

namespace platform {

namespace {

bool FailPositional(int errnoValue) {
  SetLastErrorFromErrno(errnoValue);
  return false;
}

}  // namespace

bool ReadFileAt(FileHandle file, void* address, uint32_t count, uint64_t offset, uint32_t& got) {
  got = 0;
  // Written as a subtraction so that it cannot wrap: at offset INT64_MAX - 10 a count of 10 passes
  // and 11 is refused.
  if (offset > uint64_t(INT64_MAX) || count > uint64_t(INT64_MAX) - offset)
    return FailPositional(EINVAL);
  auto* p = static_cast<uint8_t*>(address);
  while (got < count) {
    const ssize_t r = ::pread(file, p + got, count - got, off_t(offset + got));
    if (r < 0) {
      // A signal that came before any byte moved costs nothing, so the same piece is asked for
      // again.
      if (errno == EINTR) continue;
      return FailPositional(errno);
    }
    // The end of the file is a success with a short count: 100 bytes asked for at offset 60 of an
    // 80-byte file give true and got = 20.
    if (r == 0) break;
    got += uint32_t(r);
  }
  return true;
}

bool WriteFileAt(FileHandle file, const void* address, uint32_t count, uint64_t offset) {
  if (offset > uint64_t(INT64_MAX) || count > uint64_t(INT64_MAX) - offset)
    return FailPositional(EFBIG);
  const auto* p = static_cast<const uint8_t*>(address);
  uint32_t done = 0;
  while (done < count) {
    const ssize_t r = ::pwrite(file, p + done, count - done, off_t(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return FailPositional(errno);
    }
    // A write that takes nothing will never finish: the disk is full.
    if (r == 0) return FailPositional(ENOSPC);
    done += uint32_t(r);
  }
  return true;
}

FileHandle CreateAnonymousTempFile(const std::string& folder, const char* prefix) {
  const std::string dir = folder.empty() ? std::string(".") : FileSystemPath(folder);
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // Only a file system without nameless files falls back; a missing or
  // forbidden folder fails the same way either route.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    FailPositional(errno);
    return kNoFile;
  }
  std::string pattern = dir;
  if (pattern.back() != '/') pattern.push_back('/');
  pattern += prefix ? prefix : "";
  pattern += "XXXXXX";
  // mkostemp writes the random tail over the six X's in place, so it needs a writable, zero-ended
  // buffer; unlink then reads the finished name from it.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  // mkstemp makes the file owner-only.
  const int made = ::mkostemp(name.data(), O_CLOEXEC);
  if (made < 0) {
    FailPositional(errno);
    return kNoFile;
  }
  ::unlink(name.data());
  return made;
}

void CloseFileNoFlush(FileHandle file) {
  if (file != kNoFile) ::close(file);
}

}  // namespace platform
