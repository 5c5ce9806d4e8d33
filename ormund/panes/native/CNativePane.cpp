#include "ormund/panes/native/CNativePane.h"

#include "platform/ui/windows.h"

namespace Ormund {

void CNativePane::OnShown() {
  CPane::OnShown();
  if (fNative) (void)platform::ShowWindow(fNative, platform::kSwShow);
}

void CNativePane::OnHidden() {
  if (fNative) (void)platform::ShowWindow(fNative, platform::kSwHide);
  CPane::OnHidden();
}

void CNativePane::OnViewEnabled() {
  CPane::OnViewEnabled();
  if (fNative && IsActive()) (void)platform::EnableWindow(fNative, true);
}

void CNativePane::OnViewDisabled() {
  if (fNative) (void)platform::EnableWindow(fNative, false);
  CPane::OnViewDisabled();
}

void CNativePane::OnViewActivated() {
  CPane::OnViewActivated();
  if (!fNative) return;
  if (IsViewEnabled()) (void)platform::EnableWindow(fNative, true);
  OnNativeActivation(true);
}

void CNativePane::OnViewDeactivated() {
  if (fNative) {
    (void)platform::EnableWindow(fNative, false);
    OnNativeActivation(false);
  }
  CPane::OnViewDeactivated();
}

}  // namespace Ormund
