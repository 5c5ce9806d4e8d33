/*
 * Draws an image through the raw engine and turns mouse positions into colour picks, white balance
 * and corner drags. A draw works out which stored pixels lie under the update, renders them as
 * 16-bit RGB, converts them for the monitor and keeps an 8-bit pixmap that later repaints can
 * reuse. With fast redraw on, a coarse render comes first and the refresh timer asks for the full
 * one. Picking goes from a pane point to a square of the negative, which the engine samples.
 * Drawing and picking each undo the image's orientation, and the two must agree or picks miss the
 * pixel shown.
 */
#include "source/app/PImagePane.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "chrel/api/chrel_display_api.h"
#include "chrel/api/chrel_profile_api.h"
#include "chrel/api/chrel_transform_api.h"
#include "chrel/core/chrel_options.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_tile_iterator.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_color_space.h"
#include "dng/image/dng_image.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/render/fk_render.h"
#include "ormund/core/CException.h"
#include "ormund/core/CReporter.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "source/app/BufferWriter.h"
#include "source/app/PApplication.h"
#include "source/app/PChartSampler.h"
#include "source/app/PImageDocument.h"
#include "source/app/PImageWindow.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/RenderBlockPool.h"
#include "source/app/TWAlerts.h"
#include "source/tw_assert.h"
#include "source/tw_image_document.h"
#include "source/tw_recipe.h"

