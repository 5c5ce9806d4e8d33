/*
 * Converts runs of pixels between layouts of one colour space, driven by a table that maps a pair
 * of layout codes to a kernel. Small op structs describe how one pixel changes, and the run
 * templates turn each into a plain or dithering function. ConvertLayout tries the table first.
 * Failing that, it goes through a working layout, either inside the destination buffer or in
 * passes through a stack buffer, and calls itself for each leg. Table entries hold either a
 * function pointer or a slot number looked up at call time, so a kernel list filled at the end of
 * the code can be overridden slot by slot. Dithering state lives in the evaluation context and
 * carries on from one call to the next.
 */
#include "chrel/kernels/layout_convert.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "chrel/core/chrel_layouts.h"
#include "chrel/core/chrel_status.h"
#include "chrel/core/chrel_work_buffers.h"
#include "chrel/kernels/sample_rules.h"

namespace chrel {

namespace {

using Fn16 = uint32_t (*)(uint32_t);
using FnFloatTo = uint32_t (*)(float);
using FnToFloat = float (*)(uint32_t);

// Identity rule, so that MapWords can also move words unchanged.
inline uint32_t Same(uint32_t v) { return v; }

// Runs an op over a run. The source pixel is copied out first, so a run
// converted in place never reads what it has written.
template <class Op>
void RunPlain(const void* source, void* destination, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  // An op that supplies its own Run takes over the whole run and must itself read a pixel before
  // writing it. MapWords does so; the other ops go through the copy below.
  if constexpr (requires { Op::Run(s, d, count); }) {
    Op::Run(s, d, count);
    return;
  }
  // Must hold the largest kIn of the ops. The widest source pixel here is 15 words, 30 bytes.
  uint8_t pixel[32];
  for (uint32_t i = 0; i < count; ++i, s += Op::kIn, d += Op::kOut) {
    std::memcpy(pixel, s, Op::kIn);
    Op::template Pixel<false>(pixel, d, nullptr);
  }
}

// Dithering twin of RunPlain, with the same copy of the source pixel. One DitherSource serves the
// whole run, so the numbers follow pixel order and the sequence continues from the caller's state.
template <class Op>
void RunDithered(const void* source, void* destination, uint32_t count,
                 uint32_t* state) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  uint8_t pixel[32];
  DitherSource dither(state);
  for (uint32_t i = 0; i < count; ++i, s += Op::kIn, d += Op::kOut) {
    std::memcpy(pixel, s, Op::kIn);
    Op::template Pixel<true>(pixel, d, &dither);
  }
}

// N 15-bit words (or floats) to bytes by rounding or dithering, one dither
// number per pixel; a padded destination gets pad byte 0.
template <int N, int kFrom, int kTo, int kInSize, int kOutSize, bool kPad,
          bool kFloats = false>
struct Narrow {
  static constexpr int kIn = kInSize, kOut = kOutSize;
  template <bool kDither>
  static void Pixel(const uint8_t* s, uint8_t* d, DitherSource* g) {
    // Drawn once, outside the channel loop, so all channels of a pixel share the number. The plain
    // form is passed a null g and must not touch it.
    const uint32_t r = kDither ? g->Next() : 0;
    if (kPad) d[0] = 0;
    for (int k = 0; k < N; ++k) {
      uint32_t v;
      // Sample indexes count whole samples, not bytes: with kFrom 1 a float source starts at byte
      // 4 and a word source at byte 2, which skips the pad sample.
      if constexpr (kFloats) {
        const float x = LoadFloat(s, kFrom + k);
        v = kDither ? DitherFloatTo8(x, r) : RoundFloatTo8(x);
      } else {
        const uint32_t w = Load16(s, kFrom + k);
        v = kDither ? Dither15To8(w, r) : Round15To8(w);
      }
      d[kTo + k] = uint8_t(v);
    }
  }
};

// "G15K" to "prgb": the gray value three times.
struct GrayToPadded8 {
  static constexpr int kIn = 2, kOut = 4;
  template <bool kDither>
  static void Pixel(const uint8_t* s, uint8_t* d, DitherSource* g) {
    const uint32_t v = Load16(s, 0);
    // Next is called only in the dithering form, since g is null in the plain one.
    const uint8_t b =
        uint8_t(kDither ? Dither15To8(v, g->Next()) : Round15To8(v));
    d[0] = 0;
    d[1] = d[2] = d[3] = b;
  }
};

// "PLAB" to "plab": three dither numbers per pixel.
struct LabNarrow {
  static constexpr int kIn = 8, kOut = 4;
  template <bool kDither>
  static void Pixel(const uint8_t* s, uint8_t* d, DitherSource* g) {
    const uint32_t l = Load16(s, 1), a = Load16(s, 2), b = Load16(s, 3);
    d[0] = 0;
    // The order of the three draws is part of the result: L takes the first number, a the second
    // and b the third. Swapping the lines would change the dithered output. The a and b samples
    // follow their own rule because they are encoded differently from L.
    if (kDither) {
      d[1] = uint8_t(Dither15To8(l, g->Next()));
      d[2] = uint8_t(DitherLabAB15To8(a, g->Next()));
      d[3] = uint8_t(DitherLabAB15To8(b, g->Next()));
    } else {
      d[1] = uint8_t(Round15To8(l));
      d[2] = uint8_t(RoundLabAB15To8(a));
      d[3] = uint8_t(RoundLabAB15To8(b));
    }
  }
};

// N bytes moved; a padded destination gets pad byte 0.
template <int N, int kFrom, int kTo, int kInSize, int kOutSize, bool kPad>
struct MoveBytes {
  static constexpr int kIn = kInSize, kOut = kOutSize;
  // The unnamed flag and the unused generator keep the signature that the run templates call. The
  // result is the same with or without dithering.
  template <bool>
  static void Pixel(const uint8_t* s, uint8_t* d, DitherSource*) {
    if (kPad) d[0] = 0;
    for (int k = 0; k < N; ++k) d[kTo + k] = s[kFrom + k];
  }
};

// The words of one pixel, read before any is written; an 8-byte pixel is
// one load into a register rather than a copy on the stack.
template <int kBytes>
struct PixelWords {
  uint16_t w[kBytes / 2];
  explicit PixelWords(const uint8_t* p) { std::memcpy(w, p, kBytes); }
  uint16_t operator[](int k) const { return w[k]; }
};
template <>
struct PixelWords<8> {
  uint64_t v;
  explicit PixelWords(const uint8_t* p) { std::memcpy(&v, p, 8); }
  uint16_t operator[](int k) const {
    const bool little = std::endian::native == std::endian::little;
    // Word k must be the one at byte offset 2 * k in memory. For k = 1 that is a shift by 16 on a
    // little-endian machine and by 32 on a big-endian one, where word 0 sits in the top bits.
    return uint16_t(v >> (little ? 16 * k : 48 - 16 * k));
  }
};

// Word kTo + k of d = F(word kFrom + k of the pixel) for every k, unrolled.
template <Fn16 F, int kFrom, int kTo, int kBytes, size_t... K>
inline void StoreMapped(const PixelWords<kBytes>& in, uint8_t* d,
                        std::index_sequence<K...>) {
  (Store16(d, kTo + int(K), F(in[kFrom + int(K)])), ...);
}

// N words through a rule; a padded destination gets pad word 0.
template <int N, int kFrom, int kTo, int kInSize, int kOutSize, Fn16 F,
          bool kPad = false>
struct MapWords {
  static constexpr int kIn = kInSize, kOut = kOutSize;
  template <bool>
  static void Pixel(const uint8_t* s, uint8_t* d, DitherSource*) {
    if (kPad) Store16(d, 0, 0);
    for (int k = 0; k < N; ++k) Store16(d, kTo + k, F(Load16(s, kFrom + k)));
  }
  // A plain run: the pixel is read whole before any word is written, as
  // in-place runs need. Through a byte copy and a loop over the words,
  // these maps were a tenth of the sanitized build's screen updates.
  static void Run(const uint8_t* s, uint8_t* d, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, s += kIn, d += kOut) {
      const PixelWords<kInSize> in(s);
      // Comes after the load into `in`, because in an in-place run this store overwrites the first
      // source word.
      if (kPad) Store16(d, 0, 0);
      StoreMapped<F, kFrom, kTo>(in, d, std::make_index_sequence<N>());
    }
  }
};

