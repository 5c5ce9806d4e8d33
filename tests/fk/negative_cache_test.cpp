// The negative cache on folders and files the tests write: the index and
// its eviction, stores through the thread-free path, loads of cache files
// made byte by byte (damaged ones too), purging, and a whole read that
// stores on the cache thread and then loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_negative_cache.h"
#include "fk/host/fk_read_negative.h"
#include "fk/pipe/fk_image.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/settings/fk_default_manager.h"
#include "tests/fk/engine_dng_fixture.h"
#include "tests/fk/fk_test_support.h"

namespace negative_cache_test {

namespace fs = std::filesystem;

// Byte i is seed * 31 + i, cut to eight bits: seed 1 gives 31 to 46 and seed 2 gives 62 to 77, so
// the small seeds used here make distinct keys.
dng_md5_fingerprint Key(uint8_t seed) {
  dng_md5_fingerprint key;
  for (int i = 0; i < 16; ++i) key.data[i] = uint8_t(seed * 31 + i);
  return key;
}

// A file that cannot be opened gives an empty string, just as an empty file does, so the result
// alone does not prove that the file exists.
std::string ReadAll(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      out.append(buffer, n);
    std::fclose(f);
  }
  return out;
}

// An image whose samples tell row, column and plane apart.
std::unique_ptr<dng_image> Ramp(uint32_t rows, uint32_t cols, uint32_t planes) {
  auto image = std::make_unique<fk_image>(
      dng_rect_int32(0, 0, int32_t(rows), int32_t(cols)), planes,
      kPixelType_uint16, DefaultMemoryAllocator());
  std::vector<uint16_t> samples(size_t(rows) * cols * planes);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c)
      for (uint32_t p = 0; p < planes; ++p)
        samples[(size_t(r) * cols + c) * planes + p] =
            uint16_t(1000 * p + 10 * r + c);
  // The planes of one pixel lie side by side in the vector, so the next column is `planes` samples
  // on and the next row planes * cols. Steps count samples, not bytes.
  dng_pixel_buffer buffer;
  buffer.fArea = image->Bounds();
  buffer.fPlanes = planes;
  buffer.fColStep = int32_t(planes);
  buffer.fRowStep = int32_t(planes * cols);
  buffer.fPixelType = kPixelType_uint16;
  buffer.fPixelSize = 2;
  buffer.fData = samples.data();
  image->StorePixels(buffer);
  return image;
}

// Fetches one sample into a local through the dng_image interface, so it works for whatever image
// class the negative holds. With a single pixel the row and column steps do not matter.
uint16_t SampleAt(const dng_image& image, int32_t row, int32_t col,
                  uint32_t plane) {
  uint16_t value = 0;
  dng_pixel_buffer buffer;
  buffer.fArea = dng_rect_int32(row, col, row + 1, col + 1);
  buffer.fPlane = plane;
  buffer.fPixelType = kPixelType_uint16;
  buffer.fPixelSize = 2;
  buffer.fData = &value;
  image.FetchPixels(buffer);
  return value;
}

// Builds a store request by hand, without a negative. Rows are two thirds of columns, so side 90
// asks for 90 x 60, and without a small side both images get the same size. The source is 60 x 40
// whatever the side, so only side 60 matches it 1:1.
std::unique_ptr<fk_negative_cache_request> Request(uint8_t seed, uint32_t side,
                                                   uint32_t smallSide = 0) {
  auto r = std::make_unique<fk_negative_cache_request>();
  r->fKey = Key(seed);
  r->fBuildNumber = fk_negative::kStage3BuildNumber;
  r->fLongSide = side;
  r->fFullSource = 1;
  r->fStage3Scale = 0.5;
  r->fLargeCols = side;
  r->fLargeRows = side * 2 / 3;
  r->fSmallCols = smallSide ? smallSide : side;
  r->fSmallRows = smallSide ? smallSide * 2 / 3 : side * 2 / 3;
  r->fSource = Ramp(40, 60, 3);
  return r;
}

class NegativeCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder is made before the cache, which turns to the engine's own folder when the path it
    // is given cannot be opened.
    dir_ = folders_.dir() / "cache";
    fs::create_directories(dir_);
    dng_utf8_string path;
    path.AssignText(dir_.c_str());
    cache_ = std::make_unique<fk_negative_cache>(path, 1.0);
  }

  // Reads the index from disk with an object of its own, so the tests see what a store wrote and
  // not what cache_ may hold in memory.
  std::vector<fk_negative_cache_entry> Entries() {
    fk_base_directory folder(dir_);
    fk_negative_cache_index index(folder);
    EXPECT_TRUE(index.Read());
    std::vector<fk_negative_cache_entry> out;
    for (uint32_t i = 0; i < index.Count(); ++i) out.push_back(index.Entry(i));
    return out;
  }

  std::string File(uint32_t number) {
    return dir_ + "/" + NegativeCacheFileName(number);
  }

  // The channel count matters to Load, which refuses a cache file whose plane count differs from
  // it.
  std::unique_ptr<fk_negative> Negative(fk_host& host, uint32_t channels = 3) {
    auto negative = fk_negative::Make(host);
    negative->SetColorChannels(channels);
    return negative;
  }

  // Members are destroyed in reverse order, so cache_ goes before folders_, in whose directory it
  // works.
  fktest::EngineFolders folders_;
  std::string dir_;
  std::unique_ptr<fk_negative_cache> cache_;
};

TEST_F(NegativeCacheTest, FirstStoreMakesTheIndexAndFileOne) {
  fk_host host;
  cache_->Store(host, *Request(1, 90));
  ASSERT_TRUE(fs::exists(dir_ + "/Index.dat"));
  ASSERT_TRUE(fs::exists(File(1)));
  EXPECT_EQ(NegativeCacheFileName(1), "Cache0000000001.dat");
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].fKey, Key(1));
  EXPECT_EQ(entries[0].fFileNumber, 1u);
  EXPECT_EQ(entries[0].fLongSide, 90u);
  EXPECT_EQ(entries[0].fFileSize, fs::file_size(File(1)));
  // The index is a four-byte version word followed by one 44-byte record per entry.
  EXPECT_EQ(fs::file_size(dir_ + "/Index.dat"), 4u + 44u);
}

TEST_F(NegativeCacheTest, StoringAgainRewritesOnlyForALargerSide) {
  fk_host host;
  cache_->Store(host, *Request(1, 90));
  const std::string first = ReadAll(File(1));

  // The stored long side of 90 already covers an equal or smaller request, so neither the file's
  // bytes nor the listed side may change.
  for (uint32_t side : {90u, 60u}) {
    cache_->Store(host, *Request(1, side));
    EXPECT_EQ(ReadAll(File(1)), first) << side;
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].fLongSide, 90u);
  }

  // A larger side overwrites file 1 and updates its entry; a second entry under the same key would
  // leave the old file taking up space.
  cache_->Store(host, *Request(1, 120));
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].fFileNumber, 1u);
  EXPECT_EQ(entries[0].fLongSide, 120u);
  EXPECT_NE(ReadAll(File(1)), first);
  EXPECT_FALSE(fs::exists(File(2)));
}

TEST_F(NegativeCacheTest, APurgeRemovesOnlyTheCachesOwnFiles) {
  fk_host host;
  cache_->Store(host, *Request(1, 40));
  cache_->Store(host, *Request(2, 40));
  ASSERT_TRUE(fs::exists(File(2)));
  // Files of the user's in a folder the user chose.
  for (const char* name :
       {"notes.txt", "Cache-notes.dat", "Cache12.dat", "CacheABCDEFGHIJ.dat"})
    fktest::WriteFile(dir_ + "/" + name, "mine");
  // This file is in no index and its name differs in case, yet it must go: the purge works by
  // name, "Cache", ten digits and ".dat", ignoring case. "Cache12.dat" has too few digits and
  // "CacheABCDEFGHIJ.dat" has letters in their place, so both stay.
  fktest::WriteFile(dir_ + "/cache0000000007.DAT", "ours");

  PurgeNegativeCache(fk_base_directory(dir_));
  EXPECT_FALSE(fs::exists(dir_ + "/Index.dat"));
  EXPECT_FALSE(fs::exists(File(1)));
  EXPECT_FALSE(fs::exists(File(2)));
  EXPECT_FALSE(fs::exists(dir_ + "/cache0000000007.DAT"));
  for (const char* name :
       {"notes.txt", "Cache-notes.dat", "Cache12.dat", "CacheABCDEFGHIJ.dat"})
    EXPECT_TRUE(fs::exists(dir_ + "/" + name)) << name;
}

