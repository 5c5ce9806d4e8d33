/*
 * Builds the list of database entries and answers lookups from it. A walk over the profile folders
 * gives a file count and a checksum, which decide whether the cache file or a full scan fills the
 * entries. Both ways put their facts in one shared scan record and make the entry from that. The
 * built-in profiles follow, then the list is sorted, repeated descriptions are hidden, and lookups
 * take the first hit in that order. Fingerprint has to run before Build, which uses the count and
 * checksum for the cache header and as a limit on file entries.
 */
#include "chrel/database/chrel_database.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/core/chrel_work_buffers.h"
#include "chrel/database/chrel_cache_file.h"
#include "chrel/io/chrel_checksum.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_folders.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/text/chrel_string.h"

namespace chrel {

namespace {

// The failures that end a whole build. The catch blocks in Builder rethrow these two, while other
// codes cost just the one file or the cache.
bool PassesOn(uint32_t code) {
  return code == kChrelOutOfMemory || code == kChrelStackExhausted;
}

// ---- Fingerprint -----------------------------------------------------------

struct FingerprintState {
  uint32_t count = 0;
  ChrelChecksum checksum;
};

// The bytes are laid out by hand so that the checksum does not depend on the host's byte order:
// the year 2024, 0x07E8, goes in as E8 07.
void AddDateBytes(ChrelChecksum& checksum, const ChrelCalendarTime& d) {
  uint8_t bytes[12];
  const uint16_t fields[6] = {d.year,  d.month,   d.day,
                              d.hours, d.minutes, d.seconds};
  // The date's fields as the cache stores them.
  for (int i = 0; i < 6; ++i) {
    bytes[2 * i] = uint8_t(fields[i]);
    bytes[2 * i + 1] = uint8_t(fields[i] >> 8);
  }
  checksum.Add(bytes, sizeof bytes);
}

// Works from the walk alone and opens no file. A file whose content changes while its path and
// date stay the same therefore leaves the fingerprint as it was.
void FingerprintFile(void* userData, const ChrelPath& path,
                     const ChrelCalendarTime& date, bool, bool) {
  auto* state = static_cast<FingerprintState*>(userData);
  ++state->count;
  const std::string utf8 = ChrelWideToUTF8(path);
  state->checksum.Add(utf8.data(), utf8.size());
  AddDateBytes(state->checksum, date);
}

// ---- Entry order -----------------------------------------------------------

int CompareDescriptions(ChrelGlobals* context, ChrelString& a, ChrelString& b,
                        bool locale) {
  if (!locale) return a.CompareExact(b);
  try {
    return a.CompareLocale(b);
  } catch (const ChrelException& e) {
    // A sort cannot stop halfway: the failure is kept and thrown after it.
    context->fPendingError = e.Code();
    // Calling the two equal lets the merge run to its end. The resulting order is of no use, and
    // ThrowPendingError has to be called right after the sort.
    return 0;
  }
}

// The order also decides which of several entries with one description stays visible, since
// SortAndHide keeps the first. Converted profiles go last, built-ins come before files, and the
// negated date results reverse the order of ChrelCompareDates.
int CompareEntries(const ChrelDatabaseEntry& a, const ChrelDatabaseEntry& b,
                   bool locale) {
  if (a.fConverted != b.fConverted) return a.fConverted ? 1 : -1;
  if (int c = CompareDescriptions(a.fOwner, *a.fDescription, *b.fDescription,
                                  locale))
    return c;
  if (a.IsBuiltin() != b.IsBuiltin()) return a.IsBuiltin() ? -1 : 1;
  // Built-ins with the same description count as equal and keep the order in which AddBuiltins
  // added them, because the merge is stable.
  if (a.IsBuiltin()) return 0;
  if (int c = ChrelCompareDates(a.fProfileDate, b.fProfileDate)) return -c;
  if (int c = ChrelCompareDates(a.fFileDate, b.fFileDate)) return -c;
  if (a.fRecommended != b.fRecommended) return a.fRecommended ? -1 : 1;
  // The path settles what is still equal, so the result does not depend on the order of the folder
  // walk.
  const std::string pa = ChrelWideToUTF8(a.fPath),
                    pb = ChrelWideToUTF8(b.fPath);
  const int c = pa.compare(pb);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A merge sort of positions: it stays within bounds whatever the client's
// comparison answers, which a sort that trusts the order would not.
void SortEntries(std::vector<ChrelDatabaseEntry>& entries, bool locale) {
  const size_t n = entries.size();
  std::vector<size_t> order(n), scratch(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  // Each round merges neighbouring runs of `width` positions. Five entries take rounds of width 1,
  // 2 and 4, and the last one merges positions 0 to 3 with position 4.
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      // The limits cover a short or missing right-hand run. With five entries, width 2 and lo 4,
      // both mid and hi are 5, and the single position is just copied.
      const size_t mid = std::min(lo + width, n),
                   hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      // The right-hand side is taken only when it is strictly less, so equal entries keep their
      // order.
      while (i < mid && j < hi)
        scratch[k++] =
            CompareEntries(entries[order[j]], entries[order[i]], locale) < 0
                ? order[j++]
                : order[i++];
      while (i < mid) scratch[k++] = order[i++];
      while (j < hi) scratch[k++] = order[j++];
    }
    order.swap(scratch);
  }
  // Entries are moved only now, each one once; during the merge the comparisons need them in their
  // old places.
  std::vector<ChrelDatabaseEntry> sorted;
  sorted.reserve(n);
  for (size_t i : order) sorted.push_back(std::move(entries[i]));
  entries.swap(sorted);
}

void ThrowPendingError(ChrelGlobals* context) {
  if (const uint32_t code = context->fPendingError) {
    // Cleared before the throw, or the next sort would report this failure again.
    context->fPendingError = 0;
    ThrowChrelException(code);
  }
}

}  // namespace

// ---- Building --------------------------------------------------------------

// The state of one building scan.
struct ChrelDatabase::Builder {
  ChrelDatabase* database;
  ChrelGlobals* context;
  ChrelDatabaseProgress progress;
  void* userData;
  ChrelCacheWriter* cache = nullptr;
  uint32_t index = 0;
  // The record holds over 24 KB of text, so it lives on the heap and is reused from file to file.
  std::unique_ptr<ChrelScanRecord> record{new ChrelScanRecord};

