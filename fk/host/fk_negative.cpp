/*
 * Turns what was read from an image into what a render asks for: default settings, profile, white
 * point, colour record, output size and EXIF values. White balance is settled on an adjustment set
 * first, and the colour record is then given that white. Level, grain, fill-light and sampling
 * requests go on to caches the negative owns, which its const methods may fill. The static
 * metadata accessors use checked casts and raise a program error when the engine's record types
 * are absent. A cached stage-1 image can replace the raw one, and the fields describing the raw
 * layout are then reset to match it.
 */
#include "fk/host/fk_negative.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_color_space.h"
#include "dng/image/dng_image.h"
#include "dng/io/dng_info.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/metadata/dng_xmp.h"
#include "dng/negative/dng_linearization_info.h"
#include "dng/negative/dng_mosaic_info.h"
#include "dng/negative/dng_render.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "dng/opcodes/dng_warp_opcodes.h"
#include "fk/host/fk_negative_parts.h"
#include "fk/host/fk_render_caches.h"
#include "fk/local/cache/fk_channel_cache_setup.h"
#include "fk/pipe/fk_auto_white.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_info.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_engine_color.h"
#include "fk/settings/fk_params.h"
#include "fk/settings/fk_white_balance_values.h"
#include "fk/settings/fk_xmp.h"
#include "xmp/XMPNamespaces.h"

namespace {

const dng_color_space& ProPhoto() { return dng_space_ProPhoto::Get(); }

// A profile for images already rendered and converted to linear ProPhoto.
std::unique_ptr<dng_camera_profile> ProPhotoProfile() {
  std::unique_ptr<dng_camera_profile> profile(new (std::nothrow)
                                                  dng_camera_profile());
  if (!profile) ThrowOutOfMemory();
  // A DNG colour matrix leads from the connection space to camera space, so with this one the
  // profile's camera space is ProPhoto itself.
  profile->SetColorMatrix1(ProPhoto().MatrixFromPCS());
  return profile;
}

}  // namespace

// Construction

fk_negative::fk_negative(dng_host& host)
    : dng_negative(host),
      fAutoCache(std::make_unique<fk_auto_cache>()),
      fPrerenderCache(NegativeParts().makePrerenderCache(*this)),
      fSampleCache(NegativeParts().makeSampleCache()),
      fChannelCache(std::make_unique<channel_cache_slot>()) {}

fk_negative::~fk_negative() = default;

// Keeps the pointer beside the flag that guards its creation.
struct fk_negative::channel_cache_slot {
  std::once_flag once;
  std::shared_ptr<fk_render_channel_cache> cache;
};

std::shared_ptr<fk_render_channel_cache> fk_negative::RenderChannelCache()
    const {
  // Renders asking at the same time wait for one builder and then share its result. If the builder
  // throws, the flag stays open and the next request tries again; a null result counts as made and
  // is kept.
  std::call_once(fChannelCache->once, [this] {
    fChannelCache->cache = MakeRenderChannelCache(
        DefaultCropPixelHeight() * DefaultCropPixelWidth(), 1);
  });
  return fChannelCache->cache;
}

std::unique_ptr<fk_negative> fk_negative::Make(dng_host& host) {
  std::unique_ptr<fk_negative> negative(new (std::nothrow) fk_negative(host));
  if (!negative) ThrowOutOfMemory();
  // Has to wait until the object is complete, because a virtual call from a base constructor would
  // not reach this class's overrides.
  negative->PostConstruct();
  return negative;
}

std::unique_ptr<dng_mosaic_info> fk_negative::MakeMosaicInfo() {
  return NegativeParts().makeMosaicInfo();
}

// Virtual operations

dng_image_orientation fk_negative::ComputeOrientation(
    const dng_metadata& metadata) const {
  // A stored preview is already upright as the file's orientation says.
  if (HasPreviewSource()) return metadata.BaseOrientation();
  return metadata.BaseOrientation().Compose(fExtraOrientation);
}

