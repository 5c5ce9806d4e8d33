// The engine negative: default profile and settings, what the defaults
// see, stage 2 shortcuts and the notch-filter hook, square pixels, the
// sidecar step, cached and stored images, and EXIF access.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_color_space.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/negative/dng_linearization_info.h"
#include "dng/negative/dng_render.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_double_height.h"
#include "fk/read/fk_exif.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_params.h"
#include "fk/settings/fk_xmp.h"
#include "tests/dng/dng_test_util.h"
#include "tests/fk/engine_dng_fixture.h"
#include "tests/fk/fk_test_support.h"
#include "xmp/XMPNamespaces.h"

namespace engine_negative_test {

using twtest::ErrorOf;

// Gives a negative with three colour channels but no profile, image or crop; tests add the parts
// they need. Because no colorimetric reference is set, it counts as raw until a test changes that.
std::unique_ptr<fk_negative> ColorNegative(fk_host& host) {
  auto negative = fk_negative::Make(host);
  negative->SetColorChannels(3);
  return negative;
}

// Profiles differ in their matrices so that none replaces another.
void AddNamedProfile(fk_negative& negative, const char* name, double k) {
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName(name);
  profile->SetCalibrationIlluminant1(21);
  profile->SetColorMatrix1(
      dng_matrix_3by3(0.9 + k, -0.2, -0.1, -0.3, 1.2, 0.1, -0.1, 0.2, 0.6));
  negative.AddProfile(std::move(profile));
}

TEST(EngineNegative, MonochromeHasNoDefaultProfile) {
  fk_host host;
  auto negative = fk_negative::Make(host);
  negative->SetColorChannels(1);
  AddNamedProfile(*negative, "Gray", 0.0);
  // One channel is enough to rule out a default profile, even though a profile has just been
  // added. The settings then keep the profile value of a freshly constructed set.
  EXPECT_EQ(negative->PickDefaultProfile(), nullptr);

  fk_adjust_set set;
  negative->MakeDefaultAdjustSet(set);
  EXPECT_EQ(set.fCameraProfile, fk_adjust_set().fCameraProfile);
}

TEST(EngineNegative, DefaultProfileReference) {
  struct Case {
    std::vector<const char*> names;
    const char* expected;
  };
  // A later version beats an earlier one and a finished profile beats a beta, whatever the letter
  // case of the names. Without such a name the first profile wins, except that one spelled exactly
  // "Embedded" gives way to another. Lower-case "embedded" gets no such treatment and wins by
  // coming first. With no profile at all the settings still say "Embedded".
  const Case cases[] = {
      {{"Nelvo Standard beta 2", "Nelvo Standard v2", "Embedded"},
       "Nelvo Standard v2"},
      {{"Nelvo Standard v2", "NELVO STANDARD v3"}, "NELVO STANDARD v3"},
      {{"Nelvo Standard", "Nelvo Standard beta"}, "Nelvo Standard"},
      {{"Embedded", "Custom"}, "Custom"},
      {{"embedded", "Custom"}, "embedded"},
      {{"Custom"}, "Custom"},
      {{}, "Embedded"},
  };
  for (const Case& c : cases) {
    fk_host host;
    auto negative = ColorNegative(host);
    // k grows before each call, so the first profile gets 0.01, the second 0.02 and so on. With
    // equal matrices a later profile would replace an earlier one and the list under test would
    // shrink.
    double k = 0.0;
    for (const char* name : c.names)
      AddNamedProfile(*negative, name, k += 0.01);
    fk_adjust_set set;
    negative->MakeDefaultAdjustSet(set);
    EXPECT_STREQ(set.fCameraProfile.fName.Text(), c.expected);
    // The default settings refer to the profile by name alone; a null digest leaves them untied to
    // one particular profile content.
    EXPECT_TRUE(set.fCameraProfile.fDigest.IsNull());
  }
}

TEST(EngineNegative, DefaultSettingsFollowTheKindOfImage) {
  fk_host host;
  auto raw = ColorNegative(host);
  EXPECT_EQ(raw->DefaultsMode(), kAdjustDefaultsStandard);
  fk_adjust_set set;
  raw->MakeDefaultAdjustSet(set);
  EXPECT_NE(set.Param(kAdjustColorNoiseReduction), 0);

  // A chroma blur of exactly zero turns colour noise reduction off.
  raw->SetChromaBlurRadius(dng_ratio_u32(0, 1));
  // The set still holds the non-zero value from the first call, so this also shows that making
  // defaults overwrites what was there.
  raw->MakeDefaultAdjustSet(set);
  EXPECT_EQ(set.Param(kAdjustColorNoiseReduction), 0);

  auto rendered = ColorNegative(host);
  // Setting the colorimetric reference to 1 turns the negative into a rendered one, which switches
  // the defaults from standard to neutral.
  rendered->SetColorimetricReference(1);
  EXPECT_EQ(rendered->DefaultsMode(), kAdjustDefaultsNeutral);
  rendered->MakeDefaultAdjustSet(set);
  // The whole set is compared with one built from scratch, so a value left over from the standard
  // defaults above would fail here. The profile name is "Embedded" because this negative has no
  // profiles.
  EXPECT_EQ(set, [] {
    fk_adjust_set neutral(kAdjustDefaultsNeutral);
    neutral.fCameraProfile = dng_profile_name_digest("Embedded");
    return neutral;
  }());
}

TEST(EngineNegative, RenderIsMonochromeUnlessColourComesBack) {
  fk_host host;
  auto color = ColorNegative(host);
  auto gray = fk_negative::Make(host);
  gray->SetColorChannels(1);

  fk_adjust_set set;
  EXPECT_FALSE(color->RenderIsMonochrome(set));
  EXPECT_TRUE(gray->RenderIsMonochrome(set));

  set.SetFlag(kFlagConvertToGrayscale, kFlagTrue);
  EXPECT_TRUE(color->RenderIsMonochrome(set));
  // Split toning puts colour into the result after the grayscale step, so neither negative renders
  // as monochrome now, not even the one-channel one.
  set.SetFlag(kFlagEnableSplitToning, kFlagTrue);
  set.SetParam(kAdjustSplitToningHighlightSaturation, 20);
  EXPECT_FALSE(color->RenderIsMonochrome(set));
  EXPECT_FALSE(gray->RenderIsMonochrome(set));
  // The saturation stays at 20 here. Clearing the flag alone makes the render monochrome again, so
  // the amount counts only while the flag is on.
  set.SetFlag(kFlagEnableSplitToning, kFlagFalse);
  EXPECT_TRUE(color->RenderIsMonochrome(set));
}

TEST(EngineNegative, DefaultProfileFromTheSettingsInXmp) {
  fk_host host;
  auto negative = ColorNegative(host);
  AddNamedProfile(*negative, "First", 0.01);
  AddNamedProfile(*negative, "Second", 0.02);
  // Starts from an XMP object that names no profile. The pick then falls back to the order of
  // adding, which gives "First".
  negative->Metadata().ResetXMP(host.MakeXmp());
  EXPECT_STREQ(negative->PickDefaultProfile()->ProfileName().Text(), "First");

  // A profile named in the XMP settings takes precedence over the order of adding.
  negative->Metadata().GetXMP()->SetStringValue(kXMP_NS_FennickSettings,
                                                "CameraProfile", "Second");
  EXPECT_STREQ(negative->PickDefaultProfile()->ProfileName().Text(), "Second");
}

TEST(EngineNegative, WhatTheDefaultsSee) {
  fk_host host;
  auto negative = ColorNegative(host);
  // The model name of the negative and the EXIF model get different strings, so a getter that
  // reads the wrong one is caught below.
  negative->SetModelName("Test Camera");
  auto& exif = fk_negative::GetFkExif(negative->Metadata());
  exif.fMake.AssignText("Maker");
  exif.fModel.AssignText("Model 1");
  exif.fCameraSerialNumber.AssignText("42");
  exif.fISOSpeedRatings[0] = 400;

  // The values are read through the base class, which is the view of the negative that the
  // defaults code works with.
  const fk_defaults_source& source = *negative;
  EXPECT_STREQ(source.ModelName().Text(), "Test Camera");
  EXPECT_STREQ(source.ExifMake().Text(), "Maker");
  EXPECT_STREQ(source.ExifModel().Text(), "Model 1");
  EXPECT_STREQ(source.ExifSerialNumber().Text(), "42");
  EXPECT_EQ(source.ExifISOSpeed(), 400u);
  EXPECT_EQ(source.ColorChannels(), 3u);
  EXPECT_FALSE(source.IsOutputReferred());
}

TEST(EngineNegative, ExifValuesAndTheirPresence) {
  fk_host host;
  auto negative = ColorNegative(host);
  EXPECT_FALSE(negative->HasISO());
  EXPECT_FALSE(negative->HasFocusDistance());
  EXPECT_FALSE(negative->HasLensInfo());
  EXPECT_FALSE(negative->HasFocalPlaneResolutionUnit());

  auto& exif = fk_negative::GetFkExif(negative->Metadata());
  // The approximate distance serves as a fallback: it gives 3/2 while no subject distance is set,
  // and the subject distance of 7/1 replaces it as soon as there is one.
  exif.fApproximateFocusDistance = dng_ratio_u32(3, 2);
  EXPECT_TRUE(negative->HasFocusDistance());
  EXPECT_EQ(negative->FocusDistance(), dng_ratio_u32(3, 2));
  exif.fSubjectDistance = dng_ratio_u32(7, 1);
  EXPECT_EQ(negative->FocusDistance(), dng_ratio_u32(7, 1));

  // One filled entry is enough for the lens info to count as present; the others may stay unset.
  exif.fLensInfo[2] = dng_ratio_u32(28, 10);
  EXPECT_TRUE(negative->HasLensInfo());
  // 0/1 is a well-formed ratio, yet a resolution of zero counts as absent.
  exif.fFocalPlaneXResolution = dng_ratio_u32(0, 1);
  EXPECT_FALSE(negative->HasFocalPlaneXResolution());
  exif.fFocalPlaneXResolution = dng_ratio_u32(3000, 1);
  EXPECT_TRUE(negative->HasFocalPlaneXResolution());
  // Units 2 to 5 count as present. The values 1 and 6 lie just outside both ends of that range and
  // are treated as if no unit were given.
  for (uint32_t unit : {1u, 2u, 5u, 6u}) {
    exif.fFocalPlaneResolutionUnit = unit;
    EXPECT_EQ(negative->HasFocalPlaneResolutionUnit(), unit >= 2 && unit <= 5);
  }
  exif.fLensName.AssignText("Lens");
  EXPECT_TRUE(negative->HasLensName());
  EXPECT_FALSE(negative->HasLensID());
}

TEST(EngineNegative, MissingEngineRecordsAreProgramErrors) {
  // A plain dng_host does not supply the engine's own EXIF and XMP records. Accessors that need
  // them throw a program error, while ExifISOSpeed, which the defaults use, answers 0 instead.
  dng_host plain;
  auto negative = fk_negative::Make(plain);
  EXPECT_EQ(ErrorOf([&] { (void)negative->ISO(); }), dng_error_program);
  EXPECT_EQ(ErrorOf([&] { (void)negative->FkXMP(); }), dng_error_program);
  EXPECT_EQ(negative->ExifISOSpeed(), 0u);
}

// A negative whose notch filter records its calls and succeeds.
class NotchNegative : public fk_negative {
 public:
  // A public constructor lets a test create the object directly and read its counters, which a
  // pointer to the base class from Make would not allow.
  explicit NotchNegative(dng_host& host) : fk_negative(host) {}
  int calls = 0;
  uint32_t white = 0;

