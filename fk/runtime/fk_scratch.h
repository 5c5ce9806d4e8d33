// The scratch (tile-swap) system. Every engine image tile's pixel buffer
// lives here, and the total of those buffers stays under a memory budget:
// past it, the least recently used tiles are written to the scratch file
// and their buffers freed, to be read back when next used. A tile whose
// samples share one value keeps only the value. A background thread pages
// tiles out ahead of need.
//
// One process-wide mutex ("gFKTileMutex") guards all bookkeeping; tile
// operations take the caller's fk_scratch_lock. Data transfers run with
// the lock let go and the tile marked in transit.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_mutex.h"
#include "fk/runtime/fk_thread.h"

struct fk_scratch_slot;
class fk_scratch_manager;

inline constexpr uint32_t kDefaultScratchBlockSize = 266112;

// The largest tile buffer. Engine start-up may set another (0 keeps it)
// before the scratch system starts.
void SetScratchBlockSize(uint32_t bytes);
uint32_t ScratchBlockSize();

// The block size halved as often as the half still holds `dataSize`.
uint32_t ScratchBufferSize(uint32_t dataSize);

// Holds the tile mutex; may let it go early and take it again.
class fk_scratch_lock {
 public:
  explicit fk_scratch_lock(bool acquire = true);
  ~fk_scratch_lock();
  fk_scratch_lock(const fk_scratch_lock&) = delete;
  fk_scratch_lock& operator=(const fk_scratch_lock&) = delete;

  void Acquire();
  void Release();
  bool Held() const { return fHeld; }

 private:
  bool fHeld = false;
};

enum fk_tile_state : uint32_t {
  fk_tile_state_new = 0,       // never written; a buffer holds nothing yet
  fk_tile_state_constant = 1,  // every sample is the constant value
  fk_tile_state_varied = 2,    // only the buffer holds the content
  fk_tile_state_stored = 3,    // the slot holds the content (a buffer the same)
  fk_tile_state_modified = 4,  // a writer had the buffer; not yet examined
  fk_tile_state_in_transit = 5
};

class fk_scratch_tile {
 public:
  // A new tile without buffer, at the oldest end of the recency list.
  // `dataSize` must cover every row at `rowStep`.
  fk_scratch_tile(fk_scratch_lock& lock, dng_memory_allocator& allocator,
                  uint32_t dataSize, uint32_t rows, uint32_t columns,
                  uint32_t bytesPerSample, uint32_t rowStep);
  // The same, linked as the older neighbour of `previous` for a chain that
  // AppendTileChain adds at once.
  fk_scratch_tile(fk_scratch_lock& lock, dng_memory_allocator& allocator,
                  uint32_t dataSize, uint32_t rows, uint32_t columns,
                  uint32_t bytesPerSample, uint32_t rowStep,
                  fk_scratch_tile* previous);
  fk_scratch_tile(const fk_scratch_tile&) = delete;
  fk_scratch_tile& operator=(const fk_scratch_tile&) = delete;

  void AddReference() { ++fRefCount; }
  void AddSharedReference() {
    ++fRefCount;
    fShared = true;
  }
  uint32_t ReferenceCount() const { return fRefCount; }
  bool IsShared() const { return fShared; }

  // Makes the buffer available until the matching Release. A tile never
  // written shows 1, 2, 3 and 4 at its corners; with `writing` the tile
  // counts as modified.
  void Acquire(fk_scratch_lock& lock, dng_memory_allocator& allocator,
               bool writing);
  // The last release examines a modified tile and frees a constant one's
  // buffer.
  void Release(fk_scratch_lock& lock);

  // Valid between Acquire and Release.
  void* Data() { return fBuffer ? fBuffer->Data() : nullptr; }

  bool GetConstant(fk_scratch_lock& lock, uint32_t& value);
  bool IsConstant() const { return fState == fk_tile_state_constant; }
  bool HasContent() const { return fState != fk_tile_state_new; }
  // Needs no memory when the tile has no buffer.
  void SetConstant(fk_scratch_lock& lock, uint32_t value);

  // A new tile of the same geometry and content; unless constant, it is
  // left acquired for writing.
  fk_scratch_tile* Clone(fk_scratch_lock& lock,
                         dng_memory_allocator& allocator);

  uint32_t State() const { return fState; }
  bool HasBuffer() const { return fBuffer != nullptr; }
  bool HasSlot() const { return fSlot != nullptr; }
  uint32_t DataSize() const { return fDataSize; }
  uint32_t BufferSize() const;

 private:
  friend class fk_scratch_manager;
  friend class fk_scratch_file;
  friend class fk_tile_state_saver;
  friend class fk_tile_in_transit;
  friend void ReleaseScratchTileRef(fk_scratch_lock& lock,
                                    fk_scratch_tile* tile);
  friend void AppendTileChain(fk_scratch_tile* first, fk_scratch_tile* last);

  ~fk_scratch_tile();

  void WaitWhileInTransit();
  void FreeBuffer();
  void FreeSlot();
  // Sets the state to constant or varied from the buffer's samples.
  void Examine();
  void FillConstant(uint32_t value);
  void MarkCorners();

