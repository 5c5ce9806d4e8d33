/*
 * Represents files, folders and volumes by their paths and asks the platform anew for each status,
 * so answers follow the disk and nothing is cached. Constructors that take a name or path text
 * build the path first, then check it and report failure through the OSThrow helpers. Parent,
 * ancestor and name queries work mainly on the path itself. Deleting a folder alternates between
 * CDirectory::Delete, which walks the entries, and CVolEntry::Delete, which sends folders back to
 * it. CFileLocation differs in that it can also describe an entry that does not exist yet.
 */
#include "ormund/core/CVolEntry.h"

#include "ormund/core/CException.h"
#include "ormund/core/OSThrow.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/syserror.h"

namespace Ormund {

namespace {

bool StatusOf(const CPathBuffer& path, platform::FileStatus& status) {
  // An empty path counts as absent, and the platform is not asked.
  if (path.UnitCount() == 0) return false;
  return platform::GetFileStatus(NativePath(path), status);
}

bool PathIsDirectory(const CPathBuffer& path) {
  platform::FileStatus status;
  return StatusOf(path, status) && status.isDirectory;
}

// Not the negation of PathIsDirectory: for a path without a status both are false.
bool PathIsFile(const CPathBuffer& path) {
  platform::FileStatus status;
  return StatusOf(path, status) && !status.isDirectory;
}

CPathBuffer JoinedPath(const CDirectory& directory, const CString& name) {
  CPathBuffer path(directory.GetPathBuffer());
  // The name may be a key string, so a copy is localised before it becomes part of the path.
  CString resolved(name);
  resolved.Localize();
  AddTerminator(path);
  AppendName(path, resolved);
  return path;
}

// The name split at its last dot, unless the dot is the name's first
// character.
void SplitAtDot(const CString& name, CString* base, CString* extension) {
  CTextCursor at(name);
  at.ToEnd();
  // "archive.tar.gz" splits into "archive.tar" and "gz", and "name." into "name" and an empty
  // extension. ".profile" has its only dot at index 0 and stays whole as the base.
  if (at.FindBackward('.') && at.GetIndex() > 0) {
    if (base) *base = name.Left(at);
    // The base is taken while the cursor is on the dot; stepping past it then keeps the dot out of
    // the extension too.
    at.Next();
    if (extension) *extension = name.Right(at);
  } else {
    if (base) *base = name;
    if (extension) extension->Clear();
  }
}

}  // namespace

uint32_t GetFileAttributesOf(const CPathBuffer& path) {
  platform::FileStatus status;
  if (!StatusOf(path, status)) return kInvalidFileAttributes;
  uint32_t attributes = 0;
  if (status.isDirectory) attributes |= kFileAttributeDirectory;
  if (status.readOnly) attributes |= kFileAttributeReadOnly;
  if (status.hidden) attributes |= kFileAttributeHidden;
  // An existing entry with none of the three bits reports the normal attribute, so the result does
  // not come out as zero.
  return attributes ? attributes : kFileAttributeNormal;
}

// ---- CVolEntry -----------------------------------------------------------------------

CVolEntry::CVolEntry(const CString& pathText) {
  PathFromString(pathText, path_);
  // Files and folders both pass this test. The constructors of CFile and CDirectory that take
  // names or text make their own, narrower checks.
  if (!CVolEntry::Exists()) OSThrow(platform::kErrorFileNotFound);
}

CVolEntry::CVolEntry(const CDirectory& directory, const CString& name)
    : path_(JoinedPath(directory, name)) {
  if (!CVolEntry::Exists()) OSThrow(platform::kErrorFileNotFound);
}

CVolEntry::~CVolEntry() = default;

bool CVolEntry::Exists() const {
  platform::FileStatus status;
  return StatusOf(path_, status);
}

bool CVolEntry::IsFile() const { return PathIsFile(path_); }

bool CVolEntry::IsDirectory() const { return PathIsDirectory(path_); }

void CVolEntry::GetPath(CString& path) const { path = StringFromPath(path_); }

void CVolEntry::GetName(CString& name) const {
  CPathBuffer root, directory, last;
  SplitPath(path_, &root, &directory, &last, nullptr, false);
  if (last.UnitCount() > 0) {
    name = CString(std::u16string_view(last.Units(), last.UnitCount()));
    return;
  }
  // A path that ends in a separator has no last part. Root and directory are rejoined, the
  // trailing separator is removed, and the second split then yields the folder's own name.
  if (directory.UnitCount() > 0) {
    CPathBuffer joined(root);
    joined.AppendFromBlock(directory, 0, directory.GetSize());
    AddTerminator(joined);
    RemoveTrailingSeparator(joined);
    SplitPath(joined, nullptr, nullptr, &last, nullptr, false);
    name = CString(std::u16string_view(last.Units(), last.UnitCount()));
    return;
  }
  // A bare volume root has no name in its path, so the volume label stands in, and that may be
  // empty.
  if (root.UnitCount() > 0) {
    CVolume(*this).GetLabel(name);
    return;
  }
  name.Clear();
}

void CVolEntry::GetBaseName(CString& name) const { SplitAtDot(GetName(), &name, nullptr); }

void CVolEntry::GetExtension(CString& extension) const {
  SplitAtDot(GetName(), nullptr, &extension);
}

uint32_t CVolEntry::GetTypeCode() const {
  CString extension = GetExtension();
  int32_t count = extension.GetCharacterCount();
  // An extension that is missing or longer than four characters has no code, and 0 says so.
  if (count < 1 || count > 4) return 0;
  uint32_t code = 0;
  for (int32_t i = 0; i < count; ++i) {
    CodePoint c = extension.CharAt(i);
    // The first character goes into the highest byte and short extensions are padded with zero
    // bytes: "txt" gives 0x74787400. A character outside printable ASCII leaves its byte zero
    // without rejecting the rest. Letter case is kept, so "TXT" has a different code.
    if (c >= 32 && c <= 126) code |= c << (8 * (3 - i));
  }
  return code;
}

void CVolEntry::Reveal() const {
  // The desktop's file browser cannot be asked to select an entry: it is
  // shown the folder that holds it.
  CVolEntry folder;
  // Without a parent, as for a volume root, the entry itself is opened.
  if (!GetParentEntry(folder)) folder = *this;
  if (folder.IsEmpty()) return;
  platform::OpenWithRegisteredProgram(NativePath(folder.GetPathBuffer()));
}

void CVolEntry::GetDisplayName(CString& name) const { GetName(name); }

void CVolEntry::GetDisplayPath(CString& path) const { GetPath(path); }

// With UINT32_MAX levels requested and no output path, only the returned count is of interest.
uint32_t CVolEntry::GetDepth() const { return GetAncestorPath(path_, UINT32_MAX, nullptr); }

CDirectory CVolEntry::GetParent() const {
  CDirectory parent;
  // The result is ignored, so an entry without a parent comes back as its own parent. A loop that
  // climbs with GetParent needs another way to stop, such as the false from GetParentEntry.
  GetParentEntry(parent);
  return parent;
}

bool CVolEntry::GetParentEntry(CVolEntry& parent) const {
  CPathBuffer path;
  bool has = GetParentPath(path_, &path);
  parent.SetPathBuffer(has ? path : path_);
  return has;
}

void CVolEntry::GetTimes(uint64_t& creation, uint64_t& modification, uint64_t& access) const {
  platform::FileStatus status;
  if (!StatusOf(path_, status)) {
    // A missing entry gives three zero times rather than an exception.
    creation = modification = access = 0;
    return;
  }
  creation = status.creationTime;
  modification = status.modificationTime;
  access = status.accessTime;
}

// Each single-time getter makes its own status query; call GetTimes when the values must belong
// together.
uint64_t CVolEntry::GetCreationTime() const {
  uint64_t c, m, a;
  GetTimes(c, m, a);
  return c;
}

uint64_t CVolEntry::GetModificationTime() const {
  uint64_t c, m, a;
  GetTimes(c, m, a);
  return m;
}

uint64_t CVolEntry::GetAccessTime() const {
  uint64_t c, m, a;
  GetTimes(c, m, a);
  return a;
}

void CVolEntry::Delete() const {
  // The link test has to precede IsDirectory, because a link to a folder could otherwise be taken
  // for the folder and emptied.
  const std::string native = NativePath(path_);
  // A link goes as a link: deleting never reaches through it.
  if (!platform::IsSymbolicLink(native) && IsDirectory()) {
    // CDirectory::Delete calls back here for its entries, so the recursion goes as deep as the
    // folders are nested.
    DirectoryOf(*this, false).Delete();
    return;
  }
  OSThrowLastFalse(platform::RemoveFile(native));
}

// The overloads that return by value forward to the ones with an output parameter, so behaviour is
// changed in one place.
CString CVolEntry::GetPath() const {
  CString s;
  GetPath(s);
  return s;
}
CString CVolEntry::GetName() const {
  CString s;
  GetName(s);
  return s;
}
CString CVolEntry::GetBaseName() const {
  CString s;
  GetBaseName(s);
  return s;
}
CString CVolEntry::GetExtension() const {
  CString s;
  GetExtension(s);
  return s;
}
CString CVolEntry::GetDisplayName() const {
  CString s;
  GetDisplayName(s);
  return s;
}
CString CVolEntry::GetDisplayPath() const {
  CString s;
  GetDisplayPath(s);
  return s;
}

// ---- CFile ---------------------------------------------------------------------------

CFile::CFile(const CDirectory& directory, const CString& name, bool create) {
  path_ = JoinedPath(directory, name);
  platform::FileStatus status;
  // An existing file is accepted as it is, even with create set, and its contents are not touched.
  // A folder of that name is an error in either case.
  if (StatusOf(path_, status)) {
    if (status.isDirectory) OSThrow(platform::kErrorFileNotFound);
    return;
  }
  if (!create) OSThrow(platform::kErrorFileNotFound);
  OSThrowLastFalse(platform::CreateEmptyFile(NativePath(path_)));
}

CFile::CFile(const CString& pathText) {
  PathFromString(pathText, path_);
  // Path text that names a folder fails in the same way as a missing file.
  if (!PathIsFile(path_)) OSThrow(platform::kErrorFileNotFound);
}

CFile::~CFile() = default;

bool CFile::Exists() const { return PathIsFile(path_); }

// ---- CDirectory ----------------------------------------------------------------------

CDirectory::CDirectory(const CDirectory& parent, const CString& name, bool create) {
  path_ = JoinedPath(parent, name);
  // The separator is added before the status query, so the test, the creation and the stored path
  // all use the same form.
  AddTrailingSeparator(path_);
  platform::FileStatus status;
  // Asking to create a folder that is already there succeeds; a file in its place raises the
  // directory error.
  if (StatusOf(path_, status)) {
    if (!status.isDirectory) OSThrow(platform::kErrorDirectory);
    return;
  }
  if (!create) OSThrow(platform::kErrorDirectory);
  OSThrowLastFalse(platform::CreateFolder(NativePath(path_)));
}

namespace {

void SpecialFolderPath(uint32_t kind, CPathBuffer& path) {
  switch (kind) {
    case CDirectory::kSystemFolder:
      GetSystemDirectoryPath(path);
      break;
    case CDirectory::kTemporaryFolder:
    case CDirectory::kTemporaryItemsFolder:
    case CDirectory::kSwapFolder:
      GetTempDirectoryPath(path);
      break;
    case CDirectory::kDesktopFolder:
      GetSpecialFolderPath(path, platform::kFolderDesktop, true);
      break;
    case CDirectory::kDocumentsFolder:
      GetSpecialFolderPath(path, platform::kFolderDocuments, true);
      break;
    case CDirectory::kSystemRootFolder:
      GetSystemRootDirectoryPath(path);
      break;
    case CDirectory::kApplicationDataFolder:
      GetSpecialFolderPath(path, platform::kFolderApplicationData, true);
      break;
    case CDirectory::kProgramFilesFolder:
      GetSpecialFolderPath(path, platform::kFolderProgramFiles, true);
      break;
    case CDirectory::kCommonProgramFilesFolder:
      GetSpecialFolderPath(path, platform::kFolderCommonProgramFiles, true);
      break;
    case CDirectory::kLocalApplicationDataFolder:
      GetSpecialFolderPath(path, platform::kFolderLocalApplicationData, true);
      break;
    case CDirectory::kCommonApplicationDataFolder:
      GetSpecialFolderPath(path, platform::kFolderCommonApplicationData, true);
      break;
    default:
      // The current directory serves kinds without a case above, including kCurrentFolder, which
      // CVolume relies on.
      GetCurrentDirectoryPath(path);
      break;
  }
}

}  // namespace

CDirectory::CDirectory(uint32_t kind) { SpecialFolderPath(kind, path_); }

CDirectory::CDirectory(const CVolume& volume, uint32_t kind) {
  switch (kind) {
    case kTemporaryFolder:
    case kTemporaryItemsFolder:
    case kSwapFolder: {
      CPathBuffer temp, root;
      GetTempDirectoryPath(temp);
      // The temporary folder is used only when it lies on the requested volume; otherwise the
      // volume's root stands in. With the temporary folder on C: and the volume D:, the result is
      // the root of D:. The separator is added because CVolume ends its root the same way when
      // built from an entry, and Equals needs matching forms.
      SplitPath(temp, &root, nullptr, nullptr, nullptr, true);
      AddTrailingSeparator(root);
      path_ = root.Equals(volume.GetRootPath()) ? temp : volume.GetRootPath();
      break;
    }
    case kDesktopFolder:
    case kDocumentsFolder:
    case kProgramFilesFolder:
    case kCommonProgramFilesFolder:
      GetCurrentDirectoryPath(path_);
      break;
    default:
      SpecialFolderPath(kind, path_);
      break;
  }
}

CDirectory::CDirectory(const CVolEntry& entry, uint32_t levels) {
  GetAncestorPath(entry.GetPathBuffer(), levels, &path_);
}

// One level up from a file is the folder that holds it.
CDirectory::CDirectory(const CFile& file) : CDirectory(static_cast<const CVolEntry&>(file), 1) {}

CDirectory::CDirectory(const CString& pathText) {
  PathFromString(pathText, path_);
  AddTrailingSeparator(path_);
  if (!PathIsDirectory(path_)) OSThrow(platform::kErrorDirectory);
}

CDirectory::CDirectory(const CVolume& volume) { path_ = volume.GetRootPath(); }

CDirectory::~CDirectory() = default;

bool CDirectory::Exists() const { return PathIsDirectory(path_); }

void CDirectory::Delete() const {
  const std::string native = NativePath(path_);
  // A folder that is itself a link is removed as a link, and its entries are not listed.
  if (platform::IsSymbolicLink(native)) {
    OSThrowLastFalse(platform::RemoveFile(native));
    return;
  }
  // The entries must go first so that the folder is empty when it is removed. GetEntries returns a
  // finished list, so deleting does not disturb the iteration. If one entry throws, those already
  // deleted stay deleted and the folder remains.
  for (const CVolEntry& entry : GetEntries()) entry.Delete();
  OSThrowLastFalse(platform::RemoveFolder(native));
}

bool CDirectory::IsVolumeRoot() const {
  CPathBuffer root, directory, name;
  SplitPath(path_, &root, &directory, &name, nullptr, false);
  // An empty path has no root part and is therefore not a volume root.
  return root.UnitCount() > 0 && directory.UnitCount() == 0 && name.UnitCount() == 0;
}

std::vector<CVolEntry> CDirectory::GetEntries() const {
  std::vector<CVolEntry> entries;
  // A missing folder yields an empty list, not an exception.
  if (!Exists()) return entries;
  CPathBuffer base(path_);
  AddTrailingSeparator(base);
  std::vector<std::string> names;
  if (!platform::ListFolder(NativePath(base), names)) {
    // The folder may vanish after the Exists test; that also counts as empty, while other errors
    // are thrown.
    if (platform::GetLastError() == platform::kErrorFileNotFound) return entries;
    OSThrowLast();
  }
  // The names come without a path, so each is joined to the folder's path, which ends in a
  // separator by now.
  const CString prefix = StringFromPath(base);
  entries.reserve(names.size());
  for (const std::string& name : names)
    entries.push_back(MakeEntry(prefix + CString::FromUTF8(name)));
  return entries;
}

// ---- CVolume -------------------------------------------------------------------------

CVolume::CVolume(uint32_t kind, uint32_t index) {
  if (kind == 1) {
    uint32_t drives = platform::LogicalDrives();
    for (uint32_t bit = 0; bit < 26; ++bit) {
      if (!(drives & (1u << bit))) continue;
      // The index counts only drives that are present. With bits 0, 2 and 3 set, index 1 passes
      // over bit 0 and stops at bit 2; bit 1 does not use up a count. An index past the last drive
      // ends in the invalid-drive error.
      if (index-- == 0) {
        PathFromNative(platform::DriveRoot(bit), root_);
        return;
      }
    }
    OSThrow(platform::kErrorInvalidDrive);
  }
  // Kinds other than 1 ignore the index and take the volume of a folder: the system folder for 2,
  // the current one otherwise.
  CDirectory folder(kind == 2 ? uint32_t(CDirectory::kSystemFolder)
                              : uint32_t(CDirectory::kCurrentFolder));
  *this = CVolume(folder);
}

CVolume::CVolume(const CVolEntry& entry) {
  SplitPath(entry.GetPathBuffer(), &root_, nullptr, nullptr, nullptr, true);
  AddTrailingSeparator(root_);
}

CVolume::~CVolume() = default;

bool CVolume::IsAvailable() const {
  // A known drive type is not enough: the root must also have a readable status.
  return GetDriveType() != platform::kDriveNoRootDirectory &&
         GetRootAttributes() != kInvalidFileAttributes;
}

bool CVolume::IsFixed() const { return GetDriveType() == platform::kDriveFixed; }

bool CVolume::IsRemovable() const {
  uint32_t type = GetDriveType();
  return type == platform::kDriveRemovable || type == platform::kDriveCompactDisc;
}

bool CVolume::IsFloppy() const {
  // GetCapacity gives 0 when the query fails, and 0 would pass the limit, so availability is
  // tested first. The limit is inclusive: 2880 sectors of 512 bytes make 1,474,560 bytes, exactly
  // 0x168000.
  return GetDriveType() == platform::kDriveRemovable && IsAvailable() && GetCapacity() <= 0x168000;
}

bool CVolume::IsCompactDisc() const { return GetDriveType() == platform::kDriveCompactDisc; }

bool CVolume::IsNetwork() const { return GetDriveType() == platform::kDriveRemote; }

bool CVolume::IsReadOnlyMedia() const { return IsCompactDisc(); }

uint64_t CVolume::GetCapacity() const {
  uint32_t perCluster, perSector, freeClusters, totalClusters;
  GetDiskFreeSpace(perCluster, perSector, freeClusters, totalClusters);
  // Widening the first factor makes the whole product 64-bit. In 32 bits, 8 * 512 * 1,048,576
  // would wrap from 4,294,967,296 to 0.
  return uint64_t(perCluster) * perSector * totalClusters;
}

uint64_t CVolume::GetFreeSpace() const {
  uint32_t perCluster, perSector, freeClusters, totalClusters;
  GetDiskFreeSpace(perCluster, perSector, freeClusters, totalClusters);
  return uint64_t(perCluster) * perSector * freeClusters;
}

CString CVolume::GetLabel() const {
  CString label;
  GetLabel(label);
  return label;
}

void CVolume::GetLabel(CString& label) const {
  std::string text;
  // A root that is too short or a label that cannot be read gives an empty label, not an error.
  if (root_.UnitCount() > 1 && platform::GetVolumeLabel(NativePath(root_), text))
    label = CString::FromUTF8(text);
  else
    label.Clear();
}

CDirectory CVolume::GetRootDirectory() const { return CDirectory(*this); }

void CVolume::GetRootEntry(CVolEntry& entry) const { entry.SetPathBuffer(root_); }

uint32_t CVolume::GetRootAttributes() const { return GetFileAttributesOf(root_); }

uint32_t CVolume::GetDriveType() const {
  if (root_.UnitCount() < 2) return platform::kDriveNoRootDirectory;
  return platform::GetDriveType(NativePath(root_));
}

void CVolume::GetDiskFreeSpace(uint32_t& sectorsPerCluster, uint32_t& bytesPerSector,
                               uint32_t& freeClusters, uint32_t& totalClusters) const {
  // Callers pass uninitialised variables, so a failed query must set all four; capacity and free
  // space then come out as 0.
  if (root_.UnitCount() < 2 ||
      !platform::GetDiskFreeSpace(NativePath(root_), sectorsPerCluster, bytesPerSector,
                                  freeClusters, totalClusters))
    sectorsPerCluster = bytesPerSector = freeClusters = totalClusters = 0;
}

// ---- CFileInfo and CFileLocation -------------------------------------------------------

CFileInfo::CFileInfo(const CVolEntry& entry) {
  // The times come from a query of their own. When the entry is missing they are zero and the
  // remaining members keep their defaults.
  entry.GetTimes(creationTime, modificationTime, accessTime);
  platform::FileStatus status;
  if (!StatusOf(entry.GetPathBuffer(), status)) return;
  isDirectory = status.isDirectory;
  size = status.size;
  readOnly = status.readOnly;
  hidden = status.hidden;
}

CFileLocation::CFileLocation(const CPathBuffer& path) {
  // The path need not exist: folder and name are derived from it alone.
  CVolEntry entry;
  entry.SetPathBuffer(path);
  folder_ = entry.GetParent();
  name_ = entry.GetName();
}

CFileLocation::CFileLocation(const CVolEntry& entry) {
  // Unlike the path constructor, this one leaves the location empty when the entry is missing.
  if (!entry.Exists()) return;
  folder_ = entry.GetParent();
  name_ = entry.GetName();
}

CFileLocation::CFileLocation(const CString& pathText) {
  CDirectory folder;
  CString name;
  // The parts go into locals first, so a failed split leaves the location empty.
  if (SplitParent(pathText, folder, name, false)) {
    folder_ = folder;
    name_ = name;
  }
}

bool CFileLocation::Exists() const { return ContainsEntry(folder_, name_); }

CString CFileLocation::GetFullPath() const {
  CString path = folder_.GetPath();
  int32_t count = path.GetCharacterCount();
  // A folder path such as a volume root may already end in a separator, and a second one must not
  // be added. The zero test also keeps CharAt from being called with index -1.
  if (count == 0 || path.CharAt(count - 1) != platform::kNativePathSyntax.separator)
    path.AppendChar(platform::kNativePathSyntax.separator);
  path.Append(name_);
  return path;
}

bool CFileLocation::IsDirectory() const {
  // What is on disk decides first. For a missing entry the recorded kind answers, and with
  // kUnknown both IsDirectory and IsFile return true, so neither rules out the other.
  if (Exists()) return DirectoryExists(GetFullPath());
  return kind_ == kUnknown || kind_ == kDirectoryKind;
}

bool CFileLocation::IsFile() const {
  if (Exists()) return FileExists(GetFullPath());
  return kind_ == kUnknown || kind_ == kFileKind;
}

CString CFileLocation::GetBaseName() const {
  CString base;
  SplitAtDot(name_, &base, nullptr);
  return base;
}

CString CFileLocation::GetExtension() const {
  CString extension;
  SplitAtDot(name_, nullptr, &extension);
  return extension;
}

}  // namespace Ormund
