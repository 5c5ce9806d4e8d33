/*
 * Carries out file, folder and volume operations through POSIX calls. Inside the program a path is
 * UTF-8 in which each undecodable byte is kept as a three-byte unit; FileSystemPath restores the
 * raw bytes before a system call and PathFromFileSystem encodes names that come back. Functions
 * that report errors do so through Fail, which passes on an errno, or FailWith, which records a
 * given code. An errno must therefore be saved before any cleanup call that could change it.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/utf.h"
#include "platform/syserror.h"

namespace platform {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochInFileTimeSeconds = 11644473600LL;

// Returning false lets a caller record the error and leave in one statement.
bool Fail(int errnoValue) {
  SetLastErrorFromErrno(errnoValue);
  return false;
}

bool FailWith(uint32_t code) {
  SetLastError(code);
  return false;
}

// The path without trailing separators (the root stays "/").
std::string WithoutTrailingSeparators(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

uint64_t FileTimeOf(const statx_timestamp& t) { return FileTimeFromUnix(t.tv_sec, t.tv_nsec); }

}  // namespace

// Counts 100-nanosecond ticks since 1601, clamped at both ends: earlier times give 0, times too
// late for 64 bits give the maximum. Unix time 0 becomes 116444736000000000.
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  if (seconds < -kUnixEpochInFileTimeSeconds) return 0;
  uint64_t s = uint64_t(seconds + kUnixEpochInFileTimeSeconds);
  // The extra 1 leaves room for the fraction of a second added below, so neither the product nor
  // the sum can wrap.
  if (s > UINT64_MAX / 10000000u - 1) return UINT64_MAX;
  uint64_t t = s * 10000000u;
  if (nanoseconds > 0) t += uint64_t(nanoseconds) / 100u;
  return t;
}

uint64_t CurrentFileTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

// ---- Names that are not UTF-8 --------------------------------------------------------

std::u16string FileNameText(std::string_view bytes) {
  std::u16string out;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = 0; i < bytes.size();) {
    const base::UtfDecoded d = base::DecodeUtf8(b + i, bytes.size() - i);
    if (d.status != base::UtfStatus::kOk) {
      // An undecodable byte 0xE9 becomes the lone unit U+DCE9, which FileNameBytes turns back into
      // 0xE9. Only one byte is consumed, so decoding resumes right after it.
      out.push_back(char16_t(kFileNameByteUnits + b[i]));  // ASCII always decodes
      ++i;
      continue;
    }
    char16_t units[2];
    out.append(units, base::EncodeUtf16(d.codePoint, units));
    i += d.length;
  }
  return out;
}

std::string FileNameBytes(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const base::UtfDecoded d = base::DecodeUtf16(text.data() + i, text.size() - i);
    if (d.status != base::UtfStatus::kOk) {
      const char16_t u = text[i++];
      // Only lone units U+DC80 to U+DCFF stand for bytes; any other unpaired surrogate has no byte
      // form and becomes '?'. Proper pairs were decoded above and do not reach this test.
      out.push_back(u >= kFileNameByteUnits + 0x80 && u <= kFileNameByteUnits + 0xFF
                        ? char(u - kFileNameByteUnits)
                        : '?');
      continue;
    }
    uint8_t bytes[4];
    out.append(reinterpret_cast<const char*>(bytes), base::EncodeUtf8(d.codePoint, bytes));
    i += d.length;
  }
  return out;
}

std::string PathFromFileSystem(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = 0; i < bytes.size();) {
    const base::UtfDecoded d = base::DecodeUtf8(b + i, bytes.size() - i);
    if (d.status == base::UtfStatus::kOk) {
      out.append(bytes.substr(i, d.length));
      i += d.length;
      continue;
    }
    uint8_t unit[6];
    // The byte 0xE9 is stored as U+DCE9 in the form ED B3 A9. Standard UTF-8 has no encoding for
    // surrogates, so the result cannot be confused with a real character.
    out.append(reinterpret_cast<const char*>(unit),
               base::EncodeUtf8Extended(kFileNameByteUnits + b[i], unit));
    ++i;
  }
  return out;
}

int FileNameByteAt(std::string_view path) {
  const auto b = [&](size_t k) { return uint8_t(path[k]); };
  // U+DC80 to U+DCFF: ED B2 80 to ED B3 BF.
  if (path.size() < 3 || b(0) != 0xED || (b(1) != 0xB2 && b(1) != 0xB3) || (b(2) & 0xC0) != 0x80)
    return -1;
  // Rebuilds the byte from the low bits of the last two: for ED B3 A9 that is 0x80 | 0x40 | 0x29 =
  // 0xE9.
  return 0x80 | (b(1) & 1) << 6 | (b(2) & 0x3F);
}

std::string FileSystemPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    const int byte = FileNameByteAt(path.substr(i));
    if (byte >= 0) {
      out.push_back(char(byte));
      // Together with the loop's own increment this steps over the three-byte form.
      i += 2;
      continue;
    }
    out.push_back(path[i]);
  }
  return out;
}

// Raw bytes are restored first so that each kept byte becomes one UTF-16 unit.
std::u16string PathText(std::string_view path) { return FileNameText(FileSystemPath(path)); }

std::string TextPath(std::u16string_view text) { return PathFromFileSystem(FileNameBytes(text)); }

// ---- Open files -----------------------------------------------------------------------

FileHandle OpenFile(const std::string& path, uint32_t mode) {
  const bool write = mode == kOpenReadWrite;
  // Non-blocking only for the open itself, so that a named pipe cannot hang it.
  int fd = ::open(FileSystemPath(path).c_str(),
                  (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    Fail(errno);
    return kNoFile;
  }
  struct stat st {};
  // Asks about the open descriptor, not the path, so the answer holds for the opened file even if
  // the path is replaced meanwhile.
  if (fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    Fail(e);
    return kNoFile;
  }
  // Folders, pipes and devices are refused as access denied.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    FailWith(kErrorAccessDenied);
    return kNoFile;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // Sharing: a writer excludes other writers and exclusive readers; shared
  // readers take no lock at all.
  if (mode == kOpenReadWrite || mode == kOpenReadOnly) {
    // The lock is advisory and tied to the open file, so closing it also releases the lock.
    // LOCK_NB makes a conflict fail at once as a sharing violation instead of waiting for the
    // other holder.
    int op = (mode == kOpenReadWrite ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int r;
    do {
      r = flock(fd, op);
    } while (r != 0 && errno == EINTR);
    if (r != 0 && errno == EWOULDBLOCK) {
      ::close(fd);
      FailWith(kErrorSharingViolation);
      return kNoFile;
    }
    // Other lock failures (a file system without locks) leave the file unshared-checked.
  }
  return fd;
}

void CloseFile(FileHandle file) {
  if (file == kNoFile) return;
  // Written data is pushed to the disk before closing, which can take time. This function returns
  // nothing; FlushFile is the call that reports a failed flush.
  fsync(file);
  ::close(file);
}

bool FlushFile(FileHandle file) {
  // EINVAL and EROFS mean that the descriptor has nothing that can be synchronised, which counts
  // as flushed.
  if (fsync(file) != 0 && errno != EINVAL && errno != EROFS) return Fail(errno);
  return true;
}

bool GetFileLength(FileHandle file, uint64_t& length) {
  struct stat st {};
  if (fstat(file, &st) != 0) return Fail(errno);
  length = uint64_t(st.st_size);
  return true;
}

bool SetFileLength(FileHandle file, uint64_t length) {
  // off_t is signed, so a larger length would turn negative in the cast.
  if (length > uint64_t(INT64_MAX)) return Fail(EFBIG);
  int r;
  do {
    r = ftruncate(file, off_t(length));
  } while (r != 0 && errno == EINTR);
  if (r != 0) return Fail(errno);
  // The position moves to the new end, wherever it was: with the position at 3, setting the length
  // to 10 leaves it at 10.
  if (lseek(file, off_t(length), SEEK_SET) < 0) return Fail(errno);
  return true;
}

bool SeekFile(FileHandle file, int64_t offset, SeekOrigin origin, uint64_t* position) {
  int whence = origin == SeekOrigin::Begin     ? SEEK_SET
               : origin == SeekOrigin::Current ? SEEK_CUR
                                               : SEEK_END;
  if (origin == SeekOrigin::Begin && offset < 0) return FailWith(kErrorNegativeSeek);
  off_t r = lseek(file, off_t(offset), whence);
  // EINVAL here covers relative seeks that land before the start, such as -8 from position 5.
  if (r < 0) return errno == EINVAL ? FailWith(kErrorNegativeSeek) : Fail(errno);
  if (position) *position = uint64_t(r);
  return true;
}

bool ReadFile(FileHandle file, void* address, uint32_t count, uint32_t& got) {
  got = 0;
  auto* p = static_cast<uint8_t*>(address);
  // read may deliver less than asked, so the loop runs until the count is met or the file ends.
  // Reaching the end is a success with a smaller `got`: asking for 100 with 40 left gives 40.
  while (got < count) {
    ssize_t r = ::read(file, p + got, count - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (r == 0) break;
    got += uint32_t(r);
  }
  return true;
}

bool WriteFile(FileHandle file, const void* address, uint32_t count) {
  const auto* p = static_cast<const uint8_t*>(address);
  uint32_t done = 0;
  // Partial writes are continued from where they stopped; after a failure the bytes already taken
  // stay in the file.
  while (done < count) {
    ssize_t r = ::write(file, p + done, count - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    // A write that takes nothing will never finish: the disk is full.
    if (r == 0) return Fail(ENOSPC);
    done += uint32_t(r);
  }
  return true;
}

// ---- Entries --------------------------------------------------------------------------

bool GetFileStatus(const std::string& path, FileStatus& status) {
  if (path.empty()) return Fail(ENOENT);
  // A trailing slash would make the system follow a link even with AT_SYMLINK_NOFOLLOW, and the
  // link would go unnoticed.
  const std::string p = WithoutTrailingSeparators(FileSystemPath(path));
  const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
  struct statx link {};
  if (statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, mask, &link) != 0) return Fail(errno);
  struct statx target = link;
  const bool isLink = S_ISLNK(link.stx_mode);
  if (isLink) {
    // A dangling link is described by itself.
    struct statx followed {};
    if (statx(AT_FDCWD, p.c_str(), 0, mask, &followed) == 0) target = followed;
  }
  status = FileStatus();
  status.isSymbolicLink = isLink;
  status.isDirectory = S_ISDIR(target.stx_mode);
  // Looks at the owner's write bit of the target, not at whether this process may write.
  status.readOnly = (target.stx_mode & S_IWUSR) == 0;
  size_t slash = p.find_last_of('/');
  // Tests the first character of the last component: in "/home/.cache" the slash is at 5 and the
  // dot at 6. The size test keeps "/" from being read past its only character.
  status.hidden = p.size() > 1 && p[slash == std::string::npos ? 0 : slash + 1] == '.';
  status.size = target.stx_size;
  status.modificationTime = FileTimeOf(target.stx_mtime);
  status.accessTime = FileTimeOf(target.stx_atime);
  // Not every file system records a creation time; the modification time takes its place.
  status.creationTime =
      (target.stx_mask & STATX_BTIME) ? FileTimeOf(target.stx_btime) : status.modificationTime;
  return true;
}

// False also covers an empty or unreadable path, and no error is recorded.
bool IsSymbolicLink(const std::string& path) {
  struct stat st {};
  if (path.empty()) return false;
  return lstat(WithoutTrailingSeparators(FileSystemPath(path)).c_str(), &st) == 0 &&
         S_ISLNK(st.st_mode);
}

bool CreateEmptyFile(const std::string& path) {
  // Without O_EXCL or O_TRUNC an existing file keeps its contents and counts as success;
  // CreateNewFile is the call that refuses one.
  int fd = ::open(FileSystemPath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Fail(errno);
  ::close(fd);
  return true;
}

bool CreateFolder(const std::string& path) {
  if (mkdir(FileSystemPath(path).c_str(), 0777) != 0)
    return errno == EEXIST ? FailWith(kErrorAlreadyExists) : Fail(errno);
  return true;
}

bool CreateNewFile(const std::string& path) {
  // O_EXCL makes the existence test and the creation one step, so of two callers racing for a name
  // only one succeeds.
  int fd =
      ::open(FileSystemPath(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno == EEXIST ? FailWith(kErrorAlreadyExists) : Fail(errno);
  ::close(fd);
  return true;
}

bool ReplaceFile(const std::string& fromPath, const std::string& toPath) {
  const std::string from = FileSystemPath(fromPath), to = FileSystemPath(toPath);
  // The new file takes the place of the old one as the old one was: its
  // permission bits and, where the owner may give it, its group.
  struct stat old {};
  if (::stat(to.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // Permissions are set before the rename, so the target name does not pass through a moment
    // with the wrong ones.
    if (::chmod(from.c_str(), old.st_mode & 07777) != 0) return Fail(errno);
    (void)!::chown(from.c_str(), uid_t(-1), old.st_gid);  // not allowed: the user's group stays
  }
  // rename swaps the name in one step: others see either the old file or the new one.
  if (::rename(from.c_str(), to.c_str()) != 0) return Fail(errno);
  return true;
}

namespace {

// Copies `from` to a new file `to` and writes it through to the disk.
bool CopyWrittenThrough(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(errno);
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = errno;
    ::close(in);
    return e ? Fail(e) : FailWith(kErrorAccessDenied);
  }
  // O_EXCL refuses a leftover of the same name, and that file is not removed, since this call did
  // not make it.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    int e = errno;
    ::close(in);
    return Fail(e);
  }
  char buffer[65536];
  bool ok = true;
  int e = 0;
  for (;;) {
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) ok = false, e = errno;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(out, buffer + done, size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        // The code is kept in `e` because the closes and the unlink below may change errno.
        ok = false, e = put < 0 ? errno : ENOSPC;
        break;
      }
      done += put;
    }
    if (!ok) break;
  }
  // The data must be on the disk before the caller renames the copy into place, or a crash could
  // leave the final name on an incomplete file.
  if (ok && fsync(out) != 0) ok = false, e = errno;
  ::close(in);
  // Some file systems report a delayed write error only at close, so a failure here also spoils
  // the copy.
  if (::close(out) != 0 && ok) ok = false, e = errno;
  if (!ok) {
    unlink(to.c_str());
    return Fail(e);
  }
  return true;
}

}  // namespace

bool MoveFileReplacing(const std::string& fromPath, const std::string& toPath) {
  const std::string from = FileSystemPath(fromPath), to = FileSystemPath(toPath);
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return Fail(errno);
  // Another volume: a copy beside the target, renamed in one step.
  std::string staging = to + ".tw-move-" + std::to_string(getpid());
  // The copy lies in the target's folder so that the second rename stays within one volume, and
  // the process number keeps two processes from sharing a name. A failed copy has already recorded
  // its error.
  if (!CopyWrittenThrough(from, staging)) return false;
  if (::rename(staging.c_str(), to.c_str()) != 0) {
    int e = errno;
    unlink(staging.c_str());
    return Fail(e);
  }
  // The source goes last, so a failure in any earlier step leaves it in place.
  unlink(from.c_str());
  return true;
}

bool RemoveFile(const std::string& path) {
  // unlink rejects a file name with a trailing slash, so the slashes are dropped first; a link to
  // a folder is then removed as a link.
  if (unlink(WithoutTrailingSeparators(FileSystemPath(path)).c_str()) != 0) return Fail(errno);
  return true;
}

bool RemoveFolder(const std::string& path) {
  if (rmdir(FileSystemPath(path).c_str()) != 0) return Fail(errno);
  return true;
}

bool ListFolder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = opendir(FileSystemPath(path).c_str());
  if (!dir) return Fail(errno);
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end;
    // clearing it before each call tells the two apart.
    errno = 0;
    dirent* entry = readdir(dir);
    if (!entry) break;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.push_back(PathFromFileSystem(entry->d_name));
  }
  int e = errno;
  closedir(dir);
  if (e != 0) return Fail(e);
  return true;
}

bool ResolvePath(const std::string& path, std::string& resolved) {
  // With a null buffer realpath allocates the result, which must be freed here. It fails unless
  // the path exists.
  char* r = realpath(FileSystemPath(path).c_str(), nullptr);
  if (!r) return Fail(errno);
  resolved = PathFromFileSystem(r);
  std::free(r);
  return true;
}

bool GetCurrentFolder(std::string& path) {
  char* r = getcwd(nullptr, 0);
  if (!r) return Fail(errno);
  path = PathFromFileSystem(r);
  std::free(r);
  return true;
}

// ---- Volumes ---------------------------------------------------------------------------

uint32_t LogicalDrives() { return 1; }

// Matches LogicalDrives, whose only set bit is bit 0. Other bits give an empty root, which
// GetDriveType answers with kDriveNoRootDirectory.
std::string DriveRoot(uint32_t bit) { return bit == 0 ? "/" : std::string(); }

uint32_t GetDriveType(const std::string& root) {
  struct statfs fs {};
  if (root.empty() || statfs(FileSystemPath(root).c_str(), &fs) != 0) return kDriveNoRootDirectory;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
      return kDriveRemote;
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
      return kDriveCompactDisc;
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
      return kDriveRamDisk;
    default:
      return kDriveFixed;
  }
}

bool GetDiskFreeSpace(const std::string& root, uint32_t& sectorsPerCluster,
                      uint32_t& bytesPerSector, uint32_t& freeClusters, uint32_t& totalClusters) {
  struct statvfs vfs {};
  if (root.empty()) return Fail(ENOENT);
  if (statvfs(FileSystemPath(root).c_str(), &vfs) != 0) return Fail(errno);
  // Block counts are in units of f_frsize; the block size stands in when that is 0. The free
  // count, f_bavail, leaves out blocks reserved for the superuser.
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  uint64_t perCluster = 1;
  uint64_t total = vfs.f_blocks;
  uint64_t free = vfs.f_bavail;
  // Halving the unit while doubling the counts keeps the byte totals the same.
  while (unit > UINT32_MAX) {
    unit /= 2;
    total *= 2;
    free *= 2;
  }
  // Moves factors of two from the counts into the cluster size until the total fits 32 bits. With
  // 4096-byte units and 2^33 blocks, two rounds give 4 sectors per cluster and 2^31 clusters,
  // still 32 TiB. An odd count loses its remainder.
  while (total > UINT32_MAX && perCluster < (uint64_t(1) << 31)) {
    perCluster *= 2;
    total /= 2;
    free /= 2;
  }
  sectorsPerCluster = uint32_t(perCluster);
  bytesPerSector = uint32_t(unit);
  // Caps a total that is still too large once the cluster size has reached its limit of 2^31.
  totalClusters = uint32_t(total > UINT32_MAX ? UINT32_MAX : total);
  freeClusters = uint32_t(free > UINT32_MAX ? UINT32_MAX : free);
  return true;
}

namespace {

// Mount tables escape blanks and backslashes as three octal digits.
std::string UnescapeOctal(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      const char* d = text.c_str() + i + 1;
      // A first digit of at most 3 keeps the value within one byte. "\040" gives 4 * 8 = 32, a
      // blank; a backslash without three such digits is copied as it stands.
      if (d[0] >= '0' && d[0] <= '3' && d[1] >= '0' && d[1] <= '7' && d[2] >= '0' && d[2] <= '7') {
        out.push_back(char((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Label links escape characters as "\x" and two hex digits.
std::string UnescapeHex(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      char hex[3] = {text[i + 2], text[i + 3], 0};
      char* end = nullptr;
      long v = std::strtol(hex, &end, 16);
      // Both characters must have been consumed: "\x20" gives a blank, while "\x2g" stops after
      // the 2 and is copied unchanged.
      if (end == hex + 2) {
        out.push_back(char(v));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

// Finds the device mounted at the root, then the label link that resolves to the same device.
// Failures after the mount table is open all report kErrorInvalidDrive, replacing any code
// recorded by the helpers.
bool GetVolumeLabel(const std::string& root, std::string& label) {
  label.clear();
  const std::string mountPoint = WithoutTrailingSeparators(FileSystemPath(root));
  FILE* mounts = std::fopen("/proc/self/mounts", "re");
  if (!mounts) return Fail(errno);
  std::string device;
  char line[4096];
  while (std::fgets(line, sizeof line, mounts)) {
    char dev[2048];
    char dir[2048];
    // The width 2047 leaves room for the terminator in each array. Blanks inside a name are still
    // escaped here, so splitting at blanks is sound; unescaping has to come after.
    if (std::sscanf(line, "%2047s %2047s", dev, dir) != 2) continue;
    if (UnescapeOctal(dir) == mountPoint) device = UnescapeOctal(dev);  // the last mount wins
  }
  std::fclose(mounts);
  std::string resolvedDevice;
  // Entries such as tmpfs or proc name no device path and so can have no label.
  if (device.empty() || device[0] != '/' ||
      !ResolvePath(PathFromFileSystem(device), resolvedDevice))
    return FailWith(kErrorInvalidDrive);
  const std::string labels = "/dev/disk/by-label";
  std::vector<std::string> names;
  if (!ListFolder(labels, names)) return FailWith(kErrorInvalidDrive);
  for (const std::string& name : names) {
    std::string target;
    // Resolved paths are compared because a device may be reached through several links.
    if (ResolvePath(labels + "/" + name, target) && target == resolvedDevice) {
      // ListFolder returned the name in the program's encoding; its raw bytes are restored before
      // the hex escapes are undone.
      label = UnescapeHex(FileSystemPath(name));
      return true;
    }
  }
  return FailWith(kErrorInvalidDrive);
}

}  // namespace platform
