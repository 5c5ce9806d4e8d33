/*
 * Checks how a failed runtime check is reported: the wording of the message, the alert and exit
 * status of the dying process, and the exception thrown instead while a test hook is in place. The
 * death tests fail inside a child process whose alert host prints to stderr, and the parent
 * matches that text against a pattern.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "ormund/core/CAlertHost.h"
#include "recipe_test_util.h"
#include "source/tw_assert.h"
#include "source/tw_utils.h"

namespace tw_assert_test {

constexpr const char* kExpectedMessage =
    "A fatal runtime error has occurred.\n\n"
    "Description: bad hue wrap logic\n"
    "Source filename: tw_utils.cpp\n"
    "Source line: 606\n\n"
    "Tintwell will now quit.";

TEST(FatalAssertion, MessageNamesTheCheckTheUnitAndTheLine) {
  // Backslashes, slashes and a bare name must give the same message, since just the last path
  // component is kept.
  for (const char* path : {"C:\\build\\source\\tw_utils.cpp",
                           "/work/source/tw_utils.cpp", "tw_utils.cpp"}) {
    EXPECT_EQ(Project::FatalAssertionMessage("bad hue wrap logic", path, 606)
                  .ToStdString(),
              kExpectedMessage)
        << path;
  }
}

// Prints what the alert would show, so the dying process can be read.
class PrintingAlertHost : public Ormund::CHeadlessAlertHost {
 public:
  Ormund::CObjID ShowMessageBox(
      const Ormund::CNativeAlertRequest& request) override {
    std::fprintf(stderr, "[%s] icon %d buttons %d\n%s\n",
                 request.title.ToStdString().c_str(), request.icon,
                 request.buttonSet, request.text.ToStdString().c_str());
    std::fflush(stderr);
    // Answering with the default button lets the failing code go on to exit without waiting for a
    // person.
    return request.defaultButton;
  }
};

void FailInUtilities() {
  // The host lives in this frame, which is long enough because the failure call below ends the
  // process.
  PrintingAlertHost host;
  Ormund::SetAlertHost(&host);
  Project::FatalAssertionFailed("bad hue wrap logic",
                                "/src/tintwell/source/tw_utils.cpp", 606);
}

TEST(FatalAssertionDeathTest, ShowsTheErrorAlertThenExitsWithStatus1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is a regular expression, hence the escaped brackets and parentheses of the title.
  EXPECT_EXIT(FailInUtilities(), testing::ExitedWithCode(1),
              "\\[Runtime Error \\(TW_ASSERT\\)\\] icon 4 buttons 0\n"
              "A fatal runtime error has occurred.\n\n"
              "Description: bad hue wrap logic\n"
              "Source filename: tw_utils.cpp\n"
              "Source line: 606\n\n"
              "Tintwell will now quit.");
}

TEST(FatalAssertionDeathTest, AFailedCheckInTheCodeNamesItsOwnUnit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto failInRecipe = [] {
    PrintingAlertHost host;
    Ormund::SetAlertHost(&host);
    Project::Recipe recipe;
    (void)recipe.GetMatrixTuner(8);
  };
  // The source line is left out of the pattern, as it shifts with edits to that unit.
  EXPECT_EXIT(failInRecipe(), testing::ExitedWithCode(1),
              "Description: bad color matrix tuner param\n"
              "Source filename: tw_recipe.cpp\n");
}

TEST(FatalAssertion, HookSeesTheFailureBeforeAnyAlert) {
  // The alert list is shared by the process, so it is emptied first for the check at the end to
  // count.
  Ormund::HeadlessAlertHost().Clear();
  twtest::ThrowingAsserts asserts;
  try {
    TW_ASSERT(1 + 1 == 3, "arithmetic");
    FAIL() << "the check passed";
  } catch (const Project::AssertFailure& failure) {
    EXPECT_EQ(failure.description, "arithmetic");
    EXPECT_EQ(failure.fileName, "tw_assert_test.cpp");
    EXPECT_GT(failure.line, 0);
  }
  EXPECT_TRUE(Ormund::HeadlessAlertHost().Alerts().empty());
  EXPECT_TRUE(TW_ASSERT(true, "never shown"));
}

}  // namespace tw_assert_test
