// The engine's strip reader: Deflate strips of a 24 MP 16-bit image read
// through fk_read_image next to bare zlib uncompress of the same strips,
// and the same image as LZW strips.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_values.h"
#include "fk/read/fk_ifd.h"
#include "fk/read/fk_read_image.h"

namespace {

// Builds a synthetic 16-bit image in memory, packs it strip by strip as Deflate and as LZW, and
// times the decoding of both through ReadImageInto, with a plain zlib loop over the same Deflate
// strips as the yardstick. The static fixture behind Shared() is built on first use, and each
// benchmark asks for it before its timed loop, so encoding stays out of the figures. The engine
// runs reuse one destination image and compare sample rows with the source after timing.
constexpr uint32_t kCols = 6000;
constexpr uint32_t kRows = 4000;
constexpr uint32_t kRowsPerStrip = 128;  // 32 strips: the inline table
// Rounds up: 4000 / 128 is 31.25, so 32 strips, the last holding 4000 - 31 * 128 = 32 rows.
constexpr uint32_t kStrips = (kRows + kRowsPerStrip - 1) / kRowsPerStrip;

using Bytes = std::vector<uint8_t>;

// TIFF's LZW: codes most significant bit first, widened one code early.
Bytes EncodeLZW(const Bytes& in) {
  Bytes out;
  uint64_t acc = 0;
  uint32_t bits = 0;
  // Old bits stay in acc above the live ones; the uint8_t casts drop them. At most 7 bits wait
  // between calls, so a 12-bit code leaves 19 live bits at most.
  auto put = [&](uint32_t code, uint32_t width) {
    acc = (acc << width) | code;
    bits += width;
    while (bits >= 8) {
      out.push_back(uint8_t(acc >> (bits - 8)));
      bits -= 8;
    }
  };
  std::unordered_map<uint32_t, uint32_t> table;
  uint32_t next = 258;
  uint32_t emitted = 0;
  // The width follows the decoder's table, which lags this one by an entry because the first code
  // after a clear adds none. With 254 codes emitted, decoderNext is 257 + 254 = 511, so the 255th
  // code is the first of 10 bits.
  auto width = [&] {
    const uint32_t decoderNext = emitted == 0 ? 258 : 257 + emitted;
    return decoderNext < 511    ? 9u
           : decoderNext < 1023 ? 10u
           : decoderNext < 2047 ? 11u
                                : 12u;
  };
  auto emit = [&](uint32_t code) {
    put(code, width());
    ++emitted;
  };
  put(256, 9);
  // -1 means no prefix is pending; otherwise w is the code of the longest match so far.
  int32_t w = -1;
  for (uint8_t k : in) {
    if (w < 0) {
      w = k;
      continue;
    }
    const uint32_t key = (uint32_t(w) << 8) | k;
    auto it = table.find(key);
    if (it != table.end()) {
      w = int32_t(it->second);
      continue;
    }
    emit(uint32_t(w));
    table[key] = next++;
    w = k;
    // Clearing here keeps codes within 12 bits. The clear code itself still goes out at the old
    // width, so emitted is reset after it. w survives the clear and becomes the first 9-bit code
    // of the new table.
    if (next >= 4094) {
      put(256, width());
      table.clear();
      next = 258;
      emitted = 0;
    }
  }
  if (w >= 0) emit(uint32_t(w));
  put(257, width());
  // Left-aligns the last 1 to 7 bits and pads with zeros.
  if (bits) out.push_back(uint8_t(acc << (8 - bits)));
  return out;
}

struct Fixture {
  Bytes pixels;  // little-endian 16-bit samples
  Bytes deflateFile;
  Bytes lzwFile;
  fk_ifd deflateIFD;
  fk_ifd lzwIFD;
  std::vector<std::pair<uint32_t, uint32_t>> deflateStrips;  // offset, count

  Fixture() {
    pixels.resize(size_t(kCols) * kRows * 2);
    uint32_t seed = 1;
    for (uint32_t r = 0; r < kRows; ++r) {
      for (uint32_t c = 0; c < kCols; ++c) {
        // Unsigned wraparound and a fixed seed give the same pixels on each run. Bits 16 to 21 add
        // noise of 0 to 63 to the gradient, and the mask wraps the sum at 16384.
        seed = seed * 1103515245u + 12345u;
        const uint32_t v = (r * 5 + c * 3 + ((seed >> 16) & 63)) & 0x3FFF;
        const size_t i = (size_t(r) * kCols + c) * 2;
        pixels[i] = uint8_t(v);
        pixels[i + 1] = uint8_t(v >> 8);
      }
    }
    Build(deflateFile, deflateIFD, kCompressionDeflate, &deflateStrips);
    Build(lzwFile, lzwIFD, kCompressionLZW, nullptr);
  }

