/*
 * Keeps the description of one raw image (colour data, camera profiles, levels, mosaic pattern,
 * crop and metadata) and turns its samples into a demosaiced picture. ParseInfo fills the state
 * from the parsed tags and has to run before ParseMetadataBlocks, which relies on the channel
 * count and colorimetric reference set there. BuildStage2Image linearises stage 1 over the active
 * area, then BuildStage3Image demosaics stage 2 or passes it on unchanged. The linearisation and
 * mosaic records are created on first need, so their setters work without any prior set-up.
 * Allocation failures and bad data are reported as DNG exceptions.
 */
#include "dng/negative/dng_negative.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_camera_color.h"
#include "dng/image/dng_image.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/negative/dng_linearization_info.h"
#include "dng/negative/dng_mosaic_info.h"
#include "dng/opcodes/dng_opcode_list.h"

namespace {

// Given to profiles that arrive without a name. AddProfile also lets a front profile of this name
// give way to a better named one with equal data.
constexpr char kEmbeddedProfileName[] = "Embedded";

// PhotometricInterpretation of colour filter array data.
constexpr uint32_t kPhotometricCFA = 32803;

// The nothrow form returns null on failure, which is turned into the DNG out-of-memory exception
// that callers of this library expect.
template <typename T>
std::unique_ptr<T> NewOwned(uint32_t arg) {
  std::unique_ptr<T> p(new (std::nothrow) T(arg));
  if (!p) ThrowOutOfMemory();
  return p;
}

std::unique_ptr<dng_metadata> NewMetadata(dng_host& host) {
  std::unique_ptr<dng_metadata> metadata(new (std::nothrow) dng_metadata(host));
  if (!metadata) ThrowOutOfMemory();
  return metadata;
}

// `count` bytes at `offset`; end of file, before anything is allocated, when
// they do not lie inside the stream.
std::unique_ptr<dng_memory_block> ReadBlock(dng_host& host, dng_stream& stream,
                                            uint64_t offset, uint32_t count) {
  const uint64_t length = stream.TotalLength();
  // Written as a subtraction because offset + count could wrap around in 64 bits; the first test
  // keeps length - offset from going below zero. With length 100, offset 90 and count 20, 20 > 10
  // throws.
  if (offset > length || count > length - offset)
    ThrowEndOfFile("Block lies beyond the stream");
  std::unique_ptr<dng_memory_block> block = host.AllocateBlock(count);
  stream.SeekForReading(offset);
  stream.ReadBytes(block->Data(), count);
  return block;
}

dng_md5_fingerprint BlockDigest(const dng_memory_block& block) {
  dng_md5_printer printer;
  printer.AddBytes(block.Data(), block.ByteCount());
  return printer.DigestResult();
}

// Carries the read-from-DNG and read-from-disk marks of a profile that a
// new equal one replaces.
void InheritMarks(dng_camera_profile& to, const dng_camera_profile& from) {
  // The DNG mark is kept if either profile had it, but the disk mark survives only if both had it.
  // A profile that also came from somewhere other than disk is therefore not dropped by
  // ClearSelectedProfiles with fromDisk.
  if (from.WasReadFromDNG()) to.SetWasReadFromDNG(true);
  if (!from.WasReadFromDisk()) to.SetWasReadFromDisk(false);
}

// Limits to the 32-bit range, so that a huge crop coordinate sticks at the end of the range
// instead of wrapping to the other sign.
int32_t ClampNegativeInt32(int64_t x) {
  return int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
}

}  // namespace

// Construction

dng_negative::dng_negative(dng_host& host)
    : fAllocator(host.Allocator()),
      fMetadata(NewMetadata(host)),
      fOpcodeList1(NewOwned<dng_opcode_sequence>(1)),
      fOpcodeList2(NewOwned<dng_opcode_sequence>(2)),
      fOpcodeList3(NewOwned<dng_opcode_sequence>(3)) {}

// Defined here because destroying the owned objects needs their complete types, which the headers
// above supply.
dng_negative::~dng_negative() = default;

// PostConstruct is called after the constructor has finished, so it works on a complete object. If
// it throws, the unique_ptr frees the negative.
std::unique_ptr<dng_negative> dng_negative::Make(dng_host& host) {
  std::unique_ptr<dng_negative> negative(new (std::nothrow) dng_negative(host));
  if (!negative) ThrowOutOfMemory();
  negative->PostConstruct();
  return negative;
}

void dng_negative::PostConstruct() {}

// Baseline values

void dng_negative::SetNoiseProfile(const dng_noise_profile& profile) {
  fNoiseProfile = profile;
}

void dng_negative::SetBaselineNoise(double noise) {
  // The ratio is requested with a denominator of 100, as for the other baseline values below.
  fBaselineNoise.AssignReal64(noise, 100);
}

void dng_negative::SetBaselineExposure(double exposure) {
  fBaselineExposure.AssignReal64(exposure, 100);
}

void dng_negative::SetBaselineSharpness(double sharpness) {
  fBaselineSharpness.AssignReal64(sharpness, 100);
}

void dng_negative::SetLinearResponseLimit(double limit) {
  fLinearResponseLimit.AssignReal64(limit, 100);
}

void dng_negative::SetShadowScale(const dng_ratio_u32& scale) {
  // The zero denominator is rejected before the division in AsReal64. A value outside 0 < value <=
  // 1 leaves the previous scale in place.
  if (scale.d == 0) return;
  const double value = scale.AsReal64();
  if (value > 0.0 && value <= 1.0) fShadowScale = scale;
}

// Colour description

void dng_negative::SetAnalogBalance(const dng_vector& balance) {
  if (balance.NotEmpty() && balance.MinEntry() > 0.0) {
    // Scales so that the smallest entry becomes 1, then rounds to millionths, the denominator that
    // AnalogBalanceRatio uses. For example (0.5, 1, 2) is multiplied by 2 and gives (1, 2, 4).
    fAnalogBalance = ScaleVector(1.0 / balance.MinEntry(), balance);
    fAnalogBalance.Round(1000000.0);
  } else {
    fAnalogBalance.Clear();
  }
}

