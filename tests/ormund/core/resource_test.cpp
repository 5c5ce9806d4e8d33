/*
 * Checks lookup in compiled resource tables by type, name, number and index. CResourceFile reads
 * either a table handed to it or the global resource module, and each load fills a CMemoryBlock
 * supplied by the caller. A failed load returns false and leaves the block empty, so the return
 * value is what tells a missing resource from one of zero length. The last test reads the
 * program's own table instead of the test set.
 */
#include "ormund/core/CBlock.h"
#include "ormund/core/CResourceFile.h"
#include "resources/ProgramResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The test-only resource set, compiled from tests/ormund/core/resources.
const Ormund::CResourceTable& TestResources();

namespace resource_test {

using namespace Ormund;

// Built from pointer and size because resource data is binary and has no terminator.
std::string Bytes(const CBlock& b) {
  return std::string(reinterpret_cast<const char*>(b.Bytes()), b.GetSize());
}

TEST(Resources, TypesInEnumerationOrder) {
  const CResourceFile file(&TestResources(), true);
  ASSERT_EQ(file.CountTypes(), 4u);
  std::vector<std::string> types;
  CResourceType t;
  // GetType returns false past the last type, which ends the loop. A type without a name is known
  // by its number and written here with '#'.
  for (uint32_t i = 0; file.GetType(i, t); ++i)
    types.push_back(t.name.empty() ? "#" + std::to_string(t.id) : t.name);
  // Named types by their upper-case names, then numbers.
  EXPECT_EQ(types, (std::vector<std::string>{"PICN", "QELF", "ZSTR", "#10"}));
  EXPECT_FALSE(file.GetType(4, t));
}

TEST(Resources, LoadByNameIgnoresCase) {
  const CResourceFile file(&TestResources(), true);
  CMemoryBlock block;
  ASSERT_TRUE(file.LoadByName(block, "qelf", "LAYOUT.QEL"));
  EXPECT_EQ(Bytes(block), "Frame {}\n");
  ASSERT_TRUE(file.LoadByName(block, "PicN", "zeta"));
  EXPECT_EQ(Bytes(block), "\x04");
  // A '#' before digits selects a numeric type or identifier instead of a name.
  ASSERT_TRUE(file.LoadByName(block, "#10", "#1"));
  EXPECT_EQ(Bytes(block), "raw");
}

TEST(Resources, ZeroLengthResourceLoadsEmpty) {
  const CResourceFile file(&TestResources(), true);
  // The block starts with five bytes, so size 0 shows that the load replaced them.
  CMemoryBlock block(5);
  EXPECT_TRUE(file.LoadByName(block, "QELF", "EMPTY.QEL"));
  EXPECT_EQ(block.GetSize(), 0u);
}

TEST(Resources, MissingResourcesGiveFalseAndAnEmptyBlock) {
  const CResourceFile file(&TestResources(), true);
  struct Case {
    const char* type;
    const char* name;
  };
  // Covers an unknown type, unknown names, a null on either side and absent numbers. "7" fails
  // although PICN has an identifier 7, because without the '#' it is looked up as a name.
  const Case cases[] = {
      {"NOPE", "LAYOUT.QEL"}, {"QELF", "MISSING"}, {"QELF", nullptr}, {nullptr, "LAYOUT.QEL"},
      {"PICN", "#8"},         {"PICN", "7"},       {"#11", "#1"},
  };
  for (const Case& c : cases) {
    // Starts non-empty so that a failed load has something to clear.
    CMemoryBlock block(3);
    EXPECT_FALSE(file.LoadByName(block, c.type, c.name)) << (c.type ? c.type : "null");
    EXPECT_EQ(block.GetSize(), 0u);
  }
  EXPECT_EQ(file.CountResources("NOPE"), 0u);
  EXPECT_EQ(file.CountResources(nullptr), 0u);
}

TEST(Resources, NumericIdentifiersAndIndexOrder) {
  const CResourceFile file(&TestResources(), true);
  CMemoryBlock block;
  ASSERT_TRUE(file.LoadByID(block, "PICN", 300));
  EXPECT_EQ(Bytes(block), "\x01\x02\x03");
  EXPECT_FALSE(file.LoadByID(block, "PICN", 301));

  // Names first, then identifiers in rising order: Zeta, 7, 300.
  ASSERT_EQ(file.CountResources("picn"), 3u);
  const char* expected[] = {"\x04", "\x89PNG", "\x01\x02\x03"};
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(file.LoadByIndex(block, "PICN", i)) << i;
    EXPECT_EQ(Bytes(block), expected[i]) << i;
  }
  EXPECT_FALSE(file.LoadByIndex(block, "PICN", 3));  // index equal to the count
  EXPECT_EQ(block.GetSize(), 0u);
}

TEST(Resources, TheResourceModule) {
  // This relies on no module being set yet, which is also why the test puts null back at its end.
  EXPECT_EQ(ResourceModule(), nullptr);
  const CResourceFile none(true);
  EXPECT_EQ(none.CountTypes(), 0u);
  CMemoryBlock block;
  EXPECT_FALSE(none.LoadByIndex(block, "ZStr", 0));

  SetResourceModule(&TestResources());
  // Made after the module was set; the object above was built while there was none and had no
  // types.
  const CResourceFile file(true);
  EXPECT_EQ(file.CountResources("ZStr"), 2u);
  ASSERT_TRUE(file.LoadByIndex(block, "ZStr", 1));
  // Makes sure there are bytes before the first one is read directly.
  ASSERT_GE(block.GetSize(), 2u);
  EXPECT_EQ(block.Bytes()[0], 0xFE);  // B_STRINGS.TXT, big-endian
  SetResourceModule(nullptr);
}

TEST(Resources, TheProgramsStringTableIsAByteOrderMarkOnly) {
  const CResourceFile file(&ProgramResources(), true);
  EXPECT_EQ(file.CountResources("ZStr"), 1u);
  CMemoryBlock block;
  ASSERT_TRUE(file.LoadByName(block, "ZStr", "SharedOrmundStrings.txt"));
  // The two bytes are a big-endian UTF-16 byte order mark, with no text after it.
  EXPECT_EQ(Bytes(block), "\xFE\xFF");
}

}  // namespace resource_test
