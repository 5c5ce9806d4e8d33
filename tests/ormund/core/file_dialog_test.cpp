/*
 * Drives the save, open and external navigators against a scripted dialog host, which records a
 * request per dialog and gives back queued answers. A test queues its answers, calls Run, then
 * reads the recorded requests and the output folder and name. With no answer queued, a run counts
 * as not confirmed and returns false. The host is shared by the whole process, so the fixture
 * resets it around each test and gives the test a temporary folder for real files.
 */
#include "ormund/core/CException.h"
#include "ormund/core/CFileDialog.h"
#include "ormund/core/CFileDialogHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace file_dialog_test {

using namespace Ormund;
namespace fs = std::filesystem;

// The filter expectations tie these codes to extensions: kDcp gives *.dcp and kDcpr gives *.dcpr,
// so a last byte of 0x20 adds nothing to the extension.
constexpr TypeCode kDcp = 0x64637020;
constexpr TypeCode kDcpr = 0x64637072;
constexpr TypeCode kDng = 0x646E6720;

// Flags expected from a navigator without options or template. The tests add further bits with |:
// 0x2 for kNavigatorConfirmReplace and 0x800A0 for a save dialog with a template.
constexpr uint32_t kSaveFlags = 0x808804;
constexpr uint32_t kOpenFlags = 0x81804;

CFileTypeList ProfileType() { return CFileTypeList("DNG Camera Profile (.dcp)", 0, 0, kDcp); }
CFileTypeList RecipeType() { return CFileTypeList("Profile Recipe (.dcpr)", 0, 0, kDcpr); }
// With the any-type code, so that it can match a filter.
CFileTypeList AnyProfileType() {
  return CFileTypeList("DNG Camera Profile (.dcp)", kAnyTypeCode, 0, kDcp);
}

// A literal with its embedded 0 units, without the closing one.
template <size_t N>
std::u16string Lit(const char16_t (&text)[N]) {
  // N counts the closing 0 too, so u"\0\0" has N = 3 and gives two units. Built from the pointer
  // alone, the string would end at the first 0 and lose the rest of a filter.
  return std::u16string(text, N - 1);
}

// Takes the length from the block, not from the first 0 unit, so that embedded and closing zeros
// take part in the comparison.
std::u16string Units(const CTypedBlock16& block) {
  return std::u16string(block.Units(), block.UnitCount());
}

class TestOwner : public CDialogOwner {
 public:
  // The object's own address serves as the handle, so a test can compare the owner in a request
  // with &owner. The cast is needed because this is a const method and the handle is a non-const
  // pointer.
  WindowHandle GetOwnerHandle() const override { return const_cast<TestOwner*>(this); }
};

