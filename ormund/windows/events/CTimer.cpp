/*
 * Runs each timer in one of two ways, chosen in Attach by whether the owner has a window. With a
 * window, the system calls TimerProcedure, which fires the timer directly; without one, a thread
 * timer wakes the loop and PollTimers compares the elapsed time itself. Start and Stop keep the
 * running flag, the process-wide list and the system timer in step, and fLastTime marks where the
 * next elapsed time is measured from.
 */
#include "ormund/windows/events/CTimer.h"

#include "ormund/core/CNumeric.h"
#include "ormund/core/CReporter.h"
#include "ormund/core/OSThrow.h"
#include "ormund/windows/events/InputQueries.h"
#include "platform/ui/message_queue.h"

namespace Ormund {

namespace {

CLinkList<CTimer>& Timers() {
  static CLinkList<CTimer> list;
  return list;
}

// An interval of 0.25 seconds becomes 250 milliseconds.
uint32_t IntervalMilliseconds(double seconds) {
  return static_cast<uint32_t>(SecondsToMilliseconds(seconds));
}

}  // namespace

CTimerOwner::~CTimerOwner() = default;

CTimer::CTimer(CTimerOwner* owner) : fLastTime(GetTickSeconds()), fOwner(owner) {}

CTimer::CTimer(double interval, CTimerOwner* owner)
    : fInterval(interval), fLastTime(GetTickSeconds()), fOwner(owner) {}

CTimer::CTimer(CTimerCallback callback, uintptr_t userData, CTimerOwner* owner)
    : fLastTime(GetTickSeconds()), fCallback(callback), fUserData(userData), fOwner(owner) {}

CTimer::CTimer(double interval, CTimerCallback callback, uintptr_t userData, CTimerOwner* owner)
    : fInterval(interval),
      fLastTime(GetTickSeconds()),
      fCallback(callback),
      fUserData(userData),
      fOwner(owner) {}

CTimer::~CTimer() {
  // Detach asks the owner for its window, so the owner must outlive a timer that is still attached
  // to it. OnStopped is not called here.
  if (IsRunning()) {
    fFlags &= ~kTimerRunning;
    Timers().Remove(this);
    Detach();
  }
  fCallback = nullptr;
  fUserData = 0;
}

void CTimer::Fire(double now, double elapsed) {
  if (fCallback) fCallback(this, &now, &elapsed, fUserData);
}

CTimer* CTimer::FirstTimer() { return Timers().First(); }

platform::WindowHandle CTimer::OwnerWindow() const {
  return fOwner ? fOwner->GetTimerWindow() : platform::WindowHandle{};
}

void CTimer::Attach() {
  const platform::WindowHandle window = OwnerWindow();
  const uint32_t ms = IntervalMilliseconds(fInterval);
  if (window) {
    const uintptr_t id =
        platform::SetTimer(window, reinterpret_cast<uintptr_t>(this), ms, &TimerProcedure);
    if (id == 0) OSThrowLast();
    fTimerID = id;
    fFlags |= kTimerWindowAttached;
  } else {
    // A thread timer only wakes the loop; PollTimers serves the timer.
    const uintptr_t id = platform::SetTimer(platform::WindowHandle{}, 0, ms, nullptr);
    if (id == 0) OSThrowLast();
    fTimerID = id;
  }
}

void CTimer::Detach() {
  if (fTimerID != 0) {
    // The owner is asked for its window again, so it must still name the one used in Attach for
    // KillTimer to match.
    platform::KillTimer(IsWindowAttached() ? OwnerWindow() : platform::WindowHandle{}, fTimerID);
    fTimerID = 0;
  }
  fFlags &= ~kTimerWindowAttached;
}

bool CTimer::Start() {
  if (IsRunning()) return false;
  // Attach may throw, so it comes before the list and the flag change: a failed start leaves the
  // timer stopped and unlisted.
  Attach();
  fLastTime = GetTickSeconds();
  Timers().Append(this);
  fFlags |= kTimerRunning;
  OnStarted();
  return true;
}

bool CTimer::Stop() {
  if (!IsRunning()) return false;
  Timers().Remove(this);
  fFlags &= ~kTimerRunning;
  Detach();
  OnStopped();
  return true;
}

void CTimer::SetRunning(bool on) {
  if (on)
    Start();
  else
    Stop();
}

void CTimer::SetInterval(double seconds) {
  // Setting the same interval leaves the current period running; Restart is the way to begin it
  // afresh.
  if (seconds == fInterval) return;
  fInterval = seconds;
  if (IsRunning()) {
    fLastTime = GetTickSeconds();
    Detach();
    Attach();
  }
}

void CTimer::Restart() {
  fLastTime = GetTickSeconds();
  if (IsRunning()) {
    Detach();
    Attach();
  }
}

void CTimer::SetCallback(CTimerCallback callback, uintptr_t userData) {
  fCallback = callback;
  fUserData = userData;
}

void PollTimers(double now) {
  for (CTimer* timer = Timers().First(); timer;) {
    if (timer->IsRunning() && !timer->IsWindowAttached()) {
      const double elapsed = now - timer->fLastTime;
      if (elapsed >= timer->fInterval) {
        // The time is stored before Fire, so a throwing callback doesn't fire again at once.
        // Missed periods are not made up: with interval 0.5, last time 10.0 and now 11.7, it fires
        // once with elapsed 1.7, and the next is due at 12.2.
        timer->fLastTime = now;
        timer->Fire(now, elapsed);
      }
    }
    // A timer that stopped itself has no next link: the pass ends here.
    timer = timer->GetNext();
  }
}

void TimerProcedure(platform::WindowHandle, uint32_t, uintptr_t id, uint64_t milliseconds) {
  if (id == 0) return;
  CTimer* timer = reinterpret_cast<CTimer*>(id);
  const double now = MessageTimeToSeconds(milliseconds);
  RunReportingExceptions([&] {
    if (!timer->IsRunning()) return;
    const double elapsed = now - timer->fLastTime;
    timer->fLastTime = now;
    timer->Fire(now, elapsed);
  });
}

}  // namespace Ormund
