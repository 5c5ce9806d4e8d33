// Reading a file into a negative: how files that are not DNGs are refused,
// which parse failures pass as thrown, and what the metadata and image
// switches of the host leave out.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/writer/dng_image_writer.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "fk/settings/fk_xmp.h"
#include "tests/dng/dng_test_util.h"
#include "tests/dng/tiff_test_util.h"
#include "tests/fk/engine_dng_fixture.h"
#include "tests/fk/fk_test_support.h"
#include "xmp/XMPNamespaces.h"

namespace read_negative_test {

using twtest::ErrorOf;

// Takes a whole stream into a string that the tests can reopen or search. The rewind makes the
// copy start at byte 0 wherever the writer left the position. The read count is 32 bits wide, so
// this suits streams below 4 GiB.
std::string StreamBytes(dng_stream& stream) {
  std::string bytes(size_t(stream.TotalLength()), '\0');
  stream.SeekForReading(0);
  stream.ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// A TIFF that parses: a plain one, or one that says it is a DNG but lacks
// what a DNG must have.
std::vector<uint8_t> Tiff(bool claimsDng) {
  twtest::TiffBuilder tiff(false);
  twtest::TiffDir dir = tiff.NewDir();
  dir.Longs(tcImageWidth, {16}).Longs(tcImageLength, {16});
  dir.Shorts(tcBitsPerSample, {8}).Shorts(tcSamplesPerPixel, {1});
  // The version tag is the sole difference between the two files, so a test that switches it
  // changes nothing but the claim to be a DNG.
  if (claimsDng) dir.Bytes(tcDNGVersion, {1, 1, 0, 0});
  tiff.AddDirectory(dir);
  return tiff.Bytes();
}

// The name reaches the host and the bytes reach the stream separately, so one set of bytes can be
// read under several names and a change in the error must come from the name.
int32_t ReadError(const std::vector<uint8_t>& bytes, const char* name) {
  fk_host host;
  host.SetSourceName(name);
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  return ErrorOf([&] { (void)ReadNegative(host, stream); });
}

TEST(ReadNegative, FilesThatAreNotDngsAreRefusedByName) {
  struct Case {
    const char* name;
    bool claimsDng;
    int32_t error;
  };
  // The first five rows hold the same bytes. An upper case CR2 and a lower case nef give the same
  // error, so the extension has to be matched without regard to case. An ordinary image extension,
  // an unknown one and a missing one all end as malformed.
  const Case cases[] = {{"PHOTO.CR2", false, 200022},
                        {"photo.nef", false, 200022},
                        {"PHOTO.tif", false, dng_error_malformed},
                        {"PHOTO.XYZ", false, dng_error_malformed},
                        {"PHOTO", false, dng_error_malformed},
                        // DNG is one of the raw extensions.
                        {"BROKEN.DNG", true, 200022}};
  for (const Case& c : cases)
    EXPECT_EQ(ReadError(Tiff(c.claimsDng), c.name), c.error) << c.name;
}

// A stream that fails its reads past the header with a chosen error.
class FailingStream : public dng_stream {
 public:
  // The cast picks the constructor that takes a sniffer and a buffer size, because a bare nullptr
  // would fit the one for memory data as well. The 64 byte buffer keeps the first fill short, so
  // the parser soon has to come back to ReadAt for more.
  FailingStream(std::string bytes, int32_t code)
      : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), 64),
        fBytes(std::move(bytes)),
        fCode(code) {}

 protected:
  uint64_t QueryLength() override { return fBytes.size(); }
  void ReadAt(void* data, uint32_t count, uint64_t offset) override {
    // The start of the read decides, not its end: one that starts at 0 and runs past byte 8 is
    // still served, which lets the header be recognised before the failure comes.
    if (offset >= 8) {
      // Code 0 stands for an exception from outside the DNG error classes, so the reader must also
      // handle a plain std::exception.
      if (fCode == 0) throw std::runtime_error("not a DNG error");
      ThrowDngError(fCode);
    }
    // The sum is formed in 64 bits and cannot wrap. It keeps the copy within the string for a read
    // that starts in the header but asks for too much.
    if (offset + count > fBytes.size()) ThrowDngError(dng_error_past_end);
    std::memcpy(data, fBytes.data() + offset, count);
  }

 private:
  std::string fBytes;
  int32_t fCode;
};

