/*
 * Checks the numeric error codes of the DNG exceptions. One table calls each listed throw helper
 * and compares the code it carries; the other feeds bare codes to the abort-or-memory classifier.
 * The codes are written as literals, so renumbering a constant makes a test fail.
 */
#include <gtest/gtest.h>

#include "dng/base/dng_exceptions.h"

namespace exceptions_test {

struct ThrowCase {
  const char* name;
  void (*thrower)();
  int32_t code;
};

TEST(DngExceptions, EachThrowHelperCarriesItsCode) {
  // The lambdas capture nothing, which lets them convert to the plain function pointer in
  // ThrowCase.
  const ThrowCase cases[] = {
      {"program",
       [] {
         ThrowProgramError("Clone is not supported by this dng_image subclass");
       },
       100000},
      {"unsupported pixels", [] { ThrowUnsupportedPixels(); }, 100001},
      {"ignorable", [] { ThrowIgnorable(); }, 100002},
      {"cancelled", [] { ThrowCancelled(); }, 100003},
      {"memory", [] { ThrowOutOfMemory(); }, 100005},
      {"bad format", [] { ThrowBadFormat("bad tag"); }, 100006},
      {"matrix", [] { ThrowMatrixMathError(); }, 100007},
      {"open, silent", [] { ThrowOpenFailed("x.dng", true); }, 100008},
      {"read", [] { ThrowReadFailed(); }, 100009},
      {"write", [] { ThrowWriteFailed(); }, 100010},
      {"end of file", [] { ThrowEndOfFile(); }, 100011},
      {"damaged", [] { ThrowDamagedFile(); }, 100012},
      {"dng too big", [] { ThrowDngTooBig(); }, 100013},
      {"tiff too big", [] { ThrowTiffTooBig(); }, 100014},
      {"dng too new", [] { ThrowUnsupportedDng(); }, 100015},
      {"engine code", [] { ThrowDngError(200000, "msg", "sub", true); },
       200000},
  };
  for (const ThrowCase& c : cases) {
    // No row expects 0, so a helper that returns without throwing fails its row.
    int32_t caught = 0;
    try {
      c.thrower();
    } catch (const dng_exception& e) {
      caught = e.ErrorCode();
    }
    EXPECT_EQ(caught, c.code) << c.name;
  }
}

TEST(DngExceptions, AbortOrMemoryClassification) {
  // Code 100004 lies between the two accepted codes and must be refused, so a range check from
  // 100003 to 100005 would not pass.
  const struct {
    int32_t code;
    bool expected;
  } cases[] = {{100003, true},  {100005, true},  {100004, false},
               {100006, false}, {100000, false}, {200000, false},
               {0, false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsAbortOrMemoryError(c.code), c.expected) << c.code;
}

}  // namespace exceptions_test