// Each test gets the scripted host fresh and a folder of its own.
class FileDialogs : public ::testing::Test {
 protected:
  // Drops an installed host before the reset, so that the navigators talk to the same scripted
  // host the test inspects.
  void SetUp() override {
    SetFileDialogHost(nullptr);
    Host().Reset();
    // mkdtemp replaces the six X in place and so needs a writable, terminated buffer. If it fails,
    // the assert leaves before root_ is set, and TearDown finds an empty path with nothing to
    // remove.
    std::string pattern = (fs::temp_directory_path() / "tw-dialog-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    Host().Reset();
    // With an error code, remove_all reports file system errors without throwing, so a folder that
    // can't be removed doesn't fail the test.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  static CScriptedFileDialogHost& Host() { return ScriptedFileDialogHost(); }

  // Makes the parent folders first, because ofstream creates only the file itself. The stream is a
  // temporary, closed at the end of its statement, so the file is complete on disk before the path
  // is returned.
  std::string MakeFile(const std::string& name) {
    const fs::path path = root_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    return path.string();
  }
  // Ends in a separator, so a file name can be appended directly. FolderEntry passes the path
  // without one, yet GetPath is expected to give it back in this form.
  std::string Folder() const { return root_.string() + "/"; }
  CDirectory FolderEntry() const { return CDirectory(CString(root_.string().c_str())); }

  fs::path root_;
};

TEST_F(FileDialogs, FilterText) {
  CSaveFile navigator(nullptr, 0, 0);
  CTypedBlock16 filter;
  navigator.BuildFilterW(filter);
  EXPECT_EQ(Units(filter), Lit(u"\0\0"));

  navigator.AddFileType(ProfileType());
  navigator.BuildFilterW(filter);
  // An entry is a description and its pattern, each ended by a 0, and one more 0 closes the list.
  // The last two zeros here are the end of the pattern and the end of the list.
  EXPECT_EQ(Units(filter), Lit(u"DNG Camera Profile (.dcp)\0*.dcp\0\0"));

  // Types without a description or without extensions give no filter; a
  // description key is resolved; two extensions join with ";*.".
  CFileTypeList both("$$$/Test/Dialog/Profiles=Profiles", 0, 0, kDcp);
  both.AddExtension(kDcpr);
  navigator.ClearFileTypes();
  navigator.AddFileType(CFileTypeList("$$$/Test/Dialog/Nothing=", 0, 0, kDng));
  navigator.AddFileType(CFileTypeList("No extensions", kAnyTypeCode, 0, 0));
  navigator.AddFileType(both);
  navigator.BuildFilterW(filter);
  EXPECT_EQ(Units(filter), Lit(u"Profiles\0*.dcp;*.dcpr\0\0"));

  // When the only type in the list gives no filter, the result is the same two 0 units as for an
  // empty list.
  navigator.ClearFileTypes();
  navigator.AddFileType(CFileTypeList("No extensions", kAnyTypeCode, 0, 0));
  navigator.BuildFilterW(filter);
  EXPECT_EQ(Units(filter), Lit(u"\0\0"));

  navigator.ClearFileTypes();
  navigator.AddFileType(CFileTypeList(CString(U"Profil \u00E9"), 0, 0, kDcp));
  CTypedBlock8 bytes;
  navigator.BuildFilterA(bytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.Bytes()), bytes.ByteCount()),
            std::string("Profil \xE9\0*.dcp\0\0", 16));
}

TEST_F(FileDialogs, TextsAndFileTypes) {
  CSaveFile navigator(nullptr, 0, 0);
  EXPECT_EQ(navigator.GetTitle(), nullptr);
  EXPECT_EQ(navigator.GetText(5), nullptr);
  EXPECT_EQ(navigator.GetTypeCode(), kAnyTypeCode);

  navigator.SetTitle("$$$/Test/Dialog/Title=Export DNG Camera Profile...");
  // A missing title is a null pointer, so this has to be an ASSERT: the next line dereferences it.
  ASSERT_NE(navigator.GetTitle(), nullptr);
  EXPECT_EQ(navigator.GetTitle()->ToStdString(), "Export DNG Camera Profile...");
  navigator.SetText3("Kept");
  EXPECT_EQ(navigator.GetText(3)->ToStdString(), "Kept");
  // A text that resolves to nothing removes the stored one.
  navigator.SetTitle("$$$/Test/Dialog/Empty=");
  EXPECT_EQ(navigator.GetTitle(), nullptr);
  navigator.ClearText3();
  EXPECT_EQ(navigator.GetText(3), nullptr);

  // Copies share the type's body.
  CFileTypeList type = ProfileType();
  navigator.AddFileType(type);
  // The local variable is one holder of the body and the navigator's list the second. Clearing the
  // list releases its share, which brings the count back to 1.
  EXPECT_EQ(type.GetShareCount(), 2);
  EXPECT_EQ(navigator.GetFileType(0).FirstExtension(), kDcp);
  EXPECT_THROW(navigator.GetFileType(1), CSystemError);
  navigator.ClearFileTypes();
  EXPECT_EQ(type.GetShareCount(), 1);

  // Text 5 comes from the process object, when there is one.
  Host().SetNavigatorText(CString("$$$/Test/Dialog/Five=From the process"));
  COpenFile withProcess(nullptr, 0, 0);
  ASSERT_NE(withProcess.GetText(5), nullptr);
  EXPECT_EQ(withProcess.GetText(5)->ToStdString(), "From the process");
  // An empty text from the process counts as none: GetText gives null, not a pointer to an empty
  // string.
  Host().SetNavigatorText(CString());
  COpenFile emptyText(nullptr, 0, 0);
  EXPECT_EQ(emptyText.GetText(5), nullptr);
}

