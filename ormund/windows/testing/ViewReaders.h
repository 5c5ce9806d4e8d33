// What tests read of a view tree without reaching into it: the view of an
// id, the view under a point, the hovered view and the click count.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CObjID.h"

namespace Ormund {

class CView;

namespace testing {

// The view of that id in the tree under root (root itself included).
CView* ViewByID(CView* root, CObjID id);
// The deepest visible view under a point of root's coordinates.
CView* ViewAt(CView* root, const CPoint& point);
CView* HoveredView();
int32_t ClickCount();

}  // namespace testing
}  // namespace Ormund
