/*
 * Implements the byte operations of the growable blocks: sizing, copying, inserting, deleting and
 * moving ranges between blocks. Storage changes go through Resize or ReleaseStorage, which call
 * the virtual Reallocate and Release, and those reach a heap through a storage policy. Tails are
 * shifted after growing and before shrinking, so that no wanted byte is cut off. Pointer slots are
 * a layer on top that turns indexes into byte offsets and reuses the same inserting and deleting.
 */
#include "ormund/core/CBlock.h"

#include "ormund/core/CException.h"
#include "ormund/core/Memory.h"

namespace Ormund {

// Emits the members of both kinds here, matching the extern template declarations in the header;
// another kind declared that way needs its own line or linking fails.
template class CHeapBlock<CRuntimeHeapStorage>;
template class CHeapBlock<CProcessHeapStorage>;

void* CRuntimeHeapStorage::Reallocate(void* data, uint32_t capacity) {
  return ReallocateMemory(data, capacity);
}
void CRuntimeHeapStorage::Free(void* data) { FreeMemory(data); }

void* CProcessHeapStorage::Reallocate(void* data, uint32_t capacity) {
  return ReallocateHeapMemory(data, capacity);
}
void CProcessHeapStorage::Free(void* data) { FreeHeapMemory(data); }

namespace {

[[noreturn]] void ThrowBadRange() { throw CSystemError(kErrorInvalidParameter); }
[[noreturn]] void ThrowTooLarge() { throw CSystemError(kErrorOutOfMemory); }

// Adding in 64 bits catches a sum past 4 GiB - 1, which would otherwise wrap to a small size and
// leave InsertGap writing beyond its storage.
uint32_t AddSizes(uint32_t a, uint32_t b) {
  uint64_t sum = uint64_t(a) + b;
  if (sum > UINT32_MAX) ThrowTooLarge();
  return uint32_t(sum);
}

}  // namespace

uint32_t ElementBytes(uint32_t count, uint32_t width) {
  uint64_t bytes = uint64_t(count) * width;
  if (bytes > UINT32_MAX) ThrowTooLarge();
  return uint32_t(bytes);
}

CBlock::~CBlock() = default;

CBlock& CBlock::operator=(const CBlock& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

uint32_t CBlock::RoundUpToUnit(uint32_t size, uint32_t unit) {
  if (unit < 2) return size;
  // Size 10 with unit 8 gives (10 + 7) / 8 * 8 = 16, while 16 stays 16 and 0 stays 0.
  uint64_t rounded = (uint64_t(size) + unit - 1) / unit * unit;
  if (rounded > UINT32_MAX) ThrowTooLarge();
  return uint32_t(rounded);
}

void CBlock::CheckRange(uint32_t offset, uint32_t count) const {
  // The 64-bit sum keeps a huge offset from wrapping past the check; a range ending exactly at
  // size_ passes.
  if (uint64_t(offset) + count > size_) ThrowBadRange();
}

// With unit 16, going from 20 to 30 bytes only changes size_, since both round to 32; 33 needs 48
// and reallocates. size_ is set last, so a throwing Reallocate leaves it unchanged.
void CBlock::Resize(uint32_t size, bool keep) {
  if (size == 0) {
    ReleaseStorage();
    return;
  }
  if (size == size_) return;
  uint32_t oldCapacity = RoundUpToUnit(size_, unit_);
  uint32_t newCapacity = RoundUpToUnit(size, unit_);
  if (newCapacity != oldCapacity || !data_) Reallocate(newCapacity, oldCapacity, keep);
  size_ = size;
}

void CBlock::ReleaseStorage() {
  // The capacity is worked out from size_, so Release must run before size_ is cleared.
  if (size_ > 0 || data_) Release(RoundUpToUnit(size_, unit_));
  size_ = 0;
}

bool CBlock::Equals(const CBlock& other) const {
  if (size_ != other.size_) return false;
  return size_ == 0 || std::memcmp(data_, other.data_, size_) == 0;
}

void CBlock::SetSizeFilled(uint32_t size, uint8_t value) {
  Resize(size, false);
  if (size_) std::memset(data_, value, size_);
}

void CBlock::GrowFilled(uint32_t size, uint8_t value) {
  uint32_t old = size_;
  Resize(size, true);
  // Growing from 4 to 7 writes bytes 4 to 6; a shrink fills nothing.
  if (size_ > old) std::memset(Bytes() + old, value, size_ - old);
}

void CBlock::CopyFromBlock(const CBlock& other, uint32_t offset, uint32_t count) {
  if (count == 0) {
    ReleaseStorage();
    return;
  }
  if (other.data_) other.CheckRange(offset, count);
  // Taking a part of itself slides that part to the front before shrinking, as a Resize first
  // could cut off bytes still needed.
  if (&other == this) {
    CopyBytes(Bytes() + offset, data_, count);
    Resize(count, true);
    return;
  }
  Resize(count, false);
  if (other.data_) CopyBytes(other.Bytes() + offset, data_, count);
}

void CBlock::CopyFromBytes(const void* bytes, uint32_t offset, uint32_t count) {
  if (count == 0) {
    ReleaseStorage();
    return;
  }
  Resize(count, false);
  if (bytes) CopyBytes(static_cast<const uint8_t*>(bytes) + offset, data_, count);
}

void CBlock::RemoveFromEnd(uint32_t count) {
  if (count == 0) return;
  // Asking for more than the block holds empties it instead of throwing.
  Resize(count >= size_ ? 0 : size_ - count, true);
}

void CBlock::CopyToBlock(uint32_t offset, uint32_t count, CBlock& other,
                         uint32_t otherOffset) const {
  if (count == 0) return;
  CheckRange(offset, count);
  other.CheckRange(otherOffset, count);
  CopyBytes(Bytes() + offset, other.Bytes() + otherOffset, count);
}

void CBlock::CopyToBytes(uint32_t offset, uint32_t count, void* address,
                         uint32_t addressOffset) const {
  if (count == 0 || !address) return;
  CheckRange(offset, count);
  CopyBytes(Bytes() + offset, static_cast<uint8_t*>(address) + addressOffset, count);
}

void CBlock::OverwriteFromBlock(uint32_t offset, uint32_t count, const CBlock& other,
                                uint32_t otherOffset) {
  if (count == 0) return;
  CheckRange(offset, count);
  other.CheckRange(otherOffset, count);
  CopyBytes(other.Bytes() + otherOffset, Bytes() + offset, count);
}

void CBlock::OverwriteFromBytes(uint32_t offset, uint32_t count, const void* address,
                                uint32_t addressOffset) {
  if (count == 0 || !address) return;
  CheckRange(offset, count);
  CopyBytes(static_cast<const uint8_t*>(address) + addressOffset, Bytes() + offset, count);
}

void CBlock::FillRange(uint32_t offset, uint32_t count, uint8_t value) {
  if (count == 0) return;
  CheckRange(offset, count);
  std::memset(Bytes() + offset, value, count);
}

// With size 10, offset 4 and count 3, bytes 4 to 9 move to 7 to 12. These ranges overlap, so
// CopyBytes must behave like memmove. The gap itself is not set, which leaves filling it to the
// caller. An offset equal to size_ appends.
void CBlock::InsertGap(uint32_t offset, uint32_t count) {
  if (count == 0) return;
  if (offset > size_) ThrowBadRange();
  uint32_t old = size_;
  Resize(AddSizes(old, count), true);
  if (offset < old) CopyBytes(Bytes() + offset, Bytes() + offset + count, old - offset);
}

void CBlock::InsertFilled(uint32_t offset, uint32_t count, uint8_t value) {
  if (count == 0) return;
  InsertGap(offset, count);
  std::memset(Bytes() + offset, value, count);
}

void CBlock::InsertFromBlock(uint32_t offset, const CBlock& other, uint32_t otherOffset,
                             uint32_t count) {
  if (count == 0) return;
  other.CheckRange(otherOffset, count);
  if (&other == this) {
    // The gap moves the source; insert from a copy of it.
    CObjectBlock copy(other, otherOffset, count);
    InsertFromBlock(offset, copy, 0, count);
    return;
  }
  InsertGap(offset, count);
  CopyBytes(other.Bytes() + otherOffset, Bytes() + offset, count);
}

void CBlock::InsertBytes(uint32_t offset, const void* address, uint32_t addressOffset,
                         uint32_t count) {
  if (count == 0) return;
  InsertGap(offset, count);
  if (address)
    CopyBytes(static_cast<const uint8_t*>(address) + addressOffset, Bytes() + offset, count);
}

void CBlock::Delete(uint32_t offset, uint32_t count) {
  if (count == 0) return;
  CheckRange(offset, count);
  uint32_t end = offset + count;
  // With size 10, offset 2 and count 3, bytes 5 to 9 land at 2 to 6 and the size becomes 7.
  if (end < size_) CopyBytes(Bytes() + end, Bytes() + offset, size_ - end);
  Resize(size_ - count, true);
}

// Replaces the other block's whole contents with the range, then removes the range here. The same
// block is refused because resizing it would disturb the source. Copying comes before Delete, so a
// failed Resize of the other block loses nothing.
void CBlock::ExtractToBlock(uint32_t offset, uint32_t count, CBlock& other) {
  if (count == 0) return;
  if (&other == this) ThrowBadRange();
  CheckRange(offset, count);
  other.Resize(count, false);
  CopyBytes(Bytes() + offset, other.data_, count);
  Delete(offset, count);
}

// Unlike ExtractToBlock, this writes into room the other block already has; CopyToBlock checks
// both ranges before anything is deleted.
void CBlock::ExtractIntoBlock(uint32_t offset, uint32_t count, CBlock& other,
                              uint32_t otherOffset) {
  if (count == 0) return;
  if (&other == this) ThrowBadRange();
  CopyToBlock(offset, count, other, otherOffset);
  Delete(offset, count);
}

void CBlock::ExtractBytes(uint32_t offset, uint32_t count, void* address, uint32_t addressOffset) {
  if (count == 0) return;
  CheckRange(offset, count);
  if (address) CopyToBytes(offset, count, address, addressOffset);
  Delete(offset, count);
}

// Pointer slots.

void CPointerBlock::SetPointerCount(uint32_t n) { SetSize(ElementBytes(n, kSlot)); }

void CPointerBlock::ResizePointerCount(uint32_t n) {
  ResizeKeepingContents(ElementBytes(n, kSlot));
}

void CPointerBlock::ResizePointerCountFilled(uint32_t n, void* value) {
  uint32_t old = PointerCount();
  ResizePointerCount(n);
  // Going from 3 slots to 5 sets slots 3 and 4; when shrinking, the loop does not run.
  for (uint32_t i = old; i < n; ++i) *PointerSlotAt(i) = value;
}

void** CPointerBlock::PointerSlotAt(uint32_t index) const {
  CheckRange(ElementBytes(index, kSlot), kSlot);
  return reinterpret_cast<void**>(Bytes() + uint64_t(index) * kSlot);
}

void* CPointerBlock::PointerAt(uint32_t index) const { return *PointerSlotAt(index); }

void CPointerBlock::InsertPointerAt(uint32_t index, void* pointer) {
  // Passing &pointer inserts the pointer's own bytes, not what it points to.
  InsertBytes(ElementBytes(index, kSlot), &pointer, 0, kSlot);
}

bool CPointerBlock::FindPointer(const void* pointer, uint32_t start, uint32_t* index) const {
  uint32_t count = PointerCount();
  for (uint32_t i = start; i < count; ++i) {
    if (*PointerSlotAt(i) == pointer) {
      if (index) *index = i;
      return true;
    }
  }
  if (index) *index = count;
  return false;
}

void CPointerBlock::RemovePointer(const void* pointer) {
  uint32_t index = 0;
  if (FindPointer(pointer, 0, &index)) RemovePointerAt(index);
}

void CPointerBlock::RemovePointerAt(uint32_t index) { Delete(ElementBytes(index, kSlot), kSlot); }

}  // namespace Ormund
