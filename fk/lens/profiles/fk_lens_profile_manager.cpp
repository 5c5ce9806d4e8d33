/*
 * Answers the program's questions about lens profiles and about the default settings stored per
 * match key. Two global managers do the work: one puts locking, a lazy first refresh and caches in
 * front of the profile database, the other keeps a list of defaults in memory backed by one XMP
 * file each. The settings code reaches both through gProfileServices, which is registered when
 * either manager is initialised and withdrawn when the last one terminates. Queries mostly turn
 * exceptions into false, null or an empty id, so callers see "not found" and "failed" alike. The
 * free functions at the end combine the two, a stored default going before a best match.
 */
#include "fk/lens/profiles/fk_lens_profile_manager.h"

#include <cstdio>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_stream.h"
#include "fk/lens/profiles/fk_lens_profile_db.h"
#include "fk/lens/profiles/fk_sensor_format.h"
#include "fk/settings/fk_xmp.h"
#include "fk/settings/fk_xmp_settings_io.h"
#include "xmp/XMPNamespaces.h"

namespace {

// Holds the mutex for a scope and releases it on every way out, exceptions included. Copying is
// barred because a copy would release a second time.
class lock {
 public:
  explicit lock(dng_mutex& m) : fMutex(m) { fMutex.Acquire(); }
  ~lock() { fMutex.Release(); }
  lock(const lock&) = delete;
  lock& operator=(const lock&) = delete;

 private:
  dng_mutex& fMutex;
};

// No mutex guards these two pointers, so Initialize and Terminate must not run while another
// thread is using a manager.
std::unique_ptr<fk_lens_profile_manager> gManager;
std::unique_ptr<fk_lens_profile_default_manager> gDefaultManager;

// What the settings ask, answered by the two managers.
class manager_services : public fk_lens_profile_services {
 public:
  // Each answer here copes with its manager being absent, since one manager may be running without
  // the other.
  bool ResolveProfileID(const fk_lens_profile_id& id,
                        fk_lens_profile_id& resolved) override {
    return gManager && gManager->ResolveProfileID(id, resolved);
  }
  fk_lens_profile_id FindBestMatch(
      const fk_lens_profile_match_key& key) override {
    return gManager ? gManager->FindBestMatch(key) : fk_lens_profile_id();
  }
  bool GetDefault(const fk_lens_profile_match_key& key,
                  fk_lens_profile_setting& setting) override {
    if (!gDefaultManager) return false;
    // The first request loads the defaults, and that throws when there is no folder for them.
    try {
      fk_lens_profile_default d;
      if (!gDefaultManager->GetDefault(key, d)) return false;
      setting = d.fSetting;
      return true;
    } catch (const dng_exception&) {
      return false;
    }
  }
  bool IsProfileCompatible(const fk_lens_profile_id& id,
                           const fk_lens_profile_match_key& key) override {
    // The leading :: picks the free function; without it the member would call itself without end.
    return ::IsProfileCompatible(id, key);
  }
  bool GetProfileInfo(const fk_lens_profile_id& id,
                      fk_lens_profile_info& info) override {
    try {
      return gManager && gManager->GetProfileInfoByID(id, info);
    } catch (const dng_exception&) {
      return false;
    }
  }
  std::unique_ptr<fk_lens_profile> GetProfile(
      const fk_lens_profile_id& id) override {
    try {
      return gManager ? gManager->GetProfileByID(id) : nullptr;
    } catch (const dng_exception&) {
      return nullptr;
    }
  }
  bool ListLensNames(const dng_utf8_string& make,
                     const fk_lens_profile_match_key& key,
                     std::vector<dng_utf8_string>& names) override {
    return gManager && gManager->Query(&fk_lens_profile_db::ListLensNames, make,
                                       key, names);
  }
  bool ListProfileNames(const dng_utf8_string& make,
                        const dng_utf8_string& lens,
                        const fk_lens_profile_match_key& key,
                        std::vector<dng_utf8_string>& names) override {
    return gManager && gManager->Query(&fk_lens_profile_db::ListProfileNames,
                                       make, lens, key, names);
  }
  bool ListProfileIDs(const dng_utf8_string& make, const dng_utf8_string& lens,
                      const fk_lens_profile_match_key& key,
                      std::vector<fk_lens_profile_id>& ids) override {
    return gManager && gManager->Query(&fk_lens_profile_db::ListProfileIDs,
                                       make, lens, key, ids);
  }
  bool HasDefault(const fk_lens_profile_match_key& key) override {
    try {
      return gDefaultManager && gDefaultManager->HasDefault(key);
    } catch (const dng_exception&) {
      return false;
    }
  }
};

manager_services gProfileServices;

// Load and Reset both pick files by this test, so anything else in the folder is neither read nor
// deleted. Case is ignored.
bool HasDefaultFileName(const dng_utf8_string& name) {
  return name.HasPrefix("LensDefault_", false) && name.HasSuffix(".xmp", false);
}

}  // namespace

