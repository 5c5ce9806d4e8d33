// The framework's start-up and its exit: the pass that registers every
// builder of the layout language in the framework's order (the window
// layer's own and those the modules above join), and WinMain, RunProgram
// and the set-up around them (the alert host, the drop targets, the file
// dialogs). It sits on top of the window layer because it wires together
// what the folders below make.
#pragma once

#include <cstdint>

#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/program/ProgramEntry.h"

namespace Ormund {

// Touches every builder of the framework so each is in the program and
// registered before the first build; the number of builders registered now.
// The window layer's builders are touched directly; those of the modules
// above it (panes, controls, lists, the application) through the entries
// those modules join, each at its class's place in the framework's order,
// then the classes that order does not name, in the order they joined.
uint32_t RegisterFrameworkBuilders();

// A module above the window layer joins the start-up pass with one of its
// builders while the entry lives (a global entry beside the builder);
// joining a class again replaces the earlier entry until the later goes.
class CBuilderPassEntry {
 public:
  using Touch = CViewBuilderBase& (*)();
  CBuilderPassEntry(const char* className, Touch touch);
  ~CBuilderPassEntry();
  CBuilderPassEntry(const CBuilderPassEntry&) = delete;
  CBuilderPassEntry& operator=(const CBuilderPassEntry&) = delete;

  const char* GetClassName() const { return fClassName; }
  Touch GetTouch() const { return fTouch; }

 private:
  const char* fClassName;
  Touch fTouch;
};

// Every exception stays inside: the application is deleted and the
// services destroyed whatever happens, and the exit code is returned. An
// exception that ends the run is named by ReportFailedRun; one that keeps
// the application from being made is, when RunProgram runs it on a
// desktop, also shown in the error box.
int32_t WinMain(InstanceHandle instance, InstanceHandle previous, const char* commandLine,
                int32_t showCommand);
void InitializeFramework();
void TerminateFramework();

// What shows the program's windows on a display. Answers false when there
// is none to show them on.
using PresenterStarter = bool (*)();
void SetPresenterStarter(PresenterStarter starter);

// A program's main: the arguments after the program name, kept as the
// argument list and joined into the command line (present but empty when
// there are none); without a display "no display" goes to stderr and the
// answer is 1. Without a presenter starter kNoPresenterStarter goes to
// stderr and the answer is 1; without an application factory, or with one
// that answers null, WinMain names kNoApplicationFactory or
// kFactoryMadeNoApplication and answers 1.
int RunProgram(int argc, char** argv);
inline constexpr char kNoPresenterStarter[] =
    "No presenter is registered: the program's main calls SetPresenterStarter before RunProgram.";

}  // namespace Ormund
