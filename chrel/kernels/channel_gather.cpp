/*
 * Moves a rectangle of pixels between client channels, each with its own base and steps, and a
 * tightly packed interleaved layout, converting encodings on the way. Both directions first build
 * a Plan from the layout code and the buffer description; a combination that is not accepted
 * returns false before any pixel is touched. The plan's form then selects one pixel kernel, and
 * Walk calls it for each pixel while advancing a cursor per client channel. Gathering and
 * scattering share the plan and the walk, and differ by a template flag, so a change to one
 * direction of a kernel usually needs its counterpart in the other.
 */
#include "chrel/kernels/channel_gather.h"

#include <cstring>
#include <utility>

#include "chrel/core/chrel_layouts.h"
#include "chrel/core/chrel_status.h"
#include "chrel/kernels/sample_rules.h"

namespace chrel {

namespace {

// Constant evaluation lets the codes serve as case labels; the array type demands exactly four
// characters and a terminator.
constexpr uint32_t C(const char (&text)[5]) { return ChrelFourCC(text); }

enum class Form {
  kBytes,      // 8-bit channels
  kWords,      // 15-bit or full-range 16-bit channels
  kFloats,     // float channels, copied bit for bit unless inverted
  kPackedRGB,  // 5-5-5 or 5-6-5 in one 16-bit sample
  kXYZ,        // "PXYZ" from 8-bit, 16-bit or 10-10-10 samples
  kLab,        // "PLAB" from 16-bit or 10-10-10 samples
};

// How one layout meets one description.
struct Plan {
  // Selects the pixel kernel, which relies on the flag combinations MakePlan has already checked.
  Form form;
  uint32_t pixelSize;  // interleaved bytes per pixel
  int first;           // first interleaved channel written
  // Counts the channel descriptors in use, so it is 1 for packed samples even though three
  // interleaved channels are filled.
  int channels;        // client channels read or written
  // Set only for the four-byte layouts with a leading unused byte. Wider layouts that start at
  // channel 1 leave slot 0 untouched when gathering.
  bool padByte;        // gather writes byte 0 as 0
  uint32_t flags;
  // Bytes in one client sample. It sets the rounding of the steps in Walk and separates 8-bit from
  // 16-bit samples in PixelXYZ.
  uint32_t sampleSize;
};

// Looks at the first `channels` descriptors only, so entries a packed sample does not use cannot
// cause a refusal.
bool AnyInverted(const ChrelBufferDesc& d, int channels) {
  for (int c = 0; c < channels; ++c)
    if (d.channels[c].inverted) return true;
  return false;
}

// Channel count of "2clr"/"2CLR" and "5clr".."Fclr"/"5CLR".."FCLR"; 0 else.
int FamilyChannels(uint32_t layout, bool wide) {
  // The first character sits in the top byte. "Aclr" gives 10 and "Fclr" gives 15, the largest
  // count, which the 16 cursors in Walk can hold.
  const uint32_t digit = layout >> 24;
  int n = 0;
  if (digit >= '5' && digit <= '9') n = int(digit - '0');
  if (digit >= 'A' && digit <= 'F') n = int(digit - 'A' + 10);
  if (digit == '2') n = 2;
  const uint32_t tail = (wide ? C("0CLR") : C("0clr")) & 0xFFFFFF;
  // The other three characters must match in the requested case, so "6clr" is found only with wide
  // false and "6CLR" only with wide true.
  return n && (layout & 0xFFFFFF) == tail ? n : 0;
}

// Accepts one Lab encoding at a time. The pixel code tests these flags in an if-else chain, so a
// contradictory pair let through here would silently take the first branch.
bool PlanLab(const ChrelBufferDesc& d, Plan& p) {
  const uint32_t f = d.flags;
  if (f & ~0x19Fu) return false;
  if ((f & kChrelLab65280) && (f & (kChrelFullRange16 | kChrelSignedLab)))
    return false;
  if ((f & kChrelLab128Over257) &&
      (f & (kChrelFullRange16 | kChrelSignedLab | kChrelLab65280)))
    return false;
  // Packed samples take no flag besides the field order, and reversal without packing is refused.
  // All three fields share one 4-byte sample, hence a single client channel.
  if (f & (kChrelReversedPacking | kChrelPacked101010)) {
    if ((f & ~(kChrelPacked101010 | kChrelReversedPacking)) != 0 ||
        !(f & kChrelPacked101010) || d.bytesPerChannel != 4)
      return false;
    p.channels = 1;
  } else if (d.bytesPerChannel != 2) {
    return false;
  }
  return true;
}

bool PlanXYZ(const ChrelBufferDesc& d, Plan& p) {
  const uint32_t f = d.flags;
  if (f & ~0x98u) return false;
  if ((f & kChrelReversedPacking) && !(f & kChrelPacked101010)) return false;
  // The packed flag and a 4-byte sample must come together; either without the other is refused.
  if (((f & kChrelPacked101010) != 0) != (d.bytesPerChannel == 4)) return false;
  // Byte order is selectable for 16-bit samples only, since the 8-bit and packed paths never look
  // at that flag.
  if ((f & kChrelBigEndian16) && d.bytesPerChannel != 2) return false;
  if (d.bytesPerChannel != 1 && d.bytesPerChannel != 2 &&
      d.bytesPerChannel != 4)
    return false;
  if (f & kChrelPacked101010) p.channels = 1;
  return true;
}

// Refines the plan MakePlan has just filled in: a packed format changes the form and the channel
// count, anything else stays as separate words.
bool PlanRGB16(const ChrelBufferDesc& d, Plan& p) {
  const uint32_t f = d.flags;
  if (f & ~0x79u || d.bytesPerChannel != 2) return false;
  const uint32_t packing = f & (kChrelPacked555 | kChrelPacked565);
  if (packing == (kChrelPacked555 | kChrelPacked565)) return false;
  if (packing) {
    if (f & kChrelFullRange16) return false;
    p.form = Form::kPackedRGB;
    p.channels = 1;
    // Inversion is refused here because the packed kernel never reads the cursor's inverted flag,
    // although the unpacked forms of the same layouts accept it.
    return !AnyInverted(d, 1);
  }
  if (f & kChrelReversedPacking) return false;
  return true;
}

// Chooses the plan; false for anything the layout does not accept.
bool MakePlan(const ChrelBufferDesc& d, uint32_t layout, Plan& p) {
  p = {Form::kBytes, 0, 0, 0, false, d.flags, d.bytesPerChannel};
  // Cleared by layouts whose kernel or encoding takes no inverted channel. An inverted descriptor
  // is then refused at the end instead of being ignored.
  bool inversion = true;
  switch (layout) {
    case C("prgb"):
    case C("pabc"):
      p = {Form::kBytes, 4, 1, 3, true, d.flags, 1};
      if (d.flags || d.bytesPerChannel != 1) return false;
      break;
    case C("plab"):
      p = {Form::kBytes, 4, 1, 3, true, d.flags, 1};
      if ((d.flags & ~kChrelSignedLab) || d.bytesPerChannel != 1) return false;
      inversion = false;
      break;
    case C("cmyk"):
    case C("abcd"):
      p = {Form::kBytes, 4, 0, 4, false, 0, 1};
      if (d.flags || d.bytesPerChannel != 1) return false;
      break;
    case C("g8k0"):
      p = {Form::kBytes, 1, 0, 1, false, 0, 1};
      if (d.flags || d.bytesPerChannel != 1) return false;
      break;
    case C("PRGB"):
    case C("pABC"):
      p = {Form::kWords, 8, 1, 3, false, d.flags, 2};
      // The helper must run after the plan is assigned, because it overwrites form and channels in
      // it.
      if (!PlanRGB16(d, p)) return false;
      break;
    case C("CMYK"):
    case C("ABCD"):
      p = {Form::kWords, 8, 0, 4, false, d.flags, 2};
      if ((d.flags & ~0x09u) || d.bytesPerChannel != 2) return false;
      break;
    case C("G15K"):
      p = {Form::kWords, 2, 0, 1, false, d.flags, 2};
      if ((d.flags & ~0x09u) || d.bytesPerChannel != 2) return false;
      break;
    case C("fRGB"):
      p = {Form::kFloats, 16, 1, 3, false, 0, 4};
      if (d.flags || d.bytesPerChannel != 4) return false;
      break;
    case C("gfk0"):
      p = {Form::kFloats, 4, 0, 1, false, 0, 4};
      if (d.flags || d.bytesPerChannel != 4) return false;
      break;
    case C("fXYZ"):
      p = {Form::kFloats, 16, 1, 3, false, 0, 4};
      if (d.flags || d.bytesPerChannel != 4) return false;
      inversion = false;
      break;
    case C("PXYZ"):
      p = {Form::kXYZ, 8, 1, 3, false, d.flags, d.bytesPerChannel};
      if (!PlanXYZ(d, p)) return false;
      inversion = false;
      break;
    case C("PLAB"):
      p = {Form::kLab, 8, 1, 3, false, d.flags, d.bytesPerChannel};
      if (!PlanLab(d, p)) return false;
      inversion = false;
      break;
    default:
      // These layouts have no leading unused slot: "6clr" takes 6 bytes per pixel and "6CLR" takes
      // 12, both starting at channel 0.
      if (const int n = FamilyChannels(layout, false)) {
        p = {Form::kBytes, uint32_t(n), 0, n, false, 0, 1};
        if (d.flags || d.bytesPerChannel != 1) return false;
      } else if (const int m = FamilyChannels(layout, true)) {
        p = {Form::kWords, uint32_t(2 * m), 0, m, false, d.flags, 2};
        if ((d.flags & ~0x09u) || d.bytesPerChannel != 2) return false;
      } else {
        return false;
      }
  }
  // Checked last because p.channels, which limits the descriptors examined, is final only now.
  return inversion || !AnyInverted(d, p.channels);
}

// One client channel's position while the rectangle is walked.
struct Cursor {
  // Start of the current row. Kept apart from the moving address so that column steps never leak
  // into the next row.
  uintptr_t row;
  // Address of the current sample. Being an unsigned integer, it wraps in a defined way, so a
  // negative step can be added as its unsigned equivalent.
  uintptr_t at;
  intptr_t rowStep;
  intptr_t columnStep;
  bool inverted;
};

uint32_t Swap16(uint32_t v) { return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF); }

uint32_t ReadClient16(uintptr_t at, bool swap) {
  uint16_t v;
  // Copied bytewise because the base address is used as given and may be unaligned; only the steps
  // are rounded to the sample size.
  std::memcpy(&v, reinterpret_cast<const void*>(at), 2);
  return swap ? Swap16(v) : v;
}
void WriteClient16(uintptr_t at, uint32_t v, bool swap) {
  const uint16_t w = uint16_t(swap ? Swap16(v) : v);
  std::memcpy(reinterpret_cast<void*>(at), &w, 2);
}
uint32_t ReadClient32(uintptr_t at) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const void*>(at), 4);
  return v;
}
void WriteClient32(uintptr_t at, uint32_t v) {
  std::memcpy(reinterpret_cast<void*>(at), &v, 4);
}

