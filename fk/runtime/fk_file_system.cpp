/*
 * Maps the engine's files, folders and streams onto the platform layer. A file system resolves a
 * path or a special kind to a directory object, the directory hands out files and subfolders, and
 * a file opens streams; these objects hold only a path, while a stream holds a handle. Failures of
 * the platform layer are read from its last-error value and thrown as engine codes, so that value
 * must be read before another platform call can change it. Files that must appear whole are
 * written to a temporary and put in place by a commit.
 */
#include "fk/runtime/fk_file_system.h"

#include <atomic>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_parse_utils.h"
#include "platform/cache_folder.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/positional_files.h"
#include "platform/shell.h"
#include "platform/syserror.h"

namespace {

// The file system constructed last, or null; it is not owned here.
std::atomic<fk_file_system*> gFileSystem{nullptr};

// The limit applies to the finished path, a closing separator included.
constexpr size_t kMaxPathLength = 4095;

// Indexed by the folder kind, so the order must follow the kind constants. GetEngineDataFolder
// checks the range before it reads from here.
const char* const kEngineDataFolderNames[] = {
    "Settings",         "Curves",       "CameraProfiles",
    "LocalCorrections", "LensProfiles", "LensProfileDefaults"};

[[noreturn]] void Throw(int32_t code, bool silent) {
  ThrowDngError(code, nullptr, nullptr, silent);
}

// The system's failure as the engine's code: access denied, not found and
// memory full have codes of their own, everything else the operation's.
[[noreturn]] void ThrowSystemError(int32_t accessDeniedCode,
                                   int32_t notFoundCode, int32_t otherCode,
                                   bool silent = false) {
  // Relies on the error left by the call that failed, so nothing that can change it may run
  // between that call and this one.
  switch (platform::GetLastError()) {
    case platform::kErrorAccessDenied:
      Throw(accessDeniedCode, silent);
    case platform::kErrorFileNotFound:
    case platform::kErrorPathNotFound:
      Throw(notFoundCode, silent);
    case platform::kErrorOutOfMemory:
      Throw(dng_error_memory_full, silent);
    default:
      Throw(otherCode, silent);
  }
}

enum class EntryKind { kMissing, kFolder, kFile };

EntryKind KindOf(const std::string& path) {
  platform::FileStatus status;
  // A status that cannot be read for any reason counts as missing, denied access included. Callers
  // that need the difference ask for the last error next.
  if (!platform::GetFileStatus(path, status)) return EntryKind::kMissing;
  return status.isDirectory ? EntryKind::kFolder : EntryKind::kFile;
}

std::string WithSeparator(std::string path) {
  // An empty path becomes a lone separator, which is the root folder.
  if (path.empty() || path.back() != kFKPathSeparator)
    path.push_back(kFKPathSeparator);
  return path;
}

const char* SafeText(const char* text) { return text ? text : ""; }

dng_utf8_string ToUtf8(const std::string& text) {
  dng_utf8_string s;
  s.AssignText(text.c_str());
  return s;
}

// A per-user root: made owner-only when missing, with the folders above.
std::string EnsureUserRoot(const std::string& path) {
  // A folder that already exists is returned as it is, with its permissions unchanged.
  if (path.empty() || KindOf(path) == EntryKind::kFolder) return path;
  std::string partial;
  // Starts past the leading separator, so that "/a/b" is tried as "/a" and then "/a/b", without an
  // empty first part.
  size_t start = 1;
  while (start <= path.size()) {
    size_t slash = path.find(kFKPathSeparator, start);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    if (KindOf(partial) != EntryKind::kFolder)
      (void)platform::CreatePrivateFolder(partial);  // checked below
    start = slash + 1;
  }
  return path;
}

}  // namespace

// ---- paths
// ---------------------------------------------------------------------

