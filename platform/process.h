// The settings a program makes for its whole process once, first thing at
// its start: what the system would otherwise do to the process that the
// program wants to handle itself.
#pragma once

namespace platform {

// A write past the file size limit (ulimit -f) fails with EFBIG, as one on
// a full disk fails, so the save that made it reports its failure instead
// of the process ending by SIGXFSZ. Programs started from this one keep
// the system's default.
void InitializeProcess();

}  // namespace platform
