/*
 * Destroying a border leaves the pane it points to alone.
 */
#include "ormund/drawing/frames/CBorder.h"

namespace Ormund {

CBorder::~CBorder() = default;

}  // namespace Ormund
