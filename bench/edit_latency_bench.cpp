// What a user waits for after an edit: the program on the test desk with
// the shared colour chart open in a 1280 x 800 main window (the image
// fitted in its window, 8 render threads), timed from the synthetic input
// event to the composed screen. Steps: Up in the colour edit's Hue field,
// a step of a tone-curve point drag, a step of a colour-wheel drag, zoom by
// key and by the zoom button, opening the image from the dialog (the first
// open after start, an open after Close All, and a later open while
// another image stays open), and a pointer move over the image with the
// readouts and the wheel's mark.
// Each figure is the real time of one step; the median of all steps taken
// is the counter "median_ms", the slowest "max_ms".
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ormund/controls/numbers/CEditNumber.h"
#include "ormund/controls/sliders/CEditSlider.h"
#include "ormund/core/CFileDialogHost.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/lists/zoom/CZoomPanel.h"
#include "ormund/windows/controls/CIconButton.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messenger/CMessenger.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/topology.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/desk.h"
#include "platform/ui/window_paint.h"
#include "resources/ProgramResources.h"
#include "source/app/PApplication.h"
#include "source/app/PImageDocument.h"
#include "source/app/PImagePane.h"
#include "source/app/PImageWindow.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/RenderBlockPool.h"
#include "source/app/TWCommands.h"
#include "source/app/TWCurvePane.h"
#include "source/app/TWSlicePane.h"
#include "source/tw_recipe.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ormund::CPoint;
using Ormund::CRect;
using platform::testing::InputScript;

// The main "=" and "-" keys zoom with Ctrl.
using platform::kVkControl, platform::kVkDown, platform::kVkOemMinus,
    platform::kVkOemPlus, platform::kVkUp;

std::string ChartPath() {
  return std::string(TW_SHARED_DATA_DIR) + "/dng/colorchart.dng";
}

// A copy of the chart under another name in a private temp folder that
// goes when the program ends: the image kept open beside the chart.
class ChartCopy {
 public:
  ChartCopy() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tw_latency_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    fDir = pattern;
    std::error_code ec;
    std::filesystem::copy_file(ChartPath(), fDir + "/chart-copy.dng", ec);
    if (!ec) fPath = fDir + "/chart-copy.dng";
  }
  ~ChartCopy() {
    std::error_code ec;
    if (!fDir.empty()) std::filesystem::remove_all(fDir, ec);
  }
  const std::string& Path() const { return fPath; }

 private:
  std::string fDir;
  std::string fPath;
};

const std::string& ChartCopyPath() {
  static ChartCopy copy;
  return copy.Path();
}

// The program with the chart open, made once for the whole run.
class Rig {
 public:
  static Rig* Get() {
    static Rig* rig = [] {
      if (!std::filesystem::exists(ChartPath()))
        return static_cast<Rig*>(nullptr);
      platform::SetProcessorCountsForTesting(8, 8);
      Ormund::SetResourceModule(&ProgramResources());
      (void)Ormund::RegisterListBuilders();
      auto* r = new Rig;
      if (!r->Open()) return static_cast<Rig*>(nullptr);
      return r;
    }();
    return rig;
  }

  platform::testing::TestDesk& Desk() { return harness.Desk(); }
  Project::PApplication& App() { return *Project::PApplication::Current(); }
  Project::RecipeEditorWindow& Editor() { return *App().EditorWindow(); }
  Project::PImageDocument* Document() { return App().FrontImageDocument(); }
  Project::PImagePane& Pane() {
    return *Document()->GetImageWindow()->GetImagePane();
  }

  // Opens the chart (or another file) through the open command and its
  // dialog; the time from the command to the composed screen.
  double OpenChart(const std::string& path = ChartPath()) {
    // The framework's file dialogs answer from its scripted host.
    Ormund::ScriptedFileDialogHost().QueueAnswer(
        Ormund::CScriptedDialogAnswer::Chosen(Ormund::CString(path.c_str())));
    const Clock::time_point start = Clock::now();
    Command(Project::Commands().openDNGImage);
    Finish();
    return Since(start);
  }
  void CloseImage() { Command(Project::Commands().closeImage); }
  void CloseAll() { Command(Project::Commands().closeAllImages); }
  // The first open after start, made when the rig was.
  double FirstOpen() const { return firstOpen_; }

  // Plays the input after a mark and times from it to the screen composed
  // once everything the input invalidated is painted. `before` comes first
  // untimed (a press that starts a drag); `after` follows untimed.
  std::vector<double> TimeSteps(const InputScript& before,
                                const std::vector<InputScript>& steps,
                                const InputScript& after = InputScript()) {
    std::vector<double> times;
    // A second apart: a click is never taken for a double click.
    Desk().Advance(1000);
    InputScript script = before;
    auto start = std::make_shared<Clock::time_point>();
    for (const InputScript& step : steps) {
      script.Check([start] { *start = Clock::now(); }, "start");
      for (const auto& s : step.steps) script.steps.push_back(s);
      script.Check(
          [this, start, &times] {
            Finish();
            times.push_back(Since(*start));
          },
          "stop");
    }
    for (const auto& s : after.steps) script.steps.push_back(s);
    Desk().Play(std::move(script));
    harness.Pump();
    return times;
  }
  double TimeStep(const InputScript& step) {
    const std::vector<double> t = TimeSteps(InputScript(), {step});
    return t.empty() ? 0.0 : t.front();
  }

