#include "xmp/XMP_Lock.h"

#include <mutex>

namespace {

std::recursive_mutex& ToolkitMutex() {
  // Never destroyed: a client may still release a kept hold while the
  // process's static objects are being torn down.
  static std::recursive_mutex* mutex = new std::recursive_mutex;
  return *mutex;
}

thread_local int tDepth = 0;

}  // namespace

void XMP_EnterToolkitLock() {
  ToolkitMutex().lock();
  ++tDepth;
}

bool XMP_TryEnterToolkitLock() {
  if (!ToolkitMutex().try_lock()) return false;
  ++tDepth;
  return true;
}

void XMP_ExitToolkitLock() {
  // A release without a take would be undefined for the mutex; ignore it.
  if (tDepth <= 0) return;
  --tDepth;
  ToolkitMutex().unlock();
}

int XMP_ToolkitLockDepth() { return tDepth; }

XMP_AutoLock::XMP_AutoLock() { XMP_EnterToolkitLock(); }

XMP_AutoLock::~XMP_AutoLock() {
  if (!keep_) XMP_ExitToolkitLock();
}