double dng_negative::AnalogBalance(uint32_t channel) const {
  // A channel without an entry has gain 1, so a cleared balance can be read for any channel
  // without a check by the caller.
  return channel < fAnalogBalance.Count() ? fAnalogBalance[channel] : 1.0;
}

dng_ratio_u32 dng_negative::AnalogBalanceRatio(uint32_t channel) const {
  dng_ratio_u32 ratio;
  ratio.AssignReal64(AnalogBalance(channel), 1000000);
  return ratio;
}

void dng_negative::SetCameraNeutral(const dng_vector& neutral) {
  if (neutral.NotEmpty() && neutral.MaxEntry() > 0.0) {
    // Here the largest entry becomes 1, the opposite of the analog balance: (1, 2, 1.5) is stored
    // as (0.5, 1, 0.75). An empty vector, or one with no positive entry, clears the neutral.
    fCameraNeutral = ScaleVector(1.0 / neutral.MaxEntry(), neutral);
    fCameraNeutral.Round(1000000.0);
  } else {
    fCameraNeutral.Clear();
  }
}

dng_ratio_u32 dng_negative::CameraNeutralRatio(uint32_t channel) const {
  // There is no default as there is for the analog balance: asking for a channel beyond the
  // neutral is a caller's error, so test for a neutral first.
  if (channel >= fCameraNeutral.Count()) ThrowProgramError("Neutral index");
  dng_ratio_u32 ratio;
  ratio.AssignReal64(fCameraNeutral[channel], 1000000);
  return ratio;
}

void dng_negative::SetCameraWhiteXY(const dng_chroma_xy& white) {
  if (white.IsValid()) {
    // Rounded to millionths to agree with the denominator in CameraWhiteXYRatios, so the value in
    // memory and the ratio stand for the same number.
    fCameraWhiteXY.x = RoundToNearestInt(white.x * 1000000.0) / 1000000.0;
    fCameraWhiteXY.y = RoundToNearestInt(white.y * 1000000.0) / 1000000.0;
  } else {
    fCameraWhiteXY = dng_chroma_xy();
  }
}

void dng_negative::CameraWhiteXYRatios(dng_ratio_u32& x,
                                       dng_ratio_u32& y) const {
  x.AssignReal64(fCameraWhiteXY.x, 1000000);
  y.AssignReal64(fCameraWhiteXY.y, 1000000);
}

void dng_negative::SetCameraCalibration1(const dng_matrix& m) {
  // Rounded to four decimals after the copy, so 0.98766 becomes 0.9877.
  fCameraCalibration1 = m;
  fCameraCalibration1.Round(10000.0);
}

void dng_negative::SetCameraCalibration2(const dng_matrix& m) {
  fCameraCalibration2 = m;
  fCameraCalibration2.Round(10000.0);
}

// Camera profiles

uint32_t dng_negative::ProfileCount() const {
  return uint32_t(fCameraProfiles.size());
}

// Takes ownership; null is ignored. The new profile goes to the end of the list, and an equal one
// already there is removed, so indexes and pointers obtained earlier may no longer hold.
void dng_negative::AddProfile(std::unique_ptr<dng_camera_profile> profile) {
  if (!profile) return;
  if (profile->ProfileName().IsEmpty())
    profile->SetProfileName(kEmbeddedProfileName);

  // Only the data is compared here, not the names: a front profile with the generic name is
  // replaced by an equal one under whatever name the new one has.
  if (!fCameraProfiles.empty() && fCameraProfiles.front() &&
      fCameraProfiles.front()->ProfileName().EqualsText(kEmbeddedProfileName,
                                                        true) &&
      fCameraProfiles.front()->EqualsData(*profile)) {
    InheritMarks(*profile, *fCameraProfiles.front());
    fCameraProfiles.erase(fCameraProfiles.begin());
  }

  // Elsewhere both data and name must match, so equal data under two different names stays as two
  // profiles.
  for (auto it = fCameraProfiles.begin(); it != fCameraProfiles.end(); ++it) {
    if (*it && (*it)->EqualsData(*profile) &&
        (*it)->ProfileName() == profile->ProfileName()) {
      InheritMarks(*profile, **it);
      fCameraProfiles.erase(it);
      // The erase invalidates the iterator, so the loop must end here.
      break;
    }
  }

  fCameraProfiles.push_back(std::move(profile));
}

const dng_camera_profile& dng_negative::ProfileByIndex(uint32_t index) const {
  // An index out of range and an empty slot are both treated as a caller's error.
  if (index >= fCameraProfiles.size() || !fCameraProfiles[index])
    ThrowProgramError("Profile index");
  return *fCameraProfiles[index];
}

// Searches from strict to loose: name and digest together, name alone, digest alone, another
// version of the name, and last the first profile if useDefault is set. The result still belongs
// to this negative and dies when the profile is removed. With no profiles it is null even when
// useDefault is set.
const dng_camera_profile* dng_negative::ProfileByNameDigest(
    const dng_profile_name_digest& reference, bool useDefault) const {
  if (fCameraProfiles.empty()) return nullptr;

  const bool hasName = reference.fName.NotEmpty();
  const bool hasDigest = reference.fDigest.IsValid();

  if (hasName && hasDigest) {
    for (const auto& p : fCameraProfiles)
      if (p && p->ProfileName() == reference.fName &&
          p->GetFingerprint() == reference.fDigest)
        return p.get();
  }

  if (hasName) {
    for (const auto& p : fCameraProfiles)
      if (p && p->ProfileName() == reference.fName) return p.get();
  }

  if (hasDigest) {
    for (const auto& p : fCameraProfiles)
      if (p && p->GetFingerprint() == reference.fDigest) return p.get();
  }

  if (hasName) {
    // Another version of the named profile: the newest.
    dng_utf8_string baseName;
    int32_t version = 0;
    ParseProfileNameVersion(reference.fName, baseName, version);

    const dng_camera_profile* best = nullptr;
    int32_t bestVersion = 0;
    for (const auto& p : fCameraProfiles) {
      if (!p || !p->ProfileName().HasPrefix(baseName.Text(), false)) continue;
      dng_utf8_string testBase;
      int32_t testVersion = 0;
      ParseProfileNameVersion(p->ProfileName(), testBase, testVersion);
      // The comparison is strict, so of two profiles with the same version the earlier one in the
      // list wins.
      if (!best || testVersion > bestVersion) {
        best = p.get();
        bestVersion = testVersion;
      }
    }
    if (best) return best;
  }

  if (useDefault) return fCameraProfiles.front().get();
  return nullptr;
}

