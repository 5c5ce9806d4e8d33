// The raw engine's kernel table on a 512 x 512 x 3 pipe tile: every SSE2
// kernel beside its portable form, the 16-bit <-> float conversions beside
// a memcpy of the destination's bytes, and a ten-stage pipe, an affine
// rotation, the denoise stage and capture sharpening over 24 MP at 1, 2 and
// all worker threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_resample.h"
#include "dng/image/dng_simple_image.h"
#include "fk/detail/fk_capture_sharpen.h"
#include "fk/detail/fk_legacy_sharpen.h"
#include "fk/detail/fk_local_contrast.h"
#include "fk/detail/fk_output_sharpen.h"
#include "fk/detail/fk_sharpen_kernels.h"
#include "fk/lens/fk_stage_skew.h"
#include "fk/noise/fk_bilateral.h"
#include "fk/noise/fk_stage_denoise.h"
#include "fk/noise/fk_stage_wavelet.h"
#include "fk/pipe/fk_image.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_local_kernels.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_pipe_stage.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/runtime/fk_area_task_runner.h"
#include "limited_host.h"

namespace {

// Much below is derived from this edge: the 16-sample margins of the noise kernels, the bilateral
// grid and the last window of the skew kernels. A tile has 512 * 512 * 3 = 786432 samples.
constexpr int32_t kTile = 512;
constexpr uint32_t kPlanes = 3;

// One 16-bit and one float pipe buffer of the tile, with random samples.
struct Tile {
  // The blocks own the memory and the pipe buffers are only laid over it, so a block has to be
  // sized by SpaceNeeded first and must live as long as its buffer. The seed is fixed, so a new
  // tile starts with the same samples in every process. Floats run from 0 to 1 with both ends
  // possible.
  Tile()
      : block16(fk_pipe_buffer_16::SpaceNeeded({kTile, kTile}, kPlanes)),
        block32(fk_pipe_buffer_32::SpaceNeeded({kTile, kTile}, kPlanes)) {
    const dng_rect_int32 area(0, 0, kTile, kTile);
    b16.Initialize(area, kPlanes, block16.Data(), block16.ByteCount(), false);
    b32.Initialize(area, kPlanes, block32.Data(), block32.ByteCount());
    std::mt19937 rng(1);
    for (int32_t r = 0; r < kTile; ++r)
      for (uint32_t p = 0; p < kPlanes; ++p)
        for (int32_t c = 0; c < kTile; ++c) {
          *b16.Unsigned(r, c, p) = uint16_t(rng());
          *b32.Pixel(r, c, p) = float(rng() % 65536) / 65535.0f;
        }
  }
  dng_malloc_block block16;
  dng_malloc_block block32;
  fk_pipe_buffer_16 b16;
  fk_pipe_buffer_32 b32;
};

// One tile for the whole program. Several benchmarks write to it in place or convert one buffer
// into the other, so its samples are the seeded ones only until the first such kernel runs. A
// benchmark that needs known input should restore it from a copy, as those on ColorTile do.
Tile& SharedTile() {
  static Tile tile;
  return tile;
}

// Reads the first benchmark argument as the kernel form, so a benchmark that calls this must be
// registered with at least one argument; 0 is portable and any other value SSE2. The kernels are
// then called through this table directly, without touching gFkKernels.
const fk_kernel_suite& Suite(const benchmark::State& state) {
  return state.range(0) ? SSE2KernelSuite() : PortableKernelSuite();
}

// Counts one per sample, 786432 an iteration, whatever the sample's width. The memcpy references
// count the same way, so their rates can be set directly beside those of the conversions.
void Label(benchmark::State& state) {
  state.SetLabel(state.range(0) ? "sse2" : "portable");
  state.SetBytesProcessed(int64_t(state.iterations()) * kTile * kTile *
                          kPlanes);
}

void BM_FlipSign16(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.FlipSign16(t.b16.Unsigned(0, 0), kTile, kTile, kPlanes, t.b16.RowStep(),
                 t.b16.PlaneStep());
  Label(state);
}

// A square-root table read by every sample of the tile, row by row into a
// second row as the wavelet stage does.
void BM_LookupTable16(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  // One entry for each 16-bit value, so that a sample can index the table without a range check.
  // The 0.5 rounds to nearest: entry 1 is sqrt(1 / 65535) * 65535 = 255.998, plus 0.5, cut to 256.
  std::vector<uint16_t> table(65536);
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = uint16_t(65535.0 * std::sqrt(double(i) / 65535.0) + 0.5);
  std::vector<int16_t> out(kTile);
  for (auto _ : state)
    for (int32_t r = 0; r < kTile; ++r)
      for (uint32_t p = 0; p < kPlanes; ++p) {
        // The samples are random, so the reads jump about the 128 KB table instead of walking
        // along it. The one output row is reused and the source is left as it was, so iterations
        // do not affect one another.
        k.LookupTable16(t.b16.Signed(r, 0, p), out.data(), kTile, table.data());
        benchmark::DoNotOptimize(out.data());
      }
  Label(state);
}

void BM_Convert16UnsignedToFloat(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.Convert16UnsignedToFloat(t.b16.Unsigned(0, 0), t.b32.Pixel(0, 0), kTile,
                               kTile, kPlanes, t.b16.RowStep(), t.b32.RowStep(),
                               t.b16.PlaneStep(), t.b32.PlaneStep(), 65535);
  Label(state);
}

void BM_Convert16SignedToFloat(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.Convert16SignedToFloat(t.b16.Signed(0, 0), t.b32.Pixel(0, 0), kTile,
                             kTile, kPlanes, t.b16.RowStep(), t.b32.RowStep(),
                             t.b16.PlaneStep(), t.b32.PlaneStep(), 65535);
  Label(state);
}

void BM_ConvertFloatTo16Unsigned(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.ConvertFloatTo16Unsigned(t.b32.Pixel(0, 0), t.b16.Unsigned(0, 0), kTile,
                               kTile, kPlanes, t.b32.RowStep(), t.b16.RowStep(),
                               t.b32.PlaneStep(), t.b16.PlaneStep(), 65535);
  Label(state);
}

void BM_ConvertFloatTo16Signed(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.ConvertFloatTo16Signed(t.b32.Pixel(0, 0), t.b16.Signed(0, 0), kTile,
                             kTile, kPlanes, t.b32.RowStep(), t.b16.RowStep(),
                             t.b32.PlaneStep(), t.b16.PlaneStep(), 65535);
  Label(state);
}

// The 8-bit kernels run on the first third of each 16-bit row as bytes.
void BM_Convert8To16Unsigned(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  // Bytes are laid out row by row with the three planes of a row one after another: the row step
  // is 3 * 512 = 1536 and the plane step 512, so plane 2 of row 1 starts at 1536 + 1024 = 2560.
  // The 64 extra bytes are slack behind the last row.
  std::vector<uint8_t> bytes(size_t(kTile) * kTile * kPlanes + 64, 77);
  for (auto _ : state)
    k.Convert8To16Unsigned(bytes.data(), t.b16.Unsigned(0, 0), kTile, kTile,
                           kPlanes, kTile * kPlanes, t.b16.RowStep(), kTile,
                           t.b16.PlaneStep());
  Label(state);
}

void BM_Convert8To16Signed(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  std::vector<uint8_t> bytes(size_t(kTile) * kTile * kPlanes + 64, 77);
  for (auto _ : state)
    k.Convert8To16Signed(bytes.data(), t.b16.Signed(0, 0), kTile, kTile,
                         kPlanes, kTile * kPlanes, t.b16.RowStep(), kTile,
                         t.b16.PlaneStep());
  Label(state);
}

void BM_Convert16UnsignedTo8(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  // Static because 786 KB is a lot for a stack, and aligned to 16 because aligned SSE2 stores need
  // that. The layout is the one used for byte sources: planes 512 apart within rows of 1536.
  alignas(16) static uint8_t bytes[kTile * kTile * kPlanes + 64];
  for (auto _ : state)
    k.Convert16UnsignedTo8(t.b16.Unsigned(0, 0), bytes, kTile, kTile, kPlanes,
                           t.b16.RowStep(), kTile * kPlanes, t.b16.PlaneStep(),
                           kTile);
  Label(state);
}

void BM_Convert16SignedTo8(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  alignas(16) static uint8_t bytes[kTile * kTile * kPlanes + 64];
  for (auto _ : state)
    k.Convert16SignedTo8(t.b16.Signed(0, 0), bytes, kTile, kTile, kPlanes,
                         t.b16.RowStep(), kTile * kPlanes, t.b16.PlaneStep(),
                         kTile);
  Label(state);
}

// The same with the render's 128 x 128 dither table, as images are written.
void BM_Convert16SignedTo8Dither(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  alignas(16) static uint8_t bytes[kTile * kTile * kPlanes + 64];
  // Shares its sample steps with the plain signed conversion above and differs by the dither table
  // and the four arguments that go with it, so the gap between the two figures is the price of
  // dithering.
  for (auto _ : state)
    k.Convert16SignedTo8Dither(t.b16.Signed(0, 0), DitherTable128(), bytes,
                               kTile, kTile, kPlanes, t.b16.RowStep(),
                               kTile * kPlanes, t.b16.PlaneStep(), kTile,
                               kDitherTableSize, 7, 11, kDitherTableMask);
  Label(state);
}

void BM_Convert8ToFloat(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  std::vector<uint8_t> bytes(size_t(kTile) * kTile * kPlanes + 64, 77);
  for (auto _ : state)
    k.Convert8ToFloat(bytes.data(), t.b32.Pixel(0, 0), kTile, kTile, kPlanes,
                      kTile * kPlanes, t.b32.RowStep(), kTile,
                      t.b32.PlaneStep(), 255);
  Label(state);
}

void BM_ConvertFloatTo8(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  alignas(16) static uint8_t bytes[kTile * kTile * kPlanes + 64];
  for (auto _ : state)
    k.ConvertFloatTo8(t.b32.Pixel(0, 0), bytes, kTile, kTile, kPlanes,
                      t.b32.RowStep(), kTile * kPlanes, t.b32.PlaneStep(),
                      kTile, 255);
  Label(state);
}

void BM_Matrix3x3Int16(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  // 16384 is 1 << 14 and 14 is passed along with it, so this is the identity in fixed point. The
  // kernel runs in place, and a matrix with gain would push the samples further towards the limits
  // on every iteration.
  const int32_t m[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  for (auto _ : state)
    k.Matrix3x3Int16(t.b16.Signed(0, 0, 0), t.b16.Signed(0, 0, 1),
                     t.b16.Signed(0, 0, 2), kTile, kTile, t.b16.RowStep(), m,
                     14, 0);
  Label(state);
}

void BM_Matrix3x3Float(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  // The identity again, for the same reason: the result of one iteration is the input of the next.
  const float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (auto _ : state)
    k.Matrix3x3Float(t.b32.Pixel(0, 0, 0), t.b32.Pixel(0, 0, 1),
                     t.b32.Pixel(0, 0, 2), kTile, kTile, t.b32.RowStep(), m);
  Label(state);
}

// Colour and tone kernels. The camera kernels run in place over the
// tile; the four-channel forms read plane 0 again as their fourth channel.
void BM_ABCToRGB16(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  const uint32_t mult[2] = {8000, 6000};
  // With 12 as the shift, 4096 stands for 1.0. The rows add up to 3200, 3900 and 3900, so no row
  // gains on equal channels. Sources and destinations below are the same pointers, so each pass
  // works on the output of the one before.
  const int32_t m[9] = {3000, 500, -300, 400, 3200, 300, -200, 600, 3500};
  const int16_t* src[3] = {t.b16.Signed(0, 0, 0), t.b16.Signed(0, 0, 1),
                           t.b16.Signed(0, 0, 2)};
  int16_t* dst[3] = {t.b16.Signed(0, 0, 0), t.b16.Signed(0, 0, 1),
                     t.b16.Signed(0, 0, 2)};
  for (auto _ : state)
    k.ABCToRGB16(src, dst, kTile, kTile, t.b16.RowStep(), t.b16.RowStep(), mult,
                 65535, 32768, m, 12);
  Label(state);
}

void BM_ABCDToRGB16(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  const uint32_t mult[3] = {8000, 6000, 5000};
  // Three rows of four. They add up to 3200, 3900 and 3900, as in the three-channel case, so the
  // two kernels are fed matrices of like gain.
  const int32_t m[12] = {2000, 500,  -300, 1000, 400,  2200,
                         300,  1000, -200, 600,  3000, 500};
  // The fourth source is the same memory as destination 0, so the kernel has to read all four
  // channels of a sample, or of a vector of samples, before it stores the first result.
  const int16_t* src[4] = {t.b16.Signed(0, 0, 0), t.b16.Signed(0, 0, 1),
                           t.b16.Signed(0, 0, 2), t.b16.Signed(0, 0, 0)};
  int16_t* dst[3] = {t.b16.Signed(0, 0, 0), t.b16.Signed(0, 0, 1),
                     t.b16.Signed(0, 0, 2)};
  for (auto _ : state)
    k.ABCDToRGB16(src, dst, kTile, kTile, t.b16.RowStep(), t.b16.RowStep(),
                  mult, 65535, 32768, m, 12);
  Label(state);
}

// range(1): 0 the direct path, 1 the headroom path.
void BM_ABCToRGB32(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  const float mult[2] = {1.9f, 1.4f};
  // Each row adds up to 1, so a neutral input stays neutral through the matrix.
  const float m[9] = {0.8f, 0.1f, 0.1f, 0.1f, 0.8f, 0.1f, 0.1f, 0.1f, 0.8f};
  // The two values move together: both are 1 for the direct path and both are below 1 for the
  // headroom path. A change to one branch should keep that pairing, or the run no longer measures
  // the path it is listed under.
  const float clip = state.range(1) ? 0.9f : 1.0f;
  const float scale = state.range(1) ? 0.7f : 1.0f;
  const float* src[3] = {t.b32.Pixel(0, 0, 0), t.b32.Pixel(0, 0, 1),
                         t.b32.Pixel(0, 0, 2)};
  float* dst[3] = {t.b32.Pixel(0, 0, 0), t.b32.Pixel(0, 0, 1),
                   t.b32.Pixel(0, 0, 2)};
  for (auto _ : state)
    k.ABCToRGB32(src, dst, kTile, kTile, t.b32.RowStep(), t.b32.RowStep(), mult,
                 clip, scale, m);
  Label(state);
}

void BM_ABCDToRGB32(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  const float mult[3] = {1.9f, 1.4f, 1.2f};
  // Read four at a time, the rows are (0.5, 0.1, 0.1, 0.3), (0.1, 0.5, 0.1, 0.3) and (0.1, 0.1,
  // 0.7, 0.1), each adding up to 1.
  const float m[12] = {0.5f, 0.1f, 0.1f, 0.3f, 0.1f, 0.5f,
                       0.1f, 0.3f, 0.1f, 0.1f, 0.7f, 0.1f};
  const float clip = state.range(1) ? 0.9f : 1.0f;
  const float scale = state.range(1) ? 0.7f : 1.0f;
  const float* src[4] = {t.b32.Pixel(0, 0, 0), t.b32.Pixel(0, 0, 1),
                         t.b32.Pixel(0, 0, 2), t.b32.Pixel(0, 0, 0)};
  float* dst[3] = {t.b32.Pixel(0, 0, 0), t.b32.Pixel(0, 0, 1),
                   t.b32.Pixel(0, 0, 2)};
  for (auto _ : state)
    k.ABCDToRGB32(src, dst, kTile, kTile, t.b32.RowStep(), t.b32.RowStep(),
                  mult, clip, scale, m);
  Label(state);
}

// The table kernels' timings depend on the colours, which repeated runs
// would drift: every iteration of either form starts from the same random
// float tile, restored outside the timing.
Tile& ColorTile() {
  // Kept apart from the shared tile so that the other benchmarks, which write to that one freely,
  // cannot change the colours measured here. Both start from the same seed and so from the same
  // samples.
  static Tile tile;
  return tile;
}

// Takes the whole block, padding included, so that a later restore is one memcpy and needs no
// knowledge of row or plane steps.
std::vector<uint8_t> BlockBytes(const dng_memory_block& block) {
  const uint8_t* p = static_cast<const uint8_t*>(block.Data());
  return std::vector<uint8_t>(p, p + block.ByteCount());
}

// The copy is taken on the first call and kept from then on, so that call has to come before a
// kernel writes to the float block. The 16-bit block has its own copy below, with the same
// condition.
const std::vector<uint8_t>& PristineColorTile() {
  static const std::vector<uint8_t> bytes = BlockBytes(ColorTile().block32);
  return bytes;
}

const std::vector<uint8_t>& PristineColorTile16() {
  static const std::vector<uint8_t> bytes = BlockBytes(ColorTile().block16);
  return bytes;
}

// The bytes must have been copied from this same block, since their count alone decides how much
// is written. Pausing and resuming the timer has a cost of its own in the benchmark library, which
// weighs more the shorter the kernel is.
void Restore(benchmark::State& state, dng_memory_block& block,
             const std::vector<uint8_t>& bytes) {
  state.PauseTiming();
  std::memcpy(block.Data(), bytes.data(), bytes.size());
  state.ResumeTiming();
}

void RestoreColorTile(benchmark::State& state) {
  Restore(state, ColorTile().block32, PristineColorTile());
}

void RestoreColorTile16(benchmark::State& state) {
  Restore(state, ColorTile().block16, PristineColorTile16());
}

// An expanded hue/saturation table of the given divisions with small,
// varied entries.
std::vector<float> HueSatTable(uint32_t hues, uint32_t sats, uint32_t vals) {
  // Four floats an entry and one hue more than asked for. The flat table of 90 x 30 has 91 * 30 *
  // 4 = 10920 floats; the one with 30 value steps has 327600, about 1.3 MB, which also makes it a
  // test of the cache.
  std::vector<float> table(size_t(hues + 1) * sats * vals * 4);
  for (size_t i = 0; i < table.size(); i += 4) {
    // Entries stay near neutral: the first float lies within -0.03 to 0.03, the second within 0.95
    // to 1.05 and the third within 0.97 to 1.03. The index advances by 4, which shares no factor
    // with 7, 11 or 13, so each cycle still goes through all its values.
    table[i] = 0.01f * float(i % 7) - 0.03f;
    table[i + 1] = 0.95f + 0.01f * float(i % 11);
    table[i + 2] = 0.97f + 0.005f * float(i % 13);
    table[i + 3] = 0.0f;
  }
  return table;
}

// Takes the pristine copy before the loop, so that the cost of making it is not part of a measured
// iteration. The two map benchmarks and the tone benchmark follow the same order: copy once, then
// restore and run.
void BM_HueSatMap2D(benchmark::State& state) {
  (void)PristineColorTile();
  Tile& t = ColorTile();
  const fk_kernel_suite& k = Suite(state);
  const std::vector<float> table = HueSatTable(90, 30, 1);
  for (auto _ : state) {
    RestoreColorTile(state);
    k.HueSatMap2D(t.b32.Pixel(0, 0, 0), t.b32.Pixel(0, 0, 1),
                  t.b32.Pixel(0, 0, 2), kTile, kTile, t.b32.RowStep(),
                  table.data(), 90, 30);
  }
  Label(state);
}

void BM_HueSatMap3D(benchmark::State& state) {
  (void)PristineColorTile();
  Tile& t = ColorTile();
  const fk_kernel_suite& k = Suite(state);
  // The dimensions given here must be the ones passed to the kernel below, because the vector
  // carries no shape and the kernel sees a bare pointer.
  const std::vector<float> table = HueSatTable(90, 30, 30);
  for (auto _ : state) {
    RestoreColorTile(state);
    k.HueSatMap3D(t.b32.Pixel(0, 0, 0), t.b32.Pixel(0, 0, 1),
                  t.b32.Pixel(0, 0, 2), kTile, kTile, t.b32.RowStep(),
                  table.data(), 90, 30, 30, 1.0f);
  }
  Label(state);
}

void BM_RGBTone16(benchmark::State& state) {
  (void)PristineColorTile16();
  Tile& t = ColorTile();
  const fk_kernel_suite& k = Suite(state);
  std::vector<uint16_t> table(65536);
  // A brightening curve that maps 0 to 0 and 65535 to 65535; 32768 becomes 65535 - 32767 * 32767 /
  // 65535 = 65535 - 16383 = 49152. The largest product, 65535 * 65535 = 4294836225, still fits in
  // 32 unsigned bits; a signed index would overflow here.
  for (uint32_t i = 0; i < 65536; ++i)
    table[i] = uint16_t(65535 - (65535 - i) * (65535 - i) / 65535);
  for (auto _ : state) {
    RestoreColorTile16(state);
    k.RGBTone16(t.b16.Signed(0, 0, 0), t.b16.Signed(0, 0, 1),
                t.b16.Signed(0, 0, 2), kTile, kTile, t.b16.RowStep(),
                table.data());
  }
  Label(state);
}

// One forward and one inverse conversion per iteration keep the tile's
// values in range.
void BM_RGBToYCC16(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.RGBToYCC16(t.b16.Signed(0, 0, 0), t.b16.Signed(0, 0, 1),
                 t.b16.Signed(0, 0, 2), kTile, kTile, t.b16.RowStep(), 2877,
                 1024);
  Label(state);
}

void BM_YCCToRGB16(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.YCCToRGB16(t.b16.Signed(0, 0, 0), t.b16.Signed(0, 0, 1),
                 t.b16.Signed(0, 0, 2), kTile, kTile, t.b16.RowStep());
  Label(state);
}

// The reference for the 16 <-> float conversions: copying the bytes the
// conversion writes.
void BM_MemcpyFloatTile(benchmark::State& state) {
  Tile& t = SharedTile();
  std::vector<uint8_t> to(t.block32.ByteCount());
  for (auto _ : state) {
    // Copies the whole block, including whatever padding SpaceNeeded adds to the samples.
    // ClobberMemory makes the compiler treat the copy as read, without which it could drop the
    // memcpy.
    std::memcpy(to.data(), t.block32.Data(), to.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kTile * kTile *
                          kPlanes);
}

void BM_Memcpy16Tile(benchmark::State& state) {
  Tile& t = SharedTile();
  std::vector<uint8_t> to(t.block16.ByteCount());
  for (auto _ : state) {
    std::memcpy(to.data(), t.block16.Data(), to.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kTile * kTile *
                          kPlanes);
}

// Registers a benchmark twice, with argument 0 and then 1, which Suite and the label functions
// read as the form. It ends without a semicolon, so the place that uses it supplies one.
#define TW_BOTH_FORMS(name) BENCHMARK(name)->Arg(0)->Arg(1)
TW_BOTH_FORMS(BM_FlipSign16);
TW_BOTH_FORMS(BM_LookupTable16);
TW_BOTH_FORMS(BM_Convert8To16Unsigned);
TW_BOTH_FORMS(BM_Convert8To16Signed);
TW_BOTH_FORMS(BM_Convert16UnsignedTo8);
TW_BOTH_FORMS(BM_Convert16SignedTo8);
TW_BOTH_FORMS(BM_Convert16SignedTo8Dither);
TW_BOTH_FORMS(BM_Convert8ToFloat);
TW_BOTH_FORMS(BM_ConvertFloatTo8);
TW_BOTH_FORMS(BM_Convert16UnsignedToFloat);
TW_BOTH_FORMS(BM_Convert16SignedToFloat);
TW_BOTH_FORMS(BM_ConvertFloatTo16Unsigned);
TW_BOTH_FORMS(BM_ConvertFloatTo16Signed);
TW_BOTH_FORMS(BM_Matrix3x3Int16);
TW_BOTH_FORMS(BM_Matrix3x3Float);
TW_BOTH_FORMS(BM_ABCToRGB16);
TW_BOTH_FORMS(BM_ABCDToRGB16);
// Four runs: both kernel forms, each on the direct and on the headroom path. The first list is the
// form because Suite reads range(0).
BENCHMARK(BM_ABCToRGB32)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_ABCDToRGB32)->ArgsProduct({{0, 1}, {0, 1}});
TW_BOTH_FORMS(BM_HueSatMap2D);
TW_BOTH_FORMS(BM_HueSatMap3D);
TW_BOTH_FORMS(BM_RGBTone16);
TW_BOTH_FORMS(BM_RGBToYCC16);
TW_BOTH_FORMS(BM_YCCToRGB16);
BENCHMARK(BM_MemcpyFloatTile);
BENCHMARK(BM_Memcpy16Tile);

// The pipe over 24 MP: a source, eight transforms (16-bit and float, in
// place and not), and a sink that keeps nothing.
class Source : public fk_pipe_stage {
 public:
  // Declares 16-bit output that may also be taken as signed, and three planes. A source has to
  // state its plane count, since there is no stage before it to take one from.
  Source() {
    fSupports16 = true;
    fAcceptsSigned16 = true;
    fDstPlanes = 3;
  }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < 3; ++p) {
        uint16_t* row = b.Unsigned(r, a.l, p);
        // Cheap arithmetic, so that the source adds little to the measured time. The cast keeps
        // the low 16 bits, which makes any result valid, including those of rows with negative
        // numbers.
        for (uint32_t c = 0; c < a.W(); ++c)
          row[c] = uint16_t(r * 7 + c * 3 + p);
      }
  }
};

class Gain32 : public fk_stage_simple_32 {
 public:
  // Refuses 16-bit buffers, so a pipe that places this stage next to a 16-bit one has to convert
  // on both sides of it. That conversion is part of what the ten-stage pipe measures.
  Gain32() {
    fSupports16 = false;
    fDstPlanes = 3;
  }
  void Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& b,
                 const dng_rect_int32& a) override {
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < 3; ++p) {
        float* row = b.Pixel(r, a.l, p);
        // Maps 0..1 into 0.05..0.95 and has its fixed point at 0.5, so repeating the stage draws
        // values towards the middle and never out of range.
        for (uint32_t c = 0; c < a.W(); ++c) row[c] = row[c] * 0.9f + 0.05f;
      }
  }
};

