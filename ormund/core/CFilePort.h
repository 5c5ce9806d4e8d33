// An open file: one handle with reading, writing, one position for both,
// length and flushing; every failure becomes a CSystemError with the
// system's code. Ports open existing files only.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace Ormund {

class CVolEntry;

class CFilePort {
 public:
  // Open modes: 1 reads and writes, others may read; 2 reads, others may
  // read; any other (0) reads, others may read and write.
  static constexpr uint32_t kReadShareAll = 0;
  static constexpr uint32_t kReadWrite = 1;
  static constexpr uint32_t kReadOnly = 2;

  CFilePort() = default;
  // A failed open leaves no port behind: the exception passes on.
  CFilePort(const CVolEntry& file, uint32_t openMode);
  CFilePort(const CFilePort&) = delete;
  CFilePort& operator=(const CFilePort&) = delete;
  // Flushes and closes.
  virtual ~CFilePort();

  virtual bool IsOpen() const { return handle_ != platform::kNoFile; }
  // Closes an open file first. A missing file gives 2, a conflicting
  // opener 32.
  virtual void Open(const CVolEntry& file, uint32_t openMode);
  // Flushes and closes; errors are not reported.
  virtual void Close();
  virtual uint64_t GetLength() const;
  // The position ends at the new end.
  virtual void SetLength(uint64_t length);
  virtual uint64_t GetPosition() const;
  virtual void SetReadPosition(uint64_t position);
  virtual void SetWritePosition(uint64_t position);
  virtual void MoveReadPosition(int64_t delta);
  virtual void MoveWritePosition(int64_t delta);
  // Writes every byte or throws (a full disk gives 112).
  virtual void Write(const void* address, uint32_t count);
  virtual void WriteAt(const void* address, uint32_t count, uint64_t position);
  virtual void WriteRelative(const void* address, uint32_t count, int64_t delta);
  // Fills every byte or throws; the end of the file gives 38.
  virtual void Read(void* address, uint32_t count);
  virtual void ReadAt(void* address, uint32_t count, uint64_t position);
  virtual void ReadRelative(void* address, uint32_t count, int64_t delta);
  virtual void Flush();

 private:
  platform::FileHandle handle_ = platform::kNoFile;
};

}  // namespace Ormund
