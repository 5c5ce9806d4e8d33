/*
 * Keeps the process-wide records of a run and writes its debug log. Start-up code fills the
 * records in, and the rest of the framework reads them through plain functions; only the main
 * thread's id is atomic, and only the log has a lock. DebugLog writes directly on the main thread
 * and posts an event from any other, while WriteDebugLogLine does the writing for both. The log
 * file is opened by the first line and stays open until the path is set again.
 */
#include "ormund/windows/program/ProgramEntry.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>
#include "ormund/core/CException.h"
#include "ormund/core/CStringTable.h"
#include "ormund/windows/program/CProcessEvent.h"

#include "platform/cache_folder.h"
#include "platform/files.h"
#include "platform/private_file.h"
#include "platform/threads.h"

namespace Ormund {

namespace {

CApplicationFactory gFactory = nullptr;
InstanceHandle gInstance = 0;
InstanceHandle gExeModule = 0;
const char* gCommandLine = nullptr;
std::vector<std::string> gArguments;
int32_t gExitCode = 0;
std::atomic<platform::ThreadId> gMainThread{0};
// Names the program in what it says on standard error.
const char* gProgramName = "program";

struct DebugLogState {
  std::mutex mutex;
  std::string path;  // empty: the default
  // The handle outlives each write; kNoFile means not opened yet or that opening failed, and
  // firstUse tells the two apart.
  platform::FileHandle file = platform::kNoFile;
  bool firstUse = true;
};

DebugLogState& LogState() {
  static DebugLogState state;
  return state;
}

// What an exception that ended the run says, on one line.
std::string DescribeCurrentException() {
  std::string text;
  // Throwing again without an operand sorts the exception by type, which works only while a catch
  // block is handling one. The caller must therefore be inside a catch.
  try {
    throw;
  } catch (const CException& e) {
    CString task = e.GetTaskText();
    CString message = e.GetMessageText();
    LocalizeKeyString(task);
    LocalizeKeyString(message);
    text = task.ToStdString();
    const std::string why = message.ToStdString();
    // Task and message are joined with a blank only when both have text: "Cannot open" and "disk
    // full" give "Cannot open disk full".
    if (!why.empty()) text += (text.empty() ? "" : " ") + why;
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
  }
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? "stopped by an unknown error" : text;
}

}  // namespace

void RegisterCreateApplication(CApplicationFactory factory) { gFactory = factory; }

CApplication* CreateApplication() {
  // Without an application the run would make nothing and end as a success.
  if (!gFactory) throw CDebugError(kNoApplicationFactory, __FILE__, __LINE__);
  CApplication* application = gFactory();
  if (!application) throw CDebugError(kFactoryMadeNoApplication, __FILE__, __LINE__);
  return application;
}

// One handle serves as both the instance and the executable's module.
void RecordInstanceHandle(InstanceHandle instance) {
  gInstance = instance;
  gExeModule = instance;
}

InstanceHandle GetInstanceHandle() { return gInstance; }
InstanceHandle GetExeModuleHandle() { return gExeModule; }
// The module handle is the table's address stored as an integer, so a handle of 0 answers null.
const platform::CResourceTable* GetExeModuleTable() {
  return reinterpret_cast<const platform::CResourceTable*>(gExeModule);
}
const char* GetCommandLineText() { return gCommandLine; }
// Only the pointer is kept, so the text must stay alive as long as anyone may read it.
void SetCommandLineText(const char* commandLine) { gCommandLine = commandLine; }
const std::vector<std::string>& GetCommandLineArguments() { return gArguments; }
void SetCommandLineArguments(std::vector<std::string> arguments) {
  gArguments = std::move(arguments);
}

// Argument boundaries are lost: "a b" and "c" join to "a b c". Code that needs them whole reads
// GetCommandLineArguments.
std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += arguments[i];
  }
  return line;
}
int32_t GetExitCode() { return gExitCode; }
void SetExitCode(int32_t code) { gExitCode = code; }

void RecordMainThread() { gMainThread.store(platform::CurrentThreadId()); }

// Zero means that no main thread is recorded yet; until then every thread is answered false, and
// DebugLog takes the posting route.
bool IsMainThread() {
  const platform::ThreadId main = gMainThread.load();
  return main != 0 && platform::CurrentThreadId() == main;
}

void ReportFailedRun() {
  // A failure is no success: it is named, and the exit code says so.
  std::fprintf(stderr, "%s: %s\n", gProgramName, DescribeCurrentException().c_str());
  // An exit code set before the failure is kept: 3 stays 3, while 0 becomes 1.
  if (GetExitCode() == 0) SetExitCode(1);
}

void SetProgramName(const char* name) { gProgramName = name; }

// Closing the old file and setting firstUse again makes the next line open the new path. Nothing
// is created here.
void SetDebugLogPath(const std::string& path) {
  DebugLogState& state = LogState();
  std::lock_guard lock(state.mutex);
  if (state.file != platform::kNoFile) platform::CloseFile(state.file);
  state.file = platform::kNoFile;
  state.path = path;
  state.firstUse = true;
}

std::string DefaultDebugLogPath() {
  return platform::UserCacheFolder() + "/tintwell/DebugLog-" + std::to_string(getpid()) + ".txt";
}

void RestartDebugLog() { SetDebugLogPath(LogState().path); }

void WriteDebugLogLine(const char* message, const char* file, int32_t line) {
  DebugLogState& state = LogState();
  std::lock_guard lock(state.mutex);
  // The flag is cleared before the file is opened, so a failed opening is not tried again for each
  // line; logging stays silent until the path is set again.
  if (state.firstUse) {
    state.firstUse = false;
    // Removes a link itself, never what it points to; a file of another
    // user that cannot be removed keeps the name taken, and nothing is
    // logged.
    std::string path = state.path;
    if (path.empty()) {
      // The resolved path stays local, leaving state.path empty, so a restart works out the
      // default anew.
      path = DefaultDebugLogPath();
      const std::string cache = platform::UserCacheFolder();
      (void)platform::CreatePrivateFolder(cache);
      (void)platform::CreatePrivateFolder(cache + "/tintwell");
    }
    platform::RemoveFile(path);
    state.file = platform::CreatePrivateFile(path);
  }
  if (state.file == platform::kNoFile) return;
  // Kept open for the run: reopening by name could meet a planted link.
  char buffer[64];
  std::string text = message ? message : "";
  text += ',';
  text += file ? file : "";
  std::snprintf(buffer, sizeof buffer, ",%d\n", static_cast<int>(line));
  text += buffer;
  if (platform::WriteFile(state.file, text.data(), static_cast<uint32_t>(text.size())))
    platform::FlushFile(state.file);
}

// Off the main thread the call returns normally even with throwError set; the flag travels with
// the event.
void DebugLog(const char* message, const char* file, int32_t line, bool throwError) {
  if (!IsMainThread()) {
    PostDebugEvent(message, file, line, throwError);
    return;
  }
  const CDebugError error(message, file, line);
  WriteDebugLogLine(message, file, line);
  if (throwError) throw error;
}

uint32_t GetFrameworkVersion() { return 0x0100000F; }
const char* GetFrameworkVersionString() { return "1.0.15"; }

}  // namespace Ormund
