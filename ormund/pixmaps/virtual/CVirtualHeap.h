// The framework's paging store for rasters larger than memory: fixed-size
// tiles of 256 << class bytes (class 0 to 15) whose contents live in swap
// files and come into memory buffers on demand. The buffers stay within a
// memory budget; the least recently used unlocked ones are written back
// and recycled. One process-wide instance (a service), which the
// allocator asks for memory when an allocation fails.
//
// Swap files are made new, owner-only and never through a link, in the
// user's temporary folder only. Everything here belongs to the user-
// interface thread: nothing is locked.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ormund/core/Memory.h"
#include "platform/files.h"

namespace Ormund {

class CVirtualHeapHost;
class CVirtualTileArray;
struct CTileBuffer;

inline constexpr const char* kVirtualHeapAcquireTileError =
    "$$$/Ormund/VirtualHeap/AcquireTileError=No more virtual tiles can be allocated.";

struct CVirtualTile {
  enum Flags : uint8_t { kInUse = 1, kSaved = 2, kDirty = 4 };

  CTileBuffer* buffer = nullptr;
  // Swap file index in bits 28 to 31, byte offset / 256 in bits 0 to 27.
  uint32_t location = 0;
  uint16_t lockCount = 0;
  uint8_t flags = 0;
  uint8_t sizeClass = 0;

  uint32_t FileIndex() const { return location >> 28; }
  uint64_t FileOffset() const { return uint64_t{location & 0x0FFFFFFF} * 256; }
  uint32_t Bytes() const { return 256u << sizeClass; }
  bool IsResident() const { return buffer != nullptr; }
};

struct CTileBuffer {
  CVirtualTile* tile = nullptr;  // null while cached
  uint8_t* data = nullptr;
  uint8_t sizeClass = 0;
  std::list<CTileBuffer*>::iterator resident;  // valid while in the resident list
};

class CSwapFile {
 public:
  static constexpr uint64_t kReserve = uint64_t{8} << 20;
  static constexpr uint64_t kMaxSize = uint64_t{64} << 30;

  CSwapFile(std::string path, platform::FileHandle file, uint32_t index);
  CSwapFile(const CSwapFile&) = delete;
  CSwapFile& operator=(const CSwapFile&) = delete;
  // Truncates and closes the file (its name is gone already).
  ~CSwapFile();

  // The name the file was made under, removed right after.
  const std::string& GetPath() const { return path_; }
  uint32_t GetIndex() const { return index_; }
  uint64_t GetSize() const { return size_; }
  void SetSize(uint64_t size);
  // Failures raise the system error of the read or write.
  void ReadAt(uint64_t offset, void* data, uint32_t count);
  void WriteAt(uint64_t offset, const void* data, uint32_t count);

 private:
  std::string path_;
  platform::FileHandle file_;
  uint32_t index_;
  uint64_t size_ = 0;
};

class CVirtualHeap : public CMemoryReleaser {
 public:
  static constexpr int32_t kClassCount = 16;
  static constexpr int32_t kMaxSwapFiles = 16;
  static constexpr uint64_t kSwapFileShare = uint64_t{64} << 30;
  static constexpr uint64_t kMinimumLimit = uint64_t{16} << 20;

  explicit CVirtualHeap(const CVirtualHeapHost& host);
  // Over the system.
  CVirtualHeap();
  CVirtualHeap(const CVirtualHeap&) = delete;
  CVirtualHeap& operator=(const CVirtualHeap&) = delete;
  ~CVirtualHeap() override;

  // A tile of the class, in use and nothing else; the free list is refilled
  // first when empty.
  CVirtualTile* AcquireTile(int32_t sizeClass, uint32_t countHint);
  // Back to the head of the free list; a buffer goes to the cache unwritten.
  void ReleaseTile(CVirtualTile* tile);
  // Gives back bytes plus a margin of buffers.
  void ReleaseMemory(uint32_t bytes);
  void MakeRoom(uint32_t bytes) override;
  void SetLimit(uint64_t bytes);
  uint64_t GetLimit() const { return limit_; }

  void Refill(int32_t sizeClass, uint32_t count);
  void AssignBuffer(CVirtualTile* tile);
  void Touch(CVirtualTile* tile);

  // Tile operations.
  uint8_t* Lock(CVirtualTile* tile, bool touch);
  void Unlock(CVirtualTile* tile, bool dirty, bool touch);
  void MakeResident(CVirtualTile* tile);
  void WriteBack(CVirtualTile* tile);
  void Evict(CVirtualTile* tile);
  void MarkDirty(CVirtualTile* tile);

  void Register(CVirtualTileArray* array);
  void Unregister(CVirtualTileArray* array);

  // For inspection.
  const std::vector<std::unique_ptr<CSwapFile>>& GetSwapFiles() const { return files_; }
  size_t GetFreeCount(int32_t sizeClass) const { return free_[sizeClass].size(); }
  uint64_t GetTotalBytes() const { return totalBytes_; }
  uint64_t GetCachedBytes() const { return cachedBytes_; }
  uint64_t GetWriteCount() const { return writes_; }

 private:
  void CreateSwapFiles();
  bool AddSwapFile();
  uint32_t Grow(CSwapFile& file, uint32_t count, int32_t sizeClass);
  void EvictFor(uint64_t bytes);
  void FreeCachedFor(uint64_t bytes);
  void ReleaseBytes(uint64_t bytes);
  void ToCache(CTileBuffer* buffer);

  const CVirtualHeapHost& host_;
  std::string baseName_;
  uint32_t nameNumber_ = 0;
  std::vector<std::unique_ptr<CSwapFile>> files_;
  std::vector<std::unique_ptr<CVirtualTile>> tiles_;  // every tile record
  std::deque<CVirtualTile*> free_[kClassCount];
  std::deque<CTileBuffer*> cache_[kClassCount];
  std::list<CTileBuffer*> resident_;  // least recently used first
  uint64_t totalBytes_ = 0;
  uint64_t cachedBytes_ = 0;
  uint64_t limit_ = 0;
  uint64_t writes_ = 0;
  std::vector<CVirtualTileArray*> arrays_;
};

// The heap; with create set, made on the first call (with the system host,
// or the one given to SetVirtualHeapHost before).
CVirtualHeap* GetVirtualHeap(bool create);
// The host the next heap is made with; null for the system's.
void SetVirtualHeapHost(const CVirtualHeapHost* host);
// Deletes the heap now (its swap files with it).
void ReleaseVirtualHeap();

}  // namespace Ormund