// N bytes widened to words.
template <int N, int kFrom, int kTo, int kInSize, int kOutSize>
struct WidenBytes {
  static constexpr int kIn = kInSize, kOut = kOutSize;
  template <bool>
  static void Pixel(const uint8_t* s, uint8_t* d, DitherSource*) {
    // With kTo 1 the pad word is left as it was, unlike in the narrowing ops, which set it to 0.
    for (int k = 0; k < N; ++k) Store16(d, kTo + k, Widen8To15(s[kFrom + k]));
  }
};

// A gray sample spread into channels 1-3 of a padded pixel.
template <int kInSize, bool kWiden>
struct GraySpread {
  static constexpr int kIn = kInSize, kOut = 8;
  template <bool>
  static void Pixel(const uint8_t* s, uint8_t* d, DitherSource*) {
    // The gray value is held in v before the stores. Word 0, the pad, is not written.
    const uint32_t v = kWiden ? Widen8To15(s[0]) : Load16(s, 0);
    for (int k = 1; k <= 3; ++k) Store16(d, k, v);
  }
};

struct GrayToPadded8Copy {
  static constexpr int kIn = 1, kOut = 4;
  template <bool>
  static void Pixel(const uint8_t* s, uint8_t* d, DitherSource*) {
    d[0] = 0;
    d[1] = d[2] = d[3] = s[0];
  }
};

