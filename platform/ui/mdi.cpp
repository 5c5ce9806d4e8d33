/*
 * Runs MDI: a client window that holds document windows, and default procedures for the frame
 * around it and the documents in it. All three work on one ClientState, which StateOf finds from
 * the client's handle. Activation goes through Activate, whether it starts from a click, focus, a
 * message or a closing document, and a maximised state can be handed on with it. Sending messages
 * or moving windows can run handlers that destroy a window or the state, which is why StateOf and
 * IsWindow are often called again after such steps.
 */
#include "platform/ui/mdi.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/blit.h"
#include "platform/ui/def_window.h"
#include "platform/ui/input.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/window_system.h"
#include "platform/ui/windows.h"

namespace platform {

using namespace ui_detail;

namespace {

// Created by the client's kWmCreate and deleted by its kWmNcDestroy. Its handles may outlive their
// windows, so check them with IsWindow or Shown before use.
struct ClientState {
  WindowHandle frame;
  WindowHandle active;
  WindowHandle maximized;  // the child shown maximised, if any
  uint32_t idFirstChild = 0;
  uint32_t made = 0;          // children made by WM_MDICREATE
  std::u16string frameTitle;  // the frame's own title while a child is maximised
  // True while the frame shows the combined title; only then does frameTitle hold the frame's own.
  bool titleComposed = false;
  int32_t height = -1;  // the client's height when last sized
};

bool SameClassName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
           return fold(x) == fold(y);
         });
}

// Our state sits in the client's first window word: the framework keeps
// its own pointer in the user data and subclasses the procedure.
ClientState* StateOf(WindowHandle client) {
  WindowObject* w = PeekWindowObject(client);
  // The class is checked before the word is read, since another class may keep anything there.
  // After kWmNcDestroy the word is 0 and this returns null.
  if (!w || !w->cls || !SameClassName(w->cls->desc.className, kMdiClientClass) || w->words.empty())
    return nullptr;
  return reinterpret_cast<ClientState*>(w->words[0]);
}

// The client of an MDI child, or null.
WindowHandle ClientOf(WindowHandle child) {
  const WindowObject* w = PeekWindowObject(child);
  if (!w || !(w->exStyle & kWsExMdiChild) || !w->parent || !StateOf(w->parent))
    return WindowHandle{};
  return w->parent;
}

// The client's document children in z-order (top first).
std::vector<WindowHandle> Documents(WindowHandle client) {
  // A copy, so callers can loop over it while their calls reorder or destroy the children; a
  // handle in it may then be stale.
  std::vector<WindowHandle> out;
  if (const WindowObject* c = PeekWindowObject(client))
    for (WindowHandle h : c->children)
      if (const WindowObject* w = PeekWindowObject(h))
        if ((w->exStyle & kWsExMdiChild) && !w->destroying) out.push_back(h);
  return out;
}

// Shown by its own flag: a client still hidden has documents all the same.
bool Shown(WindowHandle h) {
  const WindowObject* w = PeekWindowObject(h);
  return w && w->visible && !w->destroying;
}

bool LooksActive(WindowHandle child) {
  const WindowHandle client = ClientOf(child);
  const ClientState* s = StateOf(client);
  return s && s->active == child && GetActiveWindow() == RootOf(client);
}

void DrawCaption(WindowHandle child, bool frameActive = true) {
  // Calls the default procedure directly: sent as a message, kWmNcActivate would reach
  // DefMDIChildProcW, which calls this function again without end.
  DefWindowProcW(child, kWmNcActivate, frameActive && LooksActive(child), 0);
}

// The child's window rectangle that puts its client area over the whole
// client (parent coordinates).
Rect MaximizedRect(WindowHandle client, WindowHandle child) {
  const WindowObject* c = PeekWindowObject(client);
  const WindowObject* w = PeekWindowObject(child);
  if (!c || !w) return Rect{};
  const Rect in = NonClientInsets(w->style, w->exStyle);
  // With insets of 4, 24, 4 and 4 (left, top, right, bottom) and an 800x600 client this is {-4,
  // -24, 804, 604}: borders and caption fall outside and the child's client area is exactly
  // 800x600.
  return Rect{-in.left, -in.top, int32_t(c->client.Width()) + in.right,
              int32_t(c->client.Height()) + in.bottom};
}

