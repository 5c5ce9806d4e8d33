/*
 * Wraps one platform file handle and turns failed platform calls into thrown system errors. Open
 * stores the handle, and the operations that use it check it first, so a closed port throws code 6
 * before the platform is called. Reading and writing share the handle's single position: the At
 * and Relative forms seek and then transfer, and a read moves the place where the next write
 * lands.
 */
#include "ormund/core/CFilePort.h"

#include "ormund/core/CVolEntry.h"
#include "ormund/core/OSThrow.h"
#include "platform/syserror.h"

namespace Ormund {

namespace {

void CheckOpen(platform::FileHandle handle) {
  if (handle == platform::kNoFile) OSThrow(6);  // invalid handle
}

}  // namespace

CFilePort::CFilePort(const CVolEntry& file, uint32_t openMode) {
  try {
    Open(file, openMode);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the port is closed
    // here before the exception passes on.
    Close();
    throw;
  }
}

CFilePort::~CFilePort() { CFilePort::Close(); }

void CFilePort::Open(const CVolEntry& file, uint32_t openMode) {
  // The old file is closed before the new one is checked, so a failed Open leaves the port closed
  // rather than on its previous file.
  Close();
  if (file.IsEmpty()) OSThrow(platform::kErrorFileNotFound);
  platform::FileHandle handle = platform::OpenFile(NativePath(file.GetPathBuffer()), openMode);
  if (handle == platform::kNoFile) OSThrowLast();
  handle_ = handle;
}

void CFilePort::Close() {
  if (handle_ == platform::kNoFile) return;
  platform::CloseFile(handle_);
  // Clearing the handle makes a second Close do nothing, so an explicit Close followed by the
  // destructor closes the handle once.
  handle_ = platform::kNoFile;
}

uint64_t CFilePort::GetLength() const {
  CheckOpen(handle_);
  uint64_t length = 0;
  OSThrowLastFalse(platform::GetFileLength(handle_, length));
  return length;
}

void CFilePort::SetLength(uint64_t length) {
  CheckOpen(handle_);
  OSThrowLastFalse(platform::SetFileLength(handle_, length));
}

uint64_t CFilePort::GetPosition() const {
  CheckOpen(handle_);
  uint64_t position = 0;
  // Seeking by 0 from the current position moves nothing and reports where the file stands.
  OSThrowLastFalse(platform::SeekFile(handle_, 0, platform::SeekOrigin::Current, &position));
  return position;
}

void CFilePort::SetReadPosition(uint64_t position) {
  CheckOpen(handle_);
  // The seek takes a signed offset; a position of 2^63 or more would turn negative in the cast
  // below.
  if (position > uint64_t(INT64_MAX)) OSThrow(platform::kErrorNegativeSeek);
  OSThrowLastFalse(
      platform::SeekFile(handle_, int64_t(position), platform::SeekOrigin::Begin, nullptr));
}

void CFilePort::SetWritePosition(uint64_t position) { SetReadPosition(position); }

void CFilePort::MoveReadPosition(int64_t delta) {
  CheckOpen(handle_);
  OSThrowLastFalse(platform::SeekFile(handle_, delta, platform::SeekOrigin::Current, nullptr));
}

void CFilePort::MoveWritePosition(int64_t delta) { MoveReadPosition(delta); }

void CFilePort::Write(const void* address, uint32_t count) {
  CheckOpen(handle_);
  OSThrowLastFalse(platform::WriteFile(handle_, address, count));
}

void CFilePort::WriteAt(const void* address, uint32_t count, uint64_t position) {
  SetWritePosition(position);
  Write(address, count);
}

void CFilePort::WriteRelative(const void* address, uint32_t count, int64_t delta) {
  // The delta counts from the shared position: after reading 4 bytes, a delta of -4 overwrites
  // those same bytes. If the write then throws, the position is not put back.
  MoveWritePosition(delta);
  Write(address, count);
}

void CFilePort::Read(void* address, uint32_t count) {
  // An empty read succeeds even on a closed port, while an empty Write still checks the handle.
  if (count == 0) return;
  CheckOpen(handle_);
  uint32_t got = 0;
  OSThrowLastFalse(platform::ReadFile(handle_, address, count, got));
  // A short read would leave the caller's buffer partly unfilled.
  if (got < count) OSThrow(platform::kErrorHandleEOF);
}

void CFilePort::ReadAt(void* address, uint32_t count, uint64_t position) {
  SetReadPosition(position);
  Read(address, count);
}

void CFilePort::ReadRelative(void* address, uint32_t count, int64_t delta) {
  MoveReadPosition(delta);
  Read(address, count);
}

void CFilePort::Flush() {
  CheckOpen(handle_);
  OSThrowLastFalse(platform::FlushFile(handle_));
}

}  // namespace Ormund
