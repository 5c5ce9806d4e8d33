// The decoder's output depends on the stream alone: every file of the JPEG
// corpus decodes to the same pixels whatever the allocator left in fresh
// memory. A child process decodes the corpus under a chosen fill byte and
// writes one digest per decode; two fills must give the same digests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jpeg_test_util.h"
#include "self_run.h"
#include "temp_folder.h"
#include "test_env.h"

namespace mxtest {
namespace heap_independence_test {

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(JpegDataPath("")))
    if (entry.path().extension() == ".jpg")
      files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

uint64_t Digest(const Decoded& d) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(uint64_t(uint32_t(d.status)));
  mix(d.header.width);
  mix(d.header.height);
  for (uint8_t b : d.image.pixels) mix(b);
  return h;
}

// Run only as the child of the test below.
TEST(HeapIndependence, DISABLED_WriteCorpusDigests) {
  const char* out = std::getenv("TW_DIGEST_FILE");
  ASSERT_NE(out, nullptr);
  std::ofstream file(out);
  for (const std::string& path : CorpusFiles()) {
    const Bytes jpeg = ReadFile(path);
    for (int32_t space : {MXJPEGColorSpaceUnknown, MXJPEGColorSpaceGray})
      for (bool eighth : {false, true})
        file << path << ' ' << space << ' ' << eighth << ' '
             << Digest(Decode(jpeg, {space, eighth, true})) << '\n';
  }
}

TEST(HeapIndependence, TheCorpusDecodesAlikeUnderTwoFillBytes) {
  MX_REQUIRE_SHARED_DATA();
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::string digests[2];
  const char* fills[2] = {"35", "202"};
  for (int i = 0; i < 2; ++i) {
    const std::string out = folder / ("digests" + std::to_string(i));
    const int status = twtest::RunSelf(
        "HeapIndependence.DISABLED_WriteCorpusDigests",
        {{"TW_DIGEST_FILE", out},
         {"MALLOC_PERTURB_", fills[i]},
         {"ASAN_OPTIONS",
          twtest::WithAsanOptions(std::string("malloc_fill_byte=") + fills[i] +
                                  ":max_malloc_fill_size=1073741824")}});
    ASSERT_EQ(status, 0);
    digests[i] = twtest::ReadBytes(out);
  }
  // Four decodes of every file were written.
  size_t lines = 0;
  for (char c : digests[0]) lines += c == '\n';
  EXPECT_EQ(lines, CorpusFiles().size() * 4);
  EXPECT_EQ(digests[0], digests[1]);
}

}  // namespace heap_independence_test
}  // namespace mxtest
