// One raw photograph in memory: the camera's colour description (channels,
// balance, neutral, calibration, camera profiles), the default crop and
// scale, baseline rendering hints, the fingerprints of the raw data, the
// linearisation and mosaic descriptions, and the images of the processing
// stages. Filled from a parsed file, then carried through the stages.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_orientation.h"
#include "dng/base/dng_rational.h"
#include "dng/base/dng_rect.h"
#include "dng/base/dng_string.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_noise_profile.h"

class dng_color_spec;
class dng_host;
class dng_image;
class dng_info;
class dng_linearization_info;
class dng_memory_allocator;
class dng_memory_block;
class dng_metadata;
class dng_mosaic_info;
class dng_opcode_sequence;
class dng_stream;

class dng_negative {
 public:
  // A negative made with the host, after PostConstruct.
  static std::unique_ptr<dng_negative> Make(dng_host& host);

  virtual ~dng_negative();
  dng_negative(const dng_negative&) = delete;
  dng_negative& operator=(const dng_negative&) = delete;

  dng_memory_allocator& Allocator() const { return fAllocator; }

  // Camera names.
  void SetModelName(const char* name) { fModelName.AssignText(name); }
  const dng_utf8_string& ModelName() const { return fModelName; }
  void SetLocalName(const char* name) { fLocalName.AssignText(name); }
  const dng_utf8_string& LocalName() const { return fLocalName; }

  // Default crop and scale.
  void SetDefaultCropSize(const dng_ratio_u32& h, const dng_ratio_u32& v) {
    fDefaultCropSizeH = h;
    fDefaultCropSizeV = v;
  }
  void SetDefaultCropSize(uint32_t h, uint32_t v) {
    SetDefaultCropSize(dng_ratio_u32(h, 1), dng_ratio_u32(v, 1));
  }
  const dng_ratio_u32& DefaultCropSizeH() const { return fDefaultCropSizeH; }
  const dng_ratio_u32& DefaultCropSizeV() const { return fDefaultCropSizeV; }

  void SetDefaultCropOrigin(const dng_ratio_u32& h, const dng_ratio_u32& v) {
    fDefaultCropOriginH = h;
    fDefaultCropOriginV = v;
  }
  void SetDefaultCropOrigin(uint32_t h, uint32_t v) {
    SetDefaultCropOrigin(dng_ratio_u32(h, 1), dng_ratio_u32(v, 1));
  }
  const dng_ratio_u32& DefaultCropOriginH() const {
    return fDefaultCropOriginH;
  }
  const dng_ratio_u32& DefaultCropOriginV() const {
    return fDefaultCropOriginV;
  }

  void SetDefaultScale(const dng_ratio_u32& h, const dng_ratio_u32& v) {
    fDefaultScaleH = h;
    fDefaultScaleV = v;
  }
  const dng_ratio_u32& DefaultScaleH() const { return fDefaultScaleH; }
  const dng_ratio_u32& DefaultScaleV() const { return fDefaultScaleV; }

  void SetBestQualityScale(const dng_ratio_u32& scale) {
    fBestQualityScale = scale;
  }
  const dng_ratio_u32& BestQualityScale() const { return fBestQualityScale; }

  void SetRawToFullScale(double h, double v) {
    fRawToFullScaleH = h;
    fRawToFullScaleV = v;
  }
  double RawToFullScaleH() const { return fRawToFullScaleH; }
  double RawToFullScaleV() const { return fRawToFullScaleV; }

  // Baseline values. The double setters store over a denominator of 100.
  void SetBaselineNoise(double noise);
  void SetBaselineNoise(const dng_ratio_u32& noise) { fBaselineNoise = noise; }
  const dng_ratio_u32& BaselineNoiseR() const { return fBaselineNoise; }
  double BaselineNoise() const { return fBaselineNoise.AsReal64(); }

  void SetNoiseReductionApplied(const dng_ratio_u32& value) {
    fNoiseReductionApplied = value;
  }
  const dng_ratio_u32& NoiseReductionApplied() const {
    return fNoiseReductionApplied;
  }

  void SetNoiseProfile(const dng_noise_profile& profile);
  const dng_noise_profile& NoiseProfile() const { return fNoiseProfile; }

  void SetBaselineExposure(double exposure);
  void SetBaselineExposure(const dng_ratio_s32& exposure) {
    fBaselineExposure = exposure;
  }
  const dng_ratio_s32& BaselineExposureR() const { return fBaselineExposure; }
  double BaselineExposure() const { return fBaselineExposure.AsReal64(); }

