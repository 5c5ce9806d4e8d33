/*
 * Reads an ICC profile's header and tag table, answers questions about it and builds changed
 * copies of it. ParseHeader has to run first: it fills the raw header, the decoded header and the
 * sorted tag table that the other methods rely on. Lookups go through Entry, and tag contents are
 * then fetched through ReadData, a ChrelProfileRange or a ChrelProfileTagStream. Costly answers
 * such as checksums, the computed identifier and black points are kept in memo fields, where zero
 * or an unset flag means not yet known. WithoutTag and WithTag leave this object alone and return
 * a new memory profile.
 */
#include "chrel/profiles/chrel_profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_intents.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/icc/chrel_black_point.h"
#include "chrel/icc/chrel_matrix.h"
#include "chrel/icc/chrel_pair_transform.h"
#include "chrel/icc/chrel_profile_probes.h"
#include "chrel/io/chrel_checksum.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/profiles/chrel_text_tags.h"
#include "chrel/text/chrel_string.h"

namespace chrel {

namespace {

constexpr uint32_t kDesc = ChrelFourCC("desc");
constexpr uint32_t kDscm = ChrelFourCC("dscm");
constexpr uint32_t kCprt = ChrelFourCC("cprt");
constexpr uint32_t kMluc = ChrelFourCC("mluc");
constexpr uint32_t kText = ChrelFourCC("text");
constexpr uint32_t kWtpt = ChrelFourCC("wtpt");
// The order matters: the three colorants come first because CanConvertFromPCS indexes them as
// matrix columns, and the three curves follow.
constexpr uint32_t kMatrixTags[6] = {ChrelFourCC("rXYZ"), ChrelFourCC("gXYZ"),
                                     ChrelFourCC("bXYZ"), ChrelFourCC("rTRC"),
                                     ChrelFourCC("gTRC"), ChrelFourCC("bTRC")};
// Entries 0 to 2 lead from device to connection space and 3 to 5 lead back. The two CanConvert
// methods pick their half by index.
constexpr uint32_t kLutTags[6] = {ChrelFourCC("A2B0"), ChrelFourCC("A2B1"),
                                  ChrelFourCC("A2B2"), ChrelFourCC("B2A0"),
                                  ChrelFourCC("B2A1"), ChrelFourCC("B2A2")};

// Profile numbers are stored high byte first. Each byte is widened to unsigned before the shift,
// since a byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t Big32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
         (uint32_t(p[2]) << 8) | p[3];
}

void PutBig32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Adds 3 and clears the low two bits, so 13 becomes 16 and 16 stays 16.
uint32_t RoundUp4(uint64_t v) { return uint32_t((v + 3) & ~uint64_t(3)); }

// A null text answers false instead of reaching strncmp.
bool StartsWith(const char* text, const char* prefix) {
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Memo answers: 0 unknown, 1 yes, 2 no.
uint8_t Answer(bool yes) { return yes ? 1 : 2; }

}  // namespace

// Zero means the space is not known here; ChannelCount turns that into an exception.
uint32_t ChrelSpaceChannels(uint32_t space) {
  switch (space) {
    case kChrelSpaceGray:
      return 1;
    case ChrelFourCC("2CLR"):
      return 2;
    case ChrelFourCC("3CLR"):
    case ChrelFourCC("Lab "):
    case kChrelSpaceRGB:
    case kChrelSpaceXYZ:
    case ChrelFourCC("YCbr"):
      return 3;
    case ChrelFourCC("4CLR"):
    case kChrelSpaceCMYK:
      return 4;
    default:
      break;
  }
  // '5CLR' .. '9CLR', 'ACLR' .. 'FCLR'.
  if ((space & 0xFFFFFF) == (ChrelFourCC("xCLR") & 0xFFFFFF)) {
    // The mask above ignores the first character, which is a hexadecimal digit for the count: '7'
    // gives 7, 'A' gives 10 and 'F' gives 15. Fifteen is therefore the largest count returned, and
    // the array in Colorants is sized for it.
    const char c = char(space >> 24);
    if (c >= '5' && c <= '9') return uint32_t(c - '0');
    if (c >= 'A' && c <= 'F') return uint32_t(c - 'A' + 10);
  }
  return 0;
}

ChrelProfile::ChrelProfile(ChrelGlobals* context, ChrelPooled** kindList)
    : ChrelPooled(context, kindList) {}

ChrelProfile::~ChrelProfile() { fOwner->Free(fTags); }

// The sum is taken in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits
// and look valid. A zero length is refused as well, so callers have to skip empty ranges
// themselves.
void ChrelProfile::CheckRange(uint32_t offset, uint32_t length, uint32_t size) {
  if (length == 0 || offset > size || uint64_t(offset) + length > size)
    ThrowChrelException(kChrelBadProfile);
}

// ---- Bytes -----------------------------------------------------------------

void ChrelProfile::ReadData(uint32_t offset, uint32_t length, void* buffer) {
  ChrelProfileRange range(*this, offset, length);
  std::memcpy(buffer, range.Data(), length);
}

// Hands out a private copy taken from the owner's allocator, which the caller must give back
// through UnlockData.
const uint8_t* ChrelProfile::LockData(uint32_t offset, uint32_t length) {
  uint8_t* copy = static_cast<uint8_t*>(fOwner->Allocate(length));
  // The copy has no other holder yet, so a failed read must free it here before the exception goes
  // on.
  try {
    ReadData(offset, length, copy);
  } catch (...) {
    fOwner->Free(copy);
    throw;
  }
  return copy;
}

void ChrelProfile::UnlockData(uint32_t, uint32_t, const uint8_t* data) {
  fOwner->Free(const_cast<uint8_t*>(data));
}

bool ChrelProfile::GetFilePath(ChrelPath&) const { return false; }

// ---- Header and tag table
// ----------------------------------------------------

void ChrelProfile::ParseHeader() {
  // The raw bytes are kept beside the decoded header because Equals compares them, ProfileID
  // hashes them and the changed copies start from them.
  ReadData(0, kChrelHeaderBytes, fRawHeader);
  fHeader = ChrelReadProfileHeader(fRawHeader);
  if (fHeader.magic != ChrelFourCC("acsp"))
    ThrowChrelException(kChrelBadProfile);
  std::memcpy(fHeaderID, fHeader.id, 16);

  uint8_t countBytes[4];
  ReadData(kChrelHeaderBytes, 4, countBytes);
  const uint32_t count = Big32(countBytes);
  // An empty table is refused, and the upper limit is tested before the count is used to size any
  // buffer.
  if (count == 0 || count > kChrelMaxTags)
    ThrowChrelException(kChrelBadProfile);

  std::vector<uint8_t> table(size_t(count) * 12);
  ReadData(kChrelHeaderBytes + 4, count * 12, table.data());
  // The first byte after the tag table. With the 128-byte header and 10 tags it is 128 + 4 + 120 =
  // 252, and no tag may start before it.
  const uint64_t dataStart = kChrelHeaderBytes + 4 + uint64_t(count) * 12;
  ChrelTagEntry* tags = static_cast<ChrelTagEntry*>(
      fOwner->Allocate(count * sizeof(ChrelTagEntry)));
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = table.data() + 12 * i;
    ChrelTagEntry entry;
    entry.signature = Big32(e);
    entry.offset = Big32(e + 4);
    entry.size = Big32(e + 8);
    // Counted in 64 bits: offset + size may pass 2^32.
    if (entry.offset < dataStart || entry.offset > fHeader.size ||
        entry.size > fHeader.size ||
        uint64_t(entry.offset) + entry.size > fHeader.size) {
      // The new table is not yet held by fTags, so the destructor would not free it.
      fOwner->Free(tags);
      ThrowChrelException(kChrelBadProfile);
    }
    tags[i] = entry;
  }
  // Signatures are compared as signed numbers, so one with its top bit set sorts first. The sort
  // is stable: entries with the same signature keep their file order, and Entry returns the
  // earliest.
  std::stable_sort(tags, tags + count,
                   [](const ChrelTagEntry& a, const ChrelTagEntry& b) {
                     return int32_t(a.signature) < int32_t(b.signature);
                   });
  // The old table is given up only when the new one is complete, so an exception above leaves
  // fTags and fTagCount as they were.
  fOwner->Free(fTags);
  fTags = tags;
  fTagCount = count;
}

