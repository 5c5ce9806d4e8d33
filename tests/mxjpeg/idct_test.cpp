// Dequantisation and the inverse DCT: the DC value, reduced transforms
// against the full one, the SSE2 forms against the portable ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>

#include "jpeg_test_util.h"
#include "mxjpeg/decoder/dct_decoder.h"
#include "mxjpeg/decoder/idct.h"
#include "mxjpeg/memory_reader.h"
#include "mxjpeg/zigzag.h"
#include "platform/cpu.h"
#include "test_env.h"

namespace mxtest {
namespace idct_test {

using MXJPEG::QuantizationTable;

QuantizationTable Table(uint16_t value) {
  uint16_t values[64];
  for (auto& v : values) v = value;
  QuantizationTable t;
  t.Set(values);
  return t;
}

QuantizationTable RandomTable(std::mt19937& rng, int most) {
  uint16_t values[64];
  for (auto& v : values) v = uint16_t(1 + rng() % most);
  QuantizationTable t;
  t.Set(values);
  return t;
}

TEST(InverseDCT, FactorsCarryTheAANScaleOfRowAndColumn) {
  const QuantizationTable t = Table(16);
  EXPECT_EQ(t.fixed[0], 16 * 65536);
  const double a1 = 1.3870399, a2 = 1.306563;
  EXPECT_NEAR(t.factors[1], 16 * a1, 1e-4);
  EXPECT_NEAR(t.factors[8 * 2 + 1], 16 * a2 * a1, 1e-4);
  EXPECT_EQ(t.fixed[9],
            int32_t(std::trunc(double(t.factors[9]) * 65536 + 0.5)));
}

// Every factor is the float nearest to the exact product of the two AAN
// scales and the value (worked out here in 64-bit extended precision,
// where it is exact), for every 16-bit value at every position.
TEST(InverseDCT, FactorsAreTheNearestFloatsToTheExactProducts) {
  const float aan[8] = {1.0f, 1.3870399f,  1.306563f,  1.1758755f,
                        1.0f, 0.78569496f, 0.5411951f, 0.27589938f};
  static_assert(std::numeric_limits<long double>::digits >= 64);
  for (uint32_t start = 0; start < 65536; ++start) {
    uint16_t values[64];
    for (int z = 0; z < 64; ++z) values[z] = uint16_t(start + 1021u * z);
    QuantizationTable t;
    t.Set(values);
    for (int z = 0; z < 64; ++z) {
      const long double exact =
          (static_cast<long double>(aan[z / 8]) * values[z]) * aan[z % 8];
      const float factor = static_cast<float>(exact);
      ASSERT_EQ(t.factors[z], factor) << values[z] << " at " << z;
      const auto q = static_cast<int64_t>(
          std::trunc(static_cast<double>(factor) * 65536.0 + 0.5));
      ASSERT_EQ(t.fixed[z], int32_t(uint32_t(q))) << values[z] << " at " << z;
      ASSERT_EQ(uint32_t(int32_t(t.halves[2 * z])) +
                    (uint32_t(uint16_t(t.halves[2 * z + 1])) << 16),
                uint32_t(q));
    }
  }
}

TEST(InverseDCT, ADCOnlyBlockGivesSixtyFourEqualValues) {
  for (int q : {1, 3, 16, 255, 4000}) {
    for (int d : {-1024, -37, -1, 0, 1, 5, 127, 1023}) {
      const QuantizationTable t = Table(uint16_t(q));
      int16_t block[64] = {};
      block[0] = int16_t(d);
      const int32_t q0 = int32_t(std::trunc(q * 65536.0 + 0.5));
      const int16_t expected = int16_t((int64_t(d) * q0 + 0x7FFF) >> 16);
      EXPECT_EQ(MXJPEG::DCValue(block[0], t), expected);
      int16_t out[64];
      MXJPEG::InverseDCTFull(out, block, t, 8);
      for (int16_t v : out) ASSERT_EQ(v, expected) << q << " " << d;
      MXJPEG::InverseDCT(out, block, t, 8, 1);
      for (int16_t v : out) ASSERT_EQ(v, expected);
    }
  }
}

// Coefficients in the first n zigzag positions only.
void RandomBlock(std::mt19937& rng, int16_t* block, int n, int range) {
  for (int k = 0; k < 64; ++k) block[k] = 0;
  for (int k = 0; k < n; ++k)
    block[MXJPEG::kZigZag[k]] = int16_t(int(rng() % (2 * range + 1)) - range);
}

TEST(InverseDCT, ReducedTransformsEqualTheFullOneOnRandomBlocks) {
  MXJPEG::SetInverseDCTUsesSSE2(false);
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    const QuantizationTable t = RandomTable(rng, i % 2 ? 255 : 40);
    int16_t block[64];
    const int n = 1 + int(rng() % 10);
    RandomBlock(rng, block, n, i % 3 ? 60 : 1000);
    int16_t full[64], reduced[64];
    MXJPEG::InverseDCTFull(full, block, t, 8);
    MXJPEG::InverseDCT(reduced, block, t, 8, n);
    for (int k = 0; k < 64; ++k) ASSERT_EQ(reduced[k], full[k]) << i;
  }
}

// Every block of the shared files, with its own table and its count.
struct Recorded {
  std::vector<std::array<int16_t, 64>> blocks;
  std::vector<int> tables;
  QuantizationTable quant[4];
};

class TableRecorder : public BlockRecorder {
 public:
  Recorded* out;
  int tq[4] = {};
  void QuantizationTable(uint8_t, const uint16_t* values, uint8_t id) override {
    out->quant[id].Set(values);
  }
  void FrameHeader(uint16_t w, uint16_t h,
                   const MXJPEG::FrameComponentRecord* c,
                   uint8_t count) override {
    BlockRecorder::FrameHeader(w, h, c, count);
    for (int i = 0; i < count; ++i) tq[i] = c[i].tq;
  }
  void Block(const int16_t* coefficients, uint8_t component, int32_t) override {
    std::array<int16_t, 64> b;
    std::copy(coefficients, coefficients + 64, b.begin());
    out->blocks.push_back(b);
    out->tables.push_back(tq[component]);
  }
};

Recorded RecordBlocks(const Bytes& jpeg) {
  Recorded r;
  MXJPEG::MemoryReaderState state{jpeg.data(), uint32_t(jpeg.size()), 0};
  MXJPEGDecodeOptions options;
  MXJPEGDecodeOptionsInitDefault(&options);
  MXJPEG::DCTDecoder decoder(MXJPEG::MakeMemoryReader(&state), options, true,
                             nullptr);
  TableRecorder recorder;
  recorder.out = &r;
  decoder.SetContentHandler(&recorder);
  EXPECT_EQ(decoder.ReadCoefficients(), 0);
  return r;
}

int CountOf(const std::array<int16_t, 64>& block) {
  int count = 1;
  for (int k = 1; k < 64; ++k)
    if (block[MXJPEG::kZigZag[k]]) count = k + 1;
  return count;
}

class InverseDCTFiles : public CodecTest {};

TEST_F(InverseDCTFiles, ReducedAndFullAgreeOnEveryBlock) {
  MX_REQUIRE_SHARED_DATA();
  MXJPEG::SetInverseDCTUsesSSE2(false);
  for (const char* name :
       {"testorig.jpg", "jpg-progressive.jpg", "restarts.jpg",
        "testorig_422_ifast_opt.jpg", "jpg-gray.jpg"}) {
    SCOPED_TRACE(name);
    const Recorded r = RecordBlocks(ReadFile(JpegDataPath(name)));
    ASSERT_FALSE(r.blocks.empty());
    for (size_t i = 0; i < r.blocks.size(); ++i) {
      int16_t full[64], chosen[64];
      const QuantizationTable& t = r.quant[r.tables[i]];
      MXJPEG::InverseDCTFull(full, r.blocks[i].data(), t, 8);
      MXJPEG::InverseDCT(chosen, r.blocks[i].data(), t, 8,
                         CountOf(r.blocks[i]));
      for (int k = 0; k < 64; ++k) ASSERT_EQ(chosen[k], full[k]) << i;
    }
  }
}

// The SSE2 forms round the column results to 16 bits early; they stay
// within two units (a quarter of a sample level) of the portable form.
TEST_F(InverseDCTFiles, SSE2FormsStayCloseToThePortableOnes) {
  MX_REQUIRE_SHARED_DATA();
  int worst = 0;
  for (const char* name : {"testorig.jpg", "jpg-progressive.jpg",
                           "restarts.jpg", "testorig_422_ifast_opt.jpg"}) {
    const Recorded r = RecordBlocks(ReadFile(JpegDataPath(name)));
    for (size_t i = 0; i < r.blocks.size(); ++i) {
      const QuantizationTable& t = r.quant[r.tables[i]];
      alignas(16) int16_t portable[64], sse2[64];
      MXJPEG::InverseDCTFull(portable, r.blocks[i].data(), t, 8);
      MXJPEG::InverseDCTFullSSE2(sse2, r.blocks[i].data(), t, 8);
      for (int k = 0; k < 64; ++k)
        worst = std::max(worst, std::abs(portable[k] - sse2[k]));
      if (CountOf(r.blocks[i]) <= 10) {
        MXJPEG::InverseDCT4x4SSE2(sse2, r.blocks[i].data(), t, 8);
        for (int k = 0; k < 64; ++k)
          worst = std::max(worst, std::abs(portable[k] - sse2[k]));
      }
    }
  }
  EXPECT_LE(worst, 2);
}

// The AVX2 form gives the SSE2 form's samples exactly: on every block of
// the shared files, and on random blocks up to the coefficients' limits
// against tables that reach 16 bits (products past 32 bits wrap alike).
TEST_F(InverseDCTFiles, AVX2FormEqualsTheSSE2One) {
  if (!platform::ProcessorHasAVX2())
    GTEST_SKIP() << "the processor has no AVX2";
  auto expectEqual = [](const int16_t* block, const QuantizationTable& t) {
    alignas(16) int16_t sse2[64], avx2[64];
    MXJPEG::InverseDCTFullSSE2(sse2, block, t, 8);
    MXJPEG::InverseDCTFullAVX2(avx2, block, t, 8);
    for (int k = 0; k < 64; ++k) ASSERT_EQ(avx2[k], sse2[k]) << k;
  };
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    const QuantizationTable t = RandomTable(rng, i % 3 ? 255 : 65535);
    int16_t block[64];
    RandomBlock(rng, block, 1 + int(rng() % 64), i % 2 ? 1023 : 32767);
    expectEqual(block, t);
  }
  if (!SharedDataPresent()) return;
  for (const char* name : {"testorig.jpg", "jpg-progressive.jpg",
                           "restarts.jpg", "testorig_422_ifast_opt.jpg"}) {
    const Recorded r = RecordBlocks(ReadFile(JpegDataPath(name)));
    for (size_t i = 0; i < r.blocks.size(); ++i)
      expectEqual(r.blocks[i].data(), r.quant[r.tables[i]]);
  }
}