class Sink : public fk_pipe_stage {
 public:
  Sink() {
    fSupports16 = true;
    fAcceptsSigned16 = true;
  }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    // Looks at the first sample of the area, so the area must not be empty. Touching one sample is
    // enough to make the result count as used, while the sink's own cost stays near zero.
    benchmark::DoNotOptimize(*b.Unsigned(a.t, a.l));
  }
};

using twbench::ThreadedHost;

using twbench::BenchPipe;

// Points every stage at the portable (0) or SSE2 (1) kernels for one
// run; the SSE2 forms are back afterwards for the other benchmarks.
class KernelForms {
 public:
  // Replaces the global table that the stages take their kernels from. The guard must exist before
  // the pipe is built and outlast its last run, and two guards must not overlap, since the first
  // to go would reset the table for the other.
  explicit KernelForms(int64_t form) {
    gFkKernels = form ? SSE2KernelSuite() : PortableKernelSuite();
  }
  ~KernelForms() { gFkKernels = SSE2KernelSuite(); }
  // A copy would run the destructor a second time and could put the table back while the first
  // guard is still in use.
  KernelForms(const KernelForms&) = delete;
  KernelForms& operator=(const KernelForms&) = delete;
};

const char* FormName(int64_t form) { return form ? "SSE2" : "portable"; }

