/*
 * Times the colour engine at several levels: pixel layout conversion, whole profile-to-profile
 * transforms, the optimised 8-bit transforms and the bare CMYK grid kernels. Where there is a
 * counterpart, Little CMS runs on the same generated frame. EngineSetup and OptimizedSetup build
 * an engine context and a transform before the timed loop and release them after it, so profile
 * reading and transform building stay out of the figures. The benchmark arguments pick the profile
 * pair or kind, the frame pattern and, for the engine transforms, the kernels and threading.
 */
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chrel/api/chrel_api.h"
#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_options.h"
#include "chrel/core/chrel_status.h"
#include "chrel/core/chrel_work_buffers.h"
#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/kernels/cmyk_grid_kernels.h"
#include "chrel/kernels/layout_convert.h"
#include "chrel/optimized/chrel_grid_transforms.h"
#include "chrel/optimized/chrel_matrix_transforms.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/transforms/chrel_composite_transforms.h"
#include "chrel/transforms/chrel_transform.h"

namespace {

using chrel::ChrelFourCC;

// The image window's road: its 16-bit buffer to the transform's 15-bit form
// and back, in place.
void BM_ConvertXRGBToPRGBInPlace(benchmark::State& state) {
  chrel::ChrelInitKernelSuite(true);
  chrel::ChrelEvalContext context;
  const auto pixels = uint32_t(state.range(0));
  std::vector<uint16_t> buffer(size_t(pixels) * 4);
  // The multiplier is odd, so the 16384 samples, cut to 16 bits, are all different.
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint16_t(i * 977);
  for (auto _ : state) {
    // Source and destination are the same buffer, and each iteration starts from what the last
    // round trip left there. That keeps copying out of the timing.
    bool ok = chrel::ConvertLayout(buffer.data(), buffer.data(), pixels,
                                   ChrelFourCC("XRGB"), ChrelFourCC("PRGB"), 0,
                                   context);
    // With &= the way back runs even if the first conversion failed, so the work per iteration
    // stays the same.
    ok &= chrel::ConvertLayout(buffer.data(), buffer.data(), pixels,
                               ChrelFourCC("PRGB"), ChrelFourCC("XRGB"), 0,
                               context);
    benchmark::DoNotOptimize(ok);
  }
  // Times two, because each iteration converts every pixel there and back.
  state.SetItemsProcessed(int64_t(state.iterations()) * pixels * 2);
}
BENCHMARK(BM_ConvertXRGBToPRGBInPlace)->Arg(4096);

// A 15-to-8 reduction with and without dithering.
void BM_ConvertPRGBToPrgb(benchmark::State& state) {
  chrel::ChrelInitKernelSuite(true);
  chrel::ChrelEvalContext context;
  const uint32_t pixels = 4096;
  std::vector<uint16_t> source(size_t(pixels) * 4);
  // The remainder keeps samples within 0 to 32768, the span of the 15-bit form, instead of the
  // full 16-bit range.
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = uint16_t(i * 131 % 32769);
  std::vector<uint8_t> destination(size_t(pixels) * 4);
  for (auto _ : state) {
    // The benchmark argument goes in as the dither setting: 0 is off, 1 is on. The other
    // conversions here pass 0.
    bool ok = chrel::ConvertLayout(source.data(), destination.data(), pixels,
                                   ChrelFourCC("PRGB"), ChrelFourCC("prgb"),
                                   int(state.range(0)), context);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
}
BENCHMARK(BM_ConvertPRGBToPrgb)->Arg(0)->Arg(1);

}  // namespace

// The main road: an engine transform between two shared profiles over a
// 1920 x 1080 frame, next to Little CMS on the same pixels.
namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file in binary mode, byte for byte. A file that cannot be opened gives an empty
// vector and no error, so the shared profiles must be in place before the results mean anything.
Bytes ReadSharedProfile(const char* name) {
  std::ifstream file(std::string(TW_SHARED_DATA_DIR) + "/icc/" + name,
                     std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

constexpr uint32_t kFramePixels = 1920 * 1080;
// The index is the pair argument of the benchmarks, so a change of order changes what existing
// results refer to.
const char* const kPairs[3][2] = {{"ProPhoto-v4.icc", "sRGB-v4.icc"},
                                  {"Rec2020-v4.icc", "DisplayP3-v4.icc"},
                                  {"sRGB-v4.icc", "ProPhoto-v4.icc"}};

// Range 0: pair; range 1: 0 gradient, 1 noise (range 2 of the engine's
// benchmarks: the kernel table's state).
template <class T>
std::vector<T> Frame(bool noise) {
  // Four channels per pixel. Channel 0 is the pad and stays 0; only the three after it are filled.
  std::vector<T> v(size_t(kFramePixels) * 4, 0);
  // A fixed seed gives the same noise on every run and for every benchmark with the same sample
  // type, which keeps the engine and Little CMS figures comparable.
  uint32_t seed = 12345;
  const uint32_t full = sizeof(T) == 1 ? 255 : 65535;
  for (uint32_t i = 0; i < kFramePixels; ++i) {
    const uint32_t x = i % 1920, y = i / 1920;
    for (int c = 0; c < 3; ++c) {
      uint32_t value;
      if (noise) {
        // A linear congruential generator modulo 2^32. Its lowest bits repeat after short periods,
        // so the low eight are dropped before the value is cut to the sample range.
        seed = seed * 1664525u + 1013904223u;
        value = (seed >> 8) % (full + 1);
      } else {
        // Red rises with x, green with y and blue along the diagonal. The divisors are the last
        // coordinates, 1919, 1079 and their sum 2998, so each ramp ends exactly at full. The
        // largest product, 2998 * 65535, still fits in 32 bits. In 8 bits, red at x = 960 is 960 *
        // 255 / 1919 = 127.
        value = (c == 0   ? x * full / 1919
                 : c == 1 ? y * full / 1079
                          : (x + y) * full / 2998);
      }
      v[size_t(i) * 4 + 1 + c] = T(value);
    }
  }
  return v;
}

// Holds one context and one transform for the length of a benchmark. The profile references are
// locals of the constructor and do not outlast it.
struct EngineSetup {
  chrel::ChrelGlobals* context = nullptr;
  chrel::ChrelTransform* transform = nullptr;
  EngineSetup(int pair, bool workers) {
    chrel::ChrelClientInfo info;
    chrel::ChrelInitClientInfo(&info, 2);
    chrel::ChrelCreateGlobals(&context, &info);
    // Set before the transform is made. Without workers the calling thread does all the work, as
    // the single-thread figures need.
    if (!workers)
      chrel::ChrelSetOption(context, chrel::kChrelOptionMultiprocessing, 0);
    const Bytes a = ReadSharedProfile(kPairs[pair][0]);
    const Bytes b = ReadSharedProfile(kPairs[pair][1]);
    chrel::ChrelRef<chrel::ChrelProfile> s(chrel::ChrelMakeMemoryProfileCopy(
        context, a.data(), uint32_t(a.size())));
    chrel::ChrelRef<chrel::ChrelProfile> d(chrel::ChrelMakeMemoryProfileCopy(
        context, b.data(), uint32_t(b.size())));
    chrel::ChrelEngineRequest r;
    r.source = s.Get();
    r.destination = d.Get();
    // The same number as INTENT_RELATIVE_COLORIMETRIC, the intent the Little CMS benchmarks ask
    // for. The two must agree for the comparison to hold.
    r.intent = 1;
    transform = chrel::MakeEngineTransform(context, r);
  }
  ~EngineSetup() {
    // The transform was made in this context, so it is released before the context is disposed.
    transform->Release();
    chrel::ChrelDisposeGlobals(context);
  }
};

// Range 2 is the option "pOpt": 0 portable kernels, 1 SSE2 kernels; range
// 3 the option "MPS ": 0 the calling thread alone, 1 the worker threads.
void SetKernelTable(benchmark::State& state) {
  // Takes no engine context, unlike the threading option, which EngineSetup sets on its own
  // context.
  chrel::ChrelInitKernelSuite(state.range(2) != 0);
}

void BM_EngineXRGBInPlace(benchmark::State& state) {
  EngineSetup setup(int(state.range(0)), state.range(3) != 0);
  SetKernelTable(state);
  const auto frame = Frame<uint16_t>(state.range(1) != 0);
  auto work = frame;
  for (auto _ : state) {
    // A fresh copy of the frame each time, outside the timing.
    state.PauseTiming();
    // The transform writes over its input. Without this copy the second iteration would convert
    // pixels that were already converted, and the content would drift from the chosen pattern.
    std::copy(frame.begin(), frame.end(), work.begin());
    state.ResumeTiming();
    setup.transform->ApplyToBuffers(work.data(), work.data(), kFramePixels,
                                    ChrelFourCC("XRGB"), ChrelFourCC("XRGB"),
                                    false);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFramePixels);
}
// Arguments in order: pair, pattern, kernel table, workers; 16 combinations. Pair 2 is left out
// here.
BENCHMARK(BM_EngineXRGBInPlace)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_EnginePrgb(benchmark::State& state) {
  EngineSetup setup(int(state.range(0)), state.range(3) != 0);
  SetKernelTable(state);
  const auto frame = Frame<uint8_t>(state.range(1) != 0);
  // A separate output leaves the frame untouched, so this loop needs neither the copy nor the
  // paused timer of the in-place benchmark.
  std::vector<uint8_t> out(frame.size());
  for (auto _ : state) {
    setup.transform->ApplyToBuffers(frame.data(), out.data(), kFramePixels,
                                    ChrelFourCC("prgb"), ChrelFourCC("prgb"),
                                    false);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFramePixels);
}
BENCHMARK(BM_EnginePrgb)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// T must match the sample size of format: uint16_t with TYPE_ARGB_16, uint8_t with TYPE_ARGB_8.
// cmsDoTransform takes untyped pointers, so the compiler cannot catch a mismatch, which would run
// past the buffers or use only part of them.
template <class T>
void LcmsFrame(benchmark::State& state, cmsUInt32Number format) {
  const int pair = int(state.range(0));
  const Bytes a = ReadSharedProfile(kPairs[pair][0]);
  const Bytes b = ReadSharedProfile(kPairs[pair][1]);
  cmsHPROFILE s = cmsOpenProfileFromMem(a.data(), cmsUInt32Number(a.size()));
  cmsHPROFILE d = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
  // Flags of 0 leave Little CMS's default optimisation on, so the engine is measured against its
  // usual speed.
  cmsHTRANSFORM t =
      cmsCreateTransform(s, format, d, format, INTENT_RELATIVE_COLORIMETRIC, 0);
  const auto frame = Frame<T>(state.range(1) != 0);
  std::vector<T> out(frame.size());
  for (auto _ : state) {
    cmsDoTransform(t, frame.data(), out.data(), kFramePixels);
    benchmark::DoNotOptimize(out.data());
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(s);
  cmsCloseProfile(d);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFramePixels);
}

void BM_LcmsARGB16(benchmark::State& state) {
  LcmsFrame<uint16_t>(state, TYPE_ARGB_16);
}
BENCHMARK(BM_LcmsARGB16)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_LcmsARGB8(benchmark::State& state) {
  LcmsFrame<uint8_t>(state, TYPE_ARGB_8);
}
BENCHMARK(BM_LcmsARGB8)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The 8-bit optimised transforms beside Little CMS's 8-bit transforms, one
// thread each, on the same frame.
namespace {

// The values are passed as benchmark arguments and appear in the result names, so reordering them
// changes what a result refers to. The two Lab kinds have no case of their own in OptimizedSetup
// and take the default branch; a new kind needs its own case or it would be timed as a Lab grid.
enum OptimizedKind {
  kProPhotoGridTetrahedral,  // what ProPhoto -> sRGB is optimised to
  kProPhotoGridTrilinear,
  kProPhotoMatrixViaXYZ,  // the two matrix classes through flat XYZ
  kLabGridTrilinear,      // Lab D50 -> sRGB
  kLabGridTetrahedral,
  kSRGBToProPhotoMatrix,  // sRGB -> ProPhoto, one matrix class
};

// Builds the one optimised transform that the kind asks for. transform stays null if a matrix form
// cannot be had, and the caller must test for that before use.
struct OptimizedSetup {
  chrel::ChrelGlobals* context = nullptr;
  chrel::ChrelTransform* transform = nullptr;

  // Needs context to be set already. The callers put the result in a ChrelRef, since these engine
  // transforms serve only as the source from which the optimised ones are built.
  chrel::ChrelTransform* Engine(chrel::ChrelProfile* from,
                                chrel::ChrelProfile* to) {
    chrel::ChrelEngineRequest r;
    r.source = from;
    r.destination = to;
    r.intent = 1;
    return chrel::MakeEngineTransform(context, r);
  }

  explicit OptimizedSetup(int kind) {
    using chrel::ChrelRef;
    using chrel::ChrelTransform;
    chrel::ChrelClientInfo info;
    chrel::ChrelInitClientInfo(&info, 2);
    chrel::ChrelCreateGlobals(&context, &info);
    // One thread, to match the single-threaded Little CMS runs.
    chrel::ChrelSetOption(context, chrel::kChrelOptionMultiprocessing, 0);
    const Bytes a = ReadSharedProfile("ProPhoto-v4.icc");
    const Bytes b = ReadSharedProfile("sRGB-v4.icc");
    ChrelRef<chrel::ChrelProfile> pro(chrel::ChrelMakeMemoryProfileCopy(
        context, a.data(), uint32_t(a.size())));
    ChrelRef<chrel::ChrelProfile> srgb(chrel::ChrelMakeMemoryProfileCopy(
        context, b.data(), uint32_t(b.size())));
    // The Lab and flat XYZ profiles are made for every kind, used or not; this is setup and is not
    // timed.
    ChrelRef<chrel::ChrelProfile> lab(
        chrel::ChrelLabD50Profile(context, false));
    ChrelRef<chrel::ChrelProfile> flat(
        chrel::ChrelBuiltinFlatXYZProfile(context));
    switch (kind) {
      case kProPhotoGridTetrahedral:
      case kProPhotoGridTrilinear: {
        ChrelRef<ChrelTransform> e(Engine(pro.Get(), srgb.Get()));
        // The last argument chooses the interpolation: true for tetrahedral, false for trilinear.
        transform = chrel::ChrelMakeOptimizedRGBtoRGB(
            context, *e.Get(), kind == kProPhotoGridTetrahedral);
        break;
      }
      case kProPhotoMatrixViaXYZ: {
        // Goes in two halves that meet in flat XYZ: ProPhoto to XYZ and XYZ to sRGB. Each engine
        // transform supplies the matrix form for its half, and the two optimised halves are then
        // joined into one transform.
        ChrelRef<ChrelTransform> in(Engine(pro.Get(), flat.Get()));
        ChrelRef<ChrelTransform> out(Engine(flat.Get(), srgb.Get()));
        chrel::ChrelRGBToXYZForm toXYZ;
        chrel::ChrelXYZToRGBForm fromXYZ;
        // Returning here still completes the object, so the destructor runs and disposes the
        // context; transform is left null.
        if (!in->GetRGBToXYZMatrix(toXYZ) || !out->GetXYZToRGBMatrix(fromXYZ))
          return;
        // Inside this case a and b are the two halves and hide the profile bytes of the same
        // names.
        ChrelRef<ChrelTransform> a(chrel::ChrelMakeOptimizedMatrixRGBtoXYZ(
            context, in->DestinationFlatXYZ(), toXYZ));
        ChrelRef<ChrelTransform> b(chrel::ChrelMakeOptimizedXYZtoMatrixRGB(
            context, out->SourceFlatXYZ(), fromXYZ));
        transform = chrel::ChrelConcat(*a.Get(), *b.Get());
        break;
      }
      case kSRGBToProPhotoMatrix: {
        ChrelRef<ChrelTransform> e(Engine(srgb.Get(), pro.Get()));
        chrel::ChrelRGBToRGBForm form;
        // Here one matrix form covers the whole way from RGB to RGB, so no XYZ stage is needed.
        if (!e->GetRGBToRGBMatrix(form)) return;
        transform = chrel::ChrelMakeOptimizedMatrixRGBtoRGB(context, form);
        break;
      }
      default: {
        // Both Lab kinds arrive here, and the kind again picks the interpolation.
        ChrelRef<ChrelTransform> e(Engine(lab.Get(), srgb.Get()));
        transform = chrel::ChrelMakeOptimizedLabToRGB(
            context, *e.Get(), kind == kLabGridTetrahedral);
        break;
      }
    }
  }
  ~OptimizedSetup() {
    // Null after a failed matrix lookup, while the context still has to be disposed.
    if (transform) transform->Release();
    chrel::ChrelDisposeGlobals(context);
  }
};

// Range 0: the kind above; range 1: 0 gradient, 1 noise. Little CMS's
// 8-bit forms of the same pairs: BM_LcmsARGB8 (pair 0 ProPhoto -> sRGB,
// pair 2 sRGB -> ProPhoto) and BM_LcmsALab8.
void BM_Optimized8(benchmark::State& state) {
  const int kind = int(state.range(0));
  OptimizedSetup setup(kind);
  // Marks the run as skipped with a message, so a missing form does not show up as a time.
  if (!setup.transform) {
    state.SkipWithError("no matrix form");
    return;
  }
  const bool lab = kind == kLabGridTrilinear || kind == kLabGridTetrahedral;
  // For the Lab kinds the same frame bytes are simply declared to be Lab; the output is RGB for
  // every kind.
  const uint32_t from = lab ? ChrelFourCC("plab") : ChrelFourCC("prgb");
  const auto frame = Frame<uint8_t>(state.range(1) != 0);
  std::vector<uint8_t> out(frame.size());
  for (auto _ : state) {
    setup.transform->ApplyToBuffers(frame.data(), out.data(), kFramePixels,
                                    from, ChrelFourCC("prgb"), false);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFramePixels);
}
BENCHMARK(BM_Optimized8)
    ->ArgsProduct({{kProPhotoGridTetrahedral, kProPhotoGridTrilinear,
                    kProPhotoMatrixViaXYZ, kLabGridTrilinear,
                    kLabGridTetrahedral, kSRGBToProPhotoMatrix},
                   {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Little CMS's 8-bit Lab D50 -> sRGB on the same frame read as Lab.
void BM_LcmsALab8(benchmark::State& state) {
  const Bytes b = ReadSharedProfile("sRGB-v4.icc");
  // A null white point means D50 in Little CMS, which matches the D50 Lab profile on the engine's
  // side.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHPROFILE d = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
  cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_ALab_8, d, TYPE_ARGB_8,
                                       INTENT_RELATIVE_COLORIMETRIC, 0);
  const auto frame = Frame<uint8_t>(state.range(1) != 0);
  std::vector<uint8_t> out(frame.size());
  for (auto _ : state) {
    cmsDoTransform(t, frame.data(), out.data(), kFramePixels);
    benchmark::DoNotOptimize(out.data());
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  cmsCloseProfile(d);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFramePixels);
}
// The single 0 is not read. It fills the first place so that the pattern stays in range 1, as in
// the other benchmarks.
BENCHMARK(BM_LcmsALab8)
    ->ArgsProduct({{0}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The two CMYK grid kernels with SSE2 forms, each beside its portable twin,
// on grids of random nodes. Range 0: 0 CMYK to XYZ portable, 1 its SSE2
// form, 2 CMYK to RGB simplex portable, 3 its SSE2 form; range 1: 0
// gradient, 1 noise.
void BM_CMYKGridKernel(benchmark::State& state) {
  const int kind = int(state.range(0));
  uint32_t seed = 99;
  // Gives the top byte of each generator step. The seed is captured by reference and runs on
  // through both fills, so the two grids differ from each other but are the same on every run.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return uint8_t(seed >> 24);
  };
  // Nine planes of 9 * 9 * 9 = 729 nodes, with three bytes a node for Lab and four for RGB: 19683
  // and 26244 bytes.
  std::vector<uint8_t> lab(9 * 729 * 3), rgb(9 * 729 * 4);
  for (auto& b : lab) b = next();
  for (auto& b : rgb) b = next();
  chrel::ChrelCMYKtoLabGridFields labFields{};
  chrel::ChrelCMYKtoRGBGridFields rgbFields{};
  // A straight line from 0-255 to 0-32768 for every ink: 0 gives 0, 128 gives 32897 >> 1 = 16448
  // and 255 gives 65536 >> 1 = 32768. Only the Lab grid's curves are filled in.
  for (int ink = 0; ink < 4; ++ink)
    for (int v = 0; v < 256; ++v)
      labFields.curves[ink][v] = uint16_t((v * 257 + 1) >> 1);
  for (int i = 0; i < 9; ++i) {
    // Raw pointers into the vectors, so lab and rgb must neither be resized nor go away while the
    // kernels run.
    labFields.planes[i] = lab.data() + i * 729 * 3;
    rgbFields.planes[i] = rgb.data() + i * 729 * 4;
  }
  // The frame's pad, R, G, B bytes read as C, M, Y, K.
  const auto frame = Frame<uint8_t>(state.range(1) != 0);
  // Eight bytes a pixel, twice the size of the frame; one buffer serves all four kernels.
  std::vector<uint8_t> out(size_t(kFramePixels) * 8);
  for (auto _ : state) {
    // The switch sits inside the timed loop but runs once per frame of about two million pixels,
    // so its cost does not show.
    switch (kind) {
      case 0:
        chrel::ChrelKernelCMYKtoXYZ(frame.data(), out.data(), kFramePixels,
                                    &labFields);
        break;
      case 1:
        chrel::ChrelKernelCMYKtoXYZSSE2(frame.data(), out.data(), kFramePixels,
                                        &labFields);
        break;
      case 2:
        chrel::ChrelKernelCMYKtoRGBSimplex(frame.data(), out.data(),
                                           kFramePixels, &rgbFields);
        break;
      default:
        chrel::ChrelKernelCMYKtoRGBSimplexSSE2(frame.data(), out.data(),
                                               kFramePixels, &rgbFields);
        break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFramePixels);
}
// Kinds 0 and 1 are one pair and 2 and 3 the other, so each portable figure is read against the
// one after it with the same pattern.
BENCHMARK(BM_CMYKGridKernel)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
