// The image pane drawing the shared colour chart on the test desk: a
// full-quality draw of a 1024 x 768 view at the fitted zoom next to the
// bare raw-engine render of the same level and area into a buffer (what
// the pane adds is the monitor conversion and the pixmap), the fast
// first paint next to the full one, and the colour readout of one pointer
// move next to the bare sampling of the same square.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/render/fk_render.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/startup/FrameworkStartup.h"
#include "resources/ProgramResources.h"
#include "source/app/BufferWriter.h"
#include "source/app/PApplication.h"
#include "source/app/PImageDocument.h"
#include "source/app/PImagePane.h"
#include "source/app/PImageWindow.h"
#include "source/tw_image_document.h"

namespace {

using Project::PImagePane;

struct Scene {
  Ormund::CApplication* app = nullptr;
  Project::PImageDocument* document = nullptr;
  PImagePane* pane = nullptr;
};

// The program's application with the chart open, its pane showing
// 1024 x 768; made once for the whole run.
Scene* TheScene() {
  static Scene* scene = [] {
    auto* s = new Scene;
    const std::string path =
        std::string(TW_SHARED_DATA_DIR) + "/dng/colorchart.dng";
    if (!std::filesystem::exists(path)) return s;
    Ormund::SetResourceModule(&ProgramResources());
    (void)Ormund::RegisterListBuilders();
    Ormund::RegisterCreateApplication(&Project::CreateTintwellApplication);
    Ormund::InitializeFramework();
    s->app = Ormund::CreateApplication();
    if (!s->app || !s->app->Startup()) return s;
    s->app->BeforeRun();
    s->app->Open();
    Project::PApplication& app = *Project::PApplication::Current();
    app.OpenImageFile(Ormund::CString("colorchart.dng"),
                      Ormund::CString(path.c_str()));
    if (app.ImageDocuments().empty()) return s;
    s->document = app.ImageDocuments()[0];
    Project::PImageWindow& window = *s->document->GetImageWindow();
    s->pane = window.GetImagePane();
    // Grow the window until the pane shows 1024 x 768.
    for (int i = 0; i < 4; ++i) {
      const Ormund::CRect shown = s->pane->GetBounds();
      const Ormund::CRect outer = window.GetFrameRectInParent();
      window.SetFrameRect(Ormund::CRect(outer.left, outer.top,
                                        outer.right + 1024 - shown.Width(),
                                        outer.bottom + 768 - shown.Height()));
    }
    s->pane->FitToView(false);
    return s;
  }();
  return scene;
}

void UseFastRedraw(bool fast) {
  Project::PApplication& app = *Project::PApplication::Current();
  if (app.FastRedraw() == fast) return;
  Ormund::CCommandMessage toggle(Ormund::CCommandMessage::KindOf(
      Ormund::CCommandID("Project/Command/ToggleFastRedraw")));
  (void)app.DoCommand(&toggle);
}

void Draw(benchmark::State& state, bool fast) {
  Scene* scene = TheScene();
  if (!scene->pane) {
    state.SkipWithError("no colour chart");
    return;
  }
  UseFastRedraw(fast);
  for (auto _ : state) scene->pane->Redraw(true);
  const auto& record = scene->pane->LastRender();
  if (record)
    state.SetLabel(std::to_string(record->area.W()) + "x" +
                   std::to_string(record->area.H()) + " level " +
                   std::to_string(record->level));
}

void BM_PaneFullQualityDraw(benchmark::State& state) { Draw(state, false); }
void BM_PaneFastFirstPaint(benchmark::State& state) { Draw(state, true); }

// The engine alone: the same level and area rendered into a buffer.
void BM_BareRenderSameArea(benchmark::State& state) {
  Scene* scene = TheScene();
  if (!scene->pane) {
    state.SkipWithError("no colour chart");
    return;
  }
  Project::PApplication& app = *Project::PApplication::Current();
  UseFastRedraw(false);
  scene->pane->Redraw(true);
  const PImagePane::RenderRecord record = *scene->pane->LastRender();
  const fk_params settings = Project::ImagePaneSettings(
      *scene->document, app.ApplyFennickAdjustments(), app.ShowClipping());
  const fk_negative& negative = *scene->document->Negative();
  const dng_point_int32 full(int32_t(negative.ScaledDefaultCropHeight(1.0)),
                             int32_t(negative.ScaledDefaultCropWidth(1.0)));
  std::vector<uint16_t> buffer(size_t(record.area.W()) * record.area.H() * 3);
  for (auto _ : state) {
    Project::BufferWriter writer(buffer.data(), record.area,
                                 record.area.W() * 3, 3);
    fk_host host;
    fk_render render(negative, writer);
    uint32_t level = record.level;
    render.Initialize(host, settings, full, record.destination, level);
    render.Perform(host, record.area);
    benchmark::DoNotOptimize(buffer.data());
  }
}

// The pane at one stage-3 pixel per view pixel (its zoom counts level-1
// pixels) and two neighbouring points near the middle of what it shows:
// moving between them changes the colour every time.
struct ReadoutPoints {
  Ormund::CPoint a, b;
};

ReadoutPoints ReadoutSetUp(Scene& scene) {
  UseFastRedraw(false);
  scene.pane->SetZoom(2.0, nullptr);
  const Ormund::CRect shown = scene.pane->GetBounds();
  const Ormund::CPoint middle(shown.left + shown.Width() / 2,
                              shown.top + shown.Height() / 2);
  return {middle, Ormund::CPoint(middle.x + 7, middle.y + 5)};
}

// One pointer move: the square, its values with Lab, and the readouts.
void BM_PointerReadoutAt100(benchmark::State& state) {
  Scene* scene = TheScene();
  if (!scene->pane) {
    state.SkipWithError("no colour chart");
    return;
  }
  const ReadoutPoints points = ReadoutSetUp(*scene);
  bool second = false;
  for (auto _ : state) {
    const Ormund::CPoint at = second ? points.b : points.a;
    second = !second;
    scene->pane->MouseMovedInside(
        Ormund::CMouseEvent(at, Ormund::CModifierKeys(), 0));
  }
  const dng_rect_int32 square = scene->pane->SampleRectAt(points.a);
  state.SetLabel(std::to_string(square.W()) + "x" + std::to_string(square.H()));
}

// The pane's own part of a move: the square and its values with Lab,
// without the editor's readout texts.
void BM_PointerSampleAt100(benchmark::State& state) {
  Scene* scene = TheScene();
  if (!scene->pane) {
    state.SkipWithError("no colour chart");
    return;
  }
  const ReadoutPoints points = ReadoutSetUp(*scene);
  bool second = false;
  for (auto _ : state) {
    const Ormund::CPoint at = second ? points.b : points.a;
    second = !second;
    benchmark::DoNotOptimize(
        scene->pane->ColorValuesAt(scene->pane->SampleRectAt(at)));
  }
}

// The engine alone: the mean of the same squares under the same settings.
void BM_BareSampleSameSquare(benchmark::State& state) {
  Scene* scene = TheScene();
  if (!scene->pane) {
    state.SkipWithError("no colour chart");
    return;
  }
  const ReadoutPoints points = ReadoutSetUp(*scene);
  const fk_negative& negative = *scene->document->Negative();
  const fk_params settings = PImagePane::SamplerSettings(*scene->document);
  const dng_point_int32 crop = negative.LevelCropArea(1.0, 1.0, 0).TopLeft();
  const dng_rect_int32 squares[2] = {
      OffsetRectByNegative(scene->pane->SampleRectAt(points.a), crop),
      OffsetRectByNegative(scene->pane->SampleRectAt(points.b), crop)};
  fk_host host;
  bool second = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        negative.SampleRenderedArea(host, settings, squares[second]));
    second = !second;
  }
  state.SetLabel(std::to_string(squares[0].W()) + "x" +
                 std::to_string(squares[0].H()));
}

BENCHMARK(BM_PointerReadoutAt100)->UseRealTime();
BENCHMARK(BM_PointerSampleAt100)->UseRealTime();
BENCHMARK(BM_BareSampleSameSquare)->UseRealTime();

BENCHMARK(BM_PaneFullQualityDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareRenderSameArea)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaneFastFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
