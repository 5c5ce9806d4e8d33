/*
 * Keeps tile data within a memory budget by moving the least recently used buffers to a scratch
 * file and reading them back on demand. Acquire gives a tile its buffer and Release ends that use;
 * a tile whose samples are all equal needs only its value. The manager lists tiles from newest to
 * oldest, and its cursor marks the next one to page out, for Adjust and for the background thread.
 * gFKTileMutex guards tiles, list and byte count; a tile in transit is marked so that others wait
 * while the lock is dropped.
 */
#include "fk/runtime/fk_scratch.h"

#include <algorithm>
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_global_mutexes.h"
#include "fk/runtime/fk_component_slot.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/runtime/fk_scratch_file.h"
#include "platform/heap.h"

namespace {

std::atomic<uint32_t> gBlockSize{kDefaultScratchBlockSize};

constexpr int64_t kMinLimit = int64_t(1) << 28;  // 256 MB
constexpr int64_t kMaxLimit = int64_t(1) << 30;  // 1 GB

fk_scratch_file* ScratchFile() {
  return ScratchFileSlot().Get<fk_scratch_file>();
}

fk_scratch_thread* ScratchThread() {
  return ScratchThreadSlot().Get<fk_scratch_thread>();
}

// Needs at least one sample; padding after a row's samples is not compared.
template <class T>
bool AllSamplesEqual(const uint8_t* base, uint32_t rows, uint32_t columns,
                     uint32_t rowStep) {
  T first;
  std::memcpy(&first, base, sizeof(T));
  for (uint32_t row = 0; row < rows; ++row) {
    const uint8_t* p = base + size_t(row) * rowStep;
    uint32_t col = 0;
    // Whole 32-bit words where the samples are narrower.
    if constexpr (sizeof(T) < 4) {
      // The sample repeated to fill a word: ten 8-bit columns then take two word compares and two
      // single ones.
      uint32_t word = 0;
      for (uint32_t i = 0; i < 4 / sizeof(T); ++i)
        std::memcpy(reinterpret_cast<uint8_t*>(&word) + i * sizeof(T), &first,
                    sizeof(T));
      const uint32_t perWord = 4 / sizeof(T);
      for (; col + perWord <= columns; col += perWord) {
        uint32_t w;
        std::memcpy(&w, p + col * sizeof(T), 4);
        if (w != word) return false;
      }
    }
    for (; col < columns; ++col) {
      T v;
      std::memcpy(&v, p + col * sizeof(T), sizeof(T));
      if (v != first) return false;
    }
  }
  return true;
}

template <class T>
void StoreSample(uint8_t* p, uint32_t value) {
  const T v = T(value);
  std::memcpy(p, &v, sizeof(T));
}

template <class T>
uint32_t LoadSample(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return uint32_t(v);
}

}  // namespace

// ---- sizes and the lock
// ----------------------------------------------------------

void SetScratchBlockSize(uint32_t bytes) {
  if (bytes != 0) gBlockSize = bytes;
}

uint32_t ScratchBlockSize() { return gBlockSize; }

// Halves the block size while half still holds the data: with blocks of 1024, 200 bytes get 256,
// as 128 is too small.
uint32_t ScratchBufferSize(uint32_t dataSize) {
  uint32_t size = ScratchBlockSize();
  // A buffer is never smaller than what it must hold.
  if (dataSize > size) return dataSize;
  while (size / 2 >= dataSize && size / 2 > 0) size /= 2;
  return size;
}

fk_scratch_lock::fk_scratch_lock(bool acquire) {
  if (acquire) Acquire();
}

fk_scratch_lock::~fk_scratch_lock() {
  if (fHeld) Release();
}

void fk_scratch_lock::Acquire() {
  gFKTileMutex.Acquire();
  fHeld = true;
}

void fk_scratch_lock::Release() {
  fHeld = false;
  gFKTileMutex.Release();
}

fk_scratch_manager* ScratchManager() {
  return ScratchManagerSlot().Get<fk_scratch_manager>();
}

// ---- transit
// ---------------------------------------------------------------------

