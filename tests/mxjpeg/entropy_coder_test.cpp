// The encoder's entropy coding bit by bit: DC differences, AC runs with
// ZRL and EOB, the packed form of the two-pass mode, progressive bands
// with their end-of-band runs, and the tables the modes write.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "encode_test_util.h"
#include "jpeg_test_util.h"
#include "mxjpeg/encoder/entropy_coder.h"
#include "mxjpeg/zigzag.h"
#include "platform/cpu.h"
#include "test_env.h"

namespace mxtest {
namespace entropy_coder_test {

class EntropyCoding : public CodecTest {};

// Coded bits as '0' and '1', stuffed zeros removed, the padding kept.
std::string BitsOf(const Bytes& bytes) {
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && bytes[i - 1] == 0xFF && bytes[i] == 0) continue;
    for (int b = 7; b >= 0; --b) s += ((bytes[i] >> b) & 1) ? '1' : '0';
  }
  return s;
}

std::string Code(uint32_t bits, int length) {
  std::string s;
  for (int b = length - 1; b >= 0; --b) s += ((bits >> b) & 1) ? '1' : '0';
  return s;
}

std::string Symbol(const MXJPEG::HuffmanTable& t, int symbol) {
  EXPECT_GT(t.Length(symbol), 0) << "symbol " << symbol << " has no code";
  return Code(t.Code(symbol), t.Length(symbol));
}

// Runs `code` on a coder over a fresh stream; the bits it wrote, without
// the final padding.
template <typename F>
std::string Coded(F code) {
  VectorWriter writer;
  const MXJPEGWriter record = writer.Record();
  std::string bits;
  {
    MXJPEG::JPEGOutputStream out(record.userData, record.write);
    MXJPEG::EntropyCoder coder(out);
    code(coder);
    coder.FlushBits();
    (void)out.Flush();
  }
  return BitsOf(writer.bytes);
}

// Tables in which every symbol used below has a code.
struct Tables {
  MXJPEG::HuffmanTable dc, ac;
  Tables() {
    for (int c = 0; c <= 11; ++c) dc.Count(c);
    for (int run = 0; run < 16; ++run)
      for (int size = 1; size <= 10; ++size) ac.Count(run << 4 | size);
    for (int i = 0; i < 5; ++i) ac.Count(0x00);
    ac.Count(0xF0);
    for (int r = 1; r <= 14; ++r) ac.Count(r << 4);
    dc.Build();
    ac.Build();
  }
};

// Pads a coded string to whole bytes with 1-bits, as FlushBits does.
std::string Padded(std::string s) {
  while (s.size() % 8) s += '1';
  return s;
}

TEST_F(EntropyCoding, DifferencesOfMinusAndPlusOneAreCategoryOne) {
  const Tables t;
  struct Case {
    int16_t dc;
    const char* extra;
  };
  for (const Case c : {Case{-1, "0"}, Case{1, "1"}}) {
    int16_t block[64] = {};
    block[0] = c.dc;
    int16_t predictor = 0;
    const std::string bits = Coded([&](MXJPEG::EntropyCoder& coder) {
      MXJPEG::EncodeBlock(coder, block, &predictor, t.dc, t.ac);
    });
    EXPECT_EQ(bits, Padded(Symbol(t.dc, 1) + c.extra + Symbol(t.ac, 0x00)));
    EXPECT_EQ(predictor, c.dc);
  }
}

TEST_F(EntropyCoding, AnEmptyBlockIsItsDifferenceAndEOB) {
  const Tables t;
  int16_t block[64] = {};
  block[0] = 37;
  int16_t predictor = 30;  // difference 7: category 3, bits 111
  const std::string bits = Coded([&](MXJPEG::EntropyCoder& coder) {
    MXJPEG::EncodeBlock(coder, block, &predictor, t.dc, t.ac);
  });
  EXPECT_EQ(bits, Padded(Symbol(t.dc, 3) + "111" + Symbol(t.ac, 0x00)));
}

