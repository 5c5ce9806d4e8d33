// The window's placement and geometry: frame insets, monitor areas, moving
// and sizing by client or frame rectangle, placement records, limits,
// zoom, full screen.
#include <algorithm>
#include <cstdint>

#include "ormund/core/CNumeric.h"
#include "ormund/drawing/SystemGeometry.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/windows/desktop/CDesktop.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The cast does not clamp, so the rounded
// value must fit 32 bits.
int32_t Round(double value) { return static_cast<int32_t>(RoundHalfAwayFromZero(value)); }

// A placement is worked out in 64 bits and held within half the range of a
// coordinate, so that a state no screen holds (a margin, size or share far
// beyond its monitor) puts the window far off, with a width that still
// fits, instead of overflowing.
constexpr int64_t kFarthestPlacement = LargestInt32() / 2;

int64_t Hold(int64_t value) { return std::clamp(value, -kFarthestPlacement, kFarthestPlacement); }

// The clamp comes before the cast, since converting a double outside the integer's range is
// undefined.
int64_t HeldRound(double value) {
  const double farthest = static_cast<double>(kFarthestPlacement);
  return static_cast<int64_t>(RoundHalfAwayFromZero(std::clamp(value, -farthest, farthest)));
}

// The rectangle is in the window's own coordinates, starting at 0,0. A null handle or a failed
// call gives an empty one.
CRect ClientRectOf(platform::WindowHandle handle) {
  platform::Rect r;
  return handle && platform::GetClientRect(handle, &r) ? FromSystemRect(r) : CRect();
}

}  // namespace

// Measures how far the frame's edges lie from the client's. A frame of 100,100,500,400 around a
// client of 108,131,492,392 gives insets of -8,-31,8,8, so left and top are normally negative.
// Adding the insets to a client rectangle yields the frame, and subtracting them goes back. The
// early returns keep the insets measured last.
void CWindow::UpdateFrameInsets() {
  if (!fHandle) return;
  platform::Rect frame;
  if (!platform::GetWindowRect(fHandle, &frame)) return;
  CRect client = ClientRectOf(fHandle);
  platform::Point origin;
  (void)platform::ClientToScreen(fHandle, &origin);
  client.Offset(origin.x, origin.y);
  // A window far off every coordinate the system keeps measures nothing.
  if (!(client.left >= -16383 && client.top >= -16383) && !client.HasArea()) return;
  fFrameInsets = CRect(frame.left - client.left, frame.top - client.top, frame.right - client.right,
                       frame.bottom - client.bottom);
}

// Maps the client's 0,0 corner to the coordinates the window is moved in: the parent's client area
// for an MDI document, the screen for other windows.
CPoint CWindow::GetClientOrigin() const {
  if (!fHandle) return CPoint();
  platform::Point p;
  if (IsMDIDocument())
    (void)platform::MapWindowPoints(fHandle, fParentHandle, &p, 1);
  else
    (void)platform::ClientToScreen(fHandle, &p);
  return FromSystemPoint(p);
}

// An MDI document lives inside its parent, so the parent's client area stands in for the monitor
// and the kind is ignored. Otherwise the desktop is refreshed first, so that a changed monitor
// layout is seen.
CRect CWindow::GetMonitorArea(int32_t kind) {
  if (IsMDIDocument()) return ClientRectOf(fParentHandle);
  CDesktop* desktop = CDesktop::Instance(true);
  desktop->Refresh();
  const CMonitorInfo* monitor = desktop->GetDefaultMonitor(kind);
  return monitor ? monitor->fWork : CRect();
}

// Unlike GetMonitorArea, this follows the window to the monitor it overlaps most.
CRect CWindow::GetCurrentMonitorArea() {
  if (IsMDIDocument()) return ClientRectOf(fParentHandle);
  return GetMonitorAreaForClient();
}

CRect CWindow::GetMonitorAreaForClient() {
  CDesktop* desktop = CDesktop::Instance(true);
  desktop->Refresh();
  const CMonitorInfo* monitor = desktop->GetMonitorMostOverlapping(CurrentClientRect());
  return monitor ? monitor->fWork : CRect();
}

CRect CWindow::GetFrameRect() const {
  platform::Rect r;
  return fHandle && platform::GetWindowRect(fHandle, &r) ? FromSystemRect(r) : CRect();
}

