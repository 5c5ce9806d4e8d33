/*
 * Keeps reduced 16-bit images of negatives on disk, so a later open can adopt one instead of
 * building it. AddNegativeToCache packs a request on the calling thread and hands it to a one-slot
 * worker, whose Store writes a numbered cache file and then the index that lists it.
 * LoadNegativeFromCache goes the other way: index entry, numbered file, best-suited image,
 * negative. gFKNegativeCacheThreadMutex guards the job slot and gFKNegativeCacheMutex the cache
 * and preview size; code that needs both at once takes the thread mutex first. Most failures just
 * mean no cached image, while cancellation and memory errors can reach the caller.
 */
#include "fk/host/fk_negative_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_global_mutexes.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_stream.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_negative_from_info.h"
#include "fk/pipe/fk_resample_pipe.h"
#include "fk/runtime/fk_component_slot.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/settings/fk_default_manager.h"
#include "platform/safe_files.h"

namespace {

constexpr uint32_t kVersion = fk_negative_cache_index::kVersion;
// What a little-endian read of the version word yields in a big-endian file. It must stay the byte
// reversal of kVersion, so the two change together.
constexpr uint32_t kVersionSwapped = 0x05000000;
constexpr uint32_t kBufferSize = 4096;
// Upper bound on the descriptors the reader looks at; the writer puts out one or two.
constexpr uint32_t kMaxDescriptors = 10;
// Five 32-bit words, the fields of `descriptor`. WriteCacheFile computes image offsets from this,
// so a new field has to change it too.
constexpr uint32_t kDescriptorBytes = 20;
constexpr char kIndexName[] = "Index.dat";

// Guarded by gFKNegativeCacheMutex and kept between 1024 and 2048 by its setter.
uint32_t gLargePreviewSize = 1024;

// Rounds halves up by truncating, so 2.5 gives 3. The argument must not be negative and the result
// has to fit 32 bits.
uint32_t Near(double x) { return uint32_t(x + 0.5); }

// Sizes are counted in whole 4096-byte blocks: 1 gives 4096, 4096 stays, 4097 gives 8192, and 0
// stays 0.
uint64_t RoundUp4096(uint64_t n) { return (n + 4095) & ~uint64_t(4095); }

uint64_t Now() {
  fk_file_system* fs = fk_file_system::Get();
  return fs ? fs->CurrentTime() : 0;
}

// The caller holds gFKNegativeCacheMutex for as long as it uses the pointer, since
// TerminateNegativeCache clears the slot under that mutex.
fk_negative_cache* Cache() {
  return NegativeCacheSlot().Get<fk_negative_cache>();
}

// The caller holds gFKNegativeCacheThreadMutex. Null before initialization and after termination.
fk_negative_cache_thread* CacheThread() {
  return NegativeCacheThreadSlot().Get<fk_negative_cache_thread>();
}

// Accepts what NegativeCacheFileName produces, such as "Cache0000000007.dat", with letters in
// either case. A change to that format must be made here too, or a purge would leave the files
// behind.
bool IsCacheFileName(const char* name) {
  // "Cache", ten digits, ".dat": nothing else in the folder is ours.
  if (std::strlen(name) != 19) return false;
  auto lower = [](char c) {
    return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  };
  const char prefix[] = "cache";
  for (int i = 0; i < 5; ++i)
    if (lower(name[i]) != prefix[i]) return false;
  for (int i = 5; i < 15; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  const char suffix[] = ".dat";
  for (int i = 0; i < 4; ++i)
    if (lower(name[15 + i]) != suffix[i]) return false;
  return true;
}

void DeleteFileQuietly(const fk_directory& directory, const char* name) {
  try {
    std::unique_ptr<fk_file> file;
    if (directory.FindFile(name, file)) file->Delete();
  } catch (...) {
    // A file left behind is only space; the index no longer names it.
  }
}

// Swaps in place, 0x1234 to 0x3412. The shift is done in int, and the cast drops the bits above
// sixteen.
void SwapSamples(uint16_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = uint16_t(p[i] << 8 | p[i] >> 8);
}

// Rows of interleaved 16-bit samples, a band at a time.
constexpr uint32_t kBandBytes = 1u << 20;

// As many whole rows as fit in kBandBytes, but at least one. With 1000 columns and 3 planes a row
// takes 6000 bytes, which gives 174 rows; a row larger than the band gets a band of its own.
uint32_t BandRows(uint32_t cols, uint32_t planes) {
  const uint64_t rowBytes = uint64_t(cols) * planes * 2;
  return uint32_t(
      std::max<uint64_t>(1, kBandBytes / std::max<uint64_t>(rowBytes, 1)));
}

// Describes the caller's samples without copying them. Steps count samples, not bytes: one to the
// next plane, `planes` to the next column, a full row of samples to the next row.
dng_pixel_buffer BandBuffer(const dng_rect_int32& area, uint32_t planes,
                            uint16_t* data) {
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlane = 0;
  buffer.fPlanes = planes;
  buffer.fColStep = int32_t(planes);
  buffer.fRowStep = int32_t(planes * area.W());
  buffer.fPlaneStep = 1;
  buffer.fPixelType = kPixelType_uint16;
  buffer.fPixelSize = 2;
  buffer.fData = data;
  return buffer;
}

// Calls `band(area, samples, count)` for each band of rows of the image.
template <typename Band>
void ForEachBand(const dng_image& image, Band band) {
  const dng_rect_int32 bounds = image.Bounds();
  const uint32_t planes = image.Planes();
  const uint32_t cols = uint32_t(bounds.W());
  const uint32_t rows = BandRows(cols, planes);
  // One buffer serves all the bands, so `band` must finish with the samples before it returns.
  std::vector<uint16_t> samples(size_t(rows) * cols * planes);
  for (int32_t row = bounds.t; row < bounds.b; row += int32_t(rows)) {
    // The last band may have fewer rows, and the sample count passed on shrinks with it.
    const int32_t end = std::min(bounds.b, row + int32_t(rows));
    band(dng_rect_int32(row, bounds.l, end, bounds.r), samples.data(),
         size_t(end - row) * cols * planes);
  }
}

void WriteImageData(dng_stream& stream, const dng_image& image) {
  ForEachBand(
      image, [&](const dng_rect_int32& area, uint16_t* samples, size_t n) {
        dng_pixel_buffer buffer = BandBuffer(area, image.Planes(), samples);
        image.FetchPixels(buffer);
        // WriteBytes puts the samples out as they lie in memory, unlike the typed writes, so a
        // stream in the other byte order needs them swapped first. The buffer is refilled for the
        // next band, so swapping in place does no harm.
        if (stream.SwapsBytes()) SwapSamples(samples, n);
        stream.WriteBytes(samples, uint32_t(n * 2));
      });
}

void ReadImageData(dng_stream& stream, dng_image& image) {
  ForEachBand(image,
              [&](const dng_rect_int32& area, uint16_t* samples, size_t n) {
                stream.ReadBytes(samples, uint32_t(n * 2));
                if (stream.SwapsBytes()) SwapSamples(samples, n);
                image.StorePixels(BandBuffer(area, image.Planes(), samples));
              });
}

// One stored image as the file lists it, in this field order. The offset counts from the start of
// the file, and the length is in bytes.
struct descriptor {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytesPerSample = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};

// Whether a stored image can be read as it describes itself: 64-bit
// sizes within the engine's image limits and inside the file.
bool UsableDescriptor(const descriptor& d, uint32_t planes,
                      uint64_t fileLength) {
  if (d.bytesPerSample != 2 || d.width == 0 || d.height == 0) return false;
  // These limits come before the length product below, which keeps width times height small enough
  // for the 64-bit arithmetic.
  if (d.width > kMaxMainImageSide || d.height > kMaxMainImageSide ||
      uint64_t(d.width) * d.height > kMaxMainImagePixels)
    return false;
  // The length must match exactly, since ReadImageData takes its byte count from the image and not
  // from this field. For 1024 by 683 with 3 planes it has to be 4196352.
  if (uint64_t(d.width) * d.height * planes * 2 != d.length) return false;
  return uint64_t(d.offset) + d.length <= fileLength;
}

// The index's signature: the version word in either byte order and a
// whole number of entries after it.
bool IsNegativeCacheIndex(dng_stream& stream) {
  // Leaves the stream in little-endian order just after the version word, so a caller that goes on
  // reading has to rewind and set the order itself.
  const uint64_t length = stream.TotalLength();
  if (length < 4 || (length - 4) % fk_negative_cache_index::kEntryBytes != 0)
    return false;
  stream.SetLittleEndian();
  stream.SeekForReading(0);
  const uint32_t version = stream.ReadU32();
  return version == kVersion || version == kVersionSwapped;
}

}  // namespace

// A 32-bit number has at most ten digits, so padding to ten gives each name the same 19
// characters.
std::string NegativeCacheFileName(uint32_t fileNumber) {
  char name[32];
  std::snprintf(name, sizeof(name), "Cache%010u.dat", fileNumber);
  return name;
}

void ResampleForNegativeCache(dng_host& host, const dng_image& source,
                              dng_image& destination) {
  // Large reductions go through the box pyramid first.
  ResampleImageThroughPipe(host, source, destination, true, true);
}

// Index

fk_negative_cache_index::fk_negative_cache_index(const fk_directory& directory)
    : fDirectory(directory) {}

fk_negative_cache_index::~fk_negative_cache_index() = default;

// True means this folder may be used, even when the list is empty because no index exists yet.
// False tells Store and Load to leave the folder alone, and is also the answer when reading fails
// part-way.
bool fk_negative_cache_index::Read() {
  fEntries.clear();
  std::unique_ptr<fk_file> file;
  if (!fDirectory.FindFile(kIndexName, file)) return true;
  // A link at the name is no index of ours: the next write replaces it.
  if (platform::IsSymbolicLink(NativePathOf(*file))) return true;
  try {
    // Read only, and only a regular file of this user: the folder may be
    // one that others can write into.
    std::unique_ptr<dng_stream> stream =
        OpenOwnFileStream(fDirectory, kIndexName, kBufferSize);
    stream->SetLittleEndian();
    stream->SeekForReading(0);
    // An "Index.dat" without the index's signature belongs to someone
    // else: it is never purged nor rewritten, and the cache stays off here.
    if (!IsNegativeCacheIndex(*stream)) return false;
    stream->SetLittleEndian();
    stream->SeekForReading(0);
    if (stream->ReadU32() == kVersionSwapped) stream->SetBigEndian();
    const uint64_t count = (stream->TotalLength() - 4) / kEntryBytes;
    if (count == 0) return true;
    // The count comes from the file's real length, so the reservation cannot exceed what the file
    // holds by more than the spare 32 places, which let Append add entries without reallocating.
    fEntries.reserve(size_t(count) + 32);
    const uint64_t now = Now();
    for (uint64_t i = 0; i < count; ++i) {
      fk_negative_cache_entry e;
      // Same fields in the same order as Write, 44 bytes in all; kEntryBytes has to agree with
      // that.
      stream->ReadBytes(e.fKey.data, 16);
      e.fBuildNumber = stream->ReadU32();
      e.fLongSide = stream->ReadU32();
      e.fFullSource = stream->ReadU32();
      e.fFileNumber = stream->ReadU32();
      e.fFileSize = stream->ReadU32();
      // A time in the future, say after the clock was set back, would keep its entry at the front
      // of the eviction order, so it is cut to the present.
      e.fLastUse = std::min(stream->ReadU64(), now);
      fEntries.push_back(e);
    }
    return true;
  } catch (...) {
    fEntries.clear();
    return false;
  }
}

bool fk_negative_cache_index::Write() {
  try {
    // A private file put in place whole: a link planted at the name is
    // replaced, never written through.
    fk_private_replacement file(fDirectory, kIndexName, kBufferSize);
    dng_stream& stream = file.Stream();
    // The engine writes its own byte order whatever it read.
    stream.SetLittleEndian();
    stream.Seek(0);
    stream.WriteU32(kVersion);
    for (const fk_negative_cache_entry& e : fEntries) {
      stream.WriteBytes(e.fKey.data, 16);
      stream.WriteU32(e.fBuildNumber);
      stream.WriteU32(e.fLongSide);
      stream.WriteU32(e.fFullSource);
      stream.WriteU32(e.fFileNumber);
      stream.WriteU32(e.fFileSize);
      stream.WriteU64(e.fLastUse);
    }
    file.Commit();
    return true;
  } catch (...) {
    return false;
  }
}

// The build number must match as well as the key. The result points into fEntries, so it is good
// until Append or Trim changes the list.
fk_negative_cache_entry* fk_negative_cache_index::Find(
    const dng_md5_fingerprint& key, uint32_t buildNumber) {
  for (fk_negative_cache_entry& e : fEntries)
    if (e.fKey == key && e.fBuildNumber == buildNumber) return &e;
  return nullptr;
}

// One above the largest number listed, so 3 and 7 give 8 and an empty index gives 1. Gaps are not
// refilled.
uint32_t fk_negative_cache_index::NextFileNumber() const {
  uint32_t largest = 0;
  for (const fk_negative_cache_entry& e : fEntries)
    largest = std::max(largest, e.fFileNumber);
  return largest + 1;
}

// Grows by 32 places at a time. Reallocation here invalidates pointers that Find returned.
void fk_negative_cache_index::Append(const fk_negative_cache_entry& entry) {
  if (fEntries.size() == fEntries.capacity())
    fEntries.reserve(fEntries.size() + 32);
  fEntries.push_back(entry);
}

// Estimates the space taken on disk: the index and each cache file rounded up to whole blocks.
uint64_t fk_negative_cache_index::RoundedSize() const {
  uint64_t size = RoundUp4096(uint64_t(fEntries.size()) * 48 + 4);
  for (const fk_negative_cache_entry& e : fEntries)
    size += RoundUp4096(e.fFileSize);
  return size;
}

// Sorts the most recently used first and drops entries from the back. With 4096 for the index and
// files of 5000 and 3000 bytes the size is 16384; a limit of 12288 is met once the 3000-byte file
// goes, if it is the older. The caller writes the index afterwards, or it would still name deleted
// files.
void fk_negative_cache_index::Trim(uint64_t limit) {
  uint64_t size = RoundedSize();
  if (size <= limit) return;
  std::stable_sort(
      fEntries.begin(), fEntries.end(),
      [](const fk_negative_cache_entry& a, const fk_negative_cache_entry& b) {
        return a.fLastUse > b.fLastUse;
      });
  while (size > limit && !fEntries.empty()) {
    const fk_negative_cache_entry& last = fEntries.back();
    // `last` refers into the vector, so both uses of it have to come before pop_back.
    size -= RoundUp4096(last.fFileSize);
    DeleteFileQuietly(fDirectory,
                      NegativeCacheFileName(last.fFileNumber).c_str());
    fEntries.pop_back();
  }
}

// Cache

fk_negative_cache::fk_negative_cache(const dng_utf8_string& path,
                                     double maximumSize)
    : fPath(path), fMaximumSize(maximumSize) {
  // Throws when no folder can be opened, so a constructed cache starts with one.
  OpenDirectory();
}

fk_negative_cache::~fk_negative_cache() = default;

// Tries the chosen path first, then clears fPath, which makes the second attempt take the engine's
// own folder. Throws if neither opens or there is no file system.
void fk_negative_cache::OpenDirectory() {
  fk_file_system* fs = fk_file_system::Get();
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (!fs) break;
      if (fPath.IsEmpty())
        fDirectory = fs->SpecialDirectory(fk_special_engine_cache, true, true);
      else
        fDirectory = fs->DirectoryAt(fPath.Text(), true);
      // A chosen folder that other accounts can write into could have
      // files planted in it: refused like one that cannot be opened. The
      // engine's own folder is private.
      if (fDirectory && !fPath.IsEmpty() &&
          platform::FolderOpenToOthers(NativePathOf(*fDirectory))) {
        fDirectory.reset();
        ThrowDngError(fk_error_access_denied);
      }
      if (fDirectory) return;
    } catch (...) {
      // The second attempt takes the engine's own cache folder.
    }
    fPath.Clear();
  }
  ThrowProgramError("No negative cache folder");
}

