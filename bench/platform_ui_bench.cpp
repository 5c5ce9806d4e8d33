// The drawing layer's transfers next to the plainest code computing the
// same pixels, and the blend next to pixman, on 1920 x 1080 x 32 bits; the
// window layer's message round trip next to a deque and direct calls, and a
// window's invalidate-and-paint next to the same fill on a DIB.
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "platform/ui/blit.h"
#include "platform/ui/def_window.h"
#include "platform/ui/gdi.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/shapes.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"

#ifdef TW_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace platform;

// A 32-bit bitmap selected into its own device context, with direct access to its pixels. It owns
// both handles and deletes them at the end of its scope, so it must not be copied. The bits belong
// to the bitmap, and pointers from Pixels() end with the Dib.
struct Dib {
  DcHandle dc;
  BitmapHandle bitmap, old;
  uint8_t* bits = nullptr;
  int32_t width, height;

  Dib(int32_t w, int32_t h) : width(w), height(h) {
    dc = CreateCompatibleDC({});
    DibInfo info;
    info.header.width = w;
    // Negative for a top-down bitmap, so that row y starts at Pixels() + y * width, as the plain
    // loops assume.
    info.header.height = -h;
    bitmap = CreateDIBSection(dc, info, DibColors::kRgb, &bits);
    old = SelectObject(dc, bitmap);
  }
  ~Dib() {
    // The original bitmap goes back into the context first, because a bitmap should not be deleted
    // while selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  uint32_t* Pixels() { return reinterpret_cast<uint32_t*>(bits); }
  // The generator starts from the same seed on each call, so two Dibs of equal size filled in the
  // same mode hold identical pixels and runs can be repeated.
  void Randomize(bool premultiplied) {
    std::mt19937 rng(1);
    for (int64_t i = 0; i < int64_t(width) * height; ++i) {
      uint32_t v = rng();
      if (premultiplied) {
        const uint32_t a = v >> 24;
        // Scales the three colour bytes by alpha so that none exceeds it, as source-alpha blending
        // expects. 0x80FF4000 has alpha 128, so 255 becomes 128 and 64 becomes 32, giving
        // 0x80802000.
        v = (a << 24) | ((((v >> 16) & 0xFF) * a / 255) << 16) |
            ((((v >> 8) & 0xFF) * a / 255) << 8) | ((v & 0xFF) * a / 255);
      }
      Pixels()[i] = v;
    }
  }
};

constexpr int32_t kW = 1920, kH = 1080;

void BM_BitBltCopy(benchmark::State& state) {
  Dib src(kW, kH), dst(kW, kH);
  src.Randomize(false);
  for (auto _ : state) {
    BitBlt(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, RasterOp::kSrcCopy);
    // Makes the compiler treat the written pixels as observed, so the stores cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_BitBltCopy)->Unit(benchmark::kMicrosecond);

// A lower bound for BM_BitBltCopy: the same number of bytes, 7680 per row, with no device context
// involved.
void BM_RowMemcpy(benchmark::State& state) {
  std::vector<uint32_t> src(size_t(kW) * kH, 7), dst(size_t(kW) * kH);
  for (auto _ : state) {
    for (int32_t y = 0; y < kH; ++y)
      std::memcpy(&dst[size_t(y) * kW], &src[size_t(y) * kW], size_t(kW) * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_RowMemcpy)->Unit(benchmark::kMicrosecond);

void BM_AlphaBlend(benchmark::State& state) {
  Dib src(kW, kH), dst(kW, kH);
  src.Randomize(true);
  dst.Randomize(true);
  BlendFunction blend;
  // Makes the blend use the alpha in each source pixel, which is why both pictures are randomized
  // premultiplied. The destination is not reset, so later iterations blend over earlier results.
  blend.alphaFormat = kBlendSourceAlpha;
  for (auto _ : state) {
    AlphaBlend(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, kW, kH, blend);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_AlphaBlend)->Unit(benchmark::kMicrosecond);

// The blend formula written out per channel.
void BM_AlphaBlendPlainLoop(benchmark::State& state) {
  Dib src(kW, kH), dst(kW, kH);
  src.Randomize(true);
  dst.Randomize(true);
  const uint32_t* s = src.Pixels();
  uint32_t* d = dst.Pixels();
  for (auto _ : state) {
    for (int64_t i = 0; i < int64_t(kW) * kH; ++i) {
      const uint32_t sv = s[i], dv = d[i];
      const uint32_t ia = 255 - (sv >> 24);
      uint32_t out = 0;
      // Steps through all four bytes, so alpha goes through the same formula as the colours.
      for (int k = 0; k < 32; k += 8) {
        // Divides by 255 with rounding but without a division. For 200 * 127 = 25400, t is 25528,
        // t >> 8 is 99, and 25627 >> 8 gives 100, the rounded value of 99.6.
        const uint32_t t = ((dv >> k) & 0xFF) * ia + 128;
        const uint32_t v = ((sv >> k) & 0xFF) + ((t + (t >> 8)) >> 8);
        // Caps the sum so that a channel cannot carry into the next one when a source colour
        // exceeds its alpha.
        out |= (v > 255 ? 255 : v) << k;
      }
      d[i] = out;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_AlphaBlendPlainLoop)->Unit(benchmark::kMicrosecond);

#ifdef TW_HAVE_PIXMAN
void BM_AlphaBlendPixman(benchmark::State& state) {
  Dib src(kW, kH), dst(kW, kH);
  src.Randomize(true);
  dst.Randomize(true);
  // The images use the Dibs' pixels in place, with a stride in bytes. They are released before the
  // Dibs go out of scope at the end of the function.
  pixman_image_t* ps =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, src.Pixels(), kW * 4);
  pixman_image_t* pd =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst.Pixels(), kW * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, ps, nullptr, pd, 0, 0, 0, 0, 0, 0,
                             kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(ps);
  pixman_image_unref(pd);
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_AlphaBlendPixman)->Unit(benchmark::kMicrosecond);
#endif

void BM_StretchHalftone(benchmark::State& state) {
  // The arguments are source width and height, then destination width and height. The first case
  // is an exact 3 to 1 reduction; the second, 1000 to 701, makes destination pixels cover
  // fractions of source pixels.
  const int32_t sw = int32_t(state.range(0)), sh = int32_t(state.range(1));
  const int32_t dw = int32_t(state.range(2)), dh = int32_t(state.range(3));
  Dib src(sw, sh), dst(dw, dh);
  src.Randomize(false);
  SetStretchBltMode(dst.dc, StretchMode::kHalftone);
  for (auto _ : state) {
    StretchBlt(dst.dc, 0, 0, dw, dh, src.dc, 0, 0, sw, sh, RasterOp::kSrcCopy);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * dw * dh);
}
BENCHMARK(BM_StretchHalftone)
    ->Args({3840, 2160, 1280, 720})
    ->Args({1000, 1000, 701, 701})
    ->Unit(benchmark::kMicrosecond);

// The same means as a plain loop: for every destination pixel, every source
// pixel it overlaps, weighted by the overlap.
void BM_StretchHalftonePlainLoop(benchmark::State& state) {
  const int64_t sw = state.range(0), sh = state.range(1), dw = state.range(2),
                dh = state.range(3);
  Dib src{int32_t(sw), int32_t(sh)}, dst{int32_t(dw), int32_t(dh)};
  src.Randomize(false);
  const uint32_t* s = src.Pixels();
  uint32_t* d = dst.Pixels();
  for (auto _ : state) {
    for (int64_t j = 0; j < dh; ++j) {
      // Source row r covers [r dh, (r + 1) dh); destination row j covers [j sh,
      // (j + 1) sh).
      const int64_t r0 = j * sh / dh, r1 = ((j + 1) * sh + dh - 1) / dh;
      for (int64_t i = 0; i < dw; ++i) {
        const int64_t c0 = i * sw / dw, c1 = ((i + 1) * sw + dw - 1) / dw;
        uint64_t acc[4] = {0, 0, 0, 0};
        for (int64_t r = r0; r < r1; ++r) {
          // The length of the overlap in units where a source row is dh long and a destination row
          // sh. In the example above, row 1 gets 1402 - 1000 = 402 and row 2 gets 2000 - 1402 =
          // 598, together sh = 1000.
          const int64_t wy =
              std::min((r + 1) * dh, (j + 1) * sh) - std::max(r * dh, j * sh);
          for (int64_t c = c0; c < c1; ++c) {
            const int64_t wx =
                std::min((c + 1) * dw, (i + 1) * sw) - std::max(c * dw, i * sw);
            const uint32_t v = s[r * sw + c];
            for (int k = 0; k < 4; ++k)
              acc[k] += uint64_t(wx * wy) * ((v >> (8 * k)) & 0xFF);
          }
        }
        // Vertical weights add up to sh and horizontal ones to sw, so this total holds for every
        // destination pixel.
        const uint64_t total = uint64_t(sw * sh);
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k)
          out |= uint32_t((2 * acc[k] + total) / (2 * total)) << (8 * k);
        d[j * dw + i] = out;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * dw * dh);
}
BENCHMARK(BM_StretchHalftonePlainLoop)
    ->Args({3840, 2160, 1280, 720})
    ->Args({1000, 1000, 701, 701})
    ->Unit(benchmark::kMicrosecond);

// ---- Fills: FillRect and PaintRgn of the whole 1920 x 1080 surface ----

void BM_FillRect(benchmark::State& state) {
  Dib d(1920, 1080);
  const BrushHandle brush = CreateSolidBrush(0x336699);
  for (auto _ : state) {
    FillRect(d.dc, Rect{0, 0, 1920, 1080}, brush);
    benchmark::DoNotOptimize(d.bits);
  }
  DeleteObject(brush);
}
BENCHMARK(BM_FillRect)->Unit(benchmark::kMicrosecond);

void BM_PaintRgn(benchmark::State& state) {
  Dib d(1920, 1080);
  const BrushHandle brush = CreateSolidBrush(0x336699);
  // PaintRgn takes no brush argument and fills with the one selected in the context. The old brush
  // is selected back before this one is deleted.
  const AnyHandle old = SelectObject(d.dc, brush);
  const RegionHandle rgn = CreateRectRgn(0, 0, 1920, 1080);
  for (auto _ : state) {
    PaintRgn(d.dc, rgn);
    benchmark::DoNotOptimize(d.bits);
  }
  SelectObject(d.dc, old);
  DeleteObject(rgn);
  DeleteObject(brush);
}
BENCHMARK(BM_PaintRgn)->Unit(benchmark::kMicrosecond);

// The same pixels by the plainest loop: one store per pixel, row by row.
void BM_FillPlainLoop(benchmark::State& state) {
  Dib d(1920, 1080);
  // The brush colour 0x336699 with red and blue exchanged: a colour value keeps red in its lowest
  // byte, while a 32-bit DIB pixel keeps blue there.
  const uint32_t value = 0x00996633;
  for (auto _ : state) {
    for (int32_t y = 0; y < d.height; ++y) {
      uint32_t* row = d.Pixels() + size_t(y) * size_t(d.width);
      for (int32_t x = 0; x < d.width; ++x) row[x] = value;
    }
    benchmark::DoNotOptimize(d.bits);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---- The window layer ----

namespace {

constexpr int kMessages = 1000000;
// The sum of the wParam values received. Reading it after the loops keeps the procedure's work
// from being optimized away.
int64_t gSeen = 0;
BrushHandle gPaintBrush;

// Serves both the message and the paint benchmarks. BeginPaint and EndPaint must stay paired,
// since they validate the update region and a window left invalid would keep asking to be painted.
// Returning 1 for the erase message reports it as done, so a paint costs one fill, not two.
LResult CountingProc(WindowHandle h, uint32_t m, WParam w, LParam l) {
  if (m == kWmUser) {
    gSeen += int64_t(w);
    return 0;
  }
  if (m == kWmPaint) {
    PaintStruct ps;
    const DcHandle dc = BeginPaint(h, &ps);
    FillRect(dc, ps.rcPaint, gPaintBrush);
    EndPaint(h, ps);
    return 0;
  }
  if (m == kWmEraseBkgnd) return 1;
  return DefWindowProcW(h, m, w, l);
}

// Registers the class on the first successful call and tries again later if that failed. A popup
// without a border or caption has no frame, so the size passed in is also the client size.
WindowHandle BenchWindow(int32_t clientWidth, int32_t clientHeight) {
  static bool registered = false;
  if (!registered) {
    WindowClass wc;
    wc.className = u"Bench";
    wc.proc = CountingProc;
    registered = RegisterClassW(wc) != 0;
  }
  return CreateWindowExW(0, u"Bench", u"", kWsPopup | kWsVisible, 0, 0,
                         clientWidth, clientHeight, {}, 0, nullptr, nullptr);
}

}  // namespace

// 1,000,000 messages posted, taken and dispatched to a window procedure.
void BM_PostGetDispatch(benchmark::State& state) {
  const WindowHandle w = BenchWindow(100, 100);
  Msg m;
  for (auto _ : state) {
    // Each message is taken before the next is posted, so these messages do not pile up and the
    // time is that of the round trip, not of a growing queue.
    for (int i = 0; i < kMessages; ++i) {
      PostMessageW(w, kWmUser, 1, 0);
      PeekMessageW(&m, WindowHandle{}, 0, 0, kPmRemove);
      DispatchMessageW(m);
    }
  }
  benchmark::DoNotOptimize(gSeen);
  DestroyWindow(w);
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PostGetDispatch)->Unit(benchmark::kMillisecond);

// The same through a std::deque and direct calls of the procedure.
void BM_DequeDirectCall(benchmark::State& state) {
  std::deque<Msg> queue;
  WindowProc proc = CountingProc;
  // Hides the pointer's value from the compiler, which could otherwise call CountingProc directly
  // or inline it.
  benchmark::DoNotOptimize(proc);
  Msg m;
  // The window handle stays at its default, which is enough because the kWmUser branch does not
  // use it.
  m.message = kWmUser;
  m.wParam = 1;
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) {
      queue.push_back(m);
      const Msg taken = queue.front();
      queue.pop_front();
      proc(taken.hwnd, taken.message, taken.wParam, taken.lParam);
    }
  }
  benchmark::DoNotOptimize(gSeen);
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_DequeDirectCall)->Unit(benchmark::kMillisecond);

// A 1920 x 1040 client invalidated and painted (one fill) through WM_PAINT.
void BM_InvalidateAndPaint(benchmark::State& state) {
  // Set before the window is created, because CountingProc fills with this brush as soon as the
  // visible window is painted.
  gPaintBrush = CreateSolidBrush(Rgb(10, 20, 30));
  const WindowHandle w = BenchWindow(1920, 1040);
  // Carries out the window's first paint before timing starts.
  UpdateWindow(w);
  for (auto _ : state) {
    // A null rectangle invalidates the whole client area. UpdateWindow then has WM_PAINT delivered
    // to the procedure at once, without waiting for a message loop.
    InvalidateRect(w, nullptr, true);
    UpdateWindow(w);
  }
  // The window goes before the brush, as its procedure could still paint with it.
  DestroyWindow(w);
  DeleteObject(gPaintBrush);
}
BENCHMARK(BM_InvalidateAndPaint)->Unit(benchmark::kMicrosecond);

// The same fill straight into a DIB of the client's size.
void BM_FillRectClientDib(benchmark::State& state) {
  // Has the same 1920 x 1040 size and colour as the window above, so the difference between the
  // two times is the cost of the window layer.
  Dib dib(1920, 1040);
  const BrushHandle brush = CreateSolidBrush(Rgb(10, 20, 30));
  for (auto _ : state) FillRect(dib.dc, Rect{0, 0, 1920, 1040}, brush);
  DeleteObject(brush);
}
BENCHMARK(BM_FillRectClientDib)->Unit(benchmark::kMicrosecond);
