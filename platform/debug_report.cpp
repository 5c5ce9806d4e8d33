/*
 * The writer's address is loaded once per line, so removing it between the test and the call
 * cannot cause a null call.
 */
#include "platform/debug_report.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<DebugReportWriter> gWriter{nullptr};

}  // namespace

void SetDebugReportWriter(DebugReportWriter writer) { gWriter.store(writer); }

void ReportToDebugLog(const char* message, const char* file, int32_t line) {
  if (DebugReportWriter writer = gWriter.load()) writer(message, file, line);
}

}  // namespace platform
