/*
 * Tests the merging of several files' metadata into one multi-file object and the application of
 * such an object to a file. MergeIntoMultiXMP takes one file at a time: values on which the files
 * agree stay in the object, while the others leave it and become entries of DifferingProperties in
 * the transient schema, with a merged list or date range where one applies. The queries and
 * RemoveDifferences work from such records, which the tests read through Differences and Items or
 * write by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMPUtils.h"
#include "xmp_toolkit_fixture.h"

namespace xmp_multi_test {

using xmptest::ErrorOf;
using xmptest::kNS;

constexpr const char* kT = kXMP_NS_Transient;

class XMPMulti : public xmptest::ToolkitTest {
 protected:
  // The first append creates the array, here an unordered one. Later words join at its end, which
  // fixes the order that the merged list is checked against.
  static void AddSubjects(XMPMeta& meta, std::initializer_list<const char*> words) {
    for (const char* word : words)
      meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, word, 0);
  }

  // "path@uri" of every difference entry, comma separated.
  static std::string Differences(const XMPMeta& multi) {
    // Array indexes in paths start at 1, so the loop runs up to and including the count. An entry
    // with the path dc:title and the DC URI gives dc:title@dc; another URI gives the suffix
    // "other".
    std::string out;
    const XMP_Index count = multi.CountArrayItems(kT, "DifferingProperties");
    for (XMP_Index i = 1; i <= count; ++i) {
      const std::string item = "DifferingProperties[" + std::to_string(i) + "]";
      if (!out.empty()) out += ",";
      out += Value(multi, kT, (item + "/xmpx:DiffPath").c_str());
      out += "@";
      out += Value(multi, kT, (item + "/xmpx:DiffURI").c_str()) == kXMP_NS_DC ? "dc" : "other";
    }
    return out;
  }

  static std::string Items(const XMPMeta& meta, const char* ns, const std::string& array) {
    // The index is appended to the text of the array's path, so array may itself be a longer path
    // such as DifferingProperties[2]/xmpx:DiffMergedList.
    std::string out;
    for (XMP_Index i = 1; i <= meta.CountArrayItems(ns, array.c_str()); ++i) {
      if (!out.empty()) out += ",";
      out += Value(meta, ns, (array + "[" + std::to_string(i) + "]").c_str());
    }
    return out;
  }

  static std::string Year(const DateTimeRecord& date) { return std::to_string(date.year); }
};

TEST_F(XMPMulti, FirstFileIsCopied) {
  XMPMeta file, multi;
  file.SetProperty(kXMP_NS_DC, "format", "image/dng", 0);
  file.SetProperty(kNS, "a", "1", 0);
  XMPUtils::MergeIntoMultiXMP(file, &multi);

  EXPECT_EQ(Value(multi, kXMP_NS_DC, "format"), "image/dng");
  EXPECT_EQ(Value(multi, kNS, "a"), "1");
  // The first merge already writes the count and creates the list of differences, although the
  // list is still empty.
  EXPECT_EQ(Value(multi, kT, "MultiFileCount"), "1");
  EXPECT_EQ(Options(multi, kT, "DifferingProperties"), kXMP_PropValueIsArray);
  EXPECT_EQ(multi.CountArrayItems(kT, "DifferingProperties"), 0);
  EXPECT_FALSE(XMPUtils::IsPropertyDiffering(multi, kXMP_NS_DC, "format"));

  // This object has a property but no record of a merged file, so it cannot be taken for the
  // result of an earlier merge and is refused.
  XMPMeta notEmpty;
  notEmpty.SetProperty(kNS, "a", "1", 0);
  EXPECT_EQ(ErrorOf([&] { XMPUtils::MergeIntoMultiXMP(file, &notEmpty); }),
            "4 Multi XMP must be empty at first");
}

TEST_F(XMPMulti, DifferingAndMissingProperties) {
  XMPMeta first, second, multi;
  first.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "One", 0);
  first.SetProperty(kXMP_NS_DC, "format", "image/dng", 0);
  first.SetProperty(kXMP_NS_DC, "source", "first only", 0);
  second.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "Two", 0);
  second.SetProperty(kXMP_NS_DC, "format", "image/dng", 0);
  XMPUtils::MergeIntoMultiXMP(first, &multi);
  XMPUtils::MergeIntoMultiXMP(second, &multi);

  EXPECT_EQ(Value(multi, kT, "MultiFileCount"), "2");
  EXPECT_FALSE(multi.DoesPropertyExist(kXMP_NS_DC, "title"));
  EXPECT_FALSE(multi.DoesPropertyExist(kXMP_NS_DC, "source"));
  EXPECT_EQ(Value(multi, kXMP_NS_DC, "format"), "image/dng");
  // The titles disagree and source is missing from the second file; both cases remove the property
  // and leave an entry. Format is equal in both files and stays.
  EXPECT_EQ(Differences(multi), "dc:title@dc,dc:source@dc");
  EXPECT_TRUE(XMPUtils::IsPropertyDiffering(multi, kXMP_NS_DC, "title"));
  // A path inside a differing property counts as differing too, though the entry names only
  // dc:title.
  EXPECT_TRUE(XMPUtils::IsPropertyDiffering(multi, kXMP_NS_DC, "title[1]"));
  EXPECT_FALSE(XMPUtils::IsPropertyDiffering(multi, kXMP_NS_DC, "format"));
  // A schema left without properties goes.
  XMPMeta third;
  // The third file lacks format and brings ns:a, which the first two lack, so nothing is common to
  // all three. The new property is recorded before the one that went missing.
  third.SetProperty(kNS, "a", "1", 0);
  XMPUtils::MergeIntoMultiXMP(third, &multi);
  EXPECT_EQ(multi.tree.children.size(), 1u);  // only the transient schema
  EXPECT_EQ(Differences(multi), "dc:title@dc,dc:source@dc,ns:a@other,dc:format@dc");
}

TEST_F(XMPMulti, ListsAreMergedAndDatesRanged) {
  // The dates are out of order: 2005 replaces 2007 as the oldest, 2009 becomes the newest, and
  // 2008 lies inside the range and changes nothing.
  const char* years[] = {"2007-05-01T10:00:00Z", "2005-01-01T00:00:00Z", "2009-12-31T23:59:59Z",
                         "2008-06-01T00:00:00Z"};
  // The merged list takes each word once, at its first appearance: sky and sea, then sand, then
  // sun, and nothing new from the fourth file.
  const std::initializer_list<const char*> subjects[] = {
      {"sky", "sea"}, {"sea", "sand"}, {"sky", "sun"}, {"sky"}};
  XMPMeta multi;
  for (size_t i = 0; i < 4; ++i) {
    XMPMeta file;
    file.SetProperty(kXMP_NS_XMP, "ModifyDate", years[i], 0);
    AddSubjects(file, subjects[i]);
    XMPUtils::MergeIntoMultiXMP(file, &multi);
  }

  DateTimeRecord oldest, newest;
  ASSERT_TRUE(XMPUtils::GetDateRange(multi, kXMP_NS_XMP, "ModifyDate", &oldest, &newest));
  EXPECT_EQ(Year(oldest) + "-" + Year(newest), "2005-2009");
  // An alias names its actual property.
  ASSERT_TRUE(XMPUtils::GetDateRange(multi, kXMP_NS_TIFF, "DateTime", &oldest, &newest));
  EXPECT_EQ(Year(oldest), "2005");
  // No range is given for a recorded property that is a list, nor for one that has no entry.
  EXPECT_FALSE(XMPUtils::GetDateRange(multi, kXMP_NS_DC, "subject", &oldest, &newest));
  EXPECT_FALSE(XMPUtils::GetDateRange(multi, kXMP_NS_XMP, "CreateDate", &oldest, &newest));

  XMP_StringPtr path = nullptr;
  XMP_StringLen length = 0;
  ASSERT_TRUE(XMPUtils::GetMergedListPath(multi, kXMP_NS_DC, "subject", &path, &length));
  // A copy is taken because path is passed to further calls below. ModifyDate took the first
  // entry, so subject has the second.
  const std::string listPath(path, length);
  EXPECT_EQ(listPath, "DifferingProperties[2]/xmpx:DiffMergedList");
  EXPECT_EQ(Items(multi, kT, listPath), "sky,sea,sand,sun");
  EXPECT_EQ(Options(multi, kT, listPath.c_str()), kXMP_PropValueIsArray);
  // These fail for three reasons: a date entry has no list, the path of an item is not the path of
  // the recorded array, and creator has no entry.
  EXPECT_FALSE(XMPUtils::GetMergedListPath(multi, kXMP_NS_XMP, "ModifyDate", &path, &length));
  EXPECT_FALSE(XMPUtils::GetMergedListPath(multi, kXMP_NS_DC, "subject[1]", &path, &length));
  EXPECT_FALSE(XMPUtils::GetMergedListPath(multi, kXMP_NS_DC, "creator", &path, &length));
}

TEST_F(XMPMulti, RecordsOfAFileAndEmptyDatesDoNotBreakTheMerge) {
  XMPMeta first, second, third, multi;
  first.SetProperty(kXMP_NS_XMP, "ModifyDate", "", 0);
  second.SetProperty(kXMP_NS_XMP, "ModifyDate", "2006-01-01", 0);
  // Transient records that come with a file must not mix with those of the merge: the count ends
  // at 3, unaffected by this 7, and the struct without a path adds no entry.
  second.SetProperty(kT, "MultiFileCount", "7", 0);
  second.AppendArrayItem(kT, "DifferingProperties", kXMP_PropValueIsArray, nullptr,
                         kXMP_PropValueIsStruct);
  third.SetProperty(kXMP_NS_XMP, "ModifyDate", "2004-01-01", 0);
  XMPUtils::MergeIntoMultiXMP(first, &multi);
  XMPUtils::MergeIntoMultiXMP(second, &multi);
  XMPUtils::MergeIntoMultiXMP(third, &multi);

  EXPECT_EQ(Value(multi, kT, "MultiFileCount"), "3");
  EXPECT_EQ(Differences(multi), "xap:ModifyDate@other");
  DateTimeRecord oldest, newest;
  ASSERT_TRUE(XMPUtils::GetDateRange(multi, kXMP_NS_XMP, "ModifyDate", &oldest, &newest));
  // The empty date of the first file adds nothing to the range, which comes from 2006 and 2004
  // alone.
  EXPECT_EQ(Year(oldest) + "-" + Year(newest), "2004-2006");
}

TEST_F(XMPMulti, RemoveDifferences) {
  XMPMeta multi;
  auto addEntry = [&](const char* list, const char* pathField, const char* uriField,
                      const char* path, const char* uri) {
    multi.AppendArrayItem(kT, list, kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
    // last() addresses the struct just appended, so the two fields land in it whatever the count.
    const std::string item = std::string(list) + "[last()]";
    multi.SetStructField(kT, item.c_str(), kT, pathField, path, 0);
    multi.SetStructField(kT, item.c_str(), kT, uriField, uri, 0);
  };
  auto diff = [&](const char* path, const char* uri) {
    addEntry("DifferingProperties", "DiffPath", "DiffURI", path, uri);
  };
  diff("dc:subject", kXMP_NS_DC);
  diff("dc:subject", kXMP_NS_DC);
  diff("dc:subjectCode", kXMP_NS_DC);
  diff("dc:subject[2]", kXMP_NS_DC);
  diff("xap:Rating", kXMP_NS_XMP);
  diff("dc:title", kXMP_NS_DC);
  addEntry("DeletedProperties", "DelPath", "DelURI", "dc:subject", kXMP_NS_DC);
  addEntry("DeletedProperties", "DelPath", "DelURI", "xap:Rating", kXMP_NS_XMP);

  // Three entries go: the two equal ones and dc:subject[2], which lies under the property.
  // dc:subjectCode only shares the first letters and has to stay. The matching deleted entry goes
  // as well.
  XMPUtils::RemoveDifferences(&multi, kXMP_NS_XMP, "Keywords");  // the alias of dc:subject
  EXPECT_EQ(Differences(multi), "dc:subjectCode@dc,xap:Rating@other,dc:title@dc");
  EXPECT_EQ(multi.CountArrayItems(kT, "DeletedProperties"), 1);

  // An empty or null property name stands for the whole schema, so here dc:subjectCode and
  // dc:title go together.
  XMPUtils::RemoveDifferences(&multi, kXMP_NS_DC, "");
  EXPECT_EQ(Differences(multi), "xap:Rating@other");
  XMPUtils::RemoveDifferences(&multi, kXMP_NS_XMP, nullptr);
  EXPECT_EQ(Differences(multi), "");
  EXPECT_EQ(multi.CountArrayItems(kT, "DeletedProperties"), 0);

  XMPMeta plain;
  XMPUtils::RemoveDifferences(&plain, kXMP_NS_DC, "title");  // nothing recorded, nothing done
  EXPECT_TRUE(plain.tree.children.empty());
}

TEST_F(XMPMulti, ApplyToAFile) {
  XMPMeta multi, file;
  multi.SetProperty(kXMP_NS_DC, "format", "image/dng", 0);
  AddSubjects(multi, {"sky"});
  multi.SetProperty(kT, "MultiFileCount", "2", 0);
  multi.AppendArrayItem(kT, "DeletedProperties", kXMP_PropValueIsArray, nullptr,
                        kXMP_PropValueIsStruct);
  // DelURI gives the schema and DelPath the property to delete from the file. An entry without its
  // DelURI is an error, as the last check shows.
  multi.SetStructField(kT, "DeletedProperties[1]", kT, "DelURI", kXMP_NS_DC, 0);
  multi.SetStructField(kT, "DeletedProperties[1]", kT, "DelPath", "source", 0);
  file.SetProperty(kXMP_NS_DC, "format", "image/tiff", 0);
  AddSubjects(file, {"sea"});
  file.SetProperty(kXMP_NS_DC, "source", "camera", 0);
  file.SetProperty(kNS, "kept", "yes", 0);

  XMPUtils::ApplyMultiXMP(multi, &file);
  EXPECT_EQ(Value(file, kXMP_NS_DC, "format"), "image/dng");
  // The array is replaced as a whole, so sea is gone rather than joined with sky.
  EXPECT_EQ(Items(file, kXMP_NS_DC, "subject"), "sky");
  EXPECT_FALSE(file.DoesPropertyExist(kXMP_NS_DC, "source"));
  EXPECT_EQ(Value(file, kNS, "kept"), "yes");
  // The transient records are not copied to the file.
  EXPECT_FALSE(file.DoesPropertyExist(kT, "MultiFileCount"));

  multi.DeleteStructField(kT, "DeletedProperties[1]", kT, "DelURI");
  EXPECT_EQ(ErrorOf([&] { XMPUtils::ApplyMultiXMP(multi, &file); }),
            "203 Invalid DeletedProperties entry");
}

TEST_F(XMPMulti, LoadWorkingCopy) {
  const char* packet =
      "<x:xmpmeta xmlns:x='nelvo:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
      "xmlns:xmpx='" TW_XMP_NS_HOST
      "/xmp/transient/1.0/' "
      "dc:format='image/dng' xmpx:MultiFileCount='2'/></rdf:RDF></x:xmpmeta>";
  XMPMeta working;
  // Loading a working copy drops its transient records, so only the DC schema remains. The object
  // must be empty beforehand, which is why the second load fails.
  XMPUtils::LoadWorkingXMP(&working, packet, std::strlen(packet));
  EXPECT_EQ(Value(working, kXMP_NS_DC, "format"), "image/dng");
  EXPECT_FALSE(working.DoesPropertyExist(kT, "MultiFileCount"));
  EXPECT_EQ(working.tree.children.size(), 1u);

  EXPECT_EQ(ErrorOf([&] { XMPUtils::LoadWorkingXMP(&working, packet, std::strlen(packet)); }),
            "4 Working XMP object must be empty");
}

}  // namespace xmp_multi_test
