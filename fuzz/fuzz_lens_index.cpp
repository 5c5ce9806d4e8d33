// The lens-profile database's "Index.dat" read at the first refresh over
// folders of three profiles (held in memory at fixed paths and times, so
// an index can name them): every item's record and id, finding each id
// again, loading profiles, matching and listing for keys made from each
// item's record; then the index written at the refresh read back by a
// fresh database, which must write the same index.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_memory_stream.h"
#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/lens/profiles/fk_lens_profile_db.h"
#include "fk/lens/profiles/fk_lens_profile_match_key.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_engine.h"
#include "fuzz/fuzz_lens_profiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

fuzz::LensFolders& Folders() {
  static fuzz::LensFolders folders;
  return folders;
}

Bytes IndexOf(fk_lens_profile_db& db) {
  dng_memory_stream stream(DefaultMemoryAllocator());
  fuzz::Require(db.WriteIndex(stream), "an index writes to memory");
  stream.SeekForReading(0);
  Bytes bytes(size_t(stream.TotalLength()));
  if (!bytes.empty()) stream.ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// Keys as an image of the item's camera and lens would make them: the
// whole lens, the camera alone, and the lens name alone.
std::vector<fk_lens_profile_match_key> KeysFor(
    const fk_lens_profile_info& info) {
  std::vector<fk_lens_profile_match_key> keys(3, fuzz::MatchKeyFor(info));
  keys[1].fLens = fk_lens_info();
  keys[2].fLens.fLensID.Clear();
  keys[2].fLens.fAlternateIDs.clear();
  keys[2].fLens.fLensInfo[0] = keys[2].fLens.fLensInfo[1] = dng_ratio_u32();
  for (fk_lens_profile_match_key& k : keys) k.ComputeDigest();
  return keys;
}

void Query(fk_lens_profile_db& db) {
  const uint32_t count = db.ItemCount();
  for (uint32_t item = 0; item < count; ++item) {
    const fk_lens_profile_id id = db.GetProfileID(item);
    if (!id.IsEmpty()) {
      const int32_t found = db.FindItemOfProfileID(id);
      fuzz::Require(found >= 0 && uint32_t(found) < count,
                    "an item's id finds an item");
    }
    fk_lens_profile_info info;
    if (!db.GetProfileInfo(item, info)) continue;
    if (item < 2) {
      std::unique_ptr<fk_lens_profile> profile = db.GetProfile(item);
      if (profile)
        fuzz::Require(profile->IsValid(), "a loaded profile is valid");
    }
    const dng_utf8_string make = info.MakerNameOrUnknown();
    const dng_utf8_string lens = info.LensDisplayName();
    for (const fk_lens_profile_match_key& key : KeysFor(info)) {
      (void)db.FindBestMatch(key);
      (void)db.FindBestMatchForLensMake(make, key);
      (void)db.FindBestMatchForLens(make, lens, key);
      std::vector<dng_utf8_string> names;
      (void)db.ListLensMakes(key, names);
      (void)db.ListLensNames(make, key, names);
      (void)db.ListProfileNames(make, lens, key, names);
      std::vector<fk_lens_profile_id> ids;
      (void)db.ListProfileIDs(make, lens, key, ids);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartEngine();
  if (size > (1u << 20)) return 0;
  fuzz::LensFolders& folders = Folders();
  folders.Index().assign(data, data + size);

  Bytes written;
  {
    std::unique_ptr<fk_lens_profile_db> db = folders.Db();
    (void)db->Refresh();  // changed or not, the items are what was read
    Query(*db);
    written = IndexOf(*db);
  }
  std::unique_ptr<fk_lens_profile_db> again = folders.Db();
  (void)again->Refresh();
  fuzz::Require(IndexOf(*again) == written,
                "the index written reads back the same");
  folders.RemoveIndex();
  return 0;
}
