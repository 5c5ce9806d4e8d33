// Maker notes built here, written into DNGs by the DNG writer and read
// back both by the engine's parse and by an independent reader (exiftool):
// the two must agree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/negative/dng_negative.h"
#include "dng/writer/dng_image_writer.h"
#include "fk/read/fk_maker_notes.h"
#include "tests/fk/maker_test_support.h"
#include "tests/fk/read_test_support.h"
#include "tests/outside_data.h"

namespace maker_exiftool_test {

using fktest::Bytes;

// One maker-note directory entry; values above 4 bytes go behind the
// directory at offsets from `base`.
struct NoteEntry {
  uint16_t tag, type;
  // Counts elements of `type`, not bytes: one ttLong has count 1 but four value bytes. Directory()
  // writes the count as given and never checks it against the size of `value`.
  uint32_t count;
  Bytes value;
};

// Lays the entries out as a TIFF directory: entry count, 12 bytes per entry, a link to the next
// directory, then the longer values. `big` sets the byte order of the fields written here, while
// the value bytes are copied untouched, so the caller has to encode them in the same order. `base`
// is the directory's own distance from the point its offsets count from.
Bytes Directory(const std::vector<NoteEntry>& entries, bool big,
                uint32_t base) {
  twtest::ByteSink out(big);
  // Two bytes of count, 12 per entry and four of link. Two entries take 2 + 24 + 4 = 30 bytes, so
  // their first long value starts at base + 30.
  const uint32_t dirSize = 2 + 12 * uint32_t(entries.size()) + 4;
  uint32_t data = base + dirSize;
  Bytes tail;
  out.U16(uint32_t(entries.size()));
  for (const NoteEntry& e : entries) {
    out.U16(e.tag);
    out.U16(e.type);
    out.U32(e.count);
    // TIFF keeps a value of up to four bytes in the offset field itself, at its front in either
    // byte order, so the zero padding goes behind it.
    if (e.value.size() <= 4) {
      Bytes field = e.value;
      field.resize(4, 0);
      out.Raw(field.data(), 4);
    } else {
      // Taken before the value is appended, so the tail's present size is where this value will
      // start.
      out.U32(data + uint32_t(tail.size()));
      tail.insert(tail.end(), e.value.begin(), e.value.end());
      // TIFF wants values at even offsets. The pad byte keeps the next value even, provided `base`
      // is even too.
      if (tail.size() & 1) tail.push_back(0);
    }
  }
  // A zero link ends the chain of directories.
  out.U32(0);
  out.Raw(tail.data(), tail.size());
  return out.Bytes();
}

// Makes the smallest negative these tests need: a 32 by 32 single-plane mosaic with one colour
// profile. Nothing in it varies between calls, so in WriteDng only the maker note can differ from
// one pass to the next.
std::unique_ptr<dng_negative> SmallNegative(dng_host& host) {
  auto negative = host.MakeNegative();
  negative->SetModelName("Test Camera");
  negative->SetColorChannels(3);
  negative->SetColorKeys(0, 1, 2, 3);
  negative->SetBayerMosaic(1);
  negative->SetDefaultCropSize(32, 32);
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Camera Standard");
  profile->SetCalibrationIlluminant1(21);
  profile->SetColorMatrix1(
      dng_matrix_3by3(0.9, -0.2, -0.1, -0.3, 1.2, 0.1, -0.1, 0.2, 0.6));
  negative->AddProfile(std::move(profile));
  // Matches the 12-bit mask on the pixels below; the pattern peaks at 31 * 37 + 31 * 11 = 1488,
  // well under it.
  negative->SetWhiteLevel(4095);
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, 32, 32), 1, kPixelType_uint16, host.Allocator());
  dng_pixel_buffer buffer;
  image->GetPixelBuffer(buffer);
  for (int32_t r = 0; r < 32; ++r)
    for (int32_t c = 0; c < 32; ++c)
      *buffer.DirtyPixel_uint16(r, c, 0) = uint16_t((r * 37 + c * 11) & 0xFFF);
  negative->SetStage1Image(std::move(image));
  return negative;
}

