/*
 * Interns the five button names once and hands out copies, so comparing buttons compares numbers.
 * Call these functions after the globals here are constructed: until then the constants hold 0,
 * which means none.
 */
#include "ormund/core/CMouseButtonEventBase.h"

namespace Ormund {

namespace {
const CObjID gPrimaryButton("Ormund/MouseButton/Primary");
const CObjID gContextButton("Ormund/MouseButton/Context");
const CObjID gTertiaryButton("Ormund/MouseButton/Tertiary");
const CObjID gBackwardButton("Ormund/MouseButton/Backward");
const CObjID gForwardButton("Ormund/MouseButton/Forward");
}  // namespace

CObjID PrimaryMouseButtonID() { return gPrimaryButton; }
CObjID ContextMouseButtonID() { return gContextButton; }
CObjID TertiaryMouseButtonID() { return gTertiaryButton; }
CObjID BackwardMouseButtonID() { return gBackwardButton; }
CObjID ForwardMouseButtonID() { return gForwardButton; }

}  // namespace Ormund
