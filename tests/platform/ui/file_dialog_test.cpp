// The open and save dialogs: answered from the desk's queue, and our own
// dialog driven by the script.
#include "platform/ui/dialogs/file_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/files.h"
#include "platform/ui/dialogs/file_dialog_window.h"
#include "platform/ui/dialogs/modal_dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/widgets/widgets.h"
#include "window_test_support.h"

namespace file_dialog_test {

using namespace platform;
using platform::testing::InputScript;
namespace fs = std::filesystem;

// Runs the open and save dialogs in two ways: FileDialogTest queues the answers beforehand, while
// RealFileDialogTest has the dialog window itself shown and plays a script of keys and clicks into
// it. Both fill an OpenFileName with Record, whose pointers lead into the fixture's own buffers,
// and call GetOpenFileNameW or GetSaveFileNameW. Those calls return when the dialog has ended, so
// answers and scripts must be in place first, and what the dialog showed is collected by Check
// steps and compared afterwards. The files lie in a temporary folder made for each test.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A folder of its own under the temporary folder, removed afterwards.
class FileDialogTest : public twtest::DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and
    // not a string constant.
    char pattern[] = "/tmp/tw_file_dialog_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    owner_ = MakeWindow(100, 100, 600, 500);
    desk().PumpUntilIdle();
  }
  void TearDown() override {
    if (IsWindow(owner_)) DestroyWindow(owner_);
    std::error_code ec;
    fs::remove_all(root_, ec);
    DeskTest::TearDown();
  }
  void Touch(const std::string& name) { std::ofstream(root_ + "/" + name) << "x"; }
  // U16 widens byte by byte, which is right for ASCII alone. The folder's name is ASCII, so it
  // holds here; names with other bytes are checked through FileNameBytes instead.
  std::u16string Root() const { return U16(root_); }

  // A record over the test's buffers.
  OpenFileName Record(uint32_t flags, const char16_t* proposed = u"") {
    // The zeros do more than clear the last answer: copy adds no terminator, so the proposed name
    // ends at the first zero left after it. Copying at most 255 units keeps the last of the 256
    // zero.
    std::fill(std::begin(file_), std::end(file_), 0);
    std::fill(std::begin(title_), std::end(title_), 0);
    std::u16string(proposed).copy(file_, 255);
    // The record keeps a pointer to this string, so it is a member and outlives the call. A later
    // Record rewrites it and both buffers, so an earlier record's results must be checked before
    // then.
    initial_ = Root();
    OpenFileName ofn;
    ofn.owner = owner_;
    ofn.filter = kFilter;
    ofn.file = file_;
    ofn.maxFile = 256;
    ofn.fileTitle = title_;
    ofn.maxFileTitle = 64;
    ofn.initialDir = initial_.c_str();
    ofn.title = u"Export Profile";
    ofn.flags = flags;
    ofn.defaultExtension = u"dcp";
    return ofn;
  }

  // Pairs of label and pattern, each string ended by a zero and the list by an empty string. The
  // literal's own terminator supplies that last zero.
  static constexpr char16_t kFilter[] = u"DNG Camera Profile (.dcp)\0*.dcp\0Everything\0*.*\0";
  std::string root_;
  std::u16string initial_;
  char16_t file_[256] = {};
  char16_t title_[64] = {};
  WindowHandle owner_;
};

