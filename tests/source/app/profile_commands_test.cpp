// The profile commands as the user meets them on the desk: choosing an
// external base profile (and damaged ones), the export's proposal, file,
// folders and failures, Copy Color Adjustments and the two Clear prompts,
// and Reset White Balance.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dng/io/dng_camera_profile_file.h"
#include "dng/io/dng_file_stream.h"
#include "image_fixture.h"
#include "ormund/core/CFileDialogHost.h"
#include "ormund/panes/native/CRadioPopup.h"
#include "ormund/windows/alerts/CMessageAlert.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/ValueChange.h"
#include "source/app/PProfileCommands.h"
#include "source/app/TWAlerts.h"
#include "source/app/TWCommands.h"
#include "tests/env_guard.h"
#include "tests/outside_data.h"
#include "tests/replacement_faults.h"
#include "tests/source/recipe_test_util.h"

namespace profile_commands_test {

using image_fixture::Fixture;
using image_fixture::WriteFixture;
using Ormund::CScriptedDialogAnswer;
using Ormund::CString;
using Ormund::FrameworkIDs;

// Compared with the whole message, so a change of wording in the alert fails the damaged-file
// test. The same text is expected for every kind of damage tried there.
constexpr const char* kDamaged =
    "The selected DNG camera profile could not be opened. It may be "
    "corrupted.";
constexpr const char* kChooseExternal = "Choose external profile...";
// The popup's path serves twice: BasePopup finds the pane by it, and PickBase gives it as the
// sender of the value message. Both must name the same pane, or the editor would get a message for
// another control.
constexpr const char* kBasePopup = "Project/LooksPanel/BaseProfile";

// Writes a profile file with our own writer.
void WriteProfile(const std::string& path, const dng_camera_profile& profile) {
  // Opened for output. The stream buffers what is put into it, so the flush at the end must come
  // before another reader opens the file.
  dng_file_stream stream(path.c_str(), true);
  tiff_dng_extended_color_profile(profile).Put(stream, true);
  stream.FlushWriteBuffer();
}

// A file that can't be parsed is recorded as a failure with its path, and the test goes on with
// whatever the profile then holds. Later comparisons may therefore fail as well; the first message
// is the one to read.
dng_camera_profile ReadProfile(const std::string& path) {
  dng_file_stream stream(path.c_str());
  dng_camera_profile profile;
  EXPECT_TRUE(profile.ReadFromStream(stream)) << path;
  return profile;
}

// The bare names of everything directly in the folder, subfolders and dot files included, so a
// temporary file left by an export shows up in the comparison.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // The iterator promises no order. Sorting is by byte value, so capitals come first: "mine.DCP"
  // stands before "mine.dcp" in the expected lists.
  std::sort(names.begin(), names.end());
  return names;
}

// The engine's per-user folders of the whole suite live in a folder of its
// own, so the export's first folder is one the test can name.
std::unique_ptr<twtest::TempFolder> gConfig;
// Puts the temporary folder in XDG_CONFIG_HOME for as long as it lives. It is made after gConfig,
// whose path it needs, and released before it.
std::unique_ptr<twtest::ScopedEnv> gConfigEnv;

// Drives the commands through the scripted desk: a test queues the dialog or alert answer first,
// then sends the command, and afterwards reads the dialog requests, the alert log and the recipe.
// The order matters because the answer is used while the command runs.
class ProfileCommands : public image_fixture::ImageAppTest {
 protected:
  static void SetUpTestSuite() {
    ImageAppTest::SetUpTestSuite();
    gConfig = std::make_unique<twtest::TempFolder>();
    gConfigEnv = std::make_unique<twtest::ScopedEnv>("XDG_CONFIG_HOME",
                                                     gConfig->path().c_str());
  }
  static void TearDownTestSuite() {
    // The variable goes back first, so that it doesn't name a folder that has already been
    // removed.
    gConfigEnv.reset();
    gConfig.reset();
  }
  // The scripted dialog host is shared between tests. Clearing it here and again in TearDown keeps
  // unused answers and old requests of one test from reaching the next.
  void SetUp() override { Dialogs().Reset(); }
  void TearDown() override {
    Dialogs().Reset();
    ImageAppTest::TearDown();
  }

