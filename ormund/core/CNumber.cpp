/*
 * Rounds as a double before narrowing, so -2.5 becomes -3.
 */
#include "ormund/core/CNumber.h"

#include "ormund/core/CGeometry.h"
#include "ormund/core/CNumeric.h"

namespace Ormund {

int32_t CNumber::RoundToInt() const { return TruncateToInt(RoundHalfAwayFromZero(fValue)); }

}  // namespace Ormund
