// Saving a file's whole new content: through a temporary beside it,
// renamed over it once complete, wherever the folder allows, so the file
// is the old one or the new one, for a reader and across a crash too;
// otherwise (a file the user may change in a folder they may not) the
// file itself, whose old bytes are put back when the new ones cannot be
// written whole. That keeps the old file after a failed save, unless even
// the old bytes cannot go back (DamagedFileError), but not across a crash
// or power loss during the overwrite, nor for a reader at that moment.
#pragma once

#include <cstdint>
#include <string>

#include "ormund/core/CException.h"
#include "ormund/core/CString.h"

namespace Project {

// A save that failed midway and could not put the old bytes back either:
// the code says why the save failed, the path names the file that may now
// be damaged.
class DamagedFileError : public Ormund::CSystemError {
 public:
  DamagedFileError(uint32_t code, std::string path);
  ~DamagedFileError() override;

  const std::string& Path() const { return path_; }
  // The sentence that tells the user, naming the file.
  Ormund::CString Note() const;

 private:
  std::string path_;
};

// Makes `bytes` the whole content of the file at `path` (created when
// missing), keeping an existing file's permissions. Throws CSystemError
// with the system's code when it cannot, the file then as it was;
// DamagedFileError when not even the old bytes could be put back.
void SaveFileWhole(const std::string& path, const std::string& bytes);

}  // namespace Project