TEST_F(FileDialogs, SaveDialogRequest) {
  struct Case {
    const char* proposed;
    FlagWord options;
    const char* defaultExtension;
    uint32_t flags;
  };
  // The default extension comes from the proposed name, cut to four characters, so "backup" gives
  // "back". "Neutral" has no extension and falls back to "dcpr" from the type list. The confirm
  // option changes only the flags, to 0x808806.
  const Case cases[] = {
      {"Neutral.dcp", 0, "dcp", kSaveFlags},
      {"Neutral", kNavigatorConfirmReplace, "dcpr", kSaveFlags | 0x2},
      {"Neutral.backup", 0, "back", kSaveFlags},
  };
  TestOwner owner;
  for (const Case& c : cases) {
    // Clears the requests of the previous case, so that the count of 1 and index 0 below refer to
    // this case.
    Host().Reset();
    CSaveFile navigator(&owner, c.options, 0);
    navigator.AddFileType(RecipeType());
    navigator.SetTitle("Save Profile Recipe");
    navigator.SetInitialDirectory(FolderEntry());
    CDirectory folder;
    CString name(c.proposed);
    EXPECT_FALSE(navigator.Run(RecipeType(), folder, name));

    ASSERT_EQ(Host().Requests().size(), 1u);
    const CFileDialogRequest& r = Host().Requests()[0];
    EXPECT_TRUE(r.save);
    EXPECT_EQ(r.owner, &owner);
    EXPECT_EQ(r.proposedName.ToStdString(), c.proposed);
    ASSERT_TRUE(r.defaultExtension.has_value());
    EXPECT_EQ(r.defaultExtension->ToStdString(), c.defaultExtension);
    EXPECT_EQ(r.flags, c.flags);
    // A type without type codes matches no filter.
    EXPECT_EQ(r.filterIndex, 0u);
    EXPECT_EQ(r.filter, Lit(u"Profile Recipe (.dcpr)\0*.dcpr\0\0"));
    ASSERT_TRUE(r.title.has_value());
    EXPECT_EQ(r.title->ToStdString(), "Save Profile Recipe");
    ASSERT_TRUE(r.initialFolder.has_value());
    EXPECT_EQ(r.initialFolder->ToStdString(), Folder());
    EXPECT_FALSE(r.hasHook);
  }
}

TEST_F(FileDialogs, SaveDialogTypesAndFilterIndex) {
  CSaveFile navigator(nullptr, 0, 0);
  CDirectory folder;
  CString name;
  // An empty list takes the given type, once.
  navigator.Run(ProfileType(), folder, name);
  navigator.Run(ProfileType(), folder, name);
  EXPECT_EQ(navigator.CountFileTypes(), 1u);
  // Bound after both runs and not read after a later one, since a container that grows may move
  // its elements.
  const CFileDialogRequest& first = Host().Requests()[0];
  EXPECT_EQ(first.filter, Lit(u"DNG Camera Profile (.dcp)\0*.dcp\0\0"));
  EXPECT_EQ(first.defaultExtension->ToStdString(), "dcp");
  EXPECT_EQ(first.proposedName.ToStdString(), "");
  EXPECT_FALSE(first.title.has_value());
  EXPECT_FALSE(first.initialFolder.has_value());

  // The index is the first type whose first extension the given type
  // matches; none gives 0.
  navigator.ClearFileTypes();
  navigator.AddFileType(RecipeType());
  navigator.AddFileType(ProfileType());
  navigator.Run(AnyProfileType(), folder, name);
  // The index counts from 1, which leaves 0 free for no match. The recipe type comes first but has
  // dcpr as its first extension; the profile type with dcp is second, hence 2.
  EXPECT_EQ(Host().Requests().back().filterIndex, 2u);
  // With no extension of its own the name takes the first type's.
  EXPECT_EQ(Host().Requests().back().defaultExtension->ToStdString(), "dcpr");
  navigator.Run(CFileTypeList("Images", kAnyTypeCode, 0, kDng), folder, name);
  EXPECT_EQ(Host().Requests().back().filterIndex, 0u);
}

