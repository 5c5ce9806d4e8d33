/*
 * Passes the written bytes to an MD5 digest as the stream's buffer is flushed and counts them, so
 * that a write out of order can be refused.
 */
#include "dng/io/dng_md5_stream.h"

#include "dng/base/dng_exceptions.h"

dng_md5_printer_stream::dng_md5_printer_stream()
    : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), 4096,
                 dng_stream::kUnknownOffset) {}

const dng_md5_fingerprint& dng_md5_printer_stream::Result() {
  // Bytes still in the write buffer have not reached WriteAt, so a digest taken without this flush
  // would lack them.
  FlushWriteBuffer();
  return DigestResult();
}

uint64_t dng_md5_printer_stream::QueryLength() { return fBytesFed; }

void dng_md5_printer_stream::ReadAt(void*, uint32_t, uint64_t) {
  ThrowProgramError("A digest stream cannot be read");
}

void dng_md5_printer_stream::ResizeTo(uint64_t length) {
  if (length != fBytesFed) ThrowProgramError("A digest stream cannot resize");
}

void dng_md5_printer_stream::WriteAt(const void* data, uint32_t count,
                                     uint64_t offset) {
  if (offset != fBytesFed)
    ThrowProgramError("A digest stream is written in order only");
  AddBytes(data, count);
  fBytesFed += count;
}