// "plab" to "PLAB" (pad word unwritten).
struct LabWiden {
  static constexpr int kIn = 4, kOut = 8;
  template <bool>
  static void Pixel(const uint8_t* s, uint8_t* d, DitherSource*) {
    // L widens by the common rule and a and b by the Lab one, so WidenBytes can't stand in for
    // this op.
    Store16(d, 1, Widen8To15(s[1]));
    Store16(d, 2, WidenLabAB8To15(s[2]));
    Store16(d, 3, WidenLabAB8To15(s[3]));
  }
};

// Lab words between "PLAB" and a colour record, L and a/b by their rules.
template <int kFrom, int kTo, Fn16 FL, Fn16 FAB>
struct LabWords {
  // Three of the four words are written. Going to a record (kTo 0) leaves word 3 alone, and going
  // to "PLAB" (kTo 1) leaves the pad word alone.
  static constexpr int kIn = 8, kOut = 8;
  template <bool>
  static void Pixel(const uint8_t* s, uint8_t* d, DitherSource*) {
    const uint32_t l = Load16(s, kFrom), a = Load16(s, kFrom + 1),
                   b = Load16(s, kFrom + 2);
    Store16(d, kTo, FL(l));
    Store16(d, kTo + 1, FAB(a));
    Store16(d, kTo + 2, FAB(b));
  }
};

template <int N, int kFrom, int kTo, int kInSize, int kOutSize, FnFloatTo F>
struct FloatToWords {
  static constexpr int kIn = kInSize, kOut = kOutSize;
  template <bool>
  static void Pixel(const uint8_t* s, uint8_t* d, DitherSource*) {
    for (int k = 0; k < N; ++k) Store16(d, kTo + k, F(LoadFloat(s, kFrom + k)));
  }
};

template <int N, int kFrom, int kTo, int kInSize, int kOutSize, bool kWords,
          FnToFloat F>
struct ToFloats {
  static constexpr int kIn = kInSize, kOut = kOutSize;
  template <bool>
  static void Pixel(const uint8_t* s, uint8_t* d, DitherSource*) {
    // kWords tells whether the source samples are 16-bit words or bytes. F gets the raw integer
    // and does the scaling.
    for (int k = 0; k < N; ++k)
      StoreFloat(d, kTo + k, F(kWords ? Load16(s, kFrom + k) : s[kFrom + k]));
  }
};

// Rules of the colour records.
uint32_t CMYKTo16Opposite(uint32_t v) {
  // Scales to 0..65535 and reverses the direction: 0 gives 65535, 16384 gives 32768 and 32768
  // gives 0. Limit15 keeps the subtraction from wrapping, and the largest sum, 65535 * 32768 +
  // 16384, still fits 32 unsigned bits.
  return (65535 * (32768 - Limit15(v)) + 16384) >> 15;
}
// The subtraction is unsigned, so this relies on Round16To15 returning at most 32768.
uint32_t Opposite16ToCMYK(uint32_t v) { return 32768 - Round16To15(v); }
uint32_t LabABTo257(uint32_t v) {
  // Multiplies by 257/128 with rounding, so 16384 becomes 32896 and 32640 becomes 65535. From
  // 32641 on the formula would give 65537 or more, which would wrap when stored as a word, hence
  // the limit.
  return v >= 32641 ? 65535 : (v * 257 + 64) >> 7;
}
// Undoes LabABTo257 exactly for words up to 32640: 32896 gives 32897 * 128 / 257 = 16384. The
// added 1 makes up for the fraction dropped by the shift there. Larger words were limited to 65535
// and come back as 32640.
uint32_t LabABFrom257(uint32_t v) { return (v + 1) * 128 / 257; }
// Full scale 32768 maps to 65280, which is 255 * 256, rather than to 65535.
uint32_t LabLTo65280(uint32_t v) { return (Limit15(v) * 255 + 64) >> 7; }
uint32_t LabLFrom65280(uint32_t v) {
  // Adding 127 before the division makes this the exact inverse of LabLTo65280: 1 goes to 2, and
  // (2 * 128 + 127) / 255 is 1 again. Records may hold values above 65280, and 65535 would give
  // 32896, so the result is capped at 32768.
  const uint32_t l = (v * 128 + 127) / 255;
  return l < 32768 ? l : 32768;
}
// Twice 32768 does not fit a word, so it becomes 65535, and LabABHalf then returns 32767. Smaller
// values survive the round trip unchanged.
uint32_t LabABDouble(uint32_t v) { return v >= 32768 ? 65535 : 2 * v; }
uint32_t LabABHalf(uint32_t v) { return v >> 1; }