// ---- manager life

void fk_lens_profile_manager::Initialize() {
  if (gManager)
    ThrowProgramError(
        "fk_lens_profile_manager::Initialize called more than once in row!");
  // The file system is checked before gManager is set, so after a failure here Initialize can be
  // called again.
  fk_file_system* fs = fk_file_system::Get();
  if (!fs) ThrowProgramError("No file system");
  gManager = std::make_unique<fk_lens_profile_manager>(
      std::make_unique<fk_lens_profile_db>(*fs));
  SetLensProfileServices(&gProfileServices);
}

fk_lens_profile_manager& fk_lens_profile_manager::Get() {
  if (!gManager)
    ThrowProgramError(
        "fk_lens_profile_manager::Get () called without initialization!");
  return *gManager;
}

void fk_lens_profile_manager::Terminate() {
  if (!gManager)
    ThrowProgramError(
        "fk_lens_profile_manager::Terminate called without initialization!");
  // The services stay registered while the other manager still lives. They are withdrawn before
  // the manager is destroyed.
  if (!gDefaultManager) SetLensProfileServices(nullptr);
  gManager.reset();
}

bool fk_lens_profile_manager::IsInitialized() { return gManager != nullptr; }

fk_lens_profile_manager::fk_lens_profile_manager(
    std::unique_ptr<fk_lens_profile_db> db)
    : fDb(std::move(db)) {}

fk_lens_profile_manager::~fk_lens_profile_manager() = default;

// ---- manager queries

bool fk_lens_profile_manager::InnerRefresh() {
  try {
    const bool changed = fDb->Refresh();
    if (changed) {
      fMatchCache.Clear();
      fIdCache.Clear();
      fNodeCache.Clear();
    }
    return changed;
  } catch (const dng_exception&) {
    return false;
  }
}

void fk_lens_profile_manager::LazyRefresh() {
  if (!fNeedsRefresh) return;
  // Cleared before the attempt, so a refresh that fails is not repeated by each query that
  // follows.
  fNeedsRefresh = false;
  (void)InnerRefresh();  // a later Refresh reports changes
}

bool fk_lens_profile_manager::Refresh() {
  lock l(fMutex);
  fNeedsRefresh = false;
  return InnerRefresh();
}

// Item numbers belong to the current profile set; a caller must not carry them past a Refresh that
// returned true.
uint32_t fk_lens_profile_manager::ItemCount() {
  lock l(fMutex);
  LazyRefresh();
  return fDb->ItemCount();
}

std::unique_ptr<fk_lens_profile> fk_lens_profile_manager::GetProfile(
    uint32_t item) {
  lock l(fMutex);
  LazyRefresh();
  return fDb->GetProfile(item);
}

bool fk_lens_profile_manager::GetProfileInfo(uint32_t item,
                                             fk_lens_profile_info& info) {
  lock l(fMutex);
  LazyRefresh();
  return fDb->GetProfileInfo(item, info);
}

// Expects fMutex to be held. The result is an item number, or -1 for an id the database does not
// have; a remembered -1 stands until a refresh finds a change and clears the cache.
int32_t fk_lens_profile_manager::FindItemLocked(const fk_lens_profile_id& id) {
  int32_t item = -1;
  if (fIdCache.Lookup(id, item)) return item;
  LazyRefresh();
  item = fDb->FindItemOfProfileID(id);
  fIdCache.Insert(id, item);  // misses are remembered too
  return item;
}

// Gives -1 both for an unknown id and for a failure.
int32_t fk_lens_profile_manager::FindItemOfProfileID(
    const fk_lens_profile_id& id) {
  lock l(fMutex);
  try {
    return FindItemLocked(id);
  } catch (const dng_exception&) {
    return -1;
  }
}

std::unique_ptr<fk_lens_profile> fk_lens_profile_manager::GetProfileByID(
    const fk_lens_profile_id& id) {
  if (id.IsEmpty()) return nullptr;
  lock l(fMutex);
  try {
    const int32_t item = FindItemLocked(id);
    return item >= 0 ? fDb->GetProfile(uint32_t(item)) : nullptr;
  } catch (const dng_exception&) {
    return nullptr;
  }
}

