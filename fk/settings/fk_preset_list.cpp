// Settings presets, settings-file reading and the lists' shut-down.
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_global_mutexes.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_mutex.h"
#include "dng/io/dng_stream.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_folder_lists.h"
#include "fk/settings/fk_xmp.h"

namespace {

constexpr uint32_t kPresetBufferSize = 4096;

// Each list is made on first request and owned here until DestroyEngineLists; its own mutex guards
// making and dropping it.
std::unique_ptr<fk_preset_list> gSettingsPresets;
std::unique_ptr<fk_preset_list> gLocalCorrectionPresets;

// The lock is held while the list is built, so two threads cannot both make one. It does not cover
// later use of the returned pointer, which the global still owns. Without a file system the result
// is null and the next call tries again.
fk_preset_list* GetOrMake(std::unique_ptr<fk_preset_list>& list,
                          dng_mutex& mutex, uint32_t kind) {
  dng_mutex_guard guard(mutex);
  if (!list) {
    fk_file_system* fs = fk_file_system::Get();
    if (!fs) return nullptr;
    list = std::make_unique<fk_preset_list>(*fs, kind);
  }
  return list.get();
}

}  // namespace

void ReadSettingsFile(dng_stream& stream, fk_adjust_set& set,
                      bool guessVersion) {
  // A settings file is a small XMP packet; anything large is not one, and
  // reading it whole would only exhaust memory.
  const uint64_t length = stream.TotalLength();
  // The length is checked before the block is allocated, so an oversized file costs no memory.
  if (length < 8 || length > kMaxSettingsFileSize) ThrowBadFormat();

  dng_host host;
  stream.SeekForReading(0);
  std::unique_ptr<dng_memory_block> block =
      stream.ReadWholeIntoBlock(host.Allocator());
  fk_xmp xmp(host.Allocator());
  xmp.ParseBuffer(host, block->Data(), block->ByteCount());
  // A packet that parses but holds no settings gets its own error code, so callers can tell it
  // from a file of the wrong size.
  if (!xmp.HasAdjustSet())
    ThrowDngError(fk_error_no_adjust_params, "No adjust parameters in XMP");
  xmp.GetAdjustSet(set, nullptr, guessVersion);
}

// Adds the user's folder first and the shared one second, skipping whichever is missing.
// saveFolder may be null; otherwise it receives the user's folder, or null when there is none.
void AddEngineFolders(fk_file_system_db_cache_base& cache, uint32_t kind,
                      std::unique_ptr<fk_directory>* saveFolder) {
  std::unique_ptr<fk_directory> user = GetEngineDataFolder(kind, true, true);
  if (user) cache.AddRootDirectory(*user);
  std::unique_ptr<fk_directory> shared =
      GetEngineDataFolder(kind, false, false);
  if (shared) cache.AddRootDirectory(*shared);
  // The move empties user, so it has to follow the use of the folder above.
  if (saveFolder) *saveFolder = std::move(user);
}

// The folders and the index directory are set before Refresh, so that the first scan has them.
// Without a user folder no index directory is set.
fk_preset_list::fk_preset_list(fk_file_system& fileSystem, uint32_t kind)
    : fk_file_system_db_cache<dng_ref_counted_block>(fileSystem, ".XMP", false,
                                                     kNoLimit) {
  std::unique_ptr<fk_directory> user;
  AddEngineFolders(*this, kind, &user);
  if (user) SetIndexDirectory(std::move(user));
  Refresh(true);
}

// On false, for a position past the end or an item that does not load, holder is left untouched.
bool fk_preset_list::GetPresetData(uint32_t position,
                                   dng_ref_counted_block& holder) {
  if (position >= ItemCount()) return false;
  std::unique_ptr<dng_ref_counted_block> block = GetObject(position);
  if (!block) return false;
  holder = *block;
  return true;
}

// Keeps a preset as freshly serialized XMP of its adjustment set rather than as the file's own
// bytes, so other content of the file is not carried along. Errors from ReadSettingsFile pass
// through to the caller.
std::unique_ptr<dng_ref_counted_block> fk_preset_list::LoadTyped(
    const fk_file& file) {
  fk_adjust_set set;
  // Begins with undefined values so that defaults are not mistaken for settings the file supplied.
  set.SetUndefined();
  {
    // The inner scope closes the stream before the set is serialized again.
    std::unique_ptr<dng_stream> stream = file.OpenStream(1, kPresetBufferSize);
    ReadSettingsFile(*stream, set, false);
  }
  dng_memory_allocator& allocator = DefaultMemoryAllocator();
  fk_xmp xmp(allocator);
  xmp.SetAdjustSet(set, false, false);
  std::unique_ptr<dng_memory_block> bytes = xmp.SerializeToBlock(false);
  // When serializing yields no block, the preset becomes an empty one and the copy is skipped.
  const uint32_t size = bytes ? bytes->ByteCount() : 0;
  auto block = std::make_unique<dng_ref_counted_block>(size);
  if (size) std::memcpy(block->Data(), bytes->Data(), size);
  return block;
}

fk_preset_list* GetSettingsPresetList() {
  return GetOrMake(gSettingsPresets, gSettingsPresetsMutex, fk_folder_settings);
}

fk_preset_list* GetLocalCorrectionPresetList() {
  return GetOrMake(gLocalCorrectionPresets, gLocalCorrectionPresetsMutex,
                   fk_folder_local_corrections);
}

// Null means either an unknown kind or that no file system was available to build the list.
fk_preset_list* GetPresetList(uint32_t kind) {
  if (kind == fk_folder_settings) return GetSettingsPresetList();
  if (kind == fk_folder_local_corrections)
    return GetLocalCorrectionPresetList();
  return nullptr;
}

void DestroyCurvePresets();
void DestroyExternalProfiles();

// Pointers handed out by the getters dangle after this, so users of the lists must be done first.
// Each guard is released before the next step, so the two mutexes are not held together. A later
// getter call would build a new list.
void DestroyEngineLists() {
  DestroyCurvePresets();
  {
    dng_mutex_guard guard(gLocalCorrectionPresetsMutex);
    gLocalCorrectionPresets.reset();
  }
  {
    dng_mutex_guard guard(gSettingsPresetsMutex);
    gSettingsPresets.reset();
  }
  DestroyExternalProfiles();
}