// The bytes are those of a complete DNG, so the errors seen here come from the stream and not from
// the content. Cancelling and running out of memory say nothing about the file and must reach the
// caller unchanged; the read error and the foreign exception turn into malformed.
TEST(ReadNegative, ParseFailuresBecomeBadFormatUnlessAbortOrMemory) {
  fk_host writerHost;
  auto dng = fktest::WriteTestDng(writerHost, 16, 16);
  const std::string bytes = StreamBytes(*dng);
  const struct {
    int32_t thrown;
    int32_t seen;
  } cases[] = {{dng_error_cancelled, dng_error_cancelled},
               {dng_error_memory_full, dng_error_memory_full},
               {dng_error_read_failed, dng_error_malformed},
               {0, dng_error_malformed}};  // not a dng_exception at all
  for (const auto& c : cases) {
    fk_host host;
    host.SetSourceName("IMG.DNG");
    FailingStream stream(bytes, c.thrown);
    EXPECT_EQ(ErrorOf([&] { (void)ReadNegative(host, stream); }), c.seen)
        << c.thrown;
  }
}

// Puts a DNG and a sidecar of the same base name into one folder. Read parses the DNG from memory,
// while the host gets the folder and the file name, which is what leads the reader to IMG.xmp.
class ReadNegativeFile : public testing::Test {
 protected:
  void SetUp() override {
    fk_host host;
    auto dng = fktest::WriteTestDng(host, 32, 48);
    bytes_ = StreamBytes(*dng);
    images_ = folders_.dir() / "images";
    std::filesystem::create_directories(images_);
    fktest::WriteFile(images_ + "/IMG.DNG", bytes_);

    fk_xmp xmp(host.Allocator());
    // This label marks the sidecar: a negative that shows it must have taken in IMG.xmp.
    xmp.SetStringValue(kXMP_NS_XMP, "Label", "from sidecar");
    auto block = xmp.SerializeToBlock();
    // The length is passed along because the block is a counted run of bytes, not a terminated
    // string.
    fktest::WriteFile(images_ + "/IMG.xmp",
                      std::string(static_cast<const char*>(block->Data()),
                                  block->ByteCount()));
  }

  // Host and stream end with this call while the negative lives on, so the tests look at the
  // negative alone. The two switches are the only thing that differs between calls.
  std::unique_ptr<fk_negative> Read(bool metadata, bool image) {
    fk_host host;
    host.SetSourceName("IMG.DNG");
    // The variable has the base type because AdoptSourceFolder takes the pointer by reference and
    // moves the ownership out of it.
    std::unique_ptr<fk_directory> dir =
        std::make_unique<fk_base_directory>(images_);
    host.AdoptSourceFolder(dir);
    host.SetNeedsMeta(metadata);
    host.SetNeedsImage(image);
    host.SetForPreview(true);
    dng_stream stream(bytes_.data(), uint32_t(bytes_.size()));
    return ReadNegative(host, stream);
  }

  // Gives an empty string both when there is no XMP and when the label is missing, so a caller
  // cannot tell these two apart.
  static std::string Label(const fk_negative& negative) {
    dng_utf8_string text;
    const dng_xmp* xmp = negative.Metadata().GetXMP();
    if (!xmp || !xmp->GetStringValue(kXMP_NS_XMP, "Label", text)) return "";
    return text.Text();
  }

  fktest::EngineFolders folders_;
  std::string bytes_;
  std::string images_;
};

TEST_F(ReadNegativeFile, AWholeReadHasSettingsProfilesAndImages) {
  auto negative = Read(true, true);
  EXPECT_EQ(negative->ParseState(), 1);
  EXPECT_TRUE(negative->HasSidecar());
  EXPECT_EQ(Label(*negative), "from sidecar");
  EXPECT_GT(negative->ProfileCount(), 0u);
  // Starts as true so that the false expected below must have been read from the settings.
  bool applied = true;
  ASSERT_TRUE(negative->FkXMP().GetBooleanValue(kXMP_NS_FennickSettings,
                                                "AlreadyApplied", applied));
  EXPECT_FALSE(applied);
  ASSERT_NE(negative->Stage3Image(), nullptr);
  EXPECT_EQ(negative->Stage3Image()->Planes(), 3u);
}

TEST_F(ReadNegativeFile, WithoutMetadataNoSidecarOrAddedProfiles) {
  // Both reads leave out the image, so the differences below come from the metadata switch alone.
  auto full = Read(true, false);
  auto bare = Read(false, false);
  EXPECT_FALSE(bare->HasSidecar());
  EXPECT_EQ(Label(*bare), "");
  // Only what the file itself carries.
  EXPECT_LT(bare->ProfileCount(), full->ProfileCount());
  // The property has to be absent, which is more than being false: a full read stores it with the
  // value false.
  EXPECT_FALSE(
      bare->FkXMP().HasProperty(kXMP_NS_FennickSettings, "AlreadyApplied"));
}

TEST_F(ReadNegativeFile, WithoutTheImageNoStagesOrLevels) {
  auto negative = Read(true, false);
  EXPECT_EQ(negative->Stage1Image(), nullptr);
  EXPECT_EQ(negative->Stage2Image(), nullptr);
  EXPECT_EQ(negative->Stage3Image(), nullptr);
  EXPECT_FALSE(negative->HasLevel(1));
}

