/*
 * Answers questions about system colours, sizes and settings from a small shared colour state, the
 * monitor list and the window system. Colours and their brushes live side by side in one
 * SysColorState: a brush is made when first asked for, and later colour changes are written into
 * it by Recolor. SetSysColors checks its whole input, applies it and then calls the registered
 * hook once. Metrics are partly live values and partly constants.
 */
#include "platform/ui/system_metrics.h"

#include <array>
#include <memory>
#include <utility>

#include "platform/syserror.h"
#include "platform/ui/monitors.h"
#include "platform/ui/objects.h"
#include "platform/ui/window_system.h"

namespace platform {

using namespace ui_detail;

namespace {

// A quiet grey scheme with a blue selection.
constexpr std::array<ColorRef, kSysColorCount> kDefaultColors = {
    Rgb(200, 200, 200),  // scroll bar
    Rgb(58, 58, 58),     // desktop
    Rgb(96, 122, 160),   // active caption
    Rgb(180, 180, 180),  // inactive caption
    Rgb(240, 240, 240),  // menu
    Rgb(255, 255, 255),  // window
    Rgb(100, 100, 100),  // window frame
    Rgb(0, 0, 0),        // menu text
    Rgb(0, 0, 0),        // window text
    Rgb(255, 255, 255),  // caption text
    Rgb(180, 180, 180),  // active border
    Rgb(210, 210, 210),  // inactive border
    Rgb(128, 128, 128),  // application workspace
    Rgb(51, 110, 204),   // highlight
    Rgb(255, 255, 255),  // highlight text
    Rgb(232, 232, 232),  // button face
    Rgb(160, 160, 160),  // button shadow
    Rgb(128, 128, 128),  // grey text
    Rgb(0, 0, 0),        // button text
    Rgb(80, 80, 80),     // inactive caption text
    Rgb(255, 255, 255),  // button highlight
    Rgb(105, 105, 105),  // 3-D dark shadow
    Rgb(227, 227, 227),  // 3-D light
    Rgb(0, 0, 0),        // tooltip text
    Rgb(255, 255, 225),  // tooltip background
    Rgb(181, 181, 181),  // (unused index 25)
    Rgb(0, 102, 204),    // hot-tracked item
    Rgb(160, 184, 214),  // active caption gradient
    Rgb(214, 214, 214),  // inactive caption gradient
    Rgb(51, 110, 204),   // menu highlight
    Rgb(240, 240, 240),  // menu bar
};

// Both arrays use the same colour index. A brush handle stays empty until GetSysColorBrush is
// asked for that index.
struct SysColorState {
  std::array<ColorRef, kSysColorCount> colors = kDefaultColors;
  std::array<BrushHandle, kSysColorCount> brushes{};
};

// A function-local static is built on first use, so a caller running during static initialisation
// also finds the default colours in place.
SysColorState& State() {
  static SysColorState s;
  return s;
}

// Call this after the colour array has changed. It writes into the existing brush object, so
// handles already given out show the new colour; an index without a brush needs nothing, since the
// brush will take the current colour when it is made.
void Recolor(int32_t index) {
  SysColorState& s = State();
  if (!s.brushes[size_t(index)]) return;
  if (auto* b = Find<BrushObject>(s.brushes[size_t(index)])) b->color = s.colors[size_t(index)];
}

bool ValidIndex(int32_t index) { return index >= 0 && index < kSysColorCount; }

}  // namespace

ColorRef GetSysColor(int32_t index) {
  // The 0 for a bad index is also the value of black, so a caller cannot tell them apart from the
  // result.
  return ValidIndex(index) ? State().colors[size_t(index)] : 0;
}

static SysColorChangeHook g_sysColorChangeHook = nullptr;

bool SetSysColors(int32_t count, const int32_t* indices, const ColorRef* colors) {
  if (count < 0 || (count > 0 && (!indices || !colors))) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // All indices are checked before any colour is stored, so one bad index leaves the scheme as it
  // was. A count of zero passes even with null arrays.
  for (int32_t i = 0; i < count; ++i)
    if (!ValidIndex(indices[i])) {
      SetLastError(kErrorInvalidParameter);
      return false;
    }
  for (int32_t i = 0; i < count; ++i) {
    // The high byte is dropped. When an index occurs twice, the later colour wins.
    State().colors[size_t(indices[i])] = colors[i] & 0xFFFFFF;
    Recolor(indices[i]);
  }
  // Called once after the loop, so the hook sees the complete new scheme rather than a
  // half-changed one.
  if (count > 0 && g_sysColorChangeHook) g_sysColorChangeHook();
  return true;
}

// One hook is held at a time: a new one replaces the last, and null turns the call off.
void SetSysColorChangeHook(SysColorChangeHook hook) { g_sysColorChangeHook = hook; }

BrushHandle GetSysColorBrush(int32_t index) {
  if (!ValidIndex(index)) {
    SetLastError(kErrorInvalidParameter);
    return BrushHandle{};
  }
  // The reference points into the shared array, so storing the new handle through it makes later
  // calls return the same brush.
  BrushHandle& h = State().brushes[size_t(index)];
  if (!h) {
    auto b = std::make_unique<BrushObject>();
    b->color = State().colors[size_t(index)];
    h = HandleCast<HandleKind::kBrush>(AddObject(HandleKind::kBrush, std::move(b), true));
  }
  return h;
}

// Existing brushes are kept and recoloured. Unlike SetSysColors, this does not call the hook, so a
// caller that needs windows told must do that itself.
void ResetSysColors() {
  State().colors = kDefaultColors;
  for (int32_t i = 0; i < kSysColorCount; ++i) Recolor(i);
}

namespace {

// The screen and its work area are the primary monitor's.
Rect PrimaryMonitor() { return GetMonitors().front().monitor; }
// front() needs at least one entry in the monitor list; the screen and full-screen metrics rest on
// that too.
Rect PrimaryWorkArea() { return GetMonitors().front().work; }

}  // namespace

int32_t GetSystemMetrics(int32_t metric) {
  switch (metric) {
    case kSmCxScreen:
      // Read from the monitor list at every call, so the answer follows a change of monitors.
      return int32_t(PrimaryMonitor().Width());
    case kSmCyScreen:
      return int32_t(PrimaryMonitor().Height());
    case kSmCxVirtualScreen:
      return int32_t(ui_detail::VirtualScreen().Width());
    case kSmCyVirtualScreen:
      return int32_t(ui_detail::VirtualScreen().Height());
    case kSmXVirtualScreen:
      return ui_detail::VirtualScreen().left;
    case kSmYVirtualScreen:
      return ui_detail::VirtualScreen().top;
    case kSmCMonitors:
      return int32_t(GetMonitors().size());
    case kSmSwapButton:
      return ui_detail::System().swapButtons ? 1 : 0;
    case kSmCxFullScreen:
      return int32_t(PrimaryWorkArea().Width());
    case kSmCyFullScreen:
      // The 23 must stay equal to the kSmCyCaption value below. A work area 1040 high gives 1017.
      return int32_t(PrimaryWorkArea().Height()) - 23;  // less the caption
    case kSmCxVScroll:
    case kSmCyHScroll:
    case kSmCyVScroll:
    case kSmCxHScroll:
    case kSmCyVThumb:
    case kSmCxHThumb:
      return 16;
    case kSmCyCaption:
      return 23;
    case kSmCxBorder:
    case kSmCyBorder:
      return 1;
    case kSmCxDlgFrame:
    case kSmCyDlgFrame:
      return 3;
    case kSmCxFrame:
    case kSmCyFrame:
      return 4;
    case kSmCxIcon:
    case kSmCyIcon:
    case kSmCxCursor:
    case kSmCyCursor:
      return 32;
    case kSmCxSmIcon:
    case kSmCySmIcon:
      return 16;
    case kSmCyMenu:
      return 20;
    case kSmCxMin:
      return 132;
    case kSmCxMinimized:
      return 160;
    case kSmCyMin:
      return 38;
    case kSmMousePresent:
    case kSmMouseWheelPresent:
      return 1;
    case kSmCMouseButtons:
      return 3;
    case kSmCxDoubleClick:
    case kSmCyDoubleClick:
    case kSmCxDrag:
    case kSmCyDrag:
      return 4;
    default:
      return 0;
  }
}

bool SystemParametersInfo(uint32_t action, uint32_t, uint32_t* value) {
  // The type of value selects the overload, so asking for the work area with a uint32_t pointer
  // ends here as an error. The unnamed second argument is ignored.
  if (action != kSpiGetWheelScrollLines || !value) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // -1 (a page per notch) reads as the all-ones word.
  *value = uint32_t(ui_detail::System().wheelLines);
  return true;
}

bool SystemParametersInfo(uint32_t action, uint32_t, Rect* value) {
  // The counterpart for rectangles: it accepts the work area alone and leaves value untouched on
  // failure.
  if (action != kSpiGetWorkArea || !value) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  *value = PrimaryWorkArea();
  return true;
}

}  // namespace platform
