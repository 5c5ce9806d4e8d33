/*
 * Checks colour edits by themselves and then inside a recipe that keeps two lists of them, one for
 * each illuminant. An edit has a source hue and saturation, adjustments and ranges, and the recipe
 * blends the enabled ones into a table entry by their distance. The recipe asks its host which
 * illuminant is current and whether both lists are edited together, so the tests steer it by
 * changing host fields between calls. When both are edited, a change is passed on to the equal
 * edit in the other list, if there is one. Illuminants are numbered 1 and 2, list indices 0 and 1.
 */
#include <gtest/gtest.h>

#include "recipe_test_util.h"
#include "source/tw_recipe.h"

namespace recipe_edits_test {

using namespace Project;
using twtest::FailedAssertion;

TEST(ColorEdit, NewEditGetsRangesAroundItsSource) {
  const struct {
    int32_t hue, low, high;
  } cases[] = {{10, 335, 45}, {350, 315, 25}, {180, 145, 215}};
  for (const auto& c : cases) {
    // The hue range is 35 degrees to each side, wrapped to the circle: 10 - 35 = -25 becomes 335,
    // and 350 + 35 = 385 becomes 25. Low may therefore be greater than high, which means a range
    // across 0.
    const ColorEdit edit(c.hue, 40, 5, 6, 7);
    EXPECT_EQ(edit.HueLow, c.low) << c.hue;
    EXPECT_EQ(edit.HueHigh, c.high) << c.hue;
    EXPECT_EQ(edit.SatLow, 0);
    EXPECT_EQ(edit.SatHigh, 100);
    EXPECT_EQ(edit.Enabled, 1);
    EXPECT_EQ(edit.FeatherAdjust, 0);
  }
  // Hue stops at 359, as 360 is refused, while a saturation of 100 is still valid.
  EXPECT_EQ(FailedAssertion([] { ColorEdit(360, 0, 0, 0, 0); }), "invalid hue");
  EXPECT_EQ(FailedAssertion([] { ColorEdit(-1, 0, 0, 0, 0); }), "invalid hue");
  EXPECT_EQ(FailedAssertion([] { ColorEdit(0, 101, 0, 0, 0); }), "invalid sat");
}

TEST(ColorEdit, NormalizeWrapsPinsAndMovesTheSourceIntoItsRange) {
  // Filled in field by field, because the constructor would refuse a hue of 370.
  ColorEdit edit;
  edit.SrcHue = 370;
  edit.SrcSat = 90;
  edit.HueAdjust = 45;
  edit.SatAdjust = -31;
  edit.ValAdjust = 12;
  edit.FeatherAdjust = 99;
  edit.HueLow = -10;
  edit.HueHigh = 725;
  edit.SatLow = 0;
  edit.SatHigh = 50;
  edit.Enabled = 7;
  edit.Normalize();
  // Hues wrap: 370 becomes 10, -10 becomes 350 and 725 becomes 5. The source hue is not moved
  // further, although the range from 350 to 5 leaves it out.
  EXPECT_EQ(edit.SrcHue, 10);
  // A saturation of 90 lies outside 0 to 50, so it moves to the middle of the range, not to the
  // nearer end.
  EXPECT_EQ(edit.SrcSat, 25);
  // Adjustments are pinned to -30 and 30, and any nonzero Enabled becomes 1.
  EXPECT_EQ(edit.HueAdjust, 30);
  EXPECT_EQ(edit.SatAdjust, -30);
  EXPECT_EQ(edit.ValAdjust, 12);
  EXPECT_EQ(edit.FeatherAdjust, 30);
  EXPECT_EQ(edit.HueLow, 350);
  EXPECT_EQ(edit.HueHigh, 5);
  EXPECT_EQ(edit.Enabled, 1);

  ColorEdit swapped;
  swapped.SrcSat = 90;
  swapped.SatLow = 80;
  swapped.SatHigh = 20;
  swapped.Normalize();
  // Saturation ends in the wrong order are swapped, unlike hue ends, where that order means a
  // range across 0. The source is then tested against 20 to 80 and moves to 50.
  EXPECT_EQ(swapped.SatLow, 20);
  EXPECT_EQ(swapped.SatHigh, 80);
  EXPECT_EQ(swapped.SrcSat, 50);
}

TEST(ColorEdit, ScalesAndTargets) {
  const struct {
    int32_t adjust;
    float scale;
  } scales[] = {{-30, 0.5f}, {0, 1.0f}, {30, 1.5f}, {15, 1.25f}};
  for (const auto& c : scales) {
    // An adjustment of 60 would be one whole unit of scale: 15 gives 1 + 15 / 60 = 1.25.
    const ColorEdit edit(0, 50, 0, c.adjust, c.adjust);
    EXPECT_FLOAT_EQ(edit.SatScale(), c.scale) << c.adjust;
    EXPECT_FLOAT_EQ(edit.ValScale(), c.scale) << c.adjust;
  }

  const struct {
    int32_t targetSat, satAdjust, reachedSat;
  } targets[] = {{100, 30, 75}, {25, -30, 25}, {60, 12, 60}, {50, 0, 50}};
  // The source saturation is 50. A target of 60 is a ratio of 1.2, so the adjustment is 0.2 * 60 =
  // 12. A target of 100 would need 60, is pinned to 30 and reaches only 50 * 1.5 = 75.
  for (const auto& c : targets) {
    ColorEdit edit(100, 50, 0, 0, 0);
    int32_t hue = 100;
    int32_t sat = c.targetSat;
    // Both arguments are references: they go in as the wish and come back as what the pinned edit
    // really reaches.
    edit.SetTarget(hue, sat);
    EXPECT_EQ(edit.SatAdjust, c.satAdjust) << c.targetSat;
    EXPECT_EQ(sat, c.reachedSat) << c.targetSat;
  }

  // Hue: folded difference, truncated, pinned; the reached hue comes back.
  ColorEdit edit(350, 50, 0, 0, 0);
  int32_t hue = 375;  // wraps to 15: +25 degrees across 0
  int32_t sat = 50;
  edit.SetTarget(hue, sat);
  EXPECT_EQ(edit.HueAdjust, 25);
  EXPECT_EQ(hue, 15);
  hue = 100;
  edit.SetTarget(hue, sat);
  // From 350 to 100 is 110 degrees the short way, pinned to 30, so the hue reached is 380 - 360 =
  // 20.
  EXPECT_EQ(edit.HueAdjust, 30);
  EXPECT_EQ(hue, 20);
  // A grey source: no ratio, so a grey target asks for nothing.
  EXPECT_EQ(SatAdjustForTarget(0, 0), 0);
  // Any coloured target from a grey source asks for the full increase.
  EXPECT_EQ(SatAdjustForTarget(0, 40), 30);
}

TEST(ColorEdit, EqualityIgnoresEnabled) {
  ColorEdit a(20, 30, 1, 2, 3);
  ColorEdit b = a;
  // Enabled is left out of equality on purpose of the twin search: edits that differ only there
  // still count as the same.
  b.Enabled = 0;
  EXPECT_TRUE(a == b);
  b.SatHigh = 99;
  EXPECT_FALSE(a == b);
  // Valid field numbers are 0 to 10; outside them the pointer is null. Number 4 is the value
  // adjustment.
  EXPECT_EQ(a.FieldAt(11), nullptr);
  EXPECT_EQ(a.FieldAt(-1), nullptr);
  EXPECT_EQ(*a.FieldAt(4), 3);
}

// The host is declared before the recipe, which keeps its address, so it is constructed first and
// destroyed last.
struct EditsFixture : testing::Test {
  HeadlessRecipeHost host;
  Recipe recipe{&host};
  twtest::ThrowingAsserts asserts;