const dng_camera_profile* fk_negative::PickDefaultProfile() const {
  // Null is a normal answer for a one-channel image, so callers must test for it.
  if (ColorChannels() == 1) return nullptr;

  if (const dng_xmp* xmp = Metadata().GetXMP()) {
    dng_profile_name_digest reference;
    (void)xmp->GetStringValue(kXMP_NS_FennickSettings, "CameraProfile",
                              reference.fName);
    (void)xmp->GetFingerprintValue(kXMP_NS_FennickSettings,
                                   "CameraProfileDigest", reference.fDigest);
    // Either a name or a digest is enough for the lookup, which is why the results of the two
    // reads are ignored.
    if (reference.fName.NotEmpty() || reference.fDigest.IsValid()) {
      const dng_camera_profile* profile = ProfileByNameDigest(reference, true);
      // The settings may name a profile made for another channel count; such a match is passed
      // over and the base chooses instead.
      if (profile && profile->IsValidForChannels(ColorChannels()))
        return profile;
    }
  }
  return dng_negative::PickDefaultProfile();
}

std::unique_ptr<dng_color_spec> fk_negative::MakeColorSpec(
    const dng_profile_name_digest& reference) const {
  std::unique_ptr<dng_color_spec> spec;
  // Rendered three-channel pixels are already in ProPhoto, so the requested profile is ignored for
  // them.
  if (IsOutputReferred() && ColorChannels() == 3) {
    std::unique_ptr<dng_camera_profile> profile = ProPhotoProfile();
    spec.reset(new (std::nothrow) fk_color_spec(*this, profile.get()));
  } else {
    spec.reset(new (std::nothrow)
                   fk_color_spec(*this, ProfileByNameDigest(reference, true)));
  }
  if (!spec) ThrowOutOfMemory();
  return spec;
}

std::unique_ptr<dng_image> fk_negative::RetouchedLevelImage(
    dng_host& host, const fk_params& params, uint32_t level) const {
  return fPrerenderCache->RetouchedLevelImage(host, params, level);
}

std::unique_ptr<dng_image> fk_negative::RenderSourceImage(
    dng_host& host, const fk_params& params, uint32_t level) const {
  return fPrerenderCache->RetouchedLevelImage(host, params, level);
}

std::unique_ptr<dng_image> fk_negative::GrainImage(
    dng_host& host, const fk_adjust_set& set) const {
  return fPrerenderCache->GrainImage(host, set);
}

std::unique_ptr<dng_image> fk_negative::ColorLevelImage(dng_host& host,
                                                        const fk_params& params,
                                                        uint32_t level) const {
  return fPrerenderCache->ColorLevelImage(host, params, level);
}

void fk_negative::UpdateFillLight(dng_host& host,
                                  const fk_params& params) const {
  fPrerenderCache->UpdateFillLight(host, params);
}

std::unique_ptr<dng_image> fk_negative::FillLightLevelImage(
    dng_host& host, const fk_params& params, uint32_t level) const {
  return fPrerenderCache->FillLightLevelImage(host, params, level);
}

std::unique_ptr<dng_image> fk_negative::LocalContrastImage(
    dng_host& host, const fk_params& params) const {
  return fPrerenderCache->LocalContrastImage(host, params);
}

dng_vector fk_negative::SampleRenderedArea(dng_host& host,
                                           const fk_params& params,
                                           const dng_rect_int32& area) const {
  return fSampleCache->SampleRenderedArea(host, *this, params, area);
}

