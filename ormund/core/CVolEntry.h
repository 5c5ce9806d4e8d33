// File-system entries: small values that name a file, a directory or a
// volume by one path buffer. An entry refers to a path, not to an open file
// (files are opened through CFilePort); it may name something that does not
// exist, and every question about it asks the file system afresh.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/core/CString.h"
#include "ormund/core/FilePaths.h"

namespace Ormund {

class CDirectory;
class CFile;
class CVolume;

// Attribute bits of an entry, as GetFileAttributesOf reports them.
inline constexpr uint32_t kFileAttributeReadOnly = 0x01;
inline constexpr uint32_t kFileAttributeHidden = 0x02;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeNormal = 0x80;
inline constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

uint32_t GetFileAttributesOf(const CPathBuffer& path);

class CVolEntry {
 public:
  // The empty path.
  CVolEntry() = default;
  // Throws CSystemError 2 when nothing exists there.
  explicit CVolEntry(const CString& pathText);
  CVolEntry(const CDirectory& directory, const CString& name);
  CVolEntry(const CVolEntry& other) : path_(other.path_) {}
  CVolEntry& operator=(const CVolEntry& other) {
    if (this != &other) path_ = other.path_;
    return *this;
  }
  virtual ~CVolEntry();

  virtual bool Exists() const;
  virtual bool IsFile() const;
  virtual bool IsDirectory() const;
  // The path text without the terminator.
  virtual void GetPath(CString& path) const;
  // The last component; of a volume root, the volume's label.
  virtual void GetName(CString& name) const;
  // The name split at its last dot, unless that dot starts the name.
  virtual void GetBaseName(CString& name) const;
  virtual void GetExtension(CString& extension) const;
  // A four-character code from an extension of 1 to 4 characters, the
  // first character in the top byte; 0 otherwise.
  virtual uint32_t GetTypeCode() const;
  // Shows the entry's folder in the desktop's file browser.
  virtual void Reveal() const;
  virtual void GetDisplayName(CString& name) const;
  virtual void GetDisplayPath(CString& path) const;
  virtual uint32_t GetDepth() const;
  // The parent directory (the entry itself when it has none).
  virtual CDirectory GetParent() const;
  virtual bool GetParentEntry(CVolEntry& parent) const;
  // File times (100 ns since 1601); all 0 when the entry cannot be read.
  virtual void GetTimes(uint64_t& creation, uint64_t& modification, uint64_t& access) const;
  virtual uint64_t GetCreationTime() const;
  virtual uint64_t GetModificationTime() const;
  virtual uint64_t GetAccessTime() const;
  // A symbolic link is removed as a link; a directory with all it holds.
  virtual void Delete() const;

  CString GetPath() const;
  CString GetName() const;
  CString GetBaseName() const;
  CString GetExtension() const;
  CString GetDisplayName() const;
  CString GetDisplayPath() const;

  const CPathBuffer& GetPathBuffer() const { return path_; }
  void SetPathBuffer(const CPathBuffer& path) { path_ = path; }
  bool IsEmpty() const { return path_.UnitCount() == 0; }

  friend bool operator==(const CVolEntry& a, const CVolEntry& b) {
    return SamePath(a.path_, b.path_);
  }

 protected:
  CPathBuffer path_;
};

class CFile : public CVolEntry {
 public:
  CFile() = default;
  // With `create` a missing file is made empty; an existing one is left
  // untouched. Missing without `create`, or a directory: CSystemError 2.
  CFile(const CDirectory& directory, const CString& name, bool create);
  // Throws 2 when nothing is there or it is a directory.
  explicit CFile(const CString& pathText);
  CFile(const CFile& other) = default;
  CFile& operator=(const CFile& other) = default;
  using CVolEntry::operator=;
  ~CFile() override;