  static Ormund::CScriptedFileDialogHost& Dialogs() {
    return Ormund::ScriptedFileDialogHost();
  }
  Project::RecipeEditorWindow& Editor() { return *App().EditorWindow(); }
  Ormund::CRadioPopup& BasePopup() {
    auto* popup = Project::FindPane<Ormund::CRadioPopup>(
        &Editor(), Ormund::CObjID(kBasePopup), true);
    EXPECT_NE(popup, nullptr);
    return *popup;
  }
  // The popup's texts in order, counted from 1, with "-" for a separator. Two such lists compare
  // equal only if the items, their order and the separators all agree.
  std::vector<std::string> BaseItems() {
    Ormund::CRadioPopup& popup = BasePopup();
    std::vector<std::string> items;
    for (uint32_t n = 1; n <= popup.CountItems(); ++n)
      items.push_back(
          popup.IsItemSeparator(n) ? "-" : popup.GetItemText(n).ToStdString());
    return items;
  }
  // Selection 0 means that nothing is selected and gives an empty string, since the items are
  // numbered from 1.
  std::string SelectedBaseItem() {
    Ormund::CRadioPopup& popup = BasePopup();
    return popup.GetSelection()
               ? popup.GetItemText(popup.GetSelection()).ToStdString()
               : "";
  }
  // Picks an item of the editor's base-profile popup by its text, sending
  // what the popup sends when the user picks it.
  void PickBase(const std::string& label) {
    Ormund::CRadioPopup& popup = BasePopup();
    // Read before the selection moves, because the message has to carry the old item along with
    // the new one.
    const uint32_t previous = popup.GetSelection();
    for (uint32_t n = 1; n <= popup.CountItems(); ++n) {
      if (popup.IsItemSeparator(n) ||
          popup.GetItemText(n).ToStdString() != label)
        continue;
      // The popup is set first and the editor told afterwards by the message below. The first item
      // with this text wins, and separators are passed over before their text is looked at.
      popup.SetSelection(n, false);
      Ormund::CValMsg<uint32_t> message(nullptr, Ormund::CObjID(kBasePopup),
                                        Ormund::kValueDone, n, previous,
                                        previous);
      EXPECT_TRUE(Editor().DoValue(&message));
      harness.Pump();
      return;
    }
    // Reached only when no item matched; the return inside the loop ends the successful case. A
    // label that is missing therefore fails the test rather than passing as a pick without effect.
    ADD_FAILURE() << "no base profile item " << label;
  }
  // "Choose external profile..." answered with a file (or cancelled).
  void ChooseExternal(const std::string& path) {
    // Queued before the pick, since picking the item is what opens the dialog. An empty path
    // stands for the user cancelling.
    Dialogs().QueueAnswer(
        path.empty() ? CScriptedDialogAnswer::Cancelled()
                     : CScriptedDialogAnswer::Chosen(CString(path.c_str())));
    PickBase(kChooseExternal);
  }
  void ChooseMenu(const char16_t* path) {
    ASSERT_TRUE(harness.Desk().ChooseMenu(Editor().GetHandle(), path));
    harness.Pump();
  }
  std::u16string Title() { return harness.Desk().Title(Editor().GetHandle()); }
  // Sets a base profile without any file or dialog. The popup is rebuilt by hand so that it shows
  // the new entry, labelled by name and model: "Kept" with "Camera K" reads "Kept (Camera K)".
  // Such an entry doesn't appear in BaseProfiles(), which the damaged-file test relies on.
  void SetBase(const dng_camera_profile& profile, const std::string& model) {
    Recipe().SetBaseProfile(twtest::MakeEntry(profile, model), true);
    Editor().RebuildBaseProfileMenu();
  }
  // Export with the dialog answered; the proposal the dialog was given.
  std::string Export(const CScriptedDialogAnswer& answer) {
    Dialogs().QueueAnswer(answer);
    // The count before the command tells a new request from an old one. Without it, a command that
    // opened no dialog would hand back the proposal of an earlier export.
    const size_t before = Dialogs().Requests().size();
    EXPECT_TRUE(harness.Command(Project::Commands().exportProfile));
    if (Dialogs().Requests().size() != before + 1) {
      ADD_FAILURE() << "no export dialog";
      return "";
    }
    return Dialogs().Requests().back().proposedName.ToStdString();
  }
  // The newest message, or an empty string when no alert has been shown. It doesn't say how many
  // alerts there were; tests that care about the number read the log itself.
  std::string LastAlert() {
    const auto log = harness.AlertLog();
    return log.empty() ? "" : log.back().message;
  }
};

// Runs `action` with every alert it shows closed by its close box; the
// messages of those alerts.
template <typename F>
std::vector<std::string> WithAlertsClosed(F&& action) {
  // Filled by the hook through a reference, in the order the alerts appear. The hook is put back
  // before this function returns, so it never outlives the list.
  std::vector<std::string> shown;
  auto previous = Ormund::CMessageAlert::SetShowHook(
      [&shown](Ormund::CMessageAlert& alert) {
        shown.push_back(alert.GetMessageText().ToStdString());
        alert.Close();
      });
  // No answer is queued for these alerts: the hook closes each one without a button. They don't
  // add to the harness's alert log, as the running count in the clear test shows.
  action();
  Ormund::CMessageAlert::SetShowHook(previous);
  return shown;
}

