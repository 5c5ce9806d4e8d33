#include "mxjpeg/encoder/entropy_coder.h"

#include <emmintrin.h>

#include <bit>
#include <cstdlib>

#include "mxjpeg/zigzag.h"
#include "platform/cpu.h"

namespace MXJPEG {

namespace {

constexpr uint16_t kZRL = 0xF0;
constexpr uint16_t kEOB = 0x00;
constexpr uint16_t kPackedValue = 4096;  // packed words from here are values

bool gUseAVX512 = false;
bool gUseAVX2 = false;

// Bit k set where block[k] is nonzero. SSE2 is part of every x86-64
// processor, so this needs no run-time choice.
inline uint64_t NonzeroMask(const int16_t* block) {
  const __m128i zero = _mm_setzero_si128();
  uint64_t zeros = 0;
  for (int i = 0; i < 4; ++i) {
    const auto* at = reinterpret_cast<const __m128i*>(block + 16 * i);
    const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(at), zero);
    const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(at + 1), zero);
    zeros |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(low, high))))
             << (16 * i);
  }
  return ~zeros;
}

[[gnu::always_inline]] inline void CodeDC(BlockBits& bits, int16_t dcValue,
                                          int16_t* predictor,
                                          const HuffmanTable& dc) {
  const int32_t diff = int32_t(dcValue) - *predictor;
  *predictor = dcValue;
  const int32_t category = MagnitudeCategory(uint32_t(std::abs(diff)));
  bits.PutSymbolAndBits(dc, category, CategoryBits(diff, category), category);
}

// floor(log2 r) for a run r of 1..32767.
inline int32_t RunBits(uint32_t run) { return MagnitudeCategory(run) - 1; }

// One nonzero AC value after `run` zeros.
template <typename Emit>
void ACValue(int32_t value, int32_t* run, Emit emit) {
  while (*run >= 16) {
    emit(kZRL, 0, 0);
    *run -= 16;
  }
  const int32_t category = MagnitudeCategory(uint32_t(std::abs(value)));
  emit(uint16_t((*run << 4) | category), CategoryBits(value, category),
       category);
  *run = 0;
}

}  // namespace

void EntropyCoder::FlushBits() {
  // Completes the last byte with 1-bits; puts hand out whole bytes, so
  // that sends everything.
  StuffUnchecked();
  if (fCount % 8) Put(0x7F, 8 - fCount % 8);
  Reset();
}

void EntropyCoder::StuffUncheckedBytes() {
  uint8_t* const at = fOut.EntropyCursor();
  uint8_t* const start = at - fUnchecked;
  fUnchecked = 0;
  // Sixteen bytes at a time; the room kept after a block covers a read
  // past its end.
  const __m128i ones = _mm_set1_epi8(-1);
  uint32_t found = 0;
  for (const uint8_t* p = start; p < at; p += 16) {
    const uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), ones)));
    found |= at - p < 16 ? mask & ((1u << (at - p)) - 1u) : mask;
  }
  if (!found) [[likely]]
    return;
  int32_t stuffed = 0;
  for (const uint8_t* p = start; p < at; ++p) stuffed += *p == 0xFF;
  fOut.SetEntropyCursor(StuffZeros(start, at, stuffed));
}

uint8_t* StuffZeros(uint8_t* start, uint8_t* at, int32_t stuffed) {
  uint8_t* to = at + stuffed;
  for (uint8_t* from = at; from > start;) {
    const uint8_t b = *--from;
    if (b == 0xFF) *--to = 0;
    *--to = b;
  }
  return at + stuffed;
}

void GatherDCStatistics(int16_t dcValue, int16_t* predictor, HuffmanTable& dc) {
  const int32_t diff = int32_t(dcValue) - *predictor;
  *predictor = dcValue;
  dc.Count(MagnitudeCategory(uint32_t(std::abs(diff))));
}

void EncodeDC(EntropyCoder& coder, int16_t dcValue, int16_t* predictor,
              const HuffmanTable& dc) {
  BlockBits bits(coder);
  CodeDC(bits, dcValue, predictor, dc);
}