// A profile that came with the DNG is preferred, then one that may be embedded, then simply the
// first. The result is null when there are no profiles.
const dng_camera_profile* dng_negative::PickDefaultProfile() const {
  if (fCameraProfiles.empty()) return nullptr;
  for (const auto& p : fCameraProfiles)
    if (p && p->WasReadFromDNG()) return p.get();
  for (const auto& p : fCameraProfiles)
    if (p && p->IsLegalToEmbed()) return p.get();
  return fCameraProfiles.front().get();
}

std::unique_ptr<dng_color_spec> dng_negative::MakeColorSpec(
    const dng_profile_name_digest& reference) const {
  // Falls back to the first profile when the reference matches none; with an empty list the colour
  // spec is built with a null profile.
  const dng_camera_profile* profile = ProfileByNameDigest(reference, true);
  std::unique_ptr<dng_color_spec> spec(new (std::nothrow)
                                           dng_color_spec(*this, profile));
  if (!spec) ThrowOutOfMemory();
  return spec;
}

void dng_negative::ClearProfiles() { fCameraProfiles.clear(); }

void dng_negative::ClearSelectedProfiles(bool builtin, bool fromDisk) {
  // With neither flag set the list is left exactly as it is; otherwise the pass below also drops
  // empty slots.
  if (!builtin && !fromDisk) return;
  std::erase_if(fCameraProfiles, [builtin, fromDisk](const auto& p) {
    return !p || (builtin && p->WasBuiltinMatrix()) ||
           (fromDisk && p->WasReadFromDisk());
  });
}

// Fingerprints and blocks

void dng_negative::SetSourceRawFileData(
    std::unique_ptr<dng_memory_block> data) {
  fSourceRawFileData = std::move(data);
}

void dng_negative::SetPrivateData(std::unique_ptr<dng_memory_block> data) {
  fPrivateData = std::move(data);
}

void dng_negative::FindSourceRawFileDigest() {
  // An existing digest is kept, never recomputed. ValidateSourceRawFileDigest therefore has to
  // clear it before calling here.
  if (fSourceRawFileDigest.IsNull() && fSourceRawFileData)
    fSourceRawFileDigest = BlockDigest(*fSourceRawFileData);
}

void dng_negative::ValidateSourceRawFileDigest() {
  // Without both a stored digest and the data there is nothing to compare, and the negative is not
  // marked.
  if (fSourceRawFileDigest.IsNull() || !fSourceRawFileData) return;
  const dng_md5_fingerprint stored = fSourceRawFileDigest;
  fSourceRawFileDigest.Clear();
  try {
    FindSourceRawFileDigest();
  } catch (...) {
    // Puts the stored digest back if hashing fails, so an exception does not leave the negative
    // without one.
    fSourceRawFileDigest = stored;
    throw;
  }
  if (fSourceRawFileDigest != stored) {
    // On a mismatch the digest read from the file is kept, not the computed one, and the negative
    // is only marked as damaged; reading goes on.
    fSourceRawFileDigest = stored;
    fIsDamaged = true;
  }
}

// Metadata

std::unique_ptr<dng_metadata> dng_negative::CloneMetadata() const {
  return fMetadata->Clone(fAllocator);
}

dng_image_orientation dng_negative::ComputeOrientation(
    const dng_metadata& metadata) const {
  return metadata.BaseOrientation();
}

void dng_negative::SetIPTC(std::unique_ptr<dng_memory_block> block,
                           uint64_t offset) {
  fMetadata->SetIPTC(std::move(block), offset);
}

// Linearisation

std::unique_ptr<dng_linearization_info> dng_negative::MakeLinearizationInfo() {
  std::unique_ptr<dng_linearization_info> info(new (std::nothrow)
                                                   dng_linearization_info());
  if (!info) ThrowOutOfMemory();
  return info;
}

// Creates the record once and keeps it afterwards, so each setter adds to what earlier ones stored
// and their order is free.
void dng_negative::NeedLinearizationInfo() {
  if (!fLinearizationInfo) fLinearizationInfo = MakeLinearizationInfo();
}

void dng_negative::ClearLinearizationInfo() { fLinearizationInfo.reset(); }

void dng_negative::SetActiveArea(const dng_rect_int32& area) {
  NeedLinearizationInfo();
  fLinearizationInfo->fActiveArea = area;
}

void dng_negative::SetMaskedAreas(uint32_t count, const dng_rect_int32* areas) {
  NeedLinearizationInfo();
  // Areas beyond the fixed array are dropped silently.
  count = std::min(count, dng_linearization_info::kMaxMaskedAreas);
  fLinearizationInfo->fMaskedAreaCount = count;
  for (uint32_t j = 0; j < count; ++j)
    fLinearizationInfo->fMaskedArea[j] = areas[j];
}

void dng_negative::SetLinearizationTable(
    std::unique_ptr<dng_memory_block> table) {
  NeedLinearizationInfo();
  fLinearizationInfo->fLinearizationTable = std::move(table);
}

