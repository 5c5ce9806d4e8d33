/*
 * Indexes lens-profile files and finds the profile that suits a shot or a stored identity.
 * ParseFields flattens a file into named text fields, and GetEntryRecord turns an item's fields
 * back into a typed record that the matching and listing methods share. Refresh must run first and
 * again after folder changes: it sizes the two caches, which are addressed by item number, and
 * empties them when the numbering may have moved. ScoreMatch rates one record against a key, and
 * FindBestMatch and BestOf keep the highest score. The public lookups turn a dng_exception into an
 * empty result.
 */
#include "fk/lens/profiles/fk_lens_profile_db.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_stream.h"
#include "fk/lens/profiles/fk_lens_profile_match_key.h"
#include "fk/lens/profiles/fk_lens_profile_scan.h"
#include "fk/lens/profiles/fk_sensor_format.h"
#include "fk/runtime/fk_file_system.h"

namespace {

dng_utf8_string Str(const char* text) {
  dng_utf8_string s;
  s.AssignText(text);
  return s;
}

// "%0.6f" without trailing zeros and then without a bare point.
dng_utf8_string RealText(double v) {
  char text[64];
  std::snprintf(text, sizeof(text), "%0.*f", 6, v);
  std::string s = text;
  // 1.500000 becomes "1.5" and 4000.000000 becomes "4000". The test for a point keeps the loop
  // from eating zeros of a text that has none.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return Str(s.c_str());
}

double ReadReal(const dng_utf8_string& s) {
  double v = 0;
  return std::sscanf(s.Text(), "%lf", &v) == 1 ? v : 0;
}

// "%u" with a range check: 0 when it does not scan or does not fit.
uint32_t ReadUnsigned(const dng_utf8_string& s) {
  char* end = nullptr;
  const char* text = s.Text();
  while (*text == ' ' || *text == '\t') ++text;
  // strtoull would accept a minus sign and wrap the value, so a digit is required first. It
  // saturates on overflow, which the range check below turns into 0.
  if (*text < '0' || *text > '9') return 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  return v > 0xFFFFFFFFull ? 0 : uint32_t(v);
}

bool EqualsIgnoringCase(const dng_utf8_string& a, const dng_utf8_string& b) {
  return a.EqualsText(b.Text(), false);
}

// What the key knows about its lens, worked out once per search instead of once per profile.
struct KeyFacts {
  bool hasID, hasName, distinctive, hasInfo, hasData;
};

KeyFacts FactsOf(const fk_lens_profile_match_key& key) {
  KeyFacts f;
  f.hasID = key.fLens.fLensID.NotEmpty();
  f.hasName = key.fLens.fLens.NotEmpty();
  // A name made only of focal lengths and apertures fits many lenses, so it is kept apart from one
  // that singles out a lens.
  f.distinctive = f.hasName && key.fLens.HasDistinctName();
  f.hasInfo = key.fLens.HasLensInfo();
  f.hasData = f.hasID || f.hasName || f.hasInfo;
  return f;
}

// The lens make of a profile; empty when it has none.
dng_utf8_string LensMake(const fk_lens_profile_info& info) {
  dng_utf8_string make;
  if (!info.MakerName(make)) make.Clear();
  return make;
}

}  // namespace

// Either folder may be absent. The index is kept in the user's folder, so without that folder no
// index directory is set.
fk_lens_profile_db::fk_lens_profile_db(fk_file_system& fileSystem)
    : fk_file_system_db_cache(fileSystem, ".LCP", true, kLoadedLimit) {
  std::unique_ptr<fk_directory> user =
      GetEngineDataFolder(fk_folder_lens_profiles, true, true);
  std::unique_ptr<fk_directory> shared =
      GetEngineDataFolder(fk_folder_lens_profiles, false, false);
  if (user) {
    AddRootDirectory(*user);
    SetIndexDirectory(*user);
  }
  if (shared) AddRootDirectory(*shared);
}

// Takes the folders from the caller; `shared` may be null, and the index again goes to the user's
// folder.
fk_lens_profile_db::fk_lens_profile_db(fk_file_system& fileSystem,
                                       const fk_directory& user,
                                       const fk_directory* shared)
    : fk_file_system_db_cache(fileSystem, ".LCP", true, kLoadedLimit) {
  AddRootDirectory(user);
  if (shared) AddRootDirectory(*shared);
  SetIndexDirectory(user);
}