  std::atomic<uint32_t> fRefCount{1};
  bool fShared = false;
  std::unique_ptr<dng_memory_block> fBuffer;
  uint32_t fDataSize;
  uint32_t fRows;
  uint32_t fColumns;
  uint32_t fBytesPerSample;
  uint32_t fRowStep;
  std::atomic<int32_t> fUseCount{0};
  uint32_t fState = fk_tile_state_new;
  uint32_t fConstant = 0;
  fk_scratch_slot* fSlot = nullptr;
  fk_scratch_tile* fNewer = nullptr;
  fk_scratch_tile* fOlder = nullptr;
  fk_scratch_manager* fManager = nullptr;  // the list the tile is in
  dng_wait_condition fCondition;           // broadcast when transit ends
};

// Drops one reference (clearing shared at 1) and destroys the tile at 0.
void ReleaseScratchTileRef(fk_scratch_lock& lock, fk_scratch_tile* tile);

// Appends a chain built with the linking constructor, `last` becoming the
// oldest tile. Takes the lock itself.
void AppendTileChain(fk_scratch_tile* first, fk_scratch_tile* last);

// Remembers a tile's state and puts it back, waking waiters when the tile
// leaves transit.
class fk_tile_state_saver {
 public:
  explicit fk_tile_state_saver(fk_scratch_tile& tile)
      : fTile(tile), fState(tile.fState) {}
  virtual ~fk_tile_state_saver();
  fk_tile_state_saver(const fk_tile_state_saver&) = delete;
  fk_tile_state_saver& operator=(const fk_tile_state_saver&) = delete;

 protected:
  fk_scratch_tile& fTile;
  uint32_t fState;
};

// A tile in transit for the scope: marked, counted as in use, and the
// scratch lock let go until the end.
class fk_tile_in_transit : public fk_tile_state_saver {
 public:
  fk_tile_in_transit(fk_scratch_lock& lock, fk_scratch_tile& tile);
  ~fk_tile_in_transit() override;

 private:
  fk_scratch_lock& fLock;
};

// The memory budget and the recency list of all tiles.
class fk_scratch_manager {
 public:
  static constexpr int64_t kUnlimited = INT64_MAX;

  // Half the physical memory within 256 MB..1 GB while the engine file
  // system exists, else unlimited.
  fk_scratch_manager();
  ~fk_scratch_manager();
  fk_scratch_manager(const fk_scratch_manager&) = delete;
  fk_scratch_manager& operator=(const fk_scratch_manager&) = delete;

  // Moves a tile to the newest end.
  void Touch(fk_scratch_tile& tile);
  // Counts buffer bytes and pages tiles out while above the limit.
  void Adjust(fk_scratch_lock& lock, int64_t delta);
  // Pages out the cursor tile when room runs short; whether it did.
  bool BackgroundStep(fk_scratch_lock& lock);

  int64_t BytesInUse() const { return fBytesInUse; }
  int64_t Limit() const { return fLimit; }
  void SetLimit(int64_t limit) { fLimit = limit; }
  int64_t Margin() const { return fMargin; }

 private:
  friend class fk_scratch_tile;
  friend void AppendTileChain(fk_scratch_tile* first, fk_scratch_tile* last);

  void LinkOldest(fk_scratch_tile& tile);
  void LinkNewest(fk_scratch_tile& tile);
  void Unlink(fk_scratch_tile& tile);
  // Writes a varied tile out if needed and frees its buffer; the bytes
  // freed.
  int64_t PageOut(fk_scratch_lock& lock, fk_scratch_tile& tile);
  void PageOutCursor(fk_scratch_lock& lock, fk_scratch_tile& tile);
  bool RoomIsShort() const { return fLimit - fBytesInUse < fMargin; }

  int64_t fBytesInUse = 0;
  int64_t fLimit;
  int64_t fMargin;
  fk_scratch_tile* fNewest = nullptr;
  fk_scratch_tile* fOldest = nullptr;
  fk_scratch_tile* fCursor = nullptr;
};

// Pages tiles out ahead of need while the budget runs short.
class fk_scratch_thread : public fk_thread {
 public:
  fk_scratch_thread() = default;
  ~fk_scratch_thread() override { Join(); }

  // With the lock held.
  void Wake() { fWork.Signal(); }
  // With the lock held; lets it go while the thread ends.
  void Stop(fk_scratch_lock& lock);

 protected:
  void Run() override;

 private:
  bool fStop = false;
  dng_wait_condition fWork;
};

// Engine start-up: the manager, then the background thread (which may
// fail to start without harm). A second call without Terminate is a
// program error that keeps the first system.
void InitializeScratchSystem();
// Engine shut-down: the thread, the scratch file, the manager.
void TerminateScratchSystem();

// Under the lock; null before start-up.
fk_scratch_manager* ScratchManager();

// Error code when a tile must go to or come from a scratch file and there
// is none.
inline constexpr int32_t fk_error_no_scratch_system = 200017;
