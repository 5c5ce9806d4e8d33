// The engine negative's work after parsing: metadata from the engine's
// parse, per-camera fixes, stage 2 and stage 3 with the rendered-image
// conversion and square pixels, and the sidecar step.
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_color_space.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_image.h"
#include "dng/io/dng_info.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/metadata/dng_xmp.h"
#include "dng/negative/dng_linearization_info.h"
#include "dng/negative/dng_mosaic_info.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "dng/opcodes/dng_warp_opcodes.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_double_height.h"
#include "fk/pipe/fk_double_width.h"
#include "fk/pipe/fk_fuji_sr.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_notch_filter.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_info.h"
#include "fk/read/fk_shared.h"
#include "xmp/XMPNamespaces.h"

namespace {

struct green_split_entry {
  const char* model;
  uint32_t split;
};

// Cameras whose files leave the green split out though their greens
// differ.
constexpr green_split_entry kGreenSplits[] = {
    {"M8 Digital Camera", 500},   {"LEICA X1", 250},
    {"Panasonic DMC-G1", 1000},   {"Panasonic DMC-GF1", 1000},
    {"Panasonic DMC-GH1", 1000},  {"Pentax 645D", 250},
    {"Canon PowerShot S90", 500}, {"Canon PowerShot G11", 250},
};

// This compact splits its greens only at high ISO.
constexpr char kRicohS10[] = "RICOH S10 24-72mm F2.5-4.4 VC";
constexpr uint32_t kRicohS10Split = 500;
constexpr uint32_t kRicohS10MinISO = 800;

// SR readings demosaicked below full size keep at least this many pixels
// (times the crop factor) on a side.
constexpr double kSRMinAnalysisSide = 900.0;

constexpr char kMinoltaA2[] = "Konica Minolta DiMAGE A2";
constexpr uint32_t kA2MinWhite = 3500;
constexpr uint32_t kA2MaxWhite = 4095;

// Rendered images are converted only when their profile is not already
// linear ProPhoto.
constexpr double kIdentityTolerance = 0.001;

// Pixels narrower or taller than these ratios are doubled.
constexpr double kMinPixelAspect = 5.0 / 9.0;
// The reciprocal of the lower bound. A ratio doubled from below 5/9 ends below 10/9, well under
// 1.8, so the widening loop cannot undo the heightening one.
constexpr double kMaxPixelAspect = 1.8;
// No side grows beyond the largest main image a read accepts.
constexpr uint64_t kMaxDoubledSide = 65000;

dng_vector Coefficients(double k0, double k1, double k2, double k3) {
  dng_vector v(4);
  v[0] = k0;
  v[1] = k1;
  v[2] = k2;
  v[3] = k3;
  return v;
}

}  // namespace

// After parsing

// The main packet names its extended packet by digest; a packet that does
// not match, or does not parse, is left out without failing the read.
void fk_negative::MergeExtendedXMP(dng_host& host,
                                   const dng_memory_block& block) {
  dng_xmp* xmp = Metadata().GetXMP();
  if (!xmp) return;
  try {
    dng_utf8_string named;
    if (!xmp->GetStringValue(kXMP_NS_XMP_Note, "HasExtendedXMP", named)) return;
    // The digest covers the whole reassembled block and is compared before parsing, so a packet
    // belonging to other metadata is not merged.
    dng_md5_printer printer;
    printer.AddBytes(block.Data(), block.ByteCount());
    if (dng_md5_fingerprint::FromHexText(named.Text()) !=
        printer.DigestResult())
      return;
    std::unique_ptr<dng_xmp> extended = host.MakeXmp();
    extended->ParseBuffer(host, block.Data(), block.ByteCount());
    // Merged only after the whole packet has parsed, so a packet that fails to parse leaves the
    // main XMP as it was.
    xmp->MergeFromJPEG(*extended);
  } catch (const dng_exception& e) {
    // Cancellation and memory errors must still end the read; other failures are swallowed here or
    // by the last handler.
    if (host.IsAbortOrMemoryError(e.ErrorCode())) throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
  }
}