// Runs at the start of each store and load, so changed preferences take effect without a restart.
// Without a manager the current settings stay.
void fk_negative_cache::Refresh() {
  fk_default_manager* manager = GetDefaultManager();
  if (!manager) return;
  fk_engine_preferences prefs;
  manager->GetPreferences(prefs);
  fMaximumSize = prefs.fNegativeCacheMaximumSize;
  // OpenDirectory empties fPath when it falls back, so a chosen folder that failed differs from
  // the preference again and is retried on the next call.
  if (!(prefs.fNegativeCachePath == fPath)) {
    fPath = prefs.fNegativeCachePath;
    try {
      OpenDirectory();
    } catch (...) {
      // The folder open before stays in use.
    }
  }
}

void fk_negative_cache::Store(fk_host& host,
                              fk_negative_cache_request& request) {
  if (!fEnabled) return;
  try {
    Refresh();
    if (!fDirectory) return;
    fk_negative_cache_index index(*fDirectory);
    if (!index.Read()) return;

    const uint64_t now = Now();
    fk_negative_cache_entry* found =
        index.Find(request.fKey, request.fBuildNumber);
    // The stored file is good enough when it is at least as large and comes from at least as full
    // a source. An entry of 1024 made from a preview is rewritten for a 1024 request from a full
    // source; the reverse just renews its last use.
    if (found && found->fLongSide >= request.fLongSide &&
        found->fFullSource >= request.fFullSource) {
      found->fLastUse = now;
    } else {
      fk_negative_cache_entry entry;
      if (found) {
        // Keeps the file number, so the new file replaces the old one instead of leaving it
        // unlisted.
        entry = *found;
      } else {
        entry.fKey = request.fKey;
        entry.fBuildNumber = request.fBuildNumber;
        entry.fFileNumber = index.NextFileNumber();
      }
      entry.fLongSide = request.fLongSide;
      entry.fFullSource = request.fFullSource;
      entry.fLastUse = now;
      // Comes before the index is changed: if it throws, the index on disk stays as it was. It
      // also fills in fFileSize, which Trim needs.
      WriteCacheFile(host, request, entry);
      if (found)
        *found = entry;
      else
        index.Append(entry);
      // Worked out in KiB because Near returns 32 bits: 1.5 gives 1572864 KiB, and the 64-bit
      // product by 1024 is 1610612736 bytes. Even 200 gives 209715200 KiB, which still fits.
      const double gigabytes = std::clamp(fMaximumSize, 1.0, 200.0);
      index.Trim(uint64_t(Near(gigabytes * 1024.0 * 1024.0)) * 1024);
    }
    (void)index.Write();  // a store that cannot be listed is only lost
  } catch (const dng_exception& e) {
    // Cancellation goes on to the caller; other errors just end this store.
    if (e.ErrorCode() == dng_error_cancelled) throw;
  } catch (...) {
    // The cache only speeds things up.
  }
}

