/*
 * Connects the engine's UTF-16 paths and big-endian numbers to the platform's file calls, which
 * take UTF-8 names. Paths pass through Native, whose result is empty when the text has no valid
 * form, so the file-system queries treat an empty name as failure. Integer reads and writes all
 * end in ChrelFileHandle's Read and Write, which turn platform failures into exceptions. The path
 * helpers and the folder iterator build on ChrelIsDirectory, so their answers depend on what is on
 * disk at the time of the call.
 */
#include "chrel/io/chrel_files.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <string_view>
#include <utility>

#include "base/utf.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/core/chrel_status.h"
#include "chrel/text/chrel_string.h"

namespace chrel {

namespace {

// Seconds from 1601, where file times start, to 1970, where Unix time starts.
constexpr int64_t kFileTimeUnixEpochSeconds = 11644473600LL;

std::string Native(const ChrelPath& path) { return ChrelWideToUTF8(path); }

ChrelCalendarTime CalendarOfFileTime(uint64_t fileTime) {
  // File times count 100 ns units, so 10000000 make a second: 116444736000000000 becomes
  // 11644473600 seconds and then Unix time 0.
  ChrelCalendarTime date;
  (void)ChrelCalendarTimeOfUnix(
      int64_t(fileTime / 10000000u) - kFileTimeUnixEpochSeconds, date);
  return date;  // all 0 when out of range
}

}  // namespace

// ---- File handle -----------------------------------------------------------

void ChrelFileHandle::OpenForReading(const ChrelPath& path) {
  Close();
  fFile = platform::OpenFile(Native(path), platform::kOpenReadOnly);
  if (fFile == platform::kNoFile) ThrowChrelException(kChrelFileNotFound);
}

void ChrelFileHandle::CreateForWriting(const ChrelPath& path) {
  // The old file is let go before the removal, which matters when this handle already has the same
  // path open.
  Close();
  const std::string native = Native(path);
  (void)platform::RemoveFile(native);  // a missing file is no failure
  if (native.empty() || !platform::CreateNewFile(native))
    ThrowChrelException(kChrelIOFailure);
  fFile = platform::OpenFile(native, platform::kOpenReadWrite);
  if (fFile == platform::kNoFile) ThrowChrelException(kChrelIOFailure);
}

void ChrelFileHandle::Close() {
  if (fFile != platform::kNoFile) platform::CloseFile(fFile);
  fFile = platform::kNoFile;
}

int64_t ChrelFileHandle::Position() const {
  // Seeking by 0 from the current place moves nothing and reports the position.
  uint64_t position = 0;
  if (!platform::SeekFile(fFile, 0, platform::SeekOrigin::Current, &position))
    return -1;
  return int64_t(position);
}

int64_t ChrelFileHandle::Length() const {
  uint64_t length = 0;
  if (!platform::GetFileLength(fFile, length)) return -1;
  return int64_t(length);
}

void ChrelFileHandle::SetPosition(int64_t position) {
  if (position < 0 || !platform::SeekFile(fFile, position,
                                          platform::SeekOrigin::Begin, nullptr))
    ThrowChrelException(kChrelEndOfData);
}

void ChrelFileHandle::Read(void* buffer, uint32_t count) {
  uint32_t got = 0;
  if (!platform::ReadFile(fFile, buffer, count, got))
    ThrowChrelException(kChrelIOFailure);
  if (got < count) {
    // With 10 bytes read of 16, bytes 10 to 15 are cleared, so a caller that catches the exception
    // finds no stale data.
    std::memset(static_cast<uint8_t*>(buffer) + got, 0, count - got);
    ThrowChrelException(kChrelEndOfData);
  }
}

void ChrelFileHandle::Write(const void* buffer, uint32_t count) {
  if (count && !platform::WriteFile(fFile, buffer, count))
    ThrowChrelException(kChrelIOFailure);
}

void ChrelFileHandle::ReadUInt16Array(uint16_t* values, uint32_t count) {
  // Keeps the byte count within 32 bits: 2147483647 values make 4294967294 bytes, and one more
  // would wrap to 0.
  if (count > UINT32_MAX / 2) ThrowChrelException(kChrelBadParameter);
  Read(values, count * 2);
  for (uint32_t i = 0; i < count; ++i) {
    // Each value is converted in place from its own two bytes, both read before the result is
    // stored: 0x12 0x34 becomes 0x1234 on any host.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(values + i);
    values[i] = uint16_t((b[0] << 8) | b[1]);
  }
}

uint16_t ChrelFileHandle::ReadUInt16() {
  uint16_t v = 0;
  ReadUInt16Array(&v, 1);
  return v;
}

uint32_t ChrelFileHandle::ReadUInt32() {
  uint8_t b[4];
  Read(b, 4);
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) |
         (uint32_t(b[2]) << 8) | b[3];
}