  void SetBaselineSharpness(double sharpness);
  void SetBaselineSharpness(const dng_ratio_u32& value) {
    fBaselineSharpness = value;
  }
  const dng_ratio_u32& BaselineSharpnessR() const { return fBaselineSharpness; }
  double BaselineSharpness() const { return fBaselineSharpness.AsReal64(); }

  void SetChromaBlurRadius(const dng_ratio_u32& radius) {
    fChromaBlurRadius = radius;
  }
  const dng_ratio_u32& ChromaBlurRadius() const { return fChromaBlurRadius; }

  void SetAntiAliasStrength(const dng_ratio_u32& strength) {
    fAntiAliasStrength = strength;
  }
  const dng_ratio_u32& AntiAliasStrength() const { return fAntiAliasStrength; }

  void SetLinearResponseLimit(double limit);
  void SetLinearResponseLimit(const dng_ratio_u32& value) {
    fLinearResponseLimit = value;
  }
  const dng_ratio_u32& LinearResponseLimitR() const {
    return fLinearResponseLimit;
  }
  double LinearResponseLimit() const { return fLinearResponseLimit.AsReal64(); }

  // Kept only for a non-zero denominator and a value in (0, 1].
  void SetShadowScale(const dng_ratio_u32& scale);
  const dng_ratio_u32& ShadowScaleR() const { return fShadowScale; }
  double ShadowScale() const { return fShadowScale.AsReal64(); }

  // 0 scene referred, 1 output referred.
  void SetColorimetricReference(uint32_t ref) { fColorimetricReference = ref; }
  uint32_t ColorimetricReference() const { return fColorimetricReference; }

  // Colour description.
  void SetColorChannels(uint32_t channels) { fColorChannels = channels; }
  uint32_t ColorChannels() const { return fColorChannels; }

  // Scaled so the smallest entry is 1 and rounded to 1/1000000; an empty
  // vector or one with an entry of 0 or less clears it.
  void SetAnalogBalance(const dng_vector& balance);
  const dng_vector& AnalogBalanceVector() const { return fAnalogBalance; }
  // 1.0 beyond the stored entries.
  double AnalogBalance(uint32_t channel) const;
  dng_ratio_u32 AnalogBalanceRatio(uint32_t channel) const;

  // Scaled so the largest entry is 1 and rounded to 1/1000000; cleared
  // unless the largest entry is above 0.
  void SetCameraNeutral(const dng_vector& neutral);
  void ClearCameraNeutral() { fCameraNeutral.Clear(); }
  bool HasCameraNeutral() const { return fCameraNeutral.NotEmpty(); }
  const dng_vector& CameraNeutral() const { return fCameraNeutral; }
  dng_ratio_u32 CameraNeutralRatio(uint32_t channel) const;

  // Rounded to 1/1000000; (0, 0) unless both coordinates are above 0.
  void SetCameraWhiteXY(const dng_chroma_xy& white);
  bool HasCameraWhiteXY() const { return fCameraWhiteXY.IsValid(); }
  const dng_chroma_xy& CameraWhiteXY() const { return fCameraWhiteXY; }
  void CameraWhiteXYRatios(dng_ratio_u32& x, dng_ratio_u32& y) const;

  // Rounded to 1/10000.
  void SetCameraCalibration1(const dng_matrix& m);
  void SetCameraCalibration2(const dng_matrix& m);
  const dng_matrix& CameraCalibration1() const { return fCameraCalibration1; }
  const dng_matrix& CameraCalibration2() const { return fCameraCalibration2; }

  void SetCameraCalibrationSignature(const char* signature) {
    fCameraCalibrationSignature.AssignText(signature);
  }
  const dng_utf8_string& CameraCalibrationSignature() const {
    return fCameraCalibrationSignature;
  }

  // Camera profiles, in insertion order.
  void AddProfile(std::unique_ptr<dng_camera_profile> profile);
  uint32_t ProfileCount() const;
  const dng_camera_profile& ProfileByIndex(uint32_t index) const;
  const dng_camera_profile* ProfileByNameDigest(
      const dng_profile_name_digest& reference, bool useDefault = true) const;
  void ClearProfiles();
  void ClearSelectedProfiles(bool builtin, bool fromDisk);

  void SetAsShotProfileName(const char* name) {
    fAsShotProfileName.AssignText(name);
  }
  const dng_utf8_string& AsShotProfileName() const {
    return fAsShotProfileName;
  }

