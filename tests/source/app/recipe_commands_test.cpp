// The recipe's file commands as a user meets them on the desk: menus chosen
// by their labels, dialogs and alerts answered from queues, files in a
// temporary folder. Saving, opening, reverting and quitting with changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ormund/core/CFileDialogHost.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/windows/alerts/CMessageAlert.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/popups/CNativeFileDialogHost.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/ui/message_box.h"
#include "platform/ui/testing/desk.h"
#include "resources/ProgramResources.h"
#include "source/app/PApplication.h"
#include "source/app/ProgramMain.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/tw_recipe.h"
#include "source/tw_recipe_host.h"
#include "tests/replacement_faults.h"
#include "tests/source/recipe_test_util.h"
#include "tests/temp_folder.h"
#include "tests/test_start.h"

namespace recipe_commands_test {

namespace fs = std::filesystem;
using Ormund::CScriptedDialogAnswer;
using Ormund::FrameworkIDs;
using Project::PApplication;
using Project::Recipe;

// Files in the folder, by name.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// While it lives, framework alerts are closed with their close box, as a
// user may, instead of being answered; their messages are kept.
class ClosingAlerts {
 public:
  ClosingAlerts() {
    fOld = Ormund::CMessageAlert::SetShowHook(
        [this](Ormund::CMessageAlert& alert) {
          messages.push_back(alert.GetMessageText().ToStdString());
          alert.Close();
        });
  }
  ~ClosingAlerts() { (void)Ormund::CMessageAlert::SetShowHook(fOld); }
  std::vector<std::string> messages;

 private:
  Ormund::CMessageAlert::ShowHook fOld;
};

// What a recipe file keeps, to compare a recipe read back with the one
// saved.
struct Kept {
  std::vector<int32_t> edits;
  std::vector<int32_t> curve;
  std::vector<int32_t> tuners;
  std::string internalName, copyright, base;

  static Kept Of(const Recipe& recipe) {
    Kept k;
    for (const auto* list :
         {&recipe.ColorAdjustments1(), &recipe.ColorAdjustments2()}) {
      k.edits.push_back(int32_t(list->size()));
      for (const Project::ColorEdit& edit : *list)
        for (int32_t f = 0; f < Project::ColorEdit::kFieldCount; ++f)
          k.edits.push_back(*edit.FieldAt(f));
    }
    const fk_tone_curve& curve = recipe.ToneCurve();
    for (int32_t i = 0; i < curve.fCount; ++i) {
      k.curve.push_back(curve.fPoint[i].x);
      k.curve.push_back(curve.fPoint[i].y);
    }
    for (int32_t i = 0; i < 8; ++i)
      k.tuners.push_back(recipe.GetMatrixTuner(i));
    k.internalName = recipe.GetInternalName();
    k.copyright = recipe.GetCopyright();
    k.base = recipe.HasBaseProfile() ? recipe.BaseProfile()->displayName : "";
    return k;
  }
  bool operator==(const Kept&) const = default;
};

// A file size limit (ulimit -f) of `bytes` while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &fSaved), 0);
    struct rlimit small = fSaved;
    small.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &fSaved); }

 private:
  struct rlimit fSaved {};
};

class RecipeCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Ormund::SetResourceModule(&ProgramResources());
  }
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    Dialogs().Reset();
    dng_camera_profile profile = twtest::MakeProfile("Studio");
    profile.SetUniqueCameraModelRestriction("Camera X");
    profile.SetEmbedPolicy(3);
    GetRecipe().SetBaseProfile(twtest::MakeEntry(profile, "Camera X"), false);
  }
  void TearDown() override {
    harness.Finish();
    Dialogs().Reset();
  }

  // Saves the recipe as "mine", then grows it well past that file's size;
  // the bytes saved.
  std::string SaveAndOutgrow() {
    SaveAs("mine");
    std::string old = twtest::ReadBytes(folder / "mine.dcpr");
    for (int32_t i = 0; i < 120; ++i)
      GetRecipe().AddColorEdit(i * 3, 60, 1, 1, 1, true);
    GetRecipe().SetModified(true, true);
    return old;
  }
  PApplication& App() { return *PApplication::Current(); }
  Recipe& GetRecipe() { return *App().GetRecipe(); }
  static Ormund::CScriptedFileDialogHost& Dialogs() {
    return Ormund::ScriptedFileDialogHost();
  }
  std::u16string Title() {
    return harness.Desk().Title(App().EditorWindow()->GetHandle());
  }
  // The user clicks the menu and the item with these labels.
  void Choose(const char16_t* path) {
    ASSERT_TRUE(harness.IsOpen());
    ASSERT_TRUE(
        harness.Desk().ChooseMenu(App().EditorWindow()->GetHandle(), path));
    harness.RunFor(500);
  }
  bool MenuEnabled(const char16_t* path) {
    const auto bar =
        harness.Desk().ReadMenuBar(App().EditorWindow()->GetHandle());
    const platform::testing::MenuEntry* entry =
        platform::testing::FindMenuEntry(bar, path);
    EXPECT_NE(entry, nullptr);
    return entry && entry->enabled;
  }
  // A change the recipe keeps: a tuner, marked as an edit marks it.
  void EditTuner(int32_t value) {
    GetRecipe().SetMatrixTuner(6, value);
    GetRecipe().SetModified(true, true);
  }
  // Saves the recipe through Save Recipe As under `name`.
  void SaveAs(const std::string& name) {
    Dialogs().QueueAnswer(CScriptedDialogAnswer::Chosen(
        Ormund::CString::FromUTF8(folder / name)));
    Choose(u"File/Save Recipe As...");
  }
  void OpenFile(const std::string& name) {
    Dialogs().QueueAnswer(CScriptedDialogAnswer::Chosen(
        Ormund::CString::FromUTF8(folder / name)));
    Choose(u"File/Open Recipe...");
  }
  std::string LastAlert() {
    const auto log = harness.AlertLog();
    return log.empty() ? "" : log.back().message;
  }

  twtest::TempFolder folder;
  Ormund::testing::AppHarness harness{[] { return PApplication::Instance(); }};
};

TEST_F(RecipeCommands, SaveProposesTheUntitledNameAndAppendsTheExtension) {
  EditTuner(12);
  EXPECT_FALSE(MenuEnabled(u"File/Revert Recipe"));  // nothing to go back to
  Dialogs().QueueAnswer(CScriptedDialogAnswer::Chosen(
      Ormund::CString::FromUTF8(folder / "mine")));
  Choose(u"File/Save Recipe");
  ASSERT_EQ(Dialogs().Requests().size(), 1u);
  const Ormund::CFileDialogRequest& request = Dialogs().Requests()[0];
  EXPECT_TRUE(request.save);
  EXPECT_EQ(request.proposedName.ToStdString(), "Untitled Recipe.dcpr");
  ASSERT_TRUE(request.title);
  EXPECT_EQ(request.title->ToStdString(), "Save Profile Recipe");
  EXPECT_EQ(request.filter,
            std::u16string(u"Profile Recipe (.dcpr)\0*.dcpr\0\0", 31));
  EXPECT_FALSE(request.initialFolder);

  EXPECT_EQ(Listing(folder.path()), (std::vector<std::string>{"mine.dcpr"}));
  EXPECT_EQ(GetRecipe().Name().ToStdString(), "mine");
  EXPECT_FALSE(GetRecipe().IsUntitled());
  EXPECT_FALSE(GetRecipe().IsModified());
  EXPECT_EQ(Title(), u"mine - Tintwell");
  EXPECT_FALSE(MenuEnabled(u"File/Revert Recipe"));
  EXPECT_FALSE(MenuEnabled(u"File/Save Recipe"));
  EditTuner(13);
  EXPECT_TRUE(MenuEnabled(u"File/Revert Recipe"));
  EXPECT_EQ(Title(), u"mine* - Tintwell");

  // A name ending in the extension in capitals gets nothing more, and the
  // next dialog starts in the folder of the last one.
  SaveAs("other.DCPR");
  ASSERT_EQ(Dialogs().Requests().size(), 2u);
  EXPECT_EQ(Dialogs().Requests()[1].proposedName.ToStdString(), "mine.dcpr");
  ASSERT_TRUE(Dialogs().Requests()[1].initialFolder);
  EXPECT_EQ(fs::path(Dialogs().Requests()[1].initialFolder->ToStdString()),
            fs::path(folder.path() + "/"));
  EXPECT_EQ(Listing(folder.path()),
            (std::vector<std::string>{"mine.dcpr", "other.DCPR"}));
  EXPECT_EQ(Title(), u"other - Tintwell");
  EXPECT_TRUE(harness.AlertLog().empty());
}

