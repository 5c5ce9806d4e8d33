// Lists: one column of text items, each with a data word, one selected at
// most. A click selects, a double click tells the parent; Up, Down, Home,
// End, Page Up and Page Down move the selection, a letter jumps to the next
// item starting with it, and the wheel scrolls. The view scrolls to keep
// the selection in sight. With LBS_NOTIFY a change made by the user sends
// LBN_SELCHANGE, a double click LBN_DBLCLK.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/blit.h"
#include "platform/ui/def_window.h"
#include "platform/ui/focus_rect.h"
#include "platform/ui/input.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets/widget_support.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/window_paint.h"

namespace platform::widgets_detail {
namespace {

// Handle runs the list's messages over one ListState. Selecting by mouse, key, letter or
// kLbSetCurSel goes through Select, which clamps the index, scrolls through Reveal and notifies
// the parent only of changes made by the user. Reveal, the wheel and resizing move the view
// through SetTop, which keeps top in range. The selection and top are plain indices into items, so
// code that inserts or removes items has to adjust them itself.
inline constexpr int32_t kBorder = 2;

struct ListItem {
  std::u16string text;
  intptr_t data = 0;
};

struct ListState {
  std::vector<ListItem> items;
  int32_t selected = -1;
  int32_t top = 0;
  bool focused = false;
  int32_t wheel = 0;  // wheel units not yet scrolled
};

int32_t Count(const ListState& s) { return int32_t(s.items.size()); }

// Counts whole rows only, and at least one, so that paging and scrolling still work in a window
// too small for a row.
int32_t VisibleRows(WindowHandle h) {
  Rect r;
  GetClientRect(h, &r);
  return std::max(1, (int32_t(r.Height()) - 2 * kBorder) / kListItemHeight);
}

void SetTop(WindowHandle h, ListState& s, int32_t top) {
  // The last full page is as far as the view goes: 10 items in 4 rows allow a top of 0 to 6, and a
  // list shorter than the view stays at 0.
  top = std::clamp(top, 0, std::max(0, Count(s) - VisibleRows(h)));
  if (top == s.top) return;
  s.top = top;
  InvalidateRect(h, nullptr, false);
}

// Scrolls as little as needed: with 5 rows and top 0, selecting item 7 gives top 3 and shows it in
// the last row.
void Reveal(WindowHandle h, ListState& s) {
  if (s.selected < 0) return;
  const int32_t rows = VisibleRows(h);
  if (s.selected < s.top) SetTop(h, s, s.selected);
  if (s.selected >= s.top + rows) SetTop(h, s, s.selected - rows + 1);
}

// Selects an item (-1: none); by the user also tells the parent.
void Select(WindowHandle h, ListState& s, int32_t index, bool byUser) {
  index = index < 0 || Count(s) == 0 ? -1 : std::min(index, Count(s) - 1);
  const bool changed = index != s.selected;
  s.selected = index;
  Reveal(h, s);
  InvalidateRect(h, nullptr, false);
  // The parent is told last, when the selection and view are already up to date; choosing the
  // selected item again sends nothing.
  if (changed && byUser && (GetWindowLongPtrW(h, kGwlStyle) & kLbsNotify))
    NotifyParent(h, kLbnSelChange);
}

int32_t ItemAt(const ListState& s, int32_t y) {
  if (y < kBorder) return -1;
  const int32_t index = s.top + (y - kBorder) / kListItemHeight;
  return index < Count(s) ? index : -1;
}

void PaintListBox(WindowHandle h, const ListState& s) {
  PaintStruct ps;
  const DcHandle dc = BeginPaint(h, &ps);
  if (!dc) return;
  Rect r;
  GetClientRect(h, &r);
  FillRect(dc, r, GetSysColorBrush(kColorWindow));
  DrawSunkenEdge(dc, r);
  const FontHandle old = SelectObject(dc, WidgetFont());
  SetBkMode(dc, BackgroundMode::kTransparent);
  const RegionHandle clip =
      CreateRectRgn(r.left + kBorder, r.top + kBorder, r.right - kBorder, r.bottom - kBorder);
  SelectClipRgn(dc, clip);
  // One row more than fits whole, so that a partly visible last row is drawn too; the clip keeps
  // it off the border.
  const int32_t rows = VisibleRows(h) + 1;
  for (int32_t i = s.top; i < Count(s) && i < s.top + rows; ++i) {
    const int32_t y = kBorder + (i - s.top) * kListItemHeight;
    const Rect row{r.left + kBorder, y, r.right - kBorder, y + kListItemHeight};
    const bool sel = i == s.selected;
    if (sel) FillRect(dc, row, GetSysColorBrush(kColorHighlight));
    SetTextColor(dc, GetSysColor(sel ? kColorHighlightText : kColorWindowText));
    TextOut(dc, row.left + 2, y + (kListItemHeight - 13) / 2, s.items[size_t(i)].text);
    if (sel && s.focused && ShowsFocus(h)) DrawFocusRect(dc, row);
  }
  SelectClipRgn(dc, RegionHandle{});
  DeleteObject(clip);
  SelectObject(dc, old);
  EndPaint(h, ps);
}

bool ListBoxKey(WindowHandle h, ListState& s, uint8_t vk) {
  const int32_t page = std::max(1, VisibleRows(h) - 1);
  int32_t next = s.selected;
  switch (vk) {
    case kVkUp:
      next = std::max(0, next - 1);
      break;
    case kVkDown:
      next = std::min(Count(s) - 1, next + 1);
      break;
    case kVkHome:
      next = 0;
      break;
    case kVkEnd:
      next = Count(s) - 1;
      break;
    case kVkPrior:
      next = std::max(0, next - page);
      break;
    case kVkNext:
      // With nothing selected the index is -1; it counts as row 0 here, so Page Down moves a full
      // page from the first item.
      next = std::min(Count(s) - 1, std::max(0, next) + page);
      break;
    default:
      return false;
  }
  if (Count(s) > 0) Select(h, s, next, true);
  return true;
}

// The next item after the selection whose text starts with the letter.
void JumpToLetter(WindowHandle h, ListState& s, char16_t ch) {
  const int32_t n = Count(s);
  for (int32_t k = 1; k <= n; ++k) {
    // Starts after the selection and wraps, trying the selected item last: with 4 items and 2
    // selected the order is 3, 0, 1, 2. Repeating a letter thus walks through all its matches.
    const int32_t i = (std::max(s.selected, -1) + k + n) % n;
    const std::u16string& t = s.items[size_t(i)].text;
    if (!t.empty() && Folded(t[0]) == Folded(ch)) {
      Select(h, s, i, true);
      return;
    }
  }
}

LResult Insert(WindowHandle h, ListState& s, int32_t at, LParam lParam) {
  const auto* text = reinterpret_cast<const char16_t*>(lParam);
  ListItem item;
  if (text) item.text = text;
  if (at < 0 || at > Count(s)) at = Count(s);
  s.items.insert(s.items.begin() + at, std::move(item));
  // Keeps the same item selected: with 2 selected, inserting at 2 moves it to 3. A selection of -1
  // is below every position and stays.
  if (s.selected >= at) ++s.selected;
  InvalidateRect(h, nullptr, false);
  return at;
}

LResult Handle(WindowHandle h, ListState& state, uint32_t message, WParam wParam, LParam lParam) {
  ListState* s = &state;
  const auto index = int32_t(intptr_t(wParam));
  const bool valid = index >= 0 && index < Count(*s);
  switch (message) {
    case kWmPaint:
      PaintListBox(h, *s);
      return 0;
    case kWmGetDlgCode:
      return kDlgcWantArrows | kDlgcWantChars;
    case kWmSetFocus:
    case kWmKillFocus:
      s->focused = message == kWmSetFocus;
      InvalidateRect(h, nullptr, false);
      return 0;
    case kWmUpdateUIState:
      return DefaultAndRedraw(h, message, wParam, lParam);
    case kWmSize:
      // A taller view allows less scrolling, so the same top is clamped again before the selection
      // is brought into sight.
      SetTop(h, *s, s->top);
      Reveal(h, *s);
      return 0;
    case kWmLButtonDown:
    case kWmLButtonDblClk: {
      SetFocus(h);
      const int32_t at = ItemAt(*s, YFromLParam(lParam));
      if (at >= 0) Select(h, *s, at, true);
      if (message == kWmLButtonDblClk && at >= 0 && (GetWindowLongPtrW(h, kGwlStyle) & kLbsNotify))
        NotifyParent(h, kLbnDblClk);
      return 0;
    }
    case kWmMouseWheel: {
      s->wheel += int16_t(HiWord(wParam));
      // Small turns add up until they make a step of 120 units, and each step scrolls three rows.
      // Three turns of 50 give 150: one step up, with 30 kept. Division rounds toward zero, so
      // turning the other way works alike.
      const int32_t steps = s->wheel / 120;
      s->wheel -= steps * 120;
      SetTop(h, *s, s->top - steps * 3);
      return 0;
    }
    case kWmKeyDown:
      if (ListBoxKey(h, *s, uint8_t(wParam))) return 0;
      return DefWindowProcW(h, message, wParam, lParam);
    case kWmChar:
      if (wParam > 0x20 && Count(*s) > 0) JumpToLetter(h, *s, char16_t(wParam));
      return 0;
    case kLbAddString:
      return Insert(h, *s, -1, lParam);
    case kLbInsertString:
      return Insert(h, *s, index, lParam);
    case kLbDeleteString:
      if (!valid) return kLbErr;
      s->items.erase(s->items.begin() + index);
      // Deleting above the selection shifts it, so 4 becomes 3 when item 2 goes; deleting the
      // selected item leaves none selected, without telling the parent.
      if (s->selected == index) s->selected = -1;
      if (s->selected > index) --s->selected;
      // The old top may be too far down for the shorter list. SetTop redraws only when top moves,
      // hence the separate call after it.
      SetTop(h, *s, s->top);
      InvalidateRect(h, nullptr, false);
      return Count(*s);
    case kLbResetContent:
      s->items.clear();
      s->selected = -1;
      s->top = 0;
      InvalidateRect(h, nullptr, false);
      return 0;
    case kLbSetCurSel:
      if (index >= Count(*s)) return kLbErr;
      Select(h, *s, index, false);
      // A negative index clears the selection and still returns kLbErr, as in Win32.
      return index < 0 ? kLbErr : index;
    case kLbGetCurSel:
      return s->selected;
    case kLbGetText: {
      if (!valid) return kLbErr;
      const std::u16string& t = s->items[size_t(index)].text;
      auto* out = reinterpret_cast<char16_t*>(lParam);
      // The buffer must hold one unit more than kLbGetTextLen reports, for the terminator; with a
      // null pointer only the length is returned.
      if (out) {
        std::copy(t.begin(), t.end(), out);
        out[t.size()] = 0;
      }
      return LResult(t.size());
    }
    case kLbGetTextLen:
      return valid ? LResult(s->items[size_t(index)].text.size()) : kLbErr;
    case kLbGetCount:
      return Count(*s);
    case kLbGetTopIndex:
      return s->top;
    case kLbSetTopIndex:
      if (!valid) return kLbErr;
      SetTop(h, *s, index);
      return 0;
    case kLbGetItemData:
      return valid ? s->items[size_t(index)].data : kLbErr;
    case kLbSetItemData:
      if (!valid) return kLbErr;
      s->items[size_t(index)].data = lParam;
      return 0;
    case kLbGetItemHeight:
      return kListItemHeight;
    case kLbFindStringExact: {
      const auto* text = reinterpret_cast<const char16_t*>(lParam);
      if (!text) return kLbErr;
      const std::u16string_view want(text);
      const int32_t n = Count(*s);
      for (int32_t k = 1; k <= n; ++k) {
        // Begins after the given index and wraps, so -1 searches from the first item, and a given
        // item is itself tried last.
        const int32_t i = (std::max(index, -1) + k + n) % n;
        const std::u16string& t = s->items[size_t(i)].text;
        if (t.size() == want.size() &&
            std::equal(t.begin(), t.end(), want.begin(),
                       [](char16_t a, char16_t b) { return Folded(a) == Folded(b); }))
          return i;
      }
      return kLbErr;
    }
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

}  // namespace

bool RegisterListBoxClass() {
  return RegisterOnce(kListBoxClass, StatefulProc<ListState, Handle>, {kCsDblClks, {}, {}});
}

}  // namespace platform::widgets_detail
