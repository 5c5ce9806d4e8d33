/*
 * Checks the path an error takes from the throw to the user: the exception classes hold a task
 * text, a message text and two flags, the OSThrow helpers decide when to throw a CSystemError, and
 * CReporter turns what was caught into an alert, a beep or nothing. Output goes to the alert host,
 * which is global; with none installed, a headless host records alerts, beeps and debug lines. The
 * Reporting fixture resets that record before each test, and the OSThrow tests also share the
 * platform's last-error value.
 */
#include "ormund/core/CAlertHost.h"
#include "ormund/core/CException.h"
#include "ormund/core/CReporter.h"
#include "ormund/core/OSThrow.h"
#include "platform/syserror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

namespace reporter_test {

using namespace Ormund;

// Texts may carry a "$$$/key=" prefix; Localize resolves it, so the result can be compared with
// what a user reads.
std::string Resolved(CString s) { return s.Localize().ToStdString(); }

// Each test reads a fresh record of the headless host.
class Reporting : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null host selects the headless one. Its record outlives a test, so it must be cleared, or
    // alerts from an earlier test would be counted again.
    SetAlertHost(nullptr);
    HeadlessAlertHost().Clear();
  }
  const CHeadlessAlertHost& Host() { return HeadlessAlertHost(); }
};

TEST_F(Reporting, EmptyErrorShowsTheDefaultSentenceUnderError) {
  CReporter::Instance(true)->Report(CError());
  const std::vector<CNativeAlertRequest> alerts = Host().Alerts();
  // A fatal check, because the next line indexes the list.
  ASSERT_EQ(alerts.size(), 1u);
  const CNativeAlertRequest& a = alerts[0];
  EXPECT_EQ(a.text.ToStdString(), "The operation could not be completed.");
  EXPECT_EQ(a.title.ToStdString(), "Error");
  EXPECT_EQ(a.buttonSet, kAlertButtonsOk);
  EXPECT_EQ(a.icon, kAlertIconError);
  EXPECT_EQ(a.modality, kAlertSystemModal);
  EXPECT_EQ(a.defaultButton, CObjID("Ormund/Alert/Ok"));
  EXPECT_EQ(a.owner, nullptr);
  EXPECT_EQ(Host().BeepCount(), 0u);
}

TEST_F(Reporting, TaskAndMessageTexts) {
  // The two texts are joined by an empty line only when both are there; if one is missing, the
  // other stands alone without a separator. The default sentence appears only when both are empty.
  struct Case {
    const char* task;
    const char* message;
    const char* shown;
  };
  const Case cases[] = {
      {"", "$$$/Test/Report/Only=Only a message", "Only a message"},
      {"$$$/Test/Report/Task=Could not save.", "Disk full.", "Could not save.\n\nDisk full."},
      {"Could not open.", "", "Could not open."},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole test, so each case has to clear the record itself.
    HeadlessAlertHost().Clear();
    CReporter::Instance(true)->Report(CError(c.task, c.message, false, true));
    ASSERT_EQ(Host().Alerts().size(), 1u);
    EXPECT_EQ(Host().Alerts()[0].text.ToStdString(), c.shown);
  }
}

TEST_F(Reporting, SilentShowsNothingAndNoAlertOnlyBeeps) {
  CReporter* reporter = CReporter::Instance(true);
  // The first flag is silence, the second asks for an alert. Silence wins: even with the alert
  // flag set there is neither box nor beep.
  reporter->Report(CError(true, true));
  reporter->Report(CError(true, false));
  EXPECT_TRUE(Host().Alerts().empty());
  EXPECT_EQ(Host().BeepCount(), 0u);
  // Not silent but without an alert: the texts are dropped and a single beep is left.
  reporter->Report(CError("task", "message", false, false));
  EXPECT_TRUE(Host().Alerts().empty());
  EXPECT_EQ(Host().BeepCount(), 1u);
}