// 15-bit and full-range 16-bit client words.
uint32_t GatherWord(uint32_t v, uint32_t flags, bool inverted) {
  const uint32_t w = (flags & kChrelFullRange16) ? Round16To15(v) : Limit15(v);
  return inverted ? 32768 - w : w;
}
uint32_t ScatterWord(uint32_t w, uint32_t flags, bool inverted) {
  // Mirrors GatherWord by inverting before the scale changes. The limit guards the unsigned
  // subtraction; a word that is not inverted skips it.
  if (inverted) w = 32768 - Limit15(w);
  return (flags & kChrelFullRange16) ? Round15To16(w) : w;
}

// Packed RGB: field positions of R, G and B and the green width.
struct RGBFields {
  int r, g, b, greenBits;
};
RGBFields PackedFields(uint32_t flags) {
  RGBFields f = (flags & kChrelPacked565) ? RGBFields{11, 5, 0, 6}
                                          : RGBFields{10, 5, 0, 5};
  // Exchanging two shifts is enough, because red and blue are both 5 bits wide in either format.
  if (flags & kChrelReversedPacking) std::swap(f.r, f.b);
  return f;
}
// Rounds to nearest on a scale where 31 maps to exactly 32768; 16 becomes 524303 / 31 = 16913.
uint32_t Expand5(uint32_t v) { return (v * 32768 + 15) / 31; }
uint32_t Expand6(uint32_t v) { return (v * 32768 + 31) / 63; }
// Inverse of the expansions, with `top` as the largest field value. For 16913 and 31 the sum is
// 540687, and the shift returns 16.
uint32_t Reduce(uint32_t w, uint32_t top) {
  return (Limit15(w) * top + 16384) >> 15;
}

