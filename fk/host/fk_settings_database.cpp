/*
 * Finds the settings stored under an image's content digest and puts them on a negative.
 * ApplySettingsFromDatabase drives the work: it takes the digest from the host, lets
 * FindSettingsRecord open the file and walk one hash chain, then either hands over the record's
 * XMP packet or turns the fixed legacy layout into XMP settings. The outcome of the file search is
 * process-wide state guarded by gRawDatabaseMutex. A bad header throws, while a broken chain or an
 * unusable payload counts as no record.
 */
#include "fk/host/fk_settings_database.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_global_mutexes.h"
#include "dng/base/dng_mutex.h"
#include "dng/io/dng_stream.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/metadata/dng_xmp.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/local/fk_settings_subset.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/settings/fk_file_helpers.h"
#include "fk/settings/fk_params.h"
#include "fk/settings/fk_xmp.h"

namespace {

constexpr uint32_t kMagic = 0x464B4442;  // "FKDB"
constexpr uint32_t kMagicSwapped = 0x42444B46;
constexpr uint32_t kRecordTag = 0x464B7263;  // "FKrc"
constexpr uint32_t kDatabaseVersion = 1;
constexpr uint64_t kHeaderSize = 16;
constexpr uint64_t kRecordHeaderSize = 32;  // next, tag, key, capacity
constexpr uint32_t kLegacyNameBytes = 32;

// Lookup state: 0 not looked for, 1 not found, 2 found.
int gLookupState = 0;

dng_utf8_string Name(const char* text) {
  dng_utf8_string name;
  name.AssignText(text);
  return name;
}

bool IsQuietError(const dng_exception& e) {
  return !IsAbortOrMemoryError(e.ErrorCode());
}

void ReadLegacySettings(dng_stream& stream, uint64_t payload, uint32_t length,
                        fk_image_settings& s) {
  // Starts from the standard defaults because records differ in length: a 112-byte one ends before
  // the auto marks, and its tone curve and camera profile stay as set here.
  s.fAdjust = fk_adjust_set(kAdjustDefaultsStandard);

  // Offsets count from the payload start, as `length` does. The first 16 bytes are the length,
  // kind and time that FindSettingsRecord has already read.
  stream.SeekForReading(payload + 16);
  const uint32_t mode = stream.ReadU32();
  dng_chroma_xy white;
  white.x = stream.ReadReal64();
  white.y = stream.ReadReal64();
  // A point that is no chromaticity (not a number, outside 0..1) is not
  // kept: a preset works its point out again, a custom balance is none.
  const bool chromaticity = std::isfinite(white.x) && std::isfinite(white.y) &&
                            white.IsValid() && white.x < 1.0 && white.y < 1.0;
  fk_white_balance& wb = s.fAdjust.fWhiteBalance;
  if (mode <= uint32_t(fk_white_balance::kFlash)) {
    wb.SetMode(int32_t(mode));
    if (chromaticity) wb.SetEffective(white);
  } else if (mode == uint32_t(fk_white_balance::kCustom) && chromaticity) {
    wb.SetCustomWhiteBalance(white);
  } else {
    wb.SetUndefined();
  }

  for (uint32_t i = 0; i <= kAdjustBlueSaturation; ++i)
    s.fAdjust.SetParam(i, int32_t(stream.ReadU32()));

  for (uint32_t i = 0; i < 4; ++i) {
    // The length test comes first, so a record too short for the four mark bytes consumes nothing
    // here and gets its marks cleared.
    const bool mark = length >= 116 && stream.ReadU8() != 0;
    s.fAdjust.SetAutoMark(i, mark);
  }

  s.fCrop.SetEmpty();
  // Seven 32-bit values start at byte 116, hence the 144 bytes needed (116 + 7 * 4). The crop
  // edges and angle are signed millionths: 250000 becomes 0.25.
  if (length >= 144) {
    stream.SeekForReading(payload + 116);
    s.fCrop.fTop = int32_t(stream.ReadU32()) / 1000000.0;
    s.fCrop.fLeft = int32_t(stream.ReadU32()) / 1000000.0;
    s.fCrop.fBottom = int32_t(stream.ReadU32()) / 1000000.0;
    s.fCrop.fRight = int32_t(stream.ReadU32()) / 1000000.0;
    s.fCrop.fAngle = int32_t(stream.ReadU32()) / 1000000.0;
    const uint32_t orientation = stream.ReadU32();
    s.fOrientation = orientation > 7 ? fk_image_settings::kNoOrientation
                                     : int32_t(orientation);
    s.fRating = int32_t(stream.ReadU32());
  } else {
    s.fOrientation = fk_image_settings::kNoOrientation;
    s.fRating = kAdjustUnset;
  }

  if (length >= 156) {
    stream.SeekForReading(payload + 144);
    s.fCrop.fUnit = stream.ReadU32();
    const double divisor =
        s.fCrop.fUnit == fk_crop_params::kPixels ? 1.0 : 1000.0;
    s.fCrop.fWidth = int32_t(stream.ReadU32()) / divisor;
    s.fCrop.fHeight = int32_t(stream.ReadU32()) / divisor;
  }

  if (length >= 192) {
    stream.SeekForReading(payload + 156);
    const uint32_t count = stream.ReadU32();
    fk_tone_curve curve;
    uint8_t pairs[2 * fk_tone_curve::kMaxPoints];
    // All 16 pairs are read whatever the count says, since the block has a fixed size: 156 + 4 +
    // 32 = 192 bytes.
    stream.ReadBytes(pairs, sizeof(pairs));
    // A count beyond the 16 stored pairs is no curve.
    if (count <= uint32_t(fk_tone_curve::kMaxPoints)) {
      curve.fCount = int32_t(count);
      for (uint32_t i = 0; i < count; ++i) {
        curve.fPoint[i].x = pairs[2 * i];
        curve.fPoint[i].y = pairs[2 * i + 1];
      }
    } else {
      curve.Clear();
    }
    if (curve.IsValid())
      s.fAdjust.fToneCurve = curve;
    else
      s.fAdjust.fToneCurve.Clear();
  }

  if (length >= 224) {
    stream.SeekForReading(payload + 192);
    char name[kLegacyNameBytes + 1] = {};
    stream.ReadBytes(name, kLegacyNameBytes);
    // The last stored byte is overwritten, so at most 31 bytes of a name are used even when the
    // field has no terminator.
    name[kLegacyNameBytes - 1] = 0;
    dng_utf8_string text;
    text.AssignRepairedUtf8(name);
    s.fAdjust.fCameraProfile = dng_profile_name_digest(text, {});
  }
}

}  // namespace