// Fills a local map and moves it out at the end, so a file that is refused or throws midway leaves
// `fields` untouched. The names used here are the ones GetEntryRecord and FindItemOfProfileID ask
// for, and must change together with them.
void fk_lens_profile_db::ParseFields(const fk_file& file,
                                     fk_index_fields& fields) {
  try {
    std::unique_ptr<dng_stream> stream = file.OpenStream(0, 4096);
    // One read of the file serves the quick scan and the digest; only a
    // file the scan refuses is read again, whole, as XMP.
    const std::unique_ptr<dng_memory_block> bytes =
        ReadLensProfileBytes(*stream);
    if (!bytes) return;
    const char* text = static_cast<const char*>(bytes->Data());
    fk_lens_profile_info info;
    if (!ScanLensProfileText(text, bytes->ByteCount(), info)) {
      // Reading the bytes left the position at the end, so the XMP pass has to rewind.
      stream->SeekForReading(0);
      if (!info.ReadFromStream(*stream)) return;
    }
    dng_md5_printer md5;
    // Hashes the same whole-file bytes as fk_lens_profile::ComputeDigest, so an indexed digest
    // equals that of the loaded profile.
    md5.AddBytes(bytes->Data(), bytes->ByteCount());
    const dng_md5_fingerprint digest = md5.DigestResult();

    fk_index_fields f;
    auto put = [&f](const char* key, const dng_utf8_string& value) {
      f[Str(key)] = value;
    };
    put("file_name", file.Name());
    put("path", file.Path());
    put("author", info.fAuthor);
    put("exif_make", info.fMake);
    put("exif_model", info.fModel);
    put("unique_model", info.fUniqueCameraModel);
    put("is_raw", Str(info.fRawProfile ? "True" : "False"));
    put("crop_factor", RealText(info.fSensorFormatFactor));
    put("lens_id", info.fLens.fLensID);
    put("lens_name", info.fLens.fLens);
    put("lens_info", info.fLens.LensInfoText());
    put("camera_pretty_name", info.fCameraPrettyName);
    put("lens_pretty_name", info.fLensPrettyName);
    // Stores the derived display name, not the raw field. Read back as fProfileName, it yields the
    // same text from DisplayName again.
    put("profile_name", info.DisplayName());
    put("image_width", RealText(info.fImageWidth));
    put("image_length", RealText(info.fImageLength));
    put("file_digest", Str(digest.ToHexText().c_str()));
    char name[32];
    std::snprintf(name, sizeof(name), "%u",
                  uint32_t(info.fLens.fAlternateIDs.size()));
    put("alt_lens_id_count", Str(name));
    // Numbered from 0 up to the count above, which is how GetEntryRecord finds them: two IDs give
    // alt_lens_id0 and alt_lens_id1.
    for (size_t i = 0; i < info.fLens.fAlternateIDs.size(); ++i) {
      std::snprintf(name, sizeof(name), "alt_lens_id%u", uint32_t(i));
      put(name, info.fLens.fAlternateIDs[i]);
    }
    fields = std::move(f);
  } catch (const dng_exception&) {
    // an unreadable file gets no fields
  }
}

std::unique_ptr<fk_lens_profile> fk_lens_profile_db::LoadTyped(
    const fk_file& file) {
  try {
    std::unique_ptr<dng_stream> stream = file.OpenStream(0, 4096);
    auto profile = std::make_unique<fk_lens_profile>();
    if (!profile->ReadFromStream(*stream, file.Name())) return nullptr;
    // GetId hashes the file bytes here, so the profile is handed out with its digest filled.
    if (profile->GetId().IsEmpty()) return nullptr;
    return profile;
  } catch (const dng_exception&) {
    return nullptr;
  }
}

bool fk_lens_profile_db::Refresh() {
  try {
    // The flag is cleared only after the base call returns, so a first refresh that throws is
    // still a first refresh next time.
    const bool changed = fk_file_system_db_cache::Refresh(fFirstRefresh);
    fFirstRefresh = false;
    // Both caches go together, since a changed file list can give an item number to another file.
    // The size test also covers caches that were never filled.
    if (changed || fIdCache.size() != ItemCount()) {
      fIdCache.assign(ItemCount(), fk_lens_profile_id());
      fEntryCache.assign(ItemCount(), fk_lens_profile_entry());
    }
    return changed;
  } catch (const dng_exception&) {
    return false;
  }
}