// An "Index.dat" that is not the cache's (the preset and profile folders
// have their own) is neither deleted nor rewritten, and nothing is stored
// beside it.
TEST_F(NegativeCacheTest, AForeignIndexIsLeftAloneAndTheCacheStaysOff) {
  fk_host host;
  cache_->Store(host, *Request(1, 40));
  const std::string first = ReadAll(File(1));
  // The lengths are passed explicitly because the version word contains zero bytes, which would
  // end a C string. The last entry has the right version, 5, but its five further bytes do not
  // make a whole 44-byte record.
  const struct {
    const char* what;
    std::string bytes;
  } foreign[] = {
      {"another version", std::string("\x06\0\0\0", 4)},
      {"another program's list", "Presets\nPortrait.xmp\n"},
      {"ours in part", std::string("\x05\0\0\0", 4) + "short"},
  };
  for (const auto& f : foreign) {
    SCOPED_TRACE(f.what);
    fktest::WriteFile(dir_ + "/Index.dat", f.bytes);
    cache_->Store(host, *Request(3, 40));
    EXPECT_EQ(ReadAll(dir_ + "/Index.dat"), f.bytes);
    PurgeNegativeCache(fk_base_directory(dir_));
    EXPECT_EQ(ReadAll(dir_ + "/Index.dat"), f.bytes);
    EXPECT_FALSE(fs::exists(File(2)));
    const fk_base_directory folder(dir_);
    fk_negative_cache_index index(folder);
    // Read fails on these bytes but succeeds in a folder with no index at all, as the trim test
    // relies on. That difference separates a new folder from one that belongs to something else.
    EXPECT_FALSE(index.Read());
  }
}

// Links planted at the names the cache writes, pointing at the user's own
// files: a store replaces the links with private files of its own and the
// linked files keep their bytes and permissions.
TEST_F(NegativeCacheTest, PlantedLinksAreReplacedNeverWrittenThrough) {
  fk_host host;
  const std::string victims = folders_.dir() / "victims";
  fs::create_directories(victims);
  const std::string victimIndex = victims + "/index",
                    victimCache = victims + "/cache";
  fktest::WriteFile(victimIndex, "29 bytes of the user's notes");
  fktest::WriteFile(victimCache, "another file of the user's");
  // The mode differs from the 0600 that the cache gives its own files, so a permission change made
  // through the link would show.
  fs::permissions(victimIndex, fs::perms(0640));
  fs::create_symlink(victimIndex, dir_ + "/Index.dat");
  fs::create_symlink(victimCache, File(1));

  // The linked notes are not a valid index. Had the store read them through the link, it would
  // have taken the index for a foreign one and written nothing, so the entry found below also
  // shows that the link is not followed for reading.
  cache_->Store(host, *Request(1, 90));
  EXPECT_EQ(ReadAll(victimIndex), "29 bytes of the user's notes");
  EXPECT_EQ(ReadAll(victimCache), "another file of the user's");
  EXPECT_EQ(fs::status(victimIndex).permissions(), fs::perms(0640));
  for (const std::string& path : {dir_ + "/Index.dat", File(1)}) {
    SCOPED_TRACE(path);
    // Checked apart from the mode, because fs::status follows links and would report the target's
    // permissions.
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));
  }
  ASSERT_EQ(Entries().size(), 1u);
  // Only the cache's two files and nothing temporary.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);

  // A link at a listed cache file's name is not read.
  fs::remove(File(1));
  // The real file had to be removed first, since create_symlink fails on a name in use. The index
  // still lists file 1 under this key, so the load gets as far as the link before it gives up.
  fs::create_symlink(victimCache, File(1));
  auto negative = Negative(host);
  EXPECT_FALSE(cache_->Load(host, *negative, Key(1)));
  EXPECT_EQ(ReadAll(victimCache), "another file of the user's");
}