 protected:
  // Returning true reports that the filter did its work. Neither image is touched, so the test can
  // follow the stage 1 object by its address.
  bool NotchFilterA2(dng_host&, const dng_image&, dng_image&,
                     uint32_t whiteLevel) override {
    ++calls;
    white = whiteLevel;
    return true;
  }
};

TEST(EngineNegative, NotchFilterRunsOnlyForItsWhiteLevels) {
  struct Case {
    uint32_t white;
    bool preview;
    int calls;
  };
  // The filter runs for white levels from 3500 to 4095, both included. 3499 and 4096 test the
  // values just outside, and the last row shows that a preview skips the filter even at a fitting
  // level.
  const Case cases[] = {{3499, false, 0},
                        {3500, false, 1},
                        {4095, false, 1},
                        {4096, false, 0},
                        {4095, true, 0}};
  for (const Case& c : cases) {
    fk_host host;
    host.SetForPreview(c.preview);
    NotchNegative negative(host);
    // The camera model is the same in each case, so just the white level and the preview flag can
    // change the outcome.
    negative.SetModelName("KONICA MINOLTA DiMAGE A2");
    negative.SetColorChannels(3);
    auto stage1 =
        twtest::PatternImage(host, 8, 10, 1, kPixelType_uint16, 0x0FFF);
    // The address is noted before the move, since the local pointer is null afterwards.
    const dng_image* stage1Address = stage1.get();
    negative.SetStage1Image(std::move(stage1));
    negative.SetActiveArea(dng_rect_int32(0, 0, 8, 10));
    negative.SetWhiteLevel(c.white);
    negative.BuildStage2Image(host, kPixelType_uint16);
    EXPECT_EQ(negative.calls, c.calls) << c.white;
    EXPECT_EQ(negative.IsPreview(), c.preview);
    ASSERT_NE(negative.Stage2Image(), nullptr);
    // When the filter has run, stage 2 is the same object as stage 1, and the filter was given the
    // white level of the negative unchanged.
    if (c.calls) {
      EXPECT_EQ(negative.white, c.white);
      EXPECT_EQ(negative.Stage2Image(), stage1Address);
    }
  }
}

TEST(EngineNegative, IdentityLinearisationHandsStageOneOver) {
  fk_host host;
  auto negative = ColorNegative(host);
  auto stage1 = twtest::PatternImage(host, 6, 9, 1, kPixelType_uint16);
  const dng_image* address = stage1.get();
  negative->SetStage1Image(std::move(stage1));
  // The active area covers the whole image and no black level is set, so linearisation would
  // change nothing. The stage 1 object is then passed on instead of being copied.
  negative->SetActiveArea(dng_rect_int32(0, 0, 6, 9));
  negative->BuildStage2Image(host, kPixelType_uint16);
  EXPECT_EQ(negative->Stage2Image(), address);

  // A black level makes a real stage 2.
  auto other = ColorNegative(host);
  other->SetStage1Image(twtest::PatternImage(host, 6, 9, 1, kPixelType_uint16));
  other->SetActiveArea(dng_rect_int32(0, 0, 6, 9));
  other->SetBlackLevel(10);
  other->BuildStage2Image(host, kPixelType_uint16);
  // This check has to come first: a missing stage 2 would also differ from an existing stage 1,
  // and the comparison below would pass for the wrong reason.
  ASSERT_NE(other->Stage2Image(), nullptr);
  EXPECT_NE(other->Stage1Image(), other->Stage2Image());
}

// The samples of an image, row by row.
std::vector<uint16_t> Samples(const dng_image& image, uint32_t plane = 0) {
  std::vector<uint16_t> out;
  dng_pixel_buffer buffer;
  const dng_rect_int32 b = image.Bounds();
  std::vector<uint16_t> row(b.W());
  buffer.fPlane = plane;
  buffer.fPlanes = 1;
  buffer.fPixelType = kPixelType_uint16;
  buffer.fPixelSize = 2;
  buffer.fColStep = 1;
  buffer.fRowStep = int32_t(b.W());
  buffer.fPlaneStep = 1;
  for (int32_t r = b.t; r < b.b; ++r) {
    // The buffer describes a single row and is moved down on each pass. The row storage is reused,
    // so its content must be appended before the next read.
    buffer.fArea = dng_rect_int32(r, b.l, r + 1, b.r);
    buffer.fData = row.data();
    image.ReadPixels(buffer);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::unique_ptr<dng_simple_image> Transposed(dng_host& host,
                                             const dng_image& image) {
  // Carries over plane 0 only, and the result starts at 0, 0. In an image of 2 rows by 3 columns
  // the sample at row 1, column 2 has index 1 * 3 + 2 = 5 and goes to row 2, column 1.
  const auto samples = Samples(image);
  const uint32_t rows = image.Height(), cols = image.Width();
  auto out = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, int32_t(cols), int32_t(rows)), 1, kPixelType_uint16,
      host.Allocator());
  dng_pixel_buffer buffer;
  out->GetPixelBuffer(buffer);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c)
      *buffer.DirtyPixel_uint16(int32_t(c), int32_t(r), 0) =
          samples[size_t(r) * cols + c];
  return out;
}

