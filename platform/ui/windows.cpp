/*
 * Keeps the records of all windows and their classes, and makes, places, shows, shapes and frees
 * them. Windows form trees through parent handles and child lists; the order in a sibling list is
 * the z-order, top first, and both painting and hit testing walk it. Changes of place, size, order
 * or visibility mostly come together in SetWindowPos, which ShowWindow, MoveWindow and
 * DisplayChanged call; it stores the rectangles, then brings the framebuffer and DCs into line and
 * tells the window. Any sent message may run a procedure that destroys windows, so a record
 * pointer held across one must be looked up again from its handle before further use.
 */
#include "platform/ui/windows.h"

#include <algorithm>
#include <utility>

#include "platform/syserror.h"
#include "platform/ui/mdi.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/monitors.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/theme.h"
#include "platform/ui/window_system.h"

namespace platform {

using namespace ui_detail;

namespace {

// A larger window keeps its rectangle, but its framebuffer stops at this many pixels a side. At 4
// bytes a pixel a surface at both limits already takes 1 GiB.
constexpr int32_t kMaxFramebufferSide = 16384;

// Folds only the ASCII letters, so the result does not depend on a locale: "Edit" matches "EDIT",
// while accented letters must match exactly.
bool SameWindowClassName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char16_t(x - 32);
    if (y >= 'a' && y <= 'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The shared pointer handed back keeps the record alive for a window even after the class has left
// the list.
std::shared_ptr<ClassRecord> FindClass(std::u16string_view name) {
  for (auto& c : System().classes)
    if (SameWindowClassName(c->desc.className, name)) return c;
  return nullptr;
}

// These values are markers for a place in the z-order, not windows, so SetWindowPos must recognise
// them before it looks the handle up and reports an invalid one.
bool IsSpecialInsertAfter(WindowHandle h) {
  return h == kHwndBottom || h == kHwndTopmost || h == kHwndNoTopmost;
}

// Answers the live list, not a copy, so linking or unlinking a window invalidates iterators into
// it. A window whose parent does not resolve counts as top-level.
std::vector<WindowHandle>& SiblingList(const WindowObject& w) {
  if (WindowObject* p = PeekWindowObject(w.parent)) return p->children;
  return System().topLevel;
}

// Puts a window in its sibling list: before the first sibling it may stand
// above (topmost windows stay above the others).
void LinkAtTop(WindowObject& w) {
  auto& list = SiblingList(w);
  list.erase(std::remove(list.begin(), list.end(), w.self), list.end());
  auto it = list.begin();
  // A window without the topmost style goes below the topmost ones: with T1 and T2 topmost,
  // raising B in [T1, T2, A, B] gives [T1, T2, B, A]. Children skip this test and go straight to
  // the front.
  if (!w.parent && !(w.exStyle & kWsExTopmost))
    while (it != list.end() && IsTopmostWindow(*it)) ++it;
  list.insert(it, w.self);
}

void LinkAtBottom(WindowObject& w) {
  auto& list = SiblingList(w);
  list.erase(std::remove(list.begin(), list.end(), w.self), list.end());
  list.push_back(w.self);
}

void LinkAfter(WindowObject& w, WindowHandle after) {
  auto& list = SiblingList(w);
  // An unknown sibling, or the window itself, leaves the order as it was; this must be settled
  // before the erase below, or the window would drop out of the list.
  if (std::find(list.begin(), list.end(), after) == list.end() || after == w.self) return;
  list.erase(std::remove(list.begin(), list.end(), w.self), list.end());
  // The place is searched anew because the erase shifted the entries. Moving A after B in [A, B,
  // C] first leaves [B, C], then gives [B, A, C].
  list.insert(std::find(list.begin(), list.end(), after) + 1, w.self);
}

// Finds the list through the parent's record, so a child must be unlinked while its parent still
// lives; both SendNcDestroy and ResetWindowSystem free children first for this.
void Unlink(WindowObject& w) {
  auto& list = SiblingList(w);
  list.erase(std::remove(list.begin(), list.end(), w.self), list.end());
}

Rect ClientFromInsets(const Rect& window, const Rect& insets) {
  Rect c{window.left + insets.left, window.top + insets.top, window.right - insets.right,
         window.bottom - insets.bottom};
  // Insets wider than the window leave an empty client area at its left or top inner edge, never
  // an inverted one: a window from 0 to 10 with insets of 8 gives 8 to 2, corrected to 8 to 8.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

// The client rectangle a window's procedure makes of a window rectangle.
Rect CalcClient(WindowHandle h, const Rect& window, const Rect& oldWindow, const Rect& oldClient,
                WindowPos* pos) {
  NcCalcSizeParams p;
  p.rects[0] = window;
  p.rects[1] = oldWindow;
  p.rects[2] = oldClient;
  p.pos = pos;
  // With wParam 1 the procedure gets three rectangles and the pending position, and writes the
  // client rectangle over the first. CreateWindowExW uses the other form, wParam 0 with a single
  // rectangle.
  SendMessageW(h, kWmNcCalcSize, 1, reinterpret_cast<LParam>(&p));
  return p.rects[0];
}

// Lists a window before its descendants. EnumChildWindows relies on entry 0 being the window
// itself, and ResetWindowSystem walks the list backwards to meet children before parents.
void SubtreeOf(WindowHandle h, std::vector<WindowHandle>& out) {
  out.push_back(h);
  if (WindowObject* w = PeekWindowObject(h))
    for (WindowHandle c : w->children) SubtreeOf(c, out);
}

// Climbs from the window towards its root, so the root counts as part of its own subtree. Owner
// links are not followed: an owned dialog is not inside its owner.
bool InSubtree(WindowHandle root, WindowHandle h) {
  for (WindowHandle x = h; x;) {
    if (x == root) return true;
    const WindowObject* w = PeekWindowObject(x);
    if (!w) return false;
    x = w->parent;
  }
  return false;
}

void SendDestroy(WindowHandle h) {
  SendMessageW(h, kWmDestroy, 0, 0);
  WindowObject* w = PeekWindowObject(h);
  if (!w) return;
  // A copy, since a child's procedure may destroy siblings or change the z-order during the walk;
  // handles that went stale are dropped by the lookup in the nested call.
  const std::vector<WindowHandle> kids = w->children;
  for (WindowHandle c : kids) SendDestroy(c);
}

// Clears what the window layer holds for a handle, and sends no message of its own. Children are
// not freed here, so callers must have dealt with them already.
void FreeWindow(WindowHandle h) {
  WindowObject* w = PeekWindowObject(h);
  if (!w) return;
  Unlink(*w);
  DropWindowTimers(h);
  ForgetDCs(h);
  OnWindowGone(h);
  if (w->menu) DestroyMenu(w->menu);  // a window's bar goes with it
  if (w->systemMenu) DestroyMenu(w->systemMenu);
  // UnregisterClassW refuses a class while this count is above zero, so it has to fall exactly
  // once for each window made.
  if (w->cls && w->cls->windows > 0) --w->cls->windows;
  WindowSystem& s = System();
  if (s.focus == h) s.focus = WindowHandle{};
  if (s.capture == h) s.capture = WindowHandle{};
  if (s.active == h) s.active = WindowHandle{};
  if (s.liveWindows > 0) --s.liveWindows;
  // Comes last because the steps above still need the record, and unlinking needs the handle to
  // resolve.
  RemoveObject(AnyHandle(h), HandleKind::kWindow);
}

// Works from the leaves up, the reverse of SendDestroy: each child gets WM_NCDESTROY and is freed
// while its parent still exists, and a window's own procedure still sees a valid handle in that
// message.
void SendNcDestroy(WindowHandle h) {
  WindowObject* w = PeekWindowObject(h);
  if (!w) return;
  const std::vector<WindowHandle> kids = w->children;
  for (WindowHandle c : kids) SendNcDestroy(c);
  SendMessageW(h, kWmNcDestroy, 0, 0);
  FreeWindow(h);
}

// The deepest visible window under a point given in the parent's client
// coordinates, searching children top first.
WindowHandle DeepestAt(WindowHandle h, Point screen, bool skipDisabled) {
  // The point stays in screen coordinates at every level; the rectangles are converted instead.
  WindowObject* w = PeekWindowObject(h);
  if (!w) return WindowHandle{};
  const Rect c = ClientRectOnScreen(*w);
  // A point on the frame, outside the client area, belongs to the window itself, as children
  // cannot show there.
  if (!c.Contains(screen.x, screen.y)) return h;
  for (WindowHandle ch : w->children) {
    WindowObject* k = PeekWindowObject(ch);
    if (!k || !k->visible) continue;
    const Rect r = WindowRectOnScreen(*k);
    if (!r.Contains(screen.x, screen.y)) continue;
    if (k->hasShape && !k->shape.Contains(screen.x - r.left, screen.y - r.top)) continue;
    // The search stops at the parent, so a disabled child does not take the point and does not let
    // a sibling beneath it have it either.
    if (skipDisabled && !k->enabled) return h;
    // The first child hit decides. Siblings further down are covered at this point, so the search
    // does not come back to them.
    return DeepestAt(ch, screen, skipDisabled);
  }
  return h;
}

}  // namespace

namespace ui_detail {

WindowObject* FindWindowObject(WindowHandle h) {
  WindowObject* w = PeekWindowObject(h);
  if (!w) SetLastError(kErrorInvalidWindowHandle);
  return w;
}

bool IsTopmostWindow(WindowHandle h) {
  const WindowObject* w = PeekWindowObject(h);
  return w && (w->exStyle & kWsExTopmost);
}

// Does nothing once a thread holds the role; ResetWindowSystem gives it up by storing 0.
void ClaimUiThread() {
  if (System().uiThread == 0) System().uiThread = CurrentThreadId();
}

WindowHandle RootOf(WindowHandle h) {
  WindowObject* w = PeekWindowObject(h);
  while (w && w->parent) {
    h = w->parent;
    w = PeekWindowObject(h);
  }
  // A chain that ends in a stale handle gives null, as a null or dead starting window does.
  return w ? h : WindowHandle{};
}

Rect WindowRectOnScreen(const WindowObject& w) {
  // A child's rectangles are stored relative to its parent's client area, so the parent's client
  // origin on screen is added, recursively up to the root. With the parent's client area at (108,
  // 130), a child at (10, 20) lies at (118, 150).
  if (const WindowObject* p = PeekWindowObject(w.parent)) {
    const Rect pc = ClientRectOnScreen(*p);
    return Offset(w.window, pc.left, pc.top);
  }
  return w.window;
}

Rect ClientRectOnScreen(const WindowObject& w) {
  // The offset is the same as for the window rectangle, because both rectangles of a child are
  // kept in the parent's client coordinates.
  if (const WindowObject* p = PeekWindowObject(w.parent)) {
    const Rect pc = ClientRectOnScreen(*p);
    return Offset(w.client, pc.left, pc.top);
  }
  return w.client;
}

Point WindowOffsetInRoot(const WindowObject& w) {
  const WindowObject* root = PeekWindowObject(RootOf(w.self));
  const Rect r = WindowRectOnScreen(w);
  if (!root) return Point{};
  return Point{r.left - root->window.left, r.top - root->window.top};
}

// Measured from the root's window rectangle, not its client area, because the framebuffer holds
// the frame too. For a root with an 8 pixel frame and a 22 pixel caption its own client area
// starts at (8, 30).
Point ClientOffsetInRoot(const WindowObject& w) {
  const WindowObject* root = PeekWindowObject(RootOf(w.self));
  const Rect c = ClientRectOnScreen(w);
  if (!root) return Point{};
  return Point{c.left - root->window.left, c.top - root->window.top};
}

bool ShowsOnScreen(const WindowObject& w) {
  // A minimised child shows as its caption bar; what lies inside it does
  // not show, nor does a minimised top-level window.
  for (const WindowObject* x = &w; x; x = PeekWindowObject(x->parent))
    if (!x->visible || (x->minimized && (x != &w || !x->parent))) return false;
  return true;
}

Region VisibleRegion(const WindowObject& w, bool whole) {
  if (!ShowsOnScreen(w)) return Region{};
  // Work in screen coordinates, then move to the window's own.
  const Rect wr = WindowRectOnScreen(w);
  const Rect cr = ClientRectOnScreen(w);
  // Starts from the full rectangle and only ever takes away from it, so the order of the cuts
  // below does not change the result.
  Region vis(whole ? wr : cr);
  if (w.hasShape) {
    Region shape = w.shape;
    shape.Offset(wr.left, wr.top);
    vis.IntersectWith(shape);
  }
  if (w.style & kWsClipChildren)
    for (WindowHandle ch : w.children) {
      const WindowObject* k = PeekWindowObject(ch);
      if (!k || !k->visible) continue;
      vis = Region::Combine(vis, Region(WindowRectOnScreen(*k)), CombineMode::kDiff);
    }
  // Climbs one level at a time: first the siblings above the current window are cut out, then the
  // parent's client area and shape clip the rest. Ancestors are treated like the window itself, so
  // a sibling covering the parent also covers this window. The loop ends at the root, so other
  // top-level windows are not subtracted; each has its own framebuffer, and ScreenLayout settles
  // their overlap.
  for (const WindowObject* x = &w; x;) {
    const WindowObject* p = PeekWindowObject(x->parent);
    if (!p) break;
    if (x->style & kWsClipSiblings) {
      for (WindowHandle sib : p->children) {
        // The list runs from the top, so everything from this entry on lies beneath the window and
        // covers nothing of it.
        if (sib == x->self) break;
        const WindowObject* k = PeekWindowObject(sib);
        if (!k || !k->visible) continue;
        Region covered(WindowRectOnScreen(*k));
        if (k->hasShape) {
          Region shape = k->shape;
          const Rect kr = WindowRectOnScreen(*k);
          shape.Offset(kr.left, kr.top);
          covered.IntersectWith(shape);
        }
        vis = Region::Combine(vis, covered, CombineMode::kDiff);
      }
    }
    vis.IntersectWith(ClientRectOnScreen(*p));
    if (p->hasShape) {
      Region shape = p->shape;
      const Rect pr = WindowRectOnScreen(*p);
      shape.Offset(pr.left, pr.top);
      vis.IntersectWith(shape);
    }
    x = p;
  }
  // The result moves from screen coordinates to the caller's: its origin is the window's corner
  // for a whole-window DC and the client corner otherwise.
  const Rect origin = whole ? wr : cr;
  vis.Offset(-origin.left, -origin.top);
  return vis;
}

// The bounding rectangle, so areas that no monitor covers may be inside: 1920x1080 with 1280x1024
// to its right gives 3200x1080.
Rect VirtualScreen() {
  Rect r;
  for (const MonitorInfo& m : GetMonitors()) r = Union(r, m.monitor);
  return r;
}

std::vector<ScreenPart> ScreenLayout(Region* desktop) {
  // Holds what no window has claimed yet. Each window from the top takes its share out of it, so
  // the parts never overlap and the rest is the desktop.
  Region left(VirtualScreen());
  std::vector<ScreenPart> parts;
  for (WindowHandle h : System().topLevel) {
    const WindowObject* w = PeekWindowObject(h);
    if (!w || !w->visible || w->minimized) continue;
    Region r(w->window);
    if (w->hasShape) {
      Region shape = w->shape;
      shape.Offset(w->window.left, w->window.top);
      r.IntersectWith(shape);
    }
    r.IntersectWith(left);
    left = Region::Combine(left, r, CombineMode::kDiff);
    // A window hidden entirely under others still gets an entry, with an empty region, so callers
    // must not take an entry as proof that something shows.
    parts.push_back(ScreenPart{h, std::move(r)});
  }
  if (desktop) *desktop = std::move(left);
  return parts;
}

// Replaces the surface only when the clamped size changed. DCs are not touched here:
// CreateWindowExW and SetWindowPos call RetargetDCs later, without which DCs would go on drawing
// into the old surface.
void SyncFramebuffer(WindowObject& root) {
  // At least one pixel a side, so that a window of width or height 0 still has a surface.
  const int32_t width = int32_t(std::clamp<int64_t>(root.window.Width(), 1, kMaxFramebufferSide));
  const int32_t height = int32_t(std::clamp<int64_t>(root.window.Height(), 1, kMaxFramebufferSide));
  if (root.framebuffer && root.framebuffer->Width() == width &&
      root.framebuffer->Height() == height)
    return;
  auto fresh = Surface::Create(width, height, 32, 4, false, {});
  if (!fresh) return;  // out of memory: keep drawing into the old one
  if (root.framebuffer) {
    // Keeps the overlap, aligned at the top left: going from 640x480 to 800x400 copies 400 rows of
    // 640 pixels.
    const int32_t w = std::min(width, root.framebuffer->Width());
    const int32_t h = std::min(height, root.framebuffer->Height());
    for (int32_t y = 0; y < h; ++y)
      std::copy_n(root.framebuffer->Row(y), size_t(w) * 4, fresh->Row(y));
  }
  root.framebuffer = std::move(fresh);
}

}  // namespace ui_detail

// ---- Classes ----

uint16_t RegisterClassW(const WindowClass& wc) {
  // A class without a procedure would make every window of it fail at its first message, so it is
  // refused here.
  if (wc.className.empty() || !wc.proc || wc.windowExtra < 0 || wc.classExtra < 0) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  if (FindClass(wc.className)) {
    SetLastError(kErrorClassAlreadyExists);
    return 0;
  }
  auto rec = std::make_shared<ClassRecord>();
  rec->desc = wc;
  rec->atom = System().nextAtom++;
  // After 0xFFFF the 16-bit counter wraps to 0, which this function returns for failure, so
  // numbering starts over at 0xC000.
  if (System().nextAtom == 0) System().nextAtom = 0xC000;
  System().classes.push_back(rec);
  return rec->atom;
}

// Classes are found by name alone; the resource table argument plays no part.
bool UnregisterClassW(std::u16string_view className, const CResourceTable*) {
  auto& classes = System().classes;
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (!SameWindowClassName((*it)->desc.className, className)) continue;
    if ((*it)->windows > 0) {
      SetLastError(kErrorClassHasWindows);
      return false;
    }
    // The erase invalidates the iterator, so the loop must end here; names are unique, so there is
    // no second match to look for.
    classes.erase(it);
    return true;
  }
  SetLastError(kErrorCannotFindWindowClass);
  return false;
}

bool GetClassInfoW(std::u16string_view className, WindowClass* out) {
  auto c = FindClass(className);
  if (!c) {
    SetLastError(kErrorCannotFindWindowClass);
    return false;
  }
  if (out) *out = c->desc;
  return true;
}

// ---- Non-client geometry ----

Rect NonClientInsets(uint32_t style, uint32_t exStyle) {
  // The frame kinds do not add up: the thickest that applies wins, and only the client edge comes
  // on top. A thick frame with a normal caption gives insets of 8, 30, 8 and 8, so a 640x480
  // window keeps a client area of 624x442.
  int32_t frame = 0;
  if (style & kWsThickFrame)
    frame = 8;
  else if ((style & kWsDlgFrame) || (exStyle & kWsExDlgModalFrame))
    frame = 3;
  else if (style & kWsBorder)
    frame = 1;
  if (exStyle & kWsExClientEdge) frame += 2;
  int32_t caption = 0;
  // The caption style is more than one bit, so all of them are compared; testing for any bit would
  // give a caption to windows that only have a border.
  if ((style & kWsCaption) == kWsCaption) caption = (exStyle & kWsExToolWindow) ? 16 : 22;
  return Rect{frame, frame + caption, frame, frame};
}

bool AdjustWindowRectEx(Rect* rect, uint32_t style, bool menu, uint32_t exStyle) {
  if (!rect) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // Grows a client rectangle by the same insets that shrink a window rectangle. With a thick frame
  // and caption, (0, 0, 640, 480) becomes (-8, -30, 648, 488).
  Rect in = NonClientInsets(style, exStyle);
  // A child has no menu bar, so the flag is ignored for it.
  if (menu && !(style & kWsChild)) in.top += kMenuBarHeight;
  *rect = Rect{rect->left - in.left, rect->top - in.top, rect->right + in.right,
               rect->bottom + in.bottom};
  return true;
}

// ---- Creation and destruction ----

WindowHandle CreateWindowExW(uint32_t exStyle, std::u16string_view className,
                             std::u16string_view windowName, uint32_t style, int32_t x, int32_t y,
                             int32_t width, int32_t height, WindowHandle parent, uintptr_t menuOrId,
                             const CResourceTable* instance, void* param) {
  // Has to precede the thread check: the first thread to make a window takes the role here, and
  // later calls from other threads fail below.
  ClaimUiThread();
  InstallThemeHooks();
  if (!OnUiThread()) {
    SetLastError(kErrorWrongThread);
    return WindowHandle{};
  }
  auto cls = FindClass(className);
  if (!cls) {
    // The built-in class is registered only when somebody asks for it, so the lookup is tried a
    // second time.
    RegisterBuiltInClass(className);
    cls = FindClass(className);
  }
  if (!cls) {
    SetLastError(kErrorCannotFindWindowClass);
    return WindowHandle{};
  }
  const bool child = style & kWsChild;
  if (parent && !FindWindowObject(parent)) return WindowHandle{};
  if (child && !parent) {
    SetLastError(1406);  // a child needs a parent
    return WindowHandle{};
  }
  // Overlapped windows always have a caption and clip their siblings.
  if (!child && !(style & kWsPopup)) style |= kWsCaption | kWsClipSiblings;
  // Cascades default positions by the number of top-level windows: with two present, the new one
  // goes to (78, 78), and after eight steps the cascade starts again at (26, 26). For a top-level
  // window a default x also overrides the y that was passed.
  if (x == kCwUseDefault) {
    const int32_t n = int32_t(System().topLevel.size() % 8);
    x = child ? 0 : 26 * (n + 1);
    if (y == kCwUseDefault || !child) y = child ? 0 : 26 * (n + 1);
  }
  // A default width decides the height as well, whatever height was passed.
  if (width == kCwUseDefault) {
    width = child ? 0 : 640;
    height = child ? 0 : 480;
  }
  width = std::max(width, 0);
  height = std::max(height, 0);

  auto obj = std::make_unique<WindowObject>();
  WindowObject* w = obj.get();
  w->cls = cls;
  w->proc = cls->desc.proc;
  // These four states live in separate flags, which GetWindowLongPtrW merges back into the style.
  // The window therefore starts hidden, even with the visible style, until ShowWindow runs at the
  // end.
  w->style = style & ~(kWsVisible | kWsDisabled | kWsMinimize | kWsMaximize);
  w->exStyle = exStyle;
  w->instance = instance;
  w->thread = CurrentThreadId();
  w->enabled = !(style & kWsDisabled);
  // The same argument means two things: the id of a child, but the menu of a top-level window,
  // which then belongs to the window and is destroyed with it.
  if (child) {
    w->parent = parent;
    w->id = intptr_t(menuOrId);
  } else {
    // An owner must be top-level, so a child passed as parent stands for its root.
    if (parent) w->owner = RootOf(parent);
    if (menuOrId && IsMenu(MenuFromParam(menuOrId))) w->menu = MenuFromParam(menuOrId);
  }
  // The extra bytes are rounded up to whole 8-byte words: 12 bytes make (12 + 7) / 8 = 2 words,
  // all zero.
  w->words.assign(size_t(cls->desc.windowExtra + 7) / 8, 0);
  w->window = Rect{x, y, AddClamped(x, width), AddClamped(y, height)};
  // A provisional client area, so that messages sent before WM_NCCALCSIZE find sensible
  // coordinates.
  Rect insets = NonClientInsets(w->style, exStyle);
  if (w->menu) insets.top += kMenuBarHeight;
  w->client = ClientFromInsets(w->window, insets);
  w->normal = w->window;
  const WindowHandle h =
      HandleCast<HandleKind::kWindow>(AddObject(HandleKind::kWindow, std::move(obj)));
  w->self = h;
  // The window can now be found and is counted, so any failure from here on must go through
  // SendNcDestroy or DestroyWindow rather than a plain return.
  ++cls->windows;
  ++System().liveWindows;
  if (child)
    LinkAtBottom(*w);  // the first child made stays first (tab order)
  else
    LinkAtTop(*w);
  if (!child) SyncFramebuffer(*w);

  // The window may limit its own size before it sees WM_NCCREATE.
  if (!child && ((style & kWsThickFrame) || (w->style & kWsCaption) == kWsCaption)) {
    MinMaxInfo mm;
    SendMessageW(h, kWmGetMinMaxInfo, 0, reinterpret_cast<LParam>(&mm));
    if ((w = PeekWindowObject(h))) {
      // The upper bound is raised to the minimum when a procedure answers a maximum below it,
      // since std::clamp needs an ordered range.
      const int32_t cw = std::clamp<int32_t>(width, mm.minTrackSize.x,
                                             std::max(mm.minTrackSize.x, mm.maxTrackSize.x));
      const int32_t ch = std::clamp<int32_t>(height, mm.minTrackSize.y,
                                             std::max(mm.minTrackSize.y, mm.maxTrackSize.y));
      w->window = Rect{x, y, AddClamped(x, cw), AddClamped(y, ch)};
      w->normal = w->window;
    }
  }
  // The views may lack a terminating zero, while the structure carries plain pointers. These
  // copies live until the function returns, so they outlast both WM_NCCREATE and WM_CREATE.
  const std::u16string nameCopy(windowName);
  const std::u16string classCopy(className);
  CreateStruct cs;
  cs.createParams = param;
  cs.instance = instance;
  cs.menu = menuOrId;
  cs.parent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = style;
  cs.name = nameCopy.c_str();
  cs.className = classCopy.c_str();
  cs.exStyle = exStyle;
  const LResult nc = SendMessageW(h, kWmNcCreate, 0, reinterpret_cast<LParam>(&cs));
  if (!(w = PeekWindowObject(h))) return WindowHandle{};
  // A window that refuses WM_NCCREATE has never seen WM_CREATE, so it gets WM_NCDESTROY but no
  // WM_DESTROY.
  if (!nc) {
    SendNcDestroy(h);
    SetLastError(kErrorInvalidParameter);
    return WindowHandle{};
  }
  w->created = true;
  // The procedure receives the window rectangle and shrinks it in place to the client rectangle.
  Rect calc = w->window;
  SendMessageW(h, kWmNcCalcSize, 0, reinterpret_cast<LParam>(&calc));
  if (!(w = PeekWindowObject(h))) return WindowHandle{};
  w->client = calc;
  // Repeated because the size limits, or a procedure called meanwhile, may have changed the window
  // rectangle since the first time.
  if (!child) SyncFramebuffer(*w);
  RetargetDCs();  // DCs taken while the window was being made
  // By now creation counts as begun, so a refusal takes the full path of destruction, WM_DESTROY
  // included.
  if (SendMessageW(h, kWmCreate, 0, reinterpret_cast<LParam>(&cs)) == -1) {
    DestroyWindow(h);
    SetLastError(kErrorInvalidParameter);
    return WindowHandle{};
  }
  if (!(w = PeekWindowObject(h))) return WindowHandle{};
  SendMessageW(h, kWmSize, kSizeRestored,
               MakeLParam(int32_t(w->client.Width()), int32_t(w->client.Height())));
  if (!(w = PeekWindowObject(h))) return WindowHandle{};
  SendMessageW(h, kWmMove, 0, MakeLParam(w->client.left, w->client.top));
  if (!PeekWindowObject(h)) return WindowHandle{};
  // Showing waits until the window knows its size and place. If both state bits are set,
  // maximising wins.
  if (style & kWsVisible) {
    if (style & kWsMaximize)
      ShowWindow(h, kSwShowMaximized);
    else if (style & kWsMinimize)
      ShowWindow(h, kSwShowMinNoActive);
    else
      ShowWindow(h, child ? kSwShowNA : kSwShow);
  }
  if (child && (exStyle & kWsExMdiChild) && PeekWindowObject(h)) MdiChildCreated(h);
  // Showing and activating send messages too, so the window may be gone although its creation
  // succeeded.
  return PeekWindowObject(h) ? h : WindowHandle{};
}

bool DestroyWindow(WindowHandle h) {
  WindowObject* w = FindWindowObject(h);
  if (!w) return false;
  if (!OnUiThread()) {
    SetLastError(kErrorWrongThread);
    return false;
  }
  // A procedure may call this again for the same window while it is being destroyed; the second
  // call changes nothing and reports success.
  if (w->destroying) return true;
  w->destroying = true;
  if (!w->parent) {
    // Collected first, because destroying them removes entries from the list being searched.
    std::vector<WindowHandle> owned;
    for (WindowHandle t : System().topLevel)
      if (const WindowObject* o = PeekWindowObject(t); o && o->owner == h) owned.push_back(t);
    for (WindowHandle o : owned) DestroyWindow(o);
  }
  // Hiding comes first so that what lay beneath is repainted and the DCs are retargeted while the
  // record still exists.
  if ((w = PeekWindowObject(h)) && w->visible)
    SetWindowPos(h, WindowHandle{}, 0, 0, 0, 0,
                 kSwpHideWindow | kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpNoActivate);
  if (!PeekWindowObject(h)) return true;
  HandOnActivation(h);
  std::vector<WindowHandle> tree;
  SubtreeOf(h, tree);
  // Marks the whole tree before any message goes out, so that a procedure destroying one of its
  // children during WM_DESTROY does not free it out of turn.
  for (WindowHandle t : tree)
    if (WindowObject* x = PeekWindowObject(t)) x->destroying = true;
  // Two passes: WM_DESTROY travels from the parent down with all windows still alive, then
  // WM_NCDESTROY goes from the leaves up and frees them.
  SendDestroy(h);
  SendNcDestroy(h);
  return true;
}

bool IsWindow(WindowHandle h) { return PeekWindowObject(h) != nullptr; }

// Needs the visible flag at every level up to a root. Unlike ShowsOnScreen it ignores minimising,
// so a minimised window still counts as visible.
bool IsWindowVisible(WindowHandle h) {
  for (const WindowObject* x = PeekWindowObject(h); x; x = PeekWindowObject(x->parent)) {
    if (!x->visible) return false;
    if (!x->parent) return true;
  }
  return false;
}

bool IsWindowEnabled(WindowHandle h) {
  const WindowObject* w = PeekWindowObject(h);
  return w && w->enabled;
}

bool IsIconic(WindowHandle h) {
  const WindowObject* w = PeekWindowObject(h);
  return w && w->minimized;
}

bool IsZoomed(WindowHandle h) {
  const WindowObject* w = PeekWindowObject(h);
  return w && w->maximized;
}

bool IsChild(WindowHandle parent, WindowHandle h) {
  const WindowObject* w = PeekWindowObject(h);
  // The search starts at the window's parent, so a window is not its own child, while descendants
  // at any depth count.
  return w && w->parent && InSubtree(parent, w->parent);
}

ThreadId GetWindowThreadProcessId(WindowHandle h) {
  const WindowObject* w = FindWindowObject(h);
  return w ? w->thread : 0;
}

// ---- Relations ----

WindowHandle GetParent(WindowHandle h) {
  const WindowObject* w = FindWindowObject(h);
  if (!w) return WindowHandle{};
  if (w->parent) return w->parent;
  // Only a popup reports its owner here; another top-level window gives null even when it has one.
  return (w->style & kWsPopup) ? w->owner : WindowHandle{};
}

WindowHandle GetAncestor(WindowHandle h, uint32_t flags) {
  const WindowObject* w = FindWindowObject(h);
  if (!w) return WindowHandle{};
  switch (flags) {
    case kGaParent:
      return w->parent;
    case kGaRoot:
      return RootOf(h);
    case kGaRootOwner: {
      WindowHandle r = RootOf(h);
      // Follows owners upwards, so a dialog owned by a dialog ends at the main window.
      for (const WindowObject* x = PeekWindowObject(r); x && x->owner;
           x = PeekWindowObject(x->owner))
        r = x->owner;
      return r;
    }
    default:
      SetLastError(kErrorInvalidParameter);
      return WindowHandle{};
  }
}

WindowHandle GetWindow(WindowHandle h, uint32_t relation) {
  const WindowObject* w = FindWindowObject(h);
  if (!w) return WindowHandle{};
  if (relation == kGwOwner) return w->owner;
  if (relation == kGwChild) return w->children.empty() ? WindowHandle{} : w->children.front();
  // A live window stays in its list until it is freed, so the list has at least one entry. "Next"
  // leads down the z-order and "previous" up.
  const auto& list = SiblingList(*w);
  const auto it = std::find(list.begin(), list.end(), h);
  switch (relation) {
    case kGwHwndFirst:
      return list.front();
    case kGwHwndLast:
      return list.back();
    case kGwHwndNext:
      return (it != list.end() && it + 1 != list.end()) ? *(it + 1) : WindowHandle{};
    case kGwHwndPrev:
      return (it != list.end() && it != list.begin()) ? *(it - 1) : WindowHandle{};
    default:
      SetLastError(kErrorInvalidParameter);
      return WindowHandle{};
  }
}

bool EnumThreadWindows(ThreadId thread, EnumWindowsProc callback, LParam data) {
  if (!callback) return false;
  // A snapshot, since the callback may create, destroy or reorder windows; handles that died
  // meanwhile are skipped.
  const std::vector<WindowHandle> list = System().topLevel;
  for (WindowHandle h : list) {
    const WindowObject* w = PeekWindowObject(h);
    if (!w || w->thread != thread) continue;
    if (!callback(h, data)) return false;
  }
  return true;
}

bool EnumChildWindows(WindowHandle parent, EnumWindowsProc callback, LParam data) {
  if (!callback || !FindWindowObject(parent)) return false;
  std::vector<WindowHandle> tree;
  SubtreeOf(parent, tree);
  // Entry 0 is the parent itself and is left out. The list was fixed beforehand, so children made
  // by the callback are not visited.
  for (size_t i = 1; i < tree.size(); ++i)
    if (PeekWindowObject(tree[i]) && !callback(tree[i], data)) return false;
  return true;
}

std::u16string GetClassNameW(WindowHandle h) {
  const WindowObject* w = FindWindowObject(h);
  return w && w->cls ? w->cls->desc.className : std::u16string();
}

WindowHandle WindowFromPoint(Point screen) { return ui_detail::WindowFromPointBelow(screen, {}); }

WindowHandle ui_detail::WindowFromPointBelow(Point screen, WindowHandle above) {
  const std::vector<WindowHandle>& order = System().topLevel;
  auto from = order.begin();
  if (above) {
    from = std::find(order.begin(), order.end(), above);
    // A window that is not in the top-level list has nothing below it, so the answer is null
    // rather than a search from the top.
    if (from == order.end()) return WindowHandle{};
    ++from;
  }
  for (auto it = from; it != order.end(); ++it) {
    const WindowHandle h = *it;
    const WindowObject* w = PeekWindowObject(h);
    if (!w || !w->visible || w->minimized) continue;
    if (!w->window.Contains(screen.x, screen.y)) continue;
    // The shape is kept in window coordinates; a point in a cut-out corner falls through to the
    // next window.
    if (w->hasShape && !w->shape.Contains(screen.x - w->window.left, screen.y - w->window.top))
      continue;
    if (!LayeredHitTest(*w, screen)) continue;
    // Disabled children are passed over in favour of their parent, but the top-level window itself
    // is answered even when disabled.
    return DeepestAt(h, screen, true);
  }
  return WindowHandle{};
}

// Looks at direct children only, and unlike WindowFromPoint takes neither shapes nor the enabled
// state into account. A point outside the client area gives null; one that hits no child gives the
// parent.
WindowHandle ChildWindowFromPoint(WindowHandle parent, Point client) {
  const WindowObject* p = FindWindowObject(parent);
  if (!p) return WindowHandle{};
  if (!Rect{0, 0, int32_t(p->client.Width()), int32_t(p->client.Height())}.Contains(client.x,
                                                                                    client.y))
    return WindowHandle{};
  for (WindowHandle ch : p->children) {
    const WindowObject* k = PeekWindowObject(ch);
    if (k && k->visible && k->window.Contains(client.x, client.y)) return ch;
  }
  return parent;
}

// ---- Words ----

intptr_t GetWindowLongPtrW(WindowHandle h, int32_t index) {
  const WindowObject* w = FindWindowObject(h);
  if (!w) return 0;
  switch (index) {
    case kGwlpWndProc:
      return ProcToLong(w->proc);
    case kGwlpHInstance:
      return reinterpret_cast<intptr_t>(w->instance);
    case kGwlpHwndParent:
      return HandleToParam(w->parent ? w->parent : w->owner);
    case kGwlpId:
      return w->id;
    case kGwlStyle:
      // The state bits are put together from the flags each time, so the answer follows ShowWindow
      // and EnableWindow without the stored style changing.
      return intptr_t(w->style | (w->visible ? kWsVisible : 0) | (w->enabled ? 0 : kWsDisabled) |
                      (w->minimized ? kWsMinimize : 0) | (w->maximized ? kWsMaximize : 0));
    case kGwlExStyle:
      return intptr_t(w->exStyle);
    case kGwlpUserData:
      return w->userData;
    default:
      break;
  }
  // The index is a byte offset into the extra words and must be a multiple of 8: 8 reads the
  // second word, while 4 is refused.
  if (index < 0 || index % 8 != 0 || size_t(index / 8) >= w->words.size()) {
    SetLastError(kErrorInvalidIndex);
    return 0;
  }
  return w->words[size_t(index / 8)];
}

intptr_t SetWindowLongPtrW(WindowHandle h, int32_t index, intptr_t value) {
  WindowObject* w = FindWindowObject(h);
  if (!w) return 0;
  intptr_t old = 0;
  switch (index) {
    case kGwlpWndProc:
      if (!value) {
        SetLastError(kErrorInvalidParameter);
        return 0;
      }
      old = ProcToLong(w->proc);
      w->proc = reinterpret_cast<WindowProc>(value);
      return old;
    case kGwlpId:
      old = w->id;
      w->id = value;
      return old;
    case kGwlStyle: {
      old = GetWindowLongPtrW(h, kGwlStyle);
      const uint32_t s = uint32_t(value);
      // The minimise and maximise bits in the value are dropped here, while visible and enabled go
      // to their flags at once, without a message.
      w->style = s & ~(kWsVisible | kWsDisabled | kWsMinimize | kWsMaximize);
      w->visible = s & kWsVisible;
      w->enabled = !(s & kWsDisabled);
      return old;
    }
    case kGwlExStyle:
      old = intptr_t(w->exStyle);
      w->exStyle = uint32_t(value);
      return old;
    case kGwlpUserData:
      old = w->userData;
      w->userData = value;
      return old;
    case kGwlpHwndParent:
      // Only a top-level window can change its link this way, and it is the owner that changes. A
      // value that names no live window leaves it without one.
      if (!w->parent) {
        old = HandleToParam(w->owner);
        w->owner = RootOf(WindowFromParam(uintptr_t(value)));
        return old;
      }
      SetLastError(kErrorInvalidParameter);
      return 0;
    default:
      break;
  }
  if (index < 0 || index % 8 != 0 || size_t(index / 8) >= w->words.size()) {
    SetLastError(kErrorInvalidIndex);
    return 0;
  }
  old = w->words[size_t(index / 8)];
  w->words[size_t(index / 8)] = value;
  return old;
}

LResult CallWindowProcW(intptr_t proc, WindowHandle window, uint32_t message, WParam wParam,
                        LParam lParam) {
  if (!proc) return 0;
  return reinterpret_cast<WindowProc>(proc)(window, message, wParam, lParam);
}

// ---- Text ----

bool SetWindowTextW(WindowHandle h, std::u16string_view text) {
  if (!FindWindowObject(h)) return false;
  // The message carries a pointer to text ending in zero, which a view does not promise.
  const std::u16string copy(text);
  return SendMessageW(h, kWmSetText, 0, reinterpret_cast<LParam>(copy.c_str())) != 0;
}

std::u16string GetWindowTextW(WindowHandle h) {
  if (!FindWindowObject(h)) return {};
  const LResult n = SendMessageW(h, kWmGetTextLength, 0, 0);
  if (n <= 0) return {};
  // One place more than the length, for the terminating zero that WM_GETTEXT writes.
  std::u16string buffer(size_t(n) + 1, u'\0');
  const LResult got =
      SendMessageW(h, kWmGetText, WParam(buffer.size()), reinterpret_cast<LParam>(buffer.data()));
  // Both answers come from the window's procedure, so the second is held between 0 and the
  // announced length; that also trims the terminating zero.
  buffer.resize(size_t(std::clamp<LResult>(got, 0, n)));
  return buffer;
}

int32_t GetWindowTextLengthW(WindowHandle h) {
  if (!FindWindowObject(h)) return 0;
  return int32_t(SendMessageW(h, kWmGetTextLength, 0, 0));
}

// ---- Geometry ----

bool GetWindowRect(WindowHandle h, Rect* rect) {
  const WindowObject* w = FindWindowObject(h);
  if (!w || !rect) return false;
  *rect = WindowRectOnScreen(*w);
  return true;
}

bool GetClientRect(WindowHandle h, Rect* rect) {
  const WindowObject* w = FindWindowObject(h);
  if (!w || !rect) return false;
  *rect = Rect{0, 0, int32_t(w->client.Width()), int32_t(w->client.Height())};
  return true;
}

bool ClientToScreen(WindowHandle h, Point* p) {
  const WindowObject* w = FindWindowObject(h);
  if (!w || !p) return false;
  const Rect c = ClientRectOnScreen(*w);
  p->x = AddClamped(p->x, c.left);
  p->y = AddClamped(p->y, c.top);
  return true;
}

bool ScreenToClient(WindowHandle h, Point* p) {
  const WindowObject* w = FindWindowObject(h);
  if (!w || !p) return false;
  const Rect c = ClientRectOnScreen(*w);
  // Widened before the sign changes, because the lowest 32-bit value has no positive counterpart.
  p->x = AddClamped(p->x, -int64_t(c.left));
  p->y = AddClamped(p->y, -int64_t(c.top));
  return true;
}

bool MapWindowPoints(WindowHandle from, WindowHandle to, Point* points, uint32_t count) {
  if (!points && count) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // A null window stands for the screen and keeps the origin (0, 0). Both origins are found before
  // a point is changed, so a failure leaves the array as it was.
  Point a{}, b{};
  if (from && !ClientToScreen(from, &a)) return false;
  if (to && !ClientToScreen(to, &b)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // Moves by the difference of the two origins: from a client area at (100, 50) to one at (30,
    // 20), the point (5, 5) becomes (75, 35).
    points[i].x = AddClamped(points[i].x, int64_t(a.x) - b.x);
    points[i].y = AddClamped(points[i].y, int64_t(a.y) - b.y);
  }
  return true;
}

bool SetWindowPos(WindowHandle h, WindowHandle insertAfter, int32_t x, int32_t y, int32_t width,
                  int32_t height, uint32_t flags) {
  WindowObject* w = FindWindowObject(h);
  if (!w) return false;
  if (insertAfter && !IsSpecialInsertAfter(insertAfter) && !FindWindowObject(insertAfter))
    return false;
  WindowPos pos{h, insertAfter, x, y, width, height, flags};
  if (flags & kSwpNoMove) {
    pos.x = w->window.left;
    pos.y = w->window.top;
  }
  if (flags & kSwpNoSize) {
    pos.cx = int32_t(w->window.Width());
    pos.cy = int32_t(w->window.Height());
  }
  if (!(flags & kSwpNoSendChanging)) {
    // The procedure may rewrite the position, size, order and flags in the structure, so the steps
    // after it mostly read that instead of the arguments.
    SendMessageW(h, kWmWindowPosChanging, 0, reinterpret_cast<LParam>(&pos));
    if (!(w = PeekWindowObject(h))) return false;
  }
  // The sizes are limited only now, since the procedure may have written negative ones.
  pos.cx = std::max(pos.cx, 0);
  pos.cy = std::max(pos.cy, 0);
  const Rect oldWindow = w->window;
  const Rect oldClient = w->client;
  // Taken before anything changes: a child that is about to vanish must still have its old area
  // repainted.
  const bool wasShowing = ShowsOnScreen(*w);
  const Rect oldOnScreen = w->window;
  const Rect newWindow{pos.x, pos.y, AddClamped(pos.x, pos.cx), AddClamped(pos.y, pos.cy)};
  const bool sized = newWindow.Width() != oldWindow.Width() ||
                     newWindow.Height() != oldWindow.Height() || (flags & kSwpFrameChanged);
  Rect newClient;
  if (sized) {
    newClient = CalcClient(h, newWindow, oldWindow, oldClient, &pos);
    if (!(w = PeekWindowObject(h))) return false;
  } else {
    // A plain move does not ask the procedure. The client area shifts along with the window: going
    // from left 100 to 150 takes a client left of 108 to 158.
    newClient = Offset(oldClient, int64_t(newWindow.left) - oldWindow.left,
                       int64_t(newWindow.top) - oldWindow.top);
  }
  w->window = newWindow;
  w->client = newClient;
  // The restored rectangle follows the window only in its ordinary state. ShowWindow sets the
  // state flags before calling here, so an icon's or a maximised place never overwrites it.
  if (!w->minimized && !w->maximized) w->normal = newWindow;
  bool restacked = false;  // a child's new place among its siblings must show
  if (!(pos.flags & kSwpNoZOrder)) {
    const std::vector<WindowHandle> before = SiblingList(*w);
    const WindowHandle after = pos.insertAfter;
    if (after == kHwndTopmost) {
      // The style has to change before the relinking, because LinkAtTop reads it to decide which
      // windows it may pass.
      w->exStyle |= kWsExTopmost;
      LinkAtTop(*w);
    } else if (after == kHwndNoTopmost) {
      w->exStyle &= ~kWsExTopmost;
      LinkAtTop(*w);
    } else if (after == kHwndBottom) {
      LinkAtBottom(*w);
    } else if (!after) {
      LinkAtTop(*w);
    } else {
      LinkAfter(*w, after);
    }
    // Compares the whole list, so raising a window that is already on top causes no repaint.
    restacked = SiblingList(*w) != before;
  }
  bool shown = false, hidden = false;
  if ((pos.flags & kSwpShowWindow) && !w->visible) w->visible = shown = true;
  if ((pos.flags & kSwpHideWindow) && w->visible) {
    w->visible = false;
    hidden = true;
  }
  if (!w->parent) SyncFramebuffer(*w);
  const bool showing = ShowsOnScreen(*w);
  if (w->parent) {
    // A child draws into its root's framebuffer, so moving, hiding or restacking it means
    // repainting in the parent. Having shown before is enough, as its old area must be filled.
    if (wasShowing || showing) {
      if (sized || shown || hidden || restacked || !(oldWindow == newWindow))
        ExposeInParent(*w, oldWindow);
    }
  } else if (showing && (sized || shown)) {
    // A top-level window that only moves is not repainted: its pixels are in its own framebuffer
    // and go with it.
    InvalidateClient(h, nullptr, true, true, true);
  }
  (void)oldOnScreen;
  // Comes after the rectangles, order, visibility and framebuffer are final, as the DCs' targets
  // and clips depend on them.
  RetargetDCs();
  if (hidden) HandOnActivation(h);
  if (!(w = PeekWindowObject(h))) return true;
  // Activates only a window this call has made visible; ShowWindow handles one that was visible
  // before.
  if (shown && !w->parent && !(pos.flags & kSwpNoActivate)) {
    SetActiveWindow(h);
    if (!(w = PeekWindowObject(h))) return true;
  }
  // Tells the receiver what stayed the same. A change of state keeps the size flag clear, so a
  // window maximised at its old size still learns of it.
  if (w->client.Width() == oldClient.Width() && w->client.Height() == oldClient.Height() &&
      !(pos.flags & kSwpStateChanged))
    pos.flags |= kSwpNoClientSize;
  if (w->client.left == oldClient.left && w->client.top == oldClient.top)
    pos.flags |= kSwpNoClientMove;
  // Read back from the record, since a procedure may have moved the window again during
  // activation.
  pos.x = w->window.left;
  pos.y = w->window.top;
  pos.cx = int32_t(w->window.Width());
  pos.cy = int32_t(w->window.Height());
  SendMessageW(h, kWmWindowPosChanged, 0, reinterpret_cast<LParam>(&pos));
  return true;
}

bool MoveWindow(WindowHandle h, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  return SetWindowPos(h, WindowHandle{}, x, y, width, height,
                      kSwpNoZOrder | kSwpNoActivate | (repaint ? 0 : kSwpNoRedraw));
}

// Raises a visible window without activating it, as SetWindowPos activates only what it has just
// shown.
bool BringWindowToTop(WindowHandle h) {
  return SetWindowPos(h, kHwndTop, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize);
}

namespace {

Rect MaximizedRect(WindowHandle h) {
  MinMaxInfo mm;
  SendMessageW(h, kWmGetMinMaxInfo, 0, reinterpret_cast<LParam>(&mm));
  Rect r{mm.maxPosition.x, mm.maxPosition.y, mm.maxPosition.x + mm.maxSize.x,
         mm.maxPosition.y + mm.maxSize.y};
  // A document asking for more than its MDI client gets the client, its
  // frame beyond the edges: the client clips whatever lies further out.
  if (Rect limit; MdiMaximizedPlace(h, &limit)) {
    const Rect inside = Intersect(r, limit);
    // A wish that lies wholly outside the client gets the client's place, so the document cannot
    // vanish.
    return inside.IsEmpty() ? limit : inside;
  }
  // A top-level window asking for more than its monitor gets the work area
  // with at most its frame beyond it, so its caption and buttons show.
  const WindowObject* w = PeekWindowObject(h);
  MonitorInfo mi;
  if (w && !w->parent && GetMonitorInfoW(MonitorFromWindow(h, kMonitorDefaultToPrimary), &mi)) {
    const int32_t edge = NonClientInsets(w->style, w->exStyle).left;
    // With a work area of 1920x1040 at (0, 0) and an 8 pixel frame the limit is (-8, -8, 1928,
    // 1048), so a wish for 3000x2000 at (0, 0) ends as 1928x1048.
    const Rect limit{mi.work.left - edge, mi.work.top - edge, mi.work.right + edge,
                     mi.work.bottom + edge};
    const Rect inside = Intersect(r, limit);
    // A rectangle that misses the work area altogether is kept as the window asked for it.
    if (!inside.IsEmpty()) r = inside;
  }
  return r;
}

}  // namespace

namespace {

// Where a child minimised now lies, in its parent's client coordinates:
// a caption bar in the first place along the bottom of the parent's client
// area that no other minimised child takes, left to right, then a row up.
Rect IconicPlace(const WindowObject& w) {
  const Rect in = NonClientInsets(w.style, w.exStyle);
  const int32_t width = std::max<int32_t>(GetSystemMetrics(kSmCxMinimized), in.left + in.right);
  const int32_t height = std::max<int32_t>(in.top + in.bottom, 1);
  const WindowObject* p = PeekWindowObject(w.parent);
  const int32_t cw = p ? int32_t(p->client.Width()) : width;
  const int32_t ch = p ? int32_t(p->client.Height()) : height;
  // At least one column, even in a parent narrower than a single bar; this also keeps the
  // divisions below valid.
  const int32_t columns = std::max(1, cw / width);
  for (int32_t slot = 0; slot < 4096; ++slot) {
    // Slots count from the bottom left. With bars of 160x28 in a 400x300 client area there are two
    // columns, and slot 3 lies at x 160, y 300 - 2 * 28 = 244.
    const int32_t x = (slot % columns) * width;
    const int32_t y = ch - (slot / columns + 1) * height;
    const Rect place{x, y, x + width, y + height};
    bool taken = false;
    if (p)
      for (WindowHandle sibling : p->children) {
        const WindowObject* o = PeekWindowObject(sibling);
        if (o && o != &w && o->visible && o->minimized && !Intersect(o->window, place).IsEmpty())
          taken = true;
      }
    if (!taken) return place;
  }
  // With every slot tried and taken, the bar goes to the first place and overlaps another.
  return Rect{0, ch - height, width, ch};
}

}  // namespace

bool ShowWindow(WindowHandle h, int32_t command) {
  WindowObject* w = FindWindowObject(h);
  if (!w) return false;
  const bool wasVisible = w->visible;
  const bool child = bool(w->parent);
  if (command == kSwHide) {
    // Hiding a hidden window sends nothing. Every path that completes answers whether the window
    // was visible before.
    if (!wasVisible) return false;
    SendMessageW(h, kWmShowWindow, 0, 0);
    if (!PeekWindowObject(h)) return true;
    SetWindowPos(h, WindowHandle{}, 0, 0, 0, 0,
                 kSwpHideWindow | kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpNoActivate);
    return true;
  }
  // The two commands that show without activating and these two that minimise leave the active
  // window alone.
  const bool activating = command != kSwShowNoActivate && command != kSwShowNA &&
                          command != kSwShowMinNoActive && command != kSwMinimize;
  const bool activate = !child && activating;
  if (!wasVisible) {
    SendMessageW(h, kWmShowWindow, 1, 0);
    if (!(w = PeekWindowObject(h))) return false;
  }
  uint32_t flags = kSwpShowWindow | (activate ? 0 : kSwpNoActivate);
  Rect target = w->window;
  switch (command) {
    case kSwShowMinimized:
    case kSwMinimize:
    case kSwShowMinNoActive:
      if (!w->minimized) {
        // A maximised window already has its restored rectangle saved; storing the present one
        // would lose it.
        if (!w->maximized) w->normal = w->window;
        w->maximized = false;
        // A top-level window leaves the screen (the desktop shows its
        // icon); a child stays in its parent as a caption bar.
        target = child ? IconicPlace(*w) : Rect{-32000, -32000, -32000 + 160, -32000 + 28};
        w->minimized = true;
        flags |= kSwpFrameChanged;
      }
      break;
    case kSwShowMaximized:
      if (!w->maximized) {
        // Coming from the minimised state, the saved rectangle is kept, since the present one is
        // only the icon's place.
        if (!w->minimized) w->normal = w->window;
        target = MaximizedRect(h);
        if (!(w = PeekWindowObject(h))) return false;
        w->maximized = true;
        w->minimized = false;
        flags |= kSwpFrameChanged;
      }
      break;
    case kSwShowNormal:
    case kSwRestore:
    case kSwShowDefault:
      if (w->minimized || w->maximized) {
        // Cleared before SetWindowPos, which then treats the window as an ordinary one and records
        // its rectangle as the restored one.
        w->minimized = w->maximized = false;
        target = w->normal;
        flags |= kSwpFrameChanged;
      }
      break;
    default:
      flags |= kSwpNoMove | kSwpNoSize;
      break;
  }
  // A changed state must reach WM_SIZE even when the size stayed.
  if (flags & kSwpFrameChanged) flags |= kSwpStateChanged;
  // An activating command puts the window on top, as the null place means the front; otherwise its
  // z-order is kept.
  SetWindowPos(h, WindowHandle{}, target.left, target.top, int32_t(target.Width()),
               int32_t(target.Height()), flags | (activate ? 0 : kSwpNoZOrder));
  // Covers a window that was visible already, which SetWindowPos does not activate.
  if (activate && PeekWindowObject(h) && System().active != h) SetActiveWindow(h);
  // A child coming into view with an activating command is activated
  // within its parent: an MDI client makes it the active document.
  if (child && activating && !wasVisible && PeekWindowObject(h))
    SendMessageW(h, kWmChildActivate, 0, 0);
  return wasVisible;
}

bool GetWindowPlacement(WindowHandle h, WindowPlacement* placement) {
  const WindowObject* w = FindWindowObject(h);
  if (!w || !placement) return false;
  placement->showCommand = w->minimized   ? kSwShowMinimized
                           : w->maximized ? kSwShowMaximized
                                          : kSwShowNormal;
  // A minimised or maximised window reports where it would be restored to, not where it lies now.
  placement->normalPosition = (w->minimized || w->maximized) ? w->normal : w->window;
  return true;
}

bool SetWindowPlacement(WindowHandle h, const WindowPlacement& placement) {
  WindowObject* w = FindWindowObject(h);
  if (!w) return false;
  const Rect n = placement.normalPosition;
  // In these states only the saved rectangle changes, and it takes effect at the next restore; an
  // ordinary window moves at once.
  if (w->minimized || w->maximized)
    w->normal = n;
  else
    SetWindowPos(h, WindowHandle{}, n.left, n.top, int32_t(n.Width()), int32_t(n.Height()),
                 kSwpNoZOrder | kSwpNoActivate);
  if (!PeekWindowObject(h)) return true;
  const int32_t cmd = int32_t(placement.showCommand);
  if (cmd != kSwShowNormal || IsIconic(h) || IsZoomed(h)) ShowWindow(h, cmd);
  return true;
}

namespace {

bool OnSomeMonitor(const Rect& r) { return bool(MonitorFromRect(r, kMonitorDefaultToNull)); }

// The rectangle, its size kept, inside the work area of the monitor
// nearest it (from its top-left where it is larger).
Rect OntoNearestMonitor(const Rect& r) {
  MonitorInfo mi;
  if (!GetMonitorInfoW(MonitorFromRect(r, kMonitorDefaultToNearest), &mi)) return r;
  const int32_t w = int32_t(r.Width()), h = int32_t(r.Height());
  // The inner maximum keeps the range ordered for a rectangle wider than the work area: width 2500
  // in 0 to 1920 gives an upper bound of 0, so it starts at the left edge. A 640 wide one at 2500
  // moves to 1280.
  const int32_t x = std::clamp(r.left, mi.work.left, std::max(mi.work.left, mi.work.right - w));
  const int32_t y = std::clamp(r.top, mi.work.top, std::max(mi.work.top, mi.work.bottom - h));
  return Rect{x, y, x + w, y + h};
}

bool SameMonitorRects(const std::vector<MonitorInfo>& a, const std::vector<MonitorInfo>& b) {
  // Compares the lists in order and by monitor rectangle only; a different number of monitors
  // makes them unequal.
  return std::equal(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const MonitorInfo& x, const MonitorInfo& y) { return x.monitor == y.monitor; });
}

}  // namespace

void DisplayChanged(const std::vector<MonitorInfo>& monitors, bool bringBack) {
  // Copied before the new list is set, for the comparison at the end.
  const std::vector<MonitorInfo> before = GetMonitors();
  SetMonitors(monitors);
  // A snapshot: a procedure may create or destroy windows meanwhile.
  const std::vector<WindowHandle> windows = System().topLevel;
  for (WindowHandle h : windows) {
    WindowObject* w = PeekWindowObject(h);
    if (!w || !w->visible) continue;
    // A minimised or maximised window is restored to a place on a monitor.
    if (bringBack && (w->minimized || w->maximized) && !OnSomeMonitor(w->normal))
      w->normal = OntoNearestMonitor(w->normal);
    Rect target = w->window;
    if (w->maximized)
      target = MaximizedRect(h);
    else if (!w->minimized && bringBack && !OnSomeMonitor(w->window))
      target = OntoNearestMonitor(w->window);
    // Asking for the maximised rectangle sends a message, so the record is looked up again.
    // Windows already in the right place are not touched.
    if (!(w = PeekWindowObject(h)) || target == w->window) continue;
    SetWindowPos(h, WindowHandle{}, target.left, target.top, int32_t(target.Width()),
                 int32_t(target.Height()), kSwpNoZOrder | kSwpNoActivate);
  }
  const std::vector<MonitorInfo> now = GetMonitors();
  if (SameMonitorRects(before, now)) return;  // a new work area only
  // The first monitor in the list is taken as the primary one, whose size the message reports
  // along with 32 bits a pixel.
  const Rect primary = now.front().monitor;
  const LParam size = MakeLParam(int32_t(primary.Width()), int32_t(primary.Height()));
  // A new snapshot, because the moves above may have made or destroyed windows.
  for (WindowHandle h : std::vector<WindowHandle>(System().topLevel))
    if (IsWindow(h)) SendMessageW(h, kWmDisplayChange, 32, size);
}

bool SetWindowRgn(WindowHandle h, RegionHandle region, bool redraw) {
  WindowObject* w = FindWindowObject(h);
  if (!w) return false;
  Region r;
  // On failure the region handle stays with the caller. On success its contents are copied and the
  // handle is deleted below, so the caller must not use it again. A null region removes the shape.
  if (region && !GetRegion(region, r)) return false;
  w->hasShape = bool(region);
  w->shape = std::move(r);
  if (region) DeleteObject(region);
  // The shape decides what the DCs may draw on, so they are retargeted even when no repaint is
  // asked for.
  RetargetDCs();
  if (redraw && ShowsOnScreen(*w)) {
    if (w->parent)
      ExposeInParent(*w, w->window);
    else
      InvalidateClient(h, nullptr, true, true, true);
  }
  return true;
}

RegionKind GetWindowRgn(WindowHandle h, RegionHandle region) {
  const WindowObject* w = FindWindowObject(h);
  if (!w || !w->hasShape) return RegionKind::kError;
  if (!SetRegion(region, w->shape)) return RegionKind::kError;
  return w->shape.Kind();
}

bool EnableWindow(WindowHandle h, bool enable) {
  WindowObject* w = FindWindowObject(h);
  if (!w) return false;
  const bool wasDisabled = !w->enabled;
  // No change means no message; the answer is the earlier state, true for disabled, not success.
  if (wasDisabled == !enable) return wasDisabled;
  if (!enable) {
    WindowSystem& s = System();
    if (s.capture && InSubtree(h, s.capture)) {
      // The window holding the mouse gets a chance to end its drag or menu itself. Its procedure
      // may have released or moved the capture, so this is checked again before it is taken away.
      SendMessageW(s.capture, kWmCancelMode, 0, 0);
      if (s.capture && InSubtree(h, s.capture)) ReleaseCapture();
    }
    if (!(w = PeekWindowObject(h))) return wasDisabled;
    w->enabled = false;
    // A disabled window must not keep the keyboard, and neither may its descendants.
    if (s.focus && InSubtree(h, s.focus)) SetFocus(WindowHandle{});
  } else {
    w->enabled = true;
  }
  if (PeekWindowObject(h)) SendMessageW(h, kWmEnable, enable ? 1 : 0, 0);
  return wasDisabled;
}

}  // namespace platform