// Covers a folder writable by everyone, one writable by its group, and one writable by everyone
// with the sticky bit, which does not make it acceptable. An empty Path() shows that the chosen
// folder was not taken; Directory() then still has to be a usable object, only not this folder.
TEST_F(NegativeCacheTest, AFolderOthersCanWriteIntoIsRefused) {
  for (const fs::perms mode :
       {fs::perms(0777), fs::perms(0775), fs::perms(01777)}) {
    fs::permissions(dir_, mode);
    dng_utf8_string path;
    path.AssignText(dir_.c_str());
    fk_negative_cache cache(path, 1.0);
    EXPECT_TRUE(cache.Path().IsEmpty());
    ASSERT_NE(cache.Directory(), nullptr);
    EXPECT_FALSE(cache.Directory()->SameAs(fk_base_directory(dir_)));
  }
  fs::permissions(dir_, fs::perms(0700));
}

// A plain file stands where the folder should be. The cache must still get a directory, the
// engine's cache folder, and its empty Path() records that the chosen one is not in use.
TEST_F(NegativeCacheTest, AFolderThatCannotOpenFallsBackToTheEngines) {
  fktest::WriteFile(dir_ + "/a file", "not a folder");
  dng_utf8_string path;
  path.AssignText((dir_ + "/a file").c_str());
  fk_negative_cache cache(path, 1.0);
  EXPECT_TRUE(cache.Path().IsEmpty());
  ASSERT_NE(cache.Directory(), nullptr);
  auto engineFolder =
      folders_.fs().SpecialDirectory(fk_special_engine_cache, false);
  EXPECT_TRUE(cache.Directory()->SameAs(*engineFolder));
}

TEST_F(NegativeCacheTest, TrimDropsTheLeastRecentlyUsedFirst) {
  fk_base_directory folder(dir_);
  fk_negative_cache_index index(folder);
  ASSERT_TRUE(index.Read());
  const uint64_t times[] = {300, 100, 400, 200};
  for (uint32_t i = 0; i < 4; ++i) {
    fk_negative_cache_entry e;
    e.fKey = Key(uint8_t(i));
    e.fFileNumber = i + 1;
    // The files on disk hold one byte each, so the expected total can only come from the sizes in
    // the entries. Trimming needs the files themselves just to delete them.
    e.fFileSize = 5000;  // 8192 once rounded
    e.fLastUse = times[i];
    index.Append(e);
    fktest::WriteFile(File(i + 1), "x");
  }
  // Index 4 + 4 x 48 bytes rounds to 4096.
  EXPECT_EQ(index.RoundedSize(), 4096u + 4 * 8192u);
  // The total is 4096 + 4 x 8192 = 36864 and the limit is 20480. Dropping time 100 leaves 28672,
  // still too much; dropping time 200 leaves exactly 20480, which is within the limit.
  index.Trim(4096 + 2 * 8192);
  ASSERT_EQ(index.Count(), 2u);
  // After trimming, the entries stand newest first and not in the order they were appended: file 3
  // with time 400 comes before file 1 with time 300.
  EXPECT_EQ(index.Entry(0).fLastUse, 400u);
  EXPECT_EQ(index.Entry(1).fLastUse, 300u);
  EXPECT_FALSE(fs::exists(File(2)));  // time 100
  EXPECT_FALSE(fs::exists(File(4)));  // time 200
  EXPECT_TRUE(fs::exists(File(1)));
  EXPECT_TRUE(fs::exists(File(3)));
}

