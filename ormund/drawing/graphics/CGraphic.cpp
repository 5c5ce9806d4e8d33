#include "ormund/drawing/graphics/CGraphic.h"

namespace Ormund {

CGraphic::~CGraphic() = default;

}  // namespace Ormund