// The platform's own file dialogs, as the program has them: installed
// before the application is made, so that its process object wraps them.
class PlatformFileDialogs {
 public:
  PlatformFileDialogs() { Ormund::SetFileDialogHost(&fHost); }
  ~PlatformFileDialogs() { Ormund::SetFileDialogHost(nullptr); }
  PlatformFileDialogs(const PlatformFileDialogs&) = delete;
  PlatformFileDialogs& operator=(const PlatformFileDialogs&) = delete;

 private:
  Ormund::CNativeFileDialogHost fHost;
};

class RecipeCommandsOnPlatformDialogs : private PlatformFileDialogs,
                                        public RecipeCommands {
 protected:
  // The user picks this file in the next file dialog.
  void Pick(const std::string& path) {
    harness.Desk().Dialogs().QueueFile(fs::path(path).u16string());
  }
};

// Save As over a recipe asks first, as the export does: No keeps the old
// file byte for byte and the recipe's changes unsaved; Yes replaces it.
TEST_F(RecipeCommandsOnPlatformDialogs, SaveAsOverARecipeAsksBeforeReplacing) {
  platform::testing::DialogQueue& dialogs = harness.Desk().Dialogs();
  EditTuner(10);
  Pick(folder / "mine");
  Choose(u"File/Save Recipe As...");
  const std::string path = folder / "mine.dcpr";
  const std::string old = twtest::ReadBytes(path);
  ASSERT_FALSE(old.empty());
  EXPECT_TRUE(dialogs.Boxes().empty());  // nothing there to replace

  EditTuner(20);
  Pick(path);
  dialogs.QueueBox(platform::kIdNo);
  Choose(u"File/Save Recipe As...");
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  const platform::MessageBoxRequest& box = dialogs.Boxes()[0];
  EXPECT_EQ(box.text, u"mine.dcpr already exists.\nDo you want to replace it?");
  EXPECT_EQ(box.caption, u"Confirm Save Profile Recipe");
  EXPECT_EQ(box.type & platform::kMbDefButton2, platform::kMbDefButton2);
  EXPECT_EQ(twtest::ReadBytes(path), old);
  EXPECT_EQ(Listing(folder.path()), (std::vector<std::string>{"mine.dcpr"}));
  EXPECT_TRUE(GetRecipe().IsModified());
  EXPECT_EQ(Title(), u"mine* - Tintwell");

  Pick(path);
  dialogs.QueueBox(platform::kIdYes);
  Choose(u"File/Save Recipe As...");
  EXPECT_EQ(dialogs.Boxes().size(), 2u);
  EXPECT_FALSE(GetRecipe().IsModified());
  Project::HeadlessRecipeHost host;
  Recipe back(&host);
  back.ReadFile(Ormund::CString::FromUTF8(path), false);
  EXPECT_EQ(back.GetMatrixTuner(6), 20);
  for (const Ormund::testing::AlertRecord& alert : harness.AlertLog())
    EXPECT_TRUE(alert.native) << alert.message;  // no failure alert
}

