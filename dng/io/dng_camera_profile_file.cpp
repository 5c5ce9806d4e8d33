/*
 * Writes a camera profile as a short header plus one tag directory, and rebuilds a profile from
 * such a block. For writing, the tag set creates tag objects over the profile's tables and its own
 * buffers and lists them in the directory, so it must stay alive until the directory has been put
 * out. For reading, a record is parsed first; its small values are copied, then each table is
 * fetched from the offset the record holds. Both directions apply matching conditions to the
 * second matrix and what depends on it, so a profile that was read can be written again.
 */
#include "dng/io/dng_camera_profile_file.h"

#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"

namespace {

// Far above any real table (a 90 x 30 x 30 look table has 81000 entries);
// bounds what a damaged file can make us allocate.
constexpr uint64_t kMaxHueSatEntries = 1u << 22;
// Counts points, not floats: the limit of 1048576 points allows a buffer of 2097152 floats, or 8
// MiB.
constexpr uint64_t kMaxToneCurvePoints = 1u << 20;

// Clears a directory's entries when the tags they point to go away.
class DirectoryEntriesGuard {
 public:
  explicit DirectoryEntriesGuard(dng_tiff_directory& directory)
      : fDirectory(directory) {}
  // Also runs when writing throws, so the directory is not left listing tags that have been freed.
  ~DirectoryEntriesGuard() { fDirectory.ClearEntries(); }
  DirectoryEntriesGuard(const DirectoryEntriesGuard&) = delete;
  DirectoryEntriesGuard& operator=(const DirectoryEntriesGuard&) = delete;

 private:
  // Held by reference, so the directory has to outlive the guard.
  dng_tiff_directory& fDirectory;
};

// Throws unless the whole range lies inside the stream. Comparing with the space left avoids a sum
// that could wrap: at length 100 and offset 90, 12 bytes fail because only 10 remain.
void RequireBytes(dng_stream& stream, uint64_t offset, uint64_t bytes) {
  const uint64_t length = stream.TotalLength();
  if (offset > length || bytes > length - offset)
    ThrowBadFormat("Profile table beyond the end of the data");
}

// Reads one stored map; false when the record holds none.
bool ReadRecordMap(dng_stream& stream, bool bigEndian, uint64_t offset,
                   uint32_t count, uint32_t hues, uint32_t sats, uint32_t vals,
                   dng_hue_sat_map& map) {
  if (offset == 0 || count == 0) return false;

  // A value division of 0 means a flat table with a single value plane.
  const uint64_t planes = vals == 0 ? 1 : vals;
  const uint64_t entries = uint64_t(hues) * sats * planes;
  const uint64_t fullCount = entries * 3;
  // A table may leave out the entries for saturation 0. For 90 hues, 30 saturations and one plane
  // the full form has 90 * 30 * 3 = 8100 floats, the short one 90 * 29 * 3 = 7830.
  const uint64_t skipCount =
      sats >= 1 ? uint64_t(hues) * (sats - 1) * planes * 3 : 0;

  // The count alone tells the two forms apart. With one saturation the short form would be empty,
  // so just the full count is accepted.
  const bool skipSat0 = skipCount != 0 && count == skipCount;
  if (!skipSat0 && count != fullCount)
    ThrowBadFormat("Hue/sat table size does not match its divisions");
  // The size limit and the range check both come before the read, so a bad count is refused before
  // the map is filled.
  if (entries > kMaxHueSatEntries) ThrowBadFormat("Hue/sat table too large");
  RequireBytes(stream, offset, uint64_t(count) * 4);

  // The table is read in the byte order found when the record was parsed, whatever order the
  // stream is set to now.
  TempBigEndian order(stream, bigEndian);
  stream.SeekForReading(offset);
  ReadHueSatMapFromStream(stream, map, hues, sats, uint32_t(planes), skipSat0);
  return true;
}

}  // namespace

// Tag set

