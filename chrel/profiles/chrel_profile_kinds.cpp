/*
 * Serves the bytes of a colour profile from three sources: a scratch block, another profile with
 * one byte range replaced, and an open file. Each maker first searches the context's list for its
 * kind and adds a reference to a match. Otherwise it builds a new object, attaches the data and
 * calls ParseHeader last, once there are bytes to parse. Callers then use ReadData, or LockData
 * paired with UnlockData over the same range. A delta passes on to its base whatever its
 * replacement does not touch, so it holds a reference to that base.
 */
#include "chrel/profiles/chrel_profile_kinds.h"

#include <algorithm>
#include <cstring>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_scratch.h"
#include "chrel/io/chrel_checksum.h"

namespace chrel {

namespace {

// Header numbers are big-endian, so the bytes 00 00 02 0C give 524 on any host.
uint32_t KindsBig32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
         (uint32_t(p[2]) << 8) | p[3];
}

// Whether a live memory profile holds exactly these bytes.
bool SameBytes(ChrelMemoryProfile& profile, const uint8_t* data,
               uint32_t size) {
  // Comparing sizes first keeps the range below inside the stored bytes, and skips a profile whose
  // SetScratch has not run, as its size is still 0.
  if (profile.StoredSize() != size) return false;
  ChrelProfileRange range(profile, 0, size);
  return std::memcmp(range.Data(), data, size) == 0;
}

}  // namespace

// ---- Memory profiles
// -----------------------------------------------------------

ChrelMemoryProfile::ChrelMemoryProfile(ChrelGlobals* context, uint32_t dataCRC)
    : ChrelProfile(context, &context->fMemoryProfiles), fDataCRC(dataCRC) {}

ChrelMemoryProfile::~ChrelMemoryProfile() { delete fScratch; }

// Takes ownership of the scratch: the previous one is deleted here and the last one in the
// destructor. The size is the limit that later reads and locks are checked against.
void ChrelMemoryProfile::SetScratch(ChrelScratch* scratch, uint32_t size) {
  delete fScratch;
  fScratch = scratch;
  fStoredSize = size;
}

void ChrelMemoryProfile::ReadData(uint32_t offset, uint32_t length,
                                  void* buffer) {
  CheckRange(offset, length, fStoredSize);
  fScratch->Read(offset, length, buffer);
}

const uint8_t* ChrelMemoryProfile::LockData(uint32_t offset, uint32_t length) {
  CheckRange(offset, length, fStoredSize);
  // A range within one scratch unit is handed out in place. A range that crosses units has no
  // single pointer, so the base class's LockData supplies one.
  if (fScratch->InOneUnit(offset, length))
    return static_cast<const uint8_t*>(fScratch->Lock(offset, length, false));
  return ChrelProfile::LockData(offset, length);
}

void ChrelMemoryProfile::UnlockData(uint32_t offset, uint32_t length,
                                    const uint8_t* data) {
  // Repeats the test made in LockData, so the pointer goes back to whichever side handed it out.
  // The caller must therefore pass the offset and length it locked with.
  if (fScratch->InOneUnit(offset, length))
    fScratch->Unlock(offset, length, false, const_cast<uint8_t*>(data));
  else
    ChrelProfile::UnlockData(offset, length, data);
}

ChrelProfile* ChrelMakeMemoryProfile(ChrelGlobals* context, const void* data,
                                     uint32_t length, bool copy) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // The length is tested before the size field and the signature at offset 36 are read.
  if (!bytes || length < kChrelHeaderBytes)
    ThrowChrelException(kChrelBadProfile);
  const uint32_t size = KindsBig32(bytes);
  // The header may claim less than the caller passed, but not more. With 600 bytes and a header
  // size of 524, the last 76 are left out of the checksum, the comparison and the storage.
  if (size < kChrelHeaderBytes || size > length ||
      KindsBig32(bytes + 36) != ChrelFourCC("acsp"))
    ThrowChrelException(kChrelBadProfile);
  const uint32_t crc = ChrelCRC32(bytes, size);

  // Equal checksums are only a hint: the bytes decide.
  for (ChrelPooled* p = context->fMemoryProfiles; p; p = p->NextOfKind()) {
    auto* profile = static_cast<ChrelMemoryProfile*>(p);
    if (profile->DataCRC() == crc && SameBytes(*profile, bytes, size)) {
      profile->Retain();
      return profile;
    }
  }

  ChrelRef<ChrelMemoryProfile> profile(new (context->Allocator())
                                           ChrelMemoryProfile(context, crc));
  if (copy) {
    // The profile owns the scratch before the bytes are written, so a throw from Write cannot
    // leave the scratch without an owner.
    ChrelScratch* scratch = ChrelMakeMemoryScratch(context, size);
    profile->SetScratch(scratch, size);
    scratch->Write(0, size, bytes);
  } else {
    profile->SetScratch(
        ChrelMakeROMScratch(context, size, const_cast<uint8_t*>(bytes)), size);
  }
  profile->ParseHeader();
  return profile.Take();
}

