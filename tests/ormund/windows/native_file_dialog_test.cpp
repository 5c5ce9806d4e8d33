// The program's file-dialog host: the framework's records go to the
// platform's dialogs and the chosen path comes back in the record.
#include "ormund/windows/popups/CNativeFileDialogHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "ormund/core/CFileDialogHost.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/testing/AppHarness.h"

namespace native_file_dialog_test {

using namespace Ormund;

class DialogApp : public CApplication {};

class NativeFileDialogs : public ::testing::Test {
 protected:
  NativeFileDialogs() {
    folder =
        std::filesystem::temp_directory_path() /
        ("tw_native_dialog_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the file is on disk before a
    // dialog is asked for an existing one.
    std::ofstream(folder / "photo.dng") << "x";
  }
  // The error_code overload keeps a failed cleanup from throwing out of the destructor.
  ~NativeFileDialogs() override {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  platform::testing::DialogQueue& Dialogs() { return harness.Desk().Dialogs(); }

  // Declared before folder, so the application is running before the constructor body uses the
  // desk or the disk, and it is shut down last.
  Ormund::testing::AppHarness harness{[] { return new DialogApp; }};
  std::filesystem::path folder;
};

TEST_F(NativeFileDialogs, OpenAndSaveReturnThePathChosenOrACancel) {
  CNativeFileDialogHost host;
  // The length is given because a plain literal would end at its first null. "DNG Images" and
  // "*.dng" with a null each make 11 + 6 = 17 characters, and the added null ends the list.
  const std::u16string filter = std::u16string(u"DNG Images\0*.dng\0", 17) + u'\0';
  const std::u16string chosen = (folder / "photo.dng").u16string();

  for (const bool save : {false, true}) {
    for (const bool cancel : {false, true}) {
      std::u16string file(1024, u'\0');
      std::u16string title(256, u'\0');
      CFileDialogRecord record;
      record.filter = filter.c_str();
      record.file = file.data();
      record.maxFile = 1024;
      record.fileTitle = title.data();
      record.maxFileTitle = 256;
      // A template the platform's dialog cannot show is left out.
      record.flags = kOFN_PathMustExist | kOFN_EnableHook | kOFN_EnableTemplateHandle |
                     (save ? 0u : kOFN_FileMustExist);
      if (cancel)
        Dialogs().QueueFileCancel();
      else
        Dialogs().QueueFile(chosen);
      const bool ok = save ? host.RunSaveDialog(record) : host.RunOpenDialog(record);
      EXPECT_EQ(ok, !cancel) << save;
      if (cancel) {
        // An error code of zero tells a cancel apart from a dialog that failed.
        EXPECT_EQ(host.ExtendedError(), 0u);
        continue;
      }
      EXPECT_EQ(std::u16string(file.c_str()), chosen);
      EXPECT_EQ(std::u16string(file.c_str() + record.fileOffset), u"photo.dng");
      EXPECT_EQ(std::u16string(title.c_str()), u"photo.dng");
    }
  }
  ASSERT_EQ(Dialogs().FileDialogs().size(), 4u);
  // The runs are open, open cancelled, save, save cancelled, so index 2 is the first save.
  EXPECT_TRUE(Dialogs().FileDialogs()[2].save);
  // A description and its pattern together count as one filter.
  EXPECT_EQ(Dialogs().FileDialogs()[0].filters.size(), 1u);
  EXPECT_EQ(Dialogs().FileDialogs()[0].flags & (kOFN_EnableHook | kOFN_EnableTemplateHandle), 0u);
}

}  // namespace native_file_dialog_test
