/*
 * Builds a recursive mutex in the object's own storage and destroys it again; the flag is set
 * after construction and cleared before destruction, and Enter and Leave test it first.
 */
#include "ormund/core/CCriticalSection.h"

#include <new>

namespace Ormund {

void CCriticalSection::Initialize() {
  if (IsInitialized()) return;
  new (storage_) std::recursive_mutex;
  initialized_.store(true, std::memory_order_release);
}

void CCriticalSection::Delete() {
  if (!IsInitialized()) return;
  initialized_.store(false, std::memory_order_release);
  Mutex()->~recursive_mutex();
}

void CCriticalSection::Enter() {
  if (IsInitialized()) Mutex()->lock();
}

void CCriticalSection::Leave() {
  if (IsInitialized()) Mutex()->unlock();
}

}  // namespace Ormund
