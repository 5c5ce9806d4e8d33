#include "platform/ui/present/x11_wm.h"

#include <SDL2/SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace platform::present_detail {

namespace {

// _NET_WM_STATE's actions in a request.
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
// The request comes from an application, not a pager.
constexpr long kSourceApplication = 1;

// The atoms we ask about, interned once for the display the presenter
// uses (an atom is the server's: another display may number it otherwise).
enum AtomName : uint8_t {
  kNetWmState,
  kMaximizedVert,
  kMaximizedHorz,
  kFullscreen,
  kModal,
  kSkipTaskbar,
  kAtomCount
};
const char* const kAtomNames[kAtomCount] = {"_NET_WM_STATE",
                                            "_NET_WM_STATE_MAXIMIZED_VERT",
                                            "_NET_WM_STATE_MAXIMIZED_HORZ",
                                            "_NET_WM_STATE_FULLSCREEN",
                                            "_NET_WM_STATE_MODAL",
                                            "_NET_WM_STATE_SKIP_TASKBAR"};
struct Atoms {
  Display* display = nullptr;
  Atom atom[kAtomCount] = {};
};
Atoms interned;

// The atoms of the display, or nothing where they were not interned for it.
const Atom* AtomsOf(Display* d) { return d && d == interned.display ? interned.atom : nullptr; }

std::vector<Atom> StateAtoms(Display* d, const Atom* a, Window w) {
  std::vector<Atom> out;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, a[kNetWmState], 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data && type == XA_ATOM && format == 32) {
    const auto* items = reinterpret_cast<const Atom*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

}  // namespace

uint32_t WindowFlagsFor(bool popup, bool sizable, bool toolWindow, bool owned) {
  // Menus, lists and tips are override-redirect: no window manager moves,
  // frames, focuses or lists them, and they show exactly where we put them.
  if (popup) return SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
  uint32_t flags = 0;
  // A window with a sizing border may be sized and maximised by the window
  // manager too: without this its size hints fix it at its first size.
  if (sizable) flags |= SDL_WINDOW_RESIZABLE;
  // A tool window has no task-bar button, nor has a window of another.
  if (toolWindow || owned) flags |= SDL_WINDOW_SKIP_TASKBAR;
  return flags;
}

void TieToOwner(SDL_Window* window, SDL_Window* owner) {
  // WM_TRANSIENT_FOR: a dialog stays above the window it belongs to,
  // whatever is clicked, and is iconified and restored with it.
  if (window && owner && window != owner) (void)SDL_SetWindowModalFor(window, owner);
}

void LimitSize(SDL_Window* window, int32_t width, int32_t height) {
  // The minimum of the size hints: the window manager sizes no smaller.
  if (window) SDL_SetWindowMinimumSize(window, std::max(1, width), std::max(1, height));
}

void X11InternAtoms(void* display) {
  interned = Atoms{};
  auto* d = static_cast<Display*>(display);
  if (!d) return;
  // One round trip for all of them.
  if (XInternAtoms(d, const_cast<char**>(kAtomNames), kAtomCount, False, interned.atom))
    interned.display = d;
}

NetWmState X11ReadNetWmState(void* display, uint32_t window) {
  NetWmState state;
  auto* d = static_cast<Display*>(display);
  const Atom* a = AtomsOf(d);
  if (!a || !window) return state;
  bool v = false, h = false;
  for (const Atom s : StateAtoms(d, a, Window(window))) {
    v |= s == a[kMaximizedVert];
    h |= s == a[kMaximizedHorz];
    state.fullscreen |= s == a[kFullscreen];
    state.modal |= s == a[kModal];
    state.skipTaskbar |= s == a[kSkipTaskbar];
  }
  state.maximized = v && h;
  return state;
}

void X11ChangeNetWmState(void* display, uint32_t window, bool mapped, NetWmStateKind kind,
                         bool on) {
  auto* d = static_cast<Display*>(display);
  const Atom* a = AtomsOf(d);
  if (!a || !window) return;
  // Maximised: so the window manager agrees with a maximise of our own
  // (its restore, its moves of the window). Modal: a click on the owner
  // the dialog blocks goes to the dialog, which comes to the front. Skip
  // the task bar: an owned window has no button there, as on Windows.
  std::vector<Atom> changed;
  if (kind == NetWmStateKind::kMaximized) {
    changed = {a[kMaximizedVert], a[kMaximizedHorz]};
  } else if (kind == NetWmStateKind::kModal) {
    changed = {a[kModal]};
  } else {
    changed = {a[kSkipTaskbar]};
  }
  if (!mapped) {
    std::vector<Atom> now = StateAtoms(d, a, Window(window));
    for (const Atom c : changed) {
      now.erase(std::remove(now.begin(), now.end(), c), now.end());
      if (on) now.push_back(c);
    }
    XChangeProperty(d, Window(window), a[kNetWmState], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(now.data()), int(now.size()));
    XFlush(d);
    return;
  }
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = Window(window);
  e.xclient.message_type = a[kNetWmState];
  e.xclient.format = 32;
  e.xclient.data.l[0] = on ? kStateAdd : kStateRemove;
  e.xclient.data.l[1] = long(changed[0]);
  e.xclient.data.l[2] = changed.size() > 1 ? long(changed[1]) : 0;
  e.xclient.data.l[3] = kSourceApplication;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

std::vector<int> X11StackingPlaces(void* display, const std::vector<uint32_t>& windows) {
  std::vector<int> places(windows.size(), -1);
  auto* d = static_cast<Display*>(display);
  if (!d) return places;
  // The children bottom first, and the parent.
  const auto tree = [&](Window w, std::vector<Window>* children) -> Window {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &count)) parent = 0;
    if (kids && children) children->assign(kids, kids + count);
    if (kids) XFree(kids);
    return parent;
  };
  const Window root = DefaultRootWindow(d);
  std::vector<Window> top;
  (void)tree(root, &top);
  for (size_t i = 0; i < windows.size(); ++i) {
    // Up to the root's child that holds it: a frame nests a few deep.
    Window w = Window(windows[i]);
    for (int depth = 0; w && depth < 16; ++depth) {
      const Window parent = tree(w, nullptr);
      if (parent != root) {
        w = parent;
        continue;
      }
      const auto it = std::find(top.begin(), top.end(), w);
      if (it != top.end()) places[i] = int(it - top.begin());
      break;
    }
  }
  return places;
}

bool X11WindowPlace(void* display, uint32_t window, int32_t* x, int32_t* y, int32_t* width,
                    int32_t* height) {
  if (!display || !window) return false;
  auto* d = static_cast<Display*>(display);
  XWindowAttributes a;
  Window child = 0;
  int rx = 0, ry = 0;
  if (!XGetWindowAttributes(d, Window(window), &a) ||
      !XTranslateCoordinates(d, Window(window), DefaultRootWindow(d), 0, 0, &rx, &ry, &child))
    return false;
  *x = rx;
  *y = ry;
  *width = a.width;
  *height = a.height;
  return true;
}

}  // namespace platform::present_detail
