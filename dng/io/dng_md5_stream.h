// A write-only stream whose bytes go into an MD5 digest. Writes must be
// sequential: a write that does not continue at the end throws when it
// reaches the printer.
#pragma once

#include <cstdint>

#include "dng/base/dng_fingerprint.h"
#include "dng/io/dng_stream.h"

class dng_md5_printer_stream : public dng_stream, public dng_md5_printer {
 public:
  dng_md5_printer_stream();

  // Flushes the stream and returns the digest of everything written.
  const dng_md5_fingerprint& Result();

 protected:
  uint64_t QueryLength() override;
  void ReadAt(void* data, uint32_t count, uint64_t offset) override;
  void ResizeTo(uint64_t length) override;
  void WriteAt(const void* data, uint32_t count, uint64_t offset) override;

 private:
  uint64_t fBytesFed = 0;
};
