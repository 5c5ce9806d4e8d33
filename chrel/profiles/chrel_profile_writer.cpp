/*
 * Assembles a profile from a header and a list of tags: the 128-byte header, a table with one
 * entry per signature, then the tag elements padded to four bytes. AddTag keeps the running total
 * in the header's size field, and WriteTo works out the offsets afresh from the tags' sizes, so a
 * tag must be complete before it is added and must live until the profile is written. The profile
 * ID is a separate step on finished bytes.
 */
#include "chrel/profiles/chrel_profile_writer.h"

#include <cstring>

#include "chrel/core/chrel_status.h"
#include "chrel/io/chrel_checksum.h"
#include "chrel/io/chrel_stream.h"
#include "chrel/io/chrel_temp_buffer.h"
#include "chrel/profiles/chrel_profile_tags.h"

namespace chrel {

namespace {

// The 128-byte header and the 32-bit entry count come before the tag table.
constexpr uint32_t kTableStart = 132;
constexpr uint32_t kHighestCopiedVersion = 0x02400000;

uint32_t WriterRoundUp4(uint32_t size) { return (size + 3) & ~3u; }

uint32_t WriterBig32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
         (uint32_t(p[2]) << 8) | p[3];
}

uint16_t Big16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

}  // namespace

// Needs 128 readable bytes and validates none of them. The offsets must stay in step with the
// field order in ChrelWriteProfileHeader.
ChrelProfileHeader ChrelReadProfileHeader(const uint8_t* bytes) {
  ChrelProfileHeader h;
  h.size = WriterBig32(bytes);
  h.cmm = WriterBig32(bytes + 4);
  h.version = WriterBig32(bytes + 8);
  h.deviceClass = WriterBig32(bytes + 12);
  h.space = WriterBig32(bytes + 16);
  h.pcs = WriterBig32(bytes + 20);
  uint16_t* date[6] = {&h.date.year,  &h.date.month,   &h.date.day,
                       &h.date.hours, &h.date.minutes, &h.date.seconds};
  for (int i = 0; i < 6; ++i) *date[i] = Big16(bytes + 24 + 2 * i);
  h.magic = WriterBig32(bytes + 36);
  h.platform = WriterBig32(bytes + 40);
  h.flags = WriterBig32(bytes + 44);
  h.manufacturer = WriterBig32(bytes + 48);
  h.model = WriterBig32(bytes + 52);
  h.attributes[0] = WriterBig32(bytes + 56);
  h.attributes[1] = WriterBig32(bytes + 60);
  h.intent = WriterBig32(bytes + 64);
  for (int i = 0; i < 3; ++i) h.illuminant[i] = WriterBig32(bytes + 68 + 4 * i);
  h.creator = WriterBig32(bytes + 80);
  std::memcpy(h.id, bytes + 84, 16);
  std::memcpy(h.reserved, bytes + 100, 28);
  return h;
}

void ChrelWriteProfileHeader(ChrelStream& stream, const ChrelProfileHeader& h) {
  for (uint32_t v : {h.size, h.cmm, h.version, h.deviceClass, h.space, h.pcs}) {
    stream.PutUInt32(v);
  }
  for (uint16_t v : {h.date.year, h.date.month, h.date.day, h.date.hours,
                     h.date.minutes, h.date.seconds}) {
    stream.PutUInt16(v);
  }
  for (uint32_t v :
       {h.magic, h.platform, h.flags, h.manufacturer, h.model, h.attributes[0],
        h.attributes[1], h.intent, h.illuminant[0], h.illuminant[1],
        h.illuminant[2], h.creator}) {
    stream.PutUInt32(v);
  }
  stream.Write(16, h.id);
  stream.Write(28, h.reserved);
}

// Versions above 2.4 are lowered to it and older ones kept. The bytes from 84 on are cleared
// because version 2 reserves them, the ID field included.
void ChrelPrepareCopiedHeader(ChrelProfileHeader& header) {
  if (header.version > kHighestCopiedVersion) {
    header.version = kHighestCopiedVersion;
  }
  std::memset(header.id, 0, sizeof header.id);
  std::memset(header.reserved, 0, sizeof header.reserved);
}

ChrelProfileWriter::ChrelProfileWriter(ChrelGlobals* context,
                                       const ChrelProfileHeader& header)
    : fContext(context), fHeader(header) {
  // A copied header arrives with its old profile's size; counting starts again with no tags.
  fHeader.size = kTableStart;
}

