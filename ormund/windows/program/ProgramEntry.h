// The framework's records of the process: the application's factory, the
// start-up records (instance, command line and its arguments, exit code,
// main thread), the debug log and the framework's version. WinMain and
// RunProgram, which start the framework, are startup/FrameworkStartup.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/handles.h"

namespace platform {
struct CResourceTable;
}

namespace Ormund {

class CApplication;

// The application's factory: answers its one application object. A program
// registers it before WinMain runs.
using CApplicationFactory = CApplication* (*)();
void RegisterCreateApplication(CApplicationFactory factory);
// Calls the registered factory; never null. Without a factory it throws a
// CDebugError with kNoApplicationFactory, and with kFactoryMadeNoApplication
// when the factory answers null (WinMain then ends the run with exit code
// 1).
CApplication* CreateApplication();
inline constexpr char kNoApplicationFactory[] =
    "No application is registered: the program's main calls RegisterCreateApplication before "
    "RunProgram.";
inline constexpr char kFactoryMadeNoApplication[] =
    "No application was made: the factory registered with RegisterCreateApplication answered "
    "null.";

// Start-up records.
using InstanceHandle = uintptr_t;
void RecordInstanceHandle(InstanceHandle instance);
InstanceHandle GetInstanceHandle();
InstanceHandle GetExeModuleHandle();
// The executable's module as window classes and windows are made with.
const platform::CResourceTable* GetExeModuleTable();
// The command line as WinMain got it (the arguments only); null when none
// was given at all.
const char* GetCommandLineText();
// What WinMain stores; the test harness starts without WinMain.
void SetCommandLineText(const char* commandLine);
// The arguments after the program name, each whole as the system passed it:
// nothing is split, trimmed or unquoted. Empty when there were none, or when
// the run did not start from a program's arguments.
const std::vector<std::string>& GetCommandLineArguments();
void SetCommandLineArguments(std::vector<std::string> arguments);
// The arguments joined with blanks: the command line WinMain is given.
std::string JoinCommandLine(const std::vector<std::string>& arguments);
int32_t GetExitCode();
void SetExitCode(int32_t code);
bool IsMainThread();
// The calling thread becomes the main thread (at start-up).
void RecordMainThread();
// Inside a catch that ends the program's run: names the exception in one
// line on standard error and makes the exit code 1 unless one was set.
void ReportFailedRun();
// The name the program's own messages on standard error start with.
void SetProgramName(const char* name);

// One line "message,file,line" in the debug log; off the main thread the
// report is posted to the main thread's loop. The first line of a run
// replaces the file of the previous run. With `throwError` a CDebugError
// of the same values is thrown.
void DebugLog(const char* message, const char* file, int32_t line, bool throwError);
// The log file; empty (the default) is DefaultDebugLogPath() as it is when
// the first line comes. Tests point it elsewhere.
void SetDebugLogPath(const std::string& path);
// "DebugLog-<process id>.txt" in the user's cache folder for the program
// ($XDG_CACHE_HOME/tintwell): private to the user, one per instance.
std::string DefaultDebugLogPath();
// The next line starts the file anew, as in a new run.
void RestartDebugLog();
// Writes the line now, on any thread, under the log's lock.
void WriteDebugLogLine(const char* message, const char* file, int32_t line);

uint32_t GetFrameworkVersion();
const char* GetFrameworkVersionString();

}  // namespace Ormund