// Builds the record once and serves it from the cache afterwards. Only the file name is required;
// other missing fields keep their defaults. Version and model type are not indexed, so they always
// read 2 and 0 here, whatever the file says.
bool fk_lens_profile_db::GetEntryRecord(uint32_t item,
                                        fk_lens_profile_entry& entry) {
  if (item < fEntryCache.size() && fEntryCache[item].fValid) {
    entry = fEntryCache[item];
    return true;
  }
  if (item >= ItemCount()) return false;
  fk_lens_profile_entry e;
  if (!GetField(item, "file_name", e.fFileName) || e.fFileName.IsEmpty())
    return false;
  fk_lens_profile_info& info = e.fInfo;
  dng_utf8_string v;
  (void)GetField(item, "path", e.fPath);  // each field optional from here
  (void)GetField(item, "author", info.fAuthor);
  (void)GetField(item, "exif_make", info.fMake);
  (void)GetField(item, "exif_model", info.fModel);
  (void)GetField(item, "unique_model", info.fUniqueCameraModel);
  (void)GetField(item, "lens_id", info.fLens.fLensID);
  (void)GetField(item, "lens_name", info.fLens.fLens);
  (void)GetField(item, "camera_pretty_name", info.fCameraPrettyName);
  (void)GetField(item, "lens_pretty_name", info.fLensPrettyName);
  if (GetField(item, "crop_factor", v)) info.fSensorFormatFactor = ReadReal(v);
  // Written as "True", so the comparison ignores case. A missing field leaves the default, raw.
  if (GetField(item, "is_raw", v))
    info.fRawProfile = v.EqualsText("true", false);
  if (GetField(item, "lens_info", v))
    (void)ParseLensInfoText(v.Text(), info.fLens.fLensInfo);  // whole or not
  (void)GetField(item, "profile_name", info.fProfileName);
  if (GetField(item, "alt_lens_id_count", v)) {
    // A damaged index may claim billions; no entry has more fields.
    const uint32_t count = std::min(ReadUnsigned(v), FieldCount(item));
    char name[32];
    for (uint32_t i = 0; i < count; ++i) {
      std::snprintf(name, sizeof(name), "alt_lens_id%u", i);
      dng_utf8_string id;
      (void)GetField(item, name, id);  // a missing one stays empty
      // Pushed even when empty, so the list keeps the indexed count and positions.
      info.fLens.fAlternateIDs.push_back(id);
    }
  }
  if (GetField(item, "file_digest", v))
    e.fFileDigest = dng_md5_fingerprint::FromHexText(v.Text());
  if (GetField(item, "image_width", v))
    info.fImageWidth = LensProfileSizeFromReal(ReadReal(v));
  if (GetField(item, "image_length", v))
    info.fImageLength = LensProfileSizeFromReal(ReadReal(v));
  e.fValid = true;
  // An item beyond the cache, as before the first Refresh, is still answered but not remembered.
  if (item < fEntryCache.size()) fEntryCache[item] = e;
  entry = std::move(e);
  return true;
}

