#include "platform/ui/present/x11_wm.h"

#include <SDL2/SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace platform::present_detail {

namespace {

// _NET_WM_STATE's actions in a request.
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
// The request comes from an application, not a pager.
constexpr long kSourceApplication = 1;

Atom Intern(Display* d, const char* name) { return XInternAtom(d, name, False); }

std::vector<Atom> StateAtoms(Display* d, Window w) {
  std::vector<Atom> out;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, Intern(d, "_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data && type == XA_ATOM && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    out.assign(atoms, atoms + count);
  }
  if (data) XFree(data);
  return out;
}

}  // namespace

uint32_t WindowFlagsFor(bool popup, bool sizable, bool toolWindow) {
  // Menus, lists and tips are override-redirect: no window manager moves,
  // frames, focuses or lists them, and they show exactly where we put them.
  if (popup) return SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
  uint32_t flags = 0;
  // A window with a sizing border may be sized and maximised by the window
  // manager too: without this its size hints fix it at its first size.
  if (sizable) flags |= SDL_WINDOW_RESIZABLE;
  // A tool window has no task-bar button.
  if (toolWindow) flags |= SDL_WINDOW_SKIP_TASKBAR;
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

NetWmState X11ReadNetWmState(void* display, uint32_t window) {
  NetWmState state;
  if (!display || !window) return state;
  auto* d = static_cast<Display*>(display);
  const Atom vertical = Intern(d, "_NET_WM_STATE_MAXIMIZED_VERT");
  const Atom horizontal = Intern(d, "_NET_WM_STATE_MAXIMIZED_HORZ");
  const Atom fullscreen = Intern(d, "_NET_WM_STATE_FULLSCREEN");
  const Atom modal = Intern(d, "_NET_WM_STATE_MODAL");
  bool v = false, h = false;
  for (const Atom a : StateAtoms(d, Window(window))) {
    v |= a == vertical;
    h |= a == horizontal;
    state.fullscreen |= a == fullscreen;
    state.modal |= a == modal;
  }
  state.maximized = v && h;
  return state;
}

void X11ChangeNetWmState(void* display, uint32_t window, bool mapped, NetWmStateKind kind,
                         bool on) {
  if (!display || !window) return;
  auto* d = static_cast<Display*>(display);
  const Atom state = Intern(d, "_NET_WM_STATE");
  // Maximised: so the window manager agrees with a maximise of our own
  // (its restore, its moves of the window). Modal: a click on the owner
  // the dialog blocks goes to the dialog, which comes to the front.
  std::vector<Atom> atoms;
  if (kind == NetWmStateKind::kMaximized) {
    atoms = {Intern(d, "_NET_WM_STATE_MAXIMIZED_VERT"), Intern(d, "_NET_WM_STATE_MAXIMIZED_HORZ")};
  } else {
    atoms = {Intern(d, "_NET_WM_STATE_MODAL")};
  }
  if (!mapped) {
    std::vector<Atom> now = StateAtoms(d, Window(window));
    for (const Atom a : atoms) {
      now.erase(std::remove(now.begin(), now.end(), a), now.end());
      if (on) now.push_back(a);
    }
    XChangeProperty(d, Window(window), state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(now.data()), int(now.size()));
    XFlush(d);
    return;
  }
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = Window(window);
  e.xclient.message_type = state;
  e.xclient.format = 32;
  e.xclient.data.l[0] = on ? kStateAdd : kStateRemove;
  e.xclient.data.l[1] = long(atoms[0]);
  e.xclient.data.l[2] = atoms.size() > 1 ? long(atoms[1]) : 0;
  e.xclient.data.l[3] = kSourceApplication;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

}  // namespace platform::present_detail
