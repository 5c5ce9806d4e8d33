// The folder-backed file cache under the engine's user-extensible lists
// (lens profiles, presets, tone curves, camera profiles): it scans folder
// trees for files of one extension, keeps a few named text fields per file
// in an "Index.dat" beside them so unchanged files are not parsed again,
// and keeps a bounded number of fully loaded objects, dropping the least
// recently used first. Owners serialise every call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "dng/base/dng_locale_sort_key.h"
#include "dng/base/dng_string.h"

class dng_stream;
class fk_directory;
class fk_file;
class fk_file_system;

// A text with its collation key made once, so ordered maps and sorts of
// names compare keys (the locale-aware order of the DNG layer).
class fk_locale_text {
 public:
  fk_locale_text() = default;
  // Implicit: a map keyed by it takes and finds plain texts.
  fk_locale_text(const dng_utf8_string& text) : fText(text), fKey(text) {}

  const dng_utf8_string& String() const { return fText; }
  const dng_locale_sort_key& Key() const { return fKey; }
  bool operator<(const fk_locale_text& other) const {
    return fKey < other.fKey;
  }

 private:
  dng_utf8_string fText;
  dng_locale_sort_key fKey;
};

using fk_index_fields = std::map<fk_locale_text, dng_utf8_string>;

class fk_file_system_db_cache_base {
 public:
  // Entry states.
  enum : int32_t { kStateNew = 0, kStateParsed = 1, kStateLoaded = 2 };
  static constexpr uint32_t kIndexVersion = 2;
  static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
  // Longest index string, its terminating zero included.
  static constexpr uint32_t kMaxIndexString = 8192;

  // `extension` is matched at the end of file names, ASCII case ignored;
  // empty accepts every file. `loadedLimit` 0 keeps no object loaded.
  fk_file_system_db_cache_base(fk_file_system& fileSystem,
                               const char* extension, bool recursive,
                               uint32_t loadedLimit);
  virtual ~fk_file_system_db_cache_base();
  fk_file_system_db_cache_base(const fk_file_system_db_cache_base&) = delete;
  fk_file_system_db_cache_base& operator=(const fk_file_system_db_cache_base&) =
      delete;

  void AddRootDirectory(const fk_directory& directory);
  void SetIndexDirectory(std::unique_ptr<fk_directory> directory);
  void SetIndexDirectory(const fk_directory& directory);
  bool HasIndexDirectory() const { return fIndexDirectory != nullptr; }

  // Brings the entries up to date with the folders; with `readIndex` the
  // index file is read first. True when the entry list changed.
  bool Refresh(bool readIndex);

  // Items are numbered in display-name order; valid until the next refresh.
  uint32_t ItemCount() const { return uint32_t(fEntries.size()); }
  bool GetField(uint32_t item, const char* key, dng_utf8_string& value) const;
  uint32_t FieldCount(uint32_t item) const;
  uint64_t GetModificationTime(uint32_t item) const;
  // The file name without the extension.
  const dng_utf8_string& GetName(uint32_t item) const;
  const dng_utf8_string& GetPath(uint32_t item) const;

  // Unloads every object and removes every entry.
  void Clear();

  // Number of entries holding their object (tests read it).
  uint32_t LoadedCount() const { return fLoadedCount; }

  // The index file format, exposed for the owners' tests.
  bool ReadIndex(dng_stream& stream);
  bool WriteIndex(dng_stream& stream) const;

 protected:
  // A new object for the caller, or null.
  void* GetObjectPointer(uint32_t item);

  // Called for an entry whose file disappeared or changed.
  virtual void OnEntryRemoved(uint32_t position);
  // Called after the name index was rebuilt.
  virtual void OnIndexRebuilt();
  // Fills the index fields of one file; reports failures by leaving the
  // map untouched, never by throwing.
  virtual void ParseFields(const fk_file& file, fk_index_fields& fields) = 0;
  virtual void* LoadObject(const fk_file& file) = 0;
  virtual void* CopyObject(const void* object) = 0;
  virtual void FreeObject(void* object) = 0;

 private:
  struct entry {
    fk_locale_text path;
    uint64_t modificationTime = 0;
    int32_t state = kStateNew;
    fk_index_fields fields;
    uint64_t lastUse = 0;
    void* object = nullptr;
  };
  using path_time = std::pair<fk_locale_text, uint64_t>;

  void ScanDirectory(const fk_directory& directory,
                     std::vector<path_time>& found) const;
  bool Scan();
  void ReleaseObject(entry& e);
  void Evict(uint32_t n);
  const entry& ItemEntry(uint32_t item) const;
  bool MatchesExtension(const dng_utf8_string& name) const;

  fk_file_system& fFileSystem;
  std::vector<std::unique_ptr<fk_directory>> fRootDirectories;
  std::unique_ptr<fk_directory> fIndexDirectory;
  dng_utf8_string fExtension;
  bool fRecursive;
  std::vector<std::unique_ptr<entry>> fEntries;
  std::vector<std::pair<fk_locale_text, uint32_t>> fNameIndex;
  uint64_t fUseCounter = 0;
  uint32_t fLoadedLimit;
  uint32_t fLoadedCount = 0;
};

// The cache bound to one object type: copies are copy-constructed, frees
// delete. Derived classes supply LoadTyped (and may override the rest).
template <class T>
class fk_file_system_db_cache : public fk_file_system_db_cache_base {
 public:
  using fk_file_system_db_cache_base::fk_file_system_db_cache_base;
  // Frees the loaded objects while this class's FreeObject still runs.
  ~fk_file_system_db_cache() override { Clear(); }

  // A new object owned by the caller, or null.
  std::unique_ptr<T> GetObject(uint32_t item) {
    return std::unique_ptr<T>(static_cast<T*>(GetObjectPointer(item)));
  }

 protected:
  virtual std::unique_ptr<T> LoadTyped(const fk_file& file) = 0;

  void* LoadObject(const fk_file& file) override {
    return LoadTyped(file).release();
  }
  void* CopyObject(const void* object) override {
    return new T(*static_cast<const T*>(object));
  }
  void FreeObject(void* object) override { delete static_cast<T*>(object); }
};