void fk_negative::ResolveWhiteBalance(dng_host& host,
                                      fk_adjust_set& set) const {
  fk_white_balance& balance = set.fWhiteBalance;
  const dng_profile_name_digest& reference = set.fCameraProfile;
  // The neutral is usable only with one entry per channel, and a one-channel image has no colour
  // balance to take from it.
  const bool neutral = HasCameraNeutral() &&
                       CameraNeutral().Count() == ColorChannels() &&
                       ColorChannels() > 1;
  int32_t mode = balance.Mode();
  // As shot is first turned into a concrete mode, so the branches below need not know it. A file
  // with neither a neutral nor a white chromaticity ends up with the automatic estimate.
  if (mode == fk_white_balance::kAsShot)
    mode = neutral || HasCameraWhiteXY() ? fk_white_balance::kCameraWhite
                                         : fk_white_balance::kAuto;

  if (mode == fk_white_balance::kAuto) {
    dng_chroma_xy white = AutoCache().GetAutoWhite(reference);
    // The estimate is made only when the cache has none for this profile and stage 3 exists to
    // measure. Without both, an invalid white is stored as the effective one, so users of the set
    // must check it.
    if (!white.IsValid() && Stage3Image()) {
      white = ComputeAutoWhiteBalance(host, *this, reference);
      AutoCache().SetAutoWhite(white, reference);
    }
    balance.SetEffective(white);
  } else if (mode == fk_white_balance::kCustom) {
    balance.SetEffective(balance.CustomWhite());
  } else if (mode == fk_white_balance::kCameraWhite) {
    // The neutral goes before the stored chromaticity. It is in camera space, so the white it
    // stands for depends on the profile. The one-argument MakeColorSpec does not resolve white
    // balance, so there is no recursion here.
    if (neutral) {
      const std::unique_ptr<dng_color_spec> spec = MakeColorSpec(reference);
      // The cast relies on the one-argument MakeColorSpec building an fk_color_spec in both of its
      // branches; an override returning another type would break it.
      balance.SetEffective(
          static_cast<const fk_color_spec&>(*spec).WhiteBalanceFromNeutral(
              CameraNeutral()));
    } else if (HasCameraWhiteXY()) {
      balance.SetEffective(
          SnapWhiteBalance(CameraWhiteXY(), IsOutputReferred()));
    }
  } else if (mode >= fk_white_balance::kDaylight &&
             mode <= fk_white_balance::kFlash) {
    // The range test needs the preset modes to stay contiguous from kDaylight to kFlash. A mode
    // outside the handled ones leaves the effective white as it was.
    balance.SetEffective(PresetWhiteBalance(uint32_t(mode)));
  }
}

std::unique_ptr<dng_color_spec> fk_negative::MakeColorSpec(
    dng_host& host, const fk_adjust_set& set) const {
  // Resolving writes the effective white, so it works on a copy and the caller's set stays as it
  // is. The profile reference is the same in both.
  fk_adjust_set copy(set);
  ResolveWhiteBalance(host, copy);
  std::unique_ptr<dng_color_spec> spec = MakeColorSpec(set.fCameraProfile);
  dng_chroma_xy white = copy.fWhiteBalance.EffectiveWhite();
  // No white to be had (automatic without an image, an undefined mode):
  // D50 keeps the colour matrices regular.
  if (!white.IsValid()) white = D50WhitePoint();
  spec->SetWhiteChromaticity(white);
  return spec;
}

void fk_negative::ParseInfo(dng_host& host, dng_stream& stream,
                            dng_info& info) {
  dng_negative::ParseInfo(host, stream, info);
  // Set after the base has finished, so a parse that throws leaves the state at 0.
  fParseState = 1;
}

const dng_1d_function& fk_negative::DefaultToneCurve() const {
  if (ColorimetricReference() == 1) return dng_tone_curve_fnk3_default::Get();
  return dng_1d_identity::Get();
}

// What the defaults see

const fk_exif* fk_negative::Exif() const {
  // Gives null for a missing record or one of another type, where GetFkExif would throw;
  // ExifISOSpeed turns that null into 0.
  return dynamic_cast<const fk_exif*>(Metadata().GetExif());
}

dng_utf8_string fk_negative::ExifMake() const {
  return GetFkExif(Metadata()).fMake;
}

dng_utf8_string fk_negative::ExifModel() const {
  return GetFkExif(Metadata()).fModel;
}

dng_utf8_string fk_negative::ExifSerialNumber() const {
  return GetFkExif(Metadata()).fCameraSerialNumber;
}

uint32_t fk_negative::ExifISOSpeed() const {
  const fk_exif* exif = Exif();
  return exif ? exif->fISOSpeedRatings[0] : 0;
}