// Writes a DNG whose maker note `build(p)` makes for a note at file
// position p (offsets inside some notes count from the file's start).
Bytes WriteDng(const char* make, const char* model,
               const std::function<Bytes(uint32_t)>& build) {
  Bytes file;
  // The note's position is known only after writing, so the file is written twice: first with a
  // note built for position 0, then with one built for the place where that landed. This works
  // only if `build` returns the same number of bytes for every position.
  uint32_t position = 0;
  for (int pass = 0; pass < 2; ++pass) {
    dng_host host;
    auto negative = SmallNegative(host);
    dng_exif& exif = *negative->Metadata().GetExif();
    exif.fMake.AssignText(make);
    exif.fModel.AssignText(model);
    // The search below reads 12 bytes of the note, so a shorter one must not be passed. The
    // shortest here is Canon's, with 2 + 12 + 4 = 18 bytes.
    const Bytes note = build(position);
    auto block = host.AllocateBlock(uint32_t(note.size()));
    std::memcpy(block->Data(), note.data(), note.size());
    negative->Metadata().SetMakerNote(std::move(block));
    negative->Metadata().SetMakerNoteSafety(true);
    dng_memory_stream stream(host.Allocator());
    dng_image_writer writer;
    writer.WriteDng(host, stream, *negative, nullptr, 1, nullptr);
    file.resize(stream.TotalLength());
    // Writing leaves the stream away from its start, so it is rewound before the whole file is
    // copied out.
    stream.SeekForReading(0);
    stream.ReadBytes(file.data(), uint32_t(file.size()));
    // The note's first 12 bytes find it in the file.
    const auto at =
        std::search(file.begin(), file.end(), note.begin(), note.begin() + 12);
    // An empty result means failure, which is why the tests assert a non-empty file before going
    // on.
    if (at == file.end()) return {};
    const uint32_t found = uint32_t(at - file.begin());
    // If the note moved in the second pass, the offsets it was built with would point to the wrong
    // bytes.
    if (pass == 1 && found != position) return {};
    position = found;
  }
  return file;
}

// exiftool's "-n -s" lines of `file` as tag -> value.
std::map<std::string, std::string> ExifTool(const Bytes& file,
                                            const std::string& options) {
  // The process ID keeps test processes running at the same time from overwriting each other's
  // file. Calls within one process reuse the name one after another.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("tw_makernote_" + std::to_string(::getpid()) + ".dng");
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  std::map<std::string, std::string> tags;
  // With -s twice each line reads "Tag: value", which the loop below splits. The caller adds -n to
  // get raw numbers; without it exiftool prints its readable form, such as a lens name.
  const std::string command =
      "exiftool -s -s -m " + options + " '" + path.string() + "' 2>/dev/null";
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
      std::string s(line);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      // Splits at the first ": " only, so a value may hold that pair itself. A tag printed twice
      // keeps its last value.
      const size_t colon = s.find(": ");
      if (colon != std::string::npos)
        tags[s.substr(0, colon)] = s.substr(colon + 2);
    }
    ::pclose(p);
  }
  std::filesystem::remove(path);
  return tags;
}

// The engine's parse of `file`. The Nikon keys are what the raw-file
// info pre-reads before the maker note in the full reader.
class KeyedHost : public fktest::EngineRecordsHost {
 public:
  // Minus one stands for a missing key. MakeShared copies both keys into the new record, so a test
  // has to set them before it calls Parse.
  int32_t fSerialKey = -1;
  int32_t fCountKey = -1;
  std::unique_ptr<dng_shared> MakeShared() override {
    auto shared = std::make_unique<fk_shared>();
    shared->fNikonSerialKey = fSerialKey;
    shared->fNikonCountKey = fCountKey;
    return shared;
  }
};

// Keeps the host and the parsed info together, so the records that Exif() and Shared() refer to
// live as long as the test uses them.
struct Parsed {
  KeyedHost host;
  dng_info info;
  void Parse(const Bytes& file) {
    dng_stream stream(file.data(), uint32_t(file.size()));
    fktest::ParseAndFinish(host, stream, info);
  }
  fk_exif& Exif() { return fktest::EngineExif(info); }
  fk_shared& Shared() { return fktest::EngineShared(info); }
};

#define REQUIRE_EXIFTOOL() TW_REQUIRE_TOOL("exiftool")

TEST(MakerNotesIndependentReader, CanonSerialNumber) {
  REQUIRE_EXIFTOOL();
  // Above 2^31, so a reader that took the value as signed would print a negative number.
  const uint32_t serial = 2330501234u;
  // The note is a bare little-endian directory without a header. Its one value fits into the
  // entry, so no offset is written and the position is not needed.
  const Bytes file = WriteDng("Canon", "Canon EOS 5D Mark II", [&](uint32_t) {
    return Directory({{12, ttLong, 1, fktest::Longs({serial})}}, false, 0);
  });
  ASSERT_FALSE(file.empty());
  auto tags = ExifTool(file, "-n -Canon:SerialNumber");
  Parsed parsed;
  parsed.Parse(file);
  EXPECT_EQ(tags["SerialNumber"], std::to_string(serial));
  EXPECT_EQ(tags["SerialNumber"], parsed.Exif().fCameraSerialNumber.Text());
}

