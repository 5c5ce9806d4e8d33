/*
 * Selects the profile tag that supplies a conversion and condenses its content in two forms, a
 * checksum key and the full bytes. MakeTransformKey and AppendTransformKeyContent both take their
 * tag from ChooseTransformTag and expand "rXYZ" to the same six colorant tags. The two must go on
 * covering the same header fields and tags, or equal keys could no longer be checked against the
 * contents. A profile with no usable tag ends in an exception, which passes through both of them.
 */
#include "chrel/icc/icc_tag_selection.h"

#include "chrel/core/chrel_intents.h"
#include "chrel/core/chrel_status.h"
#include "chrel/io/chrel_checksum.h"
#include "chrel/profiles/chrel_profile.h"

namespace chrel {

namespace {

constexpr uint32_t kRXYZ = ChrelFourCC("rXYZ");
constexpr uint32_t kKTRC = ChrelFourCC("kTRC");
constexpr uint32_t kColorantTags[6] = {
    ChrelFourCC("rXYZ"), ChrelFourCC("gXYZ"), ChrelFourCC("bXYZ"),
    ChrelFourCC("rTRC"), ChrelFourCC("gTRC"), ChrelFourCC("bTRC")};

// "A2B0" + intent and the like: the last character is the digit.
uint32_t WithDigit(const char (&base)[5], int32_t digit) {
  // The last character sits in the lowest byte, so adding 1 to "A2B0" gives "A2B1". This holds
  // only while the base ends in '0' and the digit stays within 0 to 9.
  return ChrelFourCC(base) + uint32_t(digit);
}

// The matrix form needs three channels, an XYZ connection space and all six tags. A colour space
// without a channel count throws here instead of answering false.
bool HasMatrixForm(ChrelProfile& profile) {
  if (ChrelSpaceChannelCountOrFail(profile.ColorSpace()) != 3 ||
      profile.ConnectionSpace() != ChrelFourCC("XYZ "))
    return false;
  for (uint32_t tag : kColorantTags)
    if (!profile.HasTag(tag)) return false;
  return true;
}

// Adds a 32-bit value from its least significant byte.
void AddWord(ChrelChecksum& crc, uint32_t v) {
  // The bytes are split by shifts so that the key does not depend on the host's byte order.
  const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                            uint8_t(v >> 24)};
  crc.Add(bytes, 4);
}

}  // namespace

uint32_t ChrelSpaceChannelCountOrFail(uint32_t space) {
  const uint32_t n = ChrelSpaceChannels(space);
  if (n == 0) ThrowChrelException(kChrelBadProfile);
  return n;
}

uint32_t ChooseTransformTag(int32_t intent, bool preferFloat,
                            ChrelProfile& profile, int32_t direction) {
  // An intent outside 0 to 3 is treated as perceptual, which also keeps the digit added below
  // valid.
  if (intent < 0 || intent > 3) intent = 0;
  if (direction == kDirectionLink || direction == kDirectionAbstract) {
    // Links and abstract profiles have one transform, so the intent plays no part in this branch.
    if (preferFloat && profile.HasTag(ChrelFourCC("D2B0")))
      return ChrelFourCC("D2B0");
    if (profile.HasTag(ChrelFourCC("A2B0"))) return ChrelFourCC("A2B0");
    ThrowChrelException(kChrelBadProfile);
  }
  const bool toPCS = direction == kDirectionToPCS;
  const char(&floatBase)[5] = toPCS ? "D2B0" : "B2D0";
  const char(&lutBase)[5] = toPCS ? "A2B0" : "B2A0";
  // The float tag is looked up under the unchanged intent: intent 3 asks for "D2B3", while the
  // table lookup below asks for "A2B1". A missing float tag falls through to the tables, not to
  // "D2B0".
  if (preferFloat && profile.HasTag(WithDigit(floatBase, intent)))
    return WithDigit(floatBase, intent);
  // The relative tag stands in for absolute colorimetric.
  const uint32_t lut =
      WithDigit(lutBase, intent == kChrelIntentAbsoluteColorimetric
                             ? kChrelIntentRelativeColorimetric
                             : intent);
  if (profile.HasTag(lut)) return lut;
  if (profile.HasTag(WithDigit(lutBase, 0))) return WithDigit(lutBase, 0);
  if (HasMatrixForm(profile)) return kRXYZ;
  if (profile.ColorSpace() == ChrelFourCC("GRAY") && profile.HasTag(kKTRC))
    return kKTRC;
  // Tables of another intent come last, so a profile with both a matrix form and only "A2B1" uses
  // the matrix for a perceptual request.
  for (int32_t t : {1, 2})
    if (profile.HasTag(WithDigit(lutBase, t))) return WithDigit(lutBase, t);
  ThrowChrelException(kChrelBadProfile);
}