void fk_negative_cache::WriteCacheFile(fk_host& host,
                                       const fk_negative_cache_request& request,
                                       fk_negative_cache_entry& entry) {
  const dng_image& source = *request.fSource;
  const uint32_t planes = source.Planes();
  std::unique_ptr<dng_image> large =
      host.MakeImage(dng_rect_int32(0, 0, int32_t(request.fLargeRows),
                                    int32_t(request.fLargeCols)),
                     planes, kPixelType_uint16);
  ResampleForNegativeCache(host, source, *large);

  // Made from the large image, which has fewer pixels to go through than the source may have. When
  // both sizes are equal it stays null and the file holds one image.
  std::unique_ptr<dng_image> small;
  if (request.fSmallRows != request.fLargeRows ||
      request.fSmallCols != request.fLargeCols) {
    small = host.MakeImage(dng_rect_int32(0, 0, int32_t(request.fSmallRows),
                                          int32_t(request.fSmallCols)),
                           planes, kPixelType_uint16);
    ResampleForNegativeCache(host, *large, *small);
  }

  const std::string name = NegativeCacheFileName(entry.fFileNumber);
  // Written privately and put in place whole (see the index).
  // A failure part-way leaves no file: the temporary goes with `file`.
  fk_private_replacement file(*fDirectory, name.c_str(), kBufferSize);
  {
    dng_stream* stream = &file.Stream();
    stream->SetLittleEndian();
    stream->Seek(0);
    // ReadCacheFile reads these header fields back in this order, so both must change together.
    stream->WriteU32(kVersion);
    stream->WriteBytes(request.fKey.data, 16);
    stream->WriteU32(request.fBuildNumber);
    stream->WriteReal64(request.fStage3Scale);
    stream->WriteU32(planes);
    const uint32_t extra =
        request.fExtraData ? request.fExtraData->ByteCount() : 0;
    stream->WriteU32(extra);
    if (extra) stream->WriteBytes(request.fExtraData->Data(), extra);

    const dng_image* images[2] = {small ? small.get() : large.get(),
                                  small ? large.get() : nullptr};
    const uint32_t count = small ? 2 : 1;
    stream->WriteU32(count);
    // Image data starts right after the descriptor table. With two images and no extra data the
    // position here is 44, the table takes 40, and the first image begins at 84.
    uint64_t offset = stream->Position() + kDescriptorBytes * count;
    for (uint32_t i = 0; i < count; ++i) {
      const dng_image& image = *images[i];
      const uint64_t length =
          uint64_t(image.Width()) * image.Height() * planes * 2;
      // Offsets and lengths are stored in 32 bits. The check covers the end of each image, so the
      // file size kept in the entry fits as well. Throwing here comes before Commit, so an
      // existing file is not replaced.
      if (offset + length > 0xFFFFFFFFu) ThrowProgramError("Cache too large");
      stream->WriteU32(image.Width());
      stream->WriteU32(image.Height());
      stream->WriteU32(2);
      stream->WriteU32(uint32_t(offset));
      stream->WriteU32(uint32_t(length));
      offset += length;
    }
    for (uint32_t i = 0; i < count; ++i) WriteImageData(*stream, *images[i]);
    stream->FlushWriteBuffer();
    const uint64_t end = stream->Position();
    stream->ChangeLength(end);
    entry.fFileSize = uint32_t(end);
  }
  file.Commit();
}

