// Small file helpers of the settings side: a path with another extension,
// the sidecar name of an image, the text of a four-character code, files
// and folders by name, and a guard that removes a half-written file.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_string.h"

class fk_directory;
class fk_file;

// The path cut at the last point among its last four characters (whole
// when there is none), then `extension`, which carries its own point.
dng_utf8_string ReplaceExtension(const dng_utf8_string& path,
                                 const char* extension);

// The ".xmp" file that keeps an image's settings beside it.
dng_utf8_string SidecarPath(const dng_utf8_string& path);

// Up to four characters from the top byte down; a byte that reads as a
// signed character of 32 or less (space, control, 128 and up) ends it.
dng_utf8_string FourCharCodeText(uint32_t code);

// Name-based access to a folder's files and sub-folders. Without `create`
// a missing entry is null unless `mustExist`, which makes it an error.
std::unique_ptr<fk_file> FileByName(const fk_directory& dir,
                                    const dng_utf8_string& name, bool create,
                                    bool mustExist);
std::unique_ptr<fk_directory> DirectoryByName(const fk_directory& dir,
                                              const dng_utf8_string& name,
                                              bool create, bool mustExist);
// Whether the entry exists; it goes to `out` when it does.
bool FindFileByName(const fk_directory& dir, const dng_utf8_string& name,
                    std::unique_ptr<fk_file>& out);
bool FindDirectoryByName(const fk_directory& dir, const dng_utf8_string& name,
                         std::unique_ptr<fk_directory>& out);

// Removes a file that is being rewritten unless the writer finished it:
// armed, the guard deletes the file at its end when it made the file or
// when the file changed since the guard opened it.
class fk_file_delete_guard {
 public:
  fk_file_delete_guard(const fk_directory& dir, const dng_utf8_string& name);
  ~fk_file_delete_guard();
  fk_file_delete_guard(const fk_file_delete_guard&) = delete;
  fk_file_delete_guard& operator=(const fk_file_delete_guard&) = delete;

  // The writer finished: the file stays.
  void Disarm() { fArmed = false; }
  // The guarded file; null when it could be neither opened nor made.
  const fk_file* File() const { return fFile.get(); }

 private:
  std::unique_ptr<fk_file> fFile;
  uint64_t fModificationTime = 0;
  bool fCreated = false;
  bool fArmed = true;
};