fk_tile_state_saver::~fk_tile_state_saver() {
  // Waiters sleep until the tile leaves transit, so a saver that puts the in-transit state back
  // wakes nobody.
  const bool wasInTransit = fTile.fState == fk_tile_state_in_transit;
  fTile.fState = fState;
  if (wasInTransit && fState != fk_tile_state_in_transit) {
    try {
      fTile.fCondition.Broadcast();
    } catch (...) {
      // Waiters also wake on the next broadcast of this tile.
    }
  }
}

fk_tile_in_transit::fk_tile_in_transit(fk_scratch_lock& lock,
                                       fk_scratch_tile& tile)
    : fk_tile_state_saver(tile), fLock(lock) {
  // The base has saved the old state by now. Mark and use count must be set before the lock goes,
  // or another thread could take the tile for idle.
  tile.fState = fk_tile_state_in_transit;
  ++tile.fUseCount;
  fLock.Release();
}

fk_tile_in_transit::~fk_tile_in_transit() {
  // The lock comes back first, because the base destructor then restores the state and wakes the
  // waiters under it.
  fLock.Acquire();
  --fTile.fUseCount;
}

// ---- tiles
// -----------------------------------------------------------------------

fk_scratch_tile::fk_scratch_tile(fk_scratch_lock& lock,
                                 dng_memory_allocator& allocator,
                                 uint32_t dataSize, uint32_t rows,
                                 uint32_t columns, uint32_t bytesPerSample,
                                 uint32_t rowStep)
    : fk_scratch_tile(lock, allocator, dataSize, rows, columns, bytesPerSample,
                      rowStep, nullptr) {
  if (fk_scratch_manager* manager = ScratchManager())
    manager->LinkOldest(*this);
}

fk_scratch_tile::fk_scratch_tile(fk_scratch_lock&, dng_memory_allocator&,
                                 uint32_t dataSize, uint32_t rows,
                                 uint32_t columns, uint32_t bytesPerSample,
                                 uint32_t rowStep, fk_scratch_tile* previous)
    : fDataSize(dataSize),
      fRows(rows),
      fColumns(columns),
      fBytesPerSample(bytesPerSample),
      fRowStep(rowStep) {
  // The samples of every row must lie inside the data.
  if (rows != 0 && columns != 0) {
    // The last row needs no padding: 3 rows of 10 two-byte samples with a step of 32 need 2 * 32 +
    // 20 = 84 bytes.
    const uint64_t need =
        uint64_t(rows - 1) * rowStep + uint64_t(columns) * bytesPerSample;
    if (need > dataSize || uint64_t(columns) * bytesPerSample > rowStep)
      ThrowProgramError("Scratch tile geometry exceeds its data");
  }
  if (previous) {
    fNewer = previous;
    previous->fOlder = this;
  }
}

fk_scratch_tile::~fk_scratch_tile() {
  // Unlink leaves fManager set, so FreeBuffer can still take the bytes off its count.
  if (fManager) fManager->Unlink(*this);
  FreeBuffer();
  FreeSlot();
}

uint32_t fk_scratch_tile::BufferSize() const {
  return ScratchBufferSize(fDataSize);
}

// Wait gives up the mutex while asleep, and the tile may be in transit again by the time it
// returns, hence the loop.
void fk_scratch_tile::WaitWhileInTransit() {
  while (fState == fk_tile_state_in_transit) fCondition.Wait(gFKTileMutex);
}

void fk_scratch_tile::FreeBuffer() {
  if (!fBuffer) return;
  fBuffer.reset();
  if (fManager) fManager->fBytesInUse -= BufferSize();
}

void fk_scratch_tile::FreeSlot() {
  if (!fSlot) return;
  FreeScratchSlot(fSlot);
  fSlot = nullptr;
}

// Fills padding too, but only whole samples: 7 bytes of 16-bit data get three. The value is cut to
// the sample size, so 0x1234 becomes 0x34 in 8 bits.
void fk_scratch_tile::FillConstant(uint32_t value) {
  uint8_t* p = fBuffer->Buffer_uint8();
  switch (fBytesPerSample) {
    case 1:
      std::memset(p, int(value & 0xFF), fDataSize);
      break;
    case 2:
      for (uint32_t i = 0; i + 2 <= fDataSize; i += 2)
        StoreSample<uint16_t>(p + i, value);
      break;
    case 4:
      for (uint32_t i = 0; i + 4 <= fDataSize; i += 4)
        StoreSample<uint32_t>(p + i, value);
      break;
    default:
      ThrowProgramError("Bad sample size for a constant tile");
  }
}