  void Build(Bytes& file, fk_ifd& ifd, uint32_t compression,
             std::vector<std::pair<uint32_t, uint32_t>>* strips) {
    ifd.fImageWidth = kCols;
    ifd.fImageLength = kRows;
    ifd.fBitsPerSample[0] = 16;
    ifd.fSamplesPerPixel = 1;
    ifd.fCompression = compression;
    ifd.fPhotometricInterpretation = piBlackIsZero;
    ifd.fUsesStrips = true;
    // A strip is described as a tile as wide as the image.
    ifd.fTileWidth = kCols;
    ifd.fTileLength = kRowsPerStrip;
    ifd.fTileOffsetsCount = kStrips;
    ifd.fTileByteCountsCount = kStrips;
    const size_t stripBytes = size_t(kCols) * kRowsPerStrip * 2;
    for (uint32_t s = 0; s < kStrips; ++s) {
      const size_t begin = s * stripBytes;
      const size_t end = std::min(pixels.size(), begin + stripBytes);
      Bytes raw(pixels.begin() + begin, pixels.begin() + end);
      Bytes packed;
      if (compression == kCompressionDeflate) {
        // size goes in as the worst-case capacity and comes back as the packed length, to which
        // the buffer is then cut.
        uLongf size = compressBound(raw.size());
        packed.resize(size);
        compress2(packed.data(), &size, raw.data(), raw.size(), 6);
        packed.resize(size);
      } else {
        packed = EncodeLZW(raw);
      }
      // Must be taken before the insert below: the file's size at this point is where the strip
      // will start, 0 for the first.
      ifd.fTileOffset[s] = file.size();
      ifd.fTileByteCount[s] = uint32_t(packed.size());
      if (strips)
        strips->push_back({uint32_t(file.size()), uint32_t(packed.size())});
      file.insert(file.end(), packed.begin(), packed.end());
    }
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void ReadThroughEngine(benchmark::State& state, const Bytes& file,
                       const fk_ifd& ifd) {
  dng_host host;
  dng_simple_image image(dng_rect_int32(0, 0, kRows, kCols), 1,
                         kPixelType_uint16, host.Allocator());
  // The image's pages are touched once here, not on the first read.
  image.FillConstant(0, image.Bounds());
  for (auto _ : state) {
    // A new stream for each pass starts reading from the beginning again.
    dng_stream stream(file.data(), uint32_t(file.size()));
    stream.SetLittleEndian();
    ifd.ReadImageInto(host, stream, image);
    benchmark::DoNotOptimize(image.Bounds());
  }
  // The image must equal the source, else the figures mean nothing.
  dng_pixel_buffer buffer;
  image.GetPixelBuffer(buffer);
  // Checks rows 0, 997, 1994, 2991 and 3988, which fall in strips 0, 7, 15, 23 and 31, so the
  // short last strip is covered. The memcmp sets native samples against little-endian bytes and
  // thus relies on a little-endian machine.
  for (uint32_t r = 0; r < kRows; r += 997) {
    if (std::memcmp(buffer.ConstPixel_uint16(int32_t(r), 0),
                    Shared().pixels.data() + size_t(r) * kCols * 2,
                    kCols * 2) != 0) {
      state.SkipWithError("decoded image differs");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kCols * kRows * 2);
}

void BM_FkReadImageDeflate(benchmark::State& state) {
  ReadThroughEngine(state, Shared().deflateFile, Shared().deflateIFD);
}

void BM_ZlibUncompressSameStrips(benchmark::State& state) {
  const Fixture& f = Shared();
  Bytes out(size_t(kCols) * kRowsPerStrip * 2);
  for (auto _ : state) {
    for (const auto& strip : f.deflateStrips) {
      // uncompress overwrites size with the decoded length, so the capacity is set again for each
      // strip.
      uLongf size = out.size();
      if (uncompress(out.data(), &size, f.deflateFile.data() + strip.first,
                     strip.second) != Z_OK) {
        state.SkipWithError("uncompress failed");
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Counts decoded bytes, 48,000,000 a pass, as the engine runs do, so the rates compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * kCols * kRows * 2);
}

void BM_FkReadImageLZW(benchmark::State& state) {
  ReadThroughEngine(state, Shared().lzwFile, Shared().lzwIFD);
}

BENCHMARK(BM_FkReadImageDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompressSameStrips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FkReadImageLZW)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
