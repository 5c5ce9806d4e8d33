/*
 * Keeps the two hooks through which other code supplies a window's drop target and layout. Each
 * getter answers null until its setter has run, so callers must check. The interfaces' destructors
 * are defined here too.
 */
#include "ormund/windows/window/CWindowParts.h"

namespace Ormund {

namespace {
CWindowDropTargetMaker gDropTargetMaker = nullptr;
CWindowLayoutBuilder gLayoutBuilder = nullptr;
}  // namespace

CWindowButton::~CWindowButton() = default;
CMnemonicView::~CMnemonicView() = default;
CWindowDropTarget::~CWindowDropTarget() = default;

void SetWindowDropTargetMaker(CWindowDropTargetMaker maker) { gDropTargetMaker = maker; }
CWindowDropTargetMaker GetWindowDropTargetMaker() { return gDropTargetMaker; }

void SetWindowLayoutBuilder(CWindowLayoutBuilder builder) { gLayoutBuilder = builder; }
CWindowLayoutBuilder GetWindowLayoutBuilder() { return gLayoutBuilder; }

}  // namespace Ormund
