// Labels: text on the dialog's face colour, broken into lines at words,
// left, centred or right by style; '&' marks a mnemonic unless the style
// says no prefix (a dialog's mnemonic on a label moves to the next
// control).
#include "platform/ui/blit.h"
#include "platform/ui/def_window.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets/widget_support.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/window_paint.h"

namespace platform::widgets_detail {
namespace {

void PaintLabel(WindowHandle h) {
  PaintStruct ps;
  const DcHandle dc = BeginPaint(h, &ps);
  if (!dc) return;
  Rect r;
  GetClientRect(h, &r);
  FillRect(dc, r, GetSysColorBrush(kColorBtnFace));
  const auto style = uint32_t(GetWindowLongPtrW(h, kGwlStyle));
  uint32_t format = kDtWordBreak;
  if ((style & 0x3) == kSsCenter) format |= kDtCenter;
  if ((style & 0x3) == kSsRight) format |= kDtRight;
  if (style & kSsNoPrefix) format |= kDtNoPrefix;
  if (!ShowsAccelerators(h)) format |= kDtHidePrefix;
  const FontHandle old = SelectObject(dc, WidgetFont());
  SetBkMode(dc, BackgroundMode::kTransparent);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? kColorWindowText : kColorGrayText));
  DrawText(dc, GetWindowTextW(h), &r, format);
  SelectObject(dc, old);
  EndPaint(h, ps);
}

LResult StaticProc(WindowHandle h, uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case kWmPaint:
      PaintLabel(h);
      return 0;
    case kWmEraseBkgnd:
      return 1;
    case kWmGetDlgCode:
      return kDlgcStatic;
    case kWmGetFont:
      return HandleToParam(WidgetFont());
    case kWmNcHitTest:
      return kHtTransparent;  // clicks go to what lies below
    case kWmSetText:
    case kWmEnable:
    case kWmUpdateUIState:
      return DefaultAndRedraw(h, message, wParam, lParam);
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

}  // namespace

bool RegisterStaticClass() { return RegisterOnce(kStaticClass, StaticProc); }

}  // namespace platform::widgets_detail
