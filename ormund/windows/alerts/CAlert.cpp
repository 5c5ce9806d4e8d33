/*
 * Makes windows of the kWin_Alert style, either from a layout through the builder named "CAlert"
 * or from code with an owner, features, state and identifier.
 */
#include "ormund/windows/alerts/CAlert.h"

#include "ormund/windows/popups/CWindowKinds.h"

namespace Ormund {

namespace {
CWindowKindBuilder<CAlert> gAlertBuilder("CAlert");
}  // namespace

CWindowBuilderBase& AlertBuilder() { return gAlertBuilder; }

CAlert::CAlert(CExecutable* parent, const CQelBuildContext& context)
    : CWindow(parent, kWin_Alert, context) {}

CAlert::CAlert(CWindow* owner, uint32_t features, const CWindowState& state, CObjID id)
    : CWindow(owner, kWin_Alert, features, state, id, false) {}

}  // namespace Ormund