uint64_t ChrelFileHandle::ReadUInt64() {
  // The high half is read in its own statement because C++ does not fix the order of two calls
  // within one expression.
  const uint64_t high = ReadUInt32();
  return (high << 32) | ReadUInt32();
}

void ChrelFileHandle::WriteUInt16Array(const uint16_t* values, uint32_t count) {
  // Pieces of 256 values keep the staging buffer on the stack.
  uint8_t piece[512];
  while (count > 0) {
    // 600 values go out as pieces of 256, 256 and 88.
    const uint32_t n = std::min<uint32_t>(count, 256);
    for (uint32_t i = 0; i < n; ++i) {
      piece[2 * i] = uint8_t(values[i] >> 8);
      piece[2 * i + 1] = uint8_t(values[i]);
    }
    Write(piece, 2 * n);
    values += n;
    count -= n;
  }
}

void ChrelFileHandle::WriteUInt16(uint16_t value) {
  WriteUInt16Array(&value, 1);
}

void ChrelFileHandle::WriteUInt32(uint32_t value) {
  const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16),
                        uint8_t(value >> 8), uint8_t(value)};
  Write(b, 4);
}

void ChrelFileHandle::WriteUInt64(uint64_t value) {
  WriteUInt32(uint32_t(value >> 32));
  WriteUInt32(uint32_t(value));
}

// ---- Text forms ------------------------------------------------------------

ChrelPath ChrelUTF8ToWide(const std::string& text) {
  ChrelPath wide;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    // A byte of a file name that is not UTF-8 comes as its unit's form.
    if (const int byte = platform::FileNameByteAt(
            std::string_view(reinterpret_cast<const char*>(p), left));
        byte >= 0) {
      wide.push_back(char16_t(platform::kFileNameByteUnits + byte));
      // The form takes three bytes of text for one path unit; ChrelWideToUTF8 turns the unit back
      // into it.
      p += 3;
      left -= 3;
      continue;
    }
    const base::UtfDecoded d = base::DecodeUtf8(p, left);
    // One malformed sequence discards the whole result, so callers never get a truncated path that
    // might name another file.
    if (d.status != base::UtfStatus::kOk) return {};
    char16_t units[2];
    const size_t n = base::EncodeUtf16(d.codePoint, units);
    if (n == 0) return {};
    wide.append(units, n);
    p += d.length;
    left -= d.length;
  }
  return wide;
}

std::string ChrelWideToUTF8(const ChrelPath& path) {
  std::string text;
  const char16_t* p = path.data();
  size_t left = path.size();
  while (left > 0) {
    if (platform::IsFileNameByteUnit(*p)) {
      uint8_t form[6];
      // The encoder fills the buffer and returns its length while the arguments are evaluated, so
      // the bytes are ready when append copies them.
      text.append(reinterpret_cast<const char*>(form),
                  base::EncodeUtf8Extended(*p, form));
      ++p;
      --left;
      continue;
    }
    const base::UtfDecoded d = base::DecodeUtf16(p, left);
    if (d.status != base::UtfStatus::kOk) return {};
    uint8_t bytes[4];
    const size_t n = base::EncodeUtf8(d.codePoint, bytes);
    if (n == 0) return {};
    text.append(reinterpret_cast<const char*>(bytes), n);
    p += d.length;
    left -= d.length;
  }
  return text;
}

ChrelPath ChrelPathFromString(const ChrelString& string) {
  // A Unicode text that is present but empty still wins over the single-byte text and gives an
  // empty path.
  if (const char16_t* wide = string.DefaultUnicode()) return ChrelPath(wide);
  if (const char* narrow = string.SingleByte()) return ChrelUTF8ToWide(narrow);
  return {};
}

namespace {

ChrelPath WithSeparatorWhenFolder(const ChrelPath& path, bool addSeparator) {
  ChrelPath result = path;
  // "/a/b" becomes "/a/b/" only if it is an existing folder; files, missing paths and paths
  // already ending in a separator stay as they are.
  if (addSeparator && ChrelIsDirectory(path) &&
      (result.empty() || result.back() != kChrelPathSeparator))
    result.push_back(kChrelPathSeparator);
  return result;
}

}  // namespace