// Lab a and b of the 16-bit client encodings.
uint32_t DoubleAB(uint32_t v) { return v >= 32768 ? 65535 : 2 * v; }

void GatherLab16(const uint32_t v[3], uint32_t flags, uint32_t out[3]) {
  if (flags & kChrelLab65280) {
    // An input of 65280 gives 32768. Larger words would exceed that, 65535 giving 32896, so the
    // result is capped.
    const uint32_t l = (v[0] * 128 + 64) / 255;
    out[0] = l < 32768 ? l : 32768;
    out[1] = v[1] >> 1;
    out[2] = v[2] >> 1;
  } else if (flags & kChrelFullRange16) {
    out[0] = Round16To15(v[0]);
    const uint32_t bias = (flags & kChrelSignedLab) ? 32768 : 0;
    // The mask makes the signed bias wrap within 16 bits: a signed 0 becomes 32768 and is halved
    // to 16384, while -32768 becomes 0.
    for (int k = 1; k < 3; ++k) out[k] = ((v[k] - bias) & 0xFFFF) >> 1;
  } else if (flags & kChrelLab128Over257) {
    out[0] = Round16To15(v[0]);
    for (int k = 1; k < 3; ++k) {
      // Scales by 257/128 with rounding, so 16384 becomes 32896. From 32641 upwards the result
      // would pass 65535 and is capped.
      const uint32_t ab = (v[k] * 257 + 64) >> 7;
      out[k] = ab < 65535 ? ab : 65535;
    }
  } else {
    out[0] = Limit15(v[0]);
    for (int k = 1; k < 3; ++k) {
      uint32_t ab = v[k];
      if (flags & kChrelSignedLab) {
        // Moves a signed 0 to 16384 and -16384 to 0. Values below -16384 wrap to 49152 or more and
        // are set to 0, so they do not come out as large positives.
        ab = (ab + 16384) & 0xFFFF;
        if (ab > 49151) ab = 0;
      }
      out[k] = Limit15(ab);
    }
  }
}