uint32_t ChrelProfile::ChannelCount() {
  if (fChannelCount == 0) {
    fChannelCount = ChrelSpaceChannels(fHeader.space);
    if (fChannelCount == 0) ThrowChrelException(kChrelBadProfile);
  }
  return fChannelCount;
}

// The pointer leads into fTags, so it holds only until ParseHeader replaces the table.
const ChrelTagEntry* ChrelProfile::Entry(uint32_t signature) const {
  for (uint32_t i = 0; i < fTagCount; ++i)
    if (fTags[i].signature == signature) return &fTags[i];
  return nullptr;
}

// Zero can stand for a missing tag because ParseHeader refuses offsets that fall inside the header
// or tag table.
uint32_t ChrelProfile::FindTag(uint32_t signature) const {
  const ChrelTagEntry* e = Entry(signature);
  return e ? e->offset : 0;
}

// Zero means either a missing tag or an empty one; Entry tells them apart.
uint32_t ChrelProfile::TagSize(uint32_t signature) const {
  const ChrelTagEntry* e = Entry(signature);
  return e ? e->size : 0;
}

// Reads the tag once for both answers and stores them in the table. The argument is itself a table
// entry, so TagType and TagCRC find the results through the pointer they already hold.
void ChrelProfile::ComputeTypeAndCRC(const ChrelTagEntry& entry) {
  uint32_t type = 0;
  ChrelChecksum crc;
  if (entry.size > 0) {
    ChrelProfileRange range(*this, entry.offset, entry.size);
    // A tag of fewer than four bytes has no type.
    if (entry.size >= 4) type = Big32(range.Data());
    crc.Add(range.Data(), entry.size);
  }
  // Tags that share their data share the answers.
  for (uint32_t i = 0; i < fTagCount; ++i) {
    if (fTags[i].offset == entry.offset && fTags[i].size == entry.size) {
      fTags[i].type = type;
      fTags[i].crc = crc.Result();
    }
  }
}