TEST_F(FileDialogTest, AQueuedPathFillsTheBufferWithTheNameOffset) {
  desk().Dialogs().QueueFile(u"Neutral");
  OpenFileName ofn = Record(kOfnOverwritePrompt | kOfnPathMustExist, u"Proposed.dcp");
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  const std::u16string expected = Root() + u"/Neutral.dcp";
  EXPECT_EQ(std::u16string(ofn.file), expected) << "relative to the start folder, extension added";
  // Offsets count units from the start of the buffer. The folder's path has 26, so the name starts
  // at 27, after the slash; the whole path has 38, and "dcp" starts at 35, after the dot.
  EXPECT_EQ(ofn.fileOffset, Root().size() + 1);
  EXPECT_EQ(ofn.fileExtension, expected.size() - 3);
  EXPECT_EQ(std::u16string(ofn.fileTitle), u"Neutral.dcp");
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // The request as logged.
  ASSERT_EQ(desk().Dialogs().FileDialogs().size(), 1u);
  const FileDialogRequest& r = desk().Dialogs().FileDialogs()[0];
  EXPECT_TRUE(r.save);
  EXPECT_EQ(r.owner, owner_);
  EXPECT_EQ(r.title, u"Export Profile");
  EXPECT_EQ(r.proposedName, u"Proposed.dcp");
  EXPECT_EQ(r.defaultExtension, u"dcp");
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[0].first, u"DNG Camera Profile (.dcp)");
  EXPECT_EQ(r.filters[1].second, u"*.*");
  // An absolute path keeps its folder; a cancelled dialog leaves the buffer.
  desk().Dialogs().QueueFile(Root() + u"/sub.x/Name.dcpr");
  fs::create_directory(root_ + "/sub.x");
  ofn = Record(0);
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(ofn.file + ofn.fileOffset), u"Name.dcpr");
  desk().Dialogs().QueueFileCancel();
  ofn = Record(0, u"Kept");
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(std::u16string(ofn.file), u"Kept");
}

TEST_F(FileDialogTest, ATenUnitBufferIsTooSmall) {
  desk().Dialogs().QueueFile(u"Neutral.dcp");
  OpenFileName ofn = Record(0);
  ofn.maxFile = 10;
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0x3003u);
  // The path needs 26 units for the folder, 1 for the slash, 11 for "Neutral.dcp" and 1 for the
  // terminator: 39, returned in the first unit of the buffer.
  EXPECT_EQ(size_t(ofn.file[0]), Root().size() + 1 + 11 + 1) << "the size needed";
  EXPECT_EQ(ofn.file[1], 0) << "nothing else written";
  // No buffer at all is a failed initialisation.
  ofn.file = nullptr;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), kCderrInitialization);
}

TEST_F(FileDialogTest, ReplacingAnsweredNoCancels) {
  Touch("Neutral.dcp");
  struct Case {
    uint32_t flags;
    int32_t box;  // 0: no box expected
    bool result;
  };
  // No makes the call fail and keeps "Old" in the buffer; Yes lets it through. Without the flag
  // the file is taken unasked, so no answer is queued for a box.
  const Case cases[] = {
      {kOfnOverwritePrompt, kIdNo, false}, {kOfnOverwritePrompt, kIdYes, true}, {0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags + c.box);
    const size_t boxesBefore = desk().Dialogs().Boxes().size();
    desk().Dialogs().QueueFile(u"Neutral.dcp");
    if (c.box) desk().Dialogs().QueueBox(c.box);
    OpenFileName ofn = Record(c.flags, u"Old");
    EXPECT_EQ(GetSaveFileNameW(&ofn), c.result);
    EXPECT_EQ(desk().Dialogs().Boxes().size(), boxesBefore + (c.box ? 1 : 0));
    if (c.box) {
      const MessageBoxRequest& box = desk().Dialogs().Boxes().back();
      EXPECT_EQ(box.text, u"Neutral.dcp already exists.\nDo you want to replace it?");
      EXPECT_EQ(box.type & kMbTypeMask, kMbYesNo);
    }
    if (!c.result) {
      EXPECT_EQ(std::u16string(ofn.file), u"Old");
    }
  }
}

// A save's name gets the default extension unless it ends in it, a name
// with a dot of its own too, and the replace question is about that file;
// an open keeps any name with a dot.
TEST_F(FileDialogTest, ASaveAddsTheExtensionToADottedNameBeforeAsking) {
  Touch("v1.2.dcp");
  const struct {
    const char16_t* typed;
    const char16_t* saved;
  } cases[] = {
      {u"v1.2", u"v1.2.dcp"},            // a dot of its own
      {u"v1.2.dcp", u"v1.2.dcp"},        // the same file
      {u"v1.2.DCP", u"v1.2.DCP"},        // the extension in capitals
      {u"notes.txt", u"notes.txt.dcp"},  // another extension
      {u"trailing.", u"trailing..dcp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    const size_t boxes = desk().Dialogs().Boxes().size();
    // Asks the disk rather than the table, so the row in capitals is right whether or not the file
    // system tells "DCP" from "dcp". Other rows ask when their saved name is the file made above.
    const bool asks = fs::exists(root_ + "/" + fs::path(c.saved).string());
    desk().Dialogs().QueueFile(c.typed);
    if (asks) desk().Dialogs().QueueBox(kIdYes);
    OpenFileName ofn = Record(kOfnOverwritePrompt);
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(std::u16string(ofn.file), Root() + u"/" + c.saved);
    ASSERT_EQ(desk().Dialogs().Boxes().size(), boxes + (asks ? 1 : 0));
    if (asks) {
      EXPECT_EQ(desk().Dialogs().Boxes().back().text,
                std::u16string(c.saved) + u" already exists.\nDo you want to replace it?");
    }
  }
  desk().Dialogs().QueueFile(u"v1.2");
  desk().Dialogs().QueueBox(kIdNo);
  OpenFileName ofn = Record(kOfnOverwritePrompt, u"Old");
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(ofn.file), u"Old");

  desk().Dialogs().QueueFile(u"v1.2");
  ofn = Record(0);
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(ofn.file), Root() + u"/v1.2");
}

