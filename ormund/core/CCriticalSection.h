// The framework's lock: recursive per thread, and inert before Initialize and
// after Delete, so code running during static construction or destruction may
// use a lock that is not there.
#pragma once

#include <atomic>
#include <mutex>

namespace Ormund {

class CCriticalSection {
 public:
  constexpr CCriticalSection() = default;
  // Trivial on purpose: a static lock outlives every destructor that might
  // still enter it; Delete releases the underlying mutex.
  ~CCriticalSection() = default;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Initialize();
  void Delete();
  bool IsInitialized() const { return initialized_.load(std::memory_order_acquire); }

  void Enter();
  void Leave();

 private:
  std::recursive_mutex* Mutex() { return reinterpret_cast<std::recursive_mutex*>(storage_); }

  alignas(std::recursive_mutex) unsigned char storage_[sizeof(std::recursive_mutex)];
  std::atomic<bool> initialized_{false};
};

// Holds a lock for a scope; a null lock makes it do nothing.
class CCriticalSectionGuard {
 public:
  explicit CCriticalSectionGuard(CCriticalSection* lock) : lock_(lock) {
    if (lock_) lock_->Enter();
  }
  explicit CCriticalSectionGuard(CCriticalSection& lock) : CCriticalSectionGuard(&lock) {}
  ~CCriticalSectionGuard() {
    if (lock_) lock_->Leave();
  }
  CCriticalSectionGuard(const CCriticalSectionGuard&) = delete;
  CCriticalSectionGuard& operator=(const CCriticalSectionGuard&) = delete;

 private:
  CCriticalSection* lock_;
};

}  // namespace Ormund