// A name with a dot of its own ("v1.2") still gets the extension before
// the replace question, so the question is about the file that will be
// written, the same one as for the name typed with its extension: No
// keeps that file byte for byte and writes nothing else, for Save Recipe
// As and for Export Profile alike; Yes replaces it.
TEST_F(RecipeCommandsOnPlatformDialogs, ADottedNameAsksAboutTheFileItWrites) {
  platform::testing::DialogQueue& dialogs = harness.Desk().Dialogs();
  EditTuner(10);
  twtest::WriteBytes(folder / "v1.2.dcpr", "an older recipe");
  twtest::WriteBytes(folder / "v1.2.dcp", "an older profile");
  const struct {
    const char16_t* menu;
    std::string file;
    const char16_t* caption;
  } commands[] = {
      {u"File/Save Recipe As...", "v1.2.dcpr", u"Confirm Save Profile Recipe"},
      {u"File/Export Camera X profile...", "v1.2.dcp",
       u"Confirm Export DNG Camera Profile..."},
  };
  for (const auto& c : commands) {
    const std::string path = folder / c.file;
    const std::string old = twtest::ReadBytes(path);
    for (const std::string& typed : {std::string("v1.2"), c.file}) {
      SCOPED_TRACE(typed);
      const size_t boxes = dialogs.Boxes().size();
      Pick(folder / typed);
      dialogs.QueueBox(platform::kIdNo);
      Choose(c.menu);
      ASSERT_EQ(dialogs.Boxes().size(), boxes + 1);
      const platform::MessageBoxRequest& box = dialogs.Boxes().back();
      EXPECT_EQ(box.text, fs::path(c.file).u16string() +
                              u" already exists.\nDo you want to replace it?");
      EXPECT_EQ(box.caption, c.caption);
      EXPECT_EQ(box.type & platform::kMbDefButton2, platform::kMbDefButton2);
      EXPECT_EQ(twtest::ReadBytes(path), old);
    }
  }
  EXPECT_EQ(Listing(folder.path()),
            (std::vector<std::string>{"v1.2.dcp", "v1.2.dcpr"}));
  EXPECT_TRUE(GetRecipe().IsModified());
  for (const Ormund::testing::AlertRecord& alert : harness.AlertLog())
    EXPECT_TRUE(alert.native) << alert.message;  // nothing was exported

  Pick(folder / "v1.2");
  dialogs.QueueBox(platform::kIdYes);
  Choose(u"File/Save Recipe As...");
  EXPECT_FALSE(GetRecipe().IsModified());
  EXPECT_EQ(Title(), u"v1.2 - Tintwell");
  EXPECT_NE(twtest::ReadBytes(folder / "v1.2.dcpr"), "an older recipe");
  EXPECT_EQ(Listing(folder.path()),
            (std::vector<std::string>{"v1.2.dcp", "v1.2.dcpr"}));
}

TEST_F(RecipeCommands, ARecipeSavedInCapitalsIsSavedAndRevertedInPlace) {
  SaveAs("mine.DCPR");
  const std::string saved = twtest::ReadBytes(folder / "mine.DCPR");
  EditTuner(40);
  Choose(u"File/Save Recipe");
  EXPECT_EQ(Dialogs().Requests().size(), 1u);  // no dialog the second time
  EXPECT_EQ(Listing(folder.path()), (std::vector<std::string>{"mine.DCPR"}));
  EXPECT_NE(twtest::ReadBytes(folder / "mine.DCPR"), saved);

  EditTuner(-5);
  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  Choose(u"File/Revert Recipe");
  EXPECT_EQ(GetRecipe().GetMatrixTuner(6), 40);
  EXPECT_FALSE(GetRecipe().IsModified());
  EXPECT_EQ(harness.AlertLog().size(), 1u);  // the question alone
}

// Beside another recipe file whose name differs only in the letter case
// of its extension, or in the extension, the recipe's file is the one last
// saved or opened: Save writes it and Revert reads it, the title names it,
// and the other file keeps its bytes, whether the file was made by Save
// As or opened.
TEST_F(RecipeCommands, SaveAndRevertKeepToTheFileLastSavedOrOpened) {
  const std::string other = "another recipe";
  twtest::WriteBytes(folder / "v1.2.dcpr", other);
  EditTuner(10);
  SaveAs("v1.2.DCPR");
  twtest::WriteBytes(folder / "v1.2.txt",
                     twtest::ReadBytes(folder / "v1.2.DCPR"));
  const struct {
    bool opened;
    std::string file;
  } cases[] = {{false, "v1.2.DCPR"}, {true, "v1.2.DCPR"}, {true, "v1.2.txt"}};
  int32_t saved = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + (c.opened ? " opened" : " saved as"));
    const std::string path = folder / c.file;
    const auto tunerInFile = [&] {
      Project::HeadlessRecipeHost host;
      Recipe back(&host);
      back.ReadFile(Ormund::CString::FromUTF8(path), false);
      return back.GetMatrixTuner(6);
    };
    if (c.opened) {
      SaveAs("elsewhere");
      OpenFile(c.file);
      EXPECT_EQ(GetRecipe().GetMatrixTuner(6), tunerInFile());
    }
    const size_t dialogs = Dialogs().Requests().size();
    EXPECT_EQ(Title(), u"v1.2 - Tintwell");
    saved += 10;
    EditTuner(saved);
    Choose(u"File/Save Recipe");
    EXPECT_EQ(Dialogs().Requests().size(), dialogs);
    EXPECT_EQ(tunerInFile(), saved);
    EXPECT_EQ(twtest::ReadBytes(folder / "v1.2.dcpr"), other);
    EXPECT_EQ(Title(), u"v1.2 - Tintwell");

    EditTuner(saved + 5);
    harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
    Choose(u"File/Revert Recipe");
    EXPECT_EQ(GetRecipe().GetMatrixTuner(6), saved);
    EXPECT_FALSE(GetRecipe().IsModified());
  }
  // Save As proposes a recipe file in its own letter case.
  OpenFile("v1.2.DCPR");
  SaveAs("v1.2.DCPR");
  EXPECT_EQ(Dialogs().Requests().back().proposedName.ToStdString(),
            "v1.2.DCPR");
  EXPECT_EQ(Listing(folder.path()),
            (std::vector<std::string>{"elsewhere.dcpr", "v1.2.DCPR",
                                      "v1.2.dcpr", "v1.2.txt"}));
  for (const Ormund::testing::AlertRecord& alert : harness.AlertLog())
    EXPECT_EQ(alert.title, "Revert?") << alert.message;  // no failure alert
}

