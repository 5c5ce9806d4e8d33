/*
 * Builds small TIFF and DNG files in memory, runs them through dng_info and checks which tag
 * entries reached the parser and what they set. RecordingInfo overrides two parser hooks, noting
 * each entry with the code of its parent directory before handing it on, so tests can tell where
 * an entry came from. Helpers lay out maker notes and private-data blocks, then patch directory
 * entries to point at them, which is why blobs are placed before the directories that refer to
 * them. The last test damages one complete file in many ways and accepts only dng_exception as a
 * failure.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "dng/io/dng_tag_values.h"
#include "dng/metadata/dng_exif.h"
#include "dng_test_util.h"
#include "tiff_test_util.h"

using twtest::ByteSink;
using twtest::ErrorOf;
using twtest::TiffBuilder;
using twtest::TiffDir;

namespace info_test {

// The parent code tells where an entry was found. In the tests below sub-directories count up from
// 0x10000, maker notes use 0x30000 and up by make, and private-data sections use 0x40000 and up.
struct Entry {
  uint32_t parent;
  uint32_t code;
  uint32_t type;
  uint32_t count;
  // Position of the value in the stream being parsed. For a note copied out of private data, that
  // is a position in the copy and not in the file.
  uint64_t offset;
};

// Records every entry handed to the tag parsers.
class RecordingInfo : public dng_info {
 public:
  std::vector<Entry> fEntries;
  // Zero parses maker notes normally; any other value is thrown as an error code in place of
  // parsing the note.
  int32_t fThrowFromMakerNote = 0;

  bool Saw(uint32_t parent, uint32_t code) const {
    for (const Entry& e : fEntries) {
      if (e.parent == parent && e.code == code) return true;
    }
    return false;
  }
  // Returns the first match, or null when there is none. The pointer goes into fEntries, so a
  // further parse with the same object may leave it dangling.
  const Entry* Find(uint32_t parent, uint32_t code) const {
    for (const Entry& e : fEntries) {
      if (e.parent == parent && e.code == code) return &e;
    }
    return nullptr;
  }
  size_t CountMakerNoteEntries() const {
    size_t n = 0;
    // Covers the full range from 0x30000 to 0x3FFFF, so it reports a note parsed under any make,
    // not just the expected one. Each comparison adds 0 or 1.
    for (const Entry& e : fEntries)
      n += e.parent >= 0x30000 && e.parent < 0x40000;
    return n;
  }
  size_t CountParent(uint32_t parent) const {
    size_t n = 0;
    for (const Entry& e : fEntries) n += e.parent == parent;
    return n;
  }

 protected:
  void ParseTagEntry(dng_host& host, dng_stream& stream, dng_exif* exif,
                     dng_shared* shared, dng_ifd* ifd, uint32_t parentCode,
                     uint32_t tagCode, uint32_t tagType, uint32_t tagCount,
                     uint64_t tagOffset, int64_t offsetDelta) override {
    // Recorded before the base class runs, so an entry whose parsing throws is still in the list.
    fEntries.push_back({parentCode, tagCode, tagType, tagCount, tagOffset});
    dng_info::ParseTagEntry(host, stream, exif, shared, ifd, parentCode,
                            tagCode, tagType, tagCount, tagOffset, offsetDelta);
  }

  void ParseMakerNote(dng_host& host, dng_stream& stream, uint32_t count,
                      uint64_t offset, int64_t delta, uint64_t minOffset,
                      uint64_t maxOffset) override {
    // Thrown from inside the hook, so the error takes the same way out as a failure in the real
    // note parser.
    if (fThrowFromMakerNote) ThrowDngError(fThrowFromMakerNote);
    dng_info::ParseMakerNote(host, stream, count, offset, delta, minOffset,
                             maxOffset);
  }
};

void Parse(dng_info& info, const std::vector<uint8_t>& bytes,
           uint64_t start = 0) {
  // The host and the stream end with this function, so tests can look only at what info has
  // stored. A start above 0 parses a TIFF block that lies inside a larger stream.
  dng_host host;
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  stream.SeekForReading(start);
  info.ParseStream(host, stream);
  info.FinishParse(host);
}

void Append(std::vector<uint8_t>& v, const std::vector<uint8_t>& more) {
  v.insert(v.end(), more.begin(), more.end());
}

// A little-endian maker-note directory: `entries` SHORT values inline and
// a zero link, with room before it for a signature.
std::vector<uint8_t> NoteDirectory(const std::vector<uint16_t>& codes,
                                   uint16_t type = ttShort) {
  // A directory is a 2-byte count, 12 bytes for each entry and a 4-byte link, so one code gives 18
  // bytes and three give 42. Tests that patch a note count on this layout.
  ByteSink s(false);
  s.U16(uint32_t(codes.size()));
  for (uint16_t code : codes) {
    s.U16(code);
    s.U16(type);
    s.U32(1);
    s.U32(7);
  }
  s.U32(0);
  return s.Bytes();
}

// A CFA main image of 4 x 4 16-bit samples with make, model and EXIF.
TiffDir MainImage(const TiffBuilder& b, uint32_t dataOffset,
                  uint8_t minorVersion = 3) {
  TiffDir d = b.NewDir();
  // The sizes agree with each other: 4 * 4 samples of 2 bytes fill the 32-byte strip. The matrix
  // is the identity written as numerator and denominator pairs, and minorVersion becomes the
  // second part of the DNG version.
  d.Longs(tcNewSubFileType, {0})
      .Longs(tcImageWidth, {4})
      .Longs(tcImageLength, {4})
      .Shorts(tcBitsPerSample, {16})
      .Shorts(tcCompression, {1})
      .Shorts(tcPhotometricInterpretation, {piCFA})
      .Ascii(tcMake, "Canon")
      .Ascii(tcModel, "Canon EOS Kiss X4")
      .Longs(tcStripOffsets, {dataOffset})
      .Shorts(tcSamplesPerPixel, {1})
      .Longs(tcRowsPerStrip, {4})
      .Longs(tcStripByteCounts, {32})
      .Shorts(tcCFARepeatPatternDim, {2, 2})
      .Bytes(tcCFAPattern, {0, 1, 1, 2})
      .Bytes(tcDNGVersion, {1, minorVersion, 0, 0})
      .SRationals(tcColorMatrix1,
                  {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1});
  return d;
}

TEST(DngInfo, HeaderPutsTheFirstDirectoryAtItsOffset) {
  const std::vector<uint8_t> bytes = {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00,
                                      0x00, 0x01, 0x00, 0x00, 0x01, 0x04, 0x00,
                                      0x01, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00};
  RecordingInfo info;
  Parse(info, bytes);
  ASSERT_EQ(info.fIFDCount, 1u);
  EXPECT_EQ(info.fIFD[0]->fThisIFD, 8u);
  EXPECT_EQ(info.fIFD[0]->fImageWidth, 64u);
  EXPECT_FALSE(info.fBigEndian);
  EXPECT_EQ(info.fMagic, 42u);
  EXPECT_EQ(info.fMainIndex, -1);  // not a DNG
  EXPECT_FALSE(info.IsValidDng());
}

TEST(DngInfo, BadHeaders) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t error;
  };
  // In order: a mixed byte-order mark, an unknown magic, a first directory at 100 in an 8-byte
  // file, and a header cut after three bytes. The first two are malformed; the others run past the
  // end.
  const Case cases[] = {
      {{'I', 'M', 42, 0, 8, 0, 0, 0}, dng_error_malformed},
      {{'I', 'I', 43, 0, 8, 0, 0, 0}, dng_error_malformed},
      {{'M', 'M', 0, 42, 0, 0, 0, 100}, dng_error_past_end},
      {{'I', 'I', 42}, dng_error_past_end},
  };
  for (const Case& c : cases) {
    dng_info info;
    EXPECT_EQ(ErrorOf([&] { Parse(info, c.bytes); }), c.error);
  }

  // The other accepted magics.
  for (uint16_t magic : {85, 0x4352, 0x4F52, 0x5352}) {
    TiffBuilder b(false, magic);
    TiffDir d = b.NewDir();
    d.Longs(tcImageWidth, {5});
    b.AddDirectory(d);
    dng_info info;
    EXPECT_EQ(ErrorOf([&] { Parse(info, b.Bytes()); }), 0) << magic;
  }
}

TEST(DngInfo, BlockInsideALargerStream) {
  for (bool big : {false, true}) {
    TiffBuilder b(big);
    // A sub-directory is added before its parent, because the parent stores the offset that
    // AddDirectory returns.
    TiffDir exif = b.NewDir();
    exif.Rationals(33437, {4, 1});
    const uint32_t exifOffset = b.AddDirectory(exif);
    TiffDir d = b.NewDir();
    d.Longs(tcImageWidth, {12})
        .Ascii(tcMake, "Maker name")
        .Longs(tcExifIFD, {exifOffset});
    b.SetFirstDirectory(b.AddDirectory(d));

    const uint32_t kStart = 100;
    // The filler is not zero, so a parser that forgot the block's start would meet 0xEE bytes and
    // not empty fields.
    std::vector<uint8_t> bytes(kStart, 0xEE);
    Append(bytes, b.Bytes());

    dng_info info;
    Parse(info, bytes, kStart);
    // Offsets inside the block count from its own first byte, so the parser has to add 100 to
    // each. The directory position it keeps is one in the whole stream, hence at least 108.
    EXPECT_EQ(info.fTIFFBlockOffset, kStart);
    EXPECT_EQ(info.fBigEndian, big);
    EXPECT_EQ(info.fIFD[0]->fImageWidth, 12u);
    EXPECT_STREQ(info.fExif->fMake.Text(), "Maker name");
    EXPECT_EQ(info.fExif->fFNumber, dng_ratio_u32(4, 1));
    EXPECT_GE(info.fIFD[0]->fThisIFD, kStart + 8);
  }
}

TEST(DngInfo, ZeroEntryEndsTheDirectoryAndItsChain) {
  TiffBuilder b(false);
  TiffDir chained = b.NewDir();
  chained.Longs(tcImageWidth, {3});
  const uint32_t chainedOffset = b.AddDirectory(chained);

  TiffDir d = b.NewDir();
  // The all-zero entry stands between the two sizes, so the width before it is kept and the length
  // after it stays 0.
  d.Longs(tcImageWidth, {7})
      .Add(0, 0, 0, {0, 0, 0, 0})
      .Longs(tcImageLength, {9});
  b.SetFirstDirectory(b.AddDirectory(d, chainedOffset));

  RecordingInfo info;
  Parse(info, b.Bytes());
  EXPECT_EQ(info.fIFD[0]->fImageWidth, 7u);
  EXPECT_EQ(info.fIFD[0]->fImageLength, 0u);
  // The directory does carry a link to a good directory. It is left unread once the zero entry has
  // ended the parse.
  EXPECT_EQ(info.fIFD[0]->fNextIFD, 0u);
  EXPECT_EQ(info.fChainedIFDCount, 0u);
}

TEST(DngInfo, ChainEnds) {
  // A link at the stream's length, past it, to an empty directory, or
  // around a loop.
  enum Kind { kAtLength, kPastLength, kEmpty, kLoop };
  for (Kind kind : {kAtLength, kPastLength, kEmpty, kLoop}) {
    TiffBuilder b(false);
    TiffDir second = b.NewDir();
    second.Longs(tcImageWidth, {3});
    uint32_t secondOffset = b.AddDirectory(second);
    if (kind == kEmpty) {
      // Six zero bytes make a directory with no entries and a zero link.
      secondOffset = b.AddBlob({0, 0, 0, 0, 0, 0});
    }
    TiffDir d = b.NewDir();
    d.Longs(tcImageWidth, {7});
    const uint32_t first = b.AddDirectory(d, secondOffset);
    b.SetFirstDirectory(first);
    std::vector<uint8_t> bytes = b.Bytes();
    // Overwrites a directory's link, which sits behind the 2-byte count and a single 12-byte
    // entry. It fits only directories with one entry, and memcpy writes the value in the host's
    // byte order.
    auto link = [&](uint32_t dirOffset, uint32_t value) {
      std::memcpy(&bytes[dirOffset + 2 + 12], &value, 4);
    };
    if (kind == kAtLength) link(first, uint32_t(bytes.size()));
    if (kind == kPastLength) link(first, uint32_t(bytes.size() + 40));
    // The first directory still links to the second, which now links to itself. Without a limit
    // the walk would not end.
    if (kind == kLoop) link(secondOffset, secondOffset);

    dng_info info;
    Parse(info, bytes);
    const uint32_t expected = kind == kLoop ? dng_info::kMaxChainedIFDs : 0;
    EXPECT_EQ(info.fChainedIFDCount, expected) << kind;
    if (kind == kLoop) {
      // Each turn of the loop reads the same directory again, so later slots hold its width of 3
      // too.
      EXPECT_EQ(info.fChainedIFD[9]->fImageWidth, 3u);
    }
  }
}

// A reader of maker-private directories (as the raw engine's are): a serial
// number tag in either directory sets the same field.
class PrivateDirectoryInfo : public RecordingInfo {
 public:
  std::string fSerial;

 protected:
  void ParseTagEntry(dng_host& host, dng_stream& stream, dng_exif* exif,
                     dng_shared* shared, dng_ifd* ifd, uint32_t parentCode,
                     uint32_t tagCode, uint32_t tagType, uint32_t tagCount,
                     uint64_t tagOffset, int64_t offsetDelta) override {
    // The base class goes first, so the entry is recorded and handled as usual before the value is
    // read here.
    RecordingInfo::ParseTagEntry(host, stream, exif, shared, ifd, parentCode,
                                 tagCode, tagType, tagCount, tagOffset,
                                 offsetDelta);
    if ((parentCode == tcKodakKDCPrivateIFD ||
         parentCode == tcKodakDCRPrivateIFD) &&
        tagCode == 0xFA00 && tagType == ttAscii) {
      stream.SeekForReading(tagOffset);
      // The count of an ASCII tag includes its terminator, so the string is cut at the first NUL
      // after reading. A value stored without one is still bounded, because c_str() ends in a NUL
      // of its own.
      fSerial.assign(tagCount, '\0');
      stream.ReadBytes(fSerial.data(), tagCount);
      fSerial.resize(std::strlen(fSerial.c_str()));
    }
  }
};

TEST(DngInfo, PrivateDirectoriesIn33424Then65024Order) {
  for (bool big : {false, true}) {
    TiffBuilder b(big);
    TiffDir kdc = b.NewDir();
    kdc.Ascii(0xFA00, "first");
    const uint32_t kdcOffset = b.AddDirectory(kdc);
    TiffDir dcr = b.NewDir();
    dcr.Ascii(0xFA00, "second");
    const uint32_t dcrOffset = b.AddDirectory(dcr);
    TiffDir d = b.NewDir();
    d.Longs(tcImageWidth, {12})
        .Longs(tcKodakKDCPrivateIFD, {kdcOffset})
        .Longs(tcKodakDCRPrivateIFD, {dcrOffset});
    b.SetFirstDirectory(b.AddDirectory(d));

    PrivateDirectoryInfo info;
    Parse(info, b.Bytes());
    // 0 can stand for "not found" because entry 0 is the image width of IFD 0, not an entry of
    // either private directory. The loop keeps the last match for each parent.
    size_t kdcAt = 0, dcrAt = 0;
    for (size_t i = 0; i < info.fEntries.size(); ++i) {
      if (info.fEntries[i].parent == tcKodakKDCPrivateIFD) kdcAt = i;
      if (info.fEntries[i].parent == tcKodakDCRPrivateIFD) dcrAt = i;
    }
    ASSERT_NE(kdcAt, 0u);
    ASSERT_NE(dcrAt, 0u);
    // Both directories set the same field, so the parsing order decides which serial number
    // survives.
    EXPECT_LT(kdcAt, dcrAt);
    EXPECT_EQ(info.fSerial, "second") << "the later directory's value stays";
  }
}

TEST(DngInfo, SubDirectoriesBreadthFirstAndCapped) {
  // IFD 0 lists 30 sub-directories; the first of them lists 2 more.
  TiffBuilder b(false);
  std::vector<uint32_t> subs;
  TiffDir grand = b.NewDir();
  grand.Longs(tcImageWidth, {1000});
  const uint32_t grandOffset = b.AddDirectory(grand);
  for (uint32_t i = 0; i < 30; ++i) {
    TiffDir s = b.NewDir();
    s.Longs(tcImageWidth, {i + 1});
    // The grandchildren join the queue behind all 30 children, so a depth-first walk would show up
    // as a width of 1000 in a low slot.
    if (i == 0) s.Longs(tcSubIFDs, {grandOffset, grandOffset});
    subs.push_back(b.AddDirectory(s));
  }
  TiffDir d = b.NewDir();
  d.Longs(tcImageWidth, {500}).Longs(tcSubIFDs, subs);
  b.SetFirstDirectory(b.AddDirectory(d));

  RecordingInfo info;
  Parse(info, b.Bytes());
  ASSERT_EQ(info.fIFDCount, dng_info::kMaxIFDs);
  // Slot 0 is IFD 0, and sub-directory i - 1 was given width i, so slot and width agree as long as
  // the listed order is kept.
  for (uint32_t i = 1; i < dng_info::kMaxIFDs; ++i)
    EXPECT_EQ(info.fIFD[i]->fImageWidth, i) << i;
  // The 21st sub-directory was the last; the grandchildren were never
  // reached.
  EXPECT_TRUE(info.Saw(0x10000 + 20, tcImageWidth));
  EXPECT_FALSE(info.Saw(0x10000 + 21, tcImageWidth));

  // With few enough, the grandchildren follow the children.
  TiffBuilder small(false);
  TiffDir g = small.NewDir();
  g.Longs(tcImageWidth, {77});
  const uint32_t gOffset = small.AddDirectory(g);
  TiffDir child = small.NewDir();
  child.Longs(tcImageWidth, {5}).Longs(tcSubIFDs, {gOffset});
  const uint32_t childOffset = small.AddDirectory(child);
  TiffDir child2 = small.NewDir();
  child2.Longs(tcImageWidth, {6});
  const uint32_t child2Offset = small.AddDirectory(child2);
  TiffDir top = small.NewDir();
  // The expected order is the top directory, its two children, then the grandchild with width 77.
  // Going depth-first would put 77 in slot 2.
  top.Longs(tcSubIFDs, {childOffset, child2Offset});
  small.SetFirstDirectory(small.AddDirectory(top));
  dng_info info2;
  Parse(info2, small.Bytes());
  ASSERT_EQ(info2.fIFDCount, 4u);
  EXPECT_EQ(info2.fIFD[1]->fImageWidth, 5u);
  EXPECT_EQ(info2.fIFD[2]->fImageWidth, 6u);
  EXPECT_EQ(info2.fIFD[3]->fImageWidth, 77u);
}

TEST(DngInfo, LowTagsOfMagic85GoToTheRawRecord) {
  // In those files IFD 0's tags below 254 and 280..283 describe the raw
  // data, not the image directory; NewSubFileType and the rest still do.
  for (uint16_t magic : {42, 85}) {
    TiffBuilder b(false, magic);
    TiffDir d = b.NewDir();
    // Tag 2 lies below 254 and XResolution is 282, so magic 85 keeps both from the image directory
    // and the resolution stays 0.0. ImageWidth is 256, outside both ranges, and arrives with
    // either magic.
    d.Shorts(2, {4000})
        .Longs(tcNewSubFileType, {0})
        .Rationals(tcXResolution, {300, 1})
        .Longs(tcImageWidth, {4000});
    // With a single directory the header already leads to it, so SetFirstDirectory is not called.
    b.AddDirectory(d);
    dng_info info;
    Parse(info, b.Bytes());
    EXPECT_EQ(info.fIFD[0]->fXResolution, magic == 85 ? 0.0 : 300.0);
    EXPECT_TRUE(info.fIFD[0]->fUsesNewSubFileType);
    EXPECT_EQ(info.fIFD[0]->fImageWidth, 4000u);
  }
}

// A file with a maker note given by the bytes `note` under make `make`.
std::vector<uint8_t> FileWithNote(const std::vector<uint8_t>& note,
                                  const char* make, uint32_t* placedOut) {
  TiffBuilder b(false);
  // As the first blob the note lands right behind the 8-byte header, at 8. The maker-note test
  // asserts this, since it computes file offsets in advance.
  const uint32_t placed = b.AddBlob(note);
  TiffDir exif = b.NewDir();
  exif.Longs(37500, {placed});
  const uint32_t exifOffset = b.AddDirectory(exif);
  TiffDir d = b.NewDir();
  if (*make) d.Ascii(tcMake, make);
  d.Longs(tcExifIFD, {exifOffset});
  b.SetFirstDirectory(b.AddDirectory(d));
  std::vector<uint8_t> bytes = b.Bytes();
  ByteSink patch(false);
  patch.U16(37500);
  patch.U16(ttUndefined);
  patch.U32(uint32_t(note.size()));
  patch.U32(placed);
  // The first entry starts right after the 2-byte count. This works because the maker note is the
  // only entry in the EXIF directory.
  std::memcpy(&bytes[exifOffset + 2], patch.Bytes().data(), 12);
  if (placedOut) *placedOut = placed;
  return bytes;
}

TEST(DngInfo, MakerNoteSignaturesAndOffsets) {
  // Each note: a signature, then a directory of one SHORT (0x0101) and one
  // RATIONAL (0x0102) whose value follows the directory. Notes whose
  // offsets count from their own start store the value's place in the
  // note; the others its place in the file.
  struct Case {
    const char* name;
    std::vector<uint8_t> signature;
    const char* make;
    uint32_t parent;  // 0: not parsed
    // Tells which of the two offsets goes into the file. The parser has to report the same final
    // position in both cases.
    bool noteRelative;
    bool bigEndianNote;
  };
  const Case cases[] = {
      {"Leica, note offsets",
       {'L', 'E', 'I', 'C', 'A', 0, 1, 0},
       "",
       0x30007,
       true,
       false},
      {"Leica, file offsets",
       {'L', 'E', 'I', 'C', 'A', 0, 2, 0xFF},
       "",
       0x30007,
       false,
       false},
      {"Epson", {'E', 'P', 'S', 'O', 'N', 0, 1, 0}, "", 0x30002, false, false},
      {"Fujifilm",
       {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 12, 0, 0, 0},
       "",
       0x30003,
       true,
       false},
      {"Olympus",
       {'O', 'L', 'Y', 'M', 'P', 'U', 'S', 0, 'M', 'M', 0, 3},
       "",
       0x3000B,
       true,
       true},
      {"Olympus, old form",
       {'O', 'L', 'Y', 'M', 'P', 0, 1, 0},
       "",
       0x3000B,
       false,
       false},
      {"Panasonic",
       {'P', 'a', 'n', 'a', 's', 'o', 'n', 'i', 'c', 0, 0, 0},
       "",
       0x30012,
       false,
       false},
      {"Pentax", {'A', 'O', 'C', 0, 'M', 'M'}, "", 0x30013, false, true},
      {"Ricoh", {'R', 'i', 'c', 'o', 'h', 0, 0, 0}, "", 0x30015, false, true},
      {"Canon by make", {}, "Canon", 0x30000, false, false},
      {"Samsung by make", {}, "Samsung Techwin", 0x30017, true, false},
      {"Casio by make",
       {'Q', 'V', 'C', 0, 0, 0},
       "CASIO COMPUTER CO.",
       0x30001,
       true,
       false},
      {"Unknown make", {}, "Someone", 0, false, false},
  };
  const uint32_t kPlaced = 8;  // the first blob after the header
  for (const Case& c : cases) {
    const uint32_t dirStart = uint32_t(c.signature.size());
    // The value comes after the signature, the count (2), two entries (24) and the link (4). With
    // an 8-byte signature that is byte 38 of the note and byte 46 of the file.
    const uint32_t valueInNote = dirStart + 2 + 24 + 4;
    std::vector<uint8_t> note = c.signature;
    // The note has its own byte order, while the file around it is little-endian in each case.
    ByteSink s(c.bigEndianNote);
    s.U16(2);
    s.U16(0x0101);
    s.U16(ttShort);
    s.U32(1);
    s.U16(7);
    s.U16(0);
    s.U16(0x0102);
    s.U16(ttRational);
    s.U32(1);
    // For an 8-byte signature a note-relative case stores 38 and a file-relative one stores 46;
    // both must come out as 46.
    s.U32(c.noteRelative ? valueInNote : kPlaced + valueInNote);
    s.U32(0);
    s.U32(3);
    s.U32(4);
    Append(note, s.Bytes());

    uint32_t placed = 0;
    const std::vector<uint8_t> bytes = FileWithNote(note, c.make, &placed);
    ASSERT_EQ(placed, kPlaced);
    RecordingInfo info;
    Parse(info, bytes);
    if (c.parent == 0) {
      // With no signature and an unknown make nothing tells the format, so the note is left alone
      // although its directory is well formed.
      EXPECT_EQ(info.CountMakerNoteEntries(), 0u) << c.name;
      continue;
    }
    EXPECT_TRUE(info.Saw(c.parent, 0x0101)) << c.name;
    const Entry* ratio = info.Find(c.parent, 0x0102);
    ASSERT_NE(ratio, nullptr) << c.name;
    EXPECT_EQ(ratio->offset, kPlaced + valueInNote) << c.name;
  }
}

TEST(DngInfo, CanonNotesToleratePlaceholderEntries) {
  // Canon notes may hold entries of type 0: skipped, not rejecting.
  std::vector<uint8_t> note = NoteDirectory({0x0001, 0x0002, 0x0003});
  // Past the count (2) and the first entry (12), the type is at byte 2 of the second entry. Both
  // of its bytes are cleared.
  note[2 + 12 + 2] = 0;  // second entry's type
  note[2 + 12 + 3] = 0;
  RecordingInfo info;
  Parse(info, FileWithNote(note, "Canon", nullptr));
  EXPECT_TRUE(info.Saw(0x30000, 1));
  EXPECT_FALSE(info.Saw(0x30000, 2));
  EXPECT_TRUE(info.Saw(0x30000, 3));

  // The same note under another make rejects the whole directory.
  RecordingInfo other;
  Parse(other, FileWithNote(note, "SONY", nullptr));
  EXPECT_EQ(other.CountMakerNoteEntries(), 0u);

  // A well-formed note under the same make is parsed, so the rejection above comes from the entry
  // of type 0 and not from the make.
  std::vector<uint8_t> fine = NoteDirectory({0x0001});
  RecordingInfo sony;
  Parse(sony, FileWithNote(fine, "SONY", nullptr));
  EXPECT_TRUE(sony.Saw(0x30018, 1));
}

TEST(DngInfo, NikonNoteNeedsItsWholeHeader) {
  // "Nikon" 00 02, 3 bytes, then "II" 42 and the directory offset 8.
  std::vector<uint8_t> note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0,
                               0,   'I', 'I', 42,  0,   8, 0, 0,    0};
  // The directory offset of 8 counts from the "II" at byte 10, which puts the directory at byte
  // 18, just where it is appended.
  Append(note, NoteDirectory({0x0001}));
  {
    RecordingInfo info;
    Parse(info, FileWithNote(note, "", nullptr));
    EXPECT_TRUE(info.Saw(0x3000A, 1));
  }
  // Only 18 bytes: the header cannot be trusted; nothing is parsed.
  std::vector<uint8_t> shortNote(note.begin(), note.begin() + 18);
  RecordingInfo info;
  EXPECT_EQ(ErrorOf([&] { Parse(info, FileWithNote(shortNote, "", nullptr)); }),
            0);
  EXPECT_EQ(info.CountParent(0x3000A), 0u);
}

TEST(DngInfo, LoopingMakerNotesEnd) {
  // A Leica note whose UNDEFINED entry is a nested directory pointing at
  // its own directory, and a Mamiya note linking to itself.
  {
    std::vector<uint8_t> note = {'L', 'E', 'I', 'C', 'A', 0, 0, 0};
    ByteSink s(false);
    s.U16(2);
    s.U16(0x0001);
    s.U16(ttUndefined);
    // 30 bytes is the size of the directory itself: 2 for the count, 24 for the entries and 4 for
    // the link.
    s.U32(30);
    s.U32(0);  // note-relative: the directory itself at 8
    s.U16(0x0002);
    s.U16(ttUndefined);
    s.U32(30);
    s.U32(0);
    s.U32(0);
    Append(note, s.Bytes());
    // Sets the low byte of both entry values to 8. Two entries that each lead back to their
    // directory would double the work at every level if nothing limited it.
    note[8 + 2 + 8] = 8;
    note[8 + 2 + 12 + 8] = 8;
    Append(note, std::vector<uint8_t>(16, 0));
    RecordingInfo info;
    EXPECT_EQ(ErrorOf([&] { Parse(info, FileWithNote(note, "", nullptr)); }),
              0);
    EXPECT_GT(info.CountParent(0x30007), 0u);
    // Each visit records at most the two entries, so the number of visits allowed bounds the
    // total.
    EXPECT_LE(info.CountParent(0x30007),
              2u * dng_info::kMaxMakerNoteDirectories);
  }
  {
    uint32_t placed = 0;
    std::vector<uint8_t> note = NoteDirectory({0x0001});
    std::vector<uint8_t> bytes = FileWithNote(note, "Mamiya", &placed);
    // The link after the single entry points back at the note.
    std::memcpy(&bytes[placed + 2 + 12], &placed, 4);
    RecordingInfo info;
    Parse(info, bytes);
    // One entry from the first visit, then one for each link followed until the chain limit stops
    // the walk.
    EXPECT_EQ(info.CountParent(0x30008), 1u + dng_info::kMaxChainedIFDs);
  }
}

TEST(DngInfo, OptionalPartsFailQuietlyExceptCancelAndMemory) {
  uint32_t placed = 0;
  std::vector<uint8_t> bytes =
      FileWithNote(NoteDirectory({0x0001}), "Canon", &placed);

  // A note directory running past the stream only loses the note.
  std::vector<uint8_t> broken = bytes;
  // 0x7FFF entries of 12 bytes need 393204 bytes, far more than the file has.
  const uint16_t many = 0x7FFF;
  std::memcpy(&broken[placed], &many, 2);
  {
    RecordingInfo info;
    EXPECT_EQ(ErrorOf([&] { Parse(info, broken); }), 0);
    EXPECT_STREQ(info.fExif->fMake.Text(), "Canon");
  }

  for (int32_t code : {dng_error_malformed, dng_error_past_end,
                       dng_error_cancelled, dng_error_memory_full}) {
    RecordingInfo info;
    info.fThrowFromMakerNote = code;
    // Cancelling and running out of memory concern the whole operation and must reach the caller.
    // A malformed or short note is an optional part, so the parse goes on without it.
    const bool passes =
        code == dng_error_cancelled || code == dng_error_memory_full;
    EXPECT_EQ(ErrorOf([&] { Parse(info, bytes); }), passes ? code : 0) << code;
  }
}

// The private-data block holding `body` after the block name.
std::vector<uint8_t> FileWithPrivateData(const std::vector<uint8_t>& block,
                                         const char* make = "Canon") {
  TiffBuilder b(false);
  const uint32_t placed = b.AddBlob(block);
  TiffDir d = b.NewDir();
  // The zero bytes give the private-data entry its type and count and make it hold an offset. The
  // loop below then points that offset at the real block.
  d.Ascii(tcMake, make)
      .Bytes(tcDNGVersion, {1, 3, 0, 0})
      .Add(tcDNGPrivateData, ttByte, uint32_t(block.size()),
           std::vector<uint8_t>(block.size(), 0));
  b.SetFirstDirectory(b.AddDirectory(d));
  std::vector<uint8_t> bytes = b.Bytes();
  // Point the private-data entry at the placed block.
  for (size_t i = 0; i + 12 <= bytes.size(); ++i) {
    uint16_t code;
    std::memcpy(&code, &bytes[i], 2);
    uint16_t type;
    std::memcpy(&type, &bytes[i + 2], 2);
    if (code == tcDNGPrivateData && type == ttByte) {
      // The value field starts 8 bytes into an entry, after code (2), type (2) and count (4).
      std::memcpy(&bytes[i + 8], &placed, 4);
      break;
    }
  }
  return bytes;
}

void Section(std::vector<uint8_t>& block, const char* key,
             const std::vector<uint8_t>& body) {
  // Key and length are big-endian even though the file is little-endian. The pad byte after an odd
  // body is not counted in the length: a body of 19 bytes is stored as 19 plus one zero.
  ByteSink s(true);
  s.Raw(key, 4);
  s.U32(uint32_t(body.size()));
  s.Raw(body.data(), body.size());
  if (body.size() & 1) s.U8(0);
  Append(block, s.Bytes());
}

TEST(DngInfo, PrivateDataBlocks) {
  // "PENTAX": a maker-note directory after a 10-byte header, even in a DNG.
  {
    std::vector<uint8_t> block = {'P', 'E', 'N', 'T', 'A',
                                  'X', ' ', 0,   'I', 'I'};
    Append(block, NoteDirectory({0x0005, 0x0006}));
    RecordingInfo info;
    Parse(info, FileWithPrivateData(block));
    EXPECT_TRUE(info.Saw(0x30013, 5));
    EXPECT_TRUE(info.Saw(0x30013, 6));
  }
  // Any other name is ignored.
  {
    std::vector<uint8_t> block = {'O', 't', 'h', 'e', 'r', 0, 'I', 'I', 0, 0};
    // The directory is as good as the one above, so only the block name can be the reason for
    // skipping it.
    Append(block, NoteDirectory({0x0005}));
    RecordingInfo info;
    Parse(info, FileWithPrivateData(block));
    EXPECT_EQ(info.CountParent(0x30013), 0u);
  }
  // Sections: a maker note moved from its old offset, raw records, and a
  // section whose length runs past the block, which ends the walk.
  {
    std::vector<uint8_t> block = {'N', 'e', 'l', 'v', 'o', 0};
    // Where the note stood in the file it was moved from. It is stored with the note so that the
    // parser can correct the offsets inside.
    const uint32_t kOldOffset = 5000;
    std::vector<uint8_t> makn = {'I', 'I'};
    ByteSink old(true);
    old.U32(kOldOffset);
    Append(makn, old.Bytes());
    // A Canon-style directory whose RATIONAL value sits at old offset + 26.
    ByteSink n(false);
    n.U16(2);
    n.U16(0x0011);
    n.U16(ttShort);
    n.U32(1);
    n.U32(3);
    n.U16(0x0012);
    n.U16(ttRational);
    n.U32(1);
    // Count, two entries and link take 2 + 24 + 4 = 30 bytes, so the value starts at byte 30. 5030
    // is stored, and taking off the old offset of 5000 leaves the 30 expected below.
    n.U32(kOldOffset + 30);
    n.U32(0);
    n.U32(1);
    n.U32(2);
    Append(makn, n.Bytes());
    Section(block, "MakN", makn);

    std::vector<uint8_t> raf = {'M', 'M'};
    ByteSink r(true);
    // Each record is a 4-byte length and its bytes. The middle one is empty: it reports no entry
    // but still uses up a code, so "de" appears as 0x40006.
    r.U32(3);
    r.Raw("abc", 3);
    r.U32(0);
    r.U32(2);
    r.Raw("de", 2);
    Append(raf, r.Bytes());
    Section(block, "RAF ", raf);

    ByteSink bad(true);
    bad.Raw("CRW ", 4);
    // Claims 100000 bytes where only four follow. The sections before it must still have been
    // parsed, while this one reports nothing under 0x40000.
    bad.U32(100000);
    Append(block, bad.Bytes());
    Append(block, {0, 0, 0, 0});

    RecordingInfo info;
    Parse(info, FileWithPrivateData(block));
    EXPECT_TRUE(info.Saw(0x30000, 0x0011));
    const Entry* moved = info.Find(0x30000, 0x0012);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->offset, 30u);  // in the copied note's own stream
    const Entry* header = info.Find(0x40003, 0x40004);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->count, 3u);
    EXPECT_FALSE(info.Saw(0x40003, 0x40005));  // empty record
    EXPECT_TRUE(info.Saw(0x40003, 0x40006));
    EXPECT_EQ(info.CountParent(0x40000), 0u);
  }
  // Records that claim more bytes than their section holds stop there.
  {
    std::vector<uint8_t> block = {'N', 'e', 'l', 'v', 'o', 0};
    std::vector<uint8_t> leaf = {'M', 'M'};
    ByteSink l(true);
    l.U16(2);
    l.U16(1);
    l.U16(ttLong);
    // Times 4 bytes this is exactly 2^32, which a 32-bit size would turn into 0 and so make the
    // record look as if it fits.
    l.U32(0x40000000);  // 4 GB of LONGs
    Append(leaf, l.Bytes());
    Section(block, "Leaf", leaf);
    RecordingInfo info;
    EXPECT_EQ(ErrorOf([&] { Parse(info, FileWithPrivateData(block)); }), 0);
    EXPECT_EQ(info.CountParent(0x40007), 0u);
  }
}

TEST(DngInfo, FinishParsePicksTheMainImageAndMarksEarlyFiles) {
  // Minor version 0 makes a 1.0 file, which FinishParse marks with fLosslessJPEGBug16; 1 makes a
  // 1.1 file, which it leaves unmarked.
  for (uint8_t minor : {0, 1}) {
    TiffBuilder b(false);
    const uint32_t data = b.AddBlob(std::vector<uint8_t>(32, 0));
    TiffDir preview = b.NewDir();
    // Subfile type 1 marks a reduced image, so the main image has to be found in IFD 0, whose type
    // is 0.
    preview.Longs(tcNewSubFileType, {1})
        .Longs(tcImageWidth, {2})
        .Longs(tcImageLength, {2})
        .Shorts(tcSamplesPerPixel, {3});
    const uint32_t previewOffset = b.AddDirectory(preview);
    TiffDir d = MainImage(b, data, minor);
    d.Longs(tcSubIFDs, {previewOffset});
    b.SetFirstDirectory(b.AddDirectory(d));

    dng_info info;
    Parse(info, b.Bytes());
    EXPECT_EQ(info.fMainIndex, 0);
    // The preview directory stores no colour space, so this value is filled in during parsing for
    // a preview of three samples.
    EXPECT_EQ(info.fIFD[1]->fPreviewInfo.fColorSpace, 2u);
    EXPECT_EQ(info.fIFD[0]->fLosslessJPEGBug16, minor == 0) << int(minor);
    EXPECT_TRUE(info.IsValidDng());
  }
}

TEST(DngInfo, CameraFileWalksCompletely) {
  dng_host host;
  TW_CAMERA_DNG_OR_SKIP(camera, host, twtest::CameraStage::kParsed);
  dng_info& info = camera->info;

  EXPECT_TRUE(info.IsValidDng());
  EXPECT_EQ(info.fMainIndex, 0);
  EXPECT_EQ(info.fIFDCount, 1u);
  EXPECT_EQ(info.fShared->fDNGVersion, dngVersion_1_1_0_0);
  EXPECT_EQ(info.fIFD[0]->fImageWidth, 1888u);
  EXPECT_EQ(info.fIFD[0]->fImageLength, 1182u);
  EXPECT_FALSE(info.fIFD[0]->fLosslessJPEGBug16);

  const dng_exif& exif = *info.fExif;
  EXPECT_STREQ(exif.fMake.Text(), "Canon");
  EXPECT_STREQ(exif.fModel.Text(), "Canon EOS Kiss X4");
  EXPECT_EQ(exif.fExifVersion, 0x30323231u);  // "0221"
  EXPECT_EQ(exif.fTIFF_EP_StandardID, 0x01000000u);
  // The camera left the date and ISO empty and wrote zero exposure values;
  // a shutter-speed value of 0 stands for one second.
  EXPECT_FALSE(exif.fDateTime.IsValid());
  EXPECT_FALSE(exif.fDateTimeOriginal.IsValid());
  EXPECT_EQ(exif.fISOSpeedRatings[0], 0u);
  EXPECT_EQ(exif.fExposureTime, dng_ratio_u32(1, 1));
  // f/1 is what an aperture value of 0 means on the logarithmic scale, as 2^(0/2) = 1.
  EXPECT_EQ(exif.fFNumber, dng_ratio_u32(1, 1));
  // 0/0 is a ratio that was never given a value.
  EXPECT_EQ(exif.fFocalLength, dng_ratio_u32(0, 0));
  EXPECT_EQ(exif.fExposureProgram, 0u);
  EXPECT_EQ(exif.fFlash, 0u);
}

TEST(DngInfo, DamagedCopiesOnlyThrowDngErrors) {
  // A small but complete DNG: main image with a preview sub-IFD, EXIF and
  // GPS directories, a Canon maker note and a private-data block.
  TiffBuilder b(false);
  const uint32_t data = b.AddBlob(std::vector<uint8_t>(32, 0x11));
  // Codes 1 to 3 are used here and 7 and 8 in the private-data note. Both are reported under
  // 0x30000, so the codes tell which note was reached.
  uint32_t notePlaced = b.AddBlob(NoteDirectory({1, 2, 3}));
  std::vector<uint8_t> priv = {'N', 'e', 'l', 'v', 'o', 0};
  std::vector<uint8_t> makn = {'I', 'I', 0, 0, 0, 0};
  Append(makn, NoteDirectory({7, 8}));
  Section(priv, "MakN", makn);
  // The bytes 0x34 0x58, read little-endian, are the code 0x5834 looked up below.
  std::vector<uint8_t> crw = {'I', 'I', 1, 0, 0x34, 0x58, 2, 0, 0, 0, 9, 9};
  Section(priv, "CRW ", crw);
  const uint32_t privPlaced = b.AddBlob(priv);
  TiffDir gps = b.NewDir();
  gps.Bytes(0, {2, 2, 0, 0}).Ascii(1, "N").Rationals(2, {1, 1, 2, 1, 3, 1});
  const uint32_t gpsOffset = b.AddDirectory(gps);
  TiffDir exif = b.NewDir();
  exif.Rationals(33434, {1, 64})
      .Shorts(34855, {400})
      .Ascii(36867, "2020:01:02 03:04:05")
      .Longs(37500, {notePlaced});
  const uint32_t exifOffset = b.AddDirectory(exif);
  TiffDir preview = b.NewDir();
  preview.Longs(tcNewSubFileType, {1}).Longs(tcImageWidth, {2});
  const uint32_t previewOffset = b.AddDirectory(preview);
  TiffDir d = MainImage(b, data);
  // The private-data bytes are zeros that only give the entry its size; the loop below points it
  // at the blob placed earlier.
  d.Longs(tcSubIFDs, {previewOffset})
      .Longs(tcExifIFD, {exifOffset})
      .Longs(tcGPSInfo, {gpsOffset})
      .Add(tcDNGPrivateData, ttByte, uint32_t(priv.size()),
           std::vector<uint8_t>(priv.size(), 0));
  b.SetFirstDirectory(b.AddDirectory(d));
  std::vector<uint8_t> good = b.Bytes();
  // Point MakerNote and private data at their blobs.
  for (size_t i = 0; i + 12 <= good.size(); i += 2) {
    uint16_t code, type;
    std::memcpy(&code, &good[i], 2);
    std::memcpy(&type, &good[i + 2], 2);
    if (code == 37500 && type == ttLong) {
      ByteSink p(false);
      p.U16(37500);
      p.U16(ttUndefined);
      // The size of a NoteDirectory with three codes, 42 bytes.
      p.U32(2 + 3 * 12 + 4);
      p.U32(notePlaced);
      std::memcpy(&good[i], p.Bytes().data(), 12);
    }
    if (code == tcDNGPrivateData && type == ttByte)
      std::memcpy(&good[i + 8], &privPlaced, 4);
  }

  {
    // Checks first that the undamaged file reaches the sub-directory, GPS, the maker note and both
    // private sections. Otherwise the damage below might hit parts that are not read at all.
    RecordingInfo info;
    Parse(info, good);
    ASSERT_TRUE(info.IsValidDng());
    EXPECT_EQ(info.fIFDCount, 2u);
    // The file holds 1/64; the parser rounds it to the customary shutter speed of 1/60.
    EXPECT_EQ(info.fExif->fExposureTime, dng_ratio_u32(1, 60));
    EXPECT_STREQ(info.fExif->fGPSLatitudeRef.Text(), "N");
    EXPECT_TRUE(info.Saw(0x30000, 2));
    EXPECT_TRUE(info.Saw(0x30000, 7));
    EXPECT_TRUE(info.Saw(0x40000, 0x5834));
  }

  // Truncations and flipped bits: either a parse or a dng_exception.
  uint32_t seed = 12345;
  auto next = [&seed] {
    // The unsigned product wraps by design. The low bits of such a generator repeat after few
    // steps, so the lowest eight are dropped.
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int parsed = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<uint8_t> bytes = good;
    // Rounds take turns: 0 cuts the file, 1 flips bits, and 2 flips bits and also writes a huge
    // number, 200 rounds of each.
    if (round % 3 == 0) {
      // The remainder is below the current size, so the file does get shorter and may end up
      // empty.
      bytes.resize(next() % bytes.size());
    } else {
      // One to four flips; two of them may hit the same bit and cancel out.
      const int flips = 1 + int(next() % 4);
      for (int k = 0; k < flips; ++k)
        bytes[next() % bytes.size()] ^= uint8_t(1u << (next() % 8));
      if (round % 3 == 2) {
        // Also a large value in some 32-bit field.
        const size_t at = next() % (bytes.size() - 4);
        // Values from 0xFFFFFFF0 to 0xFFFFFFFF: added to even a small offset or size, many of them
        // wrap past 32 bits.
        const uint32_t big = 0xFFFFFFF0u + (next() % 16);
        // Rounded down to an even position, where directory fields lie. The range chosen for at
        // leaves four bytes up to the end.
        std::memcpy(&bytes[at & ~size_t(1)], &big, 4);
      }
    }
    try {
      // Host, stream and info are new in each round, so nothing is carried over from a parse that
      // broke off.
      dng_host host;
      dng_stream stream(bytes.data(), uint32_t(bytes.size()));
      dng_info info;
      info.ParseStream(host, stream);
      info.FinishParse(host);
      // Either answer is fine for a damaged file; the call just has to return or throw a
      // dng_exception. Any other exception passes the catch and fails the test.
      info.IsValidDng();
      ++parsed;
    } catch (const dng_exception&) {
    }
  }
  // Some of the damaged files must still parse, or the loop would have tried only the error paths.
  EXPECT_GT(parsed, 0);
}

}  // namespace info_test