// Runs a pipe that `build` fills over 24 MP on the state's thread count
// (0: all worker threads).
void RunPipe24MPOn(benchmark::State& state, uint32_t threads,
                   const std::function<void(dng_host&, fk_pipe&)>& build,
                   const std::string& label) {
  // The host is made before the pipe and so outlives it. The builder has to append the stages in
  // order from source to sink, and Prepare must follow once they are all there; both happen once,
  // so the timed loop holds nothing but Perform over the same area.
  ThreadedHost host;
  BenchPipe pipe(threads);
  build(host, pipe);
  const dng_rect_int32 area(0, 0, 4000, 6000);
  pipe.Prepare(host, area);
  for (auto _ : state) pipe.Perform(host, area);
  state.SetLabel(label);
  // 4000 x 6000 = 24000000 pixels. The count is of pixels, not of samples, whatever the number of
  // planes.
  state.SetItemsProcessed(int64_t(state.iterations()) * 24000000);
}

void RunPipe24MP(benchmark::State& state,
                 const std::function<void(dng_host&, fk_pipe&)>& build) {
  // Resolved here rather than in the function below, so that the label shows the real number of
  // threads instead of 0.
  const uint32_t threads =
      state.range(0) ? uint32_t(state.range(0)) : GetAreaTaskThreadCount();
  RunPipe24MPOn(state, threads, build, std::to_string(threads) + " threads");
}

// One thread with the portable (range 0: 0) or SSE2 (1) kernels.
void RunPipe24MPForms(benchmark::State& state,
                      const std::function<void(dng_host&, fk_pipe&)>& build) {
  // Declared before the pipe runs and destroyed after RunPipe24MPOn has returned, by which time
  // the pipe inside it is gone too. The single thread keeps thread scaling out of the comparison
  // between the two forms.
  const KernelForms forms(state.range(0));
  RunPipe24MPOn(state, 1, build,
                std::string(FormName(state.range(0))) + ", 1 thread");
}

