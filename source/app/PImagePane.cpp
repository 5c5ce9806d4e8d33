#include "source/app/PImagePane.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "chrel/api/chrel_display_api.h"
#include "chrel/api/chrel_profile_api.h"
#include "chrel/api/chrel_transform_api.h"
#include "chrel/core/chrel_options.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_color_space.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_render.h"
#include "ormund/core/CException.h"
#include "ormund/core/CReporter.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "ormund/windows/events/InputQueries.h"
#include "source/app/BufferWriter.h"
#include "source/app/PApplication.h"
#include "source/app/PImageDocument.h"
#include "source/app/PImageWindow.h"
#include "source/app/TWAlerts.h"
#include "source/tw_assert.h"
#include "source/tw_recipe.h"

namespace Project {

using Ormund::CRect;

namespace {

constexpr uint32_t kXRGB = chrel::ChrelFourCC("XRGB");

void RefreshTimerTick(Ormund::CTimer*, const double* now, const double*,
                      uintptr_t userData) {
  auto* pane = reinterpret_cast<PImagePane*>(userData);
  TW_ASSERT(pane != nullptr, "bad dialog");
  pane->OnRefreshTimer(now ? *now : Ormund::GetTickSeconds());
}

float Pin01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Strongly affected pixels take the edit's hue and saturation, brighter by
// up to a quarter; the others turn gray at a quarter of their value.
void MarkAffectedColors(std::vector<uint16_t>& samples, Recipe& recipe) {
  const ColorEdit* edit = recipe.SelectedColorEdit();
  if (!edit) return;
  const float editHue = std::clamp(float(edit->SrcHue) / 60.0f, 0.0f, 6.0f);
  const float editSat = Pin01(float(edit->SrcSat) * 0.01f);
  const dng_1d_function& gamma = dng_space_ProPhoto::Get().GammaFunction();
  for (size_t i = 0; i + 2 < samples.size(); i += 3) {
    const float scale = 1.0f / 65535.0f;
    float hue = 0, sat = 0, val = 0;
    RGBToHueSatVal(samples[i] * scale, samples[i + 1] * scale,
                   samples[i + 2] * scale, hue, sat, val);
    val = float(gamma.Evaluate(Pin01(val)));
    const float weight = Pin01(recipe.ColorEditWeight(
        int32_t(hue * 60.0f), int32_t(sat * 100.0f), *edit));
    const float newVal =
        Pin01(0.25f * val + weight * (1.25f * val - 0.25f * val));
    float r = 0, g = 0, b = 0;
    HueSatValToRGB(editHue, weight * editSat, newVal, r, g, b);
    samples[i] = uint16_t(r * 65535.0f);
    samples[i + 1] = uint16_t(g * 65535.0f);
    samples[i + 2] = uint16_t(b * 65535.0f);
  }
}

}  // namespace

PImagePane::PImagePane(Ormund::CView* parent,
                       const Ormund::CQelBuildContext& context)
    : CZoomPane(parent, context, 2048, 2048, 72, 1.0,
                context.GetReal("zoom_min", 0.0625),
                context.GetReal("zoom_max", 16)) {
  fRefreshTimer.SetCallback(&RefreshTimerTick,
                            reinterpret_cast<uintptr_t>(this));
  const CRect image(0, 0, 2048, 2048);
  const Ormund::CRealPoint scale(GetZoom(), GetZoom());
  const Ormund::CRealPoint resolution(72, 72);
  SetScaling(&image, &scale, &resolution, &resolution, nullptr, 0.5, 0.5,
             [](double v) { return v; });
  UpdateZoomLimits();
  (void)fRefreshTimer.Start();
}

PImagePane::~PImagePane() {
  (void)fRefreshTimer.Stop();
  if (fMonitorTransform) {
    if (PApplication* app = PApplication::Current())
      (void)chrel::ChrelReleaseTransform(app->ChrelContext(),
                                         fMonitorTransform);
  }
  fDisplayPixmap.reset();
  fRefreshTimer.ClearCallback();
}

void PImagePane::FinishCreate() {
  CZoomPane::FinishCreate();
  chrel::ChrelGlobals* context = PApplication::Instance()->ChrelContext();
  chrel::ChrelProfile* display = nullptr;
  if (chrel::ChrelGetDisplayProfile(context, &display) != 0)
    ShowErrorAlert(Ormund::CString("Failed to load monitor profile."));
  chrel::ChrelProfile* working = nullptr;
  uint32_t size = 0;
  const uint8_t* data = nullptr;
  if (!dng_space_ProPhoto::Get().ICCProfileData(size, data) ||
      chrel::ChrelMakeProfileFromData(context, &working, data, size) != 0)
    ShowErrorAlert(Ormund::CString("Failed to load ProPhoto RGB profile"));
  const chrel::ChrelOptionPair pairs[] = {{chrel::ChrelFourCC("kptc"), 1},
                                          {chrel::ChrelFourCC("optL"), 100}};
  const chrel::ChrelOptionList options{2, pairs};
  if (chrel::ChrelMakeTransform(context, &fMonitorTransform, working, display,
                                0, &options) != 0) {
    fMonitorTransform = nullptr;
    ShowErrorAlert(Ormund::CString("Failed to make final monitor transform."));
  }
  if (working) (void)chrel::ChrelReleaseProfile(context, working);
  if (display) (void)chrel::ChrelReleaseProfile(context, display);
}

PImageWindow* PImagePane::GetImageWindow() {
  auto* window = dynamic_cast<PImageWindow*>(
      FindSuperViewByID(PImageWindow::WindowID(), true));
  TW_ASSERT(window != nullptr, "bad window");
  return window;
}

PImageDocument* PImagePane::GetDocument() {
  auto* window = dynamic_cast<PImageWindow*>(
      FindSuperViewByID(PImageWindow::WindowID(), true));
  return window ? window->GetDocument() : nullptr;
}

void PImagePane::ZoomChanged() {
  CZoomPane::ZoomChanged();
  // The pane may zoom while it is built, before it has a window.
  if (auto* window = dynamic_cast<PImageWindow*>(
          FindSuperViewByID(PImageWindow::WindowID(), true)))
    window->UpdateZoomControls(true);
}

fk_params PImagePane::SamplerSettings(const PImageDocument& document) {
  fk_params settings(kAdjustDefaultsStandard);
  settings.fAdjust.fWhiteBalance = document.params.fAdjust.fWhiteBalance;
  settings.fAdjust.fCameraProfile = document.samplerReference;
  for (uint32_t index : {kAdjustBrightness, kAdjustContrast, kAdjustSharpness,
                         kAdjustLuminanceSmoothing, kAdjustColorNoiseReduction})
    settings.fAdjust.SetParam(index, 0);
  settings.fAdjust.fToneCurve = fk_tone_curve();
  settings.fOutputSpace = dng_color_space_type_ProPhoto_Linear;
  settings.fGrayOutputSpace = 0;
  return settings;
}

uint32_t PImagePane::SourceLevel(const PImageDocument& document, int32_t width,
                                 int32_t height) {
  const fk_negative& negative = *document.Negative();
  const double ratio =
      double(width) / double(negative.ScaledDefaultCropWidth(1.0));
  uint32_t level = 0;
  if (ratio < 0.99) {
    for (uint32_t l = 1; negative.HasLevel(l); ++l) {
      const dng_rect_int32 bounds = negative.LevelBounds(l);
      if ((uint32_t(bounds.W()) * 15u) / 16u < uint32_t(width) ||
          (uint32_t(bounds.H()) * 15u) / 16u < uint32_t(height))
        break;
      level = l;
    }
  }
  return level;
}

void PImagePane::Draw(const Ormund::CDrawArea& area) {
  DrawMarginPart(area);
  DrawContentPart(area);
}

void PImagePane::DrawContentPart(const Ormund::CDrawArea& area) {
  PImageDocument* document = GetDocument();
  if (!document || !document->Negative() || !area.GetPort()) {
    CZoomPane::DrawContentPart(area);
    return;
  }
  DrawImage(area);
}

void PImagePane::DrawImage(const Ormund::CDrawArea& area) {
  PImageDocument& document = *GetDocument();
  const fk_negative& negative = *document.Negative();
  PApplication& app = *PApplication::Instance();
  // The framework's visible area is the view's bounds and the whole image
  // its content rectangle; work relative to the image's top-left corner.
  const CRect content = GetContentRect();
  CRect frame = GetBounds();
  frame.Offset(-content.left, -content.top);
  CRect update = area.GetBoundsRect();
  if (!update.IntersectWith(content)) return;
  update.Offset(-content.left, -content.top);
  CRect u = update;

  fFastDraw = app.FastRedraw() && !fFullQualityDraw;
  const dng_image_orientation orientation = negative.Orientation();
  bool half = false;
  if (!orientation.SwapsAxes() && u.left == 0 && u.top == 0 && fFastDraw) {
    u.right = u.left + (u.right - u.left) / 2;
    u.bottom = u.top + (u.bottom - u.top) / 2;
    half = true;
  }
  if (!frame.HasArea() || !u.HasArea()) return;

  const bool showAffected = app.ShowsAffectedColors();
  int32_t W = content.Width();
  int32_t H = content.Height();
  if (orientation.SwapsAxes()) std::swap(W, H);
  const uint32_t level = SourceLevel(document, W, H);

  CRect image = orientation.SwapsAxes() ? CRect(0, 0, H, W) : CRect(0, 0, W, H);
  CRect t = image;
  if (!t.IntersectWith(frame) || !t.IntersectWith(u)) return;
  const int32_t w = t.Width();
  const int32_t h = t.Height();

  // The settings the image draws with.
  fk_params settings(kAdjustDefaultsStandard);
  if (app.ApplyFennickAdjustments()) {
    settings = document.params;
  } else {
    settings.fAdjust.fWhiteBalance = document.params.fAdjust.fWhiteBalance;
    settings.fAdjust.fCameraProfile = document.params.fAdjust.fCameraProfile;
  }
  settings.fOutputSpace = dng_color_space_type_ProPhoto;
  settings.fBitDepth = 16;
  settings.fRenderOptions.fClipping.shadowWarning = app.ShowClipping();
  settings.fRenderOptions.fClipping.highlightWarning = app.ShowClipping();
  settings.fRenderOptions.fFast = true;
  settings.fRenderOptions.fFullDetail = false;
  if (showAffected) settings = SamplerSettings(document);

  // A render that failed with these settings is not tried again: the
  // background shows until they change.
  if (fFailedSettings && *fFailedSettings == settings) {
    CZoomPane::DrawContentPart(area);
    return;
  }

  std::vector<uint16_t> buffer(size_t(w) * size_t(h) * 3, 0);
  dng_rect_int32 v(t.top, t.left, t.bottom, t.right);
  uint16_t* start = buffer.data();
  int32_t rowStep = 3 * w;
  int32_t colStep = 3;
  if (orientation.SwapsAxes()) {
    std::swap(v.t, v.l);
    std::swap(v.b, v.r);
    std::swap(rowStep, colStep);
  }
  if (orientation.FlipsVertically()) {
    v.t = H - v.t;
    v.b = H - v.b;
    std::swap(v.t, v.b);
    start += ptrdiff_t(v.b - v.t - 1) * rowStep;
    rowStep = -rowStep;
  }
  if (orientation.FlipsHorizontally()) {
    v.l = W - v.l;
    v.r = W - v.r;
    std::swap(v.l, v.r);
    start += ptrdiff_t(v.r - v.l - 1) * colStep;
    colStep = -colStep;
  }

  const dng_point_int32 full(int32_t(negative.ScaledDefaultCropHeight(1.0)),
                             int32_t(negative.ScaledDefaultCropWidth(1.0)));
  dng_point_int32 destination(H, W);
  uint32_t renderLevel = level;
  if (fFastDraw) {
    if (half) destination = dng_point_int32(H / 2, W / 2);
    if (renderLevel < 2)
      renderLevel += 2;
    else if (renderLevel < 4)
      renderLevel += 1;
    if (!half && renderLevel < 4) renderLevel += 1;
  }
  try {
    BufferWriter writer(start, v, rowStep, colStep);
    fk_host host;
    fk_render render(negative, writer);
    uint32_t used = renderLevel;
    render.Initialize(host, settings, full, destination, used);
    render.Perform(host, v);
  } catch (...) {
    // Reported once; every repaint would report it again.
    fFailedSettings = settings;
    CZoomPane::DrawContentPart(area);
    if (Ormund::CReporter* reporter = Ormund::CReporter::Instance(true))
      reporter->Report(Ormund::CError(
          Ormund::CString("$$$/Project/ImagePane/DrawFailed=Drawing the image"),
          Ormund::CString("$$$/Project/ImagePane/DrawFailedText=The image "
                          "could not be rendered."),
          false, true));
    return;
  }
  fFailedSettings.reset();
  fLastRender = RenderRecord{v, destination, renderLevel, fFastDraw, half};

  if (showAffected) MarkAffectedColors(buffer, *app.GetRecipe());

  // To the monitor, in the colour engine's 'XRGB' layout.
  {
    const size_t pixels = size_t(w) * size_t(h);
    std::vector<uint16_t> xrgb(pixels * 4, 0);
    for (size_t i = 0; i < pixels; ++i)
      std::memcpy(&xrgb[i * 4 + 1], &buffer[i * 3], 3 * sizeof(uint16_t));
    if (fMonitorTransform)
      (void)chrel::ChrelApplyTransform(app.ChrelContext(), fMonitorTransform,
                                       xrgb.data(), xrgb.data(),
                                       uint32_t(pixels), kXRGB, kXRGB, nullptr);
    for (size_t i = 0; i < pixels; ++i)
      std::memcpy(&buffer[i * 3], &xrgb[i * 4 + 1], 3 * sizeof(uint16_t));
  }

  if (!fDisplayPixmap || fDisplayPixmap->GetWidth() != w ||
      fDisplayPixmap->GetHeight() != h)
    fDisplayPixmap =
        std::make_unique<Ormund::CMemoryPixmap>(CRect(0, 0, w, h), 8, 3, 4, 0);
  uint8_t* base = fDisplayPixmap->GetBaseAddress();
  const int32_t rowBytes = fDisplayPixmap->GetRowBytes();
  const int64_t planeBytes = fDisplayPixmap->GetPlaneStrideBytes();
  for (int32_t y = 0; y < h; ++y) {
    const uint16_t* src = &buffer[size_t(y) * size_t(w) * 3];
    for (int32_t p = 0; p < 3; ++p) {
      uint8_t* dst = base + planeBytes * p + int64_t(rowBytes) * y;
      for (int32_t x = 0; x < w; ++x) dst[x] = uint8_t(src[x * 3 + p] >> 8);
    }
  }
  // A half-resolution render stretches over the whole update.
  CRect target = half ? update : t;
  target.Offset(content.left, content.top);
  area.GetPort()->DrawPixmap(*fDisplayPixmap, CRect(0, 0, w, h), target);

  if (fFastDraw) {
    fLastFastDraw = Ormund::GetTickSeconds();
    fFullRedrawDelay = 0;
    fPendingFullRedraw = true;
  }
}

void PImagePane::OnRefreshTimer(double now) {
  if (!fPendingFullRedraw || now < fLastFastDraw + fFullRedrawDelay) return;
  if (Ormund::IsPrimaryButtonDown(true)) return;
  fPendingFullRedraw = false;
  fFastDraw = false;
  fFullQualityDraw = true;
  Redraw(true);
  fFastDraw = true;
  fFullQualityDraw = false;
}

}  // namespace Project

namespace Ormund {

namespace {
CPaneBuilder<Project::PImagePane> gImagePaneBuilder;
}  // namespace

CPaneBuilder<Project::PImagePane>& ImagePaneBuilder() {
  return gImagePaneBuilder;
}

CView* CPaneBuilder<Project::PImagePane>::CreatePane(
    CView* parent, const CQelBuildContext& context) {
  return new Project::PImagePane(parent, context);
}

}  // namespace Ormund
