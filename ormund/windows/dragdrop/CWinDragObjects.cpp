/*
 * Answers the system's drag loop and drop targets on behalf of a CDrag: the drop source relays the
 * loop's questions, and the data object supplies the formats. Most data requests go to the drag
 * first and fall back to the object's own entries when it fails or is gone. SetData fills those
 * entries, GetData lends their media out while the object stays the owner, and EnumFormatEtc lists
 * them through CEnumFormatEtc. A lent medium can come back through SetData, so entries may share
 * one block, and the borrowed flag marks those that must not free it.
 */
#include "ormund/windows/dragdrop/CWinDragObjects.h"

#include <new>

#include "ormund/core/CReporter.h"
#include "ormund/windows/dragdrop/CDrag.h"

namespace Ormund {

using platform::FormatEtc;
using platform::HResult;
using platform::StgMedium;

namespace {

// The object's IUnknown identity, for comparing two pointers to one object.
platform::IUnknown* Identity(platform::IUnknown* object) {
  // The reference is dropped at once because the result serves only for comparison; the caller's
  // own pointer keeps the object alive. An object that does not answer stands for itself.
  if (!object) return nullptr;
  void* unknown = nullptr;
  if (object->QueryInterface(platform::kIidIUnknown, &unknown) != platform::kSOk || !unknown)
    return object;
  auto* identity = static_cast<platform::IUnknown*>(unknown);
  identity->Release();
  return identity;
}

// One of the drag's answers. What it throws must not cross into the
// system's drag loop: the reporter hears it and the answer is `failed`.
template <typename Call>
HResult Ask(Call call, HResult failed) {
  // Starts as the failure, so a call that throws before assigning leaves that answer in place.
  HResult result = failed;
  RunReportingExceptions([&] { result = call(); });
  return result;
}

// Media whose payload is itself a counted interface, so GetData can share them by adding a
// reference to the payload.
bool IsObjectMedium(const StgMedium& m) {
  return m.tymed == platform::kTymedIStream || m.tymed == platform::kTymedIStorage;
}

}  // namespace

// ---- CWinDragSource ----

HResult CWinDragSource::QueryContinueDrag(bool escapePressed, uint32_t keyState) {
  // Without a drag the loop is told to cancel, which ends it; an exception in the drag has the
  // same effect.
  if (!fDrag) return platform::kDragDropSCancel;
  return Ask([&] { return fDrag->QueryContinueDrag(escapePressed, keyState); },
             platform::kDragDropSCancel);
}

HResult CWinDragSource::GiveFeedback(uint32_t effect) {
  if (!fDrag) return platform::kDragDropSUseDefaultCursors;
  return Ask([&] { return fDrag->GiveFeedback(effect); }, platform::kDragDropSUseDefaultCursors);
}

// ---- CWinDragObject ----

CWinDragObject::~CWinDragObject() {
  // Each shared block is freed once: if A owns it and B borrows it, clearing A makes B the owner
  // and clearing B frees it. In the reverse order B merely forgets it and A frees it.
  for (Entry& e : fEntries) Clear(e);
}

void CWinDragObject::Clear(Entry& entry) {
  if (!entry.borrowed && entry.medium.tymed == platform::kTymedHGlobal && entry.medium.hGlobal) {
    // An entry still borrowing the block becomes its owner: freeing it
    // here would leave that entry handing out a dead block.
    for (Entry& other : fEntries) {
      if (&other == &entry || !other.borrowed || other.medium.tymed != platform::kTymedHGlobal ||
          other.medium.hGlobal != entry.medium.hGlobal)
        continue;
      // One heir is enough: any further borrowers keep their flag and now depend on this entry.
      // The cleared entry is emptied without freeing anything.
      other.borrowed = false;
      entry.medium = StgMedium{};
      return;
    }
  }
  if (entry.borrowed)
    entry.medium = StgMedium{};
  else
    platform::ReleaseStgMedium(&entry.medium);
  entry.borrowed = false;
}

// The new entry has no medium yet; it makes the format show up in EnumFormatEtc and QueryGetData
// while the drag renders the data.
void CWinDragObject::AddFormat(const FormatEtc& format) {
  Entry e;
  e.format = format;
  fEntries.push_back(e);
}

// Looks an entry up by format, aspect and index; out stays null on failure. With add set, a
// missing entry is appended and the storage type is not compared, since the caller is about to
// replace the medium.
HResult CWinDragObject::Find(const FormatEtc& format, bool add, Entry*& out) {
  out = nullptr;
  if (format.targetDevice) return platform::kDvEDvTargetDevice;
  for (Entry& e : fEntries) {
    if (e.format.format != format.format || e.format.aspect != format.aspect ||
        e.format.index != format.index)
      continue;
    // Storage types are bits, and one in common is enough: an entry with 0x1 satisfies a request
    // for 0x5 but not one for 0x4.
    if (!add && !(e.format.tymed & format.tymed)) return platform::kDvETymed;
    out = &e;
    return platform::kSOk;
  }
  if (!add) return platform::kDvEFormatEtc;
  AddFormat(format);
  out = &fEntries.back();
  return platform::kSOk;
}

HResult CWinDragObject::GetData(const FormatEtc& format, StgMedium* medium) {
  if (!medium) return platform::kEInvalidArg;
  if (fDrag &&
      platform::Succeeded(Ask([&] { return fDrag->GetData(format, medium); }, platform::kEFail)))
    return platform::kSOk;
  Entry* e = nullptr;
  const HResult found = Find(format, false, e);
  if (found != platform::kSOk) return found;
  // Shared, never copied: the object stays the owner of what it keeps.
  *medium = e->medium;
  if (medium->releaser) {
    medium->releaser->AddRef();
  } else if (IsObjectMedium(*medium)) {
    // With no releaser set, the receiver's ReleaseStgMedium releases the interface itself, so that
    // is where the extra reference belongs.
    if (medium->object) medium->object->AddRef();
  } else {
    // With a releaser set, ReleaseStgMedium releases it instead of freeing the handle. The block
    // thus stays ours, and the reference keeps this object alive as long as the receiver uses it.
    medium->releaser = this;
    AddRef();
  }
  return platform::kSOk;
}

HResult CWinDragObject::GetDataHere(const FormatEtc& format, StgMedium* medium) {
  // There is no fallback to the entries here: only the drag can write into a medium the caller
  // provides.
  if (!fDrag) return platform::kENotImpl;
  return Ask([&] { return fDrag->GetDataHere(format, medium); }, platform::kEFail);
}

HResult CWinDragObject::QueryGetData(const FormatEtc& format) {
  if (fDrag &&
      platform::Succeeded(Ask([&] { return fDrag->QueryGetData(format); }, platform::kEFail)))
    return platform::kSOk;
  Entry* e = nullptr;
  return Find(format, false, e);
}

HResult CWinDragObject::GetCanonicalFormatEtc(const FormatEtc& in, FormatEtc* out) {
  // Unlike in the other requests, the drag's answer is final here, even a failure.
  if (fDrag) return Ask([&] { return fDrag->GetCanonicalFormatEtc(in, out); }, platform::kEFail);
  if (out) {
    *out = in;
    out->targetDevice = nullptr;
  }
  return platform::kDataSSameFormatEtc;
}

HResult CWinDragObject::SetData(const FormatEtc& format, StgMedium* medium, bool release) {
  if (!medium) return platform::kEInvalidArg;
  if (fDrag && platform::Succeeded(
                   Ask([&] { return fDrag->SetData(format, medium, release); }, platform::kEFail)))
    return platform::kSOk;
  // Without release the caller keeps ownership, and storing the data would need a copy, so the
  // entries refuse it.
  if (!release) return platform::kENotImpl;
  Entry* e = nullptr;
  const HResult found = Find(format, true, e);
  if (found != platform::kSOk) return found;
  // GetData names this object as the releaser of the blocks it lends, which is how a returning
  // medium is recognised. Identities are compared because one object may be known by several
  // interface pointers.
  const bool fromUs = medium->releaser && Identity(medium->releaser) == Identity(this);
  // This test must come before Clear, which could free the very block being handed back.
  if (fromUs && e->medium.tymed == medium->tymed && e->medium.hGlobal == medium->hGlobal &&
      e->medium.object == medium->object) {
    // Our own medium given back to its entry: only the reference goes.
    medium->releaser->Release();
    *medium = StgMedium{};
    return platform::kSOk;
  }
  Clear(*e);
  e->medium = *medium;
  *medium = StgMedium{};
  if (fromUs) {
    // No reference on ourselves; the data stays the other entry's.
    e->medium.releaser = nullptr;
    e->borrowed = true;
    // Drops the reference GetData took when it lent the medium. Had the entry kept it, the object
    // would hold itself alive and never be destroyed.
    Release();
  }
  return platform::kSOk;
}

HResult CWinDragObject::EnumFormatEtc(uint32_t direction, platform::IEnumFormatEtc** out) {
  if (!out) return platform::kEInvalidArg;
  *out = nullptr;
  if (direction != platform::kDataDirGet) return platform::kENotImpl;
  if (fDrag &&
      platform::Succeeded(
          Ask([&] { return fDrag->EnumFormatEtc(direction, out); }, platform::kEFail)) &&
      *out)
    return platform::kSOk;
  *out = nullptr;
  // The enumerator gets a snapshot, so a SetData during the enumeration does not disturb it.
  std::vector<FormatEtc> formats;
  formats.reserve(fEntries.size());
  for (const Entry& e : fEntries) formats.push_back(e.format);
  auto* enumerator =
      new (std::nothrow) CEnumFormatEtc(formats.data(), static_cast<uint32_t>(formats.size()));
  // Memory can run out twice, for the enumerator and for its array; the constructor reports the
  // second only through HasArray.
  if (!enumerator || (!formats.empty() && !enumerator->HasArray())) {
    if (enumerator) enumerator->Release();
    return platform::kEOutOfMemory;
  }
  *out = enumerator;
  return platform::kSOk;
}

HResult CWinDragObject::DAdvise(const FormatEtc&, uint32_t, platform::IUnknown*, uint32_t*) {
  return platform::kENotImpl;
}

HResult CWinDragObject::DUnadvise(uint32_t) { return platform::kENotImpl; }

HResult CWinDragObject::EnumDAdvise(platform::IUnknown** out) {
  if (out) *out = nullptr;
  return platform::kENotImpl;
}

// ---- CEnumFormatEtc ----

CEnumFormatEtc::CEnumFormatEtc(const FormatEtc* formats, uint32_t count, uint32_t position)
    : fPosition(position), fCount(count) {
  try {
    // A null pointer is fine with a count of 0 and gives a valid empty list; with any other count
    // the enumerator has no array.
    if (formats || count == 0) {
      fFormats.assign(formats, formats + count);
      fHasArray = true;
    }
  } catch (const std::bad_alloc&) {
    fFormats.clear();
    fHasArray = false;
  }
  if (!fHasArray) fCount = 0;
}

HResult CEnumFormatEtc::Next(uint32_t count, FormatEtc* out, uint32_t* fetched) {
  if (!fHasArray) return platform::kSFalse;
  // Only a caller asking for a single format may leave out the fetched count, because the result
  // code alone then tells whether one came.
  if (!fetched && count != 1) return platform::kEPointer;
  if (fetched) *fetched = 0;
  if (fPosition >= fCount || !out) return platform::kSFalse;
  uint32_t n = 0;
  while (n < count && fPosition < fCount) out[n++] = fFormats[fPosition++];
  if (fetched) *fetched = n;
  // A short read still delivers what was left: with three formats and the position at 2, asking
  // for two copies one, sets fetched to 1 and returns kSFalse.
  return n == count ? platform::kSOk : platform::kSFalse;
}

HResult CEnumFormatEtc::Skip(uint32_t count) {
  // The sum is taken in 64 bits because a huge count would wrap: 2 + 0xFFFFFFFF is 1 in 32 bits
  // and would move the position backwards.
  if (!fHasArray || uint64_t(fPosition) + count >= fCount) return platform::kSFalse;
  fPosition += count;
  return platform::kSOk;
}

HResult CEnumFormatEtc::Reset() {
  fPosition = 0;
  return platform::kSOk;
}

HResult CEnumFormatEtc::Clone(platform::IEnumFormatEtc** out) {
  if (!out) return platform::kEPointer;
  *out = nullptr;
  // The copy has its own array and starts at the current position, after which the two advance
  // independently.
  auto* copy = new (std::nothrow) CEnumFormatEtc(fFormats.data(), fCount, fPosition);
  if (!copy || (fCount && !copy->HasArray())) {
    if (copy) copy->Release();
    return platform::kEOutOfMemory;
  }
  *out = copy;
  return platform::kSOk;
}

}  // namespace Ormund