bool fk_negative_cache::Load(fk_host& host, fk_negative& negative,
                             const dng_md5_fingerprint& key) {
  if (!fEnabled) return false;
  try {
    Refresh();
    if (!fDirectory) return false;
    fk_negative_cache_index index(*fDirectory);
    if (!index.Read()) return false;
    fk_negative_cache_entry* entry =
        index.Find(key, negative.Stage3BuildNumber());
    if (!entry) return false;
    // Recorded before the file is read, so an entry counts as used even if its file then turns out
    // unreadable.
    entry->fLastUse = Now();
    (void)index.Write();  // only the order of eviction depends on it
    return ReadCacheFile(host, negative, *entry, key);
  } catch (const dng_exception& e) {
    // An abort or lack of memory concerns the caller's whole operation, so it is passed on; for
    // other errors the caller just gets no cached image.
    if (host.IsAbortOrMemoryError(e.ErrorCode())) throw;
    return false;
  } catch (...) {
    return false;
  }
}

bool fk_negative_cache::ReadCacheFile(fk_host& host, fk_negative& negative,
                                      const fk_negative_cache_entry& entry,
                                      const dng_md5_fingerprint& key) {
  const std::string name = NegativeCacheFileName(entry.fFileNumber);
  std::unique_ptr<dng_stream> stream =
      OpenOwnFileStream(*fDirectory, name.c_str(), kBufferSize);
  const uint64_t length = stream->TotalLength();
  stream->SetLittleEndian();
  stream->SeekForReading(0);

  const uint32_t version = stream->ReadU32();
  if (version == kVersionSwapped)
    stream->SetBigEndian();
  else if (version != kVersion)
    return false;

  dng_md5_fingerprint stored;
  stream->ReadBytes(stored.data, 16);
  // The file repeats its key and build number because index and file can disagree: if an index
  // write failed after a store, the number may since have been given to another negative.
  if (stored != key || stream->ReadU32() != negative.Stage3BuildNumber())
    return false;
  const double scale = stream->ReadReal64();
  const uint32_t planes = stream->ReadU32();
  if (planes != negative.ColorChannels()) return false;

  const uint32_t extraLength = stream->ReadU32();
  std::unique_ptr<dng_memory_block> extra;
  if (extraLength != 0) {
    // Inside the file before anything is allocated for it.
    if (uint64_t(extraLength) > length - stream->Position()) return false;
    extra = host.AllocateBlock(extraLength);
    stream->ReadBytes(extra->Data(), extraLength);
  }

  // Bounded by the array below. Descriptors past the tenth are ignored, which does not upset
  // reading since images are found by offset.
  const uint32_t count = std::min(stream->ReadU32(), kMaxDescriptors);
  descriptor descriptors[kMaxDescriptors];
  fk_preview_selector chooser;
  chooser.Init(host, negative, true);
  for (uint32_t i = 0; i < count; ++i) {
    descriptor& d = descriptors[i];
    d.width = stream->ReadU32();
    d.height = stream->ReadU32();
    d.bytesPerSample = stream->ReadU32();
    d.offset = stream->ReadU32();
    d.length = stream->ReadU32();
    // An unusable descriptor is skipped on its own, and the others can still be picked. Candidates
    // carry their table index, so the pick leads straight back to the descriptor.
    if (UsableDescriptor(d, planes, length))
      chooser.AddCandidate(int32_t(i), std::max(d.width, d.height));
  }
  const int32_t picked = chooser.Pick();
  // Negative when no candidate was picked; the negative has been given nothing from the file.
  if (picked < 0) return false;

  const descriptor& d = descriptors[picked];
  std::unique_ptr<dng_image> image =
      host.MakeImage(dng_rect_int32(0, 0, int32_t(d.height), int32_t(d.width)),
                     planes, kPixelType_uint16);
  stream->SeekForReading(d.offset);
  ReadImageData(*stream, *image);

  // The negative receives data once all reading has succeeded, so a damaged or short file cannot
  // leave it with part of the contents.
  negative.AdoptCachedStage1Image(image);
  // A stored scale of zero or less leaves the negative's own scale in place.
  if (scale > 0.0) negative.SetStage3Scale(scale);
  if (extra) negative.SetCacheData(std::move(extra));
  return true;
}

