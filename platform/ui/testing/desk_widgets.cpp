#include "platform/ui/testing/desk_widgets.h"

#include "platform/ui/widgets/tooltip.h"
#include "platform/ui/windows.h"

namespace platform::testing {

std::optional<ShownTooltip> FindShownTooltip() {
  struct Found {
    std::optional<ShownTooltip> tip;
  } found;
  EnumThreadWindows(
      CurrentThreadId(),
      [](WindowHandle h, LParam data) {
        ShownTooltip t;
        if (!GetShownTooltipText(h, &t.text)) return true;
        t.window = h;
        GetWindowRect(h, &t.rect);
        reinterpret_cast<Found*>(data)->tip = std::move(t);
        return false;
      },
      reinterpret_cast<LParam>(&found));
  return found.tip;
}

}  // namespace platform::testing