void fk_negative::ParseMetadataBlocks(dng_host& host, dng_stream& stream,
                                      dng_info& info) {
  // The base parse goes first: the steps below add to its XMP and fill in a neutral only where
  // none is set.
  dng_negative::ParseMetadataBlocks(host, stream, info);

  // Both casts give null for info that is not the engine's own, and the steps that depend on them
  // are then skipped.
  auto* engineInfo = dynamic_cast<fk_info*>(&info);
  const auto* shared = dynamic_cast<const fk_shared*>(info.fShared.get());

  if (host.NeedsMeta()) {
    if (engineInfo && engineInfo->fExtendedXMP)
      MergeExtendedXMP(host, *engineInfo->fExtendedXMP);
    // A duplicate is handed over, so the info keeps its own block.
    if (engineInfo && engineInfo->fIPTCData)
      Metadata().SetIPTCBlock(engineInfo->fIPTCData->Duplicate(Allocator()));
    if (engineInfo && engineInfo->fIPTCDigest.IsValid() && Metadata().GetXMP())
      Metadata().GetXMP()->SetLegacyIPTCDigest(engineInfo->fIPTCDigest);

    if (shared) {
      // The count must match the negative's channels, and a neutral or white point already present
      // wins. A single-channel negative has no colour balance to set.
      if (ColorChannels() > 1 &&
          shared->fCameraNeutral.Count() == ColorChannels() &&
          !HasCameraNeutral() && !HasCameraWhiteXY())
        SetCameraNeutral(shared->fCameraNeutral);
      fAFPoints = shared->fAFPoints;
    }
  }

  // These fixes change how the raw data is rendered, so they are left out when no image is needed.
  // They also apply to parse state 1 alone, the state ReadSidecarXMP treats as a DNG.
  if (host.NeedsImage() && fParseState == 1) {
    ApplyGreenSplitTable();
    AddLeicaX1Warp();
    if (shared) ApplyMakerNoiseSettings(*shared);
  }
}

void fk_negative::ApplyGreenSplitTable() {
  const dng_mosaic_info* mosaic = GetMosaicInfo();
  // A split that is already set is kept; the table is for files that leave it at 0.
  if (!mosaic || mosaic->fBayerGreenSplit != 0) return;

  const dng_utf8_string& model = dng_negative::ModelName();
  for (const green_split_entry& e : kGreenSplits)
    if (model.EqualsText(e.model, false)) SetMosaicInfoMode(e.split);

  // Without an ISO value the split stays 0; ISO 800 itself already gets it.
  if (model.EqualsText(kRicohS10, false) && HasISO() &&
      ISO() >= kRicohS10MinISO)
    SetMosaicInfoMode(kRicohS10Split);
}

void fk_negative::AddLeicaX1Warp() {
  // A single opcode in any list means the file brings its own corrections, and adding this warp
  // could correct the lens twice. Three channels are required because three coefficient sets
  // follow.
  if (!dng_negative::ModelName().EqualsText("Leica X1", false) ||
      !GetMosaicInfo() || ColorChannels() != 3 || !OpcodeList1().IsEmpty() ||
      !OpcodeList2().IsEmpty() || !OpcodeList3().IsEmpty())
    return;

  // The lens's lateral colour, measured near and far.
  const bool near = HasFocusDistance() && FocusDistance().AsReal64() <= 1.5;
  dng_vector radial[3];
  dng_vector tangential[3];
  // Each set is a polynomial in even powers of the radius. For the near set of plane 0 the factor
  // is 0.99949553 at the centre and the sum of the four terms, about 1.000255, at radius 1. Plane
  // 1 is the identity, so the other two are moved to line up with it.
  radial[0] =
      near ? Coefficients(0.99949553, 0.00073228, -0.00008416, 0.0001118)
           : Coefficients(0.99948604, 0.00073047, -0.0000667, 0.00009424);
  radial[1] = Coefficients(1.0, 0.0, 0.0, 0.0);
  radial[2] =
      near ? Coefficients(1.0006699, -0.00057522, 0.00035664, -0.00024297)
           : Coefficients(1.00067763, -0.00055843, 0.00028593, -0.00019829);
  for (dng_vector& t : tangential) t = dng_vector(2);

  // Built only to borrow the default optical centre.
  const dng_warp_params_rectilinear defaults;
  const dng_warp_params_rectilinear params(3, radial, tangential,
                                           defaults.fCentre);
  std::unique_ptr<dng_opcode> opcode(new (std::nothrow)
                                         dng_opcode_WarpRectilinear(params, 0));
  if (!opcode) ThrowOutOfMemory();
  // List 3 is applied after demosaicing, when every pixel has all three colours and each plane can
  // be warped separately.
  OpcodeList3().Add(std::move(opcode));
}

