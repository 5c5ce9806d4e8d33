// The modal mouse-tracking loop every drag runs on: it owns the mouse while
// the starting button is down, follows the pointer, auto-scrolls its view
// when the pointer leaves it, and lets subclasses draw feedback over the
// view's drawing. CMouseWait tells a click from the start of a drag.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CTrackerBase.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/program/CTrackerLoop.h"

namespace Ormund {

class CContext;
class CKeyboardMessage;
class CView;
struct CWindowTrackerHooks;

// The drawing entries of a tracked view, as bits.
inline constexpr uint32_t kDrawEntryTree = 0x1;
inline constexpr uint32_t kDrawEntryLayers = 0x2;
inline constexpr uint32_t kDrawEntryWhole = 0x4;
inline constexpr uint32_t kDrawEntryInside = 0x8;
inline constexpr uint32_t kDrawEntryOutside = 0x10;
inline constexpr uint32_t kDrawEntryPaneContent = 0x20;
inline constexpr uint32_t kDrawEntryPaneFrame = 0x40;

// Options of a tracker.
inline constexpr uint32_t kTrack_ScrollX = 1;
inline constexpr uint32_t kTrack_ScrollY = 2;
inline constexpr uint32_t kTrack_Keys = 4;
inline constexpr uint32_t kTrack_MouseDowns = 8;
inline constexpr uint32_t kTrack_Idle = 16;
inline constexpr uint32_t kTrack_Constrain = 32;

class CTracker : public CTrackerBase, public CTrackerLoop {
 public:
  CTracker(CView* view, uint32_t options);
  CTracker(CView* view, uint32_t options, const CPoint& minimumScrollStep);
  CTracker(uint32_t options, CContext* context);
  ~CTracker() override;

  virtual bool AskView(const CPoint& point);
  virtual bool WouldAutoScroll(const CPoint& screenPoint);
  virtual void BeforeAutoScroll(int32_t, int32_t) {}
  virtual void AfterAutoScroll(int32_t, int32_t) {}
  virtual void ShiftPoints(int32_t, int32_t) {}
  virtual void ReleaseMouse();
  bool TrackStep(const CMouseEvent& event) override;
  virtual void KeyEvent(CKeyboardMessage* message);
  virtual void MouseDownEvent(const CMouseButtonEvent& event);
  virtual void IdleEvent(double time);
  // Ends the loop after the current pass; the process's loop reads it.
  bool Finish() override;
  // Ends tracking from outside (cancel mode).
  virtual void EndTracking();
  // Pass-throughs of the tracked view's drawing: a subclass overrides one
  // to draw the view as usual and then its feedback on top.
  virtual void DrawContent(const CDrawArea& area);
  virtual void DrawFrame(const CDrawArea& area);
  virtual void DrawViewTree(const CDrawArea& area);
  virtual void DrawViewLayers(const CDrawArea& area);
  virtual void DrawViewContent(const CDrawArea& area);
  virtual void DrawViewBackground(const CDrawArea& area);
  virtual void DrawViewOutside(const CDrawArea& area);
  virtual void BeginTracking() {}
  virtual bool StartTracking() { return true; }
  virtual bool ContinueTracking(bool, bool) { return true; }
  virtual bool HandleKey(CKeyboardMessage*) { return true; }
  virtual bool HandleMouseDown(const CMouseButtonEvent&) { return true; }
  virtual bool HandleIdle(double) { return true; }
  virtual void StopTracking(bool) {}
  virtual void TrackingDone() {}
  virtual void Track(const CMouseButtonEvent& mouseDown);

  // What the process's loop reads.
  const CMouseButtonEvent& GetMouseDownEvent() const override { return fStartEvent; }
  void TrackIdle(double now) override { IdleEvent(now); }
  uint32_t GetTrackerFlags() const override;

  // The running tracker of the process, when it is one of these.
  static CTracker* Current();
  // What the window's message handlers hand the running tracker (the
  // framework's start installs it, window/WindowMessageState.h).
  static const CWindowTrackerHooks& WindowHooks();