CRect CWindow::GetFrameRectInParent() const {
  CRect frame = GetFrameRect();
  if (IsMDIDocument() && fParentHandle) {
    platform::Point origin;
    (void)platform::ClientToScreen(fParentHandle, &origin);
    // The system reports frames in screen coordinates, while a child window is moved in its
    // parent's.
    frame.Offset(-origin.x, -origin.y);
  }
  return frame;
}

CRect CWindow::GetClientRectInParent() const {
  if (!fHandle) return CRect();
  CRect client = ClientRectOf(fHandle);
  const CPoint origin = GetClientOrigin();
  client.Offset(origin.x, origin.y);
  return client;
}

// ---- Placement records ----

CRect CWindow::ComputeRectFromState(const CWindowState& state) {
  // The margins come off the area first, so the percentages below are shares of what remains.
  CRect area = GetMonitorArea(state.GetMonitor());
  area.InsetByMargins(
      CRect(state.GetSlopX(), state.GetSlopY(), state.GetSlopX(), state.GetSlopY()));
  UpdateFrameInsets();
  const int64_t extraW = int64_t{fFrameInsets.right} - fFrameInsets.left;
  const int64_t extraH = int64_t{fFrameInsets.bottom} - fFrameInsets.top;
  // A negative size is a percentage of the area and covers the frame: -50 of 1920 with 16 of extra
  // gives a frame of 960 and a client of 944. A positive size is the client in pixels: 800 gives a
  // frame of 816. Zero becomes a client of 1.
  auto extent = [](int32_t size, int64_t areaSize, int64_t extra, int64_t& frame, int64_t& client) {
    if (size < 0) {
      frame = HeldRound(static_cast<double>(areaSize) * (-static_cast<double>(size) / 100.0));
      client = frame - extra;
    } else {
      client = size > 1 ? size : 1;
      frame = client + extra;
    }
  };
  // A negative position is a percentage of the space the frame leaves free: -50 centers a frame of
  // 960 in 1920 by starting it at 480. Zero or more is a pixel offset from the area's start.
  auto place = [](int32_t position, int64_t areaStart, int64_t areaSize, int64_t frame) {
    if (position < 0)
      return areaStart + HeldRound(static_cast<double>(areaSize - frame) *
                                   (-static_cast<double>(position) / 100.0));
    return areaStart + position;
  };
  int64_t frameW, clientW, frameH, clientH;
  extent(state.GetSize().x, area.Width(), extraW, frameW, clientW);
  extent(state.GetSize().y, area.Height(), extraH, frameH, clientH);
  const int64_t left = place(state.GetPosition().x, area.left, area.Width(), frameW);
  const int64_t top = place(state.GetPosition().y, area.top, area.Height(), frameH);
  // Steps from the frame's corner to the client's: 480 with a left inset of -8 gives 488. Each
  // edge is held on its own, so left and right differ by at most twice the farthest placement,
  // which still fits 32 bits.
  const int64_t clientLeft = Hold(left - fFrameInsets.left);
  const int64_t clientTop = Hold(top - fFrameInsets.top);
  return CRect(static_cast<int32_t>(clientLeft), static_cast<int32_t>(clientTop),
               static_cast<int32_t>(Hold(clientLeft + clientW)),
               static_cast<int32_t>(Hold(clientTop + clientH)));
}

void CWindow::ApplyWindowState() {
  CRect rect;
  // Only the default state is worked out afresh. Full screen goes back to the user rectangle, and
  // the other states use the last one. This sets a rectangle and does not maximize or minimize the
  // window.
  switch (fState.GetState()) {
    case kWinState_Default:
      rect = ComputeRectFromState(fState);
      break;
    case kWinState_FullScreen:
      rect = fState.GetUserRect();
      break;
    default:
      rect = fState.GetLastRect();
      break;
  }
  SetClientRect(rect);
}