TEST(EngineNegative, SquarePixelsDoubleOnceInTheNarrowDirection) {
  struct Case {
    uint32_t scaleH, scaleV;
    uint32_t rows, cols;
  };
  // The side with the larger scale is doubled. A vertical scale of 2 turns 23 rows into 46, a
  // horizontal scale of 2 turns 37 columns into 74, and equal scales leave the size alone.
  const Case cases[] = {{1, 2, 46, 37}, {2, 1, 23, 74}, {1, 1, 23, 37}};
  for (const Case& c : cases) {
    fk_host host;
    auto negative = ColorNegative(host);
    // Replaces the three channels set by ColorNegative, because the image below has a single
    // plane.
    negative->SetColorChannels(1);
    negative->SetDefaultScale(dng_ratio_u32(c.scaleH, 1),
                              dng_ratio_u32(c.scaleV, 1));
    negative->SetStage2Image(
        twtest::PatternImage(host, 23, 37, 1, kPixelType_uint16));
    negative->BuildStage3Image(host, -1);
    ASSERT_NE(negative->Stage3Image(), nullptr);
    EXPECT_EQ(negative->Stage3Image()->Height(), c.rows);
    EXPECT_EQ(negative->Stage3Image()->Width(), c.cols);
    // Once the pixels are doubled the scale must be evened out as well, or a later step would
    // stretch the image a second time.
    EXPECT_DOUBLE_EQ(negative->PixelAspectRatio(), 1.0);
  }
}

