// Drawing one visible page (40 rows) of a 10,000-entry list box after a
// page scroll, next to drawing the same 40 texts and rectangles straight
// through the port.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_application.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/panes/PaneBuilders.h"
#include "ormund/panes/cells/CListBox.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/window/CWindow.h"

namespace {

using namespace Ormund;

constexpr int32_t kEntries = 10000;
constexpr int32_t kRows = 40;

// Holds the one setup both list benchmarks share. The constructor runs in a fixed order:
// application, pane builders, window, then the list box inside the open window. The destructor
// deletes the window before stopping the application it was created with, and list_ is never
// deleted here.
class Rig {
 public:
  Rig() {
    app_ = bench_app::StartApplication();
    (void)RegisterPaneBuilders();
    window_ = new CWindow(app_, kWin_Document, kWin_CanClose, CWindowState(),
                          CObjID(), false);
    window_->SetFrameSize(260, 900);
    window_->Open();
    list_ = new CListBox(window_, CRect(0, 0, 240, 100), 0,
                         kBind_Fixed | kBind_YScrollable, CObjID("Bench/List"),
                         0, CFontSpec());
    for (int32_t i = 0; i < kEntries; ++i)
      list_->AppendText(CString(("Entry " + std::to_string(i)).c_str()), false,
                        false);
    // The row height is read after this relayout because the frame and the scroll are computed
    // from it. With a height of 16, the frame becomes 640 high and the scroll moves down 640,
    // exactly 40 rows.
    list_->Relayout(false);
    rowHeight_ = list_->GetCellSizeStored().y;
    list_->SetFrame(CRect(0, 0, 240, rowHeight_ * kRows));
    list_->ScrollBy(0, rowHeight_ * kRows, false, false);  // one page down
    window_->UpdateNow();
  }
  ~Rig() {
    delete window_;
    bench_app::StopApplication(app_);
  }
  CListBox* List() const { return list_; }
  int32_t RowHeight() const { return rowHeight_; }

 private:
  CApplication* app_ = nullptr;
  CWindow* window_ = nullptr;
  CListBox* list_ = nullptr;
  int32_t rowHeight_ = 0;
};

// The rig is built on the first call, not at program load, and lives until exit. Both benchmarks
// therefore see the same list at the same scroll position.
Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_ListBoxPage(benchmark::State& state) {
  CListBox* list = TheRig().List();
  CSystemPort* port = list ? list->GetPort() : nullptr;
  if (!port) {
    state.SkipWithError("no list box");
    return;
  }
  const CRegion page(list->GetBounds());
  for (auto _ : state) {
    list->FocusPort();
    list->Draw(CDrawArea(port, page));
  }
}
BENCHMARK(BM_ListBoxPage);

void BM_PortPageReference(benchmark::State& state) {
  CListBox* list = TheRig().List();
  CSystemPort* port = list ? list->GetPort() : nullptr;
  if (!port) {
    state.SkipWithError("no list box");
    return;
  }
  const CRect bounds = list->GetBounds();
  const int32_t h = TheRig().RowHeight();
  // Turns the scrolled top edge back into an entry number: a top of 640 with rows of 16 gives 40,
  // so the texts run from "Entry 40" to "Entry 79". The max keeps a zero height from dividing by
  // zero.
  const int32_t first = bounds.top / std::max(h, 1);
  const CInk white(CColor::ConstructFromRGB(255, 255, 255));
  for (auto _ : state) {
    list->FocusPort();
    for (int32_t r = 0; r < kRows; ++r) {
      const CRect row(bounds.left, bounds.top + r * h, bounds.right,
                      bounds.top + (r + 1) * h);
      port->PaintRect(row, white);
      // The text is built inside the timed loop, so its formatting and allocation count towards
      // this reference.
      port->DrawString(CString(("Entry " + std::to_string(first + r)).c_str()),
                       CPoint(row.left + 2, (row.top + row.bottom) / 2),
                       list->GetListFont(), 1, kPlaceCellMiddle, 1);
    }
  }
}
BENCHMARK(BM_PortPageReference);

}  // namespace
