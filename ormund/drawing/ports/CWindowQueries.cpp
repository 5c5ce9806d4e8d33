#include "ormund/drawing/ports/CWindowQueries.h"

namespace Ormund {

namespace {
CWindowQueries* gQueries = nullptr;
}

CWindowQueries::~CWindowQueries() = default;

void SetWindowQueries(CWindowQueries* queries) { gQueries = queries; }
CWindowQueries* GetWindowQueries() { return gQueries; }

}  // namespace Ormund