TEST(EngineNegative, WidthDoublingIsTheTwinOfHeightDoubling) {
  fk_host host;
  auto source = twtest::PatternImage(host, 19, 33, 1, kPixelType_uint16);

  auto negative = fk_negative::Make(host);
  negative->SetColorChannels(1);
  negative->SetDefaultScale(dng_ratio_u32(2, 1), dng_ratio_u32(1, 1));
  // Stage 2 gets a clone, as the source is needed again for the second route through the
  // transposed image.
  negative->SetStage2Image(source->Clone());
  negative->BuildStage3Image(host, -1);
  const auto wide = Samples(*negative->Stage3Image());

  auto transposed = Transposed(host, *source);
  // The 19 x 33 source becomes 33 x 19 when transposed, and doubling its height gives 66 x 19.
  // Transposed back, that is 19 x 66, the shape and the exact samples that width doubling must
  // produce.
  dng_simple_image tall(dng_rect_int32(0, 0, 66, 19), 1, kPixelType_uint16,
                        host.Allocator());
  MakeDoubleHeightImage(host, *transposed, tall);
  EXPECT_EQ(wide, Samples(*Transposed(host, tall)));
}

TEST(EngineNegative, CachedStageOneReplacesTheRawDescription) {
  fk_host host;
  auto negative = ColorNegative(host);
  // The crop is 200 wide and 100 high, while the cached image has 100 columns and 50 rows. Both
  // scale factors are therefore 100 / 200 = 50 / 100 = 0.5.
  negative->SetDefaultCropSize(dng_ratio_u32(200, 1), dng_ratio_u32(100, 1));
  negative->SetDefaultCropOrigin(8, 4);
  // The mosaic, levels and crop origin are set so that the checks below can show them being
  // dropped or reset.
  negative->NeedMosaicInfo();
  negative->SetBlackLevel(64);
  negative->SetWhiteLevel(4095);
  std::unique_ptr<dng_image> image =
      twtest::PatternImage(host, 50, 100, 3, kPixelType_uint16);
  // Ownership passes to the negative through the reference, which leaves the caller's pointer
  // null.
  negative->AdoptCachedStage1Image(image);
  EXPECT_EQ(image, nullptr);
  EXPECT_TRUE(negative->LoadedFromCache());
  EXPECT_TRUE(negative->IsPreview());
  EXPECT_EQ(negative->GetMosaicInfo(), nullptr);
  // 65535 is the full range of the 16-bit cached image; the raw white level of 4095 no longer
  // applies to it.
  EXPECT_EQ(negative->WhiteLevel(0), 65535u);
  EXPECT_DOUBLE_EQ(negative->RawToFullScaleH(), 0.5);
  EXPECT_DOUBLE_EQ(negative->RawToFullScaleV(), 0.5);
  EXPECT_EQ(negative->DefaultCropOriginH().AsReal64(), 0.0);
  EXPECT_TRUE(negative->OpcodeList3().IsEmpty());
}

