/*
 * Checks TIFF directory and tag output byte by byte against literal arrays. A test wraps values in
 * tag objects and either registers them with a directory, which PutDirectory writes, or hands one
 * tag to PutValue, which captures its payload without an entry around it. Both helpers set the
 * byte order on a memory stream before writing and collect the result through Contents. A
 * directory refers to the tag objects it was given, so these have to stay alive until the
 * directory has been written.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_tag_writer.h"
#include "dng_test_util.h"

namespace tag_writer_test {

using Bytes = std::vector<uint8_t>;

using twtest::ErrorOf;

Bytes Contents(dng_memory_stream& stream) {
  // Pushes buffered writes out first, so the block read back holds the latest bytes.
  stream.FlushWriteBuffer();
  auto block = stream.ReadWholeIntoBlock(DefaultMemoryAllocator());
  return Bytes(block->Buffer_uint8(),
               block->Buffer_uint8() + block->ByteCount());
}

// The directory written at position `at` of a fresh stream.
Bytes PutDirectory(const dng_tiff_directory& dir, bool bigEndian = false,
                   uint32_t mode = dng_tiff_directory::offsetsRelativeToStream,
                   uint32_t base = 0, uint32_t at = 0) {
  dng_memory_stream stream(DefaultMemoryAllocator());
  stream.SetBigEndian(bigEndian);
  // The zeros move the directory to position `at`, so stream-relative and directory-relative
  // offsets differ. They are cut off again below, so index 0 of the result is the directory's
  // first byte.
  stream.WriteZeros(at);
  dir.Put(stream, mode, base);
  Bytes all = Contents(stream);
  return Bytes(all.begin() + at, all.end());
}

Bytes PutValue(const tiff_tag& tag, bool bigEndian) {
  dng_memory_stream stream(DefaultMemoryAllocator());
  stream.SetBigEndian(bigEndian);
  tag.Put(stream);
  return Contents(stream);
}

dng_utf8_string Text(const char* s) {
  dng_utf8_string t;
  t.AssignText(s);
  return t;
}

TEST(DngTagWriter, OneShortTag) {
  tag_uint16 tag(262, 0x1234);
  dng_tiff_directory dir;
  dir.Add(&tag);
  EXPECT_EQ(dir.Size(), 18u);
  // Two bytes of entry count, one 12-byte entry (code 262 = 0x0106, type 3, count 1, value field)
  // and a 4-byte next link make 18.
  const Bytes expected = {1, 0,    0x06, 0x01, 3, 0, 1, 0, 0,
                          0, 0x34, 0x12, 0,    0, 0, 0, 0, 0};
  EXPECT_EQ(PutDirectory(dir), expected);

  // The short fills the first two bytes of the 4-byte value field in this order too: 0x12, 0x34,
  // then padding, not 0, 0, 0x12, 0x34.
  const Bytes big = {0, 1,    0x01, 0x06, 0, 3, 0, 0, 0,
                     1, 0x12, 0x34, 0,    0, 0, 0, 0, 0};
  EXPECT_EQ(PutDirectory(dir, true), big);

  // A directory without entries writes nothing, not even a zero count or a next link.
  dng_tiff_directory empty;
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_TRUE(PutDirectory(empty).empty());
}

TEST(DngTagWriter, InlineAndOutOfLineValues) {
  // "abc" and its terminator make exactly 4 bytes, the largest value that still fits inside the
  // entry.
  tag_string three(270, Text("abc"));
  dng_tiff_directory inlineDir;
  inlineDir.Add(&three);
  const Bytes inlineBytes = PutDirectory(inlineDir);
  ASSERT_EQ(inlineBytes.size(), 18u);
  EXPECT_EQ(Bytes(inlineBytes.begin() + 4, inlineBytes.begin() + 14),
            (Bytes{2, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0}));

  // One more character makes 5 bytes, so the value moves behind the directory and is padded to an
  // even 6.
  tag_string four(270, Text("abcd"));
  dng_tiff_directory dir;
  dir.Add(&four);
  EXPECT_EQ(dir.Size(), 18u + 6);

  // Offsets count from the stream, an explicit base, or the directory.
  const struct {
    // The value follows the 18 directory bytes. Mode 0 gives 10 + 18 = 28, mode 1 gives 100 + 18 =
    // 118 whatever `at` is, and mode 2 gives 18 and ignores the base.
    uint32_t mode, base, at, offset;
  } cases[] = {{0, 0, 10, 28}, {1, 100, 10, 118}, {2, 100, 10, 18}};
  for (const auto& c : cases) {
    const Bytes b = PutDirectory(dir, false, c.mode, c.base, c.at);
    ASSERT_EQ(b.size(), 24u);
    // The value field starts at 2 + 8 = 10. Two of its bytes are enough here because the expected
    // offsets are below 65536.
    EXPECT_EQ(b[10] | (b[11] << 8), int(c.offset)) << c.mode;
    EXPECT_EQ(Bytes(b.begin() + 18, b.end()),
              (Bytes{'a', 'b', 'c', 'd', 0, 0}));
  }

  // The next link occupies the last 4 of the 18 directory bytes, ahead of the out-of-line string.
  dir.SetChained(0x01020304);
  const Bytes chained = PutDirectory(dir);
  EXPECT_EQ(Bytes(chained.begin() + 14, chained.begin() + 18),
            (Bytes{4, 3, 2, 1}));
}

TEST(DngTagWriter, SortedByCodeAndLimited) {
  // Codes 300 and 300 collide on purpose: equal codes are both kept, in the order they were added,
  // so `a` stays before `c`.
  tag_uint16 a(300, 1), b(256, 2), c(300, 3), d(50708, 4);
  dng_tiff_directory dir;
  for (const tiff_tag* t : {&a, &b, &c, &d}) dir.Add(t);
  ASSERT_EQ(dir.EntryCount(), 4u);
  EXPECT_EQ(dir.Entry(0), &b);
  EXPECT_EQ(dir.Entry(1), &a);
  EXPECT_EQ(dir.Entry(2), &c);
  EXPECT_EQ(dir.Entry(3), &d);

  // Owns the tags while `full` points to them. Growth of the vector moves the unique_ptrs, not the
  // tags, so the stored addresses stay valid.
  std::vector<std::unique_ptr<tag_uint16>> tags;
  dng_tiff_directory full;
  for (int i = 0; i < 100; i++) {
    // Codes run down from 1000 to 901, so each tag has to be sorted in ahead of the earlier ones.
    tags.push_back(std::make_unique<tag_uint16>(uint16_t(1000 - i), 0));
    full.Add(tags.back().get());
  }
  EXPECT_EQ(full.Entry(0)->Code(), 901);
  // The 101st entry is refused with an exception, and the directory keeps the 100 it had.
  EXPECT_EQ(ErrorOf([&] { full.Add(&a); }), dng_error_program);
  EXPECT_EQ(full.EntryCount(), 100u);
}

TEST(DngTagWriter, Strings) {
  tag_string ascii(270, Text("plain"), false);
  EXPECT_EQ(ascii.Type(), ttAscii);
  EXPECT_EQ(ascii.Count(), 6u);

  // The accented letter takes two UTF-8 bytes, so the count is 3 + 2 + 1 = 6. Without forcing,
  // text outside ASCII changes the type to bytes and keeps its UTF-8 form.
  tag_string utf8(270, Text("Caf\xC3\xA9"), false);
  EXPECT_EQ(utf8.Type(), ttByte);
  EXPECT_EQ(utf8.Count(), 6u);
  EXPECT_EQ(PutValue(utf8, false), (Bytes{'C', 'a', 'f', 0xC3, 0xA9, 0}));

  tag_string forced(50708, Text("Caf\xC3\xA9"), true);
  EXPECT_EQ(forced.Type(), ttAscii);
  // Checks just that the bytes are 7-bit; what replaces the accented letter is left open.
  for (uint8_t byte : PutValue(forced, false)) EXPECT_LT(byte, 0x80);

  // An 8-byte character-code prefix plus two letters gives 10; no terminator is added.
  tag_encoded_text two(37510, Text("ab"));
  EXPECT_EQ(two.Count(), 10u);
  EXPECT_EQ(two.Type(), ttUndefined);
  EXPECT_EQ(PutValue(two, true),
            (Bytes{'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'a', 'b'}));

  // Text outside ASCII switches to 16-bit units: 8 + 2 * 2 = 12. The stream's byte order affects
  // these units but not the prefix.
  tag_encoded_text wide(37510, Text("a\xC3\xA9"));
  EXPECT_EQ(wide.Count(), 12u);
  EXPECT_EQ(PutValue(wide, true),
            (Bytes{'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 0, 'a', 0, 0xE9}));
  EXPECT_EQ(PutValue(wide, false),
            (Bytes{'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 'a', 0, 0xE9, 0}));
}

TEST(DngTagWriter, PatternAndIptc) {
  // Rows are 8 bytes apart although two columns are used, so the tag has to step by that stride.
  // After two 16-bit dimensions the cells come out column by column: 0, 2 from the first column,
  // then 1, 1.
  const uint8_t pattern[2][8] = {{0, 1}, {2, 1}};
  tag_cfa_pattern cfa(33422, 2, 2, &pattern[0][0]);
  EXPECT_EQ(cfa.Count(), 8u);
  EXPECT_EQ(PutValue(cfa, false), (Bytes{2, 0, 2, 0, 0, 2, 1, 1}));

  const uint8_t iptc[5] = {1, 2, 3, 4, 5};
  // The data is counted in 4-byte units, so 5 bytes round up to 2 longs and three zeros fill the
  // rest.
  tag_iptc tag(iptc, 5);
  EXPECT_EQ(tag.Code(), 33723);
  EXPECT_EQ(tag.Type(), ttLong);
  EXPECT_EQ(tag.Count(), 2u);
  EXPECT_EQ(PutValue(tag, true), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST(DngTagWriter, BigEndianValueUnits) {
  // Swapping follows the element size: shorts swap in pairs, a rational as two separate 4-byte
  // numbers, and single bytes not at all.
  const uint16_t shorts[2] = {0x0102, 0x0304};
  EXPECT_EQ(PutValue(tag_uint16_ptr(258, shorts, 2), true),
            (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(PutValue(tag_uint16_ptr(258, shorts, 2), false),
            (Bytes{2, 1, 4, 3}));

  EXPECT_EQ(PutValue(tag_uint32(256, 0x01020304), true), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(PutValue(tag_urational(282, dng_ratio_u32(1, 2)), true),
            (Bytes{0, 0, 0, 1, 0, 0, 0, 2}));

  const float f = 1.0f;
  // The pointer carries no type, so ttFloat tells the tag to write 4-byte units; 1.0f is
  // 0x3F800000.
  EXPECT_EQ(PutValue(tag_data_ptr(50940, ttFloat, 1, &f), true),
            (Bytes{0x3F, 0x80, 0, 0}));

  const uint8_t bytes[3] = {1, 2, 3};
  EXPECT_EQ(PutValue(tag_uint8_ptr(1, bytes, 3), true), (Bytes{1, 2, 3}));

  dng_noise_profile noise;
  // One function contributes two doubles, 2.0 (0x4000...) followed by 0.5 (0x3FE0...), hence a
  // count of 2 and 16 bytes.
  noise.AddFunction(dng_noise_function(2.0, 0.5));
  tag_dng_noise_profile np(noise);
  EXPECT_EQ(np.Code(), 51041);
  EXPECT_EQ(np.Count(), 2u);
  EXPECT_EQ(PutValue(np, true),
            (Bytes{0x40, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0}));

  dng_noise_profile tooMany;
  for (int i = 0; i < 5; i++) tooMany.AddFunction(dng_noise_function(1, 0));
  // Five functions are rejected by the tag's constructor, before anything is written.
  EXPECT_EQ(ErrorOf([&] { tag_dng_noise_profile t(tooMany); }),
            dng_error_program);
}

TEST(DngTagWriter, MatrixDateAndProfile) {
  dng_matrix m(2, 3);
  m[0][0] = 0.12345;
  m[1][2] = -1.5;
  tag_matrix tm(50721, m);
  EXPECT_EQ(tm.Type(), ttSRational);
  EXPECT_EQ(tm.Count(), 6u);
  const Bytes b = PutValue(tm, false);
  ASSERT_EQ(b.size(), 48u);
  // Reads the i-th little-endian 32-bit number. The top byte is widened to unsigned first so that
  // shifting it by 24 cannot overflow a signed int.
  auto word = [&](size_t i) {
    return int32_t(b[4 * i] | (b[4 * i + 1] << 8) | (b[4 * i + 2] << 16) |
                   (uint32_t(b[4 * i + 3]) << 24));
  };
  // Elements are stored over a denominator of 10000: 0.12345 becomes 1234.5 and then 1235. Element
  // [1][2] is the sixth in row order, so it sits in words 10 and 11.
  EXPECT_EQ(word(0), 1235);  // halves round away from zero
  EXPECT_EQ(word(1), 10000);
  EXPECT_EQ(word(10), -15000);
  EXPECT_EQ(word(11), 10000);

  dng_calendar_time dt;
  dt.Set(2021, 3, 4, 5, 6, 7);
  tag_exif_date_time date(306, dt);
  EXPECT_EQ(date.Count(), 20u);
  const Bytes text = PutValue(date, false);
  // The 19 characters are compared without the terminator, which is the twentieth counted byte.
  EXPECT_EQ(std::string(text.begin(), text.end() - 1), "2021:03:04 05:06:07");
  EXPECT_EQ(text.back(), 0);

  const uint8_t icc[4] = {1, 2, 3, 4};
  EXPECT_EQ(tag_icc_profile(icc, 4).Count(), 4u);
  EXPECT_EQ(tag_icc_profile(icc, 4).Code(), 34675);
  // Either a null pointer or a zero length makes the profile empty, whatever the other argument
  // says.
  EXPECT_EQ(tag_icc_profile(nullptr, 4).Count(), 0u);
  EXPECT_EQ(tag_icc_profile(icc, 0).Count(), 0u);
}

TEST(DngTagWriter, SizeMatchesBytesWritten) {
  const uint8_t data[7] = {1, 2, 3, 4, 5, 6, 7};
  tag_uint8_ptr odd(700, data, 7);
  tag_uint16 s(256, 1);
  tag_string name(50936, Text("Camera Standard"));
  dng_tiff_directory dir;
  dir.Add(&odd);
  dir.Add(&s);
  dir.Add(&name);
  const Bytes b = PutDirectory(dir);
  EXPECT_EQ(b.size(), dir.Size());
  // Count, three 12-byte entries and link, then 7 bytes padded to 8, and 15 characters plus
  // terminator making 16. The short stays inline and adds nothing.
  EXPECT_EQ(dir.Size(), 2u + 36 + 4 + 8 + 16);
}

TEST(DngTagWriter, BasicTagSet) {
  dng_ifd ifd;
  ifd.fNewSubFileType = 0;
  ifd.fImageWidth = 100;
  ifd.fImageLength = 50;
  ifd.fSamplesPerPixel = 3;
  ifd.fBitsPerSample[0] = 12;
  ifd.fPhotometricInterpretation = 2;
  ifd.fCompression = 1;
  ifd.fUsesStrips = true;
  ifd.fTileWidth = 100;
  ifd.fTileLength = 20;

  dng_tiff_directory dir;
  // The constructor itself registers the tags. A height of 50 in strips of 20 rows needs 3 strips,
  // the last one partial.
  dng_basic_tag_set tags(dir, ifd);
  EXPECT_EQ(tags.TileCount(), 3u);

  std::vector<uint16_t> codes;
  for (uint32_t i = 0; i < dir.EntryCount(); i++)
    codes.push_back(dir.Entry(i)->Code());
  EXPECT_EQ(codes, (std::vector<uint16_t>{254, 256, 257, 258, 259, 262, 266,
                                          273, 277, 278, 279, 284}));

  // Offsets and byte counts can be filled in after the tags are registered, as long as that
  // happens before the directory is written; the size stays the same.
  tags.SetTileOffset(2, 0x11223344);
  tags.SetTileByteCount(0, 7);
  const Bytes b = PutDirectory(dir);
  EXPECT_EQ(b.size(), dir.Size());

  ifd.fUsesStrips = false;
  ifd.fUsesTiles = true;
  ifd.fTileWidth = 64;
  ifd.fTileLength = 64;
  ifd.fBitsPerSample[0] = 16;
  ifd.fSampleFormat[0] = 3;
  ifd.fPredictor = 2;
  // A fresh directory is needed because the first one still lists the strip tags.
  dng_tiff_directory tiled;
  dng_basic_tag_set tileTags(tiled, ifd);
  codes.clear();
  for (uint32_t i = 0; i < tiled.EntryCount(); i++)
    codes.push_back(tiled.Entry(i)->Code());
  // Tiling replaces 273, 278 and 279 with 322 to 325, while the predictor and the sample format
  // bring in 317 and 339.
  EXPECT_EQ(codes, (std::vector<uint16_t>{254, 256, 257, 258, 259, 262, 277,
                                          284, 317, 322, 323, 324, 325, 339}));
}

}  // namespace tag_writer_test
