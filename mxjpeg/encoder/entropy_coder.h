// The encoder's entropy coding: magnitude categories, the bit buffer with
// 0xFF stuffing, symbol statistics of sequential blocks and of
// progressive bands (with end-of-band runs), and the coding of whole
// blocks, packed blocks and bands (ITU-T T.81 F.1.2 and G.1.2.2).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "mxjpeg/encoder/huffman_table.h"
#include "mxjpeg/encoder/output_stream.h"

namespace MXJPEG {

// Bits needed for a magnitude (0 for 0).
inline int32_t MagnitudeCategory(uint32_t magnitude) {
  return int32_t(std::bit_width(magnitude));
}

// The extra bits of a value of its category: the value itself when
// positive, value - 1 when negative, low bits only.
inline uint32_t CategoryBits(int32_t value, int32_t category) {
  // value - 1 by adding the sign, without a branch to mispredict.
  const int32_t w = value + (value >> 31);
  return uint32_t(w) & ((1u << category) - 1u);
}

// Symbols an end-of-band run longer than this never has (EOB14 holds at
// most fourteen extra bits).
inline constexpr uint16_t kMaxEOBRun = 32767;

// The coder's pending bits (left-aligned), their number, the write
// position and how many bytes before it were written without looking for
// 0xFF, as plain values for kernels compiled for other processors.
struct PendingBits {
  uint64_t bits;
  int32_t count;
  uint8_t* at;
  int32_t unchecked;
};

// Puts a zero after each of the `stuffed` 0xFF bytes among start..at,
// moving the bytes up (the room is the caller's); returns the new end.
uint8_t* StuffZeros(uint8_t* start, uint8_t* at, int32_t stuffed);

class EntropyCoder {
 public:
  // Room a block can take in the worst case: 64 codes of 16 bits with up to
  // 16 extra bits each, every byte stuffed, and a pending run.
  static constexpr int32_t kBlockRoom = 1024;

  explicit EntropyCoder(JPEGOutputStream& out) : fOut(out) {}

  void Reset() {
    fBits = 0;
    fCount = 0;
    fUnchecked = 0;
  }
  // Flushes the stream when the blocks might not fit (the room also covers
  // the zeros the last blocks' unchecked bytes may still need).
  void EnsureRoom(int32_t blocks = 1) {
    if (fOut.Free() < kBlockRoom * blocks) {
      StuffUnchecked();
      (void)fOut.Flush();
    }
  }
  // The unchecked bytes get their stuffed zeros.
  void StuffUnchecked() {
    if (fUnchecked) StuffUncheckedBytes();
  }
  // Up to 32 bits, most significant first; whole bytes go out.
  inline void Put(uint32_t bits, int32_t count);
  void PutSymbol(const HuffmanTable& table, int32_t symbol) {
    Put(table.Code(symbol), table.Length(symbol));
  }
  // A symbol's code followed by `size` extra bits, in one step.
  void PutSymbolAndBits(const HuffmanTable& table, int32_t symbol,
                        uint32_t bits, int32_t size) {
    Put(uint32_t(table.Code(symbol)) << size | bits,
        table.Length(symbol) + size);
  }
  // The pending bits as whole bytes, the last completed with 1-bits.
  void FlushBits();

  PendingBits Pending() {
    return {fBits, fCount, fOut.EntropyCursor(), fUnchecked};
  }
  void SetPending(const PendingBits& p) {
    fBits = p.bits;
    fCount = p.count;
    fOut.SetEntropyCursor(p.at);
    fUnchecked = p.unchecked;
  }

 private:
  friend class BlockBits;

  void StuffUncheckedBytes();

  JPEGOutputStream& fOut;
  // The pending bits, most significant first from bit 63; fewer than 8
  // between puts (whole bytes go out at once).
  uint64_t fBits = 0;
  int32_t fCount = 0;
  // Bytes before the write position that a block coder left for the next
  // block to look at for 0xFF (by then their stores have landed).
  int32_t fUnchecked = 0;
};

// The coder's pending bits and write position held in locals while one
// block is coded: stores through the byte buffer may alias anything, so
// members would go back to memory after every code. Given back when the
// object ends; the coder is not used meanwhile.
// With `stuffLate`, drains do not look for 0xFF: the bytes are left
// unchecked for the coder, which stuffs them before the next block (when
// their stores have landed) or before a flush.
class BlockBits {
 public:
  explicit BlockBits(EntropyCoder& coder, bool stuffLate = false)
      : fCoder(coder), fLate(stuffLate) {
    coder.StuffUnchecked();
    fBits = coder.fBits;
    fCount = coder.fCount;
    fAt = coder.fOut.EntropyCursor();
    fStart = fAt;
  }
  ~BlockBits() {
    fCoder.fBits = fBits;
    fCoder.fCount = fCount;
    fCoder.fOut.SetEntropyCursor(fAt);
    if (fLate) fCoder.fUnchecked = int32_t(fAt - fStart);
  }
  BlockBits(const BlockBits&) = delete;
  BlockBits& operator=(const BlockBits&) = delete;

