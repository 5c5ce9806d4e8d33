// Files, folders and volumes of the host, addressed by paths in the native
// syntax (platform/paths.h) and the form below. Operations that can fail
// return false (or kNoFile) and leave the system error code in the calling
// thread's last error (platform/syserror.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/syserror.h"  // the error codes named below

namespace platform {

// 100-nanosecond intervals since 1601-01-01 00:00 UTC; times before then
// give 0.
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);
uint64_t CurrentFileTime();

// ---- Names that are not UTF-8 --------------------------------------------------------

// A file name is bytes. As text, each byte that is no part of a UTF-8
// sequence (each byte of an encoded surrogate too) stands as a unit of its
// own, U+DC80 to U+DCFF: a lone surrogate, which no UTF-8 text holds. The
// file layer's paths are the UTF-8 form of that text, with those units as
// ED B2 80 to ED B3 BF. Every call here and in safe_files.h,
// positional_files.h, private_file.h, cache_folder.h and shell.h takes a
// path in that form, and ListFolder, ResolvePath and GetCurrentFolder give
// one, so a name keeps its bytes and never names another file. The folders
// from the environment (folders.h, cache_folder.h, shell.h) come as their
// bytes stand, which is that form while they are UTF-8.
inline constexpr char16_t kFileNameByteUnits = 0xDC00;  // + the byte
[[nodiscard]] constexpr bool IsFileNameByteUnit(char32_t unit) {
  return unit >= kFileNameByteUnits + 0x80 && unit <= kFileNameByteUnits + 0xFF;
}
// The byte whose unit's UTF-8 form starts `path`, or -1.
[[nodiscard]] int FileNameByteAt(std::string_view path);
[[nodiscard]] std::u16string FileNameText(std::string_view bytes);
// The bytes again; another lone surrogate becomes '?'.
[[nodiscard]] std::string FileNameBytes(std::u16string_view text);
// Bytes from the system (a name, argv) in the path form, and back.
[[nodiscard]] std::string PathFromFileSystem(std::string_view bytes);
[[nodiscard]] std::string FileSystemPath(std::string_view path);
// A path as text, and text as a path: FileNameText and FileNameBytes on
// the path form.
[[nodiscard]] std::u16string PathText(std::string_view path);
[[nodiscard]] std::string TextPath(std::u16string_view text);

// ---- Open files -----------------------------------------------------------------------

using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;

// Open modes: what the opener may do and what it lets other openers do.
// Mode 1 conflicts with another mode 1 and with mode 2; mode 0 with nothing.
inline constexpr uint32_t kOpenReadShareAll = 0;
inline constexpr uint32_t kOpenReadWrite = 1;  // others may read
inline constexpr uint32_t kOpenReadOnly = 2;   // others may read

// Opens an existing file (never creates one). A folder fails with
// kErrorAccessDenied, a conflicting opener with kErrorSharingViolation.
FileHandle OpenFile(const std::string& path, uint32_t mode);
// Flushes and closes; errors are not reported.
void CloseFile(FileHandle file);
bool FlushFile(FileHandle file);
bool GetFileLength(FileHandle file, uint64_t& length);
// Truncates or extends (with zeros); the position ends at the new end.
bool SetFileLength(FileHandle file, uint64_t length);

enum class SeekOrigin { Begin, Current, End };
// A resulting position before the start fails with kErrorNegativeSeek.
bool SeekFile(FileHandle file, int64_t offset, SeekOrigin origin, uint64_t* position);

// Reads until `count` bytes have come or the file ends; `got` tells how many.
[[nodiscard]] bool ReadFile(FileHandle file, void* address, uint32_t count, uint32_t& got);
// Writes all `count` bytes or fails; a full disk gives kErrorDiskFull.
bool WriteFile(FileHandle file, const void* address, uint32_t count);

// ---- Entries --------------------------------------------------------------------------

struct FileStatus {
  bool isDirectory = false;
  bool isSymbolicLink = false;  // the entry itself is a link
  bool readOnly = false;        // no write permission for the owner
  bool hidden = false;          // the name starts with a dot
  uint64_t size = 0;
  uint64_t creationTime = 0;  // file times; birth time, else modification
  uint64_t modificationTime = 0;
  uint64_t accessTime = 0;
};

// A link is followed; a link whose target is missing still exists and is
// described by itself. A trailing separator is ignored.
bool GetFileStatus(const std::string& path, FileStatus& status);
// Whether the entry itself (trailing separator ignored) is a symbolic link.
bool IsSymbolicLink(const std::string& path);

// Creates an empty file when nothing of that name exists; an existing file
// is left untouched.
bool CreateEmptyFile(const std::string& path);
bool CreateFolder(const std::string& path);
// Creates an empty file only when nothing of that name exists.
bool CreateNewFile(const std::string& path);
// Removes a file or a symbolic link (never what a link points to).
bool RemoveFile(const std::string& path);
// Puts a file in the place of another in one step, so that a reader finds
// either the old file or the new one whole; both lie on one volume. The new
// file keeps the old one's permission bits (and its group, where allowed).
bool ReplaceFile(const std::string& from, const std::string& to);
// Moves a file onto another path, replacing what is there, also across
// volumes: there the data is copied beside the target, written through to
// the disk and renamed into place before the source is removed. On failure
// the target is as it was.
bool MoveFileReplacing(const std::string& from, const std::string& to);
// Removes an empty folder.
bool RemoveFolder(const std::string& path);
// The names in a folder, "." and ".." left out, in the system's order.
bool ListFolder(const std::string& path, std::vector<std::string>& names);
// The absolute path with links, "." and ".." resolved.
bool ResolvePath(const std::string& path, std::string& resolved);
bool GetCurrentFolder(std::string& path);

// ---- Volumes ---------------------------------------------------------------------------

// One bit per volume the host reaches by a root of its own; bit 0 is the
// root of the native syntax.
uint32_t LogicalDrives();
// The root path of the volume of a bit of LogicalDrives.
std::string DriveRoot(uint32_t bit);

inline constexpr uint32_t kDriveUnknown = 0;
inline constexpr uint32_t kDriveNoRootDirectory = 1;
inline constexpr uint32_t kDriveRemovable = 2;
inline constexpr uint32_t kDriveFixed = 3;
inline constexpr uint32_t kDriveRemote = 4;
inline constexpr uint32_t kDriveCompactDisc = 5;
inline constexpr uint32_t kDriveRamDisk = 6;

uint32_t GetDriveType(const std::string& root);
// Sizes as clusters of sectors, scaled so that every figure fits 32 bits.
bool GetDiskFreeSpace(const std::string& root, uint32_t& sectorsPerCluster,
                      uint32_t& bytesPerSector, uint32_t& freeClusters, uint32_t& totalClusters);
// The label of the volume mounted at the root; false when it has none.
bool GetVolumeLabel(const std::string& root, std::string& label);

}  // namespace platform
