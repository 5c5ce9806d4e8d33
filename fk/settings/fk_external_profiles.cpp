// External camera profiles and the profiles the program stores compressed.
#include <bzlib.h>

#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_global_mutexes.h"
#include "dng/base/dng_mutex.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "dng/negative/dng_negative.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/settings/fk_folder_lists.h"
#include "fk/settings/fk_model_scramble.h"

namespace {

// ParseFields stores the camera model under this key and OnIndexRebuilt looks it up again, so both
// must use the same text.
constexpr const char* kModelKey = "model_restriction";
constexpr uint32_t kExternalBufferSize = 4096;
// Every stored profile decompresses to well under this.
constexpr uint32_t kDecompressedLimit = 100000;

// Guarded by sExternalProfilesMutex. Null until first use, after a failed construction and after
// DestroyExternalProfiles.
std::unique_ptr<fk_external_profile_list> gExternalProfiles;

// The caller must already hold sExternalProfilesMutex, because the global is tested and set here
// without locking. The global keeps ownership of the list. Null means there is no file system or
// the constructor threw a dng_exception.
fk_external_profile_list* EnsureLocked() {
  if (gExternalProfiles) return gExternalProfiles.get();
  try {
    fk_file_system* fs = fk_file_system::Get();
    if (!fs) return nullptr;
    gExternalProfiles = std::make_unique<fk_external_profile_list>(*fs);
  } catch (const dng_exception&) {
    gExternalProfiles.reset();  // tried again at the next use
  }
  return gExternalProfiles.get();
}

bool IsAbortOrMemory(const dng_exception& e) {
  return IsAbortOrMemoryError(e.ErrorCode());
}

// A mismatch or unusable data returns without adding anything. Exceptions go up to
// AddMatchingProfiles, which drops this entry and goes on with the next.
void AddStoredProfile(const fk_compressed_profile& entry,
                      const dng_utf8_string& model, dng_negative& negative) {
  std::vector<char> name(entry.scrambledModel.size() + 1);
  UnscrambleModelName(entry.scrambledModel.c_str(), name.data(), false);
  if (!model.EqualsText(name.data(), false)) return;
  // bzlib takes the input length as an unsigned int, so a larger size would be cut short by the
  // cast below.
  if (entry.data.empty() || entry.data.size() > 0xFFFFFFFFu) return;

  std::unique_ptr<dng_memory_block> block =
      DefaultMemoryAllocator().NewBlock(kDecompressedLimit);
  // Goes in as the capacity of the block and comes back as the number of bytes written. Data that
  // would exceed 100000 bytes gives a status other than BZ_OK, and the profile is skipped.
  unsigned int length = kDecompressedLimit;
  const int status = BZ2_bzBuffToBuffDecompress(
      static_cast<char*>(block->Data()), &length,
      const_cast<char*>(reinterpret_cast<const char*>(entry.data.data())),
      static_cast<unsigned int>(entry.data.size()), 0, 0);
  if (status != BZ_OK) return;

  // Limited to the decompressed length, so the unused tail of the block is not read as profile
  // data.
  dng_stream stream(block->Data(), length);
  auto profile = std::make_unique<dng_camera_profile>();
  if (!profile->ReadFromStream(stream)) return;
  if (!profile->IsValidForChannels(negative.ColorChannels())) return;
  negative.AddProfile(std::move(profile));
}

}  // namespace

fk_external_profile_list::fk_external_profile_list(fk_file_system& fileSystem)
    : fk_file_system_db_cache<dng_camera_profile>(fileSystem, ".DCP", true,
                                                  kLoadedLimit) {
  // The index directory is set before the refresh so that the first scan can use it. The scan runs
  // in this body because virtual calls made from the base constructor would not reach this class's
  // overrides.
  std::unique_ptr<fk_directory> user;
  AddEngineFolders(*this, fk_folder_camera_profiles, &user);
  if (user) SetIndexDirectory(std::move(user));
  Refresh(true);
}

// The result points into fModelMap, and the next OnIndexRebuilt clears that map. Use it under the
// same lock as the lookup and do not keep it.
const std::vector<uint32_t>* fk_external_profile_list::PositionsForModel(
    const dng_utf8_string& upperModel) const {
  auto it = fModelMap.find(upperModel);
  return it == fModelMap.end() ? nullptr : &it->second;
}

