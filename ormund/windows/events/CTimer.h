// Timers: call back at an interval, either through a system timer aimed at
// the owner's window or by polling from the event loop's idle steps. Times
// are seconds of the 64-bit tick clock, so a polled timer keeps firing
// however long the program runs. A timer must not be deleted from inside
// its own Fire.
#pragma once

#include <cstdint>

#include "ormund/windows/events/CLink.h"
#include "platform/ui/handles.h"

namespace Ormund {

class CTimer;

// What owns a window-attached timer: the context whose native window gets
// the timer messages. None, or one without a window, gives a polled timer.
class CTimerOwner {
 public:
  virtual ~CTimerOwner();
  virtual platform::WindowHandle GetTimerWindow() const = 0;
};

using CTimerCallback = void (*)(CTimer* timer, const double* now, const double* elapsed,
                                uintptr_t userData);

inline constexpr uint32_t kTimerRunning = 0x1;
inline constexpr uint32_t kTimerWindowAttached = 0x2;

class CTimer : public CLink<CTimer> {
 public:
  explicit CTimer(CTimerOwner* owner = nullptr);
  CTimer(double interval, CTimerOwner* owner);
  CTimer(CTimerCallback callback, uintptr_t userData, CTimerOwner* owner);
  CTimer(double interval, CTimerCallback callback, uintptr_t userData, CTimerOwner* owner);
  CTimer(const CTimer&) = delete;
  CTimer& operator=(const CTimer&) = delete;
  virtual ~CTimer();

  virtual void OnStarted() {}
  virtual void OnStopped() {}
  virtual void Fire(double now, double elapsed);

  // False when already running (or stopped, for Stop).
  bool Start();
  bool Stop();
  void SetRunning(bool on);
  bool IsRunning() const { return fFlags & kTimerRunning; }
  bool IsWindowAttached() const { return fFlags & kTimerWindowAttached; }

  double GetInterval() const { return fInterval; }
  void SetInterval(double seconds);
  void Restart();
  double GetLastTime() const { return fLastTime; }
  void SetCallback(CTimerCallback callback, uintptr_t userData);
  void ClearCallback() { SetCallback(nullptr, 0); }
  void SetOwner(CTimerOwner* owner) { fOwner = owner; }
  CTimerOwner* GetOwner() const { return fOwner; }
  uintptr_t GetSystemTimerID() const { return fTimerID; }

  // The first running timer (the process-wide list, in starting order).
  static CTimer* FirstTimer();

 private:
  friend void PollTimers(double now);
  friend void TimerProcedure(platform::WindowHandle, uint32_t, uintptr_t, uint64_t);
  platform::WindowHandle OwnerWindow() const;
  void Attach();
  void Detach();

  uint32_t fFlags = 0;
  double fInterval = 1;
  double fLastTime = 0;
  CTimerCallback fCallback = nullptr;
  uintptr_t fUserData = 0;
  CTimerOwner* fOwner = nullptr;
  uintptr_t fTimerID = 0;
};

// Fires every running polled timer whose interval has passed at `now`. A
// timer that stops itself while it fires ends the pass; exceptions pass on
// to the loop step.
void PollTimers(double now);

// The system timer's procedure for window-attached timers.
void TimerProcedure(platform::WindowHandle window, uint32_t message, uintptr_t id,
                    uint64_t milliseconds);

}  // namespace Ormund
