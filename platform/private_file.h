// Files only this user may reach: created new (never an existing file, never
// through a link) with owner-only permissions, for scratch data such as the
// pixmap layer's swap files.
#pragma once

#include <string>

#include "platform/files.h"

namespace platform {

// Creates the file for reading and writing. kNoFile when the name is taken
// or the file cannot be made; the last error says why.
FileHandle CreatePrivateFile(const std::string& path);

}  // namespace platform
