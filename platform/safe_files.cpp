#include "platform/safe_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <thread>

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

int SystemCreateTemporary(const char* path) {
  return ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                S_IRUSR | S_IWUSR);
}

int SystemReserve(int file, int64_t length) { return ::posix_fallocate(file, 0, off_t(length)); }

int64_t SystemWriteAt(int file, const void* data, size_t size, int64_t offset) {
  return ::pwrite(file, data, size, off_t(offset));
}

constexpr ReplacementCalls kSystemCalls = {&SystemCreateTemporary, &SystemReserve, &SystemWriteAt};

std::atomic<const ReplacementCalls*> gTestCalls{nullptr};

// The calls in use: the system's, or a test's where it gives one.
ReplacementCalls Calls() {
  ReplacementCalls calls;
  if (const ReplacementCalls* test = gTestCalls.load()) calls = *test;
  if (!calls.createTemporary) calls.createTemporary = kSystemCalls.createTemporary;
  if (!calls.reserve) calls.reserve = kSystemCalls.reserve;
  if (!calls.writeAt) calls.writeAt = kSystemCalls.writeAt;
  return calls;
}

// Opens the regular file at `path` for reading and writing, -1 (errno
// set) otherwise. Its type is asked of a descriptor that opens nothing (no
// FIFO is joined, no device's driver called, no link followed); the file
// is then reopened through that descriptor, so what is opened is what was
// asked.
int OpenRegularFileForUpdate(const std::string& path) {
  const int probe = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (probe < 0) return -1;
  struct stat st {};
  if (::fstat(probe, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A link, a FIFO, a device, a folder: none is saved over.
    ::close(probe);
    errno = EACCES;
    return -1;
  }
  char self[48];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", probe);
  const int fd = ::open(self, O_RDWR | O_CLOEXEC | O_NOCTTY);
  const int error = errno;
  ::close(probe);
  struct stat opened {};
  if (fd >= 0 &&
      (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  errno = error;
  return fd;
}

size_t FileLength(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? size_t(st.st_size) : size_t(-1);
}

// The whole file from its start; an errno value, 0 when it was read.
int ReadWhole(int fd, std::string& bytes) {
  try {
    char block[16384];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd, block, sizeof block, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      bytes.append(block, size_t(n));
      at += n;
    }
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

std::atomic<int> gLockWait{kLockWaitMilliseconds};

// Takes the exclusive advisory lock on the open file; an errno value, 0
// once it is held. A lock someone else holds is waited for a bounded time
// only, trying again without blocking, and is then EBUSY: a program that
// keeps the lock must not stop ours for good. Closing the descriptor
// releases it.
int LockExclusive(int fd) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(gLockWait.load());
  std::chrono::milliseconds pause(1);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return EBUSY;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// Room on the disk for a file of `length` bytes; an errno value, 0 when it
// is there.
int ReserveRoom(const ReplacementCalls& calls, int fd, size_t length) {
  if (length == 0) return 0;
  int error;
  do error = calls.reserve(fd, int64_t(length));
  while (error == EINTR);
  // No room for the new length, whichever limit says so.
  return error == EFBIG ? ENOSPC : error;
}

// Makes `bytes` the file's whole content, through to the disk; an errno
// value, 0 when it was.
int Overwrite(const ReplacementCalls& calls, int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const int64_t n = calls.writeAt(fd, bytes.data() + done, bytes.size() - done, int64_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += size_t(n);
  }
  if (::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0) return errno;
  return 0;
}

}  // namespace

void SetReplacementCallsForTesting(const ReplacementCalls* calls) { gTestCalls.store(calls); }

void SetLockWaitForTesting(int milliseconds) {
  gLockWait.store(milliseconds < 0 ? kLockWaitMilliseconds : milliseconds);
}

const ReplacementCalls& SystemReplacementCalls() { return kSystemCalls; }

std::string UniqueSiblingName(const std::string& target, const char* tag) {
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%s%ld-%016llx", tag, long(getpid()),
                static_cast<unsigned long long>(RandomPart()));
  return target + suffix;
}

ReplacementFile::ReplacementFile(const std::string& target, FolderRefusal refusal)
    : fTarget(FileSystemPath(target)) {
  // Only a file is replaced, or a link, which the rename replaces without
  // following it: a FIFO, a device, a socket or a folder stays as it is.
  struct stat st {};
  if (::lstat(fTarget.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    SetLastErrorFromErrno(EACCES);
    return;
  }
  const ReplacementCalls calls = Calls();
  for (int attempt = 0; attempt < 8; ++attempt) {
    fTemporary = UniqueSiblingName(fTarget, "tmp");
    const int fd = calls.createTemporary(fTemporary.c_str());
    if (fd >= 0) {
      fFile = fd;
      return;
    }
    if (errno != EEXIST) break;
  }
  const int refused = errno;
  fTemporary.clear();
  if (refusal == FolderRefusal::kWriteInPlace && (refused == EACCES || refused == EPERM)) {
    const int fd = OpenRegularFileForUpdate(fTarget);
    if (fd >= 0) {
      fFile = fd;
      fInPlace = true;
      return;
    }
  }
  SetLastErrorFromErrno(refused);
}

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Write(const void* data, size_t size) {
  if (fFile == kNoFile) return false;
  const char* p = static_cast<const char*>(data);
  if (fInPlace) {
    try {
      fPending.append(p, size);
    } catch (const std::bad_alloc&) {
      return FailSafe(ENOMEM);
    }
    return true;
  }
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
  if (fInPlace) return CommitInPlace();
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

bool ReplacementFile::CommitInPlace() {
  const ReplacementCalls calls = Calls();
  const int fd = fFile;
  fFile = kNoFile;
  std::string old;
  // One in-place save of the file at a time, in whatever process: held from
  // the read of the old bytes to the sync, so a second save waits and then
  // starts from the first one's bytes. On the file itself, since its folder
  // takes no lock file.
  int error = LockExclusive(fd);
  if (!error) error = ReadWhole(fd, old);
  if (!error) {
    error = ReserveRoom(calls, fd, fPending.size());
    if (error) {
      // The old bytes are untouched; an emulated reserve may have written
      // zeros past their end.
      if (::ftruncate(fd, off_t(old.size())) != 0) fDamaged = FileLength(fd) != old.size();
    } else if ((error = Overwrite(calls, fd, fPending)) != 0) {
      fDamaged = Overwrite(calls, fd, old) != 0;
    }
  }
  if (::close(fd) != 0 && !error) error = errno;
  fPending.clear();
  return error ? FailSafe(error) : true;
}

void ReplacementFile::Discard() {
  if (fFile != kNoFile) ::close(fFile);
  fFile = kNoFile;
  fPending.clear();
  if (!fTemporary.empty()) ::unlink(fTemporary.c_str());
  fTemporary.clear();
}

FileHandle OpenOwnFile(const std::string& path, bool write) {
  const int fd = ::open(FileSystemPath(path).c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW |
                                                          O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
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
  if (::stat(FileSystemPath(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

FileLock::FileLock(const std::string& path) {
  int fd = ::open(FileSystemPath(path).c_str(),
                  O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return;
  }
  if (const int error = LockExclusive(fd)) {
    SetLastErrorFromErrno(error);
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