  // Takes effect on the next call, since the recipe reads the host anew: 1 selects list 0 and 2
  // selects list 1.
  void EditIlluminant(int32_t illuminant) { host.fIlluminant = illuminant; }
};

TEST_F(EditsFixture, ApplyingNoEditsLeavesTheEntry) {
  TableEntry entry{12.0f, 0.8f, 1.1f};
  for (int32_t sat : {0, 4, 50, 100}) {
    TableEntry e = entry;
    Recipe::ApplyColorEdits(40, sat, {}, e);
    EXPECT_EQ(e.fHueShift, 12.0f);
    EXPECT_EQ(e.fSatScale, 0.8f);
    EXPECT_EQ(e.fValScale, 1.1f);
  }
}

TEST_F(EditsFixture, AnEditWithinAThousandthTakesTheEntryAlone) {
  // The last two edits share the point 40, 30. The first enabled one in list order takes the
  // entry, so the third counts only once the second is disabled.
  std::vector<ColorEdit> edits = {ColorEdit(200, 60, -20, 0, 0),
                                  ColorEdit(40, 30, 10, 30, -30),
                                  ColorEdit(40, 30, -5, 0, 0)};
  TableEntry e{0.0f, 1.0f, 1.0f};
  Recipe::ApplyColorEdits(40, 30, edits, e);
  // On an edit's own point there is no blending, so the results are exact: adjustments of 30 and
  // -30 give scales of 1.5 and 0.5.
  EXPECT_EQ(e.fHueShift, 10.0f);
  EXPECT_EQ(e.fSatScale, 1.5f);
  EXPECT_EQ(e.fValScale, 0.5f);
  // Disabled edits do not count, not even on their own point.
  edits[1].Enabled = 0;
  e = TableEntry{0.0f, 1.0f, 1.0f};
  Recipe::ApplyColorEdits(40, 30, edits, e);
  EXPECT_EQ(e.fHueShift, -5.0f);
}

TEST_F(EditsFixture, WeightingFallsOffWithDistanceAndWrapsTheHueShift) {
  const std::vector<ColorEdit> edits = {ColorEdit(100, 50, 30, 0, 0)};
  TableEntry near{0.0f, 1.0f, 1.0f};
  TableEntry far{0.0f, 1.0f, 1.0f};
  Recipe::ApplyColorEdits(104, 50, edits, near);
  Recipe::ApplyColorEdits(140, 50, edits, far);
  // At a distance of 40 the edit weighs 1/1600 against the neutral 1/2500, which leaves about 18.3
  // of the 30 degrees.
  EXPECT_GT(near.fHueShift, far.fHueShift);
  EXPECT_GT(far.fHueShift, 0.0f);
  // Weights: edit 1/16, neutral 1/2500 (saturation 50, grey has no hue).
  const float w = 1.0f / 16.0f;
  const float n = 1.0f / 2500.0f;
  // The distance is 4, so the weight is 1/16, and the shift comes to about 29.8.
  EXPECT_NEAR(near.fHueShift, 30.0f * w / (w + n), 1e-4);

  TableEntry wrapped{175.0f, 1.0f, 1.0f};
  Recipe::ApplyColorEdits(100, 50, edits, wrapped);
  // 175 + 30 = 205 is past half a turn and comes back as 205 - 360 = -155.
  EXPECT_EQ(wrapped.fHueShift, -155.0f);
}

TEST_F(EditsFixture, EditWeightIsTheEditsShare) {
  recipe.AddColorEdit(100, 50, 10, 0, 0, false);
  recipe.AddColorEdit(200, 50, 10, 0, 0, false);
  // Copied, so that the later calls do not depend on a pointer into the list.
  const ColorEdit first = *recipe.ColorEditAt(0);
  EXPECT_EQ(recipe.ColorEditWeight(100, 50, first), 1.0f);
  // On the other edit's own point that edit takes everything, so this one's share is exactly 0.
  EXPECT_EQ(recipe.ColorEditWeight(200, 50, first), 0.0f);
  // Equally far from both edits and from the neutral grey edit: a third.
  EXPECT_NEAR(recipe.ColorEditWeight(150, 50, first), 1.0f / 3.0f, 1e-6);
  ColorEdit disabled = first;
  disabled.Enabled = 0;
  // A disabled edit has no share, not even on its own point.
  EXPECT_EQ(recipe.ColorEditWeight(100, 50, disabled), 0.0f);

  float h, s, v;
  recipe.InterpolatedAdjustment(100, 50, h, s, v);
  EXPECT_EQ(h, 10.0f);
  EXPECT_EQ(s, 1.0f);
}

TEST_F(EditsFixture, AddingGoesToTheCurrentListOrToBoth) {
  host.fEditBoth = true;
  recipe.AddColorEdit(10, 20, 0, 0, 0, true);
  // With both lists edited, one call adds to each.
  EXPECT_EQ(recipe.ColorEditCount(0), 1);
  EXPECT_EQ(recipe.ColorEditCount(1), 1);
  host.fEditBoth = false;
  recipe.AddColorEdit(30, 40, 0, 0, 0, true);  // edit both off: current only
  EditIlluminant(2);
  recipe.AddColorEdit(50, 60, 0, 0, 0, false);
  recipe.AddColorEdit(70, 60, 0, 0, 0, false);
  EXPECT_EQ(recipe.ColorEditCount(0), 2);
  EXPECT_EQ(recipe.ColorEditCount(1), 3);
  EXPECT_EQ(recipe.ColorEditCount(), 3);
  // Adding an edit selects it, and each list remembers its own selection, so switching the
  // illuminant below brings back index 1.
  EXPECT_EQ(recipe.SelectedColorEditIndex(), 2);
  EditIlluminant(1);
  EXPECT_EQ(recipe.SelectedColorEditIndex(), 1);
  EXPECT_EQ(FailedAssertion([&] { (void)recipe.ColorEditCount(2); }),
            "Invalid illuminant index");
  // The int32_t argument picks the overload that takes a list index; another takes a bool.
  EXPECT_EQ(FailedAssertion([&] { recipe.ClearColorEdits(int32_t(-1)); }),
            "bad illuminant index");
  EditIlluminant(3);
  EXPECT_EQ(FailedAssertion([&] { (void)recipe.ColorEditCount(); }),
            "Bad illuminant selection");
}

TEST_F(EditsFixture, TheLimitIs250PerList) {
  host.fEditBoth = false;
  for (int32_t i = 0; i < 250; ++i)
    recipe.AddColorEdit(i % 360, 50, 0, 0, 0, false);
  EXPECT_FALSE(recipe.CanAddColorEdit());
  EXPECT_EQ(FailedAssertion([&] { recipe.AddColorEdit(1, 1, 0, 0, 0, false); }),
            "Max number of edits reached");
  // The refused edit leaves the list as it was.
  EXPECT_EQ(recipe.ColorEditCount(), 250);

  // With edit both, a full other list refuses too.
  EditIlluminant(2);
  EXPECT_TRUE(recipe.CanAddColorEdit());
  host.fEditBoth = true;
  // The current list is still empty, but the other one is full, and an edit has to fit into both.
  EXPECT_FALSE(recipe.CanAddColorEdit());
  EXPECT_EQ(FailedAssertion([&] { recipe.AddColorEdit(1, 1, 0, 0, 0, true); }),
            "Max number of edits reached");
  // The limit is checked before anything is added, so the current list does not get a lone copy.
  EXPECT_EQ(recipe.ColorEditCount(1), 0);
}

TEST_F(EditsFixture, ChangesReachTheTwinInTheOtherList) {
  host.fEditBoth = true;
  recipe.AddColorEdit(100, 50, 0, 0, 0, true);
  // Field 2 is the hue adjustment. The twin is found by the values from before the change.
  recipe.SetColorEditField(0, 2, 12);
  EditIlluminant(2);
  EXPECT_EQ(recipe.ColorEditAt(0)->HueAdjust, 12);

  // Source and target: the twin takes every field but keeps Enabled.
  recipe.ToggleColorEditEnabled(0);
  EditIlluminant(1);
  EXPECT_EQ(recipe.ColorEditAt(0)->Enabled, 0);
  recipe.ToggleColorEditEnabled(0);  // twin found: both back to 1
  EditIlluminant(2);
  EXPECT_EQ(recipe.ColorEditAt(0)->Enabled, 1);
  recipe.SetColorEditField(0, 10, 0);  // the twin goes too
  EditIlluminant(1);
  EXPECT_EQ(recipe.ColorEditAt(0)->Enabled, 0);
  recipe.SetColorEditField(0, 10, 1);
  EditIlluminant(2);
  EXPECT_EQ(recipe.ColorEditAt(0)->Enabled, 1);
  host.fEditBoth = false;
  EditIlluminant(1);
  // Now the two differ in Enabled alone, which equality ignores, so they remain twins for the next
  // call.
  recipe.SetColorEditField(0, 10, 0);  // this list only
  host.fEditBoth = true;
  // The arguments are source hue and saturation, then the low and high ends of hue and of
  // saturation.
  recipe.SetSelectedColorEditSource(370, 60, -5, 400, 90, 10);
  const ColorEdit changed = *recipe.SelectedColorEdit();
  EXPECT_EQ(changed.SrcHue, 360);  // pinned, not wrapped
  EXPECT_EQ(changed.HueLow, 0);
  EXPECT_EQ(changed.HueHigh, 360);
  // The ends stay in the order given; this call pins the values but does not swap them as
  // Normalize does.
  EXPECT_EQ(changed.SatLow, 90);
  EXPECT_EQ(changed.SatHigh, 10);
  EditIlluminant(2);
  const ColorEdit twin = *recipe.ColorEditAt(0);
  EXPECT_TRUE(twin == changed);
  EXPECT_EQ(twin.Enabled, 1);
  EXPECT_EQ(changed.Enabled, 0);
}

TEST_F(EditsFixture, ATwinAlreadyChangedDifferentlyIsLeftAlone) {
  host.fEditBoth = true;
  recipe.AddColorEdit(100, 50, 0, 0, 0, true);
  host.fEditBoth = false;
  EditIlluminant(2);
  // Field 3 is the saturation adjustment. Changing it in this list alone makes the two edits
  // unequal, so they stop being twins.
  recipe.SetColorEditField(0, 3, 20);
  host.fEditBoth = true;
  EditIlluminant(1);
  int32_t hue = 120;
  int32_t sat = 50;
  recipe.SetSelectedColorEditTarget(hue, sat);
  EXPECT_EQ(recipe.SelectedColorEdit()->HueAdjust, 20);
  EditIlluminant(2);
  EXPECT_EQ(recipe.ColorEditAt(0)->HueAdjust, 0);
  EXPECT_EQ(recipe.ColorEditAt(0)->SatAdjust, 20);
  // Removing with edit both takes only the current list's edit then.
  EditIlluminant(1);
  // The search for an equal edit finds none, so the other list keeps its one.
  recipe.RemoveColorEdit(0);
  EXPECT_EQ(recipe.ColorEditCount(0), 0);
  EXPECT_EQ(recipe.ColorEditCount(1), 1);
}

TEST_F(EditsFixture, RemovingTakesTheTwinToo) {
  host.fEditBoth = true;
  recipe.AddColorEdit(10, 50, 0, 0, 0, true);
  recipe.AddColorEdit(20, 50, 0, 0, 0, true);
  recipe.AddColorEdit(30, 50, 0, 0, 0, true);
  EditIlluminant(2);
  // Called from the second list, to show that the link works in both directions. Hue 20 leaves
  // both lists, and 30 moves up to index 1.
  recipe.RemoveColorEdit(1);
  EXPECT_EQ(recipe.ColorEditCount(0), 2);
  EXPECT_EQ(recipe.ColorEditCount(1), 2);
  EditIlluminant(1);
  EXPECT_EQ(recipe.ColorEditAt(1)->SrcHue, 30);
  // Indices outside the list are ignored without an assertion.
  recipe.RemoveColorEdit(5);
  recipe.RemoveColorEdit(-1);
  EXPECT_EQ(recipe.ColorEditCount(), 2);
}

TEST_F(EditsFixture, ASelectionPastTheListIsNoneAndChangesNothing) {
  host.fEditBoth = false;
  recipe.AddColorEdit(10, 50, 0, 0, 0, false);
  recipe.AddColorEdit(20, 50, 0, 0, 0, false);
  EXPECT_EQ(recipe.SelectedColorEditIndex(), 1);
  recipe.RemoveColorEdit(1);
  // The selection still says 1, past the end of the list.
  EXPECT_EQ(recipe.SelectedColorEditIndex(), 1);
  EXPECT_EQ(recipe.SelectedColorEdit(), nullptr);
  recipe.SetSelectedColorEditSource(30, 40, 0, 60, 0, 100);
  int32_t hue = 50;
  int32_t sat = 50;
  recipe.SetSelectedColorEditTarget(hue, sat);
  // With no edit selected the target call returns early, so the wish comes back unchanged.
  EXPECT_EQ(hue, 50);
  EXPECT_EQ(recipe.ColorEditCount(), 1);
  EXPECT_EQ(recipe.ColorEditAt(0)->SrcHue, 10);
  // An index past the list or a field number outside 0 to 10 changes nothing.
  recipe.SetColorEditField(1, 0, 99);
  recipe.SetColorEditField(0, 11, 99);
  recipe.SetColorEditField(0, -1, 99);
  EXPECT_EQ(recipe.ColorEditAt(0)->SrcHue, 10);
  recipe.ClearColorEdits(false);
  EXPECT_EQ(recipe.SelectedColorEdit(), nullptr);
  recipe.SetSelectedColorEditSource(30, 40, 0, 60, 0, 100);
  EXPECT_EQ(recipe.ColorEditCount(), 0);
}

TEST_F(EditsFixture, SelectingFindingAndCopying) {
  host.fEditBoth = false;
  recipe.AddColorEdit(10, 50, 0, 0, 0, false);
  recipe.AddColorEdit(355, 52, 0, 0, 0, false);
  recipe.SelectColorEdit(0);
  EXPECT_EQ(recipe.SelectedColorEditIndex(), 0);
  // An index outside the list is ignored and the earlier selection stays.
  recipe.SelectColorEdit(2);
  recipe.SelectColorEdit(-1);
  EXPECT_EQ(recipe.SelectedColorEditIndex(), 0);
  // Plain differences: 5 and 355 are not near each other here.
  EXPECT_EQ(recipe.FindColorEditNear(5, 50, 5), 0);
  // Hue 10 is exactly 10 away, so the tolerance includes its end. Hue 355 is only 5 away around
  // the circle, but 355 by plain difference.
  EXPECT_EQ(recipe.FindColorEditNear(0, 52, 10), 0);
  EXPECT_EQ(recipe.FindColorEditNear(359, 50, 5), 1);
  EXPECT_EQ(recipe.FindColorEditNear(180, 50, 5), -1);
  // The extreme values check that the differences do not overflow 32 bits and look small.
  EXPECT_EQ(recipe.FindColorEditNear(INT32_MIN, INT32_MAX, 5), -1);

  recipe.CopyColorEditsToOtherIlluminant();
  EditIlluminant(2);
  EXPECT_EQ(recipe.ColorEditCount(), 2);
  // The selection is copied along with the edits.
  EXPECT_EQ(recipe.SelectedColorEditIndex(), 0);
  EXPECT_EQ(recipe.CurrentColorEdits()[1].SrcHue, 355);

  recipe.AddLookEdit({dng_vector_3(1, 0.5, 0.5), dng_vector_3(1, 0.6, 0.5)});
  // Forgets the calls made so far, so that the list below holds only those of the clearing.
  host.ClearCalls();
  recipe.ClearColorEdits(true);
  EXPECT_EQ(recipe.ColorEditCount(0), 0);
  EXPECT_EQ(recipe.ColorEditCount(1), 0);
  EXPECT_TRUE(recipe.LookEdits().empty());
  // Both lists and the look edits are emptied, yet the host is told just once, with the update
  // before the rendering.
  EXPECT_EQ(host.Calls(), (std::vector<std::string>{"UpdateFromRecipe",
                                                    "RerenderAllImages"}));
}

}  // namespace recipe_edits_test
