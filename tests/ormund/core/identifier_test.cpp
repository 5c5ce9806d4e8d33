/*
 * Checks how names become numbers. CNameHashTable stores keys in chained buckets, CIdentifierTable
 * gives each new name the next free number in the range of its kind, and CObjID, CCommandID and
 * CMenuID work on one table for the whole process. A name keeps the number it got first, whichever
 * kind asks later. Tests with their own CIdentifierTable expect fixed numbers, while tests on the
 * process table compare numbers with each other, because earlier code may already have moved its
 * counters.
 */
#include "ormund/core/CIdentifierTable.h"
#include "ormund/core/CNameHashTable.h"
#include "ormund/core/CObjID.h"
#include "ormund/core/CString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace identifier_test {

using namespace Ormund;

TEST(NameHashTable, HashIsShiftOrModulo) {
  // h = ((h << 8) | b) % m, byte by byte.
  EXPECT_EQ(HashBytes("A", 1, 1021), 65u);
  // 65 * 256 + 66 = 16706, which leaves 370 modulo 1021.
  EXPECT_EQ(HashBytes("AB", 2, 1021), ((65u << 8) | 66u) % 1021u);
  EXPECT_EQ(
      HashBytes("\xFF\xFF\xFF\xFF\xFF", 5, 1021),
      ((((((((255u << 8) | 255u) % 1021u) << 8 | 255u) % 1021u) << 8 | 255u) % 1021u) << 8 | 255u) %
          1021u);
  // A null pointer hashes to 0 even with a length of 3; nothing is read through it.
  EXPECT_EQ(HashBytes(nullptr, 3, 1021), 0u);
  EXPECT_EQ(CStringLength(nullptr), 0u);
  EXPECT_EQ(CStringLength("abc"), 3u);
}

TEST(NameHashTable, InsertFindReplace) {
  CNameHashTable<uint32_t> t;
  uint32_t v = 99;
  EXPECT_FALSE(t.Find("a", v));
  // A failed search leaves the caller's variable untouched.
  EXPECT_EQ(v, 99u);
  EXPECT_TRUE(t.Insert("a", 1, false));
  EXPECT_FALSE(t.Insert("a", 2, false));  // present, no replace
  ASSERT_TRUE(t.Find("a", v));
  EXPECT_EQ(v, 1u);
  EXPECT_TRUE(t.Insert("a", 3, true));
  ASSERT_TRUE(t.Find("a", v));
  EXPECT_EQ(v, 3u);
  // Case matters; a null key is the empty key.
  EXPECT_FALSE(t.Find("A", v));
  EXPECT_TRUE(t.Insert(static_cast<const char*>(nullptr), 7, false));
  ASSERT_TRUE(t.Find("", v));
  EXPECT_EQ(v, 7u);
}

TEST(NameHashTable, CollidingKeysChainAndCopyKeepsOrder) {
  // With 3 buckets many keys share a chain; newest goes to the front.
  CNameHashTable<uint32_t> t(3);
  // The codes 97, 100, 103 and 106 all leave 1 modulo 3, so the four single letters share a chain.
  // "ab" and "ba" both leave 0 and share another.
  const std::vector<std::string> keys = {"a", "d", "g", "j", "ab", "ba"};
  for (size_t i = 0; i < keys.size(); ++i)
    ASSERT_TRUE(t.Insert(keys[i].c_str(), uint32_t(i), false));
  for (size_t i = 0; i < keys.size(); ++i) {
    uint32_t v = 0;
    ASSERT_TRUE(t.Find(keys[i].c_str(), v)) << keys[i];
    EXPECT_EQ(v, i);
  }

  // Lists the keys in visiting order. The vector travels through the data pointer because the
  // callback captures nothing.
  auto collect = [](CNameHashTable<uint32_t>& table) {
    std::vector<std::string> seen;
    table.ForEach(
        [](const char* key, uint32_t length, uint32_t*, void* data) {
          static_cast<std::vector<std::string>*>(data)->emplace_back(key, length);
          return true;
        },
        &seen);
    return seen;
  };
  CNameHashTable<uint32_t> copy(t);
  CNameHashTable<uint32_t> assigned;
  assigned = t;
  // Compares order as well as content. Since new entries go to the front, a copy made by plain
  // reinsertion in visiting order would turn each chain around.
  EXPECT_EQ(collect(copy), collect(t));
  EXPECT_EQ(collect(assigned), collect(t));
  EXPECT_EQ(collect(t).size(), keys.size());
  EXPECT_EQ(assigned.BucketCount(), 3u);

  // Stops when the function says so.
  int calls = 0;
  // The first call returns 1 < 2, true, and the second 2 < 2, false, so the walk ends after two
  // entries.
  t.ForEach(
      [](const char*, uint32_t, uint32_t*, void* data) { return ++*static_cast<int*>(data) < 2; },
      &calls);
  EXPECT_EQ(calls, 2);

  // The copy is deep.
  copy.Insert("a", 100, true);
  uint32_t v = 0;
  ASSERT_TRUE(t.Find("a", v));
  EXPECT_EQ(v, 0u);
}

