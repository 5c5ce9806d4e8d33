// The tone-curve editor on the editor's Tone Curve tab: a 256 x 256 plot of
// the recipe's user tone curve with its points, a grid, the base profile's
// curve in red on request and a circle at the level of the colour under the
// image pointer. Points are selected, added, dragged and removed with the
// mouse, nudged, deleted and walked through with keys, and typed into the
// "In:" and "Out:" fields the window attaches. Every change goes into the
// recipe at once and the images render again.
#pragma once

#include <array>
#include <cstdint>

#include "dng/base/dng_point.h"
#include "fk/settings/fk_tone_curve.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/messages/ValueChange.h"
#include "ormund/windows/tracking/CTracker.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {
class CEditNumber;
class CValueMessage;
}  // namespace Ormund

namespace Project {

// What the pane tells its supervisors a change was, in the framework's
// value change codes; 0 tells nothing. A change typed into a number field
// reports the field's own change code.
enum CurveChangeKind : uint32_t {
  kCurveChangeNone = 0,
  kCurvePointsRemovedOrAdded = Ormund::kValueDone,
  kCurvePointsNudged = Ormund::kValueStepped,
  kCurveDragBegan = Ormund::kValueTrackBegan,
  kCurveDragStep = Ormund::kValueTracked,
  kCurveDragEnded = Ormund::kValueTrackEnded,
};

// One selection flag per point slot; slots past the count stay false.
using CurveFlags = std::array<bool, fk_tone_curve::kMaxPoints>;

class TWCurvePane : public Ormund::CPane {
 public:
  // A point is held this many input levels from its unselected neighbours.
  static constexpr int32_t kPointGap = 4;
  // A click farther than this from the curve's output misses it.
  static constexpr int32_t kHitReach = 32;
  // A click nearer than this to a point's input picks the point.
  static constexpr int32_t kPickReach = 5;

  enum class Hit { kMiss = 0, kInsert = 1, kPoint = 2 };
  struct HitResult {
    Hit hit = Hit::kMiss;
    int32_t index = 0;  // the point, or where a new one goes
  };
  // Offsets the selected points can move by and stay in order and range.
  struct Limits {
    int32_t leastInput = 0, greatestInput = 0;
    int32_t leastOutput = 0, greatestOutput = 0;
  };

  TWCurvePane(Ormund::CView* parent, const Ormund::CQelBuildContext& context);
  ~TWCurvePane() override;

  // ---- Geometry and the curve's rules ----
  // A pane point as (output v, input h); pinned to 0..255 when asked.
  [[nodiscard]] dng_point_int32 PaneToCurve(const Ormund::CPoint& point,
                                            bool pin) const;
  // The plot: the bounds inset by one pixel.
  [[nodiscard]] Ormund::CRect PlotRect() const;
  [[nodiscard]] HitResult HitTest(const dng_point_int32& p) const;
  [[nodiscard]] static HitResult HitTest(const fk_tone_curve& curve,
                                         const uint8_t table[256],
                                         const dng_point_int32& p);
  // The selected points moved by (dh, dv): end points are held off their
  // unselected neighbours, an interior point that would cross one or leave
  // the plot is dropped.
  static void MoveSelectedPoints(const fk_tone_curve& source,
                                 const CurveFlags& sourceFlags, int32_t dh,
                                 int32_t dv, fk_tone_curve& curve,
                                 CurveFlags& flags);
  [[nodiscard]] static Limits SelectionLimits(const fk_tone_curve& curve,
                                              const CurveFlags& flags);

  // ---- What the editor window calls ----
  void SetNumberFields(Ormund::CEditNumber* input, Ormund::CEditNumber* output);
  // Installs a curve and a selection (none: nothing selected), stores a
  // changed curve in the recipe and renders the images; `now` redraws at
  // once, else later. A kind other than 0 is reported to the supervisors.
  void ApplyCurve(const fk_tone_curve& candidate, const CurveFlags* flags,
                  uint32_t kind, bool now, bool updateFields);
  void CopyCurve(fk_tone_curve& curve, CurveFlags* flags) const;
  // A value message of the "In:" or "Out:" field.
  void NumberFieldChanged(Ormund::CValueMessage* message);
  // The colour under the image pointer; a red of 0 (or -1) marks nothing.
  void SetHoverLevel(int32_t red, int32_t green, int32_t blue);
  void AddPointAtHoverLevel();

  // ---- Editing ----
  void RemoveSelectedPoints();
  void SelectAdjacentPoint(bool previous);
  void UpdateNumberFields();

  // ---- CView and CMessenger ----
  void Draw(const Ormund::CDrawArea& area) override;
  void MouseEntered(const Ormund::CPoint& point) override;
  void MouseMovedInside(const Ormund::CMouseEvent& event) override;
  void MouseLeft() override;
  void AdjustCursor(const Ormund::CMouseEvent& event) override;
  bool PrimaryMouseDown(const Ormund::CMouseButtonEvent& event) override;
  bool DoKey(Ormund::CKeyboardMessage* message) override;

  // ---- State, for the window and tests ----
  const fk_tone_curve& Curve() const { return fCurve; }
  const CurveFlags& Selected() const { return fSelected; }
  const uint8_t* CurveTable() const { return fCurveTable.data(); }
  bool IsTracking() const { return fTracking; }
  int32_t GuideIndex() const { return fGuideIndex; }
  int32_t HoverLevel() const { return fHoverLevel; }
  bool IsPointerInside() const { return fPointerInside; }
  [[nodiscard]] int32_t SelectedCount() const;

 private:
  void RebuildTable();
  void SetCursorAt(const Ormund::CPoint& point);
  // The first selected point, or (0, 0).
  [[nodiscard]] dng_point_int32 FirstSelectedPoint() const;
  void Notify(uint32_t kind);
  void RedrawNowOrLater(bool now);

  fk_tone_curve fCurve;
  std::array<uint8_t, 256> fCurveTable{};
  CurveFlags fSelected{};
  bool fTracking = false;
  int32_t fGuideIndex = -1;
  Ormund::CEditNumber* fInputField = nullptr;
  Ormund::CEditNumber* fOutputField = nullptr;
  bool fPointerInside = false;
  dng_point_int32 fHoverPoint{0, 0};
  dng_point_int32 fLastHoverPoint{-1, -1};
  int32_t fShownSelectionCount = 0;
  dng_point_int32 fSelectionOrigin{0, 0};
  int32_t fHoverLevel = -1;
};

// Drags the pane's selected points. Each step starts again from the curve
// as the drag found it, so points dropped on the way come back when the
// pointer does.
class FKCurveTracker : public Ormund::CTracker {
 public:
  explicit FKCurveTracker(TWCurvePane* pane);
  bool ContinueTracking(bool moved, bool modifiersChanged) override;

 private:
  TWCurvePane* fPane;
  fk_tone_curve fStartCurve;
  CurveFlags fStartSelected{};
};

}  // namespace Project

namespace Ormund {

// Registered as "TWCurvePane".
template <>
class CPaneBuilder<Project::TWCurvePane> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "TWCurvePane")
      : CPaneBuilder<CPane>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<Project::TWCurvePane>& CurvePaneBuilder();

}  // namespace Ormund
