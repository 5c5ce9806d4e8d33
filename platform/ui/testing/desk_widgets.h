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

// The rows of a combo box's dropped list as they show, top first (none
// while it is closed).
[[nodiscard]] std::vector<std::u16string> DroppedComboRows(WindowHandle combo);
// What the closed field shows: the edit text, or the selected item's.
[[nodiscard]] std::u16string ComboFieldText(WindowHandle combo);
// Plays a user's click on the box's button, then, once the list shows, the
// wheel until the item with the label is in sight and a click on it. A
// missing item fails the test and closes the list with Escape.
void ChooseComboItem(TestDesk& desk, WindowHandle combo, std::u16string_view label);

}  // namespace platform::testing