// A negative plane means all planes. The repeat becomes 1 x 1, so one value covers every pixel of
// a plane and an earlier quad pattern no longer applies; when a single plane is given, the others
// keep their [0][0] entry.
void dng_negative::SetBlackLevel(double black, int32_t plane) {
  NeedLinearizationInfo();
  dng_linearization_info& info = *fLinearizationInfo;
  info.fBlackLevelRepeatRows = 1;
  info.fBlackLevelRepeatCols = 1;
  if (plane < 0) {
    for (uint32_t p = 0; p < dng_linearization_info::kMaxPlanes; ++p)
      info.fBlackLevel[0][0][p] = black;
  } else if (uint32_t(plane) < dng_linearization_info::kMaxPlanes) {
    info.fBlackLevel[0][0][plane] = black;
  }
  info.RoundBlacks();
}

void dng_negative::SetQuadBlacks(double black0, double black1, double black2,
                                 double black3) {
  NeedLinearizationInfo();
  dng_linearization_info& info = *fLinearizationInfo;
  info.fBlackLevelRepeatRows = 2;
  info.fBlackLevelRepeatCols = 2;
  // The four values run along the rows: top left, top right, bottom left, bottom right. All planes
  // get the same set.
  for (uint32_t p = 0; p < dng_linearization_info::kMaxPlanes; ++p) {
    info.fBlackLevel[0][0][p] = black0;
    info.fBlackLevel[0][1][p] = black1;
    info.fBlackLevel[1][0][p] = black2;
    info.fBlackLevel[1][1][p] = black3;
  }
  info.RoundBlacks();
}

namespace {

std::unique_ptr<dng_memory_block> CopyDoubles(dng_memory_allocator& allocator,
                                              const double* values,
                                              uint32_t count) {
  // Tested in 64 bits because the size is multiplied in 32 bits below: 536870912 doubles would
  // take 4294967296 bytes, which wraps to 0 and would leave the copy writing past the block.
  if (uint64_t(count) * sizeof(double) > UINT32_MAX) ThrowOutOfMemory();
  std::unique_ptr<dng_memory_block> block =
      allocator.NewBlock(count * uint32_t(sizeof(double)));
  std::memcpy(block->Data(), values, size_t(count) * sizeof(double));
  return block;
}

}  // namespace

// The values are copied, so the caller keeps its array. A count of zero removes the deltas, but
// does not create a linearisation record just to do so.
void dng_negative::SetRowBlackDeltas(const double* values, uint32_t count) {
  if (count) {
    NeedLinearizationInfo();
    fLinearizationInfo->fBlackDeltaV = CopyDoubles(fAllocator, values, count);
    fLinearizationInfo->RoundBlacks();
  } else if (fLinearizationInfo) {
    fLinearizationInfo->fBlackDeltaV.reset();
  }
}

// Works like SetRowBlackDeltas, with one value for each column instead of each row.
void dng_negative::SetColumnBlackDeltas(const double* values, uint32_t count) {
  if (count) {
    NeedLinearizationInfo();
    fLinearizationInfo->fBlackDeltaH = CopyDoubles(fAllocator, values, count);
    fLinearizationInfo->RoundBlacks();
  } else if (fLinearizationInfo) {
    fLinearizationInfo->fBlackDeltaH.reset();
  }
}

// As with SetBlackLevel, a negative plane sets all planes; a plane beyond the array is ignored.
void dng_negative::SetWhiteLevel(double white, int32_t plane) {
  NeedLinearizationInfo();
  if (plane < 0) {
    for (uint32_t p = 0; p < dng_linearization_info::kMaxPlanes; ++p)
      fLinearizationInfo->fWhiteLevel[p] = white;
  } else if (uint32_t(plane) < dng_linearization_info::kMaxPlanes) {
    fLinearizationInfo->fWhiteLevel[plane] = white;
  }
}

uint32_t dng_negative::WhiteLevel(uint32_t plane) const {
  // With no linearisation record the full 16-bit range is assumed.
  if (!fLinearizationInfo) return 65535;
  if (plane >= dng_linearization_info::kMaxPlanes)
    ThrowProgramError("Plane out of range");
  // Adding 0.5 makes the truncation round to nearest: 4094.6 becomes 4095.1 and gives 4095.
  return TruncateRealToUInt32(fLinearizationInfo->fWhiteLevel[plane] + 0.5);
}

// Mosaic

std::unique_ptr<dng_mosaic_info> dng_negative::MakeMosaicInfo() {
  std::unique_ptr<dng_mosaic_info> info(new (std::nothrow) dng_mosaic_info());
  if (!info) ThrowOutOfMemory();
  return info;
}

void dng_negative::NeedMosaicInfo() {
  if (!fMosaicInfo) fMosaicInfo = MakeMosaicInfo();
}

// The remembered setter and the key flag go too; otherwise a later SetColorKeys would bring the
// old pattern back. The setter's argument may stay, as it has no meaning without a setter.
void dng_negative::ClearMosaicInfo() {
  fMosaicInfo.reset();
  fMosaicSetter = MosaicSetter::kNone;
  fColorKeysSet = false;
}

void dng_negative::SetColorKeys(uint8_t key0, uint8_t key1, uint8_t key2,
                                uint8_t key3) {
  NeedMosaicInfo();
  fMosaicInfo->fCFAPlaneColor[0] = key0;
  fMosaicInfo->fCFAPlaneColor[1] = key1;
  fMosaicInfo->fCFAPlaneColor[2] = key2;
  fMosaicInfo->fCFAPlaneColor[3] = key3;
  fColorKeysSet = true;
  // Pattern cells hold copies of the keys, so the last pattern is built again with the new ones.
  // That lets keys and pattern be set in either order; with no setter remembered the pattern is
  // left alone.
  ApplyMosaicSetter(fMosaicSetter, fMosaicSetterArg);
}

