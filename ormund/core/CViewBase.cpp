/*
 * Gives the abstract view base its out-of-line virtual destructor.
 */
#include "ormund/core/CViewBase.h"

namespace Ormund {

CViewBase::~CViewBase() = default;

}  // namespace Ormund