// Thread

fk_negative_cache_thread::fk_negative_cache_thread() { Start(); }

fk_negative_cache_thread::~fk_negative_cache_thread() {
  // Stop was called; Join in the base waits for the body all the same.
  Join();
}

// The caller holds gFKNegativeCacheThreadMutex, which Wait lets go while it sleeps. There is room
// for one job, so the caller is held up until the previous one is done.
void fk_negative_cache_thread::Enqueue(
    std::unique_ptr<fk_negative_cache_request> request) {
  dng_mutex& lock = gFKNegativeCacheThreadMutex;
  while (fJob) fDone.Wait(lock);
  fJob = std::move(request);
  fWork.Signal();
}

// Needs the thread mutex held. Run clears fJob after the store and not when it starts, so an empty
// slot means the work is finished.
void fk_negative_cache_thread::WaitUntilIdle() {
  dng_mutex& lock = gFKNegativeCacheThreadMutex;
  while (fJob) fDone.Wait(lock);
}

void fk_negative_cache_thread::Stop() {
  WaitUntilIdle();
  // Set with the mutex held since the wait ended, so no job can slip in between. The signal wakes
  // Run, which may be asleep with nothing to do.
  fStop = true;
  fWork.Signal();
  // Run must take the mutex again to leave its wait and see fStop; joining with it held would
  // deadlock.
  dng_mutex_unguard unlock(gFKNegativeCacheThreadMutex);
  Join();
}

