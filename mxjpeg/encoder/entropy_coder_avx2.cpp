// Transposed blocks' AC symbols in AVX2, coded or counted, a run of blocks
// per call: a block's small-value indices (value + kSmall, or a mark for
// values outside the table) are narrowed to bytes and put in zigzag order
// by byte shuffles, so that the nonzero mask comes in zigzag order; each
// position's run (from a running maximum of the nonzero positions)
// completes its table index or its symbol, so that a symbol is one index
// load and one entry load. Values outside the small-value table and runs
// of 16 or more take a general step. The bits and counts are exactly the
// portable coder's.
// This file alone is compiled for AVX2 (and BMI1, BMI2); it is called only
// when the processor has them, and it defines nothing shared with the rest
// of the library (its helpers have internal linkage, and it calls no shared
// inline function).
#include <immintrin.h>

#include <cstring>

#include "mxjpeg/encoder/entropy_coder.h"
#include "mxjpeg/zigzag.h"

namespace MXJPEG {

namespace {

constexpr int32_t kSmall = HuffmanTable::kSmallValue;
constexpr uint16_t kZRLSymbol = 0xF0;
// Small-value entries per run; indices from 16 runs on are not entries.
constexpr int32_t kRunStride = 2 * kSmall;
constexpr uint32_t kGeneral = 16 * kRunStride;
static_assert(kRunStride == 64, "the byte marks and weights below");

// The byte shuffles from the packed block to zigzag order, and the zigzag
// positions as bytes.
struct Shuffles {
  // [output half][source]: the sources are the two packed registers and
  // the same with their lanes swapped.
  alignas(32) uint8_t zigzag[2][4][32] = {};
  // The zigzag positions of each half, and the same less 1.
  alignas(32) uint8_t position[2][32] = {};
  alignas(32) uint8_t positionLess1[2][32] = {};
  constexpr Shuffles() {
    // Packing words to bytes leaves, per 128-bit lane, eight words of the
    // first register and eight of the second: transposed entry t is in
    // lane 2 * (t / 32) + t / 8 % 2, byte 8 * (t / 16 % 2) + t % 8.
    for (int z = 0; z < 64; ++z) {
      const int t = kZigZagTransposed.index[z];
      const int lane = 2 * (t / 32) + t / 8 % 2;
      const int byte = 8 * (t / 16 % 2) + t % 8;
      const int half = z / 32, outLane = z / 16 % 2;
      for (int source = 0; source < 4; ++source) {
        // Source 0 holds lanes 0, 1; 1 lanes 1, 0; 2 lanes 2, 3; 3 lanes
        // 3, 2 (for output lanes 0, 1).
        const int holds = 2 * (source / 2) + ((source % 2) ^ outLane);
        zigzag[half][source][z % 32] = holds == lane ? uint8_t(byte) : 0x80;
      }
    }
    for (int k = 0; k < 64; ++k) {
      position[k / 32][k % 32] = uint8_t(k);
      positionLess1[k / 32][k % 32] = uint8_t(k - 1);
    }
  }
};
constexpr Shuffles kShuffles;

__m256i Load(const uint8_t* at) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
}

// The pending bits in locals, as in BlockBits (kept apart so that no code
// built for AVX2 is shared with the other forms), except that 0xFF bytes
// are looked for once per call (StuffBlock) rather than per drain, and
// that entries are appended with their length byte: its bits stay in the
// low byte, which holds no coded bits (at most 56 are pending) and is
// cleared by each drain. So up to 7 pending bits and two small-value
// entries (22 bits at most) fit between drains, and a longer symbol (the
// DC's, a general step's) is drained at once.
struct Bits {
  uint64_t bits;
  uint64_t count;
  uint8_t* at;

