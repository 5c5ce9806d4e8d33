/*
 * Gives the buffered stream base class its block reads and writes on one C file handle, seeking to
 * an absolute offset before each transfer and throwing when it falls short.
 */
#include "dng/io/dng_file_stream.h"

#include <sys/types.h>

#include <cstdio>

#include "dng/base/dng_exceptions.h"

namespace {

// False when the offset does not fit the runtime's signed position.
bool SeekTo(std::FILE* file, uint64_t offset) {
  if (offset > uint64_t(INT64_MAX)) return false;
  return fseeko(file, off_t(offset), SEEK_SET) == 0;
}

}  // namespace

dng_file_stream::dng_file_stream(const char* filename, bool output,
                                 uint32_t bufferSize)
    : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), bufferSize,
                 kUnknownOffset) {
  // A null name leaves fFile null and so ends in the same open-failed error as a file that cannot
  // be opened.
  if (filename) fFile = std::fopen(filename, output ? "wb" : "rb");
  if (!fFile) ThrowOpenFailed();
}

dng_file_stream::~dng_file_stream() {
  if (fFile) std::fclose(fFile);
}

uint64_t dng_file_stream::QueryLength() {
  // Leaves the file at its end, which does no harm because ReadAt and WriteAt seek first.
  if (fseeko(fFile, 0, SEEK_END) != 0) ThrowReadFailed();
  const off_t position = ftello(fFile);
  if (position < 0) ThrowReadFailed();
  return uint64_t(position);
}

void dng_file_stream::ReadAt(void* data, uint32_t count, uint64_t offset) {
  if (!SeekTo(fFile, offset)) ThrowReadFailed();
  if (std::fread(data, 1, count, fFile) != count) ThrowReadFailed();
}

void dng_file_stream::WriteAt(const void* data, uint32_t count,
                              uint64_t offset) {
  if (!SeekTo(fFile, offset)) ThrowWriteFailed();
  if (std::fwrite(data, 1, count, fFile) != count) ThrowWriteFailed();
}