uint32_t MakeTransformKey(ChrelProfile* profile, int32_t direction,
                          int32_t intent, bool preferFloat) {
  if (!profile) return 0;
  ChrelChecksum crc;
  AddWord(crc, profile->DeviceClass());
  AddWord(crc, profile->ColorSpace());
  AddWord(crc, profile->ConnectionSpace());
  for (int k = 0; k < 3; ++k)
    AddWord(crc, uint32_t(profile->Header().illuminant[k]));
  const uint32_t tag =
      ChooseTransformTag(intent, preferFloat, *profile, direction);
  if (tag == kRXYZ) {
    // "rXYZ" only stands for the matrix form; hashing it alone would give profiles with different
    // curves the same key.
    for (uint32_t t : kColorantTags) AddWord(crc, profile->TagCRC(t));
  } else {
    AddWord(crc, profile->TagCRC(tag));
  }
  return crc.Result();
}

void AppendTransformKeyContent(ChrelProfile* profile, int32_t direction,
                               int32_t intent, bool preferFloat,
                               std::vector<uint8_t>& out) {
  if (!profile) return;
  auto word = [&out](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(uint8_t(v >> shift));
  };
  word(profile->DeviceClass());
  word(profile->ColorSpace());
  word(profile->ConnectionSpace());
  for (int k = 0; k < 3; ++k) word(uint32_t(profile->Header().illuminant[k]));
  auto tagBytes = [&](uint32_t tag) {
    const uint32_t size = profile->TagSize(tag);
    // The tag and its size precede the data, so the boundary between neighbouring tags stays
    // unambiguous in the joined bytes.
    word(tag);
    word(size);
    if (size == 0) return;
    const size_t at = out.size();
    // The write address is taken after the resize, because growing the vector may move its
    // storage.
    out.resize(at + size);
    profile->ReadData(profile->FindTag(tag), size, out.data() + at);
  };
  const uint32_t tag =
      ChooseTransformTag(intent, preferFloat, *profile, direction);
  if (tag == kRXYZ) {
    for (uint32_t t : kColorantTags) tagBytes(t);
  } else {
    tagBytes(tag);
  }
}

bool IsAcceptedSpace(uint32_t space, bool pcsOnly) {
  if (space == ChrelFourCC("Lab ") || space == ChrelFourCC("XYZ ")) return true;
  if (pcsOnly) return false;
  if (space == ChrelFourCC("RGB ") || space == ChrelFourCC("CMYK") ||
      space == ChrelFourCC("GRAY") || space == ChrelFourCC("YCbr"))
    return true;
  // Masking off the first character leaves "CLR", and that character is then checked as a
  // hexadecimal channel count: "6CLR" and "FCLR" pass, "1CLR" and "aCLR" do not.
  if ((space & 0xFFFFFF) != (ChrelFourCC("xCLR") & 0xFFFFFF)) return false;
  const char c = char(space >> 24);
  return (c >= '2' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool SameTriple(const int32_t a[3], const int32_t b[3]) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace chrel
