// Opening and closing images as the commands do: the same path twice, a
// path in another letter case, files that are refused, the last image
// opened as the one the commands act on, closing all, and the image named
// on the command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_fixture.h"
#include "ormund/core/CFileDialogHost.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "platform/files.h"
#include "platform/ui/accelerators.h"
#include "platform/ui/windows.h"
#include "source/app/PImageWindow.h"
#include "source/app/TWCommands.h"
#include "tests/outside_data.h"

namespace image_commands_test {

using image_fixture::Fixture;
using image_fixture::WriteFixture;
using Project::PImageDocument;

constexpr const char* kRefused =
    "Tintwell could not open the selected image. Note that the selected image "
    "must be a valid DNG color image.";

// Every window of the desk, top-level or not.
size_t CountWindows(platform::testing::TestDesk& desk) {
  size_t count = 0;
  for (platform::WindowHandle window : desk.Windows()) {
    ++count;
    (void)platform::EnumChildWindows(  // counts them all; never stops
        window,
        [](platform::WindowHandle, platform::LParam data) {
          ++*reinterpret_cast<size_t*>(data);
          return true;
        },
        reinterpret_cast<platform::LParam>(&count));
  }
  return count;
}

class ImageCommands : public image_fixture::ImageAppTest {
 protected:
  void OpenFile(const std::string& path) {
    App().OpenImageFile(Ormund::CString(image_fixture::FileName(path).c_str()),
                        Ormund::CString(path.c_str()));
    harness.Pump();
  }
};

TEST_F(ImageCommands, ThePathTwiceIsOneDocumentAnotherCaseIsTwo) {
  ASSERT_TRUE(folder.ok());
  const std::string path = WriteFixture(folder, Fixture::kPlain);
  OpenFile(path);
  ASSERT_EQ(App().ImageDocuments().size(), 1u);
  OpenFile(path);
  EXPECT_EQ(App().ImageDocuments().size(), 1u);

  const std::string upper = folder / "FIXTURE.dng";
  std::filesystem::copy_file(path, upper);
  OpenFile(upper);
  ASSERT_EQ(App().ImageDocuments().size(), 2u);
  PImageDocument* first = App().ImageDocuments()[0];
  // A new image comes up in front.
  ASSERT_EQ(App().FrontImageDocument(), App().ImageDocuments()[1]);
  // The first again: its window comes up, no third document.
  OpenFile(path);
  EXPECT_EQ(App().ImageDocuments().size(), 2u);
  EXPECT_EQ(App().FrontImageDocument(), first);
  EXPECT_TRUE(harness.AlertLog().empty());
}

TEST_F(ImageCommands, RefusedFilesAreReportedAndChangeNothing) {
  ASSERT_TRUE(folder.ok());
  OpenFile(WriteFixture(folder, Fixture::kPlain));
  ASSERT_EQ(App().ImageDocuments().size(), 1u);
  const auto base = Recipe().BaseProfile()->profile.NameDigest();
  const size_t entries = Recipe().BaseProfiles().size();

  // A TIFF that is not a DNG, a cut DNG and a one-channel DNG.
  const std::string tiff = folder / "plain.tif";
  twtest::WriteBytes(tiff, std::string("II*\0\x08\0\0\0\0\0", 10));
  const std::string whole = WriteFixture(folder, Fixture::kPlain);
  const std::string cut = folder / "cut.dng";
  {
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    twtest::WriteBytes(cut, bytes.substr(0, bytes.size() / 3));
  }
  const std::string mono = folder / "mono.dng";
  std::filesystem::rename(WriteFixture(folder, Fixture::kOneChannel), mono);

  std::vector<std::string> refused = {tiff, cut, mono};
  // The shared colour chart cut short, when it is there (under CI it is).
  if (twtest::HaveFileOrFailInCI(twtest::CameraDngPath())) {
    const std::string chart = twtest::ReadBytes(ChartPath());
    refused.push_back(folder / "colorchart.dng");
    twtest::WriteBytes(refused.back(), chart.substr(0, chart.size() / 2));
  }

  const size_t windows = CountWindows(harness.Desk());
  PImageDocument* front = App().FrontImageDocument();
  size_t alerts = 0;
  for (const std::string& path : refused) {
    harness.AnswerNextAlert(Ormund::FrameworkIDs().fAlertOk);
    OpenFile(path);
    const auto log = harness.AlertLog();
    ASSERT_EQ(log.size(), ++alerts) << path;
    EXPECT_EQ(log.back().message, kRefused) << path;
    // The menu's Open names no file: its dialog has just shown it.
    EXPECT_EQ(log.back().explanation, "") << path;
    EXPECT_EQ(App().ImageDocuments().size(), 1u) << path;
    EXPECT_EQ(App().FrontImageDocument(), front) << path;
    EXPECT_EQ(CountWindows(harness.Desk()), windows) << path;
    EXPECT_FALSE(Recipe().IsModified()) << path;
  }
  EXPECT_EQ(Recipe().BaseProfile()->profile.NameDigest(), base);
  EXPECT_EQ(Recipe().BaseProfiles().size(), entries);
}

TEST_F(ImageCommands, OpenDNGImageOpensTheChosenFileAndRemembersItsFolder) {
  ASSERT_TRUE(folder.ok());
  const std::string path = WriteFixture(folder, Fixture::kPlain);
  // The framework's file dialogs answer from its scripted host.
  Ormund::CScriptedFileDialogHost& dialogs = Ormund::ScriptedFileDialogHost();
  dialogs.QueueAnswer(Ormund::CScriptedDialogAnswer::Cancelled());
  EXPECT_TRUE(harness.Command(Project::Commands().openDNGImage));
  EXPECT_FALSE(App().HasImageDocuments());
  dialogs.QueueAnswer(
      Ormund::CScriptedDialogAnswer::Chosen(Ormund::CString(path.c_str())));
  EXPECT_TRUE(harness.Command(Project::Commands().openDNGImage));
  ASSERT_EQ(App().ImageDocuments().size(), 1u);
  EXPECT_EQ(App().ImageDocuments()[0]->GetFilePath().ToStdString(), path);
  ASSERT_FALSE(dialogs.Requests().empty());
  const Ormund::CFileDialogRequest& request = dialogs.Requests().back();
  ASSERT_TRUE(request.title);
  EXPECT_EQ(request.title->ToStdString(), "Open Raw Image");
  Ormund::CString last;
  App().LastImageFolder().GetPath(last);
  EXPECT_EQ(std::filesystem::path(last.ToStdString()),
            std::filesystem::path(folder.path() + "/"));
  // The next dialog starts there.
  dialogs.QueueAnswer(Ormund::CScriptedDialogAnswer::Cancelled());
  EXPECT_TRUE(harness.Command(Project::Commands().openDNGImage));
  ASSERT_TRUE(dialogs.Requests().back().initialFolder);
  EXPECT_EQ(std::filesystem::path(
                dialogs.Requests().back().initialFolder->ToStdString()),
            std::filesystem::path(folder.path() + "/"));
}

TEST_F(ImageCommands, TheImageOpenedLastIsTheActiveChildTheCommandsActOn) {
  ASSERT_TRUE(folder.ok());
  const std::string first = WriteFixture(folder, Fixture::kPlain);
  const std::string second = folder / "second.dng";
  std::filesystem::copy_file(first, second);
  Ormund::CScriptedFileDialogHost& dialogs = Ormund::ScriptedFileDialogHost();
  for (const std::string& path : {first, second}) {
    dialogs.QueueAnswer(
        Ormund::CScriptedDialogAnswer::Chosen(Ormund::CString(path.c_str())));
    ASSERT_TRUE(harness.Command(Project::Commands().openDNGImage));
  }
  ASSERT_EQ(App().ImageDocuments().size(), 2u);
  Project::PImageWindow* older = App().ImageDocuments()[0]->GetImageWindow();
  Project::PImageWindow* newer = App().ImageDocuments()[1]->GetImageWindow();
  ASSERT_TRUE(older && newer);
  auto activeChild = [&] {
    return platform::WindowFromParam(uintptr_t(platform::SendMessageW(
        older->GetMDIClientHandle(), platform::kWmMdiGetActive, 0, 0)));
  };
  EXPECT_EQ(activeChild(), newer->GetHandle());
  EXPECT_TRUE(newer->IsActive());
  EXPECT_FALSE(older->IsActive());
  EXPECT_EQ(App().FrontImageDocument(), App().ImageDocuments()[1]);
  // Close acts on the front image; the other one comes up.
  EXPECT_TRUE(harness.Command(Project::Commands().closeImage));
  harness.Pump();
  ASSERT_EQ(App().ImageDocuments().size(), 1u);
  EXPECT_EQ(App().ImageDocuments()[0]->GetFilePath().ToStdString(), first);
  EXPECT_EQ(activeChild(), older->GetHandle());
  EXPECT_TRUE(older->IsActive());
  EXPECT_EQ(App().FrontImageDocument(), App().ImageDocuments()[0]);
}

TEST_F(ImageCommands, CloseAllClosesTheLastFirst) {
  ASSERT_TRUE(folder.ok());
  const std::string first = WriteFixture(folder, Fixture::kPlain);
  for (const char* name : {"second.dng", "third.dng"})
    std::filesystem::copy_file(first, folder / name);
  for (const std::string& path :
       {first, folder / "second.dng", folder / "third.dng"})
    OpenFile(path);
  const std::vector<PImageDocument*> open = App().ImageDocuments();
  ASSERT_EQ(open.size(), 3u);
  Recording().gone.clear();
  EXPECT_TRUE(harness.Command(Project::Commands().closeAllImages));
  EXPECT_FALSE(App().HasImageDocuments());
  // The documents are CExecutables; compare them as such.
  const std::vector<const void*> lastFirst = {
      static_cast<Ormund::CExecutable*>(open[2]),
      static_cast<Ormund::CExecutable*>(open[1]),
      static_cast<Ormund::CExecutable*>(open[0])};
  EXPECT_EQ(Recording().gone, lastFirst);
}

TEST(ImageCommandLine, TheHarnessesCommandLineOpensTheChart) {
  const std::string path = twtest::CameraDngPath();
  TW_REQUIRE_FILE(path);
  Ormund::SetResourceModule(&ProgramResources());
  Ormund::testing::AppHarness harness(
      [] { return Project::PApplication::Instance(); },
      std::vector<std::string>{path});
  harness.Pump();
  Project::PApplication& app = *Project::PApplication::Current();
  ASSERT_EQ(app.ImageDocuments().size(), 1u);
  PImageDocument* document = app.ImageDocuments()[0];
  EXPECT_EQ(document->GetFilePath().ToStdString(), path);
  ASSERT_NE(document->GetImageWindow(), nullptr);
  EXPECT_TRUE(document->GetImageWindow()->IsShown());
  harness.Finish();
}

// Each argument is one path, taken as it stands (a name may start with a
// blank): every one opens in its own window, in order, and one that cannot
// be opened has its alert, naming its path, while the others still open.
TEST(ImageCommandLine, EveryArgumentOpensInOrderAndARefusedOneHasItsAlert) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string written = WriteFixture(folder, Fixture::kPlain);
  const std::string first = folder / "a.dng";
  const std::string lead = folder / " lead.dng";
  std::filesystem::copy_file(written, first);
  std::filesystem::copy_file(written, lead);
  Ormund::SetResourceModule(&ProgramResources());
  Ormund::testing::AppHarness harness(
      [] { return Project::PApplication::Instance(); },
      std::vector<std::string>{first, folder / "missing.dng", lead});
  harness.AnswerNextAlert(Ormund::FrameworkIDs().fAlertOk);
  harness.Pump();