dng_camera_profile_tag_set::dng_camera_profile_tag_set(
    dng_tiff_directory& directory, const dng_camera_profile& profile) {
  // Without a first matrix nothing is added and the directory stays as it was.
  if (!profile.HasColorMatrix1()) return;

  // The directory gets a plain pointer while fTags keeps ownership. Growth of fTags moves the
  // owning pointers, not the tags, so the listed addresses stay valid.
  auto add = [&](std::unique_ptr<tiff_tag> tag) {
    directory.Add(tag.get());
    fTags.push_back(std::move(tag));
  };

  const uint32_t channels = profile.Channels();
  const bool hasMatrix2 = profile.HasColorMatrix2();
  // Doubles as a presence test: with 4 channels a matrix needs 12 entries, and an empty one has 0.
  auto hasEntries = [&](const dng_matrix& m) {
    return m.Rows() * m.Cols() == 3 * channels;
  };

  add(std::make_unique<tag_matrix>(tcColorMatrix1, profile.ColorMatrix1()));
  if (hasMatrix2)
    add(std::make_unique<tag_matrix>(tcColorMatrix2, profile.ColorMatrix2()));

  // A reduction matrix brings more than three channels down to three, so a three-channel profile
  // gets none.
  if (channels > 3 && hasEntries(profile.ReductionMatrix1()))
    add(std::make_unique<tag_matrix>(tcReductionMatrix1,
                                     profile.ReductionMatrix1()));
  if (hasMatrix2 && channels > 3 && hasEntries(profile.ReductionMatrix2()))
    add(std::make_unique<tag_matrix>(tcReductionMatrix2,
                                     profile.ReductionMatrix2()));

  add(std::make_unique<tag_uint16>(tcCalibrationIlluminant1,
                                   uint16_t(profile.CalibrationIlluminant1())));
  if (hasMatrix2)
    add(std::make_unique<tag_uint16>(
        tcCalibrationIlluminant2, uint16_t(profile.CalibrationIlluminant2())));

  if (profile.ProfileCalibrationSignature().NotEmpty())
    add(std::make_unique<tag_string>(tcProfileCalibrationSignature,
                                     profile.ProfileCalibrationSignature(),
                                     false));
  if (profile.ProfileName().NotEmpty())
    add(std::make_unique<tag_string>(tcProfileName, profile.ProfileName(),
                                     false));

  const dng_hue_sat_map& map1 = profile.HueSatDeltas1();
  const dng_hue_sat_map& map2 = profile.HueSatDeltas2();
  const bool writeMap1 = map1.HasValidTable();
  // Map 2 belongs to the second illuminant and is left out when there is no second matrix, even if
  // its table is valid.
  const bool writeMap2 = map2.HasValidTable() && hasMatrix2;
  if (writeMap1 || writeMap2) {
    // One dimensions tag serves both maps, taken from map 1 when that is written and from map 2
    // otherwise.
    const dng_hue_sat_map& dims = writeMap1 ? map1 : map2;
    // The divisions go into a member, not a local, because the directory is written after this
    // constructor has returned.
    dims.GetDivisions(fHueSatMapDims[0], fHueSatMapDims[1], fHueSatMapDims[2]);
    add(std::make_unique<tag_uint32_ptr>(tcProfileHueSatMapDims, fHueSatMapDims,
                                         3));
  }
  if (writeMap1)
    add(std::make_unique<tag_data_ptr>(tcProfileHueSatMapData1, ttFloat,
                                       map1.DeltasCount() * 3,
                                       map1.GetConstDeltas()));
  if (writeMap2)
    add(std::make_unique<tag_data_ptr>(tcProfileHueSatMapData2, ttFloat,
                                       map2.DeltasCount() * 3,
                                       map2.GetConstDeltas()));

  const dng_curve_point_list& curve = profile.ToneCurve();
  if (curve.IsValid()) {
    // The buffer is filled completely before its address is handed to the tag; a later push_back
    // could move the floats away from it. Each point gives h, then v, the order the reader
    // expects.
    fToneCurveBuffer.reserve(size_t(curve.Count()) * 2);
    for (const dng_point_real64& p : curve.Points()) {
      fToneCurveBuffer.push_back(float(p.h));
      fToneCurveBuffer.push_back(float(p.v));
    }
    add(std::make_unique<tag_data_ptr>(tcProfileToneCurve, ttFloat,
                                       uint32_t(fToneCurveBuffer.size()),
                                       fToneCurveBuffer.data()));
  }

  // Written without a condition, so a block states its policy even when it is the default.
  add(std::make_unique<tag_uint32>(tcProfileEmbedPolicy,
                                   profile.EmbedPolicy()));

  if (profile.Copyright().NotEmpty())
    add(std::make_unique<tag_string>(tcProfileCopyright, profile.Copyright(),
                                     false));

  if (hasEntries(profile.ForwardMatrix1()))
    add(std::make_unique<tag_matrix>(tcForwardMatrix1,
                                     profile.ForwardMatrix1()));
  if (hasMatrix2 && hasEntries(profile.ForwardMatrix2()))
    add(std::make_unique<tag_matrix>(tcForwardMatrix2,
                                     profile.ForwardMatrix2()));

  const dng_hue_sat_map& look = profile.LookTable();
  if (look.HasValidTable()) {
    look.GetDivisions(fLookTableDims[0], fLookTableDims[1], fLookTableDims[2]);
    add(std::make_unique<tag_uint32_ptr>(tcProfileLookTableDims, fLookTableDims,
                                         3));
    add(std::make_unique<tag_data_ptr>(tcProfileLookTableData, ttFloat,
                                       look.DeltasCount() * 3,
                                       look.GetConstDeltas()));
  }

  // These values are optional; an absent one gets no tag, so a reader can tell it from one that
  // was set.
  const dng_profile_extra_tags& extra = profile.ExtraTags();
  if (extra.fHueSatMapEncoding)
    add(std::make_unique<tag_uint32>(tcProfileHueSatMapEncoding,
                                     *extra.fHueSatMapEncoding));
  if (extra.fLookTableEncoding)
    add(std::make_unique<tag_uint32>(tcProfileLookTableEncoding,
                                     *extra.fLookTableEncoding));
  if (extra.fBaselineExposureOffset)
    add(std::make_unique<tag_srational>(tcBaselineExposureOffset,
                                        *extra.fBaselineExposureOffset));
  if (extra.fDefaultBlackRender)
    add(std::make_unique<tag_uint32>(tcDefaultBlackRender,
                                     *extra.fDefaultBlackRender));
}

