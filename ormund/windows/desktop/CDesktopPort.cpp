/*
 * Opens a display device context over a screen rectangle and converts between screen and port
 * coordinates through the context's window origin. That origin holds the port's own origin less
 * the top-left of fBounds, so a local point minus the window origin is its screen position. Open
 * must run after fBounds is set and the desktop's monitors are refreshed, because it reads both.
 */
#include "ormund/windows/desktop/CDesktopPort.h"

#include "ormund/core/OSThrow.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/windows/desktop/CDesktop.h"
#include "platform/syserror.h"
#include "platform/ui/gdi.h"
#include "platform/ui/window_paint.h"

namespace Ormund {

namespace {

CRect AllMonitors() {
  CDesktop* desktop = CDesktop::Instance(true);
  desktop->Refresh();
  CRect bounds;
  desktop->GetMonitorBounds(bounds);
  return bounds;
}

}  // namespace

CDesktopPort::CDesktopPort() : fBounds(AllMonitors()) { Open(); }

CDesktopPort::CDesktopPort(const CRect& bounds) : fBounds(bounds) {
  CDesktop::Instance(true)->Refresh();
  Open();
}

void CDesktopPort::Open() {
  fDC = platform::CreateDCW(u"DISPLAY", u"");
  if (!fDC) {
    const uint32_t code = platform::GetLastError();
    // 14 is used when the system left no error code.
    OSThrow(code ? code : 14);
  }
  (void)platform::SetWindowOrgEx(fDC, -fBounds.left, -fBounds.top, nullptr);
  // Device coordinates are the screen's: the usable areas clip as they are.
  CRegion usable;
  CDesktop::Instance(true)->GetUsableRegion(usable);
  (void)platform::SelectClipRgn(fDC, usable.GetHandle());
}

CDesktopPort::~CDesktopPort() {
  if (fDC) (void)platform::DeleteDC(fDC);
}

void CDesktopPort::GetBounds(CRect& out) { out = CRect(0, 0, fBounds.Width(), fBounds.Height()); }

void CDesktopPort::GetLocalBounds(CRect& out) {
  GetBounds(out);
  out += GetOriginPoint();
}

void CDesktopPort::GetScreenOffset(CPoint& out) { out = CPoint(fBounds.left, fBounds.top); }

// With fBounds.left = 100, Open stores a window origin of -100 and this gives -100 + 100 = 0;
// after SetOrigin with x = 10 it is -90, and this gives 10.
void CDesktopPort::GetOrigin(CPoint& out) {
  platform::Point origin;
  if (!platform::GetWindowOrgEx(fDC, &origin)) origin = platform::Point{};
  out = CPoint(origin.x + fBounds.left, origin.y + fBounds.top);
}

void CDesktopPort::SetOrigin(const CPoint& origin) {
  (void)platform::SetWindowOrgEx(fDC, origin.x - fBounds.left, origin.y - fBounds.top, nullptr);
}

void CDesktopPort::GetClip(CRegion& out) {
  // 1 means the context has a clip region; otherwise the port's whole local bounds are the answer.
  if (platform::GetClipRgn(fDC, out.GetHandle()) == 1) {
    // Device to local: the DC's own window origin maps device to screen.
    platform::Point org;
    if (!platform::GetWindowOrgEx(fDC, &org)) org = platform::Point{};
    out.Offset(org.x, org.y);
    return;
  }
  CRect bounds;
  GetLocalBounds(bounds);
  out.SetRect(bounds);
}

void CDesktopPort::SetClip(const CRegion& clip) {
  CRegion device(clip);
  platform::Point org;
  if (!platform::GetWindowOrgEx(fDC, &org)) org = platform::Point{};
  // Local to device, the reverse of GetClip: with a window origin of -100, local 50 becomes 150.
  device.Offset(-org.x, -org.y);
  (void)platform::SelectClipRgn(fDC, device.GetHandle());
}

void CDesktopPort::RestoreOriginAndClip(const CPoint& origin, const CRegion& clip) {
  // The origin goes first because SetClip converts with the window origin then in force.
  SetOrigin(origin);
  SetClip(clip);
}

}  // namespace Ormund