  void AddFromRecord() {
    // Files that appear after the fingerprint walk could exceed its count; the surplus gets no
    // entry. The test works because the built-ins are added later and do not count here.
    if (database->fEntries.size() >= database->fFileCount) return;
    ChrelDatabaseEntry entry(context);
    ChrelEntryFromRecord(context, *record, entry);
    database->fEntries.push_back(std::move(entry));
  }

  void File(const ChrelPath& path, const ChrelCalendarTime& date,
            bool recommended, bool mp) {
    // Called before the file is opened, with an index from 0: ten files give 0 to 9. The throw
    // lies outside the try blocks below, so it leaves the scan instead of skipping one file.
    if (progress && progress(index, database->fFileCount, userData) == 0)
      ThrowChrelException(kChrelAborted);
    ++index;
    try {
      ++database->fProfilesOpened;
      ChrelMakeScanRecord(context, path, date, recommended, mp, *record);
    } catch (const ChrelException& e) {
      if (cache) cache->WriteNull();
      if (PassesOn(e.Code())) throw;
      return;
    }
    try {
      // The record is cached before the entry is made. A file that ChrelEntryFromRecord refuses
      // for its version still gets its 'good' record, so the cache stays usable under other
      // version options.
      if (cache) {
        std::vector<uint8_t> bytes;
        try {
          bytes = ChrelEncodeCacheRecord(*record);
        } catch (const ChrelException& e) {
          if (PassesOn(e.Code())) throw;
          // A path the cache cannot hold keeps the record count right.
          cache->WriteNull();
        }
        // Empty bytes mean that the 'null' record has already been written for this file.
        if (!bytes.empty()) cache->Write(bytes);
      }
      AddFromRecord();
    } catch (const ChrelException& e) {
      if (PassesOn(e.Code())) throw;
    }
  }

  static void Visit(void* userData, const ChrelPath& path,
                    const ChrelCalendarTime& date, bool recommended, bool mp) {
    static_cast<Builder*>(userData)->File(path, date, recommended, mp);
  }

  void Scan() { ChrelScanProfileFolders(this, Visit, context); }

