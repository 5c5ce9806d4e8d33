/*
 * Checks the texts two exception classes answer: the base gives fixed answers and drops what its
 * setters are handed, while the debug error makes its task text from the message and its message
 * text from file and line.
 */
#include <gtest/gtest.h>

#include "ormund/core/CException.h"

namespace Ormund {
namespace exceptions_test {

TEST(Exception, TheBaseAnswersItsDefaultsAndIgnoresSetters) {
  CException e;
  EXPECT_EQ(e.GetTaskText().ToStdString(),
            "$$$/Ormund/Exception/Task=The operation could not be completed.");
  EXPECT_TRUE(e.GetMessageText().IsEmpty());
  e.SetTaskText(CString("other"));
  e.SetMessageText(CString("why"));
  EXPECT_EQ(e.GetTaskText().ToStdString(),
            "$$$/Ormund/Exception/Task=The operation could not be completed.");
  EXPECT_TRUE(e.GetMessageText().IsEmpty());
  EXPECT_FALSE(e.IsSilent());
  EXPECT_TRUE(e.WantsAlert());
}

TEST(Exception, ADebugErrorFallsBackWithoutFileOrMessage) {
  // The fallbacks are checked separately: a null file for the message text, a null message for the
  // task text. An error made without arguments answers like one without a file.
  EXPECT_EQ(CDebugError("boom", nullptr, 0).GetMessageText().ToStdString(), "File not specified.");
  EXPECT_EQ(CDebugError(nullptr, "a.cpp", 3).GetTaskText().ToStdString(),
            "An unknown debugging error was generated.");
  const CDebugError full("boom", "a.cpp", 12);
  EXPECT_EQ(full.GetTaskText().ToStdString(), "boom");
  EXPECT_EQ(full.GetMessageText().ToStdString(), "File a.cpp, Line 12.");
  EXPECT_EQ(CDebugError().GetMessageText().ToStdString(), "File not specified.");
}

}  // namespace exceptions_test
}  // namespace Ormund
