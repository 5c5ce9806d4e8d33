// Lines for the program's debug log from code below the framework that
// keeps it: the framework installs the writer, and without one a line goes
// nowhere.
#pragma once

#include <cstdint>

namespace platform {

using DebugReportWriter = void (*)(const char* message, const char* file, int32_t line);

// Installs the writer (null: lines are dropped).
void SetDebugReportWriter(DebugReportWriter writer);
void ReportToDebugLog(const char* message, const char* file, int32_t line);

}  // namespace platform