// Taking an array of five characters makes the compiler reject a literal that is not exactly four
// characters long plus its terminator. Codes shorter than four letters are padded with a space, as
// in "rgb ".
constexpr uint32_t LayoutSig(const char (&text)[5]) {
  return ChrelFourCC(text);
}

// The codes of the n-channel families, n = 2, 5 to 15.
uint32_t NCode(int n, bool wide) {
  // Channel counts from 10 up use letters, so 10 gives "ACLR" and 15 gives "FCLR". The mask below
  // removes the '0' of the pattern to make room for this digit.
  const uint32_t digit = n < 10 ? uint32_t('0' + n) : uint32_t('A' + n - 10);
  return (digit << 24) |
         ((wide ? LayoutSig("0CLR") : LayoutSig("0clr")) & 0xFFFFFF);
}
uint32_t RecordCode(int n) {  // "CS09" for 5 channels to "CS13" for 15
  // The last two characters are this index in hexadecimal: 6 channels give 10 and "CS0A", 12 give
  // 16 and "CS10".
  const int index = n + 4;
  const uint32_t hi = uint32_t('0' + index / 16);
  const int lo = index % 16;
  const uint32_t low = lo < 10 ? uint32_t('0' + lo) : uint32_t('A' + lo - 10);
  return (LayoutSig("CS00") & 0xFFFF0000) | (hi << 8) | low;
}

// Pairs that differ by nothing, or by inverted bytes, need no pixel kernel. kCopy and kInvert send
// the run to the byte-copy slots with a length in bytes, and kKernel to a pair kernel with a count
// of pixels.
enum class PairHow { kKernel, kCopy, kInvert };

// One direct conversion. A slot number of 0 or more takes precedence over the matching pointer.
// With ditherSlot at -1 and dithered null, the pair has no dithering form and a request to dither
// gets the plain kernel.
struct PairEntry {
  uint32_t source;
  uint32_t destination;
  PairHow how;
  int plainSlot;  // -1: called directly
  int ditherSlot;
  ChrelPairKernel plain;
  ChrelDitherPairKernel dithered;
};

template <class Op>
PairEntry Direct(uint32_t s, uint32_t d) {
  return {s, d, PairHow::kKernel, -1, -1, &RunPlain<Op>, nullptr};
}
// For a pair that can dither but has no slots of its own; "gfk0" to "g8k0" uses it.
template <class Op>
PairEntry DirectDithered(uint32_t s, uint32_t d) {
  return {s, d, PairHow::kKernel, -1, -1, &RunPlain<Op>, &RunDithered<Op>};
}
// The plain slot comes first here, while in the numbering of the paired slots the dithering form
// has the lower number. Calls therefore read 105, 104.
PairEntry Slotted(uint32_t s, uint32_t d, int plainSlot, int ditherSlot) {
  return {s, d, PairHow::kKernel, plainSlot, ditherSlot, nullptr, nullptr};
}

// The portable kernels of slots 104-143.
struct SlotKernels {
  // Indexed by slot number minus 104. MakeSlotKernels fills all 40.
  ChrelKernelEntry entries[40] = {};
  template <class Op>
  void Pair(int ditherSlot) {
    // The inner static_cast makes the compiler check the signature before the type is erased.
    // Whoever reads the slot must cast back to this same type before calling.
    entries[ditherSlot - 104] = reinterpret_cast<ChrelKernelEntry>(
        static_cast<ChrelDitherPairKernel>(&RunDithered<Op>));
    entries[ditherSlot + 1 - 104] = reinterpret_cast<ChrelKernelEntry>(
        static_cast<ChrelPairKernel>(&RunPlain<Op>));
  }
  template <class Op>
  void Single(int slot) {
    entries[slot - 104] = reinterpret_cast<ChrelKernelEntry>(
        static_cast<ChrelPairKernel>(&RunPlain<Op>));
  }
};

// Fills two slots per channel count, from 114 and 115 for N = 5 to 134 and 135 for N = 15.
// AddFamilyPairs repeats the same formula, so the two must change together.
template <int N>
void AddNarrowN(SlotKernels& k) {
  k.Pair<Narrow<N, 0, 0, 2 * N, N, false>>(114 + 2 * (N - 5));
  if constexpr (N < 15) AddNarrowN<N + 1>(k);
}

SlotKernels MakeSlotKernels() {
  SlotKernels k;
  k.Pair<Narrow<1, 0, 0, 2, 1, false>>(104);
  k.Pair<GrayToPadded8>(106);
  k.Pair<Narrow<2, 0, 0, 4, 2, false>>(108);
  k.Pair<Narrow<3, 1, 1, 8, 4, true>>(110);
  k.Pair<Narrow<4, 0, 0, 8, 4, false>>(112);
  AddNarrowN<5>(k);
  k.Pair<LabNarrow>(136);
  k.Single<WidenBytes<3, 1, 1, 4, 8>>(138);
  k.Pair<Narrow<3, 1, 1, 16, 4, true, true>>(139);
  // 139 is the dithering form and 140 the plain one.
  k.Single<FloatToWords<3, 1, 1, 16, 8, &RoundFloatTo15>>(141);
  k.Single<ToFloats<3, 1, 1, 4, 16, false, &Widen8ToFloat>>(142);
  k.Single<ToFloats<3, 1, 1, 8, 16, true, &Widen15ToFloat>>(143);
  return k;
}

