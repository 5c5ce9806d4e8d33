// Area-level pixel operations over any pixmap, one-block or tiled: each
// wraps a plane kernel in a CPixOperation (destination first), picks the
// kernel by the destination's depth (8, 16 or 32; any other does nothing)
// and marks the destination's tiles modified. A plane range is (first,
// count), count -1 meaning every plane from first on. When an operand is
// refused (an area outside its pixmap, sizes that differ) nothing runs.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"

namespace Ormund {
class CPixmap;
}

namespace Ormund::kernels {

// The areas have equal sizes.
void CopyPlanes(CPixmap& destination, CPixmap& source, const CRect& destinationArea,
                const CRect& sourceArea, int32_t destinationFirst, int32_t destinationCount,
                int32_t sourceFirst, int32_t sourceCount);
void CopyPixmap(CPixmap& destination, CPixmap& source, int32_t destinationFirst,
                int32_t destinationCount, int32_t sourceFirst, int32_t sourceCount);

// One value per plane of the range, of the destination's sample width.
void FillPlanes(CPixmap& pixmap, const CRect& area, const void* values, int32_t first,
                int32_t count);
void FillPixmap(CPixmap& pixmap, const void* values, int32_t first, int32_t count);

void InvertPlanes(CPixmap& pixmap, const CRect& area, int32_t first, int32_t count);
void InvertPixmap(CPixmap& pixmap);

}  // namespace Ormund::kernels