TEST_F(FileDialogs, SaveDialogOutcome) {
  CSaveFile navigator(nullptr, kNavigatorConfirmReplace, 0);
  navigator.AddFileType(ProfileType());
  const CDirectory before = FolderEntry();

  // Cancelled and failed dialogs leave both outputs exactly as they were.
  Host().QueueAnswer(CScriptedDialogAnswer::Cancelled());
  Host().QueueAnswer(CScriptedDialogAnswer::Failed(0x3002));
  // Answers are used in the order they were queued: the first pass is cancelled, the second fails.
  // Run returns false for both and doesn't throw for the failure.
  for (int i = 0; i < 2; ++i) {
    CDirectory folder = before;
    CString name("Neutral.dcp");
    EXPECT_FALSE(navigator.Run(ProfileType(), folder, name));
    EXPECT_EQ(name.ToStdString(), "Neutral.dcp");
    EXPECT_EQ(folder.GetPath().ToStdString(), before.GetPath().ToStdString());
  }

  // A confirmed dialog gives the folder with its separator and the bare name.
  MakeFile("profiles/keep.txt");
  Host().QueueAnswer(
      CScriptedDialogAnswer::Chosen(CString((Folder() + "profiles/Vivid.dcp").c_str())));
  CDirectory folder = before;
  CString name("Neutral.dcp");
  EXPECT_TRUE(navigator.Run(ProfileType(), folder, name));
  EXPECT_EQ(folder.GetPath().ToStdString(), Folder() + "profiles/");
  EXPECT_EQ(name.ToStdString(), "Vivid.dcp");
  EXPECT_EQ(CSaveFile::Current(), nullptr);
}

TEST_F(FileDialogs, OverlongProposedNameIsCut) {
  CSaveFile navigator(nullptr, 0, 0);
  CDirectory folder;
  CString name;
  name.SetRepeatedChar('n', 5000);
  EXPECT_FALSE(navigator.Run(ProfileType(), folder, name));
  // The cut applies to the request's copy only: the host sees 4095 of the 5000 characters, while
  // the caller's string keeps its full length.
  EXPECT_EQ(Host().Requests()[0].proposedName.GetCharacterCount(), 4095);
  EXPECT_EQ(name.GetCharacterCount(), 5000);
}

// Travels through Run as the integer userData, so it must outlive the dialog. While inner is set,
// the next callback runs that navigator from inside the current dialog.
struct CallbackLog {
  int calls = 0;
  WindowHandle dialog = nullptr;
  std::vector<CSaveFile*> currentDuringCalls;
  CSaveFile* inner = nullptr;
  bool innerRan = false;
};

// Notes the current navigator before it starts a nested dialog, so the entries in
// currentDuringCalls stand in the order outer, inner.
void RecordCallback(WindowHandle dialog, uintptr_t userData) {
  auto* log = reinterpret_cast<CallbackLog*>(userData);
  ++log->calls;
  log->dialog = dialog;
  log->currentDuringCalls.push_back(CSaveFile::Current());
  if (log->inner) {
    // A dialog run from inside another's callback.
    CDirectory folder;
    CString name;
    CSaveFile* inner = log->inner;
    // Cleared before the nested run, because that run calls this function again with the same log.
    // Left set, it would start a further dialog on each call without end.
    log->inner = nullptr;
    log->innerRan = true;
    inner->Run(ProfileType(), folder, name, nullptr, RecordCallback,
               reinterpret_cast<uintptr_t>(log));
  }
}