uint32_t fk_negative::DefaultsMode() const {
  return ColorimetricReference() != 0 ? kAdjustDefaultsNeutral
                                      : kAdjustDefaultsStandard;
}

bool fk_negative::RenderIsMonochrome(const fk_adjust_set& set) const {
  if (ColorChannels() != 1 && set.Flag(kFlagConvertToGrayscale) != kFlagTrue)
    return false;
  // Split toning adds colour only through a saturation, so with both at 0 the output still counts
  // as monochrome even when the flag is on.
  const bool splitToning =
      set.Flag(kFlagEnableSplitToning) == kFlagTrue &&
      (set.Param(kAdjustSplitToningShadowSaturation) != 0 ||
       set.Param(kAdjustSplitToningHighlightSaturation) != 0);
  // Local parameters 8 and 9 tint the image.
  return !splitToning && !set.UsesLocalParameter(8) &&
         !set.UsesLocalParameter(9);
}

void fk_negative::MakeDefaultAdjustSet(fk_adjust_set& set) const {
  set = fk_adjust_set(DefaultsMode());

  const dng_ratio_u32& blur = ChromaBlurRadius();
  // A radius of 0/1 is a stated zero and switches colour noise reduction off; 0/0 is no value and
  // leaves the default alone.
  if (blur.n == 0 && blur.d != 0) set.SetParam(kAdjustColorNoiseReduction, 0);

  // One-channel images get no camera profile, so the set is complete here.
  if (ColorChannels() <= 1) return;

  constexpr char kStandardProfileBase[] = "Nelvo Standard";
  const dng_camera_profile* best = nullptr;
  int32_t bestVersion = 0;
  for (uint32_t i = 0; i < ProfileCount(); ++i) {
    const dng_camera_profile& profile = ProfileByIndex(i);
    dng_utf8_string base;
    int32_t version = 0;
    ParseProfileNameVersion(profile.ProfileName(), base, version);
    if (!base.EqualsText(kStandardProfileBase, false)) continue;
    // The strict comparison keeps the first of equal versions: with 2, 4 and 4 the first 4 wins.
    // Testing for no best yet lets a profile of version 0 be taken too.
    if (!best || version > bestVersion) {
      best = &profile;
      bestVersion = version;
    }
  }

  dng_utf8_string name;
  // Without a standard profile, a list of "Embedded" and one other gives the other, while
  // "Embedded" alone is still chosen by the branch for a single profile.
  if (best) {
    name = best->ProfileName();
  } else if (ProfileCount() >= 2 &&
             ProfileByIndex(0).ProfileName().EqualsText("Embedded", true)) {
    // The file's own matrix loses to a named profile.
    name = ProfileByIndex(1).ProfileName();
  } else if (ProfileCount() >= 1) {
    name = ProfileByIndex(0).ProfileName();
  } else {
    name.AssignText("Embedded");
  }
  set.fCameraProfile = dng_profile_name_digest(name, dng_md5_fingerprint());

  // A profile that asks for no default black rendering starts the
  // shadows' black point at 0.
  const dng_camera_profile* profile =
      ProfileByNameDigest(set.fCameraProfile, true);
  if (profile && profile->ExtraTags().fDefaultBlackRender == 1u)
    set.SetParam(kAdjustShadows, 0);
}

void fk_negative::ApplyEnableFlagsAndProfile(fk_adjust_set& set) const {
  (void)set.ApplyEnableFlagsAndProfile(*this);
}

// Geometry

double fk_negative::DefaultCropPixelWidth() const {
  // The crop size is in raw pixels and the factor brings it to full scale: 3000 columns with a
  // factor of 2 count as 6000.
  return DefaultCropSizeH().AsReal64() * RawToFullScaleH();
}

double fk_negative::DefaultCropPixelHeight() const {
  return DefaultCropSizeV().AsReal64() * RawToFullScaleV();
}