void ScatterLab16(const uint32_t w[3], uint32_t flags, uint32_t out[3]) {
  if (flags & kChrelLab65280) {
    // 32768 gives 65280. Limiting the word first also keeps the product inside 32 bits.
    out[0] = (Limit15(w[0]) * 65280 + 16384) >> 15;
    out[1] = DoubleAB(w[1]);
    out[2] = DoubleAB(w[2]);
  } else if (flags & kChrelFullRange16) {
    out[0] = Round15To16(w[0]);
    const uint32_t bias = (flags & kChrelSignedLab) ? 32768 : 0;
    // Doubling comes before the bias, the reverse of the gather order: 16384 becomes 32768 and
    // then a signed 0.
    for (int k = 1; k < 3; ++k) out[k] = (DoubleAB(w[k]) - bias) & 0xFFFF;
  } else if (flags & kChrelLab128Over257) {
    out[0] = Round15To16(w[0]);
    // Undoes the 257/128 scale: 32896 returns to 16384, and even 65535 yields only 32640.
    for (int k = 1; k < 3; ++k) out[k] = w[k] * 128 / 257;
  } else {
    out[0] = w[0];
    const uint32_t bias = (flags & kChrelSignedLab) ? 16384 : 0;
    // Wraps into two's complement: a word of 0 with the signed bias becomes 49152, which reads as
    // -16384.
    for (int k = 1; k < 3; ++k) out[k] = (w[k] - bias) & 0xFFFF;
  }
}

