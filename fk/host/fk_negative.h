// The raw engine's negative: the DNG negative with the engine's camera
// corrections (applied after parsing and while stages 2 and 3 are built),
// rendered images kept in linear ProPhoto RGB, square pixels, up to five
// half-size levels of the stage-3 image for previews, a stored preview
// standing in for the raw data, the default profile and settings, the
// ".xmp" sidecar step of a read, and typed access to the engine's EXIF
// record and XMP object. It is also what the defaults see of an image.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_orientation.h"
#include "dng/base/dng_rational.h"
#include "dng/base/dng_rect.h"
#include "dng/base/dng_string.h"
#include "dng/negative/dng_negative.h"
#include "fk/noise/fk_noise_adjust.h"
#include "fk/read/fk_shared.h"
#include "fk/settings/fk_defaults_source.h"

class dng_1d_function;
class dng_memory_block;
class fk_adjust_set;
class fk_auto_cache;
class fk_exif;
class fk_host;
class fk_params;
class fk_prerender_cache;
class fk_render_channel_cache;
class fk_sample_cache;
class fk_xmp;

class fk_negative : public dng_negative, public fk_defaults_source {
 public:
  static constexpr uint32_t kLevelCount = 5;
  // How stage 3 is built; the negative cache matches entries by it.
  static constexpr uint32_t kStage3BuildNumber = 6;
  static constexpr uint32_t kSuperCCDBuildOffset = 1000;

  // A negative made with the host, initialised.
  static std::unique_ptr<fk_negative> Make(dng_host& host);

  ~fk_negative() override;

  // Virtual operations of the base.
  dng_image_orientation ComputeOrientation(
      const dng_metadata& metadata) const override;
  const dng_camera_profile* PickDefaultProfile() const override;
  std::unique_ptr<dng_color_spec> MakeColorSpec(
      const dng_profile_name_digest& reference) const override;
  void ParseInfo(dng_host& host, dng_stream& stream, dng_info& info) override;
  void ParseMetadataBlocks(dng_host& host, dng_stream& stream,
                           dng_info& info) override;
  void BuildStage2Image(dng_host& host, uint32_t pixelType) override;
  void BuildStage3Image(dng_host& host, int32_t srcPlane) override;
  // Several stage-2 planes: the SR sensors' two readings are demosaicked
  // apart and merged; other cameras take the base's step.
  void MergeStage3(dng_host& host) override;

  // The tone curve a render starts from: the engine's for rendered images,
  // the identity for raw ones.
  virtual const dng_1d_function& DefaultToneCurve() const;

  // 0 constructed, 1 parsed.
  int32_t ParseState() const { return fParseState; }

  // What the defaults see.
  dng_utf8_string ModelName() const override {
    return dng_negative::ModelName();
  }
  dng_utf8_string ExifMake() const override;
  dng_utf8_string ExifModel() const override;
  dng_utf8_string ExifSerialNumber() const override;
  uint32_t ExifISOSpeed() const override;
  uint32_t ColorChannels() const override {
    return dng_negative::ColorChannels();
  }
  uint32_t ColorimetricReference() const override {
    return dng_negative::ColorimetricReference();
  }
  void MakeDefaultAdjustSet(fk_adjust_set& set) const override;
  void ApplyEnableFlagsAndProfile(fk_adjust_set& set) const override;

  // Kind.
  bool HasColor() const { return ColorChannels() != 1; }
  // Defaults mode 2 (neutral) for rendered images, else 1 (standard).
  uint32_t DefaultsMode() const;
  // Monochrome output: a monochrome negative or a grayscale conversion,
  // unless split toning or a local colour correction puts colour back.
  bool RenderIsMonochrome(const fk_adjust_set& set) const;

  // Geometry beyond the base's.
  double DefaultCropPixelWidth() const;
  double DefaultCropPixelHeight() const;
  // The (rows, columns) of a render with the settings' scale and crop.
  dng_point_int32 OutputSize(const fk_params& params) const;
  // OutputSize fitted to a square of `side`, aspect kept.
  dng_point_int32 RenderSizeForLongSide(const fk_params& params,
                                        uint32_t side) const;

  // Levels: 0 is the stage-3 image, 1 to 5 the half-size copies.
  const dng_image* LevelImage(uint32_t level) const;
  bool HasLevel(uint32_t level) const { return LevelImage(level) != nullptr; }
  dng_rect_int32 LevelBounds(uint32_t level) const;
  dng_rect_int32 LevelCropArea(double scaleH, double scaleV,
                               uint32_t level) const;
  // Bad format when the default crop is empty or leaves the stage-3 image.
  void BuildLevelImages(dng_host& host);

