// The layout solver: sizes bottom-up (a node's size from its children's),
// positions top-down (each node places its children inside its final size).
// Sums and positions are computed in 64 bits and saturated to 32 bits, so a
// text with huge sizes cannot wrap a frame negative.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ormund/layout/view/CViewProxy.h"

namespace Ormund {

namespace {

using Wide = int64_t;

int32_t Sat(Wide v) {
  return static_cast<int32_t>(std::clamp<Wide>(v, std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max()));
}

// A child's alignment as the solver asks for it: a horizontal of 0 is
// align_left, a vertical of 0 align_center.
int32_t H(const CViewProxy& c) { return c.horizontal == 0 ? 4 : c.horizontal; }
// The two defaults act differently along a node's own direction: a column's child with vertical 0
// counts as 2 and shares the free height, while a row's child with horizontal 0 counts as 4 and
// takes no share of the width.
int32_t V(const CViewProxy& c) { return c.vertical == 0 ? 2 : c.vertical; }

Wide Gaps(const CViewProxy& n) {
  return n.children.size() > 1 ? Wide(n.spacing) * Wide(n.children.size() - 1) : 0;
}

}  // namespace

double RoundHalfAway(double x) { return x >= 0 ? std::floor(x + 0.5) : -std::floor(0.5 - x); }

// Reads the children's sizes, so those must be computed first. A node without children keeps the
// width and height it came with; for the others these are minimums that the children can raise but
// not lower.
void CViewProxy::ComputeSize() {
  if (children.empty()) return;
  // Turns the list round in place, so PlaceChildren later sees the new order too. A second call on
  // the same node would turn it back.
  if (reverse) std::reverse(children.begin(), children.end());
  switch (placement) {
    case 0:
      ColumnSize();
      break;
    case 1:
      RowSize();
      break;
    case 2:
      StackedSize();
      break;
    default:
      break;
  }
}

void CViewProxy::ColumnSize() {
  // An outset passes up only as far as this node's margin fails to cover it: a child's 5 inside a
  // margin of 3 leaves 2. Only the first child counts at the top and the last at the bottom, but
  // every child counts at the sides.
  const CViewProxy& first = *children.front();
  const CViewProxy& last = *children.back();
  topOutset = Sat(std::max<Wide>(topOutset, Wide(first.topOutset) - marginTop));
  bottomOutset = Sat(std::max<Wide>(bottomOutset, Wide(last.bottomOutset) - marginBottom));
  Wide maxW = 0, maxLabel = 0, maxRest = 0, sumH = 0;
  for (const auto& c : children) {
    leftOutset = Sat(std::max<Wide>(leftOutset, Wide(c->leftOutset) - marginLeft));
    rightOutset = Sat(std::max<Wide>(rightOutset, Wide(c->rightOutset) - marginRight));
    const int32_t h = H(*c);
    if (h == 1 || h == 4) {
      // Labels and the parts beside them are maximised apart, because PlaceAcross later lines the
      // labels up at one width. Label 40 in width 100 and label 60 in width 90 give 60 + 60 = 120,
      // more than either child.
      if (c->hasLabelWidth) {
        hasLabelWidth = true;
        maxLabel = std::max<Wide>(maxLabel, c->labelWidth);
        maxRest = std::max<Wide>(maxRest, Wide(c->width) - c->labelWidth);
      } else {
        // The inset counts because PlaceAcross moves a child of alignment 4 right by it.
        maxW = std::max<Wide>(maxW, Wide(c->width) + c->inset);
      }
    } else {
      maxW = std::max<Wide>(maxW, c->width);
    }
    sumH += c->height;
  }
  maxW = std::max(maxW, maxLabel + maxRest);
  childHeightSum = Sat(sumH);
  if (hasLabelWidth) labelWidth = Sat(std::max<Wide>(labelWidth, maxLabel + marginLeft));
  sumH += Gaps(*this);
  height = Sat(std::max<Wide>(sumH + marginTop + marginBottom, height));
  width = Sat(std::max<Wide>(maxW + marginLeft + marginRight, width));
}

// Unlike the column, the row compares the outsets with the difference to
// its own outset.
void CViewProxy::RowSize() {
  const CViewProxy& first = *children.front();
  const CViewProxy& last = *children.back();
  const Wide l = std::max<Wide>(0, Wide(first.leftOutset) - marginLeft);
  leftOutset = Sat(std::max<Wide>(leftOutset, l - leftOutset));
  const Wide r = std::max<Wide>(0, Wide(last.rightOutset) - marginRight);
  rightOutset = Sat(std::max<Wide>(rightOutset, r - rightOutset));
  if (first.hasLabelWidth && H(first) != 2) {
    hasLabelWidth = true;
    labelWidth = Sat(Wide(first.labelWidth) + marginLeft + leftOutset);
  }
  Wide sumW = 0, maxBelow = 0;
  for (const auto& c : children) {
    // Children are lined up on a line topInset below the content's top. Insets 4 and 10 with
    // heights 20 and 22 give a topInset of 10 and at most 16 below it, so 26 in all; PlaceRow then
    // sets the first child, if top-aligned, 6 lower than the second.
    topInset = std::max(topInset, c->topInset);
    maxBelow = std::max<Wide>(maxBelow, Wide(c->height) - c->topInset);
    topOutset = Sat(std::max<Wide>(topOutset, Wide(c->topOutset) - marginTop));
    bottomOutset = Sat(std::max<Wide>(bottomOutset, Wide(c->bottomOutset) - marginBottom));
    sumW += c->width;
  }
  childWidthSum = Sat(sumW);
  sumW += Gaps(*this);
  height = Sat(std::max<Wide>(Wide(topInset) + maxBelow + marginTop + marginBottom, height));
  width = Sat(std::max<Wide>(sumW + marginLeft + marginRight, width));
}

void CViewProxy::StackedSize() {
  Wide maxW = 0, maxH = 0;
  for (const auto& c : children) {
    leftOutset = Sat(std::max<Wide>(leftOutset, Wide(c->leftOutset) - marginLeft));
    topOutset = Sat(std::max<Wide>(topOutset, Wide(c->topOutset) - marginTop));
    rightOutset = Sat(std::max<Wide>(rightOutset, Wide(c->rightOutset) - marginRight));
    bottomOutset = Sat(std::max<Wide>(bottomOutset, Wide(c->bottomOutset) - marginBottom));
    maxW = std::max<Wide>(maxW, c->width);
    maxH = std::max<Wide>(maxH, c->height);
  }
  height = Sat(std::max<Wide>(maxH + marginTop + marginBottom, height));
  width = Sat(std::max<Wide>(maxW + marginLeft + marginRight, width));
}

void CViewProxy::PlaceChildren() {
  if (children.empty()) return;
  if (placement == 1)
    PlaceRow();
  else if (placement == 2)
    PlaceStacked();
  else
    PlaceColumn();
}

// Must run once and after PlaceChildren: placing overwrites left and top, and a second run would
// add the offsets again.
void CViewProxy::ApplyOffsets() {
  for (auto& c : children) {
    c->left = Sat(Wide(c->left) + c->leftOffset);
    c->top = Sat(Wide(c->top) + c->topOffset);
  }
}

namespace {

// The flow position of a proportional child: its share of the free space by
// how far along the inner area it starts. A child that would fill the inner
// area exactly has no share to divide and takes the flow position.
Wide Proportional(Wide pos, Wide start, Wide inner, Wide size, Wide extra) {
  // With start 10, pos 60, inner 200, size 40 and extra 60 the room is 100, the fraction 50 / 100,
  // and the child starts at 60 + 30 = 90.
  const Wide room = inner - (size + extra);
  if (room == 0) return pos;
  const double f = double(pos - start) / double(room);
  return static_cast<Wide>(RoundHalfAway(double(extra) * f + double(pos)));
}

}  // namespace

void CViewProxy::PlaceRow() {
  const size_t count = children.size();
  Wide pos = Wide(marginLeft) + leftOutset;
  CViewProxy& first = *children.front();
  // Carries a label width set by an enclosing column on to the row's first child. With labelWidth
  // 65 and pos 5, t is 60, so a child of label 40 and width 100 grows by 20 to label 60 and width
  // 120. childWidthSum must grow too, or the free space below would come out 20 too large.
  if (labelWidth > 0 && first.hasLabelWidth && H(first) != 2) {
    const Wide t = Wide(labelWidth) - pos;
    const Wide g = t - first.labelWidth;
    first.width = Sat(first.width + g);
    first.labelWidth = Sat(t);
    childWidthSum = Sat(childWidthSum + g);
  }
  Wide flex = 0;
  for (const auto& c : children)
    if (H(*c) >= 1 && H(*c) <= 3) ++flex;
  Wide extra = 0;
  if (flex > 0) {
    const Wide avail = Wide(width) - marginLeft - marginRight - Gaps(*this);
    // Whole pixels only: 50 free pixels among 3 children give 16 each and leave 2 over. Children
    // that already fill the row leave extra at 0, so nothing shrinks.
    if (childWidthSum < avail) extra = (avail - childWidthSum) / flex;
  }
  const Wide innerW = Wide(width) - marginLeft - leftOutset - marginRight - rightOutset;
  for (auto& c : children) {
    const Wide t = Wide(marginTop) + topOutset + topInset - c->topInset;
    const Wide b = Wide(height) - marginBottom + topOutset;
    switch (V(*c)) {
      case 1:
        c->top = Sat(t);
        c->height = Sat(b - t);
        break;
      case 2:
        c->top = Sat(t + (b - t - c->height) / 2);
        break;
      case 4:
        c->top = Sat(t);
        break;
      case 5:
        c->top = Sat(b - c->height);
        break;
      default:
        break;
    }
  }
  // Trailing children from the last; the first leading one stops the walk.
  size_t flowEnd = 0;
  // Distance from the right edge to the next trailing child. At width 200, margin 5 and spacing 4,
  // a last child 30 wide starts at 165 and a 20 wide one before it at 200 - 39 - 20 = 141.
  Wide x = marginRight;
  for (size_t i = count; i-- > 0;) {
    CViewProxy& c = *children[i];
    const int32_t h = H(c);
    if (h == 5) {
      c.left = Sat(Wide(width) - x - c.width);
      x += Wide(spacing) + c.width;
    } else if (h >= 1 && h <= 4) {
      flowEnd = i + 1;
      break;
    }
  }
  // A child of alignment 5 standing before a leading child is met here and simply flows from the
  // left; the trailing ones from flowEnd on already have their place.
  for (size_t i = 0; i < flowEnd; ++i) {
    CViewProxy& c = *children[i];
    bool grew = false;
    switch (H(c)) {
      case 1:
        c.width = Sat(c.width + extra);
        c.left = Sat(pos);
        break;
      case 2:
        c.left = Sat(pos + extra / 2);
        grew = true;
        break;
      case 3:
        c.left = Sat(Proportional(pos, Wide(marginLeft) + leftOutset, innerW, c.width, extra));
        grew = true;
        break;
      case 4:
      case 5:
        c.left = Sat(pos);
        break;
      default:
        break;
    }
    // Each flexible child uses up extra once: a filling child has it in its width already, the
    // others get it added here so that the next child starts past their whole share.
    pos += Wide(spacing) + c.width + (grew ? extra : 0);
  }
}

// Follows PlaceRow's steps along the height, then leaves the horizontal side to PlaceAcross, which
// lines labels up only if the size pass found one.
void CViewProxy::PlaceColumn() {
  const size_t count = children.size();
  Wide pos = Wide(marginTop) + topOutset;
  Wide flex = 0;
  for (const auto& c : children)
    if (V(*c) >= 1 && V(*c) <= 3) ++flex;
  Wide extra = 0;
  if (flex > 0) {
    const Wide avail = Wide(height) - marginTop - marginBottom - Gaps(*this);
    if (childHeightSum < avail) extra = (avail - childHeightSum) / flex;
  }
  const Wide innerH = Wide(height) - marginTop - topOutset - marginBottom - bottomOutset;
  size_t flowEnd = 0;
  Wide y = marginBottom;
  for (size_t i = count; i-- > 0;) {
    CViewProxy& c = *children[i];
    const int32_t v = V(c);
    if (v == 5) {
      c.top = Sat(Wide(height) - y - c.height);
      y += Wide(spacing) + c.height;
    } else if (v >= 1 && v <= 4) {
      flowEnd = i + 1;
      break;
    }
  }
  for (size_t i = 0; i < flowEnd; ++i) {
    CViewProxy& c = *children[i];
    bool grew = false;
    switch (V(c)) {
      case 1:
        c.height = Sat(c.height + extra);
        c.top = Sat(pos);
        break;
      case 2:
        c.top = Sat(pos + extra / 2);
        grew = true;
        break;
      case 3:
        c.top = Sat(Proportional(pos, Wide(marginTop) + topOutset, innerH, c.height, extra));
        grew = true;
        break;
      case 4:
      case 5:
        c.top = Sat(pos);
        break;
      default:
        break;
    }
    pos += Wide(spacing) + c.height + (grew ? extra : 0);
  }
  for (auto& c : children) PlaceAcross(*c, hasLabelWidth);
}

// Gives all children the same top and the full inner height, whatever their vertical alignment.
void CViewProxy::PlaceStacked() {
  for (auto& c : children) {
    PlaceAcross(*c, false);
    c->top = Sat(Wide(marginTop) + topOutset);
    c->height = Sat(Wide(height) - marginTop - marginBottom);
  }
}

void CViewProxy::PlaceAcross(CViewProxy& c, bool useLabels) {
  switch (H(c)) {
    case 1:
      c.width = Sat(Wide(width) - marginLeft - marginRight);
      if (useLabels) c.labelWidth = Sat(Wide(labelWidth) - marginLeft);
      c.left = Sat(Wide(marginLeft) + leftOutset);
      break;
    case 2:
    case 3:
      c.left = Sat(Wide(leftOutset) + (Wide(width) - c.width) / 2);
      break;
    case 4:
      if (useLabels && c.hasLabelWidth) {
        const Wide t = Wide(labelWidth) - marginLeft;
        // The width must be set first, as it needs the old label. With t 60, label 40 and width
        // 100 become label 60 and width 120, so the part beside the label stays 60.
        c.width = Sat(c.width + t - c.labelWidth);
        c.labelWidth = Sat(t);
      }
      c.left = Sat(Wide(marginLeft) + leftOutset + c.inset);
      break;
    case 5:
      c.left = Sat(Wide(width) - marginLeft - leftOutset - c.width);
      break;
    default:
      break;
  }
}

}  // namespace Ormund
