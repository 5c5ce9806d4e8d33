// A program whose editor window cannot be built: besides the error box, the
// failure is named in one line on standard error, the exit code says it
// failed, and the window is deleted once (the sanitizer would stop a
// second delete). A raw engine that cannot start (its cache root a file)
// is named the same way, with the folder and what is wrong with it.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "ormund/core/CResourceFile.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/windows/startup/FrameworkStartup.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/resources.h"
#include "resources/ProgramResources.h"
#include "source/app/PApplication.h"
#include "source/app/TWEngineErrors.h"
#include "tests/env_guard.h"
#include "tests/temp_folder.h"

namespace startup_failure_test {

// The program's entry with `resources`, as `tintwell` runs it on a
// desktop; what it says on standard error.
int RunTheProgram(std::string& said, const platform::CResourceTable& resources =
                                         ProgramResources()) {
  Ormund::SetResourceModule(&resources);
  (void)Ormund::RegisterListBuilders();
  Ormund::RegisterCreateApplication(&Project::CreateTintwellApplication);
  Ormund::SetPresenterStarter([] { return true; });
  char name[] = "/opt/bin/tintwell";
  char* argv[] = {name, nullptr};
  ::testing::internal::CaptureStderr();
  const int code = Ormund::RunProgram(1, argv);
  said = ::testing::internal::GetCapturedStderr();
  Ormund::SetResourceModule(&ProgramResources());
  Ormund::SetPresenterStarter(nullptr);
  Ormund::RegisterCreateApplication(nullptr);
  Ormund::SetExitCode(0);
  return code;
}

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
  std::string said;
  const int code = RunTheProgram(said, broken);

  EXPECT_EQ(desk.Dialogs().Boxes().size(), 1u);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(said.rfind("tintwell: ", 0), 0u) << said;
  EXPECT_GT(said.size(), std::string("tintwell: \n").size()) << said;
}

TEST(StartupFailure, ACacheRootThatIsAFileIsNamedInTheLineAndTheErrorBox) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string file = folder / "afile";
  std::ofstream(file) << "not a folder";
  const twtest::ScopedEnv cache("XDG_CACHE_HOME", file.c_str());
  Ormund::testing::RunningDesk desk;
  desk.Dialogs().QueueBox(1);
  std::string said;
  const int code = RunTheProgram(said);

  EXPECT_EQ(code, 1);
  // The program's own line (libraries below may have their say too).
  const size_t line = said.find("tintwell: ");
  ASSERT_NE(line, std::string::npos) << said;
  EXPECT_EQ(said.substr(line, said.find('\n', line) + 1 - line),
            "tintwell: Tintwell could not start. A folder it keeps its files "
            "in is missing or cannot be made: " +
                file + " is not a folder.\n");
  EXPECT_EQ(said.find("tintwell: ", line + 1), std::string::npos) << said;
  ASSERT_EQ(desk.Dialogs().Boxes().size(), 1u);
  const std::string shown =
      Ormund::CString(desk.Dialogs().Boxes()[0].text).ToStdString();
  EXPECT_NE(shown.find(file + " is not a folder"), std::string::npos) << shown;
  EXPECT_EQ(Project::PApplication::Current(), nullptr);
}

// Every code an engine start can end with has its own text; one the table
// does not know still names its number.
TEST(StartupFailure, EveryEngineErrorCodeHasItsOwnText) {
  const int32_t codes[] = {100000, 100001, 100002, 100003, 100004, 100005,
                           100006, 100007, 100008, 100009, 100010, 100011,
                           100012, 100013, 100014, 100015, 200007, 200008,
                           200009, 200010, 200011, 200012, 200013, 200014,
                           200015, 200003, 200017, 200018, 200023};
  std::vector<std::string> texts;
  for (int32_t code : codes) {
    const std::string text = Project::EngineErrorText(code);
    EXPECT_EQ(text.find(std::to_string(code)), std::string::npos)
        << code << " has no text of its own";
    EXPECT_FALSE(text.empty()) << code;
    texts.push_back(text);
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end())
      << "two codes share a text";
  EXPECT_NE(Project::EngineErrorText(200016).find("200016"), std::string::npos);

  // The error a start becomes: the task, then why, as a sentence.
  const Ormund::CError error = Project::EngineStartError(100005);
  EXPECT_EQ(error.GetTaskText().ToStdString(), "Tintwell could not start.");
  EXPECT_EQ(error.GetMessageText().ToStdString(),
            "There is not enough memory.");
}

}  // namespace startup_failure_test
