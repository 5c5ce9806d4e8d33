/*
 * Keeps one length and one position over storage that subclasses supply through four hooks.
 * CContainer does the bounds checks, calls the matching hook while the old position still stands,
 * and updates its fields after the hook returns, so an exception leaves them unchanged for that
 * step. Block-backed containers take their offset from the position and need no seek, while the
 * file container hands it to its port.
 */
#include "ormund/core/CContainer.h"

#include <vector>

#include "ormund/core/CException.h"
#include "ormund/core/CFilePort.h"

namespace Ormund {

// ---- CContainer ----------------------------------------------------------------------

CContainer::~CContainer() = default;

void CContainer::Read(void* address, uint32_t count) {
  if (count == 0) return;
  // position_ does not exceed length_ between calls, so this subtraction cannot wrap.
  if (count > length_ - position_) ThrowEndOfDataError();
  ReadRaw(address, count);
  position_ += count;
}

void CContainer::Write(const void* address, uint32_t count) {
  if (count == 0) return;
  WriteRaw(address, count);
  position_ += count;
  if (position_ > length_) length_ = position_;
}

// A negative delta works through unsigned wraparound: position 10 and delta -4 give 6. Going below
// 0 yields a huge value, which SetReadPosition rejects as past the length.
void CContainer::MoveReadPosition(int64_t delta) { SetReadPosition(position_ + uint64_t(delta)); }

void CContainer::MoveWritePosition(int64_t delta) { SetWritePosition(position_ + uint64_t(delta)); }

void CContainer::ReadAt(void* address, uint32_t count, uint64_t position) {
  SetReadPosition(position);
  Read(address, count);
}

void CContainer::WriteAt(const void* address, uint32_t count, uint64_t position) {
  SetWritePosition(position);
  Write(address, count);
}

void CContainer::SetLength(uint64_t length) {
  if (length == length_) return;
  ResizeStorage(length);
  length_ = length;
  if (position_ > length_) position_ = length_;
}

void CContainer::SetReadPosition(uint64_t position) {
  if (position == position_) return;
  if (position > length_) ThrowEndOfDataError();
  SeekStorage(position);
  position_ = position;
}

void CContainer::SetWritePosition(uint64_t position) {
  if (position == position_) return;
  // Growing first means SeekStorage is asked only for a position the storage already covers.
  if (position > length_) SetLength(position);
  SeekStorage(position);
  position_ = position;
}

uint64_t CContainer::AlignmentDistance(uint32_t alignment) const {
  if (alignment <= 1) return 0;
  // Position 10 with alignment 8 gives 17 / 8 * 8 = 16, a distance of 6; at 16 the distance is 0.
  return (position_ + alignment - 1) / alignment * alignment - position_;
}

void CContainer::AlignReadPosition(uint32_t alignment) {
  if (uint64_t distance = AlignmentDistance(alignment)) MoveReadPosition(int64_t(distance));
}

void CContainer::AlignWritePosition(uint32_t alignment) {
  if (uint64_t distance = AlignmentDistance(alignment)) MoveWritePosition(int64_t(distance));
}

void CContainer::PadWritePosition(uint32_t alignment, uint8_t byte) {
  WriteRepeatedByte(AlignmentDistance(alignment), byte);
}

// The source should stand at position 0, because its full length is read and a later start runs
// into the end-of-data error.
void CopyContainer(CContainer& destination, CContainer& source) {
  constexpr uint32_t kPiece = 1048576;
  destination.SetLength(0);
  uint64_t length = source.GetLength();
  if (length == 0) return;
  std::vector<uint8_t> buffer(length < kPiece ? size_t(length) : kPiece, 0);
  // The odd remainder goes first, leaving whole pieces for the loop: 2500000 bytes are copied as
  // 402848 and then twice 1048576.
  if (uint32_t rest = uint32_t(length % kPiece)) {
    source.Read(buffer.data(), rest);
    destination.Write(buffer.data(), rest);
  }
  for (uint64_t pieces = length / kPiece; pieces > 0; --pieces) {
    source.Read(buffer.data(), kPiece);
    destination.Write(buffer.data(), kPiece);
  }
}

// ---- Block storage ---------------------------------------------------------------------

namespace {

uint32_t BlockLength(uint64_t length) {
  if (length > UINT32_MAX) throw CSystemError(kErrorOutOfMemory);
  return uint32_t(length);
}

}  // namespace

void CBlockStorageContainer::ResizeStorage(uint64_t length) {
  uint32_t size = BlockLength(length);
  // Grown storage is zeroed, so that a gap left by moving the write position
  // never carries stale heap bytes into the data.
  if (size > block_->GetSize())
    block_->GrowFilled(size, 0);
  else
    block_->ResizeKeepingContents(size);
}

void CBlockStorageContainer::ReadRaw(void* address, uint32_t count) {
  block_->CopyToBytes(BlockLength(GetPosition()), count, address, 0);
}

void CBlockStorageContainer::WriteRaw(const void* address, uint32_t count) {
  uint32_t end = BlockLength(GetPosition() + count);
  if (end > block_->GetSize()) block_->GrowFilled(end, 0);
  // Narrowing the position loses nothing, as BlockLength has already accepted the larger end.
  block_->OverwriteFromBytes(uint32_t(GetPosition()), count, address, 0);
}

// The base constructor runs before block_ is constructed, so it may store this address but not use
// the block yet.
CMemoryContainer::CMemoryContainer(uint32_t growthUnit)
    : CBlockStorageContainer(&block_), block_(0, growthUnit) {}

CMemoryContainer::~CMemoryContainer() = default;

CBlockContainer::CBlockContainer(CBlock& block) : CBlockStorageContainer(&block) { Reset(); }

CBlockContainer::~CBlockContainer() = default;

void CBlockContainer::Reset() {
  // The block may have changed behind the container's back: its size is the
  // truth, whatever the container remembers.
  AdoptStorage(block_->GetSize());
}

// ---- File storage ----------------------------------------------------------------------

CFileContainer::CFileContainer(const CVolEntry& file, uint32_t openMode)
    : port_(new CFilePort(file, openMode)), owned_(true) {
  // The destructor does not run when a constructor throws, so the new port has to be deleted here.
  try {
    TakePortLength();
  } catch (...) {
    delete port_;
    throw;
  }
}

CFileContainer::CFileContainer(CFilePort& port) : port_(&port), owned_(false) { TakePortLength(); }

CFileContainer::~CFileContainer() {
  if (owned_) delete port_;
}

// Brings both sides to the same start: the port's length with position 0 here, and the port's read
// position at 0.
void CFileContainer::TakePortLength() {
  AdoptStorage(port_->GetLength());
  port_->SetReadPosition(0);
}

void CFileContainer::Flush() { port_->Flush(); }
void CFileContainer::ResizeStorage(uint64_t length) { port_->SetLength(length); }
void CFileContainer::SeekStorage(uint64_t position) { port_->SetReadPosition(position); }
void CFileContainer::ReadRaw(void* address, uint32_t count) {
  // Passes the container's own position along instead of counting on where a borrowed port was
  // left.
  port_->ReadAt(address, count, GetPosition());
}
void CFileContainer::WriteRaw(const void* address, uint32_t count) {
  port_->WriteAt(address, count, GetPosition());
}

}  // namespace Ormund
