// The raw engine's own file layer: one process-wide file system (folders
// by path, special folders, files by path, the time), folders (files and
// sub-folders by name, listing), files (streams, parent, name, delete,
// times) and a DNG stream over an open file, plus the engine's per-user
// and all-users data folders. Every engine file goes through it.
//
// Paths are UTF-8 with the native separator; a folder's path always ends
// with one. Times are 100-ns intervals since 1601 (UTC), 0 for none. Every
// failure is a dng_exception with one of the codes below; the `silent`
// flag of an operation only travels with its error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dng/base/dng_string.h"
#include "dng/io/dng_stream.h"
#include "platform/files.h"
#include "platform/safe_files.h"

class dng_utf8_string_list;

inline constexpr char kFKPathSeparator = '/';

enum fk_file_error : int32_t {
  fk_error_access_denied = 200007,
  fk_error_write_access_denied = 200008,
  fk_error_file_not_found = 200009,
  fk_error_directory_not_found = 200010,
  fk_error_not_a_file = 200011,
  fk_error_not_a_directory = 200012,
  fk_error_create_file_failed = 200013,
  fk_error_create_directory_failed = 200014,
  fk_error_delete_file_failed = 200015
};

// Kinds of SpecialDirectory.
enum fk_special_directory : uint32_t {
  fk_special_user_data = 0,    // per-user settings
  fk_special_shared_data = 1,  // all users
  fk_special_engine_cache = 2,
  fk_special_temporary = 3,
  fk_special_home = 4
};

// Kinds of GetEngineDataFolder.
enum fk_engine_data_folder : uint32_t {
  fk_folder_settings = 0,
  fk_folder_curves = 1,
  fk_folder_camera_profiles = 2,
  fk_folder_local_corrections = 3,
  fk_folder_lens_profiles = 4,
  fk_folder_lens_profile_defaults = 5
};

class fk_file;

class fk_directory {
 public:
  fk_directory() = default;
  virtual ~fk_directory() = default;
  fk_directory(const fk_directory&) = delete;
  fk_directory& operator=(const fk_directory&) = delete;

  virtual std::unique_ptr<fk_directory> Clone() const = 0;
  // An existing file of that name; with `create` an empty one is made when
  // nothing is there.
  virtual std::unique_ptr<fk_file> File(const char* name, bool create,
                                        bool silent = false) const = 0;
  // Never creates and never throws for a missing or wrong-kind entry.
  virtual bool FindFile(const char* name,
                        std::unique_ptr<fk_file>& file) const = 0;
  // An existing sub-folder; with `create` one level is made.
  virtual std::unique_ptr<fk_directory> Directory(
      const char* name, bool create, bool silent = false) const = 0;
  virtual bool FindDirectory(const char* name,
                             std::unique_ptr<fk_directory>& dir) const = 0;
  virtual dng_utf8_string Path() const = 0;
  // Plain names in the system's order; folders go to `folderNames` when it
  // is given and are skipped otherwise.
  virtual void List(dng_utf8_string_list& fileNames,
                    dng_utf8_string_list* folderNames) const = 0;
  virtual bool SameAs(const fk_directory& other) const = 0;
};

class fk_file {
 public:
  fk_file() = default;
  virtual ~fk_file() = default;
  fk_file(const fk_file&) = delete;
  fk_file& operator=(const fk_file&) = delete;

  // Modes: 0 read, others may do anything; 1 read, others may read;
  // 2 read and write, made when missing; 3 as 2, emptied.
  virtual std::unique_ptr<dng_stream> OpenStream(
      uint32_t mode,
      uint32_t bufferSize = dng_stream::kDefaultBufferSize) const = 0;
  virtual std::unique_ptr<fk_directory> Parent() const = 0;
  virtual dng_utf8_string Name() const = 0;
  virtual void Delete() const = 0;
  // Empty rather than fail.
  virtual dng_utf8_string Path() const = 0;
  // 0 when the file cannot be asked.
  virtual uint64_t CreationTime() const = 0;
  virtual uint64_t ModificationTime() const = 0;
  virtual bool SameAs(const fk_file& other) const = 0;
};

// Where the special folders are. The roots of kinds 0 to 2 and 4 are taken
// when the file system is made; an empty temporary root means "ask the
// system each time".
struct fk_special_roots {
  std::string userData;    // XDG config home
  std::string sharedData;  // the first XDG data folder
  std::string cacheRoot;   // XDG cache home; "Nelvo/Fennick/Cache" below it
  std::string temporary;   // $TMPDIR or /tmp when empty
  std::string home;

  static fk_special_roots FromEnvironment();

  // The first root the file system cannot be made without (settings, cache,
  // home, in that order) that is no folder: `path` is the entry on its way
  // that is not a folder (`notAFolder`), or the first folder that is missing
  // (one that could not be made). False when all of them are folders.
  bool FindUnusable(std::string& path, bool& notAFolder) const;
};

class fk_file_system {
 public:
  // The new object becomes the process-wide file system.
  fk_file_system();
  virtual ~fk_file_system();
  fk_file_system(const fk_file_system&) = delete;
  fk_file_system& operator=(const fk_file_system&) = delete;

  // The current file system, or null.
  static fk_file_system* Get();

  virtual std::unique_ptr<fk_directory> DirectoryAt(
      const char* path, bool silent = false) const = 0;
  virtual std::unique_ptr<fk_directory> SpecialDirectory(
      uint32_t kind, bool create, bool silent = false) const = 0;
  virtual std::unique_ptr<fk_file> FileAt(const char* path, bool create,
                                          bool silent = false) const = 0;
  virtual uint64_t CurrentTime() const = 0;
};