// The AVX2 2x2 transform gives the portable one's samples exactly, with
// coefficients and tables up to their limits (products past 32 bits wrap
// alike) and with zero rows and columns that take the portable shortcuts.
TEST(InverseDCT, AVX2TwoByTwoEqualsThePortableOne) {
  if (!platform::ProcessorHasAVX2())
    GTEST_SKIP() << "the processor has no AVX2";
  std::mt19937 rng(23);
  for (int i = 0; i < 4000; ++i) {
    const QuantizationTable t = RandomTable(rng, i % 3 ? 255 : 65535);
    const int limit = i % 2 ? 1023 : 32767;
    int16_t block[64] = {};
    for (int k : {0, 1, 8, 9})
      if (rng() % 4) block[k] = int16_t(int(rng() % (2 * limit + 1)) - limit);
    alignas(16) int16_t portable[8 * 12], avx2[8 * 12];
    std::fill(std::begin(portable), std::end(portable), int16_t(0x1234));
    std::fill(std::begin(avx2), std::end(avx2), int16_t(0x1234));
    MXJPEG::InverseDCT2x2(portable, block, t, 12);
    MXJPEG::InverseDCT2x2AVX2(avx2, block, t, 12);
    for (int k = 0; k < 8 * 12; ++k) ASSERT_EQ(avx2[k], portable[k]) << i;
  }
}

