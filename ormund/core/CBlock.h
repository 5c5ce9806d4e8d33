// Growable byte blocks. Storage always holds the size rounded up to the
// growth unit; the kinds differ only in the heap their storage comes from.
#pragma once

#include <cstdint>
#include <cstring>

namespace Ormund {

// An abstract byte block whose capacity is not stored but derived from size_ and unit_, so size_
// must not change without the storage being brought to the matching capacity. An empty block has a
// null data_ and owns nothing. Subclasses supply the storage through Reallocate and Release.
class CBlock {
 public:
  virtual ~CBlock();
  CBlock(const CBlock&) = delete;
  // Copies the other's contents; the growth unit stays.
  CBlock& operator=(const CBlock& other);

  static uint32_t RoundUpToUnit(uint32_t size, uint32_t unit);

  // Null while the block is empty. A pointer taken from here may go stale at the next change of
  // size, since the storage can move.
  void* GetData() const { return data_; }
  uint8_t* Bytes() const { return static_cast<uint8_t*>(data_); }
  uint32_t GetSize() const { return size_; }
  uint32_t GetGrowthUnit() const { return unit_; }
  uint32_t GetCapacity() const { return RoundUpToUnit(size_, unit_); }
  bool IsEmpty() const { return size_ == 0; }

  void Resize(uint32_t size, bool keep);
  // The contents are unspecified afterwards: old bytes may survive, as when the rounded capacity
  // stays the same, so callers write before they read.
  void SetSize(uint32_t size) { Resize(size, false); }
  void ResizeKeepingContents(uint32_t size) { Resize(size, true); }
  void ReleaseStorage();
  bool Equals(const CBlock& other) const;

  void SetSizeFilled(uint32_t size, uint8_t value);
  void GrowFilled(uint32_t size, uint8_t value);
  void CopyFromBlock(const CBlock& other, uint32_t offset, uint32_t count);
  void CopyFromBytes(const void* bytes, uint32_t offset, uint32_t count);
  void CopyFrom(const CBlock& other) { CopyFromBlock(other, 0, other.size_); }
  void RemoveFromEnd(uint32_t count);

  void CopyToBlock(uint32_t offset, uint32_t count, CBlock& other, uint32_t otherOffset) const;
  void CopyToBytes(uint32_t offset, uint32_t count, void* address, uint32_t addressOffset) const;
  void OverwriteFromBlock(uint32_t offset, uint32_t count, const CBlock& other,
                          uint32_t otherOffset);
  void OverwriteFromBytes(uint32_t offset, uint32_t count, const void* address,
                          uint32_t addressOffset);
  void FillRange(uint32_t offset, uint32_t count, uint8_t value);

  void InsertGap(uint32_t offset, uint32_t count);
  void InsertFilled(uint32_t offset, uint32_t count, uint8_t value);
  void InsertFromBlock(uint32_t offset, const CBlock& other, uint32_t otherOffset, uint32_t count);
  // A null address leaves the new bytes unset. The address must not point into this block, since
  // the gap is opened before the bytes are read.
  void InsertBytes(uint32_t offset, const void* address, uint32_t addressOffset, uint32_t count);
  void AppendFromBlock(const CBlock& other, uint32_t otherOffset, uint32_t count) {
    InsertFromBlock(size_, other, otherOffset, count);
  }
  void Delete(uint32_t offset, uint32_t count);

  void ExtractToBlock(uint32_t offset, uint32_t count, CBlock& other);
  void ExtractIntoBlock(uint32_t offset, uint32_t count, CBlock& other, uint32_t otherOffset);
  void ExtractBytes(uint32_t offset, uint32_t count, void* address, uint32_t addressOffset);

 protected:
  // A unit of 0 is raised to 1, which makes the capacity equal to the size. The unit then stays
  // fixed for the block's life.
  explicit CBlock(uint32_t unit) : unit_(unit < 1 ? 1 : unit) {}

