// The pane of an image window that shows the document's negative. It is a
// zoom pane: whenever part of it must be drawn it renders exactly that part
// with the raw engine into a 16-bit buffer, optionally marks the colours
// the selected colour edit affects, converts the buffer to the monitor with
// the colour engine and draws it as an 8-bit pixmap. With "Fast Redraw" on
// it first draws from a smaller level (at half resolution when the update
// starts at the view's origin) and a one-second timer then draws again at
// full quality.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "fk/settings/fk_params.h"
#include "ormund/lists/zoom/CZoomPane.h"
#include "ormund/windows/events/CTimer.h"

namespace chrel {
class ChrelTransform;
}

namespace Ormund {
class CMemoryPixmap;
}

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
  // balance and sampler profile, neutral tone, linear ProPhoto RGB.
  [[nodiscard]] static fk_params SamplerSettings(
      const PImageDocument& document);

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
  // Renders, converts and draws; false when nothing could be drawn.
  void DrawImage(const Ormund::CDrawArea& area);

  bool fPendingFullRedraw = false;
  bool fFastDraw = true;
  bool fFullQualityDraw = false;
  float fFullRedrawDelay = 0;
  double fLastFastDraw = 0;
  Ormund::CTimer fRefreshTimer;
  chrel::ChrelTransform* fMonitorTransform = nullptr;
  std::unique_ptr<Ormund::CMemoryPixmap> fDisplayPixmap;
  std::optional<RenderRecord> fLastRender;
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