namespace {

// Bit z set for each bit i of a transposed block's nonzero mask, where z
// is the zigzag position of transposed index i: one entry per mask byte.
struct ZigZagBits {
  uint64_t bits[8][256] = {};
  constexpr ZigZagBits() {
    uint8_t zigzagOf[64] = {};
    for (int z = 0; z < 64; ++z)
      zigzagOf[kZigZagTransposed.index[z]] = uint8_t(z);
    for (int byte = 0; byte < 8; ++byte)
      for (int value = 0; value < 256; ++value)
        for (int b = 0; b < 8; ++b)
          if (value >> b & 1)
            bits[byte][value] |= uint64_t(1) << zigzagOf[8 * byte + b];
  }
};
constexpr ZigZagBits kZigZagBits;

// The nonzero AC entries of a block in zigzag order, as bits.
template <bool kTransposed>
uint64_t ZigZagNonzero(const int16_t* block) {
  uint64_t nonzero = NonzeroMask(block);
  if constexpr (kTransposed) {
    uint64_t zigzag = 0;
    for (int byte = 0; byte < 8; ++byte)
      zigzag |= kZigZagBits.bits[byte][(nonzero >> (8 * byte)) & 0xFF];
    nonzero = zigzag;
  }
  return nonzero & ~uint64_t(1);
}

// Counts the block's symbols; a zigzag block is also rewritten in packed
// form (zero runs cost no steps: their first entry takes the length).
template <bool kTransposed, typename Block>
void Gather(Block* block, int16_t* predictor, HuffmanTable& dc,
            HuffmanTable& ac) {
  GatherDCStatistics(block[0], predictor, dc);
  uint64_t nonzero = ZigZagNonzero<kTransposed>(block);
  int32_t last = 0;
  while (nonzero) {
    const int32_t k = std::countr_zero(nonzero);
    nonzero &= nonzero - 1;
    int32_t run = k - last - 1;
    if constexpr (!kTransposed)
      if (run) block[last + 1] = int16_t(run);
    last = k;
    for (; run >= 16; run -= 16) ac.Count(kZRL);
    const int32_t v = block[kTransposed ? kZigZagTransposed.index[k] : k];
    const int32_t category = MagnitudeCategory(uint32_t(std::abs(v)));
    ac.Count((run << 4) | category);
    if constexpr (!kTransposed) {
      const uint32_t w = uint32_t(v < 0 ? v - 1 : v) & 0xFFF;
      block[k] = int16_t(uint16_t((uint32_t(category) << 12) | w));
    }
  }
  if (last != 63) {
    if constexpr (!kTransposed) block[last + 1] = int16_t(63 - last);
    ac.Count(kEOB);
  }
}

// A value after `run` zeros that the small-value entries do not hold (a
// run of 16 or more, or a larger value): drains first, and after each ZRL,
// so that two symbols still fit between drains whatever the values (small
// ones take 21 bits at most, any symbol 32).
[[gnu::always_inline]] inline void AppendGeneralAC(BlockBits& bits,
                                                   const HuffmanTable& ac,
                                                   int32_t run, int32_t v) {
  bits.Drain();
  for (; run >= 16; run -= 16) {
    bits.AppendSymbol(ac, kZRL);
    bits.Drain();
  }
  if (uint32_t(v + HuffmanTable::kSmallValue) <
      uint32_t(2 * HuffmanTable::kSmallValue)) {
    bits.AppendSmallValue(ac.SmallValue(run, v));
    return;
  }
  const int32_t sign = v >> 31;
  const int32_t category = MagnitudeCategory(uint32_t((v ^ sign) - sign));
  bits.AppendSymbolAndBits(ac, (run << 4) | category, CategoryBits(v, category),
                           category);
}

// The small-value index of every entry of a transposed block, in its own
// order: value + kSmallValue when the value is in the table, at least
// kOutsideSmall (the index of run 16) when it is not. A symbol's index is
// this plus 64 times its run, so one test finds both a value and a run
// the table does not hold.
constexpr uint32_t kOutsideSmall = 16 * 2 * HuffmanTable::kSmallValue;
static_assert(2 * HuffmanTable::kSmallValue == 64, "the run shift below");

inline void SmallIndices(const int16_t* block, uint16_t* indices) {
  const __m128i bias = _mm_set1_epi16(HuffmanTable::kSmallValue);
  const __m128i high = _mm_set1_epi16(int16_t(~63));
  const __m128i outside = _mm_set1_epi16(int16_t(kOutsideSmall));
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 8) {
    const __m128i t = _mm_add_epi16(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i)), bias);
    const __m128i inside = _mm_cmpeq_epi16(_mm_and_si128(t, high), zero);
    _mm_store_si128(reinterpret_cast<__m128i*>(indices + i),
                    _mm_or_si128(t, _mm_andnot_si128(inside, outside)));
  }
}

