/*
 * Converts text between UTF-8, UTF-16 and UTF-32 in either byte order. The byte order is a
 * template argument, so the public pointer table is filled with instantiations of a few shared
 * loops. A loop works one code point at a time: source units are decoded to a value, which is then
 * stored in the target form. The source and destination counts move only once a whole code point
 * has been stored, so a caller can carry on from the reported counts. ConvertWhole relies on that
 * to push a text of any length through a fixed buffer into a string.
 */
#include "xmp/UnicodeConversions.h"

#include <bit>

#include "base/utf.h"
#include "xmp/XMP_Error.h"

namespace {

using base::IsSurrogate;

// Known at compile time, so Order16 and Order32 cost nothing when the wanted order is the host's.
constexpr bool kHostBigEndian = std::endian::native == std::endian::big;

// Between a unit in the given byte order and a native value (the same
// operation both ways).
template <bool BigEndian>
inline UTF16Unit Order16(UTF16Unit u) {
  if constexpr (BigEndian == kHostBigEndian) return u;
  // The shifts work on a promoted int, and the cast drops what spills above 16 bits: 0x20AC gives
  // 0x20 | 0x20AC00 = 0x20AC20, cut to 0xAC20.
  return UTF16Unit((u >> 8) | (u << 8));
}

// The four-byte counterpart of Order16. The masks keep the two middle bytes from bringing
// neighbours along: 0x0001F600 becomes 0x00F60100.
template <bool BigEndian>
inline UTF32Unit Order32(UTF32Unit u) {
  if constexpr (BigEndian == kHostBigEndian) return u;
  return (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
}

// A sequence whose lead byte is 0x80 or more. Returns the bytes used, 0 when
// the text ends inside the sequence.
size_t DecodeUTF8Multi(const UTF8Unit* in, size_t avail, UTF32Unit* cp) {
  // *cp is written only for kOk, so a caller must not use it after a return of 0.
  const base::UtfDecoded d = base::DecodeUtf8(in, avail);
  switch (d.status) {
    case base::UtfStatus::kOk:
      *cp = d.codePoint;
      return d.length;
    // A cut sequence is not malformed. Returning 0 lets the converter stop in front of it, and the
    // caller can offer the same bytes again with more behind them.
    case base::UtfStatus::kTruncated:
      return 0;
    case base::UtfStatus::kBadContinuation:
      XMP_Throw(kXMPError_BadArgument, "Invalid UTF-8 data byte");
    case base::UtfStatus::kSurrogate:
      XMP_Throw(kXMPError_BadArgument, "Bad UTF-8 - surrogate code point");
    case base::UtfStatus::kOutOfRange:
      XMP_Throw(kXMPError_BadArgument, "Bad UTF-8 - out of range");
    case base::UtfStatus::kOverLong:
      // Over-long forms would be stored as is and written out again, leaving
      // a packet that strict readers refuse.
      XMP_Throw(kXMPError_BadArgument, "Bad UTF-8 - over-long form");
    default:
      XMP_Throw(kXMPError_BadArgument, "Invalid UTF-8 sequence length");
  }
}

// Returns the bytes written, 0 when there is no room.
size_t EncodeUTF8(UTF32Unit cp, UTF8Unit* out, size_t room) {
  // Both value checks come before the room check, so a bad code point throws even when the
  // destination is full.
  if (cp > 0x10FFFF) XMP_Throw(kXMPError_BadArgument, "Bad UTF-32 - out of range");
  if (base::IsSurrogate(cp)) XMP_Throw(kXMPError_BadArgument, "Bad UTF-32 - surrogate code point");
  // Encoded aside first, because the length is known only afterwards. U+20AC takes three bytes;
  // with room for two, 0 is returned and out stays untouched.
  uint8_t bytes[4];
  const size_t n = base::EncodeUtf8(cp, bytes);
  if (room < n) return 0;
  for (size_t i = 0; i < n; ++i) out[i] = bytes[i];
  return n;
}

// A code point above FFFF as a surrogate pair. Returns the units written,
// 0 when there is no room for both.
template <bool BigEndian>
size_t EncodeUTF16Pair(UTF32Unit cp, UTF16Unit* out, size_t room) {
  // The caller must pass a value above 0xFFFF, since the subtraction below would wrap for a
  // smaller one.
  if (cp > 0x10FFFF) XMP_Throw(kXMPError_BadArgument, "Bad UTF-32 - out of range");
  // Both halves or nothing: a high surrogate is not left alone at the end of a full buffer.
  if (room < 2) return 0;
  // Leaves a 20-bit value, ten bits for each half. U+1F600 gives v = 0xF600, high half 0xD800 |
  // 0x3D = 0xD83D and low half 0xDC00 | 0x200 = 0xDE00.
  const UTF32Unit v = cp - 0x10000;
  out[0] = Order16<BigEndian>(UTF16Unit(0xD800 | (v >> 10)));
  // Taking the low ten bits from cp instead of v is equivalent, as subtracting 0x10000 leaves them
  // unchanged.
  out[1] = Order16<BigEndian>(UTF16Unit(0xDC00 | (cp & 0x3FF)));
  return 2;
}

// A unit in the surrogate range and what follows it. Returns the units used,
// 0 when the text ends after a high surrogate.
template <bool BigEndian>
size_t DecodeUTF16Surrogate(const UTF16Unit* in, size_t avail, UTF32Unit* cp) {
  // Brings the units into native order for the decoder. in[1] is read only when it exists; the 0
  // in its place is not counted in the length passed on.
  const char16_t units[2] = {char16_t(Order16<BigEndian>(in[0])),
                             char16_t(avail > 1 ? Order16<BigEndian>(in[1]) : 0)};
  const base::UtfDecoded d = base::DecodeUtf16(units, avail > 1 ? 2 : 1);
  switch (d.status) {
    case base::UtfStatus::kOk:
      *cp = d.codePoint;
      return d.length;
    case base::UtfStatus::kTruncated:
      return 0;
    case base::UtfStatus::kLoneLowSurrogate:
      XMP_Throw(kXMPError_BadArgument, "Bad UTF-16 - leading low surrogate");
    // Whatever is neither a pair, a cut pair nor a leading low surrogate lands here, such as a
    // high surrogate followed by an ordinary unit.
    default:
      XMP_Throw(kXMPError_BadArgument, "Bad UTF-16 - missing low surrogate");
  }
}

// ---------------------------------------------------------------------------
// The converters.

template <bool DstBE>
void UTF8ToUTF16(const UTF8Unit* src, size_t srcLen, UTF16Unit* dst, size_t dstLen, size_t* srcRead,
                 size_t* dstWritten) {
  size_t si = 0, di = 0;
  // The inner loop copies ASCII runs without calling the decoder; the rest of the body handles one
  // longer sequence and then returns to the fast path.
  while (si < srcLen && di < dstLen) {
    while (si < srcLen && di < dstLen && src[si] < 0x80) dst[di++] = Order16<DstBE>(src[si++]);
    if (si >= srcLen || di >= dstLen) break;
    UTF32Unit cp = 0;
    const size_t used = DecodeUTF8Multi(src + si, srcLen - si, &cp);
    if (used == 0) break;
    size_t wrote;
    // cp cannot be a surrogate here, because DecodeUTF8Multi throws for those.
    if (cp <= 0xFFFF) {
      dst[di] = Order16<DstBE>(UTF16Unit(cp));
      wrote = 1;
    } else {
      wrote = EncodeUTF16Pair<DstBE>(cp, dst + di, dstLen - di);
      // Leaves before si moves, so the four source bytes of the pair are not reported as read and
      // the next call decodes them again.
      if (wrote == 0) break;
    }
    si += used;
    di += wrote;
  }
  *srcRead = si;
  *dstWritten = di;
}

// Works like UTF8ToUTF16, but a code point always takes exactly one destination unit, so the loop
// condition is the whole room check.
template <bool DstBE>
void UTF8ToUTF32(const UTF8Unit* src, size_t srcLen, UTF32Unit* dst, size_t dstLen, size_t* srcRead,
                 size_t* dstWritten) {
  size_t si = 0, di = 0;
  while (si < srcLen && di < dstLen) {
    while (si < srcLen && di < dstLen && src[si] < 0x80) dst[di++] = Order32<DstBE>(src[si++]);
    if (si >= srcLen || di >= dstLen) break;
    UTF32Unit cp = 0;
    const size_t used = DecodeUTF8Multi(src + si, srcLen - si, &cp);
    if (used == 0) break;
    dst[di++] = Order32<DstBE>(cp);
    si += used;
  }
  *srcRead = si;
  *dstWritten = di;
}

template <bool SrcBE>
void UTF16ToUTF8(const UTF16Unit* src, size_t srcLen, UTF8Unit* dst, size_t dstLen, size_t* srcRead,
                 size_t* dstWritten) {
  size_t si = 0, di = 0;
  while (si < srcLen && di < dstLen) {
    // Plain ASCII run.
    while (si < srcLen && di < dstLen) {
      // The unit has to be in native order before the comparison; a swapped 'A' would read as
      // 0x4100 and miss the ASCII path.
      const UTF16Unit u = Order16<SrcBE>(src[si]);
      if (u >= 0x80) break;
      dst[di++] = UTF8Unit(u);
      ++si;
    }
    if (si >= srcLen || di >= dstLen) break;
    // Outside the surrogate range a UTF-16 unit is the code point itself, hence used = 1 unless a
    // pair is decoded.
    UTF32Unit cp = Order16<SrcBE>(src[si]);
    size_t used = 1;
    if (IsSurrogate(cp)) {
      used = DecodeUTF16Surrogate<SrcBE>(src + si, srcLen - si, &cp);
      if (used == 0) break;
    }
    const size_t wrote = EncodeUTF8(cp, dst + di, dstLen - di);
    // Too little room for the whole UTF-8 form: a pair needing four bytes stays unread when three
    // are left.
    if (wrote == 0) break;
    si += used;
    di += wrote;
  }
  *srcRead = si;
  *dstWritten = di;
}

// Has no separate ASCII loop: EncodeUTF8 handles one-byte forms too, and also rejects surrogates
// and values above 0x10FFFF.
template <bool SrcBE>
void UTF32ToUTF8(const UTF32Unit* src, size_t srcLen, UTF8Unit* dst, size_t dstLen, size_t* srcRead,
                 size_t* dstWritten) {
  size_t si = 0, di = 0;
  while (si < srcLen && di < dstLen) {
    const UTF32Unit cp = Order32<SrcBE>(src[si]);
    const size_t wrote = EncodeUTF8(cp, dst + di, dstLen - di);
    if (wrote == 0) break;
    ++si;
    di += wrote;
  }
  *srcRead = si;
  *dstWritten = di;
}

template <bool SrcBE, bool DstBE>
void UTF16ToUTF32(const UTF16Unit* src, size_t srcLen, UTF32Unit* dst, size_t dstLen,
                  size_t* srcRead, size_t* dstWritten) {
  size_t si = 0, di = 0;
  while (si < srcLen && di < dstLen) {
    UTF32Unit cp = Order16<SrcBE>(src[si]);
    size_t used = 1;
    if (IsSurrogate(cp)) {
      used = DecodeUTF16Surrogate<SrcBE>(src + si, srcLen - si, &cp);
      // A high surrogate as the last unit stays unread, so srcRead ends one short of srcLen.
      if (used == 0) break;
    }
    dst[di++] = Order32<DstBE>(cp);
    si += used;
  }
  *srcRead = si;
  *dstWritten = di;
}

// Values up to FFFF are copied unchanged, surrogates included.
template <bool SrcBE, bool DstBE>
void UTF32ToUTF16(const UTF32Unit* src, size_t srcLen, UTF16Unit* dst, size_t dstLen,
                  size_t* srcRead, size_t* dstWritten) {
  size_t si = 0, di = 0;
  while (si < srcLen && di < dstLen) {
    const UTF32Unit cp = Order32<SrcBE>(src[si]);
    if (cp <= 0xFFFF) {
      dst[di++] = Order16<DstBE>(UTF16Unit(cp));
    } else {
      const size_t wrote = EncodeUTF16Pair<DstBE>(cp, dst + di, dstLen - di);
      // With one unit of room left, a value above 0xFFFF stays unread for the next call.
      if (wrote == 0) break;
      di += wrote;
    }
    ++si;
  }
  *srcRead = si;
  *dstWritten = di;
}

// Unlike UTF32ToUTF16 this refuses surrogate values, and does so before looking at the capacity.
// *dstWritten stays 0 when the code point does not fit.
template <bool DstBE>
void WriteCodePointUTF16(UTF32Unit cp, UTF16Unit* dst, size_t dstLen, size_t* dstWritten) {
  *dstWritten = 0;
  if (cp <= 0xFFFF) {
    if (IsSurrogate(cp)) XMP_Throw(kXMPError_BadArgument, "Bad UTF-32 - surrogate code point");
    if (dstLen < 1) return;
    dst[0] = Order16<DstBE>(UTF16Unit(cp));
    *dstWritten = 1;
    return;
  }
  *dstWritten = EncodeUTF16Pair<DstBE>(cp, dst, dstLen);
}

// Decodes into a local, so *cp is unchanged when *srcRead comes back 0, for empty input or a cut
// pair. Callers must test the count first.
template <bool SrcBE>
void ReadCodePointUTF16(const UTF16Unit* src, size_t srcLen, UTF32Unit* cp, size_t* srcRead) {
  *srcRead = 0;
  if (srcLen == 0) return;
  UTF32Unit value = Order16<SrcBE>(src[0]);
  size_t used = 1;
  if (IsSurrogate(value)) {
    used = DecodeUTF16Surrogate<SrcBE>(src, srcLen, &value);
    if (used == 0) return;
  }
  *cp = value;
  *srcRead = used;
}

// Set by InitializeUnicodeConversions alone; no converter consults it.
bool sInitialized = false;

}  // namespace

// Initialised with function addresses, which are constants, so the table is filled before any
// dynamic initialisation runs.
UTF8_to_UTF16_Proc UTF8ToUTF16BE = UTF8ToUTF16<true>;
UTF8_to_UTF16_Proc UTF8ToUTF16LE = UTF8ToUTF16<false>;
UTF8_to_UTF32_Proc UTF8ToUTF32BE = UTF8ToUTF32<true>;
UTF8_to_UTF32_Proc UTF8ToUTF32LE = UTF8ToUTF32<false>;
UTF16_to_UTF8_Proc UTF16BEToUTF8 = UTF16ToUTF8<true>;
UTF16_to_UTF8_Proc UTF16LEToUTF8 = UTF16ToUTF8<false>;
UTF32_to_UTF8_Proc UTF32BEToUTF8 = UTF32ToUTF8<true>;
UTF32_to_UTF8_Proc UTF32LEToUTF8 = UTF32ToUTF8<false>;
UTF16_to_UTF32_Proc UTF16BEToUTF32BE = UTF16ToUTF32<true, true>;
UTF16_to_UTF32_Proc UTF16BEToUTF32LE = UTF16ToUTF32<true, false>;
UTF16_to_UTF32_Proc UTF16LEToUTF32BE = UTF16ToUTF32<false, true>;
UTF16_to_UTF32_Proc UTF16LEToUTF32LE = UTF16ToUTF32<false, false>;
UTF32_to_UTF16_Proc UTF32BEToUTF16BE = UTF32ToUTF16<true, true>;
UTF32_to_UTF16_Proc UTF32BEToUTF16LE = UTF32ToUTF16<true, false>;
UTF32_to_UTF16_Proc UTF32LEToUTF16BE = UTF32ToUTF16<false, true>;
UTF32_to_UTF16_Proc UTF32LEToUTF16LE = UTF32ToUTF16<false, false>;
WriteCodePoint_UTF16_Proc WriteCodePointUTF16BE = WriteCodePointUTF16<true>;
WriteCodePoint_UTF16_Proc WriteCodePointUTF16LE = WriteCodePointUTF16<false>;
ReadCodePoint_UTF16_Proc ReadCodePointUTF16BE = ReadCodePointUTF16<true>;
ReadCodePoint_UTF16_Proc ReadCodePointUTF16LE = ReadCodePointUTF16<false>;
// The host-order entries are the same instantiations as the BE or LE ones, chosen at compile time.
UTF8_to_UTF16_Proc UTF8ToUTF16Native = UTF8ToUTF16<kHostBigEndian>;
UTF8_to_UTF32_Proc UTF8ToUTF32Native = UTF8ToUTF32<kHostBigEndian>;
UTF16_to_UTF8_Proc UTF16NativeToUTF8 = UTF16ToUTF8<kHostBigEndian>;
UTF32_to_UTF8_Proc UTF32NativeToUTF8 = UTF32ToUTF8<kHostBigEndian>;

// Stores the same functions as the initialisers above. A new table entry has to be added in both
// places.
void InitializeUnicodeConversions() {
  UTF8ToUTF16BE = UTF8ToUTF16<true>;
  UTF8ToUTF16LE = UTF8ToUTF16<false>;
  UTF8ToUTF32BE = UTF8ToUTF32<true>;
  UTF8ToUTF32LE = UTF8ToUTF32<false>;
  UTF16BEToUTF8 = UTF16ToUTF8<true>;
  UTF16LEToUTF8 = UTF16ToUTF8<false>;
  UTF32BEToUTF8 = UTF32ToUTF8<true>;
  UTF32LEToUTF8 = UTF32ToUTF8<false>;
  UTF16BEToUTF32BE = UTF16ToUTF32<true, true>;
  UTF16BEToUTF32LE = UTF16ToUTF32<true, false>;
  UTF16LEToUTF32BE = UTF16ToUTF32<false, true>;
  UTF16LEToUTF32LE = UTF16ToUTF32<false, false>;
  UTF32BEToUTF16BE = UTF32ToUTF16<true, true>;
  UTF32BEToUTF16LE = UTF32ToUTF16<true, false>;
  UTF32LEToUTF16BE = UTF32ToUTF16<false, true>;
  UTF32LEToUTF16LE = UTF32ToUTF16<false, false>;
  WriteCodePointUTF16BE = WriteCodePointUTF16<true>;
  WriteCodePointUTF16LE = WriteCodePointUTF16<false>;
  ReadCodePointUTF16BE = ReadCodePointUTF16<true>;
  ReadCodePointUTF16LE = ReadCodePointUTF16<false>;
  UTF8ToUTF16Native = UTF8ToUTF16<kHostBigEndian>;
  UTF8ToUTF32Native = UTF8ToUTF32<kHostBigEndian>;
  UTF16NativeToUTF8 = UTF16ToUTF8<kHostBigEndian>;
  UTF32NativeToUTF8 = UTF32ToUTF8<kHostBigEndian>;
  sInitialized = true;
}

bool UnicodeConversionsInitialized() { return sInitialized; }

void ReadCodePointUTF8(const UTF8Unit* utf8In, size_t utf8Len, UTF32Unit* codePoint,
                       size_t* utf8Read) {
  *utf8Read = 0;
  if (utf8Len == 0) return;
  // DecodeUTF8Multi expects a lead byte of 0x80 or more, so ASCII must be dealt with first.
  if (utf8In[0] < 0x80) {
    *codePoint = utf8In[0];
    *utf8Read = 1;
    return;
  }
  *utf8Read = DecodeUTF8Multi(utf8In, utf8Len, codePoint);
}

namespace {

// Runs one of the UTF-8 converters until the input is used up. On a throw, *out may already hold
// the text converted so far.
template <typename Unit, typename Proc>
void ConvertWhole(const UTF8Unit* in, size_t len, std::string* out, Proc convert) {
  // 16 KB of stack whatever the unit: 8192 UTF-16 units or 4096 UTF-32 units.
  constexpr size_t kBufferUnits = 16 * 1024 / sizeof(Unit);
  Unit buffer[kBufferUnits];
  out->clear();
  // An upper bound: a UTF-8 byte never yields more than one unit, and even a four-byte sequence
  // gives just two in UTF-16.
  out->reserve(len * sizeof(Unit));
  while (len > 0) {
    size_t used = 0, written = 0;
    convert(in, len, buffer, kBufferUnits, &used, &written);
    // The buffer is empty at each call, so nothing written means a cut sequence, not a lack of
    // room. For "A" plus half a sequence, the first pass writes "A" and the second throws.
    if (written == 0) XMP_Throw(kXMPError_BadXML, "Incomplete Unicode at end of string");
    // The units are already in the target byte order, so their bytes are appended as they lie.
    out->append(reinterpret_cast<const char*>(buffer), written * sizeof(Unit));
    in += used;
    len -= used;
  }
}

}  // namespace

void ConvertUTF8ToUTF16(const UTF8Unit* utf8In, size_t utf8Len, std::string* out, bool bigEndian) {
  ConvertWhole<UTF16Unit>(utf8In, utf8Len, out, bigEndian ? UTF8ToUTF16BE : UTF8ToUTF16LE);
}

void ConvertUTF8ToUTF32(const UTF8Unit* utf8In, size_t utf8Len, std::string* out, bool bigEndian) {
  ConvertWhole<UTF32Unit>(utf8In, utf8Len, out, bigEndian ? UTF8ToUTF32BE : UTF8ToUTF32LE);
}
