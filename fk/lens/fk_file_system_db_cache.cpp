/*
 * Keeps a list of files under the root directories with their parsed fields, and saves it to an
 * index file so that unchanged files need no parsing next time. Refresh reads the index, lets Scan
 * compare it with the disk and writes it back if anything changed. fEntries is ordered by path,
 * which Scan's merge relies on; fNameIndex is ordered by name and maps the item numbers callers
 * use to entries, so these hold only until a Scan that changes something or a Clear. Objects are
 * loaded on demand, and Evict frees the least recently used ones.
 */
#include "fk/lens/fk_file_system_db_cache.h"

#include <algorithm>
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_stream.h"
#include "fk/runtime/fk_file_system.h"

namespace {

constexpr const char* kIndexFileName = "Index.dat";
constexpr uint32_t kIndexBufferSize = 4096;
// The smallest entry record: an empty path (length and zero byte), the
// time and the field count.
constexpr uint64_t kMinRecordBytes = 4 + 1 + 8 + 4;

// The stored length leaves out the terminating zero that follows the text: "abc" is length 3 and
// four bytes. Adding 1 in 64 bits keeps a length of 0xFFFFFFFF from wrapping to 0. `buffer` must
// hold kMaxIndexString bytes. After false the stream stands inside a record, so the caller gives
// up the whole index.
bool ReadIndexString(dng_stream& stream, std::vector<char>& buffer,
                     dng_utf8_string& text) {
  const uint64_t size = uint64_t(stream.ReadU32()) + 1;
  if (size > fk_file_system_db_cache_base::kMaxIndexString) return false;
  stream.ReadBytes(buffer.data(), uint32_t(size));
  buffer[size - 1] = 0;
  text.AssignText(buffer.data());
  return true;
}

void WriteIndexString(dng_stream& stream, const dng_utf8_string& text) {
  const uint32_t length = text.ByteLength();
  stream.WriteU32(length);
  stream.WriteBytes(text.Text(), length + 1);
}

bool StartsWithTilde(const dng_utf8_string& name) {
  return name.Text()[0] == '~';
}

// Deletes the file unless disarmed: a failed write leaves no damaged index.
class delete_guard {
 public:
  explicit delete_guard(const fk_file& file) : fFile(file) {}
  ~delete_guard() {
    if (!fArmed) return;
    try {
      fFile.Delete();
    } catch (...) {
      // Nothing more can be done; the next read rejects a damaged index.
    }
  }
  void Disarm() { fArmed = false; }

 private:
  const fk_file& fFile;
  bool fArmed = true;
};

}  // namespace

fk_file_system_db_cache_base::fk_file_system_db_cache_base(
    fk_file_system& fileSystem, const char* extension, bool recursive,
    uint32_t loadedLimit)
    : fFileSystem(fileSystem),
      fRecursive(recursive),
      fLoadedLimit(loadedLimit) {
  fExtension.AssignText(extension);
}

fk_file_system_db_cache_base::~fk_file_system_db_cache_base() {
  // The typed cache has freed the objects; only bookkeeping is left.
  fEntries.clear();
  fNameIndex.clear();
}

void fk_file_system_db_cache_base::AddRootDirectory(
    const fk_directory& directory) {
  fRootDirectories.push_back(directory.Clone());
}

void fk_file_system_db_cache_base::SetIndexDirectory(
    std::unique_ptr<fk_directory> directory) {
  fIndexDirectory = std::move(directory);
}

void fk_file_system_db_cache_base::SetIndexDirectory(
    const fk_directory& directory) {
  fIndexDirectory = directory.Clone();
}

void fk_file_system_db_cache_base::OnEntryRemoved(uint32_t) {}

void fk_file_system_db_cache_base::OnIndexRebuilt() {}

bool fk_file_system_db_cache_base::MatchesExtension(
    const dng_utf8_string& name) const {
  return fExtension.IsEmpty() || name.HasSuffix(fExtension.Text(), false);
}