  // A left-aligned entry, its length in the low byte.
  void Append(uint64_t entry) {
    bits |= entry >> count;
    count += entry & 0xFF;
  }
  // The whole pending bytes (at most 7) go out; eight bytes are stored,
  // the spare ones overwritten later.
  void Drain() {
    const uint64_t whole = count >> 3;
    const uint64_t bytes = __builtin_bswap64(bits);
    std::memcpy(at, &bytes, 8);
    at += whole;
    bits = (bits & ~uint64_t(0xFF)) << (8 * whole);
    count &= 7;
  }
};

// Puts a zero after each 0xFF among the bytes start..at (a call's, within
// the room the coder keeps); returns the new end.
uint8_t* StuffBlock(uint8_t* start, uint8_t* at) {
  const __m256i ones = _mm256_set1_epi8(-1);
  uint32_t found = 0;
  for (uint8_t* p = start; p < at; p += 32) {
    const uint32_t mask = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), ones)));
    found |= at - p < 32 ? mask & ((1u << (at - p)) - 1u) : mask;
  }
  if (!found) [[likely]]
    return at;
  int32_t stuffed = 0;
  for (const uint8_t* p = start; p < at; ++p) stuffed += *p == 0xFF;
  return StuffZeros(start, at, stuffed);
}

// A code and `size` extra bits as a left-aligned entry.
uint64_t Entry(uint32_t code, int32_t length, uint32_t extra, int32_t size) {
  const int32_t total = length + size;
  if (total == 0) return 0;
  return (uint64_t(code) << size | extra) << (64 - total) | uint64_t(total);
}

// A value outside the small-value table, or one after 16 zeros or more:
// drains before and after each symbol.
// Takes and gives back the bits by value, so that the caller's stay in
// registers.
[[gnu::noinline]] Bits AppendGeneral(Bits b, int32_t run, int32_t v,
                                     const uint64_t* small,
                                     const uint16_t* codes,
                                     const uint8_t* lengths) {
  b.Drain();
  for (; run >= 16; run -= 16) {
    b.Append(Entry(codes[kZRLSymbol], lengths[kZRLSymbol], 0, 0));
    b.Drain();
  }
  if (v >= -kSmall && v < kSmall) {
    b.Append(small[run * kRunStride + v + kSmall]);
  } else {
    const uint32_t magnitude = uint32_t(v < 0 ? -v : v);
    const int32_t size = 32 - __builtin_clz(magnitude);
    const uint32_t extra = uint32_t(v + (v >> 31)) & ((1u << size) - 1u);
    const int32_t symbol = run << 4 | size;
    b.Append(Entry(codes[symbol], lengths[symbol], extra, size));
  }
  b.Drain();
  return b;
}

// A transposed block in zigzag order, as bytes: each entry's small-value
// index without its run (value + kSmall, or 64 for a value outside the
// table), each position's run (the position less one less the last
// nonzero position before it, the DC's 0 at first; 64 at least where the
// value is outside the table), and the nonzero AC positions as bits.
struct ZigZagBytes {
  __m256i index[2];
  __m256i run[2];
  uint64_t nonzero;
  // The positions whose run or value needs a general step.
  uint64_t general;
};