bool MakeFullPath(const std::string& path, std::string& full,
                  size_t& filePart) {
  // Works on the text alone: the path need not exist and links are not followed. With the current
  // folder "/home/u", "a/../b" becomes "/home/u/b" and filePart is 8, the index of the last name.
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != kFKPathSeparator) {
    std::string cwd;
    if (!platform::GetCurrentFolder(cwd)) return false;
    absolute = WithSeparator(cwd) + absolute;
  }
  // Remembered here because the split below drops empty parts, and with them a closing separator.
  const bool trailing = absolute.back() == kFKPathSeparator;

  std::vector<std::string> parts;
  size_t start = 0;
  while (start < absolute.size()) {
    size_t slash = absolute.find(kFKPathSeparator, start);
    if (slash == std::string::npos) slash = absolute.size();
    const std::string part = absolute.substr(start, slash - start);
    if (part == "..") {
      // At the root there is nothing to remove, so "/.." stays the root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }

  full.clear();
  for (const std::string& part : parts) {
    full.push_back(kFKPathSeparator);
    full += part;
  }
  // No parts left means the root itself, which still needs its separator.
  if (full.empty() || trailing) full.push_back(kFKPathSeparator);
  if (full.size() > kMaxPathLength) return false;
  // Equals full.size() when the path ends in a separator and so names a folder; callers test for
  // that.
  filePart = full.find_last_of(kFKPathSeparator) + 1;
  return true;
}

std::string NativePathOf(const fk_file& file) {
  // Only this file system's own classes carry a native path, so an object of another
  // implementation is a programming error.
  const auto* base = dynamic_cast<const fk_base_file*>(&file);
  if (!base) ThrowProgramError("Not a file of this file system");
  return base->NativePath();
}

std::string NativePathOf(const fk_directory& dir) {
  const auto* base = dynamic_cast<const fk_base_directory*>(&dir);
  if (!base) ThrowProgramError("Not a directory of this file system");
  return base->NativePath();
}

// ---- fk_file_system
// ------------------------------------------------------------

fk_file_system::fk_file_system() { gFileSystem.store(this); }

fk_file_system::~fk_file_system() {
  fk_file_system* self = this;
  // Clears the pointer only if it still names this object; one constructed later stays registered.
  // The exchange may overwrite its expected value, hence the local copy.
  gFileSystem.compare_exchange_strong(self, nullptr);
}

fk_file_system* fk_file_system::Get() { return gFileSystem.load(); }

fk_special_roots fk_special_roots::FromEnvironment() {
  fk_special_roots roots;
  roots.userData = platform::UserConfigFolder();
  std::string shared;
  // The shared folder is optional: when it is not found the root stays empty, and only a request
  // for it fails.
  if (platform::GetSpecialFolder(platform::kFolderCommonApplicationData, false,
                                 shared))
    roots.sharedData = shared;
  roots.cacheRoot = platform::UserCacheFolder();
  roots.home = platform::HomeFolder();
  return roots;
}

bool fk_special_roots::FindUnusable(std::string& path, bool& notAFolder) const {
  // The first unusable root is the one reported. The shared and temporary roots are left out,
  // because SpecialDirectory checks them when they are asked for.
  for (const std::string* root : {&userData, &cacheRoot, &home}) {
    if (root->empty()) {
      // An empty path tells the caller that the root is not known at all, as opposed to known but
      // unusable.
      path.clear();
      notAFolder = false;
      return true;
    }
    if (KindOf(*root) == EntryKind::kFolder) continue;
    // The nearest entry on the way that is wrong names the cause.
    size_t start = 1;
    while (start <= root->size()) {
      size_t slash = root->find(kFKPathSeparator, start);
      if (slash == std::string::npos) slash = root->size();
      const std::string partial = root->substr(0, slash);
      const EntryKind kind = KindOf(partial);
      // If "/home/u" is a folder and "/home/u/x" a plain file, a root of "/home/u/x/y" is reported
      // as "/home/u/x" with notAFolder set.
      if (kind != EntryKind::kFolder) {
        path = partial;
        notAFolder = kind == EntryKind::kFile;
        return true;
      }
      start = slash + 1;
    }
    // Reached only if each part reads as a folder by now, for instance when the root was created
    // between the two checks.
    path = *root;
    notAFolder = false;
    return true;
  }
  return false;
}

fk_base_file_system::fk_base_file_system(fk_special_roots roots)
    : fRoots(std::move(roots)) {
  // A fresh account has no configuration or cache folder yet; the engine
  // makes them rather than refuse to start.
  EnsureUserRoot(fRoots.userData);
  // Creation reports nothing here, so the check below decides. It also covers the home folder,
  // which is not created.
  EnsureUserRoot(fRoots.cacheRoot);
  std::string path;
  bool notAFolder = false;
  if (fRoots.FindUnusable(path, notAFolder))
    ThrowDngError(fk_error_directory_not_found);
}

std::unique_ptr<fk_directory> fk_base_file_system::DirectoryAt(
    const char* path, bool silent) const {
  const std::string p = WithSeparator(SafeText(path));
  switch (KindOf(p)) {
    case EntryKind::kFolder:
      return std::make_unique<fk_base_directory>(p);
    case EntryKind::kFile:
      // Throw does not return, so this case cannot run on into the next.
      Throw(fk_error_not_a_directory, silent);
    case EntryKind::kMissing:
      break;
  }
  Throw(fk_error_directory_not_found, silent);
}

std::unique_ptr<fk_directory> fk_base_file_system::SpecialDirectory(
    uint32_t kind, bool create, bool silent) const {
  // The cache kind returns from inside the switch; the other kinds only choose a root, which the
  // check at the end tests for all of them.
  std::string root;
  switch (kind) {
    case fk_special_user_data:
      root = fRoots.userData;
      break;
    case fk_special_shared_data:
      root = fRoots.sharedData;
      break;
    case fk_special_engine_cache: {
      // The cache root itself must already exist; create applies only to the three folders below
      // it.
      if (root = fRoots.cacheRoot;
          root.empty() || KindOf(root) != EntryKind::kFolder)
        Throw(fk_error_directory_not_found, silent);
      // The cache holds what the user opened: no one else may look in.
      fk_base_directory dir(root);
      auto nelvo = dir.PrivateDirectory("Nelvo", create, silent);
      // The cast holds because PrivateDirectory gets its result from SubDirectory, which returns
      // nothing but fk_base_directory objects.
      auto fennick = static_cast<fk_base_directory&>(*nelvo).PrivateDirectory(
          "Fennick", create, silent);
      return static_cast<fk_base_directory&>(*fennick).PrivateDirectory(
          "Cache", create, silent);
    }
    case fk_special_temporary:
      // A temporary root given to the constructor wins over the platform's. FromEnvironment leaves
      // it unset.
      root =
          fRoots.temporary.empty() ? platform::TempFolder() : fRoots.temporary;
      break;
    case fk_special_home:
      root = fRoots.home;
      break;
    default:
      ThrowProgramError("Unknown special directory");
  }
  // These roots are not created, whatever create says.
  if (root.empty() || KindOf(root) != EntryKind::kFolder)
    Throw(fk_error_directory_not_found, silent);
  return std::make_unique<fk_base_directory>(root);
}

std::unique_ptr<fk_file> fk_base_file_system::FileAt(const char* path,
                                                     bool create,
                                                     bool silent) const {
  std::string full;
  size_t filePart = 0;
  // A path that is too long, or a relative one without a current folder, is reported as a file not
  // found.
  if (!MakeFullPath(SafeText(path), full, filePart))
    Throw(fk_error_file_not_found, silent);
  // A path that ends in a separator has no file name.
  if (filePart >= full.size()) Throw(fk_error_not_a_file, silent);
  // The folder must exist even when create is set, since only the file is created. A missing
  // folder is therefore reported as such, not as a missing file.
  const auto dir = DirectoryAt(full.substr(0, filePart).c_str(), silent);
  return dir->File(full.c_str() + filePart, create, silent);
}

uint64_t fk_base_file_system::CurrentTime() const {
  return platform::CurrentFileTime();
}

// ---- fk_base_directory
// ---------------------------------------------------------

fk_base_directory::fk_base_directory(const std::string& path)
    : fPath(WithSeparator(path)) {}

std::unique_ptr<fk_directory> fk_base_directory::Clone() const {
  return std::make_unique<fk_base_directory>(fPath);
}

std::unique_ptr<fk_file> fk_base_directory::File(const char* name, bool create,
                                                 bool silent) const {
  // The name can be appended directly because the constructor makes fPath end in a separator.
  const std::string path = fPath + SafeText(name);
  switch (KindOf(path)) {
    case EntryKind::kFile:
      return std::make_unique<fk_base_file>(path);
    case EntryKind::kFolder:
      Throw(fk_error_not_a_file, silent);
    case EntryKind::kMissing:
      break;
  }
  if (!create) {
    // KindOf gives the same answer for a file that is absent and one that may not be looked at;
    // its last error still tells them apart here.
    if (platform::GetLastError() == platform::kErrorAccessDenied)
      Throw(fk_error_access_denied, silent);
    Throw(fk_error_file_not_found, silent);
  }
  // The file is created at once, so the object returned names an existing file and not just a
  // planned one.
  if (!platform::CreateEmptyFile(path)) {
    if (platform::GetLastError() == platform::kErrorAccessDenied)
      Throw(fk_error_write_access_denied, silent);
    Throw(fk_error_create_file_failed, silent);
  }
  return std::make_unique<fk_base_file>(path);
}

bool fk_base_directory::FindFile(const char* name,
                                 std::unique_ptr<fk_file>& file) const {
  const std::string path = fPath + SafeText(name);
  // A folder of that name counts as not found, and the caller's pointer is left untouched.
  if (KindOf(path) != EntryKind::kFile) return false;
  file = std::make_unique<fk_base_file>(path);
  return true;
}

std::unique_ptr<fk_directory> fk_base_directory::SubDirectory(
    const char* name, bool create, bool privateFolder, bool silent) const {
  const std::string path = fPath + SafeText(name) + kFKPathSeparator;
  switch (KindOf(path)) {
    case EntryKind::kFolder:
      return std::make_unique<fk_base_directory>(path);
    case EntryKind::kFile:
      Throw(fk_error_directory_not_found, silent);
    case EntryKind::kMissing:
      break;
  }
  if (!create) Throw(fk_error_directory_not_found, silent);
  // The closing separator is taken off for the call that creates the folder.
  const std::string bare = path.substr(0, path.size() - 1);
  // The private choice matters only for a new folder; an existing one was returned above without a
  // look at its permissions.
  const bool made = privateFolder ? platform::CreatePrivateFolder(bare)
                                  : platform::CreateFolder(bare);
  // A failed creation is accepted if the folder is there now, as when another process made it
  // first.
  if (!made && KindOf(path) != EntryKind::kFolder)
    Throw(fk_error_create_directory_failed, silent);
  return std::make_unique<fk_base_directory>(path);
}

std::unique_ptr<fk_directory> fk_base_directory::Directory(const char* name,
                                                           bool create,
                                                           bool silent) const {
  return SubDirectory(name, create, false, silent);
}

std::unique_ptr<fk_directory> fk_base_directory::PrivateDirectory(
    const char* name, bool create, bool silent) const {
  return SubDirectory(name, create, true, silent);
}

bool fk_base_directory::FindDirectory(
    const char* name, std::unique_ptr<fk_directory>& dir) const {
  const std::string path = fPath + SafeText(name) + kFKPathSeparator;
  if (KindOf(path) != EntryKind::kFolder) return false;
  dir = std::make_unique<fk_base_directory>(path);
  return true;
}

dng_utf8_string fk_base_directory::Path() const { return ToUtf8(fPath); }

void fk_base_directory::List(dng_utf8_string_list& fileNames,
                             dng_utf8_string_list* folderNames) const {
  std::vector<std::string> names;
  // A folder that cannot be listed looks like an empty one. Otherwise names are appended to
  // whatever the lists already hold.
  if (!platform::ListFolder(fPath, names)) return;
  for (const std::string& name : names) {
    // An entry whose status cannot be read goes among the files. Folders are dropped when the
    // caller passes no list for them.
    if (KindOf(fPath + name) == EntryKind::kFolder) {
      if (folderNames) folderNames->Append(ToUtf8(name));
    } else {
      fileNames.Append(ToUtf8(name));
    }
  }
}

bool fk_base_directory::SameAs(const fk_directory& other) const {
  // Compares text, so the same folder reached through a link or a different spelling counts as
  // another.
  return fPath == NativePathOf(other);
}

// ---- fk_base_file
// --------------------------------------------------------------

std::unique_ptr<dng_stream> fk_base_file::OpenStream(
    uint32_t mode, uint32_t bufferSize) const {
  // Modes 0 and 1 read, and 0 asks for full sharing. Modes 2 and 3 read and write and create the
  // file if needed, and 3 also cuts it to zero length.
  if (mode > 3) ThrowProgramError("Bad stream mode");
  const bool writing = mode >= 2;
  platform::FileHandle file = platform::kNoFile;
  if (writing) {
    // When creation fails the open is skipped, so the last error still describes the creation.
    if (platform::CreateEmptyFile(fPath))
      file = platform::OpenFile(fPath, platform::kOpenReadWrite);
  } else {
    file = platform::OpenFile(fPath, mode == 0 ? platform::kOpenReadShareAll
                                               : platform::kOpenReadOnly);
  }
  if (file == platform::kNoFile) {
    ThrowSystemError(
        writing ? fk_error_write_access_denied : fk_error_access_denied,
        fk_error_file_not_found, dng_error_open_failed);
  }
  if (mode == 3 && !platform::SetFileLength(file, 0)) {
    // No stream owns the handle yet, so it is closed here. Closing may change the last error,
    // which is therefore saved and put back for ThrowSystemError.
    const uint32_t error = platform::GetLastError();
    platform::CloseFile(file);
    platform::SetLastError(error);
    ThrowSystemError(fk_error_write_access_denied, dng_error_open_failed,
                     dng_error_open_failed);
  }
  return std::make_unique<fk_base_file_stream>(file, true, bufferSize);
}

std::unique_ptr<fk_directory> fk_base_file::Parent() const {
  std::string full;
  size_t filePart = 0;
  // Equal lengths mean there was nothing to resolve. "/a/b/../c" shrinks from 9 characters to the
  // 4 of "/a/c" and is refused.
  if (!MakeFullPath(fPath, full, filePart) || full.size() != fPath.size())
    ThrowProgramError("Not a full file path");
  if (filePart >= full.size()) ThrowDngError(fk_error_not_a_file);
  return std::make_unique<fk_base_directory>(full.substr(0, filePart));
}

dng_utf8_string fk_base_file::Name() const {
  std::string full;
  size_t filePart = 0;
  // Name holds to the same rule as Parent, so the two split a path at the same place.
  if (!MakeFullPath(fPath, full, filePart) || full.size() != fPath.size())
    ThrowProgramError("Not a full file path");
  if (filePart >= full.size()) ThrowDngError(fk_error_not_a_file);
  return ToUtf8(full.substr(filePart));
}

void fk_base_file::Delete() const {
  if (!platform::RemoveFile(fPath)) ThrowDngError(fk_error_delete_file_failed);
}

dng_utf8_string fk_base_file::Path() const { return ToUtf8(fPath); }

uint64_t fk_base_file::CreationTime() const {
  platform::FileStatus status;
  // Zero stands for a time that could not be read, so callers get no exception here.
  return platform::GetFileStatus(fPath, status) ? status.creationTime : 0;
}

uint64_t fk_base_file::ModificationTime() const {
  platform::FileStatus status;
  return platform::GetFileStatus(fPath, status) ? status.modificationTime : 0;
}

bool fk_base_file::SameAs(const fk_file& other) const {
  // A comparison of text, as for directories; a file of another implementation throws.
  return fPath == NativePathOf(other);
}

// ---- Private files
// -------------------------------------------------------------

std::unique_ptr<dng_stream> OpenOwnFileStream(const fk_directory& dir,
                                              const char* name,
                                              uint32_t bufferSize) {
  const std::string path = NativePathOf(dir) + SafeText(name);
  const platform::FileHandle file = platform::OpenOwnFile(path, false);
  if (file == platform::kNoFile)
    ThrowSystemError(fk_error_access_denied, fk_error_file_not_found,
                     dng_error_open_failed);
  // The stream owns the handle and closes it when destroyed.
  return std::make_unique<fk_base_file_stream>(file, true, bufferSize);
}

fk_private_replacement::fk_private_replacement(const fk_directory& dir,
                                               const char* name,
                                               uint32_t bufferSize)
    : fFile(std::make_unique<platform::ReplacementFile>(NativePathOf(dir) +
                                                        SafeText(name))) {
  if (!fFile->Ok())
    ThrowSystemError(fk_error_write_access_denied, fk_error_create_file_failed,
                     dng_error_open_failed);
  // Passed as not owned: the handle belongs to the replacement file, and the stream must not close
  // it.
  fStream =
      std::make_unique<fk_base_file_stream>(fFile->Handle(), false, bufferSize);
}

fk_private_replacement::~fk_private_replacement() {
  fStream.reset();  // before the temporary it writes to goes
}

void fk_private_replacement::Commit() {
  // Flushed explicitly so that a write error reaches the caller and stops the commit; the stream's
  // destructor would swallow it.
  fStream->FlushWriteBuffer();
  // The stream has to be gone before the file is put in place. It stays null afterwards, so Commit
  // can be called only once.
  fStream.reset();
  if (!fFile->Commit(platform::ReplacementMode::kPrivate))
    ThrowSystemError(fk_error_write_access_denied, dng_error_write_failed,
                     dng_error_write_failed);
}

// ---- fk_base_file_stream
// -------------------------------------------------------

fk_base_file_stream::fk_base_file_stream(platform::FileHandle file, bool owned,
                                         uint32_t bufferSize)
    : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), bufferSize),
      fFile(file),
      fOwned(owned) {}

