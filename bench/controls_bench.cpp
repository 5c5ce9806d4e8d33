// One drag step of a 248-pixel Darrowmere edit slider with a gradient fill
// (the tracker's move: the thumb redrawn where it was and where it goes,
// the value message, the field's new text and the report passed on) next
// to redrawing the whole slider and field, as a step would without the
// thumb's own redraw.
#include <benchmark/benchmark.h>

#include "bench/bench_application.h"
#include "ormund/controls/ControlBuilders.h"
#include "ormund/controls/sliders/CEditSlider.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/windows/messages/ValueChange.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/window/CWindow.h"
#include "resources/ProgramResources.h"

namespace {

using namespace Ormund;

// A window of the application with the recipe editor's kind of edit
// slider, made once for the whole run.
class Rig {
 public:
  Rig() {
    SetResourceModule(&ProgramResources());
    app_ = bench_app::StartApplication();
    (void)RegisterControlBuilders();
    InstallQelWindowBuilds();
    window_ = QelMakeWindowFromText(
        "CWindow(width: 300, height: 80) {"
        "  CEditSlider(view_id: 'Bench/Hue', width: 248, text_digits: 5, "
        "edit_gap: 1, "
        "slider_style: kSlider_Darrowmere, slider_minimum: -50, "
        "slider_maximum: 50, "
        "slider_fill: kSliderFill_GradientHSV, vertical: align_top);"
        "}",
        app_);
    if (!window_) return;
    window_->Open();
    for (int32_t i = 0; i < window_->CountChildren(); ++i)
      if ((slider_ = dynamic_cast<CEditSlider*>(window_->ChildAt(i)))) break;
    if (slider_) window_->UpdateNow();
  }
  // Ends the framework before the process's own statics go.
  ~Rig() {
    delete window_;
    bench_app::StopApplication(app_);
  }
  CEditSlider* Slider() const { return slider_; }

 private:
  CApplication* app_ = nullptr;
  CWindow* window_ = nullptr;
  CEditSlider* slider_ = nullptr;
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_EditSliderDragStep(benchmark::State& state) {
  CEditSlider* slider = TheRig().Slider();
  if (!slider) {
    state.SkipWithError("no edit slider");
    return;
  }
  CNelvoSlider* part = slider->GetSlider();
  uint32_t flags;
  CNumber value;
  int32_t position;
  part->GetTrackState(flags, value, position);
  int32_t low, high;
  part->GetPositionRange(low, high);
  int32_t step = 1;
  for (auto _ : state) {
    // What the tracker does for one pointer move inside the slider.
    if (position + step > high || position + step < low) step = -step;
    position += step;
    const CNumber before = value;
    value = part->PositionToValue(position);
    part->SetTrackState(flags, value, position, true);
    (void)part->SendValueMessage(kValueTracked, CModifierKeys(), 0, value,
                                 before, before);
  }
}
BENCHMARK(BM_EditSliderDragStep);

void BM_EditSliderWholeRedraw(benchmark::State& state) {
  CEditSlider* slider = TheRig().Slider();
  if (!slider) {
    state.SkipWithError("no edit slider");
    return;
  }
  for (auto _ : state) {
    slider->GetSlider()->Redraw(true);
    slider->GetEditField()->Redraw(true);
  }
}
BENCHMARK(BM_EditSliderWholeRedraw);

}  // namespace