ChrelProfileWriter::ChrelProfileWriter(ChrelGlobals* context,
                                       uint32_t deviceClass, uint32_t space,
                                       uint32_t pcs, uint32_t intent,
                                       const ChrelCalendarTime* date)
    : fContext(context) {
  fHeader.size = kTableStart;
  fHeader.cmm = ChrelFourCC("NLVO");
  fHeader.version = 0x02100000;
  fHeader.deviceClass = deviceClass;
  fHeader.space = space;
  fHeader.pcs = pcs;
  if (date != nullptr) {
    fHeader.date = *date;
  } else {
    (void)ChrelCurrentCalendarTime(fHeader.date);  // stays zero on failure
  }
  fHeader.magic = ChrelFourCC("acsp");
  fHeader.platform = ChrelFourCC("APPL");
  fHeader.manufacturer = ChrelFourCC("none");
  fHeader.intent = intent;
  for (int i = 0; i < 3; ++i) {
    fHeader.illuminant[i] = ChrelRoundS15Fixed16(kChrelD50White[i]);
  }
  fHeader.creator = ChrelFourCC("NLVO");
}

void ChrelProfileWriter::AddTag(CProfileTag* tag) {
  // Each signature costs 12 bytes in the table but the element is stored once: a 14-byte curve
  // under three signatures adds 36 + 16 = 52. The sum is tested before the tag is listed, so a
  // refused tag leaves the writer unchanged.
  uint64_t size = uint64_t(fHeader.size) + 12 * tag->SignatureCount() +
                  WriterRoundUp4(tag->GetSize());
  if (size > 0xFFFFFFFCu) ThrowChrelException(kChrelBadParameter);
  fTags.push_back(tag);
  fHeader.size = uint32_t(size);
}

void ChrelProfileWriter::WriteTo(ChrelStream& stream) const {
  ChrelWriteProfileHeader(stream, fHeader);
  uint32_t entries = 0;
  for (const CProfileTag* tag : fTags) entries += tag->SignatureCount();
  stream.PutUInt32(entries);
  // The first element follows the whole table, so the entries have to be counted first. A tag's
  // signatures share one offset and its unpadded size.
  uint32_t offset = kTableStart + 12 * entries;
  for (const CProfileTag* tag : fTags) {
    uint32_t size = tag->GetSize();
    for (uint32_t s = 0; s < tag->SignatureCount(); ++s) {
      stream.PutUInt32(tag->Signature(s));
      stream.PutUInt32(offset);
      stream.PutUInt32(size);
    }
    offset += WriterRoundUp4(size);
  }
  for (const CProfileTag* tag : fTags) {
    uint32_t size = tag->GetSize();
    tag->Write(stream);
    if (size % 4 != 0) stream.PutZeros(4 - size % 4);
  }
}

void ChrelProfileWriter::WithBytes(
    const std::function<void(const uint8_t*, uint32_t)>& use) const {
  // The buffer is exactly fHeader.size long, so that total must equal what WriteTo produces. The
  // bytes live only until use returns.
  ChrelTempBuffer buffer(fContext, fHeader.size);
  ChrelPtrStream stream(buffer.Data(), fHeader.size, kChrelWritable);
  WriteTo(stream);
  use(static_cast<const uint8_t*>(buffer.Data()), fHeader.size);
}

ChrelProfileBytes ChrelProfileWriter::MakeProfileBytes() const {
  ChrelProfileBytes out;
  WithBytes([&](const uint8_t* bytes, uint32_t size) {
    out.assign(bytes, bytes + size);
  });
  return out;
}

// Flags, rendering intent and the ID itself, which the ICC rule for the profile ID counts as zero.
void ChrelClearIDFields(uint8_t header[kChrelHeaderBytes]) {
  std::memset(header + 44, 0, 4);
  std::memset(header + 64, 0, 4);
  std::memset(header + 84, 0, 16);
}

void ChrelSetProfileID(uint8_t* bytes, uint32_t size) {
  if (size < kChrelHeaderBytes) ThrowChrelException(kChrelBadParameter);
  // The fields are cleared in a copy, so flags and intent survive in the profile. An ID already
  // there does not affect the result.
  uint8_t header[kChrelHeaderBytes];
  std::memcpy(header, bytes, kChrelHeaderBytes);
  ChrelClearIDFields(header);
  ChrelMD5 md5;
  md5.Add(header, kChrelHeaderBytes);
  md5.Add(bytes + kChrelHeaderBytes, size - kChrelHeaderBytes);
  md5.Finish(bytes + 84);
}

}  // namespace chrel