// Gives a buffer without content differing corners, so Examine finds it varied at once unless a
// writer replaces them. In a 1 by 1 tile all four are one sample, which ends as 4.
void fk_scratch_tile::MarkCorners() {
  if (fRows == 0 || fColumns == 0) return;
  uint8_t* p = fBuffer->Buffer_uint8();
  const size_t last = size_t(fColumns - 1) * fBytesPerSample;
  const size_t lastRow = size_t(fRows - 1) * fRowStep;
  uint8_t* corners[4] = {p, p + last, p + lastRow, p + lastRow + last};
  for (uint32_t i = 0; i < 4; ++i) {
    switch (fBytesPerSample) {
      case 1:
        StoreSample<uint8_t>(corners[i], i + 1);
        break;
      case 2:
        StoreSample<uint16_t>(corners[i], i + 1);
        break;
      case 4:
        StoreSample<uint32_t>(corners[i], i + 1);
        break;
      default:
        return;
    }
  }
}

// Settles the state as constant or varied. A missing buffer, an empty tile or another sample size
// counts as varied.
void fk_scratch_tile::Examine() {
  if (!fBuffer || fRows == 0 || fColumns == 0) {
    fState = fk_tile_state_varied;
    return;
  }
  const uint8_t* p = fBuffer->Buffer_uint8();
  const size_t last = size_t(fColumns - 1) * fBytesPerSample;
  const size_t lastRow = size_t(fRows - 1) * fRowStep;
  bool same = false;
  uint32_t value = 0;
  switch (fBytesPerSample) {
    case 1:
    case 2:
    case 4: {
      auto load = [&](const uint8_t* q) {
        return fBytesPerSample == 1   ? LoadSample<uint8_t>(q)
               : fBytesPerSample == 2 ? LoadSample<uint16_t>(q)
                                      : LoadSample<uint32_t>(q);
      };
      value = load(p);
      // The corners first: most varied tiles differ there.
      same = load(p + last) == value && load(p + lastRow) == value &&
             load(p + lastRow + last) == value;
      if (same) {
        same = fBytesPerSample == 1
                   ? AllSamplesEqual<uint8_t>(p, fRows, fColumns, fRowStep)
               : fBytesPerSample == 2
                   ? AllSamplesEqual<uint16_t>(p, fRows, fColumns, fRowStep)
                   : AllSamplesEqual<uint32_t>(p, fRows, fColumns, fRowStep);
      }
      break;
    }
    default:
      break;
  }
  if (same) {
    fState = fk_tile_state_constant;
    fConstant = value;
  } else {
    fState = fk_tile_state_varied;
  }
}

// Returns with the tile in use and its buffer filled from the constant, the scratch file or the
// corner marks. Each success needs one Release; after a throw the use count is already back.
void fk_scratch_tile::Acquire(fk_scratch_lock& lock,
                              dng_memory_allocator& allocator, bool writing) {
  WaitWhileInTransit();
  if (fManager) fManager->Touch(*this);
  ++fUseCount;
  if (!fBuffer) {
    const uint32_t size = BufferSize();
    bool accounted = false;
    try {
      if (fManager) {
        // In transit meanwhile, so that the page-out this may start passes
        // this tile by.
        fk_tile_state_saver saver(*this);
        fState = fk_tile_state_in_transit;
        // Set before the call because Adjust adds the size first and may throw later; the handler
        // then takes it off again.
        accounted = true;
        fManager->Adjust(lock, int64_t(size));
      }
      fBuffer = allocator.NewBlock(size);
      switch (fState) {
        case fk_tile_state_constant:
          FillConstant(fConstant);
          break;
        case fk_tile_state_stored: {
          fk_scratch_file* file = ScratchFile();
          if (!file || !fSlot) ThrowDngError(fk_error_no_scratch_system);
          file->ReadTile(lock, *this);
          break;
        }
        default:
          MarkCorners();
          break;
      }
    } catch (...) {
      fBuffer.reset();
      if (accounted && fManager) fManager->fBytesInUse -= size;
      --fUseCount;
      throw;
    }
  }
  if (writing) {
    // The caller is about to change the data, so the slot's copy is out of date.
    fState = fk_tile_state_modified;
    FreeSlot();
  }
}