void fk_negative::ApplyMakerNoiseSettings(const fk_shared& shared) {
  // Values outside 1..3 change nothing here. The highlight-priority case below assigns the whole
  // structure, so when both hold, it replaces this setting.
  if (shared.fSonyNoiseReduction >= 1 && shared.fSonyNoiseReduction <= 3)
    fNoiseAdjust = fk_noise_adjust{0.0, 1.0, shared.fSonyNoiseReduction};
  // Highlight priority shoots a stop under: read the tables a stop lower.
  if (shared.fHighlightTonePriority &&
      !NoiseProfile().IsValidForNegative(*this))
    fNoiseAdjust = fk_noise_adjust{-1.0, 1.0, 0};
}

// Stage 2

bool fk_negative::NotchFilterA2(dng_host& host, const dng_image& src,
                                dng_image& dst, uint32_t whiteLevel) {
  // The leading :: selects the free function; without it the member would call itself.
  return ::NotchFilterA2(host, src, dst, whiteLevel);
}

// True means stage 2 is set and BuildStage2Image is finished; false sends it on to the ordinary
// path with stage 1 still in place.
bool fk_negative::RunA2NotchStep(dng_host& host, uint32_t pixelType) {
  const dng_image* stage1 = Stage1Image();
  const dng_linearization_info* info = GetLinearizationInfo();
  if (!stage1 || !info ||
      !dng_negative::ModelName().EqualsText(kMinoltaA2, false))
    return false;
  const uint32_t white = WhiteLevel(0);
  // The image must be one 16-bit plane already cut to the active area, since neither branch below
  // trims it.
  if (white < kA2MinWhite || white > kA2MaxWhite || stage1->Planes() != 1 ||
      stage1->PixelType() != kPixelType_uint16 ||
      stage1->Bounds() != info->fActiveArea)
    return false;

  // A preview skips the filter and takes the ordinary stage 2, but is marked so that its pixels do
  // not pass for the full result.
  if (host.ForPreview()) {
    SetIsPreview(true);
    return false;
  }

  if (pixelType == kPixelType_uint16) {
    // Filtered in place: stage 1 becomes stage 2.
    dng_image& image = *Stage1ImageHolder();
    // After a refusal the ordinary path reads this same image, so the filter has to refuse before
    // it changes a pixel.
    if (!NotchFilterA2(host, image, image, white)) return false;
    // The move empties the stage-1 holder, so no stage-1 image remains from here on.
    SetStage2Image(std::move(Stage1ImageHolder()));
    return true;
  }

  // Another pixel type needs a destination of its own; here stage 1 is not given up.
  std::unique_ptr<dng_image> filtered =
      host.MakeImage(info->fActiveArea, 1, pixelType);
  if (!NotchFilterA2(host, *stage1, *filtered, white)) return false;
  SetStage2Image(std::move(filtered));
  return true;
}