TEST(IdentifierTable, CountersReservesAndOffsets) {
  CIdentifierTable t;
  EXPECT_EQ(t.Intern(IDKind::Object, "Project/ImageWindow/ImagePane"), 0x10000u);
  EXPECT_EQ(t.Intern(IDKind::Object, "Project/ImageWindow/Other"), 0x10001u);
  EXPECT_EQ(t.Intern(IDKind::Object, "Project/ImageWindow/ImagePane"), 0x10000u);

  // The third argument reserves a block of 100 numbers, 0x10002 to 0x10065, so the next new name
  // gets 0x10066.
  EXPECT_EQ(t.Intern(IDKind::Object, "ormund/tab/pane", 100), 0x10002u);
  EXPECT_EQ(t.Intern(IDKind::Object, "after/reserve"), 0x10002u + 100);
  // The fourth argument is added to the stored number. Asking again for a known name reserves
  // nothing more, as the +101 further down confirms.
  EXPECT_EQ(t.Intern(IDKind::Object, "ormund/tab/pane", 100, 5), 0x10002u + 5);

  // Each kind counts in its own range, so the object names before do not affect the first command
  // or menu number.
  EXPECT_EQ(t.Intern(IDKind::Command, "Project/Command/OpenDNGImage"), 0x8000u);
  EXPECT_EQ(t.Intern(IDKind::Menu, "ormund/menu/file"), 16000u);
  // Interned first as a command: the command number through any kind.
  EXPECT_EQ(t.Intern(IDKind::Object, "Project/Command/OpenDNGImage"), 0x8000u);
  EXPECT_EQ(t.Intern(IDKind::Menu, "Project/Command/OpenDNGImage"), 0x8000u);

  EXPECT_EQ(t.Intern(IDKind::Object, ""), 0u);
  EXPECT_EQ(t.LookUp("never/interned"), 0u);
  EXPECT_EQ(t.Intern(IDKind::Object, "never/interned"), 0x10002u + 101);  // LookUp did not intern

  std::string_view name;
  ASSERT_TRUE(t.FindName(0x10002u, name));
  EXPECT_EQ(name, "ormund/tab/pane");
  // Only the first number of a block is stored with the name.
  EXPECT_FALSE(t.FindName(0x10002u + 5, name));  // inside a reserved block
}

TEST(IdentifierTable, AFullRangeRefusesNewNames) {
  CIdentifierTable t;
  // 32767 command numbers: 0x8000..0xFFFE.
  EXPECT_EQ(t.Intern(IDKind::Command, "block", 32766), 0x8000u);
  EXPECT_EQ(t.Intern(IDKind::Command, "last"), 0xFFFEu);
  EXPECT_EQ(t.Intern(IDKind::Command, "one/too/many"), 0u);
  EXPECT_EQ(t.LookUp("one/too/many"), 0u);
  EXPECT_EQ(t.Intern(IDKind::Command, "last"), 0xFFFEu);  // known names still answer
  // A refused name is not remembered, so it can still get a number from another kind's range.
  EXPECT_EQ(t.Intern(IDKind::Object, "one/too/many"), 0x10000u);
}