  // The command to the current target, else to the main window (the desk
  // activates no window by itself).
  void Command(const Ormund::CCommandID& command) {
    Ormund::CCommandMessage message(Ormund::CCommandMessage::KindOf(command));
    Ormund::CMessenger* target = Ormund::GetCurrentTarget();
    (void)(target ? target : &Editor())->HandleCommand(&message);
    harness.Pump();
  }
  void Pump() { harness.Pump(); }

 private:
  Rig() = default;

  bool Open() {
    // The main window at 1280 x 800.
    Editor().SetFrameRect(CRect(0, 0, 1280, 800));
    Editor().Select();
    harness.Pump();
    firstOpen_ = OpenChart();
    return Document() != nullptr;
  }

  // Paints what waits to be painted and composes the screen.
  void Finish() {
    for (platform::WindowHandle window : Desk().Windows())
      (void)platform::RedrawWindow(
          window, nullptr, platform::RegionHandle(),
          platform::kRdwUpdateNow | platform::kRdwAllChildren);
    benchmark::DoNotOptimize(Desk().ComposedScreen());
  }
  static double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  Ormund::testing::AppHarness harness{&Project::CreateTintwellApplication};
  double firstOpen_ = 0.0;
};

// Reports the steps' times: each iteration's mean as its time, the median
// and the slowest of all steps as counters.
class Recorder {
 public:
  explicit Recorder(benchmark::State& state) : state_(state) {}
  ~Recorder() {
    if (all_.empty()) return;
    std::sort(all_.begin(), all_.end());
    state_.counters["median_ms"] = all_[all_.size() / 2] * 1000.0;
    state_.counters["max_ms"] = all_.back() * 1000.0;
    state_.counters["steps"] = double(all_.size());
  }
  void Add(const std::vector<double>& times) {
    if (times.empty()) {
      state_.SkipWithError("no step was timed");
      return;
    }
    double sum = 0;
    for (double t : times) sum += t;
    state_.SetIterationTime(sum / double(times.size()));
    all_.insert(all_.end(), times.begin(), times.end());
  }

 private:
  benchmark::State& state_;
  std::vector<double> all_;
};

Rig* RigOrSkip(benchmark::State& state) {
  Rig* rig = Rig::Get();
  if (!rig) state.SkipWithError("no shared colour chart");
  return rig;
}

// A colour edit selected on the colour-table page.
void ShowColorTables(Rig& rig) {
  rig.Command(Project::Commands().goToColorTable);
  Project::Recipe& recipe = *rig.App().GetRecipe();
  if (!recipe.SelectedColorEdit())
    rig.Editor().AddColorEditFromSample(
        Project::ColorSample{0, 0, 200, 40, 40, 50, 10, -10});
  rig.Pump();
}

void BM_SliderStepUp(benchmark::State& state) {
  Rig* rig = RigOrSkip(state);
  if (!rig) return;
  ShowColorTables(*rig);
  auto* slider = Project::FindPane<Ormund::CEditSlider>(
      &rig->Editor(), Ormund::CObjID("Project/LooksPanel/Sliders/Hue"), true);
  if (!slider || !slider->GetEditField()->BecomeTarget(true)) {
    state.SkipWithError("no hue field");
    return;
  }
  Recorder recorder(state);
  bool up = true;
  for (auto _ : state) {
    recorder.Add({rig->TimeStep(InputScript().Key(up ? kVkUp : kVkDown))});
    up = !up;
  }
}

// Eight moves of one drag, pressed at `from`, alternating between the two
// offsets from it.
std::vector<InputScript> DragMoves(CPoint from, CPoint a, CPoint b) {
  std::vector<InputScript> moves;
  for (int i = 0; i < 8; ++i) {
    const CPoint d = i % 2 ? b : a;
    moves.push_back(InputScript().MoveTo(from.x + d.x, from.y + d.y));
  }
  return moves;
}

void BM_CurvePointDragStep(benchmark::State& state) {
  Rig* rig = RigOrSkip(state);
  if (!rig) return;
  rig->Command(Project::Commands().goToToneCurve);
  Recorder recorder(state);
  for (auto _ : state) {
    Project::TWCurvePane& curve = *rig->Editor().CurvePane();
    const CRect plot = curve.PlotRect();
    const int32_t output = curve.CurveTable()[100];
    const CPoint at =
        curve.LocalToScreen(CPoint(plot.left + 100, plot.bottom - 1 - output));
    recorder.Add(rig->TimeSteps(InputScript().MoveTo(at.x, at.y).Press(),
                                DragMoves(at, CPoint(0, -6), CPoint(0, -12)),
                                InputScript().MoveTo(at.x, at.y).Release()));
    // The screen point, for scripts/latency_xvfb.sh.
    state.SetLabel("from " + std::to_string(at.x) + "," + std::to_string(at.y));
  }
}

