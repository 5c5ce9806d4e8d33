// Where the scratch system keeps tiles it has paged out: a nameless
// temporary file cut into slots of a few size classes, reused per class,
// read and written by up to 16 threads at once.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_mutex.h"
#include "platform/files.h"

class fk_scratch_lock;
class fk_scratch_tile;

// Positional reads and writes on one file from several threads.
class fk_os_concurrent_stream {
 public:
  static constexpr uint32_t kMaxTransfers = 16;

  // Takes the open file and closes it when destroyed.
  explicit fk_os_concurrent_stream(platform::FileHandle file);
  ~fk_os_concurrent_stream();
  fk_os_concurrent_stream(const fk_os_concurrent_stream&) = delete;
  fk_os_concurrent_stream& operator=(const fk_os_concurrent_stream&) = delete;

  // Read failed on a short or failed read, write failed likewise.
  void Read(void* data, uint32_t count, uint64_t offset);
  void Write(const void* data, uint32_t count, uint64_t offset);

 private:
  // Waits for one of the transfer places and gives it back.
  void BeginTransfer();
  void EndTransfer();

  platform::FileHandle fFile;
  dng_mutex fMutex;
  dng_wait_condition fCondition;
  uint32_t fTransfers = 0;
};

// A place in the scratch file.
struct fk_scratch_slot {
  uint64_t fOffset = 0;
  uint32_t fSize = 0;
  uint32_t fClass = 0;
  fk_scratch_slot* fNext = nullptr;  // free list
};

class fk_scratch_file {
 public:
  static constexpr uint32_t kMaxClasses = 10;

  // A nameless file in the engine's temporary folder. A program error
  // without the engine file system; open failed when it cannot be made.
  static std::unique_ptr<fk_scratch_file> Make();

  explicit fk_scratch_file(platform::FileHandle file);
  ~fk_scratch_file();
  fk_scratch_file(const fk_scratch_file&) = delete;
  fk_scratch_file& operator=(const fk_scratch_file&) = delete;

  // A free slot of the smallest class that holds `dataSize` bytes, or a
  // new one at the end of the file.
  fk_scratch_slot* AllocateSlot(uint32_t dataSize);
  void FreeSlot(fk_scratch_slot* slot);

  // Move a tile's bytes between its buffer and its slot, with the tile in
  // transit and the scratch lock let go meanwhile. Memory-full on failure.
  void WriteTile(fk_scratch_lock& lock, fk_scratch_tile& tile);
  void ReadTile(fk_scratch_lock& lock, fk_scratch_tile& tile);

  uint64_t End() const { return fEnd; }

 private:
  fk_os_concurrent_stream fStream;
  uint64_t fEnd = 0;
  fk_scratch_slot* fFree[kMaxClasses] = {};
};

// Sizes of the slot classes for the current block size: the block size
// and its halves, each rounded up to 4096, down to 4096.
uint32_t ScratchSlotClassCount();
uint32_t ScratchSlotClassSize(uint32_t classIndex);
// The smallest class that holds `dataSize` bytes; a program error when
// none does.
uint32_t ScratchSlotClassFor(uint32_t dataSize);

// Gives a slot back to the scratch file, or frees it when there is none.
void FreeScratchSlot(fk_scratch_slot* slot);