TEST_F(NegativeCacheTest, FutureUseTimesReadAsNow) {
  fk_base_directory folder(dir_);
  {
    fk_negative_cache_index index(folder);
    ASSERT_TRUE(index.Read());
    fk_negative_cache_entry e;
    // This is the largest signed 64-bit value, far beyond the current time.
    e.fLastUse = ~uint64_t(0) >> 1;
    index.Append(e);
    ASSERT_TRUE(index.Write());
  }
  fk_negative_cache_index index(folder);
  ASSERT_TRUE(index.Read());
  ASSERT_EQ(index.Count(), 1u);
  // Trimming drops the smallest time first, so an entry left with a time in the future would
  // outlast entries that are really in use. Reading therefore caps it at the present.
  EXPECT_LE(index.Entry(0).fLastUse, folders_.fs().CurrentTime());
}

TEST_F(NegativeCacheTest, StoredImagesLoadBack) {
  fk_host host;
  // Stores a 60 x 40 large image and a 30 x 20 small one, so that the size of the loaded image
  // tells which of them was chosen.
  cache_->Store(host, *Request(1, 60, 30));
  const std::string bytes = ReadAll(File(1));
  fk_host reader;
  // A small view takes the small image.
  reader.SetPreferredSize(30);
  auto negative = Negative(reader);
  ASSERT_TRUE(cache_->Load(reader, *negative, Key(1)));
  EXPECT_TRUE(negative->LoadedFromCache());
  ASSERT_NE(negative->Stage1Image(), nullptr);
  EXPECT_EQ(negative->Stage1Image()->Size(), dng_point_int32(20, 30));
  EXPECT_DOUBLE_EQ(negative->Stage3Scale(), 0.5);

  // No stored image reaches 1000, so the larger one is taken instead of the load failing.
  reader.SetPreferredSize(1000);
  auto large = Negative(reader);
  ASSERT_TRUE(cache_->Load(reader, *large, Key(1)));
  EXPECT_EQ(large->Stage1Image()->Size(), dng_point_int32(40, 60));
  // The source resampled 1:1 keeps its samples.
  EXPECT_EQ(SampleAt(*large->Stage1Image(), 3, 7, 2), 2037);

  // Another key or build number finds nothing.
  auto other = Negative(reader);
  EXPECT_FALSE(cache_->Load(reader, *other, Key(2)));
}

// A cache file written byte by byte.
class CacheFile {
 public:
  explicit CacheFile(bool big) : big_(big) {}
  CacheFile& U32(uint32_t v) {
    // Takes the most significant byte first for big-endian and last for little-endian: 5 becomes
    // 00 00 00 05 or 05 00 00 00.
    for (int i = 0; i < 4; ++i)
      s_.push_back(char(v >> (big_ ? 24 - 8 * i : 8 * i)));
    return *this;
  }
  // Raw bytes go in unswapped, so pixels have to arrive in the file's byte order already, while
  // the key is the same in both.
  CacheFile& Raw(const void* p, size_t n) {
    s_.append(static_cast<const char*>(p), n);
    return *this;
  }
  CacheFile& Real64(double d) {
    // Copies the bit pattern of the double into an integer, so that shifts can put out its bytes
    // in either order.
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i)
      s_.push_back(char(v >> (big_ ? 56 - 8 * i : 8 * i)));
    return *this;
  }
  std::string& str() { return s_; }

 private:
  bool big_;
  std::string s_;
};

// One stored image: sides in pixels, the data's offset from the start of the file and its length
// in bytes. Written out, it is five 32-bit words, 20 bytes.
struct Descriptor {
  uint32_t width, height, bytesPerSample, offset, length;
};

// Header through the descriptors; `pixels` follow at the end.
std::string MakeCacheFile(bool big, const dng_md5_fingerprint& key,
                          uint32_t planes, uint32_t extraLength,
                          const std::string& extra,
                          const std::vector<Descriptor>& descriptors,
                          uint32_t declaredCount, const std::string& pixels) {
  // The extra length and the descriptor count are passed apart from the data they describe, so a
  // test can make the header disagree with what follows. The leading 5 is the version word, and no
  // separate byte-order mark is written.
  CacheFile f(big);
  f.U32(5).Raw(key.data, 16).U32(fk_negative::kStage3BuildNumber);
  f.Real64(2.0).U32(planes).U32(extraLength).Raw(extra.data(), extra.size());
  f.U32(declaredCount);
  for (const Descriptor& d : descriptors)
    f.U32(d.width)
        .U32(d.height)
        .U32(d.bytesPerSample)
        .U32(d.offset)
        .U32(d.length);
  f.Raw(pixels.data(), pixels.size());
  return f.str();
}