void dng_negative::SetBayerMosaic(uint32_t phase) {
  ApplyMosaicSetter(MosaicSetter::kBayer, phase);
}

void dng_negative::SetFujiMosaic(uint32_t phase) {
  ApplyMosaicSetter(MosaicSetter::kFuji, phase);
}

void dng_negative::SetQuadMosaic(uint32_t pattern) {
  ApplyMosaicSetter(MosaicSetter::kQuad, pattern);
}

// Without keys a pattern would name one colour in every cell (all keys 0,
// red): it takes red, green, blue and cyan until the keys are set.
void dng_negative::ApplyMosaicSetter(MosaicSetter setter, uint32_t arg) {
  // Remembered so that SetColorKeys can repeat the call later.
  fMosaicSetter = setter;
  fMosaicSetterArg = arg;
  if (setter == MosaicSetter::kNone) return;
  NeedMosaicInfo();
  if (!fColorKeysSet) {
    for (uint8_t k = 0; k < 4; ++k) fMosaicInfo->fCFAPlaneColor[k] = k;
  }
  switch (fMosaicSetter) {
    case MosaicSetter::kBayer:
      ApplyBayerMosaic(fMosaicSetterArg);
      break;
    case MosaicSetter::kFuji:
      ApplyFujiMosaic(fMosaicSetterArg);
      break;
    case MosaicSetter::kQuad:
      ApplyQuadMosaic(fMosaicSetterArg);
      break;
    case MosaicSetter::kNone:
      break;
  }
}

// Expects fMosaicInfo to exist, which ApplyMosaicSetter ensures. The phase chooses the corner
// colours: 0 and 3 put green on the main diagonal, 1 starts with red and 2 with blue at the top
// left.
void dng_negative::ApplyBayerMosaic(uint32_t phase) {
  dng_mosaic_info& info = *fMosaicInfo;
  const uint8_t R = info.fCFAPlaneColor[0];
  const uint8_t G = info.fCFAPlaneColor[1];
  const uint8_t B = info.fCFAPlaneColor[2];

  info.fCFAPatternSize = dng_point_int32(2, 2);
  switch (phase) {
    case 0:
      info.fCFAPattern[0][0] = G;
      info.fCFAPattern[0][1] = R;
      info.fCFAPattern[1][0] = B;
      info.fCFAPattern[1][1] = G;
      break;
    case 1:
      info.fCFAPattern[0][0] = R;
      info.fCFAPattern[0][1] = G;
      info.fCFAPattern[1][0] = G;
      info.fCFAPattern[1][1] = B;
      break;
    case 2:
      info.fCFAPattern[0][0] = B;
      info.fCFAPattern[0][1] = G;
      info.fCFAPattern[1][0] = G;
      info.fCFAPattern[1][1] = R;
      break;
    case 3:
      info.fCFAPattern[0][0] = G;
      info.fCFAPattern[0][1] = B;
      info.fCFAPattern[1][0] = R;
      info.fCFAPattern[1][1] = G;
      break;
    default:
      break;
  }
  info.fColorPlanes = 3;
  info.fCFALayout = 1;
}

void dng_negative::ApplyFujiMosaic(uint32_t phase) {
  dng_mosaic_info& info = *fMosaicInfo;
  const uint8_t R = info.fCFAPlaneColor[0];
  const uint8_t G = info.fCFAPlaneColor[1];
  const uint8_t B = info.fCFAPlaneColor[2];

  info.fCFAPatternSize = dng_point_int32(2, 4);
  // The two rows differ only in red and blue changing places; phase 0 starts with rowA and phase 1
  // with rowB. Layout 2 below marks the grid as staggered.
  const uint8_t rowA[4] = {R, G, B, G};
  const uint8_t rowB[4] = {B, G, R, G};
  if (phase == 0 || phase == 1) {
    for (uint32_t c = 0; c < 4; ++c) {
      info.fCFAPattern[0][c] = phase == 0 ? rowA[c] : rowB[c];
      info.fCFAPattern[1][c] = phase == 0 ? rowB[c] : rowA[c];
    }
  }
  info.fColorPlanes = 3;
  info.fCFALayout = 2;
}

// The pattern packs sixteen 2-bit key indexes, lowest bits first, as 8 rows of 2 cells. A byte
// thus covers two rows.
void dng_negative::ApplyQuadMosaic(uint32_t pattern) {
  dng_mosaic_info& info = *fMosaicInfo;

  // Finds the shortest repeat: 8 rows if the two 16-bit halves differ, 4 if only the bytes within
  // a half differ, else 2. For example 0xE4E4E4E4 has equal halves and equal bytes, so 2 rows are
  // enough.
  int32_t rows = 2;
  if ((pattern >> 16) != (pattern & 0xFFFF))
    rows = 8;
  else if (((pattern >> 8) & 0xFF) != (pattern & 0xFF))
    rows = 4;

  info.fCFAPatternSize = dng_point_int32(rows, 2);
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < 2; ++j) {
      // Each row takes 4 bits and each cell 2. With 0xE4, cell (1, 0) has shift 4 and index 2, and
      // cell (1, 1) has shift 6 and index 3.
      const uint32_t shift = 2 * uint32_t(((2 * i) % 16) + (j % 2));
      info.fCFAPattern[i][j] = info.fCFAPlaneColor[(pattern >> shift) & 3];
    }
  }
  info.fColorPlanes = 4;
  info.fCFALayout = 1;
}

void dng_negative::SetMosaicInfoMode(uint32_t mode) {
  NeedMosaicInfo();
  fMosaicInfo->fBayerGreenSplit = mode;
}