// Built on the first call and kept for the life of the program; the language makes this
// initialization thread-safe.
const SlotKernels& PortableSlotKernels() {
  static const SlotKernels kernels = MakeSlotKernels();
  return kernels;
}

// Direct pairs of the n-channel families, 8-bit colour records included.
template <int N>
void AddFamilyPairs(std::vector<PairEntry>& t) {
  const uint32_t wide = NCode(N, true), narrow = NCode(N, false);
  t.push_back(Slotted(wide, narrow, 115 + 2 * (N - 5), 114 + 2 * (N - 5)));
  t.push_back(Direct<WidenBytes<N, 0, 0, N, 2 * N>>(narrow, wide));
  // A record takes 8 bytes for up to 8 channels and 16 for more. Bytes beyond the Nth are not
  // written, so a 5-channel record keeps what its last three bytes held.
  constexpr int kRecord = N <= 8 ? 8 : 16;
  t.push_back(
      Direct<MoveBytes<N, 0, 0, N, kRecord, false>>(narrow, RecordCode(N)));
  t.push_back(
      Direct<MoveBytes<N, 0, 0, kRecord, N, false>>(RecordCode(N), narrow));
  if constexpr (N < 15) AddFamilyPairs<N + 1>(t);
}

// Builds the table that FindPair searches. Each direction is an entry of its own, since some pairs
// are direct one way only. The position in the list is also the index that ChrelLayoutPairAt
// takes.
std::vector<PairEntry> MakePairs() {
  std::vector<PairEntry> t;
  // Same-width reorderings and copies.
  using Pad3 = MoveBytes<3, 0, 1, 3, 4, true>;
  using Drop3 = MoveBytes<3, 1, 0, 4, 3, false>;
  const uint32_t threes[4][2] = {{LayoutSig("rgb "), LayoutSig("prgb")},
                                 {LayoutSig("abc "), LayoutSig("pabc")},
                                 {LayoutSig("3clr"), LayoutSig("pabc")},
                                 {LayoutSig("lab "), LayoutSig("plab")}};
  for (const auto& p : threes) {
    t.push_back(Direct<Pad3>(p[0], p[1]));
    // "pabc" appears in two rows, so it drops its pad byte to either "abc " or "3clr".
    t.push_back(Direct<Drop3>(p[1], p[0]));
  }
  t.push_back(Direct<MapWords<3, 1, 0, 8, 6, &Same>>(LayoutSig("pABC"),
                                                     LayoutSig("3CLR")));
  using PadWords = MapWords<3, 0, 1, 6, 8, &Same, true>;
  t.push_back(Direct<PadWords>(LayoutSig("3CLR"), LayoutSig("pABC")));
  // Direct in this direction only; the table has no entry from "PRGB" to "3CLR".
  t.push_back(Direct<PadWords>(LayoutSig("3CLR"), LayoutSig("PRGB")));
  // Inverting bytes twice restores them, so the same operation serves both directions.
  for (const auto& p : {std::pair{LayoutSig("cmyk"), LayoutSig("cmyw")},
                        std::pair{LayoutSig("g8k0"), LayoutSig("g8w0")}}) {
    t.push_back(
        {p.first, p.second, PairHow::kInvert, -1, -1, nullptr, nullptr});
    t.push_back(
        {p.second, p.first, PairHow::kInvert, -1, -1, nullptr, nullptr});
  }
  t.push_back({LayoutSig("ABCD"), LayoutSig("4CLR"), PairHow::kCopy, -1, -1,
               nullptr, nullptr});
  t.push_back({LayoutSig("4CLR"), LayoutSig("ABCD"), PairHow::kCopy, -1, -1,
               nullptr, nullptr});
  t.push_back({LayoutSig("4CLR"), LayoutSig("CMYK"), PairHow::kCopy, -1, -1,
               nullptr, nullptr});
  t.push_back(Direct<MapWords<3, 1, 0, 8, 8, &Same>>(LayoutSig("PXYZ"),
                                                     LayoutSig("CS06")));
  // The pad word is not written. After an in-place run it still holds the record's first word.
  t.push_back(Direct<MapWords<3, 0, 1, 8, 8, &Same>>(LayoutSig("CS06"),
                                                     LayoutSig("PXYZ")));

  // 15-bit to 8-bit (kernel-table slots).
  t.push_back(Slotted(LayoutSig("G15K"), LayoutSig("g8k0"), 105, 104));
  t.push_back(Slotted(LayoutSig("G15K"), LayoutSig("prgb"), 107, 106));
  t.push_back(Slotted(LayoutSig("2CLR"), LayoutSig("2clr"), 109, 108));
  // Layouts that differ in meaning but not in memory form share slots: this pair and the next use
  // 111 and 110, and the three four-channel pairs below use 113 and 112.
  t.push_back(Slotted(LayoutSig("PRGB"), LayoutSig("prgb"), 111, 110));
  t.push_back(Slotted(LayoutSig("pABC"), LayoutSig("pabc"), 111, 110));
  t.push_back(Slotted(LayoutSig("ABCD"), LayoutSig("abcd"), 113, 112));
  t.push_back(Slotted(LayoutSig("ABCD"), LayoutSig("4clr"), 113, 112));
  t.push_back(Slotted(LayoutSig("CMYK"), LayoutSig("cmyk"), 113, 112));
  t.push_back(Slotted(LayoutSig("PLAB"), LayoutSig("plab"), 137, 136));
  AddFamilyPairs<5>(t);

  // 8-bit to 15-bit, 15-bit to 16-bit and back.
  t.push_back(
      Direct<WidenBytes<1, 0, 0, 1, 2>>(LayoutSig("g8k0"), LayoutSig("G15K")));
  t.push_back(
      Direct<GraySpread<1, true>>(LayoutSig("g8k0"), LayoutSig("PRGB")));
  t.push_back(Direct<GrayToPadded8Copy>(LayoutSig("g8k0"), LayoutSig("prgb")));
  t.push_back(
      Direct<GraySpread<2, false>>(LayoutSig("G15K"), LayoutSig("PRGB")));
  // Widening loses nothing that dithering could spread, so these entries have no dithering slot.
  t.push_back(Slotted(LayoutSig("pabc"), LayoutSig("pABC"), 138, -1));
  t.push_back(Slotted(LayoutSig("prgb"), LayoutSig("PRGB"), 138, -1));
  t.push_back(
      Direct<WidenBytes<4, 0, 0, 4, 8>>(LayoutSig("abcd"), LayoutSig("ABCD")));
  t.push_back(
      Direct<WidenBytes<4, 0, 0, 4, 8>>(LayoutSig("cmyk"), LayoutSig("CMYK")));
  t.push_back(Direct<LabWiden>(LayoutSig("plab"), LayoutSig("PLAB")));
  using ToPRGB = MapWords<3, 1, 1, 8, 8, &Scale16To15>;
  t.push_back(Direct<ToPRGB>(LayoutSig("XRGB"), LayoutSig("PRGB")));
  t.push_back(Direct<ToPRGB>(LayoutSig("XRGB"), LayoutSig("pABC")));
  t.push_back(Direct<MapWords<3, 1, 1, 8, 8, &Scale15To16>>(LayoutSig("PRGB"),
                                                            LayoutSig("XRGB")));
  // Only the first word of the 8-byte record is written; the other six bytes keep their contents.
  t.push_back(Direct<MapWords<1, 0, 0, 2, 8, &Round15To16>>(LayoutSig("G15K"),
                                                            LayoutSig("CS01")));
  t.push_back(Direct<MapWords<1, 0, 0, 8, 2, &Round16To15>>(LayoutSig("CS01"),
                                                            LayoutSig("G15K")));
  using To16Record = MapWords<3, 1, 0, 8, 8, &Round15To16>;
  using From16Record = MapWords<3, 0, 1, 8, 8, &Round16To15>;
  t.push_back(Direct<To16Record>(LayoutSig("PRGB"), LayoutSig("CS02")));
  t.push_back(Direct<To16Record>(LayoutSig("pABC"), LayoutSig("CS07")));
  t.push_back(Direct<From16Record>(LayoutSig("CS02"), LayoutSig("PRGB")));
  t.push_back(Direct<From16Record>(LayoutSig("CS07"), LayoutSig("pABC")));
  t.push_back(Direct<MapWords<4, 0, 0, 8, 8, &Round15To16>>(LayoutSig("ABCD"),
                                                            LayoutSig("CS08")));
  t.push_back(Direct<MapWords<4, 0, 0, 8, 8, &Round16To15>>(LayoutSig("CS08"),
                                                            LayoutSig("ABCD")));
  t.push_back(Direct<MapWords<4, 0, 0, 8, 8, &CMYKTo16Opposite>>(
      LayoutSig("CMYK"), LayoutSig("CS03")));
  t.push_back(Direct<MapWords<4, 0, 0, 8, 8, &Opposite16ToCMYK>>(
      LayoutSig("CS03"), LayoutSig("CMYK")));
  // The two Lab records scale differently. "CS04" takes a and b times 257/128, while "CS05" takes
  // L to 65280 and doubles a and b. A swapped rule would still compile and give wrong colours.
  t.push_back(Direct<LabWords<1, 0, &Round15To16, &LabABTo257>>(
      LayoutSig("PLAB"), LayoutSig("CS04")));
  t.push_back(Direct<LabWords<0, 1, &Round16To15, &LabABFrom257>>(
      LayoutSig("CS04"), LayoutSig("PLAB")));
  t.push_back(Direct<LabWords<1, 0, &LabLTo65280, &LabABDouble>>(
      LayoutSig("PLAB"), LayoutSig("CS05")));
  t.push_back(Direct<LabWords<0, 1, &LabLFrom65280, &LabABHalf>>(
      LayoutSig("CS05"), LayoutSig("PLAB")));

  // Float.
  t.push_back(DirectDithered<Narrow<1, 0, 0, 4, 1, false, true>>(
      LayoutSig("gfk0"), LayoutSig("g8k0")));
  t.push_back(Direct<FloatToWords<1, 0, 0, 4, 2, &RoundFloatTo15>>(
      LayoutSig("gfk0"), LayoutSig("G15K")));
  t.push_back(Slotted(LayoutSig("fRGB"), LayoutSig("prgb"), 140, 139));
  t.push_back(Slotted(LayoutSig("fRGB"), LayoutSig("pabc"), 140, 139));
  t.push_back(Slotted(LayoutSig("fRGB"), LayoutSig("PRGB"), 141, -1));
  t.push_back(Slotted(LayoutSig("fRGB"), LayoutSig("pABC"), 141, -1));
  t.push_back(Direct<ToFloats<1, 0, 0, 1, 4, false, &Widen8ToFloat>>(
      LayoutSig("g8k0"), LayoutSig("gfk0")));
  t.push_back(Direct<ToFloats<1, 0, 0, 2, 4, true, &Widen15ToFloat>>(
      LayoutSig("G15K"), LayoutSig("gfk0")));
  t.push_back(Slotted(LayoutSig("prgb"), LayoutSig("fRGB"), 142, -1));
  t.push_back(Slotted(LayoutSig("PRGB"), LayoutSig("fRGB"), 143, -1));
  t.push_back(Direct<FloatToWords<3, 1, 1, 16, 8, &RoundXYZFloatTo15>>(
      LayoutSig("fXYZ"), LayoutSig("PXYZ")));
  t.push_back(Direct<ToFloats<3, 1, 1, 8, 16, true, &WidenXYZ15ToFloat>>(
      LayoutSig("PXYZ"), LayoutSig("fXYZ")));
  return t;
}