TEST_F(Reporting, UnknownAndPlainExceptions) {
  CReporter::Instance(true)->ReportUnknown();
  ASSERT_EQ(Host().Alerts().size(), 1u);
  EXPECT_EQ(Host().Alerts()[0].text.ToStdString(), "The operation could not be completed.");
}

TEST_F(Reporting, BoundaryConvertsWhatEscapes) {
  RunReportingExceptions([] { throw std::runtime_error("internal description"); });
  RunReportingExceptions([] { throw 42; });
  RunReportingExceptions([] { throw CError("$$$/Test/Report/Own=Own task", "", false, true); });
  // A function that returns normally reports nothing, so four calls leave three alerts.
  RunReportingExceptions([] {});
  ASSERT_EQ(Host().Alerts().size(), 3u);
  // The standard exception's own description never reaches the user.
  EXPECT_EQ(Host().Alerts()[0].text.ToStdString(), "The operation could not be completed.");
  EXPECT_EQ(Host().Alerts()[1].text.ToStdString(), "The operation could not be completed.");
  EXPECT_EQ(Host().Alerts()[2].text.ToStdString(), "Own task");
}

TEST_F(Reporting, AnInstalledHostReceivesTheAlert) {
  // Inside this test the class name hides the fixture's Host(), which is why the headless record
  // is read through HeadlessAlertHost() at the end.
  class Host : public CAlertHost {
   public:
    int boxes = 0, beeps = 0;
    CObjID ShowMessageBox(const CNativeAlertRequest&) override {
      ++boxes;
      return CObjID("Test/Alert/Pressed");
    }
    void WarningBeep() override { ++beeps; }
    void WriteDebugLine(const char*, const char*, int32_t) override {}
  } host;
  SetAlertHost(&host);
  // The identifier the host returns is passed through unchanged, even though the default button is
  // a different one.
  EXPECT_EQ(NativeAlert::Show(0, kAlertIconWarning, kAlertTaskModal, CString("a"), CString("b"),
                              CString("t"), CObjID("Ormund/Alert/Ok"), nullptr),
            CObjID("Test/Alert/Pressed"));
  WarningBeep();
  // The host is a local object, so it must be taken out before the test returns, or the global
  // setting would refer to a destroyed object.
  SetAlertHost(nullptr);
  EXPECT_EQ(host.boxes, 1);
  EXPECT_EQ(host.beeps, 1);
  EXPECT_TRUE(HeadlessAlertHost().Alerts().empty());
}

TEST(Exceptions, DefaultsAndCopies) {
  const CException base;
  EXPECT_FALSE(base.IsSilent());
  EXPECT_TRUE(base.WantsAlert());
  // The stored text still has its key; it is resolved only when shown.
  EXPECT_EQ(base.GetTaskText().ToStdString(),
            "$$$/Ormund/Exception/Task=The operation could not be completed.");
  EXPECT_TRUE(base.GetMessageText().IsEmpty());

  const CError empty;
  // A default CError stays empty, unlike its base; the default sentence comes in only when it is
  // reported.
  EXPECT_TRUE(empty.GetTaskText().IsEmpty());  // no fall-back to the default

  const CError fromBase(base);
  EXPECT_EQ(fromBase.GetTaskText(), base.GetTaskText());

  const CError inner("inner task", "inner message", true, false);
  // Wrapping replaces the task alone; the message and both flags come from the inner error.
  const CError wrapped(CString("outer task"), inner);
  EXPECT_EQ(wrapped.GetTaskText().ToStdString(), "outer task");
  EXPECT_EQ(wrapped.GetMessageText().ToStdString(), "inner message");
  EXPECT_TRUE(wrapped.IsSilent());
  EXPECT_FALSE(wrapped.WantsAlert());

  const CError fromStd{std::runtime_error("described")};
  // The description of a standard exception is not carried over, so reporting one shows the
  // default sentence.
  EXPECT_TRUE(fromStd.GetTaskText().IsEmpty());
  EXPECT_TRUE(fromStd.GetMessageText().IsEmpty());

  const CError taskOnly(CString("only task"));
  EXPECT_EQ(taskOnly.GetTaskText().ToStdString(), "only task");
  EXPECT_TRUE(taskOnly.WantsAlert());

  CError assigned;
  assigned = inner;
  // Self-assignment must leave the texts and flags as they were.
  assigned = assigned;
  EXPECT_EQ(assigned.GetMessageText().ToStdString(), "inner message");
  EXPECT_TRUE(assigned.IsSilent());
}