TEST_F(EntropyCoding, ALastCoefficientLeavesNoEOB) {
  const Tables t;
  int16_t block[64] = {};
  block[63] = -2;  // after 62 zeros: three ZRL, then run 14, size 2
  int16_t predictor = 0;
  const std::string bits = Coded([&](MXJPEG::EntropyCoder& coder) {
    MXJPEG::EncodeBlock(coder, block, &predictor, t.dc, t.ac);
  });
  EXPECT_EQ(bits,
            Padded(Symbol(t.dc, 0) + Symbol(t.ac, 0xF0) + Symbol(t.ac, 0xF0) +
                   Symbol(t.ac, 0xF0) + Symbol(t.ac, 0xE2) + "01"));
}

TEST_F(EntropyCoding, TwentyZerosCodeZRLAndThenRunFour) {
  const Tables t;
  int16_t block[64] = {};
  block[21] = 5;  // entries 1..20 zero
  int16_t predictor = 0;
  const std::string bits = Coded([&](MXJPEG::EntropyCoder& coder) {
    MXJPEG::EncodeBlock(coder, block, &predictor, t.dc, t.ac);
  });
  EXPECT_EQ(bits, Padded(Symbol(t.dc, 0) + Symbol(t.ac, 0xF0) +
                         Symbol(t.ac, 0x43) + "101" + Symbol(t.ac, 0x00)));
}

// Values near the edge of the small-value table (and past it) code as their
// symbol and category bits after any run.
TEST_F(EntropyCoding, ValuesAroundTheSmallValueTableCodeAsSymbolAndBits) {
  const Tables t;
  for (const int value : {1, -1, 31, -31, 32, -32, 33, -33, 500, -1000})
    for (const int run : {0, 7, 15}) {
      int16_t block[64] = {};
      block[1 + run] = int16_t(value);
      block[2 + run] = 3;
      int16_t predictor = 0;
      const std::string bits = Coded([&](MXJPEG::EntropyCoder& coder) {
        MXJPEG::EncodeBlock(coder, block, &predictor, t.dc, t.ac);
      });
      const int size = std::bit_width(uint32_t(std::abs(value)));
      const uint32_t extra = uint32_t(value < 0 ? value - 1 : value);
      EXPECT_EQ(bits, Padded(Symbol(t.dc, 0) + Symbol(t.ac, run << 4 | size) +
                             Code(extra & ((1u << size) - 1), size) +
                             Symbol(t.ac, 0x02) + "11" + Symbol(t.ac, 0x00)))
          << value << " after " << run;
    }
}