uint32_t ChrelProfile::TagType(uint32_t signature) {
  const ChrelTagEntry* e = Entry(signature);
  if (!e) return 0;
  // A checksum of 0 marks an entry not yet computed. A tag whose checksum really is 0 is just read
  // again on each call, with the same result.
  if (e->crc == 0) ComputeTypeAndCRC(*e);
  return e->type;
}

uint32_t ChrelProfile::TagCRC(uint32_t signature) {
  const ChrelTagEntry* e = Entry(signature);
  if (!e) return 0;
  if (e->crc == 0) ComputeTypeAndCRC(*e);
  return e->crc;
}

// Tells WithoutTag whether the tag's bytes may be cut out. The tag's range includes its padding,
// so a tag at 200 with 13 bytes covers 200 to 216, and another starting at 212 counts as sharing.
bool ChrelProfile::TagSharesData(uint32_t signature) const {
  const ChrelTagEntry* e = Entry(signature);
  if (!e) return false;
  const uint64_t start = e->offset;
  const uint64_t end = start + RoundUp4(e->size);
  for (uint32_t i = 0; i < fTagCount; ++i) {
    const ChrelTagEntry& o = fTags[i];
    if (o.signature == signature) continue;
    if (o.offset < end && start < uint64_t(o.offset) + o.size) return true;
  }
  return false;
}

bool ChrelProfile::ReadXYZTag(uint32_t signature, int32_t xyz[3]) {
  const ChrelTagEntry* e = Entry(signature);
  if (!e) return false;
  // The three numbers follow a 4-byte type and 4 reserved bytes, so 20 bytes are needed. A missing
  // tag is an ordinary false with xyz untouched, but a short one is an error. The type itself is
  // not tested.
  if (e->size < 20) ThrowChrelException(kChrelBadProfile);
  uint8_t bytes[12];
  ReadData(e->offset + 8, 12, bytes);
  for (int i = 0; i < 3; ++i) xyz[i] = int32_t(Big32(bytes + 4 * i));
  return true;
}

void ChrelProfile::MediaWhitePoint(int32_t xyz[3]) {
  if (ReadXYZTag(kWtpt, xyz)) return;
  for (int i = 0; i < 3; ++i) xyz[i] = int32_t(fHeader.illuminant[i]);
}

uint32_t ChrelProfile::Technology() {
  const ChrelTagEntry* e = Entry(ChrelFourCC("tech"));
  if (!e) return 0;
  ChrelProfileTagStream stream(*this, e->offset, e->size);
  stream.SetPosition(8);
  return stream.GetUInt32();
}

// ---- Derived facts
// -----------------------------------------------------------

bool ChrelProfile::HasLutTags() const {
  return std::any_of(std::begin(kLutTags), std::end(kLutTags),
                     [&](uint32_t t) { return HasTag(t); });
}

bool ChrelProfile::IsMatrixRGB() const {
  // Only the absence of luts is tested; a true answer does not promise that the matrix and curve
  // tags exist.
  return fHeader.space == kChrelSpaceRGB && !HasLutTags();
}

bool ChrelProfile::IsMatrixGray() const {
  return fHeader.space == kChrelSpaceGray && !HasLutTags();
}

