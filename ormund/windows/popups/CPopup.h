// Transient windows that drop out of a control: a popup opens at a point
// relative to its anchor, is listed among the open popups while open
// (oldest first, the newest is the front popup), closes on Enter, Escape,
// the application's deactivation and clicks elsewhere, and tells its
// anchor when it closes. The click rule decides which popups a press
// closes before the press is delivered.
#pragma once

#include <cstdint>

#include "ormund/windows/events/CLink.h"
#include "ormund/windows/window/CWindow.h"

namespace Ormund {

class CPopup : public CWindow, public CLink<CPopup> {
 public:
  // Rounds a product of a size and a fraction.
  using Rounding = int32_t (*)(double);

  CPopup(CExecutable* parent, const CQelBuildContext& context);
  CPopup(CWindow* owner, uint32_t features, const CWindowState& state, CObjID id);
  // Anchored: the anchor's window owns the popup and the anchor is its
  // supervisor, so what the popup passes up reaches the anchor.
  CPopup(CView* anchor, uint32_t features, const CWindowState& state, CObjID id);
  ~CPopup() override;

  CView* GetAnchor() const { return fAnchor; }

  void Draw(const CDrawArea& area) override { CView::Draw(area); }
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  void ShowOnOpen() override;
  void OnOpen() override;
  void OnClose() override;
  bool DoKey(CKeyboardMessage* message) override;

  virtual bool PassesOutsideClicks() const { return true; }
  virtual CView* GetTrackingView() { return this; }
  virtual void GetPopupSize(CPoint& size) const { size = CPoint(100, 100); }
  // The anchor point is in screen coordinates; nothing when already open.
  virtual void OpenAt(const CPoint& anchor, double fx, double fy, Rounding round);
  // Whether the press was held longer than a double click.
  virtual bool TrackMouseDown(const CMouseButtonEvent& event);
  virtual bool OpenAndTrack(const CMouseButtonEvent& event, const CPoint& anchor, double fx,
                            double fy, Rounding round);

  // ---- The open popups ----
  static bool AnyOpen();
  static int32_t CountOpen();
  static CPopup* GetFrontPopup();
  static bool IsAnchorOfOpenPopup(const CView* view);
  static bool HideAllVisible();
  static void MarkAllDone();
  static void CloseAll(bool refresh);
  static void CloseAllHidden(bool refresh);
  static bool CloseAbove(CPopup* popup, bool refresh);
  static bool CloseThrough(CPopup* popup, bool refresh);
  // The click rule; whether the click is still delivered.
  static bool DismissForClick(platform::WindowHandle clicked, const CPoint& screen);
  // What the window's handlers do with the open popups (the framework's
  // start installs it, window/WindowMessageState.h): a deactivation closes
  // every popup and redraws; cancel mode hides the visible ones and marks
  // all done.
  static void CloseForWindowLayer(bool cancelMode);

 private:
  bool IsListed() const;
  void Unlist();

  CView* fAnchor = nullptr;
};

}  // namespace Ormund
