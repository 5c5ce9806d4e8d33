/*
 * Checks type codes, which pack four characters into 32 bits with the first in the top byte, and
 * CFileTypeList, which keeps a description with lists of type, creator and extension codes. Text
 * conversions and the folding comparison come first, then the list's answers when empty, its
 * matching rules and its sharing. A list object is a handle: copies refer to one body until
 * MakeUnique parts them.
 */
#include "ormund/core/CFileTypeList.h"

#include <gtest/gtest.h>

#include <ios>

namespace file_type_list_test {

using namespace Ormund;

constexpr TypeCode kDcp = 0x64637020;   // "dcp "
constexpr TypeCode kDcpr = 0x64637072;  // "dcpr"

TEST(TypeCode, TextConversions) {
  EXPECT_EQ(TypeCodeToText(kDcp).ToStdString(), "dcp");
  EXPECT_EQ(TypeCodeToText(kDcpr).ToStdString(), "dcpr");
  EXPECT_EQ(TypeCodeToText(0x44000000).ToStdString(), "D");
  // The first byte at or below the space ends the text.
  EXPECT_EQ(TypeCodeToText(0x61006263).ToStdString(), "a");
  EXPECT_TRUE(TypeCodeToText(0x20646370).IsEmpty());
  EXPECT_TRUE(TypeCodeToText(0x00646370).IsEmpty());
  // Bytes are code points.
  EXPECT_EQ(TypeCodeToText(0xE9410000), CString(U"\u00E9A"));

  EXPECT_EQ(TextToTypeCode("dcp", false), kDcp);
  // The second argument asks for upper case. Text shorter than four characters is filled up with
  // spaces, hence the 0x20 at the end.
  EXPECT_EQ(TextToTypeCode("dcp", true), 0x44435020u);
  EXPECT_EQ(TextToTypeCode("dcpr", false), kDcpr);
  EXPECT_EQ(TextToTypeCode("dcprx", false), kDcpr);  // four characters at most
  // Empty text becomes four spaces and not 0, so it differs from the zero code that the list
  // constructors skip.
  EXPECT_EQ(TextToTypeCode("", false), 0x20202020u);
  // Upper-casing reaches beyond ASCII: 0xE9 becomes 0xC9.
  EXPECT_EQ(TextToTypeCode(CString(U"\u00E9"), true), 0xC9202020u);
}

TEST(TypeCode, SameTypeCodeFolds) {
  struct Case {
    TypeCode a, b;
    bool same;
  };
  // In the last row 0x5B and 0x7B differ by 0x20, just as 'A' and 'a' do, so a fold that simply
  // masked that bit would wrongly call them the same.
  const Case cases[] = {
      {0x64637000, 0x44435020, true},  // case, and a trailing zero against a space
      {0x64637020, 0x64637020, true},  {0x64637020, 0x64637220, false},
      {0x64637080, 0x646370FF, true},   // every byte above 126 is alike
      {0x6463707F, 0x64637000, true},   // 127 folds to 0 as well
      {0x64637021, 0x64637000, false},  // '!' is itself
      {0x5B637000, 0x7B637000, false},  // only letters fold
  };
  for (const Case& c : cases)
    EXPECT_EQ(SameTypeCode(c.a, c.b), c.same) << std::hex << c.a << " " << c.b;
}

TEST(FileTypeList, EmptyListAnswers) {
  const CFileTypeList list;
  EXPECT_FALSE(list.HasTypes());
  EXPECT_FALSE(list.HasCreators());
  EXPECT_FALSE(list.HasExtensions());
  // With nothing stored, the first type and first creator are nonzero fallback codes, while the
  // first extension is 0. Callers need the Has tests to tell a fallback from a stored code.
  EXPECT_EQ(list.FirstType(), 0x3F3F3F3Fu);
  EXPECT_EQ(list.FirstCreator(), 0x002A2A2Au);
  EXPECT_EQ(list.FirstExtension(), 0u);
  EXPECT_EQ(list.GetTypeAt(0), 0u);
  // The three lists differ when empty: no creators means every creator is accepted, but no types
  // or extensions means none is.
  EXPECT_TRUE(list.MatchesCreator(0x41424344));
  EXPECT_FALSE(list.MatchesType(0x41424344));
  EXPECT_FALSE(list.MatchesExtension(0));
  EXPECT_TRUE(list.GetDescription().IsEmpty());
}

TEST(FileTypeList, ConstructorsSkipZeroCodes) {
  const CFileTypeList list("DNG Camera Profile (.dcp)", 0, 0x4F524D44, kDcp);
  EXPECT_EQ(list.GetDescription().ToStdString(), "DNG Camera Profile (.dcp)");
  // The zero type was not stored as an entry; the type list is really empty.
  EXPECT_EQ(list.CountTypes(), 0u);
  EXPECT_EQ(list.CountCreators(), 1u);
  EXPECT_EQ(list.FirstCreator(), 0x4F524D44u);
  EXPECT_EQ(list.CountExtensions(), 1u);
  EXPECT_EQ(list.FirstExtension(), kDcp);
  // An index past the end answers 0 instead of failing.
  EXPECT_EQ(list.GetExtensionAt(1), 0u);
}

TEST(FileTypeList, Matching) {
  CFileTypeList list;
  list.AddType(0x54455854);  // TEXT
  list.AddExtension(kDcp);
  list.AddExtension(kDcp);  // duplicates are kept
  EXPECT_EQ(list.CountExtensions(), 2u);
  EXPECT_TRUE(list.MatchesType(0x54455854));
  EXPECT_FALSE(list.MatchesType(0x42494E41));
  EXPECT_TRUE(list.MatchesExtension(0x44435000));  // "DCP" with a zero byte
  EXPECT_FALSE(list.MatchesExtension(kDcpr));

  // A type list holding four asterisks matches every type, 0 included; a 0
  // type code in the list matches nothing.
  CFileTypeList any(kAnyTypeCode, 0, 0);
  EXPECT_TRUE(any.MatchesType(0));
  EXPECT_TRUE(any.MatchesType(0x12345678));
  CFileTypeList zero;
  // AddType is used because the constructor would skip a 0.
  zero.AddType(0);
  EXPECT_FALSE(zero.MatchesType(0));

  CFileTypeList creators;
  creators.AddCreator(0x41414141);
  EXPECT_TRUE(creators.MatchesCreator(0x41414141));
  EXPECT_FALSE(creators.MatchesCreator(0x42424242));
  // The wildcard stands second in the list and still counts, so matching has to look beyond the
  // first entry.
  creators.AddCreator(kAnyCreatorCode);
  EXPECT_TRUE(creators.MatchesCreator(0x42424242));
  creators.ClearCreators();
  // A creator of 0 does not narrow the list, whereas a type of 0 matched nothing above.
  creators.AddCreator(0);
  EXPECT_TRUE(creators.MatchesCreator(0x42424242));

  // The extension alone, or type and creator together.
  CFileTypeList both(0x54455854, 0x41414141, kDcp);
  EXPECT_TRUE(both.Matches(0, 0, kDcp));
  EXPECT_TRUE(both.Matches(0x54455854, 0x41414141, kDcpr));
  // With the extension wrong, one wrong half spoils the pair: the creator here, the type in the
  // next line.
  EXPECT_FALSE(both.Matches(0x54455854, 0x42424242, kDcpr));
  EXPECT_FALSE(both.Matches(0x42494E41, 0x41414141, 0));
}

TEST(FileTypeList, HandlesShareOneBody) {
  CFileTypeList a("Profile Recipe (.dcpr)", 0, 0, kDcpr);
  CFileTypeList b(a);
  EXPECT_EQ(a.GetShareCount(), 2);
  // Setters change the shared body.
  b.SetDescription("Renamed");
  b.AddExtension(kDcp);
  EXPECT_EQ(a.GetDescription().ToStdString(), "Renamed");
  EXPECT_EQ(a.CountExtensions(), 2u);

  // Self-assignment keeps the body.
  const CFileTypeList& same = a;
  a = same;
  EXPECT_EQ(a.GetShareCount(), 2);
  EXPECT_EQ(a.FirstExtension(), kDcpr);

  // MakeUnique must come before the setters when a change is meant for one handle alone. It gives
  // b a body of its own, so both counts drop to 1.
  b.MakeUnique();
  EXPECT_EQ(a.GetShareCount(), 1);
  EXPECT_EQ(b.GetShareCount(), 1);
  b.ClearExtensions();
  b.SetDescription("Own");
  EXPECT_EQ(a.CountExtensions(), 2u);
  EXPECT_EQ(a.GetDescription().ToStdString(), "Renamed");

  CFileTypeList c;
  c = a;
  EXPECT_EQ(a.GetShareCount(), 2);
  {
    CFileTypeList d(c);
    EXPECT_EQ(a.GetShareCount(), 3);
  }
  EXPECT_EQ(a.GetShareCount(), 2);

  // The codes come out in the order they were added: kDcpr from the constructor, then kDcp, which
  // was added through b while the body was still shared.
  const CTypedBlock32 codes = GetExtensionCodes(a);
  ASSERT_EQ(codes.ValueCount(), 2u);
  EXPECT_EQ(codes.ValueAt(0), kDcpr);
  EXPECT_EQ(codes.ValueAt(1), kDcp);
}

}  // namespace file_type_list_test