// The vector is not changed after it is built, so pointers into it from FindPair stay valid.
const std::vector<PairEntry>& Pairs() {
  static const std::vector<PairEntry> pairs = MakePairs();
  return pairs;
}

// Linear search, run once per run of pixels and not per pixel. Gives null when the pair has no
// direct conversion.
const PairEntry* FindPair(uint32_t source, uint32_t destination) {
  for (const PairEntry& e : Pairs())
    if (e.destination == destination && e.source == source) return &e;
  return nullptr;
}

}  // namespace

bool ConvertLayoutPair(const void* source, void* destination, uint32_t count,
                       uint32_t sourceLayout, uint32_t destinationLayout,
                       int dither, ChrelEvalContext& context) {
  const PairEntry* e = FindPair(sourceLayout, destinationLayout);
  if (!e) return false;
  // Used by the two byte-copy cases, whose layouts have equal pixel sizes. The product is 32 bits
  // wide, so count times pixel size must fit.
  const uint32_t bytes = count * uint32_t(ChrelLayoutPixelSize(sourceLayout));
  switch (e->how) {
    case PairHow::kCopy:
      ChrelKernel<ChrelCopyBytesKernel>(kSlotCopyBytes)(source, destination,
                                                        bytes);
      return true;
    case PairHow::kInvert:
      ChrelKernel<ChrelCopyBytesKernel>(kSlotCopyInvertedBytes)(
          source, destination, bytes);
      return true;
    case PairHow::kKernel:
      break;
  }
  const bool hasDither = e->ditherSlot >= 0 || e->dithered;
  // A pair without a dithering form falls to the plain kernel and leaves the context's state where
  // it was.
  if (dither && hasDither) {
    ChrelDitherPairKernel kernel =
        e->ditherSlot >= 0 ? ChrelKernel<ChrelDitherPairKernel>(e->ditherSlot)
                           : e->dithered;
    kernel(source, destination, count, &context.ditherState);
  } else {
    ChrelPairKernel kernel = e->plainSlot >= 0
                                 ? ChrelKernel<ChrelPairKernel>(e->plainSlot)
                                 : e->plain;
    kernel(source, destination, count);
  }
  return true;
}

