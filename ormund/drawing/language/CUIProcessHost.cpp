/*
 * Keeps the registered process object in one plain pointer, which this code never deletes.
 */
#include "ormund/drawing/language/CUIProcessHost.h"

namespace Ormund {

namespace {
CUIProcessHost* gHost = nullptr;
}

CUIProcessHost::~CUIProcessHost() = default;

void SetUIProcessHost(CUIProcessHost* host) { gHost = host; }
CUIProcessHost* GetUIProcessHost() { return gHost; }

}  // namespace Ormund