// Only the last user settles the tile. A constant one drops its buffer, which FillConstant can
// rebuild; a varied one keeps it until a page-out.
void fk_scratch_tile::Release(fk_scratch_lock&) {
  if (--fUseCount > 0) return;
  if (fState == fk_tile_state_modified) Examine();
  if (fState == fk_tile_state_constant) FreeBuffer();
}

// False for a modified tile even if its samples are all equal, as Examine has not looked at it
// yet.
bool fk_scratch_tile::GetConstant(fk_scratch_lock&, uint32_t& value) {
  WaitWhileInTransit();
  if (fState != fk_tile_state_constant) return false;
  value = fConstant;
  return true;
}

void fk_scratch_tile::SetConstant(fk_scratch_lock&, uint32_t value) {
  WaitWhileInTransit();
  if (fState == fk_tile_state_constant && fConstant == value) return;
  fConstant = value;
  // Users of a live buffer must see the new value. A tile that was not constant becomes modified,
  // so that Examine later checks what was written since.
  if (fBuffer) {
    FillConstant(value);
    if (fState != fk_tile_state_constant) fState = fk_tile_state_modified;
  } else {
    fState = fk_tile_state_constant;
  }
  // Whatever the slot held is out of date now.
  FreeSlot();
}

fk_scratch_tile* fk_scratch_tile::Clone(fk_scratch_lock& lock,
                                        dng_memory_allocator& allocator) {
  WaitWhileInTransit();
  auto* copy = new fk_scratch_tile(lock, allocator, fDataSize, fRows, fColumns,
                                   fBytesPerSample, fRowStep);
  if (fState == fk_tile_state_constant) {
    copy->fState = fk_tile_state_constant;
    copy->fConstant = fConstant;
    return copy;
  }
  try {
    // The source is held for reading, the copy for writing. If the second fails, the source is
    // given back; either failure drops the copy.
    Acquire(lock, allocator, false);
    try {
      copy->Acquire(lock, allocator, true);
    } catch (...) {
      Release(lock);
      throw;
    }
  } catch (...) {
    ReleaseScratchTileRef(lock, copy);
    throw;
  }
  // Both tiles are in use, so no page-out touches them while unlocked.
  lock.Release();
  std::memcpy(copy->Data(), Data(), fDataSize);
  lock.Acquire();
  Release(lock);
  return copy;
}

// The caller must hold the lock, since the last reference deletes the tile and that changes the
// manager's list.
void ReleaseScratchTileRef(fk_scratch_lock&, fk_scratch_tile* tile) {
  if (!tile) return;
  const uint32_t left = --tile->fRefCount;
  if (left == 1) tile->fShared = false;
  if (left == 0) delete tile;
}

// The chain runs through fOlder from `first` to `last` and joins the oldest end: a list A, B and a
// chain C, D give A, B, C, D.
void AppendTileChain(fk_scratch_tile* first, fk_scratch_tile* last) {
  if (!first || !last) return;
  fk_scratch_lock lock;
  fk_scratch_manager* manager = ScratchManager();
  if (!manager) {
    // Nothing to be listed in: the chain's links go.
    for (fk_scratch_tile* t = first; t;) {
      fk_scratch_tile* older = t == last ? nullptr : t->fOlder;
      t->fNewer = nullptr;
      t->fOlder = nullptr;
      t = older;
    }
    return;
  }
  for (fk_scratch_tile* t = first;; t = t->fOlder) {
    t->fManager = manager;
    if (t == last) break;
  }
  first->fNewer = manager->fOldest;
  last->fOlder = nullptr;
  if (manager->fOldest)
    manager->fOldest->fOlder = first;
  else
    manager->fNewest = first;
  manager->fOldest = last;
}