TEST_F(FileDialogs, SaveCallbackOnlyWithATemplate) {
  CallbackLog log;
  CSaveFile navigator(nullptr, 0, 0);
  CDirectory folder;
  CString name;
  // A callback alone isn't enough: with no template id the request carries no hook, the callback
  // isn't called and the flags keep their base value.
  navigator.Run(ProfileType(), folder, name, nullptr, RecordCallback,
                reinterpret_cast<uintptr_t>(&log));
  EXPECT_EQ(log.calls, 0);
  EXPECT_EQ(Host().Requests()[0].flags, kSaveFlags);
  EXPECT_FALSE(Host().Requests()[0].hasHook);

  // With a template the hook is enabled and the callback runs when the
  // dialog is ready; a dialog opened from it leaves the outer one current.
  CSaveFile inner(nullptr, 0, 0);
  inner.SetTemplateID(1);
  log.inner = &inner;
  navigator.SetTemplateID(1);
  navigator.Run(ProfileType(), folder, name, nullptr, RecordCallback,
                reinterpret_cast<uintptr_t>(&log));
  EXPECT_TRUE(log.innerRan);
  EXPECT_EQ(log.calls, 2);
  ASSERT_EQ(log.currentDuringCalls.size(), 2u);
  EXPECT_EQ(log.currentDuringCalls[0], &navigator);
  EXPECT_EQ(log.currentDuringCalls[1], &inner);
  EXPECT_NE(log.dialog, nullptr);
  // Request 0 belongs to the earlier run without a template, so index 1 is the first made with
  // one. Its flags are 0x808804 | 0x800A0 = 0x8888A4.
  EXPECT_EQ(Host().Requests()[1].flags, kSaveFlags | 0x800A0);
  EXPECT_TRUE(Host().Requests()[1].hasHook);
  EXPECT_EQ(CSaveFile::Current(), nullptr);
}

TEST_F(FileDialogs, HookProcedures) {
  CDialogNotifyHeader initDone, includeItem;
  initDone.code = kCDN_InitDone;
  includeItem.code = kCDN_IncludeItem;
  const intptr_t initDoneParam = reinterpret_cast<intptr_t>(&initDone);
  const intptr_t includeParam = reinterpret_cast<intptr_t>(&includeItem);

  // Without a running dialog the trampolines answer 0.
  EXPECT_EQ(SaveDialogHook(nullptr, kWM_Notify, 0, initDoneParam), 0);
  // The same message gives 1 below when sent straight to a navigator, so the 0 here comes from
  // there being no current one.
  EXPECT_EQ(OpenDialogHook(nullptr, kWM_Notify, 0, includeParam), 0);

  COpenFile open(nullptr, 0, 0);
  // The answer is 1 only for a kWM_Notify message whose header has the include code. Another code,
  // another message and a parameter of 0 each give 0; the last must not be read as a header.
  EXPECT_EQ(open.HookProc(nullptr, kWM_Notify, 0, includeParam, true), 1);
  EXPECT_EQ(open.HookProc(nullptr, kWM_Notify, 0, initDoneParam, true), 0);
  EXPECT_EQ(open.HookProc(nullptr, 0x110, 0, includeParam, true), 0);
  EXPECT_EQ(open.HookProc(nullptr, kWM_Notify, 0, 0, true), 0);
  EXPECT_TRUE(open.IncludeItem(nullptr));

  CSaveFile save(nullptr, 0, 0);
  EXPECT_EQ(save.HookProc(nullptr, kWM_Notify, 0, initDoneParam, true), 0);  // no callback yet
  save.SetSaveOption(1);
}

TEST_F(FileDialogs, OpenDialog) {
  const std::string path = MakeFile("images/Chart.dng");
  TestOwner owner;
  COpenFile navigator(&owner, 0, 0);
  navigator.SetTitle("Open Raw Image");

  // No file types: a filter of two 0 units; no initial name, no hook.
  CDirectory folder = FolderEntry();
  CString name("unchanged");
  EXPECT_FALSE(navigator.Run(folder, name));
  EXPECT_EQ(name.ToStdString(), "unchanged");
  EXPECT_EQ(folder.GetPath().ToStdString(), Folder());
  const CFileDialogRequest& r = Host().Requests()[0];
  EXPECT_FALSE(r.save);
  EXPECT_EQ(r.owner, &owner);
  EXPECT_EQ(r.filter, Lit(u"\0\0"));
  EXPECT_EQ(r.flags, kOpenFlags);
  EXPECT_EQ(r.filterIndex, 0u);
  // The open dialog asks for its hook even with no template and no callback, where the save dialog
  // needs a template first.
  EXPECT_TRUE(r.hasHook);
  EXPECT_EQ(r.proposedName.ToStdString(), "");
  EXPECT_FALSE(r.defaultExtension.has_value());
  EXPECT_EQ(r.title->ToStdString(), "Open Raw Image");

  Host().QueueAnswer(CScriptedDialogAnswer::Chosen(CString(path.c_str())));
  EXPECT_TRUE(navigator.Run(folder, name));
  EXPECT_EQ(folder.GetPath().ToStdString(), Folder() + "images/");
  EXPECT_EQ(name.ToStdString(), "Chart.dng");

  // A run uses up one answer, so the same choice is queued again. RunForFile gives the whole path
  // in one entry instead of a folder and a name.
  Host().QueueAnswer(CScriptedDialogAnswer::Chosen(CString(path.c_str())));
  CVolEntry entry;
  EXPECT_TRUE(navigator.RunForFile(entry));
  EXPECT_EQ(entry.GetPath().ToStdString(), path);
  EXPECT_TRUE(entry.IsFile());
  EXPECT_EQ(COpenFile::Current(), nullptr);
}

