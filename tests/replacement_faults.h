// Faults for saves made through platform::ReplacementFile, for tests that
// cannot make them for real as any user: a folder that refuses the
// temporary (so the save goes in place), a disk with no room for the new
// length, a disk that fills midway through a write and stays full, a slow
// disk. A watch that tells whether a file was opened for writing at all.
// And another program's lock on a file, and the wait for such a lock.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/safe_files.h"

namespace twtest {

struct ReplacementFaultPlan {
  bool refuseTemporary = true;
  int reserveError = 0;          // an errno value the reserve answers
  int64_t bytesBeforeFull = -1;  // bytes written before writes fail
  bool staysFull = false;        // and every write after that fails
  // A slow disk: each write takes at most this many bytes, a millisecond
  // after it was asked for. Writers on several threads may share it.
  size_t slowPiece = 0;
};

// Installs the plan for its life; one at a time.
class ReplacementFaults {
 public:
  explicit ReplacementFaults(const ReplacementFaultPlan& plan) {
    State() = {plan, 0, false};
    SlowPieces() = 0;
    static const platform::ReplacementCalls calls = {&CreateTemporary, &Reserve,
                                                     &WriteAt};
    platform::SetReplacementCallsForTesting(&calls);
  }
  ~ReplacementFaults() { platform::SetReplacementCallsForTesting(nullptr); }
  ReplacementFaults(const ReplacementFaults&) = delete;
  ReplacementFaults& operator=(const ReplacementFaults&) = delete;

  // Whether a write has failed.
  static bool Filled() { return State().filled; }
  // The pieces the slow disk has written.
  static int64_t SlowPiecesWritten() { return SlowPieces().load(); }

 private:
  struct Now {
    ReplacementFaultPlan plan;
    int64_t written;
    bool filled;
  };
  static Now& State() {
    static Now now;
    return now;
  }
  static std::atomic<int64_t>& SlowPieces() {
    static std::atomic<int64_t> pieces{0};
    return pieces;
  }
  static int CreateTemporary(const char* path) {
    if (State().plan.refuseTemporary) {
      errno = EACCES;
      return -1;
    }
    return platform::SystemReplacementCalls().createTemporary(path);
  }
  static int Reserve(int file, int64_t length) {
    if (State().plan.reserveError) return State().plan.reserveError;
    return platform::SystemReplacementCalls().reserve(file, length);
  }
  static int64_t WriteAt(int file, const void* data, size_t size,
                         int64_t offset) {
    Now& now = State();
    if (now.plan.slowPiece > 0) {
      // Reads only the plan: several threads write at once.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const int64_t n = platform::SystemReplacementCalls().writeAt(
          file, data, std::min(size, now.plan.slowPiece), offset);
      if (n > 0) ++SlowPieces();
      return n;
    }
    if (now.filled && now.plan.staysFull) {
      errno = ENOSPC;
      return -1;
    }
    if (now.plan.bytesBeforeFull >= 0 && !now.filled) {
      const int64_t room = now.plan.bytesBeforeFull - now.written;
      if (room <= 0) {
        now.filled = true;
        errno = ENOSPC;
        return -1;
      }
      if (int64_t(size) > room) size = size_t(room);
    }
    const int64_t n =
        platform::SystemReplacementCalls().writeAt(file, data, size, offset);
    if (n > 0) now.written += n;
    return n;
  }
};

// Tells whether the file was opened for writing (and closed) since the
// watch began; false when no watch could be set.
class WriteWatch {
 public:
  explicit WriteWatch(const std::string& path) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 &&
        inotify_add_watch(fd_, path.c_str(), IN_CLOSE_WRITE | IN_MODIFY) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~WriteWatch() {
    if (fd_ >= 0) close(fd_);
  }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  bool Watching() const { return fd_ >= 0; }
  bool OpenedForWriting() const {
    alignas(inotify_event) char buffer[4096];
    bool seen = false;
    while (fd_ >= 0 && read(fd_, buffer, sizeof buffer) > 0) seen = true;
    return seen;
  }

 private:
  int fd_ = -1;
};

// Holds the file's exclusive advisory lock through an open file of its
// own, as another program does, until it goes out of scope. So that a
// save that waits for it cannot hang a test, it lets go after half a
// minute at the latest.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    watchdog_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      (void)released_.wait_for(lock, std::chrono::seconds(30),
                               [this] { return done_; });
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
    });
  }
  ~LockHolder() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    released_.notify_all();
    watchdog_.join();
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool Held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
  bool done_ = false;
  std::mutex mutex_;
  std::condition_variable released_;
  std::thread watchdog_;
};

// The wait for a lock someone else holds, set while it lives: short where
// a test holds the lock, long where a test's own writer holds it.
class LockWait {
 public:
  explicit LockWait(int milliseconds) {
    platform::SetLockWaitForTesting(milliseconds);
  }
  ~LockWait() { platform::SetLockWaitForTesting(-1); }
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;
};

}  // namespace twtest