// The packed form the two-pass mode keeps, and the transposed order of the
// SSE2 transform, code exactly like the block.
TEST_F(EntropyCoding, PackedAndTransposedBlocksCodeLikeTheirBlocks) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    int16_t block[64];
    for (int k = 0; k < 64; ++k) {
      const int kind = int(rng() % 4);
      block[k] = kind < 2    ? 0
                 : kind == 2 ? int16_t(int(rng() % 65) - 32)
                             : int16_t(int(rng() % 2047) - 1023);
    }
    if (round % 3 == 0) block[63] = 0;
    if (round % 5 == 0)
      for (int k = 1; k < 40; ++k) block[k] = 0;
    int16_t packed[64];
    std::copy(block, block + 64, packed);
    MXJPEG::HuffmanTable dc, ac;
    int16_t p = 0;
    MXJPEG::GatherBlockStatistics(packed, &p, dc, ac);
    dc.Build();
    ac.Build();
    int16_t p1 = 0, p2 = 0;
    const std::string plain = Coded([&](MXJPEG::EntropyCoder& coder) {
      MXJPEG::EncodeBlock(coder, block, &p1, dc, ac);
    });
    const std::string fromPacked = Coded([&](MXJPEG::EntropyCoder& coder) {
      MXJPEG::EncodePackedBlock(coder, packed, &p2, dc, ac);
    });
    ASSERT_EQ(plain, fromPacked) << "round " << round;
    int16_t transposed[64];
    for (int z = 0; z < 64; ++z)
      transposed[MXJPEG::kZigZagTransposed.index[z]] = block[z];
    int16_t p3 = 0;
    const std::string fromTransposed = Coded([&](MXJPEG::EntropyCoder& coder) {
      MXJPEG::EncodeTransposedBlock(coder, transposed, &p3, dc, ac);
    });
    ASSERT_EQ(plain, fromTransposed) << "round " << round;
    // Statistics from the transposed block count the same symbols.
    MXJPEG::HuffmanTable dc2, ac2;
    int16_t p4 = 0;
    MXJPEG::GatherTransposedBlockStatistics(transposed, &p4, dc2, ac2);
    dc2.Build();
    ac2.Build();
    EXPECT_EQ(p4, p);
    for (const auto& [one, other] : {std::pair{&dc, &dc2}, {&ac, &ac2}}) {
      ASSERT_EQ(one->ValueCount(), other->ValueCount()) << "round " << round;
      for (int l = 1; l <= 16; ++l) EXPECT_EQ(one->Bits(l), other->Bits(l));
      for (int i = 0; i < one->ValueCount(); ++i)
        EXPECT_EQ(one->Values()[i], other->Values()[i]) << "round " << round;
    }
    for (int k = 1; k < 64; ++k) {
      if (block[k] == 0) continue;
      EXPECT_GE(uint16_t(packed[k]), 4096) << "round " << round << " " << k;
    }
  }
}

using Block = std::array<int16_t, 64>;

// Blocks in zigzag order for the coders' tests: empty ones, runs of 16 and
// more, values past the small-value table in either half of the zigzag
// order, full blocks, a last entry that leaves no EOB, DC differences of
// every size.
std::vector<Block> MixedBlocks() {
  std::mt19937 rng(23);
  std::vector<Block> blocks(12000);
  for (size_t b = 0; b < blocks.size(); ++b) {
    auto& block = blocks[b];
    block.fill(0);
    const int kind = int(b % 6);
    const int density = kind == 0 ? 0 : kind == 1 ? 2 : kind == 5 ? 100 : 30;
    for (int k = 1; k < 64; ++k) {
      if (int(rng() % 100) >= density) continue;
      const int large = int(rng() % 10);
      block[size_t(k)] = large == 0   ? int16_t(int(rng() % 2047) - 1023)
                         : large == 1 ? int16_t(rng() % 2 ? 32 : -33)
                                      : int16_t(int(rng() % 63) - 31);
    }
    if (kind == 4) block[size_t(rng() % 2 ? 63 : 17 + rng() % 47)] = 1;
    block[0] = int16_t(int(rng() % 4095) - 2047);
  }
  return blocks;
}

std::vector<Block> Transposed(const std::vector<Block>& blocks) {
  std::vector<Block> out(blocks.size());
  for (size_t b = 0; b < blocks.size(); ++b)
    for (int z = 0; z < 64; ++z)
      out[b][MXJPEG::kZigZagTransposed.index[z]] = blocks[b][size_t(z)];
  return out;
}

