// Mask kernels: a dab painted by the SSE2 form beside the portable one, a
// 200-dab stroke over a 24 MP plane through the kernel table beside a
// plain loop (every pixel against every dab, coverage in double), and the
// gradient ramp in both forms. Retouch: a heal spot of 30, 100 and 300
// pixels on a 24 MP image at 1, 2 and every worker thread; the four heal
// stencils in both forms; moving the last of 50 spots incrementally beside
// rendering the whole list again. Mask lists: two gradients and a 200-dab
// stroke rendered over a 24 MP level beside a plain per-pixel loop over
// every mask; the two channel combination kernels in both forms; one
// red-eye spot. Channel caches: five corrections over a 24 MP level
// through the mask cache (repeated, after an amount changes, after a
// stroke gains two dabs) beside rendering them directly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <memory>
#include <string>

#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "fk/local/cache/fk_mask_cache.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/local/fk_retouch_info.h"
#include "fk/local/kernels/fk_mask_kernels.h"
#include "fk/local/masks/fk_mask.h"
#include "fk/local/masks/fk_mask_render.h"
#include "fk/local/masks/fk_mask_render_context.h"
#include "fk/local/redeye/fk_redeye_stage.h"
#include "fk/local/retouch/fk_heal.h"
#include "fk/local/retouch/fk_retouch_incremental.h"
#include "fk/local/retouch/fk_shape.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/runtime/fk_area_task_runner.h"
#include "limited_host.h"

namespace {

// A float plane laid out like a pipe buffer.
struct Plane {
  // The step rounds the column count up to a multiple of 4 floats and adds 4 more, so 81 columns
  // give 88 and 6000 give 6004. With the 16-byte base alignment this puts the first sample of
  // every row on a 16-byte boundary.
  Plane(uint32_t r, uint32_t c)
      : rows(r),
        cols(c),
        step(((c + 3) & ~3u) + 4),
        data(new (std::align_val_t(16)) float[size_t(r) * step]) {
    // Clears the padding as well as the samples, so a run starts from known values and the pages
    // have been touched before any timing.
    std::fill(data, data + size_t(r) * step, 0.0f);
  }
  // Memory from the aligned array new has to go back through the aligned array delete; floats have
  // no destructors to run first.
  ~Plane() { ::operator delete[](data, std::align_val_t(16)); }
  // A copy would hold the same pointer and free it a second time.
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;