  bool Exists() const override;
  bool IsFile() const override { return true; }
  bool IsDirectory() const override { return false; }
};

class CDirectory : public CVolEntry {
 public:
  enum SpecialFolder : uint32_t {
    kCurrentFolder = 0,
    kSystemFolder = 1,
    kTemporaryFolder = 2,
    kTemporaryItemsFolder = 3,
    kSwapFolder = 4,
    kDesktopFolder = 5,
    kDocumentsFolder = 6,
    kSystemRootFolder = 7,
    kApplicationDataFolder = 8,
    kProgramFilesFolder = 9,
    kCommonProgramFilesFolder = 10,
    kLocalApplicationDataFolder = 11,
    kCommonApplicationDataFolder = 12,
  };

  CDirectory() = default;
  // With `create` a missing directory is made. Missing without `create`, or
  // a file: CSystemError 267.
  CDirectory(const CDirectory& parent, const CString& name, bool create);
  // The special folder of that kind; any other number: the current one.
  explicit CDirectory(uint32_t kind);
  // The folder of that kind on or for the volume.
  CDirectory(const CVolume& volume, uint32_t kind);
  // The entry's ancestor that many levels up.
  CDirectory(const CVolEntry& entry, uint32_t levels);
  explicit CDirectory(const CFile& file);
  // Throws 267 when nothing is there or it is not a directory.
  explicit CDirectory(const CString& pathText);
  explicit CDirectory(const CVolume& volume);
  CDirectory(const CDirectory& other) = default;
  CDirectory& operator=(const CDirectory& other) = default;
  using CVolEntry::operator=;
  ~CDirectory() override;

  bool Exists() const override;
  bool IsFile() const override { return false; }
  bool IsDirectory() const override { return true; }
  // Deletes every listed entry in list order, then the directory. A
  // symbolic link, to a directory or not, is removed as a link and never
  // followed.
  void Delete() const override;

  bool IsVolumeRoot() const;
  // One entry per name in the directory ("." and ".." left out), in the
  // system's order; empty for a missing directory.
  std::vector<CVolEntry> GetEntries() const;
};

class CVolume {
 public:
  CVolume() = default;
  // Kind 1: the index-th present drive (CSystemError 15 when there is none);
  // kind 2: the volume of the system directory; else that of the current
  // directory.
  CVolume(uint32_t kind, uint32_t index);
  // The volume of the entry's path.
  explicit CVolume(const CVolEntry& entry);
  CVolume(const CVolume& other) : root_(other.root_) {}
  CVolume& operator=(const CVolume& other) {
    if (this != &other) root_ = other.root_;
    return *this;
  }
  virtual ~CVolume();

  virtual bool IsAvailable() const;
  virtual bool IsFixed() const;
  virtual bool IsRemovable() const;
  virtual bool IsFloppy() const;
  virtual bool IsCompactDisc() const;
  virtual bool IsNetwork() const;
  virtual bool IsReadOnlyMedia() const;
  virtual bool IsLocked() const { return false; }
  virtual uint64_t GetCapacity() const;
  virtual uint64_t GetFreeSpace() const;
  CString GetLabel() const;
  // Empty when the volume has none or cannot be read.
  virtual void GetLabel(CString& label) const;
  virtual CDirectory GetRootDirectory() const;
  virtual void GetRootEntry(CVolEntry& entry) const;
  virtual uint32_t GetRootAttributes() const;
  virtual uint32_t GetDriveType() const;
  // All 0 when the volume cannot be read.
  virtual void GetDiskFreeSpace(uint32_t& sectorsPerCluster, uint32_t& bytesPerSector,
                                uint32_t& freeClusters, uint32_t& totalClusters) const;

  const CPathBuffer& GetRootPath() const { return root_; }
  friend bool operator==(const CVolume& a, const CVolume& b) { return a.root_.Equals(b.root_); }

 private:
  CPathBuffer root_;
};

// One entry at one moment.
struct CFileInfo {
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint64_t accessTime = 0;
  bool isDirectory = false;
  uint64_t size = 0;
  bool readOnly = false;
  bool hidden = true;

