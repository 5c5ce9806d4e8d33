// Writing files in folders that other processes, or other accounts, may
// also reach. A replacement is made as a private temporary beside its
// target (a unique name, created exclusively, owner only) and written
// through the descriptor of that create, then renamed over the target: a
// link planted at the target's name is replaced, never written through,
// and a reader sees the old file or the new one whole. Files are opened
// without following a link and only when they are regular files of this
// user. Writers in several processes take an advisory lock on a file.
#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"

namespace platform {

// Permissions of a replaced file.
enum class ReplacementMode {
  kPrivate,     // owner read and write only
  kLikeTarget,  // the target's permissions and group; a new file gets the
                // process's default (0666 less the umask)
};

// What a replacement does when the target's folder refuses the temporary.
enum class FolderRefusal {
  kFail,
  // Writes the target itself, emptied first, when it is a regular file
  // that may be written: a user who may change the file but not its
  // folder can still save over it. A failure midway then leaves it part
  // written.
  kWriteInPlace,
};

class ReplacementFile {
 public:
  // Creates the temporary beside `target`; Ok() false (last error set)
  // when it cannot be made (nor, where allowed, the target opened).
  explicit ReplacementFile(const std::string& target, FolderRefusal refusal = FolderRefusal::kFail);
  // Removes the temporary unless it was committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  [[nodiscard]] bool Ok() const { return fFile != kNoFile; }
  // The target itself is being written (its folder refused a new file).
  [[nodiscard]] bool InPlace() const { return fInPlace; }
  FileHandle Handle() const { return fFile; }
  const std::string& TemporaryPath() const { return fTemporary; }

  // Writes all of `size` bytes at the current position.
  [[nodiscard]] bool Write(const void* data, size_t size);
  // Sets the permissions, writes the file through to the disk and renames
  // it over the target. False (last error set, temporary removed, target
  // as it was) on failure. In place, the target is written through and
  // keeps its own permissions.
  [[nodiscard]] bool Commit(ReplacementMode mode);
  // Removes the temporary now (in place: stops writing).
  void Discard();

 private:
  std::string fTarget;
  std::string fTemporary;
  FileHandle fFile = kNoFile;
  bool fInPlace = false;
};

// A name beside `target` that nothing else uses: the target's name with the
// process id and a random part (`tag` between them and the name).
std::string UniqueSiblingName(const std::string& target, const char* tag);

// Opens an existing file without following a link: only a regular file
// owned by this user; anything else fails with kErrorAccessDenied.
FileHandle OpenOwnFile(const std::string& path, bool write);

// Whether accounts other than the folder's owner may add or remove its
// entries, or the folder is another account's. False when it cannot be
// asked.
[[nodiscard]] bool FolderOpenToOthers(const std::string& path);

// An exclusive advisory lock, shared by every process that locks the same
// file; the file (made owner-only when missing, never through a link) is
// kept. Waits for the lock; Locked() false when the file cannot be opened.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  [[nodiscard]] bool Locked() const { return fFile >= 0; }

 private:
  int fFile = -1;
};

}  // namespace platform
