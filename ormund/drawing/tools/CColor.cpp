/*
 * Carries a colour through a stream as its whole 32-bit value, high byte included.
 */
#include "ormund/drawing/tools/CColor.h"

#include "ormund/core/CStream.h"

namespace Ormund {

void CColor::Read(CStream& stream) { fValue = stream.ReadUInt32(); }

void CColor::Write(CStream& stream) const { stream.WriteUInt32(fValue); }

}  // namespace Ormund