// MakeFourColorBayer is tested last because it changes the pattern: it must not run unless there
// are three channels and a mosaic. Pattern, channel count, neutral and profiles have to change
// together, as they all depend on the number of channels.
bool dng_negative::ExpandToFourColorBayer() {
  if (fColorChannels != 3 || !fMosaicInfo || !fMosaicInfo->MakeFourColorBayer())
    return false;

  fColorChannels = 4;
  // The four-colour pattern is no setter's any more: later keys leave it.
  fMosaicSetter = MosaicSetter::kNone;

  if (fCameraNeutral.Count() == 3) {
    dng_vector neutral(4);
    neutral[0] = fCameraNeutral[0];
    neutral[1] = fCameraNeutral[1];
    neutral[2] = fCameraNeutral[2];
    // The second green starts with the neutral of the first: (0.5, 1, 0.75) becomes (0.5, 1, 0.75,
    // 1).
    neutral[3] = fCameraNeutral[1];
    fCameraNeutral = neutral;
  }

  // The calibrations were made for three channels and are dropped rather than extended; the
  // signature means nothing without them.
  fCameraCalibration1.Clear();
  fCameraCalibration2.Clear();
  fCameraCalibrationSignature.Clear();

  for (auto& p : fCameraProfiles)
    if (p) p->ExpandForFourColorBayer();

  return true;
}

// Geometry

dng_rect_int32 dng_negative::DefaultCropArea(double scaleH,
                                             double scaleV) const {
  // The crop is stored in raw pixels. The raw-to-full scale, set by BuildStage3Image, takes it to
  // stage 3 pixels, and the caller's scale is applied on top.
  const double sizeH = fDefaultCropSizeH.AsReal64() * fRawToFullScaleH * scaleH;
  const double sizeV = fDefaultCropSizeV.AsReal64() * fRawToFullScaleV * scaleV;
  const double originH =
      fDefaultCropOriginH.AsReal64() * fRawToFullScaleH * scaleH;
  const double originV =
      fDefaultCropOriginV.AsReal64() * fRawToFullScaleV * scaleV;

  int64_t left = RoundToNearestInt(originH);
  int64_t top = RoundToNearestInt(originV);
  // Origin and size are rounded separately so that the width does not depend on the position.
  // Origin 10.4 and size 100.4 give 10 to 110; rounding the far edge, 110.8, would make it one
  // pixel wider.
  int64_t right = left + RoundToNearestInt(sizeH);
  int64_t bottom = top + RoundToNearestInt(sizeV);

  if (fStage3Image) {
    const int64_t width = RoundToNearestInt(fStage3Image->Width() * scaleH);
    const int64_t height = RoundToNearestInt(fStage3Image->Height() * scaleV);
    // A crop that runs over the edge is moved back, not cut, to keep its size: 10 to 4010 in an
    // image 4000 wide becomes 0 to 4000.
    if (right > width) {
      left -= right - width;
      right = width;
    }
    if (bottom > height) {
      top -= bottom - height;
      bottom = height;
    }
  }

  return dng_rect_int32(ClampNegativeInt32(top), ClampNegativeInt32(left),
                        ClampNegativeInt32(bottom), ClampNegativeInt32(right));
}

uint32_t dng_negative::ScaledDefaultCropWidth(double scale) const {
  return TruncateRealToUInt32(scale * fDefaultCropSizeH.AsReal64() + 0.5);
}

uint32_t dng_negative::ScaledDefaultCropHeight(double scale) const {
  // The scale is a horizontal one, so the height is also multiplied by the vertical to horizontal
  // default scale. A crop 3000 high with default scales V 2 and H 1 gives 6000 at scale 1.
  return TruncateRealToUInt32(scale * fDefaultCropSizeV.AsReal64() *
                                  fDefaultScaleV.AsReal64() /
                                  fDefaultScaleH.AsReal64() +
                              0.5);
}

uint32_t dng_negative::DefaultOutputWidth() const {
  return ScaledDefaultCropWidth(fDefaultScaleH.AsReal64());
}

uint32_t dng_negative::DefaultOutputHeight() const {
  // The horizontal scale passed in cancels against the division in ScaledDefaultCropHeight,
  // leaving crop height times vertical default scale.
  return ScaledDefaultCropHeight(fDefaultScaleH.AsReal64());
}

double dng_negative::DefaultOutputAspectRatio() const {
  return fDefaultCropSizeH.AsReal64() /
         (fDefaultCropSizeV.AsReal64() * fDefaultScaleV.AsReal64() /
          fDefaultScaleH.AsReal64());
}

double dng_negative::PixelAspectRatio() const {
  // The enlargement from raw to full size is divided out, so the ratio describes raw pixels. With
  // no enlargement and default scales H 1 and V 2 it is 0.5.
  return (fDefaultScaleH.AsReal64() / fRawToFullScaleH) /
         (fDefaultScaleV.AsReal64() / fRawToFullScaleV);
}

// Stage images

void dng_negative::SetStage1Image(std::unique_ptr<dng_image> image) {
  fStage1Image = std::move(image);
}

void dng_negative::SetStage2Image(std::unique_ptr<dng_image> image) {
  fStage2Image = std::move(image);
}

void dng_negative::SetStage3Image(std::unique_ptr<dng_image> image) {
  fStage3Image = std::move(image);
}

void dng_negative::SetRawImage(std::unique_ptr<dng_image> image) {
  fRawImage = std::move(image);
}

void dng_negative::BuildStage2Image(dng_host& host, uint32_t pixelType) {
  if (!fStage1Image) ThrowProgramError("No stage 1 image");
  NeedLinearizationInfo();
  // Stage 2 has the size of the active area but starts at (0, 0): an area from (20, 50) to (3020,
  // 4050) gives an image 3000 high and 4000 wide.
  const dng_rect_int32& active = fLinearizationInfo->fActiveArea;
  std::unique_ptr<dng_image> stage2 = host.MakeImage(
      dng_rect_int32(0, 0, int32_t(active.H()), int32_t(active.W())),
      fStage1Image->Planes(), pixelType);
  fLinearizationInfo->Linearize(host, *fStage1Image, *stage2);
  // Stored only once linearisation has succeeded, so an exception leaves the former stage 2 image
  // in place. Stage 1 is kept.
  fStage2Image = std::move(stage2);
}

