// The test desk's readers and helpers for the widget kit's popups: the
// tooltip showing now, and a combo box's dropped list and field, with a
// user's clicks that choose an item by its label.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/testing/desk.h"

namespace platform::testing {

struct ShownTooltip {
  WindowHandle window;
  std::u16string text;
  Rect rect;  // screen
};
// The tooltip on screen, if one shows.
[[nodiscard]] std::optional<ShownTooltip> FindShownTooltip();

}  // namespace platform::testing
