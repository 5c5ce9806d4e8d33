#include "ormund/windows/program/ProgramEntry.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>
#include "ormund/core/CAlertHost.h"
#include "ormund/core/CException.h"
#include "ormund/core/CFileDialogHost.h"
#include "ormund/core/CService.h"
#include "ormund/core/CStringTable.h"
#include "ormund/windows/alerts/CNativeAlertBox.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/dragdrop/CWinDragTarget.h"
#include "ormund/windows/popups/CNativeFileDialogHost.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/program/CProcessEvent.h"

#include "platform/cache_folder.h"
#include "platform/debug_report.h"
#include "platform/files.h"
#include "platform/private_file.h"
#include "platform/threads.h"

namespace Ormund {

namespace {

CApplicationFactory gFactory = nullptr;
InstanceHandle gInstance = 0;
InstanceHandle gExeModule = 0;
const char* gCommandLine = nullptr;
int32_t gExitCode = 0;
std::atomic<platform::ThreadId> gMainThread{0};
PresenterStarter gPresenter = nullptr;
// Names the program in what it says on standard error.
const char* gProgramName = "program";

// The alert host while the framework runs.
std::unique_ptr<CWindowAlertHost> gAlertHost;
CAlertHost* gAlertHostBefore = nullptr;

struct DebugLogState {
  std::mutex mutex;
  std::string path;  // empty: the default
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
  try {
    throw;
  } catch (const CException& e) {
    CString task = e.GetTaskText();
    CString message = e.GetMessageText();
    LocalizeKeyString(task);
    LocalizeKeyString(message);
    text = task.ToStdString();
    const std::string why = message.ToStdString();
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

// Code below the framework reports through the same log.
[[maybe_unused]] const bool gReportsGoToTheLog = [] {
  platform::SetDebugReportWriter(&WriteDebugLogLine);
  return true;
}();

}  // namespace

void RegisterCreateApplication(CApplicationFactory factory) { gFactory = factory; }

CApplication* CreateApplication() { return gFactory ? gFactory() : nullptr; }

void RecordInstanceHandle(InstanceHandle instance) {
  gInstance = instance;
  gExeModule = instance;
}

InstanceHandle GetInstanceHandle() { return gInstance; }
InstanceHandle GetExeModuleHandle() { return gExeModule; }
const platform::CResourceTable* GetExeModuleTable() {
  return reinterpret_cast<const platform::CResourceTable*>(gExeModule);
}
const char* GetCommandLineText() { return gCommandLine; }
void SetCommandLineText(const char* commandLine) { gCommandLine = commandLine; }
int32_t GetExitCode() { return gExitCode; }
void SetExitCode(int32_t code) { gExitCode = code; }

bool IsMainThread() {
  const platform::ThreadId main = gMainThread.load();
  return main != 0 && platform::CurrentThreadId() == main;
}

void InitializeFramework() {
  // Common controls, activation contexts and OLE need nothing here.
  gMainThread.store(platform::CurrentThreadId());
  // Every builder, the joined ones of the modules above included, is
  // registered before the first window or layout.
  (void)RegisterFrameworkBuilders();
  // Every native window gets its drop target.
  if (!GetWindowDropTargetMaker()) SetWindowDropTargetMaker(&MakeWinDragTarget);
  if (!gAlertHost) {
    gAlertHostBefore = &GetAlertHost();
    gAlertHost = std::make_unique<CWindowAlertHost>();
    SetAlertHost(gAlertHost.get());
  }
}

void TerminateFramework() {
  ShutDownServices();
  if (GetWindowDropTargetMaker() == &MakeWinDragTarget) SetWindowDropTargetMaker(nullptr);
  if (gAlertHost) {
    SetAlertHost(gAlertHostBefore == &HeadlessAlertHost() ? nullptr : gAlertHostBefore);
    gAlertHost.reset();
    gAlertHostBefore = nullptr;
  }
}

int32_t WinMain(InstanceHandle instance, InstanceHandle, const char* commandLine, int32_t) {
  gCommandLine = commandLine;
  RecordInstanceHandle(instance);
  CApplication* application = nullptr;
  try {
    InitializeFramework();
    application = CreateApplication();
    if (application) application->Run();
    CApplication* doomed = application;
    application = nullptr;
    delete doomed;
    TerminateFramework();
  } catch (...) {
    ReportFailedRun();
    try {
      delete application;
    } catch (...) {
    }
    try {
      TerminateFramework();
    } catch (...) {
    }
  }
  return GetExitCode();
}

void ReportFailedRun() {
  // A failure is no success: it is named, and the exit code says so.
  std::fprintf(stderr, "%s: %s\n", gProgramName, DescribeCurrentException().c_str());
  if (GetExitCode() == 0) SetExitCode(1);
}

void SetPresenterStarter(PresenterStarter starter) { gPresenter = starter; }

int RunProgram(int argc, char** argv) {
  static std::string name;
  if (argc > 0 && argv[0] && *argv[0]) {
    name = argv[0];
    name.erase(0, name.find_last_of('/') + 1);
    gProgramName = name.c_str();
  }
  if (!gPresenter || !gPresenter()) {
    std::fputs("no display\n", stderr);
    return 1;
  }
  static std::string commandLine;
  commandLine.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  // A program's open and save dialogs are the platform's; tests keep
  // the scripted host.
  static CNativeFileDialogHost dialogs;
  CFileDialogHost& before = GetFileDialogHost();
  SetFileDialogHost(&dialogs);
  const int32_t code = WinMain(0, 0, commandLine.c_str(), 0);
  SetFileDialogHost(&before == &ScriptedFileDialogHost() ? nullptr : &before);
  return code;
}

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
  if (state.firstUse) {
    state.firstUse = false;
    // Removes a link itself, never what it points to; a file of another
    // user that cannot be removed keeps the name taken, and nothing is
    // logged.
    std::string path = state.path;
    if (path.empty()) {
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