// Each pass converts as many pixels as the scratch buffer holds in the middle layout. An 8-byte
// middle pixel in an 8 KB buffer gives 1024 pixels, so a run of 2500 takes passes of 1024, 1024
// and 452.
bool ConvertLayoutViaScratch(const void* source, void* destination,
                             uint32_t count, uint32_t sourceLayout,
                             uint32_t middleLayout, uint32_t destinationLayout,
                             int dither, ChrelEvalContext& context) {
  ChrelStackBuffer scratch(context);
  const uint32_t middleSize = uint32_t(ChrelLayoutPixelSize(middleLayout));
  const uint32_t sourceSize = uint32_t(ChrelLayoutPixelSize(sourceLayout));
  const uint32_t destinationSize =
      uint32_t(ChrelLayoutPixelSize(destinationLayout));
  // Guards the division that follows.
  if (middleSize == 0) return false;
  const uint32_t perPass = uint32_t(scratch.Size()) / middleSize;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  while (count > 0) {
    const uint32_t n = count < perPass ? count : perPass;
    // Both legs go through ConvertLayout, so a leg with no direct kernel can take a route of its
    // own. A failure ends the whole run, and the destination may then already hold the pixels of
    // earlier passes.
    if (!ConvertLayout(s, scratch.Data(), n, sourceLayout, middleLayout, dither,
                       context) ||
        !ConvertLayout(scratch.Data(), d, n, middleLayout, destinationLayout,
                       dither, context))
      return false;
    s += size_t(n) * sourceSize;
    d += size_t(n) * destinationSize;
    count -= n;
  }
  return true;
}

