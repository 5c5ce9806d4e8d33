/*
 * Tests the container that holds EXIF, XMP, IPTC, maker note and orientation, and the rules for
 * moving values between them. Most tests fill some of these parts, call one operation such as
 * SynchronizeMetadata, and read the outcome back from both the typed fields and the XMP. Order
 * matters: the synchronization records the EXIF as read, merges IPTC into the XMP and then drops
 * the IPTC block. The closing tests serialize the metadata as a little-endian TIFF block and walk
 * its directories with a small reader of their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_resolution.h"
#include "dng/io/dng_stream.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_iptc.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/metadata/dng_xmp.h"
#include "xmp_test_util.h"

using xmptest::ErrorOf;

namespace metadata_test {

dng_utf8_string Text(const char* s) {
  dng_utf8_string t;
  t.AssignText(s);
  return t;
}

// The guard matters because an empty vector may return a null data pointer, which memcpy must not
// receive even for zero bytes.
std::unique_ptr<dng_memory_block> Block(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<dng_memory_block> block =
      DefaultMemoryAllocator().NewBlock(uint32_t(bytes.size()));
  if (!bytes.empty()) std::memcpy(block->Data(), bytes.data(), bytes.size());
  return block;
}

// Computes the expected digest straight from the bytes, independently of the metadata class.
dng_md5_fingerprint Md5(const uint8_t* data, uint32_t count) {
  dng_md5_printer printer;
  printer.AddBytes(data, count);
  return printer.DigestResult();
}

// The marker text keeps a missing property distinct from one that exists but is empty.
std::string Value(const dng_xmp& xmp, const char* ns, const char* path) {
  dng_utf8_string s;
  if (!xmp.GetStringValue(ns, path, s)) return "(none)";
  return s.Text();
}

std::string TiffPacket(const char* orientation) {
  return xmptest::Packet(std::string("xmlns:tiff=\"") + kXMP_NS_TIFF +
                         "\" tiff:Orientation=\"" + orientation + "\"");
}

// Treats every error code as transient, which makes the metadata pass parse failures on instead of
// absorbing them.
class TransientHost : public dng_host {
 public:
  bool IsAbortOrMemoryError(int32_t) const override { return true; }
};

// EXIF and XMP objects exist from the start and can be edited at once. The as-read EXIF is null
// until a synchronization, and absent IPTC has a null digest, not the digest of zero bytes.
TEST(DngMetadata, StartsEmpty) {
  dng_host host;
  dng_metadata metadata(host);
  EXPECT_FALSE(metadata.HasBaseOrientation());
  EXPECT_EQ(metadata.BaseOrientation(), dng_image_orientation::Normal());
  ASSERT_NE(metadata.GetExif(), nullptr);
  EXPECT_EQ(metadata.GetOriginalExif(), nullptr);
  ASSERT_NE(metadata.GetXMP(), nullptr);
  EXPECT_FALSE(metadata.GetXMP()->HasMeta());
  EXPECT_EQ(metadata.IPTCLength(), 0u);
  EXPECT_EQ(metadata.IPTCData(), nullptr);
  EXPECT_EQ(metadata.IPTCOffset(), dng_metadata::kNoIPTCOffset);
  EXPECT_TRUE(metadata.IPTCDigest(true).IsNull());
  EXPECT_FALSE(metadata.IsEmbeddedXMPValid());
}

TEST(DngMetadata, IptcDigestsWithAndWithoutTrailingZeros) {
  dng_host host;
  dng_metadata metadata(host);
  // Nine bytes with two zeros at the end: the trimmed digest covers the first seven. Zeros inside
  // the data still count.
  const std::vector<uint8_t> bytes = {0x1C, 2, 0, 0, 2, 0, 2, 0, 0};
  metadata.SetIPTC(Block(bytes), 77);
  EXPECT_EQ(metadata.IPTCOffset(), 77u);

  const dng_md5_fingerprint all = metadata.IPTCDigest(true);
  const dng_md5_fingerprint trimmed = metadata.IPTCDigest(false);
  EXPECT_NE(all, trimmed);
  EXPECT_EQ(all, Md5(bytes.data(), 9));
  EXPECT_EQ(trimmed, Md5(bytes.data(), 7));

  // At most three zeros are left out, even from a block of zeros.
  const std::vector<uint8_t> zeros(5, 0);
  // Setting a block without an offset also forgets the earlier offset 77. Of the five zeros three
  // are dropped, so the digest covers two.
  metadata.SetIPTCBlock(Block(zeros));
  EXPECT_EQ(metadata.IPTCOffset(), dng_metadata::kNoIPTCOffset);
  EXPECT_EQ(metadata.IPTCDigest(false), Md5(zeros.data(), 2));

  metadata.ClearIPTC();
  EXPECT_EQ(metadata.IPTCLength(), 0u);
  EXPECT_TRUE(metadata.IPTCDigest(false).IsNull());
}

TEST(DngMetadata, BrokenEmbeddedPacketKeepsTheOldXmp) {
  dng_host host;
  dng_metadata metadata(host);
  const std::string good = TiffPacket("6");
  metadata.SetEmbeddedXMP(host, good.data(), uint32_t(good.size()));
  EXPECT_TRUE(metadata.IsEmbeddedXMPValid());
  // The pointer is kept to show that a failed parse leaves the very same XMP object in place, not
  // an equal replacement.
  const dng_xmp* held = metadata.GetXMP();
  EXPECT_EQ(Value(*held, kXMP_NS_TIFF, "Orientation"), "6");

  // Cutting the packet in half leaves its XML unclosed.
  const std::string broken = good.substr(0, good.size() / 2);
  metadata.SetEmbeddedXMP(host, broken.data(), uint32_t(broken.size()));
  // The flag describes the latest packet, while the XMP itself still comes from the earlier good
  // one.
  EXPECT_FALSE(metadata.IsEmbeddedXMPValid());
  EXPECT_EQ(metadata.GetXMP(), held);
  EXPECT_EQ(Value(*metadata.GetXMP(), kXMP_NS_TIFF, "Orientation"), "6");

  // A host that calls the failure transient gets it thrown.
  TransientHost transient;
  EXPECT_NE(ErrorOf([&] {
              metadata.SetXMP(transient, broken.data(),
                              uint32_t(broken.size()));
            }),
            0);
  EXPECT_EQ(metadata.GetXMP(), held);
}

TEST(DngMetadata, SidecarFlagsComeWithTheXmp) {
  dng_host host;
  dng_metadata metadata(host);
  const std::string packet = TiffPacket("3");
  // The two trailing arguments are the sidecar and newer flags.
  EXPECT_TRUE(metadata.SetXMP(host, packet.data(), uint32_t(packet.size()),
                              true, true));
  EXPECT_TRUE(metadata.IsXMPInSidecar());
  EXPECT_TRUE(metadata.IsXMPNewer());
  // ResetXMP swaps the XMP but leaves the flags as they were; ResetXMPSidecarNewer replaces all
  // three.
  metadata.ResetXMP(host.MakeXmp());
  EXPECT_TRUE(metadata.IsXMPInSidecar());
  metadata.ResetXMPSidecarNewer(host.MakeXmp(), false, false);
  EXPECT_FALSE(metadata.IsXMPInSidecar());
  EXPECT_FALSE(metadata.IsXMPNewer());
}

TEST(DngMetadata, OrientationFromXmp) {
  struct Case {
    bool sidecar;
    bool fileHasOrientation;
    uint32_t expectedTiff;
  };
  // The file's orientation is 3 (when it has one); the XMP says 6.
  const Case cases[] = {
      {true, true, 6}, {true, false, 6}, {false, true, 3}, {false, false, 6}};
  for (const Case& c : cases) {
    dng_host host;
    dng_metadata metadata(host);
    if (c.fileHasOrientation)
      metadata.SetBaseOrientation(dng_image_orientation::FromTiffValue(3));
    const std::string packet = TiffPacket("6");
    ASSERT_TRUE(metadata.SetXMP(host, packet.data(), uint32_t(packet.size()),
                                c.sidecar, false));
    metadata.SynchronizeMetadata();
    EXPECT_EQ(metadata.BaseOrientation().ToTiffValue(), c.expectedTiff)
        << c.sidecar << c.fileHasOrientation;
    // The winner is written back, so in the third case the XMP value changes from 6 to 3.
    EXPECT_EQ(Value(*metadata.GetXMP(), kXMP_NS_TIFF, "Orientation"),
              std::to_string(c.expectedTiff));
  }
}

TEST(DngMetadata, SynchronizeKeepsTheExifAsReadAndMergesIptc) {
  dng_host host;
  dng_metadata metadata(host);
  metadata.GetExif()->fMake = Text("Maker");
  dng_iptc iptc;
  iptc.fHeadline = Text("Headline");
  // Goes through a real serialized IPTC block, so the merge has to parse it.
  metadata.SetIPTC(iptc.Spool(DefaultMemoryAllocator(), true), 100);

  metadata.SynchronizeMetadata();
  ASSERT_NE(metadata.GetOriginalExif(), nullptr);
  EXPECT_STREQ(metadata.GetOriginalExif()->fMake.Text(), "Maker");
  // Synchronizing fills in the EXIF version. A zero here proves that the copy was made before that
  // step.
  EXPECT_EQ(metadata.GetOriginalExif()->fExifVersion,
            0u);  // taken before the sync
  EXPECT_NE(metadata.GetExif()->fExifVersion, 0u);

  const dng_xmp& xmp = *metadata.GetXMP();
  EXPECT_EQ(Value(xmp, kXMP_NS_TIFF, "Make"), "Maker");
  EXPECT_EQ(Value(xmp, kXMP_NS_Graviel, "Headline"), "Headline");
  // No orientation was set, yet the normal one is written out explicitly as 1.
  EXPECT_EQ(Value(xmp, kXMP_NS_TIFF, "Orientation"), "1");
  // Once merged, the values live in the XMP alone.
  EXPECT_EQ(metadata.IPTCLength(), 0u);

  // A second run keeps the first as-read record.
  metadata.GetExif()->fMake = Text("Other");
  metadata.SynchronizeMetadata();
  EXPECT_STREQ(metadata.GetOriginalExif()->fMake.Text(), "Maker");
}

TEST(DngMetadata, RebuildIptcRecordsItsDigest) {
  dng_host host;
  dng_metadata metadata(host);
  // This reference is used after both rebuilds, so they have to edit the XMP in place and not
  // replace the object.
  dng_xmp& xmp = *metadata.GetXMP();
  xmp.SetDefaultLangValue(kXMP_NS_DC, "title", Text("Rebuilt"));
  // Unrelated starting bytes, which the rebuild replaces with IPTC made from the title.
  metadata.SetIPTCBlock(Block({1, 2, 3}));

  metadata.RebuildIPTCFromXMP(DefaultMemoryAllocator(), true, false);
  ASSERT_NE(metadata.IPTCLength(), 0u);
  // The stored digest covers the whole block, trailing zeros included, so it has to be compared
  // with IPTCDigest(true).
  EXPECT_EQ(xmp.GetLegacyIPTCDigest(), metadata.IPTCDigest(true));

  // Without IPTC values in the XMP the block goes and so does the digest.
  xmp.RemoveProperty(kXMP_NS_DC, "title");
  metadata.RebuildIPTCFromXMP(DefaultMemoryAllocator(), true, false);
  EXPECT_EQ(metadata.IPTCLength(), 0u);
  // A digest left behind would describe a block that is gone.
  EXPECT_FALSE(xmp.HasProperty(kXMP_NS_Graviel, "LegacyIPTCDigest"));
}

TEST(DngMetadata, CloneIsIndependent) {
  dng_host host;
  dng_metadata metadata(host);
  metadata.SetBaseOrientation(dng_image_orientation::FromTiffValue(6));
  metadata.SetMakerNoteSafety(true);
  metadata.SetMakerNote(Block({9, 8, 7}));
  metadata.SetIPTC(Block({1, 2, 3, 4}), 50);
  metadata.GetExif()->fModel = Text("Model");
  metadata.GetXMP()->SetStringValue(kXMP_NS_TIFF, "Model", "Model");
  // Needed for two later checks: it creates the as-read EXIF that the clone must carry, and it
  // writes orientation 6 into the XMP.
  metadata.SynchronizeMetadata();
  // The synchronization has dropped the IPTC block, so it is set again to give the clone one to
  // copy.
  metadata.SetIPTC(Block({1, 2, 3, 4}), 50);

  std::unique_ptr<dng_metadata> copy = metadata.Clone(DefaultMemoryAllocator());
  EXPECT_EQ(copy->BaseOrientation().ToTiffValue(), 6u);
  EXPECT_TRUE(copy->HasBaseOrientation());
  EXPECT_TRUE(copy->IsMakerNoteSafe());
  ASSERT_EQ(copy->MakerNoteLength(), 3u);
  // Different addresses show that the maker note bytes were copied and are not shared.
  EXPECT_NE(copy->MakerNoteData(), metadata.MakerNoteData());
  EXPECT_EQ(copy->IPTCOffset(), 50u);
  EXPECT_EQ(copy->IPTCDigest(true), metadata.IPTCDigest(true));
  ASSERT_NE(copy->GetOriginalExif(), nullptr);
  EXPECT_STREQ(copy->GetExif()->fModel.Text(), "Model");

  // Editing the copy's XMP (as an export does) leaves the original's alone.
  copy->GetXMP()->SetStringValue(kXMP_NS_TIFF, "Model", "Changed");
  copy->GetXMP()->RemoveTiffOrientation();
  EXPECT_EQ(Value(*metadata.GetXMP(), kXMP_NS_TIFF, "Model"), "Model");
  EXPECT_EQ(Value(*metadata.GetXMP(), kXMP_NS_TIFF, "Orientation"), "6");
  copy->GetExif()->fModel = Text("Changed");
  EXPECT_STREQ(metadata.GetExif()->fModel.Text(), "Model");
}

TEST(DngMetadata, ApplyOrientationAndDateTime) {
  dng_host host;
  dng_metadata metadata(host);
  metadata.SetBaseOrientation(
      dng_image_orientation(dng_image_orientation::kRotate90CW));
  // The new rotation is added to the current one: 90 and 90 degrees clockwise make 180. The XMP
  // follows at once, without a call to SynchronizeMetadata.
  metadata.ApplyOrientation(
      dng_image_orientation(dng_image_orientation::kRotate90CW));
  EXPECT_EQ(metadata.BaseOrientation(),
            dng_image_orientation(dng_image_orientation::kRotate180));
  EXPECT_EQ(
      Value(*metadata.GetXMP(), kXMP_NS_TIFF, "Orientation"),
      std::to_string(dng_image_orientation(dng_image_orientation::kRotate180)
                         .ToTiffValue()));

  dng_calendar_time t;
  t.Set(2012, 3, 4, 5, 6, 7);
  dng_calendar_time_info info;
  info.SetDateTime(t);
  dng_time_zone utc;
  // An offset of zero minutes is what makes the XMP text end in Z.
  utc.SetOffsetMinutes(0);
  info.SetZone(utc);
  // One call updates both the EXIF field and the XMP property, so the two cannot drift apart.
  metadata.UpdateDateTime(info);
  EXPECT_EQ(metadata.GetExif()->fDateTime.DateTime(), t);
  EXPECT_EQ(Value(*metadata.GetXMP(), kXMP_NS_TIFF, "DateTime"),
            "2012-03-04T05:06:07Z");

  // The clock decides the value, so only its validity can be checked.
  metadata.UpdateDateTimeToNow();
  EXPECT_TRUE(metadata.GetExif()->fDateTime.IsValid());
}

// The little TIFF block
// ---------------------------------------------------------

struct Entry {
  // A directory entry takes 12 bytes in the block: two for the code, two for the type, four for
  // the count and four for the value.
  uint16_t code;
  uint16_t type;
  uint32_t count;
  uint32_t value;  // first value when it fits, else the offset
};

// Reads the low byte first. The uint8_t casts matter where char is signed, since 0xFF would
// otherwise widen to -1 and spoil the high byte. Bytes 0x1A 0x01 give 282.
uint16_t Get16(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}
// The upper half is widened before the shift; as a promoted int it could be pushed into the sign
// bit.
uint32_t Get32(const std::string& b, size_t at) {
  return uint32_t(Get16(b, at)) | (uint32_t(Get16(b, at + 2)) << 16);
}

// Expects offset to point at a whole directory inside b: a two-byte entry count, the entries, then
// the four-byte offset of the next directory. That offset goes to next, which must not be null;
// zero ends the chain.
std::vector<Entry> ReadIFD(const std::string& b, uint32_t offset,
                           uint32_t* next) {
  std::vector<Entry> entries;
  const uint16_t count = Get16(b, offset);
  for (uint16_t i = 0; i < count; ++i) {
    // With the directory at 8, entry 0 starts at 10 and entry 1 at 22.
    const size_t at = offset + 2 + 12 * size_t(i);
    Entry e{Get16(b, at), Get16(b, at + 2), Get32(b, at + 4), Get32(b, at + 8)};
    // Type 3 is a 16-bit value and fills only the first half of the field, so the other two bytes
    // are ignored.
    if (e.type == 3 && e.count == 1) e.value = Get16(b, at + 8);
    entries.push_back(e);
  }
  *next = Get32(b, offset + 2 + 12 * size_t(count));
  return entries;
}

// The result points into entries and lasts only as long as that vector is unchanged. A missing
// code gives null, so tests assert on the result before reading its value.
const Entry* Find(const std::vector<Entry>& entries, uint16_t code) {
  for (const Entry& e : entries)
    if (e.code == code) return &e;
  return nullptr;
}

TEST(DngMetadata, TiffBlockIsEmptyWithoutTags) {
  dng_host host;
  dng_metadata metadata(host);
  // With nothing to write, the result is a block of zero bytes, not null and not a bare TIFF
  // header.
  std::unique_ptr<dng_memory_block> block = metadata.BuildTiffMetadataBlock(
      DefaultMemoryAllocator(), nullptr, false, true, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->ByteCount(), 0u);

  // IPTC asked for but absent changes nothing.
  block = metadata.BuildTiffMetadataBlock(DefaultMemoryAllocator(), nullptr,
                                          true, true, nullptr);
  EXPECT_EQ(block->ByteCount(), 0u);
}

TEST(DngMetadata, TiffBlockWithResolutionIptcExifAndThumbnail) {
  dng_host host;
  dng_metadata metadata(host);
  metadata.GetExif()->fMake = Text("Maker");
  metadata.GetExif()->fExposureTime = dng_ratio_u32(1, 250);
  // The fourth argument of the build call below is false here, which keeps the EXIF in; the other
  // tests pass true to leave it out.
  metadata.SetIPTC(Block({0x1C, 2, 0, 0, 2, 0, 2}), 0);
  dng_resolution resolution;
  resolution.fXResolution = dng_ratio_u32(300, 1);
  resolution.fYResolution = dng_ratio_u32(300, 1);
  resolution.fResolutionUnit = 2;
  // Only the start and end markers are real JPEG; the block must carry these bytes through
  // unchanged.
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
  std::unique_ptr<dng_memory_block> thumbnail = Block(jpeg);

  const std::string b = xmptest::BlockText(metadata.BuildTiffMetadataBlock(
      DefaultMemoryAllocator(), &resolution, true, false, thumbnail.get()));
  ASSERT_GT(b.size(), 8u);
  // The explicit length keeps the zero byte, at which a plain string literal would end. II marks
  // little-endian order, which the readers above assume.
  EXPECT_EQ(b.substr(0, 4), std::string("II*\0", 4));
  // The first directory follows the 8-byte header directly.
  EXPECT_EQ(Get32(b, 4), 8u);

  uint32_t next = 0;
  const std::vector<Entry> ifd0 = ReadIFD(b, 8, &next);
  ASSERT_NE(Find(ifd0, 282), nullptr);
  ASSERT_NE(Find(ifd0, 296), nullptr);
  EXPECT_EQ(Find(ifd0, 296)->value, 2u);
  ASSERT_NE(Find(ifd0, 33723), nullptr);
  ASSERT_NE(Find(ifd0, 271), nullptr);    // Make
  ASSERT_NE(Find(ifd0, 34665), nullptr);  // EXIF directory
  // The EXIF directory hangs off this entry's value and is not part of the next chain.
  const uint32_t exifOffset = Find(ifd0, 34665)->value;
  uint32_t exifNext = 0;
  const std::vector<Entry> exifIFD = ReadIFD(b, exifOffset, &exifNext);
  EXPECT_NE(Find(exifIFD, 33434), nullptr);  // ExposureTime

  // The thumbnail has a directory of its own, chained after the first.
  ASSERT_NE(next, 0u);
  // Starts non-zero so that the later check for 0 proves the end of the chain was read from the
  // block.
  uint32_t last = 1;
  const std::vector<Entry> ifd1 = ReadIFD(b, next, &last);
  EXPECT_EQ(last, 0u);
  ASSERT_NE(Find(ifd1, 259), nullptr);
  // Value 6 marks JPEG compression; entries 513 and 514 give the offset and length of the image.
  EXPECT_EQ(Find(ifd1, 259)->value, 6u);
  ASSERT_NE(Find(ifd1, 513), nullptr);
  ASSERT_NE(Find(ifd1, 514), nullptr);
  EXPECT_EQ(Find(ifd1, 514)->value, jpeg.size());
  const uint32_t at = Find(ifd1, 513)->value;
  // The thumbnail bytes come last, so offset plus length must equal the block size.
  ASSERT_EQ(at + jpeg.size(), b.size());
  EXPECT_EQ(b.substr(at), std::string(jpeg.begin(), jpeg.end()));
}

TEST(DngMetadata, TiffBlockLeavesOutExifOnRequest) {
  dng_host host;
  dng_metadata metadata(host);
  metadata.GetExif()->fMake = Text("Maker");
  dng_resolution resolution;
  resolution.fXResolution = dng_ratio_u32(72, 1);
  resolution.fYResolution = dng_ratio_u32(72, 1);
  resolution.fResolutionUnit = 2;
  const std::string b = xmptest::BlockText(metadata.BuildTiffMetadataBlock(
      DefaultMemoryAllocator(), &resolution, false, true, nullptr));
  uint32_t next = 1;
  const std::vector<Entry> ifd0 = ReadIFD(b, 8, &next);
  // Without a thumbnail there is no second directory.
  EXPECT_EQ(next, 0u);
  // Make sits in the first directory, yet it is left out along with the EXIF. The resolution
  // entries stay, because they come from the separate argument.
  EXPECT_EQ(Find(ifd0, 271), nullptr);
  EXPECT_NE(Find(ifd0, 283), nullptr);
}

}  // namespace metadata_test