void BM_TenStagePipe24MP(benchmark::State& state) {
  RunPipe24MP(state, [](dng_host&, fk_pipe& pipe) {
    // The rows add up to 1, so the matrix mixes planes without changing neutral values, and using
    // it three times does not drive the image to a limit.
    const dng_matrix_3by3 m(0.9, 0.1, 0.0, 0.05, 0.9, 0.05, 0.0, 0.1, 0.9);
    pipe.Append(std::make_unique<Source>());
    pipe.Append(std::make_unique<fk_stage_matrix3by3>(m));
    pipe.Append(std::make_unique<Gain32>());
    // Moves the image by 2 rows and 2 columns; the later stage with (-2, -2) moves it back. The
    // pair makes the pipe handle areas that differ between stages, while the sink still gets the
    // area that was asked for.
    pipe.Append(std::make_unique<fk_stage_offset>(dng_point_int32(2, 2), 3));
    pipe.Append(std::make_unique<fk_stage_matrix3by3>(m));
    pipe.Append(std::make_unique<Gain32>());
    pipe.Append(std::make_unique<fk_stage_matrix3by3>(m));
    pipe.Append(std::make_unique<fk_stage_offset>(dng_point_int32(-2, -2), 3));
    pipe.Append(std::make_unique<Gain32>());
    pipe.Append(std::make_unique<Sink>());
  });
}
BENCHMARK(BM_TenStagePipe24MP)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Noise filters: kernels on plane 0 of the tile (rows and columns 16 in
// from each side, so windows stay inside), into a second buffer.
constexpr int32_t kInner = kTile - 32;

// Output buffers for the noise kernels, one plane each, plus the grid that the bilateral kernels
// splat into and slice from. Keeping the output here leaves the source tile untouched by these
// kernels. The initialisers follow the order in which the members are declared.
struct NoiseTile {
  NoiseTile()
      : block16(fk_pipe_buffer_16::SpaceNeeded({kTile, kTile}, 1)),
        grid(size_t(kGridRowStep) * (kTile / 4 + 4) * 32 + 64, 0.0f),
        block32(fk_pipe_buffer_32::SpaceNeeded({kTile, kTile}, 1)) {
    d16.Initialize(dng_rect_int32(0, 0, kTile, kTile), 1, block16.Data(),
                   block16.ByteCount(), true);
    d32.Initialize(dng_rect_int32(0, 0, kTile, kTile), 1, block32.Data(),
                   block32.ByteCount());
  }
  // In floats, not bytes: 512 / 4 + 8 = 136 to a grid row. With 132 rows to a plane, the plane
  // step is 136 * 132 = 17952.
  static constexpr int32_t kGridRowStep = kTile / 4 + 8;
  int32_t PlaneStep() const { return kGridRowStep * (kTile / 4 + 4); }
  float* Sums() { return grid.data() + 2 * kGridRowStep + 2; }
  float* Weights() { return Sums() + 16 * PlaneStep(); }
  dng_malloc_block block16;
  std::vector<float> grid;
  dng_malloc_block block32;
  fk_pipe_buffer_16 d16;
  fk_pipe_buffer_32 d32;
};

NoiseTile& SharedNoiseTile() {
  static NoiseTile tile;
  return tile;
}

// Counts 480 x 480 = 230400 samples of one plane. It fits kernels that cover the inner square; the
// two bilateral kernels cover another area and set their own count.
void NoiseLabel(benchmark::State& state) {
  state.SetLabel(state.range(0) ? "sse2" : "portable");
  state.SetItemsProcessed(int64_t(state.iterations()) * kInner * kInner);
}

void BM_RankClamp3x3(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  // The same bits read as signed, so a stored 40000 becomes 40000 - 65536 = -25536. The order of
  // values changes with it but the data stays random over the full range.
  const int16_t* s = reinterpret_cast<const int16_t*>(t.b16.Unsigned(0, 0));
  const int32_t step = t.b16.RowStep();
  // The kernel takes one row at a time with pointers to the rows above and below. Rows 16 to 495
  // are written, so the neighbours reach from 15 to 496, well inside the tile.
  for (auto _ : state)
    for (int32_t r = 16; r < 16 + kInner; ++r)
      k.RankClamp3x3(s + (r - 1) * step + 16, s + r * step + 16,
                     s + (r + 1) * step + 16, n.d16.Signed(r, 16), kInner,
                     uint32_t(state.range(1)));
  NoiseLabel(state);
}

void BM_MedianHorizontal16R2(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  const int16_t* s = reinterpret_cast<const int16_t*>(t.b16.Unsigned(16, 16));
  for (auto _ : state)
    k.MedianHorizontal16(s, n.d16.Signed(16, 16), kInner, kInner,
                         t.b16.RowStep(), n.d16.RowStep(), 2);
  NoiseLabel(state);
}

void BM_MedianVertical16R2(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  const int16_t* s = reinterpret_cast<const int16_t*>(t.b16.Unsigned(16, 16));
  for (auto _ : state)
    k.MedianVertical16(s, n.d16.Signed(16, 16), kInner, kInner, t.b16.RowStep(),
                       n.d16.RowStep(), 2);
  NoiseLabel(state);
}

void BM_LimitChange16(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  const int16_t* s = reinterpret_cast<const int16_t*>(t.b16.Unsigned(16, 16));
  for (auto _ : state)
    k.LimitChange16(s, n.d16.Signed(16, 16), kInner, kInner, t.b16.RowStep(),
                    n.d16.RowStep(), 400);
  NoiseLabel(state);
}

void BM_BilateralSplat3D(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.BilateralSplat3D(t.b32.Pixel(0, 0), kTile, kTile, t.b32.RowStep(), 2, 16,
                       n.Sums(), n.Weights(), NoiseTile::kGridRowStep,
                       n.PlaneStep());
  state.SetLabel(state.range(0) ? "sse2" : "portable");
  state.SetItemsProcessed(int64_t(state.iterations()) * kTile * kTile);
}

void BM_BilateralSlice3D(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  // Weights of 1 everywhere keep the division finite.
  for (size_t i = 0; i < size_t(16 * n.PlaneStep()); ++i) n.Weights()[i] = 1.0f;
  // Works on 504 x 504 samples, 8 less than the tile each way, and the item count below uses the
  // same size. Change both together, or the rate no longer belongs to the area sliced.
  for (auto _ : state)
    k.BilateralSlice3D(t.b32.Pixel(0, 0), t.b32.RowStep(), n.d32.Pixel(0, 0),
                       n.d32.RowStep(), 0, 0, kTile - 8, kTile - 8, 2, 16,
                       n.Sums(), n.Weights(), NoiseTile::kGridRowStep,
                       n.PlaneStep());
  state.SetLabel(state.range(0) ? "sse2" : "portable");
  state.SetItemsProcessed(int64_t(state.iterations()) * (kTile - 8) *
                          (kTile - 8));
}

BENCHMARK(BM_RankClamp3x3)->ArgsProduct({{0, 1}, {128, 256, 1024}});
TW_BOTH_FORMS(BM_MedianHorizontal16R2);
TW_BOTH_FORMS(BM_MedianVertical16R2);
TW_BOTH_FORMS(BM_LimitChange16);
TW_BOTH_FORMS(BM_BilateralSplat3D);
TW_BOTH_FORMS(BM_BilateralSlice3D);

// The bilateral filter over a 24 MP gray image: 1 thread (the calling
// thread) or all worker threads.
void BM_BilateralFilterImage24MP(benchmark::State& state) {
  const dng_rect_int32 bounds(0, 0, 4000, 6000);
  // Made once and kept until the program ends, since filling 24 million samples takes longer than
  // is worth repeating for the second argument. Both runs therefore filter the same picture.
  static dng_simple_image* source = [&] {
    auto* image = new dng_simple_image(bounds, 1, kPixelType_uint16,
                                       DefaultMemoryAllocator());
    dng_pixel_buffer b;
    image->GetPixelBuffer(b);
    // Vertical bands 500 columns wide: 15000 to 16999 and 40000 to 41999. The step between bands
    // is far larger than the noise of 2000, so the filter has edges to keep as well as noise to
    // smooth.
    std::mt19937 rng(3);
    for (int32_t r = 0; r < 4000; ++r)
      for (int32_t c = 0; c < 6000; ++c)
        *b.DirtyPixel_uint16(r, c) =
            uint16_t((c / 500 % 2 ? 40000 : 15000) + rng() % 2000);
    return image;
  }();
  dng_simple_image dst(bounds, 1, kPixelType_uint16, DefaultMemoryAllocator());
  dng_host plain;
  ThreadedHost threaded;
  // The plain host does the work on the calling thread and the threaded one spreads it over the
  // workers; the filter itself is called in the same way for both.
  dng_host& host = state.range(0) ? static_cast<dng_host&>(threaded) : plain;
  // 0.02 * 6000 makes the first parameter 120, tied to the width of the image. If the bounds
  // change, the 6000 here has to follow.
  for (auto _ : state)
    BilateralFilterImage(host, *source, dst, 0.02 * 6000, 0.2);
  state.SetLabel(state.range(0)
                     ? std::to_string(GetAreaTaskThreadCount()) + " threads"
                     : "1 thread");
  state.SetItemsProcessed(int64_t(state.iterations()) * 24000000);
}
BENCHMARK(BM_BilateralFilterImage24MP)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Colour adjustments by hue: the gray mixer into its own plane, and
// vibrance on the hue-range form (min, max, hue, chroma) of the tile.
struct HueRangeTile {
  // Converts the shared tile as it stands at the first use. The portable kernel is used whatever
  // form is being measured, so that both forms start from the same planes.
  HueRangeTile()
      : block(fk_pipe_buffer_32::SpaceNeeded({kTile, kTile}, 4)),
        gray(fk_pipe_buffer_32::SpaceNeeded({kTile, kTile}, 1)) {
    const dng_rect_int32 area(0, 0, kTile, kTile);
    b.Initialize(area, 4, block.Data(), block.ByteCount());
    g.Initialize(area, 1, gray.Data(), gray.ByteCount());
    Tile& t = SharedTile();
    PortableKernelSuite().RGBToHueRange32(
        t.b32.Pixel(0, 0, 0), t.b32.Pixel(0, 0, 1), t.b32.Pixel(0, 0, 2),
        b.Pixel(0, 0, 0), b.Pixel(0, 0, 1), b.Pixel(0, 0, 2), b.Pixel(0, 0, 3),
        kTile, kTile, t.b32.RowStep(), b.RowStep());
    // Taken after the conversion, because this copy is what the vibrance benchmarks restore before
    // each pass.
    pristine = BlockBytes(block);
  }
  dng_malloc_block block;
  dng_malloc_block gray;
  fk_pipe_buffer_32 b;
  fk_pipe_buffer_32 g;
  std::vector<uint8_t> pristine;
};

HueRangeTile& SharedHueRangeTile() {
  static HueRangeTile tile;
  return tile;
}

// Weights of a mix with some negative bands, sampled as the stage does.
std::vector<float> GrayMixTable() {
  // One entry every 5 degrees, since 0.0872665 is 5 degrees in radians, and two more: i % 72 makes
  // entries 72 and 73 repeat 0 and 1, so that a lookup next to the last hue can read on across the
  // wrap. Entry 18, at 90 degrees, is 1.0 and entry 54, at 270 degrees, is -0.6.
  std::vector<float> table(74);
  for (uint32_t i = 0; i < 74; ++i)
    table[i] = 0.8f * std::sin(float(i % 72) * 0.0872665f) + 0.2f;
  return table;
}

void BM_GrayMixHue32(benchmark::State& state) {
  Tile& t = SharedTile();
  HueRangeTile& h = SharedHueRangeTile();
  const fk_kernel_suite& k = Suite(state);
  const std::vector<float> table = GrayMixTable();
  for (auto _ : state) {
    // Reads the three colour planes and writes to a plane of its own, so no restore is needed. The
    // last argument is 72, the hues in the circle, not the table's length of 74.
    k.GrayMixHue32(t.b32.Pixel(0, 0, 0), t.b32.Pixel(0, 0, 1),
                   t.b32.Pixel(0, 0, 2), h.g.Pixel(0, 0), kTile, kTile,
                   t.b32.RowStep(), h.g.RowStep(), table.data(), 72);
    benchmark::ClobberMemory();
  }
  Label(state);
}

void BM_VibranceBoost32(benchmark::State& state) {
  HueRangeTile& h = SharedHueRangeTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state) {
    // The boost works in place and would be fed its own result the next time round, so the planes
    // are put back first, outside the timing.
    Restore(state, h.block, h.pristine);
    k.VibranceBoost32(h.b.Pixel(0, 0, 0), h.b.Pixel(0, 0, 1),
                      h.b.Pixel(0, 0, 2), kTile, kTile, h.b.RowStep(), 0.6f);
  }
  Label(state);
}

