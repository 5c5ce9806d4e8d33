// The file layer's free functions over path texts and entries.
#include <bit>

#include "ormund/core/CContainer.h"
#include "ormund/core/CException.h"
#include "ormund/core/CVolEntry.h"
#include "platform/files.h"
#include "platform/shell.h"

namespace Ormund {

namespace {

// An empty buffer is answered without asking the system. The path passes through NativePath, which
// stops at the first zero unit, so it may come with or without its terminator.
bool PathStatus(const CPathBuffer& path, platform::FileStatus& status) {
  if (path.UnitCount() == 0) return false;
  return platform::GetFileStatus(NativePath(path), status);
}

// Works on a copy, so the directory keeps its own path: "/a/" and "b" give "/a/b" with a
// terminator. With an empty directory path the result is the bare name, which the system would
// read relative to the current directory; the Contains functions therefore turn away an empty
// directory first.
CPathBuffer PathIn(const CDirectory& directory, const CString& name) {
  CPathBuffer path(directory.GetPathBuffer());
  CString resolved(name);
  resolved.Localize();
  AddTerminator(path);
  AppendName(path, resolved);
  return path;
}

// Replaces only the path. A CFile or CDirectory passed as a CVolEntry reference keeps its class,
// so its fixed IsFile and IsDirectory answers stay as they were.
void TakePath(CVolEntry& entry, const CPathBuffer& path) { entry.SetPathBuffer(path); }

// The entry's path with links, "." and ".." resolved, ending in a
// separator; empty when it cannot be resolved.
std::string ResolvedFolder(const CVolEntry& entry) {
  std::string resolved;
  if (!platform::ResolvePath(NativePath(entry.GetPathBuffer()), resolved)) return std::string();
  // The closing separator makes a prefix comparison stop at whole components: "/a/b/" is a prefix
  // of "/a/b/c/" but not of "/a/bc/".
  if (resolved.empty() || resolved.back() != '/') resolved.push_back('/');
  return resolved;
}

// Whether `inner` is `outer` or lies anywhere below it.
bool IsSameOrInside(const CVolEntry& inner, const CVolEntry& outer) {
  // The text comparison comes first because it also works for paths that cannot be resolved. After
  // it, links and ".." are seen through, and a path that fails to resolve counts as not inside.
  if (SamePath(inner.GetPathBuffer(), outer.GetPathBuffer())) return true;
  std::string a = ResolvedFolder(inner);
  std::string b = ResolvedFolder(outer);
  return !a.empty() && !b.empty() && a.compare(0, b.size(), b) == 0;
}

}  // namespace

// Each present drive is one bit of the mask: 0x0C, with two bits set, gives 2.
uint32_t CountDrives() { return uint32_t(std::popcount(platform::LogicalDrives())); }

uint64_t GetCurrentFileTime() { return platform::CurrentFileTime(); }

bool PathExists(const CString& pathText) {
  CPathBuffer path;
  PathFromString(pathText, path);
  platform::FileStatus status;
  return PathStatus(path, status);
}

bool FileExists(const CString& pathText) {
  CPathBuffer path;
  PathFromString(pathText, path);
  platform::FileStatus status;
  return PathStatus(path, status) && !status.isDirectory;
}

bool DirectoryExists(const CString& pathText) {
  CPathBuffer path;
  PathFromString(pathText, path);
  AddTrailingSeparator(path);
  platform::FileStatus status;
  return PathStatus(path, status) && status.isDirectory;
}

bool EntryExists(const CVolEntry& entry) { return entry.Exists(); }

// Like the other Find and Get functions over entries here, this writes the entry only on success,
// so the caller's entry keeps its old path when the answer is false.
bool FindEntry(const CString& pathText, CVolEntry& entry) {
  CPathBuffer path;
  PathFromString(pathText, path);
  platform::FileStatus status;
  if (!PathStatus(path, status)) return false;
  TakePath(entry, path);
  return true;
}

bool FindFile(const CString& pathText, CVolEntry& entry, bool create) {
  CPathBuffer path;
  PathFromString(pathText, path);
  platform::FileStatus status;
  if (PathStatus(path, status) && !status.isDirectory) {
    TakePath(entry, path);
    return true;
  }
  // Also reached when a directory has this name; with `create`, GetFileIn then meets that
  // directory and the search ends in false.
  if (!create) return false;
  CDirectory folder;
  CString name;
  if (!SplitParent(pathText, folder, name, create)) return false;
  return GetFileIn(folder, name, entry, create);
}

bool FindDirectory(const CString& pathText, CVolEntry& entry, bool create) {
  CPathBuffer path;
  PathFromString(pathText, path);
  // Found directories are kept with the trailing separator, so the stored form is the same whether
  // or not the text had one.
  AddTrailingSeparator(path);
  platform::FileStatus status;
  if (PathStatus(path, status) && status.isDirectory) {
    TakePath(entry, path);
    return true;
  }
  if (!create) return false;
  CDirectory folder;
  CString name;
  if (!SplitParent(pathText, folder, name, create)) return false;
  return GetDirectoryIn(folder, name, entry, create);
}

CVolEntry MakeEntry(const CString& pathText) {
  CVolEntry entry;
  // The result can be dropped: a failed search leaves the fresh entry empty, and the empty entry
  // is the answer. MakeFile and MakeDirectory rely on the same rule.
  FindEntry(pathText, entry);
  return entry;
}

CFile MakeFile(const CString& pathText, bool create) {
  CFile file;
  FindFile(pathText, file, create);
  return file;
}

CDirectory MakeDirectory(const CString& pathText, bool create) {
  CDirectory directory;
  FindDirectory(pathText, directory, create);
  return directory;
}

// Cuts the text at its last separator: "/a/b/" loses its closing separator, then gives the folder
// "/a" and the name "b". The folder must exist unless `create` is set; on this route the last name
// itself is neither checked nor made.
bool SplitParent(const CString& pathText, CDirectory& folder, CString& name, bool create) {
  CString text(pathText);
  text.Localize();
  if (text.IsEmpty()) return false;
  const CodePoint separator = text.GetPathSeparator();
  if (text.CharAt(text.GetCharacterCount() - 1) == separator)
    text.Truncate(text.GetCharacterCount() - 1);
  CTextCursor at(text);
  at.ToEnd();
  if (at.FindBackward(separator)) {
    CTextCursor after(at, 1);
    // "a//" arrives here as "a/", with nothing behind the last separator, so there is no name to
    // give.
    if (after.IsAtEnd()) return false;
    CString parent = text.Left(at);
    // Without drive roots a leading separator is the root itself.
    if (parent.IsEmpty() && !platform::kNativePathSyntax.driveRoots &&
        separator == platform::kNativePathSyntax.separator)
      parent.AppendChar(separator);
    if (parent.IsEmpty()) return false;
    name = text.Right(after);
    // An existing parent ends the climb. Otherwise the recursion makes directories on its way
    // back, outermost first: for "/a/b/c/f" with only "/a" present, "/a/b" is made, then "/a/b/c".
    // Directories already made stay when a later one fails.
    if (FindDirectory(parent, folder, false)) return true;
    if (!create) return false;
    CDirectory grandparent;
    CString parentName;
    if (!SplitParent(parent, grandparent, parentName, true)) return false;
    return GetDirectoryIn(grandparent, parentName, folder, true);
  }
  try {
    // No separator is left, as in "C:" from "C:\". The folder becomes the root of the volume the
    // entry lies on, and the name is empty. CVolEntry throws when nothing exists there; the catch
    // turns that into false.
    CVolEntry entry(text);
    CVolume volume(entry);
    if (!volume.IsAvailable()) return false;
    folder = volume.GetRootDirectory();
    name.Clear();
    return true;
  } catch (...) {
    return false;
  }
}

bool ContainsEntry(const CDirectory& directory, const CString& name) {
  if (directory.IsEmpty()) return false;
  platform::FileStatus status;
  return PathStatus(PathIn(directory, name), status);
}

bool ContainsFile(const CDirectory& directory, const CString& name) {
  if (directory.IsEmpty()) return false;
  platform::FileStatus status;
  return PathStatus(PathIn(directory, name), status) && !status.isDirectory;
}

bool ContainsDirectory(const CDirectory& directory, const CString& name) {
  if (directory.IsEmpty()) return false;
  platform::FileStatus status;
  return PathStatus(PathIn(directory, name), status) && status.isDirectory;
}

bool GetFileIn(const CDirectory& directory, const CString& name, CVolEntry& entry, bool create) {
  CPathBuffer path = PathIn(directory, name);
  platform::FileStatus status;
  // Creation is tried only when nothing answers to the name, so an existing file keeps its
  // contents.
  if (PathStatus(path, status)) {
    if (status.isDirectory) return false;
    TakePath(entry, path);
    return true;
  }
  if (!create || !platform::CreateEmptyFile(NativePath(path))) return false;
  TakePath(entry, path);
  return true;
}

bool GetDirectoryIn(const CDirectory& directory, const CString& name, CVolEntry& entry,
                    bool create) {
  // An empty name, which SplitParent gives for a volume, leaves the directory's own path, so the
  // directory itself is found.
  CPathBuffer path = PathIn(directory, name);
  AddTrailingSeparator(path);
  platform::FileStatus status;
  if (PathStatus(path, status)) {
    if (!status.isDirectory) return false;
    TakePath(entry, path);
    return true;
  }
  if (!create || !platform::CreateFolder(NativePath(path))) return false;
  TakePath(entry, path);
  return true;
}

// A CFile answers IsFile without looking at the disk, so with `create` one whose file is gone can
// be made anew, along with missing parent directories. A CDirectory is turned away at once.
bool EntryAsFile(const CVolEntry& entry, CVolEntry& file, bool create) {
  return entry.IsFile() && FindFile(entry.GetPath(), file, create);
}

bool EntryAsDirectory(const CVolEntry& entry, CVolEntry& directory, bool create) {
  return entry.IsDirectory() && FindDirectory(entry.GetPath(), directory, create);
}

CFile FileOf(const CVolEntry& entry, bool create) {
  CFile file;
  if (!EntryAsFile(entry, file, create)) file = CFile();
  return file;
}

CDirectory DirectoryOf(const CVolEntry& entry, bool create) {
  CDirectory directory;
  if (!EntryAsDirectory(entry, directory, create)) directory = CDirectory();
  return directory;
}

CVolEntry CopyEntry(const CVolEntry& entry, const CDirectory& destination, bool overwrite,
                    const CString& newName) {
  const CString name = newName.IsNotEmpty() ? newName : entry.GetName();
  if (entry.IsDirectory()) {
    // A tree copied into itself would never end.
    if (IsSameOrInside(destination, entry)) return CVolEntry();
    // An existing directory of that name is reused, so the two trees merge; a file of that name
    // makes the constructor throw.
    CDirectory target(destination, name, true);
    CopyDirectoryContents(DirectoryOf(entry, false), target);
    return target;
  }
  if (ContainsFile(destination, name) && !overwrite) return CVolEntry();
  CFile source = FileOf(entry, false);
  CFileContainer from(source, 0);
  CFile target(destination, name, true);
  // Copying a file onto itself would first empty it: it already is its copy.
  std::string a, b;
  // The target exists by now, so both paths can be resolved, and a target that is a link to the
  // source is recognised too. The test has to stand before the container on the target is built.
  if (platform::ResolvePath(NativePath(source.GetPathBuffer()), a) &&
      platform::ResolvePath(NativePath(target.GetPathBuffer()), b) && a == b)
    return target;
  CFileContainer to(target, 1);
  CopyContainer(to, from);
  return target;
}

void CopyDirectoryContents(const CDirectory& source, const CDirectory& destination) {
  if (!source.Exists() || !destination.Exists()) return;
  // Catches a case CopyEntry lets through: copying "/a/b" into "/a" under its own name has a
  // destination outside the source, but the target is "/a/b" itself.
  if (IsSameOrInside(destination, source)) return;
  // GetEntries hands over a finished list, so entries created during the copy are not visited.
  // Each child keeps its own name, and a subdirectory leads through CopyEntry back to this
  // function.
  for (const CVolEntry& entry : source.GetEntries()) CopyEntry(entry, destination, true, CString());
}

bool IsShortcut(const CVolEntry& entry) {
  // Judged by the name alone, without opening the file. Lowering the case lets "LNK" match as
  // well.
  CString extension = entry.GetExtension();
  extension.ToLower();
  return extension.CompareCString("lnk") == 0;
}

void OpenWith(const CVolEntry& document, const CVolEntry& program) {
  if (!document.Exists() || !program.Exists()) return;
  // A bare name would be looked up on the search path instead.
  std::string path = NativePath(program.GetPathBuffer());
  // For instance, "viewer" becomes "./viewer", the file in the current directory that Exists has
  // just found.
  if (path.find('/') == std::string::npos) path = "./" + path;
  platform::LaunchProgram(path, {NativePath(document.GetPathBuffer())});
}

void OpenInFileBrowser(const CString& pathText) {
  CPathBuffer path;
  PathFromString(pathText, path);
  platform::OpenWithRegisteredProgram(NativePath(path));
}

CString GetFileURL(const CVolEntry& entry) {
  if (!entry.Exists()) return CString();
  CString path = entry.GetPath();
  // A rooted path in the slash syntax brings its own first slash.
  if (!platform::kNativePathSyntax.driveRoots && path.GetCharacterCount() > 0 &&
      path.CharAt(0) == platform::kNativePathSyntax.separator)
    path = path.Mid(1, path.GetCharacterCount() - 1);
  path.ReplaceAll(" ", "%20");
  return CString("file:///") + path;
}

}  // namespace Ormund