// The file layer over the platform's files.
class fk_base_file_system : public fk_file_system {
 public:
  // Per-user roots that are missing are made (owner only); the home folder
  // must exist, else directory-not-found.
  explicit fk_base_file_system(
      fk_special_roots roots = fk_special_roots::FromEnvironment());

  std::unique_ptr<fk_directory> DirectoryAt(const char* path,
                                            bool silent = false) const override;
  std::unique_ptr<fk_directory> SpecialDirectory(
      uint32_t kind, bool create, bool silent = false) const override;
  std::unique_ptr<fk_file> FileAt(const char* path, bool create,
                                  bool silent = false) const override;
  uint64_t CurrentTime() const override;

  const fk_special_roots& Roots() const { return fRoots; }

 private:
  fk_special_roots fRoots;
};

class fk_base_directory : public fk_directory {
 public:
  // No check; a separator is added when the path has none at its end.
  explicit fk_base_directory(const std::string& path);

  std::unique_ptr<fk_directory> Clone() const override;
  std::unique_ptr<fk_file> File(const char* name, bool create,
                                bool silent = false) const override;
  bool FindFile(const char* name,
                std::unique_ptr<fk_file>& file) const override;
  std::unique_ptr<fk_directory> Directory(const char* name, bool create,
                                          bool silent = false) const override;
  bool FindDirectory(const char* name,
                     std::unique_ptr<fk_directory>& dir) const override;
  dng_utf8_string Path() const override;
  void List(dng_utf8_string_list& fileNames,
            dng_utf8_string_list* folderNames) const override;
  bool SameAs(const fk_directory& other) const override;

  // Like Directory, but a folder it makes is the owner's only.
  std::unique_ptr<fk_directory> PrivateDirectory(const char* name, bool create,
                                                 bool silent = false) const;

  const std::string& NativePath() const { return fPath; }

 private:
  std::unique_ptr<fk_directory> SubDirectory(const char* name, bool create,
                                             bool privateFolder,
                                             bool silent = false) const;

  std::string fPath;
};

class fk_base_file : public fk_file {
 public:
  // No check.
  explicit fk_base_file(const std::string& path) : fPath(path) {}

  std::unique_ptr<dng_stream> OpenStream(
      uint32_t mode,
      uint32_t bufferSize = dng_stream::kDefaultBufferSize) const override;
  std::unique_ptr<fk_directory> Parent() const override;
  dng_utf8_string Name() const override;
  void Delete() const override;
  dng_utf8_string Path() const override;
  uint64_t CreationTime() const override;
  uint64_t ModificationTime() const override;
  bool SameAs(const fk_file& other) const override;

  const std::string& NativePath() const { return fPath; }

 private:
  std::string fPath;
};

// A DNG stream over an open file.
class fk_base_file_stream : public dng_stream {
 public:
  // Takes `file`; when `owned` the stream closes it.
  fk_base_file_stream(platform::FileHandle file, bool owned,
                      uint32_t bufferSize = kDefaultBufferSize);
  // Writes out what is buffered; a failure there cannot be reported.
  ~fk_base_file_stream() override;

 protected:
  uint64_t QueryLength() override;
  void ReadAt(void* data, uint32_t count, uint64_t offset) override;
  void ResizeTo(uint64_t length) override;
  void WriteAt(const void* data, uint32_t count, uint64_t offset) override;

 private:
  platform::FileHandle fFile;
  bool fOwned;
};

// Files of a folder that others might reach, for data that only this
// user's engine writes (its caches). Reading opens an existing file
// without following a link, only a regular file owned by the user
// (fk_error_access_denied otherwise, fk_error_file_not_found when
// missing). Writing makes a private temporary beside the name (owner only,
// created exclusively), writes through its own descriptor, and Commit puts
// it in place whole: a link planted at the name is replaced, never written
// through. Without Commit the temporary goes.
std::unique_ptr<dng_stream> OpenOwnFileStream(
    const fk_directory& dir, const char* name,
    uint32_t bufferSize = dng_stream::kDefaultBufferSize);

class fk_private_replacement {
 public:
  fk_private_replacement(const fk_directory& dir, const char* name,
                         uint32_t bufferSize = dng_stream::kDefaultBufferSize);
  ~fk_private_replacement();
  fk_private_replacement(const fk_private_replacement&) = delete;
  fk_private_replacement& operator=(const fk_private_replacement&) = delete;

  dng_stream& Stream() { return *fStream; }
  // Flushes, writes through to the disk and renames; throws on failure.
  void Commit();

 private:
  std::unique_ptr<platform::ReplacementFile> fFile;
  std::unique_ptr<dng_stream> fStream;
};

// The path of a file or folder of this layer; a program error for objects
// of another implementation.
// Writes `count` bytes to a temporary file beside `path` through `write`
// (the platform's write when null) and puts it in place by rename, so a
// failure midway keeps the old file. False on any failure.
using fk_write_function =
    std::function<bool(int handle, const void* data, uint32_t count)>;
bool ReplaceFileWhole(const std::string& path, const void* data, uint32_t count,
                      const fk_write_function& write = nullptr);

std::string NativePathOf(const fk_file& file);
std::string NativePathOf(const fk_directory& dir);

// The full, normalised form of a path: relative paths are taken from the
// current folder, "." and ".." and doubled separators are resolved by the
// text alone. False when it would exceed 4095 characters. `filePart` is
// the position of the name after the last separator.
bool MakeFullPath(const std::string& path, std::string& full, size_t& filePart);

// The folder of `kind` inside "Nelvo/Fennick", under the per-user data
// folder or the all-users one; null when there is no file system, for an
// unknown kind, for a missing level without `create`, or on any error.
std::unique_ptr<fk_directory> GetEngineDataFolder(uint32_t kind, bool create,
                                                  bool perUser);
