// The raw engine's file layer over files held in memory, for targets whose
// readers take folders: paths and modification times stay the same from
// run to run (so a seed can name them), and nothing touches the disk.
// Paths are "/"-separated; a folder exists while a file lies under it.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_stream.h"
#include "fk/runtime/fk_file_system.h"

namespace fuzz {

// Held by shared pointer, so an open stream keeps the bytes alive after the path is deleted.
// Writing through a stream leaves modificationTime as it was.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  uint64_t modificationTime = 0;
};

using MemoryFiles = std::map<std::string, std::shared_ptr<MemoryFile>>;

inline dng_utf8_string Utf8(const std::string& text) {
  dng_utf8_string s;
  s.AssignText(text.c_str());
  return s;
}

// Reads and writes one file's bytes in place.
class MemoryFileStream : public dng_stream {
 public:
  MemoryFileStream(std::shared_ptr<MemoryFile> file, uint32_t bufferSize)
      : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), bufferSize),
        fFile(std::move(file)) {}
  // Buffered writes have to be flushed here: once this destructor ends, the base class can no
  // longer reach the WriteAt below.
  ~MemoryFileStream() override {
    try {
      FlushWriteBuffer();
    } catch (...) {
      // As a file stream: nothing reports a failure from here.
    }
  }

 protected:
  uint64_t QueryLength() override { return fFile->bytes.size(); }
  void ReadAt(void* data, uint32_t count, uint64_t offset) override {
    // The offset is tested first so that the subtraction can't wrap. With 10 bytes, offset 8 and
    // count 4 fail because only 2 are left; offset 12 fails before 10 - 12 is worked out.
    if (offset > fFile->bytes.size() || count > fFile->bytes.size() - offset)
      ThrowEndOfFile();
    if (count) std::memcpy(data, fFile->bytes.data() + offset, count);
  }
  void ResizeTo(uint64_t length) override { fFile->bytes.resize(length); }
  void WriteAt(const void* data, uint32_t count, uint64_t offset) override {
    // A write past the end grows the file and fills the gap with zeros: 4 bytes at offset 12 of a
    // 10-byte file make it 16 long, with bytes 10 and 11 zero.
    if (offset + count > fFile->bytes.size())
      fFile->bytes.resize(offset + count);
    if (count) std::memcpy(fFile->bytes.data() + offset, data, count);
  }

 private:
  std::shared_ptr<MemoryFile> fFile;
};

class MemoryFileSystem;

// Holds a path and the map to look it up in, not the file itself. Opening, deleting and asking the
// time each search again, so an entry can outlive its file.
class MemoryFileEntry : public fk_file {
 public:
  MemoryFileEntry(MemoryFiles& files, std::string path)
      : fFiles(files), fPath(std::move(path)) {}

  // Modes 0 and 1 need an existing file, 2 and 3 create a missing one, and 3 also empties it.
  // Emptying is done in place, so streams already open on the file share the change.
  std::unique_ptr<dng_stream> OpenStream(uint32_t mode,
                                         uint32_t bufferSize) const override {
    auto it = fFiles.find(fPath);
    if (it == fFiles.end()) {
      if (mode < 2) ThrowDngError(fk_error_file_not_found);
      it = fFiles.emplace(fPath, std::make_shared<MemoryFile>()).first;
    }
    if (mode == 3) it->second->bytes.clear();
    return std::make_unique<MemoryFileStream>(it->second, bufferSize);
  }
  std::unique_ptr<fk_directory> Parent() const override;
  dng_utf8_string Name() const override {
    return Utf8(fPath.substr(fPath.rfind('/') + 1));
  }
  void Delete() const override {
    if (fFiles.erase(fPath) == 0) ThrowDngError(fk_error_delete_file_failed);
  }
  dng_utf8_string Path() const override { return Utf8(fPath); }
  uint64_t CreationTime() const override { return ModificationTime(); }
  uint64_t ModificationTime() const override {
    const auto it = fFiles.find(fPath);
    return it == fFiles.end() ? 0 : it->second->modificationTime;
  }
  bool SameAs(const fk_file& other) const override {
    const auto* o = dynamic_cast<const MemoryFileEntry*>(&other);
    return o && o->fPath == fPath;
  }

 private:
  MemoryFiles& fFiles;
  std::string fPath;
};

// A path prefix over the map, which must outlive it; no folder is stored. Directory therefore
// succeeds for a name with nothing under it, while FindDirectory wants a file below.
class MemoryDirectory : public fk_directory {
 public:
  // `path` ends with "/".
  MemoryDirectory(MemoryFiles& files, std::string path)
      : fFiles(files), fPath(std::move(path)) {}

