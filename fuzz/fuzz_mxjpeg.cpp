// The JPEG decoder through its flat interface. The first byte chooses the
// options: bit 0 the 1/8-size decode, bit 1 going on after warnings, bits
// 2-4 the output colour space. Every call must return a status, never
// crash or write outside the band it was given.
//
// The kernel level of a run comes from TW_FUZZ_KERNELS: "portable" (no
// vector code), "sse2", or "avx2" (the default: the widest the processor
// has), so every decoding path is fuzzed on one machine.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "mxjpeg/mxjpeg.h"
#include "platform/cpu.h"

namespace {

// Headers above this many pixels are read but not decoded, so each run
// stays fast; the decoder's own limits are the format's.
constexpr uint64_t kMaxPixels = uint64_t(1) << 22;

struct Band {
  std::vector<uint8_t> bytes;
  int32_t bandHeight = 0;
  int32_t width = 0;
};

bool Begin(void* user, int32_t bandHeight, int32_t width) {
  auto* band = static_cast<Band*>(user);
  fuzz::Require(bandHeight >= 0 && width >= 0, "band sizes are not negative");
  band->bandHeight = bandHeight;
  band->width = width;
  band->bytes.assign(
      size_t(std::max(width, 1)) * size_t(std::max(bandHeight, 1)) * 4, 0);
  return true;
}

bool GetContent(void* user, MXJPEGRect rect, MXJPEGImageContent* out) {
  auto* band = static_cast<Band*>(user);
  fuzz::Require(size_t(rect.width) * rect.height * 4 <= band->bytes.size(),
                "a band rectangle fits the announced band");
  *out = {};
  for (int p = 0; p < 4; ++p) out->planes[p] = band->bytes.data() + p;
  out->columnStep = 4;
  out->rowStep = int32_t(rect.width) * 4;
  out->planeCount = 4;
  return true;
}

// Forces the processor's answers down to the level asked for; the codec
// takes its kernels from them when it starts.
void ChooseKernelLevel() {
  const char* level = std::getenv("TW_FUZZ_KERNELS");
  if (!level || !*level || std::strcmp(level, "avx2") == 0) {
    // The processor's own answers.
  } else if (std::strcmp(level, "sse2") == 0) {
    platform::SetProcessorHasAVX2ForTesting(0);
  } else if (std::strcmp(level, "portable") == 0) {
    platform::SetProcessorHasSSE2ForTesting(0);
    platform::SetProcessorHasAVX2ForTesting(0);
  } else {
    std::fprintf(stderr, "TW_FUZZ_KERNELS is portable, sse2 or avx2\n");
    std::abort();
  }
  platform::SetProcessorHasAVX512ForTesting(0);  // the encoder's only
  const bool sse2 = platform::ProcessorHasSSE2();
  const bool avx2 = sse2 && platform::ProcessorHasAVX2();
  std::fprintf(stderr, "JPEG decoder kernels: %s\n",
               avx2   ? "AVX2"
               : sse2 ? "SSE2"
                      : "portable");
  if (level && std::strcmp(level, "avx2") == 0 && !avx2)
    std::fprintf(stderr, "(this processor has no AVX2)\n");
}

bool Initialized() {
  static const bool ok = [] {
    ChooseKernelLevel();
    return MXJPEGLibInit() == 0;
  }();
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Require(Initialized(), "codec initialised");
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t control = data[0];
  static const int32_t kSpaces[] = {
      MXJPEGColorSpaceUnknown,       MXJPEGColorSpaceRGB,
      MXJPEGColorSpaceGray,          MXJPEGColorSpaceCMYK,
      MXJPEGColorSpaceUntransformed, MXJPEGColorSpaceFillRGB};
  const int32_t space = kSpaces[(control >> 2) % 6];

  MXJPEGDecodeOptions options;
  MXJPEGDecodeOptionsInitDefault(&options);
  if (control & 1) options.horizontalScale = options.verticalScale = 8;
  MXJPEGDecoder* decoder = nullptr;
  if (MXJPEGDecoderCreateUsingData(data + 1, uint32_t(size - 1), options,
                                   (control >> 1) & 1, nullptr, &decoder) != 0)
    return 0;
  MXJPEGHeader header{};
  if (MXJPEGDecoderReadHeader(decoder, nullptr, &header) == 0) {
    // The 1/8-size decode reports the reduced size but still reads every
    // block of the full image: the cap is on the coded size.
    const uint64_t pixels =
        uint64_t(header.width) * header.height * ((control & 1) ? 64 : 1);
    if (pixels <= kMaxPixels) {
      Band band;
      (void)MXJPEGDecoderReadTiledContent(
          decoder, space, {&band, Begin, GetContent, nullptr, nullptr});
    }
  }
  MXJPEGDecoderRelease(decoder);
  return 0;
}