  // The Put forms send the whole bytes after their bits.
  void Put(uint32_t bits, int32_t count) {
    if (count <= 0) return;
    Append(bits & (uint64_t(0xFFFFFFFFu) >> (32 - count)), count);
    Drain();
  }
  void PutSymbol(const HuffmanTable& table, int32_t symbol) {
    AppendSymbol(table, symbol);
    Drain();
  }
  void PutSymbolAndBits(const HuffmanTable& table, int32_t symbol,
                        uint32_t bits, int32_t size) {
    AppendSymbolAndBits(table, symbol, bits, size);
    Drain();
  }
  // A HuffmanTable::SmallValue entry.
  void PutSmallValue(uint64_t entry) {
    AppendSmallValue(entry);
    Drain();
  }

  // The Append forms add bits without sending whole bytes: up to two
  // symbols (27 bits each at most, after at most 7 pending) fit the 64
  // bits between drains. Codes fit their lengths (a table's codes are
  // canonical, an unused symbol's code is 0) and extra bits come masked,
  // so symbols need no mask.
  void AppendSymbol(const HuffmanTable& table, int32_t symbol) {
    Append(table.Code(symbol), table.Length(symbol));
  }
  void AppendSymbolAndBits(const HuffmanTable& table, int32_t symbol,
                           uint32_t bits, int32_t size) {
    Append(uint64_t(table.Code(symbol)) << size | bits,
           table.Length(symbol) + size);
  }
  void AppendSmallValue(uint64_t entry) {
    fBits |= (entry & ~uint64_t(0xFF)) >> fCount;
    fCount += int32_t(entry & 0xFF);
  }
  // The whole pending bytes (at most 7) go out. Eight bytes are stored
  // every time, without a branch on their number; the block's room covers
  // the spare ones, which later bytes overwrite. Only a 0xFF among the
  // first seven (the partial byte never is one) takes the byte-wise path
  // that stuffs its zero, unless the block is stuffed late.
  void Drain() {
    const int32_t whole = fCount >> 3;
    const uint64_t inverted = ~fBits;
    if (!fLate && ((inverted - 0x0101010101010101ull) & ~inverted &
                   0x8080808080808000ull) != 0) [[unlikely]] {
      for (int32_t i = 0; i < whole; ++i) {
        const uint8_t b = uint8_t(fBits >> 56);
        *fAt++ = b;
        if (b == 0xFF) *fAt++ = 0;
        fBits <<= 8;
      }
      fCount &= 7;
      return;
    }
    const uint64_t bytes = __builtin_bswap64(fBits);
    std::memcpy(fAt, &bytes, 8);
    fAt += whole;
    fBits <<= 8 * whole;
    fCount &= 7;
  }

 private:
  // `value` below 2^count, count 0..32 (value 0 for count 0).
  void Append(uint64_t value, int32_t count) {
    fBits |= value << ((64 - count) & 63) >> fCount;
    fCount += count;
  }