// The hook is a plain function and can capture nothing, so its counts and its answer are globals.
// They outlive a test, and the test sets them before use.
intptr_t g_initDone = 0, g_fileOk = 0, g_refuse = 0;
intptr_t CountingHook(WindowHandle, uint32_t message, WParam, LParam lParam) {
  if (message != kWmNotify) return 0;
  // lParam points to an OfNotify for this message alone, so the cast has to stay below the check
  // on message.
  const auto* n = reinterpret_cast<const OfNotify*>(lParam);
  if (n->hdr.code == kCdnInitDone) ++g_initDone;
  if (n->hdr.code == kCdnFileOk) {
    ++g_fileOk;
    return g_refuse;
  }
  return 0;
}

TEST_F(FileDialogTest, HooksHearTheDialogAndMayRefuseAFile) {
  g_initDone = g_fileOk = 0;
  g_refuse = 1;
  desk().Dialogs().QueueFile(u"a.dcp");
  OpenFileName ofn = Record(kOfnEnableHook);
  ofn.hook = CountingHook;
  // A non-zero return to the file-OK notice refuses the name. With a queued answer there is no
  // dialog to go back to, so the call fails.
  EXPECT_FALSE(GetSaveFileNameW(&ofn)) << "refused by the hook";
  EXPECT_EQ(g_initDone, 1);
  EXPECT_EQ(g_fileOk, 1);
  g_refuse = 0;
  desk().Dialogs().QueueFile(u"a.dcp");
  EXPECT_TRUE(GetSaveFileNameW(&ofn));
  // Without the flag the hook hears nothing.
  ofn = Record(0);
  ofn.hook = CountingHook;
  desk().Dialogs().QueueFile(u"a.dcp");
  EXPECT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(g_fileOk, 2);
}

TEST(FileDialogPatterns, MatchWithoutRegardToCase) {
  using platform::ui_detail::MatchesPatterns;
  EXPECT_TRUE(MatchesPatterns(u"Neutral.DCP", u"*.dcp"));
  EXPECT_TRUE(MatchesPatterns(u"x.dcpr", u"*.dcp;*.dcpr"));
  EXPECT_FALSE(MatchesPatterns(u"x.dcpr", u"*.dcp"));
  // "*.*" takes names without a dot too, unlike a plain reading of the pattern.
  EXPECT_TRUE(MatchesPatterns(u"README", u"*.*"));
  EXPECT_TRUE(MatchesPatterns(u"a1.txt", u"a?.txt"));
  EXPECT_FALSE(MatchesPatterns(u"a12.txt", u"a?.txt"));
  EXPECT_FALSE(MatchesPatterns(u"x", u""));
}

class RealFileDialogTest : public FileDialogTest {
 protected:
  void SetUp() override {
    FileDialogTest::SetUp();
    desk().UseRealDialogs();
    // The mixed capitals test two things at once: "*.dcp" must match "b.DCP", and sorting must put
    // "C.dcp" after "b.DCP" rather than first.
    for (const char* f : {"b.DCP", "a.dcp", "notes.txt", "C.dcp"}) Touch(f);
    for (const char* d : {"zeta", "Alpha"}) fs::create_directory(root_ + "/" + d);
    Touch("zeta/inner.dcp");
  }
  static std::vector<std::u16string> ListItems(WindowHandle list) {
    std::vector<std::u16string> out;
    const auto n = SendMessageW(list, kLbGetCount, 0, 0);
    for (int32_t i = 0; i < n; ++i) {
      // kLbGetText is given no buffer size, so the buffer must be large enough for the longest
      // name in these tests.
      char16_t buffer[256] = {};
      SendMessageW(list, kLbGetText, WParam(i), LParam(buffer));
      out.push_back(buffer);
    }
    return out;
  }
};

