/*
 * Checks lookup and listing over a small fixed resource table. Text is parsed into keys, which go
 * with the table to the find and list functions, and the results are pointers to table entries.
 * The entries mix named and numbered types and names, out of order and in differing case, so
 * matching and sorting both show.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace resources_test {

using namespace platform;

const unsigned char kBytes[] = {1, 2, 3};

// Entries in no particular order, as the build may list them.
const CResourceEntry kEntries[] = {
    {"PICN", 0, "zeta", 0, kBytes, 3},    {nullptr, 10, nullptr, 2, kBytes, 1},
    {"picn", 0, "Alpha", 0, kBytes, 2},   {"PICN", 0, nullptr, 7, nullptr, 0},
    {nullptr, 10, nullptr, 1, kBytes, 3}, {"QELF", 0, "A.QEL", 0, kBytes, 1},
};
// The count is given by hand and must equal the number of entries above.
const CResourceTable kTable = {kEntries, 6};

TEST(ResourceTable, KeysParseNamesAndNumbers) {
  struct Case {
    const char* text;
    bool valid, numeric;
    uint32_t id;
  };
  for (const Case& c :
       {Case{"#123", true, true, 123}, Case{"#65535", true, true, 65535},
        Case{"#65536", true, false, 0}, Case{"#", true, false, 0}, Case{"#12a", true, false, 0},
        Case{"PICN", true, false, 0}, Case{"", false, false, 0}, Case{nullptr, false, false, 0}}) {
    // Only "#" followed by decimal digits up to 65535 gives a number; "#65536" and "#12a" stay
    // valid keys but as names, with id 0.
    const ResourceKey k = ParseResourceKey(c.text);
    EXPECT_EQ(k.valid, c.valid) << (c.text ? c.text : "null");
    EXPECT_EQ(k.numeric, c.numeric) << (c.text ? c.text : "null");
    EXPECT_EQ(k.id, c.id) << (c.text ? c.text : "null");
  }
}

TEST(ResourceTable, FindsIgnoringCaseAndEnumeratesInOrder) {
  const CResourceEntry* e =
      FindResource(&kTable, ParseResourceKey("Picn"), ParseResourceKey("ZETA"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->size, 3u);
  // Size 3 singles out entry 1 of type 10, since entry 2 has size 1.
  EXPECT_EQ(FindResource(&kTable, ParseResourceKey("#10"), NumericResourceKey(1))->size, 3u);
  // Without "#", "1" is a name and does not match the number 1.
  EXPECT_EQ(FindResource(&kTable, ParseResourceKey("#10"), ParseResourceKey("1")), nullptr);
  EXPECT_EQ(FindResource(nullptr, ParseResourceKey("PICN"), ParseResourceKey("zeta")), nullptr);

  // Named first by upper-case name, then numbers; "picn" and "PICN" are one type.
  const std::vector<const CResourceEntry*> picn =
      ResourcesOfType(&kTable, ParseResourceKey("PICN"));
  ASSERT_EQ(picn.size(), 3u);
  EXPECT_STREQ(picn[0]->name, "Alpha");
  EXPECT_STREQ(picn[1]->name, "zeta");
  EXPECT_EQ(picn[2]->id, 7u);
  const std::vector<const CResourceEntry*> types = ResourceTypes(&kTable);
  ASSERT_EQ(types.size(), 3u);
  EXPECT_STREQ(types[0]->typeName, "PICN");
  EXPECT_STREQ(types[1]->typeName, "QELF");
  EXPECT_EQ(types[2]->typeID, 10u);
}

}  // namespace resources_test