TEST(EngineNegative, StoredPreviewKeepsTheFileOrientation) {
  fk_host host;
  auto negative = ColorNegative(host);
  // The orientation is set before the preview is stored, so that the last check can show that
  // storing it leaves the orientation alone.
  negative->Metadata().SetBaseOrientation(dng_image_orientation(2));
  EXPECT_FALSE(negative->HasPreviewSource());

  std::unique_ptr<dng_image> image =
      twtest::PatternImage(host, 4, 4, 1, kPixelType_uint8);
  std::unique_ptr<dng_memory_block> data;
  dng_md5_fingerprint digest;
  // A non-zero byte keeps the digest from matching a default one, so the comparison below proves
  // that it was stored.
  digest.data[0] = 7;
  negative->SetPreviewSource(image, data, dng_point_int32(), 0, 11, digest);
  EXPECT_TRUE(negative->HasPreviewSource());
  EXPECT_TRUE(negative->IsPreview());
  EXPECT_EQ(negative->PreviewColorSpace(), 11);
  EXPECT_EQ(negative->PreviewDigest(), digest);
  EXPECT_EQ(negative->Orientation(), dng_image_orientation(2));
}

// Each test starts with a folder that holds IMG.DNG. Its content is plain text, since the tests
// need just its name and modification time. A test adds IMG.xmp and then asks Host for a host
// whose source is that file in that folder.
class EngineNegativeSidecar : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = folders_.dir() / "images";
    std::filesystem::create_directories(folder_);
    fktest::WriteFile(folder_ + "/IMG.DNG", "raw bytes");
  }

  // Writes IMG.xmp with a label, and SidecarForExtension when given.
  void WriteSidecar(const char* extension) {
    fk_host host;
    fk_xmp xmp(host.Allocator());
    // The label is the marker by which tests tell whether the sidecar's XMP reached the negative.
    xmp.SetStringValue(kXMP_NS_XMP, "Label", "from sidecar");
    // A null extension leaves the property out, while an empty string still writes it; the tests
    // treat these as separate cases.
    if (extension)
      xmp.SetStringValue(kXMP_NS_Graviel, "SidecarForExtension", extension);
    auto block = xmp.SerializeToBlock();
    // The string is built with an explicit length, so the serialized block needs no terminating
    // zero.
    fktest::WriteFile(folder_ + "/IMG.xmp",
                      std::string(static_cast<const char*>(block->Data()),
                                  block->ByteCount()));
  }

  std::unique_ptr<fk_host> Host() {
    auto host = std::make_unique<fk_host>();
    host->SetSourceName("IMG.DNG");
    std::unique_ptr<fk_directory> dir =
        std::make_unique<fk_base_directory>(folder_);
    host->AdoptSourceFolder(dir);
    return host;
  }

  fktest::EngineFolders folders_;
  std::string folder_;
};

TEST_F(EngineNegativeSidecar, SidecarForAnotherExtensionIsIgnored) {
  struct Case {
    const char* extension;
    bool used;
  };
  // A sidecar that names another extension belongs to a neighbouring file of the same base name.
  // The comparison ignores letter case, and an empty or absent extension lets the sidecar serve
  // this file.
  const Case cases[] = {{"NEF", false},
                        {"DNG", true},
                        {"dng", true},
                        {"", true},
                        {nullptr, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension ? c.extension : "(none)");
    WriteSidecar(c.extension);
    auto host = Host();
    auto negative = ColorNegative(*host);
    const uint64_t time = negative->ReadSidecarXMP(*host);
    // The time returned is that of the image file, whether or not the sidecar was used.
    EXPECT_EQ(time, host->SourceModificationTime());
    EXPECT_EQ(negative->HasSidecar(), c.used);
    const dng_xmp* xmp = negative->Metadata().GetXMP();
    if (!c.used) {
      EXPECT_TRUE(negative->SidecarPath().IsEmpty());
      continue;
    }
    ASSERT_NE(xmp, nullptr);
    EXPECT_TRUE(xmp->HasProperty(kXMP_NS_XMP, "Label"));
    // The property concerns the pairing of the two files, so it is taken out on reading and does
    // not travel on with the negative's XMP.
    EXPECT_FALSE(xmp->HasProperty(kXMP_NS_Graviel, "SidecarForExtension"));
    EXPECT_TRUE(negative->Metadata().IsXMPInSidecar());
    EXPECT_TRUE(negative->SidecarPath().HasSuffix("IMG.xmp", true));
  }
}

TEST_F(EngineNegativeSidecar, BrokenSidecarIsIgnored) {
  fktest::WriteFile(folder_ + "/IMG.xmp", "<not xmp");
  auto host = Host();
  auto negative = ColorNegative(*host);
  // The parse failure stays inside the call, and the empty path below shows that the broken file
  // was not taken as the XMP source.
  EXPECT_NO_THROW((void)negative->ReadSidecarXMP(*host));
  EXPECT_TRUE(negative->SidecarPath().IsEmpty());
}

}  // namespace engine_negative_test