TEST_F(RealFileDialogTest, ListsFoldersFirstThenMatchingFilesAndAddsTheExtension) {
  std::vector<std::u16string> shown, afterType, inZeta;
  WindowHandle dialog;
  bool ownerEnabled = true;
  // Play returns before the dialog exists; the steps run inside GetSaveFileNameW below. The locals
  // they capture by reference must live until that call returns.
  desk().Play(InputScript()
                  .Check([&] {
                    dialog = desk().Active();
                    ownerEnabled = IsWindowEnabled(owner_);
                    shown = ListItems(GetDlgItem(dialog, kFileDialogList));
                  })
                  .Check([&] {
                    // The second type, everything, by a click on its row.
                    const WindowHandle types = GetDlgItem(dialog, kFileDialogTypes);
                    // The list starts 2 pixels down, so the second row begins at 2 +
                    // kListItemHeight, and 5 more lands inside it.
                    Point p{20, 2 + kListItemHeight + 5};
                    ClientToScreen(types, &p);
                    // The click's place is known only now that the dialog is there. PlayNext puts
                    // these steps ahead of the rest of the script, so the type changes before
                    // Alt+N and "Fresh" are played.
                    desk().PlayNext(InputScript().ClickAt(p.x, p.y).Check(
                        [&] { afterType = ListItems(GetDlgItem(dialog, kFileDialogList)); }));
                  })
                  .Chord({kVkMenu, 'N'})
                  .Text(u"Fresh")
                  .Key(kVkReturn));
  OpenFileName ofn = Record(kOfnOverwritePrompt | kOfnPathMustExist);
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_FALSE(ownerEnabled);
  EXPECT_EQ(shown,
            (std::vector<std::u16string>{u"Alpha/", u"zeta/", u"a.dcp", u"b.DCP", u"C.dcp"}));
  EXPECT_EQ(afterType, (std::vector<std::u16string>{u"Alpha/", u"zeta/", u"a.dcp", u"b.DCP",
                                                    u"C.dcp", u"notes.txt"}));
  EXPECT_EQ(std::u16string(ofn.file), Root() + u"/Fresh.dcp") << "the default extension added";
  EXPECT_EQ(ofn.filterIndex, 2u);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(RealFileDialogTest, FoldersOpenAndFilesAreChosenByDoubleClick) {
  WindowHandle dialog;
  std::vector<std::u16string> inZeta;
  // Reads dialog when called, so the first Check has to set it before asking for a row. Row 1 is
  // "zeta/", after "Alpha/"; once that folder is open, row 0 is "inner.dcp".
  auto rowPoint = [&](int32_t row) {
    Point p{20, 2 + row * kListItemHeight + 5};
    ClientToScreen(GetDlgItem(dialog, kFileDialogList), &p);
    return p;
  };
  desk().Play(InputScript().Check([&] {
    dialog = desk().Active();
    const Point zeta = rowPoint(1);
    desk().PlayNext(InputScript().MoveTo(zeta.x, zeta.y).DoubleClick().Check([&] {
      inZeta = ListItems(GetDlgItem(dialog, kFileDialogList));
      const Point inner = rowPoint(0);
      desk().PlayNext(InputScript().MoveTo(inner.x, inner.y).DoubleClick());
    }));
  }));
  OpenFileName ofn = Record(kOfnFileMustExist);
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(inZeta, (std::vector<std::u16string>{u"inner.dcp"}));
  EXPECT_EQ(std::u16string(ofn.file), Root() + u"/zeta/inner.dcp");
  EXPECT_EQ(std::u16string(ofn.fileTitle), u"inner.dcp");
}

// A name that is not UTF-8 shows with U+FFFD for its stray byte; picked,
// it is taken by its own bytes. A save never makes such a name: an edited
// name, or a new one, has U+FFFD itself.
TEST_F(RealFileDialogTest, NamesThatAreNotUtf8ShowAndArePickedByTheirBytes) {
  Touch("bad\xFF.dcp");
  const std::u16string shown = u"bad\uFFFD.dcp";
  std::vector<std::u16string> listed;
  std::u16string nameLine;
  // Builds a script that clicks the file's row, notes the list and the name line, then plays the
  // caller's steps. "then" is captured by value because the lambdas run after pick has returned;
  // listed and nameLine belong to the test and may be references.
  const auto pick = [&](InputScript then) {
    return InputScript().Check([this, &listed, &nameLine, then] {
      const WindowHandle list = GetDlgItem(desk().Active(), kFileDialogList);
      listed = ListItems(list);
      Point p{20, 2 + 4 * kListItemHeight + 5};  // Alpha/ zeta/ a.dcp b.DCP bad.dcp
      ClientToScreen(list, &p);
      desk().PlayNext(InputScript().ClickAt(p.x, p.y).Check([this, &nameLine, then] {
        nameLine = GetWindowTextW(GetDlgItem(desk().Active(), kFileDialogNameLine));
        desk().PlayNext(then);
      }));
    });
  };
  desk().Play(pick(InputScript().Key(kVkReturn)));
  OpenFileName ofn = Record(kOfnFileMustExist);
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"Alpha/", u"zeta/", u"a.dcp", u"b.DCP", shown,
                                                 u"C.dcp"}));
  EXPECT_EQ(nameLine, shown);
  EXPECT_EQ(FileNameBytes(ofn.file), root_ + "/bad\xFF.dcp");

  // Saved over as picked: the question names it as shown.
  desk().Play(pick(InputScript().Key(kVkReturn).Chord({kVkMenu, 'Y'})));
  ofn = Record(kOfnOverwritePrompt);
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(FileNameBytes(ofn.file), root_ + "/bad\xFF.dcp");
  ASSERT_EQ(desk().Dialogs().Boxes().size(), 1u);
  EXPECT_EQ(desk().Dialogs().Boxes()[0].text,
            shown + u" already exists.\nDo you want to replace it?");
  // Edited, the name is what the line shows.
  desk().Play(pick(InputScript().Chord({kVkMenu, 'N'}).Key(kVkEnd).Text(u"2").Key(kVkReturn)));
  ofn = Record(kOfnOverwritePrompt);
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(ofn.file), Root() + u"/" + shown + u"2.dcp");
  // A new name with such a byte (one picked, the extension added) has
  // U+FFFD too.
  desk().UseRealDialogs(false);
  desk().Dialogs().QueueFile(u"new\xDCFF");
  ofn = Record(kOfnOverwritePrompt);
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(ofn.file), Root() + u"/new\uFFFD.dcp");
}