TEST_F(RecipeCommands, OpenRecipeReadsBackWhatWasSaved) {
  Recipe& recipe = GetRecipe();
  recipe.AddColorEdit(30, 60, 5, -8, 3, true);
  recipe.AddColorEdit(200, 40, -2, 6, 0, true);
  fk_tone_curve curve;
  curve.SetStandard();
  recipe.SetToneCurve(curve);
  for (int32_t i = 0; i < 8; ++i) recipe.SetMatrixTuner(i, 10 * i - 35);
  recipe.SetInternalName("Portrait", false);
  recipe.SetCopyright("Nobody");
  const Kept saved = Kept::Of(recipe);
  SaveAs("mine");

  // Other values, given up when the prompt asks.
  recipe.ClearColorEdits(false);
  recipe.ClearMatrixTuners(false);
  recipe.SetInternalName("", false);
  recipe.SetModified(true, true);
  ASSERT_NE(Kept::Of(recipe), saved);
  harness.AnswerNextAlert(FrameworkIDs().fAlertOther);  // Don't Save
  OpenFile("mine.dcpr");
  EXPECT_EQ(Kept::Of(recipe), saved);
  EXPECT_FALSE(recipe.IsModified());
  EXPECT_FALSE(recipe.IsUntitled());
  EXPECT_EQ(Title(), u"mine - Tintwell");
  const Ormund::CFileDialogRequest& request = Dialogs().Requests().back();
  EXPECT_FALSE(request.save);
  ASSERT_TRUE(request.title);
  EXPECT_EQ(request.title->ToStdString(), "Open Profile Recipe");
  ASSERT_EQ(harness.AlertLog().size(), 1u);
  EXPECT_EQ(harness.AlertLog()[0].message, "Save changes to \"mine\"?");

  // Cancel at the prompt shows no dialog.
  EditTuner(3);
  harness.AnswerNextAlert(FrameworkIDs().fAlertCancel);
  Choose(u"File/Open Recipe...");
  EXPECT_EQ(Dialogs().Requests().size(), 2u);
  EXPECT_EQ(recipe.GetMatrixTuner(6), 3);
}

TEST_F(RecipeCommands, ACorruptRecipeIsReportedAndChangesNothing) {
  SaveAs("mine");
  EditTuner(21);
  const Kept before = Kept::Of(GetRecipe());
  twtest::WriteBytes(folder / "bad.dcpr", "<x:xmpmeta>not a recipe");
  harness.AnswerNextAlert(FrameworkIDs().fAlertOther);  // Don't Save
  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  OpenFile("bad.dcpr");
  EXPECT_EQ(LastAlert(),
            "Open Profile Recipe failed. The selected profile recipe may be "
            "corrupted.");
  EXPECT_EQ(harness.AlertLog().back().title, "Error");
  EXPECT_EQ(Kept::Of(GetRecipe()), before);
  EXPECT_EQ(GetRecipe().Name().ToStdString(), "mine");
  EXPECT_TRUE(GetRecipe().IsModified());
  EXPECT_EQ(Title(), u"mine* - Tintwell");
  EXPECT_EQ(twtest::ReadBytes(folder / "bad.dcpr"), "<x:xmpmeta>not a recipe");
}

