// A program whose editor window cannot be built: besides the error box, the
// failure is named in one line on standard error, the exit code says it
// failed, and the window is deleted once (the sanitizer would stop a
// second delete).
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ormund/core/CResourceFile.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/windows/startup/FrameworkStartup.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/resources.h"
#include "resources/ProgramResources.h"
#include "source/app/PApplication.h"

namespace startup_failure_test {

TEST(StartupFailure, ABrokenEditorLayoutIsNamedAndTheExitCodeSaysSo) {
  Ormund::testing::RunningDesk desk;
  // The program's resources with the editor's layout text broken.
  const platform::CResourceTable& program = ProgramResources();
  std::vector<platform::CResourceEntry> entries(
      program.entries, program.entries + program.count);
  static const unsigned char kBroken[] = "CWindow(placement: )) {";
  size_t replaced = 0;
  for (platform::CResourceEntry& e : entries)
    if (e.name && strcasecmp(e.name, "tw_recipe_editor_window.qel") == 0) {
      e.data = kBroken;
      e.size = uint32_t(sizeof kBroken - 1);
      ++replaced;
    }
  ASSERT_EQ(replaced, 1u);
  const platform::CResourceTable broken{entries.data(),
                                        uint32_t(entries.size())};

  // The error box the run's boundary shows, as the framework reports it.
  desk.Dialogs().QueueBox(1);
  Ormund::SetResourceModule(&broken);
  (void)Ormund::RegisterListBuilders();
  Ormund::RegisterCreateApplication(&Project::CreateTintwellApplication);
  Ormund::SetPresenterStarter([] { return true; });
  char name[] = "/opt/bin/tintwell";
  char* argv[] = {name, nullptr};
  ::testing::internal::CaptureStderr();
  const int code = Ormund::RunProgram(1, argv);
  const std::string said = ::testing::internal::GetCapturedStderr();
  Ormund::SetResourceModule(&ProgramResources());
  Ormund::SetPresenterStarter(nullptr);
  Ormund::RegisterCreateApplication(nullptr);
  Ormund::SetExitCode(0);

  EXPECT_EQ(desk.Dialogs().Boxes().size(), 1u);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(said.rfind("tintwell: ", 0), 0u) << said;
  EXPECT_GT(said.size(), std::string("tintwell: \n").size()) << said;
}

}  // namespace startup_failure_test