void BM_VibranceReduce32(benchmark::State& state) {
  HueRangeTile& h = SharedHueRangeTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state) {
    Restore(state, h.block, h.pristine);
    // Takes just the first two planes and a negative amount, where the boost takes three and a
    // positive one. The two have equal size, 0.6, which makes their figures comparable.
    k.VibranceReduce32(h.b.Pixel(0, 0, 0), h.b.Pixel(0, 0, 1), kTile, kTile,
                       h.b.RowStep(), -0.6f);
  }
  Label(state);
}

TW_BOTH_FORMS(BM_GrayMixHue32);
TW_BOTH_FORMS(BM_VibranceBoost32);
TW_BOTH_FORMS(BM_VibranceReduce32);
// Denoise stage: the table kernels on plane 0 of the tile (16 in from each
// side), both forms.
namespace denoise {

// The start of the inner square: 16 rows down and 16 columns in, the same corner from which the
// outputs are written. A kernel may look up to 16 samples back from here.
const int16_t* Src(Tile& t) {
  return reinterpret_cast<const int16_t*>(t.b16.Unsigned(16, 16));
}

// A class plane: mostly 0, some marked, as the edge map makes them.
const fk_pipe_buffer_16& Classes() {
  // Holds its own buffer instead of using the shared noise tile, because that one is the output of
  // the class kernels and would be overwritten. The object is kept until the program ends.
  static NoiseTile* tile = [] {
    auto* n = new NoiseTile;
    std::mt19937 rng(5);
    for (int32_t r = 0; r < kTile; ++r)
      for (int32_t c = 0; c < kTile; ++c)
        *n->d16.Signed(r, c) = int16_t(rng() % 8 < 6 ? 0 : 1 + rng() % 4);
    return n;
  }();
  return tile->d16;
}

const int16_t* ClassPtr() {
  // The cast is there to call Signed through the const reference. The pointer handed out is const
  // again, so the kernels can only read the classes that later runs rely on.
  return const_cast<fk_pipe_buffer_16&>(Classes()).Signed(16, 16);
}

void BM_DenoiseEdgeMap16(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.DenoiseEdgeMap16(Src(t), n.d16.Signed(16, 16), kInner, kInner,
                       t.b16.RowStep(), n.d16.RowStep(), 9000, 4000);
  NoiseLabel(state);
}

void BM_DenoiseEdgeCleanup16(benchmark::State& state) {
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.DenoiseEdgeCleanup16(ClassPtr(), n.d16.Signed(16, 16), kInner, kInner,
                           Classes().RowStep(), n.d16.RowStep());
  NoiseLabel(state);
}

void BM_DenoiseRingClass16(benchmark::State& state) {
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.DenoiseRingClass16(ClassPtr(), n.d16.Signed(16, 16), kInner, kInner,
                         Classes().RowStep(), n.d16.RowStep());
  NoiseLabel(state);
}

void BM_DenoiseClearNearFlat16(benchmark::State& state) {
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.DenoiseClearNearFlat16(ClassPtr(), n.d16.Signed(16, 16), kInner, kInner,
                             Classes().RowStep(), n.d16.RowStep());
  NoiseLabel(state);
}

void BM_DenoiseGrowClass16(benchmark::State& state) {
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.DenoiseGrowClass16(ClassPtr(), n.d16.Signed(16, 16), kInner, kInner,
                         Classes().RowStep(), n.d16.RowStep(), 3);
  NoiseLabel(state);
}

void BM_DenoiseDirection16(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  // The argument order differs from the other class kernels: here each pointer is followed
  // directly by its own row step, and the size comes last.
  for (auto _ : state)
    k.DenoiseDirection16(Src(t), t.b16.RowStep(), ClassPtr(),
                         Classes().RowStep(), n.d16.Signed(16, 16),
                         n.d16.RowStep(), kInner, kInner);
  NoiseLabel(state);
}

void BM_BlendToward16(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    k.BlendToward16(Src(t), n.d16.Signed(16, 16), kInner, kInner,
                    t.b16.RowStep(), n.d16.RowStep(), 9000);
  NoiseLabel(state);
}

void BM_AddDetail16(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  // Plane 1 of the same tile serves as the detail, so one row step does for both inputs and the
  // two are unrelated random data.
  const int16_t* detail =
      reinterpret_cast<const int16_t*>(t.b16.Unsigned(16, 16, 1));
  for (auto _ : state)
    k.AddDetail16(Src(t), detail, n.d16.Signed(16, 16), kInner, kInner,
                  t.b16.RowStep(), t.b16.RowStep(), n.d16.RowStep());
  NoiseLabel(state);
}

void BM_ExtractDetail16(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  const int16_t* blurred =
      reinterpret_cast<const int16_t*>(t.b16.Unsigned(16, 16, 1));
  for (auto _ : state)
    k.ExtractDetail16(Src(t), blurred, n.d16.Signed(16, 16), kInner, kInner,
                      t.b16.RowStep(), t.b16.RowStep(), n.d16.RowStep());
  NoiseLabel(state);
}

// A half-size pyramid row from five blurred rows, row by row as the
// pyramid runs it (every other column of the tile).
void BM_DownsampleColumns16(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  // Output row r is given source row 2r + 2. The last, r = 239, gets row 480 of the inner square,
  // which is row 496 of the tile, so two further rows below it still exist. The items counted are
  // the 480 x 480 source samples, not the 240 x 240 written.
  for (auto _ : state)
    for (int32_t r = 0; r < kInner / 2; ++r)
      k.DownsampleColumns16(Src(t) + ptrdiff_t(2 * r + 2) * t.b16.RowStep(),
                            n.d16.Signed(16 + r, 16), uint32_t(kInner / 2),
                            t.b16.RowStep());
  NoiseLabel(state);
}

// Detail against the interpolated half-size level, row by row as the
// colour pyramid runs it (the tile's second plane stands for the level).
void BM_ExtractInterpolatedDetail16(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  const int16_t* low =
      reinterpret_cast<const int16_t*>(t.b16.Unsigned(16, 16, 1));
  // Two full rows share one row of the level: rows 6 and 7 both read row 3, and r & 1 tells the
  // kernel which of the two it is computing.
  for (auto _ : state)
    for (int32_t r = 0; r < kInner; ++r)
      k.ExtractInterpolatedDetail16(Src(t) + ptrdiff_t(r) * t.b16.RowStep(),
                                    low + ptrdiff_t(r / 2) * t.b16.RowStep(),
                                    n.d16.Signed(16 + r, 16), uint32_t(kInner),
                                    t.b16.RowStep(), uint32_t(r & 1), 0);
  NoiseLabel(state);
}

// The colour filter's passes on the float tile's planes (radius 12), into
// the float noise buffer.
void ChromaPass(benchmark::State& state, bool rows) {
  Tile& t = SharedTile();
  // Two planes of 512 x 512 floats one behind the other, for the two filtered colour planes, with
  // 512 as the row step in the call. Static, so both passes and both forms write to the same 2 MB
  // and pay for the allocation once.
  static std::vector<float> out(size_t(kTile) * kTile * 2 + 64);
  const fk_kernel_suite& k = Suite(state);
  // The two passes have the same signature, so the pointer is picked once before the loop and the
  // choice is not part of the timing.
  auto pass = rows ? k.ChromaBilateralRows32 : k.ChromaBilateralColumns32;
  const int32_t step = t.b32.RowStep();
  for (auto _ : state)
    pass(t.b32.Pixel(16, 16, 0), t.b32.Pixel(16, 16, 1), t.b32.Pixel(16, 16, 2),
         out.data(), out.data() + size_t(kTile) * kTile, kInner, kInner, step,
         kTile, 12, -2500.0f, -2500.0f, -2000.0f, 1.0f / 36.0f, 0.3f);
  NoiseLabel(state);
}

void BM_ChromaBilateralRows32(benchmark::State& state) {
  ChromaPass(state, true);
}
void BM_ChromaBilateralColumns32(benchmark::State& state) {
  ChromaPass(state, false);
}

TW_BOTH_FORMS(BM_DenoiseEdgeMap16);
TW_BOTH_FORMS(BM_DenoiseEdgeCleanup16);
TW_BOTH_FORMS(BM_DenoiseRingClass16);
TW_BOTH_FORMS(BM_DenoiseClearNearFlat16);
TW_BOTH_FORMS(BM_DenoiseGrowClass16);
TW_BOTH_FORMS(BM_DenoiseDirection16);
TW_BOTH_FORMS(BM_BlendToward16);
TW_BOTH_FORMS(BM_AddDetail16);
TW_BOTH_FORMS(BM_ExtractDetail16);
TW_BOTH_FORMS(BM_ExtractInterpolatedDetail16);
TW_BOTH_FORMS(BM_DownsampleColumns16);
TW_BOTH_FORMS(BM_ChromaBilateralRows32);
TW_BOTH_FORMS(BM_ChromaBilateralColumns32);

// The denoise stage over a 24 MP YCC image at 1, 2 and all worker
// threads: luminance (full procedure), colour with detail, and both.
class YCCSource : public fk_pipe_stage {
 public:
  YCCSource() {
    // Unlike the other source, this one rules out unsigned buffers, since it writes through the
    // signed pointer and its values lie on both sides of zero.
    fSupports16 = true;
    fAcceptsSigned16 = true;
    fAcceptsUnsigned16 = false;
    fDstPlanes = 3;
  }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < 3; ++p) {
        int16_t* row = b.Signed(r, a.l, p);
        for (uint32_t c = 0; c < a.W(); ++c) {
          // The column in the image, not in the area, so an edge stays at the same column however
          // the pipe cuts its tiles.
          const uint32_t x = uint32_t(a.l) + c;
          // Edges every 300 columns plus a hashed noise of +-512.
          const uint32_t h = (uint32_t(r) * 2654435761u) ^ (x * 40503u);
          // Just plane 0 has the edges; the two colour planes are noise about 0. With the noise of
          // -512 to 511 added, the extremes are -8512 and 8511, so the cast to 16 bits loses
          // nothing.
          const int32_t base = p == 0 ? ((x / 300) % 2 ? 8000 : -8000) : 0;
          row[c] = int16_t(base + int32_t((h >> 7) & 1023) - 512);
        }
      }
  }
};

