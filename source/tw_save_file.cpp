/*
 * Replaces a file's content through a platform helper and turns a failure into one of two
 * exceptions, depending on whether the target survived. New bytes are written first and committed
 * last, and the error code is read only after a step has failed.
 */
#include "source/tw_save_file.h"

#include <utility>

#include "ormund/core/OSThrow.h"
#include "platform/safe_files.h"
#include "platform/syserror.h"

namespace Project {

DamagedFileError::DamagedFileError(uint32_t code, std::string path)
    : Ormund::CSystemError(code), path_(std::move(path)) {}

DamagedFileError::~DamagedFileError() = default;

Ormund::CString DamagedFileError::Note() const {
  return Ormund::CString::FromUTF8("The old contents of " + path_ +
                                   " could not be put back: the file may be "
                                   "damaged.");
}

void SaveFileWhole(const std::string& path, const std::string& bytes) {
  platform::ReplacementFile fresh(path, platform::FolderRefusal::kWriteInPlace);
  if (fresh.Ok() && fresh.Write(bytes.data(), bytes.size()) &&
      fresh.Commit(platform::ReplacementMode::kLikeTarget))
    return;
  // Tested before the general throw, which would report a damaged file as an ordinary failed save.
  if (fresh.Damaged()) throw DamagedFileError(platform::GetLastError(), path);
  Ormund::OSThrowLastFalse(0);
}

}  // namespace Project