  // The step counts floats, not bytes. These fields must stay declared before data, because
  // members are initialised in declaration order and the allocation size reads step.
  uint32_t rows, cols, step;
  float* data;
};

const fk_kernel_suite& Table(bool sse2) {
  return sse2 ? SSE2KernelSuite() : PortableKernelSuite();
}

// One dab of radius 40 over its 81 x 81 bounding box, starting at 0.3.
void BM_PaintDab32(benchmark::State& state) {
  const fk_kernel_suite& k = Table(state.range(0) != 0);
  Plane plane(81, 81);
  for (auto _ : state) {
    // Painting changes the plane, so it is reset each time to keep iterations alike. The fill is
    // inside the timed loop and is part of the figure for both forms.
    std::fill(plane.data, plane.data + size_t(81) * plane.step, 0.3f);
    // The offsets run from -40 to +40 over 81 samples, so sample (40, 40), read below, lies
    // exactly on the dab's centre.
    k.PaintDab32(1.0f, 0.5f, plane.data, int32_t(plane.step), 40.0f, 40.0f,
                 0.5f, -40.0f, -40.0f, 81, 81);
    benchmark::DoNotOptimize(plane.data[40 * plane.step + 40]);
  }
  // Counts the whole box of 6561 samples, including the corners that lie outside the disc.
  state.SetItemsProcessed(state.iterations() * 81 * 81);
  state.SetLabel(state.range(0) ? "SSE2" : "portable");
}
BENCHMARK(BM_PaintDab32)->Arg(0)->Arg(1);

constexpr uint32_t kRows = 4000, kCols = 6000;  // 24 MP
constexpr int kDabs = 200;
constexpr float kRadius = 40.0f;

// The stroke: a gentle arc across the plane, one dab every 25 pixels.
struct DabAt {
  // Centre of a dab in pixels of the 24 MP plane; users that need normalised coordinates divide by
  // kRows and kCols.
  double row, col;
};
// Columns run from 500 to 5475 and rows stay between 1100 and 2900, so with a radius of 40 no dab
// reaches the plane's border. Neighbouring dabs are less than a radius apart and overlap heavily.
// The kernel, mask list and plain loop benchmarks share this list, which keeps their work
// comparable.
std::vector<DabAt> Stroke() {
  std::vector<DabAt> dabs;
  for (int i = 0; i < kDabs; ++i)
    dabs.push_back({2000.0 + 900.0 * std::sin(i * 0.03), 500.0 + 25.0 * i});
  return dabs;
}

void BM_Stroke24MP(benchmark::State& state) {
  const fk_kernel_suite& k = Table(state.range(0) != 0);
  Plane plane(kRows, kCols);
  const std::vector<DabAt> dabs = Stroke();
  // The plane is not cleared between iterations, so later ones paint over the coverage left by
  // earlier ones.
  for (auto _ : state) {
    for (const DabAt& d : dabs) {
      // The dab's box in whole pixels, clipped to the plane.
      const int32_t top = std::max(0, int32_t(std::floor(d.row - kRadius)));
      const int32_t left = std::max(0, int32_t(std::floor(d.col - kRadius)));
      // Bottom and right are exclusive, hence the + 1. The first dab, at row 2000, gets rows 1960
      // to 2040, which is 81 rows, and its first row offset is 1960.5 - 2000 = -39.5.
      const int32_t bottom =
          std::min(int32_t(kRows), int32_t(std::ceil(d.row + kRadius)) + 1);
      const int32_t right =
          std::min(int32_t(kCols), int32_t(std::ceil(d.col + kRadius)) + 1);
      // Pixel centres sit at + 0.5.
      k.PaintDab32(1.0f, 0.4f, plane.data + size_t(top) * plane.step + left,
                   int32_t(plane.step), kRadius, kRadius, 0.5f,
                   float(top + 0.5 - d.row), float(left + 0.5 - d.col),
                   uint32_t(bottom - top), uint32_t(right - left));
    }
    benchmark::DoNotOptimize(plane.data[2000 * plane.step + 3000]);
  }
  // The rate is 0.024 times the iterations per second, and inverting it gives seconds per 0.024,
  // which reads as milliseconds per megapixel. An iteration of 48 ms shows as 0.048 / 0.024 = 2.
  state.counters["ms_per_MP"] = benchmark::Counter(
      24.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                         benchmark::Counter::kInvert);
  state.SetLabel(state.range(0) ? "kernel table, SSE2"
                                : "kernel table, portable");
}
BENCHMARK(BM_Stroke24MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: every pixel against every dab, coverage in double.
void BM_Stroke24MPPlainLoop(benchmark::State& state) {
  Plane plane(kRows, kCols);
  const std::vector<DabAt> dabs = Stroke();
  // These must match the 0.5f, 0.4f and 1.0f passed to PaintDab32 in BM_Stroke24MP, or the two
  // benchmarks stop painting the same stroke.
  const double w = 0.5, flow = 0.4, value = 1.0;
  for (auto _ : state) {
    for (const DabAt& d : dabs)
      for (uint32_t r = 0; r < kRows; ++r) {
        float* row = plane.data + size_t(r) * plane.step;
        // Distances are taken from the pixel centre and divided by the radius, so the dab becomes
        // a unit disc and D is the squared distance from its centre.
        const double a = (r + 0.5 - d.row) / kRadius;
        for (uint32_t c = 0; c < kCols; ++c) {
          const double b = (c + 0.5 - d.col) / kRadius;
          const double D = a * a + b * b;
          // Coverage falls to 0 at D = 1: there F = 1, Dp = 1 and G = 0. Skipping the pixels
          // outside therefore leaves no step at the rim.
          if (D >= 1.0) continue;
          const double F = 1.0 - w + w * D * D;
          const double Dp = D * F * F * F * F;
          const double G = (1.0 - Dp) * (1.0 - Dp);
          // At the centre D = 0 gives Dp = 0 and G = 1, so the coverage is 0.5 + 0.5 * 1 * 1 = 1
          // for this w.
          const double cov =
              G * (w + (1.0 - w) * (G * G * G + 0.5 * Dp) * (1.0 - Dp));
          // Moves the pixel part of the way to the value, so overlapping dabs build up without
          // passing it: two dabs at full coverage take 0 to 0.4 and then to 0.64.
          row[c] = float(row[c] + flow * cov * (value - row[c]));
        }
      }
    benchmark::DoNotOptimize(plane.data[2000 * plane.step + 3000]);
  }
  state.counters["ms_per_MP"] = benchmark::Counter(
      24.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                         benchmark::Counter::kInvert);
  state.SetLabel("plain loop, reference");
}
// One pass already tests 24 million pixels against 200 dabs, 4.8 billion distance checks, so the
// iteration count is fixed at one.
BENCHMARK(BM_Stroke24MPPlainLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 512 x 512 tile of ramp; items are samples.
void BM_GradientRamp32(benchmark::State& state) {
  const fk_kernel_suite& k = Table(state.range(0) != 0);
  Plane plane(512, 512);
  for (auto _ : state) {
    k.GradientRamp32(plane.data, int32_t(plane.step), 512, 512, -0.2, 0.0021,
                     0.0013, 0.0, 1.0);
    benchmark::DoNotOptimize(plane.data[100]);
  }
  state.SetItemsProcessed(state.iterations() * 512 * 512);
  state.SetLabel(state.range(0) ? "SSE2" : "portable");
}
BENCHMARK(BM_GradientRamp32)->Arg(0)->Arg(1);

// ---- retouch ----------------------------------------------------------

// 24 MP of three 16-bit planes with some texture.
std::unique_ptr<dng_simple_image> Photo(dng_host& host) {
  // Three 16-bit planes of 24 MP take about 144 MB. The samples depend only on row, column and
  // plane and lie between 12000 and 20999, so every call yields the same picture.
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, int32_t(kRows), int32_t(kCols)), 3,
      kPixelType_uint16, host.Allocator());
  dng_pixel_buffer b;
  // The buffer is a view of the image's own memory, so the writes below fill the image itself and
  // nothing needs copying back.
  image->GetPixelBuffer(b);
  for (uint32_t p = 0; p < 3; ++p)
    for (uint32_t r = 0; r < kRows; ++r)
      for (uint32_t c = 0; c < kCols; ++c)
        *b.DirtyPixel_uint16(int32_t(r), int32_t(c), p) =
            uint16_t(12000 + ((r * 37 + c * 11 + p * 5000) % 9000));
  return image;
}

// Arguments: spot radius in pixels, threads (0: every worker thread).
void BM_HealSpot24MP(benchmark::State& state) {
  twbench::LimitedHost host;
  host.fThreads =
      state.range(1) ? uint32_t(state.range(1)) : GetAreaTaskThreadCount();
  // Static, so the nine argument pairs and repeated calls by the library share one photo, built
  // outside the timed loop.
  static std::unique_ptr<dng_simple_image> image = Photo(host);
  fk_ellipse spot;
  spot.center = dng_point_real64(2000, 3000);
  spot.radiusV = spot.radiusH = double(state.range(0));
  for (auto _ : state)
    HealSpot(host, *image, image->Bounds(), spot,
             dng_point_int32(0, int32_t(3 * state.range(0))), 1.0);
  state.SetLabel(std::to_string(host.fThreads) + " threads");
}
// The healing may run on several threads, and the default CPU time covers just the main thread, so
// wall time is used to make the thread counts comparable.
BENCHMARK(BM_HealSpot24MP)
    ->ArgsProduct({{30, 100, 300}, {1, 2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: stencil (0 biharmonic smooth, 1 harmonic, 2 biharmonic, 3
// transfer) and SSE2 (1) or portable (0); 256 x 256 samples (a pipe tile's
// size) under a disc.
void BM_HealStencil(benchmark::State& state) {
  const fk_kernel_suite& k = Table(state.range(1) != 0);
  const uint32_t n = 256;
  // The source has two extra samples on each side, and the input pointer starts at row 2, column
  // 2. A stencil that reads up to two samples away from the 256 x 256 area thus stays inside the
  // allocation.
  Plane src(n + 4, n + 4), dst(n, n), other(n, n);
  // Runs over rows * step, so the padding beyond the last column holds texture too.
  for (uint32_t i = 0; i < src.rows * src.step; ++i)
    src.data[i] = float(i % 97) / 97.0f;
  std::vector<uint8_t> mask(size_t(n) * n);
  // A disc filling the area, as a spot's mask does.
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t c = 0; c < n; ++c) {
      // Coordinates run from about -0.5 to 0.5, and 0.25 is the square of half the side, so the
      // disc touches all four edges while the corners stay 0.
      const double y = (r + 0.5) / n - 0.5, x = (c + 0.5) / n - 0.5;
      mask[size_t(r) * n + c] = x * x + y * y < 0.25 ? 255 : 0;
    }
  const float* in = src.data + 2 * src.step + 2;
  const int32_t ss = int32_t(src.step), ds = int32_t(dst.step);
  // Results go to separate planes and the source is left as it was, so each iteration repeats the
  // same work.
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        k.BiharmonicSmooth32(in, ss, dst.data, ds, n, n);
        break;
      case 1:
        k.HarmonicStep32(in, ss, dst.data, ds, mask.data(), int32_t(n), n, n);
        break;
      case 2:
        k.BiharmonicStep32(in, ss, dst.data, ds, mask.data(), int32_t(n), n, n);
        break;
      default:
        // The second input is the same plane one column further on, which gives two differing
        // inputs without a further buffer.
        k.HealTransfer32(in, ss, in + 1, ss, other.data, ds, n, n);
        break;
    }
    benchmark::DoNotOptimize(dst.data[0]);
    // The transfer case writes to this plane and the other three to dst, so both are kept alive
    // for the optimiser.
    benchmark::DoNotOptimize(other.data[0]);
  }
  // The order has to follow the switch above, since the same argument picks the case and indexes
  // this table. A new stencil needs a new entry here as well as its case.
  static const char* const kNames[] = {"BiharmonicSmooth32", "HarmonicStep32",
                                       "BiharmonicStep32", "HealTransfer32"};
  state.SetItemsProcessed(int64_t(state.iterations()) * n * n);
  state.SetLabel(std::string(kNames[state.range(0)]) +
                 (state.range(1) ? " SSE2" : " portable"));
}
BENCHMARK(BM_HealStencil)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

// 50 spots, heals and clones of 20 pixels on a grid, sources beside them;
// the last one, which moves, heals.
fk_retouch_info FiftySpots(double lastShift) {
  fk_retouch_info list;
  for (int i = 0; i < 50; ++i) {
    // Integer division makes five rows of ten spots, at pixel rows 400 to 2800. Rows are
    // normalised by kRows and columns by kCols.
    const double v = (400.0 + 600.0 * (i / 10)) / kRows;
    // Only spot 49 takes the shift: it sits at column 5340, or at 5380 with a shift of 40.
    const double h =
        (300.0 + 560.0 * (i % 10) + (i == 49 ? lastShift : 0)) / kCols;
    // Odd spots clone except the last, which makes 26 heals and 24 clones.
    fk_retouch_spot spot(
        dng_point_real64(v, h), 20.0 / kCols,
        i % 2 && i != 49 ? fk_retouch_spot::kClone : fk_retouch_spot::kHeal);
    spot.fSourceState = fk_retouch_spot::kSourceSetExplicitly;
    // The source lies 80 pixels to the right, four radii away, so it does not overlap its own
    // spot, and with 560 pixels between columns it stays clear of the next one.
    spot.fSource = dng_point_real64(v, h + 80.0 / kCols);
    list.Add(spot);
  }
  return list;
}

void BM_RetouchMoveLastOf50(benchmark::State& state) {
  twbench::LimitedHost host;
  host.fThreads = GetAreaTaskThreadCount();
  static std::unique_ptr<dng_simple_image> base = Photo(host);
  const dng_rect_int32 area = base->Bounds();
  const double aspect = double(kCols) / kRows;
  // The result and the retouch state are carried from call to call and belong together, along with
  // the base they were rendered from; resetting one of them alone would break the sequence.
  std::unique_ptr<dng_image> result;
  std::unique_ptr<fk_retouch_incremental_state> retouchState;
  // The lists differ in the last spot alone. Both are rendered once before timing, so the first
  // full rendering is not measured.
  const fk_retouch_info lists[2] = {FiftySpots(0), FiftySpots(40)};
  (void)lists[0].RenderIncremental(host, *base, result, area, aspect,
                                   retouchState);
  (void)lists[1].RenderIncremental(host, *base, result, area, aspect,
                                   retouchState);
  // The warm-up ended with list 1, so the loop starts with list 0 and then alternates. Every timed
  // call therefore sees a list that differs from the previous one; starting at 1 would make the
  // first call a repeat.
  uint32_t k = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(lists[k++ & 1].RenderIncremental(
        host, *base, result, area, aspect, retouchState));
  state.SetLabel("RenderIncremental, last spot moved");
}
BENCHMARK(BM_RetouchMoveLastOf50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RetouchRenderAll50(benchmark::State& state) {
  twbench::LimitedHost host;
  host.fThreads = GetAreaTaskThreadCount();
  static std::unique_ptr<dng_simple_image> base = Photo(host);
  // The same list as the shifted one in BM_RetouchMoveLastOf50, so both benchmarks end at the same
  // set of spots.
  const fk_retouch_info list = FiftySpots(40);
  for (auto _ : state) {
    // Spots are drawn into the image passed in, so each iteration needs an untouched copy. The
    // cloning is timed too.
    std::unique_ptr<dng_image> image = base->Clone();
    benchmark::DoNotOptimize(list.RenderFrom(host, *image, base->Bounds(),
                                             double(kCols) / kRows, 0));
  }
  state.SetLabel("RenderFrom on a copy of the base, all 50");
}
BENCHMARK(BM_RetouchRenderAll50)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- mask lists, channels, red eye -----------------------------------

// A float buffer over a Plane.
dng_pixel_buffer BufferOf(Plane& plane) {
  // The buffer borrows the plane's memory, so the plane has to outlive it. Steps are counted in
  // samples, which lets the plane's step be used as it is.
  dng_pixel_buffer b;
  b.fArea = dng_rect_int32(0, 0, int32_t(plane.rows), int32_t(plane.cols));
  b.fPlanes = 1;
  b.fRowStep = int32_t(plane.step);
  b.fPlaneStep = 1;
  b.fColStep = 1;
  b.fPixelType = kPixelType_real32;
  b.fPixelSize = 4;
  b.fData = plane.data;
  return b;
}

// Gradient 1 across the rows (value 1), gradient 2 across the columns
// (value 0.5), then the 200-dab stroke (value 1), in normalised form.
fk_mask_list ThreeMasks() {
  // Points are given as (row, column) fractions. This ramp spans rows 0.2 to 0.7, a length of 0.5,
  // and the next runs backwards over columns 0.9 to 0.3, a length of 0.6; the plain loop below
  // divides by the same lengths.
  auto g1 = MakeMask<fk_mask_gradient>();
  g1->SetZeroPoint(dng_point_real64(0.2, 0.5));
  g1->SetFullPoint(dng_point_real64(0.7, 0.5));
  g1->SetMaskValue(1.0);
  auto g2 = MakeMask<fk_mask_gradient>();
  g2->SetZeroPoint(dng_point_real64(0.5, 0.9));
  g2->SetFullPoint(dng_point_real64(0.5, 0.3));
  g2->SetMaskValue(0.5);
  auto stroke = MakeMask<fk_mask_paint>();
  for (const DabAt& d : Stroke()) {
    fk_paint_dab dab;
    dab.center = dng_point_real64(d.row / kRows, d.col / kCols);
    // The radius is a fraction of the width, while the centre's row is a fraction of the height:
    // 40 pixels become 40 / 6000.
    dab.radius = kRadius / kCols;
    dab.flow = 0.4f;
    dab.centerWeight = 0.5f;
    stroke->AppendDab(dab);
  }
  stroke->SetMaskValue(1.0);
  // Order matters, because each mask is blended over the result of those before it.
  return {g1, g2, stroke};
}

void BM_RenderMaskList24MP(benchmark::State& state) {
  Plane dst(kRows, kCols), scratch(kRows, kCols);
  dng_pixel_buffer d = BufferOf(dst), s = BufferOf(scratch);
  const fk_mask_render_context context(d.fArea, double(kCols) / kRows);
  const fk_mask_list masks = ThreeMasks();
  std::unique_ptr<fk_temp_pixel_buffer> holder;
  for (auto _ : state)
    benchmark::DoNotOptimize(RenderMaskList(masks, d.fArea, d, 0, s, 0, context,
                                            nullptr, holder,
                                            DefaultMemoryAllocator(), false));
  state.counters["ms_per_MP"] = benchmark::Counter(
      24.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                         benchmark::Counter::kInvert);
  state.SetLabel("RenderMaskList, two gradients and 200 dabs");
}
BENCHMARK(BM_RenderMaskList24MP)->Unit(benchmark::kMillisecond);

// The reference: every pixel against every mask in double, each mask's
// coverage blended over the result by its value.
void BM_RenderMaskList24MPPlainLoop(benchmark::State& state) {
  Plane plane(kRows, kCols);
  const std::vector<DabAt> dabs = Stroke();
  const double w = 0.5, flow = 0.4;
  // The curve is 1 - (1 - t * t)^2, with zero slope at both ends: t = 0.5 gives 1 - 0.75 * 0.75 =
  // 0.4375. Clamping first keeps pixels beyond the two points at 0 or 1.
  auto ramp = [](double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1.0 - t * t;
    return 1.0 - u * u;
  };
  for (auto _ : state) {
    for (uint32_t r = 0; r < kRows; ++r) {
      float* row = plane.data + size_t(r) * plane.step;
      for (uint32_t c = 0; c < kCols; ++c) {
        double m = ramp(((r + 0.5) / kRows - 0.2) / 0.5);
        const double g2 = ramp((0.9 - (c + 0.5) / kCols) / 0.6);
        // Pulls the result towards 0.5 rather than adding to it, so it can lower a pixel: where g2
        // is 1, both 0.4375 and 1 become 0.5.
        m += g2 * (0.5 - m);
        // The dabs are gathered into a coverage of their own, starting from 0, and blended once
        // afterwards. Applying them straight to m would mix them with the gradients dab by dab.
        double stroke = 0.0;
        for (const DabAt& d : dabs) {
          const double a = (r + 0.5 - d.row) / kRadius;
          const double b = (c + 0.5 - d.col) / kRadius;
          const double D = a * a + b * b;
          if (D >= 1.0) continue;
          const double F = 1.0 - w + w * D * D;
          const double Dp = D * F * F * F * F;
          const double G = (1.0 - Dp) * (1.0 - Dp);
          const double cov =
              G * (w + (1.0 - w) * (G * G * G + 0.5 * Dp) * (1.0 - Dp));
          stroke += flow * cov * (1.0 - stroke);
        }
        m += stroke * (1.0 - m);
        // Overwrites the pixel, so unlike the stroke benchmarks nothing carries over from an
        // earlier pass.
        row[c] = float(m);
      }
    }
    benchmark::DoNotOptimize(plane.data[2000 * plane.step + 3000]);
  }
  state.counters["ms_per_MP"] = benchmark::Counter(
      24.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                         benchmark::Counter::kInvert);
  state.SetLabel("plain loop over every mask, reference");
}
BENCHMARK(BM_RenderMaskList24MPPlainLoop)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Arguments: kernel (0 AddScaledPlane32, 1 ScreenAccumulatePlane32) and
// SSE2 (1) or portable (0); a 256 x 256 tile.
void BM_CombineKernels(benchmark::State& state) {
  const fk_kernel_suite& k = Table(state.range(1) != 0);
  const uint32_t n = 256;
  Plane mask(n, n), acc(n, n);
  // Values cycle through 0, 0.01 and so on up to 1, covering both ends of the mask range.
  for (uint32_t i = 0; i < n * mask.step; ++i)
    mask.data[i] = float(i % 101) / 100.0f;
  const int32_t step = int32_t(mask.step);
  for (auto _ : state) {
    if (state.range(0) == 0)
      k.AddScaledPlane32(0.3f, mask.data, step, acc.data, step, n, n);
    else
      k.ScreenAccumulatePlane32(mask.data, step, acc.data, step, 0.3f, n, n);
    benchmark::DoNotOptimize(acc.data[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n * n);
  state.SetLabel(std::string(state.range(0) ? "ScreenAccumulatePlane32"
                                            : "AddScaledPlane32") +
                 (state.range(1) ? " SSE2" : " portable"));
}
BENCHMARK(BM_CombineKernels)->ArgsProduct({{0, 1}, {0, 1}});

// One spot of radius 20 on a 400 x 400 block of interleaved signed RGB.
void BM_RedEyeSpot(benchmark::State& state) {
  const dng_rect_int32 area(0, 0, 400, 400);
  std::vector<int16_t> base(size_t(400) * 400 * 3);
  // Samples are interleaved, so index i % 3 == 0 is red. It is set to 20000 while green and blue
  // stay between -20000 and -19400, which makes the whole block strongly red.
  for (size_t i = 0; i < base.size(); ++i)
    base[i] = int16_t(i % 3 == 0 ? 20000 : -20000 + int32_t(i % 7) * 100);
  fk_redeye_spot spot;
  // Centred, with both radii 0.05 of the 400-pixel side, which is 20 pixels.
  spot.fEllipse = {0.5, 0.5, 0.05, 0.05, 0.0};
  spot.fPupilSize = 0.5;
  spot.fPupilDarkenAmount = 0.5;
  fk_redeye_work work;
  // After SkipWithError the loop below runs no iterations, so a work item that could not be made
  // is not used.
  if (!MakeRedEyeWork(spot, nullptr, area, work)) state.SkipWithError("spot");
  std::vector<int16_t> rgb;
  for (auto _ : state) {
    // The correction edits the samples in place, so each iteration starts from a fresh copy, and
    // the copying is kept out of the time.
    state.PauseTiming();
    rgb = base;
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        CorrectRedEye(rgb.data(), area, work, DefaultMemoryAllocator()));
  }
  state.SetLabel("CorrectRedEye, radius 20");
}
BENCHMARK(BM_RedEyeSpot)->Unit(benchmark::kMillisecond);

// Five exposure corrections on a 24 MP level: two gradients and three
// strokes of `dabs` dabs (the first stroke may have more).
fk_local_corrections FiveCorrections(float amount, uint32_t firstDabs) {
  fk_local_corrections c;
  // Both points share column 0.5, so the ramp changes along the rows only. The two calls below
  // come in from the top and the bottom with amounts of opposite sign.
  auto gradient = [](double zv, double fv) {
    auto g = MakeMask<fk_mask_gradient>();
    g->SetZeroPoint(dng_point_real64(zv, 0.5));
    g->SetFullPoint(dng_point_real64(fv, 0.5));
    return g;
  };
  c.List(1).Append(fk_local_correction(gradient(0.1, 0.4), 0, 0.3f));
  c.List(1).Append(fk_local_correction(gradient(0.9, 0.6), 0, -0.2f));
  for (int s = 0; s < 3; ++s) {
    auto stroke = MakeMask<fk_mask_paint>();
    // Only the first stroke's length follows the parameter, and only the second one's amount does.
    // A benchmark can thus change one correction and leave the other four as they were.
    const uint32_t n = s == 0 ? firstDabs : 100;
    for (uint32_t i = 0; i < n; ++i) {
      fk_paint_dab dab;
      // Positions depend on i alone, so a longer stroke repeats the shorter one and adds dabs at
      // its end. Columns advance by 0.004, or 24 pixels, and would pass the right edge from i =
      // 238 on. The three strokes keep to separate bands of rows around 0.2, 0.45 and 0.7.
      dab.center = dng_point_real64(0.2 + 0.25 * s + 0.1 * std::sin(i * 0.05),
                                    0.05 + 0.004 * i);
      dab.radius = kRadius / kCols;
      dab.flow = 0.4f;
      dab.centerWeight = 0.5f;
      stroke->AppendDab(dab);
    }
    fk_local_correction k(stroke, 0, 0.5f);
    if (s == 1) k.SetAmount(amount);
    c.List(0).Append(k);
  }
  return c;
}

// Member order matters: dst points into plane, and context takes its area from dst. Plane cannot
// be copied, so neither can this struct, and dst's pointer stays valid for its lifetime.
struct ChannelBench {
  Plane plane{kRows, kCols};
  dng_pixel_buffer dst = BufferOf(plane);
  fk_mask_render_context context{dst.fArea, double(kCols) / kRows};
  std::shared_ptr<fk_mask_cache> cache =
      std::make_shared<fk_mask_cache>(0, false, false);
  // The cache reaches the context only when cached is true. Otherwise the default one stays
  // unattached and the rendering goes without it.
  ChannelBench(bool cached) {
    if (cached) {
      cache = std::make_shared<fk_mask_cache>(60000000, false, false);
      context.SetCache(cache);
    }
  }
  // The four channel benchmarks all render through here, so they differ just in their corrections
  // and in whether a cache is attached.
  void Render(const fk_local_corrections& c) {
    benchmark::DoNotOptimize(c.RenderChannel(0, dst.fArea, dst, context, {},
                                             nullptr, DefaultMemoryAllocator(),
                                             nullptr));
  }
};

void BM_Channel24MPDirect(benchmark::State& state) {
  ChannelBench b(false);
  const fk_local_corrections c = FiveCorrections(1.0f, 100);
  for (auto _ : state) b.Render(c);
  state.SetLabel("RenderChannelDirect, five corrections, reference");
}
BENCHMARK(BM_Channel24MPDirect)->Unit(benchmark::kMillisecond);

void BM_Channel24MPCacheRepeat(benchmark::State& state) {
  ChannelBench b(true);
  const fk_local_corrections c = FiveCorrections(1.0f, 100);
  // Fills the cache before timing, so the loop measures repeats and not the first rendering.
  b.Render(c);
  for (auto _ : state) b.Render(c);
  state.SetLabel("mask cache, unchanged corrections");
}
BENCHMARK(BM_Channel24MPCacheRepeat)->Unit(benchmark::kMillisecond);

void BM_Channel24MPCacheAmount(benchmark::State& state) {
  ChannelBench b(true);
  b.Render(FiveCorrections(1.0f, 100));
  float amount = 1.0f;
  for (auto _ : state) {
    // Building the corrections creates new masks with 300 dabs in total, which is left out of the
    // time.
    state.PauseTiming();
    amount -= 0.001f;  // a new amount every time
    const fk_local_corrections c = FiveCorrections(amount, 100);
    state.ResumeTiming();
    b.Render(c);
  }
  state.SetLabel("mask cache, one amount changed");
}
BENCHMARK(BM_Channel24MPCacheAmount)->Unit(benchmark::kMillisecond);

void BM_Channel24MPCacheStroke(benchmark::State& state) {
  ChannelBench b(true);
  uint32_t dabs = 100;
  b.Render(FiveCorrections(1.0f, dabs));
  for (auto _ : state) {
    state.PauseTiming();
    // The new dabs go at the end of the first stroke and its earlier ones keep their positions, so
    // successive strokes share all but the last two dabs.
    dabs += 2;
    const fk_local_corrections c = FiveCorrections(1.0f, dabs);
    state.ResumeTiming();
    b.Render(c);
  }
  state.SetLabel("mask cache, a stroke gained two dabs");
}
// The stroke grows with each iteration, so a fixed count keeps runs comparable: 20 iterations end
// at 140 dabs, the last near column 0.61 and still inside the picture.
BENCHMARK(BM_Channel24MPCacheStroke)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