// True when linearising would return each value unchanged: 16-bit output, white at 65535, black at
// 0 and no table or row and column deltas. One white level of 65534 or one nonzero black cell is
// enough to require the real conversion.
bool fk_negative::IdentityLinearization(uint32_t pixelType) const {
  const dng_linearization_info* info = GetLinearizationInfo();
  if (!info || pixelType != kPixelType_uint16) return false;
  const dng_image* stage1 = Stage1Image();
  const uint32_t planes = stage1 ? stage1->Planes() : 0;
  for (uint32_t p = 0; p < planes && p < dng_linearization_info::kMaxPlanes;
       ++p) {
    if (WhiteLevel(p) != 65535) return false;
    // The whole pattern array is tested, not just the part a smaller repeat would use, so a
    // nonzero cell outside the repeat merely costs the shortcut.
    for (uint32_t r = 0; r < dng_linearization_info::kMaxBlackPattern; ++r)
      for (uint32_t c = 0; c < dng_linearization_info::kMaxBlackPattern; ++c)
        if (info->fBlackLevel[r][c][p] != 0.0) return false;
  }
  return !info->fLinearizationTable && !info->fBlackDeltaH &&
         !info->fBlackDeltaV;
}

void fk_negative::BuildStage2Image(dng_host& host, uint32_t pixelType) {
  if (RunA2NotchStep(host, pixelType)) return;

  const dng_image* stage1 = Stage1Image();
  const dng_linearization_info* info = GetLinearizationInfo();
  // Nothing to linearise: the stage-1 image, trimmed to the active area,
  // is stage 2 itself.
  if (stage1 && info && stage1->PixelType() == pixelType &&
      IdentityLinearization(pixelType)) {
    // Copied before the image is trimmed and moved. The area comes from the file, so it must lie
    // inside stage 1 before it may serve as the new bounds.
    const dng_rect_int32 active = info->fActiveArea;
    if (active.IsEmpty() || IntersectRects(active, stage1->Bounds()) != active)
      ThrowBadFormat("Active area outside the image");
    std::unique_ptr<dng_image>& holder = Stage1ImageHolder();
    if (active != holder->Bounds()) holder->TrimTo(active);
    SetStage2Image(std::move(holder));
    return;
  }
  dng_negative::BuildStage2Image(host, pixelType);
}

// Stage 3

void fk_negative::BuildStage3Image(dng_host& host, int32_t srcPlane) {
  // The order matters: conversion works on the three planes the base step leaves in stage 3, and
  // doubling comes last so the conversion handles fewer pixels.
  dng_negative::BuildStage3Image(host, srcPlane);
  if (IsOutputReferred() && ColorChannels() == 3)
    ConvertRenderedToProPhoto(host);
  MakeSquarePixels(host);
}