namespace engine_negative_test {

TEST(EngineNegative, OutputSizeFromCropAndScale) {
  fk_host host;
  auto negative = ColorNegative(host);
  // Crop sizes are given as width, then height, but points hold the vertical value first. 3000 by
  // 2000 is therefore expected as (2000, 3000).
  negative->SetDefaultCropSize(3000, 2000);

  fk_params params;
  EXPECT_EQ(negative->OutputSize(params), dng_point_int32(2000, 3000));
  params.fScale = 0.5;
  EXPECT_EQ(negative->OutputSize(params), dng_point_int32(1000, 1500));
  params.fScale = 1.0;

  params.fCrop.SetFull();
  // A crop without a size of its own falls back to the default crop size.
  params.fCrop.fUnit = fk_crop_params::kNoSize;
  EXPECT_EQ(negative->OutputSize(params), dng_point_int32(2000, 3000));

  params.fCrop.fUnit = fk_crop_params::kPixels;
  // Fractions are rounded to the nearest pixel: 800.5 becomes 801 and 600.4 becomes 600.
  params.fCrop.fWidth = 800.5;
  params.fCrop.fHeight = 600.4;
  EXPECT_EQ(negative->OutputSize(params), dng_point_int32(600, 801));

  params.fCrop.fUnit = fk_crop_params::kUnitA;  // inches
  params.fCrop.fWidth = 10;
  params.fCrop.fHeight = 5;
  params.fResolution = 300;
  EXPECT_EQ(negative->OutputSize(params), dng_point_int32(1500, 3000));
  params.fCrop.fUnit = fk_crop_params::kUnitB;  // centimetres
  // The resolution stays in pixels per inch, so 254 means 100 per centimetre, and 10 x 5 cm gives
  // 1000 x 500 pixels.
  params.fResolution = 254;
  EXPECT_EQ(negative->OutputSize(params), dng_point_int32(500, 1000));
  params.fCrop.fUnit = fk_crop_params::kUnitA;
  // 1000 inches at 254 would be 254000 pixels. The long side is held at 65000 and the other side
  // shrinks in proportion, from 127000 to 32500.
  params.fCrop.fWidth = 1000;
  params.fCrop.fHeight = 500;
  EXPECT_EQ(negative->OutputSize(params), dng_point_int32(32500, 65000));

  // With an empty crop the default crop decides the shape: 300 * 2000 / 3000 = 200. The portrait
  // crop below shows that the long side may also be the vertical one.
  params.fCrop.SetEmpty();
  EXPECT_EQ(negative->RenderSizeForLongSide(params, 300),
            dng_point_int32(200, 300));
  negative->SetDefaultCropSize(2000, 3000);
  EXPECT_EQ(negative->RenderSizeForLongSide(params, 300),
            dng_point_int32(300, 200));
}

}  // namespace engine_negative_test

