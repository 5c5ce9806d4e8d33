/*
 * Sends look-change messages to windows, one at a time with SendMessageW. Handles are copied into
 * a vector before the first send, and each is tested with IsWindow just before its turn, since an
 * earlier receiver may have destroyed it.
 */
#include "platform/ui/theme.h"

#include <vector>

#include "platform/ui/message_queue.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/window_system.h"

namespace platform {
namespace {

// A snapshot first: a procedure may create or destroy windows meanwhile.
std::vector<WindowHandle> TopLevelWindows() { return ui_detail::System().topLevel; }

// Returning true keeps the enumeration going; data carries the address of the caller's vector.
bool CollectOne(WindowHandle window, LParam data) {
  reinterpret_cast<std::vector<WindowHandle>*>(data)->push_back(window);
  return true;
}

void SendSysColorChange() {
  for (WindowHandle h : TopLevelWindows())
    if (IsWindow(h)) SendMessageW(h, kWmSysColorChange, 0, 0);
}

}  // namespace

void BroadcastThemeChanged() {
  std::vector<WindowHandle> all;
  for (WindowHandle h : TopLevelWindows()) {
    all.push_back(h);
    EnumChildWindows(h, CollectOne, reinterpret_cast<LParam>(&all));
  }
  for (WindowHandle h : all)
    if (IsWindow(h)) SendMessageW(h, kWmThemeChanged, 0, 0);
}

namespace ui_detail {
void InstallThemeHooks() { SetSysColorChangeHook(SendSysColorChange); }
}  // namespace ui_detail

}  // namespace platform
