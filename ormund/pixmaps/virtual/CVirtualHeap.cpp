/*
 * Keeps tile contents in swap files and lends memory buffers to the tiles in use. Grow cuts the
 * files into tiles for the free lists, AcquireTile takes one, Lock gives it a buffer and reads
 * back its saved bytes, and Unlock leaves it resident until room is needed. A buffer is either on
 * the resident list or in the cache of its class, and totalBytes_ counts both. Eviction writes
 * dirty bytes before the buffer is cached, while releasing a tile drops them. The service at the
 * end makes the heap and links it to the allocator.
 */
#include "ormund/pixmaps/virtual/CVirtualHeap.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "ormund/core/CException.h"
#include "ormund/core/CService.h"
#include "ormund/pixmaps/virtual/CVirtualHeapHost.h"
#include "platform/heap.h"
#include "platform/private_file.h"
#include "platform/safe_files.h"
#include "platform/syserror.h"

namespace Ormund {

namespace {

// A last error of 0 names no cause, so out of memory is raised in its place.
[[noreturn]] void ThrowLastError() {
  const uint32_t code = platform::GetLastError();
  throw CSystemError(code ? code : kErrorOutOfMemory);
}

// Names tried past a taken one before a file is given up.
constexpr uint32_t kNameAttempts = 64;

}  // namespace

// ---- CSwapFile -----------------------------------------------------------------------

CSwapFile::CSwapFile(std::string path, platform::FileHandle file, uint32_t index)
    : path_(std::move(path)), file_(file), index_(index) {}

CSwapFile::~CSwapFile() {
  (void)platform::SetFileLength(file_, 0);  // going away either way
  // The name went when the file was made; closing frees the space.
  platform::CloseFile(file_);
}

void CSwapFile::SetSize(uint64_t size) {
  if (!platform::SetFileLength(file_, size)) ThrowLastError();
  size_ = size;
}

void CSwapFile::ReadAt(uint64_t offset, void* data, uint32_t count) {
  uint32_t got = 0;
  // Reads and writes share one file position, so each transfer seeks first.
  if (!platform::SeekFile(file_, int64_t(offset), platform::SeekOrigin::Begin, nullptr) ||
      !platform::ReadFile(file_, data, count, got))
    ThrowLastError();
  // A file cut short by someone else reads as zeros past its end.
  if (got < count)
    std::fill(static_cast<uint8_t*>(data) + got, static_cast<uint8_t*>(data) + count, 0);
}

void CSwapFile::WriteAt(uint64_t offset, const void* data, uint32_t count) {
  if (!platform::SeekFile(file_, int64_t(offset), platform::SeekOrigin::Begin, nullptr) ||
      !platform::WriteFile(file_, data, count))
    ThrowLastError();
}

// ---- CVirtualHeap --------------------------------------------------------------------

CVirtualHeap::CVirtualHeap(const CVirtualHeapHost& host) : host_(host) {
  // Half the physical memory, but at least 16 MiB: 8 GiB gives a limit of 4 GiB, while 24 MiB
  // would give 12 and is raised to 16.
  const double half = std::round(double(host.TotalPhysicalMemory()) * 0.5);
  limit_ = std::max<uint64_t>(uint64_t(half), kMinimumLimit);
  baseName_ = std::to_string(host.ProcessId()) + "_" + std::to_string(host.TickCount()) + "_OVM_";
  CreateSwapFiles();
}

CVirtualHeap::CVirtualHeap() : CVirtualHeap(CVirtualHeapHost::System()) {}

CVirtualHeap::~CVirtualHeap() {
  // Nothing is written back, since the swap files go with the heap. Cached buffers have left the
  // resident list, so the two loops free no buffer twice.
  for (CTileBuffer* buffer : resident_) {
    platform::HeapRelease(buffer->data);
    delete buffer;
  }
  for (auto& list : cache_) {
    for (CTileBuffer* buffer : list) {
      platform::HeapRelease(buffer->data);
      delete buffer;
    }
  }
}

bool CVirtualHeap::AddSwapFile() {
  const std::string folder = host_.TemporaryFolder();
  // A name that is taken (by anything, a planted link included) is never
  // opened: the next number is tried. The random part keeps names from
  // being guessed, and the name is removed at once: no image data is left
  // under a name in the folder, even after a crash.
  for (uint32_t attempt = 0; attempt < kNameAttempts; ++attempt) {
    // nameNumber_ also advances when an attempt fails, so no number is tried twice.
    const std::string path =
        platform::UniqueSiblingName(folder + baseName_ + std::to_string(nameNumber_++), "") +
        ".tmp";
    const platform::FileHandle file = platform::CreatePrivateFile(path);
    if (file == platform::kNoFile) continue;
    if (!platform::RemoveFile(path)) {
      platform::CloseFile(file);
      continue;
    }
    // The index must equal the position in files_, because tiles find their file by it.
    files_.push_back(std::make_unique<CSwapFile>(path, file, uint32_t(files_.size())));
    return true;
  }
  return false;
}

void CVirtualHeap::CreateSwapFiles() {
  std::vector<uint64_t> volumes = host_.VolumeFreeSpace();
  // Largest volume first, so it gets its shares before the cap of 16 files, the most that the 4
  // index bits of a location can name. With 200 and 10 GiB free, the first loop makes three files
  // (200, 136 and 72 exceed 64) and the second adds two, five in all.
  std::sort(volumes.begin(), volumes.end(), std::greater<>());
  // Every file lives in the temporary folder; the volumes decide how many
  // there are, one per 64 GiB of free space and one more each.
  for (uint64_t free : volumes) {
    while (free > kSwapFileShare && files_.size() < size_t(kMaxSwapFiles)) {
      if (!AddSwapFile()) break;
      free -= kSwapFileShare;
    }
  }
  for (size_t v = 0; v < volumes.size() && files_.size() < size_t(kMaxSwapFiles); ++v)
    (void)AddSwapFile();  // a file that cannot be made is skipped
  // With no volume listed there must still be one file, so here a failure is raised.
  if (volumes.empty() && !AddSwapFile()) ThrowLastError();
}

uint32_t CVirtualHeap::Grow(CSwapFile& file, uint32_t count, int32_t sizeClass) {
  const uint64_t free = host_.FolderFreeSpace(host_.TemporaryFolder());
  uint64_t available = free > CSwapFile::kReserve ? free - CSwapFile::kReserve : 0;
  // The size cap keeps byte offset / 256 within the 28 bits of a location: 2^28 x 256 bytes is 64
  // GiB.
  available = std::min(available, CSwapFile::kMaxSize - file.GetSize());
  const uint64_t bytes = uint64_t{256} << sizeClass;
  if (available < bytes || count == 0) return 0;
  uint64_t size = file.GetSize();
  uint32_t made = 0;
  for (; available >= bytes && made < count; ++made, available -= bytes, size += bytes) {
    auto tile = std::make_unique<CVirtualTile>();
    tile->sizeClass = uint8_t(sizeClass);
    // In file 2 at 1 MiB the offset part is 1048576 / 256 = 0x1000, so the location is 0x20001000.
    // Sizes are multiples of 256, so the division loses nothing.
    tile->location = (file.GetIndex() << 28) | uint32_t(size / 256);
    free_[sizeClass].push_back(tile.get());
    tiles_.push_back(std::move(tile));
  }
  file.SetSize(size);
  return made;
}

void CVirtualHeap::Refill(int32_t sizeClass, uint32_t count) {
  // count is the number of free tiles wanted, not the number to add. A later file grows only when
  // the earlier ones could not supply enough.
  for (auto& file : files_) {
    if (free_[sizeClass].size() >= count) break;
    (void)Grow(*file, uint32_t(count - free_[sizeClass].size()), sizeClass);  // may make fewer
  }
}

CVirtualTile* CVirtualHeap::AcquireTile(int32_t sizeClass, uint32_t countHint) {
  if (free_[sizeClass].empty()) {
    // Small classes come 64 KiB worth at a time.
    const uint32_t batch = sizeClass <= 7 ? 1u << (8 - sizeClass) : 1u;
    // Class 0 makes at least 256 tiles of 256 bytes, class 7 two of 32 KiB, and classes from 8 up
    // a single tile.
    Refill(sizeClass, std::max(countHint, batch));
  }
  if (free_[sizeClass].empty()) throw CError(kVirtualHeapAcquireTileError, false, true);
  CVirtualTile* tile = free_[sizeClass].front();
  free_[sizeClass].pop_front();
  // Clearing kSaved matters for a reused tile: MakeResident would otherwise read the former
  // owner's bytes from the file.
  tile->flags = CVirtualTile::kInUse;
  tile->lockCount = 0;
  return tile;
}

// The caller must have dealt with dirty bytes. The memory stays allocated, so cachedBytes_ grows
// and totalBytes_ does not change.
void CVirtualHeap::ToCache(CTileBuffer* buffer) {
  resident_.erase(buffer->resident);
  buffer->tile->buffer = nullptr;
  buffer->tile = nullptr;
  cache_[buffer->sizeClass].push_front(buffer);
  cachedBytes_ += 256u << buffer->sizeClass;
}

void CVirtualHeap::ReleaseTile(CVirtualTile* tile) {
  if (tile->buffer) ToCache(tile->buffer);  // its bytes are not wanted any more
  tile->flags = 0;
  tile->lockCount = 0;
  // Released tiles go to the front and new ones to the back, so space already used in the files is
  // taken again first.
  free_[tile->sizeClass].push_front(tile);
}

void CVirtualHeap::EvictFor(uint64_t bytes) {
  uint64_t counted = 0;
  for (auto it = resident_.begin(); it != resident_.end() && counted < bytes;) {
    // Step on before evicting: Evict erases this buffer's node from the list.
    CTileBuffer* buffer = *it++;
    if (buffer->tile->lockCount != 0) continue;
    // Whole buffers are counted, so asking for 100000 bytes evicts two of 64 KiB. Locked tiles are
    // passed over, and the total may fall short.
    counted += 256u << buffer->sizeClass;
    Evict(buffer->tile);
  }
}

void CVirtualHeap::FreeCachedFor(uint64_t bytes) {
  uint64_t freed = 0;
  // Starts with the smallest class and stops once enough is freed. This is where memory goes back
  // to the platform heap and totalBytes_ falls.
  for (auto& list : cache_) {
    while (!list.empty() && freed < bytes) {
      CTileBuffer* buffer = list.front();
      list.pop_front();
      const uint64_t size = 256u << buffer->sizeClass;
      platform::HeapRelease(buffer->data);
      delete buffer;
      cachedBytes_ -= size;
      totalBytes_ -= size;
      freed += size;
    }
  }
}

void CVirtualHeap::ReleaseBytes(uint64_t bytes) {
  // Evict just what the cache lacks; the evicted buffers land in the cache, where the next step
  // frees them.
  if (cachedBytes_ < bytes) EvictFor(bytes - cachedBytes_);
  FreeCachedFor(bytes);
}

void CVirtualHeap::ReleaseMemory(uint32_t bytes) {
  // The margin is a sixteenth, held between 4 and 64 KiB: a request for 10000 bytes releases
  // 14096.
  ReleaseBytes(uint64_t{bytes} + std::clamp<uint64_t>(bytes / 16, 4096, 65536));
}

void CVirtualHeap::MakeRoom(uint32_t bytes) {
  // The allocator's request must not fail in turn: a write-back error just
  // means less was released.
  try {
    ReleaseMemory(bytes);
  } catch (...) {
  }
}

void CVirtualHeap::SetLimit(uint64_t bytes) {
  limit_ = bytes;
  // Locked buffers cannot be evicted, so the total may stay above a lowered limit.
  if (totalBytes_ > limit_) ReleaseBytes(totalBytes_ - limit_);
}

// Gives the tile a buffer without filling it: a recycled one still holds another tile's bytes. The
// limit is soft, as a buffer is allocated even when locked tiles leave too little to evict.
void CVirtualHeap::AssignBuffer(CVirtualTile* tile) {
  if (tile->buffer) return;
  const int32_t c = tile->sizeClass;
  const uint64_t size = tile->Bytes();
  uint64_t room = 0;
  if (cache_[c].empty()) {
    room = limit_ > totalBytes_ ? limit_ - totalBytes_ : 0;
    // Room and cache together must cover the size. At the limit with an empty cache, a 64 KiB tile
    // evicts either one 64 KiB buffer, which is reused below, or sixteen of 4 KiB, which are freed
    // before allocating.
    if (room + cachedBytes_ < size) EvictFor(size - (room + cachedBytes_));
  }
  CTileBuffer* buffer = nullptr;
  if (!cache_[c].empty()) {
    buffer = cache_[c].front();
    cache_[c].pop_front();
    cachedBytes_ -= size;
  } else {
    if (room < size) FreeCachedFor(size - room);
    void* data = platform::HeapAllocate(size, false);
    if (!data) {
      // Release as much as was asked for, set the limit to 95% of what remains (200 MiB gives 190)
      // so that later tiles recycle sooner, then try once more.
      ReleaseBytes(size);
      if (totalBytes_ > kMinimumLimit)
        limit_ = totalBytes_ - uint64_t(std::round(double(totalBytes_) * 0.05));
      data = platform::HeapAllocate(size, false);
      if (!data) throw CSystemError(kErrorOutOfMemory);
    }
    buffer = new CTileBuffer;
    buffer->data = static_cast<uint8_t*>(data);
    buffer->sizeClass = uint8_t(c);
    totalBytes_ += size;
  }
  buffer->resident = resident_.insert(resident_.end(), buffer);
  buffer->tile = tile;
  tile->buffer = buffer;
}

void CVirtualHeap::Touch(CVirtualTile* tile) {
  if (!tile->buffer) return;
  // splice moves the node without copying it, so the iterator kept in the buffer stays valid.
  resident_.splice(resident_.end(), resident_, tile->buffer->resident);
}

// Without kSaved there is nothing to read, and the first user must fill the tile.
void CVirtualHeap::MakeResident(CVirtualTile* tile) {
  if (tile->buffer) return;
  AssignBuffer(tile);
  if (tile->flags & CVirtualTile::kSaved)
    files_[tile->FileIndex()]->ReadAt(tile->FileOffset(), tile->buffer->data, tile->Bytes());
}

void CVirtualHeap::WriteBack(CVirtualTile* tile) {
  if (!tile->buffer || !(tile->flags & CVirtualTile::kDirty)) return;
  // A failed write raises before the flags change, so the tile stays dirty and resident.
  files_[tile->FileIndex()]->WriteAt(tile->FileOffset(), tile->buffer->data, tile->Bytes());
  ++writes_;
  tile->flags = uint8_t((tile->flags | CVirtualTile::kSaved) & ~CVirtualTile::kDirty);
}

// Does not look at lockCount; EvictFor skips locked tiles before it calls this.
void CVirtualHeap::Evict(CVirtualTile* tile) {
  if (!tile->buffer) return;
  WriteBack(tile);
  ToCache(tile->buffer);
}

void CVirtualHeap::MarkDirty(CVirtualTile* tile) {
  // Without a buffer there would be no bytes to write back.
  if (tile->buffer) tile->flags |= CVirtualTile::kDirty;
}

uint8_t* CVirtualHeap::Lock(CVirtualTile* tile, bool touch) {
  MakeResident(tile);
  // Counted after MakeResident, so a failure there leaves no lock behind. While the count is above
  // 0, EvictFor leaves the buffer alone and the pointer holds.
  ++tile->lockCount;
  if (touch) Touch(tile);
  return tile->buffer->data;
}

void CVirtualHeap::Unlock(CVirtualTile* tile, bool dirty, bool touch) {
  if (tile->lockCount > 0) --tile->lockCount;
  if (dirty) MarkDirty(tile);
  // A changed tile also counts as just used, which puts off its write-back.
  if (dirty || touch) Touch(tile);
}

void CVirtualHeap::Register(CVirtualTileArray* array) { arrays_.push_back(array); }

void CVirtualHeap::Unregister(CVirtualTileArray* array) {
  arrays_.erase(std::remove(arrays_.begin(), arrays_.end(), array), arrays_.end());
}

// ---- The service ---------------------------------------------------------------------

namespace {

// Read when a heap is made. The heap keeps a reference, so the host must outlive it.
const CVirtualHeapHost* gHost = nullptr;

class CVirtualHeapService : public CServiceT<CVirtualHeap> {
 public:
  CVirtualHeap* CreateInstance() override {
    return new CVirtualHeap(gHost ? *gHost : CVirtualHeapHost::System());
  }
};

CVirtualHeapService& Service() {
  static CVirtualHeapService service;
  return service;
}

// The allocator's lookup: the heap only when it exists.
CMemoryReleaser* ExistingHeap() { return Service().GetInstance(false); }

}  // namespace

CVirtualHeap* GetVirtualHeap(bool create) {
  CVirtualHeap* heap = Service().GetInstance(create);
  if (heap) SetMemoryReleaserLookup(ExistingHeap);
  return heap;
}

void SetVirtualHeapHost(const CVirtualHeapHost* host) { gHost = host; }

// Tile arrays keep a reference to the heap and release their tiles through it, so they must be
// destroyed first.
void ReleaseVirtualHeap() { Service().ReleaseInstance(); }

}  // namespace Ormund
