// The layout values of one view node of a layout build: five enumerated
// values (0 when not given) and thirty-two integers (kLayoutSizeNotGiven
// when not given), filled from the node's attributes, changed by builders
// and taken by the layout solver. The enumerated values translate to and
// from the layout language's placement and alignment constants.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Ormund {

// The value a layout leaves unset.
inline constexpr int32_t kLayoutSizeNotGiven = static_cast<int32_t>(0x80000000u);
// A computed size, 0 when the layout left it unset.
inline constexpr int32_t LayoutSizeOrZero(int32_t size) {
  return size == kLayoutSizeNotGiven ? 0 : size;
}
// A value a builder computes from a node's attributes, summed in 64 bits:
// saturated to what a record holds, so huge attributes give the largest
// size, never a wrapped one or the not-given marker.
[[nodiscard]] inline constexpr int32_t SaturatedLayoutValue(int64_t value) {
  constexpr int64_t kLargest = 0x7FFFFFFF;
  return value > kLargest    ? int32_t(kLargest)
         : value < -kLargest ? int32_t(-kLargest)
                             : int32_t(value);
}

// The largest side of any screen: a window laid out larger, or more cells
// than such a screen has pixels, is a fault of the text, refused rather than
// paid for.
inline constexpr int32_t kLayoutLargestScreenSide = 16384;
inline constexpr int64_t kLayoutLargestScreenArea =
    int64_t{kLayoutLargestScreenSide} * kLayoutLargestScreenSide;

// Record placements.
enum ELayoutPlacement : int32_t {
  kLayoutPlaceNotGiven = 0,
  kLayoutPlaceColumn = 1,
  kLayoutPlaceRow = 2,
  kLayoutPlaceOffscreen = 3,
};

// Record alignments, one set for both axes.
enum ELayoutAlignment : int32_t {
  kLayoutAlignNotGiven = 0,
  kLayoutAlignLeading = 1,   // left or top
  kLayoutAlignTrailing = 2,  // right or bottom
  kLayoutAlignCenter = 3,
  kLayoutAlignFill = 4,
  kLayoutAlignProportional = 5,
};

class CQelLayoutRecord {
 public:
  CQelLayoutRecord() { Reset(); }
  void Reset();

  int32_t placement;
  int32_t horizontal;
  int32_t vertical;
  int32_t childHorizontal;
  int32_t childVertical;

  int32_t width, height, left, top, right, bottom;
  int32_t leftOffset, topOffset;
  int32_t margin, marginWidth, marginHeight, marginLeft, marginTop, marginRight, marginBottom;
  int32_t outset, outsetWidth, outsetHeight, outsetLeft, outsetTop, outsetRight, outsetBottom;
  int32_t cushion, cushionX, cushionY, cushionLeft, cushionTop, cushionRight, cushionBottom;
  int32_t spacing, inset, topInset;

  // The enumerated fields and the integer fields in their order, with their
  // attribute names, so that readers and writers walk one table.
  struct Field {
    const char* name;
    int32_t CQelLayoutRecord::*member;
  };
  static constexpr size_t kEnumCount = 5;
  static constexpr size_t kIntegerCount = 32;
  static const Field kEnums[kEnumCount];
  static const Field kIntegers[kIntegerCount];
};

// Language constant to record value; anything outside the table gives 0.
[[nodiscard]] int32_t PlacementFromQel(int32_t value);
[[nodiscard]] int32_t AlignmentFromQel(int32_t value);
// Record value to language constant; none (false) for 0 and unknown values.
[[nodiscard]] bool PlacementToQel(int32_t record, int32_t& value);
[[nodiscard]] bool AlignmentToQel(int32_t record, int32_t& value);

}  // namespace Ormund