namespace Project {

using Ormund::CRect;

namespace {

constexpr uint32_t kXRGB = chrel::ChrelFourCC("XRGB");

// The user data is the pane's address, given in the constructor. The destructor stops the timer
// and clears the callback, so a tick cannot reach a destroyed pane. Without a time from the timer
// the clock is read here.
void RefreshTimerTick(Ormund::CTimer*, const double* now, const double*,
                      uintptr_t userData) {
  auto* pane = reinterpret_cast<PImagePane*>(userData);
  TW_ASSERT(pane != nullptr, "bad dialog");
  pane->OnRefreshTimer(now ? *now : Ormund::GetTickSeconds());
}

float Pin01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Strongly affected pixels take the edit's hue and saturation, brighter by
// up to a quarter; the others turn gray at a quarter of their value.
void MarkAffectedColors(std::span<uint16_t> samples, Recipe& recipe) {
  const ColorEdit* edit = recipe.SelectedColorEdit();
  if (!edit) return;
  // Hue goes from degrees to sixths of the circle and saturation from percent to a fraction: 210
  // and 40 become 3.5 and 0.4.
  const float editHue = std::clamp(float(edit->SrcHue) / 60.0f, 0.0f, 6.0f);
  const float editSat = Pin01(float(edit->SrcSat) * 0.01f);
  const dng_1d_function& gamma = dng_space_ProPhoto::Get().GammaFunction();
  for (size_t i = 0; i + 2 < samples.size(); i += 3) {
    const float scale = 1.0f / 65535.0f;
    float hue = 0, sat = 0, val = 0;
    RGBToHueSatVal(samples[i] * scale, samples[i + 1] * scale,
                   samples[i + 2] * scale, hue, sat, val);
    // The sampler settings render linear values, so the value is gamma-encoded before it is dimmed
    // or raised. The weight is looked up with the pixel's hue and saturation cut to whole degrees
    // and percents.
    val = float(gamma.Evaluate(Pin01(val)));
    const float weight = Pin01(recipe.ColorEditWeight(
        int32_t(hue * 60.0f), int32_t(sat * 100.0f), *edit));
    // With an encoded value of 0.8, weight 0 gives 0.2, weight 0.5 gives 0.6 and weight 1 gives
    // 1.0. The saturation is scaled by the same weight, which leaves untouched colours gray.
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
  // The transform belongs to the application's colour context, so it can be released only while
  // the application still exists.
  if (fMonitorTransform) {
    if (PApplication* app = PApplication::Current())
      (void)chrel::ChrelReleaseTransform(app->ChrelContext(),
                                         fMonitorTransform);
  }
  fDisplayPixmap.reset();
  fRefreshTimer.ClearCallback();
}

// Makes the one transform from ProPhoto RGB to the monitor's profile that every render uses. A
// failure is told in an alert but the pane stays usable: with a null transform, RenderForDisplay
// shows the pixels unconverted. Both profiles are released once the transform has been made from
// them.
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

// Null while the pane has no image window above it, as during its construction; GetImageWindow
// asserts instead.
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

void PImagePane::Redraw(bool now) {
  // Forgetting what the pixmap shows forces the next draw to render. A repaint that does not come
  // through here may still be served from the pixmap.
  fShown.reset();
  CZoomPane::Redraw(now);
}

// Starts from the standard defaults and takes only the white balance and the sampler profile from
// the document, so its other adjustments do not sway a measurement. The output is linear, which
// ValuesOfSample has to be told by its second argument.
fk_params PImagePane::SamplerSettings(const PImageDocument& document) {
  fk_params settings(kAdjustDefaultsStandard);
  settings.fAdjust.fWhiteBalance = document.params.fAdjust.fWhiteBalance;
  settings.fAdjust.fCameraProfile = document.samplerReference;
  // Scene-referred: every standard default that changes linear colours
  // goes. The shadows' black point would clip the darks and inflate every
  // patch's saturation, whatever black rendering the profile asks for.
  for (uint32_t index :
       {kAdjustShadows, kAdjustBrightness, kAdjustContrast, kAdjustSharpness,
        kAdjustLuminanceSmoothing, kAdjustColorNoiseReduction})
    settings.fAdjust.SetParam(index, 0);
  settings.fAdjust.fToneCurve = fk_tone_curve();
  settings.fOutputSpace = dng_color_space_type_ProPhoto_Linear;
  settings.fGrayOutputSpace = 0;
  return settings;
}

// Finds the smallest stored level that is still about a fifteenth larger than the wanted size in
// both directions, so the render scales down rather than up. For a 6000 x 4000 crop shown at 1400
// x 933, level 2 with 1500 x 1000 passes (1406 and 937 after the 15/16 factor) and level 3 fails.
uint32_t PImagePane::SourceLevel(const PImageDocument& document, int32_t width,
                                 int32_t height) {
  const fk_negative& negative = *document.Negative();
  const double ratio =
      double(width) / double(negative.ScaledDefaultCropWidth(1.0));
  uint32_t level = 0;
  // From 99% of full size on, level 0 is used without a search.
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
  // The chart's corner circles over the image while the Chart tab shows.
  PApplication* app = PApplication::Current();
  RecipeEditorWindow* editor = app ? app->EditorWindow() : nullptr;
  // Drawn after the image so that the circles lie on top of it.
  if (editor && editor->IsChartTabShown()) DrawChartCorners(*this, area);
}

// Zeroed with one memset: an element-wise fill makes a checked store per
// sample in the sanitized build, a large share of a draw.
uint16_t* PImagePane::Samples::Zeroed(size_t count) {
  // The buffer grows but does not shrink, so draws of the same size allocate nothing. Just the
  // first count samples are cleared; beyond them old values may remain, and callers have to stay
  // inside their count.
  if (size < count) {
    data = std::make_unique_for_overwrite<uint16_t[]>(count);
    size = count;
  }
  std::memset(data.get(), 0, count * sizeof(uint16_t));
  return data.get();
}

namespace {

// Whether a pixmap rendered as `shown` into the pane's part `shownPart`
// holds the pixels of a render as `wanted` into `part`.
bool ShowsPart(const PImagePane::RenderRecord& shown, const CRect& shownPart,
               const PImagePane::RenderRecord& wanted, const CRect& part) {
  // Another scale, level or quality would show different pixels even for the same part, so these
  // must match before the rectangles are compared.
  if (shown.destination != wanted.destination || shown.level != wanted.level ||
      shown.fast != wanted.fast || shown.half != wanted.half)
    return false;
  if (shown.half) return shownPart == part && shown.area == wanted.area;
  // A full-scale pixmap also serves any smaller part inside it.
  return part.left >= shownPart.left && part.top >= shownPart.top &&
         part.right <= shownPart.right && part.bottom <= shownPart.bottom;
}

}  // namespace

// Works in three coordinate sets: the pane, the view of the image with its top-left at zero, and
// the stored image before orientation. The update is cut down to the visible image in view
// coordinates, then turned into a stored rectangle for the engine together with steps that put
// each stored pixel at its place in a view-ordered buffer.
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

  // The refresh timer sets fFullQualityDraw for its own redraw; without that test the redraw would
  // be a fast one again.
  fFastDraw = app.FastRedraw() && !fFullQualityDraw;
  const dng_image_orientation orientation = negative.Orientation();
  bool half = false;
  // Halving works only for an update that starts at the image's corner, where half the extent at
  // half the scale covers the same picture. An update of 800 x 600 is rendered as 400 x 300 and
  // stretched back when it is drawn.
  if (!orientation.SwapsAxes() && u.left == 0 && u.top == 0 && fFastDraw) {
    u.right = u.left + (u.right - u.left) / 2;
    u.bottom = u.top + (u.bottom - u.top) / 2;
    half = true;
  }
  if (!frame.HasArea() || !u.HasArea()) return;

  const bool showAffected = app.ShowsAffectedColors();
  int32_t W = content.Width();
  int32_t H = content.Height();
  // W and H are the stored image's size from here on; the rectangle below swaps them back to get
  // the size as shown.
  if (orientation.SwapsAxes()) std::swap(W, H);
  const uint32_t level = SourceLevel(document, W, H);

  CRect image = orientation.SwapsAxes() ? CRect(0, 0, H, W) : CRect(0, 0, W, H);
  CRect t = image;
  if (!t.IntersectWith(frame) || !t.IntersectWith(u)) return;
  const int32_t w = t.Width();
  const int32_t h = t.Height();

  // The settings the image draws with.
  fk_params settings = ImagePaneSettings(
      document, app.ApplyFennickAdjustments(), app.ShowClipping());
  // Marking affected colours needs the scene-referred values the edits are matched against, not
  // the finished look.
  if (showAffected) settings = SamplerSettings(document);

  // A render that failed with these settings is not tried again: the
  // background shows until they change.
  if (fFailedSettings && *fFailedSettings == settings) {
    CZoomPane::DrawContentPart(area);
    return;
  }

  dng_rect_int32 v(t.top, t.left, t.bottom, t.right);
  ptrdiff_t offset = 0;
  // Steps in samples between neighbouring stored rows and columns inside the buffer. For a part
  // 200 pixels wide they are 600 and 3; with swapped axes they change places, as a stored row then
  // runs down the view.
  int32_t rowStep = 3 * w;
  int32_t colStep = 3;
  if (orientation.SwapsAxes()) {
    std::swap(v.t, v.l);
    std::swap(v.b, v.r);
    std::swap(rowStep, colStep);
  }
  // Flips come after the axis swap, the same order as in ViewToNegative. With H = 100, view rows
  // 10 to 30 become stored rows 70 to 90. The offset starts at the last of these 20 rows and the
  // step turns negative, so stored row 70 lands in the bottom row of the part.
  if (orientation.FlipsVertically()) {
    v.t = H - v.t;
    v.b = H - v.b;
    std::swap(v.t, v.b);
    offset += ptrdiff_t(v.b - v.t - 1) * rowStep;
    rowStep = -rowStep;
  }
  if (orientation.FlipsHorizontally()) {
    v.l = W - v.l;
    v.r = W - v.r;
    std::swap(v.l, v.r);
    offset += ptrdiff_t(v.r - v.l - 1) * colStep;
    colStep = -colStep;
  }

  const dng_point_int32 full(int32_t(negative.ScaledDefaultCropHeight(1.0)),
                             int32_t(negative.ScaledDefaultCropWidth(1.0)));
  dng_point_int32 destination(H, W);
  uint32_t renderLevel = level;
  // A fast draw reads a coarser level. Level 0 becomes 3 at full size and 2 when halved, level 3
  // becomes 4 either way, and levels from 4 up stay as they are.
  if (fFastDraw) {
    if (half) destination = dng_point_int32(H / 2, W / 2);
    if (renderLevel < 2)
      renderLevel += 2;
    else if (renderLevel < 4)
      renderLevel += 1;
    if (!half && renderLevel < 4) renderLevel += 1;
  }
  // A repaint of a part the pixmap shows (an uncovered part, a window
  // activated) draws it from there; a redraw asked for renders again.
  // Affected colours follow the recipe's edits, which the settings do not
  // hold. A halved render covers the update at another scale: only the
  // same one serves again.
  const RenderRecord record{v, destination, renderLevel, fFastDraw, half};
  CRect from(0, 0, w, h);
  if (!showAffected && fShown && fDisplayPixmap &&
      fShown->settings == settings &&
      ShowsPart(fShown->render, fShown->part, record, t)) {
    // The part's place inside the pixmap: if the pixmap starts at view column 100 and the part at
    // 150, copying starts at column 50.
    from.Offset(t.left - fShown->part.left, t.top - fShown->part.top);
  } else if (!RenderForDisplay(area, settings, full, record, t, offset, rowStep,
                               colStep, showAffected)) {
    return;
  }
  fLastRender = record;

  // A half-resolution render stretches over the whole update.
  CRect target = half ? update : t;
  target.Offset(content.left, content.top);
  area.GetPort()->DrawPixmap(*fDisplayPixmap, from, target);

  // Each fast draw, also one served from the pixmap, leaves a full redraw pending. With a delay of
  // 0 it is due at the next timer tick once the button is up.
  if (fFastDraw) {
    fLastFastDraw = Ormund::GetTickSeconds();
    fFullRedrawDelay = 0;
    fPendingFullRedraw = true;
  }
}

// Renders the part, marks affected colours if asked, converts to the monitor and fills the pixmap.
// False means the render failed and the pane's background was drawn instead, so the caller must
// not draw the pixmap.
bool PImagePane::RenderForDisplay(const Ormund::CDrawArea& area,
                                  const fk_params& settings,
                                  const dng_point_int32& full,
                                  const RenderRecord& record, const CRect& t,
                                  ptrdiff_t offset, int32_t rowStep,
                                  int32_t colStep, bool showAffected) {
  PImageDocument& document = *GetDocument();
  const fk_negative& negative = *document.Negative();
  PApplication& app = *PApplication::Instance();
  const int32_t w = t.Width();
  const int32_t h = t.Height();
  const size_t samples = size_t(w) * size_t(h) * 3;
  uint16_t* const buffer = fDrawSamples.Zeroed(samples);
  // The record goes before the render starts and comes back only when the pixmap is complete, so a
  // failure cannot leave it describing pixels that are not there.
  fShown.reset();
  try {
    BufferWriter writer(buffer + offset, record.area, rowStep, colStep);
    fk_host host(&ImagePaneBlocks());
    fk_render render(negative, writer);
    // The engine gets a copy of the level, so the record keeps the level that was asked for.
    // ShowsPart compares requests, and a changed level would make equal requests look different.
    uint32_t used = record.level;
    render.Initialize(host, settings, full, record.destination, used);
    render.Perform(host, record.area);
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
    return false;
  }
  fFailedSettings.reset();

  // Marked before the monitor transform, so that the marking colours are converted like the rest.
  if (showAffected)
    MarkAffectedColors(std::span(buffer, samples), *app.GetRecipe());

  // To the monitor, in the colour engine's 'XRGB' layout.
  {
    const size_t pixels = size_t(w) * size_t(h);
    // Four samples a pixel, the first unused and left at zero. The transform runs in place, and
    // the colours go back to the three-sample buffer so that the copy below is the same with or
    // without a transform.
    uint16_t* const xrgb = fMonitorSamples.Zeroed(pixels * 4);
    // Three plain copies a pixel: a six-byte memcpy stays a library call in
    // the sanitized build and was a tenth of each redraw.
    const uint16_t* rgb = buffer;
    uint16_t* x = xrgb;
    for (size_t i = 0; i < pixels; ++i, rgb += 3, x += 4) {
      x[1] = rgb[0];
      x[2] = rgb[1];
      x[3] = rgb[2];
    }
    if (fMonitorTransform)
      (void)chrel::ChrelApplyTransform(app.ChrelContext(), fMonitorTransform,
                                       xrgb, xrgb, uint32_t(pixels), kXRGB,
                                       kXRGB, nullptr);
    uint16_t* out = buffer;
    x = xrgb;
    for (size_t i = 0; i < pixels; ++i, out += 3, x += 4) {
      out[0] = x[1];
      out[1] = x[2];
      out[2] = x[3];
    }
  }

  // The pixmap is kept while the size stays the same and its pixels are overwritten.
  if (!fDisplayPixmap || fDisplayPixmap->GetWidth() != w ||
      fDisplayPixmap->GetHeight() != h)
    fDisplayPixmap =
        std::make_unique<Ormund::CMemoryPixmap>(CRect(0, 0, w, h), 8, 3, 4, 0);
  uint8_t* base = fDisplayPixmap->GetBaseAddress();
  const int32_t rowBytes = fDisplayPixmap->GetRowBytes();
  const int64_t planeBytes = fDisplayPixmap->GetPlaneStrideBytes();
  // The pixmap keeps each colour in a plane of its own, so one interleaved row is spread over
  // three destinations. The shift keeps the high byte: 65535 becomes 255 and 255 becomes 0.
  for (int32_t y = 0; y < h; ++y) {
    const uint16_t* src = &buffer[size_t(y) * size_t(w) * 3];
    for (int32_t p = 0; p < 3; ++p) {
      uint8_t* dst = base + planeBytes * p + int64_t(rowBytes) * y;
      for (int32_t x = 0; x < w; ++x) dst[x] = uint8_t(src[x * 3 + p] >> 8);
    }
  }
  fShown = Shown{settings, record, t};
  return true;
}

void PImagePane::OnRefreshTimer(double now) {
  if (!fPendingFullRedraw || now < fLastFastDraw + fFullRedrawDelay) return;
  // While the button is down the redraw stays pending, so a drag keeps its quick draws and the
  // full render follows the release.
  if (Ormund::IsPrimaryButtonDown(true)) return;
  // Cleared before the redraw. The full-quality flag holds just for the call, which is why Redraw
  // is told to draw now; a later draw would be a fast one and set the pending flag again.
  fPendingFullRedraw = false;
  fFastDraw = false;
  fFullQualityDraw = true;
  Redraw(true);
  fFastDraw = true;
  fFullQualityDraw = false;
}

// ---- Pane points and the negative ----

namespace {

int32_t RoundPane(double v) { return int32_t(std::lround(v)); }

// What the conversions between pane points and the negative need.
struct ViewGeometry {
  dng_image_orientation orientation;
  Ormund::CPoint origin;  // the image's top-left in the pane
  double wo = 0, ho = 0;  // the stored image's size in view pixels
  double sx = 1, sy = 1;  // stage-3 pixels per view pixel
  dng_rect_int32 crop;    // the default crop in stage-3 pixels
};

// Collects what both directions of the conversion share, so they cannot drift apart. A view of
// 1200 x 800 with swapped axes gives a stored size of 800 x 1200; with a crop 4000 pixels wide, sx
// is then 5. An empty content rectangle leaves both scales at 1 and avoids a division by zero.
ViewGeometry GeometryOf(const fk_negative& negative, const CRect& content) {
  ViewGeometry g;
  g.orientation = negative.Orientation();
  g.origin = Ormund::CPoint(content.left, content.top);
  g.wo = content.Width();
  g.ho = content.Height();
  if (g.orientation.SwapsAxes()) std::swap(g.wo, g.ho);
  if (g.wo > 0) g.sx = negative.DefaultCropPixelWidth() / g.wo;
  if (g.ho > 0) g.sy = negative.DefaultCropPixelHeight() / g.ho;
  g.crop = negative.LevelCropArea(1.0, 1.0, 0);
  return g;
}

// The mean of one plane over an area of the image (clipped to it), as a
// fraction of the pixel type's full scale.
template <typename T>
double MeanOfPlane(const dng_image& image, const dng_rect_int32& area,
                   uint32_t plane, double fullScale) {
  const uint64_t n = uint64_t(area.H()) * area.W();
  // An empty area, such as a square that misses the image, counts as 0 rather than dividing by
  // zero.
  if (n == 0) return 0.0;
  double sum = 0;
  dng_tile_walker walker(image.RepeatTileArea(), area);
  dng_rect_int32 tile;
  // Each buffer holds one tile, so the area is summed tile by tile, and the column step is taken
  // from the buffer because planes may be interleaved.
  while (walker.NextTile(tile)) {
    dng_const_tile_buffer buffer(image, tile);
    for (int32_t r = tile.t; r < tile.b; ++r) {
      const T* p = static_cast<const T*>(buffer.ConstPixel(r, tile.l, plane));
      for (uint32_t c = 0; c < tile.W(); ++c)
        sum += double(p[ptrdiff_t(c) * buffer.fColStep]);
    }
  }
  return sum / double(n) / fullScale;
}

double MeanFraction(const dng_image& image, const dng_rect_int32& area,
                    uint32_t plane) {
  switch (image.PixelType()) {
    case kPixelType_uint8:
      return MeanOfPlane<uint8_t>(image, area, plane, 255.0);
    case kPixelType_uint32:
      return MeanOfPlane<uint32_t>(image, area, plane, 4294967295.0);
    case kPixelType_real32:
      return MeanOfPlane<float>(image, area, plane, 1.0);
    // Types not named above are read as unsigned 16-bit samples.
    default:
      return MeanOfPlane<uint16_t>(image, area, plane, 65535.0);
  }
}

// The CIE Lab curve: a cube root, with a straight line near black where the root would be too
// steep. Both branches give about 0.2069 at the threshold, so there is no jump, and t = 0 gives
// 16/116, which makes the lightness 0.
double LabF(double t) {
  return t > 0.008856451679035631 ? std::cbrt(t)
                                  : (903.2962962962963 * t + 16.0) / 116.0;
}

// The pane's cursors.
constexpr uint32_t kCrossCursor = 25004;         // Caps Lock: exact picks
constexpr uint32_t kHandCursor = 25005;          // Space: panning
constexpr uint32_t kZoomInCursor = 25008;        // Ctrl
constexpr uint32_t kZoomOutCursor = 25009;       // Alt
constexpr uint32_t kNoZoomCursor = 25010;        // at the zoom's limit
constexpr uint32_t kPickCursor = 25011;          // a click picks the colour
constexpr uint32_t kCornerCursor = 25029;        // over a chart corner
constexpr uint32_t kWhiteBalanceCursor = 25048;  // a right click sets it

// Shows a cursor; without its picture the pointer keeps what it shows.
void ShowCursor(uint32_t id) {
  try {
    if (Ormund::CSystemCursor* cursor = Ormund::GetSystemCursor(id))
      cursor->Set();
  } catch (const Ormund::CSystemError&) {
  }
}

// Null without an application or an open editor; callers test for that.
RecipeEditorWindow* Editor() {
  PApplication* app = PApplication::Current();
  return app ? app->EditorWindow() : nullptr;
}

}  // namespace

// For code that cannot go on without an image: it asserts where GetDocument would return null.
// Callers that may run without one check first, as CornerAt does.
PImageDocument& PImagePane::SamplingDocument() const {
  PImageDocument* document = const_cast<PImagePane*>(this)->GetDocument();
  TW_ASSERT(document != nullptr && document->Negative() != nullptr, "bad doc");
  return *document;
}

// Returns vertical before horizontal, in stage-3 pixels. With the image at (20, 10), a scale of 5
// and a crop starting at row 4 and column 8, the pane point (120, 60) gives row 254 and column
// 508. The axes are swapped first because the flips are defined on the stored image.
dng_point_real64 PImagePane::ViewToNegative(const Ormund::CPoint& point) const {
  const ViewGeometry g =
      GeometryOf(*SamplingDocument().Negative(), GetContentRect());
  double x = point.x - g.origin.x;
  double y = point.y - g.origin.y;
  if (g.orientation.SwapsAxes()) std::swap(x, y);
  if (g.orientation.FlipsVertically()) y = (g.ho - 1) - y;
  if (g.orientation.FlipsHorizontally()) x = (g.wo - 1) - x;
  return dng_point_real64(y * g.sy + g.crop.t, x * g.sx + g.crop.l);
}

// Takes the steps of ViewToNegative backwards, so the flips come before the swap; changing the
// order in one of them alone would misplace corners in rotated images. The result is rounded to
// whole pane pixels.
Ormund::CPoint PImagePane::NegativeToView(double vertical,
                                          double horizontal) const {
  const ViewGeometry g =
      GeometryOf(*SamplingDocument().Negative(), GetContentRect());
  double x = (horizontal - g.crop.l) / g.sx;
  double y = (vertical - g.crop.t) / g.sy;
  if (g.orientation.FlipsHorizontally()) x = (g.wo - 1) - x;
  if (g.orientation.FlipsVertically()) y = (g.ho - 1) - y;
  if (g.orientation.SwapsAxes()) std::swap(x, y);
  return Ormund::CPoint(RoundPane(x) + g.origin.x, RoundPane(y) + g.origin.y);
}

dng_rect_int32 PImagePane::SampleRectAt(const Ormund::CPoint& point) const {
  const ViewGeometry g =
      GeometryOf(*SamplingDocument().Negative(), GetContentRect());
  int32_t px = point.x - g.origin.x;
  int32_t py = point.y - g.origin.y;
  if (g.orientation.SwapsAxes()) std::swap(px, py);
  if (g.orientation.FlipsVertically()) py = int32_t(g.ho) - 1 - py;
  if (g.orientation.FlipsHorizontally()) px = int32_t(g.wo) - 1 - px;
  int32_t x = RoundPane(px * g.sx + g.crop.l);
  int32_t y = RoundPane(py * g.sy + g.crop.t);
  // The square grows with the image's reduction, so it covers about what the eye sees at the
  // pointer. At 5 stage-3 pixels per view pixel d is 10 and the square is 21 wide; at 0.25 the
  // minimum of 2 gives 5.
  const int32_t d = std::max(2, RoundPane(g.sx + g.sy));
  // Kept d pixels inside the crop; a crop too small for the square has it
  // centred on the crop instead.
  auto place = [d](int32_t v, int32_t low, int32_t high) {
    // Also keeps std::clamp's bounds in order, which it requires. For a crop from 0 to 4 and d = 2
    // the centre is 1.
    if (high - low < 2 * d + 1) return low + (high - low - 1) / 2;
    return std::clamp(v, low + d, high - d - 1);
  };
  x = place(x, g.crop.l, g.crop.r);
  y = place(y, g.crop.t, g.crop.b);
  return dng_rect_int32(y - d, x - d, y + d + 1, x + d + 1);
}

// Takes a rectangle in stage-3 pixels as SampleRectAt returns it. The engine's sampling counts
// from the crop's top-left corner, so the crop's origin is subtracted first.
dng_vector PImagePane::SampleColor(const dng_rect_int32& rect) const {
  PImageDocument& document = SamplingDocument();
  const fk_negative& negative = *document.Negative();
  const dng_rect_int32 crop = negative.LevelCropArea(1.0, 1.0, 0);
  fk_host host;
  return negative.SampleRenderedArea(
      host, SamplerSettings(document),
      OffsetRectByNegative(rect, crop.TopLeft()));
}

// Gives the corner whose box, 10 view pixels to each side, holds the point, or -1. Where boxes
// overlap the lowest number wins. The test is made in the pane, so a corner is as easy to grab at
// any zoom.
int32_t PImagePane::CornerAt(const Ormund::CPoint& point) const {
  PImageDocument* document = const_cast<PImagePane*>(this)->GetDocument();
  if (!document || !document->Negative()) return -1;
  for (int corner = 0; corner < 4; ++corner) {
    const Ormund::CRealPoint c = document->GetChartCorner(corner);
    const Ormund::CPoint at = NegativeToView(c.x, c.y);
    if (std::abs(point.x - at.x) <= 10 && std::abs(point.y - at.y) <= 10)
      return corner;
  }
  return -1;
}

bool PImagePane::CornerHitAt(const Ormund::CPoint& point) const {
  return CornerAt(point) >= 0;
}

// Returns red, green and blue on a scale of 255, then L, a and b. An empty sample gives six zeros,
// and one that does not have three channels repeats its first as a gray.
PImagePane::ColorValues PImagePane::ValuesOfSample(const dng_vector& sample,
                                                   bool encoded) {
  ColorValues values{};
  if (sample.IsEmpty()) return values;
  const bool rgb = sample.Count() == 3;
  dng_vector_3 linear(sample[0], rgb ? sample[1] : sample[0],
                      rgb ? sample[2] : sample[0]);
  // Scaled from the sample as it came, before any decoding: rendered samples show gamma-encoded
  // numbers and scene-referred ones linear numbers. A value of 0.5 shows as 128.
  values[0] = RoundPane(linear[0] * 255.0);
  values[1] = RoundPane(linear[1] * 255.0);
  values[2] = RoundPane(linear[2] * 255.0);
  // The space's matrix takes linear values.
  if (encoded) {
    const dng_1d_function& curve = dng_space_ProPhoto::Get().GammaFunction();
    for (uint32_t i = 0; i < 3; ++i)
      linear[i] = curve.EvaluateInverse(std::clamp(linear[i], 0.0, 1.0));
  }
  // Equal linear channels of 1.0 map to the D50 white itself, so the three ratios are 1 and the
  // result is L = 100 with a and b at 0.
  const dng_vector xyz = dng_space_ProPhoto::Get().MatrixToPCS() * linear;
  const dng_xyz_value white = D50WhiteAsXYZ();
  const double fx = LabF(xyz[0] / white.X);
  const double fy = LabF(xyz[1] / white.Y);
  const double fz = LabF(xyz[2] / white.Z);
  values[3] = RoundPane(116.0 * fy - 16.0);
  values[4] = RoundPane(500.0 * (fx - fy));
  values[5] = RoundPane(200.0 * (fy - fz));
  return values;
}

PImagePane::ColorValues PImagePane::RenderedValues(
    const dng_rect_int32& rect) const {
  PImageDocument& document = SamplingDocument();
  const fk_negative& negative = *document.Negative();
  // The pixel as the pane draws it (the clipping colours aside).
  PApplication* app = PApplication::Current();
  const fk_params settings =
      ImagePaneSettings(document, app && app->ApplyFennickAdjustments(), false);
  const dng_rect_int32 crop = negative.LevelCropArea(1.0, 1.0, 0);
  fk_host host;
  return ValuesOfSample(
      negative.SampleRenderedArea(host, settings,
                                  OffsetRectByNegative(rect, crop.TopLeft())),
      true);
}

PImagePane::ColorValues PImagePane::SceneReferredValues(
    const dng_rect_int32& rect) const {
  return ValuesOfSample(SampleColor(rect), false);
}

PImagePane::ColorValues PImagePane::ColorValuesAt(
    const dng_rect_int32& rect) const {
  PApplication* app = PApplication::Current();
  RecipeEditorWindow* editor = Editor();
  // The tone curve tab reads rendered colours even when the scene-referred picker is on.
  if (!app || !app->UseSceneReferredPicker() ||
      (editor && editor->IsToneCurveTabShown()))
    return RenderedValues(rect);
  return SceneReferredValues(rect);
}

// Measures the neutral on the stage-3 image rather than on a render, so the current white balance
// has no part in it. The area counts from the crop's corner. An empty vector means there is no
// stage-3 image or the area is too bright.
dng_vector PImagePane::WhiteBalanceNeutralFromArea(dng_host&,
                                                   const fk_negative& negative,
                                                   const fk_adjust_set& set,
                                                   const dng_rect_int32& area) {
  const dng_image* image = negative.Stage3Image();
  if (!image) return dng_vector();
  const uint32_t planes = image->Planes();
  // A square centred on a tiny crop may reach past the image.
  const dng_rect_int32 inside = IntersectRects(
      OffsetRectBy(area, negative.LevelCropArea(1.0, 1.0, 0).TopLeft()),
      image->Bounds());
  // The shadow tint becomes a small black offset, the same for each plane. A tint of 50 gives
  // -0.01, and a mean of 0.2 then becomes 0.21 / 1.01, about 0.208.
  const double black =
      negative.HasColor() ? -0.0002 * set.Param(kAdjustShadowTint) : 0.0;
  dng_vector neutral(planes);
  for (uint32_t plane = 0; plane < planes; ++plane) {
    const double c = MeanFraction(*image, inside, plane);
    // One plane near full scale spoils the ratios between the channels, so the whole area is
    // refused.
    if (c > 0.95) return dng_vector();
    neutral[plane] = (c - black) / (1.0 - black);
  }
  return neutral;
}

// ---- The mouse ----

bool PImagePane::IsOnVisibleImage(const Ormund::CPoint& point) const {
  // Both tests are needed: a zoomed image reaches beyond the pane, and a small one leaves part of
  // the pane empty.
  return GetContentRect().ContainsPoint(point) &&
         GetBounds().ContainsPoint(point);
}

void PImagePane::UpdateColorReadouts(const Ormund::CPoint& point) {
  RecipeEditorWindow* editor = Editor();
  if (!editor) return;
  PImageDocument* document = GetDocument();
  // Checked before sampling because SampleRectAt moves a point outside the crop to the nearest
  // edge and would report that colour.
  if (!document || !document->Negative() || !IsOnVisibleImage(point)) {
    editor->ClearColorInfo();
    return;
  }
  ColorValues v{};
  try {
    v = ColorValuesAt(SampleRectAt(point));
  } catch (...) {
    // The readouts follow the pointer at every pass of the event loop: an
    // engine failure here would be reported again at each one. They clear
    // instead; a pick, and the drawing once, report it.
    editor->ClearColorInfo();
    return;
  }
  editor->ShowColorInfo({point.x, point.y, v[0], v[1], v[2], v[3], v[4], v[5]});
}

void PImagePane::MouseMovedInside(const Ormund::CMouseEvent& event) {
  // Over a corner's box the readouts keep their last values.
  if (CornerHitAt(event.GetPoint())) return;
  UpdateColorReadouts(event.GetPoint());
}

void PImagePane::MouseLeft() {
  CZoomPane::MouseLeft();
  if (RecipeEditorWindow* editor = Editor()) editor->ClearColorInfo();
}

void PImagePane::AdjustCursor(const Ormund::CMouseEvent& event) {
  const Ormund::CModifierKeys keys = event.GetModifiers();
  RecipeEditorWindow* editor = Editor();
  // The order sets which key wins. Option comes before Control, as in a click, where ZoomClick is
  // told whether Option is down even if both are held.
  if (keys.IsOptionDown())
    ShowCursor(GetZoom() > GetMinZoom() ? kZoomOutCursor : kNoZoomCursor);
  else if (keys.IsControlDown())
    ShowCursor(GetZoom() < GetMaxZoom() ? kZoomInCursor : kNoZoomCursor);
  else if (keys.IsSpaceDown())
    ShowCursor(kHandCursor);
  else if (editor && editor->IsChartTabShown() && CornerHitAt(event.GetPoint()))
    ShowCursor(kCornerCursor);
  else if (keys.IsCapsLockDown())
    ShowCursor(kCrossCursor);
  else
    ShowCursor(kPickCursor);
}

void PImagePane::AdjustCursorAt(const Ormund::CPoint&) {
  ShowCursor(kWhiteBalanceCursor);
}

// Decides in order of priority: zoom with a modifier, pan with the space bar, drag a corner on the
// Chart tab, and last pick a colour. False is returned only for another button; a primary click
// that finds nothing to do still counts as handled.
bool PImagePane::PrimaryMouseDown(const Ormund::CMouseButtonEvent& event) {
  if (!event.IsPrimary()) return false;
  // Repeated clicks are not counted: each one is a pick of its own.
  ResetClickCounting();
  const Ormund::CModifierKeys keys = event.GetModifiers();
  if (keys.IsControlDown() || keys.IsOptionDown()) {
    // Zooming by hand ends fitting the image to the window, so that mode is switched off first.
    if (auto* window = dynamic_cast<PImageWindow*>(
            FindSuperViewByID(PImageWindow::WindowID(), true)))
      window->SetFitInView(false);
    ZoomClick(event, keys.IsOptionDown());
    return true;
  }
  if (keys.IsSpaceDown()) {
    Pan(event);
    return true;
  }
  RecipeEditorWindow* editor = Editor();
  PImageDocument* document = GetDocument();
  if (!editor || !document || !document->Negative()) return true;
  if (editor->IsChartTabShown()) {
    const int32_t corner = CornerAt(event.GetPoint());
    // A corner takes the click before the colour pick, which would otherwise add an edit at the
    // start of each drag.
    if (corner >= 0) {
      TrackChartCorner(uint32_t(corner), event);
      return true;
    }
  }
  const Ormund::CPoint point = event.GetPoint();
  if (!IsOnVisibleImage(point)) return true;
  const ColorValues v = ColorValuesAt(SampleRectAt(point));
  if (editor->IsToneCurveTabShown())
    editor->CurveChangedFromImage();
  else
    editor->AddColorEditFromSample(
        {point.x, point.y, v[0], v[1], v[2], v[3], v[4], v[5]});
  return true;
}

void PImagePane::TrackChartCorner(uint32_t corner,
                                  const Ormund::CMouseButtonEvent& where) {
  ChartSamplerTracker tracker(this, corner);
  tracker.Track(where);
}

bool PImagePane::ContextMouseDown(const Ormund::CMouseButtonEvent& event) {
  ResetClickCounting();
  PImageDocument* document = GetDocument();
  if (!document || !document->Negative()) return true;
  const fk_negative& negative = *document->Negative();
  const dng_rect_int32 crop = negative.LevelCropArea(1.0, 1.0, 0);
  // SampleRectAt returns stage-3 pixels while the measurement adds the crop's origin itself, so
  // the origin is taken off here; leaving it in would shift the area by the crop's margin.
  const dng_rect_int32 area =
      OffsetRectByNegative(SampleRectAt(event.GetPoint()), crop.TopLeft());
  fk_host host;
  const dng_vector neutral = WhiteBalanceNeutralFromArea(
      host, negative, document->params.fAdjust, area);
  // The alert leaves the document's neutral and settings as they were.
  if (neutral.IsEmpty()) {
    ShowErrorAlert(Ormund::CString(
        "The clicked area is too bright to set the white balance. Please "
        "click on a less bright neutral area."));
    return true;
  }
  // Updates settings and title; the redraw is asked for separately, since SetNeutral does not
  // touch the pane.
  document->SetNeutral(neutral);
  RedrawIf(true);
  return true;
}

}  // namespace Project

namespace Ormund {

namespace {
CPaneBuilder<Project::PImagePane> gImagePaneBuilder;
}  // namespace

CPaneBuilder<Project::PImagePane>& ImagePaneBuilder() {
  return gImagePaneBuilder;
}

// Only constructs the pane. The monitor transform is made later in FinishCreate, so a pane fresh
// from here has none yet.
CView* CPaneBuilder<Project::PImagePane>::CreatePane(
    CView* parent, const CQelBuildContext& context) {
  return new Project::PImagePane(parent, context);
}

}  // namespace Ormund