  // Fingerprints and source data.
  void SetRawImageDigest(const dng_md5_fingerprint& digest) {
    fRawImageDigest = digest;
  }
  void ClearRawImageDigest() { fRawImageDigest.Clear(); }
  const dng_md5_fingerprint& RawImageDigest() const { return fRawImageDigest; }

  void SetRawDataUniqueID(const dng_md5_fingerprint& id) {
    fRawDataUniqueID = id;
  }
  const dng_md5_fingerprint& RawDataUniqueID() const {
    return fRawDataUniqueID;
  }

  void SetSourceRawFileName(const char* name) {
    fSourceRawFileName.AssignText(name);
  }
  const dng_utf8_string& SourceRawFileName() const {
    return fSourceRawFileName;
  }

  void SetHasSourceRawFileData(bool has) { fHasSourceRawFileData = has; }
  bool HasSourceRawFileData() const { return fHasSourceRawFileData; }

  void SetSourceRawFileData(std::unique_ptr<dng_memory_block> data);
  const dng_memory_block* SourceRawFileData() const {
    return fSourceRawFileData.get();
  }

  void SetSourceRawFileDigest(const dng_md5_fingerprint& digest) {
    fSourceRawFileDigest = digest;
  }
  const dng_md5_fingerprint& SourceRawFileDigest() const {
    return fSourceRawFileDigest;
  }

  // The MD5 of the source raw file block when the digest is zero.
  void FindSourceRawFileDigest();
  // A stored digest that does not match the block marks the negative
  // damaged and is kept.
  void ValidateSourceRawFileDigest();

  void SetPrivateData(std::unique_ptr<dng_memory_block> data);
  const dng_memory_block* PrivateData() const { return fPrivateData.get(); }

  // Linearisation.
  void NeedLinearizationInfo();
  dng_linearization_info* GetLinearizationInfo() {
    return fLinearizationInfo.get();
  }
  const dng_linearization_info* GetLinearizationInfo() const {
    return fLinearizationInfo.get();
  }
  void ClearLinearizationInfo();

  void SetActiveArea(const dng_rect_int32& area);
  void SetMaskedAreas(uint32_t count, const dng_rect_int32* areas);
  void SetLinearizationTable(std::unique_ptr<dng_memory_block> table);
  // A negative plane sets all four planes.
  void SetBlackLevel(double black, int32_t plane = -1);
  void SetQuadBlacks(double black0, double black1, double black2,
                     double black3);
  void SetRowBlackDeltas(const double* values, uint32_t count);
  void SetColumnBlackDeltas(const double* values, uint32_t count);
  void SetWhiteLevel(double white, int32_t plane = -1);

  // The linearisation white of a plane, rounded; 65535 without
  // linearisation info.
  uint32_t WhiteLevel(uint32_t plane = 0) const;

  // Mosaic.
  void NeedMosaicInfo();
  dng_mosaic_info* GetMosaicInfo() { return fMosaicInfo.get(); }
  const dng_mosaic_info* GetMosaicInfo() const { return fMosaicInfo.get(); }
  void ClearMosaicInfo();

  // The keys and the mosaic setters may come in either order: the pattern
  // is rebuilt from the keys whenever they are set, and a pattern set before
  // any keys uses red, green, blue (and cyan) meanwhile.
  void SetColorKeys(uint8_t key0, uint8_t key1, uint8_t key2, uint8_t key3);
  // Phase 0 = G R / B G, 1 = R G / G B, 2 = B G / G R, 3 = G B / R G with
  // the first three keys as R, G, B.
  void SetBayerMosaic(uint32_t phase);
  void SetFujiMosaic(uint32_t phase);
  // A 32-bit pattern of 2-bit key indices.
  void SetQuadMosaic(uint32_t pattern);
  void SetMosaicInfoMode(uint32_t mode);

  // Geometry of the default output.
  dng_rect_int32 DefaultCropArea(double scaleH = 1.0,
                                 double scaleV = 1.0) const;
  uint32_t ScaledDefaultCropWidth(double scale) const;
  uint32_t ScaledDefaultCropHeight(double scale) const;
  uint32_t DefaultOutputWidth() const;
  uint32_t DefaultOutputHeight() const;
  double DefaultOutputAspectRatio() const;
  double PixelAspectRatio() const;

