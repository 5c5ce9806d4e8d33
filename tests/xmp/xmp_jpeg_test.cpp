/*
 * Checks how XMPUtils::PackageForJPEG splits an object's metadata between a standard packet and an
 * extended one, and how MergeFromJPEG joins them again. The tests build objects of different
 * sizes, package them through PackageOf, and look at the text, the padding and the MD5 digest that
 * links the two packets. Large objects are reduced in steps: the thumbnail is dropped, then raw
 * settings, the history and the largest properties move to the extended packet, and if that is not
 * enough, packaging fails.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xmp/MD5.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMPUtils.h"
#include "xmp_toolkit_fixture.h"

namespace xmp_jpeg_test {

using xmptest::ErrorOf;
using xmptest::kNS;

// Closes the standard packet. Padding goes in front of it, so the tests cut it off the compact
// text and put it back after the spaces.
const std::string kTrailer = "<?xpacket end=\"w\"?>";

// Owned copies of the three results. An empty extended string goes together with an empty digest,
// which means there is no second packet.
struct Package {
  std::string standard;
  std::string extended;
  std::string digest;
};

// Copies each pointer and length pair into a string at once, so a result stays usable after
// further toolkit calls, as where a test compares the packages of two objects.
Package PackageOf(const XMPMeta& meta) {
  XMP_StringPtr std = nullptr, ext = nullptr, digest = nullptr;
  XMP_StringLen stdLen = 0, extLen = 0, digestLen = 0;
  XMPUtils::PackageForJPEG(meta, &std, &stdLen, &ext, &extLen, &digest, &digestLen);
  return {std::string(std, stdLen), std::string(ext, extLen), std::string(digest, digestLen)};
}

// Serializes in compact form with a padding of 1 and no newline or indent text. The 2047 spaces
// that the first test adds come on top of that single one, 2048 in all.
std::string CompactPacket(const XMPMeta& meta) {
  XMP_StringPtr text = nullptr;
  XMP_StringLen length = 0;
  meta.SerializeToBuffer(&text, &length, kXMP_UseCompactFormat | kXMP_OmitAllFormatting, 1, "", "",
                         0);
  return std::string(text, length);
}

// Digests the text's bytes and writes capital hex digits, high half first: the byte 0xAF gives
// kHex[10] and kHex[15], "AF". The case matters because package.digest is compared as text.
std::string UpperMD5(const std::string& text) {
  MD5_Context context;
  XMP_Uns8 digest[16];
  MD5Init(&context);
  MD5Update(&context, text.data(), text.size());
  MD5Final(digest, &context);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (XMP_Uns8 b : digest) out += std::string{kHex[b >> 4], kHex[b & 0xF]};
  return out;
}

class XMPJPEG : public xmptest::ToolkitTest {};

TEST_F(XMPJPEG, SmallObjectGetsRoomToGrow) {
  XMPMeta meta;
  meta.SetProperty(kNS, "p", "v", 0);
  const Package package = PackageOf(meta);
  const std::string compact = CompactPacket(meta);
  EXPECT_EQ(package.standard, compact.substr(0, compact.size() - kTrailer.size()) +
                                  std::string(2047, ' ') + kTrailer);
  EXPECT_EQ(package.extended, "");
  EXPECT_EQ(package.digest, "");
}

// The 66000-character image alone exceeds the limit, yet nothing appears in the extended packet: a
// large thumbnail is discarded rather than moved.
TEST_F(XMPJPEG, LargeThumbnailIsDropped) {
  XMPMeta meta;
  meta.SetProperty(kNS, "p", "v", 0);
  meta.SetProperty(kXMP_NS_XMP, "Thumbnails", nullptr, kXMP_PropIsAlt);
  meta.AppendArrayItem(kXMP_NS_XMP, "Thumbnails", kXMP_PropIsAlt, nullptr, kXMP_PropValueIsStruct);
  meta.SetStructField(kXMP_NS_XMP, "Thumbnails[1]", kXMP_NS_XMP_Image, "image",
                      std::string(66000, 'A').c_str(), 0);
  const std::string before = Dump(meta);

  XMPMeta withoutThumbnail;
  withoutThumbnail.SetProperty(kNS, "p", "v", 0);
  const Package package = PackageOf(meta);
  // Equality with the package of an object that never had a thumbnail shows that no empty array or
  // unused schema stays behind in the text.
  EXPECT_EQ(package.standard, PackageOf(withoutThumbnail).standard);
  EXPECT_EQ(package.extended, "");
  EXPECT_EQ(package.digest, "");
  EXPECT_EQ(Dump(meta), before);  // the source keeps its thumbnail
}

TEST_F(XMPJPEG, RawSettingsMoveToTheExtendedPacket) {
  XMPMeta meta;
  meta.SetProperty(kNS, "p", "v", 0);
  // 80 values of 1000 characters make at least 80000 bytes, more than the standard packet may
  // hold, so the settings have to leave it.
  for (int i = 0; i < 80; ++i) {
    const std::string name = "Setting" + std::to_string(i);
    meta.SetProperty(kXMP_NS_FennickSettings, name.c_str(), std::string(1000, 'x').c_str(), 0);
  }

  const Package package = PackageOf(meta);
  ASSERT_FALSE(package.extended.empty());
  // The digest covers the extended packet's whole text, and the standard packet carries the same
  // digits in HasExtendedXMP. Changing the text after digesting would break that link.
  EXPECT_EQ(package.digest, UpperMD5(package.extended));
  EXPECT_EQ(package.extended.rfind("<x:xmpmeta", 0), 0u);  // no packet wrapper
  EXPECT_NE(package.extended.find("fks:Setting79="), std::string::npos);
  EXPECT_EQ(package.standard.find("fks:"), std::string::npos);
  EXPECT_NE(package.standard.find("xmpNote:HasExtendedXMP=\"" + package.digest + "\""),
            std::string::npos);
  EXPECT_NE(package.standard.find("ns:p=\"v\""), std::string::npos);
  // With the settings gone the packet is small again and gets the full padding. The position
  // counts back from the end: 2047 spaces, then the trailer.
  EXPECT_EQ(package.standard.substr(package.standard.size() - 2047 - kTrailer.size()),
            std::string(2047, ' ') + kTrailer);

  // Reading back: the extended properties join the standard ones.
  XMPMeta full, extended;
  full.SetProperty(kNS, "p", "v", 0);
  full.SetProperty(kXMP_NS_XMP_Note, "HasExtendedXMP", package.digest.c_str(), 0);
  // Setting0 is in both objects with different values, so the checks below show which one wins: a
  // property already in the full object is kept, and one found only in the extended object is
  // added.
  full.SetProperty(kXMP_NS_FennickSettings, "Setting0", "already here", 0);
  extended.SetProperty(kXMP_NS_FennickSettings, "Setting0", "from extended", 0);
  extended.SetProperty(kXMP_NS_FennickSettings, "Version", "1", 0);
  XMPUtils::MergeFromJPEG(&full, extended);
  EXPECT_FALSE(full.DoesPropertyExist(kXMP_NS_XMP_Note, "HasExtendedXMP"));
  EXPECT_EQ(Value(full, kXMP_NS_FennickSettings, "Setting0"), "already here");
  EXPECT_EQ(Value(full, kXMP_NS_FennickSettings, "Version"), "1");  // internal, merged too
}

// Round trip through text: 30000 characters of history and 70 settings of 1000 come to 100000, so
// a split is forced. The value <&> also has to survive escaping and parsing.
TEST_F(XMPJPEG, PacketsParseAndMergeBackToTheSource) {
  XMPMeta meta;
  meta.SetObjectName("urn:example:photo");
  meta.SetProperty(kNS, "p", "v", 0);
  meta.SetStructField(kNS, "s", kNS, "f", "<&>", 0);
  meta.SetProperty(kXMP_NS_Graviel, "History", std::string(30000, 'h').c_str(), 0);
  for (int i = 0; i < 70; ++i) {
    const std::string name = "Setting" + std::to_string(i);
    meta.SetProperty(kXMP_NS_FennickSettings, name.c_str(), std::string(1000, 'x').c_str(), 0);
  }
  const Package package = PackageOf(meta);
  ASSERT_FALSE(package.extended.empty());

  XMPMeta standard, extended;
  standard.ParseFromBuffer(package.standard.data(), package.standard.size(), 0);
  extended.ParseFromBuffer(package.extended.data(), package.extended.size(), 0);
  EXPECT_EQ(Value(standard, kXMP_NS_XMP_Note, "HasExtendedXMP"), package.digest);
  // This has to delete HasExtendedXMP as well, since the source never had it and the dumps below
  // would otherwise differ.
  XMPUtils::MergeFromJPEG(&standard, extended);

  // Appending reverses the order of the moved properties; compare sorted.
  std::unique_ptr<XMPMeta> expected(meta.Clone(0)), actual(standard.Clone(0));
  expected->Sort();
  actual->Sort();
  EXPECT_EQ(Dump(*actual), Dump(*expected));
}

// The large values start at 30000 + 35000 + 35000 = 100000 characters. Moving the history leaves
// 70000, still above 65000; moving ns:one leaves 35000, which fits, so ns:two stays.
TEST_F(XMPJPEG, HistoryAndLargestPropertiesMoveNext) {
  XMPMeta meta;
  meta.SetProperty(kXMP_NS_Graviel, "History", std::string(30000, 'h').c_str(), 0);
  meta.SetProperty(kNS, "small", "s", 0);
  meta.SetProperty(kNS, "one", std::string(35000, 'f').c_str(), 0);
  meta.SetProperty(kNS, "two", std::string(35000, 's').c_str(), 0);

  // The history goes first; of two equal properties the first in the tree
  // is moved, and that is enough.
  const Package package = PackageOf(meta);
  EXPECT_NE(package.extended.find("graviel:History="), std::string::npos);
  EXPECT_NE(package.extended.find("ns:one="), std::string::npos);
  EXPECT_EQ(package.extended.find("ns:two="), std::string::npos);
  EXPECT_NE(package.standard.find("ns:two="), std::string::npos);
  EXPECT_NE(package.standard.find("ns:small="), std::string::npos);
  EXPECT_LE(package.standard.size(), 65000u);
  EXPECT_EQ(package.digest, UpperMD5(package.extended));
}

// A value of 70000 characters is accepted when it can move, whereas an object name of the same
// length raises error 110, because moving ns:p away cannot bring the packet under the limit.
TEST_F(XMPJPEG, OnlyWhatCannotMoveIsTooLarge) {
  // A single huge property fits in the extended packet.
  XMPMeta single;
  single.SetProperty(kNS, "huge", std::string(70000, 'x').c_str(), 0);
  const Package package = PackageOf(single);
  EXPECT_NE(package.extended.find("ns:huge="), std::string::npos);
  EXPECT_LE(package.standard.size(), 65000u);

  // The object's name stays in the standard packet.
  XMPMeta named;
  named.SetObjectName(std::string(70000, 'n').c_str());
  named.SetProperty(kNS, "p", "v", 0);
  EXPECT_EQ(ErrorOf([&] { PackageOf(named); }), "110 Can't reduce XMP enough for JPEG file");
}

}  // namespace xmp_jpeg_test