// A recipe without a base profile, which the writer refuses.
class RecipeCommandsWithoutBase : public RecipeCommands {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    Dialogs().Reset();
  }
};

TEST_F(RecipeCommandsWithoutBase, AFailedFirstSaveLeavesNoFile) {
  Recipe& recipe = GetRecipe();
  ASSERT_FALSE(recipe.HasBaseProfile());
  recipe.SetModified(true, true);
  Ormund::CDirectory last;
  Dialogs().QueueAnswer(CScriptedDialogAnswer::Chosen(
      Ormund::CString::FromUTF8(folder / "mine")));
  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  EXPECT_FALSE(App().SaveRecipe(true, last));
  EXPECT_EQ(LastAlert(), "Save Profile Recipe failed");
  EXPECT_TRUE(Listing(folder.path()).empty());
  EXPECT_TRUE(recipe.IsUntitled());
  EXPECT_TRUE(recipe.IsModified());
  EXPECT_EQ(recipe.Name().ToStdString(), "Untitled Recipe");
}

TEST_F(RecipeCommands, AFailedResaveKeepsTheOldFile) {
  Recipe& recipe = GetRecipe();
  Ormund::CDirectory last;
  // A save that cannot be written whole keeps the file it would replace.
  const std::string old = SaveAndOutgrow();
  bool written = true;
  {
    FileSizeLimit limit(old.size() + 512);
    harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
    written = App().SaveRecipe(false, last);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(LastAlert(), "Save Profile Recipe failed");
  EXPECT_EQ(twtest::ReadBytes(folder / "mine.dcpr"), old);
  EXPECT_EQ(Listing(folder.path()), (std::vector<std::string>{"mine.dcpr"}));
  EXPECT_TRUE(recipe.IsModified());
}

// A file size limit (ulimit -f) below the recipe's size, met by a program
// that made its start: the write fails instead of ending the program, so
// each save shows its failure alert and leaves nothing beside the file,
// whether it makes a new file or replaces one. Run in a child in which the
// test program's own starts were left out, so that only the program's
// start (which stops here for want of a display) counts.
TEST(ProgramStart, KeepsTheProgramRunningWhenASaveMeetsTheFileSizeLimit) {
  EXPECT_EQ(
      twtest::RunUnstarted(
          "RecipeCommands.DISABLED_UnderAFileSizeLimitSavesFailWithTheirAlert"),
      0);
}

TEST_F(RecipeCommands, DISABLED_UnderAFileSizeLimitSavesFailWithTheirAlert) {
  ASSERT_TRUE(twtest::StartLeftOut());
  {
    // The program's start, to where it finds no display; its word on that
    // is not this test's output.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int saved = ::dup(2);
    ASSERT_GE(quiet, 0);
    ASSERT_GE(saved, 0);
    ::dup2(quiet, 2);
    char name[] = "tintwell";
    char* argv[] = {name, nullptr};
    const int code = Project::RunTintwell(1, argv, [] { return false; });
    ::dup2(saved, 2);
    ::close(saved);
    ::close(quiet);
    ASSERT_EQ(code, 1);
  }
  Recipe& recipe = GetRecipe();
  Ormund::CDirectory last;
  const std::string old = SaveAndOutgrow();
  bool madeNew = true, replaced = true;
  {
    FileSizeLimit limit(old.size() + 512);
    Dialogs().QueueAnswer(CScriptedDialogAnswer::Chosen(
        Ormund::CString::FromUTF8(folder / "other")));
    harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
    madeNew = App().SaveRecipe(true, last);
    harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
    replaced = App().SaveRecipe(false, last);
  }
  EXPECT_FALSE(madeNew);
  EXPECT_FALSE(replaced);
  const auto log = harness.AlertLog();
  ASSERT_EQ(log.size(), 2u);
  for (const Ormund::testing::AlertRecord& alert : log) {
    EXPECT_EQ(alert.message, "Save Profile Recipe failed");
    EXPECT_EQ(alert.explanation, "");
  }
  EXPECT_EQ(twtest::ReadBytes(folder / "mine.dcpr"), old);
  EXPECT_EQ(Listing(folder.path()), (std::vector<std::string>{"mine.dcpr"}));
  EXPECT_TRUE(recipe.IsModified());
  EXPECT_EQ(recipe.Name().ToStdString(), "mine");
}

// In a folder that refuses new files the recipe is saved in place: a save
// the disk cuts short keeps the old file and shows the failure alert; when
// not even the old bytes could go back, the alert names the file that may
// be damaged. With room, the file itself takes the new recipe.
TEST_F(RecipeCommands, ASaveInPlaceKeepsTheOldFileOrSaysItMayBeDamaged) {
  Recipe& recipe = GetRecipe();
  Ormund::CDirectory last;
  SaveAs("mine");
  const std::string path = folder / "mine.dcpr";
  const std::string old = twtest::ReadBytes(path);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  for (int32_t i = 0; i < 120; ++i)
    recipe.AddColorEdit(i * 3, 60, 1, 1, 1, true);
  recipe.SetModified(true, true);
  const std::string damaged = "The old contents of " +
                              fs::canonical(path).string() +
                              " could not be put back: the file may be "
                              "damaged.";
  const struct {
    twtest::ReplacementFaultPlan plan;
    std::string explanation;
  } cases[] = {
      {{.bytesBeforeFull = 4000}, ""},
      {{.bytesBeforeFull = 4000, .staysFull = true}, damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.explanation);
    twtest::WriteBytes(path, old);
    const twtest::ReplacementFaults faults(c.plan);
    harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
    EXPECT_FALSE(App().SaveRecipe(false, last));
    EXPECT_TRUE(twtest::ReplacementFaults::Filled());
    const auto log = harness.AlertLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message, "Save Profile Recipe failed");
    EXPECT_EQ(log.back().explanation, c.explanation);
    if (c.explanation.empty()) {
      EXPECT_EQ(twtest::ReadBytes(path), old);
    }
    EXPECT_TRUE(recipe.IsModified());
    EXPECT_EQ(Listing(folder.path()), (std::vector<std::string>{"mine.dcpr"}));
  }
  const size_t alerts = harness.AlertLog().size();
  const twtest::ReplacementFaults refusing({});
  EXPECT_TRUE(App().SaveRecipe(false, last));
  EXPECT_EQ(harness.AlertLog().size(), alerts);
  EXPECT_FALSE(recipe.IsModified());
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  Project::HeadlessRecipeHost host;
  Recipe back(&host);
  back.ReadFile(Ormund::CString::FromUTF8(path), false);
  EXPECT_EQ(Kept::Of(back), Kept::Of(recipe));
}

