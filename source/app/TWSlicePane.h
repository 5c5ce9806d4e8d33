// The colour wheel of the editor's Color Tables tab: the hue/saturation
// plane as a disc (hue the angle, counter-clockwise from the right;
// saturation the distance from the centre), with the selected colour
// edit's source as a dot and the colour it turns that into as an arrow
// head. Dragging the dot moves the edit's source (its hue range turns with
// it), dragging the head changes the adjustment; the other edits show as
// small squares that select (or, with Alt, delete) them; Ctrl-click adds an
// edit for the colour under the pointer. A white circle marks the colour
// under the pointer in the image window. The pane keeps its own copy of
// the shown edit, which leads during a drag and is written into the
// recipe's selected edit on every move.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/core/CGeometry.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/tracking/CTracker.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {
class CMemoryPixmap;
}

namespace Project {

struct ColorEdit;

class TWSlicePane : public Ormund::CPane {
 public:
  // What the pane does while the button is down.
  enum DragMode : int32_t { kDragNone = 0, kDragSource = 5, kDragTarget = 6 };

  TWSlicePane(Ormund::CView* parent, const Ormund::CQelBuildContext& context);
  ~TWSlicePane() override;

  // ---- What the editor window shows in it ----
  // The recipe's selected edit; none when the recipe has none selected.
  void LoadSelectedEdit();
  // An edit just made at the colour: no adjustment, the hue 35 degrees
  // either side, every saturation.
  void ShowNewEdit(int32_t hue, int32_t saturation);
  void ClearEdit();
  // (-1, -1) removes the mark.
  void SetSampleMarker(int32_t hue, int32_t saturation);

  // ---- Wheel geometry, in the pane's coordinates ----
  [[nodiscard]] Ormund::CPoint Center() const;
  // Saturation 100 lies on this circle.
  [[nodiscard]] int32_t Radius() const;
  [[nodiscard]] Ormund::CPoint HueSatToPoint(int32_t hue, int32_t sat) const;
  // False when `limit` is asked and the point is on or outside the rim.
  [[nodiscard]] bool PointToHueSat(const Ormund::CPoint& point, bool limit,
                                   int32_t& hue, int32_t& sat) const;
  // The ±5-pixel square around a wheel position, edges included.
  [[nodiscard]] static bool Hits(const Ormund::CPoint& point,
                                 const Ormund::CPoint& position);
  // The HSV value (percent) the wheel is drawn at for a colour: lower
  // where the selected edit does not act while affected colours show.
  [[nodiscard]] int32_t WheelValueAt(int32_t hue, int32_t sat) const;

  // One pointer move of a drag.
  void DragStep(const Ormund::CPoint& point);

  // ---- The shown edit ----
  [[nodiscard]] bool HasEdit() const { return fHasEdit; }
  [[nodiscard]] int32_t SourceHue() const { return fSourceHue; }
  [[nodiscard]] int32_t SourceSat() const { return fSourceSat; }
  [[nodiscard]] int32_t TargetHue() const { return fTargetHue; }
  [[nodiscard]] int32_t TargetSat() const { return fTargetSat; }
  [[nodiscard]] int32_t HueRangeLow() const { return fHueRangeLow; }
  [[nodiscard]] int32_t HueRangeHigh() const { return fHueRangeHigh; }
  [[nodiscard]] int32_t SatRangeLow() const { return fSatRangeLow; }
  [[nodiscard]] int32_t SatRangeHigh() const { return fSatRangeHigh; }
  [[nodiscard]] int32_t GetDragMode() const { return fDragMode; }
  [[nodiscard]] int32_t SampleHue() const { return fSampleHue; }
  [[nodiscard]] int32_t SampleSat() const { return fSampleSat; }
  // How often the disc was computed: the plain wheel is kept between
  // drawings, and only the marks are drawn again over it.
  [[nodiscard]] uint64_t DiscBuilds() const { return fDiscBuilds; }

  // ---- CView ----
  void Draw(const Ormund::CDrawArea& area) override;
  void MouseLeft() override;
  void AdjustCursor(const Ormund::CMouseEvent& event) override;
  bool PrimaryMouseDown(const Ormund::CMouseButtonEvent& event) override;
  bool PrimaryMouseUp(const Ormund::CMouseButtonEvent& event) override;
  bool PrimaryMultiClick(const Ormund::CMouseButtonEvent& event,
                         int32_t count) override;

 private:
  // The value for a colour given the edit whose reach is shown (none: the
  // plain wheel).
  [[nodiscard]] static int32_t ValueFor(const ColorEdit* shown, int32_t hue,
                                        int32_t sat);
  // The selected edit when affected colours are to show, else null.
  [[nodiscard]] const ColorEdit* AffectingEdit() const;
  // Whether the point is on the square of another edit of the list; its
  // index.
  [[nodiscard]] bool HitsOtherEdit(const Ormund::CPoint& point,
                                   int32_t& index) const;
  void DrawEdit(Ormund::CSystemPort& port);
  // Computes the disc over the background into the pixmap.
  void BuildDisc(Ormund::CMemoryPixmap& pixmap, const int32_t bg[3],
                 const ColorEdit* shown);
  // Invalidates the square the sample mark at (hue, saturation) covers.
  void RedrawSampleMark(int32_t hue, int32_t saturation);

  bool fHasEdit = false;
  int32_t fSourceHue = 50;
  int32_t fSourceSat = 50;
  int32_t fTargetHue = 50;
  int32_t fTargetSat = 50;
  int32_t fHueRangeLow = 40;
  int32_t fHueRangeHigh = 60;
  int32_t fSatRangeLow = 40;
  int32_t fSatRangeHigh = 60;
  int32_t fDragMode = kDragNone;
  Ormund::CPoint fLastDragPoint{-1, -1};
  int32_t fSampleHue = -1;
  int32_t fSampleSat = -1;
  // The plain disc as last computed, and the background it was made on.
  std::unique_ptr<Ormund::CMemoryPixmap> fDisc;
  uint32_t fDiscBackground = 0;
  uint64_t fDiscBuilds = 0;
};

// Runs the wheel's drags: every pointer move is a drag step of the pane.
class CSliceTracker : public Ormund::CTracker {
 public:
  explicit CSliceTracker(TWSlicePane* pane);
  bool ContinueTracking(bool moved, bool modifiersChanged) override;

 private:
  TWSlicePane* fPane;
};

}  // namespace Project

namespace Ormund {

// Registered as "TWSlicePane".
template <>
class CPaneBuilder<Project::TWSlicePane> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "TWSlicePane")
      : CPaneBuilder<CPane>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<Project::TWSlicePane>& SlicePaneBuilder();

}  // namespace Ormund
