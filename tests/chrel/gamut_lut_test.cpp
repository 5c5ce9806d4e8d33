// The "gamt" lut of modified output profiles: its shape, the Lab input
// tables, the two-level output table, and grid samples that say where the
// source can and cannot reproduce a colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_modified_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/profiles/chrel_transform_tag.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/outside_data.h"

namespace gamut_lut_test {

using namespace chrel;

// Seventeen points on each of three axes, 4913 samples in all; the helpers below index and scan by
// this size without reading gridPoints.
constexpr uint32_t kNodes = 17 * 17 * 17;

class GamutLutTest : public chreltest::ChrelHoldingTest {
 protected:
  // The byte vector is destroyed on return, so the profile must own its data and not point into
  // the vector.
  ChrelProfile* Shared(const char* name) {
    std::ifstream file(std::string(TW_SHARED_DATA_DIR) + "/icc/" + name,
                       std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
    return Hold(ChrelMakeMemoryProfileCopy(context_, bytes.data(),
                                           uint32_t(bytes.size())));
  }

  // The first channel varies slowest: node (8, 8, 8) is sample (8 * 17 + 8) * 17 + 8 = 2456. Each
  // index must stay in 0..16, and the cast needs two-byte samples.
  static uint16_t Sample(const ChrelLutDescription& d, uint32_t i, uint32_t j,
                         uint32_t k) {
    return static_cast<const uint16_t*>(d.samples)[(i * 17 + j) * 17 + k];
  }

  static uint16_t Entry(const ChrelCurveTable& t, uint32_t i) {
    return static_cast<const uint16_t*>(t.data)[i];
  }

  // Every sample is one of the two levels; returns how many are in gamut.
  static uint32_t InGamutCount(const ChrelLutDescription& d) {
    uint32_t in = 0;
    auto* s = static_cast<const uint16_t*>(d.samples);
    for (uint32_t n = 0; n < kNodes; ++n) {
      EXPECT_TRUE(s[n] == 0 || s[n] == 0xFFFF) << n;
      in += s[n] == 0;
    }
    return in;
  }

  // A step between entries 31 and 32 turns interpolated grid values back into two levels.
  // ASSERT_EQ needs a void function and leaves only this helper, so the calling test carries on
  // after a failure.
  static void ExpectOutputTable(const ChrelLutDescription& d) {
    ASSERT_EQ(d.outputTables[0].count, 64u);
    for (uint32_t i = 0; i < 64; ++i)
      EXPECT_EQ(Entry(d.outputTables[0], i), i < 32 ? 0 : 0xFFFF) << i;
    EXPECT_EQ(d.outputTables[1].data, nullptr);
  }
};

TEST_F(GamutLutTest, XYZSourceHasNoInputTablesAndSplitsTheGrid) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ASSERT_NE(srgb, nullptr);
  ChrelLutDescription d(context_);
  ChrelMakeGamutLutDescription(d, *srgb);
  EXPECT_EQ(d.inputSpace, ChrelFourCC("XYZ "));
  EXPECT_EQ(d.outputSpace, ChrelFourCC("GRAY"));
  EXPECT_EQ(d.inputs, 3u);
  EXPECT_EQ(d.outputs, 1u);
  EXPECT_EQ(d.gridPoints, 17u);
  EXPECT_EQ(d.precision, 2);
  for (const ChrelCurveTable& t : d.inputTables) EXPECT_EQ(t.data, nullptr);
  ExpectOutputTable(d);

  EXPECT_EQ(Sample(d, 0, 0, 0), 0) << "black is in gamut";
  EXPECT_EQ(Sample(d, 16, 0, 0), 0xFFFF) << "X without Y or Z is not";
  EXPECT_EQ(Sample(d, 0, 0, 16), 0xFFFF);
  const uint32_t in = InGamutCount(d);
  EXPECT_GT(in, 1u);
  // Together the bounds ask for at least two nodes on each side, so a grid where black alone is in
  // gamut fails.
  EXPECT_LT(in, kNodes - 1);
}

TEST_F(GamutLutTest, LabSourceGetsTheLabInputTables) {
  ChrelProfile* lab = Hold(ChrelLabD50Profile(context_, false));
  ASSERT_NE(lab, nullptr);
  ChrelLutDescription d(context_);
  ChrelMakeGamutLutDescription(d, *lab);
  EXPECT_EQ(d.inputSpace, ChrelFourCC("Lab "));
  ExpectOutputTable(d);

  // Channel 0 climbs by 65535 / 256 an entry: 128 gives 32767.5, rounded to 32768, and entry 257
  // is held at 65535. Channels 1 and 2 climb by about 255, so 128 gives 32640, but the top entries
  // sit one below the exact product: 257 * 255 is 65535 and the table holds 65534.
  struct Case {
    uint32_t channel, index;
    uint16_t value;
  } cases[] = {
      {0, 0, 0}, {0, 128, 32768}, {0, 256, 65535}, {0, 257, 65535},
      {1, 0, 0}, {1, 128, 32640}, {1, 257, 65534}, {2, 256, 65279},
  };
  // These must be assertions: Entry checks no bounds, and the cases read up to index 257, the last
  // of 258.
  for (uint32_t c = 0; c < 3; ++c) {
    ASSERT_EQ(d.inputTables[c].count, 258u);
    ASSERT_EQ(d.inputTables[c].bytesPerEntry, 2);
  }
  for (const Case& c : cases)
    EXPECT_EQ(Entry(d.inputTables[c.channel], c.index), c.value)
        << c.channel << " " << c.index;
  EXPECT_EQ(d.inputTables[3].data, nullptr);

  // Lab into the Lab space itself: the middle grey is reproducible.
  EXPECT_EQ(Sample(d, 8, 8, 8), 0);
  // Called for its check that each sample is 0 or 0xFFFF; the count is not needed.
  InGamutCount(d);
}

TEST_F(GamutLutTest, WrittenAsALut16Tag) {
  ChrelProfile* lab = Hold(ChrelLabD50Profile(context_, false));
  ChrelLutDescription d(context_);
  ChrelMakeGamutLutDescription(d, *lab);
  CTransformTag tag(ChrelFourCC("gamt"));
  // That is 774 + 4913 + 64 = 5751 two-byte entries, 11502 bytes, and 11554 with the header.
  tag.SetFromLutDescription(d);
  // Header 52, 3 x 258 input entries, 17^3 samples, 64 output entries.
  EXPECT_EQ(tag.GetSize(), 52u + (3 * 258 + kNodes + 64) * 2);
}

}  // namespace gamut_lut_test
