// Scrolling a 1024 x 1024 view by 8 pixels: moving the pixels and drawing
// the exposed strip, next to redrawing the whole view (entire scroll).
#include <benchmark/benchmark.h>

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/ports/CWindowQueries.h"
#include "ormund/drawing/tools/CColor.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/windows/views/CContext.h"
#include "platform/ui/gdi.h"

namespace {

using namespace Ormund;

constexpr int32_t kSize = 1024;

class SquareWindows : public CWindowQueries {
 public:
  SquareWindows() { SetWindowQueries(this); }
  ~SquareWindows() override { SetWindowQueries(nullptr); }
  bool GetClientRect(platform::WindowHandle, CRect& out) override {
    out = CRect(0, 0, kSize, kSize);
    return true;
  }
  bool GetClientOrigin(platform::WindowHandle, CPoint& out) override {
    out = CPoint();
    return true;
  }
  bool GetWindowRect(platform::WindowHandle, CRect& out) override {
    out = CRect(0, 0, kSize, kSize);
    return true;
  }
  bool GetWindowRegion(platform::WindowHandle, CRegion&) override {
    return false;
  }
};

// A context over a 32-bit memory bitmap; its content is four times its size.
class MemoryContext : public CContext {
 public:
  explicit MemoryContext(uint32_t options)
      : CContext(nullptr, CRect(0, 0, kSize, kSize), options, kBind_Scrollable,
                 kSize * 4, kSize * 4, CObjID()) {
    dc_ = platform::CreateCompatibleDC({});
    platform::DibInfo info;
    info.header.width = kSize;
    info.header.height = -kSize;
    info.header.bitCount = 32;
    uint8_t* bits = nullptr;
    bitmap_ =
        platform::CreateDIBSection(dc_, info, platform::DibColors::kRgb, &bits);
    old_ = platform::SelectObject(dc_, bitmap_);
    window_.slot = 9;
    window_.generation = 1;
  }
  ~MemoryContext() override {
    CSystemPort::Reset();
    platform::SelectObject(dc_, old_);
    platform::DeleteObject(bitmap_);
    platform::DeleteDC(dc_);
  }
  platform::DcHandle GetDC() override { return dc_; }
  platform::WindowHandle GetHWND() override { return window_; }
  // Content like a sheet's: a band of colour per 4-pixel row of the plane,
  // so drawing costs in proportion to the area drawn.
  void Draw(const CDrawArea& area) override {
    CRect box = area.GetBoundsRect();
    for (int32_t y = box.top - (box.top % 4 + 4) % 4; y < box.bottom; y += 4) {
      CInk ink(CColor::ConstructFromRGB(uint32_t(y), uint32_t(y >> 8), 0x80));
      area.GetPort()->PaintRect(CRect(box.left, y, box.right, y + 4), ink);
    }
  }

 private:
  platform::DcHandle dc_;
  platform::BitmapHandle bitmap_;
  platform::BitmapHandle old_;
  platform::WindowHandle window_;
};

void Scroll(benchmark::State& state, uint32_t options) {
  SquareWindows windows;
  MemoryContext context(options);
  context.UpdateNow();
  int32_t step = 8;
  for (auto _ : state) {
    // Back and forth stays inside the content.
    context.ScrollBy(0, step, false, false);
    step = -step;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ScrollMovingPixels(benchmark::State& state) {
  Scroll(state, kView_Target);
}
void BM_ScrollEntire(benchmark::State& state) {
  Scroll(state, kView_Target | kView_EntireScroll);
}

BENCHMARK(BM_ScrollMovingPixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollEntire)->Unit(benchmark::kMicrosecond);

}  // namespace
