/*
 * Reads the button style number through the attribute interface, handing the caller's default on
 * to it.
 */
#include "ormund/drawing/layout/LayoutAttributes.h"

namespace Ormund {

CLayoutAttributeSource::~CLayoutAttributeSource() = default;

int32_t ReadButtonStyleAttribute(const CLayoutAttributeSource& attributes, int32_t defaultValue) {
  return attributes.ReadInteger(kButtonStyleAttribute, defaultValue);
}

}  // namespace Ormund
