// Pixel-buffer kernels next to memcpy; camera-profile reading next to
// reading the same directory and values in bulk; lossless-JPEG tile decoding of
// a full-size Bayer DNG in megapixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_reference.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "dng/negative/dng_negative.h"
#include "dng/writer/dng_image_writer.h"

namespace {

// A 2048 x 2048 three-plane image: 24 MiB of uint16 samples.
constexpr int32_t kRows = 2048;
constexpr int32_t kCols = 2048;
constexpr uint32_t kPlanes = 3;
const dng_rect_int32 kArea(0, 0, kRows, kCols);

template <typename T>
dng_pixel_buffer Interleaved(std::vector<T>& data, uint32_t pixelType) {
  data.assign(size_t(kRows) * kCols * kPlanes, T(1));
  dng_pixel_buffer b;
  b.fArea = kArea;
  b.fPlanes = kPlanes;
  b.fRowStep = int32_t(kCols * kPlanes);
  b.fColStep = int32_t(kPlanes);
  b.fPlaneStep = 1;
  b.fPixelType = pixelType;
  b.fPixelSize = sizeof(T);
  b.fData = data.data();
  return b;
}

const int64_t kSourceBytes = int64_t(kRows) * kCols * kPlanes * 2;

// The reference: a plain memcpy of the same source bytes (24 MiB of uint16
// samples, 48 MiB of float samples).
void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_Memcpy)
    ->Arg(kSourceBytes)
    ->Arg(kSourceBytes * 2)
    ->Unit(benchmark::kMillisecond);

