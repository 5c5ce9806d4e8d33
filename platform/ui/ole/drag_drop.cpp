/*
 * Runs a drag from source to target and keeps the process-wide list of windows with drop targets.
 * DoDragDrop captures the mouse with a hidden window and runs DragLoop, which asks the source
 * between messages whether to go on and passes enter, over, leave and drop calls to the target
 * under the pointer. DropFilesAt delivers a list of paths in one go, to such a target or else as
 * kWmDropFiles to a window that accepts files. The list takes no lock and holds a reference on
 * each target in it.
 */
#include "platform/ui/ole/drag_drop.h"

#include <algorithm>
#include <vector>

#include "platform/ui/cursors.h"
#include "platform/ui/def_window.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_system.h"
#include "platform/ui/windows.h"

namespace platform {

using namespace ui_detail;

namespace {

struct Registration {
  WindowHandle window;
  IDropTarget* target = nullptr;
};

std::vector<Registration>& Registrations() {
  static std::vector<Registration>* list = new std::vector<Registration>;
  return *list;
}

// Targets of windows that went without revoking them are let go.
void PruneDropTargets() {
  auto& list = Registrations();
  for (auto it = list.begin(); it != list.end();) {
    if (PeekWindowObject(it->window)) {
      ++it;
      continue;
    }
    // Off the list before Release, which may delete the target.
    IDropTarget* gone = it->target;
    it = list.erase(it);
    gone->Release();
  }
}

// Adds no reference, so a caller that calls into the target takes its own first.
IDropTarget* TargetOf(WindowHandle window) {
  for (const Registration& r : Registrations())
    if (r.window == window) return r.target;
  return nullptr;
}

// The window under the point, or its nearest ancestor, with a target.
WindowHandle TargetWindowAt(Point screen) {
  for (WindowHandle h = WindowFromPoint(screen); h;) {
    if (TargetOf(h)) return h;
    const WindowObject* w = PeekWindowObject(h);
    h = w ? w->parent : WindowHandle{};
  }
  return WindowHandle{};
}

constexpr char16_t kCatcherClass[] = u"OleDragCatcher";

// A hidden window that holds the mouse while the drag lasts.
WindowHandle MakeCatcher() {
  WindowClass probe;
  if (!GetClassInfoW(kCatcherClass, &probe)) {
    WindowClass wc;
    wc.className = kCatcherClass;
    wc.proc = DefWindowProcW;
    RegisterClassW(wc);
  }
  return CreateWindowExW(kWsExToolWindow | kWsExNoActivate, kCatcherClass, u"", kWsPopup, 0, 0, 0,
                         0, WindowHandle{}, 0, nullptr, nullptr);
}

bool IsMouseMessage(uint32_t m) { return m >= kWmMouseFirst && m <= kWmMouseLast; }
bool IsKeyMessage(uint32_t m) { return m >= kWmKeyFirst && m <= kWmKeyLast; }

// Follows the pointer from target to target until the source decides.
class DragLoop {
 public:
  DragLoop(IDataObject* data, IDropSource* source, uint32_t allowed)
      : data_(data), source_(source), allowed_(allowed) {}
  // Every way out of Run ends here: a target not yet told of the end gets DragLeave, and its
  // reference is released.
  ~DragLoop() { SetTarget(WindowHandle{}); }

  HResult Run(uint32_t* effect) {
    *effect = kDropEffectNone;
    GetCursorPos(&pt_);
    // Starts true so that a target already under the pointer gets DragEnter before the first
    // message is awaited.
    bool moved = true, escape = false;
    for (;;) {
      const uint32_t keys = DragKeyState();
      const HResult go = source_->QueryContinueDrag(escape, keys);
      escape = false;
      if (go == kDragDropSDrop) {
        // A target that last answered no effect gets no Drop; the destructor sends it DragLeave
        // instead.
        if (target_ && last_ != kDropEffectNone) {
          uint32_t e = allowed_;
          target_->Drop(data_, keys, pt_, &e);
          *effect = e & allowed_;
          left_ = true;
        }
        return kDragDropSDrop;
      }
      if (go != kSOk) return go;
      if (moved) Follow(keys);
      moved = false;
      Msg m;
      if (GetMessageW(&m, WindowHandle{}, 0, 0) <= 0) {
        // Taking the quit message here would hide it from the outer message loop, so it is posted
        // again.
        if (m.message == kWmQuit) PostQuitMessage(int32_t(m.wParam));
        return kDragDropSCancel;
      }
      if (IsMouseMessage(m.message)) {
        pt_ = m.pt;
        moved = true;
      } else if (IsKeyMessage(m.message)) {
        if ((m.message == kWmKeyDown || m.message == kWmSysKeyDown) && m.wParam == kVkEscape)
          escape = true;
        moved = true;  // Shift or Ctrl may change the effect
      } else {
        // Mouse and key input stays within the drag; the rest is dispatched so that windows go on
        // painting.
        DispatchMessageW(m);
      }
    }
  }

 private:
  void SetTarget(WindowHandle window) {
    if (target_) {
      if (!left_) target_->DragLeave();
      target_->Release();
    }
    window_ = window;
    target_ = TargetOf(window);
    left_ = false;
    // Keeps the target alive during the drag even if its window revokes it.
    if (target_) target_->AddRef();
  }