bool fk_file_system_db_cache_base::Refresh(bool readIndex) {
  if (fIndexDirectory && readIndex) {
    try {
      std::unique_ptr<fk_file> file =
          fIndexDirectory->File(kIndexFileName, true, true);
      std::unique_ptr<dng_stream> stream =
          file->OpenStream(1, kIndexBufferSize);
      (void)ReadIndex(*stream);  // a failed read has left the cache empty
    } catch (const dng_exception& e) {
      if (IsAbortOrMemoryError(e.ErrorCode())) throw;
      Clear();
    }
  }

  const bool changed = Scan();

  if (changed && fIndexDirectory) {
    try {
      std::unique_ptr<fk_file> file =
          fIndexDirectory->File(kIndexFileName, true, true);
      // Declared after `file` and outside the inner block, so the stream is closed first, then the
      // guard deletes if still armed, then `file` goes. WriteIndex reports failure by returning
      // false, hence the flag.
      delete_guard guard(*file);
      bool written = false;
      {
        std::unique_ptr<dng_stream> stream =
            file->OpenStream(3, kIndexBufferSize);
        written = WriteIndex(*stream);
      }
      if (written) guard.Disarm();
    } catch (const dng_exception& e) {
      if (IsAbortOrMemoryError(e.ErrorCode())) throw;
    }
  }
  return changed;
}

// All or nothing: the cache is emptied at the start and again on failure, so a partly read index
// does not reach Scan. Entries keep the file's order, which must be the path order WriteIndex
// saved.
bool fk_file_system_db_cache_base::ReadIndex(dng_stream& stream) {
  TempLittleEndian littleEndian(stream);
  std::vector<char> buffer(kMaxIndexString);
  Clear();
  try {
    if (stream.ReadU32() != kIndexVersion) return false;
    const uint32_t count = stream.ReadU32();
    // The count is the file's word: reserve no more than the rest of the
    // file could hold.
    const uint64_t length = stream.TotalLength();
    const uint64_t left =
        length > stream.Position() ? length - stream.Position() : 0;
    fEntries.reserve(size_t(std::min<uint64_t>(count, left / kMinRecordBytes)));
    for (uint32_t i = 0; i < count; ++i) {
      auto e = std::make_unique<entry>();
      dng_utf8_string path;
      if (!ReadIndexString(stream, buffer, path)) {
        Clear();
        return false;
      }
      e->path = path;
      e->modificationTime = stream.ReadU64();
      // Taken before the move; the entry itself stays in place on the heap, so the reference
      // remains good.
      entry& added = *e;
      fEntries.push_back(std::move(e));
      const uint32_t fields = stream.ReadU32();
      for (uint32_t k = 0; k < fields; ++k) {
        dng_utf8_string key, value;
        if (!ReadIndexString(stream, buffer, key) ||
            !ReadIndexString(stream, buffer, value)) {
          Clear();
          return false;
        }
        added.fields[key] = value;
      }
      // Marks the fields as known, so Scan parses the file again only if its modification time
      // differs.
      added.state = kStateParsed;
    }
    return true;
  } catch (const dng_exception& e) {
    Clear();
    if (IsAbortOrMemoryError(e.ErrorCode())) throw;
    return false;
  }
}