  // Stage images, owned.
  void SetStage1Image(std::unique_ptr<dng_image> image);
  void SetStage2Image(std::unique_ptr<dng_image> image);
  void SetStage3Image(std::unique_ptr<dng_image> image);
  const dng_image* Stage1Image() const { return fStage1Image.get(); }
  const dng_image* Stage2Image() const { return fStage2Image.get(); }
  const dng_image* Stage3Image() const { return fStage3Image.get(); }
  std::unique_ptr<dng_image>& Stage1ImageHolder() { return fStage1Image; }
  std::unique_ptr<dng_image>& Stage2ImageHolder() { return fStage2Image; }
  std::unique_ptr<dng_image>& Stage3ImageHolder() { return fStage3Image; }

  void SetStage3Gain(double gain) { fStage3Gain = gain; }
  double Stage3Gain() const { return fStage3Gain; }

  void SetIsPreview(bool preview) { fIsPreview = preview; }
  bool IsPreview() const { return fIsPreview; }

  void SetIsDamaged(bool damaged) { fIsDamaged = damaged; }
  bool IsDamaged() const { return fIsDamaged; }

  void SetRawImageStage(uint32_t stage) { fRawImageStage = stage; }
  uint32_t RawImageStage() const { return fRawImageStage; }

  void SetRawImage(std::unique_ptr<dng_image> image);
  const dng_image* KeptRawImage() const { return fRawImage.get(); }
  // The kept raw image, else stage 1, else stage 3.
  const dng_image* RawImage() const;

  // Stage processing, in the order a reader calls it: stage 1 with its
  // opcode lists, then stage 2 (list 1, linearisation, list 2), then stage
  // 3 (demosaic, list 3). When the host will save a DNG, a copy of the
  // latest stage its version can describe is kept with the lists not yet
  // applied.
  void ProduceStage2(dng_host& host, uint32_t pixelType);
  void ProduceStage3(dng_host& host, int32_t srcPlane);

  // Raw digests. Find computes only when the stored value is zero.
  void FindRawImageDigest(dng_host& host);
  // A stored digest that does not match marks the negative damaged, except
  // for the forms known from older writers, which are replaced.
  void ValidateRawImageDigest(dng_host& host);
  void FindRawDataUniqueID(dng_host& host);
  void RecomputeRawDataUniqueID(dng_host& host);

  // The opcode lists of stages 1, 2 and 3.
  dng_opcode_sequence& OpcodeList1() { return *fOpcodeList1; }
  dng_opcode_sequence& OpcodeList2() { return *fOpcodeList2; }
  dng_opcode_sequence& OpcodeList3() { return *fOpcodeList3; }
  const dng_opcode_sequence& OpcodeList1() const { return *fOpcodeList1; }
  const dng_opcode_sequence& OpcodeList2() const { return *fOpcodeList2; }
  const dng_opcode_sequence& OpcodeList3() const { return *fOpcodeList3; }

  // Metadata: EXIF, IPTC, XMP, maker note and base orientation.
  dng_metadata& Metadata() { return *fMetadata; }
  const dng_metadata& Metadata() const { return *fMetadata; }
  // A copy made with the negative's allocator, for rendering and export.
  std::unique_ptr<dng_metadata> CloneMetadata() const;
  // The orientation of the image as the metadata gives it.
  dng_image_orientation Orientation() const {
    return ComputeOrientation(*fMetadata);
  }
  void SetIPTC(std::unique_ptr<dng_memory_block> block, uint64_t offset);

  // Virtual operations.

  // The base slot answers the metadata's base orientation.
  virtual dng_image_orientation ComputeOrientation(
      const dng_metadata& metadata) const;

  // The profile to embed when writing: the first read from the DNG, else
  // the first that may be embedded, else the first.
  virtual const dng_camera_profile* PickDefaultProfile() const;

  // Colour transforms for the profile the reference finds (or the first).
  virtual std::unique_ptr<dng_color_spec> MakeColorSpec(
      const dng_profile_name_digest& reference) const;

  // Copies the parsed file into the negative.
  virtual void ParseInfo(dng_host& host, dng_stream& stream, dng_info& info);

  // Maker note, IPTC, XMP and the as-shot white.
  virtual void ParseMetadataBlocks(dng_host& host, dng_stream& stream,
                                   dng_info& info);

  // Turns a three-colour Bayer negative into a four-colour one.
  virtual bool ExpandToFourColorBayer();

  virtual void PostConstruct();

  virtual std::unique_ptr<dng_linearization_info> MakeLinearizationInfo();
  virtual std::unique_ptr<dng_mosaic_info> MakeMosaicInfo();

  // Stage 2: the active area of stage 1, linearised into `pixelType`.
  virtual void BuildStage2Image(dng_host& host, uint32_t pixelType);