  // Render caches: the auto white of the last two profiles and the
  // pre-rendered products, kept between renders.
  fk_auto_cache& AutoCache() const { return *fAutoCache; }
  fk_prerender_cache& PrerenderCache() const { return *fPrerenderCache; }
  // Level `level` of the stage-3 image as the settings' retouch and warp
  // leave it (a copy owned by the caller); no spots and no warp give the
  // negative's own level. A missing level is the program error.
  std::unique_ptr<dng_image> RetouchedLevelImage(dng_host& host,
                                                 const fk_params& params,
                                                 uint32_t level) const;
  // The image a render reads for a level under the settings: the
  // retouched and warped level above.
  std::unique_ptr<dng_image> RenderSourceImage(dng_host& host,
                                               const fk_params& params,
                                               uint32_t level) const;
  // A copy of the grain pattern for the set's size and frequency.
  std::unique_ptr<dng_image> GrainImage(dng_host& host,
                                        const fk_adjust_set& set) const;
  // A copy of colour level `level` (Lab, the default profile's automatic
  // white); null for a level the negative does not have.
  std::unique_ptr<dng_image> ColorLevelImage(dng_host& host,
                                             const fk_params& params,
                                             uint32_t level) const;
  // The fill-light levels brought up to date, and a copy of one (null
  // above level 5).
  void UpdateFillLight(dng_host& host, const fk_params& params) const;
  std::unique_ptr<dng_image> FillLightLevelImage(dng_host& host,
                                                 const fk_params& params,
                                                 uint32_t level) const;
  // A copy of the blurred luminance Clarity measures against.
  std::unique_ptr<dng_image> LocalContrastImage(dng_host& host,
                                                const fk_params& params) const;
  // The mean of each output plane of the rendering over an area, 0 to 1.
  dng_vector SampleRenderedArea(dng_host& host, const fk_params& params,
                                const dng_rect_int32& area) const;
  fk_sample_cache& SampleCache() const { return *fSampleCache; }
  // The cache of local-correction renders every render of the negative
  // shares, made on first request; null when renders go direct.
  std::shared_ptr<fk_render_channel_cache> RenderChannelCache() const;

  // Sets the set's effective white point for its white-balance mode and
  // camera profile: the camera's own white for as shot (the automatic one
  // when the file has none), the estimate kept per profile for auto, the
  // preset's or the user's point otherwise.
  void ResolveWhiteBalance(dng_host& host, fk_adjust_set& set) const;
  // The colour record of the set's camera profile with its white
  // at the point ResolveWhiteBalance gives; the set is not changed.
  std::unique_ptr<dng_color_spec> MakeColorSpec(dng_host& host,
                                                const fk_adjust_set& set) const;

  // The engine's EXIF record and XMP object; program error without them.
  static fk_exif& GetFkExif(dng_metadata& metadata);
  static const fk_exif& GetFkExif(const dng_metadata& metadata);
  static fk_xmp& GetFkXMP(dng_metadata& metadata);
  static const fk_xmp& GetFkXMP(const dng_metadata& metadata);
  fk_xmp& FkXMP() { return GetFkXMP(Metadata()); }
  const fk_xmp& FkXMP() const { return GetFkXMP(Metadata()); }
  // Installs a packet as the metadata's XMP; a packet that does not parse
  // leaves everything as it was (abort and memory-full pass).
  void TakeXMPFromBuffer(dng_host& host, const dng_memory_block& block);

  // EXIF values.
  bool HasISO() const;
  uint32_t ISO() const;
  bool HasFocalLength() const;
  dng_ratio_u32 FocalLength() const;
  bool HasFNumber() const;
  dng_ratio_u32 FNumber() const;
  bool HasApertureValue() const;
  dng_ratio_u32 ApertureValue() const;
  bool HasFocusDistance() const;
  dng_ratio_u32 FocusDistance() const;
  bool HasLensName() const;
  dng_utf8_string LensName() const;
  bool HasLensID() const;
  dng_utf8_string LensID() const;
  bool HasLensInfo() const;
  void LensInfo(dng_ratio_u32 info[4]) const;
  bool HasFocalPlaneXResolution() const;
  bool HasFocalPlaneYResolution() const;
  dng_ratio_u32 FocalPlaneXResolution() const;
  dng_ratio_u32 FocalPlaneYResolution() const;
  bool HasFocalPlaneResolutionUnit() const;
  uint32_t FocalPlaneResolutionUnit() const;
  bool HasFocalLengthIn35mmFilm() const;
  uint32_t FocalLengthIn35mmFilm() const;

  // Noise adjustment of the built-in noise tables.
  const fk_noise_adjust& NoiseTableParams() const { return fNoiseAdjust; }
  void SetNoiseTableParams(const fk_noise_adjust& params) {
    fNoiseAdjust = params;
  }

  // A stored preview standing in for the raw data; sets the preview flag.
  void SetPreviewSource(std::unique_ptr<dng_image>& image,
                        std::unique_ptr<dng_memory_block>& compressed,
                        const dng_point_int32& compressedSize,
                        uint32_t channels, int32_t colorSpace,
                        const dng_md5_fingerprint& digest);
  bool HasPreviewSource() const {
    return fPreviewImage != nullptr || fPreviewData != nullptr;
  }
  const dng_image* PreviewImage() const { return fPreviewImage.get(); }
  const dng_memory_block* PreviewData() const { return fPreviewData.get(); }
  const dng_point_int32& PreviewDataSize() const { return fPreviewDataSize; }
  uint32_t PreviewChannels() const { return fPreviewChannels; }
  int32_t PreviewColorSpace() const { return fPreviewColorSpace; }
  const dng_md5_fingerprint& PreviewDigest() const { return fPreviewDigest; }

