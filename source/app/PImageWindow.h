// The MDI document window that shows one opened image inside the main
// window: the colour-map strip above a scroller holding the image pane and,
// beside the horizontal scroll bar, the zoom panel. It keeps the panel's
// percentage and buttons in step with the pane's zoom, turns the panel's
// buttons, the zoom menu and the zoom keys into zooms of the pane, and
// refits the image on every resize while its fit-in-view state holds.
#pragma once

#include <cstdint>

#include "ormund/core/CObjID.h"
#include "ormund/windows/documents/CDocument.h"
#include "ormund/windows/window/CWindowBuilder.h"

namespace Ormund {
class CScroller;
class CZoomPanel;
}  // namespace Ormund

namespace Project {

class PImageDocument;
class PImagePane;
class TWGrangerPane;

class PImageWindow : public Ormund::CDocumentWindow {
 public:
  static constexpr uint32_t kFeatures = 0x5FF;

  // The window of a document, hidden until the document shows it.
  explicit PImageWindow(PImageDocument* document);
  // From a layout build; the owner is the document when it is one.
  PImageWindow(Ormund::CExecutable* owner,
               const Ormund::CQelBuildContext& context);
  ~PImageWindow() override;

  static Ormund::CObjID WindowID();

  // A missing image pane is a fatal error.
  PImagePane* GetImagePane();
  PImageDocument* GetDocument() const { return fDocument; }
  Ormund::CZoomPanel* GetZoomPanel();
  TWGrangerPane* GetColorMapPane() const { return fColorMapPane; }

  bool IsFitInView() const { return fFitInView; }
  void SetFitInView(bool on) { fFitInView = on; }
  // The panel shows the pane's zoom and its buttons follow the limits.
  void UpdateZoomControls(bool redraw);
  // The window takes the available area less 2 pixels and the image is
  // fitted to it.
  void FitOnScreen(bool onlyShrink);
  void SetImageSize(int32_t width, int32_t height);
  // Paints the image again after an edit; it renders only when the edit
  // reached what it shows.
  void RedrawImage(bool now);
  // Shows or hides the colour map as the application's flag says; call
  // once per change of the flag.
  void UpdateColorMap();
  void DoZoomMenu(Ormund::CObjID command);

  bool DoCommand(Ormund::CCommandMessage* message) override;
  bool DoKey(Ormund::CKeyboardMessage* message) override;
  void FinishCreate() override;
  // Every change of the window's size: refits while fitting in view. The
  // resize is not reported as a message.
  void NotifyResizeBegin() override {}
  void NotifyResizeStep() override { WindowResized(); }
  void NotifyResizeEnd() override {}
  void WindowResized();

  // The area FitOnScreen fills: the MDI client's, else the monitor's work
  // area.
  [[nodiscard]] Ormund::CRect GetAvailableArea();

 private:
  template <typename T>
  T* FindPane(const char* id);

  TWGrangerPane* fColorMapPane = nullptr;
  bool fFitInView = false;
  PImageDocument* fDocument = nullptr;
  Ormund::CScroller* fScroller = nullptr;
};

// Registered as "PImageWindow", the layout's root class.
Ormund::CWindowKindBuilder<PImageWindow>& ImageWindowBuilder();

}  // namespace Project