// ---- The base profile ----

TEST_F(ProfileCommands, AnExternalProfileBecomesTheBaseAndIsListedOnce) {
  // The camera profiles come from outside the source tree, so the test first asks for their
  // folder.
  TW_REQUIRE_FILE(twtest::DcpFolder().string());
  const std::string nikon = (twtest::DcpFolder() / "NIKON D850.dcp").string();
  const std::string fuji = (twtest::DcpFolder() / "FUJIFILM X-T4.dcp").string();
  const dng_camera_profile expected = twtest::ReadDcp("NIKON D850.dcp");
  // The label is worked out from the file itself: profile name, then the camera restriction in
  // brackets. An empty restriction would lead to the "generic" label instead, hence the assertion
  // that follows.
  const std::string model = expected.UniqueCameraModelRestriction().Text();
  ASSERT_FALSE(model.empty());
  const std::string label =
      std::string(expected.ProfileName().Text()) + " (" + model + ")";

  ChooseExternal(nikon);
  EXPECT_TRUE(harness.AlertLog().empty());
  const Ormund::CFileDialogRequest& request = Dialogs().Requests().back();
  EXPECT_FALSE(request.save);
  ASSERT_TRUE(request.title);
  EXPECT_EQ(request.title->ToStdString(), "Choose External Profile");
  EXPECT_FALSE(request.initialFolder) << "the dialog starts where it likes";
  ASSERT_TRUE(Recipe().HasBaseProfile());
  const Project::ProfileChoice& base = *Recipe().BaseProfile();
  EXPECT_EQ(base.displayName, label);
  EXPECT_EQ(base.modelName, model);
  EXPECT_TRUE(base.external);
  EXPECT_TRUE(base.profile.EqualsData(expected));
  EXPECT_EQ(SelectedBaseItem(), label);
  EXPECT_TRUE(Recipe().IsModified());
  EXPECT_NE(Title().find(u"*"), std::u16string::npos);
  // The list holds the externally chosen profiles. It grows to 2 with the second file and must
  // stay at 2 when the first is chosen again, while the base still changes back.
  ASSERT_EQ(Recipe().BaseProfiles().size(), 1u);

  // Another file, then the first again: listed once, the base again.
  ChooseExternal(fuji);
  EXPECT_EQ(Recipe().BaseProfiles().size(), 2u);
  EXPECT_NE(Recipe().BaseProfile()->displayName, label);
  ChooseExternal(nikon);
  EXPECT_EQ(Recipe().BaseProfiles().size(), 2u);
  EXPECT_EQ(Recipe().BaseProfile()->displayName, label);

  // A listed profile picked from the menu becomes the base as it is.
  ChooseExternal(fuji);
  // Choosing the other file has already marked the recipe as modified. Clearing the mark here
  // makes the check below speak for the menu pick alone.
  Recipe().SetModified(false, true);
  PickBase(label);
  EXPECT_EQ(Recipe().BaseProfile()->displayName, label);
  EXPECT_TRUE(Recipe().BaseProfile()->external);
  EXPECT_TRUE(Recipe().IsModified());
  EXPECT_EQ(Recipe().BaseProfiles().size(), 2u);
  EXPECT_EQ(Recipe().BaseProfile()->displayName, label);
  EXPECT_EQ(SelectedBaseItem(), label);
  EXPECT_TRUE(harness.AlertLog().empty());
}

TEST_F(ProfileCommands, AProfileWithoutNameOrCameraIsLabelledByItsFile) {
  ASSERT_TRUE(folder.ok());
  const std::string studio = folder / "Studio.dcp";
  // A name of blanks counts as no name, so the label falls back to the file name without its
  // extension. With no camera restriction the model becomes "generic", which together gives
  // "Studio (generic)".
  dng_camera_profile profile = twtest::MakeProfile("   ");
  WriteProfile(studio, profile);
  ChooseExternal(studio);
  ASSERT_TRUE(Recipe().HasBaseProfile());
  EXPECT_EQ(Recipe().BaseProfile()->displayName, "Studio (generic)");
  EXPECT_EQ(Recipe().BaseProfile()->modelName, "generic");
  EXPECT_EQ(SelectedBaseItem(), "Studio (generic)");
}

TEST_F(ProfileCommands, CancellingTheExternalChoiceChangesNothing) {
  SetBase(twtest::MakeProfile("Kept"), "Camera K");
  Recipe().SetModified(false, true);
  // The items and the title are taken before the dialog opens. Comparing them afterwards also
  // shows that the selection has left "Choose external profile..." and returned to the base in
  // use.
  const std::vector<std::string> items = BaseItems();
  const std::u16string title = Title();

  ChooseExternal("");
  EXPECT_EQ(Recipe().BaseProfile()->displayName, "Kept (Camera K)");
  EXPECT_FALSE(Recipe().IsModified());
  EXPECT_EQ(BaseItems(), items);
  EXPECT_EQ(SelectedBaseItem(), "Kept (Camera K)");
  EXPECT_EQ(Title(), title);
  EXPECT_TRUE(harness.AlertLog().empty());
}

