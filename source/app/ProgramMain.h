// The program `tintwell` from its arguments to its exit code: the
// process's settings (platform/process.h), Tintwell's application, its
// compiled-in resources and builders, and the framework's entry. `main`
// passes the desktop presenter; the whole-program test passes one that lets
// the test desk stand for the display.
#pragma once

#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/startup/FrameworkStartup.h"

namespace Project {

int RunTintwell(int argc, char** argv, Ormund::PresenterStarter presenter);

}  // namespace Project