// ---- manager
// ---------------------------------------------------------------------

fk_scratch_manager::fk_scratch_manager()
    : fMargin(int64_t(ScratchBlockSize()) * 16) {
  // Half the memory within the two limits: 1 GB gives 512 MB, 8 GB gives the 1 GB maximum. Without
  // a file system there is no budget.
  if (fk_file_system::Get()) {
    const int64_t half = int64_t(platform::TotalPhysicalMemory() / 2);
    fLimit = std::clamp(half, kMinLimit, kMaxLimit);
  } else {
    fLimit = kUnlimited;
  }
}

fk_scratch_manager::~fk_scratch_manager() {
  // Tiles that outlive the system stop counting against it.
  for (fk_scratch_tile* t = fNewest; t; t = t->fOlder) t->fManager = nullptr;
  for (fk_scratch_tile* t = fNewest; t;) {
    fk_scratch_tile* older = t->fOlder;
    t->fNewer = nullptr;
    t->fOlder = nullptr;
    t = older;
  }
}

// A tile without a buffer belongs on the paged-out side, older than the cursor, so the cursor
// stays put.
void fk_scratch_manager::LinkOldest(fk_scratch_tile& tile) {
  tile.fManager = this;
  tile.fOlder = nullptr;
  tile.fNewer = fOldest;
  if (fOldest)
    fOldest->fOlder = &tile;
  else
    fNewest = &tile;
  fOldest = &tile;
}

void fk_scratch_manager::LinkNewest(fk_scratch_tile& tile) {
  tile.fNewer = nullptr;
  tile.fOlder = fNewest;
  if (fNewest)
    fNewest->fNewer = &tile;
  else
    fOldest = &tile;
  fNewest = &tile;
}

void fk_scratch_manager::Unlink(fk_scratch_tile& tile) {
  // The cursor must not be left on an unlisted tile; the newer neighbour is the next candidate.
  if (fCursor == &tile) fCursor = tile.fNewer;
  if (tile.fNewer)
    tile.fNewer->fOlder = tile.fOlder;
  else
    fNewest = tile.fOlder;
  if (tile.fOlder)
    tile.fOlder->fNewer = tile.fNewer;
  else
    fOldest = tile.fNewer;
  tile.fNewer = nullptr;
  tile.fOlder = nullptr;
}

void fk_scratch_manager::Touch(fk_scratch_tile& tile) {
  if (fNewest != &tile) {
    // The cursor stays between the paged-out tiles and the rest.
    Unlink(tile);
    LinkNewest(tile);
  }
  // With no cursor set, this tile, now the newest and about to get its buffer, becomes the first
  // candidate.
  if (!fCursor) fCursor = &tile;
}

int64_t fk_scratch_manager::PageOut(fk_scratch_lock& lock,
                                    fk_scratch_tile& tile) {
  if (!tile.fBuffer) return 0;
  if (tile.fState == fk_tile_state_modified) tile.Examine();
  // Only varied data is written. A tile still marked stored has its data in the slot, a constant
  // one in fConstant.
  if (tile.fState == fk_tile_state_varied) {
    fk_scratch_file* file = ScratchFile();
    if (!file) ThrowDngError(fk_error_no_scratch_system);
    if (!tile.fSlot) tile.fSlot = file->AllocateSlot(tile.fDataSize);
    file->WriteTile(lock, tile);
    tile.fState = fk_tile_state_stored;
  }
  if (tile.fState != fk_tile_state_stored) tile.FreeSlot();
  // FreeBuffer would lower fBytesInUse as well, and the caller already subtracts the returned
  // size. Coming after the write, this loses no data if the write throws.
  tile.fBuffer.reset();
  return tile.BufferSize();
}

void fk_scratch_manager::PageOutCursor(fk_scratch_lock& lock,
                                       fk_scratch_tile& tile) {
  // Keeps the tile alive if its other holders let go during the write.
  tile.AddReference();
  try {
    fBytesInUse -= PageOut(lock, tile);
  } catch (...) {
    fCursor = fOldest;
    ReleaseScratchTileRef(lock, &tile);
    throw;
  }
  // Touch or Unlink may have moved the cursor during the write. The tile is read before the
  // release, which can delete it.
  if (fCursor == &tile) fCursor = tile.fNewer;
  ReleaseScratchTileRef(lock, &tile);
}