void BM_WheelDragStep(benchmark::State& state) {
  Rig* rig = RigOrSkip(state);
  if (!rig) return;
  ShowColorTables(*rig);
  Recorder recorder(state);
  for (auto _ : state) {
    Project::TWSlicePane& wheel = *rig->Editor().SlicePane();
    const CPoint at = wheel.LocalToScreen(
        wheel.HueSatToPoint(wheel.TargetHue(), wheel.TargetSat()));
    recorder.Add(rig->TimeSteps(InputScript().MoveTo(at.x, at.y).Press(),
                                DragMoves(at, CPoint(4, -3), CPoint(-3, -5)),
                                InputScript().MoveTo(at.x, at.y).Release()));
    state.SetLabel("from " + std::to_string(at.x) + "," + std::to_string(at.y));
  }
}

void BM_ZoomByKey(benchmark::State& state) {
  Rig* rig = RigOrSkip(state);
  if (!rig) return;
  rig->Document()->GetImageWindow()->Select();
  rig->Pump();
  Recorder recorder(state);
  bool in = true;
  for (auto _ : state) {
    recorder.Add({rig->TimeStep(
        InputScript().Chord({kVkControl, in ? kVkOemPlus : kVkOemMinus}))});
    in = !in;
  }
  if (!in) (void)rig->TimeStep(InputScript().Chord({kVkControl, kVkOemMinus}));
  // What the renders keep for the next one.
  state.SetLabel("kept " +
                 std::to_string(Project::ImagePaneBlocks().KeptBytes() >> 20) +
                 " MB");
}

void BM_ZoomByButton(benchmark::State& state) {
  Rig* rig = RigOrSkip(state);
  if (!rig) return;
  Ormund::CZoomPanel* panel = rig->Document()->GetImageWindow()->GetZoomPanel();
  if (!panel || !panel->GetIncButton() || !panel->GetDecButton()) {
    state.SkipWithError("no zoom buttons");
    return;
  }
  auto centre = [](Ormund::CView& view) {
    const CRect b = view.GetBounds();
    return view.LocalToScreen(
        CPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2));
  };
  const CPoint inc = centre(*panel->GetIncButton());
  const CPoint dec = centre(*panel->GetDecButton());
  Recorder recorder(state);
  bool in = true;
  for (auto _ : state) {
    const CPoint at = in ? inc : dec;
    recorder.Add({rig->TimeStep(InputScript().ClickAt(at.x, at.y))});
    in = !in;
  }
  if (!in) (void)rig->TimeStep(InputScript().ClickAt(dec.x, dec.y));
}

// The open the rig made first, with nothing warmed before it: one step
// per process (run the program again for more).
void BM_OpenFirst(benchmark::State& state) {
  Rig* rig = RigOrSkip(state);
  if (!rig) return;
  Recorder recorder(state);
  for (auto _ : state) recorder.Add({rig->FirstOpen()});
}

// Close All, then open: the render memory went with the last image.
void BM_OpenAfterCloseAll(benchmark::State& state) {
  Rig* rig = RigOrSkip(state);
  if (!rig) return;
  Recorder recorder(state);
  for (auto _ : state) {
    rig->CloseAll();
    recorder.Add({rig->OpenChart()});
  }
}

// A later open: a copy of the chart closed and opened again while the
// chart stays open.
void BM_OpenImage(benchmark::State& state) {
  Rig* rig = RigOrSkip(state);
  if (!rig) return;
  if (ChartCopyPath().empty()) {
    state.SkipWithError("no copy of the chart");
    return;
  }
  (void)rig->OpenChart(ChartCopyPath());
  Recorder recorder(state);
  for (auto _ : state) {
    rig->CloseImage();
    recorder.Add({rig->OpenChart(ChartCopyPath())});
  }
  // The chart alone again, in front, for the steps after.
  rig->CloseImage();
  rig->Document()->GetImageWindow()->Select();
  rig->Pump();
}

// Moves between two points near the middle of the shown image: the
// colour under the pointer changes every time.
void BM_PointerMoveReadout(benchmark::State& state) {
  Rig* rig = RigOrSkip(state);
  if (!rig) return;
  ShowColorTables(*rig);
  Project::PImagePane& pane = rig->Pane();
  const CRect b = pane.GetBounds();
  const CPoint middle = pane.LocalToScreen(
      CPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2));
  Recorder recorder(state);
  bool second = false;
  for (auto _ : state) {
    const CPoint at = second ? CPoint(middle.x + 40, middle.y + 30) : middle;
    recorder.Add({rig->TimeStep(InputScript().MoveTo(at.x, at.y))});
    second = !second;
  }
}

BENCHMARK(BM_OpenFirst)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAfterCloseAll)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenImage)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SliderStepUp)
    ->Iterations(11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurvePointDragStep)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelDragStep)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomByKey)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomByButton)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerMoveReadout)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
