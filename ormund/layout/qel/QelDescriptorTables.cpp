// The process-wide descriptor tables: each is made on its first request
// behind its own guard (function-local statics) and shared afterwards.
#include "ormund/layout/qel/QelProperties.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace Ormund {

namespace {

// Descriptions go by the exact name: the child_ alignments share those of the plain ones, while a
// name such as "margin_top" gets the empty description.
CQelVariablePropertyList MakeAttributeList(const char* const* names, size_t count) {
  CQelVariablePropertyList list;
  for (size_t i = 0; i < count; ++i) {
    const std::string_view n = names[i];
    const char* description = "";
    if (n == "horizontal" || n == "child_horizontal")
      description = "horizontal";
    else if (n == "vertical" || n == "child_vertical")
      description = "vertical";
    else if (n == "placement")
      description = "placement";
    list.Add(names[i], kQelKindInteger, description);
  }
  return list;
}

// The table for nodes with children: the eleven names of AttributesWithoutChildren plus placement,
// the child_ alignments, the margins and spacing. A name added to the shorter table has to be
// added here as well, as neither list is built from the other.
const CQelVariablePropertyList& AttributesWithChildren() {
  static const char* const kNames[] = {
      "placement",      "horizontal",  "vertical",      "child_horizontal",
      "child_vertical", "margin",      "margin_height", "margin_width",
      "margin_top",     "margin_left", "margin_bottom", "margin_right",
      "outset",         "top_outset",  "left_outset",   "bottom_outset",
      "right_outset",   "height",      "width",         "spacing",
      "inset",          "top_inset"};
  static const CQelVariablePropertyList list = MakeAttributeList(kNames, std::size(kNames));
  return list;
}

const CQelVariablePropertyList& AttributesWithoutChildren() {
  static const char* const kNames[] = {"horizontal",  "vertical",      "outset",       "top_outset",
                                       "left_outset", "bottom_outset", "right_outset", "height",
                                       "width",       "inset",         "top_inset"};
  static const CQelVariablePropertyList list = MakeAttributeList(kNames, std::size(kNames));
  return list;
}

// Every parameter: no name, integer 0, and the first flag for one that occurs
// once or the second for one that may repeat.
CQelVariablePropertyList Parameters(std::initializer_list<std::pair<int32_t, bool>> params) {
  // In the calls below, kind 1 stands where the parser reads an expression and kind 2 where it
  // reads an `&name` to define.
  CQelVariablePropertyList list;
  for (const auto& [kind, repeats] : params) {
    CQelVariableProperty p(nullptr, kind, "");
    p.SetIntegerValue(0);
    if (repeats)
      p.SetSecondFlag(1);
    else
      p.SetFirstFlag(1);
    list.Add(p);
  }
  return list;
}

struct EnumValue {
  const char* name;
  int32_t value;
};

// N is deduced from the array, so adding a row to a table needs no count to be changed.
template <size_t N>
CQelVariablePropertyList MakeEnumList(const EnumValue (&values)[N]) {
  CQelVariablePropertyList list;
  for (const EnumValue& v : values) list.AddInteger(v.name, kQelKindInteger, "", v.value);
  return list;
}

const CQelVariablePropertyList& BoolValues() {
  static const EnumValue kValues[] = {{"true", 1}, {"false", 0}};
  static const CQelVariablePropertyList list = MakeEnumList(kValues);
  return list;
}
const CQelVariablePropertyList& FrameValues() {
  static const EnumValue kValues[] = {
      {"frame_none", 0}, {"frame_bevel", 1}, {"frame_rectangle", 2}};
  static const CQelVariablePropertyList list = MakeEnumList(kValues);
  return list;
}
// Numbers are private to their type: 4 is align_left here but align_top in VerticalValues, while 1
// to 3 agree in both. Counting starts at 1, so 0 matches no name in either list.
const CQelVariablePropertyList& HorizontalValues() {
  static const EnumValue kValues[] = {{"align_fill", 1},
                                      {"align_center", 2},
                                      {"align_proportional", 3},
                                      {"align_left", 4},
                                      {"align_right", 5}};
  static const CQelVariablePropertyList list = MakeEnumList(kValues);
  return list;
}
const CQelVariablePropertyList& PlacementValues() {
  static const EnumValue kValues[] = {
      {"place_column", 0}, {"place_row", 1}, {"place_offscreen", 2}};
  static const CQelVariablePropertyList list = MakeEnumList(kValues);
  return list;
}
const CQelVariablePropertyList& VerticalValues() {
  static const EnumValue kValues[] = {{"align_fill", 1},
                                      {"align_center", 2},
                                      {"align_proportional", 3},
                                      {"align_top", 4},
                                      {"align_bottom", 5}};
  static const CQelVariablePropertyList list = MakeEnumList(kValues);
  return list;
}

// Holds the functions rather than their lists, so a list is built when its type is first looked up
// and not at program start.
const QelEnumTypeEntry kEnumTypes[] = {{"bool", BoolValues},
                                       {"frame", FrameValues},
                                       {"horizontal", HorizontalValues},
                                       {"placement", PlacementValues},
                                       {"vertical", VerticalValues}};

}  // namespace

// Both tables are function-local statics, so the reference stays good after the call and callers
// share one list.
const CQelVariablePropertyList& GetQelLayoutAttributeDescriptors(bool withChildren) {
  return withChildren ? AttributesWithChildren() : AttributesWithoutChildren();
}

const CQelFunctionPropertyList& GetQelFunctionDescriptors() {
  // The lambda is called on the spot, which lets the list be filled step by step and still be
  // const. Static initialisation runs it once, and threads arriving meanwhile wait for it.
  static const CQelFunctionPropertyList list = [] {
    CQelFunctionPropertyList l;
    // Read against the parser: the base, a first size, further sizes, a first name, further names.
    // That there must be as many names as sizes cannot be expressed here;
    // ParseAlignCentersStatement checks it.
    l.Add("align_centers", kQelKindNone, "", 1,
          Parameters({{1, false}, {1, false}, {1, true}, {2, false}, {2, true}}));
    l.Add("dim", kQelKindInteger, "", 0, Parameters({{1, false}, {1, false}}));
    l.Add("in", kQelKindInteger, "", 0, Parameters({{1, false}, {1, false}, {1, true}}));
    // Two plain parameters before the repeating one: min and max need at least two arguments, as
    // ParseMinMax demands.
    l.Add("max", kQelKindInteger, "", 0, Parameters({{1, false}, {1, false}, {1, true}}));
    l.Add("min", kQelKindInteger, "", 0, Parameters({{1, false}, {1, false}, {1, true}}));
    // The start, the increment, one required name and then further names, matching
    // ParseStepStatement.
    l.Add("step", kQelKindNone, "", 1, Parameters({{1, false}, {1, false}, {2, false}, {2, true}}));
    return l;
  }();
  return list;
}

const CQelVariablePropertyList& LookupQelEnumType(const char* typeName) {
  // The comparison is exact and case-sensitive. A null name matches no entry and so ends in the
  // exception, like an unknown one.
  for (const QelEnumTypeEntry& e : kEnumTypes)
    if (typeName && std::strcmp(e.typeName, typeName) == 0) return e.makeList();
  throw std::invalid_argument("Enum name not found.");
}

}  // namespace Ormund