// 10-10-10 fields: channel 0 in bits 20-29 and channel 2 in bits 0-9
// (exchanged when reversed), channel 1 in bits 10-19.
void Unpack101010(uint32_t v, uint32_t flags, uint32_t out[3]) {
  // The top two bits of the sample are ignored here, and Pack101010 writes them as 0.
  const uint32_t hi = (v >> 20) & 1023, mid = (v >> 10) & 1023, lo = v & 1023;
  const bool rev = flags & kChrelReversedPacking;
  out[0] = rev ? lo : hi;
  out[1] = mid;
  out[2] = rev ? hi : lo;
}
uint32_t Pack101010(const uint32_t f[3], uint32_t flags) {
  const bool rev = flags & kChrelReversedPacking;
  const uint32_t hi = rev ? f[2] : f[0], lo = rev ? f[0] : f[2];
  // Fields are not masked, so callers must keep each at 1023 or less or its bits would spill into
  // the next one.
  return (hi << 20) | (f[1] << 10) | lo;
}
uint32_t Cap10(uint32_t v) { return v < 1023 ? v : 1023; }

// The pixel kernels: one pixel between the client cursors and the
// interleaved pixel `px`, gathering or scattering.

// 8-bit channels; signed a and b of "plab" move by 128, modulo 256.
template <bool kGather>
void PixelBytes(const Plan& p, Cursor* cur, uint8_t* px) {
  if (kGather && p.padByte) px[0] = 0;
  const bool signedLab = p.flags & kChrelSignedLab;
  for (int c = 0; c < p.channels; ++c) {
    uint8_t* client = reinterpret_cast<uint8_t*>(cur[c].at);
    const int k = p.first + c;
    // Applies to a and b only, never to the first channel. A signed 0 is gathered as 128, and 128
    // scatters back to 0 by wrapping.
    const uint8_t shift = (signedLab && c > 0) ? 128 : 0;
    if (kGather) {
      // Gathering inverts and then shifts, scattering does the opposite. The two never combine in
      // practice, since "plab" refuses inverted channels.
      const uint8_t v = cur[c].inverted ? uint8_t(255 - *client) : *client;
      px[k] = uint8_t(v - shift);
    } else {
      const uint8_t v = uint8_t(px[k] + shift);
      *client = cur[c].inverted ? uint8_t(255 - v) : v;
    }
  }
}

// 15-bit or full-range 16-bit channels.
template <bool kGather>
void PixelWords(const Plan& p, Cursor* cur, uint8_t* px) {
  // Byte order concerns the client side only; the interleaved words are not swapped.
  const bool swap = p.flags & kChrelBigEndian16;
  for (int c = 0; c < p.channels; ++c) {
    const int k = p.first + c;
    if (kGather)
      Store16(
          px, k,
          GatherWord(ReadClient16(cur[c].at, swap), p.flags, cur[c].inverted));
    else
      WriteClient16(cur[c].at,
                    ScatterWord(Load16(px, k), p.flags, cur[c].inverted), swap);
  }
}

// Float channels, copied bit for bit unless inverted.
template <bool kGather>
void PixelFloats(const Plan& p, Cursor* cur, uint8_t* px) {
  for (int c = 0; c < p.channels; ++c) {
    void* client = reinterpret_cast<void*>(cur[c].at);
    uint8_t* slot = px + 4 * (p.first + c);
    // No float is formed on this path, so unusual bit patterns such as NaN payloads pass through
    // intact.
    if (!cur[c].inverted) {
      if (kGather)
        std::memcpy(slot, client, 4);
      else
        std::memcpy(client, slot, 4);
      continue;
    }
    float v;
    std::memcpy(&v, kGather ? client : static_cast<void*>(slot), 4);
    // Its own inverse up to rounding, so one expression serves both directions. Nothing is
    // clamped: 1.25 becomes -0.25.
    v = 1.0f - v;
    std::memcpy(kGather ? static_cast<void*>(slot) : client, &v, 4);
  }
}