  CView* GetView() const { return fView; }
  // The drawing entries whose pass-through runs now: the view draws those
  // itself instead of handing them back.
  uint32_t PassingEntries() const { return fPassing; }
  // The core's tracking bit: Finish clears it for every route at once.
  bool IsRunning() const { return IsTracking(); }
  bool WantsKeys() const { return fState & kWantsKeys; }
  const CMouseButtonEvent& GetStartEvent() const { return fStartEvent; }
  const CMouseEvent& GetCurrentEvent() const { return fCurrentEvent; }
  const CMouseEvent& GetPreviousEvent() const { return fPreviousEvent; }

 protected:
  void SetWantsIdle(bool on) { on ? fState |= kWantsIdle : fState &= ~kWantsIdle; }
  // Where the pointer is after a loop of someone else's (a system drag).
  void SetPointerEvents(const CMouseEvent& event) { fCurrentEvent = fPreviousEvent = event; }
  void SetCurrentEvent(const CMouseEvent& event) { fCurrentEvent = event; }
  // The port state saved when tracking began, kept in step with scrolling:
  // trackers that scroll or paint by themselves read and move them.
  CContext* GetTrackedContext() const { return fContext; }
  CPoint& SavedOrigin() { return fSavedOrigin; }
  CRegion& SavedClip() { return fSavedClip; }
  CRegion& ViewRegion() { return fViewRegion; }

 private:
  static constexpr uint32_t kBegun = 0x2;
  static constexpr uint32_t kStarted = 0x4;
  static constexpr uint32_t kCaptured = 0x8;
  static constexpr uint32_t kConstrain = 0x10;
  static constexpr uint32_t kScrollX = 0x20;
  static constexpr uint32_t kScrollY = 0x40;
  static constexpr uint32_t kScroll = 0x80;
  static constexpr uint32_t kWantsKeys = 0x100;
  static constexpr uint32_t kWantsIdle = 0x400;

  // Runs the view's own drawing of one entry.
  template <typename Draw>
  void PassThrough(uint32_t entry, Draw draw);
  void Configure(uint32_t options);
  // Sets or clears the view's window's running-tracker link.
  void LinkWindow(bool on);
  CPoint ScrollAmount(const CPoint& point) const;
  void AutoScroll(const CPoint& point, bool& scrolled);
  void ClampToBounds(CPoint& p) const;
  void RestoreSavedPortState();
  void ReleaseCaptureIfHeld();

  CView* fView = nullptr;
  CContext* fContext = nullptr;
  uint32_t fState = 0;
  uint32_t fPassing = 0;
  CPoint fMinimumScrollStep;
  CPoint fSavedOrigin;
  CRegion fSavedClip;
  CRegion fViewRegion;
  CMouseButtonEvent fStartEvent;
  CMouseEvent fCurrentEvent;
  CMouseEvent fPreviousEvent;
};

class CMouseWait : public CTracker {
 public:
  explicit CMouseWait(CView* view);

  virtual bool WaitForMoveOrTime(const CMouseButtonEvent& event, const CPoint& distance,
                                 double delay);
  virtual bool WaitForTime(const CMouseButtonEvent& event, double delay);
  virtual bool WaitForMove(const CMouseButtonEvent& event, const CPoint& distance);
  virtual bool WaitForRelease(const CMouseButtonEvent& event);

  bool StartTracking() override;
  bool ContinueTracking(bool moved, bool modifiersChanged) override;
  bool HandleIdle(double time) override;
  void StopTracking(bool aborted) override;

 private:
  bool Wait(const CMouseButtonEvent& event, const CPoint& distance, double delay, bool useDistance,
            bool useDelay);

  CView* fWaitView = nullptr;
  CPoint fDistance;
  double fDelay = 0;
  bool fUseDistance = false;
  bool fUseDelay = false;
  bool fPassed = false;
};

}  // namespace Ormund
