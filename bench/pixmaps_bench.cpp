// The PNG decoder next to libpng reading the same files into 8-bit rows:
// a 2048 x 2048 RGBA picture written here (zlib level 6, the five filter
// types in turn by row) and the shared test pictures. Then the pixel
// drivers on 1024 x 1024 pixmaps next to plain per-pixel loops, and a copy
// through 256-pixel virtual tiles next to the one-block copy. MP/s counts
// pixels.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ormund/core/CBlock.h"
#include "ormund/core/CContainer.h"
#include "ormund/pixmaps/kernels/CBlendTable.h"
#include "ormund/pixmaps/kernels/DibConversions.h"
#include "ormund/pixmaps/kernels/PixelDrivers.h"
#include "ormund/pixmaps/png/CPNGDecoder.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "ormund/pixmaps/scaling/CPixScaler.h"
#include "ormund/pixmaps/virtual/CVirtualPixmap.h"
#include "platform/ui/blit.h"
#include "platform/ui/gdi.h"
#include "tests/ormund/pixmaps/libpng_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the value highest byte first, as PNG stores its integers, whatever the host's byte
// order: 2048 becomes 0, 0, 8, 0.
void PutBig32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(uint8_t(v >> shift));
}

// The length field counts the data alone, while the CRC covers the type and the data. That is why
// start is taken after the length has been written and before the type goes in.
void PutChunk(Bytes& out, const char* type, const uint8_t* data, size_t size) {
  PutBig32(out, uint32_t(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  PutBig32(out,
           uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// Picks whichever neighbour lies closest to a + b - c, with ties going to a, then b, then c. For a
// = 10, b = 20, c = 12 the estimate is 18 and the distances are 8, 2 and 6, so b is returned. The
// tie order has to match the decoder's, or the row would not be restored.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// A smooth picture with some noise, as photographs and skins have.
Bytes WriteRgbaPng(uint32_t width, uint32_t height) {
  const size_t rowBytes = size_t(width) * 4;
  Bytes pixels(rowBytes * height);
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The top bits of the generator give the noise: 0 to 15 for the first channel, 0 to 7 for
      // the second and 0 to 3 for the third. The sums are cut to a byte and can wrap, so near the
      // far corner 255 + 15 is stored as 14.
      noise = noise * 1103515245u + 12345u;
      uint8_t* p = &pixels[y * rowBytes + x * 4];
      p[0] = uint8_t((x + y) / 16 + (noise >> 28));
      p[1] = uint8_t(x / 8 + (noise >> 29));
      p[2] = uint8_t(y / 8 + (noise >> 30));
      // The left half is opaque. In the right half alpha falls from 255 to 192 and starts again
      // every 64 rows.
      p[3] = uint8_t(x < width / 2 ? 255 : 255 - (y & 63));
    }
  }
  Bytes filtered;
  filtered.reserve((rowBytes + 1) * height);
  Bytes zeros(rowBytes, 0);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = &pixels[y * rowBytes];
    // The first row has nothing above it, and PNG filters treat the missing row as zeros.
    const uint8_t* up = y ? row - rowBytes : zeros.data();
    const uint8_t filter = uint8_t(y % 5);
    filtered.push_back(filter);
    for (size_t i = 0; i < rowBytes; ++i) {
      // a is the byte to the left, b the one above and c the one above left. The distance of 4
      // reaches the same channel of the previous pixel, and the first pixel of a row uses zeros on
      // its left.
      const int a = i >= 4 ? row[i - 4] : 0, b = up[i],
                c = i >= 4 ? up[i - 4] : 0;
      // The index is the PNG filter type: none, sub, up, average, Paeth. The prediction uses
      // unfiltered pixels, which the decoder has already restored when it reaches this byte.
      const int predictor[5] = {0, a, b, (a + b) >> 1, Paeth(a, b, c)};
      // The difference is kept modulo 256: a sample of 3 with a prediction of 5 is stored as 254,
      // and adding 5 back modulo 256 gives 3 again.
      filtered.push_back(uint8_t(row[i] - predictor[filter]));
    }
  }
  // compressBound gives the worst-case length. compress2 then replaces size with the length really
  // written, so the buffer is shortened afterwards and no unused tail reaches the file.
  uLongf size = compressBound(uLong(filtered.size()));
  Bytes compressed(size);
  compress2(compressed.data(), &size, filtered.data(), uLong(filtered.size()),
            6);
  compressed.resize(size);

  Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
  Bytes header;
  PutBig32(header, width);
  PutBig32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});
  PutChunk(png, "IHDR", header.data(), header.size());
  // The single zlib stream is cut into pieces that the decoder has to join again. A stream of
  // 20,000 bytes would give chunks of 8192, 8192 and 3616.
  for (size_t at = 0; at < compressed.size(); at += 8192)
    PutChunk(png, "IDAT", compressed.data() + at,
             std::min<size_t>(8192, compressed.size() - at));
  PutChunk(png, "IEND", nullptr, 0);
  return png;
}