bool ConvertLayout(const void* source, void* destination, uint32_t count,
                   uint32_t sourceLayout, uint32_t destinationLayout,
                   int dither, ChrelEvalContext& context) {
  const int32_t sourceSize = ChrelLayoutPixelSize(sourceLayout);
  const int32_t destinationSize = ChrelLayoutPixelSize(destinationLayout);
  // A negative size marks a layout that can't be converted, and it has to be caught before the
  // casts to unsigned.
  if (sourceSize < 0 || destinationSize < 0) return false;
  if (sourceLayout == destinationLayout) {
    // Nothing to move, so this succeeds even for a count of 0, whereas an empty copy between two
    // buffers returns false below.
    if (source == destination) return true;
    const uint32_t bytes = count * uint32_t(sourceSize);
    if (bytes == 0) return false;
    ChrelKernel<ChrelCopyBytesKernel>(kSlotCopyBytes)(source, destination,
                                                      bytes);
    return true;
  }
  if (ConvertLayoutPair(source, destination, count, sourceLayout,
                        destinationLayout, dither, context))
    return true;
  // The source's working layout is preferred as the middle. If the source already is one, the
  // destination's is taken, so that each step moves towards a base.
  uint32_t middle = ChrelWorkingLayout(sourceLayout);
  if (middle == sourceLayout) middle = ChrelWorkingLayout(destinationLayout);
  // Bases are their own bases, so this also ends every route.
  if (middle == sourceLayout || middle == destinationLayout) return false;
  // A middle pixel as large as a destination pixel lets the destination hold the intermediate
  // result, and the second leg then runs in place. "PRGB" on the way to "CS02" fits this, with 8
  // bytes each. A larger middle pixel would run past the end of the destination, so other sizes go
  // through the scratch buffer.
  if (ChrelLayoutPixelSize(middle) == destinationSize)
    return ConvertLayout(source, destination, count, sourceLayout, middle,
                         dither, context) &&
           ConvertLayout(destination, destination, count, middle,
                         destinationLayout, dither, context);
  return ConvertLayoutViaScratch(source, destination, count, sourceLayout,
                                 middle, destinationLayout, dither, context);
}

int ChrelLayoutPairCount() { return int(Pairs().size()); }

// The index must be from 0 to ChrelLayoutPairCount() - 1. The dithers flag uses the same test as
// ConvertLayoutPair, so it tells whether a dither request has an effect.
ChrelLayoutPair ChrelLayoutPairAt(int index) {
  const PairEntry& e = Pairs()[size_t(index)];
  return {e.source, e.destination, e.ditherSlot >= 0 || e.dithered != nullptr};
}

// Overwrites every slot it covers, so it has to run before ChrelAddLayoutKernelsSSE2, which
// replaces nine of these slots and leaves the rest portable.
void ChrelAddLayoutKernels(ChrelKernelEntry* list) {
  const SlotKernels& k = PortableSlotKernels();
  for (int slot = 104; slot <= 143; ++slot) list[slot] = k.entries[slot - 104];
  list[kSlotConvertLayout] = reinterpret_cast<ChrelKernelEntry>(
      static_cast<ChrelConvertLayoutKernel>(&ConvertLayout));
}

}  // namespace chrel
