/*
 * Lays out and runs a modal message box and returns the identifier of the button that answered it.
 * RunMessageBoxDialog measures the text and places everything before it creates the window, since
 * the frame size depends on it and BoxProc paints from the stored rectangle. BoxProc turns button
 * presses, Escape and the close box into Finish, which records the first valid answer and sets
 * done for the modal loop. The state is on the stack, so the window is destroyed before the
 * function returns. When no box can be created, the default answer for the type is returned.
 */
#include "platform/ui/dialogs/message_box_dialog.h"

#include <algorithm>
#include <vector>

#include "platform/ui/blit.h"
#include "platform/ui/def_window.h"
#include "platform/ui/dialogs/modal_dialog.h"
#include "platform/ui/icons.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets/widget_support.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/window_paint.h"

namespace platform {
namespace {

inline constexpr int32_t kMargin = 16;
inline constexpr int32_t kIconSize = 32;
inline constexpr int32_t kButtonWidth = 75;
inline constexpr int32_t kButtonHeight = 23;
inline constexpr int32_t kButtonGap = 8;
inline constexpr int32_t kMaxTextWidth = 420;
inline constexpr char16_t kBoxClass[] = u"TintwellMessageBox";

// Borrows the request, which must outlive the box, and owns the icon, which RunMessageBoxDialog
// destroys on each path after loading it. While done is false, result means nothing.
struct BoxState {
  const MessageBoxRequest* request = nullptr;
  BoxButtons buttons;
  IconHandle icon;
  Rect textRect;
  int32_t result = 0;
  bool done = false;
};

// The ampersands mark access keys; OK and Cancel have none.
const char16_t* Label(int32_t id) {
  switch (id) {
    case kIdOk:
      return u"OK";
    case kIdCancel:
      return u"Cancel";
    case kIdAbort:
      return u"&Abort";
    case kIdRetry:
      return u"&Retry";
    case kIdIgnore:
      return u"&Ignore";
    case kIdYes:
      return u"&Yes";
    case kIdNo:
      return u"&No";
    default:
      return u"";
  }
}

// 0 means no icon, and the text then starts at the left margin.
uint32_t IconId(uint32_t type) {
  switch (type & kMbIconMask) {
    case kMbIconHand:
      return kIdiError;
    case kMbIconQuestion:
      return kIdiQuestion;
    case kMbIconExclamation:
      return kIdiWarning;
    case kMbIconAsterisk:
      return kIdiInformation;
    default:
      return 0;
  }
}

bool Has(const BoxButtons& b, int32_t id) {
  return std::find(b.ids, b.ids + b.count, id) != b.ids + b.count;
}

// What Escape and the close box answer: Cancel, OK in an OK box, else none.
int32_t CancelAnswer(const BoxButtons& b) {
  if (Has(b, kIdCancel)) return kIdCancel;
  // A Yes/No box gives 0, which Finish ignores, so Escape and the close box leave it open until a
  // button is pressed.
  return b.count == 1 && b.ids[0] == kIdOk ? kIdOk : 0;
}

void Finish(BoxState& s, int32_t id) {
  // The first answer stands; a second command arriving before the loop ends cannot change it.
  if (s.done || !id) return;
  s.result = id;
  s.done = true;
}

LResult BoxProc(WindowHandle h, uint32_t message, WParam wParam, LParam lParam) {
  if (message == kWmNcCreate) {
    const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
    SetWindowLongPtrW(h, 0, reinterpret_cast<intptr_t>(cs ? cs->createParams : nullptr));
  }
  auto* s = reinterpret_cast<BoxState*>(GetWindowLongPtrW(h, 0));
  if (!s) return DefWindowProcW(h, message, wParam, lParam);
  switch (message) {
    case kWmCommand: {
      const int32_t id = LoWord(wParam);
      // A real button comes first. Escape arrives as kIdCancel even where there is no such button,
      // and then answers what CancelAnswer allows: OK in a box with OK alone.
      if (Has(s->buttons, id))
        Finish(*s, id);
      else if (id == kIdCancel)
        Finish(*s, CancelAnswer(s->buttons));  // Escape
      return 0;
    }
    case kWmClose:
      Finish(*s, CancelAnswer(s->buttons));
      return 0;
    case kWmPaint: {
      PaintStruct ps;
      const DcHandle dc = BeginPaint(h, &ps);
      if (!dc) return 0;
      if (s->icon)
        DrawIconEx(dc, kMargin, kMargin, s->icon, kIconSize, kIconSize, 0, BrushHandle{},
                   kDiNormal);
      // Font and break flags must match those in MeasureText, or the lines would break differently
      // from the rectangle measured for them. kDtNoPrefix shows an '&' in the message as itself.
      const FontHandle old = SelectObject(
          dc, HandleCast<HandleKind::kFont>(GetStockObject(StockObject::kDefaultGuiFont)));
      SetBkMode(dc, BackgroundMode::kTransparent);
      SetTextColor(dc, GetSysColor(kColorWindowText));
      Rect r = s->textRect;
      DrawText(dc, s->request->text, &r, kDtWordBreak | kDtNoPrefix);
      // The previous font goes back in before the paint ends, so the context is not left with a
      // font selected by this code.
      SelectObject(dc, old);
      EndPaint(h, ps);
      return 0;
    }
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

bool RegisterBoxClass() {
  return widgets_detail::RegisterOnce(kBoxClass, BoxProc, {0, {}, GetSysColorBrush(kColorBtnFace)});
}

// The text's size broken at words within the widest line allowed.
Size MeasureText(std::u16string_view text) {
  // There is no window yet to measure on, so a memory context with the same font stands in.
  const DcHandle dc = CreateCompatibleDC(DcHandle{});
  const FontHandle old =
      SelectObject(dc, HandleCast<HandleKind::kFont>(GetStockObject(StockObject::kDefaultGuiFont)));
  Rect r{0, 0, kMaxTextWidth, 0};
  DrawText(dc, text, &r, kDtWordBreak | kDtNoPrefix | kDtCalcRect);
  SelectObject(dc, old);
  DeleteDC(dc);
  // The minimum of 13 keeps a line's height for an empty text.
  return Size{int32_t(r.Width()), std::max<int32_t>(int32_t(r.Height()), 13)};
}

// Top-level windows a task-modal box without an owner disables.
std::vector<WindowHandle> DisableThreadWindows(WindowHandle except) {
  std::vector<WindowHandle> out;
  // Walks the siblings of the box, so the box must exist by now. Windows already disabled are not
  // collected, otherwise the caller would enable them afterwards. The list is complete before the
  // first window is disabled.
  for (WindowHandle w = GetWindow(except, kGwHwndFirst); w; w = GetWindow(w, kGwHwndNext))
    if (w != except && IsWindowVisible(w) && IsWindowEnabled(w)) out.push_back(w);
  for (WindowHandle w : out) EnableWindow(w, false);
  return out;
}

}  // namespace

int32_t RunMessageBoxDialog(const MessageBoxRequest& request) {
  if (!RegisterWidgetClasses() || !RegisterBoxClass()) return MessageBoxDefault(request.type);
  BoxState s;
  s.request = &request;
  s.buttons = MessageBoxButtons(request.type);
  if (const uint32_t icon = IconId(request.type))
    s.icon = HandleCast<HandleKind::kIcon>(
        LoadImage(nullptr, NumericResourceKey(icon), ImageType::kIcon, kIconSize, kIconSize, 0));
  const Size text = MeasureText(request.text);
  const int32_t textLeft = s.icon ? kMargin + kIconSize + 12 : kMargin;
  // Text lower than the icon is centred on it: 13 high gives 16 + (32 - 13) / 2 = 25. Taller text
  // starts at the margin.
  const int32_t textTop = kMargin + (s.icon ? std::max(0, (kIconSize - int32_t(text.cy)) / 2) : 0);
  s.textRect = Rect{textLeft, textTop, textLeft + int32_t(text.cx), textTop + int32_t(text.cy)};
  // Two buttons need 2 * 75 + 8 = 158. With an icon and text 100 wide the text ends at 160, so the
  // width is the largest of 176, 182 and 180.
  const int32_t buttonsWidth = s.buttons.count * kButtonWidth + (s.buttons.count - 1) * kButtonGap;
  const int32_t clientWidth =
      std::max({int32_t(s.textRect.right) + kMargin, buttonsWidth + 2 * 12, 180});
  // The buttons go below whichever reaches lower, text or icon. With the icon ending at 48 and the
  // text at 38, the row starts at 64.
  const int32_t rowTop =
      std::max<int32_t>(s.textRect.bottom, s.icon ? kMargin + kIconSize : 0) + kMargin;
  const int32_t clientHeight = rowTop + kButtonHeight + 12;
  const uint32_t style = kWsPopup | kWsCaption | kWsSysMenu;
  Rect frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, style, false, kWsExDlgModalFrame);
  const WindowHandle owner = request.owner ? GetAncestor(request.owner, kGaRoot) : WindowHandle{};
  const WindowHandle box =
      CreateWindowExW(kWsExDlgModalFrame | (request.type & kMbSystemModal ? kWsExTopmost : 0u),
                      kBoxClass, request.caption, style, 0, 0, int32_t(frame.Width()),
                      int32_t(frame.Height()), owner, 0, nullptr, &s);
  if (!box) {
    if (s.icon) DestroyIcon(s.icon);
    return MessageBoxDefault(request.type);
  }
  const int32_t defaultId = MessageBoxDefault(request.type);
  WindowHandle focus;
  // Buttons are set against the right edge: in a width of 182, two of them start at 12 and 95, the
  // last ending 12 short of the edge.
  int32_t x = clientWidth - 12 - buttonsWidth;
  for (int32_t i = 0; i < s.buttons.count; ++i) {
    const int32_t id = s.buttons.ids[i];
    const WindowHandle b = CreateWindowExW(
        0, kButtonClass, Label(id),
        kWsChild | kWsVisible | kWsTabStop | (id == defaultId ? kBsDefPushButton : kBsPushButton),
        x, rowTop, kButtonWidth, kButtonHeight, box, uintptr_t(id), nullptr, nullptr);
    if (id == defaultId) focus = b;
    x += kButtonWidth + kButtonGap;
  }
  // With an owner this step is skipped and the owner is passed to the modal loop instead.
  const std::vector<WindowHandle> disabled =
      !owner && (request.type & (kMbTaskModal | kMbSystemModal)) ? DisableThreadWindows(box)
                                                                 : std::vector<WindowHandle>{};
  RunModalLoop(box, owner, focus, s.done);
  // Enabled again before the box goes, so that a window of the program can take the activation.
  // Some may have been destroyed during the loop.
  for (WindowHandle w : disabled)
    if (IsWindow(w)) EnableWindow(w, true);
  if (IsWindow(box)) DestroyWindow(box);
  if (s.icon) DestroyIcon(s.icon);
  // If the loop ended without an answer, the box counts as cancelled; where cancelling has no
  // answer, as with Yes/No, the default button's identifier is returned.
  return s.done ? s.result : CancelAnswer(s.buttons) ? CancelAnswer(s.buttons) : defaultId;
}

}  // namespace platform