  CFileInfo() = default;
  explicit CFileInfo(const CVolEntry& entry);
};

// A place for an entry that need not exist yet.
class CFileLocation {
 public:
  enum Kind : int32_t { kUnknown = 0, kDirectoryKind = 1, kFileKind = 2 };

  CFileLocation() = default;
  CFileLocation(const CDirectory& folder, const CString& name) : folder_(folder), name_(name) {}
  explicit CFileLocation(const CPathBuffer& path);
  explicit CFileLocation(const CVolEntry& entry);
  explicit CFileLocation(const CString& pathText);

  bool Exists() const;
  CString GetFullPath() const;
  bool IsDirectory() const;
  bool IsFile() const;
  CString GetBaseName() const;
  CString GetExtension() const;

  const CDirectory& GetFolder() const { return folder_; }
  const CString& GetName() const { return name_; }
  int32_t GetKind() const { return kind_; }
  void SetKind(int32_t kind) { kind_ = kind; }

 private:
  CDirectory folder_;
  CString name_;
  int32_t kind_ = kUnknown;
};

// ---- Free functions over path texts and entries ----------------------------------------
// A missing or impossible entry gives false or the empty entry, never a
// throw.

uint32_t CountDrives();
uint64_t GetCurrentFileTime();
bool PathExists(const CString& pathText);
bool FileExists(const CString& pathText);
bool DirectoryExists(const CString& pathText);
bool EntryExists(const CVolEntry& entry);

bool FindEntry(const CString& pathText, CVolEntry& entry);
// With `create`, missing directories of the path are made from the
// outermost down (and, for FindFile, an empty file at the end).
bool FindFile(const CString& pathText, CVolEntry& entry, bool create);
bool FindDirectory(const CString& pathText, CVolEntry& entry, bool create);
CVolEntry MakeEntry(const CString& pathText);
CFile MakeFile(const CString& pathText, bool create);
CDirectory MakeDirectory(const CString& pathText, bool create);
// The parent folder and the last name of a path text.
bool SplitParent(const CString& pathText, CDirectory& folder, CString& name, bool create);
bool ContainsEntry(const CDirectory& directory, const CString& name);
bool ContainsFile(const CDirectory& directory, const CString& name);
bool ContainsDirectory(const CDirectory& directory, const CString& name);
bool GetFileIn(const CDirectory& directory, const CString& name, CVolEntry& entry, bool create);
bool GetDirectoryIn(const CDirectory& directory, const CString& name, CVolEntry& entry,
                    bool create);
bool EntryAsFile(const CVolEntry& entry, CVolEntry& file, bool create);
bool EntryAsDirectory(const CVolEntry& entry, CVolEntry& directory, bool create);
CFile FileOf(const CVolEntry& entry, bool create);
CDirectory DirectoryOf(const CVolEntry& entry, bool create);

// Copies a file or a directory tree into the destination under the new
// name (the entry's own when empty). An existing file is kept unless
// `overwrite`; then the result is the empty entry. A directory is never
// copied into itself or below itself (the empty entry again), and a file
// copied onto itself is left as it is.
CVolEntry CopyEntry(const CVolEntry& entry, const CDirectory& destination, bool overwrite,
                    const CString& newName);
void CopyDirectoryContents(const CDirectory& source, const CDirectory& destination);

bool IsShortcut(const CVolEntry& entry);
// Shortcuts are not followed.
inline bool ResolveShortcut(const CVolEntry&) { return false; }
// Runs the program with the document's path as its one argument, without a
// shell. Nothing happens when either is missing; failures are silent.
void OpenWith(const CVolEntry& document, const CVolEntry& program);
// Opens the path with the desktop's registered program (a folder in the
// file browser). Failures are silent.
void OpenInFileBrowser(const CString& pathText);
// "file:///" and the path with every space as "%20"; empty when the entry
// does not exist.
CString GetFileURL(const CVolEntry& entry);

}  // namespace Ormund