  // Replaces the storage by one of the new capacity, keeping the leading
  // bytes, and stores its address in data_. Throws and leaves everything as
  // it was when the storage cannot be had.
  virtual void Reallocate(uint32_t newCapacity, uint32_t oldCapacity, bool keep) = 0;
  // Must free data_ and set it to null: ReleaseStorage itself clears only size_, and the next
  // Resize would otherwise work on the old address.
  virtual void Release(uint32_t capacity) = 0;

  // Offsets and counts must lie inside the block; a range outside it throws
  // CSystemError 87 (invalid parameter) before anything moves.
  void CheckRange(uint32_t offset, uint32_t count) const;

  void* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t unit_ = 1;
};

// Storage policies of the kinds.
struct CRuntimeHeapStorage {
  static void* Reallocate(void* data, uint32_t capacity);
  static void Free(void* data);
};
struct CProcessHeapStorage {
  static void* Reallocate(void* data, uint32_t capacity);
  static void Free(void* data);
};

// Supplies the storage side for a policy that offers static Reallocate and Free. The constructors
// that fill the block live here rather than in CBlock, because they end in the virtual Reallocate,
// which is still pure while CBlock is being constructed.
template <class Storage>
class CHeapBlock : public CBlock {
 public:
  CHeapBlock() : CBlock(1) {}
  // With two numbers the second is the growth unit, not a fill byte: (16, 8) gives 16 unset bytes
  // in storage that grows in steps of 8. A size of 0 allocates nothing.
  explicit CHeapBlock(uint32_t size, uint32_t unit = 1) : CBlock(unit) {
    if (size) SetSize(size);
  }
  CHeapBlock(uint32_t size, uint8_t fill, uint32_t unit) : CBlock(unit) {
    if (size) SetSizeFilled(size, fill);
  }
  CHeapBlock(const void* bytes, uint32_t offset, uint32_t count, uint32_t unit = 1) : CBlock(unit) {
    if (count) CopyFromBytes(bytes, offset, count);
  }
  // A new block takes over the source's growth unit, whereas assignment keeps the target's own.
  CHeapBlock(const CBlock& other) : CBlock(other.GetGrowthUnit()) {
    if (!other.IsEmpty()) CopyFrom(other);
  }
  CHeapBlock(const CBlock& other, uint32_t unit) : CBlock(unit) {
    if (!other.IsEmpty()) CopyFrom(other);
  }
  CHeapBlock(const CBlock& other, uint32_t offset, uint32_t count) : CBlock(other.GetGrowthUnit()) {
    if (count) CopyFromBlock(other, offset, count);
  }
  CHeapBlock(const CBlock& other, uint32_t offset, uint32_t count, uint32_t unit) : CBlock(unit) {
    if (count) CopyFromBlock(other, offset, count);
  }
  // The deleted copy constructor of CBlock would delete the implicit one here too, so copying is
  // routed through the contents and gives the new block its own storage.
  CHeapBlock(const CHeapBlock& other) : CHeapBlock(static_cast<const CBlock&>(other)) {}
  CHeapBlock& operator=(const CHeapBlock& other) {
    CBlock::operator=(other);
    return *this;
  }
  using CBlock::operator=;
  // The storage must be freed at this level: once ~CBlock runs, the override of Release can no
  // longer be reached.
  ~CHeapBlock() override { ReleaseStorage(); }

 protected:
  // The old capacity and the keep flag are ignored, so preserving contents is left to the policy.
  // data_ is assigned only after the call returns, so a throw leaves the old address in place.
  void Reallocate(uint32_t newCapacity, uint32_t, bool) override {
    data_ = Storage::Reallocate(data_, newCapacity);
  }
  void Release(uint32_t) override {
    Storage::Free(data_);
    data_ = nullptr;
  }
};

// Keeps including files from instantiating these members themselves; CBlock.cpp provides them.
extern template class CHeapBlock<CRuntimeHeapStorage>;
extern template class CHeapBlock<CProcessHeapStorage>;

// Arrays of objects (C runtime heap).
class CObjectBlock : public CHeapBlock<CRuntimeHeapStorage> {
 public:
  using CHeapBlock::CHeapBlock;
  using CHeapBlock::operator=;
};

// Raw memory such as resource data and pixel planes (C runtime heap).
class CMemoryBlock : public CHeapBlock<CRuntimeHeapStorage> {
 public:
  using CHeapBlock::CHeapBlock;
  using CHeapBlock::operator=;
};

// An array of pointers (process heap).
class CPointerBlock : public CHeapBlock<CProcessHeapStorage> {
 public:
  using CHeapBlock::CHeapBlock;
  using CHeapBlock::operator=;

