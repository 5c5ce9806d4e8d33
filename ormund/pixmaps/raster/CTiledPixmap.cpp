/*
 * Defines the destructor of the abstract tile interface out of line.
 */
#include "ormund/pixmaps/raster/CTiledPixmap.h"

namespace Ormund {

CTiledPixmap::~CTiledPixmap() = default;

}  // namespace Ormund