// Pages out idle tiles when growth passes the limit, until it is met or no candidate is left. With
// all candidates in use it returns above the limit rather than wait.
void fk_scratch_manager::Adjust(fk_scratch_lock& lock, int64_t delta) {
  fBytesInUse += delta;
  if (RoomIsShort() && ScratchThread() && ScratchFile())
    ScratchThread()->Wake();
  if (delta <= 0 || fBytesInUse <= fLimit) return;

  if (!ScratchFile()) {
    try {
      ScratchFileSlot().Set(fk_scratch_file::Make());
    } catch (...) {
      // Without a scratch file the budget cannot be kept; memory use may
      // grow, but nothing fails.
      fLimit = kUnlimited;
      return;
    }
  }

  while (fBytesInUse > fLimit) {
    fk_scratch_tile* t = fCursor;
    if (!t) return;
    if (t->fState == fk_tile_state_in_transit) {
      fCursor = t->fNewer;
      continue;
    }
    // With A in use at the cursor and B, C idle after it, A moves to the newest end (B, C, A) and
    // B is paged out.
    fk_scratch_tile* idle = t;
    while (idle && idle->fUseCount != 0) idle = idle->fNewer;
    if (!idle) return;
    // Tiles in use go to the newest end; they are not candidates now.
    while (fCursor != idle) {
      fk_scratch_tile* busy = fCursor;
      fCursor = busy->fNewer;
      Unlink(*busy);
      LinkNewest(*busy);
    }
    PageOutCursor(lock, *idle);
  }
}

// Pages out one tile at most. False, for nothing to do or a failure, sends Run to sleep; a busy
// tile at the cursor is not passed by as in Adjust.
bool fk_scratch_manager::BackgroundStep(fk_scratch_lock& lock) {
  fk_scratch_tile* t = fCursor;
  if (!ScratchFile() || !t || t->fUseCount != 0 ||
      t->fState == fk_tile_state_in_transit || !RoomIsShort())
    return false;
  try {
    PageOutCursor(lock, *t);
  } catch (...) {
    fCursor = fOldest;
    return false;
  }
  return true;
}

// ---- background thread and the system
// --------------------------------------------

void fk_scratch_thread::Stop(fk_scratch_lock& lock) {
  // Run tests fStop under the same lock, so the signal cannot fall between its test and its Wait.
  fStop = true;
  fWork.Signal();
  // The thread needs the lock to come out of Wait and end, so a join with it held would hang.
  lock.Release();
  Join();
  lock.Acquire();
}

// Goes on without waiting while steps succeed, and looks the manager up again each time because
// Wait lets go of the lock.
void fk_scratch_thread::Run() {
  fk_scratch_lock lock;
  while (!fStop) {
    fk_scratch_manager* manager = ScratchManager();
    if (!manager || !manager->BackgroundStep(lock)) fWork.Wait(gFKTileMutex);
  }
}

// The thread needs the manager, so that is made first, and a failure there reaches the caller.
void InitializeScratchSystem() {
  fk_scratch_lock lock;
  ScratchManagerSlot().Set(std::make_unique<fk_scratch_manager>());
  try {
    ScratchThreadSlot().Set(std::make_unique<fk_scratch_thread>());
    try {
      // It waits for the lock this thread holds before it does anything.
      ScratchThread()->Start();
    } catch (...) {
      ScratchThreadSlot().Clear();
    }
  } catch (...) {
    // The system works without paging ahead.
  }
}

void TerminateScratchSystem() {
  fk_scratch_lock lock;
  // The thread uses the file and the manager, so it must have ended before either is cleared.
  if (fk_scratch_thread* thread = ScratchThread()) {
    thread->Stop(lock);
    ScratchThreadSlot().Clear();
  }
  ScratchFileSlot().Clear();
  ScratchManagerSlot().Clear();
}