std::unique_ptr<fk_file> OpenSettingsDatabase(bool create) {
  dng_mutex_guard guard(gRawDatabaseMutex);
  fk_file_system* fs = fk_file_system::Get();
  if (!fs) return nullptr;
  if (gLookupState == 1 && !create) return nullptr;

  std::unique_ptr<fk_file> file;
  try {
    std::unique_ptr<fk_directory> root =
        fs->SpecialDirectory(fk_special_user_data, create, true);
    std::unique_ptr<fk_directory> maker =
        root ? DirectoryByName(*root, Name("Nelvo"), create, false) : nullptr;
    std::unique_ptr<fk_directory> engine =
        maker ? DirectoryByName(*maker, Name("Fennick"), create, false)
              : nullptr;
    if (engine) file = FileByName(*engine, Name("Database"), create, false);
  } catch (const dng_exception& e) {
    // Cancellation and lack of memory leave the lookup state as it was, so an interrupted search
    // is not recorded as "not found".
    if (!IsQuietError(e)) throw;
    file.reset();
  }
  gLookupState = file ? 2 : 1;
  return file;
}

bool FindSettingsRecord(dng_memory_allocator& allocator, dng_stream& stream,
                        const dng_md5_fingerprint& key,
                        fk_settings_record& record) {
  // Cleared first, so a false return leaves no data from an earlier lookup; it is filled again
  // only once a payload has been read in full.
  record = fk_settings_record();
  const uint64_t fileLength = stream.TotalLength();

  // The magic is read as big-endian and tells the file's byte order: if its bytes come out
  // reversed, the later numbers are read as little-endian.
  stream.SetBigEndian();
  stream.SeekForReading(0);
  const uint32_t magic = stream.ReadU32();
  if (magic == kMagicSwapped)
    stream.SetLittleEndian();
  else if (magic != kMagic)
    ThrowDngError(dng_error_ignorable, "settings database", "bad magic");

  const uint32_t version = stream.ReadU32();
  const uint32_t buckets = stream.ReadU32();
  const uint32_t freeLists = stream.ReadU32();
  // Both counts are 32-bit, so the tables' size cannot wrap in 64 bits.
  const uint64_t tables = 8 * (uint64_t(buckets) + freeLists);
  if (version != kDatabaseVersion || buckets == 0 ||
      fileLength < kHeaderSize + tables)
    ThrowDngError(dng_error_ignorable, "settings database", "bad header");

  // The bucket table starts right after the 16-byte header. With 7 buckets a hash of 10 picks
  // bucket 3, whose chain offset is read at 16 + 8 * 3 = 40. Zero buckets were refused above,
  // since the remainder would divide by zero.
  stream.SeekForReading(kHeaderSize + 8 * uint64_t(key.Hash32() % buckets));
  uint64_t offset = stream.ReadU64();

  // Distinct records cannot outnumber what the file holds; a walk that
  // comes back to an offset would never end.
  const uint64_t maxRecords = fileLength / kRecordHeaderSize;
  std::unordered_set<uint64_t> visited;
  uint64_t found = 0;
  while (offset != 0) {
    if (visited.size() >= maxRecords || !visited.insert(offset).second)
      return false;
    // Written as a subtraction because offset plus header size could wrap for a huge offset; the
    // first test keeps the subtraction from going below zero.
    if (offset > fileLength || fileLength - offset < kRecordHeaderSize)
      return false;
    stream.SeekForReading(offset);
    const uint64_t next = stream.ReadU64();
    // A block without the record tag is stepped over by its next offset; it does not end the walk.
    if (stream.ReadU32() == kRecordTag) {
      dng_md5_fingerprint candidate;
      stream.ReadBytes(candidate.data, 16);
      if (candidate == key) {
        found = offset;
        break;
      }
    }
    offset = next;
  }
  if (found == 0) return false;

  const uint64_t payload = found + kRecordHeaderSize;
  stream.SeekForReading(payload);
  const uint32_t length = stream.ReadU32();
  const uint32_t kind = stream.ReadU32();
  const uint64_t time = stream.ReadU64();

  if (kind == fk_settings_record::kXMP) {
    // The packet starts 20 bytes into the payload, after length, kind, time and this size; a
    // 100-byte packet therefore needs a length of at least 120.
    const uint32_t size = stream.ReadU32();
    // Checked in 64 bits and against the file before anything is allocated.
    if (uint64_t(length) < uint64_t(size) + 20) return false;
    if (payload + 20 + uint64_t(size) > fileLength) return false;
    std::unique_ptr<dng_memory_block> block = allocator.NewBlock(size);
    if (size) stream.ReadBytes(block->Data(), size);
    record.fKind = kind;
    record.fTime = time;
    record.fPacket = std::move(block);
    return true;
  }

  // At least 112 bytes are required, for the part ReadLegacySettings reads without testing the
  // length. The settings are moved into the record only if that reading did not throw.
  if (kind == fk_settings_record::kLegacy && length > 111) {
    auto settings = std::make_unique<fk_image_settings>();
    ReadLegacySettings(stream, payload, length, *settings);
    record.fKind = kind;
    record.fTime = time;
    record.fSettings = std::move(settings);
    return true;
  }
  return false;
}

