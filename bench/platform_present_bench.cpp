// The presenter's damage upload of a whole 1920 x 1080 window, next to a
// plain SDL streaming-texture update of the same pixels (and SDL's window
// surface update) on the same private Xvfb, each iteration the whole way
// to the server.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/ui/def_window.h"
#include "platform/ui/present/presenter.h"
#include "platform/ui/presentation.h"
#include "platform/ui/windows.h"
#include "tests/platform/ui/present/xvfb_server.h"

namespace {

using namespace platform;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// One server for the whole run, stopped when the program ends.
twtest::XvfbServer* Server() {
  // The initializer runs once, on the first call. If the start fails, the reason is printed and
  // the null pointer stays, so later calls do not try again and the benchmarks skip themselves.
  static std::unique_ptr<twtest::XvfbServer> server = [] {
    std::string why;
    auto s = twtest::XvfbServer::Start(&why);
    if (!s) std::fprintf(stderr, "no Xvfb: %s\n", why.c_str());
    return s;
  }();
  return server.get();
}

// Packs x * 7 + y into the low byte, y into the second and a constant 0x40 into the third. Pixel
// (10, 3) gives 73, or 0x49, in the low byte and 0x400349 in all. The three benchmarks share it so
// that they send the same picture.
uint32_t Pattern(int32_t x, int32_t y) {
  return (uint32_t(x * 7 + y) & 0xFF) | (uint32_t(y & 0xFF) << 8) | 0x400000;
}

void BM_PresenterWholeWindow(benchmark::State& state) {
  // The order matters: the server is started before the presenter, and the presenter is not
  // started when there is no server.
  if (!Server() || !StartPresenter()) {
    state.SkipWithError("no display");
    return;
  }
  WindowClass wc;
  wc.className = u"PresentBench";
  wc.proc = DefWindowProcW;
  RegisterClassW(wc);
  const WindowHandle w = CreateWindowExW(0, u"PresentBench", u"Present bench",
                                         kWsPopup | kWsVisible, 0, 0, kWidth,
                                         kHeight, {}, 0, nullptr, nullptr);
  std::shared_ptr<Surface> fb;
  // Looks up the new window's framebuffer by its handle. The shared pointer keeps the surface
  // alive for the loop on its own account.
  for (const PresentedWindow& p : PresentedWindows())
    if (p.window == w) fb = p.framebuffer;
  if (!fb) {
    state.SkipWithError("no framebuffer");
    return;
  }
  for (int32_t y = 0; y < fb->Height(); ++y)
    for (int32_t x = 0; x < fb->Width(); ++x) fb->Set(x, y, Pattern(x, y));
  // Settles the work left from creating the window before timing begins, so it does not land in
  // the first iteration.
  SyncPresenter();
  for (auto _ : state) {
    // The pixels stay the same between iterations, so the whole surface is marked as damaged each
    // time to make the flush upload all of it again.
    fb->AddDamage(fb->Bounds());
    FlushPresenter();
    SyncPresenter();
  }
  // One iteration moves 1920 x 1080 x 4 = 8,294,400 bytes. The cast comes first so that the
  // product is computed in 64 bits; a 32-bit int would overflow after 258 iterations.
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
  DestroyWindow(w);
  SyncPresenter();
  StopPresenter();
  UnregisterClassW(u"PresentBench", nullptr);
}
// Real time is used because much of the work happens in the server process, which this thread's
// CPU time would not show.
BENCHMARK(BM_PresenterWholeWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SdlUpdateWindowSurface(benchmark::State& state) {
  if (!Server()) {
    state.SkipWithError("no display");
    return;
  }
  // Has to come before SDL_Init, which reads the variable when it picks the video driver. The last
  // argument replaces a value already set.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("SDL bench", 0, 0, kWidth, kHeight,
                                        SDL_WINDOW_BORDERLESS);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface) {
    state.SkipWithError(SDL_GetError());
    SDL_Quit();
    return;
  }
  SDL_LockSurface(surface);
  for (int32_t y = 0; y < surface->h; ++y) {
    // Rows are found through the pitch, in bytes, because a surface row may be longer than its
    // width times 4.
    auto* row = reinterpret_cast<uint32_t*>(
        static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int32_t x = 0; x < surface->w; ++x) row[x] = Pattern(x, y);
  }
  SDL_UnlockSurface(surface);
  // One untimed update first, so that the cost of the first transfer stays out of the measurement.
  SDL_UpdateWindowSurface(window);
  for (auto _ : state) SDL_UpdateWindowSurface(window);
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
  SDL_DestroyWindow(window);
  SDL_Quit();
}
BENCHMARK(BM_SdlUpdateWindowSurface)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SdlTextureUpdate(benchmark::State& state) {
  if (!Server()) {
    state.SkipWithError("no display");
    return;
  }
  setenv("SDL_VIDEODRIVER", "x11", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("SDL texture bench", 0, 0, kWidth,
                                        kHeight, SDL_WINDOW_BORDERLESS);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  // This format is 32 bits per pixel with the top byte unused, so the values from Pattern fit
  // without conversion. A null window or renderer falls through to a null texture, and one check
  // covers all three.
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
               : nullptr;
  if (!texture) {
    state.SkipWithError(SDL_GetError());
    SDL_Quit();
    return;
  }
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      pixels[size_t(y) * kWidth + x] = Pattern(x, y);
  for (auto _ : state) {
    // The pitch is in bytes, 7680 for a row. The null rectangles here and in the copy stand for
    // the whole texture and the whole target.
    SDL_UpdateTexture(texture, nullptr, pixels.data(), kWidth * 4);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
  // Taken down in the reverse order of creation, since the texture belongs to the renderer and the
  // renderer to the window.
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
}
BENCHMARK(BM_SdlTextureUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
