/*
 * Picks combo box items as a user would, with scripted clicks and wheel turns, and reads back
 * combo boxes and tooltips. Choosing queues a click on the drop button and a check; the check
 * looks at the open list and either clicks the row or turns the wheel and queues itself again.
 * Nothing is clicked until the desk plays its script, so a caller must pump it before reading the
 * result.
 */
#include "platform/ui/testing/desk_widgets.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/message_queue.h"
#include "platform/ui/widgets/combo_box.h"
#include "platform/ui/widgets/tooltip.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/windows.h"

namespace platform::testing {

// Returning false ends the enumeration, so the first window that yields a tooltip text wins.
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

namespace {

std::u16string ItemText(WindowHandle combo, int32_t index) {
  const LResult n = SendMessageW(combo, kCbGetLbTextLen, WParam(index), 0);
  if (n < 0) return {};
  // One unit more than the length leaves room for the terminator, which the second resize cuts
  // off.
  std::u16string text(size_t(n) + 1, u'\0');
  SendMessageW(combo, kCbGetLbText, WParam(index), reinterpret_cast<LParam>(text.data()));
  text.resize(size_t(n));
  return text;
}

struct ListView {
  int32_t top = 0;
  int32_t rows = 0;  // whole rows in sight
  Rect rect;         // the first row in sight, screen
};

bool ReadListView(WindowHandle combo, ListView* view) {
  ComboBoxInfo info;
  if (!GetComboBoxInfo(combo, &info) || !info.dropped) return false;
  Rect client;
  GetClientRect(info.list, &client);
  const auto height = int32_t(SendMessageW(info.list, kLbGetItemHeight, 0, 0));
  view->top = int32_t(SendMessageW(info.list, kLbGetTopIndex, 0, 0));
  const auto count = int32_t(SendMessageW(combo, kCbGetCount, 0, 0));
  // A list 100 high with rows of 16 shows 6 whole rows; scrolled to 17 of 20 items, only 3.
  view->rows = height > 0 ? std::min(int32_t(client.Height()) / height, count - view->top) : 0;
  Point origin{0, 0};
  ClientToScreen(info.list, &origin);
  view->rect = Rect{origin.x, origin.y, origin.x + int32_t(client.Width()), origin.y + height};
  return true;
}

void FindAndClick(TestDesk& desk, WindowHandle combo, const std::u16string& label, int32_t turns) {
  ListView view;
  if (!ReadListView(combo, &view)) {
    ADD_FAILURE() << "the combo box's list did not drop";
    return;
  }
  const auto count = int32_t(SendMessageW(combo, kCbGetCount, 0, 0));
  int32_t want = -1;
  // Of items with equal labels, the first is chosen.
  for (int32_t i = 0; i < count && want < 0; ++i)
    if (ItemText(combo, i) == label) want = i;
  // Each retry adds a turn, so a row that scrolling never reaches ends in a failure: with 10
  // items, the call with turns at 11 gives up.
  if (want < 0 || turns > count) {
    ADD_FAILURE() << "no combo box item with that label";
    desk.PlayNext(InputScript().Key(kVkEscape));
    return;
  }
  if (want >= view.top && want < view.top + view.rows) {
    const int32_t height = int32_t(view.rect.Height());
    // Aims at the row's middle: item 5 with top 3, height 16 and the list at 200 gives 200 + 32 +
    // 8 = 240.
    const int32_t y = view.rect.top + (want - view.top) * height + height / 2;
    desk.PlayNext(InputScript().ClickAt(view.rect.left + 4, y));
    return;
  }
  // Goes ahead of the remaining script, so the test's later steps wait until the item is clicked.
  // The list is read afresh after each notch.
  desk.PlayNext(
      InputScript()
          .Wheel(want < view.top ? kWheelDelta : -kWheelDelta)
          .Check([&desk, combo, label, turns] { FindAndClick(desk, combo, label, turns + 1); },
                 "find the combo box item"));
}

}  // namespace

std::vector<std::u16string> DroppedComboRows(WindowHandle combo) {
  ListView view;
  std::vector<std::u16string> rows;
  if (!ReadListView(combo, &view)) return rows;
  for (int32_t i = view.top; i < view.top + view.rows; ++i) rows.push_back(ItemText(combo, i));
  return rows;
}

std::u16string ComboFieldText(WindowHandle combo) {
  ComboBoxInfo info;
  if (!GetComboBoxInfo(combo, &info)) return {};
  if (info.edit) return GetWindowTextW(info.edit);
  const auto sel = int32_t(SendMessageW(combo, kCbGetCurSel, 0, 0));
  return sel >= 0 ? ItemText(combo, sel) : std::u16string();
}

void ChooseComboItem(TestDesk& desk, WindowHandle combo, std::u16string_view label) {
  ComboBoxInfo info;
  if (!GetComboBoxInfo(combo, &info)) {
    ADD_FAILURE() << "not a combo box";
    return;
  }
  // Taken now, not at play time: the combo box must not move before the click.
  Point at{(info.button.left + info.button.right) / 2, (info.button.top + info.button.bottom) / 2};
  ClientToScreen(combo, &at);
  // The check runs later, when the caller's view may be gone, so it keeps a copy.
  const std::u16string want(label);
  desk.Play(InputScript()
                .ClickAt(at.x, at.y)
                .Check([&desk, combo, want] { FindAndClick(desk, combo, want, 0); },
                       "choose a combo box item"));
}

}  // namespace platform::testing