void CWindow::SaveWindowState() {
  if (!fHandle) return;
  UpdateFrameInsets();
  platform::WindowPlacement placement;
  (void)platform::GetWindowPlacement(fHandle, &placement);
  // Full screen is tested first because it is this class's own flag, which the system's zoomed and
  // iconic tests do not know. A hidden window that matches no branch leaves the record as it was.
  if (IsFullScreen()) {
    fState.Set(kWinState_FullScreen, CurrentClientRect(), fFullScreenSaved);
  } else if (platform::IsZoomed(fHandle) || platform::IsIconic(fHandle)) {
    // The system keeps the restored position as a frame rectangle. Taking the insets off stores a
    // client rectangle, as the other branches do.
    CRect normal = FromSystemRect(placement.normalPosition);
    normal.SubtractEdges(fFrameInsets);
    fState.Set(platform::IsZoomed(fHandle) ? kWinState_Maximized : kWinState_Minimized, normal);
  } else if (platform::IsWindowVisible(fHandle)) {
    fState.Set(kWinState_Normal, CurrentClientRect());
  }
}

// ---- Moving and sizing ----

void CWindow::FollowClientSize() {
  // Brings the view into line with the native client area. The change travels as a rectangle of
  // edge differences: a client 800 wide over bounds of 780 passes 20 on the right and 0 on the
  // left.
  const CRect client = ClientRectOf(fHandle);
  const CRect bounds = GetBounds();
  const int32_t dw = client.Width() - bounds.Width();
  const int32_t dh = client.Height() - bounds.Height();
  if (dw || dh) AdjustToParentResize(CRect(0, 0, dw, dh));
  Invalidate();
  // A buffered window is drawn and flushed at once instead of waiting for a paint message.
  if (IsBuffered()) {
    UpdateNow();
    Flush();
  }
}

// Takes a frame rectangle, already in the parent's coordinates for a child window. The view is not
// resized here: a caller that changes the size must call FollowClientSize afterwards.
void CWindow::MoveClientAndFollow(const CRect& frame) {
  (void)platform::MoveWindow(fHandle, frame.left, frame.top, frame.Width(), frame.Height(),
                             platform::IsWindowVisible(fHandle));
}

// Leaving full screen comes first and calls back into this method with the saved rectangle; the
// requested one is applied after that.
void CWindow::SetClientRect(const CRect& rect) {
  LeaveFullScreen();
  if (!fHandle) return;
  CRect frame = rect;
  frame.AddEdges(fFrameInsets);
  MoveClientAndFollow(frame);
  UpdateFrameInsets();
  // The frame is worked out again from the same client rectangle with the new insets. If a menu
  // grows from one row to two, 20 pixels higher, the first move leaves the client 20 short and the
  // second makes up for it.
  CRect again = rect;
  again.AddEdges(fFrameInsets);
  // The insets may change with the size (a menu bar that wraps).
  if (again != frame) MoveClientAndFollow(again);
  FollowClientSize();
}

// The frame is given outright, so one move is enough; the insets are measured afterwards for later
// conversions.
void CWindow::SetFrameRect(const CRect& rect) {
  LeaveFullScreen();
  if (!fHandle) return;
  MoveClientAndFollow(rect);
  UpdateFrameInsets();
  FollowClientSize();
}

// Each amount is added to its edge, so a positive left or top shrinks the client area while a
// positive right or bottom enlarges it.
void CWindow::InsetBy(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!left && !top && !right && !bottom) return;
  CRect client = CurrentClientRect();
  client.left += left;
  client.top += top;
  client.right += right;
  client.bottom += bottom;
  SetClientRect(client);
}

// A width or height below 1 leaves both dimensions alone. The client's top-left corner stays in
// place.
void CWindow::SetSize(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return;
  const CRect client = CurrentClientRect();
  SetClientRect(CRect(client.left, client.top, client.left + width, client.top + height));
}

void CWindow::GrowBy(int32_t dx, int32_t dy) {
  if (!dx && !dy) return;
  InsetBy(0, 0, dx, dy);
}

// Here the port's bounds lead and the view follows; the native window is not moved.
void CWindow::SyncToClientSize() {
  CRect bounds;
  CWindowPort::GetBounds(bounds);
  AdoptClientSize(bounds.GetSize());
}

void CWindow::AdoptClientSize(const CPoint& size) {
  const CRect view = CView::GetBounds();
  // An empty size, such as a minimized window reports, is ignored so that the child views are not
  // squeezed to nothing.
  if (size.x <= 0 || size.y <= 0) return;
  if (size.x == view.Width() && size.y == view.Height()) return;
  AdjustToParentResize(CRect(0, 0, size.x - view.Width(), size.y - view.Height()));
  Invalidate();
  if (IsBuffered() && fHandle) {
    (void)platform::RedrawWindow(fHandle, nullptr, {},
                                 platform::kRdwFrame | platform::kRdwUpdateNow |
                                     platform::kRdwNoChildren | platform::kRdwInvalidate);
    Refresh(true);
    Flush();
  }
}

