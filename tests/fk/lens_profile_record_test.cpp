// Lens-profile records: descriptive fields and their names, node editing
// and identity, the 35 mm focal length, and the match key an image makes.
#include <gtest/gtest.h>

#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/lens/profiles/fk_lens_profile_match_key.h"
#include "settings_test_support.h"

namespace lens_profile_record_test {

using fktest::Text;

// Checks the lens-profile record and the match key against small baselines that each test then
// bends. Info and Node give a camera and lens description and a node with one distortion term; Key
// gives an image key with its digest worked out. A record takes its description first and then its
// nodes, and GetId turns that state into file bytes and a digest, which later edits drop again.
// The key tests change one part of a copied key and look at what that does to its digest, its
// names and its validity.
fk_lens_profile_info Info() {
  fk_lens_profile_info info;
  info.fMake = Text("Canon");
  info.fModel = Text("Canon EOS 5D");
  info.fUniqueCameraModel = Text("Canon EOS 5D");
  info.fCameraPrettyName = Text("Canon EOS 5D");
  info.fLensPrettyName = Text("EF 24-70mm f/2.8L USM");
  info.fImageWidth = 4368;
  info.fImageLength = 2912;
  return info;
}

// Only the first radial term varies between callers. Both focal lengths are 0.5, a fraction of the
// longer image side, and the average focal length test relies on that value.
fk_lens_profile_node Node(double focal, double k1) {
  fk_lens_profile_node node;
  node.fFocalLength = focal;
  node.fDistortion.fCommon.fFocalLengthX = 0.5;
  node.fDistortion.fCommon.fFocalLengthY = 0.5;
  node.fDistortion.fRadial[0] = k1;
  return node;
}

TEST(LensProfileInfo, DisplayAndMakerNames) {
  struct Case {
    const char* profile;
    const char* camera;
    const char* lens;
    const char* display;
  };
  // A profile name wins when something is left after trimming; otherwise camera and lens are
  // joined with a dash. The dash appears only when both are there, so a lone camera gives "Cam",
  // and a name of blanks counts as empty.
  const Case cases[] = {
      {"  Mine  ", "Cam", "Lens", "Mine"},
      {"", " Cam ", "Lens", "Cam - Lens"},
      {"", "", "Lens", "Lens"},
      {"", "Cam", "", "Cam"},
      {"  ", "", "", ""},
  };
  for (const Case& c : cases) {
    fk_lens_profile_info info;
    info.fProfileName = Text(c.profile);
    info.fCameraPrettyName = Text(c.camera);
    info.fLensPrettyName = Text(c.lens);
    EXPECT_STREQ(info.DisplayName().Text(), c.display) << c.profile;
  }

  struct MakerCase {
    const char* lensPretty;
    const char* make;
    const char* maker;
  };
  // The lens name outranks the make: a Tamron lens on a Canon body gives "Tamron". Makers found in
  // the lens name are matched in any case and returned in a fixed spelling, while an unfamiliar
  // make such as "Acme Optics" passes through as it is.
  const MakerCase makers[] = {
      {"TAMRON SP 17-50mm", "Canon", "Tamron"},
      {"EF 50mm", "Canon", "Canon"},
      {"", "Acme Optics", "Acme Optics"},
      {"carl zeiss", "", "Zeiss"},
      {"", "", "Unknown"},
  };
  for (const MakerCase& c : makers) {
    fk_lens_profile_info info;
    info.fLensPrettyName = Text(c.lensPretty);
    info.fMake = Text(c.make);
    EXPECT_STREQ(info.MakerNameOrUnknown().Text(), c.maker) << c.lensPretty;
  }
  fk_lens_profile_info none;
  dng_utf8_string name;
  // MakerName reports a missing maker by its result, where MakerNameOrUnknown puts in "Unknown"
  // for the same empty record.
  EXPECT_FALSE(none.MakerName(name));
  EXPECT_STREQ(none.LensDisplayName().Text(), "Built-in");
}

TEST(LensProfileInfo, LensNamesAndIds) {
  struct Case {
    const char* lens;
    bool generic;
  };
  // A name made of just focal range and aperture says nothing about which lens it is, so it is
  // generic, as is an empty one. The "EF-S" in front is enough to make it specific.
  for (const Case& c : {Case{"18-55mm f/3.5-5.6", true},
                        Case{"EF-S 18-55mm", false}, Case{"", true}}) {
    fk_lens_info lens;
    lens.fLens = Text(c.lens);
    EXPECT_EQ(lens.IsGenericName(), c.generic) << c.lens;
  }

  fk_lens_info a, b;
  EXPECT_TRUE(a.IdsMatch(b));  // two empty ids
  a.fLensID = Text("123");
  EXPECT_FALSE(a.IdsMatch(b));
  // The main ids now differ, "123" against "9", so the match has to come through the alternates.
  // They sit on one side only, hence the check in both directions.
  b.fLensID = Text("9");
  b.fAlternateIDs = {Text("123")};
  EXPECT_TRUE(a.IdsMatch(b));
  EXPECT_TRUE(b.IdsMatch(a));

  fk_lens_info usable;
  EXPECT_FALSE(usable.IsUsable());
  // A focal range alone makes the record usable; neither a lens name nor an id is needed.
  usable.fLensInfo[0] = dng_ratio_u32(24, 1);
  usable.fLensInfo[1] = dng_ratio_u32(70, 1);
  EXPECT_TRUE(usable.IsUsable());
  usable.fAlternateIDs = {Text("5")};
  EXPECT_FALSE(usable.IsUsable());  // alternates without a main id
}

TEST(LensProfileInfo, LensInfoTextNeedsEightNumbersWithin32Bits) {
  struct Case {
    const char* text;
    bool taken;
  };
  // Three ratios give six numbers and are refused. 4294967295 is the largest 32-bit value; one
  // more must be refused instead of wrapping to 0, and the twenty-digit number would not fit 64
  // bits either. The last row has all eight numbers but a blank before a slash.
  const Case cases[] = {
      {"24/1 70/1 28/10 28/10", true},
      {"24/1 70/1 28/10", false},
      {"24/1 70/1 28/10 4294967295/1", true},
      {"24/1 70/1 28/10 4294967296/1", false},
      {"24/1 70/1 28/10 99999999999999999999/1", false},
      {"24 /1 70/1 28/10 28/10", false},
  };
  for (const Case& c : cases) {
    dng_ratio_u32 info[4];
    EXPECT_EQ(ParseLensInfoText(c.text, info), c.taken) << c.text;
  }
  struct Size {
    double value;
    uint32_t size;
  };
  // Sizes round to the nearest integer, so 4294967294.6 still fits as 4294967295, while
  // 4294967295.6 rounds up to 2^32 and becomes 0. Negative values, NaN and 1e300 give 0 too, since
  // converting them straight to an unsigned integer would be undefined.
  for (const Size& s :
       {Size{4367.6, 4368}, Size{-5, 0}, Size{0.4, 0}, Size{4294967295.6, 0},
        Size{4294967294.6, 4294967295u}, Size{1e300, 0},
        Size{4294967294.4, 4294967294u}, Size{NAN, 0}})
    EXPECT_EQ(LensProfileSizeFromReal(s.value), s.size) << s.value;
}

TEST(LensProfileRecord, EditingDropsFileDataAndDigest) {
  fk_lens_profile profile;
  profile.SetInfo(Info());
  // No profile name was set, so SetInfo leaves the identity with the display name joined from
  // camera and lens.
  EXPECT_STREQ(profile.Identity().fProfileName.Text(),
               "Canon EOS 5D - EF 24-70mm f/2.8L USM");
  profile.AppendNode(Node(24, -0.1));
  profile.AppendNode(Node(70, 0.02));
  ASSERT_TRUE(profile.IsValid());

  // GetId serialises the nodes, which is what makes FileData available on the next line. The id is
  // held by value so that the edit below cannot change it.
  const fk_lens_profile_id first = profile.GetId();
  ASSERT_NE(profile.FileData(), nullptr);
  EXPECT_FALSE(first.fDigest.IsNull());

  // Only k1 moves, from 0.02 to 0.03. Bytes and digest kept from before would go on identifying
  // the old content.
  profile.ReplaceNode(1, Node(70, 0.03));
  EXPECT_EQ(profile.FileData(), nullptr);
  // Identity returns the id as stored and does not serialise, so the digest stays null until GetId
  // runs again.
  EXPECT_TRUE(profile.Identity().fDigest.IsNull());
  const fk_lens_profile_id second = profile.GetId();
  EXPECT_NE(first.fDigest, second.fDigest);

  // The digest is the MD5 of the bytes serialised now.
  dng_md5_printer printer;
  printer.AddBytes(profile.FileData()->Data(), profile.FileData()->ByteCount());
  EXPECT_EQ(printer.DigestResult(), second.fDigest);

  // A copy owns its own buffer: the pointers differ while the identities, digest included, are
  // equal.
  const fk_lens_profile copy(profile);
  ASSERT_NE(copy.FileData(), nullptr);
  EXPECT_NE(copy.FileData(), profile.FileData());
  EXPECT_EQ(copy.Identity(), profile.Identity());

  // With two nodes the valid indices are 0 and 1. Both refused calls leave the list alone, which
  // is why deleting node 0 afterwards leaves exactly one.
  EXPECT_THROW(profile.DeleteNode(2), dng_exception);  // "Invalid index!"
  EXPECT_THROW(profile.ReplaceNode(5, Node(1, 0.1)), dng_exception);
  profile.DeleteNode(0);
  EXPECT_EQ(profile.Nodes().size(), 1u);
}

// One profile grows through the whole test, so each expectation depends on the nodes appended
// above it.
TEST(LensProfileRecord, NodeQueries) {
  fk_lens_profile profile;
  profile.SetInfo(Info());
  EXPECT_FALSE(profile.IsValid());  // no node
  profile.AppendNode(Node(24, -0.1));
  // 0.5 of the longer side is 2184 pixels. Scaled by the 43.27 mm diagonal of a 36 x 24 frame over
  // the 5249.7 pixel diagonal of the image, that is 18 mm.
  EXPECT_NEAR(profile.AverageFocalLength35(),
              0.5 * 4368 * std::hypot(24.0, 36.0) / std::hypot(4368.0, 2912.0),
              1e-9);
  EXPECT_NEAR(profile.AverageFocalLength35(), 18.0, 0.01);
  EXPECT_FALSE(profile.HasFocalLengthVariation());
  // A second node at 24 adds no variation; only the one at 70 does. The sorted list likewise holds
  // 24 once although two nodes have it.
  profile.AppendNode(Node(24, -0.2));
  EXPECT_FALSE(profile.HasFocalLengthVariation());
  profile.AppendNode(Node(70, 0.01));
  EXPECT_TRUE(profile.HasFocalLengthVariation());
  EXPECT_EQ(profile.SortedFocalLengths(), (std::vector<double>{24, 70}));

  // Both start at 1 so that the 0 read afterwards must have been written by the failing call.
  double lo = 1, hi = 1;
  EXPECT_FALSE(profile.FocusDistanceRange(lo, hi));
  EXPECT_EQ(lo, 0);
  // The farther distance goes in first, so the range cannot simply be the first and last node. One
  // local is appended twice, and the result 0.5 to 3 shows the earlier node kept its own value.
  fk_lens_profile_node far = Node(35, 0.01);
  far.fFocusDistance = 3;
  profile.AppendNode(far);
  far.fFocusDistance = 0.5;
  profile.AppendNode(far);
  ASSERT_TRUE(profile.FocusDistanceRange(lo, hi));
  EXPECT_EQ(lo, 0.5);
  EXPECT_EQ(hi, 3);
  EXPECT_TRUE(profile.HasDistortion());
  EXPECT_FALSE(profile.HasVignetting());

  // Without a width the fraction cannot be turned into millimetres, and -1 is returned in place of
  // a length.
  fk_lens_profile_info sizeless = Info();
  sizeless.fImageWidth = 0;
  profile.SetInfo(sizeless);
  EXPECT_EQ(profile.AverageFocalLength35(), -1);
  profile.AppendNode(fk_lens_profile_node());
  EXPECT_FALSE(profile.IsValid());  // a node without models
}

// The ratios are shortest and longest focal length, then the aperture at each end. ComputeDigest
// comes last because the digest is stored and does not follow later changes to the fields.
fk_lens_profile_match_key Key() {
  fk_lens_profile_match_key key;
  key.fExifMake = Text("Canon");
  key.fExifModel = Text("Canon EOS 5D");
  key.fCameraModelName = Text("Canon EOS 5D");
  key.fLens.fLensInfo[0] = dng_ratio_u32(24, 1);
  key.fLens.fLensInfo[1] = dng_ratio_u32(70, 1);
  key.fLens.fLensInfo[2] = dng_ratio_u32(28, 10);
  key.fLens.fLensInfo[3] = dng_ratio_u32(28, 10);
  key.ComputeDigest();
  return key;
}

TEST(LensProfileMatchKey, DigestAndNames) {
  const fk_lens_profile_match_key key = Key();
  // The key has no lens name, so the text is built from the ratios; 28/10 at both ends prints as a
  // single f/2.8.
  EXPECT_STREQ(key.LensDisplayName().Text(), "24.0-70.0 mm f/2.8");
  EXPECT_STREQ(key.CameraDisplayName().Text(), "Canon EOS 5D");

  // Make, EXIF model, format factor and alternate ids all stay out of the digest, so changing the
  // four together leaves it the same.
  fk_lens_profile_match_key other = key;
  other.fExifMake = Text("Other");
  other.fExifModel = Text("Other");
  other.fSensorFormatFactor = 1.6;
  other.fLens.fAlternateIDs = {Text("77")};
  other.ComputeDigest();
  EXPECT_EQ(other.Digest(), key.Digest());
  EXPECT_FALSE(other == key);  // equality still compares the makes

  // Lens name, raw flag and each lens ratio tried here do enter the digest. The plus sign turns
  // every lambda into a plain function pointer, giving the list one element type.
  for (auto change : {+[](fk_lens_profile_match_key& k) {
                        k.fLens.fLens = Text("EF 24-70mm");
                      },
                      +[](fk_lens_profile_match_key& k) { k.fIsRaw = false; },
                      +[](fk_lens_profile_match_key& k) {
                        k.fLens.fLensInfo[3] = dng_ratio_u32(4, 1);
                      }}) {
    fk_lens_profile_match_key changed = key;
    change(changed);
    // The copy brought the old digest along, so without this call the comparison would see two
    // equal values.
    changed.ComputeDigest();
    EXPECT_NE(changed.Digest(), key.Digest());
  }

  fk_lens_profile_match_key named = key;
  named.fLens.fLens = Text(" EF 24-70mm ");
  EXPECT_STREQ(named.LensDisplayName().Text(), "EF 24-70mm");
  fk_lens_profile_match_key prime = key;
  // Equal focal lengths collapse to one number, while differing apertures print as a range.
  prime.fLens.fLensInfo[1] = dng_ratio_u32(24, 1);
  prime.fLens.fLensInfo[3] = dng_ratio_u32(4, 1);
  EXPECT_STREQ(prime.LensDisplayName().Text(), "24.0 mm f/2.8-4.0");
}

TEST(LensProfileMatchKey, ValidityAndSettingsForm) {
  dng_xmp xmp(DefaultMemoryAllocator());
  fk_xmp_params_writer writer(xmp, fktest::kSettingsNS);
  fk_xmp_params_reader reader(xmp, fktest::kSettingsNS);

  fk_lens_profile_match_key key = Key();
  key.fLens.fLensID = Text("31");
  key.fSensorFormatFactor = 1.6;
  // The lens id was set after Key had worked out its digest, so it is computed again before
  // writing.
  key.ComputeDigest();
  key.Write(writer);
  fk_lens_profile_match_key back;
  ASSERT_TRUE(back.Read(reader));
  EXPECT_TRUE(back == key);
  EXPECT_EQ(back.fSensorFormatFactor, 1.6);

  // Which model name is required depends on the raw flag: a key that is not raw needs the EXIF
  // model, a raw one the camera model name. Clearing the other field's counterpart is therefore
  // tested on each kind.
  fk_lens_profile_match_key notRaw = Key();
  notRaw.fIsRaw = false;
  EXPECT_TRUE(notRaw.IsValid());
  notRaw.fExifModel.Clear();
  EXPECT_FALSE(notRaw.IsValid());
  fk_lens_profile_match_key noModel = Key();
  noModel.fCameraModelName.Clear();
  EXPECT_FALSE(noModel.IsValid());
  // This goes to the XMP that already holds a valid key. The failing read shows that the earlier
  // key cannot be read back after an invalid one is written.
  noModel.Write(writer);
  EXPECT_FALSE(back.Read(reader));
  EXPECT_TRUE(back == key);  // unchanged
}

}  // namespace lens_profile_record_test