void fk_negative::MergeStage3(dng_host& host) {
  const FujiSRMerge merge = FujiSRMergeForModel(ModelName().Text());
  const dng_mosaic_info* mosaic = GetMosaicInfo();
  const dng_image* stage2 = Stage2Image();
  // The merge works on two three-colour 16-bit readings; a file that names
  // an SR camera but holds anything else is read like any other camera's.
  if (!merge || !mosaic || mosaic->fColorPlanes != 3 || !stage2 ||
      stage2->Planes() < 2 || stage2->PixelType() != kPixelType_uint16) {
    dng_negative::MergeStage3(host);
    return;
  }
  // The build number is part of the cache key, so merged images are kept apart from those of the
  // ordinary path.
  fStage3BuildNumber += kSuperCCDBuildOffset;

  // A reduced demosaic must still leave a level of about 900 pixels for
  // the automatic analyses.
  struct minimum_size_restorer {
    dng_host& host;
    const uint32_t size;
    // Runs on every way out, exceptions included, so the raised minimum does not leak into the
    // host's later work.
    ~minimum_size_restorer() { host.SetMinimumSize(size); }
  } restorer{host, host.MinimumSize()};
  // With no preferred size the minimum is left alone. Otherwise a crop factor of 1.2 gives 1080,
  // so a minimum of 500 is raised to 1080 while one of 1200 stays.
  if (host.PreferredSize() != 0) {
    const double wanted = std::round(host.CropFactor() * kSRMinAnalysisSide);
    if (double(host.MinimumSize()) < wanted && wanted <= double(UINT32_MAX))
      host.SetMinimumSize(uint32_t(wanted));
  }

  // Both calls leave their result in the same stage-3 holder, so the first image must be moved out
  // before the second call.
  InterpolateStage3(host, 0);
  std::unique_ptr<dng_image> s = std::move(Stage3ImageHolder());
  InterpolateStage3(host, 1);
  std::unique_ptr<dng_image> r = std::move(Stage3ImageHolder());

  // Computed while the raised minimum is still in force, so the merge is told about the reduction
  // under the same host sizes the two interpolations saw.
  const dng_point_int32 downScale = mosaic->ChooseDownScale(
      host.MinimumSize(), host.PreferredSize(), host.CropFactor());
  const bool reduced = downScale != dng_point_int32(1, 1);
  if (reduced) SetIsPreview(true);
  SetStage3Image(merge(host, s, r, reduced));
}

void fk_negative::ConvertRenderedToProPhoto(dng_host& host) {
  dng_image* stage3 = Stage3ImageHolder().get();
  if (!stage3) return;

  dng_color_spec spec(*this, PickDefaultProfile());
  // D50 is the white of both the connection space and ProPhoto, so neutral pixels stay neutral.
  spec.SetWhiteChromaticity(D50WhiteAsXY());
  // Read right to left: camera values go to the connection space first, then to ProPhoto.
  const dng_matrix_3by3 m(MatrixMultiply(
      dng_space_ProPhoto::Get().MatrixFromPCS(), spec.CameraToPCSMatrix()));

  // Each of the nine elements is tested by itself: a diagonal of 1.0008 still counts as identity,
  // while 1.002 triggers the conversion.
  bool identity = true;
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 3; ++c)
      if (std::fabs(m[r][c] - (r == c ? 1.0 : 0.0)) > kIdentityTolerance)
        identity = false;

  if (!identity) {
    fk_pipe pipe;
    // The pipe reads from and writes to the same image, so no second full-size copy is needed.
    pipe.Append(std::make_unique<fk_stage_get_image>(*stage3));
    pipe.Append(std::make_unique<fk_stage_matrix3by3>(m));
    pipe.Append(std::make_unique<fk_stage_put_image>(*stage3, false));
    pipe.Run(host, stage3->Bounds());
  }

  // Outside the test above on purpose: near-identity pixels count as ProPhoto too, and the file's
  // old profile must not be applied to them again.
  if (RawImageStage() > 2) UseProPhotoProfileOnly();
}