// ---- Delta profiles
// ------------------------------------------------------------

ChrelDeltaProfile::ChrelDeltaProfile(ChrelGlobals* context, ChrelProfile* base,
                                     uint32_t offset, uint32_t length,
                                     const void* bytes)
    : ChrelProfile(context, &context->fDeltaProfiles),
      fBase(base),
      fOffset(offset),
      fLength(length) {
  fBytes = static_cast<uint8_t*>(context->Allocate(length));
  if (length) std::memcpy(fBytes, bytes, length);
  // The reference is taken last: if Allocate throws, this class's destructor does not run and
  // nothing would give the reference back.
  fBase->Retain();
}

ChrelDeltaProfile::~ChrelDeltaProfile() {
  ReleaseChildren();
  fOwner->Free(fBytes);
}

void ChrelDeltaProfile::CheckOwner() {
  if (fBase) ChrelCheckObject(fBase, fOwner);
}

// Clears the pointer before releasing, so a second call, such as the destructor's after an earlier
// one, does nothing. From then on ReadData and LockData throw kChrelGeneralFailure.
void ChrelDeltaProfile::ReleaseChildren() {
  if (fBase) {
    ChrelProfile* base = fBase;
    fBase = nullptr;
    base->Release();
  }
}

void ChrelDeltaProfile::ReadData(uint32_t offset, uint32_t length,
                                 void* buffer) {
  if (!fBase) ThrowChrelException(kChrelGeneralFailure);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const uint64_t end = uint64_t(offset) + length;
  const uint64_t replacedEnd = uint64_t(fOffset) + fLength;
  // The zero-length test is needed because Overlaps can be true for an empty range strictly inside
  // the replacement.
  if (length == 0 || !Overlaps(offset, length)) {
    fBase->ReadData(offset, length, buffer);
    return;
  }
  // Before, inside and after the replaced range.
  uint64_t at = offset;
  // With bytes 120 to 129 replaced, a read of 50 bytes at 100 takes 20 from the base, 10 from
  // fBytes and the last 20 from the base at 130. The ends are 64-bit so that offset plus length
  // cannot wrap.
  if (at < fOffset) {
    fBase->ReadData(uint32_t(at), uint32_t(fOffset - at), out);
    out += fOffset - at;
    at = fOffset;
  }
  const uint64_t insideEnd = std::min(end, replacedEnd);
  std::memcpy(out, fBytes + (at - fOffset), size_t(insideEnd - at));
  out += insideEnd - at;
  at = insideEnd;
  if (at < end) fBase->ReadData(uint32_t(at), uint32_t(end - at), out);
}

const uint8_t* ChrelDeltaProfile::LockData(uint32_t offset, uint32_t length) {
  if (!fBase) ThrowChrelException(kChrelGeneralFailure);
  // No single pointer covers both the base's bytes and the replacement, so any overlap goes to the
  // base class's LockData. Other ranges are locked directly in the base profile.
  if (Overlaps(offset, length)) return ChrelProfile::LockData(offset, length);
  return fBase->LockData(offset, length);
}

void ChrelDeltaProfile::UnlockData(uint32_t offset, uint32_t length,
                                   const uint8_t* data) {
  if (Overlaps(offset, length) || !fBase)
    ChrelProfile::UnlockData(offset, length, data);
  else
    fBase->UnlockData(offset, length, data);
}