dng_camera_profile_tag_set::~dng_camera_profile_tag_set() = default;

// Writer

tiff_dng_extended_color_profile::tiff_dng_extended_color_profile(
    const dng_camera_profile& profile)
    : fProfile(profile) {}

void tiff_dng_extended_color_profile::Put(dng_stream& stream,
                                          bool includeModelRestriction) {
  // A block without colour data would read back as no profile at all.
  if (!fProfile.HasColorMatrix1())
    ThrowProgramError("Camera profile has no colour matrix");

  // Both bytes of the mark are equal (MM or II), so it can be read before the byte order is known.
  stream.WriteU16(stream.BigEndian() ? 0x4D4D : 0x4949);
  stream.WriteU16(kCameraProfileMagic);
  // The directory follows the header directly: 2 bytes of mark, 2 of magic and 4 for this offset
  // make 8.
  stream.WriteU32(8);

  // Declared before the tags so that it is destroyed after them and still runs if anything below
  // throws.
  DirectoryEntriesGuard guard(*this);
  ClearEntries();

  // Must stay in scope until the directory's Put below has returned, since the directory holds
  // pointers to its tags.
  dng_camera_profile_tag_set tagSet(*this, fProfile);

  // Declared outside the condition for the same reason: the tag has to live until the directory is
  // written.
  std::unique_ptr<tag_string> model;
  if (includeModelRestriction &&
      fProfile.UniqueCameraModelRestriction().NotEmpty()) {
    model = std::make_unique<tag_string>(
        tcUniqueCameraModel, fProfile.UniqueCameraModelRestriction(), true);
    Add(model.get());
  }

  dng_tiff_directory::Put(stream, offsetsRelativeToExplicitBase, 8);
}

// Reader

bool dng_camera_profile::ReadFromStream(dng_stream& stream) {
  // Failures of any kind become false, so a caller need not catch. Fields are set one by one, so
  // after false this object may already hold some of the block's values.
  try {
    dng_camera_profile_record record;
    if (!record.ParseExtended(stream)) return false;
    // A profile without its colour matrix is no profile.
    if (record.fColorMatrix1.Cols() != 3 || record.fColorMatrix1.Rows() < 2)
      return false;
    // Needs the stream as well as the record, because the record holds just offsets and counts for
    // the large tables.
    FillFromRecord(stream, record);
    return true;
  } catch (...) {
    return false;
  }
}