  void Follow(uint32_t keys) {
    PruneDropTargets();
    const WindowHandle under = TargetWindowAt(pt_);
    uint32_t e = allowed_;
    if (under != window_ || (target_ && !TargetOf(window_))) {
      SetTarget(under);
      if (target_) target_->DragEnter(data_, keys, pt_, &e);
    } else if (target_) {
      target_->DragOver(keys, pt_, &e);
    }
    // The target was given all allowed effects and narrows them; bits it adds beyond those are
    // masked off. Run calls Drop only when something is left.
    last_ = target_ ? (e & allowed_) : kDropEffectNone;
    if (source_->GiveFeedback(last_) == kDragDropSUseDefaultCursors)
      SetCursor(LoadCursorW(nullptr, NumericResourceKey(last_ ? kIdcArrow : kIdcNo)));
  }

  IDataObject* data_;
  IDropSource* source_;
  uint32_t allowed_;
  Point pt_;
  WindowHandle window_;
  IDropTarget* target_ = nullptr;
  bool left_ = false;  // the target already heard the end
  uint32_t last_ = kDropEffectNone;
};

}  // namespace

HResult RegisterDragDrop(WindowHandle window, IDropTarget* target) {
  if (!target) return kEInvalidArg;
  if (!PeekWindowObject(window)) return kDragDropEInvalidHwnd;
  PruneDropTargets();
  if (TargetOf(window)) return kDragDropEAlreadyRegistered;
  target->AddRef();
  Registrations().push_back(Registration{window, target});
  return kSOk;
}

HResult RevokeDragDrop(WindowHandle window) {
  auto& list = Registrations();
  const auto it = std::find_if(list.begin(), list.end(),
                               [&](const Registration& r) { return r.window == window; });
  if (it == list.end())
    return PeekWindowObject(window) ? kDragDropENotRegistered : kDragDropEInvalidHwnd;
  IDropTarget* target = it->target;
  list.erase(it);
  target->Release();
  return kSOk;
}

uint32_t DragKeyState() {
  uint32_t keys = 0;
  // A negative state has the high bit set: the key is down right now.
  if (GetAsyncKeyState(kVkLButton) < 0) keys |= kMkLButton;
  if (GetAsyncKeyState(kVkRButton) < 0) keys |= kMkRButton;
  if (GetAsyncKeyState(kVkMButton) < 0) keys |= kMkMButton;
  if (GetAsyncKeyState(kVkShift) < 0) keys |= kMkShift;
  if (GetAsyncKeyState(kVkControl) < 0) keys |= kMkControl;
  if (GetAsyncKeyState(kVkMenu) < 0) keys |= kMkAlt;
  return keys;
}

HResult DoDragDrop(IDataObject* data, IDropSource* source, uint32_t allowedEffects,
                   uint32_t* effect) {
  if (!data || !source || !effect) return kEInvalidArg;
  const WindowHandle catcher = MakeCatcher();
  if (catcher) SetCapture(catcher);
  HResult result;
  {
    // The inner scope makes the loop's last DragLeave and Release happen before the catcher is
    // destroyed.
    DragLoop loop(data, source, allowedEffects);
    result = loop.Run(effect);
  }
  if (catcher) {
    // A callback or dispatched message may have moved the capture elsewhere, and that holder keeps
    // it.
    if (GetCapture() == catcher) ReleaseCapture();
    DestroyWindow(catcher);
  }
  return result;
}

void DragAcceptFiles(WindowHandle window, bool accept) {
  const intptr_t ex = GetWindowLongPtrW(window, kGwlExStyle);
  SetWindowLongPtrW(window, kGwlExStyle,
                    accept ? (ex | kWsExAcceptFiles) : (ex & ~intptr_t(kWsExAcceptFiles)));
}

uint32_t DropFilesAt(std::span<const std::u16string> paths, Point screen, uint32_t keyState) {
  PruneDropTargets();
  if (const WindowHandle window = TargetWindowAt(screen)) {
    IDropTarget* target = TargetOf(window);
    // The target may be revoked during its own callbacks; this reference keeps it until the end.
    target->AddRef();
    IDataObject* data = CreateFileDropObject(paths);
    uint32_t e = kDropEffectCopy;
    target->DragEnter(data, keyState, screen, &e);
    if (e & kDropEffectCopy) {
      // Reset before each call, since the target writes its answer into the same variable. A
      // refusal in DragEnter skips DragOver and leads to DragLeave, and kWmDropFiles is not tried.
      e = kDropEffectCopy;
      target->DragOver(keyState, screen, &e);
    }
    if (e & kDropEffectCopy) {
      e = kDropEffectCopy;
      target->Drop(data, keyState, screen, &e);
      e &= kDropEffectCopy;
    } else {
      target->DragLeave();
      e = kDropEffectNone;
    }
    data->Release();
    target->Release();
    return e;
  }
  for (WindowHandle h = WindowFromPoint(screen); h;) {
    const WindowObject* w = PeekWindowObject(h);
    if (!w) break;
    if (w->exStyle & kWsExAcceptFiles) {
      Point client = screen;
      ScreenToClient(h, &client);
      // In the client area the point goes in client coordinates; elsewhere, on a title bar, say,
      // in screen coordinates with the flag set.
      const bool inside = ClientRectOnScreen(*w).Contains(screen.x, screen.y);
      const DropHandle drop = CreateDropFiles(paths, inside ? client : screen, !inside);
      if (!drop) return kDropEffectNone;
      // The posted message hands the block to the receiver, which ends it with DragFinish; if
      // posting fails it is freed here.
      if (!PostMessageW(h, kWmDropFiles, reinterpret_cast<WParam>(drop), 0)) {
        DragFinish(drop);
        return kDropEffectNone;
      }
      return kDropEffectCopy;
    }
    h = w->parent;
  }
  return kDropEffectNone;
}

}  // namespace platform