// Reads raw bytes through the stream buffer, so whitespace is kept. A file that cannot be opened
// gives an empty vector, not an error.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The value passed in is the megapixels of one iteration. The flag makes the library multiply it
// by the iteration count and divide by the time, so 4.19 megapixels decoded in 10 ms show as about
// 419 MP/s.
void SetRate(benchmark::State& state, const twtest::ReferenceImage& image) {
  state.counters["MP/s"] =
      benchmark::Counter(double(image.width) * image.height / 1e6,
                         benchmark::Counter::kIsIterationInvariantRate);
}

// The container and the decoder are created anew in each iteration, so their setup is part of the
// time. The libpng call after the loop is untimed and serves to get the picture's width and height
// for the rate.
void BM_Ours(benchmark::State& state, const Bytes& png) {
  Ormund::CMemoryBlock block(png.data(), 0, uint32_t(png.size()));
  for (auto _ : state) {
    Ormund::CBlockContainer container(block);
    Ormund::CPNGDecoder decoder;
    auto pixmap = decoder.DecodeFromStart(container);
    benchmark::DoNotOptimize(pixmap->GetBaseAddress());
  }
  SetRate(state, twtest::DecodeWithLibpng(png.data(), png.size()));
}

void BM_Libpng(benchmark::State& state, const Bytes& png) {
  // Declared outside the loop because SetRate needs the dimensions from the last decode.
  twtest::ReferenceImage image;
  for (auto _ : state) {
    image = twtest::DecodeWithLibpng(png.data(), png.size());
    benchmark::DoNotOptimize(image.pixels.data());
  }
  SetRate(state, image);
}

// The picture is encoded on the first call, which comes before a timed loop starts, and both large
// benchmarks then read the same bytes.
const Bytes& LargeRgba() {
  static const Bytes png = WriteRgbaPng(2048, 2048);
  return png;
}

// Registered before main runs: one pair per picture.
const bool kRegistered = [] {
  benchmark::RegisterBenchmark(
      "Png/Ours/rgba_2048x2048",
      [](benchmark::State& s) { BM_Ours(s, LargeRgba()); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "Png/Libpng/rgba_2048x2048",
      [](benchmark::State& s) { BM_Libpng(s, LargeRgba()); })
      ->Unit(benchmark::kMillisecond);
  // Static because the registered lambdas keep pointers to its elements and run long after this
  // initializer has returned. The vector must not grow or be reordered once those pointers are
  // taken, so filling and sorting come first.
  static std::vector<std::pair<std::string, Bytes>> shared;
  const std::filesystem::path folder =
      std::filesystem::path(TW_SHARED_DATA_DIR) / "jpeg";
  // Without the folder, just the generated picture is registered and the program still runs.
  if (std::filesystem::is_directory(folder))
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".png")
        shared.emplace_back(entry.path().stem().string(),
                            ReadFile(entry.path()));
  // Directory order is unspecified, so sorting by name keeps the benchmark list the same from run
  // to run.
  std::sort(shared.begin(), shared.end());
  for (const auto& [name, bytes] : shared) {
    // Points at the element in the static vector, which the lambdas copy as a pointer. The picture
    // itself is not duplicated.
    const Bytes* png = &bytes;
    benchmark::RegisterBenchmark(
        ("Png/Ours/" + name).c_str(),
        [png](benchmark::State& s) { BM_Ours(s, *png); });
    benchmark::RegisterBenchmark(
        ("Png/Libpng/" + name).c_str(),
        [png](benchmark::State& s) { BM_Libpng(s, *png); });
  }
  return true;
}();

// ---- Pixel drivers
// --------------------------------------------------------------------

