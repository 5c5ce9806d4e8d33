// The pane of an image window that shows the document's negative. It is a
// zoom pane: whenever part of it must be drawn it renders exactly that part
// with the raw engine into a 16-bit buffer, optionally marks the colours
// the selected colour edit affects, converts the buffer to the monitor with
// the colour engine and draws it as an 8-bit pixmap. With "Fast Redraw" on
// it first draws from a smaller level (at half resolution when the update
// starts at the view's origin) and a one-second timer then draws again at
// full quality. It also answers the mouse: colour readouts under the
// pointer, picks that become colour edits or curve points, white balance
// from a right click, the cursor by modifier, and the conversions between
// its points and the negative that picks and the chart corners share.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/color/dng_matrix.h"
#include "fk/settings/fk_params.h"
#include "ormund/lists/zoom/CZoomPane.h"
#include "ormund/windows/events/CTimer.h"

namespace chrel {
class ChrelTransform;
}

namespace Ormund {
class CMemoryPixmap;
}

class dng_host;
class fk_adjust_set;
class fk_negative;

namespace Project {

class PImageDocument;
class PImageWindow;

class PImagePane : public Ormund::CZoomPane {
 public:
  PImagePane(Ormund::CView* parent, const Ormund::CQelBuildContext& context);
  ~PImagePane() override;

  // Builds the transform from ProPhoto RGB to the monitor.
  void FinishCreate() override;
  void Draw(const Ormund::CDrawArea& area) override;
  // The image over the inside of the bounds.
  void DrawContentPart(const Ormund::CDrawArea& area) override;
  void ZoomChanged() override;
  // A redraw asked for renders again; a paint of what the last draw
  // showed (an uncovered part, a window activated) draws it again as it is.
  void Redraw(bool now) override;
  // Paints again after a change that may reach the image (the recipe or
  // the settings) or only what lies over it (the chart corners): with the
  // same settings and view the last render is drawn again.
  void Repaint(bool now) { CZoomPane::Redraw(now); }

  // The window it lies in; a pane outside an image window is a fatal
  // error.
  PImageWindow* GetImageWindow();
  // The window's document, or null.
  PImageDocument* GetDocument();
  void RedrawIf(bool flag) {
    if (flag) Redraw(false);
  }

  // The refresh timer's tick at `now` seconds.
  void OnRefreshTimer(double now);

  // The settings colour samples are taken with: the document's white
  // balance and sampler profile, neutral tone with no black point, linear
  // ProPhoto RGB.
  [[nodiscard]] static fk_params SamplerSettings(
      const PImageDocument& document);

  // ---- The mouse ----
  // Readouts of the colour under the pointer; frozen over a chart corner.
  void MouseMovedInside(const Ormund::CMouseEvent& event) override;
  void MouseLeft() override;
  void AdjustCursor(const Ormund::CMouseEvent& event) override;
  void AdjustCursorAt(const Ormund::CPoint& point) override;
  // Zoom, pan, a chart corner drag, or a pick for the recipe editor.
  bool PrimaryMouseDown(const Ormund::CMouseButtonEvent& event) override;
  // White balance from the clicked area.
  bool ContextMouseDown(const Ormund::CMouseButtonEvent& event) override;
  // Every click is a single click here.
  bool PrimaryMultiClick(const Ormund::CMouseButtonEvent&, int32_t) override {
    return true;
  }

  // Drags chart corner `corner` from the press `where`.
  void TrackChartCorner(uint32_t corner,
                        const Ormund::CMouseButtonEvent& where);

  // ---- Pane points and the negative ----
  // Points are the pane's own coordinates (those of its events and
  // drawing; the image starts at the content rectangle's top-left).
  // Positions in the negative are (vertical, horizontal) stage-3 pixels of
  // the stored image at level 0, as the chart corners are kept. All of
  // these need the pane's document.
  [[nodiscard]] dng_point_real64 ViewToNegative(
      const Ormund::CPoint& point) const;
  [[nodiscard]] Ormund::CPoint NegativeToView(double vertical,
                                              double horizontal) const;
  // The square of stage-3 pixels a pick at the point averages: 5 x 5 at
  // one stage-3 pixel per view pixel or closer, wider when zoomed out,
  // kept inside the default crop.
  [[nodiscard]] dng_rect_int32 SampleRectAt(const Ormund::CPoint& point) const;
  // The mean colour of a stage-3 rectangle under the sampler settings.
  [[nodiscard]] dng_vector SampleColor(const dng_rect_int32& rect) const;
  // Whether the point lies within 10 pixels of a chart corner's position.
  [[nodiscard]] bool CornerHitAt(const Ormund::CPoint& point) const;
  // The first corner whose circle holds the point, or -1.
  [[nodiscard]] int32_t CornerAt(const Ormund::CPoint& point) const;