// Holds the thread mutex except while asleep in Wait, so fJob cannot change during a store, and
// Enqueue's callers wait for it.
void fk_negative_cache_thread::Run() {
  dng_mutex& threadLock = gFKNegativeCacheThreadMutex;
  dng_mutex_guard guard(threadLock);
  while (!fStop) {
    if (!fJob) {
      // The loop tests fStop and fJob again after each wake, so a wake without work does no harm.
      fWork.Wait(threadLock);
      continue;
    }
    {
      dng_mutex_guard cacheGuard(gFKNegativeCacheMutex);
      try {
        if (fk_negative_cache* cache = Cache()) {
          fk_host host;
          cache->Store(host, *fJob);
        }
      } catch (...) {
        // A cancelled store is dropped like any other.
      }
      // Reached after a failed store too; otherwise those waiting in Enqueue or WaitUntilIdle
      // would sleep on.
      fJob.reset();
      fDone.Broadcast();
    }
  }
}

// Process-wide

void InitializeNegativeCache() {
  dng_mutex_guard threadGuard(gFKNegativeCacheThreadMutex);
  dng_mutex_guard cacheGuard(gFKNegativeCacheMutex);
  try {
    fk_default_manager* manager = GetDefaultManager();
    // A second call changes nothing while a cache exists.
    if (Cache() || !manager || !fk_file_system::Get()) return;
    fk_engine_preferences prefs;
    manager->GetPreferences(prefs);
    // Takes gFKNegativeCacheMutex again on the same thread, so this relies on the mutex being
    // recursive.
    SetNegativeCacheLargePreviewSize(prefs.fNegativeCacheLargePreviewSize);
    // The cache goes in before its worker. If creating the worker throws, the handler removes the
    // cache again, so stores are not left without a thread.
    NegativeCacheSlot().Set(std::make_unique<fk_negative_cache>(
        prefs.fNegativeCachePath, prefs.fNegativeCacheMaximumSize));
    NegativeCacheThreadSlot().Set(std::make_unique<fk_negative_cache_thread>());
  } catch (...) {
    // The engine runs without a cache.
    NegativeCacheSlot().Clear();
  }
}