void CWindow::MoveClientTo(const CPoint& point) {
  LeaveFullScreen();
  if (!fHandle) return;
  // Read after leaving full screen, which can resize the view.
  const CRect bounds = CView::GetBounds();
  CRect frame(point.x, point.y, point.x + bounds.Width(), point.y + bounds.Height());
  frame.AddEdges(fFrameInsets);
  MoveClientAndFollow(frame);
}

// Keeps the frame's current width and height and changes the corner alone, so the view needs no
// resizing.
void CWindow::MoveFrameTo(const CPoint& point) {
  if (!fHandle) return;
  const CRect frame = GetFrameRectInParent();
  MoveClientAndFollow(CRect(point.x, point.y, point.x + frame.Width(), point.y + frame.Height()));
}

void CWindow::MoveBy(const CPoint& delta) {
  CPoint origin = GetClientOrigin();
  origin += delta;
  MoveClientTo(origin);
}

// Mode 2 centers over the owner's frame: an owner from 100 to 900 and a window 400 wide give a
// left edge of 300. Mode 1, or mode 2 without an owner, uses the main monitor's area. Other modes
// do nothing.
void CWindow::Center(int32_t mode) {
  const CRect frame = GetFrameRectInParent();
  CRect area;
  CWindow* owner = mode == 2 ? GetOwnerWindow() : nullptr;
  if (mode == 2 && owner) {
    area = owner->GetFrameRect();
    MoveFrameTo(CPoint(area.left + (area.Width() - frame.Width()) / 2,
                       area.top + (area.Height() - frame.Height()) / 2));
    return;
  }
  if (mode != 1 && mode != 2) return;
  area = GetMonitorArea(kMonitor_Main);
  // The area's own top-left is not added: a work area that does not start
  // at the screen's corner shifts the result.
  MoveFrameTo(CPoint(area.Width() / 2 - frame.Width() / 2, area.Height() / 2 - frame.Height() / 2));
}

// The factors are shares of the free space: 0 puts the frame at the left or top edge, 1 at the
// right or bottom. A factor of 0.5 with an area 1920 wide and a frame of 800 gives an offset of
// 560.
void CWindow::PlaceAt(double fx, double fy) {
  const CRect area = IsMDIDocument() ? ClientRectOf(fParentHandle) : GetMonitorArea(kMonitor_Main);
  const CRect frame = GetFrameRectInParent();
  MoveFrameTo(CPoint(area.left + Round((area.Width() - frame.Width()) * fx),
                     area.top + Round((area.Height() - frame.Height()) * fy)));
}

void CWindow::EnforceSizeLimits() {
  if (!IsNormalState()) return;
  const CPoint size = CView::GetBounds().GetSize();
  const CPoint min = GetMinimumSize();
  const CPoint max = GetMaximumSize();
  // The minimum must not exceed the maximum, or the clamp is undefined. A width of 150 with a
  // minimum of 200 passes a growth of 50 to GrowBy.
  const int32_t w = std::clamp(size.x, min.x, max.x);
  const int32_t h = std::clamp(size.y, min.y, max.y);
  if (w != size.x || h != size.y) GrowBy(w - size.x, h - size.y);
}