  static constexpr uint32_t kSlot = sizeof(void*);

  // Counts whole slots: with 8-byte pointers, 20 bytes give 2 and the last 4 bytes are left out.
  uint32_t PointerCount() const { return size_ / kSlot; }
  void SetPointerCount(uint32_t n);
  void ResizePointerCount(uint32_t n);
  void ResizePointerCountFilled(uint32_t n, void* value);
  void* PointerAt(uint32_t index) const;
  // Gives a writable address inside the storage, so a slot can be changed even through a const
  // block. It goes stale when the storage moves.
  void** PointerSlotAt(uint32_t index) const;
  void InsertPointerAt(uint32_t index, void* pointer);
  void AppendPointer(void* pointer) { InsertPointerAt(PointerCount(), pointer); }
  // Whether the pointer occurs at or after `start`; `index` gets its first
  // position there, or the count when it is absent.
  bool FindPointer(const void* pointer, uint32_t start, uint32_t* index = nullptr) const;
  // Removes the first match only, and does nothing when the pointer is absent.
  void RemovePointer(const void* pointer);
  void RemovePointerAt(uint32_t index);
};

// Typed views count in elements of 1, 2 or 4 bytes.
uint32_t ElementBytes(uint32_t count, uint32_t width);  // throws 14 on overflow

// Here an element is one byte, so counts, indexes and the growth unit pass through unscaled.
template <class Base>
class CTypedBlock8T : public Base {
 public:
  CTypedBlock8T() = default;
  explicit CTypedBlock8T(uint32_t count, uint32_t unit = 1) : Base(count, unit) {}
  CTypedBlock8T(const CBlock& other) : Base(other) {}
  CTypedBlock8T(const CTypedBlock8T& other) : Base(static_cast<const CBlock&>(other)) {}
  CTypedBlock8T& operator=(const CTypedBlock8T& other) {
    CBlock::operator=(other);
    return *this;
  }
  // The block starts empty just to fix its growth unit; SetSizeFilled then allocates once, and a
  // count of 0 leaves it without storage.
  static CTypedBlock8T ConstructFilled(uint32_t count, uint8_t value, uint32_t unit) {
    CTypedBlock8T b(0, unit);
    if (count) b.SetSizeFilled(count, value);
    return b;
  }

  uint32_t ByteCount() const { return this->GetSize(); }
  void SetByteCount(uint32_t n) { this->ResizeKeepingContents(n); }
  uint8_t ByteAt(uint32_t index) const {
    // The this-> is needed because Base is a template parameter, so its members are not found by
    // plain name lookup.
    this->CheckRange(index, 1);
    return this->Bytes()[index];
  }
  void InsertByteAt(uint32_t index, uint8_t value) { this->InsertBytes(index, &value, 0, 1); }
  void AppendByte(uint8_t value) { InsertByteAt(this->GetSize(), value); }
  void CopyBytesFromBlock(const CBlock& other, uint32_t first, uint32_t count) {
    this->CopyFromBlock(other, first, count);
  }
  void SetBytes(const void* address, uint32_t offset, uint32_t count) {
    this->CopyFromBytes(address, offset, count);
  }
};

// Counts and indexes here are in 2-byte units, which ElementBytes turns into bytes; an index above
// 0x7FFFFFFF throws 14. Inherited methods such as Delete and InsertGap still take bytes.
template <class Base>
class CTypedBlock16T : public Base {
 public:
  CTypedBlock16T() = default;
  // Both arguments are in units: (10, 8) gives 20 bytes and a growth unit of 16 bytes, hence a
  // capacity of 32.
  explicit CTypedBlock16T(uint32_t count, uint32_t unit = 1)
      : Base(ElementBytes(count, 2), ElementBytes(unit, 2)) {}
  CTypedBlock16T(const CBlock& other) : Base(other) {}
  CTypedBlock16T(const CTypedBlock16T& other) : Base(static_cast<const CBlock&>(other)) {}
  CTypedBlock16T& operator=(const CTypedBlock16T& other) {
    CBlock::operator=(other);
    return *this;
  }

