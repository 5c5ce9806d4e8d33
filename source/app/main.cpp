// The program: the framework's entry with Tintwell's application, its
// compiled-in resources and the presenter that shows its windows.
#include "ormund/core/CResourceFile.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "platform/ui/present/presenter.h"
#include "resources/ProgramResources.h"
#include "source/app/PApplication.h"

int main(int argc, char** argv) {
  Ormund::SetResourceModule(&ProgramResources());
  // Keeps the panes', controls' and lists' builders in the program.
  (void)Ormund::RegisterListBuilders();
  Ormund::RegisterCreateApplication(&Project::CreateTintwellApplication);
  Ormund::SetPresenterStarter(&platform::StartPresenter);
  return Ormund::RunProgram(argc, argv);
}
