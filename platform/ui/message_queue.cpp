/*
 * Gathers the UI thread's work from five sources and hands it out one message at a time.
 * GetMessageW and PeekMessageW both go through Take; GetMessageW calls Wait between tries, while
 * PeekMessageW gives up after one. The state sits in the shared WindowSystem: postLock guards the
 * posted messages, the quit flag and the waiter count, whereas input, timers and the wait policy
 * are used without it and so belong to the UI thread. A message loop takes a message, gives it to
 * TranslateMessage, then to DispatchMessageW.
 */
#include "platform/ui/message_queue.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/clock.h"
#include "platform/syserror.h"
#include "platform/ui/input.h"
#include "platform/ui/presentation.h"
#include "platform/ui/window_system.h"

namespace platform {

using namespace ui_detail;

namespace {

constexpr uint32_t kMinTimer = 10;
constexpr uint32_t kMaxTimer = 0x7FFFFFFF;
constexpr uint64_t kEmptyPeekLimit = 1000000;

// A presenter sleeping on its display rather than on postWake.
std::atomic<PostWakeHook> postWakeHook{nullptr};

// Runs on the posting thread. Both callers have released postLock by then, so a hook may look at
// the queue without deadlock. The acquire load pairs with the release store in SetPostWakeHook: a
// thread that sees the hook also sees what was written before it was set.
void RunPostWakeHook() {
  if (PostWakeHook hook = postWakeHook.load(std::memory_order_acquire)) hook();
}

// Both ends are inclusive, and only 0 with 0 means no filter: 0 to 0x10 is a real range.
bool InRange(uint32_t message, uint32_t lo, uint32_t hi) {
  return (lo == 0 && hi == 0) || (message >= lo && message <= hi);
}

bool MatchesWindow(WindowHandle msgWindow, WindowHandle filter) {
  if (!filter) return true;
  // Tested before IsChild, as this value is a marker and not a window.
  if (filter == kThreadMessagesOnly) return !msgWindow;
  return msgWindow == filter || IsChild(filter, msgWindow);
}

// For messages made at the moment they are taken (paint, timer): time and cursor are those of the
// taking, not of the cause.
Msg Stamp(WindowHandle h, uint32_t message, WParam w, LParam l) {
  Msg m;
  m.hwnd = h;
  m.message = message;
  m.wParam = w;
  m.lParam = l;
  m.time = TickCount64();
  m.pt = System().cursorPos;
  return m;
}

// The first match in posting order wins; messages that fail the filter keep their places.
bool TakePosted(Msg* out, WindowHandle filter, uint32_t lo, uint32_t hi, bool remove) {
  WindowSystem& s = System();
  std::lock_guard<std::mutex> lock(s.postLock);
  for (auto it = s.posted.begin(); it != s.posted.end();) {
    // Posts to a window that has gone vanish.
    if (it->hwnd && !PeekWindowObject(it->hwnd)) {
      // Happens on a mere peek as well, and whatever the filter says.
      it = s.posted.erase(it);
      continue;
    }
    if (MatchesWindow(it->hwnd, filter) && InRange(it->message, lo, hi)) {
      *out = *it;
      if (remove) {
        if (it == s.posted.begin())
          s.posted.pop_front();
        else
          s.posted.erase(it);
      }
      return true;
    }
    ++it;
  }
  return false;
}

// Quit is a flag, not a queue entry: two PostQuitMessage calls before a take give one WM_QUIT with
// the later code. There is no window filter here, so a loop that filters on one window still gets
// it, though the message range applies.
bool TakeQuit(Msg* out, uint32_t lo, uint32_t hi, bool remove) {
  WindowSystem& s = System();
  std::lock_guard<std::mutex> lock(s.postLock);
  if (!s.quit || !InRange(kWmQuit, lo, hi)) return false;
  *out = Msg{};
  out->message = kWmQuit;
  out->wParam = WParam(s.quitCode);
  out->time = TickCount64();
  out->pt = s.cursorPos;
  if (remove) s.quit = false;
  return true;
}

bool TakeInputMessage(Msg* out, WindowHandle filter, uint32_t lo, uint32_t hi, bool remove) {
  WindowSystem& s = System();
  for (;;) {
    // The policy is asked again whenever dropped events have emptied the list, and it may add
    // nothing, hence the second test.
    if (s.input.empty() && s.policy) s.policy->FeedInput();
    if (s.input.empty()) return false;
    // A copy, since the entry may be popped below or by a nested pump while ev is still needed.
    const RawInput ev = s.input.front();
    Msg m;
    int32_t hit = kHtNowhere;
    const bool toWindow = MessageFromInput(ev, m, hit);
    if (!toWindow) {
      // Nobody takes it, but the keys still changed.
      s.input.pop_front();
      ApplyInputState(ev);
      DroppedInput(ev);
      continue;
    }
    // Only the front event is considered. With a mouse event in front, a keyboard-only range gets
    // nothing even if a key waits behind it, so input is never taken out of order.
    if (!MatchesWindow(m.hwnd, filter) || !InRange(m.message, lo, hi)) return false;
    // A peek ends before TakeInput, so the event stays queued and can be peeked again.
    if (!remove) {
      *out = m;
      return true;
    }
    // The hit test may have run a nested pump that took the event.
    if (s.input.empty() || s.input.front().serial != ev.serial) continue;
    s.input.pop_front();
    if (!TakeInput(ev, m, hit)) continue;  // eaten by the activation click
    // The event is already popped here; if its window is gone by now, it is dropped and the next
    // one tried.
    if (!PeekWindowObject(m.hwnd)) continue;
    *out = m;
    return true;
  }
}

// Has no remove flag: nothing here marks the window as painted, so it is up to NextPaintWindow
// whether the same window is offered again.
bool TakePaint(Msg* out, WindowHandle filter, uint32_t lo, uint32_t hi) {
  if (!InRange(kWmPaint, lo, hi) || filter == kThreadMessagesOnly) return false;
  const WindowHandle h = NextPaintWindow(filter);
  if (!h) return false;
  *out = Stamp(h, kWmPaint, 0, 0);
  return true;
}

bool TakeTimer(Msg* out, WindowHandle filter, uint32_t lo, uint32_t hi, bool remove) {
  if (!InRange(kWmTimer, lo, hi)) return false;
  WindowSystem& s = System();
  const MessageTime now = TickCount64();
  TimerRecord* best = nullptr;
  // The longest overdue timer wins; on equal due times, the one earlier in the list.
  for (TimerRecord& t : s.timers)
    if (t.due <= now && MatchesWindow(t.window, filter) && (!best || t.due < best->due)) best = &t;
  if (!best) return false;
  *out = Stamp(best->window, kWmTimer, best->id,
               best->proc ? reinterpret_cast<LParam>(best->proc) : 0);
  // Counted from now, not from the old due time: a 100 ms timer due at 1000 and taken at 1350 is
  // next due at 1450, and the missed ticks are not made up. A peek leaves it due.
  if (remove) best->due = now + best->interval;
  return true;
}

// The order of the calls is the priority order, as the first success stops the chain. Only a
// removed message becomes the last one, so peeking does not move GetMessageTime or GetMessagePos.
bool Take(Msg* out, WindowHandle filter, uint32_t lo, uint32_t hi, bool remove) {
  if (TakePosted(out, filter, lo, hi, remove) || TakeQuit(out, lo, hi, remove) ||
      TakeInputMessage(out, filter, lo, hi, remove) || TakePaint(out, filter, lo, hi) ||
      TakeTimer(out, filter, lo, hi, remove)) {
    if (remove) System().last = *out;
    return true;
  }
  return false;
}

void Wait() {
  WindowSystem& s = System();
  const std::optional<MessageTime> due = NextTimerDue();
  // A policy does the whole wait itself and is not counted in waiters; posts reach it through the
  // post-wake hook, if at all.
  if (s.policy) {
    s.policy->WaitForWork(due);
    return;
  }
  std::unique_lock<std::mutex> lock(s.postLock);
  const auto ready = [&] { return !s.posted.empty() || s.quit; };
  // Raised under postLock. A post made before this is seen by the ready test, and one made after
  // it sees the waiter and notifies, so no wake-up is lost between Take and the wait.
  ++s.waiters;
  if (!due) {
    s.postWake.wait(lock, ready);
  } else if (const MessageTime now = TickCount64(); *due > now) {
    // A timer already due skips both waits, so the caller goes straight back to Take.
    s.postWake.wait_for(lock, std::chrono::milliseconds(*due - now), ready);
  }
  --s.waiters;
}

bool StaleFilter(WindowHandle filter) {
  return filter && filter != kThreadMessagesOnly && !FindWindowObject(filter);
}

}  // namespace

// Bypasses the queue: the procedure runs before this returns, ahead of anything already posted.
LResult SendMessageW(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  if (!OnUiThread()) {
    SetLastError(kErrorWrongThread);
    return 0;
  }
  const WindowObject* w = FindWindowObject(window);
  if (!w || !w->proc) return 0;
  return w->proc(window, message, wParam, lParam);
}

bool PostMessageW(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  WindowSystem& s = System();
  // Only the UI thread may read the window table; other threads' posts to
  // a window that is gone vanish when they would be taken.
  if (window && OnUiThread() && !FindWindowObject(window)) return false;
  // Read before the lock, so posts racing from two threads may be queued in an order their times
  // do not follow.
  const MessageTime time = TickCount64();
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(s.postLock);
    // Filled in place: a record built aside and copied in costs more than
    // the rest of the post.
    Msg& m = s.posted.emplace_back();
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = time;
    m.pt = s.cursorPos;
    wake = s.waiters > 0;
  }
  // Notified after the lock is released, so the woken thread need not block on it. The hook below
  // runs on each post, waiter or not.
  if (wake) s.postWake.notify_all();
  RunPostWakeHook();
  return true;
}

