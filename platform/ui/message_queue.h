// The UI thread's message queue: sending (a direct call on the UI thread),
// posting (from any thread), quitting, taking messages with filters in the
// system's order (posted, quit, input, WM_PAINT, WM_TIMER), translating
// keys into characters, dispatching, and timers. Time is the tick source's
// (platform/clock.h). With the real clock an empty queue sleeps until the
// next timer or a post; a wait policy (the test desk, a presenter) takes
// over the waits and may feed input when none waits.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/threads.h"
#include "platform/ui/window_messages.h"

namespace platform {

// A direct call of the window's procedure; 0 with last error 1400 for a
// stale window, 1408 from another thread.
LResult SendMessageW(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
// Any thread. A null window posts to the UI thread itself. False with 1400
// for a stale window.
bool PostMessageW(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
bool PostThreadMessageW(ThreadId thread, uint32_t message, WParam wParam, LParam lParam);
// WM_QUIT comes once the posted messages are taken.
void PostQuitMessage(int32_t exitCode);

// A window filter of this value takes only messages without a window.
inline constexpr WindowHandle kThreadMessagesOnly{0xFFFFFFFFu, 0xFFFFFFFFu};

// Waits for a message of the window (or its descendants; null: any) in the
// range (0, 0: all). 0 for WM_QUIT, -1 for a stale window filter.
int32_t GetMessageW(Msg* msg, WindowHandle window, uint32_t filterMin, uint32_t filterMax);
inline constexpr uint32_t kPmNoRemove = 0x0000;
inline constexpr uint32_t kPmRemove = 0x0001;
inline constexpr uint32_t kPmNoYield = 0x0002;
bool PeekMessageW(Msg* msg, WindowHandle window, uint32_t filterMin, uint32_t filterMax,
                  uint32_t removeFlags);
// Posts the WM_CHAR or WM_SYSCHAR of a key-down (US layout; Ctrl with a
// letter gives its control character) ahead of every other posted message.
bool TranslateMessage(const Msg& msg);
// Calls the window's procedure; a WM_TIMER with a procedure calls that
// instead (only for a timer that still runs with it).
LResult DispatchMessageW(const Msg& msg);
// The time and cursor position of the last message taken.
[[nodiscard]] MessageTime GetMessageTime();
[[nodiscard]] Point GetMessagePos();
// What waits: a bit per kind (posted 0x8, input 0x7, paint 0x20, timer 0x10).
inline constexpr uint32_t kQsInput = 0x0007;
inline constexpr uint32_t kQsTimer = 0x0010;
inline constexpr uint32_t kQsPaint = 0x0020;
inline constexpr uint32_t kQsPostMessage = 0x0008;
[[nodiscard]] uint32_t GetQueueStatus();

// ---- Timers ----

using TimerProc = void (*)(WindowHandle window, uint32_t message, uintptr_t id, MessageTime time);
// A window timer (replacing one of the same window and id) answers id; a
// thread timer (null window) a new id. The interval is kept within 10 ms
// .. 0x7FFFFFFF ms. A due timer gives one WM_TIMER when nothing else
// waits, however many intervals passed; its next one is an interval after
// it was taken.
uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t milliseconds, TimerProc proc);
bool KillTimer(WindowHandle window, uintptr_t id);

// ---- Waiting ----

// Takes the waits of the UI thread instead of the real clock.
class MessageWaitPolicy {
 public:
  virtual ~MessageWaitPolicy() = default;
  // Called when no input message waits, before the queue looks for input:
  // may inject the next input event.
  virtual void FeedInput() = 0;
  // The queue has nothing to take; the next timer is due at deadline.
  // Returns once there may be work (clock moved, input fed); may abort.
  virtual void WaitForWork(std::optional<MessageTime> deadline) = 0;
  // A loop has peeked at an empty queue a million times in a row.
  virtual void OnEmptyPeekSpin() = 0;
};
// Null: the real clock. The previous policy.
MessageWaitPolicy* SetMessageWaitPolicy(MessageWaitPolicy* policy);

// The due time of the earliest timer.
[[nodiscard]] std::optional<MessageTime> NextTimerDue();

// What the queue holds now, for the test desk's dumps and checks.
struct QueueSnapshot {
  std::vector<Msg> posted;
  size_t inputEvents = 0;
  bool quitPending = false;
  struct Timer {
    WindowHandle window;
    uintptr_t id = 0;
    uint32_t interval = 0;
    MessageTime due = 0;
    bool procedure = false;
  };
  std::vector<Timer> timers;
};
[[nodiscard]] QueueSnapshot SnapshotQueue();

}  // namespace platform
