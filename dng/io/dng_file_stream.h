// A stream over a file opened by name through the C runtime's buffered
// files, with 64-bit positions.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dng/io/dng_stream.h"

class dng_file_stream : public dng_stream {
 public:
  // Opens for reading, or for output as a new (emptied) file; open-failed
  // when the file cannot be opened.
  explicit dng_file_stream(const char* filename, bool output = false,
                           uint32_t bufferSize = kDefaultBufferSize);
  ~dng_file_stream() override;

 protected:
  uint64_t QueryLength() override;
  void ReadAt(void* data, uint32_t count, uint64_t offset) override;
  void WriteAt(const void* data, uint32_t count, uint64_t offset) override;

 private:
  std::FILE* fFile = nullptr;
};
