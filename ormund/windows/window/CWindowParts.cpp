#include "ormund/windows/window/CWindowParts.h"

namespace Ormund {

namespace {
CWindowDropTargetMaker gDropTargetMaker = nullptr;
}  // namespace

CWindowButton::~CWindowButton() = default;
CMnemonicView::~CMnemonicView() = default;
CWindowDropTarget::~CWindowDropTarget() = default;

void SetWindowDropTargetMaker(CWindowDropTargetMaker maker) { gDropTargetMaker = maker; }
CWindowDropTargetMaker GetWindowDropTargetMaker() { return gDropTargetMaker; }

}  // namespace Ormund