// Abstract and link profiles need "A2B0" itself. The four device and colour-space classes accept
// any one of the three luts, then a full matrix set into XYZ, then a grey curve.
bool ChrelProfile::CanConvertToPCS() const {
  const uint32_t c = fHeader.deviceClass;
  if (c == ChrelFourCC("abst") || c == ChrelFourCC("link"))
    return HasTag(kLutTags[0]);
  if (c != ChrelFourCC("mntr") && c != ChrelFourCC("prtr") &&
      c != ChrelFourCC("scnr") && c != ChrelFourCC("spac"))
    return false;
  if (HasTag(kLutTags[0]) || HasTag(kLutTags[1]) || HasTag(kLutTags[2]))
    return true;
  if (fHeader.space == kChrelSpaceRGB && fHeader.pcs == kChrelSpaceXYZ &&
      std::all_of(std::begin(kMatrixTags), std::end(kMatrixTags),
                  [&](uint32_t t) { return HasTag(t); }))
    return true;
  return fHeader.space == kChrelSpaceGray && HasTag(ChrelFourCC("kTRC"));
}

// Mirrors CanConvertToPCS, except that abstract and link profiles never qualify and the matrix
// must also be invertible, since this direction runs it backwards.
bool ChrelProfile::CanConvertFromPCS() {
  const uint32_t c = fHeader.deviceClass;
  if (c != ChrelFourCC("mntr") && c != ChrelFourCC("prtr") &&
      c != ChrelFourCC("scnr") && c != ChrelFourCC("spac"))
    return false;
  if (HasTag(kLutTags[3]) || HasTag(kLutTags[4]) || HasTag(kLutTags[5]))
    return true;
  if (fHeader.space == kChrelSpaceRGB && fHeader.pcs == kChrelSpaceXYZ &&
      std::all_of(std::begin(kMatrixTags), std::end(kMatrixTags),
                  [&](uint32_t t) { return HasTag(t); })) {
    double columns[9];
    for (int k = 0; k < 3; ++k) {
      int32_t xyz[3];
      (void)ReadXYZTag(kMatrixTags[k], xyz);  // present: tested above
      // k picks the colorant and r its X, Y or Z, so the green Y lands at index 4. One common
      // divisor does not affect whether the matrix is singular.
      for (int r = 0; r < 3; ++r) columns[3 * k + r] = xyz[r] / 131070.0;
    }
    ChrelMatrix3by4 matrix;
    matrix.SetFromColumns(columns);
    // A singular matrix falls through to the grey test, which an RGB profile fails, so the answer
    // is then false.
    if (matrix.Invert()) return true;
  }
  return fHeader.space == kChrelSpaceGray && HasTag(ChrelFourCC("kTRC"));
}

uint32_t ChrelProfile::WhitePointWarning() {
  int32_t white[3];
  MediaWhitePoint(white);
  // The values have 16 fraction bits, so 65536 is exactly 1.0 and 65537 is the smallest Y above
  // it.
  return white[1] >= 65537 ? kChrelWhiteAboveOneWarning : 0;
}

// From version 3 on, an identifier in the header is taken as it stands. Otherwise an MD5 of the
// whole profile is computed once and kept in fComputedID.
void ChrelProfile::ProfileID(uint8_t id[16]) {
  if (MajorVersion() >= 3 && !ChrelIDIsZero(fHeaderID)) {
    std::memcpy(id, fHeaderID, 16);
    return;
  }
  if (ChrelIDIsZero(fComputedID)) {
    uint8_t header[kChrelHeaderBytes];
    std::memcpy(header, fRawHeader, kChrelHeaderBytes);
    // The identifier fields are cleared in a copy, because a hash cannot cover its own value and
    // fRawHeader must keep the bytes as read.
    ChrelClearIDFields(header);
    ChrelMD5 md5;
    md5.Add(header, kChrelHeaderBytes);
    uint8_t piece[4096];
    // The header is already hashed, so the loop starts after it. Fixed pieces keep memory use
    // small: a 9000-byte profile is read as 4096, 4096 and 680 bytes.
    for (uint32_t at = kChrelHeaderBytes; at < fHeader.size;) {
      const uint32_t n = std::min<uint32_t>(sizeof piece, fHeader.size - at);
      ReadData(at, n, piece);
      md5.Add(piece, n);
      at += n;
    }
    md5.Finish(fComputedID);
  }
  std::memcpy(id, fComputedID, 16);
}

// Fills id in both cases: true means it came from the private tag, whose 24 bytes are an 8-byte
// tag head and 16 of identifier, and false means it is the profile's own.
bool ChrelProfile::PrivateID(uint8_t id[16]) {
  const uint32_t tag = ChrelFourCC("NL01");
  if (TagSize(tag) == 24 && TagType(tag) == ChrelFourCC("data")) {
    ReadData(FindTag(tag) + 8, 16, id);
    return true;
  }
  ProfileID(id);
  return false;
}

