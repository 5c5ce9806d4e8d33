// The profile database: the engine's catalogue of every profile file in
// the profile folders plus the built-in profiles, answering which profiles
// belong to a category, which has a description and which has an identity.
// Entries hold facts, not profiles; a profile is opened only when a lookup
// answers with it. Scanning means parsing every file, so what the database
// needs of each file is kept in a cache file in the user's colour folder
// and reused while the files and their dates stay the same.
#pragma once

#include <cstdint>
#include <vector>

#include "chrel/core/chrel_calendar_time.h"
#include "chrel/core/chrel_root.h"
#include "chrel/io/chrel_files.h"

namespace chrel {

class ChrelGlobals;
class ChrelProfile;
class ChrelString;

// Progress of a build: (running index, total, user data); 0 stops it with
// 'abrt'.
using ChrelDatabaseProgress = int32_t (*)(uint32_t index, uint32_t total,
                                          void* userData);

// Raw 'desc' and 'dscm' data kept per file, together.
inline constexpr uint32_t kChrelDescriptionBytes = 24576;
// The built-in profiles every database holds.
inline constexpr uint32_t kChrelBuiltinEntryCount = 17;
// Stack a build needs at its start.
inline constexpr size_t kChrelDatabaseStackNeed = 32912;

// What the database keeps of one profile file, as the cache file stores
// it.
struct ChrelScanRecord {
  ChrelPath path;
  ChrelCalendarTime fileDate;
  bool recommended = false;
  bool mp = false;
  bool converted = false;
  uint32_t size = 0;
  uint32_t version = 0;
  uint32_t deviceClass = 0;
  uint32_t space = 0;
  uint32_t connectionSpace = 0;
  uint32_t technology = 0;
  ChrelCalendarTime profileDate;
  uint32_t platform = 0;
  bool toPCS = false;
  bool fromPCS = false;
  bool sceneOrVideo = false;
  bool filled = true;
  bool headerIDValid = false;
  uint8_t identity[16] = {};
  // 'desc' data at 0, 'dscm' data right after it.
  uint32_t descLength = 0;
  uint32_t dscmLength = 0;
  uint8_t text[kChrelDescriptionBytes];
};

class ChrelDatabaseEntry {
 public:
  explicit ChrelDatabaseEntry(ChrelGlobals* context) : fOwner(context) {}
  ~ChrelDatabaseEntry();
  // A copy takes one more reference to the description and its own path.
  ChrelDatabaseEntry(const ChrelDatabaseEntry& other);
  ChrelDatabaseEntry& operator=(const ChrelDatabaseEntry&) = delete;
  ChrelDatabaseEntry(ChrelDatabaseEntry&& other) noexcept;
  ChrelDatabaseEntry& operator=(ChrelDatabaseEntry&& other) noexcept;

  // Forgets the description and the path without releasing them.
  void Detach();

  // Whether the entry belongs to the selector's category; 'gen ' for a
  // selector that names none.
  [[nodiscard]] bool Matches(uint32_t selector, bool includeMP) const;

  bool IsBuiltin() const { return fBuiltinCode != 0; }

  ChrelGlobals* fOwner;
  uint32_t fBuiltinCode = 0;
  ChrelPath fPath;  // empty for a built-in
  ChrelCalendarTime fFileDate;
  bool fRecommended = false;
  bool fMP = false;
  bool fConverted = false;
  uint32_t fDeviceClass = 0;
  uint32_t fSpace = 0;
  uint32_t fConnectionSpace = 0;
  uint32_t fTechnology = 0;
  ChrelCalendarTime fProfileDate;
  bool fToPCS = false;
  bool fFromPCS = false;
  bool fSceneOrVideo = false;
  bool fFilled = true;
  ChrelString* fDescription = nullptr;  // one reference
  uint8_t fIdentity[16] = {};
  bool fIdentityUsable = false;
  bool fHidden = false;
};

// True for a code of the selector table.
[[nodiscard]] bool ChrelIsKnownSelector(uint32_t selector);

class ChrelDatabase : public ChrelRoot {
 public:
  explicit ChrelDatabase(ChrelGlobals* context);
  ~ChrelDatabase() override;

  // Rebuilds the entries when the fingerprint of the folders changed.
  void Refresh(ChrelDatabaseProgress progress, void* userData);

  // The profile of the first matching entry (one reference), or null.
  [[nodiscard]] ChrelProfile* FindByDescription(const ChrelString& query);
  [[nodiscard]] ChrelProfile* FindByID(const uint8_t identity[16]);
  // True when no entry has an all-zero identity.
  [[nodiscard]] bool AllIDsPresent() const;
  // The built-in profile for its code, or the file's profile.
  [[nodiscard]] ChrelProfile* OpenEntryProfile(uint32_t index);

  uint32_t EntryCount() const { return uint32_t(fEntries.size()); }
  const ChrelDatabaseEntry& Entry(uint32_t index) const {
    return fEntries[index];
  }
  uint32_t FileCount() const { return fFileCount; }
  uint32_t FingerprintCRC() const { return fFingerprintCRC; }
  // Profile files opened by the last build (none when the cache served).
  uint32_t ProfilesOpened() const { return fProfilesOpened; }

 private:
  friend ChrelDatabase* ChrelMakeDatabase(ChrelGlobals*, ChrelDatabaseProgress,
                                          void*);
  struct Builder;

  void Fingerprint();
  void Build(ChrelDatabaseProgress progress, void* userData);
  void AddBuiltins();
  void SortAndHide();

  uint32_t fFileCount = 0;
  uint32_t fFingerprintCRC = 0;
  std::vector<ChrelDatabaseEntry> fEntries;
  uint32_t fProfilesOpened = 0;
};

// A new database, fingerprinted and filled; a failure deletes it and
// passes on.
[[nodiscard]] ChrelDatabase* ChrelMakeDatabase(ChrelGlobals* context,
                                               ChrelDatabaseProgress progress,
                                               void* userData);

// The scan record of one profile file ('bPro' for a file without a usable
// description).
void ChrelMakeScanRecord(ChrelGlobals* context, const ChrelPath& path,
                         const ChrelCalendarTime& fileDate, bool recommended,
                         bool mp, ChrelScanRecord& record);

// An entry from a record: 'uPro' for a major version outside 'minV' to
// 'maxV' or of 3.
void ChrelEntryFromRecord(ChrelGlobals* context, const ChrelScanRecord& record,
                          ChrelDatabaseEntry& entry);

}  // namespace chrel
