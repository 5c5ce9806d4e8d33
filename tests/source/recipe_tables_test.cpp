/*
 * Checks the tables behind a recipe: a profile's hue and saturation maps are resampled to working
 * tables of 360 by 100 entries, changed by colour edits and reduced to maps of 90 by 25, while
 * look edits build or alter a separate look map. The table entry for hue h and saturation row s
 * sits at h + 360 * s. Map entry (h, s) takes the table entry at (4h, 4s), so an edit that has to
 * show up exactly in a map is placed on multiples of 4. The fixture tests set a base profile, add
 * edits, rebuild and then read the results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "dng/io/dng_file_stream.h"
#include "recipe_test_util.h"
#include "source/tw_recipe.h"
#include "source/tw_utils.h"
#include "tests/outside_data.h"

namespace recipe_tables_test {

using namespace Project;
using twtest::FailedAssertion;
using twtest::MakeEntry;
using twtest::MakeMap;
using twtest::MakeProfile;

// Exact comparison of all three fields, for results that must not even differ by rounding.
bool Same(const TableEntry& a, const TableEntry& b) {
  return a.fHueShift == b.fHueShift && a.fSatScale == b.fSatScale &&
         a.fValScale == b.fValScale;
}

// Identity means that nothing is added to the hue and both scales are 1.
bool IsIdentityEntry(const TableEntry& e) {
  return Same(e, TableEntry{0.0f, 1.0f, 1.0f});
}

// An entry that differs at every (h, s, v), never the identity.
TableEntry Pattern(uint32_t h, uint32_t s, uint32_t v) {
  // The value scale starts at 1.001 for v = 0, which rules out the identity even at h = 20, s =
  // 10, where the shift is 0 and the saturation scale is about 1. Entry (0, 0, 0) is -10, 0.9 and
  // 1.001.
  return TableEntry{float(h) * 0.5f - 10.0f, 0.9f + 0.01f * float(s),
                    1.0f + 0.001f * float(v + 1)};
}

struct TablesFixture : testing::Test {
  HeadlessRecipeHost host;
  Recipe recipe{&host};
  twtest::ThrowingAsserts asserts;

  // Rebuilds at once, so the tables and maps can be read straight after this call. A test that
  // adds edits later has to rebuild again.
  void UseBase(const dng_camera_profile& profile) {
    recipe.SetBaseProfile(MakeEntry(profile, "Cam"), false);
    recipe.RebuildHueSatMaps();
  }
};

// The sizes follow from taking every fourth step of the working table: 360 / 4 hues and 100 / 4
// saturations, in a single value layer.
void ExpectMapGeometry(const dng_hue_sat_map& map) {
  EXPECT_EQ(map.HueDivisions(), 90u);
  EXPECT_EQ(map.SatDivisions(), 25u);
  EXPECT_EQ(map.ValDivisions(), 1u);
}

TEST_F(TablesFixture, ABaseWithoutMapsGivesIdentityTablesAndFlags) {
  UseBase(MakeProfile("Plain"));
  for (int32_t i : {0, 1}) {
    const TableEntry* base = recipe.BaseTable(i);
    // Stops at the first bad entry, which avoids up to 36000 messages for one fault.
    for (int32_t k = 0; k < 360 * 100; ++k)
      ASSERT_TRUE(IsIdentityEntry(base[k])) << i << " " << k;
  }
  EXPECT_TRUE(recipe.BaseMap1IsIdentity());
  EXPECT_TRUE(recipe.BaseMap2IsIdentity());
  EXPECT_TRUE(recipe.EditedMap1IsIdentity());
  EXPECT_TRUE(recipe.EditedMap2IsIdentity());
  for (const dng_hue_sat_map* map :
       {&recipe.BaseMap1(), &recipe.BaseMap2(), &recipe.EditedMap1(),
        &recipe.EditedMap2()}) {
    ExpectMapGeometry(*map);
    // An identity map still holds a full table; only the flags say that it has no effect. The look
    // map is different and is not valid at all without a look table or look edits.
    EXPECT_TRUE(map->IsValid());
  }
  EXPECT_FALSE(recipe.LookMap().IsValid());
}

TEST_F(TablesFixture, OneMapGivesTwoEqualMaps) {
  dng_camera_profile profile = MakeProfile("One map");
  profile.SetHueSatDeltas1(MakeMap(90, 30, 1, Pattern));
  UseBase(profile);
  EXPECT_FALSE(recipe.BaseMap1IsIdentity());
  EXPECT_FALSE(recipe.BaseMap2IsIdentity());
  // A profile with a single map uses it for both illuminants. With no edits, the edited maps equal
  // the base maps too.
  EXPECT_EQ(recipe.BaseMap1(), recipe.BaseMap2());
  EXPECT_EQ(recipe.EditedMap1(), recipe.EditedMap2());
  EXPECT_EQ(recipe.BaseMap1(), recipe.EditedMap1());
}

TEST_F(TablesFixture, ValueDivisionsAboveOneAreFlattened) {
  dng_camera_profile profile = MakeProfile("Three-D");
  // The pattern changes with the value division, so a blend with any layer above 0 would make map
  // 1 differ from the flat map 2.
  profile.SetHueSatDeltas1(MakeMap(90, 30, 4, Pattern));
  profile.SetHueSatDeltas2(MakeMap(90, 30, 1, Pattern));
  UseBase(profile);
  ExpectMapGeometry(recipe.BaseMap1());
  // Only value division 0 reached the table: same as the flat map 2.
  EXPECT_EQ(recipe.BaseMap1(), recipe.BaseMap2());
}

TEST_F(TablesFixture, MapsAreAlways90By25By1) {
  // The sizes lie below, between and above the table's 360 hues and 100 saturations, so the source
  // is both stretched and shrunk on each axis.
  for (uint32_t H : {6u, 90u, 400u}) {
    for (uint32_t S : {2u, 25u, 130u}) {
      dng_camera_profile profile = MakeProfile("Any");
      profile.SetHueSatDeltas1(MakeMap(H, S, 1, Pattern));
      UseBase(profile);
      ExpectMapGeometry(recipe.BaseMap1());
      ExpectMapGeometry(recipe.EditedMap2());
    }
  }
}

TEST_F(TablesFixture, HueHoldsTheLastDivisionInsteadOfWrapping) {
  dng_camera_profile profile = MakeProfile("Hue ramp");
  profile.SetHueSatDeltas1(MakeMap(90, 25, 1, Pattern));
  UseBase(profile);
  const TableEntry* base = recipe.BaseTable(0);
  for (int32_t s : {0, 40, 99}) {
    const int32_t row = 360 * s;
    // Hue c reads source division c / 4, so columns 357 to 359 fall beyond the last division, 89,
    // and keep its shift of 34.5. Wrapping would blend with division 0: column 358, at 89.5, would
    // give (34.5 - 10) / 2 = 12.25.
    for (int32_t c = 356; c < 360; ++c)
      EXPECT_EQ(base[c + row].fHueShift, Pattern(89, 0, 0).fHueShift) << c;
    EXPECT_EQ(base[352 + row].fHueShift, Pattern(88, 0, 0).fHueShift);
  }
  // Saturation row 0 takes division 0; with 25 divisions the last one is
  // reached at row 96.
  EXPECT_FLOAT_EQ(base[0].fSatScale, Pattern(0, 0, 0).fSatScale);
  EXPECT_FLOAT_EQ(base[360 * 96].fSatScale, Pattern(0, 24, 0).fSatScale);
  EXPECT_FLOAT_EQ(base[360 * 99].fSatScale, Pattern(0, 24, 0).fSatScale);
  // Row 2 sits at division 0.5, halfway between the first two: (0.9 + 0.91) / 2 = 0.905.
  EXPECT_FLOAT_EQ(base[360 * 2].fSatScale, 0.5f * (Pattern(0, 0, 0).fSatScale +
                                                   Pattern(0, 1, 0).fSatScale));
}

TEST(ResampleTable, BlendsBilinearlyAndTakesFractionsOfLargeSources) {
  // 540 x 2 source: output column c sits at source column 1.5 c, and a
  // large source takes its fraction of c * (H / 360) like a small one.
  std::vector<TableEntry> source(540 * 2);
  // Each source entry stores its own coordinates, so an output entry shows directly which position
  // it was sampled from.
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t h = 0; h < 540; ++h)
      source[h + 540 * s] = TableEntry{float(h), float(s), 1.0f};
  std::vector<TableEntry> out(360 * 100);
  ResampleTable(source.data(), out.data(), 540, 2, 360, 100);
  // Column 1 falls at 1.5 and blends columns 1 and 2 equally, which gives 1.5.
  EXPECT_EQ(out[1].fHueShift, 1.5f);
  EXPECT_EQ(out[3].fHueShift, 4.5f);
  EXPECT_EQ(out[10].fHueShift, 15.0f);
  EXPECT_EQ(out[359].fHueShift, 538.5f);
  // Row 25 sits at 25 * 2 / 100 = 0.5, midway between the two source rows.
  EXPECT_EQ(out[10 + 360 * 25].fSatScale, 0.5f);
  // The last saturation division is reached at row 50 and then held.
  EXPECT_EQ(out[10 + 360 * 50].fSatScale, 1.0f);
  EXPECT_EQ(out[10 + 360 * 75].fSatScale, 1.0f);
  EXPECT_EQ(out[10 + 360 * 99].fSatScale, 1.0f);
}

TEST_F(TablesFixture, AnEditMovesExactlyItsOwnMapEntry) {
  dng_camera_profile profile = MakeProfile("Edited");
  profile.SetHueSatDeltas1(MakeMap(90, 25, 1, Pattern));
  UseBase(profile);
  // With this flag off, the edit goes to one illuminant only, so map 2 can serve as the unedited
  // reference.
  host.fEditBoth = false;
  // Hue 32 and saturation 52 are both multiples of 4 and land on map entry (8, 13), where the edit
  // has its full weight.
  recipe.AddColorEdit(32, 52, 10, 0, 0, false);
  recipe.RebuildHueSatMaps();
  const TableEntry base = recipe.BaseMap1().GetDelta(8, 13, 0);
  const TableEntry edited = recipe.EditedMap1().GetDelta(8, 13, 0);
  // Exact equality works because the numbers are exact in float: 8 * 0.5 - 10 = -6, and adding 10
  // gives 4.
  EXPECT_EQ(edited.fHueShift, base.fHueShift + 10.0f);
  EXPECT_EQ(edited.fSatScale, base.fSatScale);
  EXPECT_EQ(edited.fValScale, base.fValScale);
  EXPECT_EQ(base.fHueShift, Pattern(8, 13, 0).fHueShift);
  // The base map is the unedited table; illuminant 2 has no edits.
  EXPECT_EQ(recipe.EditedMap2(), recipe.BaseMap2());
  EXPECT_NE(recipe.EditedMap1(), recipe.BaseMap1());
  // Farther entries move less.
  const float near = recipe.EditedMap1().GetDelta(9, 13, 0).fHueShift -
                     recipe.BaseMap1().GetDelta(9, 13, 0).fHueShift;
  const float far = recipe.EditedMap1().GetDelta(20, 13, 0).fHueShift -
                    recipe.BaseMap1().GetDelta(20, 13, 0).fHueShift;
  // Entry 9 lies at hue 36, 4 degrees from the edit, and entry 20 at hue 80, 48 degrees away. The
  // influence falls with distance but has not reached zero there.
  EXPECT_LT(near, 10.0f);
  EXPECT_GT(near, far);
  EXPECT_GT(far, 0.0f);
}

TEST_F(TablesFixture, SaturationZeroFollowsDivisionOneOfEveryBuild) {
  recipe.SetBaseProfile(MakeEntry(MakeProfile("P"), "Cam"), false);
  host.fEditBoth = false;
  // Saturation 4 is map division 1, the one that saturation 0 is filled from.
  recipe.AddColorEdit(0, 4, 20, 30, 0, false);
  recipe.RebuildHueSatMaps();
  // The edit itself has no weight at saturation 0, so the shift of 20 found here can only come
  // from division 1.
  const TableEntry first = recipe.EditedMap1().GetDelta(0, 0, 0);
  EXPECT_EQ(first.fHueShift, 20.0f);
  EXPECT_EQ(first.fValScale, 1.0f);
  // Field 2 is the hue shift of edit 0. The second rebuild must fill saturation 0 afresh; a value
  // kept from the first one would still read 20.
  recipe.SetColorEditField(0, 2, -20);
  recipe.RebuildHueSatMaps();
  const TableEntry second = recipe.EditedMap1().GetDelta(0, 0, 0);
  EXPECT_EQ(second.fHueShift, -20.0f);
  EXPECT_EQ(second.fSatScale, recipe.EditedMap1().GetDelta(0, 1, 0).fSatScale);
  // A value scale below 1 at division 1 is not carried to the grey axis.
  recipe.SetColorEditField(0, 4, -30);
  recipe.RebuildHueSatMaps();
  EXPECT_EQ(recipe.EditedMap1().GetDelta(0, 1, 0).fValScale, 0.5f);
  EXPECT_EQ(recipe.EditedMap1().GetDelta(0, 0, 0).fValScale, 1.0f);
}

TEST_F(TablesFixture, PreviewTableIsTheCurrentWorkingTable) {
  recipe.SetBaseProfile(MakeEntry(MakeProfile("P"), "Cam"), false);
  host.fEditBoth = false;
  host.fIlluminant = 2;
  recipe.AddColorEdit(100, 40, 0, 0, 30, false);
  recipe.RebuildHueSatMaps();
  int32_t hueSteps = 0, satSteps = 0;
  const TableEntry* table = nullptr;
  recipe.PreviewTable(hueSteps, satSteps, table);
  EXPECT_EQ(hueSteps, 360);
  EXPECT_EQ(satSteps, 100);
  // The caller receives a pointer to the recipe's own table, not a copy. The index counts from 0,
  // so 1 stands for illuminant 2.
  EXPECT_EQ(table, recipe.WorkingTable(1));
  // A value change of 30 gives a scale of 1.5 at the edit's own position.
  EXPECT_EQ(table[100 + 360 * 40].fValScale, 1.5f);
  // Only the entries that reach the maps are edited.
  EXPECT_TRUE(IsIdentityEntry(table[101 + 360 * 40]));
  EXPECT_TRUE(recipe.EditedMap1IsIdentity());
  EXPECT_FALSE(recipe.EditedMap2IsIdentity());
  // Only the indices 0 and 1 exist, one for each illuminant.
  EXPECT_EQ(FailedAssertion([&] { (void)recipe.WorkingTable(2); }),
            "bad illuminant index");
}

TEST_F(TablesFixture, LoadingTablesNeedsABaseProfile) {
  // No base profile has been set in this test, so there is nothing to load and the call has to
  // stop with an assertion.
  EXPECT_EQ(FailedAssertion([&] { recipe.LoadBaseTables(); }),
            "invalid base profile");
}

TEST_F(TablesFixture, ApplyingOneEditMovesTheAdjustmentByItsWeight) {
  host.fEditBoth = false;
  recipe.AddColorEdit(100, 50, 10, 30, -30, false);
  const ColorEdit edit = *recipe.ColorEditAt(0);
  // The hue shift starts at 1 and not 0, which shows that the edit adds to what is already there:
  // 1 + 10 = 11. The changes of 30 and -30 turn a scale of 1 into 1.5 and 0.5.
  TableEntry onPoint{1.0f, 1.0f, 1.0f};
  recipe.ApplyColorEditToAdjustment(100, 50, onPoint, edit);
  EXPECT_EQ(onPoint.fHueShift, 11.0f);
  EXPECT_EQ(onPoint.fSatScale, 1.5f);
  EXPECT_EQ(onPoint.fValScale, 0.5f);
  TableEntry grey{1.0f, 1.0f, 1.0f};
  recipe.ApplyColorEditToAdjustment(100, 2, grey, edit);  // below 3: weight 0
  EXPECT_TRUE(Same(grey, TableEntry{1.0f, 1.0f, 1.0f}));
  ColorEdit off = edit;
  // A disabled edit must leave the adjustment alone even at its own position, where its weight
  // would be greatest.
  off.Enabled = 0;
  TableEntry untouched{1.0f, 1.0f, 1.0f};
  recipe.ApplyColorEditToAdjustment(100, 50, untouched, off);
  EXPECT_TRUE(Same(untouched, TableEntry{1.0f, 1.0f, 1.0f}));
  TableEntry partial{0.0f, 1.0f, 1.0f};
  // Ten degrees away the weight lies strictly between 0 and 1, so only part of the 10 degree shift
  // arrives.
  recipe.ApplyColorEditToAdjustment(110, 50, partial, edit);
  EXPECT_GT(partial.fHueShift, 0.0f);
  EXPECT_LT(partial.fHueShift, 10.0f);
}

// ---- Look map ----

TEST_F(TablesFixture, LookEditsWithoutALookTableMakeAFreshMap) {
  recipe.SetBaseProfile(MakeEntry(MakeProfile("P"), "Cam"), false);
  // Red at half saturation, asked to become more saturated.
  recipe.AddLookEdit(
      {dng_vector_3(0.0, 0.5, 0.75), dng_vector_3(0.0, 0.6, 0.75)});
  recipe.RebuildHueSatMaps();
  const dng_hue_sat_map& look = recipe.LookMap();
  ASSERT_TRUE(look.IsValid());
  // With no look table to take a size from, the new map gets a fixed one, with 10 degrees for each
  // hue division.
  EXPECT_EQ(look.HueDivisions(), 36u);
  EXPECT_EQ(look.SatDivisions(), 8u);
  EXPECT_EQ(look.ValDivisions(), 16u);
  // Entry (0, s, v) nearest the source gets most of the 1.2 scale.
  const TableEntry e = look.GetDelta(0, 4, 11);
  // The full scale is 0.6 / 0.5 = 1.2. Entry (0, 4, 11) lies at saturation 4 / 7 and value 11 /
  // 15, close to the source but not on it, so only bounds can be checked.
  EXPECT_GT(e.fSatScale, 1.05f);
  EXPECT_LE(e.fSatScale, 1.2f + 1e-6f);
  // Value division 0 copies division 1.
  EXPECT_TRUE(Same(look.GetDelta(5, 3, 0), look.GetDelta(5, 3, 1)));
  // The far side of the hue circle hardly moves.
  EXPECT_NEAR(look.GetDelta(18, 4, 11).fSatScale, 1.0f, 0.05f);
}

TEST_F(TablesFixture, ALookEditOnGreyIsSkipped) {
  recipe.SetBaseProfile(MakeEntry(MakeProfile("P"), "Cam"), false);
  // Grey source, black source, and a look map that turns red grey.
  recipe.AddLookEdit(
      {dng_vector_3(0.0, 0.0, 0.5), dng_vector_3(1.0, 0.5, 0.5)});
  recipe.AddLookEdit(
      {dng_vector_3(2.0, 0.5, 0.0), dng_vector_3(2.0, 0.5, 0.5)});
  recipe.RebuildHueSatMaps();
  const dng_hue_sat_map& look = recipe.LookMap();
  // Skipping both edits still leaves a valid map, one that is identity in the entries checked
  // below.
  ASSERT_TRUE(look.IsValid());
  for (uint32_t v = 0; v < 16; ++v)
    for (uint32_t h = 0; h < 36; ++h)
      for (uint32_t s = 1; s < 8; ++s)
        ASSERT_TRUE(IsIdentityEntry(look.GetDelta(h, s, v)));

  dng_camera_profile greying = MakeProfile("Greying");
  greying.SetLookTable(MakeMap(6, 2, 2, [](uint32_t, uint32_t, uint32_t) {
    // A saturation scale of 0 turns every colour grey, so the edit's red source is grey once the
    // look table has been applied.
    return TableEntry{0.0f, 0.0f, 1.0f};
  }));
  recipe.SetBaseProfile(MakeEntry(greying, "Cam"), false);
  // The two earlier edits are removed, so the result depends on the red edit alone.
  recipe.ClearLookEdits();
  recipe.AddLookEdit(
      {dng_vector_3(0.0, 0.5, 0.5), dng_vector_3(0.0, 0.6, 0.5)});
  recipe.RebuildHueSatMaps();
  // The skipped edit must leave the profile's look table exactly as it was.
  EXPECT_EQ(recipe.LookMap(), greying.LookTable());
}

TEST(LookEdits, DistanceAndInterpolation) {
  const LookEditRecord red{dng_vector_3(0.0, 0.5, 0.5),
                           TableEntry{10.0f, 1.2f, 1.0f}};
  // The distance is a sum of squares in which one sextant counts 0.6. Two sextants give 1.2 * 1.2
  // = 1.44 and five give 3 * 3 = 9; folding 5 back to 1 would give 0.36. For the grey point,
  // saturation alone gives 0.5 * 0.5 = 0.25, and the value difference of 0.4 is left out.
  EXPECT_EQ(LookEditDistance(dng_vector_3(0.0, 0.5, 0.5), red), 0.0f);
  // Hue in whole sextants: 2.9 counts as 2.
  EXPECT_NEAR(LookEditDistance(dng_vector_3(2.9, 0.5, 0.5), red), 1.2f * 1.2f,
              1e-6);
  // Sextants are not folded: 5 is five away from 0.
  EXPECT_NEAR(LookEditDistance(dng_vector_3(5.0, 0.5, 0.5), red), 9.0f, 1e-5);
  // A grey point: only saturation counts.
  EXPECT_NEAR(LookEditDistance(dng_vector_3(3.0, 0.0, 0.1), red), 0.25f, 1e-6);

  // At distance 0 the edit's adjustment is returned unchanged, with no blending and no division by
  // zero.
  const TableEntry hit =
      InterpolateLookEdits(dng_vector_3(0.0, 0.5, 0.5), {red});
  EXPECT_TRUE(Same(hit, red.adjust));
  // A grey point gets the identity whatever edits there are, which keeps neutrals neutral.
  const TableEntry neutral =
      InterpolateLookEdits(dng_vector_3(3.0, 0.0, 0.5), {red});
  EXPECT_TRUE(IsIdentityEntry(neutral));
  // Saturation 0.25 is as far from the edit at 0.5 as from the grey axis, so half of the edit
  // applies: a shift of 5 out of 10 and a scale of 1.1 out of 1.2.
  const TableEntry between =
      InterpolateLookEdits(dng_vector_3(0.0, 0.25, 0.5), {red});
  EXPECT_NEAR(between.fHueShift, 5.0f, 1e-4);
  EXPECT_NEAR(between.fSatScale, 1.1f, 1e-6);
}

// ---- Real profiles ----

TEST_F(TablesFixture, RealProfilesReachTheBaseMapsEntryForEntry) {
  TW_REQUIRE_FILE(twtest::DcpFolder().string());
  for (const char* name : twtest::kDcps) {
    const dng_camera_profile profile = twtest::ReadDcp(name);
    const dng_hue_sat_map& deltas1 = profile.HueSatDeltas1();
    // The sizes are asserted first because the match below depends on them. With 30 saturation
    // divisions, step 20 falls on 20 * 30 / 100 = 6; with 25 it would fall on 5.
    ASSERT_EQ(deltas1.HueDivisions(), 90u) << name;
    ASSERT_EQ(deltas1.SatDivisions(), 30u) << name;
    ASSERT_EQ(deltas1.ValDivisions(), 1u) << name;
    UseBase(profile);
    // Map saturation division 5 is table step 20, on source division 6.
    for (uint32_t h = 0; h < 90; ++h) {
      const TableEntry got = recipe.BaseMap1().GetDelta(h, 5, 0);
      const TableEntry want = deltas1.GetDelta(h, 6, 0);
      ASSERT_NEAR(got.fHueShift, want.fHueShift, 1e-5) << name << " " << h;
      ASSERT_NEAR(got.fSatScale, want.fSatScale, 1e-5) << name << " " << h;
      ASSERT_NEAR(got.fValScale, want.fValScale, 1e-5) << name << " " << h;
    }
    if (!profile.HueSatDeltas2().IsValid()) {
      EXPECT_EQ(std::string(name), "Canon EOS 5D Mark IV.dcp");
      // Without a second map in the file, the first one has to serve both illuminants.
      EXPECT_EQ(recipe.BaseMap1(), recipe.BaseMap2()) << name;
    } else {
      EXPECT_NE(recipe.BaseMap1(), recipe.BaseMap2()) << name;
    }
    if (profile.LookTable().IsValid()) {
      EXPECT_EQ(std::string(name), "Canon EOS RP.dcp");
      // With no look edits, the profile's look table passes through the rebuild unchanged, at its
      // own size.
      EXPECT_EQ(recipe.LookMap(), profile.LookTable()) << name;
    } else {
      EXPECT_FALSE(recipe.LookMap().IsValid()) << name;
    }
  }
}

}  // namespace recipe_tables_test