TEST(MakerNotesIndependentReader, NikonEncipheredLensData) {
  REQUIRE_EXIFTOOL();
  const uint32_t count = 0x00012345;
  // The low byte of the serial number: 3001234 & 0xFF = 146. The count key XORs the four bytes of
  // the count: 0x45 ^ 0x23 ^ 0x01 ^ 0x00 = 0x67. Exiftool finds its keys from tags 29 and 167 of
  // the note, so these have to agree with the values written there.
  const int32_t serialKey = 3001234 & 0xFF;
  const int32_t countKey =
      int32_t((count ^ (count >> 8) ^ (count >> 16) ^ (count >> 24)) & 0xFF);
  Bytes lens(20, 0);
  std::memcpy(lens.data(), "0204", 4);
  lens[8] = 30;    // not at infinity
  lens[10] = 80;   // 1 m
  lens[12] = 147;  // lens ID number
  lens[13] = 84;
  // The cipher undoes itself, so the deciphering call also enciphers. It starts at byte 4 because
  // the version text in front stays readable.
  DecryptNikonBlock(lens.data(), 20, 4, serialKey, countKey);

  const Bytes file = WriteDng("NIKON CORPORATION", "NIKON D90", [&](uint32_t) {
    // Offsets count from the note's own TIFF header.
    Bytes note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0,
                  0,   'M', 'M', 0,   42,  0, 0, 0,    8};
    // The base is 8 because the directory directly follows the eight-byte TIFF header, which
    // itself starts at byte 10 of the note.
    const Bytes dir =
        Directory({{29, ttAscii, 8, fktest::Ascii("3001234")},
                   {152, ttUndefined, 20, lens},
                   {167, ttLong, 1, fktest::Longs({count}, true)}},
                  true, 8);
    note.insert(note.end(), dir.begin(), dir.end());
    return note;
  });
  ASSERT_FALSE(file.empty());
  auto tags = ExifTool(file, "-n -Nikon:all");
  Parsed parsed;
  parsed.host.fSerialKey = serialKey;
  parsed.host.fCountKey = countKey;
  parsed.Parse(file);
  EXPECT_EQ(tags["SerialNumber"], "3001234");
  EXPECT_EQ(tags["SerialNumber"], parsed.Exif().fCameraSerialNumber.Text());
  EXPECT_EQ(tags["LensIDNumber"], "147");
  EXPECT_EQ(tags["LensIDNumber"], parsed.Exif().fLensID.Text());
  // The byte after the lens ID number lands here, apart from the text in fLensID.
  EXPECT_EQ(parsed.Shared().fNikonLensID, 84);
}

TEST(MakerNotesIndependentReader, PentaxLensType) {
  REQUIRE_EXIFTOOL();
  const Bytes file =
      WriteDng("PENTAX Corporation", "PENTAX K-x", [&](uint32_t) {
        // Six bytes of header stand before the directory, and "MM" marks it as big-endian. The
        // two-byte value sits in its entry, so base 0 is never used.
        Bytes note = {'A', 'O', 'C', 0, 'M', 'M'};
        const Bytes dir =
            Directory({{0x3F, ttByte, 2, Bytes{4, 252}}}, true, 0);
        note.insert(note.end(), dir.begin(), dir.end());
        return note;
      });
  ASSERT_FALSE(file.empty());
  auto numbers = ExifTool(file, "-n -Pentax:LensType");
  // Asked again without -n for the name, which the engine has to spell exactly as exiftool does.
  auto names = ExifTool(file, "-Pentax:LensType");
  Parsed parsed;
  parsed.Parse(file);
  EXPECT_EQ(numbers["LensType"], "4 252");
  EXPECT_EQ(numbers["LensType"], parsed.Exif().fLensID.Text());
  EXPECT_EQ(names["LensType"], parsed.Exif().fLensName.Text());
}

TEST(MakerNotesIndependentReader, SonyLensRange) {
  REQUIRE_EXIFTOOL();
  // The hex digits read as decimal ones: 0x00 0x18 is 18 mm, 0x35 is f/3.5. The first and last
  // bytes are the flags.
  const Bytes spec = {1, 0x00, 0x18, 0x00, 0x55, 0x35, 0x56, 0x02};
  // This note does use its position: the eight bytes of `spec` go to position + 30, behind the two
  // entries.
  const Bytes file = WriteDng("SONY", "SLT-A33", [&](uint32_t position) {
    // Offsets count from the file's start.
    return Directory(
        {{0xB001, ttShort, 1, fktest::Words({280})}, {0xB02A, ttByte, 8, spec}},
        false, position);
  });
  ASSERT_FALSE(file.empty());
  auto numbers = ExifTool(file, "-n -Sony:LensSpec");
  auto names = ExifTool(file, "-Sony:LensSpec");
  Parsed parsed;
  parsed.Parse(file);
  // The reader's numbers are the flags, the range and the f-numbers.
  EXPECT_EQ(numbers["LensSpec"], "01 18 55 3.5 5.6 02");
  const fk_exif& exif = parsed.Exif();
  // %g prints a ratio without trailing zeros, as exiftool does. The flags are typed in because
  // fLensInfo holds only the range and the f-numbers.
  char range[64];
  std::snprintf(range, sizeof range, "01 %g %g %g %g 02",
                exif.fLensInfo[0].AsReal64(), exif.fLensInfo[1].AsReal64(),
                exif.fLensInfo[2].AsReal64(), exif.fLensInfo[3].AsReal64());
  EXPECT_EQ(numbers["LensSpec"], range);
  EXPECT_EQ(names["LensSpec"], parsed.Exif().fLensName.Text());
  EXPECT_STREQ(parsed.Exif().fLensName.Text(), "DT 18-55mm F3.5-5.6 SAM");
}

}  // namespace maker_exiftool_test