constexpr int32_t kSide = 1024;

// Fills the whole storage as one run of bytes, across planes and rows alike. The fixed seed gives
// a driver and its plain loop the same input, and the top byte is used because the low bits of
// such a generator repeat after short periods.
void Noise(Ormund::CMemoryPixmap& p) {
  uint32_t n = 99;
  for (uint32_t i = 0; i < p.GetStorage().GetSize(); ++i) {
    n = n * 1664525u + 1013904223u;
    p.GetBaseAddress()[i] = uint8_t(n >> 24);
  }
}

// One iteration counts as 1024 x 1024 pixels, about 1.05 megapixels, however many planes were
// touched.
void SetPixelRate(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kSide) * kSide / 1e6,
                         benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlanesToDibRgba8(benchmark::State& state) {
  Ormund::CMemoryPixmap planes(8, kSide, kSide, 4, 4, 0);
  Noise(planes);
  Ormund::CMemoryPixmap bitmap(32, kSide, kSide, 1, 4, 0);
  for (auto _ : state) {
    Ormund::kernels::PlanesToDibRgba8(planes, bitmap, planes.GetBounds(),
                                      bitmap.GetBounds());
    benchmark::DoNotOptimize(bitmap.GetBaseAddress());
  }
  SetPixelRate(state);
}
BENCHMARK(BM_PlanesToDibRgba8)->Unit(benchmark::kMillisecond);

// The same premultiplication written as a plain loop with a product and a
// division per sample.
void BM_PlanesToDibRgba8_PlainLoop(benchmark::State& state) {
  Ormund::CMemoryPixmap planes(8, kSide, kSide, 4, 4, 0);
  Noise(planes);
  Ormund::CMemoryPixmap bitmap(32, kSide, kSide, 1, 4, 0);
  // Planes lie one after another in the same storage, so adding this stride moves from a sample to
  // the same pixel's sample in the next plane.
  const int64_t stride = planes.GetPlaneStrideBytes();
  for (auto _ : state) {
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        const uint8_t* p =
            planes.GetBaseAddress() + int64_t{y} * planes.GetRowBytes() + x;
        uint8_t* d =
            bitmap.GetBaseAddress() + int64_t{y} * bitmap.GetRowBytes() + x * 4;
        // Plane 3 holds alpha. The other planes are written in reverse order, with plane 2 in byte
        // 0 and plane 0 in byte 2.
        const uint32_t a = p[3 * stride];
        // Adding 127 before the division rounds to nearest. A sample of 200 with alpha 128 gives
        // 25727 / 255 = 100, alpha 255 leaves the sample unchanged and alpha 0 gives 0.
        d[0] = uint8_t((p[2 * stride] * a + 127) / 255);
        d[1] = uint8_t((p[stride] * a + 127) / 255);
        d[2] = uint8_t((p[0] * a + 127) / 255);
        d[3] = uint8_t(a);
      }
    }
    benchmark::DoNotOptimize(bitmap.GetBaseAddress());
  }
  SetPixelRate(state);
}
BENCHMARK(BM_PlanesToDibRgba8_PlainLoop)->Unit(benchmark::kMillisecond);

void BM_CopyPlanes(benchmark::State& state) {
  Ormund::CMemoryPixmap source(8, kSide, kSide, 3, 4, 0);
  Noise(source);
  Ormund::CMemoryPixmap destination(8, kSide, kSide, 3, 4, 0);
  for (auto _ : state) {
    Ormund::kernels::CopyPixmap(destination, source, 0, -1, 0, -1);
    benchmark::DoNotOptimize(destination.GetBaseAddress());
  }
  SetPixelRate(state);
}
BENCHMARK(BM_CopyPlanes)->Unit(benchmark::kMillisecond);

void BM_CopyPlanes_PlainLoop(benchmark::State& state) {
  Ormund::CMemoryPixmap source(8, kSide, kSide, 3, 4, 0);
  Noise(source);
  Ormund::CMemoryPixmap destination(8, kSide, kSide, 3, 4, 0);
  const int64_t stride = source.GetPlaneStrideBytes();
  for (auto _ : state) {
    for (int32_t p = 0; p < 3; ++p)
      for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
          // One offset serves both pixmaps because they are constructed with the same arguments
          // and so share row bytes and plane stride. Changing the shape of one would need a second
          // offset.
          const int64_t at = p * stride + int64_t{y} * source.GetRowBytes() + x;
          destination.GetBaseAddress()[at] = source.GetBaseAddress()[at];
        }
    benchmark::DoNotOptimize(destination.GetBaseAddress());
  }
  SetPixelRate(state);
}
BENCHMARK(BM_CopyPlanes_PlainLoop)->Unit(benchmark::kMillisecond);