// Mode 0 turns off colour, mode 1 turns off luminance, and mode 2 leaves both on. The values of
// both halves are filled in whatever the mode; the two flags decide what is used.
fk_denoise_stage_values BenchDenoiseValues(int mode) {
  fk_denoise_stage_values v;
  v.doLuminance = mode != 1;
  v.doColor = mode != 0;
  const float t[4] = {1.0f, 0.43f, 0.21f, 0.12f};
  for (int i = 0; i < 4; ++i) {
    // Falls with the level: 400, 172, 84 and 48. At level 0 the weak threshold is 1600, the strong
    // one 1.414 * 1600 = 2262.4, and the range weight -1 / (25 * 160000) = -2.5e-7.
    const float r = 400.0f * t[i];
    v.lumStrongThreshold[i] = 1.414f * 4 * r;
    v.lumWeakThreshold[i] = 4 * r;
    v.lumRangeWeight[i] = -1.0f / (25 * r * r);
    v.lumStrength[i] = 0.75f;
  }
  v.colorRadius = 12;
  v.colorSpatialWeight = -1.0 / 36.0;
  v.colorRangeWeightY = v.colorRangeWeightR = v.colorRangeWeightB = -2500.0;
  v.colorDetail = 0.3;
  v.colorDetailEnabled = 1;
  v.rankCode = 640;
  v.coringWeight = -1.0 / (400.0 * 400.0);
  v.hasColorDetail = true;
  return v;
}

