#include "source/app/ProgramMain.h"

#include "ormund/core/CResourceFile.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/windows/startup/FrameworkStartup.h"
#include "platform/process.h"
#include "resources/ProgramResources.h"
#include "source/app/PApplication.h"

namespace Project {

int RunTintwell(int argc, char** argv, Ormund::PresenterStarter presenter) {
  // Before anything can write a file.
  platform::InitializeProcess();
  Ormund::SetResourceModule(&ProgramResources());
  // Keeps the panes', controls' and lists' builders in the program.
  (void)Ormund::RegisterListBuilders();
  Ormund::RegisterCreateApplication(&CreateTintwellApplication);
  Ormund::SetPresenterStarter(presenter);
  return Ormund::RunProgram(argc, argv);
}

}  // namespace Project