  // A stage-1 image from the negative cache: already linear, cropped to
  // what the default crop needs and without mosaic or opcode work left.
  void AdoptCachedStage1Image(std::unique_ptr<dng_image>& image);
  bool LoadedFromCache() const { return fLoadedFromCache; }

  uint32_t Stage3BuildNumber() const { return fStage3BuildNumber; }
  // What stage 3 was scaled by when it was made; the negative cache keeps
  // it with the image.
  double Stage3Scale() const { return fStage3Scale; }
  void SetStage3Scale(double scale) { fStage3Scale = scale; }
  // Set when stage 3 came from the full-size Bayer demosaic of a quick
  // render.
  bool QuickDemosaic() const { return fQuickDemosaic; }
  void SetQuickDemosaic(bool quick) { fQuickDemosaic = quick; }
  // Set by a demosaic that already corrected lateral aberration in the
  // colour planes: the combined warp then leaves manual aberration out.
  bool WarpSkipsManualCA() const { return fWarpSkipsManualCA; }
  void SetWarpSkipsManualCA(bool skip) { fWarpSkipsManualCA = skip; }
  // Extra data a negative-cache file carried, stored with the negative
  // again; null for none.
  const dng_memory_block* CacheData() const { return fCacheData.get(); }
  void SetCacheData(std::unique_ptr<dng_memory_block> data) {
    fCacheData = std::move(data);
  }
  uint32_t CameraModelProcessVersion() const { return fCameraProcessVersion; }

  // The sidecar step of a read: the source's modification time (0 for
  // none), with the sidecar's XMP taken when it belongs to this file.
  uint64_t ReadSidecarXMP(fk_host& host);
  bool HasSidecar() const { return fHasSidecar; }
  const dng_utf8_string& SidecarPath() const { return fSidecarPath; }

  const std::vector<fk_af_point>& AFPoints() const { return fAFPoints; }

  // Set while a replacement stage-3 image is installed; the older noise
  // reduction does not run on such images. Nothing installs one yet.
  bool ReplacedImage() const { return fReplacedImage; }
  void SetReplacedImage(bool replaced) { fReplacedImage = replaced; }

 protected:
  explicit fk_negative(dng_host& host);

  // The engine's mosaic info, which sends demosaic requests to the
  // engine's interpolators.
  std::unique_ptr<dng_mosaic_info> MakeMosaicInfo() override;

  // The notch filter of one camera's stage-1 data; `dst` may be `src`.
  // True when it filtered; otherwise the data goes the usual way.
  virtual bool NotchFilterA2(dng_host& host, const dng_image& src,
                             dng_image& dst, uint32_t whiteLevel);

 private:
  // True when stage 2 came from the notch filter.
  bool RunA2NotchStep(dng_host& host, uint32_t pixelType);
  const fk_exif* Exif() const;
  void MergeExtendedXMP(dng_host& host, const dng_memory_block& block);
  void ApplyGreenSplitTable();
  void AddLeicaX1Warp();
  void ApplyMakerNoiseSettings(const fk_shared& shared);
  bool IdentityLinearization(uint32_t pixelType) const;
  void ConvertRenderedToProPhoto(dng_host& host);
  void MakeSquarePixels(dng_host& host);
  void UseProPhotoProfileOnly();

  std::unique_ptr<dng_image> fLevels[kLevelCount];
  std::unique_ptr<fk_auto_cache> fAutoCache;
  std::unique_ptr<fk_prerender_cache> fPrerenderCache;
  std::unique_ptr<fk_sample_cache> fSampleCache;
  struct channel_cache_slot;
  std::unique_ptr<channel_cache_slot> fChannelCache;

  std::unique_ptr<dng_image> fPreviewImage;
  std::unique_ptr<dng_memory_block> fPreviewData;
  dng_point_int32 fPreviewDataSize;
  uint32_t fPreviewChannels = 0;
  int32_t fPreviewColorSpace = 0;
  dng_md5_fingerprint fPreviewDigest;

  // Composed after the metadata's orientation; nothing changes it yet.
  dng_image_orientation fExtraOrientation;
  int32_t fParseState = 0;
  bool fLoadedFromCache = false;
  uint32_t fCameraProcessVersion = 0;
  uint32_t fStage3BuildNumber = kStage3BuildNumber;
  double fStage3Scale = 1.0;
  bool fQuickDemosaic = false;
  bool fWarpSkipsManualCA = false;
  std::unique_ptr<dng_memory_block> fCacheData;
  bool fHasSidecar = false;
  bool fReplacedImage = false;
  dng_utf8_string fSidecarPath;
  fk_noise_adjust fNoiseAdjust;
  std::vector<fk_af_point> fAFPoints;
};
