/*
 * Lists the desktop's monitors over a private X connection and tells when the list may have
 * changed. Open makes the connection and asks for the events; the caller sleeps on Fd, drains them
 * with Changed and calls Read for a fresh list. Read asks the server anew each time, so nothing is
 * cached between calls. State owns the connection and the atoms that all of these use.
 */
#include "platform/ui/present/x11_monitors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace platform::present_detail {

namespace {

// More than any desktop has; a longer list is not believed.
constexpr int kMaxMonitors = 64;
// Bounds both the desktop index and the property read, which asks for at most 4 * 1024 values.
constexpr long kMaxDesktops = 1024;

struct WorkArea {
  long left = 0, top = 0, right = 0, bottom = 0;
  bool known = false;
};

}  // namespace

// Owns the connection, so an early return from Open closes it through the destructor.
struct X11Monitors::State {
  Display* display = nullptr;
  int eventBase = 0;
  Atom workArea = 0;
  Atom currentDesktop = 0;
  ~State() {
    if (display) XCloseDisplay(display);
  }

  // One CARDINAL property of the root window; empty when it is missing or
  // not what EWMH says it is.
  std::vector<long> Cardinals(Atom name, long most) const {
    std::vector<long> out;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), name, 0, most, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && count <= static_cast<unsigned long>(most)) {
      // Xlib hands format 32 items over as longs, even where a long is 64 bits wide, so they
      // cannot be read as 32-bit integers.
      const auto* items = reinterpret_cast<const long*>(data);
      out.assign(items, items + count);
    }
    // Xlib may return a buffer even when the type or format is wrong, so it is freed outside the
    // check.
    if (data) XFree(data);
    return out;
  }

  // _NET_WORKAREA of the current desktop: one rectangle over the whole
  // screen, which each monitor then meets.
  WorkArea ReadWorkArea() const {
    WorkArea w;
    long desktop = 0;
    if (const std::vector<long> d = Cardinals(currentDesktop, 1); d.size() == 1) desktop = d[0];
    if (desktop < 0 || desktop >= kMaxDesktops) desktop = 0;
    const std::vector<long> areas = Cardinals(workArea, 4 * kMaxDesktops);
    // Each desktop has four values: desktop 2 needs at least 12 and starts at index 8. A shorter
    // list leaves the area unknown, and Read then keeps whole monitors.
    if (areas.size() < size_t(4 * (desktop + 1))) return w;
    const long* a = areas.data() + 4 * desktop;
    if (a[2] <= 0 || a[3] <= 0 || a[2] > (1L << 24) || a[3] > (1L << 24)) return w;
    w.left = a[0];
    w.top = a[1];
    w.right = a[0] + a[2];
    w.bottom = a[1] + a[3];
    w.known = true;
    return w;
  }
};

X11Monitors::X11Monitors(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because unique_ptr needs the complete State to delete it.
X11Monitors::~X11Monitors() = default;

std::unique_ptr<X11Monitors> X11Monitors::Open(void* sdlDisplay) {
  if (!sdlDisplay) return nullptr;
  auto state = std::make_unique<State>();
  // With a connection of its own, Changed can discard events without taking any from SDL.
  state->display = XOpenDisplay(XDisplayString(static_cast<Display*>(sdlDisplay)));
  if (!state->display) return nullptr;
  Display* d = state->display;
  int errorBase = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(d, &state->eventBase, &errorBase) || !XRRQueryVersion(d, &major, &minor) ||
      major < 1 || (major == 1 && minor < 5))
    return nullptr;
  state->workArea = XInternAtom(d, "_NET_WORKAREA", False);
  state->currentDesktop = XInternAtom(d, "_NET_CURRENT_DESKTOP", False);
  const Window root = DefaultRootWindow(d);
  XRRSelectInput(d, root,
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  // The work area comes from the window manager, often after the mode.
  XSelectInput(d, root, PropertyChangeMask);
  // The selections above are only buffered; without the flush a caller could sleep on the
  // descriptor before the server had heard of them.
  XFlush(d);
  return std::unique_ptr<X11Monitors>(new X11Monitors(std::move(state)));
}

int X11Monitors::Fd() const { return ConnectionNumber(state_->display); }

bool X11Monitors::Changed() {
  Display* d = state_->display;
  bool changed = false;
  // Empties the queue rather than stopping at the first change: events Xlib has already read no
  // longer make the descriptor readable.
  while (XEventsQueued(d, QueuedAfterReading) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == state_->eventBase + RRScreenChangeNotify) {
      (void)XRRUpdateConfiguration(&e);  // Xlib's idea of the screen's size
      changed = true;
    } else if (e.type == state_->eventBase + RRNotify) {
      changed = true;
    } else if (e.type == PropertyNotify) {
      // Other root properties change often and say nothing about monitors.
      changed |= e.xproperty.atom == state_->workArea || e.xproperty.atom == state_->currentDesktop;
    }
  }
  return changed;
}

std::vector<X11Monitor> X11Monitors::Read() {
  Display* d = state_->display;
  std::vector<X11Monitor> out;
  int count = 0;
  XRRMonitorInfo* list = XRRGetMonitors(d, DefaultRootWindow(d), True, &count);
  if (!list) return out;
  const WorkArea work = state_->ReadWorkArea();
  for (int i = 0; i < std::min(count, kMaxMonitors); ++i) {
    const XRRMonitorInfo& m = list[i];
    if (m.width <= 0 || m.height <= 0) continue;
    X11Monitor o;
    o.left = m.x;
    o.top = m.y;
    o.right = m.x + m.width;
    o.bottom = m.y + m.height;
    o.primary = m.primary;
    o.workLeft = o.left;
    o.workTop = o.top;
    o.workRight = o.right;
    o.workBottom = o.bottom;
    if (work.known) {
      const long l = std::max<long>(o.left, work.left), t = std::max<long>(o.top, work.top);
      const long r = std::min<long>(o.right, work.right), b = std::min<long>(o.bottom, work.bottom);
      // With a work area from 0,27 to 1920,1080, a monitor of 1920 by 1080 at 0,0 gets work top
      // 27. One starting at x 1920 has l == r, no overlap, and keeps its full bounds.
      if (l < r && t < b) {
        o.workLeft = int32_t(l);
        o.workTop = int32_t(t);
        o.workRight = int32_t(r);
        o.workBottom = int32_t(b);
      }
    }
    out.push_back(o);
  }
  XRRFreeMonitors(list);
  // Stable, so the other monitors stay in the server's order.
  std::stable_partition(out.begin(), out.end(), [](const X11Monitor& m) { return m.primary; });
  return out;
}

}  // namespace platform::present_detail