// The frame's title, and its bar's document buttons, follow the maximised
// document.
void UpdateFrameTitle(ClientState& s) {
  if (!IsWindow(s.frame)) return;
  if (s.maximized && IsWindow(s.maximized)) {
    // The frame's title is saved only on the first pass; later it is already the combined one.
    // "App" with "Doc1" gives "App - [Doc1]", and a change to "Doc2" starts again from "App".
    const bool composing = !s.titleComposed;
    if (composing) s.frameTitle = GetWindowTextW(s.frame);
    s.titleComposed = true;
    const std::u16string title = s.frameTitle + u" - [" + GetWindowTextW(s.maximized) + u"]";
    // Goes past DefFrameProcW, whose kWmSetText would take the combined text for the frame's own
    // title.
    DefWindowProcW(s.frame, kWmSetText, 0, reinterpret_cast<LParam>(title.c_str()));
    if (composing) DrawMenuBar(s.frame);
  } else if (s.titleComposed) {
    s.titleComposed = false;
    DefWindowProcW(s.frame, kWmSetText, 0, reinterpret_cast<LParam>(s.frameTitle.c_str()));
    DrawMenuBar(s.frame);
  }
}

// Makes `child` (or none) the active document: the old one hears first,
// then the new one comes to the top, takes a maximised state over and the
// focus while the frame is active.
void Activate(WindowHandle client, WindowHandle child, bool keepMaximized) {
  ClientState* s = StateOf(client);
  if (!s) return;
  const WindowHandle old = IsWindow(s->active) ? s->active : WindowHandle{};
  if (old == child) {
    if (child && GetActiveWindow() == RootOf(client) && !IsChild(child, GetFocus()) &&
        GetFocus() != child)
      SetFocus(child);
    return;
  }
  // Read before any message is sent, as a handler may change the old one's state.
  const bool carry = keepMaximized && old && IsZoomed(old);
  // Set before the messages so that the old document already draws as inactive, and a nested
  // Activate for the same child only sees to the focus.
  s->active = child;
  if (old) {
    SendMessageW(old, kWmNcActivate, 0, 0);
    SendMessageW(old, kWmMdiActivate, WParam(HandleToParam(old)), HandleToParam(child));
  }
  if (!child || !IsWindow(child)) return;
  SetWindowPos(child, kHwndTop, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
  if (carry && !IsZoomed(child)) {
    if (IsWindow(old)) ShowWindow(old, kSwRestore);
    ShowWindow(child, kSwShowMaximized);
  }
  // A handler may have destroyed the child or the client, or activated another document; that
  // later choice stands.
  if (!IsWindow(child) || !(s = StateOf(client)) || s->active != child) return;
  SendMessageW(child, kWmNcActivate, LooksActive(child), 0);
  SendMessageW(child, kWmMdiActivate, WParam(HandleToParam(old)), HandleToParam(child));
  if (IsWindow(child) && GetActiveWindow() == RootOf(client) && !IsChild(child, GetFocus()))
    SetFocus(child);
}

// A document going away: the next one takes its place (and its maximised
// state), or the frame's title comes back.
void DocumentGoing(WindowHandle client, WindowHandle child) {
  ClientState* s = StateOf(client);
  if (!s) return;
  if (const WindowObject* c = PeekWindowObject(client); c && c->destroying) {
    s->active = s->maximized = WindowHandle{};  // the whole client goes
    return;
  }
  const bool wasMaximized = s->maximized == child;
  if (wasMaximized) s->maximized = WindowHandle{};
  if (s->active == child) {
    // With active cleared, Activate sends the leaving document nothing and has no old state to
    // carry over, so the maximised state is passed on by hand below.
    s->active = WindowHandle{};
    WindowHandle next;
    // The child itself must be skipped because kWmMdiDestroy calls this before the child is marked
    // as destroying.
    for (WindowHandle h : Documents(client))
      if (h != child && Shown(h)) {
        next = h;
        break;
      }
    if (next) {
      if (wasMaximized) ShowWindow(next, kSwShowMaximized);
      Activate(client, next, false);
    }
  }
  if ((s = StateOf(client))) UpdateFrameTitle(*s);
}

void Next(WindowHandle client, WindowHandle from, bool backwards) {
  std::vector<WindowHandle> docs = Documents(client);
  std::erase_if(docs, [](WindowHandle h) { return !Shown(h) || !IsWindowEnabled(h); });
  if (docs.size() < 2) return;
  const auto at = std::find(docs.begin(), docs.end(), from);
  if (at == docs.end()) return;
  // Documents run top first. With A, B, C and A active, forwards picks B and then sends A to the
  // back: B, C, A. Backwards picks the bottom one: C, A, B.
  const WindowHandle target =
      backwards ? docs.back() : (at + 1 == docs.end() ? docs.front() : *(at + 1));
  if (target == from) return;
  Activate(client, target, true);
  // Going forwards sends the one left to the back, so every document comes round.
  if (!backwards && IsWindow(from))
    SetWindowPos(from, kHwndBottom, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
}

LResult ClientProc(WindowHandle h, uint32_t message, WParam wParam, LParam lParam) {
  ClientState* s = StateOf(h);
  switch (message) {
    case kWmCreate: {
      WindowObject* w = PeekWindowObject(h);
      if (!w || w->words.empty()) return -1;
      auto* state = new ClientState;
      state->frame = w->parent;
      const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
      if (cs && cs->createParams)
        state->idFirstChild =
            static_cast<const ClientCreateStruct*>(cs->createParams)->idFirstChild;
      w->words[0] = reinterpret_cast<intptr_t>(state);
      return 0;
    }
    case kWmNcDestroy:
      if (WindowObject* w = PeekWindowObject(h); w && !w->words.empty()) {
        delete reinterpret_cast<ClientState*>(w->words[0]);
        w->words[0] = 0;
      }
      return DefWindowProcW(h, message, wParam, lParam);
    case kWmEraseBkgnd: {
      Rect r;
      GetClientRect(h, &r);
      FillRect(HandleFromParam<HandleKind::kDC>(wParam), r, GetSysColorBrush(kColorAppWorkspace));
      return 1;
    }
    case kWmPaint: {
      // Painted here too: the framework's pane invalidates without erasing.
      PaintStruct ps;
      if (const DcHandle dc = BeginPaint(h, &ps)) {
        FillRect(dc, ps.rcPaint, GetSysColorBrush(kColorAppWorkspace));
        EndPaint(h, ps);
      }
      return 0;
    }
    case kWmSize:
      if (!s) return 0;
      if (s->maximized && IsWindow(s->maximized)) {
        const Rect r = MaximizedRect(h, s->maximized);
        SetWindowPos(s->maximized, WindowHandle{}, r.left, r.top, int32_t(r.Width()),
                     int32_t(r.Height()), kSwpNoZOrder | kSwpNoActivate);
      }
      if ((s = StateOf(h))) {
        // Minimised documents keep to the bottom edge.
        const int32_t height = HiWord(uintptr_t(lParam));
        // The first size has nothing to compare with and moves nothing. After that, 600 to 500
        // gives -100, which lifts each minimised document by 100.
        const int32_t moved = s->height < 0 ? 0 : height - s->height;
        s->height = height;
        if (moved)
          for (WindowHandle child : Documents(h)) {
            const WindowObject* w = PeekWindowObject(child);
            if (!w || !w->minimized) continue;
            SetWindowPos(child, WindowHandle{}, w->window.left, w->window.top + moved, 0, 0,
                         kSwpNoSize | kSwpNoZOrder | kSwpNoActivate);
          }
      }
      return 0;
    case kWmSetFocus:
      if (s && Shown(s->active)) SetFocus(s->active);
      return 0;
    case kWmMdiCreate: {
      const auto* mc = reinterpret_cast<const MdiCreateStruct*>(lParam);
      if (!s || !mc || !mc->className) return 0;
      Rect client;
      GetClientRect(h, &client);
      int32_t x = mc->x, y = mc->y, cx = mc->cx, cy = mc->cy;
      // A default x sets y too: a cascade of 24 pixels a step that starts over after eight, so
      // with 3 documents open it is (72, 72) and with 8 it is (0, 0).
      if (x == kCwUseDefault) x = y = int32_t(Documents(h).size() % 8) * 24;
      // A default cx sets both sizes to three quarters of the client: 600x450 in 800x600.
      if (cx == kCwUseDefault) {
        cx = int32_t(client.Width()) * 3 / 4;
        cy = int32_t(client.Height()) * 3 / 4;
      }
      const uint32_t style = mc->style | kWsChild | kWsClipSiblings | kWsClipChildren | kWsCaption |
                             kWsSysMenu | kWsThickFrame | kWsMinimizeBox | kWsMaximizeBox |
                             kWsVisible;
      // Ids are not reused: from 100 the children get 100, 101, 102, even if one has closed or
      // failed to be created.
      const uint32_t id = s->idFirstChild + s->made++;
      const WindowHandle child =
          CreateWindowExW(kWsExMdiChild, mc->className, mc->title ? mc->title : u"", style, x, y,
                          cx, cy, h, id, mc->instance, const_cast<MdiCreateStruct*>(mc));
      return child ? HandleToParam(child) : 0;
    }
    case kWmMdiDestroy: {
      const WindowHandle child = WindowFromParam(uintptr_t(wParam));
      if (ClientOf(child) != h) return 0;
      // The next document takes over first, while this one still exists.
      DocumentGoing(h, child);
      DestroyWindow(child);
      return 0;
    }
    case kWmMdiActivate: {
      const WindowHandle child = WindowFromParam(uintptr_t(wParam));
      if (ClientOf(child) == h) Activate(h, child, true);
      return 0;
    }
    case kWmMdiRestore: {
      const WindowHandle child = WindowFromParam(uintptr_t(wParam));
      if (ClientOf(child) == h) ShowWindow(child, kSwRestore);
      return 0;
    }
    case kWmMdiMaximize: {
      const WindowHandle child = WindowFromParam(uintptr_t(wParam));
      if (ClientOf(child) == h) ShowWindow(child, kSwShowMaximized);
      return 0;
    }
    // A nonzero lParam goes backwards; a null wParam means the active document.
    case kWmMdiNext: {
      WindowHandle from = WindowFromParam(uintptr_t(wParam));
      if (!from && s) from = s->active;
      if (ClientOf(from) == h) Next(h, from, lParam != 0);
      return 0;
    }
    case kWmMdiGetActive: {
      const WindowHandle active = s && IsWindow(s->active) ? s->active : WindowHandle{};
      // lParam may point to a bool, which is told whether the active document is maximised; it
      // becomes false when there is none.
      if (lParam) *reinterpret_cast<bool*>(lParam) = active && s->maximized == active;
      return active ? HandleToParam(active) : 0;
    }
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

}  // namespace

bool IsMdiClient(WindowHandle window) { return StateOf(window) != nullptr; }

LResult DefFrameProcW(WindowHandle frame, WindowHandle client, uint32_t message, WParam wParam,
                      LParam lParam) {
  ClientState* s = StateOf(client);
  // Without a live MDI client the frame behaves as an ordinary window.
  if (!s) return DefWindowProcW(frame, message, wParam, lParam);
  switch (message) {
    case kWmSize: {
      Rect r;
      if (GetClientRect(frame, &r))
        MoveWindow(client, 0, 0, int32_t(r.Width()), int32_t(r.Height()), true);
      return 0;
    }
    case kWmSetFocus:
      if (IsWindowVisible(client)) SetFocus(client);
      return 0;
    case kWmSetText:
      // While combined, a new text replaces the saved title and the document part is put back:
      // "New" becomes "New - [Doc1]".
      if (s->titleComposed) {
        const auto* text = reinterpret_cast<const char16_t*>(lParam);
        s->frameTitle = text ? std::u16string(text) : std::u16string();
        UpdateFrameTitle(*s);
        return 1;
      }
      return DefWindowProcW(frame, message, wParam, lParam);
    case kWmNcActivate: {
      const LResult r = DefWindowProcW(frame, message, wParam, lParam);
      // Sent before the frame stops being the active window.
      if ((s = StateOf(client)) && IsWindow(s->active)) DrawCaption(s->active, wParam != 0);
      return r;
    }
    default:
      return DefWindowProcW(frame, message, wParam, lParam);
  }
}

LResult DefMDIChildProcW(WindowHandle child, uint32_t message, WParam wParam, LParam lParam) {
  const WindowHandle client = ClientOf(child);
  ClientState* s = StateOf(client);
  if (!s) return DefWindowProcW(child, message, wParam, lParam);
  switch (message) {
    case kWmNcPaint:
    case kWmNcActivate:
      // wParam is ignored: the look follows from which document is active and whether its frame
      // is.
      DrawCaption(child);
      return message == kWmNcActivate ? 1 : 0;
    case kWmSetText: {
      const LResult r = DefWindowProcW(child, message, wParam, lParam);
      DrawCaption(child);
      if ((s = StateOf(client)) && s->maximized == child) UpdateFrameTitle(*s);
      return r;
    }
    case kWmSetFocus:
      if (s->active != child) Activate(client, child, true);
      return 0;
    case kWmChildActivate:
      Activate(client, child, true);
      return 0;
    case kWmGetMinMaxInfo: {
      // The defaults are filled in first; only the maximised place and size are then replaced, so
      // that a maximised child covers the client.
      DefWindowProcW(child, message, wParam, lParam);
      auto* mm = reinterpret_cast<MinMaxInfo*>(lParam);
      if (!mm) return 0;
      const Rect r = MaximizedRect(client, child);
      mm->maxPosition = Point{r.left, r.top};
      mm->maxSize = Point{int32_t(r.Width()), int32_t(r.Height())};
      return 0;
    }
    case kWmSize: {
      if (wParam == kSizeMinimized && s->active == child) {
        // The next document that is not minimised takes over, as the
        // minimised one shows only its caption.
        for (WindowHandle h : Documents(client))
          if (h != child && Shown(h) && !IsIconic(h) && IsWindowEnabled(h)) {
            Activate(client, h, false);
            break;
          }
        if (!(s = StateOf(client))) return DefWindowProcW(child, message, wParam, lParam);
      }
      if (wParam == kSizeMaximized) {
        const WindowHandle before = s->maximized;
        // Recorded before the previous one is restored: its own kWmSize then no longer matches
        // maximized and cannot clear the new value or reset the frame's title.
        s->maximized = child;
        if (before && before != child && IsWindow(before) && IsZoomed(before))
          ShowWindow(before, kSwRestore);
        if ((s = StateOf(client))) UpdateFrameTitle(*s);
      } else if (s->maximized == child) {
        s->maximized = WindowHandle{};
        UpdateFrameTitle(*s);
      }
      return DefWindowProcW(child, message, wParam, lParam);
    }
    case kWmSysCommand: {
      // The low four bits of a system command are used by the system and are masked off before
      // comparing.
      const uint32_t command = uint32_t(wParam) & 0xFFF0;
      if (command == kScNextWindow || command == kScPrevWindow) {
        SendMessageW(client, kWmMdiNext, WParam(HandleToParam(child)), command == kScPrevWindow);
        return 0;
      }
      return DefWindowProcW(child, message, wParam, lParam);
    }
    case kWmClose:
      // Closing goes through the client so that another document can take over before this one is
      // destroyed.
      SendMessageW(client, kWmMdiDestroy, WParam(HandleToParam(child)), 0);
      return 0;
    case kWmDestroy:
      // Covers a direct DestroyWindow. After kWmMdiDestroy this is the second call, which normally
      // finds the child neither active nor maximised and only refreshes the title.
      DocumentGoing(client, child);
      return DefWindowProcW(child, message, wParam, lParam);
    default:
      return DefWindowProcW(child, message, wParam, lParam);
  }
}

namespace ui_detail {

void RegisterBuiltInClass(std::u16string_view name) {
  if (!SameClassName(name, kMdiClientClass)) return;
  WindowClass wc;
  wc.className = kMdiClientClass;
  wc.proc = ClientProc;
  // Room for the one window word that holds the ClientState pointer; kWmCreate fails without it.
  wc.windowExtra = int32_t(sizeof(intptr_t));
  RegisterClassW(wc);
}

// Activates a new document if it is shown, letting it take over the maximised state of another. If
// the child is itself the maximised one, there is nothing to carry.
void MdiChildCreated(WindowHandle child) {
  const WindowHandle client = ClientOf(child);
  ClientState* s = StateOf(client);
  if (!s || !Shown(child)) return;
  const bool carry = s->maximized && IsWindow(s->maximized) && s->maximized != child;
  Activate(client, child, carry);
}

bool MdiMaximizedPlace(WindowHandle child, Rect* place) {
  const WindowHandle client = ClientOf(child);
  if (!client || !place) return false;
  *place = MaximizedRect(client, child);
  return true;
}

// Looks at the frame's direct children only. Client and document must both be shown and the
// document really zoomed, since the recorded handle alone may be out of date.
WindowHandle MdiMaximizedDocumentOf(WindowHandle frame) {
  if (const WindowObject* f = PeekWindowObject(frame))
    for (WindowHandle client : f->children)
      if (const ClientState* s = StateOf(client);
          s && Shown(client) && Shown(s->maximized) && IsZoomed(s->maximized))
        return s->maximized;
  return WindowHandle{};
}

// Walks up from the clicked window to the nearest document that is not yet active. A document
// already active does not stop the walk, so a client nested in another is handled too; a window
// with no parent ends it.
void MdiActivateOnClick(WindowHandle target) {
  for (WindowHandle h = target; h; h = GetParent(h)) {
    const WindowObject* w = PeekWindowObject(h);
    if (!w || !w->parent) return;
    const WindowHandle client = ClientOf(h);
    if (const ClientState* s = StateOf(client); s && s->active != h) {
      Activate(client, h, true);
      return;
    }
  }
}

}  // namespace ui_detail

}  // namespace platform