bool FindSettingsRecord(dng_memory_allocator& allocator,
                        const dng_md5_fingerprint& key,
                        fk_settings_record& record) {
  std::unique_ptr<fk_file> file = OpenSettingsDatabase(false);
  if (!file) return false;
  std::unique_ptr<dng_stream> stream = file->OpenStream(1, 4096);
  return FindSettingsRecord(allocator, *stream, key, record);
}

void ApplySettingsFromDatabase(fk_host& host, fk_negative& negative,
                               uint64_t imageSettingsTime) {
  {
    // The lock covers just this check; OpenSettingsDatabase takes it again for itself. A search
    // known to have failed ends the step before the digest is asked for.
    dng_mutex_guard guard(gRawDatabaseMutex);
    if (!fk_file_system::Get() || gLookupState == 1) return;
  }

  fk_settings_record record;
  try {
    const dng_md5_fingerprint key = host.SourceDigest();
    if (!key.IsValid()) return;
    if (!FindSettingsRecord(host.Allocator(), key, record)) return;

    const bool newer = record.fTime > imageSettingsTime;
    const dng_xmp* current = negative.Metadata().GetXMP();

    if (record.fKind == fk_settings_record::kXMP) {
      if (newer || !current || !current->HasMeta())
        negative.TakeXMPFromBuffer(host, *record.fPacket);
      return;
    }

    fk_xmp& xmp = negative.FkXMP();
    if (!newer && xmp.NeedsSettingsApplied(true)) return;

    const fk_image_settings& stored = *record.fSettings;
    const bool monochrome = !negative.HasColor();
    const bool rendered = negative.ColorimetricReference() != 0;

    // Two sets are merged: `to` starts with the negative's own defaults and takes from the record
    // just what the subset selects, which depends on whether the negative is monochrome.
    fk_params from(kAdjustDefaultsStandard);
    from.fAdjust = stored.fAdjust;
    fk_params to(negative.DefaultsMode());
    fk_settings_subset(monochrome).CopySelected(from, to);

    xmp.RemoveRawSettings();
    xmp.SetAdjustSet(to.fAdjust, monochrome, rendered);
    xmp.SetCrop(stored.fCrop);
    xmp.SetAlreadyApplied(false);
    // ReadLegacySettings stores kNoOrientation for a missing or out-of-range value, and then the
    // XMP and the negative keep the orientation they have.
    if (stored.fOrientation < fk_image_settings::kNoOrientation &&
        stored.fOrientation >= 0) {
      const dng_image_orientation orientation(stored.fOrientation);
      xmp.SetTiffOrientation(orientation);
      negative.Metadata().SetBaseOrientation(orientation);
    }
    if (stored.fRating >= -1 && stored.fRating <= 5)
      xmp.SetRating(stored.fRating);
  } catch (const dng_exception& e) {
    if (host.IsAbortOrMemoryError(e.ErrorCode())) throw;
  }
}

void ResetSettingsDatabaseLookupForTesting() {
  dng_mutex_guard guard(gRawDatabaseMutex);
  gLookupState = 0;
}

void ThrowUnsupportedColorMode() {
  ThrowDngError(200000, "Unsupported color mode");
}