// range(0): 0 luminance, 1 colour, 2 both; range(1): threads (0 all);
// range(2): tile side (0 the pipe's own choice, which the stage's wide
// border shrinks to the smallest tile).
void BM_DenoiseStage24MP(benchmark::State& state) {
  const uint32_t threads =
      state.range(1) ? uint32_t(state.range(1)) : GetAreaTaskThreadCount();
  ThreadedHost host;
  BenchPipe pipe(threads);
  // Set before Prepare, where the pipe lays out its work, and read back through TileSize for the
  // label, which so reports the size in use even when 0 was passed.
  pipe.fTileSize = int32_t(state.range(2));
  pipe.Append(std::make_unique<YCCSource>());
  pipe.Append(std::make_unique<fk_stage_denoise>(
      BenchDenoiseValues(int(state.range(0)))));
  pipe.Append(std::make_unique<Sink>());
  const dng_rect_int32 area(0, 0, 4000, 6000);
  pipe.Prepare(host, area);
  for (auto _ : state) pipe.Perform(host, area);
  // Indexed by the first argument as it comes, so that argument must stay within 0 to 2. A new
  // mode needs a name here as well as a case in BenchDenoiseValues.
  static const char* kWhat[3] = {"luminance", "colour", "both"};
  state.SetLabel(std::string(kWhat[state.range(0)]) + ", " +
                 std::to_string(threads) + " threads, tile " +
                 std::to_string(pipe.TileSize().v));
  state.SetItemsProcessed(int64_t(state.iterations()) * 24000000);
}
BENCHMARK(BM_DenoiseStage24MP)
    ->ArgsProduct({{0, 1, 2}, {1, 2, 0}, {0, 512}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The colour noise reduction of the default render on one thread: the
// portable (0) and SSE2 (1) kernels.
void BM_ColorNoiseStage24MP(benchmark::State& state) {
  // The same source, stage values and sink as the colour run of the stage benchmark above, so the
  // two can be compared. There the threads and tile sizes vary; here it is the kernels.
  RunPipe24MPForms(state, [](dng_host&, fk_pipe& pipe) {
    pipe.Append(std::make_unique<YCCSource>());
    pipe.Append(std::make_unique<fk_stage_denoise>(BenchDenoiseValues(1)));
    pipe.Append(std::make_unique<Sink>());
  });
}
BENCHMARK(BM_ColorNoiseStage24MP)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace denoise

// Wavelet noise reduction on the tile's first float plane: the 3 by 3
// filters and smoothing into the noise tile, and the lifting steps
// forward and back (a pair, so the data stays as it was).
struct WaveletLines {
  // Scratch for the lifting kernels: 16 lines of 512 floats in each vector. A and B start 4 floats
  // in, which leaves 4 floats in front of the first line and 60 behind the last.
  WaveletLines() : a(kTile * 16 + 64), b(kTile * 16 + 64) {}
  float* A() { return a.data() + 4; }
  float* B() { return b.data() + 4; }
  std::vector<float> a, b;
};

void WaveletLabel(benchmark::State& state) {
  state.SetLabel(state.range(0) ? "sse2" : "portable");
  state.SetItemsProcessed(int64_t(state.iterations()) * kInner * kInner);
}

void BM_WaveletLumaFilter32(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  // Called row by row with one source pointer. The row step lets the kernel find the rows above
  // and below by itself, and the margin of 16 makes sure that they exist.
  for (auto _ : state)
    for (int32_t r = 16; r < 16 + kInner; ++r)
      k.WaveletLumaFilter32(t.b32.Pixel(r, 16), n.d32.Pixel(r, 16), kInner,
                            t.b32.RowStep(), 4.0f, 0.75f);
  WaveletLabel(state);
}

void BM_WaveletPlainFilter32(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    for (int32_t r = 16; r < 16 + kInner; ++r)
      k.WaveletPlainFilter32(t.b32.Pixel(r, 16), n.d32.Pixel(r, 16), kInner,
                             t.b32.RowStep(), 4.0f, 0.75f);
  WaveletLabel(state);
}

void BM_WaveletChromaFilter32(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  // The second output. The noise tile has a single float plane, so this one gets a vector with the
  // source's row step. It is indexed by the tile row, which leaves the first 16 rows unused.
  std::vector<float> blue(size_t(kTile) * t.b32.RowStep());
  for (auto _ : state)
    for (int32_t r = 16; r < 16 + kInner; ++r)
      k.WaveletChromaFilter32(t.b32.Pixel(r, 16, 0), t.b32.Pixel(r, 16, 1),
                              t.b32.Pixel(r, 16, 2), n.d32.Pixel(r, 16),
                              blue.data() + size_t(r) * t.b32.RowStep(), kInner,
                              t.b32.RowStep(), 2.0f, 8.0f, 10.0f);
  WaveletLabel(state);
}

void BM_WaveletLiftUnliftRows32(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  WaveletLines lines;
  // Each iteration lifts and then undoes the lift with the same scratch lines, so the next one
  // starts from the same data up to rounding. An item in the rate therefore stands for both steps.
  // Timing one step by itself would need a restore, because the values would change with every
  // pass.
  for (auto _ : state) {
    k.WaveletLiftRows32(t.b32.Pixel(16, 16), lines.A(), lines.B(), kInner,
                        kInner, t.b32.RowStep());
    k.WaveletUnliftRows32(t.b32.Pixel(16, 16), lines.A(), lines.B(), kInner,
                          kInner, t.b32.RowStep(), false);
  }
  WaveletLabel(state);
}

void BM_WaveletLiftUnliftColumns32(benchmark::State& state) {
  Tile& t = SharedTile();
  const fk_kernel_suite& k = Suite(state);
  WaveletLines lines;
  for (auto _ : state) {
    k.WaveletLiftColumns32(t.b32.Pixel(16, 16), lines.A(), lines.B(), kInner,
                           kInner, t.b32.RowStep());
    k.WaveletUnliftColumns32(t.b32.Pixel(16, 16), lines.A(), lines.B(), kInner,
                             kInner, t.b32.RowStep(), false);
  }
  WaveletLabel(state);
}

void BM_Smooth3Horizontal32(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  // Needs no row step, unlike the vertical form below: the neighbours it mixes lie in the same
  // row.
  for (auto _ : state)
    for (int32_t r = 16; r < 16 + kInner; ++r)
      k.Smooth3Horizontal32(t.b32.Pixel(r, 16), n.d32.Pixel(r, 16), kInner,
                            0.3f);
  WaveletLabel(state);
}

void BM_Smooth3Vertical32(benchmark::State& state) {
  Tile& t = SharedTile();
  NoiseTile& n = SharedNoiseTile();
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    for (int32_t r = 16; r < 16 + kInner; ++r)
      k.Smooth3Vertical32(t.b32.Pixel(r, 16), n.d32.Pixel(r, 16), kInner,
                          t.b32.RowStep(), 0.3f);
  WaveletLabel(state);
}

TW_BOTH_FORMS(BM_WaveletLumaFilter32);
TW_BOTH_FORMS(BM_WaveletPlainFilter32);
TW_BOTH_FORMS(BM_WaveletChromaFilter32);
TW_BOTH_FORMS(BM_WaveletLiftUnliftRows32);
TW_BOTH_FORMS(BM_WaveletLiftUnliftColumns32);
TW_BOTH_FORMS(BM_Smooth3Horizontal32);
TW_BOTH_FORMS(BM_Smooth3Vertical32);

// Skew resampling: the tile's signed samples read by 4 to 24 taps, into a
// second tile-sized buffer; the rotation pipe over 24 MP at 1, 2 and all
// threads.
struct SkewTile {
  // Three planes in signed layout, apart from the shared tile, so the resampling kernels read and
  // write different memory and their source is the same for each tap count.
  SkewTile() : block(fk_pipe_buffer_16::SpaceNeeded({kTile, kTile}, kPlanes)) {
    dst.Initialize(dng_rect_int32(0, 0, kTile, kTile), kPlanes, block.Data(),
                   block.ByteCount(), true);
  }
  dng_malloc_block block;
  fk_pipe_buffer_16 dst;
};

SkewTile& SharedSkewTile() {
  static SkewTile tile;
  return tile;
}

// Weights of a reduction with `taps` taps, as the skew stages build them.
const dng_resample_weights& SkewWeights(uint32_t taps) {
  // Filled on demand. The map holds pointers, so a reference handed out earlier stays valid while
  // further tap counts are added.
  static std::map<uint32_t, std::unique_ptr<dng_resample_weights>> cache;
  auto& w = cache[taps];
  if (!w) {
    w = std::make_unique<dng_resample_weights>();
    // Turns the tap count into the reduction that needs it: 4 taps give 1.0, 8 give 0.5, 16 give
    // 0.25 and 24 give 1/6. The kernels are told the tap count directly, so a new count in the
    // argument lists has to agree with the width that this formula leads to.
    const double magnification = 2.0 / double(taps / 2);
    w->Build(std::min(magnification, 1.0), *MakeResampleFunction(magnification),
             DefaultMemoryAllocator());
  }
  return *w;
}

// Output samples across for the row kernels and rows for the column kernel, 448. The 64 left over
// make room for the start offset, the shear and the longest filter.
constexpr int32_t kSkewCount = kTile - 64;

void SkewLabel(benchmark::State& state) {
  state.SetLabel(std::string(state.range(0) ? "sse2" : "portable") + " " +
                 std::to_string(state.range(1)) + " taps");
  state.SetItemsProcessed(int64_t(state.iterations()) * kSkewCount * kTile *
                          kPlanes);
}

// What one skew kernel run needs: the tiles, the form, the weights and a
// step of 0.9 that stays below the last window.
struct SkewRun {
  // The initialisers run in the order of the member declarations, and w and hi use taps, so taps
  // has to stay declared before them. Weights that are not cached yet are built here, before the
  // timed loop.
  explicit SkewRun(const benchmark::State& state)
      : t(SharedTile()),
        d(SharedSkewTile()),
        k(Suite(state)),
        taps(uint32_t(state.range(1))),
        w(SkewWeights(taps)),
        hi(int64_t(kTile - 24 - int32_t(taps)) << 32) {}
  const int16_t* Src(int32_t r, uint32_t p = 0) {
    return reinterpret_cast<const int16_t*>(t.b16.Unsigned(r, 0, p));
  }
  Tile& t;
  SkewTile& d;
  const fk_kernel_suite& k;
  uint32_t taps;
  const dng_resample_weights& w;
  // The highest position allowed, with 32 fraction bits: for 24 taps it is 512 - 24 - 24 = 464,
  // which leaves another 24 samples behind the last window.
  int64_t hi;
  int64_t step = int64_t(0.9 * 4294967296.0);
};

void BM_SkewResampleRow16(benchmark::State& state) {
  // The start is 3 plus r / 16 pixels, since r << 28 is r / 16 with 32 fraction bits. The worst
  // case is the last sample of row 511: 3 + 31.9 + 447 * 0.9 = 437.2, and 24 taps from there end
  // near 461, below both the limit and the row's 512.
  SkewRun s(state);
  // A shear of 1/16 pixel per row, as a small rotation has; every window
  // stays inside the row.
  for (auto _ : state)
    for (int32_t r = 0; r < kTile; ++r)
      s.k.SkewResampleRow16(s.Src(r), s.d.dst.Signed(r, 0), kSkewCount, kPlanes,
                            s.t.b16.PlaneStep(), s.d.dst.PlaneStep(),
                            (int64_t(r) << 28) + (int64_t(3) << 32), s.step, 0,
                            s.hi, s.w.Weights16(0), s.taps, s.w.WeightStep());
  SkewLabel(state);
}

void BM_ResampleRows16(benchmark::State& state) {
  SkewRun s(state);
  // One call covers all rows of a plane with the same start, so there is no shear. The last
  // position is 3 + 447 * 0.9 = 405.3, which leaves room for 24 taps.
  for (auto _ : state)
    for (uint32_t p = 0; p < kPlanes; ++p)
      s.k.ResampleRows16(s.Src(0, p), s.d.dst.Signed(0, 0, p), kTile,
                         kSkewCount, s.t.b16.RowStep(), s.d.dst.RowStep(),
                         int64_t(3) << 32, s.step, 0, s.hi, s.w.Weights16(0),
                         s.taps, s.w.WeightStep());
  SkewLabel(state);
}

void BM_FilterColumns16(benchmark::State& state) {
  SkewRun s(state);
  // Row r reads the rows from r down, one for each tap; the last is 447 + 23 = 470 of 512. The
  // mask runs through weight sets 0 to 127 in turn, so the run is not tied to one set that might
  // be cheaper.
  for (auto _ : state)
    for (int32_t r = 0; r < kSkewCount; ++r)
      for (uint32_t p = 0; p < kPlanes; ++p)
        s.k.FilterColumns16(s.Src(r, p), s.d.dst.Signed(r, 0, p), kTile,
                            s.t.b16.RowStep(), s.w.Weights16(uint32_t(r) & 127),
                            s.taps);
  SkewLabel(state);
}

BENCHMARK(BM_SkewResampleRow16)->ArgsProduct({{0, 1}, {4, 8, 16, 24}});
BENCHMARK(BM_ResampleRows16)->ArgsProduct({{0, 1}, {4, 8, 16, 24}});
BENCHMARK(BM_FilterColumns16)->ArgsProduct({{0, 1}, {4, 8, 16, 24}});

// The wavelet stage (luminance and colour) over 24 MP at 1, 2 and all
// worker threads; the second argument 0 runs the source and sink alone.
void BM_WaveletStage24MP(benchmark::State& state) {
  const uint32_t threads =
      state.range(0) ? uint32_t(state.range(0)) : GetAreaTaskThreadCount();
  ThreadedHost host;
  BenchPipe pipe(threads);
  pipe.Append(std::make_unique<Source>());
  // Without the stage the pipe is just source and sink. Taking that time from the full run leaves
  // the cost of the stage, together with the buffering it brings.
  if (state.range(1)) AppendWaveletStage(host, pipe, 0.5, 0.5, 2.0);
  pipe.Append(std::make_unique<Sink>());
  const dng_rect_int32 area(0, 0, 4000, 6000);
  pipe.Prepare(host, area);
  for (auto _ : state) pipe.Perform(host, area);
  state.SetLabel(std::to_string(threads) + " threads" +
                 (state.range(1) ? "" : ", no stage"));
  state.SetItemsProcessed(int64_t(state.iterations()) * 24000000);
}
BENCHMARK(BM_WaveletStage24MP)
    ->ArgsProduct({{1, 2, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A 4000 x 6000 three-plane image turned by 5 degrees: the vertical and the
// horizontal skew pass, both shearing, between a generating source and a
// sink.
void BM_AffineRotation24MP(benchmark::State& state) {
  const uint32_t threads =
      state.range(0) ? uint32_t(state.range(0)) : GetAreaTaskThreadCount();
  ThreadedHost host;
  BenchPipe pipe(threads);
  const double t = 5.0 * 3.14159265358979323846 / 180.0;
  // The last row is 0, 0, 1, which keeps the map affine: a turn and a shift, without perspective.
  // The area is passed to the warp as well as to Prepare and Perform, and these have to agree.
  const dng_matrix_3by3 rotate(std::cos(t), -std::sin(t), 300.0, std::sin(t),
                               std::cos(t), -200.0, 0.0, 0.0, 1.0);
  const dng_rect_int32 area(0, 0, 4000, 6000);
  pipe.Append(std::make_unique<Source>());
  // Adds its passes at the end of the pipe as it stands, so it has to come after the source and
  // before the sink.
  AppendAffineWarpStages(host, pipe, rotate, area, 3, 0);
  pipe.Append(std::make_unique<Sink>());
  pipe.Prepare(host, area);
  for (auto _ : state) pipe.Perform(host, area);
  state.SetLabel(std::to_string(threads) + " threads");
  state.SetItemsProcessed(int64_t(state.iterations()) * 24000000);
}
BENCHMARK(BM_AffineRotation24MP)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Capture sharpening: its kernels on the tile (a sharpening tile of nine
// planes: three colours, then luminance, iterate, band, mask, min and
// max), and the current-process stage over 24 MP at 1, 2 and all threads.
struct SharpenTile {
  SharpenTile() : block(fk_pipe_buffer_16::SpaceNeeded({kTile, kTile}, 9)) {
    b.Initialize(dng_rect_int32(0, 0, kTile, kTile), 9, block.Data(),
                 block.ByteCount(), true);
    std::mt19937 rng(5);
    for (int32_t r = 0; r < kTile; ++r)
      for (int32_t c = 0; c < kTile; ++c) {
        // All nine planes of a pixel share one base and differ by -750 to 749, so they follow one
        // another as planes made from one picture would. The base lies within -30000 to 29999, so
        // the sum stays between -30750 and 30749 and fits in 16 bits.
        const int32_t base = int32_t(rng() % 60000) - 30000;
        for (uint32_t p = 0; p < 9; ++p)
          *b.Signed(r, c, p) = int16_t(base + int32_t(rng() % 1500) - 750);
        // Forces min <= band <= max at each pixel. Both values are read before either plane is
        // written, or the second would see the changed first. With a band of 120 and planes 7 and
        // 8 at 300 and -50, plane 7 becomes -50 and plane 8 becomes 300.
        const int16_t lo = std::min(*b.Signed(r, c, 7), *b.Signed(r, c, 8));
        const int16_t hi = std::max(*b.Signed(r, c, 7), *b.Signed(r, c, 8));
        *b.Signed(r, c, 7) = std::min(lo, *b.Signed(r, c, 5));
        *b.Signed(r, c, 8) = std::max(hi, *b.Signed(r, c, 5));
      }
  }
  dng_malloc_block block;
  fk_pipe_buffer_16 b;
};

SharpenTile& TheSharpenTile() {
  static SharpenTile tile;
  return tile;
}

void BM_UnsharpIterate16(benchmark::State& state) {
  fk_pipe_buffer_16& b = TheSharpenTile().b;
  const fk_kernel_suite& k = Suite(state);
  // The planes passed are luminance, band and iterate, in that order. They lie in one buffer,
  // which is why the same row step is given three times.
  for (auto _ : state)
    k.UnsharpIterate16(b.Signed(0, 0, 3), b.Signed(0, 0, 5), b.Signed(0, 0, 4),
                       kTile, kTile, b.RowStep(), b.RowStep(), b.RowStep(),
                       1.37f);
  Label(state);
}

void BM_ApplyCaptureSharpen16(benchmark::State& state) {
  fk_pipe_buffer_16& b = TheSharpenTile().b;
  const fk_kernel_suite& k = Suite(state);
  fk_capture_sharpen_params p;
  p.detail = 0.25f;
  p.halo = 1.5f;
  // 0.33 + 0.67 * 0.25 = 0.4975. The 0.25 repeats the detail set above as a literal, so changing
  // one means changing the other.
  p.q = 0.33f + 0.67f * 0.25f;
  p.m0 = 0.25f;
  for (auto _ : state)
    k.ApplyCaptureSharpen16(b.Signed(0, 0, 0), b.Signed(0, 0, 1),
                            b.Signed(0, 0, 2), b.RowStep(), b.Signed(0, 0, 3),
                            b.Signed(0, 0, 4), b.Signed(0, 0, 5),
                            b.Signed(0, 0, 6), b.Signed(0, 0, 7),
                            b.Signed(0, 0, 8), b.RowStep(), kTile, kTile, &p);
  Label(state);
}

void BM_EdgeMaskFromMinMax16(benchmark::State& state) {
  fk_pipe_buffer_16& b = TheSharpenTile().b;
  const fk_kernel_suite& k = Suite(state);
  for (auto _ : state)
    for (int32_t r = 0; r < kTile; ++r)
      k.EdgeMaskFromMinMax16(b.Signed(r, 0, 7), b.Signed(r, 0, 6), kTile,
                             12.0f);
  Label(state);
}

void BM_ApplyLegacySharpen16(benchmark::State& state) {
  fk_pipe_buffer_16& b = TheSharpenTile().b;
  const fk_kernel_suite& k = Suite(state);
  // Built just for the parameter block that it works out from these arguments. The kernel gets a
  // pointer into the stage, so the stage has to live until the loop ends.
  fk_stage_sharpen_2 stage(3, 0.5, 0.25, 1.0, 0.5, 1.0, 1, 0.0, 1.2, 1, 1, 1.4,
                           0.79, 0.0, 0);
  for (auto _ : state)
    for (int32_t r = 0; r < kTile; ++r)
      k.ApplyLegacySharpen16(b.Signed(r, 0, 3), b.Signed(r, 0, 4),
                             b.Signed(r, 0, 5), b.Signed(r, 0, 7),
                             b.Signed(r, 0, 8), b.Signed(r, 0, 6),
                             b.Signed(r, 0, 0), kTile, &stage.Params(), 0);
  Label(state);
}

TW_BOTH_FORMS(BM_UnsharpIterate16);
TW_BOTH_FORMS(BM_ApplyCaptureSharpen16);
TW_BOTH_FORMS(BM_EdgeMaskFromMinMax16);
TW_BOTH_FORMS(BM_ApplyLegacySharpen16);

// The capture-sharpening stage between a source and a sink.
void BuildCaptureSharpenPipe(dng_host& host, fk_pipe& pipe) {
  // Has the signature that both pipe runners expect, so the thread benchmark and the kernel-form
  // benchmark measure one and the same pipe. The local corrections are empty, and the mask set
  // covers the same 4000 x 6000 area that the runners use.
  fk_sharpen_3_inputs in;
  in.sharpness = 40;
  in.radius = 10;
  in.detail = 25;
  in.edge = 20;
  pipe.Append(std::make_unique<Source>());
  pipe.Append(std::make_unique<fk_stage_sharpen_3>(
      host.Allocator(), fk_local_corrections(),
      fk_mask_set(dng_rect_int32(0, 0, 4000, 6000), 1.5), in));
  pipe.Append(std::make_unique<Sink>());
}

void BM_CaptureSharpen24MP(benchmark::State& state) {
  RunPipe24MP(state, BuildCaptureSharpenPipe);
}
BENCHMARK(BM_CaptureSharpen24MP)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Capture sharpening on one thread: the portable (0) and SSE2 (1) kernels.
void BM_CaptureSharpenStage24MP(benchmark::State& state) {
  RunPipe24MPForms(state, BuildCaptureSharpenPipe);
}
BENCHMARK(BM_CaptureSharpenStage24MP)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Output sharpening and Clarity kernels over a 512 x 512 tile: the
// portable and SSE2 forms. The tile is signed-offset random data; the
// in-place kernels run on a copy of it.
struct DetailRun {
  // Made anew for each run, unlike the shared tiles, so both forms start from the same six buffers
  // with nothing left over from another benchmark. The fixed seed and the fill order of the
  // buffers are what make them equal.
  explicit DetailRun(const benchmark::State& state)
      : k(Suite(state)), n(size_t(kTile) * kTile) {
    std::mt19937 rng(5);
    for (auto* v : {&a, &b, &c, &s0, &s1, &s2}) {
      v->resize(n);
      for (auto& x : *v) x = int16_t(rng());
    }
  }
  // Counts the 262144 samples of one plane as items, where the free function of the same name
  // counts three planes as bytes. The figures of the two groups are not on one scale.
  void Label(benchmark::State& state) const {
    state.SetLabel(state.range(0) ? "sse2" : "portable");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
  }
  const fk_kernel_suite& k;
  size_t n;
  std::vector<int16_t> a, b, c, s0, s1, s2;
};

void BM_OutputSharpenStep16(benchmark::State& state) {
  DetailRun d(state);
  for (auto _ : state)
    d.k.OutputSharpenStep16(d.a.data(), d.b.data(), d.c.data(), d.s0.data(),
                            d.s1.data(), d.s2.data(), kTile, kTile, kTile,
                            kTile, 1.5f, 4.0f / 255.0f, 0.5f);
  d.Label(state);
}

void BM_OutputSharpenOverlay16(benchmark::State& state) {
  DetailRun d(state);
  // The overlay changes its first buffer in place, so the original is kept here and copied back
  // before each pass with the timer stopped. The sizes are equal, so the assignment can reuse the
  // memory it has.
  const std::vector<int16_t> image = d.a;
  for (auto _ : state) {
    state.PauseTiming();
    d.a = image;
    state.ResumeTiming();
    d.k.OutputSharpenOverlay16(d.a.data(), d.s0.data(), d.s1.data(), kTile,
                               kTile, kTile, kTile, kTile, 0.5f, 25.5f, 0.0f,
                               -25.5f, 25.0f);
  }
  d.Label(state);
}

void BM_ApplyLocalContrast16(benchmark::State& state) {
  DetailRun d(state);
  for (auto _ : state)
    d.k.ApplyLocalContrast16(d.s0.data(), d.a.data(), d.b.data(), d.c.data(),
                             kTile, kTile, kTile, kTile, 0.25f);
  d.Label(state);
}

TW_BOTH_FORMS(BM_OutputSharpenStep16);
TW_BOTH_FORMS(BM_OutputSharpenOverlay16);
TW_BOTH_FORMS(BM_ApplyLocalContrast16);

// Clarity over 24 MP: the global local-contrast stage against a 256-pixel
// blurred luminance, between a generating source and a sink.
void BM_Clarity24MP(benchmark::State& state) {
  const uint32_t threads =
      state.range(0) ? uint32_t(state.range(0)) : GetAreaTaskThreadCount();
  ThreadedHost host;
  BenchPipe pipe(threads);
  const dng_rect_int32 area(0, 0, 4000, 6000);
  // A small image in the proportions of the large one: 256 columns for 6000 give 4000 * 256 / 6000
  // = 170.7 rows, rounded up to 171. It is filled with a constant, so what varies in the input
  // comes from the source.
  auto small = std::make_unique<fk_image>(dng_rect_int32(0, 0, 171, 256), 1,
                                          kPixelType_int16, host.Allocator());
  small->FillConstant(0x1234, small->Bounds());
  pipe.Append(std::make_unique<Source>());
  // 1: Clarity +50 (global stage); 2: Clarity -50 (localized stage).
  if (state.range(1) == 1)
    pipe.Append(std::make_unique<fk_stage_local_contrast>(
        host, 0.5, std::move(small), area));
  else if (state.range(1) == 2)
    pipe.Append(std::make_unique<fk_stage_localized_detail>(
        host, fk_local_corrections(), fk_mask_set(area, 1.5), 0, false, -0.5,
        std::move(small), area));
  // With argument 0 neither branch is taken and the small image is not handed over, so the run
  // measures source and sink alone. With 1 or 2 the stage now owns it.
  pipe.Append(std::make_unique<Sink>());
  pipe.Prepare(host, area);
  for (auto _ : state) pipe.Perform(host, area);
  // Indexed by the second argument, in the order of the branches above; a further kind needs an
  // entry here too.
  static const char* const kinds[] = {", no stage", ", +50", ", -50"};
  state.SetLabel(std::to_string(threads) + " threads" + kinds[state.range(1)]);
  state.SetItemsProcessed(int64_t(state.iterations()) * 24000000);
}
BENCHMARK(BM_Clarity24MP)
    ->ArgsProduct({{1, 2, 0}, {1, 2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Localized detail (negative Clarity with a sharpness mask) over a 512 x
// 512 tile; the kernel has a portable form only.
void BM_LocalizedDetail16(benchmark::State& state) {
  DetailRun d(state);
  const std::vector<int16_t> image = d.a;
  // One weight for each sample, constant over the tile, so the kernel's work does not depend on
  // where the masks change. The first buffer is restored before each pass because the kernel
  // writes its result there.
  std::vector<float> clarity(d.n, 0.25f), sharpness(d.n, 0.5f);
  const float* encode = SharedEncodingTable();
  for (auto _ : state) {
    state.PauseTiming();
    d.a = image;
    state.ResumeTiming();
    d.k.LocalizedDetail16(d.a.data(), d.b.data(), d.c.data(), kTile,
                          d.s0.data(), kTile, d.s1.data(), kTile,
                          clarity.data(), kTile, d.s2.data(), kTile,
                          d.s1.data(), kTile, sharpness.data(), kTile, kTile,
                          kTile, -0.25f, 0.5f, 1.2f, encode);
  }
  d.Label(state);
}
// The argument is needed although there is one form: the table choice and the label both read
// range(0), and 0 selects the portable kernels.
BENCHMARK(BM_LocalizedDetail16)->Arg(0);

}  // namespace
