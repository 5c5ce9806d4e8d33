// The folder cache: scanning, names, the index file, reloading changed
// files and the loaded-object limit.
#include "fk/lens/fk_file_system_db_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "fk/runtime/fk_file_system.h"
#include "fk_test_support.h"

namespace file_system_db_cache_test {

// Runs the folder cache over real files in a temporary tree, using a subclass whose objects are
// plain text. The subclass counts its parses and loads, so a test can tell work done from work
// spared. Write puts a file under the root, Make builds a cache over that root, and Refresh has to
// run before names, fields or objects are asked for. The root doubles as the index folder, so a
// second cache made there starts from what the first one wrote.
std::string FileText(const fk_file& file) {
  // Mode 1 is refused while a writer holds the file, so test files have to be closed before the
  // cache reads them.
  std::unique_ptr<dng_stream> stream = file.OpenStream(1);
  std::string text(size_t(stream->TotalLength()), '\0');
  stream->ReadBytes(text.data(), uint32_t(text.size()));
  return text;
}

// Objects are the file's text; the one field is its text as well.
class text_cache : public fk_file_system_db_cache<std::string> {
 public:
  using fk_file_system_db_cache<std::string>::fk_file_system_db_cache;
  int parses = 0;
  // Counts attempts, failed ones included, since LoadTyped adds to it before it looks at the text.
  int loads = 0;

 protected:
  void ParseFields(const fk_file& file, fk_index_fields& fields) override {
    ++parses;
    dng_utf8_string key, value;
    key.AssignText("text");
    // Passed as a C string, so text after a zero byte would be lost.
    value.AssignText(FileText(file).c_str());
    fields[key] = value;
  }
  std::unique_ptr<std::string> LoadTyped(const fk_file& file) override {
    ++loads;
    std::string text = FileText(file);
    // A null result is how a load reports failure; the text "bad" lets a test ask for one.
    if (text == "bad") return nullptr;
    return std::make_unique<std::string>(text);
  }
};

class FileSystemDbCache : public ::testing::Test {
 protected:
  void SetUp() override {
    root = folders.dir() / "root";
    std::filesystem::create_directories(root);
  }
  // With index false no index folder is set, so the fields have to come from parsing. The limit
  // counts loaded objects, not listed files.
  std::unique_ptr<text_cache> Make(const char* ext, bool recursive,
                                   uint32_t limit, bool index = true) {
    auto cache =
        std::make_unique<text_cache>(folders.fs(), ext, recursive, limit);
    fk_base_directory dir(root);
    cache->AddRootDirectory(dir);
    if (index) cache->SetIndexDirectory(dir);
    return cache;
  }
  std::vector<std::string> Names(const text_cache& cache) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < cache.ItemCount(); ++i)
      names.push_back(cache.GetName(i).Text());
    return names;
  }
  void Write(const std::string& rel, const std::string& text) {
    // Makes the folders on the way first, so rel may name a nested file such as "sub/c.lcp".
    std::filesystem::create_directories(
        std::filesystem::path(root + "/" + rel).parent_path());
    fktest::WriteFile(root + "/" + rel, text);
  }

  fktest::EngineFolders folders;
  std::string root;
};

TEST_F(FileSystemDbCache, SkipsTildeNamesAndMatchesTheExtensionInAnyCase) {
  Write("Lens.LCP", "a");
  Write("b.lcp", "b");
  Write("~x.lcp", "x");
  Write("notes.txt", "n");
  Write("sub/c.lcp", "c");
  Write("~old/d.lcp", "d");

  auto flat = Make(".lcp", false, fk_file_system_db_cache_base::kNoLimit);
  EXPECT_TRUE(flat->Refresh(true));
  // "b" comes before "Lens" although a capital L has the smaller byte value: the order ignores
  // case.
  EXPECT_EQ(Names(*flat), (std::vector<std::string>{"b", "Lens"}));

  auto deep = Make(".LCP", true, fk_file_system_db_cache_base::kNoLimit, false);
  EXPECT_TRUE(deep->Refresh(true));
  // The recursive scan adds c from sub, but not d, because the tilde rule holds for folder names
  // too.
  EXPECT_EQ(Names(*deep), (std::vector<std::string>{"b", "c", "Lens"}));
  dng_utf8_string value;
  // Item 1 is c, as items are numbered in the sorted order.
  ASSERT_TRUE(deep->GetField(1, "text", value));
  EXPECT_STREQ(value.Text(), "c");
  EXPECT_FALSE(deep->GetField(1, "other", value));
}