// At 256 x 256, a 1024 x 1024 plane spans 4 x 4 = 16 tiles, so the copy has to cross tile borders
// where BM_CopyPlanes has one block on each side.
void BM_CopyIntoVirtualTiles(benchmark::State& state) {
  Ormund::CMemoryPixmap source(8, kSide, kSide, 3, 4, 0);
  Noise(source);
  // Preset 2 at 8 bits: 256 x 256 tiles.
  Ormund::CVirtualPixmap destination(
      3, kSide, kSide, 3, Ormund::CVirtualPixmap::kPreset | 2, false, true);
  for (auto _ : state)
    Ormund::kernels::CopyPixmap(destination, source, 0, -1, 0, -1);
  SetPixelRate(state);
}
BENCHMARK(BM_CopyIntoVirtualTiles)->Unit(benchmark::kMillisecond);

// ---- Scaling
// --------------------------------------------------------------------------
// Four 8-bit planes scaled down (4000 x 3000) and up (640 x 480) to
// 1000 x 750, next to a plain loop that applies the same spans to every
// destination sample in two dimensions, and the drawing layer's halftone
// stretch of a 32-bit bitmap of the same size for information.

constexpr int32_t kScaledWidth = 1000;
constexpr int32_t kScaledHeight = 750;

// Counts destination pixels, 0.75 megapixels per iteration, whatever the source size. The 4000 x
// 3000 and 640 x 480 cases are thus compared by what they produce, not by what they read.
void SetScaledRate(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kScaledWidth) * kScaledHeight / 1e6,
                         benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ScalePixmap(benchmark::State& state) {
  // The two arguments are the source width and height. 4000 x 3000 shrinks by 4 in both
  // directions, while 640 x 480 grows by 1.5625.
  const int32_t sw = int32_t(state.range(0)), sh = int32_t(state.range(1));
  Ormund::CMemoryPixmap source(8, sw, sh, 4, 4, 0);
  Noise(source);
  Ormund::CMemoryPixmap destination(8, kScaledWidth, kScaledHeight, 4, 4, 0);
  for (auto _ : state) {
    Ormund::ScalePixmap(destination, source, Ormund::kScaleDepth8, 0, -1, 0,
                        -1);
    benchmark::DoNotOptimize(destination.GetBaseAddress());
  }
  SetScaledRate(state);
}
BENCHMARK(BM_ScalePixmap)
    ->Args({4000, 3000})
    ->Args({640, 480})
    ->Unit(benchmark::kMillisecond);

// Samples strictly inside a span count fully, and the two ends carry their own weights. When a
// span covers a single sample, first equals last and firstWeight is the one used.
float SpanWeight(const Ormund::CScaleSpan& s, int32_t k) {
  return k == s.first ? s.firstWeight : k == s.last ? s.lastWeight : 1.0f;
}

