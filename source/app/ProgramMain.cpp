#include "source/app/ProgramMain.h"

#include "ormund/core/CResourceFile.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/windows/startup/FrameworkStartup.h"
#include "resources/ProgramResources.h"
#include "source/app/PApplication.h"

namespace Project {

int RunTintwell(int argc, char** argv, Ormund::PresenterStarter presenter) {
  Ormund::SetResourceModule(&ProgramResources());
  // Keeps the panes', controls' and lists' builders in the program.
  (void)Ormund::RegisterListBuilders();
  Ormund::RegisterCreateApplication(&CreateTintwellApplication);
  Ormund::SetPresenterStarter(presenter);
  return Ormund::RunProgram(argc, argv);
}

}  // namespace Project