ChrelString* ChrelPathToString(ChrelGlobals* context, const ChrelPath& path,
                               bool addSeparator) {
  const ChrelPath full = WithSeparatorWhenFolder(path, addSeparator);
  const std::string utf8 = ChrelWideToUTF8(full);
  return ChrelMakeStringFromTexts(context, utf8.c_str(), full.c_str());
}

bool ChrelPathToBuffer(const ChrelPath& path, char* buffer, bool addSeparator) {
  std::memset(buffer, 0, kChrelPathBufferSize);
  const ChrelPath full = WithSeparatorWhenFolder(path, addSeparator);
  const std::string utf8 = ChrelWideToUTF8(full);
  // At most 259 bytes fit, which leaves the last zeroed byte as the NUL. The second test separates
  // a path that could not be converted from one that is really empty, which succeeds with an empty
  // buffer.
  if (utf8.size() >= kChrelPathBufferSize || (utf8.empty() && !full.empty()))
    return false;
  std::memcpy(buffer, utf8.data(), utf8.size());
  return true;
}

// ---- File-system queries ---------------------------------------------------

bool ChrelFileDate(const ChrelPath& path, ChrelCalendarTime& date) {
  date = ChrelCalendarTime{};
  platform::FileStatus status;
  const std::string native = Native(path);
  if (native.empty() || !platform::GetFileStatus(native, status)) return false;
  date = CalendarOfFileTime(status.modificationTime);
  return true;
}

int ChrelCompareDates(const ChrelCalendarTime& a, const ChrelCalendarTime& b) {
  const uint16_t left[6] = {a.year,  a.month,   a.day,
                            a.hours, a.minutes, a.seconds};
  const uint16_t right[6] = {b.year,  b.month,   b.day,
                             b.hours, b.minutes, b.seconds};
  // The fields run from year to seconds, so the first difference decides: 31 December 2023 comes
  // before 1 January 2024 on the year alone.
  for (int i = 0; i < 6; ++i)
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  return 0;
}

bool ChrelFileTimeAndSize(const ChrelPath& path, uint64_t& time,
                          uint64_t& size) {
  platform::FileStatus status;
  const std::string native = Native(path);
  if (native.empty() || !platform::GetFileStatus(native, status)) return false;
  // The outputs are written only on success; unlike ChrelFileDate, a failure leaves the caller's
  // values alone.
  time = status.modificationTime;
  size = status.size;
  return true;
}

bool ChrelDeleteFile(const ChrelPath& path) {
  const std::string native = Native(path);
  return !native.empty() && platform::RemoveFile(native);
}

bool ChrelIsDirectory(const ChrelPath& path) {
  platform::FileStatus status;
  const std::string native = Native(path);
  return !native.empty() && platform::GetFileStatus(native, status) &&
         status.isDirectory;
}

// Compares the text only, so "/a/b" and "/a/b/" differ even when they name the same folder.
bool ChrelPathsEqual(const ChrelPath& a, const ChrelPath& b) { return a == b; }

void ChrelReplaceFile(const ChrelPath& target, const ChrelPath& source) {
  const std::string to = Native(target);
  const std::string from = Native(source);
  // A path that cannot be converted counts as a failed move, so an unconvertible target also costs
  // the source file.
  if (to.empty() || from.empty() || !platform::MoveFileReplacing(from, to)) {
    ChrelDeleteFile(source);
    ThrowChrelException(kChrelFileLocked);
  }
}

bool ChrelResolveShortcut(const ChrelPath& path, ChrelPath& target) {
  const std::string native = Native(path);
  if (native.empty() || !platform::IsSymbolicLink(native)) return false;
  std::string resolved;
  platform::FileStatus status;
  // The status query confirms that the resolved file exists, and the target is assigned only after
  // every step has succeeded.
  if (!platform::ResolvePath(native, resolved) ||
      !platform::GetFileStatus(resolved, status))
    return false;
  ChrelPath wide = ChrelUTF8ToWide(resolved);
  if (wide.empty()) return false;
  target = std::move(wide);
  return true;
}

// ---- Path parts ------------------------------------------------------------

ChrelPath ChrelDirectoryPart(const ChrelPath& path) {
  // For "/a/b" this gives "/a/b" when that is a folder, without adding a separator, and "/a/"
  // otherwise.
  if (ChrelIsDirectory(path)) return path;
  const size_t slash = path.rfind(kChrelPathSeparator);
  return slash == ChrelPath::npos ? ChrelPath() : path.substr(0, slash + 1);
}

