// Property descriptors, their lists and the process-wide tables.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "ormund/layout/qel/QelProperties.h"

namespace Ormund {
namespace qel_descriptors_test {

// Checks the descriptor classes from the bottom up: moving through a list, the values a descriptor
// accepts for its kind, and the shared tables built from them. The tables describe layout
// attributes, functions and enumeration types, and an attribute's description can hold the name of
// an enumeration type. Misuse such as a wrong kind, a bad index or an unknown type raises
// std::invalid_argument, while a search by name that finds nothing gives null.
TEST(QelDescriptors, ListNavigation) {
  CQelVariablePropertyList list;
  list.Add("first");
  // A null name is kept as null in the list, which lets FindByName(nullptr) find this entry
  // further down.
  list.Add(nullptr, kQelKindInteger, "");
  list.Add("last");
  EXPECT_EQ(list.GetAt(1).GetIndex(), 1);
  EXPECT_EQ(list.After(list.GetAt(2)), nullptr);
  EXPECT_EQ(list.After(list.GetAt(0)), &list.GetAt(1));
  // Next takes a pointer and accepts null as "before the start", so a loop can begin and continue
  // with the same call.
  EXPECT_EQ(list.Next(nullptr), list.First());
  EXPECT_EQ(list.Next(&list.GetAt(0)), &list.GetAt(1));
  // After relies on the index stored in the entry, not on its address. With 7 stored in a list of
  // three, After throws, while GetAt and FindByName still reach the entry by its place.
  list.GetAt(1).SetIndex(7);
  EXPECT_THROW((void)list.After(list.GetAt(1)), std::invalid_argument);
  EXPECT_THROW((void)list.GetAt(3), std::invalid_argument);
  EXPECT_THROW(list.AddArray(nullptr, 1), std::invalid_argument);
  EXPECT_EQ(list.FindByName(nullptr), &list.GetAt(1));
  EXPECT_EQ(list.FindByName("last"), &list.GetAt(2));
  EXPECT_EQ(list.FindByName("none"), nullptr);

  const auto both = list.Concat(list);
  ASSERT_EQ(both->Count(), 6u);
  // The joined list numbers its entries afresh. Entry 4 comes from the one whose index was set to
  // 7 above, yet it reads 4.
  EXPECT_EQ(both->GetAt(4).GetIndex(), 4);
  CQelVariablePropertyList empty;
  EXPECT_EQ(empty.First(), nullptr);
}

TEST(QelDescriptors, ValueOperationsFollowTheKind) {
  CQelVariableProperty text("t", kQelKindString, "");
  EXPECT_THROW(text.SetIntegerValue(1), std::invalid_argument);
  EXPECT_THROW((void)text.GetIntegerValue(), std::invalid_argument);
  // A null string is stored as an empty one, so the getter gives a string that can be read.
  text.SetStringValue(nullptr);
  EXPECT_STREQ(text.GetStringValue(), "");

  // A descriptor without a kind accepts a string, and the output kind takes integers but refuses
  // strings.
  CQelVariableProperty none("n", std::nullopt, "");
  EXPECT_NO_THROW(none.SetStringValue("s"));
  CQelVariableProperty output("o", kQelKindOutput, "");
  output.SetIntegerValue(4);
  EXPECT_EQ(output.GetIntegerValue(), 4);
  EXPECT_THROW(output.SetStringValue("s"), std::invalid_argument);

  CQelProperty named;
  // Unlike a null name passed to a list's Add, a null passed to SetName becomes an empty string.
  named.SetName(nullptr);
  ASSERT_NE(named.GetName(), nullptr);
  EXPECT_STREQ(named.GetName(), "");

  // Assign copies what the other's kind allows and clears what it lacks.
  CQelVariableProperty copy("old", kQelKindInteger, "d");
  // The flag is set only so that Assign has something to clear, since output has none. The old
  // description "d" gives way to the empty one in the same manner.
  copy.SetFirstFlag(1);
  copy.Assign(output);
  EXPECT_STREQ(copy.GetName(), "o");
  EXPECT_EQ(copy.GetIntegerValue(), 4);
  EXPECT_FALSE(copy.GetFirstFlag().has_value());
  EXPECT_STREQ(copy.GetDescription(), "");
}

TEST(QelDescriptors, LayoutAttributeTables) {
  const CQelVariablePropertyList& with = GetQelLayoutAttributeDescriptors(true);
  const CQelVariablePropertyList& without = GetQelLayoutAttributeDescriptors(false);
  ASSERT_EQ(with.Count(), 22u);
  ASSERT_EQ(without.Count(), 11u);
  EXPECT_EQ(without.FindByName("placement"), nullptr);
  EXPECT_STREQ(with.GetAt(0).GetName(), "placement");
  EXPECT_STREQ(with.GetAt(21).GetName(), "top_inset");
  // The description names the enumeration type of the attribute, so child_horizontal shares the
  // values of "horizontal". A plain number such as margin has an empty one.
  EXPECT_STREQ(with.FindByName("child_horizontal")->GetDescription(), "horizontal");
  EXPECT_STREQ(with.FindByName("child_vertical")->GetDescription(), "vertical");
  EXPECT_STREQ(with.FindByName("margin")->GetDescription(), "");
  for (size_t i = 0; i < with.Count(); ++i) {
    EXPECT_EQ(with.GetAt(i).GetKind(), kQelKindInteger);
    // No value is different from a value of 0; the function parameters in the next test do hold 0.
    EXPECT_FALSE(with.GetAt(i).GetIntegerValue().has_value());
  }
  EXPECT_EQ(&GetQelLayoutAttributeDescriptors(true), &with);  // made once
}

TEST(QelDescriptors, FunctionTable) {
  const CQelFunctionPropertyList& functions = GetQelFunctionDescriptors();
  const struct {
    const char* name;
    int32_t kind;
    uint8_t flag;
    const char* parameters;  // kind digit, then f(irst) or s(econd)
  } kRows[] = {{"align_centers", 0, 1, "1f1f1s2f2s"},
               {"dim", 1, 0, "1f1f"},
               {"in", 1, 0, "1f1f1s"},
               {"max", 1, 0, "1f1f1s"},
               {"min", 1, 0, "1f1f1s"},
               {"step", 0, 1, "1f1f2f2s"}};
  ASSERT_EQ(functions.Count(), std::size(kRows));
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const CQelFunctionProperty& f = functions.GetAt(i);
    SCOPED_TRACE(kRows[i].name);
    EXPECT_STREQ(f.GetName(), kRows[i].name);
    EXPECT_EQ(f.GetKind(), kRows[i].kind);
    EXPECT_EQ(f.GetFlag(), kRows[i].flag);
    // Packs the parameter list into one string to compare in a single step. For step the loop adds
    // 1f, 1f, 2f and 2s.
    std::string shape;
    const CQelVariablePropertyList* params = f.GetParameters();
    ASSERT_NE(params, nullptr);
    for (size_t k = 0; k < params->Count(); ++k) {
      const CQelVariableProperty& p = params->GetAt(k);
      EXPECT_EQ(p.GetName(), nullptr);
      EXPECT_EQ(p.GetIntegerValue(), 0);
      // Exactly one of the two flags must be present. Both or neither would make the sides equal
      // and fail, and the letter added next depends on this.
      EXPECT_NE(p.GetFirstFlag().has_value(), p.GetSecondFlag().has_value());
      shape += std::to_string(*p.GetKind()) + (p.GetFirstFlag() ? "f" : "s");
    }
    EXPECT_EQ(shape, kRows[i].parameters);
  }
}

TEST(QelDescriptors, EnumerationTypes) {
  // The lists are compared as text, so the order of names counts as well as the values. The
  // numbers 4 and 5 mean left and right in one type but top and bottom in another, so a number is
  // only clear together with its type.
  const struct {
    const char* type;
    const char* values;
  } kTypes[] = {
      {"bool", "true=1 false=0 "},
      {"frame", "frame_none=0 frame_bevel=1 frame_rectangle=2 "},
      {"horizontal",
       "align_fill=1 align_center=2 align_proportional=3 align_left=4 align_right=5 "},
      {"placement", "place_column=0 place_row=1 place_offscreen=2 "},
      {"vertical", "align_fill=1 align_center=2 align_proportional=3 align_top=4 align_bottom=5 "},
  };
  for (const auto& t : kTypes) {
    std::string values;
    const CQelVariablePropertyList& list = LookupQelEnumType(t.type);
    for (size_t i = 0; i < list.Count(); ++i)
      values += std::string(list.GetAt(i).GetName()) + "=" +
                std::to_string(*list.GetAt(i).GetIntegerValue()) + " ";
    EXPECT_EQ(values, t.values) << t.type;
  }
  // Written out with try and catch because the message is checked as well as the exception type.
  // ADD_FAILURE catches the case where nothing is thrown.
  try {
    (void)LookupQelEnumType("align");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Enum name not found.");
  }
}

}  // namespace qel_descriptors_test
}  // namespace Ormund