namespace engine_negative_test {

// A one-plane negative whose stage 3 is `rows` x `cols` with that crop.
std::unique_ptr<fk_negative> Stage3Negative(fk_host& host, uint32_t rows,
                                            uint32_t cols) {
  auto negative = fk_negative::Make(host);
  negative->SetColorChannels(1);
  // The crop takes width before height, the reverse of the image's rows and columns, and covers
  // the whole image. Stage 3 is set directly, so the level tests do not depend on the earlier
  // stages.
  negative->SetDefaultCropSize(cols, rows);
  negative->SetStage3Image(
      twtest::PatternImage(host, rows, cols, 1, kPixelType_uint16));
  return negative;
}

TEST(EngineNegative, LevelsHalveUntilSmall) {
  fk_host host;
  auto negative = Stage3Negative(host, 129, 129);
  negative->BuildLevelImages(host);
  // Sizes follow from the full crop, not from the level above: 129 / 2 = 64.5 gives 65, and 129 /
  // 4 = 32.25 gives 32, where halving 65 and rounding up would give 33. Levels end once the long
  // side is 64 or less.
  EXPECT_EQ(negative->LevelBounds(1), dng_rect_int32(0, 0, 65, 65));
  EXPECT_EQ(negative->LevelBounds(2), dng_rect_int32(0, 0, 32, 32));
  EXPECT_FALSE(negative->HasLevel(3));
  EXPECT_EQ(negative->LevelImage(0), negative->Stage3Image());
  EXPECT_EQ(negative->LevelImage(6), nullptr);
  // Half of 65 is 32.5, which comes out as 33.
  EXPECT_EQ(negative->LevelCropArea(0.5, 0.5, 1), dng_rect_int32(0, 0, 33, 33));

  // Each level is the rounded 2 x 2 mean of the one above.
  const auto above = Samples(*negative->LevelImage(1));
  const auto below = Samples(*negative->LevelImage(2));
  for (uint32_t r = 0; r < 32; ++r)
    for (uint32_t c = 0; c < 32; ++c) {
      // 65 is the row length of level 1. The last index used is 2 * 31 + 1 = 63, so its last row
      // and column play no part here. Adding 2 before dividing rounds to nearest: a sum of 6 gives
      // 2.
      const uint32_t sum =
          above[(2 * r) * 65 + 2 * c] + above[(2 * r) * 65 + 2 * c + 1] +
          above[(2 * r + 1) * 65 + 2 * c] + above[(2 * r + 1) * 65 + 2 * c + 1];
      ASSERT_EQ(below[r * 32 + c], (sum + 2) / 4) << r << " " << c;
    }

  // 64 is the largest size that gets no further level.
  auto small = Stage3Negative(host, 64, 64);
  small->BuildLevelImages(host);
  EXPECT_FALSE(small->HasLevel(1));
}

TEST(EngineNegative, LevelsOfTheDefaultCrop) {
  fk_host host;
  auto negative = Stage3Negative(host, 200, 300);
  negative->SetDefaultCropOrigin(10, 20);
  // The crop starts at column 10, row 20 and is 250 wide and 101 high. Level 1 is 50.5, rounded to
  // 51, by 125; level 2 is 25.25, rounded to 25, by 62.5, rounded to 63.
  negative->SetDefaultCropSize(250, 101);
  negative->BuildLevelImages(host);
  EXPECT_EQ(negative->LevelBounds(1), dng_rect_int32(0, 0, 51, 125));
  EXPECT_EQ(negative->LevelBounds(2), dng_rect_int32(0, 0, 25, 63));
  EXPECT_FALSE(negative->HasLevel(3));

  // The first level's corner is the mean of the crop's corner.
  const auto stage3 = Samples(*negative->Stage3Image());
  const uint32_t sum = stage3[20 * 300 + 10] + stage3[20 * 300 + 11] +
                       stage3[21 * 300 + 10] + stage3[21 * 300 + 11];
  EXPECT_EQ(Samples(*negative->LevelImage(1))[0], (sum + 2) / 4);
}

TEST(EngineNegative, LevelsNeedACropInsideTheImage) {
  fk_host host;
  auto empty = Stage3Negative(host, 100, 100);
  // The setter accepts a crop without area, and the error appears when the levels are built. A
  // crop wider than the image, as below, ends the same way.
  empty->SetDefaultCropSize(0, 100);
  EXPECT_EQ(ErrorOf([&] { empty->BuildLevelImages(host); }),
            dng_error_malformed);

  auto outside = Stage3Negative(host, 100, 100);
  outside->SetDefaultCropSize(150, 100);
  EXPECT_EQ(ErrorOf([&] { outside->BuildLevelImages(host); }),
            dng_error_malformed);
}

TEST(EngineNegative, IdentityStageTwoTrimsToTheActiveArea) {
  fk_host host;
  auto negative = ColorNegative(host);
  auto stage1 = twtest::PatternImage(host, 10, 12, 1, kPixelType_uint16);
  // The samples are copied first, because the same image object is trimmed later and its original
  // layout is then gone.
  const auto samples = Samples(*stage1);
  const dng_image* address = stage1.get();
  negative->SetStage1Image(std::move(stage1));
  // Rows 2 to 7 and columns 3 to 10 remain, which makes 6 x 8. The image is trimmed in place and
  // its bounds move to 0, 0, so its first sample is the old one at row 2, column 3.
  negative->SetActiveArea(dng_rect_int32(2, 3, 8, 11));
  negative->BuildStage2Image(host, kPixelType_uint16);
  ASSERT_EQ(negative->Stage2Image(), address);
  EXPECT_EQ(negative->Stage2Image()->Bounds(), dng_rect_int32(0, 0, 6, 8));
  EXPECT_EQ(Samples(*negative->Stage2Image())[0], samples[2 * 12 + 3]);
}

}  // namespace engine_negative_test

namespace engine_negative_test {

// A rendered three-colour negative whose profile has `matrix`.
std::unique_ptr<fk_negative> RenderedNegative(fk_host& host,
                                              const dng_matrix& matrix) {
  auto negative = ColorNegative(host);
  // The reference marks the image as rendered. Without it the negative would be taken for raw and
  // the conversion tested below would not be expected.
  negative->SetColorimetricReference(1);
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Embedded");
  profile->SetColorMatrix1(matrix);
  negative->AddProfile(std::move(profile));
  negative->SetStage2Image(
      twtest::PatternImage(host, 16, 20, 3, kPixelType_uint16, 0x3FFF));
  return negative;
}

TEST(EngineNegative, RenderedImagesBecomeLinearProPhoto) {
  const dng_matrix& proPhoto = dng_space_ProPhoto::Get().MatrixFromPCS();
  const dng_matrix& srgb = dng_space_sRGB::Get().MatrixFromPCS();
  for (const dng_matrix* matrix : {&proPhoto, &srgb}) {
    fk_host host;
    auto negative = RenderedNegative(host, *matrix);
    // Plane 1 is read before stage 3 is built, so the comparison does not rely on stage 2
    // surviving that step.
    const auto before = Samples(*negative->Stage2Image(), 1);
    negative->BuildStage3Image(host, -1);
    const auto after = Samples(*negative->Stage3Image(), 1);
    // An image already in ProPhoto must come through sample for sample, while sRGB data has to
    // change.
    if (matrix == &proPhoto)
      EXPECT_EQ(before, after);
    else
      EXPECT_NE(before, after);
    ASSERT_EQ(negative->ProfileCount(), 1u);
    // In both cases the profile now describes the converted pixels, so its matrix must be the
    // ProPhoto one. If it kept the sRGB matrix, colours would be converted twice.
    const dng_matrix_3by3 m(negative->ProfileByIndex(0).ColorMatrix1());
    EXPECT_NEAR(m[0][0], proPhoto[0][0], 1e-4);
    EXPECT_NEAR(m[1][2], proPhoto[1][2], 1e-4);
    // The addresses are compared because the curve is one shared object returned by Get.
    EXPECT_EQ(&negative->DefaultToneCurve(),
              &dng_tone_curve_fnk3_default::Get());
  }
  fk_host host;
  EXPECT_TRUE(ColorNegative(host)->DefaultToneCurve().IsIdentity());
}

}  // namespace engine_negative_test