// The block coders write the same bytes over a run of blocks (the pending
// bits carry from block to block): the packed form, which looks for 0xFF
// at every drain, the transposed form, which stuffs a block late, and the
// AVX-512 and AVX2 forms where the processor has them, the transposed
// forms also given runs of blocks in one call (as an MCU's are). The
// blocks give enough bytes for stuffing and several buffer flushes; short
// runs end after each block, so a last block's stuffing is checked too.
TEST_F(EntropyCoding, BlockCodersWriteTheSameBytes) {
  const std::vector<Block> blocks = MixedBlocks();
  MXJPEG::HuffmanTable dc, ac;
  std::vector<Block> packed = blocks;
  int16_t p = 0;
  for (auto& block : packed)
    MXJPEG::GatherBlockStatistics(block.data(), &p, dc, ac);
  dc.Build();
  ac.Build();
  const std::vector<Block> transposed = Transposed(blocks);
  enum Form {
    kPacked,
    kTransposed,
    kAVX512,
    kAVX2,
    kTransposedRuns,
    kAVX512Runs,
    kAVX2Runs
  };
  const auto code = [&](Form form, size_t count, int* writes) {
    MXJPEG::SetEntropyCodingUsesAVX512(form == kAVX512 || form == kAVX512Runs);
    MXJPEG::SetEntropyCodingUsesAVX2(form == kAVX2 || form == kAVX2Runs);
    VectorWriter writer;
    const MXJPEGWriter record = writer.Record();
    MXJPEG::JPEGOutputStream out(record.userData, record.write);
    MXJPEG::EntropyCoder coder(out);
    int16_t predictor = 0;
    if (form >= kTransposedRuns) {
      // Runs of 6, 1, 16 and 3 blocks, over and over.
      const size_t lengths[] = {6, 1, MXJPEG::kMaxTransposedBlocks, 3};
      for (size_t b = 0, r = 0; b < count; ++r) {
        const size_t n = std::min(lengths[r % 4], count - b);
        MXJPEG::TransposedBlock run[MXJPEG::kMaxTransposedBlocks];
        for (size_t i = 0; i < n; ++i)
          run[i] = {transposed[b + i].data(), &predictor, &dc, &ac};
        coder.EnsureRoom(int32_t(n));
        MXJPEG::EncodeTransposedBlocks(coder, run, int32_t(n));
        b += n;
      }
    }
    for (size_t b = 0; form < kTransposedRuns && b < count; ++b) {
      coder.EnsureRoom();
      if (form == kPacked)
        MXJPEG::EncodePackedBlock(coder, packed[b].data(), &predictor, dc, ac);
      else
        MXJPEG::EncodeTransposedBlock(coder, transposed[b].data(), &predictor,
                                      dc, ac);
    }
    coder.FlushBits();
    (void)out.Flush();
    *writes = writer.writes;
    return writer.bytes;
  };
  int writes = 0;
  const Bytes reference = code(kPacked, blocks.size(), &writes);
  EXPECT_GE(writes, 4);
  int stuffed = 0;
  for (size_t i = 1; i < reference.size(); ++i)
    stuffed += reference[i - 1] == 0xFF && reference[i] == 0;
  EXPECT_GT(stuffed, 100);
  std::vector<Form> forms = {kTransposed, kTransposedRuns};
  if (platform::ProcessorHasAVX512()) {
    forms.push_back(kAVX512);
    forms.push_back(kAVX512Runs);
  }
  if (platform::ProcessorHasAVX2()) {
    forms.push_back(kAVX2);
    forms.push_back(kAVX2Runs);
  }
  for (const Form form : forms) {
    EXPECT_EQ(code(form, blocks.size(), &writes), reference) << form;
    for (size_t count = 1; count <= 60; ++count)
      ASSERT_EQ(code(form, count, &writes), code(kPacked, count, &writes))
          << form << ", " << count << " blocks";
  }
}

