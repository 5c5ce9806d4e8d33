#include "fk/pipe/fk_notch_filter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_tile_iterator.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/host/fk_sniffer.h"

namespace {

constexpr int32_t kPeriod = 7;
constexpr int32_t kCos[kPeriod] = {12809, 3164, -8864, -14218,
                                   -8864, 3164, 12810};
constexpr int32_t kSin[kPeriod] = {6169,   13861,  11116, 0,
                                   -11116, -13861, -6169};
// Rows the per-row arrays hold; taller images are not filtered.
constexpr uint32_t kMaxRows = 2456;
constexpr int32_t kBandRows = 32;
// Sum of squares of the tables over one period, times 2 / 14 per column.
constexpr double kNorm = 86365.54051584;

}  // namespace

bool NotchFilterA2(dng_host& host, const dng_image& src, dng_image& dst,
                   uint32_t whiteLevel) {
  SnifferTaskScope scope(host.Sniffer(), "NotchFilterA2", 0.0);
  const dng_rect_int32 bounds = src.Bounds();
  const uint32_t H = bounds.H();
  const uint32_t W = bounds.W();
  if (H > kMaxRows) return false;
  const uint32_t n = W / 14;
  // An empty image or a white level of 0 has nothing to scale by.
  if (n == 0 || H == 0 || whiteLevel == 0) return false;
  // The band buffer holds one plane of 16-bit samples.
  if (src.Planes() != 1 || src.PixelType() != kPixelType_uint16) return false;

  std::vector<float> re(H), im(H), amp(H);
  // The band of 32 rows must be addressable in one block.
  if (W > UINT32_MAX / (kBandRows * sizeof(uint16_t))) return false;
  std::unique_ptr<dng_memory_block> block =
      host.AllocateBlock(uint32_t(W * kBandRows * sizeof(uint16_t)));
  auto* data = static_cast<uint16_t*>(block->Data());

  auto bandBuffer = [&](const dng_rect_int32& tile) {
    dng_pixel_buffer b;
    b.fArea = tile;
    b.fPlane = 0;
    b.fPlanes = 1;
    b.fRowStep = int32_t(W);
    b.fColStep = 1;
    b.fPlaneStep = int32_t(W) * kBandRows;
    b.fPixelType = kPixelType_uint16;
    b.fPixelSize = 2;
    b.fData = data;
    return b;
  };
  // Each band is fetched whole before anything is stored, so the
  // destination may share the source's pixels.
  auto eachBand = [&](auto&& work) {
    dng_tile_walker walker(dng_point_int32(kBandRows, int32_t(W)), bounds);
    dng_rect_int32 tile;
    while (walker.NextTile(tile)) {
      host.PollAbort();
      dng_pixel_buffer b = bandBuffer(tile);
      src.FetchPixels(b);
      work(tile, b);
    }
  };

  // First pass: each row's component at the pattern's frequency.
  eachBand([&](const dng_rect_int32& tile, dng_pixel_buffer&) {
    for (int32_t r = tile.t; r < tile.b; ++r) {
      const uint16_t* row = data + size_t(r - tile.t) * W;
      int64_t C = 0, D = 0;
      for (uint32_t c = 0; c < 14 * n; ++c) {
        C += int64_t(row[c]) * kCos[c % kPeriod];
        D += int64_t(row[c]) * kSin[c % kPeriod];
      }
      const uint32_t i = uint32_t(r - bounds.t);
      re[i] = float(double(C) / (n * kNorm));
      im[i] = float(double(D) / (n * kNorm));
      amp[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
    }
  });

  // The lower third's amplitude bounds what a row may remove.
  std::vector<float> sorted(amp);
  std::sort(sorted.begin(), sorted.end());
  const float w = sorted[H / 3];
  if (w == 0.0f) return false;

  const double A = 65535.0 / whiteLevel;
  const int64_t gain = int64_t(A * 2048.0 + 0.5);
  eachBand([&](const dng_rect_int32& tile, dng_pixel_buffer& b) {
    for (int32_t r = tile.t; r < tile.b; ++r) {
      const uint32_t i = uint32_t(r - bounds.t);
      const float G = std::max(amp[i], w);
      const float rr = (w / G) * re[i];
      const float ii = (w / G) * im[i];
      int32_t pattern[kPeriod];
      for (int32_t k = 0; k < kPeriod; ++k)
        pattern[k] =
            int32_t(std::lround(A * (ii * kSin[k] + rr * kCos[k]) / 16384.0));
      uint16_t* row = data + size_t(r - tile.t) * W;
      for (uint32_t c = 0; c < W; ++c) {
        const int64_t v =
            ((int64_t(row[c]) * gain + 1024) >> 11) - pattern[c % kPeriod];
        row[c] = uint16_t(std::clamp<int64_t>(v, 0, 65535));
      }
    }
    dst.StorePixels(b);
  });
  return true;
}
