// The port's pixmap drawing next to what it stands on, called directly: a
// 1024 x 1024 four-plane pixmap drawn at 1:1 and at half size through
// DrawPixmap (scratch image, conversion, blend), and the same conversion
// into a prepared 32-bit image followed by the drawing layer's AlphaBlend.
// The difference is the port's own cost: the scratch image, the neutral DC
// and the stretch-mode choice. MP/s counts source pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "ormund/drawing/ports/CImagePort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/pixmaps/kernels/DibConversions.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "platform/ui/blit.h"
#include "platform/ui/gdi.h"

namespace {

using namespace Ormund;

constexpr int32_t kSize = 1024;

CMemoryPixmap& Source() {
  static CMemoryPixmap* pixmap = [] {
    auto* p = new CMemoryPixmap(8, kSize, kSize, 4, 4, 0);
    std::mt19937 rng(1);
    uint8_t* bytes = p->GetBaseAddress();
    for (int64_t i = 0; i < p->GetByteCount(); ++i) bytes[i] = uint8_t(rng());
    return p;
  }();
  return *pixmap;
}

// The destination: an off-screen image the size of the source.
CImage& Destination() {
  static CImage* image = new CImage(0, 32, kSize, kSize);
  return *image;
}

void SetPixels(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kSize) * kSize * double(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_DrawPixmap(benchmark::State& state) {
  const int32_t side = kSize / int32_t(state.range(0));
  CMemoryPixmap& source = Source();
  CImage& port = Destination();
  for (auto _ : state) {
    port.DrawPixmap(source, source.GetBounds(), CRect(0, 0, side, side));
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}
BENCHMARK(BM_DrawPixmap)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ConvertAndAlphaBlend(benchmark::State& state) {
  const int32_t side = kSize / int32_t(state.range(0));
  CMemoryPixmap& source = Source();
  CImage& port = Destination();
  static CImage* bitmap = new CImage(0, 32, kSize, kSize);
  const CRect all(0, 0, kSize, kSize);
  const platform::DcHandle dc = port.GetDC();
  (void)platform::SetStretchBltMode(
      dc, side < kSize ? platform::StretchMode::kHalftone
                       : platform::StretchMode::kBlackOnWhite);
  platform::BlendFunction blend;
  blend.alphaFormat = platform::kBlendSourceAlpha;
  for (auto _ : state) {
    kernels::PlanesToDibRgba8(source, bitmap->GetImagePixmap(), all, all);
    (void)platform::AlphaBlend(dc, 0, 0, side, side, bitmap->GetDC(), 0, 0,
                               kSize, kSize, blend);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}
BENCHMARK(BM_ConvertAndAlphaBlend)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