  std::unique_ptr<fk_directory> Clone() const override {
    return std::make_unique<MemoryDirectory>(fFiles, fPath);
  }
  std::unique_ptr<fk_file> File(const char* name, bool create,
                                bool) const override {
    const std::string path = fPath + name;
    if (!fFiles.count(path)) {
      if (!create) ThrowDngError(fk_error_file_not_found);
      fFiles.emplace(path, std::make_shared<MemoryFile>());
    }
    return std::make_unique<MemoryFileEntry>(fFiles, path);
  }
  bool FindFile(const char* name,
                std::unique_ptr<fk_file>& file) const override {
    const std::string path = fPath + name;
    if (!fFiles.count(path)) return false;
    file = std::make_unique<MemoryFileEntry>(fFiles, path);
    return true;
  }
  std::unique_ptr<fk_directory> Directory(const char* name, bool,
                                          bool) const override {
    return std::make_unique<MemoryDirectory>(fFiles, fPath + name + "/");
  }
  bool FindDirectory(const char* name,
                     std::unique_ptr<fk_directory>& dir) const override {
    const std::string path = fPath + name + "/";
    // Keys are sorted, so if anything lies under the folder, the first key not less than its path
    // does; for ".../jpeg/" that can be ".../jpeg/Kiss.LCP". One look is enough.
    const auto it = fFiles.lower_bound(path);
    if (it == fFiles.end() || it->first.compare(0, path.size(), path) != 0)
      return false;
    dir = std::make_unique<MemoryDirectory>(fFiles, path);
    return true;
  }
  dng_utf8_string Path() const override { return Utf8(fPath); }
  void List(dng_utf8_string_list& fileNames,
            dng_utf8_string_list* folderNames) const override {
    std::set<std::string> folders;
    for (auto it = fFiles.lower_bound(fPath);
         it != fFiles.end() && it->first.compare(0, fPath.size(), fPath) == 0;
         ++it) {
      // The first part below the folder decides: "Zoom.lcp" is listed as a file, "jpeg/Kiss.LCP"
      // gives the folder "jpeg". The set keeps a folder with several files from being named twice.
      const std::string rest = it->first.substr(fPath.size());
      const size_t cut = rest.find('/');
      if (cut == std::string::npos)
        fileNames.Append(Utf8(rest));
      else if (folderNames && folders.insert(rest.substr(0, cut)).second)
        folderNames->Append(Utf8(rest.substr(0, cut)));
    }
  }
  bool SameAs(const fk_directory& other) const override {
    const auto* o = dynamic_cast<const MemoryDirectory*>(&other);
    return o && o->fPath == fPath;
  }

 private:
  MemoryFiles& fFiles;
  std::string fPath;
};

// Defined here because it needs the complete MemoryDirectory. The cut keeps the last "/", which a
// directory path must end with.
inline std::unique_ptr<fk_directory> MemoryFileEntry::Parent() const {
  return std::make_unique<MemoryDirectory>(
      fFiles, fPath.substr(0, fPath.rfind('/') + 1));
}

// The process-wide file system while it lives.
class MemoryFileSystem : public fk_file_system {
 public:
  MemoryFiles files;

  std::unique_ptr<fk_directory> DirectoryAt(const char* path,
                                            bool) const override {
    std::string p = path;
    if (p.empty() || p.back() != '/') p += '/';
    return std::make_unique<MemoryDirectory>(Files(), p);
  }
  std::unique_ptr<fk_directory> SpecialDirectory(uint32_t kind, bool,
                                                 bool) const override {
    // Kind 3, for instance, becomes "/special3/", as DirectoryAt adds the closing "/".
    return DirectoryAt(("/special" + std::to_string(kind)).c_str(), false);
  }
  std::unique_ptr<fk_file> FileAt(const char* path, bool create,
                                  bool) const override {
    if (!Files().count(path)) {
      if (!create) ThrowDngError(fk_error_file_not_found);
      Files().emplace(path, std::make_shared<MemoryFile>());
    }
    return std::make_unique<MemoryFileEntry>(Files(), path);
  }
  // A constant clock keeps runs repeatable.
  uint64_t CurrentTime() const override { return 1; }

 private:
  // The interface's methods are const yet give out handles that create and delete files, so the
  // const is cast away here. The file system object itself must not be declared const.
  MemoryFiles& Files() const { return const_cast<MemoryFiles&>(files); }
};

}  // namespace fuzz
