// Writes the seed corpora of the targets over files in the user's folders
// (lens profiles and the lens-profile index, the negative cache, the colour
// engine's cache file, the registry's key files, the settings database and
// the local-correction cache's tuning file) with our own writers.
// Usage: fuzz_make_folder_seeds <corpus dir>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "chrel/api/chrel_api.h"
#include "chrel/database/chrel_cache_file.h"
#include "chrel/database/chrel_database.h"
#include "chrel/icc/chrel_display_parameters.h"
#include "chrel/io/chrel_files.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/metadata/dng_xmp.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_negative_cache.h"
#include "fk/pipe/fk_image.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_engine.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_xmp_settings_io.h"
#include "fuzz/fk_fuzz_support.h"
#include "fuzz/fuzz_folder.h"
#include "fuzz/fuzz_lens_profiles.h"
#include "platform/registry_store.h"
#include "xmp/XMPNamespaces.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Set by main before any seed is made, since Save passes it on with each one.
fs::path gRoot;

void Save(const char* target, const std::string& name, const Bytes& bytes) {
  fuzz::WriteSeed(gRoot, target, name, bytes);
}

Bytes Prefixed(uint8_t first, const Bytes& rest) {
  // The braces make a vector holding this one byte; parentheses would take the value as a length.
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// ------------------------------------------------------------- lens profiles

void LensSeeds() {
  Save("lcp", "seed-zoom.lcp", fuzz::LensProfileFile(fuzz::ZoomLensProfile()));
  Save("lcp", "seed-camera.lcp",
       fuzz::LensProfileFile(fuzz::CameraLensProfile()));
  Save("lcp", "seed-fisheye.lcp",
       fuzz::LensProfileFile(fuzz::FisheyeLensProfile()));

  // The index the database writes over the target's folders, and one
  // whose zoom entry is stale (the file changed since).
  {
    // Each block builds its own folders, so the second index starts from nothing the first one
    // did.
    fuzz::LensFolders folders;
    (void)folders.Db()->Refresh();
    Save("lens_index", "seed-index.dat", folders.Index());
  }
  {
    fuzz::LensFolders folders;
    // The time is changed before Refresh, so the index is built over the altered file. The entry
    // is dereferenced at once, so Zoom.lcp must already be among the files.
    folders.FileSystem()
        .files[std::string(fuzz::LensFolders::kUser) + "Zoom.lcp"]
        ->modificationTime = 5;
    (void)folders.Db()->Refresh();
    Save("lens_index", "seed-stale.dat", folders.Index());
  }
}

// ----------------------------------------------------------- negative cache

// What the cache writes for one stored image: the index's byte count, the
// index, the cache file (the target's input).
void NegativeCacheSeeds() {
  InitializeRawEngineForReading(true);
  const fuzz::ScratchFolder scratch("make_seeds_negative_cache");
  fk_base_file_system fileSystem(fuzz::ScratchRoots(scratch.Path()));
  const fs::path folder = scratch.Path() / "negatives";
  fs::create_directories(folder);
  // This replaces the folder's permissions, leaving the owner full access and everyone else none.
  fs::permissions(folder, fs::perms::owner_all);
  dng_utf8_string path;
  path.AssignText(folder.c_str());

  // One seed for each plane count. The folder is emptied and a new cache made each time, because
  // the file is read back below under the name for number 1 and the index should cover one image.
  for (const uint32_t planes : {3u, 1u}) {
    std::error_code ignored;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
      fs::remove(e.path(), ignored);
    fk_negative_cache cache(path, 1.0);
    const uint32_t rows = 16, cols = 24;
    auto image = std::make_unique<fk_image>(
        dng_rect_int32(0, 0, int32_t(rows), int32_t(cols)), planes,
        kPixelType_uint16, DefaultMemoryAllocator());
    std::vector<uint16_t> samples(size_t(rows) * cols * planes);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = uint16_t(i * 2654435761u >> 16);
    dng_pixel_buffer buffer;
    buffer.fArea = image->Bounds();
    buffer.fPlanes = planes;
    // Steps count samples, not bytes, and the planes are interleaved. With 3 planes a column step
    // is 3 and a row step 72, so 16 rows cover exactly the 1152 samples.
    buffer.fColStep = int32_t(planes);
    buffer.fRowStep = int32_t(planes * cols);
    buffer.fPixelType = kPixelType_uint16;
    buffer.fPixelSize = 2;
    buffer.fData = samples.data();
    image->StorePixels(buffer);

    fk_negative_cache_request request;
    // The plane count goes into the key, so the two seeds have different keys. Values wrap at 256:
    // with 3 planes, byte 9 is 282 and is stored as 26.
    for (int i = 0; i < 16; ++i)
      request.fKey.data[i] = uint8_t(31 * i + planes);
    request.fBuildNumber = fk_negative::kStage3BuildNumber;
    // The sizes have to describe the image above: 16 by 24 with a long side of 24, and half of
    // that, 8 by 12, for the small one.
    request.fLongSide = cols;
    request.fFullSource = 1;
    request.fStage3Scale = 0.5;
    request.fLargeRows = rows;
    request.fLargeCols = cols;
    request.fSmallRows = rows / 2;
    request.fSmallCols = cols / 2;
    request.fExtraData = DefaultMemoryAllocator().NewBlock(8);
    std::memcpy(request.fExtraData->Data(), "seedseed", 8);
    // The request takes over the image here, so the pixels must have been stored in it already.
    request.fSource = std::move(image);
    fk_host host;
    cache.Store(host, request);

    const std::string index = fuzz::GetFile(folder / "Index.dat");
    const std::string file = fuzz::GetFile(folder / NegativeCacheFileName(1));
    Bytes bytes;
    // The index length goes first, low byte first, so that the two files can be told apart after
    // joining: 300 would be 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
      bytes.push_back(uint8_t(index.size() >> (8 * i)));
    bytes.insert(bytes.end(), index.begin(), index.end());
    bytes.insert(bytes.end(), file.begin(), file.end());
    Save("negative_cache",
         "seed-" + std::to_string(planes) +
             (planes == 1 ? "-plane.bin" : "-planes.bin"),
         bytes);
  }
}

// ------------------------------------------------------- colour cache file

void ChrelCacheSeeds() {
  using namespace chrel;
  ChrelGlobals* context = nullptr;
  // Nothing has been set up yet on failure, so this return skips the disposal at the end. Later
  // library errors are caught instead, so that the disposal is still reached.
  if (ChrelCreateGlobals(&context, nullptr) != 0) return;
  const fuzz::ScratchFolder scratch("make_seeds_chrel_cache");
  // One fixed date goes to the profiles and the scan records, in place of the current time.
  const ChrelCalendarTime date{2024, 5, 6, 7, 8, 9};
  ChrelRGBPrimaries primaries;
  primaries.gamma = 2.2;
  primaries.red[0] = 0.64, primaries.red[1] = 0.33;
  primaries.green[0] = 0.30, primaries.green[1] = 0.60;
  primaries.blue[0] = 0.15, primaries.blue[1] = 0.06;
  primaries.white[0] = 0.3127, primaries.white[1] = 0.3290;
  try {
    const std::vector<std::pair<std::string, Bytes>> profiles = {
        {"Seed RGB.icc", ChrelMakeRGBDisplayProfileFromPrimaries(
                             context, primaries, 0, nullptr, &date)},
        {"Lab.icc", ChrelMakeLabD50Profile(context, false, 0, nullptr, &date)},
        {"broken.icc", Bytes(200, 0x41)}};
    ChrelCacheHeader header;
    // The count is written before the records, so the loop below must add one entry for each
    // profile, a null one included.
    header.fileCount = uint32_t(profiles.size());
    header.fingerprintCRC = 0x1BADBABE;
    const fs::path target = scratch.Path() / "ChrelCache11.lst";
    {
      // The writer lives in its own block: it commits and is destroyed before the file is read
      // back.
      ChrelCacheWriter writer;
      writer.Create(ChrelUTF8ToWide(target.string()), header);
      auto record = std::make_unique<ChrelScanRecord>();
      bool recommended = true;
      for (const auto& [name, bytes] : profiles) {
        const fs::path file = scratch.Path() / name;
        // The scan takes a path, so the profile has to be on disk first.
        fuzz::PutFile(file, bytes.data(), bytes.size());
        try {
          ChrelMakeScanRecord(context, ChrelUTF8ToWide(file.string()), date,
                              recommended, !recommended, *record);
          writer.Write(ChrelEncodeCacheRecord(*record));
        } catch (const ChrelException&) {
          // A profile that cannot be scanned still takes its place in the file, which keeps the
          // header's count of 3 true.
          writer.WriteNull();
        }
        // Only the first profile is scanned with the flags true and false; the others get false
        // and true.
        recommended = false;
      }
      writer.Commit();
    }
    const std::string cache = fuzz::GetFile(target);
    Save("chrel_cache", "seed-cache.lst", Bytes(cache.begin(), cache.end()));
  } catch (const ChrelException&) {
    std::fprintf(stderr, "the colour cache seed could not be made\n");
  }
  (void)ChrelDisposeGlobals(context);  // nothing left to report
}

// ---------------------------------------------------------------- registry

// A key file the store writes (first byte 0) and a hand-made seed file
// (first byte 1): the target's key is HKEY_CURRENT_USER\Software\Tintwell\Fuzz.
void RegistrySeeds() {
  // The settings folder is pointed at the scratch folder before any key is opened, so the store
  // writes there and not among the user's own settings.
  const fuzz::ScratchFolder scratch("make_seeds_registry");
  ::setenv("XDG_CONFIG_HOME", scratch.Path().c_str(), 1);
  using platform::RegistryValue;
  const auto key =
      platform::RegistryKey::OpenRoot(platform::RegistryRoot::kCurrentUser)
          .CreateSubKey("Software\\Tintwell\\Fuzz");
  // The values cover text beyond ASCII, a number, bytes, an unnamed value and an empty string. The
  // first failure stops the chain, and no registry seed is saved.
  if (!key || !key->SetValue("Name", RegistryValue::String("Grüße")) ||
      !key->SetValue("Count", RegistryValue::Dword(1000)) ||
      !key->SetValue("Window", RegistryValue::Binary({1, 2, 3, 4, 5})) ||
      !key->SetValue("", RegistryValue::Raw(7, {0, 0, 0, 0})) ||
      !key->SetValue("Empty", RegistryValue::String(""))) {
    std::fprintf(stderr, "the registry seed could not be made\n");
    return;
  }
  const std::string file =
      fuzz::GetFile(fs::path(platform::RegistryFolder()) /
                    platform::registry_detail::KeyFileName(
                        "HKEY_CURRENT_USER\\Software\\Tintwell\\Fuzz"));
  Save("registry", "seed-key.bin",
       Prefixed(0, Bytes(file.begin(), file.end())));
  // Written out by hand to hold what a person might type: a comment, escaped quotes and
  // backslashes, a default value, a subkey and a number without leading zeros. Count is 0x3E8, the
  // same 1000 as above.
  const std::string seed =
      "; settings made by hand\r\n"
      "[HKEY_CURRENT_USER\\Software\\Tintwell\\Fuzz]\r\n"
      "\"Name\"=\"a \\\"quoted\\\" \\\\ text\"\r\n"
      "\"Count\"=dword:000003e8\r\n"
      "@=\"default\"\r\n"
      "[HKEY_CURRENT_USER\\Software\\Tintwell\\Fuzz\\Sub]\r\n"
      "\"Other\"=dword:1\r\n";
  Save("registry", "seed-reg.bin",
       Prefixed(1, Bytes(seed.begin(), seed.end())));
}

// ---------------------------------------------------------- settings database

// Numbers in the database's byte order.
struct DatabaseBytes {
  bool big;
  Bytes bytes;
  // Appends the low n bytes of v. For 0x0102 in 4 bytes, big order gives 00 00 01 02 and little
  // order 02 01 00 00.
  void Int(uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
      bytes.push_back(uint8_t(v >> (big ? 8 * (n - 1 - i) : 8 * i)));
  }
  // Copies bytes as they are, whatever the order; numbers must go through Int.
  void Put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
};

dng_md5_fingerprint SeedKey(uint8_t seed) {
  dng_md5_fingerprint key;
  // Consecutive bytes differ by 13, modulo 256: seed 1 gives 1, 14, 27 and so on up to 196.
  for (int i = 0; i < 16; ++i) key.data[i] = uint8_t(seed + 13 * i);
  return key;
}

// A database of `buckets` chains holding (key, payload) records in order;
// the seed is the first record's key, then the file.
Bytes Database(
    bool big, uint32_t buckets,
    const std::vector<std::pair<dng_md5_fingerprint, Bytes>>& records) {
  DatabaseBytes d{big, {}};
  // Put does not swap bytes, so the little-endian mark is spelled backwards.
  d.Put(big ? "FKDB" : "BDKF", 4);
  d.Int(1, 4);
  d.Int(buckets, 4);
  d.Int(0, 4);
  // The bucket table follows the 16-byte header as zeros; a slot that no record fills stays zero.
  // Seven buckets put the first record at offset 72.
  d.bytes.resize(16 + 8 * size_t(buckets));
  // For each bucket, the position of the 8 bytes that will point to its next record: at first its
  // table slot, later the start of its last record.
  std::vector<size_t> link(buckets);
  for (uint32_t b = 0; b < buckets; ++b) link[b] = 16 + 8 * size_t(b);
  for (const auto& [key, payload] : records) {
    const size_t offset = d.bytes.size();
    // The link to the next record, left zero until another one joins the chain, so the last record
    // keeps zero.
    d.Int(0, 8);
    d.Int(0x464B7263, 4);  // "FKrc" as a number of the file's order
    d.Put(key.data, 16);
    d.Int(payload.size(), 4);
    d.Put(payload.data(), payload.size());
    DatabaseBytes at{big, {}};
    at.Int(offset, 8);
    const uint32_t b = key.Hash32() % buckets;
    // The link is patched in place. With one bucket, the first record starts at 24, and slot 16
    // receives 24. If its payload is 224 bytes, the next starts at 24 + 32 + 224 = 280, and 280 is
    // written over the zero at 24.
    std::copy(at.bytes.begin(), at.bytes.end(), d.bytes.begin() + link[b]);
    link[b] = offset;
  }
  Bytes seed(records.front().first.data, records.front().first.data + 16);
  // The key is put in front only now, because the offsets count from the start of the file and the
  // target strips these 16 bytes first.
  seed.insert(seed.end(), d.bytes.begin(), d.bytes.end());
  return seed;
}

// An XMP record of settings our writer made.
Bytes XmpRecord(bool big, uint64_t time) {
  fk_adjust_set adjust(kAdjustDefaultsStandard);
  // One setting is moved off its default, so the packet carries a change.
  adjust.SetParam(kAdjustBlueSaturation, 12);
  dng_xmp xmp(DefaultMemoryAllocator());
  fk_xmp_params_writer writer(xmp, kXMP_NS_FennickSettings);
  // The version and the adjustments are written in the same order and with the same flags as the
  // settings target uses.
  WriteSettingsVersion(writer);
  adjust.Write(writer, false, false, true);
  const std::unique_ptr<dng_memory_block> packet = xmp.SerializeToBlock();
  DatabaseBytes p{big, {}};
  // The size counts its own field too: 4 + 4 + 8 + 4 bytes of numbers, then the packet.
  p.Int(20 + packet->ByteCount(), 4);
  p.Int(2, 4);
  p.Int(time, 8);
  p.Int(packet->ByteCount(), 4);
  p.Put(packet->Data(), packet->ByteCount());
  return p.bytes;
}

// A record of the older fixed layout with every part (224 bytes).
Bytes LegacyRecord(bool big, uint64_t time) {
  DatabaseBytes p{big, {}};
  p.Int(224, 4);
  p.Int(1, 4);
  p.Int(time, 8);
  p.Int(8, 4);  // the custom white balance
  for (const double v : {0.31, 0.33}) {
    uint64_t bits;
    // The double's bits are copied into an integer so that Int can lay them out in the file's byte
    // order.
    std::memcpy(&bits, &v, 8);
    p.Int(bits, 8);
  }
  // The other parts take 148 of the 224 bytes, leaving 76 for this loop, or 19 numbers. The size
  // above is therefore right only while kAdjustBlueSaturation is 18. The first value wraps as
  // unsigned and is stored as the bits of -40.
  for (uint32_t i = 0; i <= kAdjustBlueSaturation; ++i)
    p.Int(uint32_t(10 * i - 40), 4);
  // The length is given because the text holds zero bytes. These four are the same in either byte
  // order.
  p.Put("\1\0\1\0", 4);
  for (const int32_t v : {100000, 200000, 900000, 800000, 1500000, 5, 3})
    p.Int(uint32_t(v), 4);
  for (const int32_t v : {2, 6000, 4000, 3}) p.Int(uint32_t(v), 4);
  // Unset elements are zero, and sizeof writes the whole array, so the curve and the name below
  // each fill their 32 bytes however little they hold.
  uint8_t curve[32] = {0, 0, 128, 150, 255, 255};
  p.Put(curve, sizeof curve);
  char name[32] = "Custom Look";
  p.Put(name, sizeof name);
  return p.bytes;
}

void SettingsDatabaseSeeds() {
  // The byte order is passed to both the database and the payload, and the two must match.
  Save("settings_database", "seed-xmp-big.bin",
       Database(true, 7, {{SeedKey(1), XmpRecord(true, 50)}}));
  // Three records in one chain, the sought one last.
  Save("settings_database", "seed-legacy-little.bin",
       Database(false, 1,
                {{SeedKey(9), LegacyRecord(false, 40)},
                 {SeedKey(2), XmpRecord(false, 41)},
                 {SeedKey(3), LegacyRecord(false, 42)}}));
}

void CacheParamsSeeds() {
  // Plain text with no leading byte. The samples vary the case, the separator, the number's base
  // and the line ending, and two end without one.
  for (const auto& [name, text] :
       std::vector<std::pair<std::string, std::string>>{
           {"seed-tree.txt", "tree 20000000 compare logging\n"},
           {"seed-hex.txt", "TREE\t0x1000\r\n"},
           {"seed-direct.txt", "direct"},
           {"seed-channel.txt", "Channel 5"}})
    Save("cache_params", name, Bytes(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  // Must come before the calls below, which all save under this folder.
  gRoot = argv[1];
  LensSeeds();
  NegativeCacheSeeds();
  ChrelCacheSeeds();
  RegistrySeeds();
  SettingsDatabaseSeeds();
  CacheParamsSeeds();
  // The colour cache and registry steps may print an error and return early, so zero does not show
  // that each seed was written.
  return 0;
}