TEST(Exceptions, SystemErrorTexts) {
  const CSystemError unknown;
  EXPECT_EQ(Resolved(unknown.GetTaskText()), "The operation could not be completed.");
  EXPECT_EQ(Resolved(unknown.GetMessageText()), "An unknown operating system error has occurred.");

  struct Case {
    uint32_t code;
    const char* text;
  };
  // The known texts end in a carriage return and line feed, which are part of the expected value;
  // the fallback for an unknown code such as 9999 has none.
  const Case cases[] = {
      {2, "The system cannot find the file specified.\r\n"},
      {3, "The system cannot find the path specified.\r\n"},
      {5, "Access is denied.\r\n"},
      {14, "Not enough memory resources are available to complete this operation.\r\n"},
      {15, "The system cannot find the drive specified.\r\n"},
      {32, "The process cannot access the file because it is being used by another process.\r\n"},
      {38, "Reached the end of the file.\r\n"},
      {112, "There is not enough space on the disk.\r\n"},
      {267, "The directory name is invalid.\r\n"},
      {9999, "An unknown operating system error has occurred."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Resolved(CSystemError(c.code).GetMessageText()), c.text) << c.code;

  // errno values map onto those codes; others keep their own text.
  EXPECT_EQ(platform::ErrorFromErrno(0), 0u);
  EXPECT_EQ(platform::ErrorFromErrno(ENOENT), 2u);
  EXPECT_EQ(platform::ErrorFromErrno(ENOTDIR), 3u);
  EXPECT_EQ(platform::ErrorFromErrno(EACCES), 5u);
  EXPECT_EQ(platform::ErrorFromErrno(ENOMEM), 14u);
  EXPECT_EQ(platform::ErrorFromErrno(EBUSY), 32u);
  EXPECT_EQ(platform::ErrorFromErrno(ENOSPC), 112u);
  // ELOOP has no counterpart among the codes above, so the test does not fix its number, only that
  // it is not 0 and that the text made from it still describes the errno.
  const uint32_t loop = platform::ErrorFromErrno(ELOOP);
  EXPECT_NE(loop, 0u);
  const std::string loopText = Resolved(CSystemError(loop).GetMessageText());
  EXPECT_NE(loopText.find("symbolic links"), std::string::npos) << loopText;
}

TEST(Exceptions, DebugErrorTexts) {
  const CDebugError none;
  EXPECT_EQ(none.GetTaskText().ToStdString(), "An unknown debugging error was generated.");
  EXPECT_EQ(none.GetMessageText().ToStdString(), "File not specified.");
  const CDebugError at("Bad state", "pane.cpp", 12);
  EXPECT_EQ(at.GetTaskText().ToStdString(), "Bad state");
  EXPECT_EQ(at.GetMessageText().ToStdString(), "File pane.cpp, Line 12.");
}

// Takes a plain function pointer, so the lambdas passed in cannot capture. The all-ones value
// means nothing was thrown, which keeps it apart from a CSystemError whose code is 0. Other
// exception types pass through.
uint32_t Thrown(void (*f)()) {
  try {
    f();
  } catch (const CSystemError& e) {
    return e.GetCode();
  }
  return 0xFFFFFFFF;  // did not throw
}

TEST(OSThrow, WhenAndWhat) {
  constexpr uint32_t kNone = 0xFFFFFFFF;
  // The helpers with Last in their name read this global value, so it is set before they are
  // tried. With 0 in it, OSThrowLastNull falls back to 14, OSThrowLastZero and OSThrowLastFalse
  // still throw but with code 0, and OSThrowLast does not throw at all.
  platform::SetLastError(0);
  EXPECT_EQ(Thrown([] { OSThrowLastNull(nullptr); }), 14u);
  EXPECT_EQ(Thrown([] { OSThrowLastZero(0); }), 0u);
  EXPECT_EQ(Thrown([] { OSThrowLastFalse(0); }), 0u);
  EXPECT_EQ(Thrown([] { OSThrowLast(); }), kNone);
  EXPECT_EQ(Thrown([] { OSThrow(0); }), kNone);
  EXPECT_EQ(Thrown([] { OSThrow(5); }), 5u);
  EXPECT_EQ(Thrown([] { OSThrowZero(1, 5); }), kNone);
  EXPECT_EQ(Thrown([] { OSThrowZero(0, 5); }), 5u);
  EXPECT_EQ(Thrown([] { OSThrowFalse(0, 32); }), 32u);
  EXPECT_EQ(Thrown([] { OSThrowFalse(1, 32); }), kNone);
  EXPECT_EQ(Thrown([] { OSThrowNull(nullptr); }), 14u);
  // Static, so that the lambdas can take its address without capturing it.
  static int x;
  EXPECT_EQ(Thrown([] { OSThrowNull(&x); }), kNone);

  // With a real last error, a null pointer reports that error and not 14. A valid pointer or a
  // nonzero value still does not throw: the argument decides, not the stored error.
  platform::SetLastError(5);
  EXPECT_EQ(Thrown([] { OSThrowLastNull(nullptr); }), 5u);
  EXPECT_EQ(Thrown([] { OSThrowLastNull(&x); }), kNone);
  EXPECT_EQ(Thrown([] { OSThrowLast(); }), 5u);
  EXPECT_EQ(Thrown([] { OSThrowLastZero(7); }), kNone);
  // Puts the shared value back so that later tests do not see the 5.
  platform::SetLastError(0);
}

TEST_F(Reporting, LoggingTwinsWriteOnlyWhenThrowing) {
  // The overloads with a file and line first test their condition; a nonzero value neither throws
  // nor writes.
  EXPECT_EQ(Thrown([] { OSThrowZero(1, 5, "file.cpp", 3); }), 0xFFFFFFFFu);
  EXPECT_TRUE(Host().DebugLines().empty());
  EXPECT_EQ(Thrown([] { OSThrowZero(0, 5, "file.cpp", 3); }), 5u);
  EXPECT_EQ(Thrown([] { OSThrowNull(nullptr, "other.cpp", 40); }), 14u);
  ASSERT_EQ(Host().DebugLines().size(), 2u);
  // A debug line is the text, the file and the line number joined by commas, with the helper's
  // name inside the quoted text.
  EXPECT_EQ(Host().DebugLines()[0],
            "Exception thrown: \"CSystemError from OSThrowZero\".,file.cpp,3");
  EXPECT_EQ(Host().DebugLines()[1],
            "Exception thrown: \"CSystemError from OSThrowNull\".,other.cpp,40");

  try {
    // The last argument asks for the throw. FAIL is reached only if it does not come.
    DebugSink("Asked to throw", "sink.cpp", 9, true);
    FAIL() << "no exception";
  } catch (const CDebugError& e) {
    EXPECT_EQ(e.GetMessageText().ToStdString(), "File sink.cpp, Line 9.");
  }
  // The line is written even though the call ended in an exception.
  EXPECT_EQ(Host().DebugLines().back(), "Asked to throw,sink.cpp,9");
}

}  // namespace reporter_test