  char16_t* Units() const { return static_cast<char16_t*>(this->GetData()); }
  uint32_t UnitCount() const { return this->GetSize() / 2; }
  void SetUnitCount(uint32_t n) { this->ResizeKeepingContents(ElementBytes(n, 2)); }
  char16_t UnitAt(uint32_t index) const {
    this->CheckRange(ElementBytes(index, 2), 2);
    char16_t u;
    // memcpy makes no alignment demand on the address, and index * 2 cannot wrap because
    // ElementBytes has already accepted it.
    std::memcpy(&u, this->Bytes() + index * 2, 2);
    return u;
  }
  // On an empty block 0 - 1 wraps to 0xFFFFFFFF, so ElementBytes throws 14 before any byte is
  // read.
  char16_t LastUnit() const { return UnitAt(UnitCount() - 1); }
  void InsertUnitAt(uint32_t index, char16_t unit) {
    this->InsertBytes(ElementBytes(index, 2), &unit, 0, 2);
  }
  void AppendUnit(char16_t unit) { InsertUnitAt(UnitCount(), unit); }
  void RemoveUnitsFromEnd(uint32_t n) { this->RemoveFromEnd(ElementBytes(n, 2)); }
  // Replaces the contents; first 3 and count 2 take bytes 6 to 9 of the other block.
  void CopyUnitsFromBlock(const CBlock& other, uint32_t first, uint32_t count) {
    this->CopyFromBlock(other, ElementBytes(first, 2), ElementBytes(count, 2));
  }
};

// The same scheme with 4-byte values, so the largest index ElementBytes accepts is 0x3FFFFFFF.
template <class Base>
class CTypedBlock32T : public Base {
 public:
  CTypedBlock32T() = default;
  explicit CTypedBlock32T(uint32_t count, uint32_t unit = 1)
      : Base(ElementBytes(count, 4), ElementBytes(unit, 4)) {}
  CTypedBlock32T(const CBlock& other) : Base(other) {}
  CTypedBlock32T(const CTypedBlock32T& other) : Base(static_cast<const CBlock&>(other)) {}
  CTypedBlock32T& operator=(const CTypedBlock32T& other) {
    CBlock::operator=(other);
    return *this;
  }

  // Direct access without a range check, and null when empty; ValueAt is the checked way to read.
  char32_t* Values() const { return static_cast<char32_t*>(this->GetData()); }
  uint32_t ValueCount() const { return this->GetSize() / 4; }
  void SetValueCount(uint32_t n) { this->ResizeKeepingContents(ElementBytes(n, 4)); }
  uint32_t ValueAt(uint32_t index) const {
    this->CheckRange(ElementBytes(index, 4), 4);
    uint32_t v;
    std::memcpy(&v, this->Bytes() + index * 4, 4);
    return v;
  }
  // An index equal to ValueCount() appends. With 8 bytes held, index 3 means offset 12, which
  // InsertGap rejects with error 87.
  void InsertValueAt(uint32_t index, uint32_t value) {
    this->InsertBytes(ElementBytes(index, 4), &value, 0, 4);
  }
  void AppendValue(uint32_t value) { InsertValueAt(ValueCount(), value); }
};

using CTypedBlock8 = CTypedBlock8T<CObjectBlock>;
using CTypedBlock16 = CTypedBlock16T<CObjectBlock>;
using CTypedBlock32 = CTypedBlock32T<CObjectBlock>;

}  // namespace Ormund