bool fk_file_system_db_cache_base::WriteIndex(dng_stream& stream) const {
  try {
    TempLittleEndian littleEndian(stream);
    stream.WriteU32(kIndexVersion);
    stream.WriteU32(uint32_t(fEntries.size()));
    for (const auto& e : fEntries) {
      WriteIndexString(stream, e->path.String());
      stream.WriteU64(e->modificationTime);
      stream.WriteU32(uint32_t(e->fields.size()));
      for (const auto& [key, value] : e->fields) {
        WriteIndexString(stream, key.String());
        WriteIndexString(stream, value);
      }
    }
    // Flushed inside the try block so that an error in writing the last buffered bytes turns into
    // false here.
    stream.FlushWriteBuffer();
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}

void fk_file_system_db_cache_base::ScanDirectory(
    const fk_directory& directory, std::vector<path_time>& found) const {
  dng_utf8_string_list files, folders;
  try {
    // A folder that cannot be listed adds nothing, and Scan then drops the entries below it.
    directory.List(files, fRecursive ? &folders : nullptr);
  } catch (const dng_exception& e) {
    if (IsAbortOrMemoryError(e.ErrorCode())) throw;
    return;
  }
  for (uint32_t i = 0; i < files.Count(); ++i) {
    const dng_utf8_string& name = files[i];
    if (StartsWithTilde(name) || !MatchesExtension(name)) continue;
    try {
      std::unique_ptr<fk_file> file;
      if (!directory.FindFile(name.Text(), file)) continue;
      found.emplace_back(file->Path(), file->ModificationTime());
    } catch (const dng_exception& e) {
      if (IsAbortOrMemoryError(e.ErrorCode())) throw;
    }
  }
  if (!fRecursive) return;
  for (uint32_t i = 0; i < folders.Count(); ++i) {
    const dng_utf8_string& name = folders[i];
    if (StartsWithTilde(name)) continue;
    try {
      std::unique_ptr<fk_directory> sub;
      if (directory.FindDirectory(name.Text(), sub)) ScanDirectory(*sub, found);
    } catch (const dng_exception& e) {
      if (IsAbortOrMemoryError(e.ErrorCode())) throw;
    }
  }
}

// Leaves the state to the caller, who must change it or drop the entry at once: a second call on
// an entry still marked loaded would lower fLoadedCount twice.
void fk_file_system_db_cache_base::ReleaseObject(entry& e) {
  if (e.state == kStateLoaded) {
    if (e.object) FreeObject(e.object);
    --fLoadedCount;
  }
  e.object = nullptr;
  e.lastUse = 0;
}

// Merges two lists sorted by path in one pass. With entries A, C and files B, C: A sorts before B
// and is removed, C sorts after B so B is inserted, then C matches and both indices advance.
bool fk_file_system_db_cache_base::Scan() {
  std::vector<path_time> found;
  for (const auto& root : fRootDirectories) ScanDirectory(*root, found);
  std::stable_sort(
      found.begin(), found.end(),
      [](const path_time& a, const path_time& b) { return a.first < b.first; });

  bool changed = false;
  size_t i = 0, j = 0;
  while (j < found.size()) {
    if (i >= fEntries.size()) {
      auto e = std::make_unique<entry>();
      e->path = found[j].first;
      e->modificationTime = found[j].second;
      fEntries.push_back(std::move(e));
      changed = true;
      ++i;
      ++j;
      continue;
    }
    entry& e = *fEntries[i];
    const int order = e.path.Key().Compare(found[j].first.Key());
    if (order == 0) {
      // Any difference counts, so a file replaced by an older one is parsed again too.
      if (e.modificationTime != found[j].second) {
        OnEntryRemoved(uint32_t(i));
        ReleaseObject(e);
        e.fields.clear();
        e.state = kStateNew;
        e.modificationTime = found[j].second;
        changed = true;
      }
      ++i;
      ++j;
    } else if (order < 0) {
      // The hook runs while the entry is still at index i; after the erase i stays, as the next
      // entry has moved there.
      OnEntryRemoved(uint32_t(i));
      ReleaseObject(e);
      fEntries.erase(fEntries.begin() + ptrdiff_t(i));
      changed = true;
    } else {
      auto added = std::make_unique<entry>();
      added->path = found[j].first;
      added->modificationTime = found[j].second;
      fEntries.insert(fEntries.begin() + ptrdiff_t(i), std::move(added));
      changed = true;
      ++i;
      ++j;
    }
  }
  while (i < fEntries.size()) {
    OnEntryRemoved(uint32_t(i));
    ReleaseObject(*fEntries[i]);
    fEntries.erase(fEntries.begin() + ptrdiff_t(i));
    changed = true;
  }

  // After ReadIndex the name index is empty, so it must be built even when no file changed; the
  // result is still false then, and Refresh does not rewrite the index file.
  if (!changed && fNameIndex.size() == fEntries.size()) return false;

  fNameIndex.clear();
  for (size_t k = 0; k < fEntries.size(); ++k) {
    entry& e = *fEntries[k];
    dng_utf8_string name;
    try {
      std::unique_ptr<fk_file> file =
          fFileSystem.FileAt(e.path.String().Text(), false, true);
      if (e.state == kStateNew) {
        ParseFields(*file, e.fields);
        e.state = kStateParsed;
      }
      name = file->Name();
    } catch (const dng_exception& error) {
      if (IsAbortOrMemoryError(error.ErrorCode())) throw;
      // A file gone since the scan keeps an entry without fields until the
      // next refresh drops it.
      if (e.state == kStateNew) e.state = kStateParsed;
      const char* path = e.path.String().Text();
      const char* slash = std::strrchr(path, kFKPathSeparator);
      name.AssignText(slash ? slash + 1 : path);
    }
    // Items are listed without the extension: if that is ".abc", the file "x.abc" gets the name
    // "x".
    if (fExtension.NotEmpty() && MatchesExtension(name)) {
      // The extension is ASCII, so the cut falls on a character boundary.
      std::string text(name.Text());
      text.resize(text.size() - fExtension.ByteLength());
      name.AssignText(text.c_str());
    }
    fNameIndex.emplace_back(name, uint32_t(k));
  }
  // A stable sort keeps files of equal name from different folders in path order.
  std::stable_sort(
      fNameIndex.begin(), fNameIndex.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  OnIndexRebuilt();
  return changed;
}

const fk_file_system_db_cache_base::entry&
fk_file_system_db_cache_base::ItemEntry(uint32_t item) const {
  if (item >= fNameIndex.size()) ThrowProgramError("cache item out of range");
  return *fEntries[fNameIndex[item].second];
}

uint32_t fk_file_system_db_cache_base::FieldCount(uint32_t item) const {
  return uint32_t(ItemEntry(item).fields.size());
}

bool fk_file_system_db_cache_base::GetField(uint32_t item, const char* key,
                                            dng_utf8_string& value) const {
  const entry& e = ItemEntry(item);
  dng_utf8_string k;
  k.AssignText(key);
  auto it = e.fields.find(k);
  if (it == e.fields.end()) return false;
  value = it->second;
  return true;
}

uint64_t fk_file_system_db_cache_base::GetModificationTime(
    uint32_t item) const {
  return ItemEntry(item).modificationTime;
}

const dng_utf8_string& fk_file_system_db_cache_base::GetName(
    uint32_t item) const {
  if (item >= fNameIndex.size()) ThrowProgramError("cache item out of range");
  return fNameIndex[item].first.String();
}

const dng_utf8_string& fk_file_system_db_cache_base::GetPath(
    uint32_t item) const {
  return ItemEntry(item).path.String();
}

void* fk_file_system_db_cache_base::GetObjectPointer(uint32_t item) {
  entry& e = const_cast<entry&>(ItemEntry(item));
  // With a limit of 0 nothing is cached and the caller gets the freshly loaded object itself;
  // otherwise the cache keeps its object and hands out a copy.
  if (fLoadedLimit == 0) {
    std::unique_ptr<fk_file> file =
        fFileSystem.FileAt(e.path.String().Text(), false, true);
    return LoadObject(*file);
  }
  if (e.state != kStateLoaded) {
    if (fLoadedCount >= fLoadedLimit) Evict(1);
    std::unique_ptr<fk_file> file =
        fFileSystem.FileAt(e.path.String().Text(), false, true);
    // State and count change only after LoadObject returns, so a throw leaves the entry unloaded.
    // A null result is remembered as loaded too and is not tried again until the entry is
    // released.
    e.object = LoadObject(*file);
    e.state = kStateLoaded;
    ++fLoadedCount;
  }
  e.lastUse = ++fUseCounter;
  return e.object ? CopyObject(e.object) : nullptr;
}

// Frees the least recently used objects until n more fit. With a limit of 4 and 4 loaded, Evict(1)
// sees 5 > 4, frees one, then sees 4 and stops. The test for 0 ends the loop when n alone exceeds
// the limit.
void fk_file_system_db_cache_base::Evict(uint32_t n) {
  while (uint64_t(fLoadedCount) + n > fLoadedLimit && fLoadedCount != 0) {
    entry* victim = nullptr;
    for (auto& e : fEntries) {
      if (e->state != kStateLoaded) continue;
      if (!victim || e->lastUse < victim->lastUse) victim = e.get();
    }
    if (!victim) break;
    ReleaseObject(*victim);
    // Without this the entry would still count as loaded and GetObjectPointer would return null
    // for it.
    victim->state = kStateParsed;
  }
}

// Frees the loaded objects before dropping their entries; neither OnEntryRemoved nor
// OnIndexRebuilt is called.
void fk_file_system_db_cache_base::Clear() {
  for (auto& e : fEntries) ReleaseObject(*e);
  fEntries.clear();
  fNameIndex.clear();
  fLoadedCount = 0;
}