// A folder whose name holds an encoded surrogate's bytes is itself, not
// the folder of the one byte they would stand for: it lists its own files,
// and a save over one of them asks first.
TEST_F(RealFileDialogTest, AFolderWithAnEncodedSurrogateListsItsOwnFiles) {
  // The bytes ED B2 80 are what U+DC80 would be if encoded, and U+DC80 is the unit that stands for
  // a stray byte 80 in these names. A careless conversion would therefore turn the first folder
  // into the second. Different files in each show which one was opened.
  for (const char* d : {"d\xED\xB2\x80", "d\x80"}) fs::create_directory(root_ + "/" + d);
  Touch("d\xED\xB2\x80/mine.dcp");
  Touch("d\x80/other.dcp");
  std::vector<std::u16string> listed;
  desk().Play(InputScript()
                  .Check([&] { listed = ListItems(GetDlgItem(desk().Active(), kFileDialogList)); })
                  .Chord({kVkMenu, 'N'})
                  .Text(u"mine")
                  .Key(kVkReturn)
                  .Chord({kVkMenu, 'Y'}));
  OpenFileName ofn = Record(kOfnOverwritePrompt);
  // Each byte that is not valid UTF-8 becomes one unit, DC00 plus the byte: ED, B2 and 80 give
  // DCED, DCB2 and DC80.
  const std::u16string inside = Root() + u"/d\xDCED\xDCB2\xDC80";
  ofn.initialDir = inside.c_str();
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(listed, std::vector<std::u16string>{u"mine.dcp"});
  EXPECT_EQ(FileNameBytes(ofn.file), root_ + "/d\xED\xB2\x80/mine.dcp");
  ASSERT_EQ(desk().Dialogs().Boxes().size(), 1u);
  EXPECT_EQ(desk().Dialogs().Boxes()[0].text,
            u"mine.dcp already exists.\nDo you want to replace it?");
}