fk_base_file_stream::~fk_base_file_stream() {
  try {
    // Must run in this destructor, while this class's WriteAt can still be called and the handle
    // is still open.
    FlushWriteBuffer();
  } catch (...) {
    // Nothing can report it from here; writers flush before they close.
  }
  if (fOwned) platform::CloseFile(fFile);
}

uint64_t fk_base_file_stream::QueryLength() {
  uint64_t length = 0;
  if (!platform::GetFileLength(fFile, length))
    ThrowSystemError(fk_error_access_denied, dng_error_read_failed,
                     dng_error_read_failed);
  return length;
}

void fk_base_file_stream::ReadAt(void* data, uint32_t count, uint64_t offset) {
  uint32_t got = 0;
  if (!platform::ReadFileAt(fFile, data, count, offset, got))
    ThrowSystemError(fk_error_access_denied, dng_error_read_failed,
                     dng_error_read_failed);
  // A short read is an error too: 100 bytes out of 512 asked for at the end of the file throws.
  if (got != count) ThrowReadFailed();
}

void fk_base_file_stream::ResizeTo(uint64_t length) {
  // Apart from denied access and lack of memory, each failure here is reported as a failed write.
  if (!platform::SetFileLength(fFile, length))
    ThrowSystemError(fk_error_write_access_denied, dng_error_write_failed,
                     dng_error_write_failed);
}