bool fk_lens_profile_db::GetProfileInfo(uint32_t item,
                                        fk_lens_profile_info& info) {
  try {
    fk_lens_profile_entry e;
    if (item >= ItemCount() || !GetEntryRecord(item, e)) return false;
    info = e.fInfo;
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}

// Builds the identity from the index without opening the profile. It returns an empty one while
// the cache and the item count disagree, and an item whose record failed is tried again on the
// next call.
fk_lens_profile_id fk_lens_profile_db::GetProfileID(uint32_t item) {
  if (item >= ItemCount() || fIdCache.size() != ItemCount())
    return fk_lens_profile_id();
  if (fIdCache[item].IsEmpty()) {
    fk_lens_profile_entry e;
    if (GetEntryRecord(item, e)) {
      fIdCache[item].fProfileName = e.fInfo.DisplayName();
      fIdCache[item].fFileName = e.fFileName;
      fIdCache[item].fDigest = e.fFileDigest;
    }
  }
  return fIdCache[item];
}

std::unique_ptr<fk_lens_profile> fk_lens_profile_db::GetProfile(uint32_t item) {
  try {
    if (item >= ItemCount()) return nullptr;
    std::unique_ptr<fk_lens_profile> profile = GetObject(item);
    // The loaded file's own identity replaces the indexed one, so later calls to GetProfileID
    // agree with the profile handed out.
    if (profile && item < fIdCache.size()) fIdCache[item] = profile->GetId();
    return profile;
  } catch (const dng_exception&) {
    return nullptr;
  }
}

int32_t fk_lens_profile_db::GetIndexWithHighestModTime(
    const std::vector<uint32_t>& items) const {
  if (items.empty())
    ThrowProgramError("Empty index list in GetIndexWithHighestModTime.");
  uint32_t best = items.front();
  for (uint32_t item : items)
    if (GetModificationTime(item) > GetModificationTime(best)) best = item;
  return int32_t(best);
}

// Finds the item for a stored identity even after its file was renamed, edited or copied. An exact
// match returns at once; otherwise the loop collects partial hits, which are tried from strongest
// to weakest.
int32_t fk_lens_profile_db::FindItemOfProfileID(const fk_lens_profile_id& id) {
  try {
    if (id.IsEmpty()) return -1;
    std::vector<uint32_t> byName, byFile, byBoth;
    for (uint32_t item = 0; item < ItemCount(); ++item) {
      if (GetProfileID(item) == id) return int32_t(item);
      dng_utf8_string name, file;
      const bool nameHit =
          GetField(item, "profile_name", name) && name == id.fProfileName;
      const bool fileHit =
          GetField(item, "file_name", file) && file == id.fFileName;
      if (nameHit) byName.push_back(item);
      if (fileHit) byFile.push_back(item);
      if (nameHit && fileHit) byBoth.push_back(item);
    }
    // Equal content outranks equal names. A renamed file with unchanged bytes is found here
    // through its profile name, provided that name and the digest still agree.
    if (id.fDigest.IsValid()) {
      for (const std::vector<uint32_t>* list : {&byFile, &byName}) {
        std::vector<uint32_t> same;
        for (uint32_t item : *list)
          if (GetProfileID(item).fDigest == id.fDigest) same.push_back(item);
        if (!same.empty()) return GetIndexWithHighestModTime(same);
      }
    }
    // With no digest match, as after an edit in place, items agreeing in both name and file come
    // first, then file alone, then name alone. The newest file wins within a list.
    for (const std::vector<uint32_t>* list : {&byBoth, &byFile, &byName})
      if (!list->empty()) return GetIndexWithHighestModTime(*list);
    return -1;
  } catch (const dng_exception&) {
    return -1;
  }
}

// Returns -1 for a profile that must not be used, otherwise its points. `strict` demands that the
// lens facts agree, and `noLens` is for a key without lens facts; with both false the score only
// ranks profiles.
int32_t fk_lens_profile_db::ScoreMatch(const fk_lens_profile_match_key& key,
                                       const fk_lens_profile_info& info,
                                       bool hasID, bool hasName,
                                       bool distinctive, bool hasInfo,
                                       bool strict, bool noLens) {
  if (key.fIsRaw != info.fRawProfile) return -1;
  int32_t score = 0;
  const bool nameHit = hasName && key.fLens.NameEquals(info.fLens);
  // The name outweighs the rest together: lens info and ID give 10 each and the small bonuses at
  // most 8, so a profile without the name reaches 28 at most.
  if (nameHit) score = 100;
  const bool infoHit = hasInfo && key.fLens.LensInfoEquals(info.fLens);
  if (infoHit) score += 10;
  const bool idHit = hasID && key.fLens.IdsMatch(info.fLens);
  if (idHit) score += 10;
  if (strict) {
    // Each fact the key has must be met, except that a generic name may differ. At least one hit
    // is needed.
    if (!(score > 0) || (hasID && !idHit) ||
        (hasName && distinctive && !nameHit) || (hasInfo && !infoHit))
      return -1;
    // A distinctive name, or ID and lens info together, settles the lens alone. Weaker evidence
    // also needs the same camera: a key with just an ID passes only on a matching body, and one
    // with just "50mm" as its name never does.
    if (!((distinctive && nameHit) || (idHit && infoHit))) {
      const bool camera = (key.fIsRaw && key.fCameraModelName.NotEmpty() &&
                           info.fUniqueCameraModel.NotEmpty() &&
                           key.fCameraModelName == info.fUniqueCameraModel) ||
                          (EqualsIgnoringCase(key.fExifMake, info.fMake) &&
                           EqualsIgnoringCase(key.fExifModel, info.fModel));
      if (!camera || !(idHit || infoHit)) return -1;
    }
  }
  // A prefix is enough here, so "NIKON CORPORATION" earns the point for Nikon. The three tests
  // below want equality.
  if (key.fExifMake.HasPrefix(info.MakerNameOrUnknown().Text(), false)) ++score;
  if (key.fExifMake == info.fMake) ++score;
  if (key.fExifModel == info.fModel) ++score;
  if (key.fCameraModelName == info.fUniqueCameraModel) ++score;
  if (noLens) {
    if (key.fIsRaw && key.fCameraModelName.NotEmpty() &&
        info.fUniqueCameraModel.NotEmpty() &&
        key.fCameraModelName != info.fUniqueCameraModel)
      return -1;
    if (!EqualsIgnoringCase(key.fExifMake, info.fMake) ||
        !EqualsIgnoringCase(key.fExifModel, info.fModel))
      return -1;
    // Without lens facts in the key, a profile that names a lens would be a guess, so only
    // profiles with no lens data remain, and only for the same camera.
    if (info.fLens.fLensID.NotEmpty() || info.fLens.fLens.NotEmpty() ||
        info.fLens.HasLensInfo())
      return -1;
  }
  if (hasInfo && key.fLens.FocalRangeEquals(info.fLens)) ++score;
  // Gives a point unless the profile's crop factor clearly exceeds the shot's. A 1.6 profile needs
  // more than 1.536, so a 1.6 body gains the point and a 1.0 body does not.
  if (key.fSensorFormatFactor > 0 && info.fSensorFormatFactor > 0 &&
      info.fSensorFormatFactor * 0.96 < key.fSensorFormatFactor)
    ++score;
  if (info.LacksImageSize()) score += 2;
  return score;
}

fk_lens_profile_id fk_lens_profile_db::FindBestMatch(
    const fk_lens_profile_match_key& key) {
  try {
    const KeyFacts f = FactsOf(key);
    // A key with lens facts has already passed the strict tests, so 0 would do; a key without them
    // must earn at least one point.
    const int32_t lowest = f.hasData ? 0 : 1;
    int32_t best = -1, bestScore = -1;
    for (uint32_t item = 0; item < ItemCount(); ++item) {
      fk_lens_profile_entry e;
      if (!GetEntryRecord(item, e)) continue;
      const int32_t s =
          ScoreMatch(key, e.fInfo, f.hasID, f.hasName, f.distinctive, f.hasInfo,
                     f.hasData, !f.hasData);
      // Only a higher score replaces the current choice, so ties go to the lowest item number.
      if (s >= lowest && s > bestScore) {
        best = int32_t(item);
        bestScore = s;
      }
    }
    return best < 0 ? fk_lens_profile_id() : GetProfileID(uint32_t(best));
  } catch (const dng_exception&) {
    return fk_lens_profile_id();
  }
}

// Calls f for the records with the key's raw flag and the given lens make. The record lives for
// one call only, so f must copy what it keeps.
template <class F>
void fk_lens_profile_db::ForEachOfMake(const dng_utf8_string& make,
                                       const fk_lens_profile_match_key& key,
                                       F&& f) {
  for (uint32_t item = 0; item < ItemCount(); ++item) {
    fk_lens_profile_entry e;
    if (!GetEntryRecord(item, e) || e.fInfo.fRawProfile != key.fIsRaw) continue;
    if (LensMake(e.fInfo) != make) continue;
    f(item, e);
  }
}

fk_lens_profile_id fk_lens_profile_db::BestOf(
    const fk_lens_profile_match_key& key, const dng_utf8_string& make,
    const dng_utf8_string* lens) {
  try {
    const KeyFacts f = FactsOf(key);
    // Starts below the lowest score, so a profile with no points can still be chosen. The -1 for a
    // raw mismatch cannot occur here, as ForEachOfMake has already filtered on that flag.
    int32_t best = -1, bestScore = -10;
    ForEachOfMake(
        make, key, [&](uint32_t item, const fk_lens_profile_entry& e) {
          // A null lens means that the make alone limits the choice.
          if (lens && e.fInfo.fLensPrettyName != *lens) return;
          const int32_t s = ScoreMatch(key, e.fInfo, f.hasID, f.hasName,
                                       f.distinctive, f.hasInfo, false, false);
          if (s > bestScore) {
            best = int32_t(item);
            bestScore = s;
          }
        });
    return best < 0 ? fk_lens_profile_id() : GetProfileID(uint32_t(best));
  } catch (const dng_exception&) {
    return fk_lens_profile_id();
  }
}

fk_lens_profile_id fk_lens_profile_db::FindBestMatchForLensMake(
    const dng_utf8_string& make, const fk_lens_profile_match_key& key) {
  return BestOf(key, make, nullptr);
}

fk_lens_profile_id fk_lens_profile_db::FindBestMatchForLens(
    const dng_utf8_string& make, const dng_utf8_string& lens,
    const fk_lens_profile_match_key& key) {
  return BestOf(key, make, &lens);
}

bool fk_lens_profile_db::ListLensMakes(const fk_lens_profile_match_key& key,
                                       std::vector<dng_utf8_string>& makes) {
  makes.clear();
  try {
    for (uint32_t item = 0; item < ItemCount(); ++item) {
      fk_lens_profile_entry e;
      if (!GetEntryRecord(item, e) || e.fInfo.fRawProfile != key.fIsRaw)
        continue;
      const dng_utf8_string make = e.fInfo.MakerNameOrUnknown();
      // Makes are few, so a linear search is enough to keep each one once.
      if (std::find(makes.begin(), makes.end(), make) == makes.end())
        makes.push_back(make);
    }
    // Keys made once per make, not at every comparison.
    std::vector<fk_locale_text> keyed(makes.begin(), makes.end());
    std::sort(keyed.begin(), keyed.end());
    // The sorted keys are copied back over the same number of entries, so the list needs no
    // resizing.
    for (size_t i = 0; i < keyed.size(); ++i) makes[i] = keyed[i].String();
    return true;
  } catch (const dng_exception&) {
    makes.clear();
    return false;
  }
}

// Lists each lens name once, sorted. On an exception the list comes back empty rather than half
// filled.
bool fk_lens_profile_db::ListLensNames(const dng_utf8_string& make,
                                       const fk_lens_profile_match_key& key,
                                       std::vector<dng_utf8_string>& names) {
  names.clear();
  try {
    ForEachOfMake(make, key, [&](uint32_t, const fk_lens_profile_entry& e) {
      const dng_utf8_string name = e.fInfo.LensDisplayName();
      if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
    });
    SortLensNames(names);
    return true;
  } catch (const dng_exception&) {
    names.clear();
    return false;
  }
}

// Neither sorted nor stripped of duplicates. ListProfileIDs walks the same items with the same
// filter, so entry i of both lists belongs to one profile as long as no Refresh comes between the
// two calls.
bool fk_lens_profile_db::ListProfileNames(const dng_utf8_string& make,
                                          const dng_utf8_string& lens,
                                          const fk_lens_profile_match_key& key,
                                          std::vector<dng_utf8_string>& names) {
  names.clear();
  try {
    ForEachOfMake(make, key, [&](uint32_t, const fk_lens_profile_entry& e) {
      if (e.fInfo.fLensPrettyName == lens)
        names.push_back(e.fInfo.DisplayName());
    });
    return true;
  } catch (const dng_exception&) {
    names.clear();
    return false;
  }
}

bool fk_lens_profile_db::ListProfileIDs(const dng_utf8_string& make,
                                        const dng_utf8_string& lens,
                                        const fk_lens_profile_match_key& key,
                                        std::vector<fk_lens_profile_id>& ids) {
  ids.clear();
  try {
    ForEachOfMake(make, key,
                  [&](uint32_t item, const fk_lens_profile_entry& e) {
                    if (e.fInfo.fLensPrettyName == lens)
                      ids.push_back(GetProfileID(item));
                  });
    return true;
  } catch (const dng_exception&) {
    ids.clear();
    return false;
  }
}
