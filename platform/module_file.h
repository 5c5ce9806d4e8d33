// The running program's own file, for the framework's module and
// application folder questions.
#pragma once

#include <string>

namespace platform {

// The running executable's full path (/proc/self/exe); empty when it cannot
// be read, with the reason in the last error.
std::string ExecutableFile();

}  // namespace platform