TEST(ReadNegative, APreviewReadSkipsTheRawDigestCheck) {
  fk_host writerHost;
  auto negative = twtest::BayerNegative(writerHost, 16, 16, "Test Camera");
  dng_md5_fingerprint wrong;
  // One set byte gives a digest that does not belong to the pixels, so a read that compares the
  // two must notice.
  wrong.data[0] = 1;
  negative->SetRawImageDigest(wrong);
  dng_memory_stream file(writerHost.Allocator());
  dng_image_writer writer;
  writer.WriteDng(writerHost, file, *negative, nullptr, 1, nullptr);
  const std::string bytes = StreamBytes(file);

  for (bool preview : {false, true}) {
    fk_host host;
    host.SetSourceName("IMG.DNG");
    host.SetForPreview(preview);
    dng_stream stream(bytes.data(), uint32_t(bytes.size()));
    // A mismatch marks the negative as damaged instead of throwing, so the read still returns.
    // With preview on, the comparison is left out and the same bytes count as undamaged.
    EXPECT_EQ(ReadNegative(host, stream)->IsDamaged(), !preview) << preview;
  }
}

// A DNG whose maker note the file does not call safe.
std::string DngWithUnsafeMakerNote(const std::string& note) {
  fk_host host;
  auto negative = twtest::BayerNegative(host, 16, 16, "Test Camera");
  auto block = host.AllocateBlock(uint32_t(note.size()));
  std::memcpy(block->Data(), note.data(), note.size());
  negative->Metadata().SetMakerNote(std::move(block));
  // Set to true here so that the file carries the tag with the value 1, which the search below can
  // find and turn into 0.
  negative->Metadata().SetMakerNoteSafety(true);
  dng_memory_stream file(host.Allocator());
  dng_image_writer writer;
  writer.WriteDng(host, file, *negative, nullptr, 1, nullptr);
  std::string bytes = StreamBytes(file);
  // MakerNoteSafety (50741), SHORT, count 1, value 1 becomes value 0.
  const std::string safe("\x35\xC6\x03\x00\x01\x00\x00\x00\x01\x00", 10);
  // The pattern is in little-endian order: 50741 is 0xC635, stored as 35 C6. Tag, type and count
  // take 2 + 2 + 4 bytes, so the value starts at byte 8 of the entry. Without a match the bytes
  // are returned as written.
  const size_t at = bytes.find(safe);
  if (at != std::string::npos) bytes[at + 8] = 0;
  return bytes;
}

TEST(ReadNegative, PrivateDataOnlyForAHostThatWritesDngs) {
  const std::string note = "MAKERNOTE";  // odd length: padded
  const std::string bytes = DngWithUnsafeMakerNote(note);
  for (bool writesDng : {false, true}) {
    fk_host reader;
    reader.SetSourceName("IMG.DNG");
    reader.SetNeedsImage(false);
    // The version is what tells the reader that this host will write DNGs; the two rounds are
    // otherwise alike.
    if (writesDng) reader.SetCompatibilityVersion(0x05040000);
    // The last argument says that the stream starts at offset 0 of the original file. The offset
    // stored with the maker note is worked out from it.
    dng_stream stream(bytes.data(), uint32_t(bytes.size()), 0);
    auto negative = ReadNegative(reader, stream);
    const dng_memory_block* data = negative->PrivateData();
    if (!writesDng) {
      EXPECT_EQ(data, nullptr);
      continue;
    }
    ASSERT_NE(data, nullptr);
    const std::string got(static_cast<const char*>(data->Data()),
                          data->ByteCount());
    // The header takes 20 bytes: 6 for the name with its zero, 4 for the key, 4 for the count, 2
    // for the byte order and 4 for the offset. With 9 bytes of note and 1 of padding that makes
    // 30.
    ASSERT_EQ(got.size(), 20 + note.size() + 1);
    EXPECT_EQ(got.substr(0, 10), std::string("Nelvo\0MakN", 10));
    // The count is big-endian and covers the byte order mark, the offset and the note, but not the
    // padding byte.
    EXPECT_EQ(got.substr(10, 4), std::string("\0\0\0\x0F", 4));  // 9 + 6
    // The mark gives the byte order of the note, here that of the little-endian file. The count
    // before it and the offset after it stay big-endian.
    EXPECT_EQ(got.substr(14, 2), "II");
    EXPECT_EQ(got.substr(20, note.size()), note);
    // The original offset is where the note lies in the file.
    const uint32_t offset = uint32_t(uint8_t(got[16])) << 24 |
                            uint32_t(uint8_t(got[17])) << 16 |
                            uint32_t(uint8_t(got[18])) << 8 | uint8_t(got[19]);
    EXPECT_EQ(bytes.substr(offset, note.size()), note);
  }
}

}  // namespace read_negative_test