namespace {

// Halves away from zero, at least 1.
int32_t RoundAtLeastOne(double x) {
  // The upper bound is applied before the cast, because converting a double too large for int32_t
  // is undefined. 2.5 gives 3, and 0.3 rounds to 0 and is raised to 1.
  return std::max<int32_t>(1, int32_t(std::min(std::round(x), 2147483647.0)));
}

}  // namespace

dng_point_int32 fk_negative::OutputSize(const fk_params& params) const {
  const uint32_t w = ScaledDefaultCropWidth(params.fScale);
  const uint32_t h = ScaledDefaultCropHeight(params.fScale);
  const fk_crop_params& crop = params.fCrop;
  // Points take rows first, so the height goes before the width here and in the returns below.
  if (!crop.IsValid()) return dng_point_int32(int32_t(h), int32_t(w));

  switch (crop.fUnit) {
    case fk_crop_params::kNoSize: {
      dng_point_int32 p[4];
      crop.PixelRectangles(w, h, DefaultOutputAspectRatio(), p);
      // The crop may be turned, so its sides are measured as distances between corners and not as
      // coordinate differences. Corners 300 rows and 400 columns apart make a side of 500.
      const auto distance = [](const dng_point_int32& a,
                               const dng_point_int32& b) {
        return std::hypot(double(a.h - b.h), double(a.v - b.v));
      };
      return dng_point_int32(RoundAtLeastOne(distance(p[0], p[3])),
                             RoundAtLeastOne(distance(p[0], p[1])));
    }
    case fk_crop_params::kPixels:
      return dng_point_int32(int32_t(std::round(crop.fHeight)),
                             int32_t(std::round(crop.fWidth)));
    case fk_crop_params::kUnitA:
    case fk_crop_params::kUnitB: {
      double r = params.ResolutionPerInch();
      // Turns pixels per inch into pixels per centimetre: at 254 per inch r becomes 100, and a
      // crop 15 wide and 10 high gives 1500 by 1000.
      if (crop.fUnit == fk_crop_params::kUnitB) r /= 2.54;
      // No side beyond the largest image the engine makes.
      const double longest = std::max(crop.fWidth, crop.fHeight);
      // Lowering the resolution shrinks both sides together and keeps the aspect. A width of 500
      // at 300 would need 150000 pixels, so r drops to 130 and the width to 65000. The test above
      // zero avoids a division by zero.
      if (longest > 0.0) r = std::min(r, 65000.0 / longest);
      return dng_point_int32(RoundAtLeastOne(r * crop.fHeight),
                             RoundAtLeastOne(r * crop.fWidth));
    }
    default:
      // An unknown unit gives an empty size, which RenderSizeForLongSide passes on as empty.
      return dng_point_int32(0, 0);
  }
}

dng_point_int32 fk_negative::RenderSizeForLongSide(const fk_params& params,
                                                   uint32_t side) const {
  const dng_point_int32 size = OutputSize(params);
  // Rules out a zero height before the division below.
  if (size.v <= 0 || size.h <= 0) return dng_point_int32(0, 0);
  const double aspect = double(size.h) / double(size.v);
  // The longer side gets exactly the requested length. For 6000 columns by 4000 rows and a side of
  // 1500 the aspect is 1.5, giving 1000 rows by 1500 columns. A very thin image still keeps one
  // pixel across.
  if (aspect >= 1.0)
    return dng_point_int32(RoundAtLeastOne(side / aspect), int32_t(side));
  return dng_point_int32(int32_t(side), RoundAtLeastOne(aspect * side));
}

// Metadata

const fk_exif& fk_negative::GetFkExif(const dng_metadata& metadata) {
  // The cast gives null both for no record and for one of another type, so a single test covers
  // the two.
  const auto* exif = dynamic_cast<const fk_exif*>(metadata.GetExif());
  if (!exif) ThrowProgramError("EXIF object is NULL.");
  return *exif;
}

fk_exif& fk_negative::GetFkExif(dng_metadata& metadata) {
  auto* exif = dynamic_cast<fk_exif*>(metadata.GetExif());
  if (!exif) ThrowProgramError("EXIF object is NULL.");
  return *exif;
}