ChrelString* ChrelProfile::Description() {
  const ChrelTagEntry* desc = Entry(kDesc);
  const ChrelTagEntry* dscm = Entry(kDscm);
  if (!desc && !dscm) ThrowChrelException(kChrelBadProfile);
  auto parse = [&](const ChrelTagEntry& e) {
    if (e.size < 4) ThrowChrelException(kChrelBadDescription);
    ChrelProfileRange range(*this, e.offset, e.size);
    return ChrelParseDescriptionTag(fOwner, range.Data(), e.size,
                                    fHeader.platform);
  };
  if (!desc) return parse(*dscm);
  if (!dscm) return parse(*desc);
  // The two tags are not treated alike: a "desc" too short for a type is an error even beside a
  // usable "dscm", while a short "dscm" is passed over in favour of "desc".
  if (desc->size < 4) ThrowChrelException(kChrelBadDescription);
  if (dscm->size < 4) return parse(*desc);
  // Both ranges have to stay held until the choice is made, since it reads from the two tags
  // together.
  ChrelProfileRange a(*this, desc->offset, desc->size);
  ChrelProfileRange b(*this, dscm->offset, dscm->size);
  return ChrelChooseDescription(fOwner, a.Data(), desc->size, b.Data(),
                                dscm->size, fHeader.platform);
}

ChrelString* ChrelProfile::Copyright() {
  const ChrelTagEntry* e = Entry(kCprt);
  // Eight bytes are only the type and the reserved field, with no text behind them. Unlike
  // TextTag, a missing notice is an exception here.
  if (!e || e->size <= 8) ThrowChrelException(kChrelBadProfile);
  ChrelProfileRange range(*this, e->offset, e->size);
  return ChrelParseTextTag(fOwner, range.Data(), e->size, fHeader.platform,
                           kText);
}

ChrelString* ChrelProfile::TextTag(uint32_t signature) {
  const ChrelTagEntry* e = Entry(signature);
  if (!e || e->size <= 8) return nullptr;
  try {
    ChrelProfileRange range(*this, e->offset, e->size);
    return ChrelParseTextTag(fOwner, range.Data(), e->size, fHeader.platform,
                             kDesc);
  } catch (const ChrelException& ex) {
    // Text that cannot be parsed counts as absent, but an error classed as a resource error says
    // nothing about the tag and must reach the caller.
    if (ChrelIsResourceError(ex.Code())) throw;
    return nullptr;
  }
}

// Gives the later of the header's date and the "calt" tag's. That tag counts only at exactly 20
// bytes, 8 of head and six 16-bit fields, and is ignored otherwise.
void ChrelProfile::Date(ChrelCalendarTime& date) {
  date = fHeader.date;
  const uint32_t calt = ChrelFourCC("calt");
  if (TagSize(calt) == 20 && TagType(calt) == ChrelFourCC("dtim")) {
    ChrelProfileTagStream stream(*this, FindTag(calt), 20);
    stream.SetPosition(8);
    ChrelCalendarTime t;
    t.year = stream.GetUInt16();
    t.month = stream.GetUInt16();
    t.day = stream.GetUInt16();
    t.hours = stream.GetUInt16();
    t.minutes = stream.GetUInt16();
    t.seconds = stream.GetUInt16();
    if (ChrelCompareDates(t, date) > 0) date = t;
  }
}

// Compares the full header, the tag count and the checksum of each tag, not the tag bytes or their
// offsets. Two profiles that lay out the same tags differently can therefore be equal.
bool ChrelProfile::Equals(ChrelProfile& other) {
  if (&other == this) return true;
  if (std::memcmp(fRawHeader, other.fRawHeader, kChrelHeaderBytes) != 0 ||
      fTagCount != other.fTagCount)
    return false;
  for (uint32_t i = 0; i < fTagCount; ++i) {
    const uint32_t signature = fTags[i].signature;
    if (other.TagCRC(signature) != TagCRC(signature)) return false;
  }
  return true;
}

uint32_t ChrelProfile::ContentCRC() {
  if (fContentCRC != 0) return fContentCRC;
  ChrelChecksum crc;
  // The byte order is spelled out so that the result is the same on any machine.
  auto add = [&](uint32_t v) {
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                              uint8_t(v >> 24)};
    crc.Add(bytes, 4);
  };
  for (uint32_t v :
       {fHeader.version, fHeader.deviceClass, fHeader.space, fHeader.pcs,
        fHeader.illuminant[0], fHeader.illuminant[1], fHeader.illuminant[2]})
    add(v);
  for (uint32_t i = 0; i < fTagCount; ++i) {
    const uint32_t signature = fTags[i].signature;
    const uint32_t type = TagType(signature);
    // Tags are left out by type, not signature, so profiles that differ only in such texts get the
    // same value. Dates and identifiers in the header are not added either.
    if (type == kDesc || type == kMluc || type == kText) continue;
    add(signature);
    add(TagCRC(signature));
  }
  fContentCRC = crc.Result();
  return fContentCRC;
}