class NegativeCacheLoad : public NegativeCacheTest {
 protected:
  // Lists file 1 under Key(1) and writes its bytes.
  void Install(const std::string& bytes) {
    fk_base_directory folder(dir_);
    fk_negative_cache_index index(folder);
    ASSERT_TRUE(index.Read());
    // The entry is made only for an empty index. A later call replaces the file's bytes but leaves
    // the listed size as it was, so a test that changes the length has to remove the index first.
    if (index.Count() == 0) {
      fk_negative_cache_entry e;
      e.fKey = Key(1);
      e.fBuildNumber = fk_negative::kStage3BuildNumber;
      e.fFileNumber = 1;
      e.fFileSize = uint32_t(bytes.size());
      index.Append(e);
      ASSERT_TRUE(index.Write());
    }
    fktest::WriteFile(File(1), bytes);
  }

  // The negative is kept in last_ whether or not the load worked, so a test can look at its images
  // after the local host is gone.
  bool Load(uint32_t channels = 3) {
    fk_host host;
    auto negative = Negative(host, channels);
    const bool loaded = cache_->Load(host, *negative, Key(1));
    last_ = std::move(negative);
    return loaded;
  }

  // A 2 x 3 image of 3 planes: 36 bytes.
  static std::string Pixels(bool big) {
    std::string s;
    for (int i = 0; i < 18; ++i) {
      // The high byte counts samples and the low byte stays 7, so a wrong byte order shows: sample
      // 5 is 0x0507 and would read as 0x0705.
      const uint16_t v = uint16_t(0x0100 * i + 7);
      if (big) {
        s.push_back(char(v >> 8));
        s.push_back(char(v));
      } else {
        s.push_back(char(v));
        s.push_back(char(v >> 8));
      }
    }
    return s;
  }

  // Where the pixels start after `count` descriptors and no extra data.
  static uint32_t DataOffset(uint32_t count, uint32_t extra = 0) {
    // In order: version, key, build number, scale, plane count, extra length, the extra data,
    // descriptor count and 20 bytes per descriptor. One descriptor without extra data puts the
    // pixels at 64, twelve put them at 284. A change to the header written by MakeCacheFile has to
    // be matched here.
    return 4 + 16 + 4 + 8 + 4 + 4 + extra + 4 + 20 * count;
  }

  std::unique_ptr<fk_negative> last_;
};

TEST_F(NegativeCacheLoad, ReadsEitherByteOrder) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big" : "little");
    // Three bytes of extra data move the pixels to offset 67, so 16-bit samples have to be read
    // from an odd position.
    Install(MakeCacheFile(big, Key(1), 3, 3, "xyz",
                          {{3, 2, 2, DataOffset(1, 3), 36}}, 1, Pixels(big)));
    ASSERT_TRUE(Load());
    const dng_image& image = *last_->Stage1Image();
    EXPECT_EQ(image.Size(), dng_point_int32(2, 3));
    // Sample 3 x 1 + 2 is the sixth of 18.
    EXPECT_EQ(SampleAt(image, 0, 1, 2), 0x0507);
    // Row 1, column 2, plane 0 is sample (1 * 3 + 2) * 3 = 15, hence 0x0F07.
    EXPECT_EQ(SampleAt(image, 1, 2, 0), 0x0F07);
    EXPECT_DOUBLE_EQ(last_->Stage3Scale(), 2.0);
    ASSERT_NE(last_->CacheData(), nullptr);
    EXPECT_EQ(
        std::string(static_cast<const char*>(last_->CacheData()->Data()), 3),
        "xyz");
  }
}