TEST_F(ProfileCommands, DamagedProfileFilesAreReportedAndKeepTheBase) {
  TW_REQUIRE_FILE(twtest::DcpFolder().string());
  ASSERT_TRUE(folder.ok());
  const std::string whole =
      twtest::ReadBytes((twtest::DcpFolder() / "NIKON D850.dcp").string());
  // Makes sure the cuts below are truly different: half of more than 1000 bytes still lies well
  // past the cuts at 8 and 40.
  ASSERT_GT(whole.size(), 1000u);
  SetBase(twtest::MakeProfile("Kept"), "Camera K");
  Recipe().SetModified(false, true);
  const std::vector<std::string> items = BaseItems();

  struct Damage {
    const char* what;
    size_t cut;  // bytes kept; 0 keeps all
    long flip;   // byte whose bits flip; -1 none
  };
  // A TIFF header is 8 bytes: byte order in 0 and 1, magic number in 2 and 3, directory offset in
  // 4 to 7. The three flips each hit one of these fields and leave the length whole, while the
  // cuts leave the beginning intact and end the file too soon.
  const Damage damages[] = {
      {"empty", 0, -1},
      {"header only", 8, -1},
      {"directory cut", 40, -1},
      {"half", whole.size() / 2, -1},
      {"last byte missing", whole.size() - 1, -1},
      {"byte order", whole.size(), 0},
      {"magic", whole.size(), 2},
      {"directory offset", whole.size(), 6},
  };
  size_t alerts = 0;
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Keeps the first `cut` bytes: 0 gives an empty file, and whole.size() gives all of it. The
    // flip needs a string that reaches its byte, which is why those cases keep the full length.
    std::string bytes = whole.substr(0, d.cut);
    if (d.flip >= 0) bytes[size_t(d.flip)] = char(~bytes[size_t(d.flip)]);
    const std::string path = folder / "damaged.dcp";
    twtest::WriteBytes(path, bytes);
    harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
    ChooseExternal(path);
    const auto log = harness.AlertLog();
    // The log grows over the whole loop, so the expected size rises by one for each case. This
    // catches a damaged file that is accepted silently as well as one reported twice.
    ASSERT_EQ(log.size(), ++alerts);
    EXPECT_EQ(log.back().message, kDamaged);
    EXPECT_EQ(log.back().title, "Error");
    EXPECT_EQ(Recipe().BaseProfile()->displayName, "Kept (Camera K)");
    // A rejected file must not enter the list of external profiles either, where it could be
    // picked later.
    EXPECT_TRUE(Recipe().BaseProfiles().empty());
    EXPECT_FALSE(Recipe().IsModified());
    EXPECT_EQ(BaseItems(), items);
    EXPECT_EQ(SelectedBaseItem(), "Kept (Camera K)");
  }
}

// ---- Export ----

TEST_F(ProfileCommands, TheExportProposalNamesTheModelAndTheProfile) {
  ASSERT_TRUE(folder.ok());
  (void)Open(WriteFixture(folder, Fixture::kPlain));
  // Opening the image gives the recipe a base profile, which the export draws on.
  ASSERT_TRUE(Recipe().HasBaseProfile());

  // With an image: its camera model, then the trimmed profile name or the
  // recipe's name.
  const struct {
    const char* profileName;
    const char* proposal;
  } withImage[] = {
      {"  Portrait  ", "Fixture Camera Portrait.dcp"},
      {"", "Fixture Camera Untitled Recipe.dcp"},
      {"   ", "Fixture Camera Untitled Recipe.dcp"},
      {"a:b", "Fixture Camera a-b.dcp"},
  };
  for (const auto& c : withImage) {
    // Each row changes only the profile name. Outer blanks are trimmed, so "   " ends up like ""
    // and the recipe's own name is used; a colon becomes a hyphen, so "a:b" is proposed as "a-b".
    Recipe().SetInternalName(c.profileName, false);
    Dialogs().QueueAnswer(CScriptedDialogAnswer::Cancelled());
    ChooseMenu(u"File/Export Fixture Camera profile...");
    ASSERT_FALSE(Dialogs().Requests().empty());
    const Ormund::CFileDialogRequest& request = Dialogs().Requests().back();
    EXPECT_TRUE(request.save);
    ASSERT_TRUE(request.title);
    EXPECT_EQ(request.title->ToStdString(), "Export DNG Camera Profile...");
    EXPECT_EQ(request.proposedName.ToStdString(), c.proposal);
  }
  EXPECT_TRUE(harness.AlertLog().empty()) << "a cancel says nothing";

  // Without one: the base profile's restriction, else its model name.
  App().CloseAllImages();
  Recipe().SetInternalName("Portrait", false);
  dng_camera_profile restricted = twtest::MakeProfile("R");
  // The restriction differs from the entry's model on purpose: "A_B" in the proposal shows that it
  // is preferred to "Camera R". The slash is replaced because it would split the file name into a
  // path.
  restricted.SetUniqueCameraModelRestriction("A/B");
  SetBase(restricted, "Camera R");
  EXPECT_EQ(Export(CScriptedDialogAnswer::Cancelled()), "A_B Portrait.dcp");
  // An external profile without a camera.
  const std::string studio = folder / "Studio.dcp";
  WriteProfile(studio, twtest::MakeProfile("Free"));
  // This profile has no restriction, so the proposal falls back to the entry's model name,
  // "generic".
  ChooseExternal(studio);
  ASSERT_EQ(Recipe().BaseProfile()->displayName, "Free (generic)");
  EXPECT_EQ(Export(CScriptedDialogAnswer::Cancelled()), "generic Portrait.dcp");
  EXPECT_TRUE(harness.AlertLog().empty());
}

