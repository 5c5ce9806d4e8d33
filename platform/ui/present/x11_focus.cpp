/*
 * Small window, focus and error helpers over Xlib, taking the display as an untyped pointer so
 * that callers need no Xlib types. Those that take a display do nothing, or return an empty
 * result, when it is null. The error counter is shared by the whole process.
 */
#include "platform/ui/present/x11_focus.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace platform::present_detail {

namespace {

std::atomic<uint64_t> errors{0};
XErrorHandler previous = nullptr;

// Replaces Xlib's default handler, which would end the process on a protocol error.
int CountError(Display*, XErrorEvent*) {
  ++errors;
  return 0;
}

// A request about one window, sent at once.
void Send(void* display, uint32_t window, int (*request)(Display*, Window)) {
  if (!display || !window) return;
  auto* d = static_cast<Display*>(display);
  request(d, Window(window));
  XFlush(d);
}

}  // namespace

void X11InstallErrorCounter() {
  const XErrorHandler old = XSetErrorHandler(CountError);
  // A second install gets CountError back; storing that would make uninstalling restore the
  // counter itself.
  if (old != CountError) previous = old;
}

void X11UninstallErrorCounter() {
  // A null previous brings back Xlib's default handler.
  XSetErrorHandler(previous);
  previous = nullptr;
}

uint64_t X11ErrorCount() { return errors.load(); }

int X11ConnectionFd(void* display) {
  return display ? ConnectionNumber(static_cast<Display*>(display)) : -1;
}

void X11SetFocus(void* display, uint32_t window) {
  if (!display || !window) return;
  auto* d = static_cast<Display*>(display);
  XSetInputFocus(d, Window(window), RevertToNone, CurrentTime);
  XFlush(d);
}

uint32_t X11FocusWindow(void* display) {
  if (!display) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(static_cast<Display*>(display), &focus, &revert);
  return uint32_t(focus);
}

bool X11WindowManagerRunning(void* display) {
  if (!display) return false;
  auto* d = static_cast<Display*>(display);
  char name[32];
  // A window manager owns the selection named after its screen, WM_S0 for screen 0.
  std::snprintf(name, sizeof name, "WM_S%d", DefaultScreen(d));
  const Atom selection = XInternAtom(d, name, False);
  return selection != 0 && XGetSelectionOwner(d, selection) != 0;
}

bool X11ButtonMotion(const void* event, int32_t* x, int32_t* y) {
  const auto* e = static_cast<const XEvent*>(event);
  // Accepts motion with one of the first three buttons held; otherwise x and y stay untouched.
  if (!e || e->type != MotionNotify ||
      !(e->xmotion.state & (Button1Mask | Button2Mask | Button3Mask)))
    return false;
  *x = e->xmotion.x_root;
  *y = e->xmotion.y_root;
  return true;
}

void X11MapWindow(void* display, uint32_t window) { Send(display, window, XMapWindow); }

void X11UnmapWindow(void* display, uint32_t window) { Send(display, window, XUnmapWindow); }

void X11RaiseWindow(void* display, uint32_t window) { Send(display, window, XRaiseWindow); }

}  // namespace platform::present_detail
