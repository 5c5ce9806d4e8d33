// The two process-wide lens-profile services. The manager owns the
// lens-profile database and its caches (best match per key, item per id,
// interpolated node per key) and answers for a negative: its profile, its
// sensor resolution, its interpolated node. The default manager keeps the
// user's per-lens defaults, one "LensDefault_<16 hex>.xmp" file each.
// Each serialises its calls under its own mutex; neither holds the other's.
// Their queries never throw to callers: they answer empty.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dng/base/dng_mutex.h"
#include "dng/base/dng_point.h"
#include "fk/lens/fk_lens_profile_setup.h"
#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/lens/profiles/fk_lens_profile_cache.h"
#include "fk/lens/profiles/fk_lens_profile_db.h"
#include "fk/lens/profiles/fk_lens_profile_interpolator.h"
#include "fk/lens/profiles/fk_lens_profile_match_key.h"
#include "fk/runtime/fk_file_system.h"

class dng_negative;
class fk_directory;

class fk_lens_profile_manager {
 public:
  // The singleton's life; out-of-order calls are program errors.
  static void Initialize();
  static fk_lens_profile_manager& Get();
  static void Terminate();
  static bool IsInitialized();

  // Over a database the caller made (tests give their own roots).
  explicit fk_lens_profile_manager(std::unique_ptr<fk_lens_profile_db> db);
  ~fk_lens_profile_manager();

  // True when the profile set changed.
  bool Refresh();
  uint32_t ItemCount();
  std::unique_ptr<fk_lens_profile> GetProfile(uint32_t item);
  bool GetProfileInfo(uint32_t item, fk_lens_profile_info& info);

  int32_t FindItemOfProfileID(const fk_lens_profile_id& id);
  std::unique_ptr<fk_lens_profile> GetProfileByID(const fk_lens_profile_id& id);
  bool GetProfileInfoByID(const fk_lens_profile_id& id,
                          fk_lens_profile_info& info);
  bool ResolveProfileID(const fk_lens_profile_id& id,
                        fk_lens_profile_id& resolved);

  // Cached per key.
  fk_lens_profile_id FindBestMatch(const fk_lens_profile_match_key& key);

  // One of the database's uncached queries (the lists, the matches for a
  // make or a lens) under the lock, after a refresh when one is due:
  // Query(&fk_lens_profile_db::ListLensMakes, key, makes).
  template <class R, class... P, class... A>
  R Query(R (fk_lens_profile_db::*query)(P...), A&&... args) {
    dng_mutex_guard guard(fMutex);
    LazyRefresh();
    return (fDb.get()->*query)(std::forward<A>(args)...);
  }

  dng_point_real64 GetSensorResolution(const dng_negative& negative,
                                       bool& unreliableModel);
  // Shared and immutable: every render of an image asks again.
  std::shared_ptr<const fk_lens_profile_node> GetInterpolatedNode(
      const fk_lens_profile_interpolator_key& key, fk_lens_profile& profile);

 private:
  void LazyRefresh();
  bool InnerRefresh();
  int32_t FindItemLocked(const fk_lens_profile_id& id);

  dng_mutex fMutex{"fk_lens_profile_manager", 32};
  fk_lens_profile_cache<fk_lens_profile_match_key, fk_lens_profile_id>
      fMatchCache{4, 8};
  fk_lens_profile_cache<fk_lens_profile_id, int32_t> fIdCache{4, 8};
  fk_lens_profile_cache<fk_lens_profile_interpolator_key,
                        std::shared_ptr<const fk_lens_profile_node>>
      fNodeCache{8, 8};
  std::unique_ptr<fk_lens_profile_db> fDb;
  bool fNeedsRefresh = true;
};

// One per-lens default: the camera and lens, and the setting to apply.
struct fk_lens_profile_default {
  fk_lens_profile_match_key fKey;
  fk_lens_profile_setting fSetting;

  bool CanBeStored() const {
    return fKey.IsValid() && !fSetting.fProfile.IsEmpty();
  }
  bool operator==(const fk_lens_profile_default& o) const {
    return fKey == o.fKey && fSetting == o.fSetting;
  }
};

// "LensDefault_" + 16 upper-case hex digits of the folded key digest + ".xmp".
dng_utf8_string LensDefaultFileName(const fk_lens_profile_match_key& key);

class fk_lens_profile_default_manager {
 public:
  static void Initialize();
  static fk_lens_profile_default_manager& Get();
  static void Terminate();
  static bool IsInitialized();

  // Over the user's "LensProfileDefaults" folder, or a given one.
  fk_lens_profile_default_manager();
  explicit fk_lens_profile_default_manager(const fk_directory& folder);
  ~fk_lens_profile_default_manager();

  // Reads every default file now; false when one did not read.
  bool Reload();
  bool GetDefault(const fk_lens_profile_match_key& key,
                  fk_lens_profile_default& value);
  bool HasDefault(const fk_lens_profile_match_key& key);
  // Kept in memory and written to its file (replaced whole).
  bool SetDefault(const fk_lens_profile_default& value);
  bool RemoveDefault(const fk_lens_profile_match_key& key);
  bool Reset(bool deleteFiles);

  // Tests make a write fail midway.
  void SetWriteFunction(fk_write_function write) { fWrite = std::move(write); }

 private:
  void EnsureLoaded();
  bool Load();
  std::unique_ptr<fk_directory> Folder() const;
  int32_t Find(const fk_lens_profile_match_key& key) const;

  dng_mutex fMutex{"fk_lens_profile_default_manager", 32};
  std::unique_ptr<fk_directory> fFolder;  // null: the engine's
  std::vector<fk_lens_profile_default> fDefaults;
  bool fNeedsLoad = true;
  fk_write_function fWrite;
};

// The id to use by default: the user's default for the key, else the best
// match; empty on any failure.
fk_lens_profile_id GetDefaultLensProfile(const fk_lens_profile_match_key& key);
fk_lens_profile_id GetDefaultLensProfile(const dng_negative& negative);
bool IsProfileCompatible(const fk_lens_profile_id& id,
                         const fk_lens_profile_match_key& key);
bool IsProfileUsable(const fk_lens_profile_id& id,
                     const fk_lens_profile_match_key& key);
