// The PNG decoder against libpng on real files and on files written by the
// test set-up's script, and on truncated and bit-flipped copies of them.
#include "ormund/pixmaps/png/CPNGDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "env_guard.h"
#include "libpng_reference.h"
#include "png_test_support.h"
#include "tests/outside_data.h"

// A cap on any single allocation of this program under AddressSanitizer: a
// damaged size that reached the allocator would stop the run here instead
// of passing quietly on a machine with memory to spare.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }

namespace png_reference_test {

using namespace Ormund;
using namespace twtest;
namespace fs = std::filesystem;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> PngsIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".png") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

const fs::path kSharedPngs = fs::path(TW_SHARED_DATA_DIR) / "jpeg";
const fs::path kFixtures = TW_PNG_FIXTURE_DIR;

// The fixtures come from the CTest set-up step; a run of this program on
// its own may not have them.
#define REQUIRE_FIXTURES()                                                                       \
  do {                                                                                           \
    if (PngsIn(kFixtures).empty())                                                               \
      TW_SKIP_OR_FAIL_IN_CI("no PNG fixtures in " + kFixtures.string() + " (ctest makes them)"); \
  } while (0)

void ExpectSameAsLibpng(const fs::path& path) {
  SCOPED_TRACE(path.filename().string());
  const Bytes file = ReadFile(path);
  const ReferenceImage ref = DecodeWithLibpng(file.data(), file.size());
  ASSERT_TRUE(ref.ok);
  ASSERT_EQ(ref.bitDepth, 8u);
  const auto pixmap = DecodePng(file);
  ASSERT_NE(pixmap, nullptr);
  ASSERT_EQ(uint32_t(pixmap->GetWidth()), ref.width);
  ASSERT_EQ(uint32_t(pixmap->GetHeight()), ref.height);
  ASSERT_EQ(uint32_t(pixmap->GetPlaneCount()), ref.channels);
  size_t differences = 0;
  for (uint32_t y = 0; y < ref.height; ++y)
    for (uint32_t x = 0; x < ref.width; ++x)
      for (uint32_t c = 0; c < ref.channels; ++c)
        if (Sample(*pixmap, int32_t(c), int32_t(x), int32_t(y)) != ref.At(x, y, c)) {
          if (differences++ == 0)
            ADD_FAILURE() << "first difference at (" << x << ", " << y << ") plane " << c;
        }
  EXPECT_EQ(differences, 0u);
}

TEST(PngReference, SharedPicturesEqualLibpng) {
  TW_REQUIRE_FILE(kSharedPngs.string());
  const auto files = PngsIn(kSharedPngs);
  ASSERT_EQ(files.size(), 6u);
  for (const fs::path& path : files) ExpectSameAsLibpng(path);
}

TEST(PngReference, SharedPicturesKnownPixels) {
  TW_REQUIRE_FILE(kSharedPngs.string());
  const auto rgba = DecodePng(ReadFile(kSharedPngs / "jpg-size-16x16.png"));
  ASSERT_NE(rgba, nullptr);
  ASSERT_EQ(rgba->GetPlaneCount(), 4);
  EXPECT_EQ(Sample(*rgba, 0, 0, 0), 249);
  EXPECT_EQ(Sample(*rgba, 1, 0, 0), 250);
  EXPECT_EQ(Sample(*rgba, 2, 0, 0), 6);
  EXPECT_EQ(Sample(*rgba, 3, 0, 0), 255);
  EXPECT_EQ(Sample(*rgba, 0, 15, 15), 7);
  EXPECT_EQ(Sample(*rgba, 2, 15, 15), 225);

  const auto grey = DecodePng(ReadFile(kSharedPngs / "jpg-gray.png"));
  ASSERT_NE(grey, nullptr);
  ASSERT_EQ(grey->GetPlaneCount(), 1);
  EXPECT_EQ(Sample(*grey, 0, 0, 0), 255);
  EXPECT_EQ(Sample(*grey, 0, 31, 31), 0);

  const auto rgb = DecodePng(ReadFile(kSharedPngs / "restarts.png"));
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->GetPlaneCount(), 3);
  EXPECT_EQ(Sample(*rgb, 0, 0, 0), 254);
  EXPECT_EQ(Sample(*rgb, 1, 0, 0), 255);
  EXPECT_EQ(Sample(*rgb, 2, 0, 0), 1);
}