TEST_F(ProfileCommands, ExportWritesTheRecipesProfileUnderTheChosenName) {
  ASSERT_TRUE(folder.ok());
  Project::PImageDocument* document =
      Open(WriteFixture(folder, Fixture::kPlain));
  ASSERT_TRUE(Recipe().HasBaseProfile());
  // Edits that reach the matrices and the tables.
  Recipe().SetMatrixTuner(0, 20);
  Recipe().AddColorEdit(30, 60, 10, 5, -5, true);
  App().RefreshImageWindows(false);
  // With no internal name set, the name in the written profile is expected to follow the chosen
  // file.
  Recipe().SetInternalName("", false);
  const std::string out = folder / "out";
  std::filesystem::create_directory(out);

  struct Case {
    const char* typed;
    const char* file;
  };
  // A name without extension gets ".dcp", while ".DCP" is accepted as it stands and not extended
  // to "mine.DCP.dcp". The two results differ only in case, so the test needs a file system that
  // tells them apart.
  const Case cases[] = {{"mine", "mine.dcp"}, {"mine.DCP", "mine.DCP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
    (void)Export(
        CScriptedDialogAnswer::Chosen(CString((out + "/" + c.typed).c_str())));
    const auto log = harness.AlertLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message,
              std::string(c.file) + " was exported successfully.");
    EXPECT_EQ(log.back().title, "Success");
    EXPECT_EQ(log.back().icon, Project::kIconInformation);
    const std::string path = out + "/" + c.file;
    ASSERT_TRUE(std::filesystem::is_regular_file(path));

    // Named after the file, for the image's camera, the recipe's profile.
    const dng_camera_profile written = ReadProfile(path);
    EXPECT_STREQ(written.ProfileName().Text(), "mine");
    EXPECT_STREQ(written.UniqueCameraModelRestriction().Text(),
                 "Fixture Camera");
    // Built straight from the recipe with the same name, document and model as the export, so any
    // difference lies in what the export wrote.
    dng_camera_profile expected;
    Recipe().MakeCameraProfile("mine", document, "Fixture Camera", true, true,
                               expected);
    // As the file keeps it: matrices as rationals.
    const std::string again = folder / "again.dcp";
    WriteProfile(again, expected);
    EXPECT_TRUE(written.EqualsData(ReadProfile(again)));
    std::filesystem::remove(again);
    // Shows that the colour edit reached the tables. Without this, two profiles that both lack
    // them would also compare equal.
    EXPECT_TRUE(written.HasHueSatDeltas());
  }
  EXPECT_EQ(FolderNames(out),
            (std::vector<std::string>{"mine.DCP", "mine.dcp"}));

  // Another reader takes the file as a camera profile.
  TW_REQUIRE_TOOL("exiftool");
  const std::string command =
      "exiftool -s -ProfileName -UniqueCameraModel '" + out + "/mine.dcp'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string listed;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) listed += buffer;
  // A result of 0 means that the tool ended normally. The output is read to its end before the
  // pipe is closed, and is printed with each failed check.
  EXPECT_EQ(pclose(pipe), 0) << listed;
  EXPECT_NE(listed.find("ProfileName"), std::string::npos) << listed;
  EXPECT_NE(listed.find(": mine"), std::string::npos) << listed;
  EXPECT_NE(listed.find(": Fixture Camera"), std::string::npos) << listed;
}