ChrelPath ChrelFileNamePart(const ChrelPath& path) {
  if (ChrelIsDirectory(path)) return {};
  const size_t slash = path.rfind(kChrelPathSeparator);
  return slash == ChrelPath::npos ? path : path.substr(slash + 1);
}

ChrelPath ChrelFileStem(const ChrelPath& path) {
  const ChrelPath name = ChrelFileNamePart(path);
  const size_t dot = name.rfind(u'.');
  // "scan.v2.icc" gives "scan.v2", and ".icc" gives an empty stem.
  return dot == ChrelPath::npos ? ChrelPath() : name.substr(0, dot);
}

bool ChrelHasExtension(const ChrelPath& path, const char* upperName) {
  const size_t dot = path.rfind(u'.');
  if (dot == ChrelPath::npos) return false;
  size_t i = dot + 1;
  const char* n = upperName;
  for (; i < path.size() && *n; ++i, ++n) {
    // Only the path's side is upper-cased, so a lower-case letter in the given name would never
    // match.
    if (std::towupper(wint_t(path[i])) != wint_t(uint8_t(*n))) return false;
  }
  // Both texts must end together; otherwise ".ic" or ".iccx" would pass for "ICC".
  return i == path.size() && *n == 0;
}

void ChrelJoinPath(ChrelPath& path, const ChrelPath& component) {
  if (path.empty()) {
    // An empty path takes the component unchanged, so a relative name does not turn into one that
    // starts at the root.
    path = component;
    return;
  }
  const bool ends = path.back() == kChrelPathSeparator;
  const bool starts =
      !component.empty() && component.front() == kChrelPathSeparator;
  if (ends && starts) {
    // "/a/" and "/b" each bring a separator, so the component's first character is skipped and the
    // result is "/a/b".
    path.append(component, 1);
  } else {
    // An empty component also leads here: "/a" becomes "/a/".
    if (!ends && !starts) path.push_back(kChrelPathSeparator);
    path += component;
  }
}

void ChrelJoinPath(ChrelPath& path, const char* utf8Component) {
  ChrelJoinPath(path, ChrelUTF8ToWide(utf8Component));
}

bool ChrelJoinAndCreate(ChrelPath& path, const char* component, bool create) {
  // Work is done on a copy, so the caller's path changes only once the folder is known to exist.
  ChrelPath joined = path;
  ChrelJoinPath(joined, component);
  if (!ChrelIsDirectory(joined)) {
    const std::string native = Native(joined);
    if (!create || native.empty() || !platform::CreateFolder(native) ||
        !ChrelIsDirectory(joined))
      return false;
  }
  path = std::move(joined);
  return true;
}

// ---- Folder listing --------------------------------------------------------

void ChrelDirIterator::Start(const ChrelPath& folder) {
  End();
  fFolder = folder;
}

bool ChrelDirIterator::Next(ChrelDirEntry& entry) {
  // The folder is read on the first call after Start and its names are kept, so entries added to
  // it later do not appear in a running iteration.
  if (!fStarted) {
    fStarted = true;
    fIndex = 0;
    const std::string native = Native(fFolder);
    if (native.empty() || !platform::ListFolder(native, fNames)) fNames.clear();
    // Names sort by their bytes, which puts "B" before "a".
    std::sort(fNames.begin(), fNames.end());
  }
  while (fIndex < fNames.size()) {
    const std::string& name = fNames[fIndex++];
    ChrelDirEntry e;
    e.path = fFolder;
    ChrelJoinPath(e.path, name.c_str());
    const std::string native = Native(e.path);
    if (native.empty()) continue;
    e.isShortcut = platform::IsSymbolicLink(native);
    if (e.isShortcut) {
      if (!ChrelResolveShortcut(e.path, e.target)) continue;  // dangling
    } else {
      e.target = e.path;
    }
    // The target is examined, not the link, so a link to a folder counts as a folder and a link to
    // a file carries that file's date.
    e.isDirectory = ChrelIsDirectory(e.target);
    if (!e.isDirectory) e.hasDate = ChrelFileDate(e.target, e.date);
    // The caller's entry is replaced only by a complete one; at the end of the listing it keeps
    // its previous content.
    entry = std::move(e);
    return true;
  }
  return false;
}

void ChrelDirIterator::End() {
  // The folder itself is kept, so calling Next after End lists the same folder again from the
  // beginning.
  fStarted = false;
  fNames.clear();
  fIndex = 0;
}

}  // namespace chrel