namespace platform::ui_detail {

void ResetWindowSystem() {
  WindowSystem& s = System();
  // Whatever still lives goes without messages.
  for (WindowHandle h : std::vector<WindowHandle>(s.topLevel)) {
    std::vector<WindowHandle> tree;
    SubtreeOf(h, tree);
    // Backwards, so children go before their parents and each can still be unlinked from its
    // parent's list.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) FreeWindow(*it);
  }
  // Walks a copy and checks each handle, as freeing the windows may have deleted DCs already.
  for (const DcRecord& r : std::vector<DcRecord>(s.dcs))
    if (IsLive(AnyHandle(r.dc))) DeleteDC(r.dc);
  s.dcs.clear();
  for (DcHandle d : s.screenDCs)
    if (IsLive(AnyHandle(d))) DeleteDC(d);
  s.screenDCs.clear();
  // The atom counter is not reset, so classes registered afterwards go on from the last number.
  s.classes.clear();
  s.topLevel.clear();
  s.liveWindows = 0;
  s.active = s.focus = s.capture = WindowHandle{};
  s.appActive = false;
  {
    // Other threads may be posting at this moment, so the posted queue is emptied under its lock.
    std::lock_guard<std::mutex> lock(s.postLock);
    s.posted.clear();
    s.quit = false;
    s.quitCode = 0;
    s.cursorPos = Point{960, 540};
  }
  s.input.clear();
  s.timers.clear();
  s.nextThreadTimer = 1;
  s.asyncKeys.fill(0);
  s.syncKeys.fill(0);
  s.cursor = CursorHandle{};
  s.cursorShowCount = 0;
  s.last = Msg{};
  s.doubleClickTime = 500;
  s.swapButtons = false;
  s.wheelLines = 3;
  s.lastClick = WindowSystem::Click{};
  s.emptyPeeks = 0;
  s.screen.reset();
  s.desktop.reset();
  // Leaves the role open, so that the next thread to create a window claims it.
  s.uiThread = 0;
}

}  // namespace platform::ui_detail