// Same layout: merges into one copy-bytes kernel call.
void BM_CopyContiguous16(benchmark::State& state) {
  std::vector<uint16_t> a, b;
  dng_pixel_buffer src = Interleaved(a, kPixelType_uint16);
  dng_pixel_buffer dst = Interleaved(b, kPixelType_uint16);
  for (auto _ : state) {
    dst.CopyAreaFrom(src, kArea, 0, 0, kPlanes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSourceBytes);
}
BENCHMARK(BM_CopyContiguous16)->Unit(benchmark::kMillisecond);

// Planar to interleaved: the copy-area kernel with strided destination.
void BM_CopyPlanarToInterleaved16(benchmark::State& state) {
  std::vector<uint16_t> a(size_t(kRows) * kCols * kPlanes, 1), b;
  dng_pixel_buffer src;
  src.fArea = kArea;
  src.fPlanes = kPlanes;
  src.fRowStep = kCols;
  src.fColStep = 1;
  src.fPlaneStep = kRows * kCols;
  src.fPixelType = kPixelType_uint16;
  src.fPixelSize = 2;
  src.fData = a.data();
  dng_pixel_buffer dst = Interleaved(b, kPixelType_uint16);
  for (auto _ : state) {
    dst.CopyAreaFrom(src, kArea, 0, 0, kPlanes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSourceBytes);
}
BENCHMARK(BM_CopyPlanarToInterleaved16)->Unit(benchmark::kMillisecond);

// Type conversions through the kernel table; bytes counted on the source.
void BM_Convert16ToFloat(benchmark::State& state) {
  std::vector<uint16_t> a;
  std::vector<float> b;
  dng_pixel_buffer src = Interleaved(a, kPixelType_uint16);
  dng_pixel_buffer dst = Interleaved(b, kPixelType_real32);
  for (auto _ : state) {
    dst.CopyAreaFrom(src, kArea, 0, 0, kPlanes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSourceBytes);
}
BENCHMARK(BM_Convert16ToFloat)->Unit(benchmark::kMillisecond);

void BM_ConvertFloatToOffset16(benchmark::State& state) {
  std::vector<float> a;
  std::vector<int16_t> b;
  dng_pixel_buffer src = Interleaved(a, kPixelType_real32);
  std::fill(a.begin(), a.end(), 0.25f);
  dng_pixel_buffer dst = Interleaved(b, kPixelType_int16);
  for (auto _ : state) {
    dst.CopyAreaFrom(src, kArea, 0, 0, kPlanes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSourceBytes * 2);
}
BENCHMARK(BM_ConvertFloatToOffset16)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------ camera profiles

std::vector<std::vector<uint8_t>>& DcpFiles() {
  static std::vector<std::vector<uint8_t>> files;
  return files;
}

// Reads the profile from memory, as a file already in the cache would be.
void BM_DcpRead(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = DcpFiles()[size_t(state.range(0))];
  for (auto _ : state) {
    dng_stream stream(bytes.data(), uint32_t(bytes.size()));
    dng_camera_profile profile;
    if (!profile.ReadFromStream(stream)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(profile.HueSatDeltas1().GetConstDeltas());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The bytes of one value of a TIFF type that a byte swap reverses (a
// rational's two words each); 0 for a type no reader knows.
uint32_t SwapUnit(uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;  // bytes, ASCII, undefined
    case 3:
    case 8:
      return 2;  // shorts
    case 4:
    case 5:
    case 9:
    case 10:
    case 11:
      return 4;  // longs, rationals, floats
    case 12:
      return 8;  // doubles
    default:
      return 0;
  }
}

uint32_t ValueBytes(uint16_t type) {
  return type == 5 || type == 10 ? 8 : SwapUnit(type);
}

// What the reader reads, at memory speed: the directory, then every tag's
// values out of the stream in one call, converted from the file's byte
// order only where it is not the processor's (as the reader does). False
// when the bytes are no profile directory.
bool ReadProfileValues(dng_stream& stream, std::vector<uint8_t>& values) {
  const uint64_t length = stream.TotalLength();
  if (length < 8) return false;
  const uint16_t order = stream.ReadU16();
  if (order != 0x4949 && order != 0x4D4D) return false;
  stream.SetLittleEndian(order == 0x4949);
  (void)stream.ReadU16();  // the profile's own magic, checked by the reader
  const uint64_t directory = stream.ReadU32();
  if (directory > length - 2) return false;
  stream.SeekForReading(directory);
  const uint32_t count = stream.ReadU16();
  if (directory + 2 + uint64_t(count) * 12 > length) return false;
  size_t used = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t entry = directory + 2 + uint64_t(i) * 12;
    stream.SeekForReading(entry + 2);
    const uint16_t type = stream.ReadU16();
    const uint64_t bytes = uint64_t(stream.ReadU32()) * ValueBytes(type);
    const uint64_t offset = bytes <= 4 ? entry + 8 : stream.ReadU32();
    if (offset > length || bytes > length - offset ||
        bytes > values.size() - used)
      return false;
    uint8_t* data = values.data() + used;
    stream.SeekForReading(offset);
    stream.ReadBytes(data, uint32_t(bytes));
    const uint32_t unit = SwapUnit(type);
    if (stream.SwapsBytes() && unit > 1)
      for (uint64_t k = 0; k + unit <= bytes; k += unit)
        std::reverse(data + k, data + k + unit);
    used += size_t(bytes);
  }
  return true;
}

// The floor beside BM_DcpRead: the same directory and values read as above.
void BM_DcpReadFloor(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = DcpFiles()[size_t(state.range(0))];
  std::vector<uint8_t> values(bytes.size());
  for (auto _ : state) {
    dng_stream stream(bytes.data(), uint32_t(bytes.size()));
    if (!ReadProfileValues(stream, values)) {
      state.SkipWithError("not a profile directory");
      break;
    }
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// ------------------------------------------------------- lossless JPEG

constexpr uint32_t kBayerRows = 4000;
constexpr uint32_t kBayerCols = 6000;

// A 14-bit mosaic with smooth gradients, flat patches and sensor noise,
// written tiled as lossless JPEG by our own writer.
const std::vector<uint8_t>& BayerDng() {
  static const std::vector<uint8_t> bytes = [] {
    dng_host host;
    auto negative = host.MakeNegative();
    negative->SetModelName("Bench Camera");
    negative->SetColorChannels(3);
    negative->SetColorKeys(0, 1, 2, 3);
    negative->SetBayerMosaic(1);
    negative->SetDefaultCropSize(kBayerCols, kBayerRows);
    auto profile = std::make_unique<dng_camera_profile>();
    profile->SetProfileName("Bench");
    profile->SetCalibrationIlluminant1(21);
    profile->SetColorMatrix1(
        dng_matrix_3by3(0.9, -0.2, -0.1, -0.3, 1.2, 0.1, -0.1, 0.2, 0.6));
    negative->AddProfile(std::move(profile));
    negative->SetWhiteLevel(16383);
    negative->SetBlackLevel(512);

    auto image = std::make_unique<dng_simple_image>(
        dng_rect_int32(0, 0, kBayerRows, kBayerCols), 1, kPixelType_uint16,
        host.Allocator());
    dng_pixel_buffer buffer;
    image->GetPixelBuffer(buffer);
    std::mt19937 random(20261216);
    std::normal_distribution<float> noise(0.0f, 24.0f);
    for (uint32_t r = 0; r < kBayerRows; ++r) {
      uint16_t* row = buffer.DirtyPixel_uint16(int32_t(r), 0, 0);
      for (uint32_t c = 0; c < kBayerCols; ++c) {
        const float gain = (r & 1) == (c & 1) ? 1.0f : 0.6f;
        float v = 600.0f + 9000.0f * float(r) / kBayerRows +
                  4000.0f * float(c) / kBayerCols;
        // A grid of flat patches over a quarter of the frame.
        if (r % 500 < 200 && c % 750 < 300)
          v = 1500.0f + 700.0f * float((r / 500 + c / 750) % 9);
        v = v * gain + noise(random);
        row[c] = uint16_t(std::clamp(v, 0.0f, 16383.0f));
      }
    }
    negative->SetStage1Image(std::move(image));

    dng_memory_stream stream(host.Allocator());
    dng_image_writer writer;
    writer.WriteDng(host, stream, *negative, nullptr, 7, nullptr);
    std::vector<uint8_t> out(size_t(stream.TotalLength()));
    stream.SeekForReading(0);
    stream.ReadBytes(out.data(), uint32_t(out.size()));
    return out;
  }();
  return bytes;
}

void BM_LosslessJpegDecode(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = BayerDng();
  dng_host host;
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  dng_info info;
  info.ParseStream(host, stream);
  info.FinishParse(host);
  if (info.fMainIndex < 0) {
    state.SkipWithError("no raw image");
    return;
  }
  const dng_ifd& raw = *info.fIFD[size_t(info.fMainIndex)];
  dng_simple_image image(
      dng_rect_int32(0, 0, int32_t(raw.fImageLength), int32_t(raw.fImageWidth)),
      raw.fSamplesPerPixel, kPixelType_uint16, host.Allocator());
  for (auto _ : state) {
    raw.ReadImageInto(host, stream, image);
    benchmark::ClobberMemory();
  }
  const double pixels = double(raw.fImageLength) * raw.fImageWidth;
  state.counters["MP/s"] = benchmark::Counter(
      double(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LosslessJpegDecode)->Unit(benchmark::kMillisecond);

// Registered at start-up: one pair per file of the shared profile folder.
const bool kDcpRegistered = [] {
  const std::filesystem::path folder =
      std::filesystem::path(TW_SHARED_DATA_DIR) / "dcp";
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".dcp") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    DcpFiles().emplace_back(std::istreambuf_iterator<char>(in),
                            std::istreambuf_iterator<char>());
    const int64_t index = int64_t(DcpFiles().size() - 1);
    const std::string name = path.stem().string();
    benchmark::RegisterBenchmark(("BM_DcpRead/" + name).c_str(), BM_DcpRead)
        ->Arg(index)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_DcpReadFloor/" + name).c_str(),
                                 BM_DcpReadFloor)
        ->Arg(index)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
