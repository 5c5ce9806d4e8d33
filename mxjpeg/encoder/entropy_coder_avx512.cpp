// A transposed block's AC symbols in AVX-512: the block is put in zigzag
// order by two word permutes, its nonzero entries and their positions are
// packed to the front, and runs and small-value table indices come for
// all of them at once; the scalar loop then only looks entries up and
// appends their bits. Values outside the small-value table and runs of 16
// or more take a general step. The bits are exactly the portable coder's.
// This file alone is compiled for AVX-512 (and BMI1, BMI2, MOVBE); it is called
// only when the processor has it, and it defines nothing shared with the rest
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
constexpr uint16_t kGeneral = 16 * kRunStride;

// Word indices of the two permutes (bit 5 picks the block's second half),
// the zigzag positions of each half, and a shift by one lane.
struct Words {
  alignas(64) uint16_t zigzag[64] = {};
  alignas(64) uint16_t position[64] = {};
  // Lane l takes lane l - 1, lane 0 the second register's (a broadcast).
  alignas(64) uint16_t previous[32] = {};
  // The bit width of 0..63.
  alignas(64) uint16_t width[64] = {};
  constexpr Words() {
    for (int m = 0; m < 64; ++m)
      for (int w = m; w; w >>= 1) ++width[m];
    for (int z = 0; z < 64; ++z) {
      zigzag[z] = kZigZagTransposed.index[z];
      position[z] = uint16_t(z);
    }
    for (int l = 0; l < 32; ++l) previous[l] = uint16_t(l == 0 ? 32 : l - 1);
  }
};
constexpr Words kWords;

// The pending bits in locals, as in BlockBits (kept apart so that no code
// built for AVX-512 is shared with the other forms), except that 0xFF
// bytes are looked for once per block (StuffBlock) rather than per drain.
struct Bits {
  uint64_t bits;
  int32_t count;
  uint8_t* at;

  // A left-aligned entry, its length in the low byte.
  void Append(uint64_t entry) {
    bits |= (entry & ~uint64_t(0xFF)) >> count;
    count += int32_t(entry & 0xFF);
  }
  // The whole pending bytes (at most 7) go out; eight bytes are stored,
  // the spare ones overwritten later.
  void Drain() {
    const int32_t whole = count >> 3;
    const uint64_t bytes = __builtin_bswap64(bits);
    std::memcpy(at, &bytes, 8);
    at += whole;
    bits <<= 8 * whole;
    count &= 7;
  }
};

// Puts a zero after each 0xFF among the bytes start..at (a block's, within
// the room the coder keeps); returns the new end.
uint8_t* StuffBlock(uint8_t* start, uint8_t* at) {
  int32_t stuffed = 0;
  const __m512i ones = _mm512_set1_epi8(-1);
  for (uint8_t* p = start; p < at; p += 64) {
    const uint64_t found = _bzhi_u64(
        _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), ones), uint32_t(at - p));
    stuffed += int32_t(__builtin_popcountll(found));
  }
  if (!stuffed) [[likely]]
    return at;
  return StuffZeros(start, at, stuffed);
}

// A code and `size` extra bits as a left-aligned entry.
uint64_t Entry(uint32_t code, int32_t length, uint32_t extra, int32_t size) {
  const int32_t total = length + size;
  if (total == 0) return 0;
  return (uint64_t(code) << size | extra) << (64 - total) | uint64_t(total);
}

// A value outside the small-value table, or one after 16 zeros or more:
// drains first and after each ZRL, so that the next symbol still fits.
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
    return b;
  }
  const uint32_t magnitude = uint32_t(v < 0 ? -v : v);
  const int32_t size = 32 - __builtin_clz(magnitude);
  const uint32_t extra = uint32_t(v + (v >> 31)) & ((1u << size) - 1u);
  const int32_t symbol = run << 4 | size;
  b.Append(Entry(codes[symbol], lengths[symbol], extra, size));
  return b;
}

// The block in zigzag order, half by half: its nonzero AC positions packed
// to the front, their values and runs (from the last nonzero position
// before them, the DC's 0 at first), given to `half` with their number and
// the number of entries before them. Returns the last nonzero position (0
// when there is none).
template <typename Half>
[[gnu::always_inline]] inline int32_t PackBlock(const int16_t* block,
                                                Half half) {
  const __m512i low = _mm512_loadu_si512(block);
  const __m512i high = _mm512_loadu_si512(block + 32);
  const __m512i zigzag[2] = {
      _mm512_permutex2var_epi16(low, _mm512_load_si512(kWords.zigzag), high),
      _mm512_permutex2var_epi16(low, _mm512_load_si512(kWords.zigzag + 32),
                                high)};
  const __mmask32 nonzero[2] = {
      _mm512_test_epi16_mask(zigzag[0], zigzag[0]) & ~1u,
      _mm512_test_epi16_mask(zigzag[1], zigzag[1])};
  const __m512i previous = _mm512_load_si512(kWords.previous);
  int32_t n = 0;
  int32_t last = 0;
  // The second half often has nothing (smooth blocks).
  const int32_t halves = nonzero[1] ? 2 : 1;
  for (int32_t h = 0; h < halves; ++h) {
    const __m512i at = _mm512_maskz_compress_epi16(
        nonzero[h], _mm512_load_si512(kWords.position + 32 * h));
    // The values at those positions (their low five bits index the half).
    const __m512i v = _mm512_permutexvar_epi16(at, zigzag[h]);
    const __m512i before = _mm512_permutex2var_epi16(
        at, previous, _mm512_set1_epi16(int16_t(last)));
    const __m512i r =
        _mm512_sub_epi16(_mm512_sub_epi16(at, before), _mm512_set1_epi16(1));
    const int32_t count = __builtin_popcount(nonzero[h]);
    half(v, r, count, n);
    if (nonzero[h]) last = 32 * h + 31 - __builtin_clz(nonzero[h]);
    n += count;
  }
  return last;
}

}  // namespace