// A recipe whose file another program keeps locked, in a folder that
// refuses new files: Save waits for the lock only so long, then fails as
// any refused save does, the file untouched and the recipe still
// modified. Once the lock is free, Save writes the file.
TEST_F(RecipeCommands, ASaveOntoALockedRecipeFailsInsteadOfWaiting) {
  SaveAs("mine");
  const std::string path = folder / "mine.dcpr";
  const std::string old = twtest::ReadBytes(path);
  EditTuner(30);
  const twtest::ReplacementFaults refusing({});
  const twtest::LockWait wait(20);
  {
    const twtest::LockHolder other(path);
    ASSERT_TRUE(other.Held());
    harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
    Choose(u"File/Save Recipe");
    const auto log = harness.AlertLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.back().message, "Save Profile Recipe failed");
    EXPECT_EQ(log.back().explanation, "");
    EXPECT_EQ(twtest::ReadBytes(path), old);
    EXPECT_TRUE(GetRecipe().IsModified());
    EXPECT_EQ(Title(), u"mine* - Tintwell");
  }
  Choose(u"File/Save Recipe");
  EXPECT_FALSE(GetRecipe().IsModified());
  EXPECT_NE(twtest::ReadBytes(path), old);
  EXPECT_EQ(harness.AlertLog().size(), 1u);
  EXPECT_EQ(Listing(folder.path()), (std::vector<std::string>{"mine.dcpr"}));
}