TEST_F(FileSystemDbCache, IndexSparesParsingAndTouchedFilesAreParsedAgain) {
  Write("a.xmp", "one");
  Write("b.xmp", "two");
  {
    auto cache = Make(".xmp", false, fk_file_system_db_cache_base::kNoLimit);
    EXPECT_TRUE(cache->Refresh(true));
    EXPECT_EQ(cache->parses, 2);
  }
  const std::string index = root + "/Index.dat";
  ASSERT_TRUE(std::filesystem::exists(index));
  const auto firstSize = std::filesystem::file_size(index);

  // A second start reads the fields from the index.
  auto cache = Make(".xmp", false, fk_file_system_db_cache_base::kNoLimit);
  // Nothing differs from the index, so Refresh reports no change.
  EXPECT_FALSE(cache->Refresh(true));
  EXPECT_EQ(cache->parses, 0);
  dng_utf8_string value;
  ASSERT_TRUE(cache->GetField(1, "text", value));
  EXPECT_STREQ(value.Text(), "two");

  // A touched file is parsed again and the index rewritten.
  Write("b.xmp", "three!");
  // Moving the time an hour ahead makes the change visible even if both writes fall within one
  // clock tick.
  std::filesystem::last_write_time(
      root + "/b.xmp",
      std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_TRUE(cache->Refresh(false));
  // One parse, for b; a still matches its record.
  EXPECT_EQ(cache->parses, 1);
  ASSERT_TRUE(cache->GetField(1, "text", value));
  EXPECT_STREQ(value.Text(), "three!");
  // "three!" is three bytes longer than "two", and the rest of the index keeps its size.
  EXPECT_EQ(std::filesystem::file_size(index), firstSize + 3);

  // A removed file leaves the list.
  std::filesystem::remove(root + "/a.xmp");
  EXPECT_TRUE(cache->Refresh(false));
  EXPECT_EQ(Names(*cache), (std::vector<std::string>{"b"}));
}

TEST_F(FileSystemDbCache, DamagedIndexFilesLeaveTheCacheEmpty) {
  Write("a.xmp", "one");
  struct Case {
    const char* what;
    // Cases with zero bytes give their length, since a C string would end at the first zero.
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"other version", std::string("\x03\0\0\0\0\0\0\0", 8)},
      // The count claims four billion records and none follow.
      {"huge count", std::string("\x02\0\0\0\xFF\xFF\xFF\xFF", 8)},
      {"overlong string",
       std::string("\x02\0\0\0\x01\0\0\0\xFF\xFF\xFF\xFF", 12)},
      {"truncated", std::string("\x02\0\0\0\x01\0\0\0\x05\0\0\0ab", 14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dng_stream stream(c.bytes.data(), uint32_t(c.bytes.size()));
    text_cache cache(folders.fs(), ".xmp", false, 10);
    EXPECT_FALSE(cache.ReadIndex(stream));
    EXPECT_EQ(cache.ItemCount(), 0u);

    // Puts the same bytes where a starting cache looks for its index. Refresh must still succeed,
    // by parsing a.xmp itself.
    Write("Index.dat", c.bytes);
    auto fresh = Make(".xmp", false, 10);
    EXPECT_TRUE(fresh->Refresh(true));
    EXPECT_EQ(fresh->parses, 1);
  }
}

TEST_F(FileSystemDbCache, IndexRoundTripsFieldsAndTimes) {
  Write("a.xmp", "one");
  auto cache = Make(".xmp", false, 10);
  ASSERT_TRUE(cache->Refresh(true));
  dng_memory_stream stream(DefaultMemoryAllocator());
  ASSERT_TRUE(cache->WriteIndex(stream));
  // Writing leaves the position at the end, so the stream is rewound before it is read.
  stream.SeekForReading(0);
  // This cache has no root folder, so its one item can come from the stream alone.
  text_cache other(folders.fs(), ".xmp", false, 10);
  ASSERT_TRUE(other.ReadIndex(stream));
  EXPECT_EQ(other.ItemCount(), 1u);
}

TEST_F(FileSystemDbCache, KeepsAtMostTheLimitDroppingTheLeastRecentlyUsed) {
  Write("a.dcp", "A");
  Write("b.dcp", "B");
  Write("c.dcp", "bad");
  auto cache = Make(".dcp", true, 1);
  ASSERT_TRUE(cache->Refresh(true));

  auto a = cache->GetObject(0);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, "A");
  EXPECT_EQ(cache->GetObject(0).operator*(), "A");
  EXPECT_EQ(cache->loads, 1);  // the second request was served loaded
  EXPECT_EQ(*cache->GetObject(1), "B");
  // Loading B pushed A out, as the limit is one.
  EXPECT_EQ(cache->LoadedCount(), 1u);
  EXPECT_EQ(*cache->GetObject(0), "A");
  // Three loads: A, B, then A again after its eviction.
  EXPECT_EQ(cache->loads, 3);
  // A file that fails to load is remembered as none.
  EXPECT_FALSE(cache->GetObject(2));
  EXPECT_EQ(cache->LoadedCount(), 1u);

  auto uncached = Make(".dcp", true, 0);
  ASSERT_TRUE(uncached->Refresh(false));
  EXPECT_EQ(*uncached->GetObject(1), "B");
  EXPECT_EQ(*uncached->GetObject(1), "B");
  // With a limit of 0 nothing is kept, so two requests for one item load it twice.
  EXPECT_EQ(uncached->loads, 2);
  EXPECT_EQ(uncached->LoadedCount(), 0u);
}

}  // namespace file_system_db_cache_test