void EncodeTransposedACAVX512(const int16_t* block, uint64_t dcEntry,
                              const uint64_t* small, const uint16_t* codes,
                              const uint8_t* lengths, PendingBits* pending) {
  // Indices run * kRunStride + value + kSmall into the small-value
  // entries, kGeneral where the run or the value is out of the table; the
  // loop below reads them back one by one.
  int16_t run[64 + 32];
  int16_t value[64 + 32];
  uint16_t index[64 + 32];
  int32_t n = 0;
  bool anyGeneral = false;
  const int32_t last = PackBlock(block, [&](__m512i v, __m512i r, int32_t count,
                                            int32_t before) {
    const __m512i shifted =
        _mm512_add_epi16(v, _mm512_set1_epi16(int16_t(kSmall)));
    const __mmask32 general =
        _mm512_cmpgt_epu16_mask(r, _mm512_set1_epi16(15)) |
        _mm512_cmpge_epu16_mask(shifted,
                                _mm512_set1_epi16(int16_t(kRunStride)));
    anyGeneral |= _bzhi_u32(general, uint32_t(count)) != 0;
    const __m512i entry = _mm512_add_epi16(_mm512_slli_epi16(r, 6), shifted);
    _mm512_storeu_si512(
        index + before,
        _mm512_mask_mov_epi16(entry, general,
                              _mm512_set1_epi16(int16_t(kGeneral))));
    _mm512_storeu_si512(run + before, r);
    _mm512_storeu_si512(value + before, v);
    n = before + count;
  });
  static_assert(kRunStride == 64, "the index shift above");
  // An EOB unless the last entry is nonzero: run 0, value 0 in the table.
  // So there is at least one entry.
  int32_t m = n;
  if (last != 63) index[m++] = uint16_t(kSmall);

  // The last block's bytes are looked at for 0xFF now that their stores
  // have landed (loading them straight after would wait for them); this
  // block's are left for the next (or for the coder, see EntropyCoder).
  Bits b{pending->bits, pending->count, pending->at};
  if (pending->unchecked) b.at = StuffBlock(b.at - pending->unchecked, b.at);
  uint8_t* const start = b.at;
  // Two symbols between drains (see BlockBits): the DC and the first, then
  // pairs. Blocks without a general step skip its test.
  const auto code = [&]<bool kGeneralSteps>() {
    const auto put = [&](const uint16_t* at) {
      if (kGeneralSteps && *at >= kGeneral) [[unlikely]] {
        const int32_t j = int32_t(at - index);
        b = AppendGeneral(b, run[j], value[j], small, codes, lengths);
        return;
      }
      b.Append(small[*at]);
    };
    const uint16_t* at = index;
    const uint16_t* const end = index + m;
    b.Append(dcEntry);
    put(at++);
    b.Drain();
    for (; end - at >= 2; at += 2) {
      put(at);
      put(at + 1);
      b.Drain();
    }
    if (at < end) {
      put(at);
      b.Drain();
    }
  };
  if (anyGeneral)
    code.template operator()<true>();
  else
    code.template operator()<false>();
  *pending = {b.bits, b.count, b.at, int32_t(b.at - start)};
}

int32_t TransposedBlockSymbolsAVX512(const int16_t* block, uint16_t* symbols) {
  int16_t run[64 + 32];
  int16_t value[64 + 32];
  int32_t n = 0;
  bool anyGeneral = false;
  const int32_t last = PackBlock(
      block, [&](__m512i v, __m512i r, int32_t count, int32_t before) {
        const __m512i magnitude = _mm512_abs_epi16(v);
        const __mmask32 general =
            _mm512_cmpgt_epu16_mask(r, _mm512_set1_epi16(15)) |
            _mm512_cmpgt_epu16_mask(magnitude, _mm512_set1_epi16(63));
        anyGeneral |= _bzhi_u32(general, uint32_t(count)) != 0;
        const __m512i size = _mm512_permutex2var_epi16(
            _mm512_load_si512(kWords.width), magnitude,
            _mm512_load_si512(kWords.width + 32));
        _mm512_storeu_si512(symbols + before,
                            _mm512_or_si512(_mm512_slli_epi16(r, 4), size));
        _mm512_storeu_si512(run + before, r);
        _mm512_storeu_si512(value + before, v);
        n = before + count;
      });
  if (anyGeneral) [[unlikely]] {
    // Again one by one, with ZRLs before runs of 16 or more.
    const int32_t count = n;
    n = 0;
    for (int32_t j = 0; j < count; ++j) {
      int32_t r = run[j];
      for (; r >= 16; r -= 16) symbols[n++] = kZRLSymbol;
      const int32_t v = value[j];
      symbols[n++] =
          uint16_t(r << 4 | (32 - __builtin_clz(uint32_t(v < 0 ? -v : v))));
    }
  }
  if (last != 63) symbols[n++] = 0x00;  // EOB
  return n;
}

}  // namespace MXJPEG