bool ChrelProfile::IsSceneReferredOrVideo() {
  if (fHeader.space != kChrelSpaceRGB) return false;
  const uint32_t ciis = ChrelFourCC("ciis");
  // A "ciis" tag of the right size and type settles the question alone; white point and
  // description are consulted only without one.
  if (TagSize(ciis) == 12 && TagType(ciis) == ChrelFourCC("sig ")) {
    uint8_t bytes[4];
    ReadData(FindTag(ciis) + 8, 4, bytes);
    const uint32_t state = Big32(bytes);
    return state == ChrelFourCC("scoe") || state == ChrelFourCC("sape") ||
           state == ChrelFourCC("fpce");
  }
  int32_t white[3];
  MediaWhitePoint(white);
  if (white[1] > 65536) return true;
  // Description throws when the profile has neither description tag, and that exception passes to
  // the caller. The reference is released on return.
  ChrelRef<ChrelString> description(Description());
  const char* text = description->SingleByte();
  return StartsWith(text, "HDTV (Rec. 709)") || StartsWith(text, "SDTV NTSC") ||
         StartsWith(text, "SDTV PAL");
}

void ChrelProfile::Colorants(ChrelColorants& record) {
  record = ChrelColorants{};
  const uint32_t clrt = ChrelFourCC("clrt");
  const uint32_t channels = ChannelCount();
  const ChrelTagEntry* e = Entry(clrt);
  if (e && TagType(clrt) == clrt) {
    ChrelProfileTagStream stream(*this, e->offset, e->size);
    if (e->size >= 12) {
      stream.SetPosition(8);
      const uint32_t count = stream.GetUInt32();
      // Each entry takes 38 bytes, a 32-byte name and three 16-bit values, after 12 bytes of head
      // and count, so four colorants need 164. A tag that is too short or has another count is
      // ignored and the names below are used.
      if (count == channels && e->size >= 38ull * count + 12) {
        record.count = count;
        uint16_t pcs[15][3];
        for (uint32_t i = 0; i < count; ++i) {
          ChrelColorant& c = record.entries[i];
          stream.Read(32, c.name);
          // The stored name may fill all 32 bytes, so the terminator is forced.
          c.name[31] = 0;
          for (int k = 0; k < 3; ++k) pcs[i][k] = stream.GetUInt16();
        }
        if (fHeader.pcs == kChrelSpaceXYZ) {
          ChrelColorantLab(*this, record, pcs);
        } else {
          // Scales 16 bits to 8 with rounding: 65535 gives 255 and 32896, which is 128 times 257,
          // gives 128. No value exceeds 255.
          for (uint32_t i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k)
              record.entries[i].lab[k] = uint8_t((pcs[i][k] + 128u) / 257u);
        }
        return;
      }
    }
  }
  // Reached only when no usable colorant table was found. These classes get no made-up names.
  const uint32_t c = fHeader.deviceClass;
  if (c == ChrelFourCC("abst") || c == ChrelFourCC("link"))
    ThrowChrelException(kChrelBadProfile);
  record.count = channels;
  static const char* const kCMYKNames[4] = {"Cyan", "Magenta", "Yellow",
                                            "Black"};
  static const char* const kRGBNames[3] = {"Red", "Green", "Blue"};
  for (uint32_t i = 0; i < channels; ++i) {
    char* name = record.entries[i].name;
    if (fHeader.space == kChrelSpaceCMYK)
      std::snprintf(name, 32, "%s", kCMYKNames[i]);
    else if (fHeader.space == kChrelSpaceGray)
      std::snprintf(name, 32, "Gray");
    else if (fHeader.space == kChrelSpaceRGB)
      std::snprintf(name, 32, "%s", kRGBNames[i]);
    else
      std::snprintf(name, 32, "Colorant %u", unsigned(i + 1));
  }
  ChrelColorantLab(*this, record, nullptr);
}

// CMYK is subtractive by definition, while grey and the three listed spaces are judged by how the
// profile behaves. Other spaces, RGB and Lab included, answer no without a test.
bool ChrelProfile::IsSubtractive() {
  if (fSubtractive == 0) {
    const uint32_t space = fHeader.space;
    if (space == kChrelSpaceCMYK) {
      fSubtractive = Answer(true);
    } else if (space == kChrelSpaceGray) {
      fSubtractive = Answer(IsInvertedGray(0, 0));
    } else if (space == ChrelFourCC("3CLR") || space == ChrelFourCC("4CLR") ||
               space == ChrelFourCC("YCbr")) {
      fSubtractive = Answer(ChrelFullChannelsDarker(*this));
    } else {
      fSubtractive = Answer(false);
    }
  }
  return fSubtractive == 1;
}