[[gnu::always_inline]] inline ZigZagBytes InZigZagOrder(const int16_t* block) {
  // Packing words to bytes interleaves the registers' lanes; the shuffles
  // undo that.
  const auto* words = reinterpret_cast<const __m256i*>(block);
  const __m256i bias = _mm256_set1_epi16(kSmall);
  const __m256i outside = _mm256_set1_epi16(kRunStride);
  __m256i packed[2];
  for (int i = 0; i < 2; ++i) {
    const __m256i a = _mm256_min_epu16(
        _mm256_add_epi16(_mm256_loadu_si256(words + 2 * i), bias), outside);
    const __m256i b = _mm256_min_epu16(
        _mm256_add_epi16(_mm256_loadu_si256(words + 2 * i + 1), bias), outside);
    packed[i] = _mm256_packus_epi16(a, b);
  }
  const __m256i sources[4] = {
      packed[0], _mm256_permute4x64_epi64(packed[0], 0x4E), packed[1],
      _mm256_permute4x64_epi64(packed[1], 0x4E)};
  ZigZagBytes out;
  __m256i zero[2];
  const __m256i zeroIndex = _mm256_set1_epi8(kSmall);
  for (int half = 0; half < 2; ++half) {
    __m256i z = _mm256_setzero_si256();
    for (int s = 0; s < 4; ++s)
      z = _mm256_or_si256(
          z, _mm256_shuffle_epi8(sources[s], Load(kShuffles.zigzag[half][s])));
    out.index[half] = z;
    zero[half] = _mm256_cmpeq_epi8(z, zeroIndex);
  }
  out.nonzero = ~(uint64_t(uint32_t(_mm256_movemask_epi8(zero[0]))) |
                  uint64_t(uint32_t(_mm256_movemask_epi8(zero[1]))) << 32) &
                ~uint64_t(1);

  // The runs from a running maximum of the nonzero positions moved up by
  // one position.
  const __m256i at[2] = {
      _mm256_andnot_si256(zero[0], Load(kShuffles.position[0])),
      _mm256_andnot_si256(zero[1], Load(kShuffles.position[1]))};
  __m256i last[2] = {
      _mm256_alignr_epi8(at[0], _mm256_permute2x128_si256(at[0], at[0], 0x08),
                         15),
      _mm256_alignr_epi8(at[1], _mm256_permute2x128_si256(at[1], at[0], 0x03),
                         15)};
  const __m256i top = _mm256_set1_epi8(15);
  const __m256i outsideMark = _mm256_set1_epi8(kRunStride);
  for (int half = 0; half < 2; ++half) {
    __m256i m = last[half];
    m = _mm256_max_epu8(m, _mm256_slli_si256(m, 1));
    m = _mm256_max_epu8(m, _mm256_slli_si256(m, 2));
    m = _mm256_max_epu8(m, _mm256_slli_si256(m, 4));
    m = _mm256_max_epu8(m, _mm256_slli_si256(m, 8));
    if (half == 1) {
      // The first half's maximum (its last byte) throughout.
      const __m256i t = _mm256_shuffle_epi8(last[0], top);
      m = _mm256_max_epu8(m, _mm256_permute2x128_si256(t, t, 0x11));
    }
    const __m256i t = _mm256_shuffle_epi8(m, top);
    last[half] = _mm256_max_epu8(m, _mm256_permute2x128_si256(t, t, 0x08));
    out.run[half] = _mm256_max_epu8(
        _mm256_sub_epi8(Load(kShuffles.positionLess1[half]), last[half]),
        _mm256_and_si256(out.index[half], outsideMark));
  }
  const __m256i longest = _mm256_set1_epi8(15);
  const auto general = [&](int half) {
    const __m256i r = out.run[half];
    return ~uint32_t(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_min_epu8(r, longest), r)));
  };
  out.general = general(0) | uint64_t(general(1)) << 32;
  return out;
}

// Per zigzag position, low + weight * high as words, from bytes.
void StoreWeighted(const __m256i low[2], const __m256i high[2], int16_t weight,
                   uint16_t* to) {
  const __m256i weights = _mm256_set1_epi16(int16_t(weight << 8 | 1));
  for (int half = 0; half < 2; ++half) {
    // Quarters 0, 2 | 1, 3, so that the in-lane interleave gives
    // positions in order.
    const __m256i l = _mm256_permute4x64_epi64(low[half], 0xD8);
    const __m256i h = _mm256_permute4x64_epi64(high[half], 0xD8);
    _mm256_store_si256(
        reinterpret_cast<__m256i*>(to + 32 * half),
        _mm256_maddubs_epi16(_mm256_unpacklo_epi8(l, h), weights));
    _mm256_store_si256(
        reinterpret_cast<__m256i*>(to + 32 * half + 16),
        _mm256_maddubs_epi16(_mm256_unpackhi_epi8(l, h), weights));
  }
}

// The run before nonzero position k, from the nonzero positions.
int32_t RunBefore(uint64_t nonzero, uint64_t k) {
  const uint64_t before = _bzhi_u64(nonzero, uint32_t(k));
  return int32_t(k) - 1 - (before ? 63 - __builtin_clzll(before) : 0);
}