TEST_F(RealFileDialogTest, TheFolderLineAndUpMoveBetweenFolders) {
  std::vector<std::u16string> inZeta, backUp, everything;
  std::u16string folderShown;
  desk().Play(InputScript()
                  .Check([&] {
                    const WindowHandle dialog = desk().Active();
                    everything = ListItems(GetDlgItem(dialog, kFileDialogList));
                    const WindowHandle line = GetDlgItem(dialog, kFileDialogFolderLine);
                    SetWindowTextW(line, Root() + u"/zeta/");
                    SetFocus(line);
                  })
                  .Key(kVkReturn)
                  .Check([&] {
                    const WindowHandle dialog = desk().Active();
                    inZeta = ListItems(GetDlgItem(dialog, kFileDialogList));
                    // The click is sent, not posted, so the folder has changed by the time the
                    // next line reads the list.
                    SendMessageW(GetDlgItem(dialog, kFileDialogUp), kBmClick, 0, 0);
                    backUp = ListItems(GetDlgItem(dialog, kFileDialogList));
                    folderShown = GetWindowTextW(GetDlgItem(dialog, kFileDialogFolderLine));
                  })
                  .Key(kVkEscape));
  OpenFileName ofn = Record(0);
  ofn.filterIndex = 2;  // starts with the second type
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(everything.size(), 6u) << "everything, with notes.txt";
  EXPECT_EQ(inZeta, (std::vector<std::u16string>{u"inner.dcp"}));
  EXPECT_EQ(backUp, everything);
  EXPECT_EQ(folderShown, Root());
  EXPECT_EQ(desk().Dialogs().Boxes().size(), 0u);
}

TEST_F(RealFileDialogTest, AMissingFileIsRefusedAndOverwriteNoReturnsToTheDialog) {
  // Open: a name that is not there gets a box, and the dialog stays.
  desk().Play(InputScript().Text(u"missing.dcp").Key(kVkReturn).Key(kVkReturn).Key(kVkEscape));
  // The first Return brings up the refusal, the second closes it, and Escape leaves the dialog, so
  // the call fails with one box logged.
  OpenFileName ofn = Record(kOfnFileMustExist);
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  ASSERT_EQ(desk().Dialogs().Boxes().size(), 1u);
  EXPECT_NE(desk().Dialogs().Boxes()[0].text.find(u"File not found"), std::u16string::npos);
  // Save over a file: No goes back to the dialog, Yes takes it.
  desk().Play(InputScript()
                  .Text(u"a.dcp")
                  .Key(kVkReturn)
                  .Chord({kVkMenu, 'N'})
                  .Key(kVkReturn)
                  .Chord({kVkMenu, 'Y'}));
  // Return asks, Alt+N says No and the dialog is back with its name; the second Return asks again
  // and Alt+Y accepts. Those two boxes and the refusal above make three.
  ofn = Record(kOfnOverwritePrompt);
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(ofn.file), Root() + u"/a.dcp");
  EXPECT_EQ(desk().Dialogs().Boxes().size(), 3u);
  // A typed folder name goes into it; a typed pattern filters the list.
  std::vector<std::u16string> filtered;
  // Return on a folder's name opens it and keeps the dialog up, ready for the pattern. zeta holds
  // just "inner.dcp", so "*.txt" leaves an empty list.
  desk().Play(
      InputScript()
          .Text(u"zeta")
          .Key(kVkReturn)
          .Text(u"*.txt")
          .Key(kVkReturn)
          .Check([&] { filtered = ListItems(GetDlgItem(desk().Active(), kFileDialogList)); })
          .Key(kVkEscape));
  ofn = Record(0);
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_TRUE(filtered.empty()) << "zeta holds no text file";
  // Runs when the variable is set: writes a picture of the open dialog to that path, then leaves
  // by Escape. Nothing is checked.
  if (const char* png = std::getenv("TW_FILE_DIALOG_PNG")) {
    desk().Play(InputScript().Check([&] { desk().WriteScreenPng(png); }).Key(kVkEscape));
    ofn = Record(0);
    (void)GetOpenFileNameW(&ofn);
  }
}

}  // namespace file_dialog_test
