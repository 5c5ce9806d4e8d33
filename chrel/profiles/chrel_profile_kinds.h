// The three kinds of profile and their makers: bytes in engine storage or
// caller memory, another profile with one byte range replaced, and bytes
// read from an open file. A maker asked for something that is already alive
// (the same bytes, the same replacement, the same path) hands out the live
// object with one more reference.
#pragma once

#include <cstdint>

#include "chrel/profiles/chrel_profile.h"

namespace chrel {

class ChrelScratch;

class ChrelMemoryProfile : public ChrelProfile {
 public:
  ChrelMemoryProfile(ChrelGlobals* context, uint32_t dataCRC);
  ~ChrelMemoryProfile() override;

  void ReadData(uint32_t offset, uint32_t length, void* buffer) override;
  const uint8_t* LockData(uint32_t offset, uint32_t length) override;
  void UnlockData(uint32_t offset, uint32_t length,
                  const uint8_t* data) override;

  uint32_t DataCRC() const { return fDataCRC; }
  uint32_t StoredSize() const { return fStoredSize; }
  void SetScratch(ChrelScratch* scratch, uint32_t size);

 private:
  uint32_t fDataCRC;
  uint32_t fStoredSize = 0;
  ChrelScratch* fScratch = nullptr;
};

class ChrelDeltaProfile : public ChrelProfile {
 public:
  // Takes a reference to `base` and a copy of the bytes.
  ChrelDeltaProfile(ChrelGlobals* context, ChrelProfile* base, uint32_t offset,
                    uint32_t length, const void* bytes);
  ~ChrelDeltaProfile() override;

  void CheckOwner() override;
  void ReleaseChildren() override;
  void ReadData(uint32_t offset, uint32_t length, void* buffer) override;
  const uint8_t* LockData(uint32_t offset, uint32_t length) override;
  void UnlockData(uint32_t offset, uint32_t length,
                  const uint8_t* data) override;

  ChrelProfile* Base() const { return fBase; }
  uint32_t ReplacedOffset() const { return fOffset; }
  uint32_t ReplacedLength() const { return fLength; }
  const uint8_t* Replacement() const { return fBytes; }

 private:
  bool Overlaps(uint32_t offset, uint32_t length) const {
    return uint64_t(offset) < uint64_t(fOffset) + fLength &&
           fOffset < uint64_t(offset) + length;
  }

  ChrelProfile* fBase;
  uint32_t fOffset;
  uint32_t fLength;
  uint8_t* fBytes = nullptr;
};

class ChrelFileProfile : public ChrelProfile {
 public:
  ChrelFileProfile(ChrelGlobals* context, const ChrelPath& path);

  void ReadData(uint32_t offset, uint32_t length, void* buffer) override;
  bool GetFilePath(ChrelPath& path) const override;

  // Opens the file ('fnf '); 'bPro' when it is shorter than its header
  // says, so no read inside the profile ever comes up short.
  void Open();
  const ChrelPath& Path() const { return fPath; }

 private:
  ChrelPath fPath;
  ChrelFileHandle fFile;
};

// 'bPro' for a bad header; a live memory profile with the same bytes is
// handed out instead. Without `copy` the caller's bytes must outlive the
// profile.
[[nodiscard]] ChrelProfile* ChrelMakeMemoryProfile(ChrelGlobals* context,
                                                   const void* data,
                                                   uint32_t length, bool copy);
[[nodiscard]] inline ChrelProfile* ChrelMakeMemoryProfileCopy(
    ChrelGlobals* context, const void* data, uint32_t length) {
  return ChrelMakeMemoryProfile(context, data, length, true);
}
[[nodiscard]] inline ChrelProfile* ChrelMakeMemoryProfileROM(
    ChrelGlobals* context, const void* data, uint32_t length) {
  return ChrelMakeMemoryProfile(context, data, length, false);
}
// The base's bytes with [offset, offset + length) replaced by `bytes`.
[[nodiscard]] ChrelProfile* ChrelMakeDeltaProfile(ChrelGlobals* context,
                                                  ChrelProfile* base,
                                                  uint32_t offset,
                                                  uint32_t length,
                                                  const void* bytes);
// 'misP' when the file does not exist.
[[nodiscard]] ChrelProfile* ChrelOpenFileProfile(ChrelGlobals* context,
                                                 const ChrelPath& path);
// A memory profile holding a copy of the file's bytes.
[[nodiscard]] ChrelProfile* ChrelLoadProfileFile(ChrelGlobals* context,
                                                 const ChrelPath& path);

}  // namespace chrel