// Appends the symbol of the next nonzero AC entry (bit k of *nonzero) and
// its value bits. A transposed block finds its small-value entry through
// `indices` (SmallIndices); a zigzag block tests run and value.
template <bool kTransposed>
[[gnu::always_inline]] inline void AppendNextAC(
    BlockBits& bits, const int16_t* block, const uint16_t* indices,
    const HuffmanTable& ac, uint64_t* nonzero, uint32_t* last) {
  const uint32_t k = uint32_t(std::countr_zero(*nonzero));
  *nonzero &= *nonzero - 1;
  const uint32_t run = k - *last - 1;
  *last = k;
  if constexpr (kTransposed) {
    const uint32_t at = kZigZagTransposed.index[k];
    const uint32_t index = indices[at] + (run << 6);
    if (index < kOutsideSmall) [[likely]] {
      bits.AppendSmallValue(ac.SmallValues()[index]);
      return;
    }
    AppendGeneralAC(bits, ac, int32_t(run), block[at]);
  } else {
    const int32_t v = block[k];
    if (run < 16 && uint32_t(v + HuffmanTable::kSmallValue) <
                        uint32_t(2 * HuffmanTable::kSmallValue)) {
      bits.AppendSmallValue(ac.SmallValue(int32_t(run), v));
      return;
    }
    AppendGeneralAC(bits, ac, int32_t(run), v);
  }
}

template <bool kTransposed>
void CodeBlock(EntropyCoder& coder, const int16_t* block, int16_t* predictor,
               const HuffmanTable& dc, const HuffmanTable& ac) {
  alignas(16) uint16_t indices[64];
  if constexpr (kTransposed) SmallIndices(block, indices);
  BlockBits bits(coder, true);
  const int32_t diff = int32_t(block[0]) - *predictor;
  *predictor = block[0];
  const int32_t category = MagnitudeCategory(uint32_t(std::abs(diff)));
  bits.AppendSymbolAndBits(dc, category, CategoryBits(diff, category),
                           category);
  // The nonzero entries as bits in zigzag order, so that zero runs cost no
  // steps. Symbols go in pairs between drains: one is pending at the top
  // of the loop.
  uint64_t nonzero = ZigZagNonzero<kTransposed>(block);
  uint32_t last = 0;
  while (nonzero) {
    AppendNextAC<kTransposed>(bits, block, indices, ac, &nonzero, &last);
    bits.Drain();
    if (!nonzero) break;
    AppendNextAC<kTransposed>(bits, block, indices, ac, &nonzero, &last);
  }
  if (last != 63) bits.AppendSymbol(ac, kEOB);
  bits.Drain();
}

}  // namespace

void GatherBlockStatistics(int16_t* block, int16_t* predictor, HuffmanTable& dc,
                           HuffmanTable& ac) {
  Gather<false>(block, predictor, dc, ac);
}

void GatherTransposedBlockStatistics(const int16_t* block, int16_t* predictor,
                                     HuffmanTable& dc, HuffmanTable& ac) {
  GatherTransposedBlocksStatistics(block, 1, predictor, dc, ac);
}

void GatherTransposedBlocksStatistics(const int16_t* blocks, int32_t count,
                                      int16_t* predictor, HuffmanTable& dc,
                                      HuffmanTable& ac) {
  if (gUseAVX512) {
    for (int32_t i = 0; i < count; ++i) {
      const int16_t* block = blocks + 64 * i;
      GatherDCStatistics(block[0], predictor, dc);
      uint16_t symbols[96];
      const int32_t n = TransposedBlockSymbolsAVX512(block, symbols);
      for (int32_t j = 0; j < n; ++j) ac.Count(symbols[j]);
    }
    return;
  }
  if (gUseAVX2) {
    // The AC symbols of them all in one call.
    for (int32_t i = 0; i < count; ++i)
      GatherDCStatistics(blocks[64 * i], predictor, dc);
    CountTransposedACAVX2(blocks, count, ac.Counts());
    return;
  }
  for (int32_t i = 0; i < count; ++i)
    Gather<true>(blocks + 64 * i, predictor, dc, ac);
}

void EncodeBlock(EntropyCoder& coder, const int16_t* block, int16_t* predictor,
                 const HuffmanTable& dc, const HuffmanTable& ac) {
  CodeBlock<false>(coder, block, predictor, dc, ac);
}

namespace {

// The block's DC symbol and bits left-aligned with their length in the low
// byte, as in the small-value entries; the predictor takes the block's DC.
uint64_t DCEntry(int16_t dcValue, int16_t* predictor, const HuffmanTable& dc) {
  const int32_t diff = int32_t(dcValue) - *predictor;
  *predictor = dcValue;
  const int32_t size = MagnitudeCategory(uint32_t(std::abs(diff)));
  const int32_t length = dc.Length(size) + size;
  const uint64_t bits =
      uint64_t(dc.Code(size)) << size | CategoryBits(diff, size);
  return length ? bits << (64 - length) | uint64_t(length) : 0;
}

}  // namespace