TEST_F(NegativeCacheLoad, UnusableFilesAnswerFalse) {
  const std::string pixels = Pixels(false);
  // The length is 3 x 2 pixels x 3 planes x 2 bytes = 36, which agrees with the other fields.
  const Descriptor good{3, 2, 2, DataOffset(1), 36};
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t channels;
    bool loads;
  };
  // Four bytes per sample makes a descriptor unusable, so the loader has to pass over it and go
  // on. In `twelve` only the last is usable, beyond the ten that are read; `tenth` also has a
  // usable one at index 9, the last place still looked at.
  std::vector<Descriptor> twelve(12, Descriptor{3, 2, 4, DataOffset(12), 36});
  twelve[11] = Descriptor{3, 2, 2, DataOffset(12), 36};
  std::vector<Descriptor> tenth = twelve;
  tenth[9] = Descriptor{3, 2, 2, DataOffset(12), 36};
  // The first case shows that the base file loads, so each refusal comes from what its case
  // changes. For data past the end, 0xFFFFFFF0 + 36 wraps to 20 in 32 bits, an offset inside the
  // file, so a 32-bit sum would not catch it. The truncated file stops at byte 30, inside the
  // scale, which occupies bytes 24 to 31.
  const Case cases[] = {
      {"good", MakeCacheFile(false, Key(1), 3, 0, "", {good}, 1, pixels), 3,
       true},
      {"plane count unlike the negative's",
       MakeCacheFile(false, Key(1), 3, 0, "", {good}, 1, pixels), 1, false},
      {"another key", MakeCacheFile(false, Key(2), 3, 0, "", {good}, 1, pixels),
       3, false},
      // Only the first ten descriptors are read.
      {"usable one twelfth of 12",
       MakeCacheFile(false, Key(1), 3, 0, "", twelve, 12, pixels), 3, false},
      {"usable one tenth of 12",
       MakeCacheFile(false, Key(1), 3, 0, "", tenth, 12, pixels), 3, true},
      {"bytes per sample 1",
       MakeCacheFile(false, Key(1), 3, 0, "", {{3, 2, 1, DataOffset(1), 36}}, 1,
                     pixels),
       3, false},
      // 65536 x 65536 x 3 x 2 wraps to 0 in 32 bits.
      {"length that wraps",
       MakeCacheFile(false, Key(1), 3, 0, "",
                     {{65536, 65536, 2, DataOffset(1), 0}}, 1, pixels),
       3, false},
      {"data past the end",
       MakeCacheFile(false, Key(1), 3, 0, "", {{3, 2, 2, 0xFFFFFFF0u, 36}}, 1,
                     pixels),
       3, false},
      {"side beyond the image limit",
       MakeCacheFile(false, Key(1), 1, 0, "",
                     {{70000, 1, 2, DataOffset(1), 140000}}, 1, pixels),
       1, false},
      {"extra data longer than the file",
       MakeCacheFile(false, Key(1), 3, 0xFFFFFF00u, "", {good}, 1, pixels), 3,
       false},
      {"version 4", "\x04\0\0\0" + pixels, 3, false},
      {"truncated",
       MakeCacheFile(false, Key(1), 3, 0, "", {good}, 1, "").substr(0, 30), 3,
       false},
  };
  for (const Case& c : cases) {
    // Without an index Install lists the file anew with this case's size; otherwise the size from
    // the first case would stay.
    fs::remove(dir_ + "/Index.dat");
    Install(c.bytes);
    // Bad files have to be answered with false and not with an exception, because the caller can
    // then go on without the cache.
    EXPECT_EQ(Load(c.channels), c.loads) << c.what;
  }
}

// Values outside the range are moved to its nearer end and not rejected: 500 and 0 become 1024,
// 5000 becomes 2048.
TEST(NegativeCacheSettings, LargePreviewSizeStaysIn1024To2048) {
  const struct {
    uint32_t set, get;
  } cases[] = {{500, 1024}, {5000, 2048}, {1500, 1500}, {0, 1024}};
  for (const auto& c : cases) {
    SetNegativeCacheLargePreviewSize(c.set);
    EXPECT_EQ(GetNegativeCacheLargePreviewSize(), c.get) << c.set;
  }
  // The size is shared by the whole process, so it is left at a fixed value for the tests that run
  // after this one.
  SetNegativeCacheLargePreviewSize(1024);
}