// Corrupt coefficients against 16-bit tables overflow 32 bits; the
// arithmetic wraps and nothing outside the block is touched.
TEST(InverseDCT, OverflowingBlocksStayInsideTheirOutput) {
  const QuantizationTable t = Table(65535);
  int16_t block[64];
  for (int k = 0; k < 64; ++k) block[k] = int16_t(k % 2 ? 32767 : -32768);
  alignas(16) int16_t out[8 * 16];
  for (int16_t& v : out) v = 0x1234;
  MXJPEG::InverseDCTFull(out, block, t, 16);
  MXJPEG::InverseDCTFullSSE2(out, block, t, 16);
  MXJPEG::InverseDCT4x4SSE2(out, block, t, 16);
  MXJPEG::InverseDCT2x2(out, block, t, 16);
  if (platform::ProcessorHasAVX2()) {
    MXJPEG::InverseDCTFullAVX2(out, block, t, 16);
    MXJPEG::InverseDCT2x2AVX2(out, block, t, 16);
  }
  for (int r = 0; r < 8; ++r)
    for (int c = 8; c < 16; ++c) EXPECT_EQ(out[r * 16 + c], 0x1234);
  // The DC shortcut: -32768 x (65535 << 16) wraps to 2^31 in 32 bits, whose
  // rounded upper half is -32768 in every sample of the block only.
  EXPECT_EQ(MXJPEG::DCValue(-32768, t), -32768);
  int16_t dcOnly[64] = {-32768};
  MXJPEG::InverseDCT(out, dcOnly, t, 16, 1);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 16; ++c)
      EXPECT_EQ(out[r * 16 + c], c < 8 ? -32768 : 0x1234);
}

}  // namespace idct_test
}  // namespace mxtest