TEST_F(ProfileCommands,
       TheFirstExportStartsInTheEnginesFolderTheNextWhereItWent) {
  ASSERT_TRUE(folder.ok());
  SetBase(twtest::MakeProfile("Base"), "Camera B");
  (void)Export(CScriptedDialogAnswer::Cancelled());
  // A copy, since the exports that follow add to the list of requests.
  const Ormund::CFileDialogRequest first = Dialogs().Requests().back();
  ASSERT_TRUE(first.initialFolder);
  const std::filesystem::path profiles =
      std::filesystem::path(gConfig->path()) / "Nelvo/Fennick/CameraProfiles/";
  // Paths are compared element by element, and a slash at the end counts: "a/" isn't equal to "a".
  // The expected path therefore ends in one, as the proposed folder does.
  EXPECT_EQ(std::filesystem::path(first.initialFolder->ToStdString()),
            profiles);
  EXPECT_TRUE(std::filesystem::is_directory(profiles));

  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  (void)Export(CScriptedDialogAnswer::Chosen(CString((folder / "p").c_str())));
  EXPECT_TRUE(std::filesystem::exists(folder / "p.dcp"));
  // The dialog may replace a file (asking first); the new profile takes
  // the old file's place.
  EXPECT_TRUE(Dialogs().Requests().back().flags & Ormund::kOFN_OverwritePrompt);
  twtest::WriteBytes(folder / "p.dcp", "an older profile");
  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  (void)Export(
      CScriptedDialogAnswer::Chosen(CString((folder / "p.dcp").c_str())));
  EXPECT_EQ(LastAlert(), "p.dcp was exported successfully.");
  EXPECT_STREQ(ReadProfile(folder / "p.dcp").ProfileName().Text(), "p");
  // The list has one name after both exports: the second took the old file's place and left no
  // helper file beside it.
  EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"p.dcp"}));
  (void)Export(CScriptedDialogAnswer::Cancelled());
  // The last successful export went to the test folder, and a cancelled dialog now starts there
  // instead of in the engine's folder.
  const Ormund::CFileDialogRequest next = Dialogs().Requests().back();
  ASSERT_TRUE(next.initialFolder);
  EXPECT_EQ(std::filesystem::path(next.initialFolder->ToStdString()),
            std::filesystem::path(folder.path() + "/"));
}

TEST_F(ProfileCommands, AFailedExportLeavesNoFileAndKeepsAnExistingProfile) {
  ASSERT_TRUE(folder.ok());
  // A base profile the writer refuses: it has no colour matrix.
  dng_camera_profile broken;
  broken.SetProfileName("Broken");
  SetBase(broken, "Camera B");
  twtest::WriteBytes(folder / "kept.dcp", "an older profile");
  std::filesystem::create_directory(folder / "folder.dcp");

  // Three kinds of target: a file that exists, a name not yet taken, and a folder bearing the
  // profile's name. The same alert is expected for all three, and the checks after the loop look
  // at what is left on disk.
  for (const char* typed : {"kept.dcp", "fresh", "folder.dcp"}) {
    SCOPED_TRACE(typed);
    harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
    (void)Export(
        CScriptedDialogAnswer::Chosen(CString((folder / typed).c_str())));
    const auto log = harness.AlertLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message, "Export Profile failed");
    EXPECT_EQ(log.back().title, "Error");
  }
  EXPECT_EQ(twtest::ReadBytes(folder / "kept.dcp"), "an older profile");
  EXPECT_EQ(FolderNames(folder.path()),
            (std::vector<std::string>{"folder.dcp", "kept.dcp"}));
  // Nothing may be put inside the folder in place of replacing it; the list of names above doesn't
  // look that deep.
  EXPECT_TRUE(std::filesystem::is_empty(folder / "folder.dcp"));

  // The writer on its own throws and leaves nothing either.
  EXPECT_ANY_THROW(Project::WriteCameraProfile(
      CString((folder / "direct.dcp").c_str()), "direct", nullptr));
  EXPECT_FALSE(std::filesystem::exists(folder / "direct.dcp"));
  EXPECT_ANY_THROW(Project::WriteCameraProfile(
      CString((folder / "missing/x.dcp").c_str()), "x", nullptr));
}