// Callers need not ask whether a cache exists: loading answers false, adding does nothing and the
// directory is null. The test relies on no cache being set up at this point, which is why the
// thread test below terminates its own.
TEST(NegativeCacheSettings, WithoutACacheNothingHappens) {
  EXPECT_FALSE(NegativeCacheExists());
  fk_host host;
  auto negative = fk_negative::Make(host);
  EXPECT_FALSE(LoadNegativeFromCache(host, *negative, Key(1)));
  EXPECT_NO_THROW(AddNegativeToCache(host, *negative, Key(1)));
  EXPECT_EQ(GetNegativeCacheDirectory(), nullptr);
}

// The whole path: a read stores on the cache thread, the next read loads.
TEST(NegativeCacheThread, AReadStoresAndTheNextLoads) {
  fktest::Watchdog watchdog;
  fktest::EngineFolders folders;
  const std::string images = folders.dir() / "images";
  const std::string cacheDir = folders.dir() / "my cache";
  fs::create_directories(images);
  fs::create_directories(cacheDir);
  fk_host writer;
  auto dng = fktest::WriteTestDng(writer, 64, 96);
  // The DNG is copied out of its stream once, so that each read below can open a fresh stream on
  // the same bytes.
  std::string bytes(size_t(dng->TotalLength()), '\0');
  dng->SeekForReading(0);
  dng->ReadBytes(bytes.data(), uint32_t(bytes.size()));
  fktest::WriteFile(images + "/IMG.DNG", bytes);

  CreateDefaultManager();
  fk_engine_preferences prefs;
  // The current preferences are fetched and only the path is changed, which leaves the others as
  // they were. This has to come before InitializeNegativeCache, which takes the folder from them.
  GetDefaultManager()->GetPreferences(prefs);
  prefs.fNegativeCachePath.AssignText(cacheDir.c_str());
  GetDefaultManager()->SetPreferences(prefs);
  InitializeNegativeCache();
  ASSERT_TRUE(NegativeCacheExists());

  auto read = [&](bool needsImage) {
    fk_host host;
    host.SetSourceName("IMG.DNG");
    std::unique_ptr<fk_directory> dir =
        std::make_unique<fk_base_directory>(images);
    host.AdoptSourceFolder(dir);
    host.SetForPreview(true);
    host.SetPreferredSize(200);
    host.SetNeedsImage(needsImage);
    dng_stream stream(bytes.data(), uint32_t(bytes.size()));
    auto negative = ReadNegative(host, stream);
    // The store runs on the cache thread after the read has returned. Without this wait the file
    // checks and the next read would race with it.
    WaitForNegativeCacheIdle();
    return negative;
  };

  // A read that needs no image has nothing to store, so not even an index may appear.
  auto metadataOnly = read(false);
  EXPECT_FALSE(fs::exists(cacheDir + "/Index.dat"));

  auto first = read(true);
  EXPECT_FALSE(first->LoadedFromCache());
  EXPECT_TRUE(fs::exists(cacheDir + "/Index.dat"));
  EXPECT_TRUE(fs::exists(cacheDir + "/Cache0000000001.dat"));

  // The same bytes are read by a new host, so the hit can only come from what the first read left
  // in the cache.
  auto second = read(true);
  EXPECT_TRUE(second->LoadedFromCache());
  ASSERT_NE(second->Stage3Image(), nullptr);
  EXPECT_EQ(second->Stage3Image()->Planes(), 3u);

  DisableNegativeCache();
  // The entry is still on disk, but while the cache is disabled the read has to work from the DNG
  // itself.
  EXPECT_FALSE(read(true)->LoadedFromCache());
  EnableNegativeCache();

  // Taken down in the reverse order of the set-up: first the cache, then the manager whose
  // preferences configured it.
  TerminateNegativeCache();
  EXPECT_FALSE(NegativeCacheExists());
  DestroyDefaultManager();
}

}  // namespace negative_cache_test