// The AVX-512 and AVX2 statistics (where the processor has them), given
// runs of blocks, count the SSE2 form's symbols block by block, and the DC
// predictor ends the same.
TEST_F(EntropyCoding, TheVectorStatisticsCountTheSSE2FormsSymbols) {
  enum Form { kSSE2, kAVX512, kAVX2 };
  std::vector<Form> forms;
  if (platform::ProcessorHasAVX512()) forms.push_back(kAVX512);
  if (platform::ProcessorHasAVX2()) forms.push_back(kAVX2);
  if (forms.empty()) GTEST_SKIP() << "the processor has no AVX2";
  const std::vector<Block> transposed = Transposed(MixedBlocks());
  const auto gather = [&](Form form, MXJPEG::HuffmanTable& dc,
                          MXJPEG::HuffmanTable& ac) {
    MXJPEG::SetEntropyCodingUsesAVX512(form == kAVX512);
    MXJPEG::SetEntropyCodingUsesAVX2(form == kAVX2);
    int16_t predictor = 0;
    if (form == kSSE2) {
      for (const Block& block : transposed)
        MXJPEG::GatherTransposedBlockStatistics(block.data(), &predictor, dc,
                                                ac);
      return predictor;
    }
    // Runs of 1 to 7 consecutive blocks.
    for (size_t b = 0, n = 1; b < transposed.size(); b += n, n = n % 7 + 1)
      MXJPEG::GatherTransposedBlocksStatistics(
          transposed[b].data(), int32_t(std::min(n, transposed.size() - b)),
          &predictor, dc, ac);
    return predictor;
  };
  MXJPEG::HuffmanTable dc, ac;
  const int16_t predictor = gather(kSSE2, dc, ac);
  EXPECT_GT(ac.CountOf(0xF0), 0u);  // ZRLs were counted
  EXPECT_GT(ac.CountOf(0x0A), 0u);  // and values past the table
  for (const Form form : forms) {
    MXJPEG::HuffmanTable dc2, ac2;
    EXPECT_EQ(gather(form, dc2, ac2), predictor) << form;
    for (int symbol = 0; symbol < 256; ++symbol) {
      EXPECT_EQ(dc2.CountOf(symbol), dc.CountOf(symbol))
          << form << " " << symbol;
      EXPECT_EQ(ac2.CountOf(symbol), ac.CountOf(symbol))
          << form << " " << symbol;
    }
  }
}

// Reads coded bands back with the table's codes (T.81 G.1.2.2): symbols
// matched by code, end-of-band runs, ZRL and values.
class BandReader {
 public:
  BandReader(const std::string& bits, const MXJPEG::HuffmanTable& table)
      : bits_(bits), table_(table) {}
  bool Read(int ss, int se, int16_t* block) {
    std::fill(block, block + 64, int16_t(0));
    if (run_ > 0) {
      --run_;
      return true;
    }
    for (int k = ss; k <= se;) {
      int symbol = -1;
      if (!Symbol(&symbol)) return false;
      const int r = symbol >> 4, size = symbol & 15;
      if (size == 0) {
        if (r == 15) {
          k += 16;
          continue;
        }
        run_ = (1 << r) - 1 + int(Take(r));
        return true;
      }
      k += r;
      const uint32_t v = Take(size);
      block[k++] = int16_t(v >> (size - 1) ? int(v) : int(v) - (1 << size) + 1);
    }
    return true;
  }

 private:
  uint32_t Take(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n && at_ < bits_.size(); ++i)
      v = v << 1 | uint32_t(bits_[at_++] == '1');
    return v;
  }
  bool Symbol(int* symbol) {
    for (int s = 0; s < 256; ++s) {
      const int n = table_.Length(s);
      if (n == 0 || at_ + size_t(n) > bits_.size()) continue;
      if (bits_.compare(at_, size_t(n), Code(table_.Code(s), n)) == 0) {
        at_ += size_t(n);
        *symbol = s;
        return true;
      }
    }
    return false;
  }
  const std::string& bits_;
  const MXJPEG::HuffmanTable& table_;
  size_t at_ = 0;
  int run_ = 0;
};