// Over a profile in a folder that refuses new files, the export writes the
// file itself: a writer that refuses the profile and a
// disk that fills midway keep the old profile behind the failure alert;
// when not even the old bytes could go back, the alert names the file.
TEST_F(ProfileCommands, AnExportInPlaceKeepsTheOldProfileOrSaysItMayBeDamaged) {
  ASSERT_TRUE(folder.ok());
  const std::string path = folder / "kept.dcp";
  const std::string old = "an older profile";
  dng_camera_profile broken;  // no colour matrix: the writer refuses it
  broken.SetProfileName("Broken");
  // The explanation expected when the old bytes are lost. It holds the full path, so it is built
  // here rather than kept as a constant.
  const std::string damaged = "The old contents of " + path +
                              " could not be put back: the file may be "
                              "damaged.";
  // An empty explanation also means that the old content must be back in the file. With 100 bytes
  // of room, the new profile stops partway but the 16 old bytes can be restored; with staysFull
  // set, even those find no room, and only that case expects the warning.
  const struct {
    const char* name;
    bool refused;
    twtest::ReplacementFaultPlan plan;
    std::string explanation;
  } cases[] = {
      {"the writer refuses", true, {}, ""},
      {"no room", false, {.reserveError = ENOSPC}, ""},
      {"full midway", false, {.bytesBeforeFull = 100}, ""},
      {"full midway and after",
       false,
       {.bytesBeforeFull = 100, .staysFull = true},
       damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refused)
      SetBase(broken, "Camera B");
    else
      SetBase(twtest::MakeProfile("Base"), "Camera B");
    twtest::WriteBytes(path, old);
    // Set up after the old file is written, so the faults meet only the export. The object lives
    // to the end of the loop's body, and the next case starts with its own plan.
    const twtest::ReplacementFaults faults(c.plan);
    harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
    (void)Export(CScriptedDialogAnswer::Chosen(CString(path.c_str())));
    const auto log = harness.AlertLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message, "Export Profile failed");
    EXPECT_EQ(log.back().explanation, c.explanation);
    // Where the old bytes couldn't go back, the content is left unchecked, because the alert
    // promises nothing about it.
    if (c.explanation.empty()) {
      EXPECT_EQ(twtest::ReadBytes(path), old);
    }
    EXPECT_EQ(FolderNames(folder.path()),
              (std::vector<std::string>{"kept.dcp"}));
  }

  // All well: the file itself takes the profile.
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // An empty plan adds no write fault; the folder still refuses new files, so the export has to go
  // through the existing file.
  const twtest::ReplacementFaults refusing({});
  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
  (void)Export(CScriptedDialogAnswer::Chosen(CString(path.c_str())));
  EXPECT_EQ(LastAlert(), "kept.dcp was exported successfully.");
  EXPECT_STREQ(ReadProfile(path).ProfileName().Text(), "kept");
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // The same inode means that the file was rewritten where it lies. A new file renamed over the
  // old one would have another number.
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// In place, an export over a FIFO (with a reader waiting) or a link is
// refused, and neither the FIFO nor the linked file is opened for writing.
TEST_F(ProfileCommands, AnExportInPlaceRefusesAFifoOrALinkUnopened) {
  ASSERT_TRUE(folder.ok());
  SetBase(twtest::MakeProfile("Base"), "Camera B");
  const std::string fifo = folder / "pipe.dcp", victim = folder / "victim.dcp",
                    link = folder / "link.dcp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // O_NONBLOCK lets this open return although nobody writes yet. With a reader present, opening
  // the FIFO for writing wouldn't block either, so a wrong open is seen by the watch and doesn't
  // hang the test.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  twtest::WriteBytes(victim, "an older profile");
  std::filesystem::create_symlink(victim, link);
  const twtest::ReplacementFaults refusing({});
  // The first path is the one exported to, the second the one watched. For the link these differ,
  // because opening a link opens the file it points to.
  for (const auto& [target, watched] :
       {std::pair{fifo, fifo}, std::pair{link, victim}}) {
    SCOPED_TRACE(target);
    const twtest::WriteWatch watch(watched);
    // If the watch couldn't start, "not opened" would hold for no good reason, so the test stops
    // here.
    ASSERT_TRUE(watch.Watching());
    harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
    (void)Export(CScriptedDialogAnswer::Chosen(CString(target.c_str())));
    EXPECT_EQ(LastAlert(), "Export Profile failed");
    EXPECT_FALSE(watch.OpenedForWriting());
  }
  ::close(reader);
  EXPECT_EQ(twtest::ReadBytes(victim), "an older profile");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// ---- Copy and clear ----

TEST_F(ProfileCommands, CopyAsksFirstAndOnlyYesCopies) {
  dng_camera_profile profile = twtest::MakeProfile("Lights");
  profile.SetCalibrationIlluminant1(17);  // standard light A
  profile.SetCalibrationIlluminant2(21);  // D65
  // The second illuminant needs a matrix of its own for the profile to have two sets of
  // adjustments. The first matrix serves again, since only the adjustments are compared.
  profile.SetColorMatrix2(profile.ColorMatrix1());
  SetBase(profile, "Camera L");
  // Chosen before the edit, so that the edit lands in the first set and the second stays empty.
  // The two assertions below make sure the copy has something to do.
  Editor().SetEditedIlluminant(0);
  Recipe().AddColorEdit(120, 50, 8, 0, 0, false);
  ASSERT_EQ(Recipe().ColorAdjustments1().size(), 1u);
  ASSERT_TRUE(Recipe().ColorAdjustments2().empty());
  Recipe().SetModified(false, true);
  const char16_t* item =
      u"Edit/Copy Color Adjustments From 2850 K to 6500 K...";
  const std::string question =
      "This operation will replace all 6500 K color adjustments with 2850 K "
      "color adjustments.\n\nProceed?";

  harness.AnswerNextAlert(FrameworkIDs().fAlertOther);  // No
  ChooseMenu(item);
  const auto log = harness.AlertLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, question);
  EXPECT_EQ(log[0].explanation, "");
  EXPECT_EQ(log[0].title, "Copy Color Adjustments");
  EXPECT_EQ(log[0].buttons, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(log[0].icon, Project::kIconQuestion);
  EXPECT_EQ(log[0].defaultButton, "Ormund/Alert/Ok");
  EXPECT_TRUE(Recipe().ColorAdjustments2().empty());

  // Closing the question has to count as No: it is shown once more, and neither the second set nor
  // the modified mark changes.
  EXPECT_EQ(WithAlertsClosed([&] { ChooseMenu(item); }),
            (std::vector<std::string>{question}));
  EXPECT_TRUE(Recipe().ColorAdjustments2().empty());
  EXPECT_FALSE(Recipe().IsModified());

  harness.AnswerNextAlert(FrameworkIDs().fAlertOk);  // Yes
  ChooseMenu(item);
  EXPECT_EQ(Recipe().ColorAdjustments2(), Recipe().ColorAdjustments1());
  EXPECT_TRUE(Recipe().IsModified());
}

TEST_F(ProfileCommands, BothClearPromptsDefaultToCancelAndOnlyOkClears) {
  SetBase(twtest::MakeProfile("Base"), "Camera B");
  const struct {
    const char16_t* item;
    const char* message;
    // Tells the two commands apart: the tuner set to 30 below must survive clearing the colours
    // but go back to 0 when everything is cleared.
    bool clearsTuners;
  } cases[] = {
      {u"Edit/Clear Color Adjustments", "Clear color adjustments?", false},
      {u"Edit/Clear All Adjustments",
       "Clear all adjustments?\n\nThis will reset everything, including all "
       "color, tone curve, and metadata adjustments, to their default values.",
       true},
  };
  size_t alerts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Done anew for each case, since the case before has cleared the edits. The modified mark is
    // taken off afterwards, so that only the command can set it.
    Recipe().AddColorEdit(200, 40, 5, 5, 5, true);
    Recipe().SetMatrixTuner(6, 30);
    Recipe().SetModified(false, true);

    harness.AnswerNextAlert(FrameworkIDs().fAlertCancel);
    ChooseMenu(c.item);
    const auto log = harness.AlertLog();
    // Each case logs two alerts, Cancel and OK. The second case therefore expects 3 here; the
    // alert closed through the hook isn't counted.
    ASSERT_EQ(log.size(), ++alerts);
    EXPECT_EQ(log.back().message, c.message);
    EXPECT_EQ(log.back().title, "Confirm");
    EXPECT_EQ(log.back().buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(log.back().icon, Project::kIconWarning);
    EXPECT_EQ(log.back().defaultButton, "Ormund/Alert/Cancel");
    EXPECT_EQ(WithAlertsClosed([&] { ChooseMenu(c.item); }).size(), 1u);
    EXPECT_FALSE(Recipe().ColorAdjustments1().empty());
    EXPECT_FALSE(Recipe().IsModified());

    harness.AnswerNextAlert(FrameworkIDs().fAlertOk);
    ChooseMenu(c.item);
    ++alerts;
    EXPECT_TRUE(Recipe().ColorAdjustments1().empty());
    EXPECT_TRUE(Recipe().ColorAdjustments2().empty());
    EXPECT_EQ(Recipe().GetMatrixTuner(6), c.clearsTuners ? 0 : 30);
    EXPECT_TRUE(Recipe().IsModified());
    // Even clearing everything keeps the base profile, which isn't one of the adjustments.
    EXPECT_TRUE(Recipe().HasBaseProfile());
  }
}

TEST_F(ProfileCommands, ResetWhiteBalanceGoesBackToTheAsShotWhite) {
  ASSERT_TRUE(folder.ok());
  Project::PImageDocument* document =
      Open(WriteFixture(folder, Fixture::kPlain));
  dng_vector warmer = document->CameraNeutral();
  // Scaling one component alone changes the ratio between the channels, and so the white. The
  // assertion after it makes sure the reset has something to undo.
  warmer[0] *= 0.7;
  document->SetNeutral(warmer);
  ASSERT_FALSE(document->IsWhiteBalanceAsShot());
  ChooseMenu(u"Edit/Reset White Balance For Current Image");
  EXPECT_TRUE(document->IsWhiteBalanceAsShot());
}

}  // namespace profile_commands_test
