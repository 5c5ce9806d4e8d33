// Lens-profile correction settings: their XMP properties, validity of the
// scales, modes, digests, and the choices made through the lens services.
#include <gtest/gtest.h>

#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/metadata/dng_xmp.h"
#include "fk/lens/fk_lens_profile_setup.h"
#include "fk/lens/profiles/fk_lens_profile_match_key.h"
#include "fk/settings/fk_xmp_settings_io.h"
#include "settings_test_support.h"
#include "xmp/XMPNamespaces.h"

namespace lens_profile_setup_test {

// Follows lens correction settings from XMP text into a setup, back out again, and through the
// services that resolve and choose profiles. The fixture tests put properties in with the writer,
// read them as a setup and compare the stored text. The digest and choice tests install
// FakeServices, whose answers depend on the profile name, and then watch what each mode does with
// them. The installed services are shared by the whole process, so each of those tests takes them
// out again before it ends.
constexpr const char* kNS = fktest::kSettingsNS;

// Only the first digest byte is set, so 7 is written as "07" followed by thirty zeros, and the
// default 0 leaves the digest null.
fk_lens_profile_id Id(const char* name, const char* file = "",
                      uint8_t digest = 0) {
  fk_lens_profile_id id;
  id.fProfileName.AssignText(name);
  id.fFileName.AssignText(file);
  id.fDigest.data[0] = digest;
  return id;
}

// The key is only handed through to the services, which check that it is
// this one.
const fk_lens_profile_match_key& Key() {
  // FakeServices compares addresses, not contents, so every call has to return this one static
  // object; an equal copy would fail the check.
  static const fk_lens_profile_match_key key = [] {
    fk_lens_profile_match_key k;
    k.fCameraModelName.AssignText("Test Camera");
    return k;
  }();
  return key;
}

class LensSetup : public fktest::SettingsRecordTest {};

TEST_F(LensSetup, ScalesAreTakenOnlyWhenValid) {
  writer.SetText("LensProfileSetup", "custom");
  writer.SetText("LensProfileName", "Lens A");
  // 201 and -1 are out of range and leave the default of 100, while 200 is taken. A bad scale
  // costs only itself: the read still succeeds.
  writer.SetText("LensProfileVignettingScale", "201");
  writer.SetText("LensProfileDistortionScale", "200");
  writer.SetText("LensProfileChromaticAberrationScale", "-1");
  fk_lens_profile_setup setup;
  ASSERT_TRUE(setup.Read(reader));
  // The stored word was "custom" in lower case, so the mode is matched regardless of case.
  EXPECT_EQ(setup.Mode(), fk_lens_profile_setup::kCustom);
  // Reading in custom mode fills the automatic setting with the same values.
  EXPECT_EQ(setup.AutoSetting(), setup.CustomSetting());
  EXPECT_EQ(setup.VignettingScale(), 100);
  EXPECT_EQ(setup.DistortionScale(), 200);
  EXPECT_EQ(setup.ChromaticAberrationScale(), 100);
  EXPECT_STREQ(setup.Current().fProfile.fProfileName.Text(), "Lens A");
  EXPECT_TRUE(setup.Current().IsValid());
  // The scale index runs from 0 to 2. An index outside it throws, where a scale value out of range
  // merely gives false.
  EXPECT_THROW(fk_lens_profile_setting::IsScaleValid(3, 0), dng_exception);

  // An unknown mode fails the whole read even though the other properties are still there, and the
  // target keeps its default state.
  writer.SetText("LensProfileSetup", "Sometimes");
  fk_lens_profile_setup other;
  EXPECT_FALSE(other.Read(reader));
  EXPECT_EQ(other, fk_lens_profile_setup());
}

TEST_F(LensSetup, WritingFollowsModeAndProfile) {
  fk_lens_profile_setting setting;
  setting.fProfile = Id("Lens B", "b.lcp", 7);
  // Index 1 is the chromatic aberration scale, as the property written below shows; index 0 is
  // distortion.
  setting.SetScale(1, 50);
  fk_lens_profile_setup setup(fk_lens_profile_setup::kAuto, setting);
  setup.Write(writer);
  EXPECT_EQ(Value("LensProfileSetup"), "Auto");
  EXPECT_EQ(Value("LensProfileName"), "Lens B");
  EXPECT_EQ(Value("LensProfileFilename"), "b.lcp");
  EXPECT_EQ(Value("LensProfileDigest"), "07000000000000000000000000000000");
  EXPECT_EQ(Value("LensProfileChromaticAberrationScale"), "50");
  fk_lens_profile_setup back;
  ASSERT_TRUE(back.Read(reader));
  EXPECT_EQ(back, setup);

  // An empty profile removes the id and writes no scales.
  fk_lens_profile_setup empty;
  // The XMP still holds the id of Lens B. It has to be removed here, or the next read would pair
  // the default mode with the old profile.
  empty.Write(writer);
  EXPECT_EQ(Value("LensProfileSetup"), "LensDefaults");
  EXPECT_EQ(Value("LensProfileName"), "(none)");
  EXPECT_EQ(Value("LensProfileFilename"), "(none)");
  EXPECT_EQ(Value("LensProfileDigest"), "(none)");

  fk_lens_profile_setup none;
  // A cleared setup differs from a default one: the default writes "LensDefaults", while this one
  // takes the mode property away as well.
  none.Clear();
  none.Write(writer);
  EXPECT_EQ(Value("LensProfileSetup"), "(none)");
}

// The profile name picks the outcome. "Old" resolves to a different id, "Gone" does not resolve,
// "Foreign" resolves but does not fit the lens, and other names resolve to themselves.
class FakeServices : public fk_lens_profile_services {
 public:
  bool ResolveProfileID(const fk_lens_profile_id& id,
                        fk_lens_profile_id& resolved) override {
    if (id.fProfileName.EqualsText("Old", true)) {
      resolved = Id("New", "new.lcp", 9);
      return true;
    }
    if (id.fProfileName.EqualsText("Gone", true)) return false;
    resolved = id;
    return !id.IsEmpty();
  }
  fk_lens_profile_id FindBestMatch(
      const fk_lens_profile_match_key& key) override {
    EXPECT_EQ(&key, &Key());
    return Id("Match");
  }
  bool GetDefault(const fk_lens_profile_match_key& key,
                  fk_lens_profile_setting& setting) override {
    EXPECT_EQ(&key, &Key());
    // The base class supplies no default here, which the lens-defaults case below relies on to
    // reach FindBestMatch.
    return fk_lens_profile_services::GetDefault(key, setting);
  }
  bool IsProfileCompatible(const fk_lens_profile_id& id,
                           const fk_lens_profile_match_key& key) override {
    EXPECT_EQ(&key, &Key());
    return !id.fProfileName.EqualsText("Foreign", true);
  }
};

TEST(LensSetupDigest, FollowsScalesAndTheResolvedId) {
  FakeServices services;
  // The services live on this function's stack, so the pointer must be reset before it returns.
  // The test uses EXPECT and not ASSERT, so a failed check does not skip that reset.
  SetLensProfileServices(&services);
  auto digest = [](const fk_lens_profile_setup& s) {
    dng_md5_printer printer;
    s.WriteDigest(printer);
    return printer.DigestResult();
  };
  fk_lens_profile_setting old;
  old.fProfile = Id("Old");
  fk_lens_profile_setting current;
  current.fProfile = Id("New", "new.lcp", 9);
  const fk_lens_profile_setup a(fk_lens_profile_setup::kCustom, old);
  const fk_lens_profile_setup b(fk_lens_profile_setup::kCustom, current);
  // The stored ids differ, yet "Old" resolves to exactly the id that b holds. Equality compares
  // what is stored, while the digest follows the profile that will be used.
  EXPECT_NE(a, b);
  EXPECT_EQ(digest(a), digest(b));
  fk_lens_profile_setting scaled = current;
  // A step from 100 to 99 on a single scale is enough to change the digest.
  scaled.SetScale(2, 99);
  EXPECT_NE(digest(b), digest(fk_lens_profile_setup(
                           fk_lens_profile_setup::kCustom, scaled)));
  SetLensProfileServices(nullptr);
  EXPECT_NE(digest(a), digest(b));  // nothing resolves without services
}

TEST(LensSetupChoice, AutomaticChoicesFollowTheServices) {
  FakeServices services;
  SetLensProfileServices(&services);
  fk_lens_profile_setting gone;
  gone.fProfile = Id("Gone");

  // In custom mode the user's choice stays, even when its profile cannot be resolved; false means
  // nothing changed.
  fk_lens_profile_setup custom(fk_lens_profile_setup::kCustom, gone);
  EXPECT_FALSE(custom.UpdateForNegative(Key()));
  EXPECT_EQ(custom.Current().fProfile, Id("Gone"));

  // In automatic mode an unresolved profile is replaced by the best match. "Match" resolves to
  // itself, so the second call finds nothing to do.
  fk_lens_profile_setup automatic(fk_lens_profile_setup::kAuto, gone);
  EXPECT_TRUE(automatic.UpdateForNegative(Key()));
  EXPECT_EQ(automatic.Current().fProfile, Id("Match"));
  EXPECT_FALSE(automatic.UpdateForNegative(Key()));  // resolves now

  fk_lens_profile_setup defaults(fk_lens_profile_setup::kLensDefaults, gone);
  // Starts as true so that the false checked below must come from the call.
  bool hasDefault = true;
  bool differs = true;
  // With no stored default the best match is used, and the call still reports a change.
  EXPECT_TRUE(defaults.ApplyLensDefaults(Key(), true, &hasDefault, &differs));
  EXPECT_FALSE(hasDefault);
  EXPECT_EQ(defaults.Current().fProfile, Id("Match"));

  // A custom profile from elsewhere stays only when it fits the lens.
  fk_lens_profile_setting foreign;
  foreign.fProfile = Id("Foreign");
  foreign.SetScale(0, 10);
  // "Foreign" fails the compatibility check, so the target takes over the custom mode and the
  // distortion scale of 10 but keeps its own profile, "Gone".
  fk_lens_profile_setup target(fk_lens_profile_setup::kAuto, gone);
  target.MergeFrom(
      Key(), fk_lens_profile_setup(fk_lens_profile_setup::kCustom, foreign),
      false);
  EXPECT_EQ(target.Mode(), fk_lens_profile_setup::kCustom);
  EXPECT_EQ(target.Current().fProfile, Id("Gone"));
  EXPECT_EQ(target.DistortionScale(), 10);

  fk_lens_profile_setup switched(fk_lens_profile_setup::kAuto, gone);
  // Switching carries the automatic setting over, so the correction in effect does not jump when
  // the mode changes.
  switched.SwitchToCustom();
  EXPECT_EQ(switched.CustomSetting(), switched.AutoSetting());
  fk_lens_profile_setup scaleSource(fk_lens_profile_setup::kAuto, foreign);
  // Only the scale at the given index is copied; the source's profile is left behind.
  switched.SetCustomScaleFrom(scaleSource, 0);
  EXPECT_EQ(switched.DistortionScale(), 10);
  EXPECT_EQ(switched.Current().fProfile, Id("Gone"));

  fk_lens_profile_setup assigned;
  fk_lens_profile_setting invalid = foreign;
  // 500 is out of range. AssignValid replaces that one scale with 100 and keeps the mode and the
  // valid distortion scale of 10.
  invalid.SetScale(1, 500);
  assigned.AssignValid(
      fk_lens_profile_setup(fk_lens_profile_setup::kAuto, invalid));
  EXPECT_EQ(assigned.Mode(), fk_lens_profile_setup::kAuto);
  EXPECT_EQ(assigned.ChromaticAberrationScale(), 100);
  EXPECT_EQ(assigned.DistortionScale(), 10);
  SetLensProfileServices(nullptr);
}

}  // namespace lens_profile_setup_test
