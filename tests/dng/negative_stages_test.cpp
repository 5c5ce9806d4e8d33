/*
 * Checks how a negative moves from stage 1 to stage 3 and which raw image, opcode lists and helper
 * data it keeps on the way. The host's DNG version and linear setting, together with the versions
 * the opcodes need, decide the raw image stage, and that stage decides what survives. A second
 * group covers the digest of the raw image and the unique ID built on it: computed on demand,
 * checked against a stored value, or left alone. The tests build small synthetic images with
 * AddStage1, and the last one takes a camera file through the same calls.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "dng/base/dng_fingerprint.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/negative/dng_linearization_info.h"
#include "dng/negative/dng_mosaic_info.h"
#include "dng/opcodes/dng_warp_opcodes.h"
#include "dng_test_util.h"
#include "opcode_test_util.h"

namespace negative_stages_test {

using namespace optest;

// One byte for each part of the version: 0x01020000 is 1.2.0.0.
constexpr uint32_t kVersion12 = 0x01020000;
constexpr uint32_t kVersion13 = 0x01030000;

// An opcode that needs 1.3 but changes nothing, so lists holding it run.
std::unique_ptr<dng_opcode> NeedsVersion13() {
  return std::make_unique<dng_opcode_WarpRectilinear>(
      dng_warp_params_rectilinear(), 0);
}

// A negative with a 1-plane 16-bit stage-1 image of `rows` x `cols`.
void AddStage1(Fixture& f, int32_t rows = 4, int32_t cols = 6,
               uint32_t pixelType = kPixelType_uint16) {
  // The samples are masked to 8 bits, so both pixel types hold the same numbers: row 19, column 4
  // gives 703 + 44 = 747, which is 235 after the mask. The digest tests rely on this.
  auto image = f.Image(rows, cols, 1, pixelType);
  if (pixelType == kPixelType_uint8)
    FillWith<uint8_t>(*image, [](int32_t r, int32_t c, uint32_t) {
      return (r * 37 + c * 11) & 0xFF;
    });
  else
    FillWith<uint16_t>(*image, [](int32_t r, int32_t c, uint32_t) {
      return (r * 37 + c * 11) & 0xFF;
    });
  // Tests that demosaic set the channel count to 3 afterwards.
  f.negative->SetColorChannels(1);
  f.negative->SetStage1Image(std::move(image));
}

// One row of the stage table: the host settings, the lists that receive an opcode needing 1.3, and
// the raw image stage that must result.
struct StageCase {
  const char* name;
  // Zero stands for a host that is not saving a DNG.
  uint32_t version;
  bool linear;
  bool list1, list2, list3;
  uint32_t expected;
};

TEST(NegativeStages, RawImageStageFollowsTheVersionToWrite) {
  // The highest list that is too new for the version decides. With 1.2 and all three lists filled
  // the result is 4, although lists 1 and 2 are too new as well; with 1.3 nothing is too new and
  // the stored image stays the raw image, stage 0. A linear DNG keeps stage 3 unless list 3 is too
  // new, which moves it on to 4.
  const StageCase cases[] = {
      {"no lists", kVersion12, false, false, false, false, 0},
      {"list 1 too new", kVersion12, false, true, false, false, 1},
      {"list 2 too new", kVersion12, false, true, true, false, 2},
      {"list 3 too new wins", kVersion12, false, true, true, true, 4},
      {"all understood", kVersion13, false, true, true, true, 0},
      {"linear keeps stage 3", kVersion13, true, false, false, true, 3},
      {"linear with list 3 too new", kVersion12, true, false, false, true, 4},
      {"not saving", 0, false, true, true, true, 5},
  };
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The host settings come first, since the choice of the raw stage depends on them while the
    // stages are produced.
    f.host.SetSaveDNGVersion(c.version);
    f.host.SetSaveLinearDNG(c.linear);
    AddStage1(f);
    if (c.list1) f.negative->OpcodeList1().Add(NeedsVersion13());
    if (c.list2) f.negative->OpcodeList2().Add(NeedsVersion13());
    if (c.list3) f.negative->OpcodeList3().Add(NeedsVersion13());

    f.negative->ProduceStage2(f.host, kPixelType_uint16);
    f.negative->ProduceStage3(f.host, 0);
    EXPECT_EQ(f.negative->RawImageStage(), c.expected);

    // Lists the kept raw image has already been through are gone.
    const uint32_t stage = c.expected;
    // A list goes once the raw image lies behind the point where it is applied. At stage 2, for
    // example, lists 1 and 2 are empty and list 3 remains; stage 3 still keeps list 3, because
    // that copy is taken before the list runs. A list that was never filled is empty in any case.
    EXPECT_EQ(f.negative->OpcodeList1().IsEmpty(), c.list1 ? stage > 0 : true);
    EXPECT_EQ(f.negative->OpcodeList2().IsEmpty(), c.list2 ? stage > 1 : true);
    EXPECT_EQ(f.negative->OpcodeList3().IsEmpty(), c.list3 ? stage > 3 : true);

    // Stages 0 to 3 have a separate copy. For 4 and 5 the raw image is the finished stage 3 image
    // itself, so RawImage returns that pointer.
    const bool keepsCopy = stage <= 3;
    EXPECT_EQ(f.negative->KeptRawImage() != nullptr, keepsCopy);
    EXPECT_EQ(f.negative->GetLinearizationInfo() != nullptr, stage <= 1);
    ASSERT_NE(f.negative->RawImage(), nullptr);
    EXPECT_EQ(f.negative->RawImage(), keepsCopy ? f.negative->KeptRawImage()
                                                : f.negative->Stage3Image());
  }
}

TEST(NegativeStages, HostNotSavingKeepsNoCopyAndDropsHelpers) {
  Fixture f;
  AddStage1(f);
  // Replaces the single channel set by AddStage1, so that the Bayer pattern gives a three-plane
  // stage 3.
  f.negative->SetColorChannels(3);
  f.negative->SetBayerMosaic(1);
  // An arbitrary non-null digest, there to show that ProduceStage2 clears it when no stored raw
  // image is kept.
  f.negative->SetRawImageDigest(
      dng_md5_fingerprint::FromHexText("0123456789ABCDEF0123456789ABCDEF"));

  f.negative->ProduceStage2(f.host, kPixelType_uint16);
  EXPECT_EQ(f.negative->RawImageStage(), 5u);
  EXPECT_TRUE(f.negative->RawImageDigest().IsNull());
  EXPECT_EQ(f.negative->GetLinearizationInfo(), nullptr);
  EXPECT_EQ(f.negative->Stage1Image(), nullptr);
  ASSERT_NE(f.negative->Stage2Image(), nullptr);
  // The mosaic description has to outlive stage 2, because the demosaic step still needs it; it
  // goes together with the stage 2 image afterwards.
  ASSERT_NE(f.negative->GetMosaicInfo(), nullptr);

  f.negative->ProduceStage3(f.host, 0);
  EXPECT_EQ(f.negative->GetMosaicInfo(), nullptr);
  EXPECT_EQ(f.negative->Stage2Image(), nullptr);
  ASSERT_NE(f.negative->Stage3Image(), nullptr);
  EXPECT_EQ(f.negative->Stage3Image()->Planes(), 3u);
  EXPECT_EQ(f.negative->KeptRawImage(), nullptr);
}

TEST(NegativeStages, EnlargingDemosaicFoldsIntoTheCrop) {
  Fixture f;
  AddStage1(f, 8, 24);
  f.negative->SetColorChannels(3);
  f.negative->SetBayerMosaic(1);
  f.negative->SetDefaultCropOrigin(2, 1);
  f.negative->SetDefaultCropSize(20, 6);
  f.negative->ProduceStage2(f.host, kPixelType_uint16);
  // Layout 4 doubles the columns.
  f.negative->GetMosaicInfo()->fCFALayout = 4;
  // The layout had to be changed before this call, as the demosaic reads it to size its output.
  f.negative->ProduceStage3(f.host, 0);

  ASSERT_EQ(f.negative->Stage3Image()->Width(), 48u);
  // The 24 columns become 48, so the horizontal crop doubles from 20 at 2 to 40 at 4, and the
  // scale drops to 1/2. The default output width stays 40 * 1/2 = 20. Rows are not doubled, so the
  // vertical values do not change.
  EXPECT_EQ(f.negative->DefaultCropSizeH(), dng_ratio_u32(40, 1));
  EXPECT_EQ(f.negative->DefaultCropOriginH(), dng_ratio_u32(4, 1));
  EXPECT_EQ(f.negative->DefaultScaleH(), dng_ratio_u32(1, 2));
  EXPECT_EQ(f.negative->RawToFullScaleH(), 1.0);
  EXPECT_EQ(f.negative->DefaultCropSizeV(), dng_ratio_u32(6, 1));
  // The rectangle is top, left, bottom, right: 1, 4, 1 + 6 and 4 + 40.
  EXPECT_EQ(f.negative->DefaultCropArea(), dng_rect_int32(1, 4, 7, 44));
}

TEST(NegativeStages, StageZeroCopyHoldsTheStoredSamples) {
  Fixture f;
  f.host.SetSaveDNGVersion(kVersion13);
  AddStage1(f);
  // Linearisation changes the samples; the kept copy must not.
  f.negative->SetWhiteLevel(255.0);
  // A deep copy taken before ProduceStage2, so the comparison does not depend on what becomes of
  // the stage 1 image.
  const std::unique_ptr<dng_image> original =
      f.negative->Stage1Image()->Clone();

  f.negative->ProduceStage2(f.host, kPixelType_uint16);
  ASSERT_NE(f.negative->KeptRawImage(), nullptr);
  EXPECT_TRUE(f.negative->KeptRawImage()->AreasEqual(*original,
                                                     original->Bounds(), 0, 1));
  // Proves that the linearisation did alter the samples; without this the check above could pass
  // for a copy taken too late.
  EXPECT_FALSE(f.negative->Stage2Image()->AreasEqual(*original,
                                                     original->Bounds(), 0, 1));
}

// Uses a new negative with no stored digest for each call, so that the digest is really computed.
dng_md5_fingerprint DigestOf(uint32_t pixelType, int32_t rows, int32_t cols) {
  Fixture f;
  AddStage1(f, rows, cols, pixelType);
  f.negative->FindRawImageDigest(f.host);
  return f.negative->RawImageDigest();
}

TEST(NegativeStages, RawImageDigestIsTheMD5OfLittleEndianRows) {
  // 20 rows: one full band of 16 and a short one.
  const int32_t rows = 20, cols = 7;
  dng_md5_printer printer;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      const uint16_t v = uint16_t((r * 37 + c * 11) & 0xFF);
      // The bytes are split by hand, low byte first, so the expected digest does not depend on the
      // machine's byte order. Row 0, column 1 holds 11 and adds 0B 00.
      const uint8_t bytes[2] = {uint8_t(v), uint8_t(v >> 8)};
      printer.AddBytes(bytes, 2);
    }
  }
  EXPECT_EQ(DigestOf(kPixelType_uint16, rows, cols), printer.DigestResult());
}

TEST(NegativeStages, EightBitDataDigestsLikeItsSixteenBitWidening) {
  const dng_md5_fingerprint d8 = DigestOf(kPixelType_uint8, 20, 5);
  EXPECT_TRUE(d8.IsValid());
  EXPECT_EQ(d8, DigestOf(kPixelType_uint16, 20, 5));
  // One more column changes the digest, so the equality above is not just a constant result.
  EXPECT_NE(d8, DigestOf(kPixelType_uint16, 20, 6));
}

TEST(NegativeStages, DigestIsComputedOnlyWhenZero) {
  Fixture f;
  AddStage1(f);
  // This value does not belong to the image, so a recomputation would show as a change.
  const dng_md5_fingerprint stored =
      dng_md5_fingerprint::FromHexText("00112233445566778899AABBCCDDEEFF");
  f.negative->SetRawImageDigest(stored);
  f.negative->FindRawImageDigest(f.host);
  EXPECT_EQ(f.negative->RawImageDigest(), stored);
}

TEST(NegativeStages, StoredDigestMismatches) {
  const dng_md5_fingerprint actual = DigestOf(kPixelType_uint16, 4, 6);

  dng_md5_fingerprint oldPrefix = actual;
  // Such a prefix is accepted whatever follows it. Byte 9 is changed too, so that the rule for
  // equal bytes 4 to 15 cannot be what lets this case through.
  oldPrefix.data[0] = 0x08;
  oldPrefix.data[1] = oldPrefix.data[2] = oldPrefix.data[3] = 0;
  oldPrefix.data[9] ^= 0x55;  // differs beyond the prefix as well

  dng_md5_fingerprint sameTail = actual;
  // Byte 2 lies in the first four, which may differ as long as the other twelve agree.
  sameTail.data[2] ^= 0x01;

  dng_md5_fingerprint other = actual;
  // Byte 7 is among the twelve that must agree, so this one counts as damage.
  other.data[7] ^= 0x01;

  struct Case {
    const char* name;
    dng_md5_fingerprint stored;
    bool damaged;
  } cases[] = {
      {"equal", actual, false},
      {"08 00 00 00 prefix", oldPrefix, false},
      {"bytes 4 to 15 equal", sameTail, false},
      {"other mismatch", other, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    AddStage1(f);
    f.negative->SetRawImageDigest(c.stored);
    f.negative->ValidateRawImageDigest(f.host);
    EXPECT_EQ(f.negative->IsDamaged(), c.damaged);
    if (!c.damaged) {
      // An accepted mismatch is also repaired: the stored digest gives way to the computed one.
      EXPECT_EQ(f.negative->RawImageDigest(), actual);
    }
  }
}

TEST(NegativeStages, PreviewsAndMissingStageOneAreNotValidated) {
  // One non-zero byte is enough for the digest to count as stored.
  dng_md5_fingerprint bad;
  bad.data[5] = 1;
  {
    Fixture f;
    AddStage1(f);
    f.negative->SetIsPreview(true);
    f.negative->SetRawImageDigest(bad);
    f.negative->ValidateRawImageDigest(f.host);
    EXPECT_FALSE(f.negative->IsDamaged());
    EXPECT_EQ(f.negative->RawImageDigest(), bad);
  }
  {
    Fixture f;
    // There is no stage 1 image here, so there is nothing to compare the digest with.
    f.negative->SetRawImageDigest(bad);
    f.negative->ValidateRawImageDigest(f.host);
    EXPECT_FALSE(f.negative->IsDamaged());
  }
}

TEST(NegativeStages, RawDataUniqueIDCoversDigestModelCropAndLists) {
  // Builds a new negative for each call and returns its ID, so two calls differ only in their
  // arguments. The check inside must be an EXPECT, because ASSERT cannot be used in a function
  // that returns a value.
  auto idOf = [](const char* model, uint32_t cropH, bool withList) {
    Fixture f;
    AddStage1(f);
    f.negative->SetModelName(model);
    f.negative->SetDefaultCropSize(cropH, 4);
    if (withList) f.negative->OpcodeList2().Add(NeedsVersion13());
    f.negative->FindRawDataUniqueID(f.host);
    EXPECT_TRUE(f.negative->RawImageDigest().IsValid());
    return f.negative->RawDataUniqueID();
  };
  const dng_md5_fingerprint base = idOf("Cam", 6, false);
  EXPECT_TRUE(base.IsValid());
  // The same inputs must give the same ID; the three checks after it change one input each.
  EXPECT_EQ(base, idOf("Cam", 6, false));
  EXPECT_NE(base, idOf("Cam2", 6, false));
  EXPECT_NE(base, idOf("Cam", 5, false));
  EXPECT_NE(base, idOf("Cam", 6, true));

  // Recompute replaces a stored ID.
  Fixture f;
  AddStage1(f);
  f.negative->SetModelName("Cam");
  f.negative->SetDefaultCropSize(6, 4);
  dng_md5_fingerprint stale;
  stale.data[0] = 9;
  f.negative->SetRawDataUniqueID(stale);
  // Find leaves a non-zero ID alone, even a wrong one; Recompute ignores it. The inputs are those
  // of `base`, so the new ID must equal it.
  f.negative->FindRawDataUniqueID(f.host);
  EXPECT_EQ(f.negative->RawDataUniqueID(), stale);
  f.negative->RecomputeRawDataUniqueID(f.host);
  EXPECT_EQ(f.negative->RawDataUniqueID(), base);
}

TEST(NegativeStages, CameraFileRunsThroughAllStages) {
  dng_host host;
  host.SetSaveDNGVersion(kVersion13);
  TW_CAMERA_DNG_OR_SKIP(camera, host, twtest::CameraStage::kNegative);
  dng_info& info = camera->info;
  std::unique_ptr<dng_negative>& negative = camera->negative;
  negative->ReadStage1Image(host, camera->stream, info);
  ASSERT_NE(negative->Stage1Image(), nullptr);
  EXPECT_EQ(negative->Stage1Image()->Width(), info.MainIFD()->fImageWidth);

  // Comes while stage 1 is in place, since validation compares the stored digest with that image.
  negative->ValidateRawImageDigest(host);
  EXPECT_FALSE(negative->IsDamaged());
  negative->FindRawImageDigest(host);
  const dng_md5_fingerprint digest = negative->RawImageDigest();
  EXPECT_TRUE(digest.IsValid());

  negative->ProduceStage2(host, kPixelType_uint16);
  EXPECT_EQ(negative->RawImageStage(), 0u);
  negative->ProduceStage3(host, 0);
  ASSERT_NE(negative->Stage3Image(), nullptr);
  EXPECT_EQ(negative->Stage3Image()->Planes(), 3u);

  // The kept copy is the stored image: it digests the same.
  negative->ClearRawImageDigest();
  // The digest had to be cleared first, because a non-zero one is not computed again. This time it
  // is taken from the kept copy.
  negative->FindRawImageDigest(host);
  EXPECT_EQ(negative->RawImageDigest(), digest);
}

}  // namespace negative_stages_test
