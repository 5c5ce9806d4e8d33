/*
 * Carries a debug report to the thread that runs the process's events, and writes the line
 * directly when the event cannot be posted.
 */
#include "ormund/windows/program/CProcessEvent.h"

#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/program/CProcess.h"
#include "ormund/windows/program/ProgramEntry.h"

namespace Ormund {

CProcessEvent::CProcessEvent(int8_t priority)
    : fCreationTime(GetTickSeconds()), fPriority(priority) {}

CProcessEvent::~CProcessEvent() = default;

CDebugEvent::CDebugEvent(const char* message, const char* file, int32_t line, bool throwError)
    : CProcessEvent(kDebugEventPriority),
      fMessage(message ? message : ""),
      fFile(file ? file : ""),
      fLine(line),
      fThrow(throwError) {}

// On the main thread DebugLog writes at once, and with fThrow set its exception leaves through
// here.
void CDebugEvent::Run() { DebugLog(fMessage.c_str(), fFile.c_str(), fLine, fThrow); }

CDebugEvent* PostDebugEvent(const char* message, const char* file, int32_t line, bool throwError) {
  auto* event = new CDebugEvent(message, file, line, throwError);
  // A posted event belongs to the queue, so the caller must not delete the answered pointer.
  if (CProcess::PostToCurrent(event)) return event;
  // Nobody would run the event: the line would be lost.
  delete event;
  WriteDebugLogLine(message, file, line);
  return nullptr;
}

}  // namespace Ormund
