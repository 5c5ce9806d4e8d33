// Recipe file extensions and safe file names.
#include <gtest/gtest.h>

#include <string>

#include "ormund/core/CFileDialog.h"
#include "source/app/TWFileNames.h"

namespace file_names_test {

// The check for an existing extension ignores case and keeps it as typed, so "mine.DCPR" is
// neither lowercased nor doubled. ".dcp" does not count as the recipe extension, and an empty name
// becomes the bare ".dcpr".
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
  // Each unsafe character is swapped for one other, so the length stays the same; the blank before
  // K is kept.
  Ormund::CString name("A/B\\C:D*E?F\"G<H>I|J K");
  Project::MakeSafeFileName(name);
  EXPECT_EQ(name.ToStdString(), "A_B_C-D-E-F'G(H)I_J K");
}

TEST(FileNames, EachFileTypeListFiltersByItsExtensions) {
  const struct {
    Ormund::CFileTypeList list;
    const char* description;
    std::u16string pattern;
  } kCases[] = {
      {Project::DngFileTypes(), "Digital Negative (.dng)", u"*.DNF;*.DNG"},
      {Project::RecipeFileTypes(), "Profile Recipe (.dcpr)", u"*.dcpr"},
      {Project::DcpFileTypes(), "DNG Camera Profile (.dcp)", u"*.dcp"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.list.GetDescription().ToStdString(), c.description);
    EXPECT_EQ(c.list.FirstCreator(), Ormund::kAnyCreatorCode);
    // A new dialog for each case, so the filter holds one list's entry and nothing from the case
    // before.
    Ormund::COpenFile dialog(nullptr, 0, Project::kCreatorCode);
    dialog.AddFileType(c.list);
    Ormund::CTypedBlock16 filter;
    dialog.BuildFilterW(filter);
    // The filter has NULs inside it; without the count the string would end after the description.
    const std::u16string units(filter.Units(), filter.UnitCount());
    // Description and pattern each end in a NUL, and one more NUL closes the list.
    const std::u16string want = Ormund::CString(c.description).ToWideString() +
                                u'\0' + c.pattern + u'\0' + u'\0';
    EXPECT_EQ(units, want) << c.description;
  }
}

}  // namespace file_names_test
