/*
 * Answers its questions by sending a few pixels through a relative colorimetric transform. Both
 * entry points end in a Lab D50 profile obtained through the examined profile's owner, convert
 * small local buffers in one call and read the Lab values straight from the output. The layout
 * codes passed to the transform must therefore agree with the buffer indexing. When XYZ values are
 * given, the colorant probe starts from the built-in PCS XYZ profile, and the examined profile
 * only supplies its owner.
 */
#include "chrel/icc/chrel_profile_probes.h"

#include <cstring>

#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_pair_transform.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/transforms/chrel_transform.h"

namespace chrel {

namespace {

using Ref = ChrelRef<ChrelTransform>;

// Relative colorimetric, every flag clear but 'RLE ', the engine's own.
ChrelTransform* Colorimetric(ChrelProfile* source, ChrelProfile* destination) {
  ChrelPairRequest r;
  r.source = source;
  r.destination = destination;
  r.intent = 1;
  r.flags = ChrelPairFlags::Internal();
  return ChrelMakeProfilePairTransform(r);
}

// The 8-bit layout a space's colorants are written in; 0 for none.
uint32_t EightBitLayout(uint32_t space) {
  if (space == ChrelFourCC("CMYK")) return ChrelFourCC("cmyw");
  if (space == ChrelFourCC("GRAY")) return ChrelFourCC("g8w0");
  if (space == ChrelFourCC("RGB ")) return ChrelFourCC("rgb ");
  const uint32_t digit = (space >> 24) & 0xFF;
  // The low three bytes must spell 'CLR'; the first is the channel count as a hexadecimal digit
  // and is carried over, so '6CLR' gives '6clr'.
  if ((space & 0xFFFFFF) != (ChrelFourCC("2CLR") & 0xFFFFFF)) return 0;
  if ((digit >= '2' && digit <= '9') || (digit >= 'A' && digit <= 'F'))
    return (digit << 24) | (ChrelFourCC("2clr") & 0xFFFFFF);
  return 0;
}

}  // namespace

bool ChrelFullChannelsDarker(ChrelProfile& profile) {
  ChrelRef<ChrelProfile> lab(ChrelLabD50Profile(profile.Owner(), false));
  Ref t(Colorimetric(&profile, lab.Get()));
  const bool four = profile.ColorSpace() == ChrelFourCC("4CLR");
  // Two pixels of four 16-bit values: the first stays 0, the second gets 0x8000 in its colour
  // channels. out[1] and out[5] are their L* values.
  uint16_t in[8] = {};
  if (four) {
    for (int k = 4; k < 8; ++k) in[k] = 0x8000;
  } else {
    for (int k = 5; k < 8; ++k) in[k] = 0x8000;  // pad first in 'pABC'
  }
  uint16_t out[8] = {};
  t->ApplyToBuffers(in, out, 2,
                    four ? ChrelFourCC("ABCD") : ChrelFourCC("pABC"),
                    ChrelFourCC("PLAB"), false);
  return out[5] < out[1];
}

void ChrelColorantLab(ChrelProfile& profile, ChrelColorants& record,
                      const uint16_t (*xyz)[3]) {
  ChrelGlobals* context = profile.Owner();
  ChrelRef<ChrelProfile> lab(ChrelLabD50Profile(context, false));
  const uint32_t count = record.count;
  // Returns with the entries untouched; the local buffers hold at most 15 colorants.
  if (count == 0 || count > 15) return;
  uint8_t out[15][4] = {};
  if (xyz) {
    ChrelRef<ChrelProfile> pcs(ChrelBuiltinPCSXYZProfile(context));
    Ref t(Colorimetric(pcs.Get(), lab.Get()));
    uint16_t in[15][4] = {};
    for (uint32_t i = 0; i < count; ++i)
      std::memcpy(&in[i][1], xyz[i], sizeof(uint16_t) * 3);
    t->ApplyToBuffers(in, out, count, ChrelFourCC("PXYZ"), ChrelFourCC("plab"),
                      false);
  } else {
    const uint32_t layout = EightBitLayout(profile.ColorSpace());
    if (layout == 0) ThrowChrelException(kChrelUnsupportedSpace);
    const int32_t size = ChrelLayoutPixelSize(layout);
    // Colorant i sets byte i of pixel i, so a pixel narrower than the count would spill into the
    // next one.
    if (size <= 0 || uint32_t(size) < count)
      ThrowChrelException(kChrelUnsupportedSpace);
    Ref t(Colorimetric(&profile, lab.Get()));
    // One pixel per colorant, channel i (byte i) full and the rest 0.
    uint8_t packed[15 * 15] = {};
    for (uint32_t i = 0; i < count; ++i) packed[i * uint32_t(size) + i] = 255;
    t->ApplyToBuffers(packed, out, count, layout, ChrelFourCC("plab"), false);
  }
  for (uint32_t i = 0; i < count; ++i)
    std::memcpy(record.entries[i].lab, &out[i][1], 3);
}

}  // namespace chrel