  // Demosaic of one stage-2 plane into stage 3.
  virtual void InterpolateStage3(dng_host& host, int32_t srcPlane);

  // Several stage-2 planes: plane 0 demosaiced, gain from the baseline
  // exposure.
  virtual void MergeStage3(dng_host& host);

  // Stage 3 and the raw-to-full scales; without a colour filter array the
  // stage-2 image becomes stage 3.
  virtual void BuildStage3Image(dng_host& host, int32_t srcPlane);

  // Makes and reads the stage-1 image of the main directory and reads its
  // opcode lists.
  virtual void ReadStage1Image(dng_host& host, dng_stream& stream,
                               dng_info& info);

 protected:
  explicit dng_negative(dng_host& host);

 private:
  enum class MosaicSetter : uint8_t { kNone, kBayer, kFuji, kQuad };
  void ApplyMosaicSetter(MosaicSetter setter, uint32_t arg);
  void ApplyBayerMosaic(uint32_t phase);
  void ApplyFujiMosaic(uint32_t phase);
  void ApplyQuadMosaic(uint32_t pattern);

  void ReadProfile(dng_host& host, dng_stream& stream,
                   const dng_camera_profile_record& record, bool mainProfile);

  dng_memory_allocator& fAllocator;

  dng_utf8_string fModelName;
  dng_utf8_string fLocalName;

  dng_ratio_u32 fDefaultCropSizeH{0, 0};
  dng_ratio_u32 fDefaultCropSizeV{0, 0};
  dng_ratio_u32 fDefaultCropOriginH{0, 1};
  dng_ratio_u32 fDefaultCropOriginV{0, 1};
  dng_ratio_u32 fDefaultScaleH{1, 1};
  dng_ratio_u32 fDefaultScaleV{1, 1};
  dng_ratio_u32 fBestQualityScale{1, 1};

  double fRawToFullScaleH = 1.0;
  double fRawToFullScaleV = 1.0;

  dng_ratio_u32 fBaselineNoise{100, 100};
  dng_ratio_u32 fNoiseReductionApplied{0, 0};
  dng_noise_profile fNoiseProfile;
  dng_ratio_s32 fBaselineExposure{0, 100};
  dng_ratio_u32 fBaselineSharpness{100, 100};
  dng_ratio_u32 fChromaBlurRadius{0, 0};
  dng_ratio_u32 fAntiAliasStrength{100, 100};
  dng_ratio_u32 fLinearResponseLimit{100, 100};
  dng_ratio_u32 fShadowScale{1, 1};
  uint32_t fColorimetricReference = 0;

  uint32_t fColorChannels = 0;
  dng_vector fAnalogBalance;
  dng_vector fCameraNeutral;
  dng_chroma_xy fCameraWhiteXY;
  dng_matrix fCameraCalibration1;
  dng_matrix fCameraCalibration2;
  dng_utf8_string fCameraCalibrationSignature;

  std::vector<std::unique_ptr<dng_camera_profile>> fCameraProfiles;
  dng_utf8_string fAsShotProfileName;

  dng_md5_fingerprint fRawImageDigest;
  dng_md5_fingerprint fRawDataUniqueID;
  dng_utf8_string fSourceRawFileName;
  bool fHasSourceRawFileData = false;
  std::unique_ptr<dng_memory_block> fSourceRawFileData;
  dng_md5_fingerprint fSourceRawFileDigest;
  std::unique_ptr<dng_memory_block> fPrivateData;

  std::unique_ptr<dng_metadata> fMetadata;

  std::unique_ptr<dng_linearization_info> fLinearizationInfo;
  std::unique_ptr<dng_mosaic_info> fMosaicInfo;
  // The last mosaic setter and its argument, re-applied when keys come.
  MosaicSetter fMosaicSetter = MosaicSetter::kNone;
  uint32_t fMosaicSetterArg = 0;
  bool fColorKeysSet = false;

  // Always present; held by pointer so that this header stays light.
  std::unique_ptr<dng_opcode_sequence> fOpcodeList1;
  std::unique_ptr<dng_opcode_sequence> fOpcodeList2;
  std::unique_ptr<dng_opcode_sequence> fOpcodeList3;

  std::unique_ptr<dng_image> fStage1Image;
  std::unique_ptr<dng_image> fStage2Image;
  std::unique_ptr<dng_image> fStage3Image;
  double fStage3Gain = 1.0;
  bool fIsPreview = false;
  bool fIsDamaged = false;
  uint32_t fRawImageStage = 5;
  std::unique_ptr<dng_image> fRawImage;
};