void EncodeTransposedBlock(EntropyCoder& coder, const int16_t* block,
                           int16_t* predictor, const HuffmanTable& dc,
                           const HuffmanTable& ac) {
  if (gUseAVX512) {
    const uint64_t dcEntry = DCEntry(block[0], predictor, dc);
    PendingBits pending = coder.Pending();
    EncodeTransposedACAVX512(block, dcEntry, ac.SmallValues(), ac.Codes(),
                             ac.Lengths(), &pending);
    coder.SetPending(pending);
    return;
  }
  if (gUseAVX2) {
    const TransposedBlock one = {block, predictor, &dc, &ac};
    EncodeTransposedBlocks(coder, &one, 1);
    return;
  }
  CodeBlock<true>(coder, block, predictor, dc, ac);
}

void EncodeTransposedBlocks(EntropyCoder& coder, const TransposedBlock* blocks,
                            int32_t count) {
  if (gUseAVX2 && !gUseAVX512) {
    // One call for them all: the vector unit's state is set back (for
    // the SSE2 code around) once rather than after every block.
    TransposedACJob jobs[kMaxTransposedBlocks];
    for (int32_t i = 0; i < count; ++i) {
      const TransposedBlock& b = blocks[i];
      jobs[i] = {b.block, DCEntry(b.block[0], b.predictor, *b.dc),
                 b.ac->SmallValues(), b.ac->Codes(), b.ac->Lengths()};
    }
    PendingBits pending = coder.Pending();
    EncodeTransposedACAVX2(jobs, count, &pending);
    coder.SetPending(pending);
    return;
  }
  for (int32_t i = 0; i < count; ++i)
    EncodeTransposedBlock(coder, blocks[i].block, blocks[i].predictor,
                          *blocks[i].dc, *blocks[i].ac);
}

void SetEntropyCodingUsesAVX512(bool use) { gUseAVX512 = use; }
void SetEntropyCodingUsesAVX2(bool use) {
  // The AVX2 form is also built for BMI1 and BMI2.
  gUseAVX2 = use && platform::ProcessorHasBMI();
}

void EncodePackedBlock(EntropyCoder& coder, const int16_t* packed,
                       int16_t* predictor, const HuffmanTable& dc,
                       const HuffmanTable& ac) {
  BlockBits bits(coder);
  CodeDC(bits, packed[0], predictor, dc);
  int32_t run = 0;
  int32_t k = 1;
  while (k < 64) {
    const uint16_t w = uint16_t(packed[k]);
    if (w < kPackedValue) {
      // A zero run; a zero word cannot start one, but never loop on it.
      const int32_t n = w ? w : 1;
      run += n;
      k += n;
      continue;
    }
    while (run >= 16) {
      bits.PutSymbol(ac, kZRL);
      run -= 16;
    }
    const int32_t category = w >> 12;
    bits.PutSymbolAndBits(ac, (run << 4) | category,
                          w & ((1u << category) - 1u), category);
    run = 0;
    ++k;
  }
  if (run) bits.PutSymbol(ac, kEOB);
}

// One band of a block: the pending end-of-band run goes out (flush) before
// the first value, and a band ending in zeros lengthens it. Statistics and
// coding share this walk, so they see the same symbols.
template <typename Emit, typename Flush>
void WalkBand(const int16_t* block, int32_t ss, int32_t se, uint16_t* eobRun,
              Emit emit, Flush flush) {
  int32_t run = 0;
  for (int32_t k = ss; k <= se; ++k) {
    const int32_t v = block[k];
    if (v == 0) {
      ++run;
      continue;
    }
    if (*eobRun) flush();
    ACValue(v, &run, emit);
  }
  if (run && ++*eobRun == kMaxEOBRun) flush();
}

void GatherBandStatistics(const int16_t* block, int32_t ss, int32_t se,
                          HuffmanTable& table, uint16_t* eobRun) {
  WalkBand(
      block, ss, se, eobRun,
      [&](uint16_t symbol, uint32_t, int32_t) { table.Count(symbol); },
      [&] { FinishBandStatistics(table, eobRun); });
}

void FinishBandStatistics(HuffmanTable& table, uint16_t* eobRun) {
  if (!*eobRun) return;
  table.Count(RunBits(*eobRun) << 4);
  *eobRun = 0;
}

void EncodeEOBRun(EntropyCoder& coder, const HuffmanTable& table,
                  uint16_t* eobRun) {
  if (!*eobRun) return;
  const int32_t bits = RunBits(*eobRun);
  coder.PutSymbol(table, bits << 4);
  coder.Put(*eobRun, bits);
  *eobRun = 0;
}

void EncodeBandBlock(EntropyCoder& coder, const int16_t* block, int32_t ss,
                     int32_t se, const HuffmanTable& table, uint16_t* eobRun) {
  WalkBand(
      block, ss, se, eobRun,
      [&](uint16_t symbol, uint32_t bits, int32_t size) {
        coder.PutSymbolAndBits(table, symbol, bits, size);
      },
      [&] { EncodeEOBRun(coder, table, eobRun); });
}

}  // namespace MXJPEG