namespace engine_negative_test {

TEST_F(EngineNegativeSidecar, OlderSidecarLosesToTheFileXmp) {
  WriteSidecar(nullptr);
  // The sidecar's time is set relative to the image file, so the test needs no waiting and does
  // not depend on how finely the file system stores times.
  const auto dngTime = std::filesystem::last_write_time(folder_ + "/IMG.DNG");
  std::filesystem::last_write_time(folder_ + "/IMG.xmp",
                                   dngTime - std::chrono::hours(1));
  {
    auto host = Host();
    auto negative = ColorNegative(*host);
    // This property gives the file XMP content of its own; otherwise the older sidecar would be
    // taken, as the second block shows.
    negative->Metadata().GetXMP()->SetStringValue(kXMP_NS_XMP, "CreatorTool",
                                                  "camera");
    (void)negative->ReadSidecarXMP(*host);
    // The sidecar was found and belongs to this file, so HasSidecar is true. The path stays empty
    // because its content was not used, so the two must not be treated as the same answer.
    EXPECT_TRUE(negative->HasSidecar());
    EXPECT_TRUE(negative->SidecarPath().IsEmpty());
    EXPECT_FALSE(
        negative->Metadata().GetXMP()->HasProperty(kXMP_NS_XMP, "Label"));
  }
  {
    // Without XMP of its own the file takes even an older sidecar.
    auto host = Host();
    auto negative = ColorNegative(*host);
    (void)negative->ReadSidecarXMP(*host);
    ASSERT_NE(negative->Metadata().GetXMP(), nullptr);
    EXPECT_TRUE(
        negative->Metadata().GetXMP()->HasProperty(kXMP_NS_XMP, "Label"));
    EXPECT_FALSE(negative->Metadata().IsXMPNewer());
  }
}

TEST(EngineNegative, XmpFromABufferOrNothing) {
  fk_host host;
  auto negative = ColorNegative(host);
  fk_xmp xmp(host.Allocator());
  xmp.SetStringValue(kXMP_NS_XMP, "Label", "from database");
  auto block = xmp.SerializeToBlock();
  negative->TakeXMPFromBuffer(host, *block);
  ASSERT_NE(negative->Metadata().GetXMP(), nullptr);
  EXPECT_TRUE(negative->Metadata().GetXMP()->HasProperty(kXMP_NS_XMP, "Label"));
  EXPECT_FALSE(negative->Metadata().IsXMPInSidecar());
  // XMP read from a buffer must still be the engine's own type, or this accessor would throw.
  EXPECT_NO_THROW(negative->FkXMP());

  // The array's size includes the terminating zero, which is copied into the block too.
  const char broken[] = "<x:xmpmeta><unclosed";
  auto bad = host.AllocateBlock(sizeof broken);
  std::memcpy(bad->Data(), broken, sizeof broken);
  negative->TakeXMPFromBuffer(host, *bad);
  // A failed parse leaves the earlier XMP in place, so the label from the first buffer is still
  // there.
  EXPECT_TRUE(negative->Metadata().GetXMP()->HasProperty(kXMP_NS_XMP, "Label"));
}

}  // namespace engine_negative_test

namespace engine_negative_test {

TEST(EngineNegative, SquarePixelsStopAtBadOrExtremeScales) {
  struct Case {
    dng_ratio_u32 scaleH, scaleV;
    uint32_t rows, cols;
  };
  // A zero scale gives no usable ratio, so the size stays 100 x 1. The second case stops after
  // nine doublings, 100 * 512 = 51200, as a tenth would make 102400 rows. The third starts from
  // one column and has room for all ten.
  const Case cases[] = {
      {dng_ratio_u32(0, 1), dng_ratio_u32(1, 1), 100, 1},  // no ratio at all
      {dng_ratio_u32(1, 1), dng_ratio_u32(1024, 1), 51200, 1},
      {dng_ratio_u32(1024, 1), dng_ratio_u32(1, 1), 100, 1024},
  };
  for (const Case& c : cases) {
    fk_host host;
    auto negative = fk_negative::Make(host);
    negative->SetColorChannels(1);
    negative->SetDefaultScale(c.scaleH, c.scaleV);
    negative->SetStage2Image(
        twtest::PatternImage(host, 100, 1, 1, kPixelType_uint16));
    // Declared before the build so that it is in place during the call, where a bad ratio could
    // otherwise keep the doubling going.
    fktest::Watchdog watchdog;
    negative->BuildStage3Image(host, -1);
    EXPECT_EQ(negative->Stage3Image()->Size(),
              dng_point_int32(int32_t(c.rows), int32_t(c.cols)));
  }
}

}  // namespace engine_negative_test
