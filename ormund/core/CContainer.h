// Containers: streams with a 64-bit length and one 64-bit position (for
// reading and writing alike) over some storage: memory they own, a caller's
// block, or an open file. Reading past the length throws the end-of-data
// error before any byte moves; writing past it extends it.
#pragma once

#include <cstdint>

#include "ormund/core/CBlock.h"
#include "ormund/core/CStream.h"

namespace Ormund {

class CFilePort;
class CVolEntry;

class CContainer : public CStream {
 public:
  ~CContainer() override;

  void Read(void* address, uint32_t count) override;
  void Write(const void* address, uint32_t count) override;
  void MoveReadPosition(int64_t delta) override;
  void MoveWritePosition(int64_t delta) override;
  uint64_t GetReadableLength() const override { return length_ - position_; }

  virtual void ReadAt(void* address, uint32_t count, uint64_t position);
  virtual void WriteAt(const void* address, uint32_t count, uint64_t position);
  virtual void Flush() {}

  uint64_t GetLength() const { return length_; }
  uint64_t GetPosition() const { return position_; }
  // A position beyond the new length is pulled back to it.
  void SetLength(uint64_t length);
  // Beyond the length throws the end-of-data error.
  void SetReadPosition(uint64_t position);
  // Beyond the length extends the length first.
  void SetWritePosition(uint64_t position);

  // Move to the next multiple of the alignment at or after the position
  // (nothing for alignments 0 and 1).
  void AlignReadPosition(uint32_t alignment);
  void AlignWritePosition(uint32_t alignment);
  // The same distance, written as copies of `byte`.
  void PadWritePosition(uint32_t alignment, uint8_t byte);

 protected:
  CContainer() = default;
  // Takes storage that already holds `length` bytes: that length, position 0.
  void AdoptStorage(uint64_t length) {
    length_ = length;
    position_ = 0;
  }

  virtual void ResizeStorage(uint64_t length) = 0;
  virtual void SeekStorage(uint64_t position) = 0;
  // Copy at the current position; WriteRaw grows the storage as needed.
  virtual void ReadRaw(void* address, uint32_t count) = 0;
  virtual void WriteRaw(const void* address, uint32_t count) = 0;

 private:
  uint64_t AlignmentDistance(uint32_t alignment) const;

  uint64_t length_ = 0;
  uint64_t position_ = 0;
};

// Copies the source's length in bytes, from its current position, into the
// destination, whose length is first set to 0.
void CopyContainer(CContainer& destination, CContainer& source);

// Storage kept in a block: an owned one, or a caller's. A block holds at most
// 4 GiB - 1 bytes; a longer length throws CSystemError 14.
class CBlockStorageContainer : public CContainer {
 protected:
  explicit CBlockStorageContainer(CBlock* block) : block_(block) {}

  void ResizeStorage(uint64_t length) override;
  void SeekStorage(uint64_t) override {}
  void ReadRaw(void* address, uint32_t count) override;
  void WriteRaw(const void* address, uint32_t count) override;

  CBlock* block_;
};

class CMemoryContainer : public CBlockStorageContainer {
 public:
  explicit CMemoryContainer(uint32_t growthUnit = 4096);
  ~CMemoryContainer() override;

  void* GetData() const { return block_.GetData(); }
  const CMemoryBlock& GetBlock() const { return block_; }

 private:
  CMemoryBlock block_;
};

// The block must outlive the container.
class CBlockContainer : public CBlockStorageContainer {
 public:
  explicit CBlockContainer(CBlock& block);
  ~CBlockContainer() override;

  // Takes the block's size as the length again; position 0.
  void Reset();
};

class CFileContainer : public CContainer {
 public:
  // Opens a port of its own on the file in that mode (see CFilePort).
  CFileContainer(const CVolEntry& file, uint32_t openMode);
  // Borrows an open port, which its owner keeps open while this is used.
  explicit CFileContainer(CFilePort& port);
  ~CFileContainer() override;

  void Flush() override;
  CFilePort& GetPort() const { return *port_; }

 protected:
  void ResizeStorage(uint64_t length) override;
  void SeekStorage(uint64_t position) override;
  void ReadRaw(void* address, uint32_t count) override;
  void WriteRaw(const void* address, uint32_t count) override;

 private:
  void TakePortLength();

  CFilePort* port_;
  bool owned_;
};

}  // namespace Ormund