// One block's symbols (see EncodeTransposedACAVX2).
[[gnu::always_inline]] inline void CodeBlock(const TransposedACJob& job,
                                             Bits& b) {
  const int16_t* const block = job.block;
  const uint64_t* const small = job.smallValues;
  const ZigZagBytes z = InZigZagOrder(block);
  // Per zigzag position, its symbol's small-value index (value + kSmall
  // + 64 * run), from kGeneral on where the table has none.
  alignas(32) uint16_t indices[64];
  StoreWeighted(z.index, z.run, kRunStride, indices);
  uint64_t nonzero = z.nonzero;
  const bool eob = !(nonzero >> 63);
  // Two symbols between drains, the DC alone. Blocks without a general
  // step skip its test.
  const auto code = [&]<bool kGeneralSteps>() {
    const auto put = [&] {
      const uint64_t k = uint64_t(__builtin_ctzll(nonzero));
      nonzero &= nonzero - 1;
      const uint32_t i = indices[k];
      if (kGeneralSteps && i >= kGeneral) [[unlikely]] {
        b = AppendGeneral(b, RunBefore(z.nonzero, k),
                          block[kZigZagTransposed.index[k]], small, job.codes,
                          job.lengths);
        return;
      }
      b.Append(small[i]);
    };
    b.Append(job.dcEntry);
    b.Drain();
    while (nonzero) {
      put();
      b.Drain();
      if (!nonzero) break;
      put();
    }
    if (eob) b.Append(small[kSmall]);
    b.Drain();
  };
  if (z.general & z.nonzero)
    code.template operator()<true>();
  else
    code.template operator()<false>();
}

// One block's AC symbols counted (see CountTransposedACAVX2).
[[gnu::always_inline]] inline void CountBlock(const int16_t* block,
                                              uint32_t* counts) {
  const ZigZagBytes z = InZigZagOrder(block);
  // Per zigzag position, its symbol (run * 16 + the value's bit width),
  // from 256 on where the value or the run needs a general step. The
  // widths of the table's values 0..32 from their two nibbles.
  const __m256i lowWidths =
      _mm256_setr_epi8(0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 0, 1, 2,
                       2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4);
  const __m256i highWidths =
      _mm256_setr_epi8(0, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 0, 5, 6,
                       6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6);
  const __m256i nibble = _mm256_set1_epi8(15);
  __m256i width[2];
  for (int half = 0; half < 2; ++half) {
    const __m256i magnitude = _mm256_abs_epi8(
        _mm256_sub_epi8(z.index[half], _mm256_set1_epi8(kSmall)));
    width[half] = _mm256_max_epu8(
        _mm256_shuffle_epi8(lowWidths, _mm256_and_si256(magnitude, nibble)),
        _mm256_shuffle_epi8(
            highWidths,
            _mm256_and_si256(_mm256_srli_epi16(magnitude, 4), nibble)));
  }
  alignas(32) uint16_t symbol[64];
  StoreWeighted(width, z.run, 16, symbol);
  uint64_t nonzero = z.nonzero;
  while (nonzero) {
    const uint64_t k = uint64_t(__builtin_ctzll(nonzero));
    nonzero &= nonzero - 1;
    const uint32_t s = symbol[k];
    if (s >= 256) [[unlikely]] {
      int32_t run = RunBefore(z.nonzero, k);
      for (; run >= 16; run -= 16) ++counts[kZRLSymbol];
      const int32_t v = block[kZigZagTransposed.index[k]];
      ++counts[run << 4 | (32 - __builtin_clz(uint32_t(v < 0 ? -v : v)))];
      continue;
    }
    ++counts[s];
  }
  if (!(z.nonzero >> 63)) ++counts[0x00];  // EOB
}

}  // namespace

void EncodeTransposedACAVX2(const TransposedACJob* jobs, int32_t count,
                            PendingBits* pending) {
  // The last call's bytes are looked at for 0xFF now that their stores
  // have landed (loading them straight after would wait for them); this
  // call's are left for the next (or for the coder, see EntropyCoder).
  Bits b{pending->bits, uint64_t(pending->count), pending->at};
  if (pending->unchecked) b.at = StuffBlock(b.at - pending->unchecked, b.at);
  uint8_t* const start = b.at;
  for (int32_t j = 0; j < count; ++j) CodeBlock(jobs[j], b);
  *pending = {b.bits, int32_t(b.count), b.at, int32_t(b.at - start)};
}

void CountTransposedACAVX2(const int16_t* blocks, int32_t count,
                           uint32_t* counts) {
  for (int32_t b = 0; b < count; ++b) CountBlock(blocks + 64 * b, counts);
}

}  // namespace MXJPEG
