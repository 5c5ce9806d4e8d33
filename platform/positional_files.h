// Reads and writes at an explicit offset, so that several threads can move
// data through one open file at once, and anonymous temporary files that
// no other user can see or open. Failures return false (kNoFile) and leave
// the system error code in the last error (platform/syserror.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace platform {

// Reads until `count` bytes have come or the file ends; `got` tells how
// many. The file position is not used and not moved.
bool ReadFileAt(FileHandle file, void* address, uint32_t count, uint64_t offset, uint32_t& got);

// Writes all `count` bytes at the offset or fails; a full disk gives 112.
bool WriteFileAt(FileHandle file, const void* address, uint32_t count, uint64_t offset);

// A new read-write file in `folder` that has no name: made nameless where
// the file system allows it, else made under `prefix` with a random tail,
// owner-only, and unlinked at once. It disappears when closed.
FileHandle CreateAnonymousTempFile(const std::string& folder, const char* prefix);

// Closes without flushing to disk: for files whose content is thrown away.
void CloseFileNoFlush(FileHandle file);

}  // namespace platform
