// Scratch storage for larger tables: a fixed number of bytes reached range
// by range through lock and unlock, held in engine memory, in storage the
// client manages through its scratch callbacks, or in memory the caller
// owns. A lock may not cross a unit boundary; reads and writes go unit by
// unit.
#pragma once

#include <cstdint>

#include "chrel/core/chrel_root.h"

namespace chrel {

class ChrelScratch : public ChrelRoot {
 public:
  ChrelScratch(ChrelGlobals* context, uint32_t size, uint32_t unit)
      : ChrelRoot(context), fSize(size), fUnit(unit) {}

  // The address of [offset, offset + length); the range must lie in one
  // unit ('scrF' when it does not or leaves the storage).
  virtual void* Lock(uint32_t offset, uint32_t length, bool write) = 0;
  virtual void Unlock(uint32_t offset, uint32_t length, bool write,
                      void* address) = 0;

  // Copies a range out of or into the storage, one unit at a time.
  void Read(uint32_t offset, uint32_t length, void* destination);
  void Write(uint32_t offset, uint32_t length, const void* source);

  // Whether the range lies in one unit; `offsetInUnit` receives where it
  // starts within that unit.
  [[nodiscard]] bool InOneUnit(uint32_t offset, uint32_t length,
                               uint32_t* offsetInUnit = nullptr) const;

  uint32_t Size() const { return fSize; }
  uint32_t Unit() const { return fUnit; }

 protected:
  // 'scrF' for a range outside the storage or across a unit.
  void CheckRange(uint32_t offset, uint32_t length) const;

  uint32_t fSize;
  uint32_t fUnit;
};

class ChrelMemoryScratch : public ChrelScratch {
 public:
  ChrelMemoryScratch(ChrelGlobals* context, uint32_t size);
  ~ChrelMemoryScratch() override;
  void* Lock(uint32_t offset, uint32_t length, bool write) override;
  void Unlock(uint32_t, uint32_t, bool, void*) override {}

 private:
  uint8_t* fBlock = nullptr;
};

class ChrelClientScratch : public ChrelScratch {
 public:
  ChrelClientScratch(ChrelGlobals* context, uint32_t size, uint32_t unit,
                     void* handle);
  ~ChrelClientScratch() override;
  void* Lock(uint32_t offset, uint32_t length, bool write) override;
  void Unlock(uint32_t offset, uint32_t length, bool write,
              void* address) override;

 private:
  void* fHandle;
};

class ChrelROMScratch : public ChrelScratch {
 public:
  ChrelROMScratch(ChrelGlobals* context, uint32_t size, void* memory)
      : ChrelScratch(context, size, size),
        fMemory(static_cast<uint8_t*>(memory)) {}
  void* Lock(uint32_t offset, uint32_t length, bool write) override;
  void Unlock(uint32_t, uint32_t, bool, void*) override {}

 private:
  uint8_t* fMemory;
};

// Client scratch when the client offers it; else memory scratch, or null
// when `clientOnly`.
[[nodiscard]] ChrelScratch* ChrelMakeScratch(ChrelGlobals* context,
                                             uint32_t size, uint32_t hint,
                                             bool clientOnly);
// Null when the client offers none; a client status is raised unchanged.
[[nodiscard]] ChrelScratch* ChrelMakeClientScratch(ChrelGlobals* context,
                                                   uint32_t size,
                                                   uint32_t hint);
[[nodiscard]] ChrelScratch* ChrelMakeMemoryScratch(ChrelGlobals* context,
                                                   uint32_t size);
[[nodiscard]] ChrelScratch* ChrelMakeROMScratch(ChrelGlobals* context,
                                                uint32_t size, void* memory);

// One locked range for a scope.
class ChrelScratchRange {
 public:
  ChrelScratchRange(ChrelScratch& scratch, uint32_t offset, uint32_t length,
                    bool write)
      : fScratch(scratch),
        fOffset(offset),
        fLength(length),
        fWrite(write),
        fData(scratch.Lock(offset, length, write)) {}
  ~ChrelScratchRange() { fScratch.Unlock(fOffset, fLength, fWrite, fData); }
  ChrelScratchRange(const ChrelScratchRange&) = delete;
  ChrelScratchRange& operator=(const ChrelScratchRange&) = delete;

  void* Data() const { return fData; }

 private:
  ChrelScratch& fScratch;
  uint32_t fOffset;
  uint32_t fLength;
  bool fWrite;
  void* fData;
};

}  // namespace chrel
