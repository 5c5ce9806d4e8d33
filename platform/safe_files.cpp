#include "platform/safe_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/syserror.h"

namespace platform {

namespace {

bool FailSafe(int errnoValue) {
  SetLastErrorFromErrno(errnoValue);
  return false;
}

uint64_t RandomPart() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) != ssize_t(sizeof value)) {
    // No entropy yet: a counter and the clock still keep names apart within
    // this process; O_EXCL keeps them apart from everyone else's.
    static std::atomic<uint64_t> counter{0};
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    value = (uint64_t(ts.tv_nsec) << 20) ^ uint64_t(ts.tv_sec) ^ ++counter;
  }
  return value;
}

// The process's default permissions for new files.
mode_t DefaultFileMode() {
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) {
      mask = mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
      break;
    }
  return 0666 & ~mask;
}

}  // namespace

std::string UniqueSiblingName(const std::string& target, const char* tag) {
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%s%ld-%016llx", tag, long(getpid()),
                static_cast<unsigned long long>(RandomPart()));
  return target + suffix;
}

ReplacementFile::ReplacementFile(const std::string& target, FolderRefusal refusal)
    : fTarget(target) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    fTemporary = UniqueSiblingName(target, "tmp");
    const int fd =
        ::open(fTemporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
               S_IRUSR | S_IWUSR);
    if (fd >= 0) {
      fFile = fd;
      return;
    }
    if (errno != EEXIST) break;
  }
  const int refused = errno;
  fTemporary.clear();
  if (refusal == FolderRefusal::kWriteInPlace && (refused == EACCES || refused == EPERM)) {
    // Never through a link, and only a regular file, emptied once it is
    // known to be one (writers may seek back, so the end is theirs).
    const int fd =
        ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      fFile = fd;
      fInPlace = true;
      return;
    }
    if (fd >= 0) ::close(fd);
  }
  SetLastErrorFromErrno(refused);
}

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Write(const void* data, size_t size) {
  if (fFile == kNoFile) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fFile, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FailSafe(n < 0 ? errno : ENOSPC);
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool ReplacementFile::Commit(ReplacementMode mode) {
  if (fFile == kNoFile) return false;
  if (fInPlace) {
    int error = 0;
    if (::fsync(fFile) != 0) error = errno;
    if (::close(fFile) != 0 && !error) error = errno;
    fFile = kNoFile;
    return error ? FailSafe(error) : true;
  }
  if (mode == ReplacementMode::kLikeTarget) {
    struct stat st {};
    if (::lstat(fTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      // The group first: changing it may clear set-id bits.
      if (::fchown(fFile, uid_t(-1), st.st_gid) != 0) {
        // Not a member of the target's group: the file keeps ours.
      }
      (void)::fchmod(fFile, st.st_mode & 07777);
    } else {
      (void)::fchmod(fFile, DefaultFileMode());
    }
  }
  int error = 0;
  if (::fsync(fFile) != 0) error = errno;
  if (::close(fFile) != 0 && !error) error = errno;
  fFile = kNoFile;
  if (!error && ::rename(fTemporary.c_str(), fTarget.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(fTemporary.c_str());
    fTemporary.clear();
    return FailSafe(error);
  }
  fTemporary.clear();
  return true;
}

void ReplacementFile::Discard() {
  if (fFile != kNoFile) ::close(fFile);
  fFile = kNoFile;
  if (!fTemporary.empty()) ::unlink(fTemporary.c_str());
  fTemporary.clear();
}

FileHandle OpenOwnFile(const std::string& path, bool write) {
  const int fd = ::open(
      path.c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // A link at the name is refused like any foreign entry.
    SetLastErrorFromErrno(errno == ELOOP ? EACCES : errno);
    return kNoFile;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    SetLastError(kErrorAccessDenied);
    return kNoFile;
  }
  // Blocking from here on, as every other open file.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool FolderOpenToOthers(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

FileLock::FileLock(const std::string& path) {
  int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return;
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    SetLastErrorFromErrno(errno);
    ::close(fd);
    return;
  }
  fFile = fd;
}

FileLock::~FileLock() {
  // Closing the descriptor releases the lock.
  if (fFile >= 0) ::close(fFile);
}

}  // namespace platform
