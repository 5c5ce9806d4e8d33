#include "ormund/windows/builders/CViewBuilders.h"

namespace Ormund {

namespace {
// Registered while globals are constructed, like every builder.
CViewBuilder<CView> gViewBuilder;
CViewBuilder<CContext> gContextBuilder;
}  // namespace

CViewBuilder<CView>& ViewBuilder() { return gViewBuilder; }
CViewBuilder<CContext>& ContextBuilder() { return gContextBuilder; }

}  // namespace Ormund
