// The toolkit's process-wide re-entrant lock and its holder.
//
// Everything that touches toolkit objects, the registries or toolkit-owned
// result strings runs under this lock. A thread that holds it may take it
// again; every take needs its own release. The lock lives for the whole
// process, so initialisation and termination have nothing to create.
#pragma once

void XMP_EnterToolkitLock();
bool XMP_TryEnterToolkitLock();
void XMP_ExitToolkitLock();

// Number of takes the calling thread currently holds.
int XMP_ToolkitLockDepth();

// Takes the lock on construction and releases it on destruction, unless
// KeepLock was called: a kept hold is ended later by XMP_ExitToolkitLock
// (the client boundary's release entries), so the caller can copy text
// that the toolkit owns before another thread can change it.
class XMP_AutoLock {
 public:
  XMP_AutoLock();
  ~XMP_AutoLock();
  XMP_AutoLock(const XMP_AutoLock&) = delete;
  XMP_AutoLock& operator=(const XMP_AutoLock&) = delete;

  void KeepLock() { keep_ = true; }

 private:
  bool keep_ = false;
};