TEST_F(RecipeCommands, RevertRestoresOnlyOnOk) {
  EditTuner(10);
  SaveAs("mine");
  EditTuner(55);

  // Cancel, and the box closed without a button, keep the change.
  harness.AnswerNextAlert(FrameworkIDs().fAlertCancel);
  Choose(u"File/Revert Recipe");
  const Ormund::testing::AlertRecord question = harness.AlertLog().back();
  EXPECT_EQ(question.message, "Revert 'mine' and discard changes?");
  EXPECT_EQ(question.title, "Revert?");
  EXPECT_EQ(question.buttons, (std::vector<std::string>{"OK", "Cancel"}));
  EXPECT_EQ(question.icon, 3);
  EXPECT_EQ(question.defaultButton,
            FrameworkIDs().fAlertCancel.GetName().ToStdString());
  EXPECT_EQ(GetRecipe().GetMatrixTuner(6), 55);
  {
    ClosingAlerts closing;
    Choose(u"File/Revert Recipe");
    EXPECT_EQ(closing.messages.size(), 1u);
  }
  EXPECT_EQ(GetRecipe().GetMatrixTuner(6), 55);
  EXPECT_TRUE(GetRecipe().IsModified());

  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  Choose(u"File/Revert Recipe");
  EXPECT_EQ(GetRecipe().GetMatrixTuner(6), 10);
  EXPECT_FALSE(GetRecipe().IsModified());
  EXPECT_EQ(Title(), u"mine - Tintwell");

  // With its file gone the recipe stays as it is.
  EditTuner(77);
  fs::remove(folder / "mine.dcpr");
  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  Choose(u"File/Revert Recipe");
  EXPECT_EQ(LastAlert(), "Revert Profile Recipe failed");
  EXPECT_EQ(GetRecipe().GetMatrixTuner(6), 77);
  EXPECT_TRUE(GetRecipe().IsModified());
}

TEST_F(RecipeCommands, QuittingWithChangesAsksFirst) {
  const std::string saveID = FrameworkIDs().fAlertOk.GetName().ToStdString();
  // Cancel, and a box closed without a button, keep the program running.
  EditTuner(8);
  harness.AnswerNextAlert(FrameworkIDs().fAlertCancel);
  Choose(u"File/Exit");
  EXPECT_TRUE(harness.IsOpen());
  const Ormund::testing::AlertRecord prompt = harness.AlertLog().back();
  EXPECT_EQ(prompt.message, "Save changes to \"Untitled Recipe\"?");
  EXPECT_EQ(prompt.title, "Unsaved Profile Recipe");
  EXPECT_EQ(prompt.buttons,
            (std::vector<std::string>{"Save", "Cancel", "Don\u2019t Save"}));
  EXPECT_EQ(prompt.icon, 3);
  EXPECT_EQ(prompt.defaultButton, saveID);
  {
    ClosingAlerts closing;
    Choose(u"File/Exit");
    EXPECT_EQ(closing.messages.size(), 1u);
  }
  EXPECT_TRUE(harness.IsOpen());

  // Save on an untitled recipe asks for a file; cancelled, nothing ends.
  Dialogs().QueueAnswer(CScriptedDialogAnswer::Cancelled());
  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  Choose(u"File/Exit");
  EXPECT_TRUE(harness.IsOpen());
  EXPECT_EQ(Dialogs().Requests().size(), 1u);
  EXPECT_TRUE(Listing(folder.path()).empty());
}

TEST_F(RecipeCommands, QuittingWithSaveWritesTheChanges) {
  SaveAs("mine");
  EditTuner(9);
  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  Choose(u"File/Exit");
  EXPECT_FALSE(harness.IsOpen());
  EXPECT_EQ(Listing(folder.path()), (std::vector<std::string>{"mine.dcpr"}));
  Project::HeadlessRecipeHost host;
  Recipe back(&host);
  back.ReadFile(Ormund::CString::FromUTF8(folder / "mine.dcpr"), false);
  EXPECT_EQ(back.GetMatrixTuner(6), 9);
}

TEST_F(RecipeCommands, DontSaveQuitsWithoutWriting) {
  EditTuner(4);
  harness.AnswerNextAlert(FrameworkIDs().fAlertOther);
  Choose(u"File/Exit");
  EXPECT_FALSE(harness.IsOpen());
  EXPECT_TRUE(Listing(folder.path()).empty());
  EXPECT_TRUE(Dialogs().Requests().empty());
}

TEST_F(RecipeCommands, AnUntouchedUntitledRecipeQuitsWithoutAsking) {
  ASSERT_FALSE(GetRecipe().IsModified());
  Choose(u"File/Exit");
  EXPECT_FALSE(harness.IsOpen());
  EXPECT_TRUE(harness.AlertLog().empty());
}

}  // namespace recipe_commands_test