  // Red, green, blue (0..255), then L, a and b relative to D50.
  using ColorValues = std::array<int32_t, 6>;
  // Rendered ProPhoto RGB with the image's settings as drawn.
  [[nodiscard]] ColorValues RenderedValues(const dng_rect_int32& rect) const;
  // Linear ProPhoto RGB under the sampler settings.
  [[nodiscard]] ColorValues SceneReferredValues(
      const dng_rect_int32& rect) const;
  // What readouts and picks show: scene-referred when the application
  // asks for it, except while the editor shows its tone curve.
  [[nodiscard]] ColorValues ColorValuesAt(const dng_rect_int32& rect) const;

  // The camera neutral of an area of the crop (crop-relative stage-3
  // pixels); empty when a channel's mean is above 95 % of full scale.
  [[nodiscard]] static dng_vector WhiteBalanceNeutralFromArea(
      dng_host& host, const fk_negative& negative, const fk_adjust_set& set,
      const dng_rect_int32& area);

  // What the last draw rendered (the pane's own record, for the bench and
  // tests): the area in view pixels of the stored orientation, the
  // destination size, the level read and whether it was fast or halved.
  struct RenderRecord {
    dng_rect_int32 area;
    dng_point_int32 destination;
    uint32_t level = 0;
    bool fast = false;
    bool half = false;
  };
  const std::optional<RenderRecord>& LastRender() const { return fLastRender; }
  bool IsFullRedrawPending() const { return fPendingFullRedraw; }
  chrel::ChrelTransform* MonitorTransform() const { return fMonitorTransform; }

  // The level a render of a W × H destination reads (0 for 0.99 of the
  // crop's width or more, else the smallest still 15/16 of the view).
  [[nodiscard]] static uint32_t SourceLevel(const PImageDocument& document,
                                            int32_t width, int32_t height);

 private:
  // Renders, converts and draws.
  void DrawImage(const Ormund::CDrawArea& area);
  // Renders the record's area into fDisplayPixmap, converted for the
  // monitor (the samples start `offset` into the buffer and step as given);
  // false when the render failed, which shows the background instead.
  bool RenderForDisplay(const Ormund::CDrawArea& area,
                        const fk_params& settings, const dng_point_int32& full,
                        const RenderRecord& record, const Ormund::CRect& t,
                        ptrdiff_t offset, int32_t rowStep, int32_t colStep,
                        bool showAffected);
  // The document, which the sampling functions cannot do without.
  PImageDocument& SamplingDocument() const;
  // Whether the point lies on the image and in the visible area.
  [[nodiscard]] bool IsOnVisibleImage(const Ormund::CPoint& point) const;
  // The readouts for a pointer at the point.
  void UpdateColorReadouts(const Ormund::CPoint& point);
  // Values of a sample in ProPhoto RGB, encoded or linear.
  [[nodiscard]] static ColorValues ValuesOfSample(const dng_vector& sample,
                                                  bool encoded);

  bool fPendingFullRedraw = false;
  bool fFastDraw = true;
  bool fFullQualityDraw = false;
  float fFullRedrawDelay = 0;
  double fLastFastDraw = 0;
  Ormund::CTimer fRefreshTimer;
  chrel::ChrelTransform* fMonitorTransform = nullptr;
  std::unique_ptr<Ormund::CMemoryPixmap> fDisplayPixmap;
  // A draw's working samples, kept between draws: a redraw reuses its
  // stores rather than faulting in fresh image-sized ones.
  struct Samples {
    std::unique_ptr<uint16_t[]> data;
    size_t size = 0;
    // The first count samples, zeroed.
    uint16_t* Zeroed(size_t count);
  };
  Samples fDrawSamples;
  Samples fMonitorSamples;
  std::optional<RenderRecord> fLastRender;
  // What fDisplayPixmap holds: the settings, the area of the stored image
  // and the render's size and level, and the pane's part it went to.
  struct Shown {
    fk_params settings;
    RenderRecord render;
    Ormund::CRect part;
  };
  std::optional<Shown> fShown;
  // The settings a render failed with: the background shows until the
  // settings change, and the failure was reported once.
  std::optional<fk_params> fFailedSettings;
};

}  // namespace Project

namespace Ormund {

// Registered as "PImagePane".
template <>
class CPaneBuilder<Project::PImagePane> : public CPaneBuilder<CZoomPane> {
 public:
  explicit CPaneBuilder(const char* className = "PImagePane")
      : CPaneBuilder<CZoomPane>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<Project::PImagePane>& ImagePaneBuilder();

}  // namespace Ormund