// RGB 5-5-5 or 5-6-5 in one 16-bit sample.
template <bool kGather>
void PixelPackedRGB(const Plan& p, Cursor* cur, uint8_t* px) {
  const bool swap = p.flags & kChrelBigEndian16;
  const RGBFields f = PackedFields(p.flags);
  // Used both as the field mask and as the largest green value for Reduce, so it is 63 for a 6-bit
  // green and 31 otherwise.
  const uint32_t gMask = (1u << f.greenBits) - 1;
  if (kGather) {
    const uint32_t v = ReadClient16(cur[0].at, swap);
    Store16(px, 1, Expand5((v >> f.r) & 31));
    Store16(px, 2,
            f.greenBits == 6 ? Expand6((v >> f.g) & gMask)
                             : Expand5((v >> f.g) & gMask));
    Store16(px, 3, Expand5((v >> f.b) & 31));
  } else {
    const uint32_t v = (Reduce(Load16(px, 1), 31) << f.r) |
                       (Reduce(Load16(px, 2), gMask) << f.g) |
                       (Reduce(Load16(px, 3), 31) << f.b);
    WriteClient16(cur[0].at, v, swap);
  }
}

// "PXYZ" from 8-bit, 16-bit or 10-10-10 samples.
template <bool kGather>
void PixelXYZ(const Plan& p, Cursor* cur, uint8_t* px) {
  const bool swap = p.flags & kChrelBigEndian16;
  if (p.flags & kChrelPacked101010) {
    uint32_t f[3];
    if (kGather) {
      Unpack101010(ReadClient32(cur[0].at), p.flags, f);
      // Places the field in the upper bits of the word: 1023 becomes 65472.
      for (int k = 0; k < 3; ++k) Store16(px, k + 1, f[k] * 64);
    } else {
      // Drops the low six bits without rounding. Even 65535 gives 1023, so no cap is needed before
      // packing.
      for (int k = 0; k < 3; ++k) f[k] = Load16(px, k + 1) / 64;
      WriteClient32(cur[0].at, Pack101010(f, p.flags));
    }
  } else {
    for (int c = 0; c < 3; ++c) {
      if (p.sampleSize == 1) {
        uint8_t* client = reinterpret_cast<uint8_t*>(cur[c].at);
        if (kGather)
          Store16(px, c + 1, uint32_t(*client) * 256);
        else
          *client = uint8_t(Load16(px, c + 1) >> 8);
      } else if (kGather) {
        // 16-bit samples keep their value; only the byte order may change.
        Store16(px, c + 1, ReadClient16(cur[c].at, swap));
      } else {
        WriteClient16(cur[c].at, Load16(px, c + 1), swap);
      }
    }
  }
}

// "PLAB" from the 16-bit encodings or 10-10-10 samples.
template <bool kGather>
void PixelLab(const Plan& p, Cursor* cur, uint8_t* px) {
  const bool swap = p.flags & kChrelBigEndian16;
  if (p.flags & kChrelPacked101010) {
    uint32_t f[3];
    if (kGather) {
      Unpack101010(ReadClient32(cur[0].at), p.flags, f);
      // L is rescaled so that 1023 reaches 32768, whereas a and b are only multiplied by 32,
      // taking 512 to 16384.
      Store16(px, 1, (f[0] * 32768 + 511) / 1023);
      Store16(px, 2, f[1] * 32);
      Store16(px, 3, f[2] * 32);
    } else {
      f[0] = (Limit15(Load16(px, 1)) * 1023 + 16384) >> 15;
      // Words above 32767 would give more than 1023, up to 2047, and spill into the neighbouring
      // field without the cap.
      f[1] = Cap10(Load16(px, 2) / 32);
      f[2] = Cap10(Load16(px, 3) / 32);
      WriteClient32(cur[0].at, Pack101010(f, p.flags));
    }
  } else {
    // All three channels are read before any is converted, because the Lab helpers take the whole
    // triple and choose the encoding once.
    uint32_t in[3], out[3];
    if (kGather) {
      for (int c = 0; c < 3; ++c) in[c] = ReadClient16(cur[c].at, swap);
      GatherLab16(in, p.flags, out);
      for (int c = 0; c < 3; ++c) Store16(px, c + 1, out[c]);
    } else {
      for (int c = 0; c < 3; ++c) in[c] = Load16(px, c + 1);
      ScatterLab16(in, p.flags, out);
      for (int c = 0; c < 3; ++c) WriteClient16(cur[c].at, out[c], swap);
    }
  }
}