void TerminateNegativeCache() {
  {
    dng_mutex_guard threadGuard(gFKNegativeCacheThreadMutex);
    if (fk_negative_cache_thread* thread = CacheThread()) thread->Stop();
    NegativeCacheThreadSlot().Clear();
    // Taken after the worker has stopped: a last store needs this mutex, and holding it during
    // Stop would deadlock.
    dng_mutex_guard cacheGuard(gFKNegativeCacheMutex);
    NegativeCacheSlot().Clear();
  }
  fk_default_manager* manager = GetDefaultManager();
  if (manager && fk_file_system::Get()) {
    try {
      fk_engine_preferences prefs;
      manager->GetPreferences(prefs);
      // Saved once both mutexes are released, so writing preferences does not hold up other cache
      // calls.
      prefs.fNegativeCacheLargePreviewSize = GetNegativeCacheLargePreviewSize();
      manager->SetPreferences(prefs);
    } catch (...) {
      // Shut-down goes on; the size is asked for again next time.
    }
  }
}

bool NegativeCacheExists() {
  dng_mutex_guard guard(gFKNegativeCacheMutex);
  return Cache() != nullptr;
}

// Shares its mutex with the worker's store, so a load waits until a running store is over.
bool LoadNegativeFromCache(fk_host& host, fk_negative& negative,
                           const dng_md5_fingerprint& key) {
  dng_mutex_guard guard(gFKNegativeCacheMutex);
  fk_negative_cache* cache = Cache();
  return cache && cache->Load(host, negative, key);
}

void AddNegativeToCache(fk_host& host, fk_negative& negative,
                        const dng_md5_fingerprint& key) {
  // Build number 0 is not cached.
  if (negative.Stage3BuildNumber() == 0) return;
  const uint32_t preview = GetNegativeCacheLargePreviewSize();
  try {
    dng_mutex_guard guard(gFKNegativeCacheThreadMutex);
    fk_negative_cache_thread* thread = CacheThread();
    if (!thread || !NegativeCacheExists()) return;
    // Built here because it reads the negative, which the worker does not touch. Null when the
    // negative has no stage 3 image.
    std::unique_ptr<fk_negative_cache_request> request =
        MakeNegativeCacheRequest(host, negative, key, preview);
    if (request) thread->Enqueue(std::move(request));
  } catch (const dng_exception& e) {
    if (host.IsAbortOrMemoryError(e.ErrorCode())) throw;
  }
}

uint32_t GetNegativeCacheLargePreviewSize() {
  dng_mutex_guard guard(gFKNegativeCacheMutex);
  return gLargePreviewSize;
}

// Keeps the size between 1024 and 2048: 0 becomes 1024, 1500 stays and 5000 becomes 2048.
void SetNegativeCacheLargePreviewSize(uint32_t size) {
  dng_mutex_guard guard(gFKNegativeCacheMutex);
  gLargePreviewSize = size <= 1024 ? 1024 : std::min<uint32_t>(size, 2048);
}

void EnableNegativeCache() {
  dng_mutex_guard guard(gFKNegativeCacheMutex);
  if (fk_negative_cache* cache = Cache()) cache->SetEnabled(true);
}

// Makes Store and Load return at once; files and index stay on disk for when it is enabled again.
void DisableNegativeCache() {
  dng_mutex_guard guard(gFKNegativeCacheMutex);
  if (fk_negative_cache* cache = Cache()) cache->SetEnabled(false);
}

std::unique_ptr<fk_directory> GetNegativeCacheDirectory() {
  dng_mutex_guard guard(gFKNegativeCacheMutex);
  fk_negative_cache* cache = Cache();
  if (!cache) return nullptr;
  cache->Refresh();
  // A clone, because a later Refresh may replace the cache's own directory object once the mutex
  // is released.
  return cache->Directory() ? cache->Directory()->Clone() : nullptr;
}

