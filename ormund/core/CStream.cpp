#include "ormund/core/CStream.h"

#include <cstring>

#include "ormund/core/CException.h"

namespace Ormund {

CStream::~CStream() = default;

namespace {
uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}
}  // namespace

void CStream::Read32(void* address) {
  uint32_t v;
  Read(&v, 4);
  if (swap_) v = Swap32(v);
  std::memcpy(address, &v, 4);
}

void CStream::Write32(const void* address) {
  uint32_t v;
  std::memcpy(&v, address, 4);
  if (swap_) v = Swap32(v);
  Write(&v, 4);
}

int32_t CStream::ReadInt32() {
  int32_t v;
  Read32(&v);
  return v;
}

void CStream::WriteInt32(int32_t value) { Write32(&value); }

void ThrowEndOfDataError() {
  throw CError(
      "$$$/Ormund/Container/Error/EndOfData=The end of data was reached while reading from a "
      "container.",
      false, true);
}

}  // namespace Ormund
