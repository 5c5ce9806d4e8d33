// The program: Tintwell's application shown on the desktop.
#include "platform/ui/present/presenter.h"
#include "source/app/ProgramMain.h"

int main(int argc, char** argv) {
  return Project::RunTintwell(argc, argv, &platform::StartPresenter);
}