void PurgeNegativeCache(const fk_directory& directory) {
  // Only an index of ours goes: the folder may hold another "Index.dat".
  std::unique_ptr<fk_file> index;
  if (directory.FindFile(kIndexName, index)) {
    bool ours = false;
    try {
      std::unique_ptr<dng_stream> stream =
          OpenOwnFileStream(directory, kIndexName, kBufferSize);
      ours = IsNegativeCacheIndex(*stream);
    } catch (...) {
      // Not a file of ours to read: left alone.
    }
    // The stream went out of scope with the try block, so the index is no longer open through it
    // when deleted.
    if (ours) index->Delete();
  }
  // Only our own names: the folder may be one the user chose and shares
  // with files of their own.
  dng_utf8_string_list names;
  directory.List(names, nullptr);
  for (uint32_t i = 0; i < names.Count(); ++i)
    if (IsCacheFileName(names[i].Text()))
      DeleteFileQuietly(directory, names[i].Text());
}

void WaitForNegativeCacheIdle() {
  dng_mutex_guard guard(gFKNegativeCacheThreadMutex);
  if (fk_negative_cache_thread* thread = CacheThread()) thread->WaitUntilIdle();
}

// Picks the long side to store: p, half or a quarter of it, or a smaller image's own size. With p
// 2048 and crop and output both 6000, m is 2048 and is returned. At 4000, m is 1600, below p, and
// gives 1024. Output 1500 with crop 500 gives m 600 and then 512. At 800 neither step applies and
// 800 is returned.
uint32_t NegativeCacheLongSide(const fk_negative& negative,
                               uint32_t largePreviewSize) {
  const uint32_t p = largePreviewSize;
  const double cropSide = std::max(negative.DefaultCropPixelWidth(),
                                   negative.DefaultCropPixelHeight());
  const uint32_t outSide =
      std::max(negative.DefaultOutputWidth(), negative.DefaultOutputHeight());
  const uint32_t m =
      std::min({Near(1.2 * cropSide), outSide,
                std::max<uint32_t>(1024, Near(outSide / 2.5)), p});
  if (m < p && outSide >= p) return Near(p / 2.0);
  if (m < Near(p / 2.0) && outSide >= Near(p / 2.0)) return Near(p / 4.0);
  return m;
}

std::unique_ptr<fk_negative_cache_request> MakeNegativeCacheRequest(
    fk_host& host, const fk_negative& negative, const dng_md5_fingerprint& key,
    uint32_t largePreviewSize) {
  if (!negative.Stage3Image()) return nullptr;
  auto request = std::make_unique<fk_negative_cache_request>();
  request->fKey = key;
  const uint32_t side = NegativeCacheLongSide(negative, largePreviewSize);
  request->fLongSide = side;
  request->fFullSource = negative.IsPreview() ? 0 : 1;
  request->fStage3Scale = negative.Stage3Scale();
  request->fBuildNumber = negative.Stage3BuildNumber();

  const double aspect = negative.DefaultOutputAspectRatio();
  // The long side is `s` and the other follows from the aspect: 1024 at 1.5 gives 1024 columns by
  // 683 rows, at 0.75 it gives 768 by 1024. Extreme aspects still get one pixel.
  auto sizes = [aspect](uint32_t s, uint32_t& rows, uint32_t& cols) {
    if (aspect >= 1.0) {
      cols = s;
      rows = std::max<uint32_t>(1, Near(s / aspect));
    } else {
      rows = s;
      cols = std::max<uint32_t>(1, Near(s * aspect));
    }
  };
  sizes(side, request->fLargeRows, request->fLargeCols);
  // A quarter of the preview size, 512 for 2048, but no more than the large side. When they are
  // equal, WriteCacheFile stores a single image.
  sizes(std::min(Near(largePreviewSize / 4.0), side), request->fSmallRows,
        request->fSmallCols);

  uint32_t level = 0;
  // Looks for the last level in sequence that still covers 15/16 of the large size, so 1024
  // columns accept a level of 960. This saves resampling from more pixels than needed. Level 0 is
  // the source if level 1 is missing or too small.
  for (uint32_t g = 1; g <= fk_negative::kLevelCount; ++g) {
    const dng_image* image = negative.LevelImage(g);
    if (!image || image->Width() < request->fLargeCols * 15 / 16 ||
        image->Height() < request->fLargeRows * 15 / 16)
      break;
    level = g;
  }
  request->fSource = negative.LevelImage(level)->Clone();
  // Trims the clone to the crop at that level, so the resampled image shows the cropped area and
  // the negative's own level stays whole.
  request->fSource->TrimTo(negative.LevelCropArea(1.0, 1.0, level));

  if (const dng_memory_block* data = negative.CacheData();
      data && data->ByteCount() != 0) {
    // Copied because the worker writes it after this call has returned, when the negative may have
    // changed or gone.
    request->fExtraData = host.AllocateBlock(data->ByteCount());
    std::memcpy(request->fExtraData->Data(), data->Data(), data->ByteCount());
  }
  return request;
}
