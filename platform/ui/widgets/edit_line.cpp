// One-line edit fields: the text is the window's own text; a caret and a
// selection (anchor and caret) move with the arrow keys, Home and End
// (Shift extends), the mouse places and drags them; typing replaces the
// selection, Backspace and Delete remove; the clipboard keys copy, cut and
// paste (one line of it). The view scrolls sideways to
// keep the caret in sight. Every change of the text sends EN_CHANGE.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/blit.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/cursors.h"
#include "platform/ui/def_window.h"
#include "platform/ui/input.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets/widget_support.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/window_paint.h"

namespace platform::widgets_detail {
namespace {

// Handle receives every message and passes painting, keys, characters and mouse positions to
// helpers that share one EditState and read the text afresh from the window. Typing, deleting,
// pasting and kEmReplaceSel all go through ReplaceSelection, which acts on what lies between
// anchor and caret; Backspace and Delete therefore first widen an empty selection by one
// character. The caller then sends kEnChange if the text changed and calls Changed to scroll and
// redraw. Scrolling, hit testing and painting all take their pixel positions from CaretOffsets, so
// they agree.
inline constexpr int32_t kInset = 3;  // the sunken edge and a pixel of air

// Anchor and caret are positions between UTF-16 units; the selection is what lies between them, in
// either order, and is empty when they are equal. The caret is the end that moves.
struct EditState {
  size_t anchor = 0;
  size_t caret = 0;
  int32_t scroll = 0;  // pixels of text left of the view
  size_t limit = 0x7FFFFFFE;
  bool focused = false;
  bool dragging = false;
};

// Pixel offsets of every caret position of the text.
std::vector<int32_t> CaretOffsets(const std::u16string& text) {
  const DcHandle dc = CreateCompatibleDC(DcHandle{});
  const FontHandle old = SelectObject(dc, WidgetFont());
  // One entry more than there are characters, because the caret can also stand after the last one;
  // an empty text still gives the single offset 0.
  std::vector<int32_t> out(text.size() + 1, 0);
  for (size_t i = 1; i <= text.size(); ++i) {
    Size sz{};
    GetTextExtentPoint32(dc, std::u16string_view(text).substr(0, i), &sz);
    out[i] = sz.cx;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return out;
}

// A caret right of the view scrolls it just far enough; one left of it brings a third of the view
// along. In a client area 100 wide the view is 94: a caret at 200 moves scroll from 0 to 107, and
// going back to 100 then gives 100 - 31 = 69.
void KeepCaretInSight(WindowHandle h, EditState& s) {
  Rect r;
  GetClientRect(h, &r);
  const int32_t width = std::max<int32_t>(1, int32_t(r.Width()) - 2 * kInset);
  const std::vector<int32_t> at = CaretOffsets(GetWindowTextW(h));
  const int32_t x = at[std::min(s.caret, at.size() - 1)];
  if (x - s.scroll > width - 1) s.scroll = x - width + 1;
  if (x < s.scroll) s.scroll = std::max(0, x - width / 3);
}

void Changed(WindowHandle h, EditState& s) {
  KeepCaretInSight(h, s);
  InvalidateRect(h, nullptr, false);
}

// Goes straight to DefWindowProcW, because sending kWmSetText to the window would run the case in
// Handle, which moves the caret to 0, clears the scroll and notifies the parent.
void SetText(WindowHandle h, const std::u16string& text) {
  DefWindowProcW(h, kWmSetText, 0, reinterpret_cast<LParam>(text.c_str()));
}

// Replaces the selection with text (cut to the limit); true when the
// text changed.
bool ReplaceSelection(WindowHandle h, EditState& s, std::u16string_view insert) {
  std::u16string text = GetWindowTextW(h);
  const size_t from = std::min({s.anchor, s.caret, text.size()});
  const size_t to = std::min(std::max(s.anchor, s.caret), text.size());
  // The selected characters leave first, so their space counts as free: limit 10, a text of 8 and
  // 3 selected leave room for 5. A text already over the limit gets room 0 but can still be
  // shortened.
  const size_t room =
      s.limit > text.size() - (to - from) ? s.limit - (text.size() - (to - from)) : 0;
  insert = insert.substr(0, std::min(insert.size(), room));
  if (from == to && insert.empty()) return false;
  text.replace(from, to - from, insert);
  SetText(h, text);
  s.anchor = s.caret = from + insert.size();
  return true;
}

// The nearest caret position wins, the earlier one on a tie. With offsets 0, 7, 14 and no scroll,
// x 13 becomes 10 and gives 1. Points beyond either end of the text give the first or last
// position.
size_t PositionAt(WindowHandle h, const EditState& s, int32_t x) {
  const std::vector<int32_t> at = CaretOffsets(GetWindowTextW(h));
  const int32_t px = x - kInset + s.scroll;
  size_t best = 0;
  for (size_t i = 0; i < at.size(); ++i)
    if (std::abs(at[i] - px) < std::abs(at[best] - px)) best = i;
  return best;
}

void Paint(WindowHandle h, const EditState& s) {
  PaintStruct ps;
  const DcHandle dc = BeginPaint(h, &ps);
  if (!dc) return;
  Rect r;
  GetClientRect(h, &r);
  const bool enabled = IsWindowEnabled(h);
  FillRect(dc, r, GetSysColorBrush(enabled ? kColorWindow : kColorBtnFace));
  DrawSunkenEdge(dc, r);
  const std::u16string text = GetWindowTextW(h);
  const std::vector<int32_t> at = CaretOffsets(text);
  const FontHandle old = SelectObject(dc, WidgetFont());
  SetBkMode(dc, BackgroundMode::kTransparent);
  const Rect inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  const RegionHandle clip = CreateRectRgn(inner.left, inner.top, inner.right, inner.bottom);
  SelectClipRgn(dc, clip);
  const int32_t x0 = kInset - s.scroll;
  const int32_t y = std::max(0, (int32_t(r.Height()) - 13) / 2);
  SetTextColor(dc, GetSysColor(enabled ? kColorWindowText : kColorGrayText));
  TextOut(dc, x0, y, text);
  const size_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
  // The whole text is already drawn, so the selected part is painted over it. The check against
  // the text's length keeps at[to] inside the offsets.
  if (s.focused && from < to && to <= text.size()) {
    const Rect sel{x0 + at[from], inner.top + 1, x0 + at[to], inner.bottom - 1};
    FillRect(dc, sel, GetSysColorBrush(kColorHighlight));
    SetTextColor(dc, GetSysColor(kColorHighlightText));
    TextOut(dc, x0 + at[from], y, std::u16string_view(text).substr(from, to - from));
  }
  if (s.focused && s.caret < at.size()) {
    const int32_t cx = x0 + at[s.caret];
    FillRect(dc, Rect{cx, inner.top + 1, cx + 1, inner.bottom - 1},
             GetSysColorBrush(kColorWindowText));
  }
  SelectClipRgn(dc, RegionHandle{});
  DeleteObject(clip);
  SelectObject(dc, old);
  EndPaint(h, ps);
}

// The selection onto the clipboard; true when there was one.
bool CopySelection(WindowHandle h, const EditState& s) {
  const std::u16string text = GetWindowTextW(h);
  const size_t from = std::min({s.anchor, s.caret, text.size()});
  const size_t to = std::min(std::max(s.anchor, s.caret), text.size());
  if (from == to) return false;
  return WriteClipboardText(h, std::u16string_view(text).substr(from, to - from));
}

void Paste(WindowHandle h, EditState& s) {
  std::optional<std::u16string> text = ReadClipboardText(h);
  if (!text) return;
  // One line: the clipboard's text up to its first line end.
  const size_t end = text->find_first_of(u"\r\n");
  // A text that starts with a line end becomes empty, and pasting it just deletes the selection.
  if (end != std::u16string::npos) text->resize(end);
  if (ReplaceSelection(h, s, *text)) NotifyParent(h, kEnChange);
  Changed(h, s);
}

// Ctrl+C/X/V, Ctrl+Insert, Shift+Insert, Shift+Delete; true when taken.
bool HandleClipboardKey(WindowHandle h, EditState& s, uint8_t vk, bool shift, bool control) {
  const bool copy = (control && (vk == 'C' || vk == kVkInsert));
  const bool cut = (control && vk == 'X') || (shift && !control && vk == kVkDelete);
  const bool paste = (control && vk == 'V') || (shift && !control && vk == kVkInsert);
  if (copy) {
    (void)CopySelection(h, s);
    return true;
  }
  if (cut) {
    // The text is removed only after the copy succeeds; if the clipboard write reports failure,
    // the selection stays.
    if (CopySelection(h, s) && ReplaceSelection(h, s, u"")) NotifyParent(h, kEnChange);
    Changed(h, s);
    return true;
  }
  if (paste) {
    Paste(h, s);
    return true;
  }
  return false;
}

bool HandleKey(WindowHandle h, EditState& s, uint8_t vk) {
  const size_t length = GetWindowTextW(h).size();
  const bool shift = GetKeyState(kVkShift) < 0;
  const bool control = GetKeyState(kVkControl) < 0;
  // Must come before the switch, or Shift+Delete would act as a plain Delete and skip the
  // clipboard.
  if (HandleClipboardKey(h, s, vk, shift, control)) return true;
  size_t caret = s.caret;
  switch (vk) {
    case kVkLeft:
      // Without Shift a selection collapses to its edge instead of moving a step: anchor 2 and
      // caret 5 give 2 for Left and 5 for Right.
      if (!shift && s.anchor != s.caret)
        caret = std::min(s.anchor, s.caret);
      else if (caret > 0)
        --caret;
      break;
    case kVkRight:
      if (!shift && s.anchor != s.caret)
        caret = std::max(s.anchor, s.caret);
      else if (caret < length)
        ++caret;
      break;
    case kVkHome:
      caret = 0;
      break;
    case kVkEnd:
      caret = length;
      break;
    case kVkDelete:
      // Selects the character after the caret for ReplaceSelection to remove; at the end of the
      // text the selection stays empty, so it returns false and no kEnChange goes out.
      if (s.anchor == s.caret && s.caret < length) s.caret = s.caret + 1;
      if (ReplaceSelection(h, s, u"")) NotifyParent(h, kEnChange);
      Changed(h, s);
      return true;
    default:
      return false;
  }
  s.caret = caret;
  if (!shift) s.anchor = caret;
  Changed(h, s);
  return true;
}

void HandleChar(WindowHandle h, EditState& s, char16_t ch) {
  if (ch == 1) {  // Ctrl+A
    s.anchor = 0;
    s.caret = GetWindowTextW(h).size();
    Changed(h, s);
    return;
  }
  if (ch == 3 || ch == 22 || ch == 24) return;  // Ctrl+C, V, X: taken as keys
  if (ch == 8) {
    if (s.anchor == s.caret && s.caret > 0) s.anchor = s.caret - 1;
  } else if (ch < 0x20 || ch == 0x7F) {
    return;  // Enter, Escape, Tab and the like belong to the dialog
  }
  const char16_t one[1] = {ch};
  if (ReplaceSelection(h, s, ch == 8 ? std::u16string_view() : std::u16string_view(one, 1)))
    NotifyParent(h, kEnChange);
  Changed(h, s);
}

LResult Handle(WindowHandle h, EditState& state, uint32_t message, WParam wParam, LParam lParam) {
  EditState* s = &state;
  switch (message) {
    case kWmPaint:
      Paint(h, *s);
      return 0;
    case kWmGetDlgCode:
      return kDlgcWantChars | kDlgcHasSetSel | kDlgcWantArrows;
    case kWmSetFocus:
    case kWmKillFocus:
      s->focused = message == kWmSetFocus;
      InvalidateRect(h, nullptr, false);
      return 0;
    case kWmSetText: {
      const LResult r = DefWindowProcW(h, message, wParam, lParam);
      // The old positions may lie beyond the new text, so they return to 0 before the parent is
      // told and can ask for the selection.
      s->anchor = s->caret = 0;
      s->scroll = 0;
      InvalidateRect(h, nullptr, false);
      NotifyParent(h, kEnChange);
      return r;
    }
    case kWmKeyDown:
      if (HandleKey(h, *s, uint8_t(wParam))) return 0;
      return DefWindowProcW(h, message, wParam, lParam);
    case kWmChar:
      HandleChar(h, *s, char16_t(wParam));
      return 0;
    case kWmLButtonDown:
    case kWmLButtonDblClk:
      SetFocus(h);
      s->caret = PositionAt(h, *s, XFromLParam(lParam));
      if (!(wParam & 0x4)) s->anchor = s->caret;  // MK_SHIFT extends
      s->dragging = true;
      SetCapture(h);
      Changed(h, *s);
      return 0;
    case kWmMouseMove:
      if (s->dragging) {
        s->caret = PositionAt(h, *s, XFromLParam(lParam));
        Changed(h, *s);
      }
      return 0;
    case kWmLButtonUp:
      if (s->dragging) {
        // Cleared before the release, which brings kWmCaptureChanged; the capture is given up only
        // if this window still holds it.
        s->dragging = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      return 0;
    case kWmCaptureChanged:
      s->dragging = false;
      return 0;
    case kEmGetSel: {
      const size_t from = std::min(s->anchor, s->caret), to = std::max(s->anchor, s->caret);
      if (wParam) *reinterpret_cast<uint32_t*>(wParam) = uint32_t(from);
      if (lParam) *reinterpret_cast<uint32_t*>(lParam) = uint32_t(to);
      // The result has 16 bits for each end; positions above 65535 come back whole only through
      // the pointers.
      return MakeLParam(int32_t(from), int32_t(to));
    }
    case kEmSetSel: {
      const size_t length = GetWindowTextW(h).size();
      // A negative value means the end of the text, and larger ones are cut to it: in a text of 5,
      // (0, -1) selects everything and (2, 9) selects 2 to 5.
      const auto pick = [&](intptr_t v) { return v < 0 ? length : std::min(size_t(v), length); };
      if (intptr_t(wParam) == -1) {
        s->anchor = s->caret;  // no selection
      } else {
        s->anchor = pick(intptr_t(wParam));
        s->caret = pick(intptr_t(lParam));
      }
      Changed(h, *s);
      return 1;
    }
    case kEmReplaceSel: {
      const auto* text = reinterpret_cast<const char16_t*>(lParam);
      if (ReplaceSelection(h, *s, text ? std::u16string_view(text) : std::u16string_view()))
        NotifyParent(h, kEnChange);
      Changed(h, *s);
      return 0;
    }
    case kEmLimitText:
      // Zero restores the default. Text already longer than a new limit is left alone.
      s->limit = wParam ? size_t(wParam) : 0x7FFFFFFE;
      return 0;
    case kWmEnable:
      InvalidateRect(h, nullptr, false);
      return 0;
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

}  // namespace

bool RegisterEditClass() {
  return RegisterOnce(kEditClass, StatefulProc<EditState, Handle>,
                      {0, LoadCursorW(nullptr, NumericResourceKey(kIdcIBeam)), {}});
}

}  // namespace platform::widgets_detail
