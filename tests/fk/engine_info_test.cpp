// The engine's parse of one file: what it adds to the DNG walk (private
// data, enciphered Sony data, Nikon keys, Phase One notes, image
// resources, the embedded JPEG's EXIF) and the keystream it deciphers with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_ifd.h"
#include "fk/read/fk_info.h"
#include "fk/read/fk_raw_keystream.h"
#include "fk/read/fk_shared.h"
#include "tests/dng/tiff_test_util.h"

namespace engine_info_test {

using Bytes = std::vector<uint8_t>;
using twtest::ByteSink;
using twtest::ErrorOf;
using twtest::TiffBuilder;
using twtest::TiffDir;

using Seen = std::vector<std::pair<uint32_t, uint32_t>>;  // parent, tag

// A shared record that starts with chosen values and logs every tag
// offered to it.
class RecordingShared : public fk_shared {
 public:
  // The log belongs to the host that makes this record, so the host must outlive the parse
  // results. The tests declare the host first for that reason.
  explicit RecordingShared(Seen* seen) : fSeen(seen) {}
  bool ParseTag(dng_stream& stream, dng_exif* exif, uint32_t parentCode,
                bool isMainIFD, uint32_t tagCode, uint32_t tagType,
                uint32_t tagCount, uint64_t tagOffset,
                int64_t offsetDelta) override {
    // Logged before the base class sees the tag, so an entry means that the tag was offered here,
    // not that it was understood.
    fSeen->push_back({parentCode, tagCode});
    return fk_shared::ParseTag(stream, exif, parentCode, isMainIFD, tagCode,
                               tagType, tagCount, tagOffset, offsetDelta);
  }

 private:
  Seen* fSeen;
};

class InfoHost : public dng_host {
 public:
  // These values are copied into each shared record when it is made. A test can thus choose a
  // camera or an offset without building a file that would lead the parser to it.
  uint32_t cameraIndex = kCameraNotIdentified;
  uint64_t mrwOffset = 0;
  uint64_t previewOffset = 0;
  uint32_t previewLength = 0;
  bool failAllocations = false;
  Seen seen;

  std::unique_ptr<dng_memory_block> AllocateBlock(uint32_t count) override {
    // Switched on by a test after its setup parse, to make the next block allocation fail in the
    // way a full memory would.
    if (failAllocations) ThrowOutOfMemory();
    return dng_host::AllocateBlock(count);
  }

  std::unique_ptr<dng_exif> MakeExif() override {
    return std::make_unique<fk_exif>();
  }
  std::unique_ptr<dng_shared> MakeShared() override {
    // The fields are set before the record is handed over, so they are already in place when the
    // first tag is parsed.
    auto shared = std::make_unique<RecordingShared>(&seen);
    shared->fCameraIndex = cameraIndex;
    shared->fSonyMRWOffset = mrwOffset;
    shared->fPreviewOffset = previewOffset;
    shared->fPreviewLength = previewLength;
    return shared;
  }
  std::unique_ptr<dng_ifd> MakeIfd() override {
    return std::make_unique<fk_ifd>();
  }

  bool Saw(uint32_t parent, uint32_t tag) const {
    for (const auto& s : seen)
      if (s.first == parent && s.second == tag) return true;
    return false;
  }
};

// The info with its protected steps reachable, logging directory parses.
class TestInfo : public fk_info {
 public:
  std::vector<uint32_t> directories;      // parent codes of ParseDirectory
  std::vector<uint32_t> noteDirectories;  // of ParseMakerNoteDirectory
  std::vector<uint32_t> firstWords;       // entry count of each directory

  using fk_info::ParseMakerNoteDirectory;
  using fk_info::ParseSR2PrivateSection;
  using fk_info::ParseTagEntry;

  void ParseDirectory(dng_host& host, dng_stream& stream, dng_exif* exif,
                      dng_shared* shared, dng_ifd* ifd, uint64_t offset,
                      int64_t offsetDelta, uint32_t parentCode) override {
    // The parent is noted before the read, so a directory at an unreadable offset still counts as
    // tried. The entry count is then read in the stream's byte order, which lets a test see
    // whether the directory was plain or still enciphered at this moment.
    directories.push_back(parentCode);
    stream.SeekForReading(offset);
    firstWords.push_back(stream.ReadU16());
    fk_info::ParseDirectory(host, stream, exif, shared, ifd, offset,
                            offsetDelta, parentCode);
  }
  bool ParseMakerNoteDirectory(dng_host& host, dng_stream& stream,
                               uint64_t size, uint64_t offset,
                               int64_t offsetDelta, uint64_t minOffset,
                               uint64_t maxOffset,
                               uint32_t parentCode) override {
    // Noted before the base class decides, so a note directory that is refused is listed too.
    noteDirectories.push_back(parentCode);
    return fk_info::ParseMakerNoteDirectory(host, stream, size, offset,
                                            offsetDelta, minOffset, maxOffset,
                                            parentCode);
  }

  // The reference cast throws if the info holds a record of another type, so a host that made the
  // wrong one fails at once.
  fk_shared& Shared() { return dynamic_cast<fk_shared&>(*fShared); }
  fk_exif& Exif() { return dynamic_cast<fk_exif&>(*fExif); }

