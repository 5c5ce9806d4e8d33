/*
 * Holds the tables that tie attribute names to record fields, and the translations between the
 * layout language's constants and the record's own values. Resetting a record walks both tables,
 * so they decide which fields get a defined starting value.
 */
#include "ormund/windows/builders/CQelLayoutRecord.h"

namespace Ormund {

// The entry count must match kEnumCount: too many entries do not compile, and too few leave null
// member pointers at the end that Reset would write through. The same holds for kIntegers and
// kIntegerCount.
const CQelLayoutRecord::Field CQelLayoutRecord::kEnums[kEnumCount] = {
    {"placement", &CQelLayoutRecord::placement},
    {"horizontal", &CQelLayoutRecord::horizontal},
    {"vertical", &CQelLayoutRecord::vertical},
    {"child_horizontal", &CQelLayoutRecord::childHorizontal},
    {"child_vertical", &CQelLayoutRecord::childVertical},
};

const CQelLayoutRecord::Field CQelLayoutRecord::kIntegers[kIntegerCount] = {
    {"width", &CQelLayoutRecord::width},
    {"height", &CQelLayoutRecord::height},
    {"left", &CQelLayoutRecord::left},
    {"top", &CQelLayoutRecord::top},
    {"right", &CQelLayoutRecord::right},
    {"bottom", &CQelLayoutRecord::bottom},
    {"left_offset", &CQelLayoutRecord::leftOffset},
    {"top_offset", &CQelLayoutRecord::topOffset},
    {"margin", &CQelLayoutRecord::margin},
    {"margin_width", &CQelLayoutRecord::marginWidth},
    {"margin_height", &CQelLayoutRecord::marginHeight},
    {"margin_left", &CQelLayoutRecord::marginLeft},
    {"margin_top", &CQelLayoutRecord::marginTop},
    {"margin_right", &CQelLayoutRecord::marginRight},
    {"margin_bottom", &CQelLayoutRecord::marginBottom},
    {"outset", &CQelLayoutRecord::outset},
    {"outset_width", &CQelLayoutRecord::outsetWidth},
    {"outset_height", &CQelLayoutRecord::outsetHeight},
    {"outset_left", &CQelLayoutRecord::outsetLeft},
    {"outset_top", &CQelLayoutRecord::outsetTop},
    {"outset_right", &CQelLayoutRecord::outsetRight},
    {"outset_bottom", &CQelLayoutRecord::outsetBottom},
    {"cushion", &CQelLayoutRecord::cushion},
    {"cushion_x", &CQelLayoutRecord::cushionX},
    {"cushion_y", &CQelLayoutRecord::cushionY},
    {"cushion_left", &CQelLayoutRecord::cushionLeft},
    {"cushion_top", &CQelLayoutRecord::cushionTop},
    {"cushion_right", &CQelLayoutRecord::cushionRight},
    {"cushion_bottom", &CQelLayoutRecord::cushionBottom},
    {"spacing", &CQelLayoutRecord::spacing},
    {"inset", &CQelLayoutRecord::inset},
    {"top_inset", &CQelLayoutRecord::topInset},
};

// The constructor relies on this alone, so a new field that is missing from both tables would stay
// uninitialized.
void CQelLayoutRecord::Reset() {
  for (const Field& f : kEnums) this->*f.member = 0;
  for (const Field& f : kIntegers) this->*f.member = kLayoutSizeNotGiven;
}

// The language's constants: place_column 0, place_row 1, place_offscreen 2;
// align_fill 1, align_center 2, align_proportional 3, align_left/top 4,
// align_right/bottom 5.
int32_t PlacementFromQel(int32_t value) {
  // Shifting by one keeps 0 free for "not given": place_column 0 becomes 1 and place_offscreen 2
  // becomes 3, while -1 or 3 gives 0.
  return value >= 0 && value <= 2 ? value + 1 : kLayoutPlaceNotGiven;
}

int32_t AlignmentFromQel(int32_t value) {
  switch (value) {
    case 1:
      return kLayoutAlignFill;
    case 2:
      return kLayoutAlignCenter;
    case 3:
      return kLayoutAlignProportional;
    case 4:
      return kLayoutAlignLeading;
    case 5:
      return kLayoutAlignTrailing;
    default:
      return kLayoutAlignNotGiven;
  }
}

bool PlacementToQel(int32_t record, int32_t& value) {
  // On false the caller's value is left untouched, here and in AlignmentToQel.
  if (record < kLayoutPlaceColumn || record > kLayoutPlaceOffscreen) return false;
  value = record - 1;
  return true;
}

bool AlignmentToQel(int32_t record, int32_t& value) {
  // Indexed by the record value, this is the inverse of the switch in AlignmentFromQel:
  // kLayoutAlignTrailing is 2 and kQel[2] is 5, align_right/bottom. Entry 0 only fills the place
  // of "not given", which the range check turns away. A change to either mapping must be made in
  // both.
  static constexpr int32_t kQel[] = {0, 4, 5, 2, 1, 3};
  if (record < kLayoutAlignLeading || record > kLayoutAlignProportional) return false;
  value = kQel[record];
  return true;
}

}  // namespace Ormund