ChrelProfile* ChrelMakeDeltaProfile(ChrelGlobals* context, ChrelProfile* base,
                                    uint32_t offset, uint32_t length,
                                    const void* bytes) {
  if (!base || (length && !bytes)) ThrowChrelException(kChrelBadParameter);
  // Replacements of one range never stack.
  for (ChrelPooled* p = context->fDeltaProfiles; p; p = p->NextOfKind()) {
    auto* delta = static_cast<ChrelDeltaProfile*>(p);
    // Finds out whether the given base is itself a live delta over exactly this range. If so, its
    // own base is used instead, since the new bytes would hide all of the old replacement.
    if (delta == base && delta->ReplacedOffset() == offset &&
        delta->ReplacedLength() == length && delta->Base()) {
      base = delta->Base();
      break;
    }
  }
  for (ChrelPooled* p = context->fDeltaProfiles; p; p = p->NextOfKind()) {
    auto* delta = static_cast<ChrelDeltaProfile*>(p);
    // A delta that has released its base holds null here and so cannot match. The length test
    // keeps memcmp away from a null `bytes`, which is allowed for an empty replacement.
    if (delta->Base() == base && delta->ReplacedOffset() == offset &&
        delta->ReplacedLength() == length &&
        (length == 0 ||
         std::memcmp(delta->Replacement(), bytes, length) == 0)) {
      delta->Retain();
      return delta;
    }
  }
  ChrelRef<ChrelDeltaProfile> delta(
      new (context->Allocator())
          ChrelDeltaProfile(context, base, offset, length, bytes));
  delta->ParseHeader();
  return delta.Take();
}

// ---- File profiles
// -------------------------------------------------------------

ChrelFileProfile::ChrelFileProfile(ChrelGlobals* context, const ChrelPath& path)
    : ChrelProfile(context, &context->fFileProfiles), fPath(path) {}

void ChrelFileProfile::Open() {
  fFile.OpenForReading(fPath);
  // The header's size is checked against the file before anything is
  // trusted: a shorter file would read as zeros.
  uint8_t sizeBytes[4] = {};
  const int64_t length = fFile.Length();
  if (length < int64_t(kChrelHeaderBytes))
    ThrowChrelException(kChrelBadProfile);
  fFile.SetPosition(0);
  fFile.Read(sizeBytes, 4);
  // Compared in 64 bits, so a file of 4 GB or more is not cut down to a small length.
  if (KindsBig32(sizeBytes) > uint64_t(length))
    ThrowChrelException(kChrelBadProfile);
}

void ChrelFileProfile::ReadData(uint32_t offset, uint32_t length,
                                void* buffer) {
  fFile.SetPosition(offset);
  try {
    fFile.Read(buffer, length);
  } catch (const ChrelException& e) {
    // The tail past the end is zeros already.
    if (e.Code() != kChrelEndOfData) throw;
  }
}

bool ChrelFileProfile::GetFilePath(ChrelPath& path) const {
  path = fPath;
  return true;
}

ChrelProfile* ChrelOpenFileProfile(ChrelGlobals* context,
                                   const ChrelPath& path) {
  for (ChrelPooled* p = context->fFileProfiles; p; p = p->NextOfKind()) {
    auto* profile = static_cast<ChrelFileProfile*>(p);
    // The path alone decides, so a live profile is handed out without opening the file again.
    if (ChrelPathsEqual(profile->Path(), path)) {
      profile->Retain();
      return profile;
    }
  }
  ChrelRef<ChrelFileProfile> profile(new (context->Allocator())
                                         ChrelFileProfile(context, path));
  try {
    profile->Open();
    profile->ParseHeader();
  } catch (const ChrelException& e) {
    // Only a missing file gets a new code; other failures, such as a bad header, keep their own.
    if (e.Code() == kChrelFileNotFound)
      ThrowChrelException(kChrelMissingProfile);
    throw;
  }
  return profile.Take();
}

ChrelProfile* ChrelLoadProfileFile(ChrelGlobals* context,
                                   const ChrelPath& path) {
  ChrelRef<ChrelProfile> file(ChrelOpenFileProfile(context, path));
  const uint32_t size = file->Size();
  // Declared after `file`, so it is destroyed first, while the profile it refers to is still held.
  // The result may be a memory profile that was already alive with the same bytes.
  ChrelProfileRange range(*file.Get(), 0, size);
  return ChrelMakeMemoryProfileCopy(context, range.Data(), size);
}

}  // namespace chrel