TEST(Identifiers, ProcessTableThroughTheKinds) {
  const CObjID first("test/identifier/first");
  const CObjID second("test/identifier/second");
  EXPECT_TRUE(IsObjIDNumber(first.GetNumber()));
  // This holds only while no other object name is interned between the two.
  EXPECT_EQ(second.GetNumber(), first.GetNumber() + 1);
  EXPECT_EQ(CObjID("test/identifier/first"), first);
  EXPECT_EQ(second.Compare(first), 1);
  EXPECT_EQ(first.Compare(second), -1);

  const CCommandID cmd("test/identifier/command");
  const CObjID sameName("test/identifier/command");
  EXPECT_EQ(sameName.GetNumber(), cmd.GetNumber());
  EXPECT_TRUE(IsCommandIDName("test/identifier/command"));
  // The name is known, but its number lies in the command range, so it is not an object name.
  EXPECT_FALSE(IsObjIDName("test/identifier/command"));
  EXPECT_TRUE(IsMenuIDName(nullptr) == false);
  EXPECT_TRUE(IsMenuIDNumber(CMenuID("test/identifier/menu").GetNumber()));

  EXPECT_EQ(CObjID(static_cast<const char*>(nullptr)).GetNumber(), 0u);
  EXPECT_EQ(CObjID("").GetNumber(), 0u);
  EXPECT_EQ(LookUpIDName("test/identifier/never"), 0u);
  EXPECT_FALSE(IsInternedName("test/identifier/never"));
  EXPECT_TRUE(IsInternedName("test/identifier/first"));

  EXPECT_TRUE(first.IsName("test/identifier/first"));
  EXPECT_FALSE(first.IsName("test/identifier/second"));
  EXPECT_TRUE(CObjID().IsName(""));
  // An unknown name looks up as 0, which is also the number of an empty ID, so IsName cannot
  // simply compare the two numbers.
  EXPECT_FALSE(CObjID().IsName("test/identifier/never"));  // unknown names match nothing

  const CObjID base("test/identifier/family", 10, 0);
  const CObjID fifth("test/identifier/family", 10, 5);
  EXPECT_EQ(fifth.GetNumber(), base.GetNumber() + 5);
  // The whole block of ten was set aside by the first request; using offset 5 did not move the
  // counter.
  EXPECT_EQ(CObjID("test/identifier/after-family").GetNumber(), base.GetNumber() + 10);
  EXPECT_TRUE(fifth.IsBetween(base.GetNumber(), base.GetNumber() + 9));

  // Names back from numbers: only the exact stored number has one.
  EXPECT_EQ(base.GetName().ToStdString(), "test/identifier/family");
  EXPECT_TRUE(fifth.GetName().IsEmpty());
  EXPECT_TRUE(CObjID().GetName().IsEmpty());
  EXPECT_EQ(cmd.GetName().ToStdString(), "test/identifier/command");
}

TEST(Identifiers, NamesGivenAsStrings) {
  const CString name("test/identifier/string");
  const CMenuID menu(name);
  EXPECT_TRUE(IsMenuIDNumber(menu.GetNumber()));
  // The name was first interned as a menu, so the object and command classes carry a menu number
  // here. The class of an ID does not prove its range.
  EXPECT_EQ(CObjID(name).GetNumber(), menu.GetNumber());
  EXPECT_EQ(CCommandID(name).GetNumber(), menu.GetNumber());
  EXPECT_EQ(LookUpIDName(name), menu.GetNumber());
  EXPECT_TRUE(menu.IsName(name));
  EXPECT_TRUE(CObjID().IsName(CString()));
  EXPECT_EQ(CObjID(CString()).GetNumber(), 0u);
  EXPECT_EQ(CObjID::FromNumber(menu.GetNumber()), menu);
}

TEST(Identifiers, RangeEnds) {
  struct Case {
    uint32_t n;
    bool obj, cmd, menu;
  };
  // Both ends of each range are tested with their neighbours: menus run from 16000 to 32766,
  // commands from 0x8000 to 0xFFFE and objects from 0x10000 to 0xFFFFFF. 32767 and 0xFFFF lie
  // between ranges and belong to no kind.
  const Case cases[] = {
      {0, false, false, false},         {15999, false, false, false},
      {16000, false, false, true},      {32766, false, false, true},
      {32767, false, false, false},     {0x8000, false, true, false},
      {0xFFFE, false, true, false},     {0xFFFF, false, false, false},
      {0x10000, true, false, false},    {0xFFFFFF, true, false, false},
      {0x1000000, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsObjIDNumber(c.n), c.obj) << c.n;
    EXPECT_EQ(IsCommandIDNumber(c.n), c.cmd) << c.n;
    EXPECT_EQ(IsMenuIDNumber(c.n), c.menu) << c.n;
  }
}

}  // namespace identifier_test