// Statistics and coding agree, so the coded bands read back exactly,
// runs of empty bands (longer than EOB14 holds) included.
TEST_F(EntropyCoding, CodedBandsReadBack) {
  std::mt19937 rng(5);
  std::vector<std::array<int16_t, 64>> blocks(40000);
  for (auto& b : blocks)
    for (int k = 0; k < 64; ++k)
      b[size_t(k)] = rng() % 7 == 0 ? int16_t(int(rng() % 61) - 30) : 0;
  for (size_t i = 100; i < 35000; ++i) blocks[i].fill(0);
  for (const auto& band : {std::pair{1, 5}, std::pair{6, 63}}) {
    MXJPEG::HuffmanTable table;
    uint16_t run = 0;
    for (const auto& b : blocks)
      MXJPEG::GatherBandStatistics(b.data(), band.first, band.second, table,
                                   &run);
    MXJPEG::FinishBandStatistics(table, &run);
    table.Build();
    uint16_t codeRun = 0;
    const std::string bits = Coded([&](MXJPEG::EntropyCoder& coder) {
      for (const auto& b : blocks)
        MXJPEG::EncodeBandBlock(coder, b.data(), band.first, band.second, table,
                                &codeRun);
      MXJPEG::EncodeEOBRun(coder, table, &codeRun);
    });
    EXPECT_EQ(codeRun, 0);
    BandReader reader(bits, table);
    for (size_t i = 0; i < blocks.size(); ++i) {
      int16_t back[64];
      ASSERT_TRUE(reader.Read(band.first, band.second, back)) << i;
      for (int k = band.first; k <= band.second; ++k)
        ASSERT_EQ(back[k], blocks[i][size_t(k)]) << "block " << i << " " << k;
    }
  }
}

TEST_F(EntropyCoding, ThirtyTwoThousandEmptyBandsAreOneEOB14) {
  MXJPEG::HuffmanTable table;
  table.Count(0xE0);
  table.Count(0x01);
  table.Build();
  const int16_t empty[64] = {};
  uint16_t run = 0;
  const std::string bits = Coded([&](MXJPEG::EntropyCoder& coder) {
    for (int i = 0; i < 32767; ++i)
      MXJPEG::EncodeBandBlock(coder, empty, 6, 63, table, &run);
  });
  EXPECT_EQ(run, 0);
  EXPECT_EQ(bits, Padded(Symbol(table, 0xE0) + std::string(14, '1')));
}

TEST_F(EntropyCoding, ARunBeforeAValueIsCodedFirst) {
  MXJPEG::HuffmanTable table;
  for (int s : {0x00, 0x10, 0x20, 0x01, 0x21}) table.Count(s);
  table.Build();
  const int16_t empty[64] = {};
  int16_t value[64] = {};
  value[3] = 1;  // band 1..5: run 2, size 1
  uint16_t run = 0;
  const std::string bits = Coded([&](MXJPEG::EntropyCoder& coder) {
    for (int i = 0; i < 5; ++i)
      MXJPEG::EncodeBandBlock(coder, empty, 1, 5, table, &run);
    MXJPEG::EncodeBandBlock(coder, value, 1, 5, table, &run);
  });
  // Five empty bands: EOB2 and the low bits 01 of 5; then run 2, size 1,
  // and the band's trailing zeros start a new run of one.
  EXPECT_EQ(bits,
            Padded(Symbol(table, 0x20) + "01" + Symbol(table, 0x21) + "1"));
  EXPECT_EQ(run, 1);
}

TEST_F(EntropyCoding, FlushBitsPadsWithOnesAndStuffs) {
  EXPECT_EQ(Coded([](MXJPEG::EntropyCoder& coder) { coder.Put(0b0, 1); }),
            "01111111");
  VectorWriter writer;
  const MXJPEGWriter record = writer.Record();
  {
    MXJPEG::JPEGOutputStream out(record.userData, record.write);
    MXJPEG::EntropyCoder coder(out);
    coder.Put(0b111, 3);
    coder.FlushBits();
    (void)out.Flush();
  }
  EXPECT_EQ(writer.bytes, (Bytes{0xFF, 0x00}));
}

