/*
 * Supplies what the controls share at run time: telling the parent, asking for keyboard cues,
 * drawing edges and registering classes. The edge helpers all come down to one routine that fills
 * four one-pixel strips, called twice with different colours for a two-pixel edge. Setup starts at
 * RegisterWidgetClasses, which has to succeed before every control class can be used.
 */
#include "platform/ui/widgets/widgets.h"

#include "platform/ui/blit.h"
#include "platform/ui/def_window.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/widgets/combo_box.h"
#include "platform/ui/widgets/scroll_bar.h"
#include "platform/ui/widgets/tooltip.h"
#include "platform/ui/widgets/widget_support.h"
#include "platform/ui/window_paint.h"

namespace platform {
namespace widgets_detail {

void NotifyParent(WindowHandle control, uint16_t code) {
  const WindowHandle parent = GetParent(control);
  if (!parent) return;
  // Identifiers are cut to 16 bits: id 5 with code 0x0300 gives wParam 0x03000005, and id -1
  // arrives as 0xFFFF.
  const auto id = int32_t(GetWindowLongPtrW(control, kGwlpId));
  SendMessageW(parent, kWmCommand, MakeWParam(id & 0xFFFF, code), HandleToParam(control));
}

FontHandle WidgetFont() {
  return HandleCast<HandleKind::kFont>(GetStockObject(StockObject::kDefaultGuiFont));
}

// The cue flags say "hide", so a clear bit means the cue is shown.
bool ShowsAccelerators(WindowHandle control) {
  return !(uint32_t(SendMessageW(control, kWmQueryUIState, 0, 0)) & kUisfHideAccel);
}

bool ShowsFocus(WindowHandle control) {
  return !(uint32_t(SendMessageW(control, kWmQueryUIState, 0, 0)) & kUisfHideFocus);
}

namespace {

// The later strips win the shared corners: for {0,0,10,10} the pixels (9,0) and (0,9) take
// bottomRight.
void WidgetEdge(DcHandle dc, const Rect& r, int32_t topLeft, int32_t bottomRight) {
  FillRect(dc, Rect{r.left, r.top, r.right, r.top + 1}, GetSysColorBrush(topLeft));
  FillRect(dc, Rect{r.left, r.top, r.left + 1, r.bottom}, GetSysColorBrush(topLeft));
  FillRect(dc, Rect{r.left, r.bottom - 1, r.right, r.bottom}, GetSysColorBrush(bottomRight));
  FillRect(dc, Rect{r.right - 1, r.top, r.right, r.bottom}, GetSysColorBrush(bottomRight));
}

}  // namespace

bool RegisterOnce(const char16_t* name, WindowProc proc, const ClassLook& look) {
  WindowClass wc;
  // A class already there keeps its procedure and look; the arguments are ignored.
  if (GetClassInfoW(name, &wc)) return true;
  wc.className = name;
  wc.proc = proc;
  wc.style = look.style;
  // Room for the state pointer that AttachState stores at offset 0.
  wc.windowExtra = 8;
  wc.cursor = look.cursor;
  wc.background = look.background;
  return RegisterClassW(wc) != 0;
}

LResult DefaultAndRedraw(WindowHandle h, uint32_t message, WParam wParam, LParam lParam) {
  // The default procedure goes first, so the repaint sees the new text or state.
  const LResult r = DefWindowProcW(h, message, wParam, lParam);
  InvalidateRect(h, nullptr, false);
  return r;
}

void FrameBox(DcHandle dc, const Rect& r, int32_t color) { WidgetEdge(dc, r, color, color); }

void DrawRaisedEdge(DcHandle dc, const Rect& r) {
  WidgetEdge(dc, r, kColorBtnHighlight, kColor3dDkShadow);
  WidgetEdge(dc, Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kColor3dLight,
             kColorBtnShadow);
}

void DrawSunkenEdge(DcHandle dc, const Rect& r) {
  WidgetEdge(dc, r, kColorBtnShadow, kColorBtnHighlight);
  WidgetEdge(dc, Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kColor3dDkShadow,
             kColor3dLight);
}

}  // namespace widgets_detail

bool RegisterWidgetClasses() {
  using namespace widgets_detail;
  // The first failure skips the rest, while classes registered before it stay registered.
  return RegisterButtonClass() && RegisterStaticClass() && RegisterEditClass() &&
         RegisterListBoxClass() && RegisterScrollBarClass() && RegisterTooltipClass() &&
         RegisterComboBoxClass();
}

}  // namespace platform
