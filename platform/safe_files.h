// Writing files in folders that other processes, or other accounts, may
// also reach. A replacement is made as a private temporary beside its
// target (a unique name, created exclusively, owner only) and written
// through the descriptor of that create, then renamed over the target: a
// link planted at the target's name is replaced, never written through,
// and a reader sees the old file or the new one whole. Only a file (or a
// link) is replaced. OpenOwnFile opens only this user's regular files,
// never through a link; a save in place opens a regular file the user may
// read and write, whoever owns it. Writers in several processes take an
// advisory lock on a file.
#pragma once

#include <cstddef>
#include <cstdint>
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
  // Writes the target itself when it is a regular file this user may read
  // and write (its type asked before it is opened for writing, never
  // through a link, then opened through /proc, which this needs): a user
  // who may change the file but not its folder can still save over it.
  // The new bytes wait in memory until Commit, which holds the file's
  // advisory lock (one such save at a time; a lock held longer than the
  // lock wait, below, fails the save), reserves room for them before
  // the file is touched and puts the old bytes back when a write fails
  // midway: a failed save leaves the old bytes, unless Damaged(). Unlike
  // the rename, this is not whole for a reader during the overwrite, nor
  // across a crash or power loss then: those may meet a mix of the two.
  kWriteInPlace,
};

class ReplacementFile {
 public:
  // Creates the temporary beside `target`; Ok() false (last error set)
  // when it cannot be made (nor, where allowed, the target opened), and
  // when the target is neither a file nor a link (kErrorAccessDenied).
  explicit ReplacementFile(const std::string& target, FolderRefusal refusal = FolderRefusal::kFail);
  // Removes the temporary unless it was committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  [[nodiscard]] bool Ok() const { return fFile != kNoFile; }
  // The target itself is being written (its folder refused a new file).
  [[nodiscard]] bool InPlace() const { return fInPlace; }
  // The temporary's descriptor; none in place, where only Write may add.
  FileHandle Handle() const { return fInPlace ? kNoFile : fFile; }
  // The system's bytes of the temporary's path.
  const std::string& TemporaryPath() const { return fTemporary; }

  // Writes all of `size` bytes at the current position (in place: keeps
  // them for Commit).
  [[nodiscard]] bool Write(const void* data, size_t size);
  // Sets the permissions, writes the file through to the disk and renames
  // it over the target. False (last error set, temporary removed, target
  // as it was) on failure. In place, the target gets the bytes written and
  // keeps its own permissions; on failure it keeps its old bytes, unless
  // Damaged() says they could not be put back.
  [[nodiscard]] bool Commit(ReplacementMode mode);
  // Removes the temporary now (in place: leaves the target alone).
  void Discard();
  // In place, a failed Commit could not put the old bytes back: the target
  // may be damaged.
  [[nodiscard]] bool Damaged() const { return fDamaged; }

 private:
  [[nodiscard]] bool CommitInPlace();

  std::string fTarget;
  std::string fTemporary;
  FileHandle fFile = kNoFile;
  bool fInPlace = false;
  bool fDamaged = false;
  std::string fPending;  // in place: the new content
};

// The file-system calls of a replacement, for tests to make a folder
// refuse the temporary, the disk fill or a write fail midway. Each answers
// as the system's call does: a descriptor or -1 (errno set) from the
// exclusive create, 0 or an errno value from the reserve, the count
// written or -1 (errno set) from the write at an offset. A null member
// keeps the system's call.
struct ReplacementCalls {
  int (*createTemporary)(const char* path) = nullptr;
  int (*reserve)(int file, int64_t length) = nullptr;
  int64_t (*writeAt)(int file, const void* data, size_t size, int64_t offset) = nullptr;
};
// Null: back to the system's calls.
void SetReplacementCallsForTesting(const ReplacementCalls* calls);
// The system's calls, for a test's own to pass on to.
const ReplacementCalls& SystemReplacementCalls();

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

// How long an in-place save and a FileLock wait for a lock that someone
// else holds before they fail with kErrorSharingViolation: other writers
// hold it for one short write, but a program may keep it for ever. Tests
// shorten it; a negative value restores the default.
inline constexpr int kLockWaitMilliseconds = 3000;
void SetLockWaitForTesting(int milliseconds);

// An exclusive advisory lock, shared by every process that locks the same
// file; the file (made owner-only when missing, never through a link) is
// kept. Waits for the lock as long as the lock wait; Locked() false when
// the file cannot be opened or the lock stays taken.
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
