/*
 * Gives dialogs, floaters and toolbars their kind by passing a fixed style constant to CWindow
 * from both constructor forms, the build-context one and the owner one. Menu and key messages are
 * examined here first and otherwise fall back to CWindow. The builders are file-local objects,
 * reached from elsewhere through the accessor functions.
 */
#include "ormund/windows/popups/CWindowKinds.h"

#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/popups/CPopup.h"

namespace Ormund {

namespace {

CWindowKindBuilder<CDialog> gDialogBuilder("CDialog");
CWindowKindBuilder<CFloater> gFloaterBuilder("CFloater");
CWindowKindBuilder<CToolbar> gToolbarBuilder("CToolbar");
CWindowKindBuilder<CPopup> gPopupBuilder("CPopup");

// Built on the first call, so it does not depend on the order in which static objects are set up.
const CObjID& AppleMenu() {
  static const CObjID id("ormund/menu/apple");
  return id;
}

}  // namespace

CWindowBuilderBase& DialogBuilder() { return gDialogBuilder; }
CWindowBuilderBase& FloaterBuilder() { return gFloaterBuilder; }
CWindowBuilderBase& ToolbarBuilder() { return gToolbarBuilder; }
CWindowBuilderBase& PopupBuilder() { return gPopupBuilder; }

CDialog::CDialog(CExecutable* parent, const CQelBuildContext& context)
    : CWindow(parent, kWin_Dialog, context) {}
CDialog::CDialog(CWindow* owner, uint32_t features, const CWindowState& state, CObjID id)
    : CWindow(owner, kWin_Dialog, features, state, id, false) {}

bool CDialog::DoMenu(CMenuMessage* message) {
  // Returning true ends the handling here; a null message or another kind goes on to CWindow.
  if (message && message->GetKind() == AppleMenu()) {
    message->EnableItem();
    return true;
  }
  return CWindow::DoMenu(message);
}

CFloater::CFloater(CExecutable* parent, const CQelBuildContext& context)
    : CWindow(parent, kWin_Palette, context) {}
CFloater::CFloater(CWindow* owner, uint32_t features, const CWindowState& state, CObjID id)
    : CWindow(owner, kWin_Palette, features, state, id, false) {}

CToolbar::CToolbar(CExecutable* parent, const CQelBuildContext& context)
    : CWindow(parent, kWin_Toolbar, context) {}
CToolbar::CToolbar(CWindow* owner, uint32_t features, const CWindowState& state, CObjID id)
    : CWindow(owner, kWin_Toolbar, features, state, id, false) {}

bool CToolbar::DoKey(CKeyboardMessage* message) {
  // The null test must come first. Even after the target has been passed up, the key still goes to
  // CWindow::DoKey, whose result is the one returned.
  if (message && IsVisible() && IsViewEnabled() && IsActive() && message->IsEnterKey() &&
      IsOnTargetChain())
    (void)PassTargetUp(false);
  return CWindow::DoKey(message);
}

}  // namespace Ormund