void CWindow::ConstrainToDesktop(bool adjustSize) {
  if (!fHandle || !IsNormalState()) return;
  CRect frame = GetFrameRectInParent();
  CRegion allowed;
  CRect area;
  if (IsMDIDocument()) {
    area = ClientRectOf(fParentHandle);
    allowed.SetRect(area);
  } else {
    CDesktop* desktop = CDesktop::Instance(true);
    desktop->Refresh();
    desktop->GetWorkRegion(allowed);
    const CMonitorInfo* monitor = desktop->GetMonitorMostOverlapping(frame);
    area = monitor ? monitor->fWork : CRect();
  }
  // What remains after the subtraction is the part of the frame outside the allowed region. If
  // nothing remains, the window is left where it is.
  CRegion outside(frame);
  outside.Subtract(allowed);
  if (outside.IsEmpty()) return;
  if (adjustSize) {
    const CPoint min = GetMinimumSize();
    // The minimum is a client size, so the frame's extra is added before comparing: 200 with
    // insets of -8 and 8 makes 216. The minimum is applied last and wins over an area that is too
    // small for it.
    const int32_t minW = min.x + fFrameInsets.right - fFrameInsets.left;
    const int32_t minH = min.y + fFrameInsets.bottom - fFrameInsets.top;
    const int32_t w = std::max(std::min(frame.Width(), area.Width()), minW);
    const int32_t h = std::max(std::min(frame.Height(), area.Height()), minH);
    frame.right = frame.left + w;
    frame.bottom = frame.top + h;
  }
  // Moves toward the one monitor picked above, or the parent's client area, even though the test
  // may have used a wider region.
  frame.MoveInside(area);
  SetFrameRect(frame);
}

// Works out the zoomed client rectangle and returns true when the window already has it, which
// lets a caller tell zooming in from zooming back.
bool CWindow::ComputeZoomRect(CRect& out) {
  CRect area = GetCurrentMonitorArea();
  area.InsetByMargins(GetMonitorMargins());
  area.SubtractEdges(fFrameInsets);
  const CRect client = CurrentClientRect();
  const CPoint max = GetMaximumSize();
  // Starts at the current corner and takes the smaller of the maximum size and the area. From 300
  // with a width of 1800 the right edge is 2100, past an area ending at 1920, so the rectangle is
  // moved inside next.
  out = CRect(client.left, client.top, client.left + std::min(max.x, area.Width()),
              client.top + std::min(max.y, area.Height()));
  out.MoveInside(area);
  return out == client;
}

// ---- Display states ----

void CWindow::ShowMaximized() {
  // Full screen is this class's own state and the system knows nothing of it, so it is ended
  // before the system changes the display state.
  LeaveFullScreen();
  if (fHandle) (void)platform::ShowWindow(fHandle, platform::kSwShowMaximized);
}

void CWindow::ShowMinimized() {
  LeaveFullScreen();
  if (fHandle) (void)platform::ShowWindow(fHandle, platform::kSwShowMinimized);
}

void CWindow::ShowNormal() {
  LeaveFullScreen();
  if (fHandle) (void)platform::ShowWindow(fHandle, platform::kSwShowNormal);
}

void CWindow::EnterFullScreen(bool holdBars) {
  if (IsFullScreen() || IsMDIDocument() || !fHandle) return;
  // Saved before anything moves, since LeaveFullScreen restores this rectangle.
  fFullScreenSaved = CurrentClientRect();
  CDesktop* desktop = CDesktop::Instance(true);
  desktop->Refresh();
  const CMonitorInfo* monitor = desktop->GetMonitorMostOverlapping(fFullScreenSaved);
  // The monitor's full bounds, not its work area, so that the window also covers the taskbar.
  const CRect bounds = monitor ? monitor->fMonitor : CRect();
  if (monitor && monitor->IsMain()) {
    // Remembers that BeginFullScreen was called, so that leaving makes the matching EndFullScreen
    // call.
    SetWindowFlag(kWindowFullScreenHoldsBars, true);
    desktop->BeginFullScreen(holdBars);
  } else {
    SetWindowFlag(kWindowFullScreenHoldsBars, false);
  }
  SetClientRect(bounds);
  // Set after the move: SetClientRect begins by leaving full screen and, with the flag already
  // set, would go back to the saved rectangle first.
  SetWindowFlag(kWindowFullScreen, true);
}

void CWindow::LeaveFullScreen() {
  if (!IsFullScreen()) return;
  // Cleared before SetClientRect, which calls this method again; with the flag still set the two
  // would call each other without end.
  SetWindowFlag(kWindowFullScreen, false);
  SetClientRect(fFullScreenSaved);
  if (fWindowFlags & kWindowFullScreenHoldsBars) {
    SetWindowFlag(kWindowFullScreenHoldsBars, false);
    CDesktop::Instance(true)->EndFullScreen();
  }
}

// The holdBars choice matters on entering; leaving relies on the flag recorded then.
void CWindow::ToggleFullScreen(bool holdBars) {
  if (IsFullScreen())
    LeaveFullScreen();
  else
    EnterFullScreen(holdBars);
}

}  // namespace Ormund