  // True when the cache matched and filled the entries.
  bool LoadCache(const ChrelPath& path) {
    ChrelCacheReader reader(path);
    ChrelCacheHeader header;
    reader.ReadHeader(header);
    if (header.magic != kChrelCacheMagic ||
        header.version != kChrelCacheVersion ||
        header.fileCount != database->fFileCount ||
        header.fingerprintCRC != database->fFingerprintCRC)
      return false;
    for (uint32_t i = 0; i < header.fileCount; ++i) {
      bool usable = false;
      if (!reader.ReadRecord(*record, usable) || !usable) continue;
      // A scan made while identities were not required leaves them zero for some large files. The
      // throw is caught in LoadOrScan, which then scans again and has them computed.
      if (context->fIdentitiesRequired && ChrelIDIsZero(record->identity))
        ThrowChrelException(kChrelGeneralFailure);
      try {
        AddFromRecord();
      } catch (const ChrelException& e) {
        // An entry refused here would be refused by a scan too, so the rest of the cache is still
        // used.
        if (PassesOn(e.Code())) throw;
      }
    }
    return true;
  }

  void LoadOrScan() {
    ChrelPath path;
    if (!ChrelGetCachePath(path)) {
      Scan();
      return;
    }
    try {
      if (LoadCache(path)) return;
    } catch (const ChrelException& e) {
      if (PassesOn(e.Code())) throw;
    }
    // Stale or unreadable: start the cache afresh.
    (void)ChrelDeleteFile(path);  // a missing file is fine
    // LoadCache may have added entries before it failed. Left in place, they would appear twice
    // and use up the limit in AddFromRecord.
    database->fEntries.clear();
    ChrelCacheWriter writer;
    ChrelCacheHeader header;
    header.fileCount = database->fFileCount;
    header.fingerprintCRC = database->fFingerprintCRC;
    try {
      writer.Create(path, header);
    } catch (const ChrelException& e) {
      if (PassesOn(e.Code())) throw;
      // `cache` is still null here, so this scan writes nothing.
      Scan();
      return;
    }
    cache = &writer;
    Scan();  // a failure abandons the half-written file
    // The writer is local to this method, so the pointer must not outlive it.
    cache = nullptr;
    try {
      writer.Commit();
    } catch (const ChrelException& e) {
      // The database is whole; only the cache is lost.
      if (PassesOn(e.Code())) throw;
    }
  }
};

ChrelDatabase::ChrelDatabase(ChrelGlobals* context) : ChrelRoot(context) {}

ChrelDatabase::~ChrelDatabase() = default;

void ChrelDatabase::Fingerprint() {
  FingerprintState state;
  ChrelScanProfileFolders(&state, FingerprintFile, fOwner);
  fFileCount = state.count;
  fFingerprintCRC = state.checksum.Result();
}

void ChrelDatabase::Build(ChrelDatabaseProgress progress, void* userData) {
  fEntries.clear();
  // Room for the whole list at once: 40 files reserve 57 places.
  fEntries.reserve(size_t(fFileCount) + kChrelBuiltinEntryCount);
  fProfilesOpened = 0;
  ChrelCheckStack(fOwner->fEvalContext, kChrelDatabaseStackNeed);
  Builder builder{this, fOwner, progress, userData};
  builder.LoadOrScan();
  // Has to follow the files, because AddFromRecord compares the size of the whole list with the
  // file count.
  AddBuiltins();
  SortAndHide();
}

void ChrelDatabase::AddBuiltins() {
  for (ChrelBuiltinList list :
       {ChrelBuiltinList::kRecommended, ChrelBuiltinList::kOthers}) {
    for (uint32_t i = 0; i < ChrelBuiltinCodeCount(list); ++i) {
      const uint32_t code = ChrelBuiltinCodeAt(list, i);
      // The reference is dropped at the end of each turn; the entry keeps the code, and
      // OpenEntryProfile fetches the profile again when it is needed.
      ChrelRef<ChrelProfile> profile(ChrelGetBuiltinProfile(fOwner, code));
      if (!profile) ThrowChrelException(kChrelGeneralFailure);
      ChrelProfile& p = *profile.Get();
      ChrelDatabaseEntry entry(fOwner);
      entry.fBuiltinCode = code;
      entry.fRecommended = list == ChrelBuiltinList::kRecommended;
      entry.fConverted = p.HasTag(ChrelFourCC("MS00"));
      entry.fDescription = p.Description();
      entry.fDeviceClass = p.DeviceClass();
      entry.fSpace = p.ColorSpace();
      entry.fConnectionSpace = p.ConnectionSpace();
      entry.fTechnology = p.Technology();
      p.Date(entry.fProfileDate);
      entry.fToPCS = p.CanConvertToPCS();
      entry.fFromPCS = p.CanConvertFromPCS();
      entry.fSceneOrVideo = p.IsSceneReferredOrVideo();
      p.ProfileID(entry.fIdentity);
      // Lets FindByID find built-ins in its first passes.
      entry.fIdentityUsable = true;
      fEntries.push_back(std::move(entry));
    }
  }
}

void ChrelDatabase::SortAndHide() {
  if (fEntries.size() <= 1) return;
  SortEntries(fEntries, false);
  ThrowPendingError(fOwner);
  // Equal descriptions are neighbours after the exact sort. Of three in a row the second is hidden
  // against the first and the third against the second, which leaves the first visible.
  for (size_t i = 1; i < fEntries.size(); ++i)
    if (fEntries[i].fDescription->Equals(*fEntries[i - 1].fDescription))
      fEntries[i].fHidden = true;
  // The second sort puts the list in locale order. It has to come after the hiding, which relies
  // on the exact order, and the flags move with their entries.
  SortEntries(fEntries, true);
  ThrowPendingError(fOwner);
}

ChrelDatabase* ChrelMakeDatabase(ChrelGlobals* context,
                                 ChrelDatabaseProgress progress,
                                 void* userData) {
  ChrelDatabase* database = new (context->Allocator()) ChrelDatabase(context);
  try {
    database->Fingerprint();
    database->Build(progress, userData);
  } catch (...) {
    delete database;
    throw;
  }
  return database;
}

void ChrelDatabase::Refresh(ChrelDatabaseProgress progress, void* userData) {
  const uint32_t count = fFileCount, crc = fFingerprintCRC;
  Fingerprint();
  // An unchanged fingerprint leaves the entries alone, so indexes obtained earlier still hold.
  // After a rebuild they may name other entries.
  if (count == fFileCount && crc == fFingerprintCRC) return;
  Build(progress, userData);
}

// ---- Lookups ---------------------------------------------------------------

ChrelProfile* ChrelDatabase::OpenEntryProfile(uint32_t index) {
  if (index >= fEntries.size()) ThrowChrelException(kChrelBadParameter);
  const ChrelDatabaseEntry& entry = fEntries[index];
  if (entry.IsBuiltin()) {
    ChrelProfile* profile = ChrelGetBuiltinProfile(fOwner, entry.fBuiltinCode);
    if (!profile) ThrowChrelException(kChrelMissingProfile);
    return profile;
  }
  return ChrelOpenFileProfile(fOwner, entry.fPath);
}

ChrelProfile* ChrelDatabase::FindByDescription(const ChrelString& query) {
  const bool singleByteQuery = query.DefaultUnicode() == nullptr;
  // The passes go from strict to loose, so an exact match late in the list wins over a loose one
  // near its start. A query that has Unicode text gets the first pass only.
  for (int pass = 1; pass <= 3; ++pass) {
    if (pass > 1 && !singleByteQuery) break;
    for (uint32_t i = 0; i < fEntries.size(); ++i) {
      const ChrelDatabaseEntry& e = fEntries[i];
      if (e.fHidden) continue;
      const bool hit = pass == 1 ? e.fDescription->Equals(query)
                       : pass == 2
                           ? e.fDescription->SingleByteEquals(query)
                           : e.fDescription->UnicodeMatchesSingleByte(query);
      if (hit) return OpenEntryProfile(i);
    }
  }
  return nullptr;
}

ChrelProfile* ChrelDatabase::FindByID(const uint8_t identity[16]) {
  // The passes try usable and visible entries, then usable ones, then visible ones, then the whole
  // list. A hidden entry with a usable identity thus wins over a visible one without. Hidden
  // entries are searched because they repeat a description, not necessarily an identity.
  for (int pass = 1; pass <= 4; ++pass) {
    const bool usableOnly = pass <= 2;
    const bool visibleOnly = pass == 1 || pass == 3;
    for (uint32_t i = 0; i < fEntries.size(); ++i) {
      const ChrelDatabaseEntry& e = fEntries[i];
      if (usableOnly && !e.fIdentityUsable) continue;
      if (visibleOnly && e.fHidden) continue;
      if (ChrelIDEqual(e.fIdentity, identity)) return OpenEntryProfile(i);
    }
  }
  return nullptr;
}

bool ChrelDatabase::AllIDsPresent() const {
  // An empty list gives true. One large file whose hashing was put off is enough for false.
  for (const ChrelDatabaseEntry& e : fEntries)
    if (ChrelIDIsZero(e.fIdentity)) return false;
  return true;
}

}  // namespace chrel