bool fk_lens_profile_manager::GetProfileInfoByID(const fk_lens_profile_id& id,
                                                 fk_lens_profile_info& info) {
  if (id.IsEmpty()) return false;
  lock l(fMutex);
  try {
    const int32_t item = FindItemLocked(id);
    return item >= 0 && fDb->GetProfileInfo(uint32_t(item), info);
  } catch (const dng_exception&) {
    return false;
  }
}

bool fk_lens_profile_manager::ResolveProfileID(const fk_lens_profile_id& id,
                                               fk_lens_profile_id& resolved) {
  if (id.IsEmpty()) return false;
  lock l(fMutex);
  try {
    const int32_t item = FindItemLocked(id);
    if (item < 0) return false;
    // The id is read back from the database instead of being copied from the request. When the
    // result is false, resolved is left as it was.
    resolved = fDb->GetProfileID(uint32_t(item));
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}

fk_lens_profile_id fk_lens_profile_manager::FindBestMatch(
    const fk_lens_profile_match_key& key) {
  if (!key.IsValid()) return fk_lens_profile_id();
  lock l(fMutex);
  try {
    fk_lens_profile_id id;
    if (fMatchCache.Lookup(key, id)) return id;
    LazyRefresh();
    id = fDb->FindBestMatch(key);
    // An empty id is cached as well, so an image without a match is not searched for again. An
    // exception skips this line, and the next call tries afresh.
    fMatchCache.Insert(key, id);
    return id;
  } catch (const dng_exception&) {
    return fk_lens_profile_id();
  }
}

dng_point_real64 fk_lens_profile_manager::GetSensorResolution(
    const dng_negative& negative, bool& unreliableModel) {
  return SensorTableResolution(negative, unreliableModel);
}

// Returns a shared node, which stays alive for its holder even after a refresh clears fNodeCache.
// Interpolation runs under the lock.
std::shared_ptr<const fk_lens_profile_node>
fk_lens_profile_manager::GetInterpolatedNode(
    const fk_lens_profile_interpolator_key& key, fk_lens_profile& profile) {
  if (!key.IsValid()) return nullptr;
  lock l(fMutex);
  try {
    std::shared_ptr<const fk_lens_profile_node> node;
    if (fNodeCache.Lookup(key, node)) return node;
    // Keeps a node made from one profile from being cached under another profile's key. A cache
    // hit returns before this test.
    if (!(key.fId == profile.GetId())) return nullptr;
    node = profile.Interpolate(
        key, LensProfileUsesRequestedAperture(profile.Info()));
    // Null is not cached, so a request that yields no node is worked out again each time.
    if (node) fNodeCache.Insert(key, node);
    return node;
  } catch (const dng_exception&) {
    return nullptr;
  }
}

std::shared_ptr<const fk_lens_profile_node>
fk_lens_profile::GetInterpolatedNode(const dng_negative& negative) {
  try {
    const fk_lens_profile_interpolator_key key(*this, negative);
    // Without a manager the node is still made, only not cached.
    if (fk_lens_profile_manager::IsInitialized())
      return fk_lens_profile_manager::Get().GetInterpolatedNode(key, *this);
    return Interpolate(key, LensProfileUsesRequestedAperture(fInfo));
  } catch (const dng_exception&) {
    return nullptr;
  }
}

// ---- defaults

dng_utf8_string LensDefaultFileName(const fk_lens_profile_match_key& key) {
  char name[64] = "LensDefault_";
  const uint8_t* d = key.Digest().data;
  for (int i = 0; i < 8; ++i)
    std::snprintf(name + 12 + 2 * i, 3, "%02X", unsigned(d[i] ^ d[i + 8]));
  std::snprintf(name + 28, sizeof(name) - 28, ".xmp");
  dng_utf8_string s;
  s.AssignText(name);
  return s;
}

void fk_lens_profile_default_manager::Initialize() {
  if (gDefaultManager)
    ThrowProgramError(
        "fk_lens_profile_default_manager::Initialize called more than once "
        "in row!");
  gDefaultManager = std::make_unique<fk_lens_profile_default_manager>();
  SetLensProfileServices(&gProfileServices);
}

fk_lens_profile_default_manager& fk_lens_profile_default_manager::Get() {
  if (!gDefaultManager)
    ThrowProgramError(
        "fk_lens_profile_default_manager::Get () called without "
        "initialization!");
  return *gDefaultManager;
}

void fk_lens_profile_default_manager::Terminate() {
  if (!gDefaultManager)
    ThrowProgramError(
        "fk_lens_profile_default_manager::Terminate called without "
        "initialization!");
  // Mirrors the other Terminate: whichever manager goes last withdraws the services.
  if (!gManager) SetLensProfileServices(nullptr);
  gDefaultManager.reset();
}

bool fk_lens_profile_default_manager::IsInitialized() {
  return gDefaultManager != nullptr;
}

fk_lens_profile_default_manager::fk_lens_profile_default_manager() = default;

fk_lens_profile_default_manager::fk_lens_profile_default_manager(
    const fk_directory& folder)
    : fFolder(folder.Clone()) {}

fk_lens_profile_default_manager::~fk_lens_profile_default_manager() = default;

// Gives the folder passed to the constructor, or else the engine's own one. The result is never
// null, as a missing folder throws.
std::unique_ptr<fk_directory> fk_lens_profile_default_manager::Folder() const {
  if (fFolder) return fFolder->Clone();
  std::unique_ptr<fk_directory> folder =
      GetEngineDataFolder(fk_folder_lens_profile_defaults, true, true);
  if (!folder) ThrowProgramError("No lens profile defaults folder");
  return folder;
}

// Expects fMutex to be held. The flag is cleared first, so the files are read once; Reload picks
// up later changes on disk.
void fk_lens_profile_default_manager::EnsureLoaded() {
  if (!fNeedsLoad) return;
  fNeedsLoad = false;
  (void)Load();  // files that do not read are left out
}

bool fk_lens_profile_default_manager::Reload() {
  lock l(fMutex);
  fNeedsLoad = false;
  return Load();
}

// Runs with fMutex held while Reset acquires it again, so the mutex must allow the same thread to
// lock it twice. Clearing first matters because the loop appends: without it a reload would double
// the list.
bool fk_lens_profile_default_manager::Load() {
  (void)Reset(false);  // only memory: nothing can fail
  const std::unique_ptr<fk_directory> folder = Folder();
  dng_utf8_string_list names;
  folder->List(names, nullptr);
  bool all = true;
  for (uint32_t i = 0; i < names.Count(); ++i) {
    if (!HasDefaultFileName(names[i])) continue;
    // Each file has its own try, so a bad one only turns the result false and the rest still load.
    // Failure to get or list the folder is not caught here and reaches the caller.
    try {
      std::unique_ptr<fk_file> file = folder->File(names[i].Text(), false);
      std::unique_ptr<dng_stream> stream = file->OpenStream(0, 4096);
      std::unique_ptr<dng_memory_block> bytes =
          ReadLensProfileBytes(*stream);  // a default is small too
      if (!bytes) ThrowDngError(100002);
      dng_host host;
      fk_xmp xmp(DefaultMemoryAllocator());
      xmp.ParseBuffer(host, bytes->Data(), bytes->ByteCount());
      const fk_xmp_params_reader reader(xmp, kXMP_NS_FennickSettings);
      fk_lens_profile_default d;
      // A default enters the list only when both its key and its setting were read.
      if (!d.fKey.Read(reader) || !d.fSetting.Read(reader))
        ThrowDngError(100002);
      fDefaults.push_back(d);
    } catch (const dng_exception&) {
      all = false;
    }
  }
  return all;
}

// The hash sorts out most entries cheaply and the full comparison decides. Among equal keys the
// first in the list wins.
int32_t fk_lens_profile_default_manager::Find(
    const fk_lens_profile_match_key& key) const {
  for (size_t i = 0; i < fDefaults.size(); ++i)
    if (fDefaults[i].fKey.Hash32() == key.Hash32() && fDefaults[i].fKey == key)
      return int32_t(i);
  return -1;
}

bool fk_lens_profile_default_manager::GetDefault(
    const fk_lens_profile_match_key& key, fk_lens_profile_default& value) {
  if (!key.IsValid()) return false;
  lock l(fMutex);
  EnsureLoaded();
  const int32_t i = Find(key);
  if (i < 0) return false;
  value = fDefaults[size_t(i)];
  return true;
}

bool fk_lens_profile_default_manager::HasDefault(
    const fk_lens_profile_match_key& key) {
  if (!key.IsValid()) return false;
  lock l(fMutex);
  EnsureLoaded();
  return Find(key) >= 0;
}

// Memory is updated first, then the file. A false after the CanBeStored test therefore speaks of
// the file only: the new value already answers GetDefault.
bool fk_lens_profile_default_manager::SetDefault(
    const fk_lens_profile_default& value) {
  if (!value.CanBeStored()) return false;
  lock l(fMutex);
  EnsureLoaded();
  // Replacing in place keeps one entry per key.
  const int32_t i = Find(value.fKey);
  if (i >= 0)
    fDefaults[size_t(i)] = value;
  else
    fDefaults.push_back(value);
  try {
    fk_xmp xmp(DefaultMemoryAllocator());
    fk_xmp_params_writer writer(xmp, kXMP_NS_FennickSettings);
    writer.SetText("What", "LensProfileDefaultSettings");
    char version[16];
    std::snprintf(version, sizeof(version), "%u.%u", 6u, 3u);
    writer.SetText("Version", version);
    value.fKey.Write(writer);
    value.fSetting.Write(writer);
    std::unique_ptr<dng_memory_block> block =
        xmp.SerializeToBlock(true, 0, 4096);
    if (!block) return false;
    // The name depends on the key alone, so storing the same key again replaces its earlier file.
    const std::string path = std::string(Folder()->Path().Text()) + "/" +
                             LensDefaultFileName(value.fKey).Text();
    // Replaced whole: a failure midway keeps the user's old default.
    return ReplaceFileWhole(path, block->Data(), block->ByteCount(), fWrite);
  } catch (const dng_exception&) {
    return false;
  }
}

// False means that no such default was listed, or that its file was not found or not deleted. In
// the latter cases the entry has already left memory.
bool fk_lens_profile_default_manager::RemoveDefault(
    const fk_lens_profile_match_key& key) {
  if (!key.IsValid()) return false;
  lock l(fMutex);
  EnsureLoaded();
  const int32_t i = Find(key);
  if (i < 0) return false;
  fDefaults.erase(fDefaults.begin() + i);
  try {
    std::unique_ptr<fk_file> file;
    if (!Folder()->FindFile(LensDefaultFileName(key).Text(), file))
      return false;
    file->Delete();
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}

// With false only the list is emptied, and the files can be loaded again. With true the matching
// files are deleted as well, carrying on past those that fail; a file left behind comes back with
// the next Load.
bool fk_lens_profile_default_manager::Reset(bool deleteFiles) {
  lock l(fMutex);
  fDefaults.clear();
  if (!deleteFiles) return true;
  const std::unique_ptr<fk_directory> folder = Folder();
  dng_utf8_string_list names;
  folder->List(names, nullptr);
  bool ok = true;
  for (uint32_t i = 0; i < names.Count(); ++i) {
    if (!HasDefaultFileName(names[i])) continue;
    try {
      folder->File(names[i].Text(), false)->Delete();
    } catch (const dng_exception&) {
      ok = false;
    }
  }
  return ok;
}

// ---- free functions

fk_lens_profile_id GetDefaultLensProfile(const fk_lens_profile_match_key& key) {
  try {
    fk_lens_profile_default d;
    // A stored default settles the matter, even when the profile id in it is empty. Get throws
    // when its manager is not initialised, so without the default manager the result is an empty
    // id and no best match is tried.
    if (fk_lens_profile_default_manager::Get().GetDefault(key, d))
      return d.fSetting.fProfile;
    return fk_lens_profile_manager::Get().FindBestMatch(key);
  } catch (const dng_exception&) {
    return fk_lens_profile_id();
  }
}

fk_lens_profile_id GetDefaultLensProfile(const dng_negative& negative) {
  try {
    fk_lens_profile_match_key key;
    key.FromNegative(negative);
    return GetDefaultLensProfile(key);
  } catch (const dng_exception&) {
    return fk_lens_profile_id();
  }
}

// Needs only the index fields, so no profile is parsed. An unknown id counts as not compatible.
bool IsProfileCompatible(const fk_lens_profile_id& id,
                         const fk_lens_profile_match_key& key) {
  try {
    fk_lens_profile_info info;
    return fk_lens_profile_manager::Get().GetProfileInfoByID(id, info) &&
           key.SameRawKind(info);
  } catch (const dng_exception&) {
    return false;
  }
}

// Stricter than IsProfileCompatible: the whole profile must also load, which makes this the dearer
// test.
bool IsProfileUsable(const fk_lens_profile_id& id,
                     const fk_lens_profile_match_key& key) {
  try {
    return fk_lens_profile_manager::Get().GetProfileByID(id) != nullptr &&
           IsProfileCompatible(id, key);
  } catch (const dng_exception&) {
    return false;
  }
}
