// Recipe file extensions and safe file names.
#include <gtest/gtest.h>

#include <string>

#include "source/app/TWFileNames.h"

namespace file_names_test {

TEST(FileNames, RecipeNamesEndInDcprOnceInAnyCase) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {{"mine", "mine.dcpr"},
                {"mine.DCPR", "mine.DCPR"},
                {"mine.dcpr", "mine.dcpr"},
                {"mine.dcp", "mine.dcp.dcpr"},
                {"", ".dcpr"}};
  for (const auto& c : kCases) {
    Ormund::CString name(c.in);
    Project::EnsureRecipeExtension(name);
    EXPECT_EQ(name.ToStdString(), c.out) << c.in;
  }
}

TEST(FileNames, UnsafeCharactersAreReplaced) {
  Ormund::CString name("A/B\\C:D*E?F\"G<H>I|J K");
  Project::MakeSafeFileName(name);
  EXPECT_EQ(name.ToStdString(), "A_B_C-D-E-F'G(H)I_J K");
}

}  // namespace file_names_test
