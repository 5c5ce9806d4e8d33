/*
 * Checks how a camera index is found from the EXIF make and model together with the Canon and Sony
 * numeric identifiers. The first test sends a list of cases through a dng_exif into
 * IdentifyCamera. The second reads the lookup tables directly and compares the set of indices they
 * hand out with the full range less its known gaps. The last runs model names through
 * UnscrambleModelName in both directions and expects the original text back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "dng/metadata/dng_exif.h"
#include "fk/camera/fk_camera_id.h"
#include "fk/camera/fk_camera_tables.h"
#include "fk/settings/fk_model_scramble.h"

namespace camera_id_test {

// One lookup and the index it should give. Passing 0 for both identifiers leaves the decision to
// make and model, and 290 is the result expected when nothing matches.
struct IdentifyCase {
  const char* make;
  const char* model;
  uint32_t canonID;
  uint32_t sonyID;
  uint32_t expected;
};

TEST(CameraId, IdentifiesByModelIdentifierThenMakeAndModel) {
  // The cases come in contrasting groups. An EOS 40D gives 290 by name but 15 with its identifier.
  // Sony identifier 263 covers two models, which the name splits into 283 and 282. E-30 must not
  // capture E-300, nor the reverse. The make gates the model: D-LUX 5 gives 223 under Leica Camera
  // AG and 290 under Panasonic. Letter case is ignored, as "nikon d1x" shows.
  const IdentifyCase cases[] = {
      {"NIKON CORPORATION", "NIKON D70s", 0, 0, 161},
      {"NIKON CORPORATION", "NIKON D70", 0, 0, 160},
      {"Canon", "Canon PowerShot A5 Zoom", 0, 0, 28},
      {"Canon", "Canon PowerShot A5", 0, 0, 28},
      {"Canon", "Canon EOS 40D", 0, 0, 290},
      {"Canon", "Canon EOS 40D", 0x80000190, 0, 15},
      {"Canon", "Canon EOS 550D", 0x80000270, 0, 23},
      // An identifier the table does not know falls through.
      {"Canon", "Canon PowerShot G1", 0x80009999, 0, 30},
      {"Canon", "Canon PowerShot G1", 0x80009999, 999, 30},
      {"SONY", "DSLR-A390", 0, 263, 283},
      {"SONY", "DSLR-A380", 0, 263, 282},
      {"SONY", "anything", 0, 262, 277},
      {"SONY", "DSC-R1", 0, 267, 270},
      {"SONY", "DSLR-A100", 0, 271, 271},
      {"SONY", "NEX-5", 0, 267, 290},
      {"OLYMPUS IMAGING CORP.", "E-300", 0, 0, 187},
      {"OLYMPUS IMAGING CORP.", "E-20N", 0, 0, 185},
      {"OLYMPUS IMAGING CORP.", "E-30", 0, 0, 206},
      {"OLYMPUS IMAGING CORP.", "E-620 ", 0, 0, 207},
      {"Kodak", "DCS460M", 0, 0, 108},
      {"Kodak", "DCS520C", 0, 0, 114},
      {"Kodak", "DCS520C Pro", 0, 0, 114},
      {"Kodak", "DCS520CX", 0, 0, 290},
      {"SAMSUNG", "Samsung GX-1S", 0, 0, 264},
      {"SAMSUNG", "EX1", 0, 0, 263},
      {"SONY", "DSC-", 0, 0, 270},
      {"SONY", "DSC-RX100", 0, 0, 290},
      {"Leica Camera AG", "D-LUX 5", 0, 0, 223},
      {"Leica Camera AG", "V-LUX 2", 0, 0, 232},
      {"Leica Camera AG", "DMC-LX5", 0, 0, 290},
      {"Panasonic", "D-LUX 5", 0, 0, 290},
      {"Panasonic", "DMC-LX5", 0, 0, 223},
      {"Photo Control", "Camerz ZDS 14", 0, 0, 125},
      {"Photo Control Co", "Camerz ZDS 14", 0, 0, 290},
      {"Konica Minolta Camera, Inc.", "DYNAX 5D", 0, 0, 143},
      {"Phase One A/S", "P 45+", 0, 0, 261},
      {"", "NIKON D70", 0, 0, 290},
      {"", "", 0x80000001, 0, 0},
      {"", "", 0, 281, 289},
      {"nikon", "nikon d1x", 0, 0, 155},
      {"Leica", "DIGILUX 2\xC3\xA9", 0, 0, 290},
      {"Leica", "d-lux2", 0, 0, 103},
  };
  for (const IdentifyCase& c : cases) {
    // A new dng_exif for each case keeps the strings of the previous one from leaking in.
    dng_exif exif;
    exif.fMake.AssignText(c.make);
    exif.fModel.AssignText(c.model);
    EXPECT_EQ(IdentifyCamera(exif, c.canonID, c.sonyID), c.expected)
        << "'" << c.make << "' '" << c.model << "' " << c.canonID << " "
        << c.sonyID;
  }
}

// The tables hold every row of the model lists, and together they assign
// exactly the indices that name cameras.
TEST(CameraId, TablesAssignEveryCameraIndexButTheGaps) {
  EXPECT_EQ(CanonModelIDTable().size(), 33u);
  EXPECT_EQ(SonyModelIDTable().size(), 19u);
  EXPECT_EQ(MakeBranchTable().size(), 17u);

  size_t keys = 0;
  std::set<const fk_model_key*> lists;
  std::set<uint32_t> assigned;
  for (const fk_make_branch& branch : MakeBranchTable()) {
    // Branches may share one key list, so its data pointer is remembered and its keys are counted
    // once towards the 268.
    if (lists.insert(branch.fKeys.data()).second) keys += branch.fKeys.size();
    for (const fk_model_key& key : branch.fKeys) assigned.insert(key.fIndex);
  }
  EXPECT_EQ(keys, 268u);
  for (const fk_canon_model_id& row : CanonModelIDTable())
    assigned.insert(row.fIndex);
  for (const fk_sony_model_id& row : SonyModelIDTable()) {
    assigned.insert(row.fIndex);
    // The second index counts only when the row has a second model; otherwise fOtherIndex carries
    // no assignment.
    if (row.fOtherModel) assigned.insert(row.fOtherIndex);
  }

  std::set<uint32_t> expected;
  for (uint32_t i = 0; i < kCameraNotIdentified; ++i) expected.insert(i);
  for (uint32_t gap : {13u, 53u, 104u, 109u, 111u}) expected.erase(gap);
  for (uint32_t gap = 78; gap <= 101; ++gap) expected.erase(gap);
  // Comparing whole sets catches both an index that no table assigns and one that falls in a gap.
  // The gaps are five single indices plus the 24 from 78 to 101.
  EXPECT_EQ(assigned, expected);
}

TEST(CameraId, UnscrambleRestoresWhatReverseScrambled) {
  const char* texts[] = {"D-LUX 5", "V-LUX 2", "", " !~\x7F",
                         "caf\xC3\xA9 \x01\x1F end of text"};
  for (const char* text : texts) {
    const size_t length = std::strlen(text);
    char scrambled[64];
    char restored[64];
    UnscrambleModelName(text, scrambled, true);
    // Equal lengths also show that no character was turned into a terminating zero.
    EXPECT_EQ(std::strlen(scrambled), length);
    for (size_t i = 0; i < length; ++i) {
      // Plain char may be signed, in which case 0xC3 would compare as negative; the cast keeps it
      // above 127.
      const uint8_t c = uint8_t(text[i]);
      const uint8_t s = uint8_t(scrambled[i]);
      if (c < 32 || c > 127) {
        EXPECT_EQ(s, c) << i;  // kept as it is
      } else {
        EXPECT_GE(s, 32);
        EXPECT_LE(s, 127);
      }
    }
    // The call returns the buffer it filled, so the result can be compared directly.
    EXPECT_STREQ(UnscrambleModelName(scrambled, restored, false), text);
  }

  // It does change printable text.
  char buffer[16];
  EXPECT_STRNE(UnscrambleModelName("D-LUX 5", buffer, false), "D-LUX 5");
}

}  // namespace camera_id_test