const fk_xmp& fk_negative::GetFkXMP(const dng_metadata& metadata) {
  const auto* xmp = dynamic_cast<const fk_xmp*>(metadata.GetXMP());
  if (!xmp) ThrowProgramError("XMP object is NULL.");
  return *xmp;
}

fk_xmp& fk_negative::GetFkXMP(dng_metadata& metadata) {
  auto* xmp = dynamic_cast<fk_xmp*>(metadata.GetXMP());
  if (!xmp) ThrowProgramError("XMP object is NULL.");
  return *xmp;
}

void fk_negative::TakeXMPFromBuffer(dng_host& host,
                                    const dng_memory_block& block) {
  try {
    // The packet is parsed into a fresh object, so a failure here has not touched the current
    // metadata.
    std::unique_ptr<dng_xmp> xmp = host.MakeXmp();
    xmp->ParseBuffer(host, block.Data(), block.ByteCount());
    Metadata().ResetXMPSidecarNewer(std::move(xmp), false, true);
    // The XMP no longer comes from a sidecar, so the old path must not stay with it.
    fSidecarPath.Clear();
    Metadata().SynchronizeMetadata();
  } catch (const dng_exception& e) {
    // Other errors end here without a sign to the caller, who cannot tell a rejected packet from
    // an accepted one.
    if (host.IsAbortOrMemoryError(e.ErrorCode())) throw;
  }
}

// EXIF values

bool fk_negative::HasISO() const { return ISO() != 0; }

uint32_t fk_negative::ISO() const {
  return GetFkExif(Metadata()).fISOSpeedRatings[0];
}

// A zero denominator marks a rational as absent, so 0/1 counts as present. Like the getters, these
// tests need an EXIF record and throw without one.
bool fk_negative::HasFocalLength() const { return FocalLength().d != 0; }

dng_ratio_u32 fk_negative::FocalLength() const {
  return GetFkExif(Metadata()).fFocalLength;
}

bool fk_negative::HasFNumber() const { return FNumber().d != 0; }

dng_ratio_u32 fk_negative::FNumber() const {
  return GetFkExif(Metadata()).fFNumber;
}

bool fk_negative::HasApertureValue() const { return ApertureValue().d != 0; }

dng_ratio_u32 fk_negative::ApertureValue() const {
  return GetFkExif(Metadata()).fApertureValue;
}

bool fk_negative::HasFocusDistance() const {
  const fk_exif& exif = GetFkExif(Metadata());
  return exif.fSubjectDistance.d != 0 || exif.fApproximateFocusDistance.d != 0;
}

dng_ratio_u32 fk_negative::FocusDistance() const {
  const fk_exif& exif = GetFkExif(Metadata());
  // The approximate distance serves only when the subject distance is absent. With neither, the
  // result has a zero denominator, so ask HasFocusDistance before dividing.
  return exif.fSubjectDistance.d != 0 ? exif.fSubjectDistance
                                      : exif.fApproximateFocusDistance;
}

bool fk_negative::HasLensName() const { return LensName().NotEmpty(); }

dng_utf8_string fk_negative::LensName() const {
  return GetFkExif(Metadata()).fLensName;
}

bool fk_negative::HasLensID() const { return LensID().NotEmpty(); }

dng_utf8_string fk_negative::LensID() const {
  return GetFkExif(Metadata()).fLensID;
}

bool fk_negative::HasLensInfo() const {
  const fk_exif& exif = GetFkExif(Metadata());
  // One usable entry of the four is enough, so a caller of LensInfo must still check each
  // denominator.
  for (const dng_ratio_u32& r : exif.fLensInfo)
    if (r.d != 0) return true;
  return false;
}

void fk_negative::LensInfo(dng_ratio_u32 info[4]) const {
  const fk_exif& exif = GetFkExif(Metadata());
  // The caller's array must have room for four entries; the size in the parameter is not enforced.
  for (int i = 0; i < 4; ++i) info[i] = exif.fLensInfo[i];
}