void dng_negative::InterpolateStage3(dng_host& host, int32_t srcPlane) {
  if (!fStage2Image || !fMosaicInfo) ThrowProgramError("Nothing to demosaic");

  const dng_point_int32 downScale = fMosaicInfo->ChooseDownScale(
      host.MinimumSize(), host.PreferredSize(), host.CropFactor());
  // Any reduction chosen from the host's size wishes makes the result a preview. The mark is only
  // set here, never taken back.
  if (downScale != dng_point_int32(1, 1)) fIsPreview = true;

  const dng_point_int32 size = fMosaicInfo->OutputSize(downScale);
  std::unique_ptr<dng_image> stage3 =
      host.MakeImage(dng_rect_int32(0, 0, size.v, size.h),
                     fMosaicInfo->fColorPlanes, fStage2Image->PixelType());

  // A negative plane means no choice was made; that and a plane stage 2 does not have both fall
  // back to plane 0. The sign is tested first because the cast would turn -1 into a huge number.
  if (srcPlane < 0 || uint32_t(srcPlane) >= fStage2Image->Planes())
    srcPlane = 0;

  fMosaicInfo->Interpolate(host, *this, *fStage2Image, *stage3, downScale,
                           uint32_t(srcPlane));
  fStage3Image = std::move(stage3);
}

// Demosaics plane 0 alone and records two to the power of the baseline exposure as the stage 3
// gain, so an exposure of 1 gives 2. The pixels are not multiplied here.
void dng_negative::MergeStage3(dng_host& host) {
  InterpolateStage3(host, 0);
  fStage3Gain = std::pow(2.0, BaselineExposure());
}

void dng_negative::BuildStage3Image(dng_host& host, int32_t srcPlane) {
  if (!fStage2Image) ThrowProgramError("No stage 2 image");

  if (fMosaicInfo && fMosaicInfo->HasColorPattern()) {
    const dng_point_int32 stage2Size = fStage2Image->Size();
    // Only a stage 2 image with several planes and no plane chosen by the caller takes the merge
    // path.
    if (fStage2Image->Planes() > 1 && srcPlane < 0)
      MergeStage3(host);
    else
      InterpolateStage3(host, srcPlane);
    // Taken from the real image sizes, so it covers both enlargement and binning: 4000 columns
    // reduced to 2000 give 0.5. DefaultCropArea depends on these scales.
    fRawToFullScaleH = double(fStage3Image->Width()) / double(stage2Size.h);
    fRawToFullScaleV = double(fStage3Image->Height()) / double(stage2Size.v);
  } else {
    // Without a mosaic the image is moved, not copied. fStage2Image is empty afterwards, and a
    // second call would throw.
    fStage3Image = std::move(fStage2Image);
  }
}

// Parsing

void dng_negative::ReadProfile(dng_host& host, dng_stream& stream,
                               const dng_camera_profile_record& record,
                               bool mainProfile) {
  std::unique_ptr<dng_camera_profile> profile(new (std::nothrow)
                                                  dng_camera_profile());
  if (!profile) ThrowOutOfMemory();
  profile->FillFromRecord(stream, record);
  // Needs fColorChannels, so ParseInfo sets the channel count before reading any profile. A misfit
  // is an error for the main profile but merely skips an extra one.
  if (!profile->IsValidForChannels(fColorChannels)) {
    if (mainProfile) ThrowBadFormat("Invalid camera profile");
    return;
  }
  // Marked before AddProfile, which merges marks with those of an equal profile;
  // PickDefaultProfile looks for this mark first.
  profile->SetWasReadFromDNG(true);
  AddProfile(std::move(profile));
  (void)host;
}