  EntropyCoder& fCoder;
  const bool fLate;
  uint64_t fBits = 0;
  int32_t fCount = 0;
  uint8_t* fAt = nullptr;
  uint8_t* fStart = nullptr;
};

inline void EntropyCoder::Put(uint32_t bits, int32_t count) {
  BlockBits(*this).Put(bits, count);
}

// Sequential blocks, 64 values in zigzag order. Statistics count the DC
// difference to *predictor (which takes the block's DC) and the AC symbols,
// then rewrite the block in packed form: entry 0 the DC; each nonzero AC
// value as (category << 12) | (bits & 0xFFF); the first entry of each zero
// run its length.
void GatherBlockStatistics(int16_t* block, int16_t* predictor, HuffmanTable& dc,
                           HuffmanTable& ac);
// The same counts from a block stored transposed (kZigZagTransposed),
// which stays as it is.
void GatherTransposedBlockStatistics(const int16_t* block, int16_t* predictor,
                                     HuffmanTable& dc, HuffmanTable& ac);
// The same for `count` consecutive blocks of one component.
void GatherTransposedBlocksStatistics(const int16_t* blocks, int32_t count,
                                      int16_t* predictor, HuffmanTable& dc,
                                      HuffmanTable& ac);
void EncodeBlock(EntropyCoder& coder, const int16_t* block, int16_t* predictor,
                 const HuffmanTable& dc, const HuffmanTable& ac);
// The same from a block stored transposed (kZigZagTransposed), the SSE2
// forward DCT's own order.
void EncodeTransposedBlock(EntropyCoder& coder, const int16_t* block,
                           int16_t* predictor, const HuffmanTable& dc,
                           const HuffmanTable& ac);
// Transposed blocks one after another (those of an MCU, up to
// kMaxTransposedBlocks), each as EncodeTransposedBlock codes it, in one
// call; the coder has room for them all (EnsureRoom(count)).
struct TransposedBlock {
  const int16_t* block;
  int16_t* predictor;
  const HuffmanTable* dc;
  const HuffmanTable* ac;
};
inline constexpr int32_t kMaxTransposedBlocks = 16;
void EncodeTransposedBlocks(EntropyCoder& coder, const TransposedBlock* blocks,
                            int32_t count);
// EncodeTransposedBlock's AC symbols in AVX-512, after the DC symbol given
// as a HuffmanTable::SmallValue-style entry (code and bits left-aligned,
// 32 at most, their length in the low byte). The AC table comes as its
// arrays (SmallValues, Codes, Lengths). Only for processors that have it
// (platform::ProcessorHasAVX512).
void EncodeTransposedACAVX512(const int16_t* block, uint64_t dcEntry,
                              const uint64_t* smallValues,
                              const uint16_t* codes, const uint8_t* lengths,
                              PendingBits* pending);
// The same in AVX2 for blocks one after another, each with its DC entry
// and AC table. Only for processors that have it (platform::
// ProcessorHasAVX2).
struct TransposedACJob {
  const int16_t* block;
  uint64_t dcEntry;
  const uint64_t* smallValues;
  const uint16_t* codes;
  const uint8_t* lengths;
};
void EncodeTransposedACAVX2(const TransposedACJob* jobs, int32_t count,
                            PendingBits* pending);
// The AC symbols GatherTransposedBlockStatistics counts for a block, in
// AVX-512: ZRLs, values and the EOB, in order, at most 64 + 3 of them
// (`symbols` holds 96); returns their number. Only for processors that
// have it.
int32_t TransposedBlockSymbolsAVX512(const int16_t* block, uint16_t* symbols);
// The same counted for consecutive blocks in AVX2 (counts by symbol, as
// HuffmanTable::Counts). Only for processors that have it.
void CountTransposedACAVX2(const int16_t* blocks, int32_t count,
                           uint32_t* counts);
// Choose the AVX-512 forms within EncodeTransposedBlock and
// GatherTransposedBlockStatistics, or the AVX2 ones where there are such
// (AVX-512 first when both are chosen); set by MXJPEGLibInit.
void SetEntropyCodingUsesAVX512(bool use);
void SetEntropyCodingUsesAVX2(bool use);
void EncodePackedBlock(EntropyCoder& coder, const int16_t* packed,
                       int16_t* predictor, const HuffmanTable& dc,
                       const HuffmanTable& ac);

// The DC difference alone (the progressive DC scan).
void GatherDCStatistics(int16_t dcValue, int16_t* predictor, HuffmanTable& dc);
void EncodeDC(EntropyCoder& coder, int16_t dcValue, int16_t* predictor,
              const HuffmanTable& dc);

// Progressive AC bands ss..se of a zigzag block, against the band's
// end-of-band run.
void GatherBandStatistics(const int16_t* block, int32_t ss, int32_t se,
                          HuffmanTable& table, uint16_t* eobRun);
// Counts a pending run once more (after the last block).
void FinishBandStatistics(HuffmanTable& table, uint16_t* eobRun);
void EncodeBandBlock(EntropyCoder& coder, const int16_t* block, int32_t ss,
                     int32_t se, const HuffmanTable& table, uint16_t* eobRun);
// Codes a pending run and clears it.
void EncodeEOBRun(EntropyCoder& coder, const HuffmanTable& table,
                  uint16_t* eobRun);

}  // namespace MXJPEG