void fk_negative::MakeSquarePixels(dng_host& host) {
  if (!Stage3Image()) return;
  double aspect = PixelAspectRatio();
  // The scales come from the file: a zero or absurd ratio must not double
  // forever, nor past the largest side the engine reads.
  if (!std::isfinite(aspect) || aspect <= 0.0) return;

  // A ratio of 0.25 takes two passes, 0.5 and then 1.0, and the height grows fourfold. The ratio
  // is tracked in a local variable that each pass updates.
  while (aspect < kMinPixelAspect) {
    const dng_image& src = *Stage3Image();
    // A height of 32500 may still double to 65000; at 32501 the loop stops and the remaining ratio
    // is left uncorrected.
    if (uint64_t(src.Height()) * 2 > kMaxDoubledSide) break;
    std::unique_ptr<dng_image> doubled =
        host.MakeImage(dng_rect_int32(0, 0, src.Height() * 2, src.Width()),
                       src.Planes(), src.PixelType());
    MakeDoubleHeightImage(host, src, *doubled);
    // This replaces the image `src` refers to, so `src` must not be used after it. The raw-to-full
    // scale is doubled along with the pixels, which keeps raw positions mapped to the right rows.
    SetStage3Image(std::move(doubled));
    SetRawToFullScale(RawToFullScaleH(), RawToFullScaleV() * 2.0);
    aspect *= 2.0;
  }

  // The mirror case: a ratio of 2.0 doubles the width once and ends at 1.0.
  while (aspect > kMaxPixelAspect) {
    const dng_image& src = *Stage3Image();
    if (uint64_t(src.Width()) * 2 > kMaxDoubledSide) break;
    std::unique_ptr<dng_image> doubled =
        host.MakeImage(dng_rect_int32(0, 0, src.Height(), src.Width() * 2),
                       src.Planes(), src.PixelType());
    MakeDoubleWidthImage(host, src, *doubled);
    SetStage3Image(std::move(doubled));
    SetRawToFullScale(RawToFullScaleH() * 2.0, RawToFullScaleV());
    aspect /= 2.0;
  }
}

// Sidecar

uint64_t fk_negative::ReadSidecarXMP(fk_host& host) {
  // The result is the source file's own time on every return, even when the sidecar is used; the
  // sidecar's effect shows in the metadata, fHasSidecar and fSidecarPath.
  const uint64_t fileTime = host.SourceModificationTime();

  if (fParseState != 0 && fParseState != 1) return fileTime;
  if (fParseState == 1 && host.IgnoreSidecarsForDNG()) return fileTime;

  const uint64_t sidecarTime = host.SidecarModificationTime();
  if (sidecarTime == 0) return fileTime;
  // Set as soon as a sidecar has a time, before it is read. It stays true when the sidecar is
  // unreadable or loses to the file's XMP, and is cleared only when the sidecar belongs to another
  // file.
  fHasSidecar = true;

  dng_utf8_string path;
  std::unique_ptr<dng_memory_block> data = host.ReadSidecarFile(&path);
  if (!data) return fileTime;

  try {
    std::unique_ptr<dng_xmp> xmp = host.MakeXmp();
    xmp->ParseBuffer(host, data->Data(), data->ByteCount());

    dng_utf8_string extension;
    if (xmp->GetStringValue(kXMP_NS_Graviel, "SidecarForExtension",
                            extension)) {
      if (extension.NotEmpty()) {
        // Another file of the same name (IMG.NEF beside IMG.DNG) owns it.
        const std::string suffix = std::string(".") + extension.Text();
        // A sidecar naming NEF gives the suffix ".NEF"; beside IMG.DNG that does not match, so its
        // settings are left alone.
        if (!host.SourceName().HasSuffix(suffix.c_str(), false)) {
          fHasSidecar = false;
          return fileTime;
        }
      }
      // The property describes the sidecar file, not the image, so it is removed before the packet
      // becomes the negative's metadata.
      xmp->RemoveProperty(kXMP_NS_Graviel, "SidecarForExtension");
    }

    // Every negative holds an XMP object; the file's own counts when it
    // says anything.
    const dng_xmp* fileXMP = Metadata().GetXMP();
    // An older sidecar loses only to a file whose XMP has content; with equal times, or an empty
    // packet in the file, the sidecar is used.
    if (sidecarTime < fileTime && fileXMP && fileXMP->HasMeta())
      return fileTime;
    Metadata().ResetXMPSidecarNewer(std::move(xmp), true,
                                    sidecarTime >= fileTime);
    // Recorded only once the sidecar's XMP has been accepted, so a rejected one leaves no path
    // behind.
    fSidecarPath = path;
  } catch (const dng_exception& e) {
    // A sidecar that fails to parse is passed over and the file's own metadata stays; cancellation
    // and memory errors go on to the caller.
    if (host.IsAbortOrMemoryError(e.ErrorCode())) throw;
  }
  return fileTime;
}