void BM_ScalePixmap_PlainLoop(benchmark::State& state) {
  const int32_t sw = int32_t(state.range(0)), sh = int32_t(state.range(1));
  Ormund::CMemoryPixmap source(8, sw, sh, 4, 4, 0);
  Noise(source);
  Ormund::CMemoryPixmap destination(8, kScaledWidth, kScaledHeight, 4, 4, 0);
  // This scaler is never asked to scale: it supplies the span tables and factors. SetAreas has to
  // run before they are read, and it takes the destination area first. Building it outside the
  // loop leaves the table setup out of the plain loop's time.
  Ormund::CPixScaler spans(Ormund::kScaleDepth8);
  spans.SetAreas(destination.GetBounds(), source.GetBounds());
  const auto& hs = spans.GetHSpans();
  const auto& vs = spans.GetVSpans();
  // The weighted sums are not normalised on the way. Both directions' factors are combined here
  // and applied once to each finished sum.
  const double factor = double(spans.GetHFactor()) * spans.GetVFactor();
  const int64_t srcStride = source.GetPlaneStrideBytes();
  const int64_t dstStride = destination.GetPlaneStrideBytes();
  for (auto _ : state) {
    for (int32_t p = 0; p < 4; ++p) {
      const uint8_t* plane = source.GetBaseAddress() + p * srcStride;
      for (int32_t y = 0; y < kScaledHeight; ++y) {
        const Ormund::CScaleSpan& v = vs[size_t(y)];
        uint8_t* out = destination.GetBaseAddress() + p * dstStride +
                       int64_t{y} * destination.GetRowBytes();
        for (int32_t x = 0; x < kScaledWidth; ++x) {
          const Ormund::CScaleSpan& h = hs[size_t(x)];
          // Each destination sample visits the full rectangle of its two spans, rows times
          // columns, and keeps nothing for its neighbours. The horizontal sum of a source row is
          // computed again for each destination row that touches it.
          double sum = 0;
          for (int32_t r = v.first; r <= v.last; ++r) {
            const uint8_t* row = plane + int64_t{r} * source.GetRowBytes();
            double across = 0;
            for (int32_t c = h.first; c <= h.last; ++c)
              across += SpanWeight(h, c) * row[c];
            sum += SpanWeight(v, r) * across;
          }
          // Adding 0.5 before the cut to an integer rounds to nearest, so 99.6 becomes 100.
          out[x] = uint8_t(int32_t(sum * factor + 0.5));
        }
      }
    }
    benchmark::DoNotOptimize(destination.GetBaseAddress());
  }
  SetScaledRate(state);
}
BENCHMARK(BM_ScalePixmap_PlainLoop)
    ->Args({4000, 3000})
    ->Args({640, 480})
    ->Unit(benchmark::kMillisecond);

void BM_StretchBltHalftone(benchmark::State& state) {
  const int32_t sw = int32_t(state.range(0)), sh = int32_t(state.range(1));
  auto dib = [](int32_t w, int32_t h, uint8_t** bits) {
    platform::DibInfo info;
    info.header.width = w;
    // A negative height asks for a top-down bitmap, whose first row in memory is the top one.
    info.header.height = -h;
    info.header.bitCount = 32;
    return platform::CreateDIBSection({}, info, platform::DibColors::kRgb,
                                      bits);
  };
  const platform::DcHandle sdc = platform::CreateCompatibleDC({});
  const platform::DcHandle ddc = platform::CreateCompatibleDC({});
  uint8_t* sbits = nullptr;
  uint8_t* dbits = nullptr;
  const platform::BitmapHandle sbmp = dib(sw, sh, &sbits);
  const platform::BitmapHandle dbmp = dib(kScaledWidth, kScaledHeight, &dbits);
  // The previous objects are kept so they can be selected back after the loop. A bitmap should not
  // be deleted while it is still selected into a device context, hence the order there: restore,
  // delete the bitmaps, delete the contexts.
  const platform::AnyHandle sold =
      platform::SelectObject(sdc, platform::AnyHandle(sbmp));
  const platform::AnyHandle dold =
      platform::SelectObject(ddc, platform::AnyHandle(dbmp));
  // Same seed and steps as Noise, so the source bytes follow the same sequence. Rows of 32-bit
  // pixels need no padding, so width x height x 4 covers the bitmap exactly.
  uint32_t n = 99;
  for (size_t i = 0; i < size_t(sw) * size_t(sh) * 4; ++i) {
    n = n * 1664525u + 1013904223u;
    sbits[i] = uint8_t(n >> 24);
  }
  (void)platform::SetStretchBltMode(ddc, platform::StretchMode::kHalftone);
  for (auto _ : state) {
    (void)platform::StretchBlt(ddc, 0, 0, kScaledWidth, kScaledHeight, sdc, 0,
                               0, sw, sh, platform::RasterOp::kSrcCopy);
    benchmark::DoNotOptimize(dbits);
  }
  (void)platform::SelectObject(sdc, sold);
  (void)platform::SelectObject(ddc, dold);
  (void)platform::DeleteObject(sbmp);
  (void)platform::DeleteObject(dbmp);
  (void)platform::DeleteDC(sdc);
  (void)platform::DeleteDC(ddc);
  SetScaledRate(state);
}
BENCHMARK(BM_StretchBltHalftone)
    ->Args({4000, 3000})
    ->Args({640, 480})
    ->Unit(benchmark::kMillisecond);

}  // namespace