// ---- Changed copies
// ----------------------------------------------------------

ChrelProfile* ChrelProfile::WithoutTag(uint32_t signature) {
  // Only the first entry with this signature is removed; the loop below recognises it by address.
  const ChrelTagEntry* removed = Entry(signature);
  if (!removed) ThrowChrelException(kChrelBadProfile);
  const uint32_t oldSize = fHeader.size;
  uint32_t start = removed->offset;
  // If another tag uses the data, the range stays empty and only the table entry goes. Otherwise
  // the padded data goes too, up to the end of the profile at most.
  uint32_t end = start;
  if (!TagSharesData(signature))
    end = uint32_t(
        std::min<uint64_t>(uint64_t(start) + RoundUp4(removed->size), oldSize));
  const uint32_t cut = end - start;
  const uint32_t oldTableEnd = kChrelHeaderBytes + 4 + 12 * fTagCount;
  // A 1000-byte profile losing a 13-byte tag at 400 has end 416 and cut 16, so the new size is 972
  // and a tag at 500 moves to 472.
  const uint32_t newSize = oldSize - 12 - cut;

  std::vector<uint8_t> bytes(newSize);
  PutBig32(bytes.data(), newSize);
  std::memcpy(bytes.data() + 4, fRawHeader + 4, kChrelHeaderBytes - 4);
  PutBig32(bytes.data() + kChrelHeaderBytes, fTagCount - 1);
  uint8_t* entry = bytes.data() + kChrelHeaderBytes + 4;
  for (uint32_t i = 0; i < fTagCount; ++i) {
    const ChrelTagEntry& t = fTags[i];
    if (&t == removed) continue;
    // The table is one 12-byte entry shorter, which moves all data forward; data behind the cut
    // moves by that length as well.
    uint32_t offset = t.offset - 12;
    if (t.offset >= end)
      offset -= cut;
    else if (t.offset > start)
      offset = start - 12;  // inside the removed range: nothing left there
    PutBig32(entry, t.signature);
    PutBig32(entry + 4, offset);
    PutBig32(entry + 8, t.size);
    entry += 12;
  }
  uint8_t* out = entry;
  // The data is copied in two parts, before and after the cut. Either can be empty and is then
  // skipped.
  if (start > oldTableEnd) {
    ReadData(oldTableEnd, start - oldTableEnd, out);
    out += start - oldTableEnd;
  }
  if (oldSize > end) ReadData(end, oldSize - end, out);
  // The copied header still carries the old identifier, which no longer fits the bytes. An older
  // profile that had none stays without one.
  if (MajorVersion() >= 3 || !ChrelIDIsZero(fHeaderID))
    ChrelStoreProfileID(bytes.data(), newSize);
  return ChrelMakeMemoryProfileCopy(fOwner, bytes.data(), newSize);
}

ChrelProfile* ChrelProfile::WithTag(uint32_t signature, uint32_t length,
                                    const void* tagBytes) {
  const uint32_t oldSize = fHeader.size;
  // The old data moves back by 12 for the new entry, then the tag starts on a multiple of 4. A
  // 1001-byte profile puts it at 1016, and 5 bytes of tag make the new size 1024.
  const uint64_t tagOffset = RoundUp4(uint64_t(oldSize) + 12);
  const uint64_t newSize64 = (tagOffset + length + 3) & ~uint64_t(3);
  if (newSize64 > UINT32_MAX || fTagCount >= kChrelMaxTags)
    ThrowChrelException(kChrelBadProfile);
  const uint32_t newSize = uint32_t(newSize64);
  const uint32_t oldTableEnd = kChrelHeaderBytes + 4 + 12 * fTagCount;

  // The zero fill supplies the padding before and after the new tag.
  std::vector<uint8_t> bytes(newSize, 0);
  PutBig32(bytes.data(), newSize);
  std::memcpy(bytes.data() + 4, fRawHeader + 4, kChrelHeaderBytes - 4);
  PutBig32(bytes.data() + kChrelHeaderBytes, fTagCount + 1);
  uint8_t* entry = bytes.data() + kChrelHeaderBytes + 4;
  for (uint32_t i = 0; i < fTagCount; ++i, entry += 12) {
    PutBig32(entry, fTags[i].signature);
    PutBig32(entry + 4, fTags[i].offset + 12);
    PutBig32(entry + 8, fTags[i].size);
  }
  // The entry goes last in the table, without a search for the signature. If it is already
  // present, the older entry stays ahead of this one.
  PutBig32(entry, signature);
  PutBig32(entry + 4, uint32_t(tagOffset));
  PutBig32(entry + 8, length);
  entry += 12;
  if (oldSize > oldTableEnd)
    ReadData(oldTableEnd, oldSize - oldTableEnd, entry);
  if (length) std::memcpy(bytes.data() + tagOffset, tagBytes, length);
  if (MajorVersion() >= 3 || !ChrelIDIsZero(fHeaderID))
    ChrelStoreProfileID(bytes.data(), newSize);
  return ChrelMakeMemoryProfileCopy(fOwner, bytes.data(), newSize);
}

