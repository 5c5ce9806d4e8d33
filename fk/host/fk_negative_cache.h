// The negative cache: reduced copies of the stage-3 images of raw files
// opened before, kept on disk so that opening one again can skip decoding
// and demosaicing. Entries are keyed by the raw file's digest and the
// negative's stage-3 build number; each is one cache file
// ("Cache%010u.dat") holding up to two sizes of the image, listed in
// "Index.dat" with its size and last use. The total stays under a
// configured size by dropping the least recently used entries. Stores run
// on a background thread, one at a time; loads on the caller's thread.
// The cache is an optimisation: no failure inside it reaches the user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_mutex.h"
#include "dng/base/dng_string.h"
#include "fk/runtime/fk_thread.h"

class dng_host;
class dng_image;
class dng_stream;
class fk_directory;
class fk_host;
class fk_negative;

// One entry of the index; 44 bytes on disk.
struct fk_negative_cache_entry {
  dng_md5_fingerprint fKey;
  uint32_t fBuildNumber = 0;
  uint32_t fLongSide = 0;
  uint32_t fFullSource = 0;
  uint32_t fFileNumber = 0;
  uint32_t fFileSize = 0;
  uint64_t fLastUse = 0;
};

// The index, loaded for one operation on one cache folder.
class fk_negative_cache_index {
 public:
  static constexpr uint32_t kVersion = 5;
  static constexpr uint32_t kEntryBytes = 44;

  explicit fk_negative_cache_index(const fk_directory& directory);
  ~fk_negative_cache_index();
  fk_negative_cache_index(const fk_negative_cache_index&) = delete;
  fk_negative_cache_index& operator=(const fk_negative_cache_index&) = delete;

  // A missing index reads as empty. False when it exists but cannot be
  // read, or is not a file of ours with the index's signature (such a
  // file is left as it is, and the cache is not used in that folder).
  bool Read();
  bool Write();
  // The first entry of that key and build number, or null.
  fk_negative_cache_entry* Find(const dng_md5_fingerprint& key,
                                uint32_t buildNumber);
  uint32_t NextFileNumber() const;
  void Append(const fk_negative_cache_entry& entry);
  // Drops least recently used entries, and their files, until the rounded
  // size of the index and files is at most `limit` bytes.
  void Trim(uint64_t limit);

  uint32_t Count() const { return uint32_t(fEntries.size()); }
  fk_negative_cache_entry& Entry(uint32_t i) { return fEntries[i]; }
  // The size Trim counts: every part rounded up to 4096 bytes.
  uint64_t RoundedSize() const;

 private:
  const fk_directory& fDirectory;
  std::vector<fk_negative_cache_entry> fEntries;
};

// One job for the cache thread; it owns what it carries.
struct fk_negative_cache_request {
  dng_md5_fingerprint fKey;
  uint32_t fLongSide = 0;
  uint32_t fFullSource = 0;
  double fStage3Scale = 1.0;
  uint32_t fBuildNumber = 0;
  std::unique_ptr<dng_memory_block> fExtraData;
  uint32_t fLargeRows = 0;
  uint32_t fLargeCols = 0;
  uint32_t fSmallRows = 0;
  uint32_t fSmallCols = 0;
  std::unique_ptr<dng_image> fSource;
};

class fk_negative_cache {
 public:
  // Opens the folder: `path`, else (empty, or when that fails) the
  // engine's cache folder; program error when neither opens.
  fk_negative_cache(const dng_utf8_string& path, double maximumSize);
  ~fk_negative_cache();
  fk_negative_cache(const fk_negative_cache&) = delete;
  fk_negative_cache& operator=(const fk_negative_cache&) = delete;

  // Takes the preferences' maximum size and, when it differs, their path.
  void Refresh();
  void OpenDirectory();
  bool Load(fk_host& host, fk_negative& negative,
            const dng_md5_fingerprint& key);
  // Cancellation passes; every other failure drops the store.
  void Store(fk_host& host, fk_negative_cache_request& request);

  const fk_directory* Directory() const { return fDirectory.get(); }
  const dng_utf8_string& Path() const { return fPath; }
  double MaximumSize() const { return fMaximumSize; }
  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool on) { fEnabled = on; }

 private:
  bool ReadCacheFile(fk_host& host, fk_negative& negative,
                     const fk_negative_cache_entry& entry,
                     const dng_md5_fingerprint& key);
  void WriteCacheFile(fk_host& host, const fk_negative_cache_request& request,
                      fk_negative_cache_entry& entry);

  dng_utf8_string fPath;
  double fMaximumSize;
  std::unique_ptr<fk_directory> fDirectory;
  bool fEnabled = true;
};

// The background writer: one job slot, one store at a time.
class fk_negative_cache_thread : public fk_thread {
 public:
  // Starts the thread.
  fk_negative_cache_thread();
  ~fk_negative_cache_thread() override;

  // Each is called with the thread lock held.
  void Enqueue(std::unique_ptr<fk_negative_cache_request> request);
  void WaitUntilIdle();
  void Stop();

 protected:
  void Run() override;

 private:
  dng_wait_condition fDone;
  dng_wait_condition fWork;
  bool fStop = false;
  std::unique_ptr<fk_negative_cache_request> fJob;
};

// Process-wide operations; they throw nothing unless said.
void InitializeNegativeCache();
void TerminateNegativeCache();
bool NegativeCacheExists();
bool LoadNegativeFromCache(fk_host& host, fk_negative& negative,
                           const dng_md5_fingerprint& key);
// Queues a store; nothing without a cache or thread, or for build number 0.
void AddNegativeToCache(fk_host& host, fk_negative& negative,
                        const dng_md5_fingerprint& key);
uint32_t GetNegativeCacheLargePreviewSize();
// Kept within 1024..2048.
void SetNegativeCacheLargePreviewSize(uint32_t size);
void EnableNegativeCache();
void DisableNegativeCache();
// Null without a cache.
std::unique_ptr<fk_directory> GetNegativeCacheDirectory();
// Deletes "Index.dat" and the cache files; other files stay. A failed
// deletion of the index is an error.
void PurgeNegativeCache(const fk_directory& directory);
void WaitForNegativeCacheIdle();

// The long side of the larger stored image for a negative.
uint32_t NegativeCacheLongSide(const fk_negative& negative,
                               uint32_t largePreviewSize);
// A request for the negative with its image copy; what AddNegativeToCache
// queues.
std::unique_ptr<fk_negative_cache_request> MakeNegativeCacheRequest(
    fk_host& host, const fk_negative& negative, const dng_md5_fingerprint& key,
    uint32_t largePreviewSize);
// The cache file name of a file number, "Cache" and ten digits.
std::string NegativeCacheFileName(uint32_t fileNumber);
// Resamples the whole source into the destination's bounds.
void ResampleForNegativeCache(dng_host& host, const dng_image& source,
                              dng_image& destination);