bool PostThreadMessageW(ThreadId thread, uint32_t message, WParam wParam, LParam lParam) {
  const ThreadId ui = System().uiThread;
  // Until a UI thread is claimed, any non-zero thread id is accepted, and the message goes to the
  // one queue.
  if (thread == 0 || (ui != 0 && thread != ui)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  return PostMessageW(WindowHandle{}, message, wParam, lParam);
}

void PostQuitMessage(int32_t exitCode) {
  WindowSystem& s = System();
  {
    std::lock_guard<std::mutex> lock(s.postLock);
    s.quit = true;
    s.quitCode = exitCode;
  }
  s.postWake.notify_all();
  RunPostWakeHook();
}

int32_t GetMessageW(Msg* msg, WindowHandle window, uint32_t filterMin, uint32_t filterMax) {
  if (!msg) {
    SetLastError(kErrorInvalidParameter);
    return -1;
  }
  if (StaleFilter(window)) return -1;
  ClaimUiThread();
  for (;;) {
    if (Take(msg, window, filterMin, filterMax, true)) {
      System().emptyPeeks = 0;
      // Decided by the message number, so a WM_QUIT sent through PostMessageW also gives 0.
      return msg->message == kWmQuit ? 0 : 1;
    }
    Wait();
    // The window may have been destroyed during the wait; without this check the loop would go on
    // waiting for a window that is gone.
    if (StaleFilter(window)) return -1;
  }
}

bool PeekMessageW(Msg* msg, WindowHandle window, uint32_t filterMin, uint32_t filterMax,
                  uint32_t removeFlags) {
  if (!msg || StaleFilter(window)) return false;
  WindowSystem& s = System();
  // Claims the thread only when none is claimed yet, whereas GetMessageW claims on each call.
  if (s.uiThread == 0) ClaimUiThread();
  if (Take(msg, window, filterMin, filterMax, removeFlags & kPmRemove)) {
    s.emptyPeeks = 0;
    return true;
  }
  // Any message found resets the count, and so does the report, so a loop that keeps spinning is
  // reported again after another full run.
  if (++s.emptyPeeks >= kEmptyPeekLimit) {
    s.emptyPeeks = 0;
    if (s.policy) s.policy->OnEmptyPeekSpin();
  }
  return false;
}

bool TranslateMessage(const Msg& msg) {
  if (msg.message != kWmKeyDown && msg.message != kWmSysKeyDown) return false;
  const uint8_t vk = uint8_t(msg.wParam);
  char16_t ch = 0;
  if (vk == kVkPacket) {
    // The key carries its character in the high word of lParam: 0x00E90000 gives U+00E9.
    ch = char16_t(HiWord(uintptr_t(msg.lParam)));
  } else {
    const bool shift = GetKeyState(kVkShift) < 0;
    const bool control = GetKeyState(kVkControl) < 0;
    const bool alt = GetKeyState(kVkMenu) < 0;
    const bool caps = GetKeyState(kVkCapital) & 1;
    // Control with Alt is the US layout's AltGr: nothing.
    if (control && alt) return false;
    // Control counts only for a plain key-down; a system key-down is translated as if it were up.
    ch = CharFromKey(vk, shift, control && msg.message == kWmKeyDown, caps);
  }
  if (!ch) return false;
  Msg m = msg;
  m.message = msg.message == kWmSysKeyDown ? kWmSysChar : kWmChar;
  m.wParam = ch;
  WindowSystem& s = System();
  {
    std::lock_guard<std::mutex> lock(s.postLock);
    // At the front, so the character follows its key-down even when other messages were posted in
    // between. It keeps the key's time, position and lParam.
    s.posted.push_front(m);
  }
  return true;
}

LResult DispatchMessageW(const Msg& msg) {
  if (msg.message == kWmTimer && msg.lParam) {
    // Only a timer that still runs with this procedure is called: a
    // forged lParam never becomes a call.
    for (const TimerRecord& t : System().timers)
      if (t.window == msg.hwnd && t.id == msg.wParam &&
          reinterpret_cast<LParam>(t.proc) == msg.lParam) {
        // Return without touching t or the loop again: the procedure may kill or set timers, which
        // changes the list being walked.
        t.proc(msg.hwnd, kWmTimer, t.id, msg.time);
        return 0;
      }
    return 0;
  }
  // Messages without a window go nowhere from here; the loop must handle them before dispatching.
  if (!msg.hwnd) return 0;
  const WindowObject* w = FindWindowObject(msg.hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

MessageTime GetMessageTime() { return System().last.time; }

Point GetMessagePos() { return System().last.pt; }

uint32_t GetQueueStatus() {
  WindowSystem& s = System();
  uint32_t bits = 0;
  {
    std::lock_guard<std::mutex> lock(s.postLock);
    // A pending quit is reported as a posted message.
    if (!s.posted.empty() || s.quit) bits |= kQsPostMessage;
  }
  if (!s.input.empty()) bits |= kQsInput;
  if (NextPaintWindow(WindowHandle{})) bits |= kQsPaint;
  const MessageTime now = TickCount64();
  for (const TimerRecord& t : s.timers)
    if (t.due <= now) bits |= kQsTimer;
  return bits;
}

// ---- Timers ----

uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t milliseconds, TimerProc proc) {
  if (window && !FindWindowObject(window)) return 0;
  ClaimUiThread();
  WindowSystem& s = System();
  // An interval of 0 becomes 10 ms.
  const uint32_t interval = std::clamp(milliseconds, kMinTimer, kMaxTimer);
  if (!window) {
    // A thread timer's id is honoured only if it names a running thread timer, which is then
    // restarted. Otherwise it is replaced: asking for 42 with none running and the counter at 5
    // gives 5. The counter skips 0 and ids in use.
    const bool taken = id && std::any_of(s.timers.begin(), s.timers.end(),
                                         [&](auto& t) { return !t.window && t.id == id; });
    if (!taken) {
      do {
        id = s.nextThreadTimer++;
        if (s.nextThreadTimer == 0) s.nextThreadTimer = 1;
      } while (std::any_of(s.timers.begin(), s.timers.end(),
                           [&](auto& t) { return !t.window && t.id == id; }));
    }
  }
  for (TimerRecord& t : s.timers)
    if (t.window == window && t.id == id) {
      t.interval = interval;
      t.proc = proc;
      t.due = TickCount64() + interval;
      // Zero means failure, so a window timer with id 0 answers 1, while its record and its
      // WM_TIMER keep 0.
      return id ? id : 1;
    }
  s.timers.push_back(TimerRecord{window, id, interval, proc, TickCount64() + interval});
  return id ? id : 1;
}

bool KillTimer(WindowHandle window, uintptr_t id) {
  auto& timers = System().timers;
  const auto it = std::find_if(timers.begin(), timers.end(),
                               [&](auto& t) { return t.window == window && t.id == id; });
  if (it == timers.end()) {
    SetLastError(window && !PeekWindowObject(window) ? kErrorInvalidWindowHandle
                                                     : kErrorInvalidParameter);
    return false;
  }
  // No queue clean-up is needed, as WM_TIMER is made only when taken.
  timers.erase(it);
  return true;
}

void SetPostWakeHook(PostWakeHook hook) { postWakeHook.store(hook, std::memory_order_release); }

// The policy is not owned and must outlive its installation. The empty-peek count restarts so that
// a new policy does not inherit the old one's.
MessageWaitPolicy* SetMessageWaitPolicy(MessageWaitPolicy* policy) {
  MessageWaitPolicy* old = System().policy;
  System().policy = policy;
  System().emptyPeeks = 0;
  return old;
}

// Empty without timers; the time may already have passed.
std::optional<MessageTime> NextTimerDue() {
  std::optional<MessageTime> due;
  for (const TimerRecord& t : System().timers)
    if (!due || t.due < *due) due = t.due;
  return due;
}

QueueSnapshot SnapshotQueue() {
  WindowSystem& s = System();
  QueueSnapshot q;
  {
    // Posted messages and the quit flag are copied under one lock, so they agree with each other.
    std::lock_guard<std::mutex> lock(s.postLock);
    q.posted.assign(s.posted.begin(), s.posted.end());
    q.quitPending = s.quit;
  }
  q.inputEvents = s.input.size();
  for (const TimerRecord& t : s.timers)
    q.timers.push_back(QueueSnapshot::Timer{t.window, t.id, t.interval, t.due, t.proc != nullptr});
  return q;
}

namespace ui_detail {

// A null window would match and drop all thread timers.
void DropWindowTimers(WindowHandle window) {
  auto& timers = System().timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const TimerRecord& t) { return t.window == window; }),
               timers.end());
}

// Clears only what is posted so far; a later post from another thread is dropped by TakePosted.
// Timers are left to DropWindowTimers.
void OnWindowGone(WindowHandle window) {
  WindowSystem& s = System();
  std::lock_guard<std::mutex> lock(s.postLock);
  s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(),
                                [&](const Msg& m) { return m.hwnd == window; }),
                 s.posted.end());
}

}  // namespace ui_detail

}  // namespace platform