// Positions belong to one state of the index, so the map is built anew instead of being patched.
// If items 2 and 5 both name "Cam a", the key "CAM A" gets {2, 5}. Items without the field are
// left out.
void fk_external_profile_list::OnIndexRebuilt() {
  fModelMap.clear();
  for (uint32_t i = 0; i < ItemCount(); ++i) {
    dng_utf8_string model;
    if (!GetField(i, kModelKey, model)) continue;
    model.ToUpperAscii();
    fModelMap[model].push_back(i);
  }
}

void fk_external_profile_list::ParseFields(const fk_file& file,
                                           fk_index_fields& fields) {
  dng_camera_profile_record record;
  try {
    std::unique_ptr<dng_stream> stream =
        file.OpenStream(1, kExternalBufferSize);
    if (!record.ParseExtended(*stream)) return;
  } catch (const dng_exception&) {
    return;  // unreadable: no restriction, never listed for a model
  }
  dng_utf8_string key;
  key.AssignText(kModelKey);
  fields[key] = record.fUniqueCameraModel;
}

// Null marks a file that cannot be used as a profile. An abort or a memory failure says nothing
// about the file, so those are thrown on.
std::unique_ptr<dng_camera_profile> fk_external_profile_list::LoadTyped(
    const fk_file& file) {
  auto profile = std::make_unique<dng_camera_profile>();
  try {
    std::unique_ptr<dng_stream> stream =
        file.OpenStream(1, kExternalBufferSize);
    if (!profile->ReadFromStream(*stream)) return nullptr;
  } catch (const dng_exception& e) {
    if (IsAbortOrMemory(e)) throw;
    return nullptr;
  }
  profile->SetWasReadFromDisk(true);
  return profile;
}

fk_external_profile_list* EnsureExternalProfileList() {
  dng_mutex_guard guard(sExternalProfilesMutex);
  return EnsureLocked();
}

// When the list did not exist yet, its constructor has just scanned, and the result here comes
// from a second scan.
bool RefreshExternalProfiles() {
  dng_mutex_guard guard(sExternalProfilesMutex);
  fk_external_profile_list* list = EnsureLocked();
  return list ? list->Refresh(true) : false;
}

// The reference is handed out without a lock. AddMatchingProfiles iterates over the table, so it
// must not be changed while that runs.
std::vector<fk_compressed_profile>& CompressedProfileTable() {
  static std::vector<fk_compressed_profile> table;
  return table;
}

// External profiles are added first, stored ones after them, all under the lock that keeps the
// list and its positions valid. Rendered and single-channel negatives leave before the list is
// made. Without a list the stored profiles are still tried.
void AddMatchingProfiles(dng_host&, dng_negative& negative) {
  dng_mutex_guard guard(sExternalProfilesMutex);
  if (negative.ColorChannels() <= 1 || negative.ColorimetricReference() != 0)
    return;
  fk_external_profile_list* list = EnsureLocked();
  dng_utf8_string model = negative.ModelName();
  // The keys of the model map are upper case, so the lookup would miss without this.
  model.ToUpperAscii();

  if (list) {
    if (const std::vector<uint32_t>* positions =
            list->PositionsForModel(model)) {
      for (uint32_t position : *positions) {
        try {
          std::unique_ptr<dng_camera_profile> profile =
              list->GetObject(position);
          if (profile && profile->IsValidForChannels(negative.ColorChannels()))
            negative.AddProfile(std::move(profile));
        } catch (const dng_exception&) {
          // One unusable profile does not keep the others out.
        }
      }
    }
  }

  for (const fk_compressed_profile& entry : CompressedProfileTable()) {
    try {
      AddStoredProfile(entry, model, negative);
    } catch (const dng_exception&) {
    }
  }
}

// Pointers handed out earlier by EnsureExternalProfileList dangle after this. A later call makes a
// new list.
void DestroyExternalProfiles() {
  dng_mutex_guard guard(sExternalProfilesMutex);
  gExternalProfiles.reset();
}
