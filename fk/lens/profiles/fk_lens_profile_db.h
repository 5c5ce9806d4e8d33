// The lens-profile database: the ".LCP" files of the "LensProfiles"
// folders as a folder-backed cache with an index of descriptive fields per
// file, so that matching an image to its best profile, listing makes,
// lenses and profiles, and finding a stored profile id again read only the
// index. A whole profile is parsed only when asked for. No lock: the
// lens-profile manager serialises every call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_string.h"
#include "fk/lens/fk_file_system_db_cache.h"
#include "fk/lens/fk_lens_profile_setup.h"
#include "fk/lens/profiles/fk_lens_profile.h"

class fk_directory;
class fk_file_system;
class fk_lens_profile_match_key;

// What the index knows of one profile.
struct fk_lens_profile_entry {
  bool fValid = false;
  dng_utf8_string fFileName;
  dng_utf8_string fPath;
  dng_md5_fingerprint fFileDigest;
  fk_lens_profile_info fInfo;
};

class fk_lens_profile_db : public fk_file_system_db_cache<fk_lens_profile> {
 public:
  static constexpr uint32_t kLoadedLimit = 201;

  // The user's "LensProfiles" folder (made when missing, also the index's
  // home) and the shared one when it exists.
  explicit fk_lens_profile_db(fk_file_system& fileSystem);
  // Roots given by the caller; `shared` may be null.
  fk_lens_profile_db(fk_file_system& fileSystem, const fk_directory& user,
                     const fk_directory* shared);

  // True when the profile set changed; false on any failure.
  bool Refresh();

  [[nodiscard]] bool GetProfileInfo(uint32_t item, fk_lens_profile_info& info);
  std::unique_ptr<fk_lens_profile> GetProfile(uint32_t item);
  fk_lens_profile_id GetProfileID(uint32_t item);
  int32_t FindItemOfProfileID(const fk_lens_profile_id& id);
  // Throws on an empty list.
  int32_t GetIndexWithHighestModTime(const std::vector<uint32_t>& items) const;

  fk_lens_profile_id FindBestMatch(const fk_lens_profile_match_key& key);
  fk_lens_profile_id FindBestMatchForLensMake(
      const dng_utf8_string& make, const fk_lens_profile_match_key& key);
  fk_lens_profile_id FindBestMatchForLens(const dng_utf8_string& make,
                                          const dng_utf8_string& lens,
                                          const fk_lens_profile_match_key& key);

  bool ListLensMakes(const fk_lens_profile_match_key& key,
                     std::vector<dng_utf8_string>& makes);
  bool ListLensNames(const dng_utf8_string& make,
                     const fk_lens_profile_match_key& key,
                     std::vector<dng_utf8_string>& names);
  bool ListProfileNames(const dng_utf8_string& make,
                        const dng_utf8_string& lens,
                        const fk_lens_profile_match_key& key,
                        std::vector<dng_utf8_string>& names);
  bool ListProfileIDs(const dng_utf8_string& make, const dng_utf8_string& lens,
                      const fk_lens_profile_match_key& key,
                      std::vector<fk_lens_profile_id>& ids);

  static int32_t ScoreMatch(const fk_lens_profile_match_key& key,
                            const fk_lens_profile_info& info, bool hasID,
                            bool hasName, bool distinctive, bool hasInfo,
                            bool strict, bool noLens);

  // The entry decoded from the index fields (cached); false without one.
  [[nodiscard]] bool GetEntryRecord(uint32_t item,
                                    fk_lens_profile_entry& entry);

 protected:
  void ParseFields(const fk_file& file, fk_index_fields& fields) override;
  std::unique_ptr<fk_lens_profile> LoadTyped(const fk_file& file) override;

 private:
  // Items of the key's raw kind whose lens make qualifies for `make`.
  template <class F>
  void ForEachOfMake(const dng_utf8_string& make,
                     const fk_lens_profile_match_key& key, F&& f);
  fk_lens_profile_id BestOf(const fk_lens_profile_match_key& key,
                            const dng_utf8_string& make,
                            const dng_utf8_string* lens);

  bool fFirstRefresh = true;
  std::vector<fk_lens_profile_id> fIdCache;
  std::vector<fk_lens_profile_entry> fEntryCache;
};