void fk_base_file_stream::WriteAt(const void* data, uint32_t count,
                                  uint64_t offset) {
  if (!platform::WriteFileAt(fFile, data, count, offset))
    ThrowSystemError(fk_error_write_access_denied, dng_error_write_failed,
                     dng_error_write_failed);
}

// ---- engine data folders
// -------------------------------------------------------

std::unique_ptr<fk_directory> GetEngineDataFolder(uint32_t kind, bool create,
                                                  bool perUser) {
  fk_file_system* fs = fk_file_system::Get();
  // The range check protects the name table, which is indexed by kind below.
  if (!fs || kind > fk_folder_lens_profile_defaults) return nullptr;
  // A caller that only looks expects that the folder may be missing, so the exception is then
  // marked silent.
  const bool silent = !create;
  try {
    auto root = fs->SpecialDirectory(
        perUser ? fk_special_user_data : fk_special_shared_data, create,
        silent);
    // With create set, each level is made on the way down, but the root must exist already.
    auto nelvo = root->Directory("Nelvo", create, silent);
    auto fennick = nelvo->Directory("Fennick", create, silent);
    return fennick->Directory(kEngineDataFolderNames[kind], create, silent);
  } catch (...) {
    // Every failure ends as null, so callers have to test the result and cannot learn the cause.
    return nullptr;
  }
}

bool ReplaceFileWhole(const std::string& path, const void* data, uint32_t count,
                      const fk_write_function& write) {
  // A temporary of this process's own, so another instance saving the same
  // file at once never meets it.
  platform::ReplacementFile temp(path);
  if (!temp.Ok()) return false;
  // With a count of zero nothing is written and an empty file is committed. A given write function
  // replaces the plain write and gets the temporary's handle.
  if (count != 0 &&
      !(write ? write(temp.Handle(), data, count) : temp.Write(data, count)))
    return false;
  // Only this step puts the new content in place; the earlier returns leave without a commit.
  return temp.Commit(platform::ReplacementMode::kLikeTarget);
}
