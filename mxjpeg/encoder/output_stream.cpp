/*
 * Gathers output bytes in a heap buffer and passes them to the write callback on a flush. Large
 * blocks skip the buffer, but only after a flush, so the bytes keep their order.
 */
#include "mxjpeg/encoder/output_stream.h"

#include <cstddef>
#include <new>

namespace MXJPEG {

JPEGOutputStream::JPEGOutputStream(void* userData, WriteCallback write)
    : fUserData(userData), fWrite(write) {
  fBuffer = new (std::nothrow) uint8_t[std::size_t(kCapacity)];
}

JPEGOutputStream::~JPEGOutputStream() {
  if (fOwnsBuffer) delete[] fBuffer;
}

int32_t JPEGOutputStream::Flush() {
  const int32_t count = fCount;
  // Cleared before the callback runs, so the buffer counts as empty whatever the callback returns;
  // without a callback the bytes are dropped.
  fCount = 0;
  if (!fWrite || count == 0) return 0;
  return fWrite(fUserData, fBuffer, count, 0);
}

int32_t JPEGOutputStream::WriteDirect(const uint8_t* data, int32_t length) {
  if (!fWrite || length <= 0) return 0;
  return fWrite(fUserData, data, length, 0);
}

void JPEGOutputStream::WriteBlock(const uint8_t* data, uint32_t length) {
  (void)Flush();  // results are the writer's to keep
  // The callback takes a signed count; larger blocks go in pieces.
  while (length > 0) {
    const uint32_t n = length > 0x40000000u ? 0x40000000u : length;
    (void)WriteDirect(data, int32_t(n));
    data += n;
    length -= n;
  }
}

}  // namespace MXJPEG