// Walks the rectangle: each channel by its own steps, rounded down to the
// sample's width.
template <bool kGather, void (*PixelFn)(const Plan&, Cursor*, uint8_t*)>
void Walk(const Plan& p, const ChrelBufferDesc& d, uint8_t* interleaved,
          uint32_t rows, uint32_t columns) {
  Cursor cur[16];
  // Clearing low bits rounds toward negative infinity: with 2-byte samples a step of 5 becomes 4
  // and -3 becomes -4. The base address is not rounded.
  const int32_t mask = p.sampleSize == 4 ? ~3 : p.sampleSize == 2 ? ~1 : ~0;
  for (int c = 0; c < p.channels; ++c) {
    const ChrelChannelDesc& ch = d.channels[c];
    cur[c] = {reinterpret_cast<uintptr_t>(ch.base), 0,
              intptr_t(ch.rowStep & mask), intptr_t(ch.columnStep & mask),
              ch.inverted != 0};
  }
  for (uint32_t r = 0; r < rows; ++r) {
    for (int c = 0; c < p.channels; ++c) cur[c].at = cur[c].row;
    // The interleaved pointer runs on across rows, so that side must be rows * columns * pixelSize
    // bytes with no gap between rows.
    for (uint32_t x = 0; x < columns; ++x, interleaved += p.pixelSize) {
      PixelFn(p, cur, interleaved);
      for (int c = 0; c < p.channels; ++c)
        cur[c].at += uintptr_t(cur[c].columnStep);
    }
    for (int c = 0; c < p.channels; ++c)
      cur[c].row += uintptr_t(cur[c].rowStep);
  }
}

// Chooses the pixel kernel once per call.
template <bool kGather>
void RunPlan(const Plan& p, const ChrelBufferDesc& d, uint8_t* interleaved,
             uint32_t rows, uint32_t columns) {
  // Dispatching here, outside the pixel loops, gives each form its own instantiation of Walk with
  // the kernel fixed at compile time.
  switch (p.form) {
    case Form::kBytes:
      return Walk<kGather, &PixelBytes<kGather>>(p, d, interleaved, rows,
                                                 columns);
    case Form::kWords:
      return Walk<kGather, &PixelWords<kGather>>(p, d, interleaved, rows,
                                                 columns);
    case Form::kFloats:
      return Walk<kGather, &PixelFloats<kGather>>(p, d, interleaved, rows,
                                                  columns);
    case Form::kPackedRGB:
      return Walk<kGather, &PixelPackedRGB<kGather>>(p, d, interleaved, rows,
                                                     columns);
    case Form::kXYZ:
      return Walk<kGather, &PixelXYZ<kGather>>(p, d, interleaved, rows,
                                               columns);
    case Form::kLab:
      return Walk<kGather, &PixelLab<kGather>>(p, d, interleaved, rows,
                                               columns);
  }
}

}  // namespace

bool GatherChannels(const ChrelBufferDesc& description, void* destination,
                    uint32_t layout, uint32_t rows, uint32_t columns) {
  Plan plan;
  // The description is checked even for an empty rectangle, so false means an unsupported
  // combination and never a lack of pixels.
  if (!MakePlan(description, layout, plan)) return false;
  RunPlan<true>(plan, description, static_cast<uint8_t*>(destination), rows,
                columns);
  return true;
}

bool ScatterChannels(const void* source, uint32_t layout,
                     const ChrelBufferDesc& description, uint32_t rows,
                     uint32_t columns) {
  Plan plan;
  if (!MakePlan(description, layout, plan)) return false;
  // The interleaved side is only read.
  RunPlan<false>(plan, description,
                 const_cast<uint8_t*>(static_cast<const uint8_t*>(source)),
                 rows, columns);
  return true;
}

void ChrelAddGatherKernels(ChrelKernelEntry* list) {
  // The static_cast makes the compiler check the signature before the reinterpret_cast erases it;
  // a caller must convert the entry back to the same type.
  list[kSlotGatherChannels] = reinterpret_cast<ChrelKernelEntry>(
      static_cast<ChrelGatherKernel>(&GatherChannels));
  list[kSlotScatterChannels] = reinterpret_cast<ChrelKernelEntry>(
      static_cast<ChrelScatterKernel>(&ScatterChannels));
}

}  // namespace chrel