void dng_camera_profile::FillFromRecord(
    dng_stream& stream, const dng_camera_profile_record& record) {
  // Set even when empty, which clears an earlier restriction, while an empty profile name below
  // leaves the current name alone.
  SetUniqueCameraModelRestriction(record.fUniqueCameraModel.Text());
  if (record.fProfileName.NotEmpty())
    SetProfileName(record.fProfileName.Text());
  SetProfileCopyright(record.fProfileCopyright.Text());
  SetEmbedPolicy(record.fEmbedPolicy);

  SetCalibrationIlluminant1(record.fCalibrationIlluminant1);
  SetColorMatrix1(record.fColorMatrix1);
  if (record.fForwardMatrix1.HasEntries())
    SetForwardMatrix1(record.fForwardMatrix1);
  // Reduction matrices only mean something (and are only written) for
  // more than three colour channels.
  const bool reductions = record.fColorMatrix1.Rows() > 3;
  if (reductions && record.fReductionMatrix1.HasEntries())
    SetReductionMatrix1(record.fReductionMatrix1);

  // The second illuminant, forward and reduction matrices are taken over only together with the
  // second colour matrix; without it they are ignored.
  if (record.fColorMatrix2.HasEntries()) {
    SetCalibrationIlluminant2(record.fCalibrationIlluminant2);
    SetColorMatrix2(record.fColorMatrix2);
    if (record.fForwardMatrix2.HasEntries())
      SetForwardMatrix2(record.fForwardMatrix2);
    if (reductions && record.fReductionMatrix2.HasEntries())
      SetReductionMatrix2(record.fReductionMatrix2);
  }

  SetProfileCalibrationSignature(record.fProfileCalibrationSignature.Text());
  SetExtraTags(record.fExtraTags);

  // A matrix that normalises differently when read back would not survive
  // writing; such a profile is refused.
  for (const dng_matrix* m : {&ColorMatrix1(), &ColorMatrix2()}) {
    // Works on a copy, so the stored matrix is compared but never altered.
    dng_matrix again = *m;
    NormalizeColorMatrix(again);
    if (!(again == *m)) ThrowBadFormat("Colour matrix does not normalise");
  }

  {
    dng_hue_sat_map map;
    // A missing table is no error: the map is then not set. A table with a wrong size throws and
    // ends the whole read.
    if (ReadRecordMap(stream, record.fBigEndian, record.fHueSatDeltas1Offset,
                      record.fHueSatDeltas1Count, record.fProfileHues,
                      record.fProfileSats, record.fProfileVals, map))
      SetHueSatDeltas1(map);
  }
  // The writer keeps map 2 only with matrix 2, so reading does too.
  if (HasColorMatrix2()) {
    dng_hue_sat_map map;
    if (ReadRecordMap(stream, record.fBigEndian, record.fHueSatDeltas2Offset,
                      record.fHueSatDeltas2Count, record.fProfileHues,
                      record.fProfileSats, record.fProfileVals, map))
      SetHueSatDeltas2(map);
  }
  {
    dng_hue_sat_map map;
    if (ReadRecordMap(stream, record.fBigEndian, record.fLookTableOffset,
                      record.fLookTableCount, record.fLookTableHues,
                      record.fLookTableSats, record.fLookTableVals, map))
      SetLookTable(map);
  }

  const uint32_t curveCount = record.fToneCurveCount;
  // A curve is stored as pairs, so an odd count cannot be one; the current curve is then left
  // untouched.
  if ((curveCount & 1) == 0) {
    const uint32_t points = curveCount / 2;
    // Checked before the vector is sized from a count that comes from the file.
    if (points > kMaxToneCurvePoints) ThrowBadFormat("Tone curve too long");
    dng_curve_point_list curve;
    curve.Clear();
    if (points != 0) {
      RequireBytes(stream, record.fToneCurveOffset, uint64_t(curveCount) * 4);
      TempBigEndian order(stream, record.fBigEndian);
      stream.SeekForReading(record.fToneCurveOffset);
      std::vector<float> values(static_cast<size_t>(curveCount));
      stream.ReadReal32Array(values.data(), curveCount);
      curve.Points().resize(points);
      for (uint32_t j = 0; j < points; ++j) {
        // Floats 0, 0, 0.5, 0.6, 1, 1 become the points (0, 0), (0.5, 0.6) and (1, 1).
        curve.Points()[j].h = values[2 * size_t(j)];
        curve.Points()[j].v = values[2 * size_t(j) + 1];
      }
    }
    // A curve the writer would drop (NaN, out of range, not increasing)
    // is dropped here too, so reading keeps only what can be written.
    if (points != 0 && !curve.IsValid()) curve.Clear();
    // An empty or dropped curve is still set, replacing any curve the profile had before.
    SetToneCurve(curve);
  }
}