bool fk_negative::HasFocalPlaneXResolution() const {
  const dng_ratio_u32 r = FocalPlaneXResolution();
  // Stricter than the tests above: a resolution of 0/1 is refused as well, since no length can be
  // worked out from it.
  return r.d != 0 && r.AsReal64() > 0.0;
}

bool fk_negative::HasFocalPlaneYResolution() const {
  const dng_ratio_u32 r = FocalPlaneYResolution();
  return r.d != 0 && r.AsReal64() > 0.0;
}

dng_ratio_u32 fk_negative::FocalPlaneXResolution() const {
  return GetFkExif(Metadata()).fFocalPlaneXResolution;
}

dng_ratio_u32 fk_negative::FocalPlaneYResolution() const {
  return GetFkExif(Metadata()).fFocalPlaneYResolution;
}

bool fk_negative::HasFocalPlaneResolutionUnit() const {
  const uint32_t unit = FocalPlaneResolutionUnit();
  // Codes outside 2 to 5, such as 0 or 1, count as no unit, and the focal-plane resolutions then
  // cannot be turned into lengths.
  return unit >= 2 && unit <= 5;
}

uint32_t fk_negative::FocalPlaneResolutionUnit() const {
  return GetFkExif(Metadata()).fFocalPlaneResolutionUnit;
}

bool fk_negative::HasFocalLengthIn35mmFilm() const {
  return FocalLengthIn35mmFilm() != 0;
}

uint32_t fk_negative::FocalLengthIn35mmFilm() const {
  return GetFkExif(Metadata()).fFocalLengthIn35mmFilm;
}

// Stored preview and cache

void fk_negative::SetPreviewSource(
    std::unique_ptr<dng_image>& image,
    std::unique_ptr<dng_memory_block>& compressed,
    const dng_point_int32& compressedSize, uint32_t channels,
    int32_t colorSpace, const dng_md5_fingerprint& digest) {
  // Ownership moves here and the caller's two pointers are left null. Either one being set makes
  // HasPreviewSource true, and ComputeOrientation then leaves out the extra orientation.
  fPreviewImage = std::move(image);
  fPreviewData = std::move(compressed);
  fPreviewDataSize = compressedSize;
  fPreviewChannels = channels;
  fPreviewColorSpace = colorSpace;
  fPreviewDigest = digest;
  SetIsPreview(true);
}

void fk_negative::AdoptCachedStage1Image(std::unique_ptr<dng_image>& image) {
  fLoadedFromCache = true;

  // The size is read before the move empties the pointer.
  const dng_point_int32 size = image ? image->Size() : dng_point_int32();
  SetStage1Image(std::move(image));
  ClearMosaicInfo();
  SetIsPreview(true);
  SetActiveArea(dng_rect_int32());
  SetBlackLevel(0.0);
  // The cached image starts at the default crop's corner, so the old offset into the raw data no
  // longer applies.
  SetDefaultCropOrigin(0, 0);

  const double cropW = DefaultCropSizeH().AsReal64();
  const double cropH = DefaultCropSizeV().AsReal64();
  // Makes the factor fit the cached image: a default crop 6000 wide over 1500 columns gives 0.25,
  // so DefaultCropPixelWidth returns 1500. An empty crop takes 1.0 to avoid dividing by zero.
  SetRawToFullScale(cropW > 0.0 ? size.h / cropW : 1.0,
                    cropH > 0.0 ? size.v / cropH : 1.0);

  // Cleared before the white level is set, because a level held in that record would otherwise be
  // lost.
  ClearLinearizationInfo();
  SetWhiteLevel(65535.0);

  // The cached pixels are already in ProPhoto, so the file's own profiles no longer describe them;
  // MakeColorSpec uses the same condition.
  if (IsOutputReferred() && ColorChannels() == 3) UseProPhotoProfileOnly();

  // The cached image already has this work done, and lists left in place would apply it a second
  // time.
  OpcodeList1().Clear();
  OpcodeList2().Clear();
  OpcodeList3().Clear();
}

void fk_negative::UseProPhotoProfileOnly() {
  // Clearing comes first, or it would remove the profile just added.
  ClearProfiles();
  AddProfile(ProPhotoProfile());
}
