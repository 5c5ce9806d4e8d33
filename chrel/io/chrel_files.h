// The colour engine's thin layer over the host's files: an owned file handle
// with big-endian integer reads and writes, file-system queries, path text
// (parts, joins, UTF-8 and UTF-16 forms, engine strings of paths) and a
// folder iterator that follows symbolic links. Paths are UTF-16 with '/' as
// the only separator and no length limit; only the client's fixed path
// buffer keeps 260 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chrel/core/chrel_calendar_time.h"
#include "platform/files.h"

namespace chrel {

class ChrelGlobals;
class ChrelString;

using ChrelPath = std::u16string;

inline constexpr char16_t kChrelPathSeparator = u'/';
// The client's path buffer, in bytes with its terminating NUL.
inline constexpr uint32_t kChrelPathBufferSize = 260;

class ChrelFileHandle {
 public:
  ChrelFileHandle() = default;
  ~ChrelFileHandle() { Close(); }
  ChrelFileHandle(const ChrelFileHandle&) = delete;
  ChrelFileHandle& operator=(const ChrelFileHandle&) = delete;

  // Read access, others may read; 'fnf ' when it cannot be opened.
  void OpenForReading(const ChrelPath& path);
  // Any file of that name is deleted first; 'io  ' on failure.
  void CreateForWriting(const ChrelPath& path);
  void Close();
  bool IsOpen() const { return fFile != platform::kNoFile; }

  // -1 on failure.
  [[nodiscard]] int64_t Position() const;
  [[nodiscard]] int64_t Length() const;
  // 'eof ' on failure.
  void SetPosition(int64_t position);

  // 'io  ' when the read fails; a short read zero-fills the rest of the
  // buffer, then gives 'eof '.
  void Read(void* buffer, uint32_t count);
  // 'io  ' when the write fails.
  void Write(const void* buffer, uint32_t count);

  void ReadUInt16Array(uint16_t* values, uint32_t count);
  [[nodiscard]] uint16_t ReadUInt16();
  [[nodiscard]] uint32_t ReadUInt32();
  // The most significant half first.
  [[nodiscard]] uint64_t ReadUInt64();
  void WriteUInt16Array(const uint16_t* values, uint32_t count);
  void WriteUInt16(uint16_t value);
  void WriteUInt32(uint32_t value);
  void WriteUInt64(uint64_t value);

 private:
  platform::FileHandle fFile = platform::kNoFile;
};

// ---- Text forms ----------------------------------------------------------

// Empty when the text is not well-formed; a byte of a file name that is
// not UTF-8 passes as its unit (platform/files.h).
[[nodiscard]] ChrelPath ChrelUTF8ToWide(const std::string& text);
[[nodiscard]] std::string ChrelWideToUTF8(const ChrelPath& path);
// The string's default Unicode text, else its single-byte text as UTF-8.
[[nodiscard]] ChrelPath ChrelPathFromString(const ChrelString& string);
// A string whose single-byte text is the UTF-8 form and whose item
// (language 0) is the path; a separator is added to an existing folder's
// path when asked. One reference for the caller.
[[nodiscard]] ChrelString* ChrelPathToString(ChrelGlobals* context,
                                             const ChrelPath& path,
                                             bool addSeparator);
// The UTF-8 form into a zeroed buffer of kChrelPathBufferSize bytes; a
// form that does not fit with its NUL leaves it empty and answers false.
bool ChrelPathToBuffer(const ChrelPath& path, char* buffer, bool addSeparator);

// ---- File-system queries -------------------------------------------------

// The last write time in UTC; false, and all fields 0, when not found.
bool ChrelFileDate(const ChrelPath& path, ChrelCalendarTime& date);
// Orders two dates field by field: negative, 0 or positive.
[[nodiscard]] int ChrelCompareDates(const ChrelCalendarTime& a,
                                    const ChrelCalendarTime& b);
// The raw last write time (100 ns since 1601) and the size.
[[nodiscard]] bool ChrelFileTimeAndSize(const ChrelPath& path, uint64_t& time,
                                        uint64_t& size);
bool ChrelDeleteFile(const ChrelPath& path);
[[nodiscard]] bool ChrelIsDirectory(const ChrelPath& path);
[[nodiscard]] bool ChrelPathsEqual(const ChrelPath& a, const ChrelPath& b);
// Moves `source` onto `target`, across volumes too, written through; when
// that fails the source is deleted and 'flck' thrown.
void ChrelReplaceFile(const ChrelPath& target, const ChrelPath& source);
// The target of a symbolic link; false for anything else and for a link
// whose target is missing.
[[nodiscard]] bool ChrelResolveShortcut(const ChrelPath& path,
                                        ChrelPath& target);

// ---- Path parts ----------------------------------------------------------

// An existing folder's path itself; else up to and including the last
// separator; empty without one.
[[nodiscard]] ChrelPath ChrelDirectoryPart(const ChrelPath& path);
// Empty for an existing folder; else the text after the last separator.
[[nodiscard]] ChrelPath ChrelFileNamePart(const ChrelPath& path);
// The file name up to its last full stop; empty without one.
[[nodiscard]] ChrelPath ChrelFileStem(const ChrelPath& path);
// The text after the last full stop, upper-cased, equals `upperName`.
[[nodiscard]] bool ChrelHasExtension(const ChrelPath& path,
                                     const char* upperName);
// Appends a component with exactly one separator between the two.
void ChrelJoinPath(ChrelPath& path, const ChrelPath& component);
void ChrelJoinPath(ChrelPath& path, const char* utf8Component);
// Joins, and keeps the result when it names a folder (made when `create`
// is set and it is missing); otherwise `path` is left as it was.
[[nodiscard]] bool ChrelJoinAndCreate(ChrelPath& path, const char* component,
                                      bool create);

// ---- Folder listing ------------------------------------------------------

struct ChrelDirEntry {
  ChrelPath path;    // the folder joined with the entry's name
  ChrelPath target;  // a link's target, else the path
  bool isShortcut = false;
  bool isDirectory = false;
  uint32_t typeCode = 0;  // always 0 here
  bool hasDate = false;   // files only
  ChrelCalendarTime date;
};

// Entries in name order, "." and ".." left out; a link whose target is
// missing is skipped.
class ChrelDirIterator {
 public:
  void Start(const ChrelPath& folder);
  // False at the end (and for a folder that cannot be listed).
  [[nodiscard]] bool Next(ChrelDirEntry& entry);
  void End();

 private:
  ChrelPath fFolder;
  bool fStarted = false;
  std::vector<std::string> fNames;
  size_t fIndex = 0;
};

}  // namespace chrel