  Project::PApplication& app = *Project::PApplication::Current();
  const std::vector<PImageDocument*> open = app.ImageDocuments();
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0]->GetFilePath().ToStdString(), first);
  EXPECT_EQ(open[1]->GetFilePath().ToStdString(), lead);
  EXPECT_EQ(open[1]->GetTitle().ToStdString().rfind(" lead.dng ", 0), 0u);
  for (PImageDocument* document : open) {
    ASSERT_NE(document->GetImageWindow(), nullptr);
    EXPECT_TRUE(document->GetImageWindow()->IsShown());
  }
  EXPECT_NE(open[0]->GetImageWindow(), open[1]->GetImageWindow());
  const auto log = harness.AlertLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, kRefused);
  // Which of them was refused, as the command line named it.
  EXPECT_EQ(log[0].explanation, folder / "missing.dng");
  harness.Finish();
}

// An argument is a name's bytes: one holding an encoded surrogate's bytes
// opens its own file, not the file of the byte they would stand for (here
// no image), and the title keeps a byte that is not UTF-8 as one unit,
// shown as U+FFFD, with the rest of the name after it.
TEST(ImageCommandLine, ANameThatIsNotUtf8OpensItsOwnFile) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string written = WriteFixture(folder, Fixture::kPlain);
  const std::vector<std::string> names = {"a\xED\xB2\x80.dng", "caf\xE9.dng",
                                          "r\xFF.dng"};
  for (const std::string& name : names)
    std::filesystem::copy_file(written, folder / name);
  twtest::WriteBytes(folder / "a\x80.dng", "not an image");
  std::vector<std::string> arguments;
  for (const std::string& name : names) arguments.push_back(folder / name);
  Ormund::SetResourceModule(&ProgramResources());
  Ormund::testing::AppHarness harness(
      [] { return Project::PApplication::Instance(); }, arguments);
  harness.Pump();

  Project::PApplication& app = *Project::PApplication::Current();
  EXPECT_TRUE(harness.AlertLog().empty());
  const std::vector<PImageDocument*> open = app.ImageDocuments();
  ASSERT_EQ(open.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(platform::FileSystemPath(open[i]->GetFilePath().ToStdString()),
              arguments[i]);
  EXPECT_EQ(open[1]->GetTitle().ToWideString().rfind(u"caf\xDCE9.dng ", 0), 0u);
  EXPECT_EQ(open[2]->GetTitle().ToWideString().rfind(u"r\xDCFF.dng ", 0), 0u);
  harness.Finish();
}

}  // namespace image_commands_test
