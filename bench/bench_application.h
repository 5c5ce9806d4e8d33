// A plain framework application for the benchmarks of panes, controls and
// lists: started and opened as the program would be, with the skin's tools
// and the native widget classes ready, and stopped after the rig's windows
// are gone.
#pragma once

#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/startup/FrameworkStartup.h"
#include "platform/ui/widgets/widgets.h"

namespace bench_app {

class BenchApplication : public Ormund::CApplication {};

inline Ormund::CApplication* MakeBenchApplication() {
  return new BenchApplication;
}

// Null when the application did not start.
inline Ormund::CApplication* StartApplication() {
  Ormund::RegisterCreateApplication(&MakeBenchApplication);
  Ormund::InitializeFramework();
  Ormund::CApplication* app = Ormund::CreateApplication();
  if (app && app->Startup()) {
    app->BeforeRun();
    app->Open();
  }
  Ormund::CDrawTools::Reload();
  (void)platform::RegisterWidgetClasses();
  return app;
}

// Ends the framework before the process's own statics go.
inline void StopApplication(Ormund::CApplication* app) {
  if (app) {
    app->Close();
    app->AfterRunHook();
    delete app;
  }
  Ormund::TerminateFramework();
}

}  // namespace bench_app