  bool SawDirectory(uint32_t parent) const {
    for (uint32_t p : directories)
      if (p == parent) return true;
    return false;
  }
};

// Parses `bytes` with `host`; the info stays for the checks.
struct Parsed {
  // The stream reads from these bytes without a copy. Being declared first they are destroyed
  // last, after the info and the stream.
  Bytes bytes;
  std::unique_ptr<dng_stream> stream;
  TestInfo info;
  int32_t error = 0;
};

std::unique_ptr<Parsed> Parse(InfoHost& host, const Bytes& bytes) {
  // Built on the heap so that the bytes, the stream and the info keep their addresses when the
  // result is returned.
  auto p = std::make_unique<Parsed>();
  p->bytes = bytes;
  p->stream =
      std::make_unique<dng_stream>(p->bytes.data(), uint32_t(p->bytes.size()));
  // An exception becomes a number the test can compare. If ParseStream throws, FinishParse does
  // not run, and the info stays as the failure left it.
  p->error = ErrorOf([&] {
    p->info.ParseStream(host, *p->stream);
    p->info.FinishParse(host);
  });
  return p;
}

Bytes Be32(uint32_t x) {
  return {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A literal passed here ends at its first zero byte, because it becomes a string on the way in.
// Zero bytes that matter are therefore added as a part of their own, like the two after Exif.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---------------------------------------------------------- keystream

TEST(FkRawKeystream, ApplyingTwiceRestoresAndCountZeroChangesNothing) {
  Bytes data(4096);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
  const Bytes original = data;
  fk_raw_keystream a;
  a.Init(0x12345678);
  // The count is in 32-bit words, so 1024 covers all 4096 bytes. The empty call before it must not
  // move the stream, or the two objects would fall out of step.
  a.Apply(data.data(), 0);
  a.Apply(data.data(), 1024);
  // Without this check an Apply that did nothing would pass the comparison at the end.
  EXPECT_NE(data, original);
  fk_raw_keystream b;
  b.Init(0x12345678);
  b.Apply(data.data(), 0);  // no word consumed
  b.Apply(data.data(), 1024);
  EXPECT_EQ(data, original);
}

TEST(FkRawKeystream, KnownFirstWords) {
  // Key 0: the first keystream word, worked by hand from the seed steps.
  fk_raw_keystream k;
  k.Init(0);
  uint32_t pad[128];
  uint32_t key = 0;
  // Each seed follows from the one before, with unsigned arithmetic that wraps at 32 bits.
  // Starting from key 0 the first is 1 and the second 48828126.
  for (int p = 0; p < 4; ++p) pad[p] = key = key * 48828125u + 1u;
  pad[3] = (pad[3] << 1) | ((pad[0] ^ pad[2]) >> 31);
  // Each word mixes the words 4, 3, 2 and 1 places back, so they must be made in rising order. The
  // loop stops at 126 because slot 127 is not part of the seed.
  for (int p = 4; p < 127; ++p)
    pad[p] =
        ((pad[p - 4] ^ pad[p - 2]) << 1) | ((pad[p - 3] ^ pad[p - 1]) >> 31);
  for (int p = 0; p < 127; ++p) pad[p] = __builtin_bswap32(pad[p]);
  // The two indexes wrap to 64 and 0, so the first keystream word is pad[64] ^ pad[0] and the
  // unset slot 127 is not read.
  const uint32_t first = pad[(127 - 63) & 127] ^ pad[(127 + 1) & 127];
  // The word starts as zero, so combining it with the keystream leaves the keystream itself. The
  // checks below expect its low byte first.
  uint8_t word[4] = {};
  k.Apply(word, 1);
  EXPECT_EQ(word[0], uint8_t(first));
  EXPECT_EQ(word[3], uint8_t(first >> 24));
}

// ------------------------------------------------- embedded JPEG's EXIF

// A little-endian EXIF block whose EXIF directory holds lens data.
Bytes ExifBlock() {
  TiffBuilder tiff(false);
  TiffDir exif = tiff.NewDir();
  exif.Shorts(tcFocalLengthIn35mmFilm, {75})
      .Ascii(42036, "Test Lens 50mm")
      .Ascii(42037, "LS123");
  // The EXIF directory is written first because IFD 0 must hold its offset. SetFirstDirectory then
  // makes the header point at IFD 0 and not at the directory that happens to come first.
  const uint32_t exifOffset = tiff.AddDirectory(exif);
  TiffDir ifd0 = tiff.NewDir();
  ifd0.Longs(tcExifIFD, {exifOffset}, ttLong);
  tiff.SetFirstDirectory(tiff.AddDirectory(ifd0));
  return tiff.Bytes();
}

Bytes Segment(uint8_t marker, const Bytes& body) {
  // The length field counts itself but not the marker, so a body of 4 bytes gives 6. It has 16
  // bits, which limits a body to 65533 bytes.
  const uint32_t length = uint32_t(body.size()) + 2;
  return Cat({{0xFF, marker, uint8_t(length >> 8), uint8_t(length)}, body});
}

// A file whose blob at the returned offset is a JPEG with `segments`.
Bytes FileWithPreview(const Bytes& jpeg, uint64_t& previewOffset) {
  TiffBuilder tiff(false);
  // No tag in the file names this blob. The parser can find it only through the preview offset
  // that the host puts into the shared record.
  previewOffset = tiff.AddBlob(jpeg);
  TiffDir ifd0 = tiff.NewDir();
  ifd0.Ascii(tcMake, "Maker").Ascii(tcModel, "Model");
  tiff.AddDirectory(ifd0);
  return tiff.Bytes();
}

TEST(FkInfo, EmbeddedJpegExifByCameraIndexAndMetadataNeed) {
  const Bytes xmp = Text("http://ns.tintwell.org/xap/1.0/\0<x/>");
  const Bytes jpeg =
      Cat({{0xFF, 0xD8},
           Segment(0xE0, Text("JFIF\0\1\1")),
           Segment(0xE1, xmp),
           // "Exif" in a segment too short for its block: skipped.
           Segment(0xE1, Text("Exif")),
           Segment(0xE1, Cat({Text("Exif"), {0, 0}, ExifBlock()})),
           {0xFF, 0xD9}});
  struct Case {
    uint32_t index;
    bool needsMeta;
    bool read;
  } cases[] = {{223, true, true},   {228, true, true}, {229, true, false},
               {230, true, true},   {232, true, true}, {233, true, false},
               {223, false, false}, {222, true, false}};
  // Indexes 223, 228, 230 and 232 read the block, while 222, 229 and 233 beside them do not. Index
  // 223 also stays unread when no metadata is wanted. The segments in front of the full block make
  // the walk pass several that it cannot use.
  for (const Case& c : cases) {
    uint64_t offset = 0;
    const Bytes file = FileWithPreview(jpeg, offset);
    InfoHost host;
    host.cameraIndex = c.index;
    host.previewOffset = offset;
    host.previewLength = uint32_t(jpeg.size());
    host.SetNeedsMeta(c.needsMeta);
    auto p = Parse(host, file);
    ASSERT_EQ(p->error, 0) << c.index;
    EXPECT_EQ(p->info.Exif().fLensName.EqualsText("Test Lens 50mm"), c.read)
        << c.index << " " << c.needsMeta;
    EXPECT_EQ(p->info.Exif().fFocalLengthIn35mmFilm, c.read ? 75u : 0u)
        << c.index;
    EXPECT_EQ(p->info.Exif().fLensSerialNumber.EqualsText("LS123"), c.read)
        << c.index;
  }
}

TEST(FkInfo, EmbeddedJpegWithoutExifOrDamagedChangesNothing) {
  const Bytes cases[] = {
      Cat({{0xFF, 0xD8},
           Segment(0xE1, Text("http://ns.tintwell.org/")),
           {0xFF, 0xD9}}),
      Cat({{0xFF, 0xD8}, {0xFF, 0xE1, 0x00, 0x01}}),  // L below 2
      Cat({{0xFF, 0xD9},
           Segment(0xE1, Cat({Text("Exif"), {0, 0}, ExifBlock()}))}),
      // An Exif segment longer than the file.
      Cat({{0xFF, 0xD8}, {0xFF, 0xE1, 0xFF, 0xF0}, Text("Exif"), {0, 0}}),
  };
  // None of the four may raise an error or fill in a lens. The EXIF block behind an end-of-image
  // marker is complete, so it must be the marker that stops the walk.
  for (const Bytes& jpeg : cases) {
    uint64_t offset = 0;
    const Bytes file = FileWithPreview(jpeg, offset);
    InfoHost host;
    host.cameraIndex = 223;
    host.previewOffset = offset;
    // More than any of these files holds, so the declared length cannot be what ends the walk in
    // time.
    host.previewLength = 0x10000;
    auto p = Parse(host, file);
    EXPECT_EQ(p->error, 0);
    EXPECT_TRUE(p->info.Exif().fLensName.IsEmpty());
  }
}

// ------------------------------------------------- enciphered Sony note

constexpr uint32_t kKey1 = 0x00A1B2C3;  // its first byte is the index 0
// Enciphers the note from byte 60 to its end, and is itself stored at byte 30, under the layer of
// the first key.
constexpr uint32_t kKey2 = 0x5EED1234;
// Stored at byte 42 of the note, from where it must come back as fSonySR2Key. MakeSR2 enciphers
// its sub-directory with the same key.
constexpr uint32_t kSR2Key = 0xC0FFEE11;

// A maker note of `count` bytes whose directory (at 60) has one entry the
// Sony parser does not know; enciphered as the camera writes it.
Bytes SonyNote(uint32_t count, bool encipher) {
  Bytes note(count, 0);
  ByteSink dir(false);
  dir.U16(1);
  dir.U16(0x9999);
  dir.U16(ttLong);
  dir.U32(1);
  dir.U32(7);
  dir.U32(0);
  std::memcpy(note.data() + 60, dir.Bytes().data(), dir.Bytes().size());
  // Both keys are stored low byte first between bytes 20 and 60, so the layer that starts at 20
  // covers them and the one that starts at 60 does not.
  for (int i = 0; i < 4; ++i) {
    note[30 + i] = uint8_t(kKey2 >> (8 * i));
    note[42 + i] = uint8_t(kSR2Key >> (8 * i));
  }
  if (!encipher) return note;
  fk_raw_keystream k;
  // The inner layer goes on first, so a reader has to take off the outer one before it can find
  // this key. For 50000 bytes the count is 12500 - 15 = 12485 words, which run from byte 60
  // exactly to the end.
  k.Init(kKey2);
  k.Apply(note.data() + 60, count / 4 - 15);
  k.Init(kKey1);
  // 9074 words are 36296 bytes, so the outer layer ends at byte 36316, just where its own key is
  // written next. The key is stored after both layers, high byte first, and so stays readable. The
  // note must have at least 36320 bytes for this.
  k.Apply(note.data() + 20, 9074);
  for (int i = 0; i < 4; ++i) note[36316 + i] = uint8_t(kKey1 >> (24 - 8 * i));
  return note;
}

Bytes FileWithNote(const Bytes& note, uint32_t declaredCount = 0) {
  TiffBuilder tiff(false);
  const uint32_t noteOffset = tiff.AddBlob(note);
  TiffDir exif = tiff.NewDir();
  // A declared count other than 0 replaces the real size, which lets a note claim more bytes than
  // the file has. The value is a placeholder until the blob's offset is written over it.
  exif.Add(tcMakerNote, ttUndefined,
           declaredCount ? declaredCount : uint32_t(note.size()), Be32(0));
  const uint32_t exifOffset = tiff.AddDirectory(exif);
  // Point the note entry's value at the blob.
  Bytes bytes = tiff.Bytes();
  ByteSink off(false);
  off.U32(noteOffset);
  // Skips the 2-byte entry count and then the tag, type and count of the first entry, 2 + 2 + 4 =
  // 8 bytes, to reach its value field.
  std::memcpy(bytes.data() + exifOffset + 2 + 8, off.Bytes().data(), 4);
  // IFD 0 after everything, naming the EXIF directory.
  ByteSink ifd0(false);
  while (bytes.size() & 3) bytes.push_back(0);
  // Taken after padding to a multiple of 4, so that the directory starts on an aligned offset.
  const uint32_t ifd0Offset = uint32_t(bytes.size());
  ifd0.U16(3);
  const std::string make = "SONY";
  ifd0.U16(tcMake);
  ifd0.U16(ttAscii);
  ifd0.U32(4);
  // Four characters fill the value field exactly, so the text is stored in the entry and has no
  // terminator.
  ifd0.Raw(make.c_str(), 4);
  ifd0.U16(tcModel);
  ifd0.U16(ttAscii);
  ifd0.U32(4);
  ifd0.Raw("X1\0\0", 4);
  ifd0.U16(tcExifIFD);
  ifd0.U16(ttLong);
  ifd0.U32(1);
  ifd0.U32(exifOffset);
  ifd0.U32(0);
  bytes.insert(bytes.end(), ifd0.Bytes().begin(), ifd0.Bytes().end());
  ByteSink first(false);
  first.U32(ifd0Offset);
  // Bytes 4 to 7 of a TIFF header hold the offset of the first directory, so the file now starts
  // with the IFD 0 appended here.
  std::memcpy(bytes.data() + 4, first.Bytes().data(), 4);
  return bytes;
}

TEST(FkInfo, SonyNotesFrom50000BytesAreDeciphered) {
  struct Case {
    uint32_t index, count;
    bool needsMeta, needsImage;
    bool deciphered;
  } cases[] = {
      {268, 49999, true, true, false}, {268, 50000, true, true, true},
      {269, 50000, true, true, true},  {267, 50000, true, true, false},
      {268, 50000, false, true, true}, {268, 50000, false, false, false},
  };
  for (const Case& c : cases) {
    InfoHost host;
    host.cameraIndex = c.index;
    host.SetNeedsMeta(c.needsMeta);
    host.SetNeedsImage(c.needsImage);
    // The note of 49999 bytes is left plain, so its case shows that the size alone keeps the
    // parser away from it.
    auto p = Parse(host, FileWithNote(SonyNote(c.count, c.count >= 50000)));
    ASSERT_EQ(p->error, 0) << c.index << " " << c.count;
    // The two checks cover one layer each. The key at byte 42 is readable once the outer layer is
    // off, while the entry 0x9999 in the directory at byte 60 appears only when the inner one is
    // off too. Either metadata or the image being wanted is enough.
    EXPECT_EQ(p->info.Shared().fSonySR2Key, c.deciphered ? kSR2Key : 0u)
        << c.index << " " << c.count;
    EXPECT_EQ(host.Saw(pcSonyMakerNote, 0x9999), c.deciphered)
        << c.index << " " << c.count;
  }
}

TEST(FkInfo, ASonyNotePastTheStreamIsNotRead) {
  InfoHost host;
  host.cameraIndex = 268;
  // The note claims far more bytes than the file holds.
  auto p = Parse(host, FileWithNote(SonyNote(50000, true), 0x7FFFFFF0));
  // The claimed size is refused quietly: the rest of the file still parses, and the key stays at
  // 0.
  EXPECT_EQ(p->error, 0);
  EXPECT_EQ(p->info.Shared().fSonySR2Key, 0u);
}

// A parse of a minimal file, so that the info holds its records.
std::unique_ptr<Parsed> Minimal(InfoHost& host) {
  // The tests that call a single parse step need the shared and EXIF records that a whole parse
  // creates. One directory with a make is enough for that.
  TiffBuilder tiff(false);
  TiffDir ifd0 = tiff.NewDir();
  ifd0.Ascii(tcMake, "Maker");
  tiff.AddDirectory(ifd0);
  return Parse(host, tiff.Bytes());
}

TEST(FkInfo, SonyNoteSubDirectoryPastTheStreamIsSkipped) {
  struct Case {
    uint32_t value;
    int64_t delta;
    bool parsed;
  } cases[] = {{20, 0, true},
               {64, 0, false},
               {0xFFFFFFF0u, 0, false},
               {10, 54, false},
               {30, -10, true}};
  for (const Case& c : cases) {
    // The stream is 64 bytes long, and value plus delta must fall inside it. So 10 + 54 = 64 is
    // refused just like a plain 64, while 30 - 10 = 20 is accepted.
    InfoHost host;
    auto p = Minimal(host);
    ByteSink bytes(false);
    bytes.U32(c.value);
    bytes.Raw(Bytes(60, 0).data(), 60);
    dng_stream stream(bytes.Bytes().data(), uint32_t(bytes.Bytes().size()));
    stream.SetLittleEndian();
    // Forgets what the setup parse may have logged, so that an entry found below comes from this
    // call.
    p->info.noteDirectories.clear();
    EXPECT_EQ(ErrorOf([&] {
                p->info.ParseTagEntry(
                    host, stream, p->info.fExif.get(), p->info.fShared.get(),
                    nullptr, pcSonyMakerNote, 2, ttLong, 1, 0, c.delta);
              }),
              0)
        << c.value;
    EXPECT_EQ(!p->info.noteDirectories.empty(), c.parsed) << c.value;
  }
}

// ------------------------------------------------------- SR2 private data

// An SR2 region at `oldOffset` in its original file: a directory naming
// the sub-directory, then the sub-directory enciphered.
struct SR2 {
  Bytes bytes;
  uint32_t count;
};

// The offset subAt is one in the original file, as the data would have it after being moved into a
// DNG. In the region the sub-directory therefore lies at subAt - oldOffset, for example 1100 -
// 1000 = 100.
SR2 MakeSR2(uint32_t oldOffset, uint32_t subAt, uint32_t subLength) {
  ByteSink dir(false);
  // The three entries give the sub-directory's offset, its length and its key. They are plain;
  // what they point at is enciphered.
  dir.U16(3);
  dir.U16(0x7200);
  dir.U16(ttLong);
  dir.U32(1);
  dir.U32(subAt);
  dir.U16(0x7201);
  dir.U16(ttLong);
  dir.U32(1);
  dir.U32(subLength);
  dir.U16(0x7221);
  dir.U16(ttUndefined);
  dir.U32(4);
  dir.U32(kSR2Key);
  dir.U32(0);
  Bytes region = dir.Bytes();
  region.resize(600, 0);
  // The sub-directory: 5 entries of nothing known.
  const uint32_t rel = subAt - oldOffset;
  // The 300 bytes are copied only where they fit. With subAt at the region's end the distance is
  // 600 and nothing is written.
  if (rel + 300 <= region.size()) {
    Bytes sub(300, 0);
    sub[0] = 5;
    fk_raw_keystream k;
    k.Init(kSR2Key);
    // 75 words are all 300 bytes. The entry count of 5 set just before can be read only after
    // deciphering.
    k.Apply(sub.data(), 75);
    std::memcpy(region.data() + rel, sub.data(), sub.size());
  }
  return {region, uint32_t(region.size())};
}

TEST(FkInfo, SR2SubDirectoriesOutsideTheRegionOrTooShortStayEnciphered) {
  const uint32_t old = 1000;
  struct Case {
    const char* name;
    uint32_t subAt, subLength;
    bool deciphered;
  } cases[] = {
      {"inside", old + 100, 400, true},
      {"at oldOffset", old, 400, false},
      {"at oldOffset + count", old + 600, 400, false},
      {"255 bytes", old + 100, 355, false},
      {"256 bytes", old + 100, 356, true},
      // Lengths that wrapped in 32 bits are refused.
      {"length past the region", old + 100, 0xFFFFFF00u, false},
      {"length before the start", old + 100, 50, false},
  };
  // The length is taken from the region's start, so the usable size is subLength less the distance
  // of 100. 355 leaves 255 bytes and is refused, 356 leaves 256 and is accepted. A length of 50
  // would go below zero, which unsigned arithmetic turns into a huge size.
  for (const Case& c : cases) {
    InfoHost host;
    auto p = Minimal(host);
    const SR2 sr2 = MakeSR2(old, c.subAt, c.subLength);
    dng_stream stream(sr2.bytes.data(), uint32_t(sr2.bytes.size()));
    stream.SetLittleEndian();
    p->info.directories.clear();
    p->info.firstWords.clear();
    EXPECT_EQ(ErrorOf([&] {
                p->info.ParseSR2PrivateSection(host, stream, sr2.count, old, 0);
              }),
              0)
        << c.name;
    ASSERT_FALSE(p->info.directories.empty()) << c.name;
    // The outer directory is parsed in every case; what the limits decide is whether the
    // sub-directory follows.
    EXPECT_EQ(p->info.directories[0], uint32_t(pcSonyPrivateIFD1)) << c.name;
    EXPECT_EQ(p->info.SawDirectory(pcSonyPrivateIFD2), c.deciphered) << c.name;
    if (c.deciphered) {
      // The last directory's entry count was read as 5, so the bytes were already deciphered when
      // its parse began.
      EXPECT_EQ(p->info.firstWords.back(), 5u) << c.name;
    }
  }
}

TEST(FkInfo, SR2DataIsSkippedWhenNeitherMetadataNorImageIsNeeded) {
  InfoHost host;
  auto p = Minimal(host);
  // Switched off after the setup parse, so the change affects the private section alone. Wanting
  // either one would be enough to have it read.
  host.SetNeedsMeta(false);
  host.SetNeedsImage(false);
  const SR2 sr2 = MakeSR2(1000, 1100, 400);
  dng_stream stream(sr2.bytes.data(), uint32_t(sr2.bytes.size()));
  p->info.directories.clear();
  p->info.ParseSR2PrivateSection(host, stream, sr2.count, 1000, 0);
  EXPECT_TRUE(p->info.directories.empty());
}

// ---------------------------------------------------- MRW data and header

// A DNG whose private data holds an MRW section with the named blocks.
Bytes DngWithMRW(const std::vector<uint32_t>& names) {
  // The section is big-endian while the TIFF around it is little-endian, so the parser cannot
  // simply keep the file's byte order. Each block is a 32-bit name, the length 8 and 8 bytes of
  // data.
  ByteSink body(true);
  body.U16(0x4D4D);
  body.U16(uint32_t(names.size()));
  for (uint32_t name : names) {
    body.U32(name);
    body.U32(8);
    body.Raw(Bytes(8, 1).data(), 8);
  }
  ByteSink priv(true);
  priv.Raw("Nelvo\0", 6);
  priv.Raw("MRW ", 4);
  // The size covers the body only, not the name and signature written before it.
  priv.U32(uint32_t(body.Bytes().size()));
  priv.Raw(body.Bytes().data(), body.Bytes().size());
  TiffBuilder tiff(false);
  TiffDir ifd0 = tiff.NewDir();
  // Marks the file as a DNG, so that its private data tag is looked at.
  ifd0.Add(tcDNGVersion, ttByte, 4, {1, 4, 0, 0})
      .Ascii(tcMake, "Maker")
      .Bytes(tcDNGPrivateData, priv.Bytes());
  tiff.AddDirectory(ifd0);
  return tiff.Bytes();
}

TEST(FkInfo, MRWBlocksRIFReachesTheSharedRecordPRDAndWBGDoNot) {
  // Each name is a zero byte followed by three letters.
  constexpr uint32_t kPRD = 0x00505244, kWBG = 0x00574247, kRIF = 0x00524946;
  InfoHost host;
  auto p = Parse(host, DngWithMRW({kPRD, kWBG, kRIF}));
  ASSERT_EQ(p->error, 0);
  EXPECT_TRUE(host.Saw(pcMinoltaMRWRecord, kRIF));
  EXPECT_FALSE(host.Saw(pcMinoltaMRWRecord, kPRD));
  EXPECT_FALSE(host.Saw(pcMinoltaMRWRecord, kWBG));
  const uint8_t none = 0;
  dng_stream unused(&none, 0);
  // The stream is empty, so the name alone must decide the answer. True means the block is known,
  // not that it was passed on: this one returns true here but did not reach the shared record
  // above.
  EXPECT_TRUE(p->info.ParseMRWBlock(unused, kPRD, 0, 0));
  EXPECT_FALSE(p->info.ParseMRWBlock(unused, 0x00545457, 0, 0));
}

TEST(FkInfo, RAFHeaderBlocksReachNoOtherParser) {
  InfoHost host;
  auto p = Minimal(host);
  ByteSink raw(true);
  raw.U32(2);
  raw.U16(0x100);
  raw.U16(4);
  raw.U32(0x01020304);
  raw.U16(0x110);
  raw.U16(2);
  raw.U16(7);
  dng_stream stream(raw.Bytes().data(), uint32_t(raw.Bytes().size()));
  stream.SetBigEndian();
  EXPECT_TRUE(p->info.ParseRAFHeaderBlock(stream, pcFujiHeader));
  // No seek stands between the two calls. Read from the start, the table is a count of 4 bytes,
  // then entries of 4 + 4 and 4 + 2, so this call must end at byte 18, the end of the data.
  EXPECT_TRUE(p->info.ParseRAFHeaderBlock(stream, pcFujiRawInfo1));
  EXPECT_EQ(stream.Position(), raw.Bytes().size());
  EXPECT_FALSE(p->info.ParseRAFHeaderBlock(stream, pcFujiRAFRecord));
  // A lying entry count ends at the stream's end, not in a long loop.
  ByteSink lie(true);
  // Four bytes hold the count and nothing else, so reading the first of the claimed entries
  // already fails. That failure is what bounds the loop.
  lie.U32(0xFFFFFFFFu);
  dng_stream short_(lie.Bytes().data(), 4);
  short_.SetBigEndian();
  EXPECT_EQ(ErrorOf([&] {
              (void)p->info.ParseRAFHeaderBlock(short_, pcFujiRawInfo2);
            }),
            dng_error_past_end);
}

// A file with `subs` sub-directories and an MRW header whose blocks are
// `blocks` (name, length) under a total length `total`.
Bytes FileWithMRWHeader(
    uint32_t subs, uint8_t order, uint32_t total,
    const std::vector<std::pair<uint32_t, uint32_t>>& blocks,
    uint64_t& mrwOffset) {
  TiffBuilder tiff(false);
  // Numbers are big-endian for M and little-endian for any other letter, including the X that
  // names no order.
  ByteSink header(order == 'M');
  header.U8(0);
  header.U8('M');
  header.U8('R');
  header.U8(order);
  header.U32(total);
  for (const auto& b : blocks) {
    // Written byte by byte, so a name looks the same in both orders; the length after it follows
    // the header's order.
    header.U8(b.first >> 24);
    header.U8(b.first >> 16);
    header.U8(b.first >> 8);
    header.U8(b.first);
    header.U32(b.second);
    // At most 64 bytes are written, so a block may claim nearly 4 GB in a file that stays small.
    for (uint32_t i = 0; i < b.second && i < 64; ++i) header.U8(0);
  }
  mrwOffset = tiff.AddBlob(header.Bytes());
  std::vector<uint32_t> subOffsets;
  for (uint32_t i = 0; i < subs; ++i) {
    // The sub-directories come before IFD 0, which needs their offsets. That is also why the first
    // directory is set by hand at the end.
    TiffDir sub = tiff.NewDir();
    sub.Longs(tcImageWidth, {8});
    subOffsets.push_back(tiff.AddDirectory(sub));
  }
  TiffDir ifd0 = tiff.NewDir();
  ifd0.Ascii(tcMake, "SONY");
  if (subs) ifd0.Longs(tcSubIFDs, subOffsets, ttLong);
  tiff.SetFirstDirectory(tiff.AddDirectory(ifd0));
  return tiff.Bytes();
}

TEST(FkInfo, AnMRWHeaderHidesTheOnlySubDirectory) {
  for (uint32_t subs : {1u, 2u}) {
    uint64_t mrw = 0;
    const Bytes file = FileWithMRWHeader(subs, 'M', 24, {{0x00505244, 8}}, mrw);
    InfoHost host;
    host.mrwOffset = mrw;
    auto p = Parse(host, file);
    ASSERT_EQ(p->error, 0) << subs;
    // With one sub-directory only IFD 0 is counted. With two, both are kept, which makes three.
    EXPECT_EQ(p->info.fIFDCount, subs == 1 ? 1u : 3u) << subs;

    // The same bytes without the header's offset in the shared record count all directories, so
    // the header is what hides the one above.
    InfoHost plain;
    auto q = Parse(plain, file);
    EXPECT_EQ(q->info.fIFDCount, subs + 1) << subs;
  }
}

TEST(FkInfo, MRWHeaderWalksEndWithoutWrapping) {
  struct Case {
    uint8_t order;
    uint32_t total;
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
  } cases[] = {
      {'M', 24, {{0x00505244, 8}}},
      {'I', 24, {{0x00505244, 8}}},
      {'X', 0xFFFFFFFFu, {}},          // neither order: ignored
      {'M', 20, {{0x00505244, 100}}},  // a block longer than what is left
      {'I', 0xFFFFFFF0u, {{0x00505244, 0xFFFFFFF8u}}},
  };
  for (const Case& c : cases) {
    // The last case is built to wrap: 0xFFFFFFF8 plus the 8 bytes of a block's name and length is
    // 0 in 32 bits, so a walk that advanced by that sum would stay on the same block for ever. No
    // sub-directories are needed for this.
    uint64_t mrw = 0;
    const Bytes file = FileWithMRWHeader(0, c.order, c.total, c.blocks, mrw);
    InfoHost host;
    host.mrwOffset = mrw;
    auto p = Parse(host, file);
    EXPECT_EQ(p->error, 0) << c.order << " " << c.total;
  }
}

// --------------------------------------------------------- image resources

Bytes Resource(uint32_t id, const std::string& name, const Bytes& data,
               const char* signature = "8BIM") {
  ByteSink r(true);
  r.Raw(signature, 4);
  r.U16(id);
  r.U8(uint32_t(name.size()));
  r.Raw(name.data(), name.size());
  // The length byte and the name together must take an even number of bytes. An empty name is 1
  // byte and gets a pad, while "a" makes 2 and gets none.
  if (name.size() % 2 == 0) r.U8(0);
  r.U32(uint32_t(data.size()));
  r.Raw(data.data(), data.size());
  // The pad byte after odd data is not part of the size written before it, so a reader has to skip
  // it on its own. Missing it would put the next signature one byte off.
  if (data.size() & 1) r.U8(0);
  return r.Bytes();
}

Bytes Digest(uint8_t first) {
  Bytes d(16);
  // Sixteen different bytes in a row, so checking the first and the last shows that the digest was
  // copied whole and from the right place.
  for (int i = 0; i < 16; ++i) d[i] = uint8_t(first + i);
  return d;
}

TEST(FkInfo, ImageResourceBlocksAndTheirPadding) {
  struct Case {
    const char* name;
    Bytes blocks;
    uint8_t digestFirst;  // 0: none
  } cases[] = {
      {"name length 0 has a pad byte", Resource(1061, "", Digest(1)), 1},
      {"name length 1 has none", Resource(1061, "a", Digest(2)), 2},
      {"name length 2 has one", Resource(1061, "ab", Digest(3)), 3},
      {"odd data padded",
       Cat({Resource(7, "", {1, 2, 3}), Resource(1061, "", Digest(4))}), 4},
      {"other signatures passed over",
       Cat({Resource(1061, "", Digest(9), "MeSa"),
            Resource(1061, "", Digest(5))}),
       5},
      {"a digest of 15 bytes ignored", Resource(1061, "", Bytes(15, 8)), 0},
  };
  for (const Case& c : cases) {
    InfoHost host;
    auto p = Minimal(host);
    dng_stream stream(c.blocks.data(), uint32_t(c.blocks.size()));
    p->info.ParseImageResources(host, stream, uint32_t(c.blocks.size()));
    // Zero marks the cases without a digest, so the real ones start at 1 or higher. The 15-byte
    // resource must leave the digest null and not partly filled.
    if (c.digestFirst) {
      EXPECT_EQ(p->info.fIPTCDigest.data[0], c.digestFirst) << c.name;
      EXPECT_EQ(p->info.fIPTCDigest.data[15], c.digestFirst + 15) << c.name;
    } else {
      EXPECT_TRUE(p->info.fIPTCDigest.IsNull()) << c.name;
    }
  }
}

TEST(FkInfo, AResourcePassingTheTagsDataStopsTheWalk) {
  InfoHost host;
  auto p = Minimal(host);
  const Bytes blocks =
      Cat({Resource(1061, "", Digest(1)), Resource(1061, "", Digest(7))});
  dng_stream stream(blocks.data(), uint32_t(blocks.size()));
  // One byte less than the two resources take. The stream still holds that byte, so it must be the
  // given count that stops the second digest from replacing the first.
  p->info.ParseImageResources(host, stream, uint32_t(blocks.size()) - 1);
  EXPECT_EQ(p->info.fIPTCDigest.data[0], 1);
}

TEST(FkInfo, IPTCResourceKeptOnceByPositionOrBytes) {
  const Bytes iptc = {0x1C, 2, 0, 0, 2, 0, 4};
  const Bytes blocks =
      Cat({Resource(1028, "", iptc), Resource(1028, "", {9, 9})});
  {
    InfoHost host;
    auto p = Minimal(host);
    // The third argument gives the data's place in its original file, which lets the parser note a
    // position instead of keeping the bytes.
    dng_stream known(blocks.data(), uint32_t(blocks.size()), 5000);
    p->info.ParseImageResources(host, known, uint32_t(blocks.size()));
    EXPECT_EQ(p->info.fShared->fIPTC_NAA_Count, iptc.size());
    // The data starts 12 bytes into the resource: signature 4, id 2, empty name with its pad 2,
    // size 4. Both fields describe the first resource, so the second one of 2 bytes did not
    // replace it.
    EXPECT_EQ(p->info.fShared->fIPTC_NAA_Offset, 5000u + 12u);
    EXPECT_EQ(p->info.fIPTCData, nullptr);
  }
  {
    InfoHost host;
    auto p = Minimal(host);
    dng_stream unknown(blocks.data(), uint32_t(blocks.size()));
    p->info.ParseImageResources(host, unknown, uint32_t(blocks.size()));
    ASSERT_NE(p->info.fIPTCData, nullptr);
    // Without a position, a later resource replaces the bytes.
    EXPECT_EQ(p->info.fIPTCData->ByteCount(), 2u);
  }
}

TEST(FkInfo, ImageResourcesOfIFD0ReachTheInfo) {
  const Bytes blocks = Resource(1061, "", Digest(40));
  TiffBuilder tiff(false);
  TiffDir ifd0 = tiff.NewDir();
  // The walk is reached through the tag in IFD 0 here, where the tests above call it directly.
  ifd0.Ascii(tcMake, "Maker").Bytes(34377, blocks, ttUndefined);
  tiff.AddDirectory(ifd0);
  InfoHost host;
  auto p = Parse(host, tiff.Bytes());
  ASSERT_EQ(p->error, 0);
  EXPECT_EQ(p->info.fIPTCDigest.data[0], 40);
}

// ----------------------------------------------------------- Nikon keys

Bytes NikonDirectory(const std::string& serial, uint32_t serialCount,
                     bool withCount) {
  ByteSink d(false);
  const uint32_t entries = withCount ? 2 : 1;
  d.U16(entries);
  // The text follows the entry count, the entries and the 4-byte link to a next directory: 2 + 24
  // + 4 = 30 with two entries.
  const uint32_t textAt = 2 + 12 * entries + 4;
  d.U16(29);
  d.U16(ttAscii);
  d.U32(serialCount);
  // A value of up to 4 bytes lives in the entry itself, padded with zeros, and a longer one is
  // named by its offset. The cases "A1" and "N1X" take the first way and the eight digits the
  // second.
  if (serialCount > 4) {
    d.U32(textAt);
  } else {
    Bytes field(serial.begin(), serial.end());
    field.resize(4, 0);
    d.Raw(field.data(), 4);
  }
  if (withCount) {
    d.U16(167);
    d.U16(ttLong);
    d.U32(1);
    d.U32(0x11223344);
  }
  d.U32(0);
  d.Raw(serial.data(), serial.size());
  d.U8(0);
  Bytes out = d.Bytes();
  out.resize(out.size() + 16, 0);
  return out;
}

TEST(FkInfo, NikonKeysFromSerialTextAndShutterCount) {
  struct Case {
    const char* name;
    std::string serial;
    uint32_t count;
    int32_t key;
  } cases[] = {
      {"digits", "12345678", 9, 12345678 & 0xFF},
      {"letters fold to their code mod 10", "A1", 3, (5 * 10 + 1)},
      {"mixed", "N1X", 4, (((78 % 10) * 10 + 1) * 10 + 88 % 10) & 0xFF},
      {"empty count leaves the key", "", 0, -1},
  };
  for (const Case& c : cases) {
    InfoHost host;
    auto p = Minimal(host);
    const Bytes dir = NikonDirectory(c.serial, c.count, true);
    dng_stream stream(dir.data(), uint32_t(dir.size()));
    stream.SetLittleEndian();
    (void)p->info.ParseMakerNoteDirectory(host, stream, dir.size(), 0, 0, 0,
                                          dir.size(), pcNikonMakerNote);
    // The key is a decimal number built character by character and cut to its low byte. "N1X"
    // gives 8, 1 and 8, so 818, whose low byte is 50. With a count of 0 there is no text, and the
    // key stays at -1.
    EXPECT_EQ(p->info.Shared().fNikonSerialKey, c.key) << c.name;
    // The four bytes of the shutter count are combined with exclusive or: 11, 22 and 33 cancel
    // out, which leaves 0x44.
    EXPECT_EQ(p->info.Shared().fNikonCountKey, 0x11 ^ 0x22 ^ 0x33 ^ 0x44)
        << c.name;
  }
}

TEST(FkInfo, ANikonDirectoryTooSmallForItsEntriesIsNotParsed) {
  InfoHost host;
  auto p = Minimal(host);
  const Bytes dir = NikonDirectory("12", 3, true);
  dng_stream stream(dir.data(), uint32_t(dir.size()));
  stream.SetLittleEndian();
  // Two entries and their count need 2 + 24 = 26 bytes, one more than the size given. The stream
  // and the upper limit are large enough, so only the declared size can cause the refusal, and it
  // must come before either key is set.
  EXPECT_FALSE(p->info.ParseMakerNoteDirectory(host, stream, 25, 0, 0, 0,
                                               dir.size(), pcNikonMakerNote));
  EXPECT_EQ(p->info.Shared().fNikonSerialKey, -1);
  EXPECT_EQ(p->info.Shared().fNikonCountKey, -1);
}

// ------------------------------------------------------ Phase One notes

// A Phase One note: header, then entries at `directory`.
Bytes PhaseOneNote(uint32_t directory, uint32_t entryCount, uint32_t count,
                   uint32_t dataValue = 0) {
  // The header is three 32-bit words, 12 bytes, the last of which is the directory's offset. That
  // makes 12 the smallest offset that does not overlap the header.
  ByteSink n(false);
  n.U32(0x49494949);
  n.U32(0x52617700);
  n.U32(directory);
  Bytes out = n.Bytes();
  out.resize(count, 0);
  ByteSink e(false);
  // The directory begins with its entry count and one more word, and each entry then takes four
  // words, 16 bytes.
  e.U32(entryCount);
  e.U32(0);
  // 0x100: a LONG in the value field; 0x102: text at `dataValue`.
  e.U32(0x100);
  e.U32(4);
  e.U32(4);
  e.U32(640);
  e.U32(0x102);
  e.U32(1);
  e.U32(8);
  e.U32(dataValue);
  // The 40 bytes are written only where they fit. At offset 12 they end at byte 52, inside even
  // the shortest plain note of 60, while at offsets 96 and 97 the directory stays zero.
  if (directory + e.Bytes().size() <= out.size())
    std::memcpy(out.data() + directory, e.Bytes().data(), e.Bytes().size());
  return out;
}

TEST(FkInfo, PhaseOneNotesAndTheirHeaderChecks) {
  struct Case {
    const char* name;
    uint32_t directory, entries, count, dataValue;
    bool first, second;
  } cases[] = {
      {"plain", 12, 2, 100, 60, true, true},
      {"directory offset 11", 11, 2, 100, 60, false, false},
      {"directory offset count - 3", 97, 2, 100, 60, false, false},
      {"directory offset count - 4", 96, 2, 100, 60, false, false},
      // Entries beyond the note and data outside it are passed over.
      {"huge entry count", 12, 0xFFFFFFFFu, 60, 20, true, true},
      {"data outside the note", 12, 2, 100, 96, true, false},
      {"too short a note", 12, 2, 11, 60, false, false},
  };
  for (const Case& c : cases) {
    InfoHost host;
    auto p = Minimal(host);
    const Bytes note =
        PhaseOneNote(c.directory, c.entries, c.count, c.dataValue);
    Bytes padded = note;
    // The stream runs on past the note, so reading too far would not fail by itself. The note's
    // own size has to stop the parser.
    padded.resize(std::max<size_t>(note.size(), 200), 0);
    dng_stream stream(padded.data(), uint32_t(padded.size()));
    host.seen.clear();
    EXPECT_EQ(ErrorOf([&] {
                p->info.ParsePhaseOneMakerNote(host, stream, 0, c.count);
              }),
              0)
        << c.name;
    // With a huge entry count in 60 bytes, two entries end at byte 52 and a third would need 68,
    // so the walk ends after two. Text of 8 bytes at 96 would end at 104 in a note of 100, so that
    // entry alone is dropped and the first is still seen.
    EXPECT_EQ(host.Saw(pcPhaseOneMakerNote, 0x100), c.first) << c.name;
    EXPECT_EQ(host.Saw(pcPhaseOneMakerNote, 0x102), c.second) << c.name;
  }
}

TEST(FkInfo, PhaseOneAndMamiyaNotesReachTheEntryParser) {
  for (const char* make : {"Phase One", "MAMIYA", "Leaf"}) {
    const Bytes note = PhaseOneNote(12, 2, 100, 60);
    TiffBuilder tiff(false);
    const uint32_t noteOffset = tiff.AddBlob(note);
    TiffDir exif = tiff.NewDir();
    // The offset is written low byte first and in two bytes, so the blob must lie below 65536; it
    // is the first thing added to a small file.
    exif.Add(tcMakerNote, ttUndefined, uint32_t(note.size()),
             {uint8_t(noteOffset), uint8_t(noteOffset >> 8), 0, 0});
    const uint32_t exifOffset = tiff.AddDirectory(exif);
    TiffDir ifd0 = tiff.NewDir();
    ifd0.Ascii(tcMake, make).Longs(tcExifIFD, {exifOffset});
    tiff.SetFirstDirectory(tiff.AddDirectory(ifd0));
    InfoHost host;
    auto p = Parse(host, tiff.Bytes());
    ASSERT_EQ(p->error, 0) << make;
    // All three files hold the same note, so the make alone decides whether its entries are read.
    EXPECT_EQ(host.Saw(pcPhaseOneMakerNote, 0x102), std::string(make) != "Leaf")
        << make;
  }
}

TEST(FkInfo, EarlyKodakModelsReadCaptureTextFromTheDescription) {
  for (uint32_t index : {106u, 107u, 112u, 113u}) {
    TiffBuilder tiff(false);
    TiffDir ifd0 = tiff.NewDir();
    ifd0.Ascii(270, "ISO: 200\r\n").Ascii(tcMake, "Maker");
    tiff.AddDirectory(ifd0);
    InfoHost host;
    host.cameraIndex = index;
    auto p = Parse(host, tiff.Bytes());
    ASSERT_EQ(p->error, 0);
    // The indexes tested are both ends of the range and the neighbour outside each. Where the text
    // is not read, the ISO speed stays at 0.
    const bool read = index >= 107 && index <= 112;
    EXPECT_EQ(p->info.Exif().fISOSpeedRatings[0], read ? 200u : 0u) << index;
  }
}

TEST(FkInfo, ThreeSamsungModelsReadTheChainedDirectorysSubDirectory) {
  for (uint32_t index : {262u, 263u, 266u, 267u}) {
    TiffBuilder tiff(false);
    TiffDir sub = tiff.NewDir();
    sub.Longs(tcImageWidth, {77});
    // Written from the inside out, since each directory holds the offset of the one before it: IFD
    // 0 links to the chained directory, which names the sub-directory.
    const uint32_t subOffset = tiff.AddDirectory(sub);
    TiffDir chained = tiff.NewDir();
    chained.Longs(tcImageWidth, {5}).Longs(tcSubIFDs, {subOffset});
    const uint32_t chainedOffset = tiff.AddDirectory(chained);
    TiffDir ifd0 = tiff.NewDir();
    ifd0.Ascii(tcMake, "SAMSUNG");
    tiff.SetFirstDirectory(tiff.AddDirectory(ifd0, chainedOffset));
    InfoHost host;
    host.cameraIndex = index;
    auto p = Parse(host, tiff.Bytes());
    ASSERT_EQ(p->error, 0) << index;
    // Of the four indexes only 262 leaves the sub-directory out. For the others it becomes a
    // second chained directory, recognised by its width of 77 where the first has 5.
    const bool extra = index != 262;
    ASSERT_EQ(p->info.fChainedIFDCount, extra ? 2u : 1u) << index;
    if (extra) {
      EXPECT_EQ(p->info.fChainedIFD[1]->fImageWidth, 77u);
    }
  }
}

TEST(FkInfo, SR2FailuresAreDroppedExceptMemoryAndCancel) {
  InfoHost host;
  auto p = Minimal(host);
  const SR2 sr2 = MakeSR2(1000, 1100, 400);
  {
    dng_stream stream(sr2.bytes.data(), uint32_t(sr2.bytes.size()));
    // Set after the setup parse, which needs memory itself. Running out of memory must reach the
    // caller, unlike the damaged data below.
    host.failAllocations = true;
    EXPECT_EQ(ErrorOf([&] {
                p->info.ParseSR2PrivateSection(host, stream, sr2.count, 1000,
                                               0);
              }),
              dng_error_memory_full);
    host.failAllocations = false;
  }
  {
    // A directory whose entry count runs past the data: dropped.
    Bytes cut = sr2.bytes;
    // FF 7F is a count above 32000 in either byte order, and at 12 bytes an entry that is far
    // beyond the 600 bytes here. The parse must end without an error reaching the caller.
    cut[0] = 0xFF;
    cut[1] = 0x7F;
    dng_stream stream(cut.data(), uint32_t(cut.size()));
    EXPECT_EQ(ErrorOf([&] {
                p->info.ParseSR2PrivateSection(host, stream, sr2.count, 1000,
                                               0);
              }),
              0);
  }
}

}  // namespace engine_info_test