// ---- Memos
// -------------------------------------------------------------------

bool ChrelProfile::IsInvertedGray(uint32_t engine, uint32_t matcher) {
  // Only the latest pair of engine and matcher is remembered, so switching between two pairs
  // computes anew each time.
  if (fInvertedGray != 0 && fInvertedGrayEngine == engine &&
      fInvertedGrayMatcher == matcher)
    return fInvertedGray == 1;
  const bool yes = ChrelIsInvertedGray(*this, engine, matcher);
  fInvertedGray = Answer(yes);
  fInvertedGrayEngine = engine;
  fInvertedGrayMatcher = matcher;
  return yes;
}

uint16_t ChrelProfile::BlackPoint(BlackPointMemo& memo, bool source,
                                  int32_t intent, uint32_t engine,
                                  uint32_t matcher) {
  // The default is resolved before the memo is compared, so -1 and the header's own intent share
  // one result. The absolute intent is always 0 and leaves the memo alone.
  if (intent == -1) intent = int32_t(fHeader.intent);
  if (intent == kChrelIntentAbsoluteColorimetric) return 0;
  if (memo.valid && memo.intent == intent && memo.engine == engine &&
      memo.matcher == matcher)
    return memo.value;
  const uint16_t value =
      source ? ChrelSourceBlackPoint(*this, intent, engine, matcher)
             : ChrelDestinationBlackPoint(*this, intent, engine, matcher);
  memo = {true, value, intent, engine, matcher};
  return value;
}

uint16_t ChrelProfile::SourceIntentValue(int32_t intent, uint32_t engine,
                                         uint32_t matcher) {
  return BlackPoint(fSourceBlack, true, intent, engine, matcher);
}

uint16_t ChrelProfile::DestinationIntentValue(int32_t intent, uint32_t engine,
                                              uint32_t matcher) {
  return BlackPoint(fDestinationBlack, false, intent, engine, matcher);
}

// Keeps the three latest answers, newest first, and drops the oldest.
void ChrelProfile::RememberAnswer(uint32_t key, bool answer) {
  fRecent[2] = fRecent[1];
  fRecent[1] = fRecent[0];
  fRecent[0] = {key, uint8_t(answer ? 1 : 2)};
}

bool ChrelProfile::RecallAnswer(uint32_t key, bool& answer) {
  for (int i = 0; i < 3; ++i) {
    if (fRecent[i].answer == 0 || fRecent[i].key != key) continue;
    // The entry is copied before the shift overwrites its slot. Keys A, B, C with C recalled
    // become C, A, B, so an answer in use is dropped last.
    const RecentAnswer found = fRecent[i];
    for (int k = i; k > 0; --k) fRecent[k] = fRecent[k - 1];
    fRecent[0] = found;
    answer = found.answer == 1;
    return true;
  }
  return false;
}

bool ChrelProfile::Remembered(ChrelProfileFact fact,
                              bool (*compute)(ChrelProfile& profile)) {
  uint8_t& slot = fFacts[int(fact)];
  // The slot is written after compute returns, so an exception leaves it unknown and the next call
  // tries again. The answer is kept for good, so compute may depend only on the profile.
  if (slot == 0) slot = Answer(compute(*this));
  return slot == 1;
}

// ---- Streams
// -------------------------------------------------------------------

ChrelProfileTagStream::ChrelProfileTagStream(ChrelProfile& profile,
                                             uint32_t offset, uint32_t length)
    : fProfile(profile), fOffset(offset), fLength(length) {
  fSwap = true;
}

// A missing tag gives offset 0 and length 0, so a read of any bytes throws instead of returning
// parts of the header.
ChrelProfileTagStream::ChrelProfileTagStream(ChrelProfile& profile,
                                             uint32_t signature)
    : ChrelProfileTagStream(profile, profile.FindTag(signature),
                            profile.TagSize(signature)) {}

void ChrelProfileTagStream::Read(uint32_t count, void* destination) {
  // Positions count from the start of the tag, and reads are held to its length, not the
  // profile's. The position moves only after a successful read, so a failed one leaves it
  // unchanged.
  if (uint64_t(fPosition) + count > fLength)
    ThrowChrelException(kChrelBadProfile);
  if (count == 0) return;
  fProfile.ReadData(fOffset + fPosition, count, destination);
  fPosition += count;
}

}  // namespace chrel