TEST_F(EntropyCoding, CategoriesComeFromTheBitLength) {
  struct Case {
    uint32_t magnitude;
    int category;
  };
  for (const Case c :
       {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{255, 8},
        Case{256, 9}, Case{1023, 10}, Case{2047, 11}, Case{32768, 16}})
    EXPECT_EQ(MXJPEG::MagnitudeCategory(c.magnitude), c.category)
        << c.magnitude;
  EXPECT_EQ(MXJPEG::CategoryBits(-1, 1), 0u);
  EXPECT_EQ(MXJPEG::CategoryBits(-5, 3), 0b010u);
  EXPECT_EQ(MXJPEG::CategoryBits(5, 3), 0b101u);
}

// DHT tables of a stream: class, id, BITS and the symbols.
struct DhtTable {
  int tableClass, id;
  std::array<int, 16> bits;
  std::vector<uint8_t> symbols;
};
std::vector<DhtTable> DhtTables(const Bytes& jpeg) {
  std::vector<DhtTable> out;
  for (const Segment& s : Segments(jpeg)) {
    if (s.marker != 0xC4) continue;
    size_t at = s.offset + 4;
    const size_t end = at + s.length;
    while (at < end) {
      DhtTable t;
      t.tableClass = jpeg[at] >> 4;
      t.id = jpeg[at] & 15;
      int total = 0;
      for (int i = 0; i < 16; ++i)
        total += t.bits[size_t(i)] = jpeg[at + 1 + size_t(i)];
      t.symbols.assign(jpeg.begin() + long(at + 17),
                       jpeg.begin() + long(at + 17 + size_t(total)));
      out.push_back(t);
      at += 17 + size_t(total);
    }
  }
  return out;
}

TEST_F(EntropyCoding, OneMCUStillGivesEverySymbolACode) {
  const Encoded e = EncodeImage(PatternImage(8, 8, 1), EncodeOptions(8, 0, 0));
  ASSERT_EQ(e.status, 0);
  const std::vector<DhtTable> tables = DhtTables(e.bytes);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].tableClass, 0);
  EXPECT_EQ(tables[0].symbols.size(), 12u);  // categories 0..11
  EXPECT_EQ(tables[1].tableClass, 1);
  EXPECT_EQ(tables[1].symbols.size(), 162u);  // 16 runs x 10 sizes, EOB, ZRL
}

TEST_F(EntropyCoding, AProgressiveGreyImageWritesEmptyTablesForTheOthers) {
  const Encoded e = EncodeImage(PatternImage(32, 24, 1), EncodeOptions(8, 3));
  ASSERT_EQ(e.status, 0);
  const std::vector<DhtTable> tables = DhtTables(e.bytes);
  ASSERT_EQ(tables.size(), 6u);
  const int expected[6][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(tables[i].tableClass, expected[i][0]);
    EXPECT_EQ(tables[i].id, expected[i][1]);
  }
  for (size_t i : {size_t(1), size_t(3), size_t(5)}) {
    EXPECT_TRUE(tables[i].symbols.empty()) << i;
    for (int b : tables[i].bits) EXPECT_EQ(b, 0) << i;
  }
  for (size_t i : {size_t(0), size_t(2), size_t(4)})
    EXPECT_FALSE(tables[i].symbols.empty()) << i;
}

// Faint texture in the measured block columns makes small values cheap;
// binary noise everywhere else then needs the long codes of symbols seen
// once: over 150 bytes a block at the finest level, more than a 128-byte
// headroom before each block allows.
TEST_F(EntropyCoding, CostlyBlocksFitTheOutputBuffer) {
  Image im = MakeImage(800, 800, 1);
  std::mt19937 rng(9);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      im.At(x, y, 0) =
          (x / 8) % 10 == 0 ? uint8_t(126 + rng() % 5) : (rng() & 1 ? 255 : 0);
  const Encoded e = EncodeImage(im, EncodeOptions(12, 0, 0));
  ASSERT_EQ(e.status, 0);
  int warnings = -1;
  const Image back = CheckedReferenceDecode(e.bytes, &warnings);
  EXPECT_EQ(warnings, 0);
  EXPECT_GE(PSNR(back, im), 40.0);
}

}  // namespace entropy_coder_test
}  // namespace mxtest