TEST(PngReference, WrittenPicturesEqualLibpng) {
  REQUIRE_FIXTURES();
  const std::set<std::string> expected = {
      "adam7_grey_7x5.png",  "adam7_rgba_33x17.png", "filters_rgb_20x15.png", "grey16_6x4.png",
      "grey_alpha_11x7.png", "grey_key_9x6.png",     "palette_trns_13x9.png", "rgb_key_12x10.png"};
  std::set<std::string> found;
  for (const fs::path& path : PngsIn(kFixtures)) {
    found.insert(path.filename().string());
    if (path.filename() == "grey16_6x4.png") {
      EXPECT_EQ(DecodeError(ReadFile(path)), kInvalidDepth);
      // libpng reads it: the file itself is sound.
      const Bytes file = ReadFile(path);
      EXPECT_TRUE(DecodeWithLibpng(file.data(), file.size()).ok);
      continue;
    }
    ExpectSameAsLibpng(path);
  }
  EXPECT_EQ(found, expected);
}

TEST(PngReference, WrittenPicturesHaveTheirPlanes) {
  REQUIRE_FIXTURES();
  struct Case {
    const char* file;
    int32_t planes;
  };
  const Case cases[] = {{"adam7_rgba_33x17.png", 4},  {"adam7_grey_7x5.png", 1},
                        {"grey_alpha_11x7.png", 2},   {"filters_rgb_20x15.png", 3},
                        {"palette_trns_13x9.png", 4}, {"rgb_key_12x10.png", 4},
                        {"grey_key_9x6.png", 2}};
  for (const Case& c : cases) {
    const auto pixmap = DecodePng(ReadFile(kFixtures / c.file));
    ASSERT_NE(pixmap, nullptr) << c.file;
    EXPECT_EQ(pixmap->GetPlaneCount(), c.planes) << c.file;
  }
  // The key colour's pixels, and only they, are transparent.
  const auto keyed = DecodePng(ReadFile(kFixtures / "rgb_key_12x10.png"));
  EXPECT_EQ(Sample(*keyed, 3, 5, 3), 0);
  EXPECT_EQ(Sample(*keyed, 3, 11, 9), 0);
  const auto grey = DecodePng(ReadFile(kFixtures / "grey_key_9x6.png"));
  EXPECT_EQ(Sample(*grey, 1, 8, 5), 0);
}

// The shared pictures when they are there (under CI they must be) and the
// written ones.
std::vector<fs::path> AllPngs() {
  std::vector<fs::path> files;
  if (HaveFileOrFailInCI(kSharedPngs.string())) files = PngsIn(kSharedPngs);
  for (const fs::path& path : PngsIn(kFixtures)) files.push_back(path);
  return files;
}

bool IsDecoderOutcome(const std::string& outcome) {
  return outcome.empty() || outcome == kInvalidSig || outcome == kInvalidHeader ||
         outcome == kInvalidDepth || outcome == kInvalidData || outcome == kEndOfData;
}

TEST(PngReference, TruncatedCopiesFailCleanly) {
  REQUIRE_FIXTURES();
  for (const fs::path& path : AllPngs()) {
    const Bytes file = ReadFile(path);
    for (size_t length = 0; length < file.size(); ++length) {
      const Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(length));
      const std::string outcome = DecodeError(cut);
      // Every chunk up to IEND is read, so no cut copy decodes.
      ASSERT_FALSE(outcome.empty()) << path.filename() << " cut to " << length;
      ASSERT_TRUE(IsDecoderOutcome(outcome)) << path.filename() << " cut to " << length;
    }
  }
}

TEST(PngReference, BitFlippedCopiesFailCleanlyOrDecode) {
  REQUIRE_FIXTURES();
  size_t decoded = 0;
  size_t failed = 0;
  for (const fs::path& path : AllPngs()) {
    const Bytes file = ReadFile(path);
    for (size_t i = 0; i < file.size(); ++i) {
      // Every bit of the signature and header chunk; one bit elsewhere.
      const int bits = i < 33 ? 8 : 1;
      for (int b = 0; b < bits; ++b) {
        Bytes flipped = file;
        flipped[i] ^= uint8_t(1u << ((i + b) % 8));
        const std::string outcome = DecodeError(flipped);
        ASSERT_TRUE(IsDecoderOutcome(outcome))
            << path.filename() << " byte " << i << ": " << outcome;
        (outcome.empty() ? decoded : failed)++;
      }
    }
  }
  // Flips in check values and skipped chunks decode; most others do not.
  EXPECT_GT(decoded, 0u);
  EXPECT_GT(failed, 0u);
}

}  // namespace png_reference_test