void dng_negative::ParseInfo(dng_host& host, dng_stream& stream,
                             dng_info& info) {
  const dng_ifd* main = info.MainIFD();
  if (!main || !info.fShared) ThrowBadFormat("No main image");
  const dng_shared& shared = *info.fShared;

  fModelName = shared.fUniqueCameraModel;
  fLocalName = shared.fLocalizedCameraModel;

  if (info.fIFD[0]) {
    // The orientation comes from the first IFD, which need not be the main image. Values outside
    // the TIFF range of 1 to 8 leave the metadata's orientation as it was.
    const uint32_t orientation = info.fIFD[0]->fOrientation;
    if (orientation >= 1 && orientation <= 8)
      fMetadata->SetBaseOrientation(
          dng_image_orientation::FromTiffValue(orientation));
  }

  fDefaultCropSizeH = main->fDefaultCropSizeH;
  fDefaultCropSizeV = main->fDefaultCropSizeV;
  fDefaultCropOriginH = main->fDefaultCropOriginH;
  fDefaultCropOriginV = main->fDefaultCropOriginV;
  fDefaultScaleH = main->fDefaultScaleH;
  fDefaultScaleV = main->fDefaultScaleV;
  fBestQualityScale = main->fBestQualityScale;
  fChromaBlurRadius = main->fChromaBlurRadius;
  fAntiAliasStrength = main->fAntiAliasStrength;

  // These go through the setters rather than plain assignment, so values from a file get the same
  // rounding and range checks as values set by a caller.
  SetBaselineNoise(shared.fBaselineNoise.AsReal64());
  fNoiseReductionApplied = shared.fNoiseReductionApplied;
  fNoiseProfile = shared.fNoiseProfile;
  SetBaselineExposure(shared.fBaselineExposure.AsReal64());
  SetBaselineSharpness(shared.fBaselineSharpness.AsReal64());
  SetLinearResponseLimit(shared.fLinearResponseLimit.AsReal64());
  SetShadowScale(shared.fShadowScale);
  fColorimetricReference = shared.fColorimetricReference;
  fColorChannels = shared.ColorPlanes();

  // Absent tags must not reach the setter, because an empty balance would clear the current one.
  if (shared.fAnalogBalance.NotEmpty()) SetAnalogBalance(shared.fAnalogBalance);
  if (shared.fCameraCalibration1.HasEntries())
    SetCameraCalibration1(shared.fCameraCalibration1);
  if (shared.fCameraCalibration2.HasEntries())
    SetCameraCalibration2(shared.fCameraCalibration2);
  if (shared.fCameraCalibration1.HasEntries() ||
      shared.fCameraCalibration2.HasEntries())
    fCameraCalibrationSignature = shared.fCameraCalibrationSignature;

  // A single-channel image has no colour to describe, so profiles and the as-shot profile name are
  // left out.
  if (fColorChannels > 1) {
    if (host.NeedsMeta() || host.NeedsImage()) {
      // An error in the main profile is not caught and ends the parse.
      ReadProfile(host, stream, shared.fCameraProfile, true);
      for (const dng_camera_profile_record& record :
           shared.fExtraCameraProfiles) {
        // Extra profiles are optional: a bad one is skipped.
        try {
          ReadProfile(host, stream, record, false);
        } catch (const dng_exception& e) {
          // A user's abort or a lack of memory says nothing about the profile, so it is passed on;
          // swallowing it would go on reading after a cancel.
          if (host.IsAbortOrMemoryError(e.ErrorCode())) throw;
        } catch (const std::bad_alloc&) {
          ThrowOutOfMemory();
        }
      }
    }
    if (shared.fAsShotProfileName.NotEmpty())
      fAsShotProfileName = shared.fAsShotProfileName;
  }

  if (shared.fRawImageDigest.IsValid())
    fRawImageDigest = shared.fRawImageDigest;
  if (shared.fRawDataUniqueID.IsValid())
    fRawDataUniqueID = shared.fRawDataUniqueID;
  if (shared.fOriginalRawFileName.NotEmpty())
    fSourceRawFileName = shared.fOriginalRawFileName;

  if (shared.fOriginalRawFileDataCount) {
    // Set even when the host does not want the data loaded, so it tells what the file contains,
    // not what is in memory.
    fHasSourceRawFileData = true;
    if (host.KeepOriginalFile()) {
      fSourceRawFileData =
          ReadBlock(host, stream, shared.fOriginalRawFileDataOffset,
                    shared.fOriginalRawFileDataCount);
      // The stored digest has to be in place before the check, which compares it with one computed
      // from the block just read.
      fSourceRawFileDigest = shared.fOriginalRawFileDigest;
      ValidateSourceRawFileDigest();
    }
  }

  // Private data is loaded only if the host is going to write a DNG.
  if (shared.fDNGPrivateDataCount && host.DngVersionToWrite() != 0)
    fPrivateData = ReadBlock(host, stream, shared.fDNGPrivateDataOffset,
                             shared.fDNGPrivateDataCount);

  // The EXIF record is moved out of info, which no longer has it after this call.
  if (info.fExif) fMetadata->ResetExif(std::move(info.fExif));

  NeedLinearizationInfo();
  fLinearizationInfo->ParseFromInfo(host, stream, info);

  // Only colour filter array data gets a mosaic record. For other images BuildStage3Image then
  // hands stage 2 on as it is.
  if (main->fPhotometricInterpretation == kPhotometricCFA) {
    NeedMosaicInfo();
    fMosaicInfo->ReadFromInfo(host, stream, info);
  }
}

void dng_negative::ParseMetadataBlocks(dng_host& host, dng_stream& stream,
                                       dng_info& info) {
  if (!host.NeedsMeta() || !info.fShared) return;
  const dng_shared& shared = *info.fShared;

  if (shared.fMakerNoteCount) {
    // The mark must be set before it is queried on the next line, since it decides whether the
    // note is read at all. Only the tag value 1 sets it.
    fMetadata->SetMakerNoteSafety(shared.fMakerNoteSafety == 1);
    if (fMetadata->IsMakerNoteSafe())
      fMetadata->SetMakerNote(ReadBlock(host, stream, shared.fMakerNoteOffset,
                                        shared.fMakerNoteCount));
  }

  if (shared.fIPTC_NAA_Count) {
    std::unique_ptr<dng_memory_block> block = ReadBlock(
        host, stream, shared.fIPTC_NAA_Offset, shared.fIPTC_NAA_Count);
    // ReadBlock leaves the stream behind the block, so it is moved back to the start; the position
    // recorded with the IPTC data is then that of its first byte.
    stream.SeekForReading(shared.fIPTC_NAA_Offset);
    SetIPTC(std::move(block), stream.OriginalFilePosition());
  }

  if (shared.fXMPCount) {
    std::unique_ptr<dng_memory_block> block =
        ReadBlock(host, stream, shared.fXMPOffset, shared.fXMPCount);
    // The block is freed at the end of this scope, after the metadata has taken in the XMP.
    fMetadata->SetEmbeddedXMP(host, block->Data(), block->ByteCount());
  }

  // The rest concerns the white point, which has no use for a single channel.
  if (fColorChannels <= 1) return;

  // With this reference the white is fixed at D50, and the as-shot tags below are not looked at.
  if (fColorimetricReference == 1) {
    fCameraNeutral.Clear();
    fCameraWhiteXY = D50WhiteAsXY();
    return;
  }

  // The neutral must have one entry for each channel; otherwise it is ignored and the white xy
  // gets its chance.
  if (shared.fAsShotNeutral.Count() == fColorChannels)
    SetCameraNeutral(shared.fAsShotNeutral);
  // A neutral takes precedence, so the white xy is used only when no neutral has been set.
  if (shared.fAsShotWhiteXY.IsValid() && !HasCameraNeutral())
    SetCameraWhiteXY(shared.fAsShotWhiteXY);
}