TEST_F(FileDialogs, OpenDialogForAFileThatIsGone) {
  COpenFile navigator(nullptr, 0, 0);
  CDirectory folder = FolderEntry();
  CString name("unchanged");
  Host().QueueAnswer(CScriptedDialogAnswer::Chosen(CString((Folder() + "gone.dng").c_str())));
  // Written as try and catch because the code of the exception is checked too. ADD_FAILURE doesn't
  // leave the test, so the outputs are still checked when nothing is thrown.
  try {
    navigator.Run(folder, name);
    ADD_FAILURE() << "no exception";
  } catch (const CSystemError& e) {
    EXPECT_EQ(e.GetCode(), 2u);
  }
  EXPECT_EQ(name.ToStdString(), "unchanged");
  EXPECT_EQ(folder.GetPath().ToStdString(), Folder());
  // Run must clear the current navigator when it leaves by an exception as well, or a later hook
  // call would reach an object that may be gone.
  EXPECT_EQ(COpenFile::Current(), nullptr);

  // A chosen directory is no file.
  MakeFile("sub/inside.txt");
  // MakeFile has created sub, so the refusal rests on its being a directory and not on a missing
  // path. The code is the same as for a missing file, and the entry stays empty.
  Host().QueueAnswer(CScriptedDialogAnswer::Chosen(CString((Folder() + "sub").c_str())));
  CVolEntry entry;
  try {
    navigator.RunForFile(entry);
    ADD_FAILURE() << "no exception";
  } catch (const CSystemError& e) {
    EXPECT_EQ(e.GetCode(), 2u);
  }
  EXPECT_TRUE(entry.IsEmpty());
}

TEST_F(FileDialogs, ExternalNavigator) {
  TestOwner executable;
  // CExternalNavigator takes no arguments: its owner is the host's current executable, and its
  // options and caller code are 0.
  Host().SetCurrentExecutable(&executable);
  EXPECT_FALSE(IsExternalNavigatorOpen());
  {
    // The inner scope ends the navigator's life before the last checks. Its construction raises
    // the depth to 1 and its destruction brings it back to 0.
    CExternalNavigator navigator;
    EXPECT_TRUE(IsExternalNavigatorOpen());
    EXPECT_EQ(Host().ExternalDialogDepth(), 1);
    EXPECT_EQ(navigator.GetOwner(), &executable);
    EXPECT_EQ(navigator.GetOptions(), 0u);
    EXPECT_EQ(navigator.GetCallerCode(), 0u);
  }
  EXPECT_FALSE(IsExternalNavigatorOpen());
  EXPECT_EQ(Host().ExternalDialogDepth(), 0);
}

TEST_F(FileDialogs, InstalledHostIsAsked) {
  // Counts the call and then lets the base class answer. The object keeps its own requests, so
  // those of the shared host must stay empty.
  struct CountingHost : CScriptedFileDialogHost {
    int opens = 0;
    bool RunOpenDialog(CFileDialogRecord& record) override {
      ++opens;
      return CScriptedFileDialogHost::RunOpenDialog(record);
    }
  } host;
  SetFileDialogHost(&host);
  COpenFile navigator(nullptr, 0, 0);
  CDirectory folder;
  CString name;
  EXPECT_FALSE(navigator.Run(folder, name));
  // Has to happen before the local host goes out of scope, since the installed address would
  // otherwise outlive the object.
  SetFileDialogHost(nullptr);
  EXPECT_EQ(host.opens, 1);
  EXPECT_TRUE(Host().Requests().empty());
}

}  // namespace file_dialog_test
