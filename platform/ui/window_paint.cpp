/*
 * Keeps track of what each window has to repaint and hands out the DCs that do it. Invalidation
 * grows a window's update region and spreads to its children; BeginPaint turns that region into
 * the DC's clip and sends the frame and erase messages owed. Window DCs draw into the framebuffer
 * of their root window, whereas screen DCs draw on a composed picture whose changed part is copied
 * back. DC records sit in the shared System() state, and RetargetDCs must run after windows or
 * framebuffers change, as a DC keeps the target it was given.
 */
#include "platform/ui/window_paint.h"

#include <algorithm>

#include "platform/syserror.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/window_system.h"

namespace platform {

using namespace ui_detail;

namespace {

// How far an operation descends. kByStyle is decided by each window's own kWsClipChildren.
enum class Kids { kByStyle, kAll, kNone };

bool WithChildren(const WindowObject& w, Kids kids) {
  return kids == Kids::kAll || (kids == Kids::kByStyle && !(w.style & kWsClipChildren));
}

Rect ClientBounds(const WindowObject& w) {
  return Rect{0, 0, int32_t(w.client.Width()), int32_t(w.client.Height())};
}

// The region is in the client coordinates of h, and null stands for the whole client area. Pending
// work accumulates until it is painted or validated.
void Invalidate(WindowHandle h, const Region* region, bool erase, Kids kids, bool frame) {
  WindowObject* w = PeekWindowObject(h);
  // A window not on screen collects nothing, so showing it needs an invalidation of its own.
  if (!w || !ShowsOnScreen(*w)) return;
  Region r = region ? *region : Region(ClientBounds(*w));
  r.IntersectWith(ClientBounds(*w));
  w->update = Region::Combine(w->update, r, CombineMode::kOr);
  // The flag is sticky: a later call without erase does not withdraw an earlier request.
  if (erase && !r.IsEmpty()) w->erase = true;
  if (frame) w->frameDirty = true;
  if (!WithChildren(*w, kids)) return;
  for (WindowHandle ch : w->children) {
    const WindowObject* k = PeekWindowObject(ch);
    if (!k || !k->visible) continue;
    // Cut from the caller's region rather than the update region, so areas already pending in the
    // parent are not pushed down again.
    Region part = region ? *region : Region(ClientBounds(*w));
    part.IntersectWith(k->window);
    if (part.IsEmpty()) continue;
    // Any of it on the child's frame repaints the frame too.
    const bool onFrame = !Region::Combine(part, Region(k->client), CombineMode::kDiff).IsEmpty();
    // Child rectangles are in the parent's client coordinates. With the child's client at (20,30),
    // a part {25,35,40,50} becomes {5,5,20,20}.
    part.Offset(-k->client.left, -k->client.top);
    // kNone has already returned above, so a child gets either kAll or a fresh decision by its own
    // style.
    Invalidate(ch, &part, erase, kids == Kids::kAll ? Kids::kAll : Kids::kByStyle,
               frame || onFrame);
  }
}

// Descends for kAll alone, so kByStyle behaves like kNone here. A dirty frame and a requested
// internal paint are left standing.
void Validate(WindowHandle h, const Region* region, Kids kids) {
  WindowObject* w = PeekWindowObject(h);
  if (!w) return;
  if (region)
    w->update = Region::Combine(w->update, *region, CombineMode::kDiff);
  else
    w->update.SetEmpty();
  // With nothing left to paint the erase is no longer owed; while some area remains, it is.
  if (w->update.IsEmpty()) w->erase = false;
  if (kids != Kids::kAll) return;
  for (WindowHandle ch : w->children) {
    const WindowObject* k = PeekWindowObject(ch);
    if (!k) continue;
    if (!region) {
      Validate(ch, nullptr, kids);
      continue;
    }
    Region part = *region;
    // No clipping to the child is needed, since subtracting area outside its update region changes
    // nothing.
    part.Offset(-k->client.left, -k->client.top);
    Validate(ch, &part, kids);
  }
}

// A dirty frame or an internal paint is enough, so WM_PAINT can arrive with an empty update
// region.
bool NeedsPaint(const WindowObject& w) {
  return ShowsOnScreen(w) && (!w.update.IsEmpty() || w.frameDirty || w.internalPaint);
}

// One shared pixel that gives a DC a surface when its window has no framebuffer.
std::shared_ptr<Surface> Placeholder() {
  static std::shared_ptr<Surface> s = Surface::Create(1, 1, 32, 4, false, {});
  return s;
}

// Works from the window's state at this moment, so the result goes stale when the window moves, is
// covered or gets another framebuffer.
DcTarget TargetOf(const DcRecord& rec) {
  DcTarget t;
  t.surface = Placeholder();
  const WindowObject* w = PeekWindowObject(rec.window);
  const WindowObject* root = w ? PeekWindowObject(RootOf(rec.window)) : nullptr;
  if (!w || !root || !root->framebuffer) return t;
  t.surface = root->framebuffer;
  t.offset = rec.whole ? WindowOffsetInRoot(*w) : ClientOffsetInRoot(*w);
  t.visible = VisibleRegion(*w, rec.whole);
  // Between BeginPaint and EndPaint, drawing is held to the area being painted.
  if (rec.painting) t.visible.IntersectWith(rec.paintClip);
  return t;
}

// The pointer leads into System().dcs, so do not hold it across a call that adds or removes
// records.
DcRecord* RecordOf(DcHandle dc) {
  for (DcRecord& r : System().dcs)
    if (r.dc == dc) return &r;
  return nullptr;
}

void ForgetRecord(DcHandle dc) {
  auto& dcs = System().dcs;
  dcs.erase(std::remove_if(dcs.begin(), dcs.end(), [&](const DcRecord& r) { return r.dc == dc; }),
            dcs.end());
}

// The record is added once the DC exists, so a failed creation leaves nothing behind. The own flag
// makes EndPaint and ReleaseDC keep the DC.
DcHandle NewWindowDC(WindowHandle h, bool whole, bool own) {
  DcRecord rec;
  rec.window = h;
  rec.whole = whole;
  rec.own = own;
  rec.dc = CreateTargetDC(TargetOf(rec));
  if (!rec.dc) return DcHandle{};
  System().dcs.push_back(rec);
  return rec.dc;
}

// The screen: the desktop behind, every shown window's framebuffer in
// front, composed before a screen DC draws and scattered back after.
void CopyPixels(const Surface& from, int32_t fx, int32_t fy, Surface& to, int32_t tx, int32_t ty,
                int32_t w, int32_t h) {
  // Clip both sides.
  if (fx < 0) {
    // What is cut from one side also moves the other: fx -3, tx 0 and w 10 become fx 0, tx 3 and w
    // 7.
    w += fx;
    tx -= fx;
    fx = 0;
  }
  if (fy < 0) {
    h += fy;
    ty -= fy;
    fy = 0;
  }
  if (tx < 0) {
    w += tx;
    fx -= tx;
    tx = 0;
  }
  if (ty < 0) {
    h += ty;
    fy -= ty;
    ty = 0;
  }
  // Both surfaces limit the size, after the starts have been moved to zero or beyond.
  w = std::min({w, from.Width() - fx, to.Width() - tx});
  h = std::min({h, from.Height() - fy, to.Height() - ty});
  if (w <= 0 || h <= 0) return;
  for (int32_t y = 0; y < h; ++y)
    std::copy_n(from.Row(fy + y) + size_t(fx) * 4, size_t(w) * 4, to.Row(ty + y) + size_t(tx) * 4);
}

// Creates the screen and desktop surfaces, or replaces them when the virtual screen's size
// changes. Anything drawn on the old desktop is lost to the background colour.
void EnsureScreen() {
  WindowSystem& s = System();
  const Rect vs = VirtualScreen();
  const int32_t w = int32_t(std::max<int64_t>(vs.Width(), 1));
  const int32_t h = int32_t(std::max<int64_t>(vs.Height(), 1));
  if (s.screen && s.screen->Width() == w && s.screen->Height() == h) return;
  s.screen = Surface::Create(w, h, 32, 4, false, {});
  s.desktop = Surface::Create(w, h, 32, 4, false, {});
  if (s.desktop) {
    const uint32_t bg = ColorRefToPixel(GetSysColor(kColorBackground));
    for (int32_t y = 0; y < h; ++y)
      std::fill_n(reinterpret_cast<uint32_t*>(s.desktop->Row(y)), w, bg);
  }
}

// Brackets drawing on a screen DC: the picture is composed first, so that drawing combines with
// what the windows show now, and the damaged part is handed back after.
class ScreenHooks : public DcTargetHooks {
 public:
  void BeforeDraw() override {
    WindowSystem& s = System();
    if (!s.screen) return;
    // Taking the damage also clears it, so older marks are not scattered along with this drawing.
    s.screen->TakeDamage();
    ComposeScreen(*s.screen);
  }
  void AfterDraw() override {
    WindowSystem& s = System();
    if (!s.screen) return;
    const Rect d = s.screen->TakeDamage();
    if (!d.IsEmpty()) ScatterScreen(*s.screen, d);
  }
};

DcTarget ScreenTarget() {
  EnsureScreen();
  DcTarget t;
  const Rect vs = VirtualScreen();
  t.surface = System().screen ? System().screen : Placeholder();
  // Moves the virtual screen's corner to the surface's origin: with vs.left at -1920, screen x
  // -1920 is column 0.
  t.offset = Point{-vs.left, -vs.top};
  t.visible = Region(vs);
  static auto hooks = std::make_shared<ScreenHooks>();
  t.hooks = hooks;
  return t;
}

DcHandle NewScreenDC() {
  const DcHandle dc = CreateTargetDC(ScreenTarget());
  if (dc) System().screenDCs.push_back(dc);
  return dc;
}

// Ignores ASCII case and accepts the driver "display", or a device such as "\\.\display1". The
// driver is tried as the device name when no device is given.
bool IsDisplayName(std::u16string_view driver, std::u16string_view device) {
  auto upper = [](std::u16string_view s) {
    std::u16string u(s);
    for (auto& c : u)
      if (c >= 'a' && c <= 'z') c = char16_t(c - 32);
    return u;
  };
  if (upper(driver) == u"DISPLAY") return true;
  const std::u16string d = upper(device.empty() ? driver : device);
  return d.rfind(u"\\\\.\\DISPLAY", 0) == 0;
}

}  // namespace

namespace ui_detail {

void InvalidateClient(WindowHandle window, const Region* region, bool erase, bool children,
                      bool frame) {
  Invalidate(window, region, erase, children ? Kids::kAll : Kids::kByStyle, frame);
}

// Call it after the child's rectangle has changed: oldRect is where it was, child.window where it
// is now, both in the parent's client coordinates.
void ExposeInParent(const WindowObject& child, const Rect& oldRect) {
  const WindowHandle self = child.self;
  const WindowHandle parent = child.parent;
  Region r = Region::Combine(Region(oldRect), Region(child.window), CombineMode::kOr);
  // The parent and every sibling under the two areas repaint; the child
  // itself repaints whole, frame included.
  Invalidate(parent, &r, true, Kids::kAll, false);
  Invalidate(self, nullptr, true, Kids::kAll, true);
}

// Screen DCs can be deleted without passing through ReleaseDC, so dead handles are dropped before
// the rest are aimed again.
void RetargetDCs() {
  WindowSystem& s = System();
  for (const DcRecord& r : s.dcs) SetDCTarget(r.dc, TargetOf(r));
  auto& sdcs = s.screenDCs;
  sdcs.erase(
      std::remove_if(sdcs.begin(), sdcs.end(), [](DcHandle d) { return !IsLive(AnyHandle(d)); }),
      sdcs.end());
  if (!sdcs.empty()) {
    const DcTarget t = ScreenTarget();
    for (DcHandle d : sdcs) SetDCTarget(d, t);
  }
}

// The handles are gathered first because ForgetRecord erases from the list being walked. Clearing
// ownDC afterwards keeps the window from handing out a deleted DC.
void ForgetDCs(WindowHandle window) {
  auto& dcs = System().dcs;
  std::vector<DcHandle> doomed;
  for (const DcRecord& r : dcs)
    if (r.window == window) doomed.push_back(r.dc);
  for (DcHandle d : doomed) {
    ForgetRecord(d);
    if (IsLive(AnyHandle(d))) DeleteDC(d);
  }
  if (WindowObject* w = PeekWindowObject(window)) w->ownDC = DcHandle{};
}

void ComposeScreen(Surface& screen) {
  // When the layered path has composed the picture, the plain one is skipped.
  if (ComposeWithLayers(screen)) return;
  WindowSystem& s = System();
  const Rect vs = VirtualScreen();
  Region desktop;
  const auto parts = ScreenLayout(&desktop);
  for (const ScreenPart& p : parts) {
    const WindowObject* w = PeekWindowObject(p.window);
    // Parts are in screen coordinates. For a window at x 100 and vs.left -1920, a rectangle
    // starting at 120 is read from framebuffer column 20 and written to screen column 2040.
    if (!w || !w->framebuffer) continue;
    for (const Rect& r : p.region.Rects())
      CopyPixels(*w->framebuffer, r.left - w->window.left, r.top - w->window.top, screen,
                 r.left - vs.left, r.top - vs.top, int32_t(r.Width()), int32_t(r.Height()));
  }
  if (s.desktop)
    for (const Rect& r : desktop.Rects())
      CopyPixels(*s.desktop, r.left - vs.left, r.top - vs.top, screen, r.left - vs.left,
                 r.top - vs.top, int32_t(r.Width()), int32_t(r.Height()));
}

// Runs the copies of ComposeScreen backwards, with the same layout deciding which window owns each
// pixel. Damage arrives in surface coordinates and is shifted to virtual screen coordinates first.
void ScatterScreen(Surface& screen, const Rect& damage) {
  WindowSystem& s = System();
  const Rect vs = VirtualScreen();
  const Rect changed = Offset(damage, vs.left, vs.top);
  Region desktop;
  const auto parts = ScreenLayout(&desktop);
  for (const ScreenPart& p : parts) {
    WindowObject* w = PeekWindowObject(p.window);
    if (!w || !w->framebuffer) continue;
    Region area = p.region;
    area.IntersectWith(changed);
    for (const Rect& r : area.Rects()) {
      const int32_t fx = r.left - w->window.left, fy = r.top - w->window.top;
      CopyPixels(screen, r.left - vs.left, r.top - vs.top, *w->framebuffer, fx, fy,
                 int32_t(r.Width()), int32_t(r.Height()));
      // CopyPixels writes the rows directly, so the change has to be reported to the framebuffer
      // separately.
      w->framebuffer->AddDamage(Rect{fx, fy, fx + int32_t(r.Width()), fy + int32_t(r.Height())});
    }
  }
  // Drawing on the bare desktop is kept too, or the next composition would wipe it out.
  if (s.desktop) {
    desktop.IntersectWith(changed);
    for (const Rect& r : desktop.Rects())
      CopyPixels(screen, r.left - vs.left, r.top - vs.top, *s.desktop, r.left - vs.left,
                 r.top - vs.top, int32_t(r.Width()), int32_t(r.Height()));
  }
}

// The window that WM_PAINT goes to next: parents before their children,
// top-level windows in z-order.
WindowHandle NextPaintWindow(WindowHandle filter) {
  // Pushed in reverse so that the first top-level window is popped first; the children below are
  // reversed for the same reason.
  std::vector<WindowHandle> stack(System().topLevel.rbegin(), System().topLevel.rend());
  while (!stack.empty()) {
    const WindowHandle h = stack.back();
    stack.pop_back();
    const WindowObject* w = PeekWindowObject(h);
    // Leaving here skips the whole subtree of a window that does not show.
    if (!w || !ShowsOnScreen(*w)) continue;
    // A window outside the filter is not returned, yet its children are still visited, since the
    // filter may lie below it.
    const bool inFilter = !filter || filter == h || IsChild(filter, h);
    if (inFilter && NeedsPaint(*w)) return h;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
  }
  return WindowHandle{};
}

}  // namespace ui_detail

bool InvalidateRect(WindowHandle window, const Rect* rect, bool erase) {
  if (!window) {
    // No window means all of them, frames and descendants included; rect is not used in this case.
    for (WindowHandle h : std::vector<WindowHandle>(System().topLevel))
      Invalidate(h, nullptr, erase, Kids::kAll, true);
    return true;
  }
  if (!FindWindowObject(window)) return false;
  if (rect) {
    const Region r(*rect);
    Invalidate(window, &r, erase, Kids::kByStyle, false);
  } else {
    Invalidate(window, nullptr, erase, Kids::kByStyle, false);
  }
  return true;
}

bool InvalidateRgn(WindowHandle window, RegionHandle region, bool erase) {
  if (!FindWindowObject(window)) return false;
  Region r;
  // A region that cannot be read fails before anything is marked, while a null region means the
  // whole client area.
  if (region && !GetRegion(region, r)) return false;
  Invalidate(window, region ? &r : nullptr, erase, Kids::kByStyle, false);
  return true;
}

// Touches this window alone; children keep their pending areas.
bool ValidateRect(WindowHandle window, const Rect* rect) {
  if (!FindWindowObject(window)) return false;
  if (rect) {
    const Region r(*rect);
    Validate(window, &r, Kids::kNone);
  } else {
    Validate(window, nullptr, Kids::kNone);
  }
  return true;
}

bool ValidateRgn(WindowHandle window, RegionHandle region) {
  if (!FindWindowObject(window)) return false;
  Region r;
  if (region && !GetRegion(region, r)) return false;
  Validate(window, region ? &r : nullptr, Kids::kNone);
  return true;
}

namespace {

// The WM_NCPAINT and WM_ERASEBKGND a paint owes, sent now.
void SendPendingErase(WindowHandle window, DcHandle dc, bool* erased) {
  WindowObject* w = PeekWindowObject(window);
  if (w && w->frameDirty) {
    // Cleared before sending, so that a frame invalidated by the handler stays pending instead of
    // being lost.
    w->frameDirty = false;
    SendMessageW(window, kWmNcPaint, 1, 0);
    // The handler may have destroyed the window, so the old pointer cannot be used again.
    w = PeekWindowObject(window);
  }
  if (w && w->erase) {
    w->erase = false;
    // Borrows a DC just for this message when the caller has none, and releases it below.
    const DcHandle use = dc ? dc : GetDC(window);
    const bool done = SendMessageW(window, kWmEraseBkgnd, WParam(HandleToParam(use)), 0) != 0;
    if (!dc) ReleaseDC(window, use);
    if (erased) *erased = done;
  }
}

}  // namespace

RegionKind GetUpdateRgn(WindowHandle window, RegionHandle region, bool erase) {
  if (!FindWindowObject(window)) return RegionKind::kError;
  // The messages go out before the region is read, so the caller sees any change their handlers
  // made. The window is then looked up again in case it is gone.
  if (erase) SendPendingErase(window, DcHandle{}, nullptr);
  const WindowObject* w = PeekWindowObject(window);
  if (!w) return RegionKind::kError;
  if (!SetRegion(region, w->update)) return RegionKind::kError;
  return w->update.Kind();
}

// The answer tells whether any area is pending; a window with just a dirty frame gives false.
bool GetUpdateRect(WindowHandle window, Rect* rect, bool erase) {
  if (!FindWindowObject(window)) return false;
  if (erase) SendPendingErase(window, DcHandle{}, nullptr);
  const WindowObject* w = PeekWindowObject(window);
  if (!w) return false;
  if (rect) *rect = w->update.Bounds();
  return !w->update.IsEmpty();
}

DcHandle BeginPaint(WindowHandle window, PaintStruct* paint) {
  WindowObject* w = FindWindowObject(window);
  if (!w || !paint) return DcHandle{};
  // The frame is painted first, and its handler may still add to the update region taken below.
  if (w->frameDirty) {
    w->frameDirty = false;
    SendMessageW(window, kWmNcPaint, 1, 0);
    if (!(w = PeekWindowObject(window))) return DcHandle{};
  }
  Region clip = w->update;
  clip.IntersectWith(ClientBounds(*w));
  // Emptied before the erase message goes out, so anything invalidated from here on waits for the
  // next WM_PAINT rather than vanishing.
  w->update.SetEmpty();
  w->internalPaint = false;
  const bool erase = w->erase;
  w->erase = false;
  DcHandle dc;
  // A class with its own DC gets one per window, made on first use and shared with GetDC.
  if (w->cls && (w->cls->desc.style & kCsOwnDC)) {
    if (!w->ownDC) w->ownDC = NewWindowDC(window, false, true);
    dc = w->ownDC;
  } else {
    dc = NewWindowDC(window, false, false);
  }
  // Marking the record and setting the target again is what puts the clip into effect, including
  // on an own DC that already existed.
  if (DcRecord* rec = RecordOf(dc)) {
    rec->painting = true;
    rec->paintClip = clip;
    SetDCTarget(dc, TargetOf(*rec));
  }
  paint->hdc = dc;
  paint->rcPaint = clip.Bounds();
  paint->erase = erase;
  if (erase) {
    const bool done = SendMessageW(window, kWmEraseBkgnd, WParam(HandleToParam(dc)), 0) != 0;
    // Still true when the handler did not erase, which tells the painter to fill the background
    // itself.
    paint->erase = !done;
  }
  return dc;
}

bool EndPaint(WindowHandle window, const PaintStruct& paint) {
  DcRecord* rec = RecordOf(paint.hdc);
  // Refuses a DC that has no record or belongs to another window.
  if (!rec || rec->window != window) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // An own DC outlives the paint, so its clip is lifted and the full visible region restored.
  if (rec->own) {
    rec->painting = false;
    rec->paintClip.SetEmpty();
    SetDCTarget(rec->dc, TargetOf(*rec));
    return true;
  }
  // Copied out first, because ForgetRecord removes the record that rec points to.
  const DcHandle dc = rec->dc;
  ForgetRecord(dc);
  return DeleteDC(dc);
}

// Sends WM_PAINT directly, parent before children, and goes down even when this window itself has
// nothing to paint.
bool UpdateWindow(WindowHandle window) {
  const WindowObject* w = FindWindowObject(window);
  if (!w) return false;
  if (NeedsPaint(*w)) SendMessageW(window, kWmPaint, 0, 0);
  if (!(w = PeekWindowObject(window))) return true;
  // Walks a copy, since paint handlers may create or destroy children; each one is checked again
  // before its turn.
  const std::vector<WindowHandle> kids = w->children;
  for (WindowHandle c : kids)
    if (PeekWindowObject(c)) UpdateWindow(c);
  return true;
}

// Works in two stages, marking and then acting. Invalidate wins over validate, update-now over
// erase-now, and a region over a rectangle.
bool RedrawWindow(WindowHandle window, const Rect* rect, RegionHandle region, uint32_t flags) {
  if (!window) {
    bool ok = true;
    for (WindowHandle h : std::vector<WindowHandle>(System().topLevel))
      ok = RedrawWindow(h, rect, region, flags) && ok;
    return ok;
  }
  WindowObject* w = FindWindowObject(window);
  if (!w) return false;
  Region area;
  const Region* use = nullptr;
  if (region) {
    if (!GetRegion(region, area)) return false;
    use = &area;
  } else if (rect) {
    area = Region(*rect);
    use = &area;
  }
  const Kids kids = (flags & kRdwAllChildren)  ? Kids::kAll
                    : (flags & kRdwNoChildren) ? Kids::kNone
                                               : Kids::kByStyle;
  if (flags & kRdwInvalidate) {
    Invalidate(window, use, flags & kRdwErase, kids, flags & kRdwFrame);
    if ((w = PeekWindowObject(window)) && (flags & kRdwInternalPaint)) w->internalPaint = true;
  } else if (flags & kRdwValidate) {
    // Without a child flag validation covers all descendants, whereas invalidation would follow
    // the window's style.
    Validate(window, use, kids == Kids::kNone ? Kids::kNone : Kids::kAll);
    if ((w = PeekWindowObject(window))) {
      if (flags & kRdwNoErase) w->erase = false;
      if (flags & kRdwNoFrame) w->frameDirty = false;
      if (flags & kRdwNoInternalPaint) w->internalPaint = false;
    }
  }
  if (flags & kRdwUpdateNow) {
    if ((w = PeekWindowObject(window)) && NeedsPaint(*w)) SendMessageW(window, kWmPaint, 0, 0);
    if (kids != Kids::kNone && (w = PeekWindowObject(window))) {
      const std::vector<WindowHandle> children = w->children;
      // kByStyle also reaches the children here, whatever kWsClipChildren says; kNone alone holds
      // them back.
      for (WindowHandle c : children)
        if (PeekWindowObject(c)) UpdateWindow(c);
    }
  } else if (flags & kRdwEraseNow) {
    SendPendingErase(window, DcHandle{}, nullptr);
  }
  return true;
}

// Except for an own DC, each call makes a new one with its own record, which stays until ReleaseDC
// or ForgetDCs. Pair every call with a release.
DcHandle GetDC(WindowHandle window) {
  if (!window) return NewScreenDC();
  WindowObject* w = FindWindowObject(window);
  if (!w) return DcHandle{};
  if (w->cls && (w->cls->desc.style & kCsOwnDC)) {
    if (!w->ownDC) w->ownDC = NewWindowDC(window, false, true);
    return w->ownDC;
  }
  return NewWindowDC(window, false, false);
}

DcHandle GetWindowDC(WindowHandle window) {
  if (!window) return NewScreenDC();
  if (!FindWindowObject(window)) return DcHandle{};
  // Covers the frame as well as the client area, so it is a separate DC even for classes that have
  // their own.
  return NewWindowDC(window, true, false);
}

bool ReleaseDC(WindowHandle window, DcHandle dc) {
  // Screen DCs are kept in their own list without a window, and must be released with the null
  // handle they were obtained with.
  if (!window) {
    auto& sdcs = System().screenDCs;
    if (std::find(sdcs.begin(), sdcs.end(), dc) == sdcs.end()) return false;
    sdcs.erase(std::remove(sdcs.begin(), sdcs.end(), dc), sdcs.end());
    return DeleteDC(dc);
  }
  DcRecord* rec = RecordOf(dc);
  if (!rec || rec->window != window) return false;
  if (rec->own) return true;  // a class DC stays with its window
  ForgetRecord(dc);
  return DeleteDC(dc);
}

// Gives the same kind of DC as GetDC with no window, kept up to date by RetargetDCs until it is
// deleted.
DcHandle CreateDCW(std::u16string_view driver, std::u16string_view device) {
  if (!IsDisplayName(driver, device)) {
    SetLastError(kErrorInvalidParameter);
    return DcHandle{};
  }
  return NewScreenDC();
}

DcHandle CreateICW(std::u16string_view driver, std::u16string_view device) {
  if (!IsDisplayName(driver, device)) {
    SetLastError(kErrorInvalidParameter);
    return DcHandle{};
  }
  // An information context is aimed at the placeholder, so drawing on it does not reach the
  // screen. It is in neither list: RetargetDCs passes it by and ReleaseDC refuses it, so end it
  // with DeleteDC.
  DcTarget t;
  t.surface = Placeholder();
  return CreateTargetDC(t);
}

// Screen DCs and information contexts have no record, so they give the null handle.
WindowHandle WindowFromDC(DcHandle dc) {
  const DcRecord* rec = RecordOf(dc);
  return rec ? rec->window : WindowHandle{};
}

}  // namespace platform
