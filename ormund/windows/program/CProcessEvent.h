// Process events: work posted to the main thread's event loop from any
// thread, run by priority (higher first, equal ones in posting order). The
// queue owns its events. The debug event carries one debug report from a
// worker thread to the main thread's log.
#pragma once

#include <cstdint>
#include <string>

namespace Ormund {

class CProcessEvent {
 public:
  explicit CProcessEvent(int8_t priority = 0);
  CProcessEvent(const CProcessEvent&) = default;
  CProcessEvent& operator=(const CProcessEvent&) = default;
  virtual ~CProcessEvent();

  // False makes BroadcastEvent drop the event.
  virtual bool IsAlive() { return true; }
  virtual void Receive(const void*) {}
  virtual void Run() = 0;

  double GetCreationTime() const { return fCreationTime; }
  int8_t GetPriority() const { return fPriority; }

 private:
  double fCreationTime;
  int8_t fPriority;
};

inline constexpr int8_t kDebugEventPriority = 50;

class CDebugEvent : public CProcessEvent {
 public:
  CDebugEvent(const char* message, const char* file, int32_t line, bool throwError);
  // Writes the report through DebugLog on the thread that runs it.
  void Run() override;

 private:
  // Copies: the caller's texts may be gone by the time the event runs.
  std::string fMessage;
  std::string fFile;
  int32_t fLine;
  bool fThrow;
};

// Posts a debug event to the process object and answers it. Without a
// process object the line is written at once, under the log's lock, and
// none is answered.
CDebugEvent* PostDebugEvent(const char* message, const char* file, int32_t line, bool throwError);

}  // namespace Ormund
