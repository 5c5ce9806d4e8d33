// Drawing one 600-pixel screen of a tree list of 1,000 expanded nodes with
// 100 rows each, scrolled to its end, next to the same screen of a list of
// 100 rows: the cached block sizes let the tree skip what lies above.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_application.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/lists/tree/CListSheet.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/window/CWindow.h"

namespace {

using namespace Ormund;

// Times redrawing the visible part of two sheets that share one window. The first call for the
// shared rig starts the application, opens the window, makes both sheets and scrolls them to their
// ends, so the timed loop only focuses a port and draws. Both benchmarks go through the same loop
// and differ only in the sheet they pass. Rows are made by the sheets' loading overrides: the
// root's children first, then each node's rows as it is expanded.
constexpr int32_t kNodes = 1000;
constexpr int32_t kRowsPerNode = 100;
// By the measured row heights the list is 100 * 16 = 1,600 pixels tall, more than the screen, so
// it too has an end to scroll to; the tree comes to 1,000 * (1 + 100) * 16 = 1,616,000.
constexpr int32_t kListRows = 100;
constexpr int32_t kRowHeight = 16;
constexpr int32_t kScreen = 600;

// What a row shows: a white band with its name, indented by depth.
void DrawNamedRow(const std::string& name, CListSheet& sheet, CSystemPort& port,
                  const CRect& rect, int32_t depth) {
  // Static, so that the ink is made once and not for every row timed.
  static const CInk white(CColor::ConstructFromRGB(255, 255, 255));
  port.PaintRect(rect, white);
  // The 8 is half of kRowHeight and must change with it. At depth 2 the text starts 2 + 12 * 2 =
  // 26 pixels in.
  port.DrawString(CString(name.c_str()),
                  CPoint(rect.left + 2 + 12 * depth, rect.top + 8),
                  sheet.GetFont(), 1, kPlaceCellMiddle, 1);
}

class Row : public CListSheetSlot {
 public:
  Row(CListSheetNode* parent, int32_t n)
      : CListSheetSlot(parent), fName(std::to_string(n)) {}
  CPoint MeasureRow() override { return CPoint(200, kRowHeight); }
  void DrawRow(CListSheet& sheet, CSystemPort& port, CRegion&,
               const CRect& rect, int32_t depth) override {
    DrawNamedRow(fName, sheet, port, rect, depth);
  }

 private:
  std::string fName;
};

class Node : public CListSheetNode {
 public:
  Node(CListSheetNode* parent, int32_t n)
      : CListSheetNode(parent), fName(std::to_string(n)) {}
  CPoint MeasureRow() override { return CPoint(200, kRowHeight); }
  void LoadChildren() override {
    for (int32_t i = 0; i < kRowsPerNode; ++i)
      AppendChild(new Row(this, i), false, false);
  }
  void DrawRow(CListSheet& sheet, CSystemPort& port, CRegion&,
               const CRect& rect, int32_t depth) override {
    DrawNamedRow(fName, sheet, port, rect, depth);
  }

 private:
  std::string fName;
};

class Tree : public CListSheet {
 public:
  // fNested is set after the base constructor has run, and LoadRootChildren reads it, so loading
  // must wait until the object is complete.
  Tree(CView* parent, bool nested)
      : CListSheet(parent, CRect(0, 0, 240, kScreen), 0, 0xC303, CObjID()),
        fNested(nested) {}
  void LoadRootChildren(CListSheetRoot& root) override {
    for (int32_t i = 0; i < (fNested ? kNodes : kListRows); ++i) {
      if (fNested) {
        auto* node = new Node(&root, i);
        root.AppendChild(node, false, false);
        (void)node->SetExpanded(true);  // loads its rows
      } else {
        root.AppendChild(new Row(&root, i), false, false);
      }
    }
  }

 private:
  bool fNested;
};

class Rig {
 public:
  Rig() {
    app_ = bench_app::StartApplication();
    (void)RegisterListBuilders();
    window_ = new CWindow(app_, kWin_Document, kWin_CanClose, CWindowState(),
                          CObjID(), false);
    window_->SetFrameSize(500, kScreen + 40);
    window_->Open();
    tree_ = Make(true);
    list_ = Make(false);
    window_->UpdateNow();
  }
  ~Rig() {
    // The window goes before the application it was made with; the sheets, made with the window as
    // parent, are not deleted here.
    delete window_;
    bench_app::StopApplication(app_);
  }
  CListSheet* TreeSheet() const { return tree_; }
  CListSheet* ListSheet() const { return list_; }

 private:
  CListSheet* Make(bool nested) {
    auto* sheet = new Tree(window_, nested);
    sheet->FinishCreate();
    sheet->ScrollTo(sheet->GetMaxScrollPosition(), false, false);  // to the end
    return sheet;
  }
  CApplication* app_ = nullptr;
  CWindow* window_ = nullptr;
  CListSheet* tree_ = nullptr;
  CListSheet* list_ = nullptr;
};

Rig& TheRig() {
  // Built on the first call, which each benchmark makes before its timed loop, and destroyed at
  // program exit.
  static Rig rig;
  return rig;
}

void DrawScreen(benchmark::State& state, CListSheet* sheet) {
  CSystemPort* port = sheet ? sheet->GetPort() : nullptr;
  if (!port) {
    state.SkipWithError("no sheet");
    return;
  }
  // The whole bounds, so every iteration redraws a full screen.
  const CRegion screen(sheet->GetBounds());
  for (auto _ : state) {
    sheet->FocusPort();
    sheet->Draw(CDrawArea(port, screen));
  }
}

void BM_TreeScreenAtTheEnd(benchmark::State& state) {
  DrawScreen(state, TheRig().TreeSheet());
}
BENCHMARK(BM_TreeScreenAtTheEnd);

void BM_HundredRowListScreenReference(benchmark::State& state) {
  DrawScreen(state, TheRig().ListSheet());
}
BENCHMARK(BM_HundredRowListScreenReference);

}  // namespace
