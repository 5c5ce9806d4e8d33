/*
 * Converts paths between CString text, UTF-16 buffers, native strings and code page bytes, and
 * takes them apart or extends them purely as text. A buffer may or may not end in one zero unit;
 * PathTextLength and TextOf hide the difference, so the editing functions accept both forms.
 * Splitting is the base for climbing: GetAncestorPath repeats GetParentPath, which reads the parts
 * from SplitPath. The syntax argument decides which separators and root forms count. The folder
 * getters ask the platform for a native path and bring it into directory form through
 * SetFolderPath.
 */
#include "ormund/core/FilePaths.h"

#include <cstring>

#include "ormund/core/CException.h"
#include "ormund/core/OSThrow.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/shell.h"
#include "platform/syserror.h"

namespace Ormund {

namespace {

// The view points into the path's own storage. Callers that then write the same buffer copy the
// text first, since resizing may leave the view dangling.
std::u16string_view TextOf(const CPathBuffer& path) {
  return std::u16string_view(path.Units(), PathTextLength(path));
}

// Sets a part from units that never alias the output's storage.
void SetPart(CPathBuffer* out, std::u16string_view units, bool terminate) {
  // A null output means the caller does not want this part.
  if (!out) return;
  // Handled apart because an empty view may have a null data pointer, which memcpy must not be
  // given. The result is no units at all, or a lone terminator.
  if (units.empty()) {
    if (terminate) {
      out->SetUnitCount(1);
      out->Units()[0] = 0;
    } else {
      out->SetUnitCount(0);
    }
    return;
  }
  uint32_t count = uint32_t(units.size());
  out->SetUnitCount(count + (terminate ? 1 : 0));
  std::memcpy(out->Units(), units.data(), count * 2);
  if (terminate) out->Units()[count] = 0;
}

void SetText(CPathBuffer& path, std::u16string_view text) { SetPart(&path, text, true); }

bool HasTerminator(const CPathBuffer& path) {
  return path.UnitCount() > 0 && path.Units()[path.UnitCount() - 1] == 0;
}

void InsertBeforeTerminator(CPathBuffer& path, char16_t unit) {
  // With a terminator the unit goes in at the last index: "a" plus zero is 2 units, so the insert
  // is at 1 and the zero moves to 2.
  path.InsertUnitAt(HasTerminator(path) ? path.UnitCount() - 1 : path.UnitCount(), unit);
}

// A folder path in the native syntax as a directory path buffer.
void SetFolderPath(CPathBuffer& path, const std::string& native) {
  PathFromNative(native, path);
  // Has to run before the separator is added: a path ending in the alternate separator would
  // otherwise get a second one behind it.
  NormalizeSeparators(path);
  AddTrailingSeparator(path);
}

}  // namespace

uint32_t PathTextLength(const CPathBuffer& path) {
  uint32_t n = path.UnitCount();
  return HasTerminator(path) ? n - 1 : n;
}

void PathFromString(const CString& text, CPathBuffer& path) {
  CString resolved(text);
  resolved.Localize();
  resolved.GetUTF16(path);
  // The buffer comes out terminated even for an empty text, which then holds one zero unit rather
  // than none.
  AddTerminator(path);
}

CString StringFromPath(const CPathBuffer& path) {
  // Fewer than two units cannot hold a character and its terminator.
  if (path.UnitCount() < 2) return CString();
  return CString(TextOf(path));
}

void NormalizeSeparators(CPathBuffer& path, const PathSyntax& syntax) {
  // Zero stands for a syntax without an alternate. Going on would match the terminator and turn it
  // into a separator.
  if (!syntax.alternateSeparator) return;
  char16_t* units = path.Units();
  for (uint32_t i = 0, n = path.UnitCount(); i < n; ++i)
    if (units[i] == syntax.alternateSeparator) units[i] = syntax.separator;
}

void RemoveTrailingSeparator(CPathBuffer& path, const PathSyntax& syntax) {
  uint32_t n = PathTextLength(path);
  if (n == 0 || path.Units()[n - 1] != syntax.separator) return;
  // Without drive roots a lone "/" is the root itself; removing it would leave the empty path.
  // With drive roots "C:\" does become "C:".
  if (!syntax.driveRoots && n == 1) return;
  std::u16string text(TextOf(path).substr(0, n - 1));
  bool terminated = HasTerminator(path);
  SetPart(&path, text, terminated);
  if (text.empty() && !terminated) path.SetUnitCount(0);
}

void AddTrailingSeparator(CPathBuffer& path, const PathSyntax& syntax) {
  uint32_t n = PathTextLength(path);
  // An empty path stays empty, because a separator alone would turn it into a root.
  if (n == 0 || path.Units()[n - 1] == syntax.separator) return;
  InsertBeforeTerminator(path, syntax.separator);
}

void AddTerminator(CPathBuffer& path) {
  if (!HasTerminator(path)) path.AppendUnit(0);
}

void AppendName(CPathBuffer& path, const CString& name, const PathSyntax& syntax) {
  AddTrailingSeparator(path, syntax);
  // A copy, because SetText writes to the buffer this text comes from.
  std::u16string text(TextOf(path));
  text += name.ToWideString();
  SetText(path, text);
}

void SplitPath(const CPathBuffer& path, CPathBuffer* root, CPathBuffer* directory,
               CPathBuffer* name, CPathBuffer* extension, bool terminate,
               const PathSyntax& syntax) {
  // The outputs may be the input itself: work on a copy of the text.
  const std::u16string text(TextOf(path));
  const uint32_t n = uint32_t(text.size());
  const char16_t sep = syntax.separator;
  // r is the end of the root, d the start of the name, e the last dot and b the number of
  // separators passed. "C:\dir\a.txt" ends with r = 3, d = 7 and e = 8, which gives "C:\", "dir\",
  // "a" and ".txt". In "\\srv\share\x" the fourth separator meets b == 3 and ends the root after
  // "share\".
  uint32_t r = 0, d = 0, e = 0, b = 0;
  bool network = false;
  char16_t previous = 0;
  for (uint32_t j = 0; j < n; ++j) {
    char16_t u = text[j];
    if (u == sep) {
      if (syntax.driveRoots) {
        if (j == 1 && previous == sep)
          network = true;
        else if ((j == 2 && previous == u':') || (network && b == 3))
          r = j + 1;
      } else if (j == 0) {
        r = 1;
      }
      ++b;
      d = j + 1;
    } else if (syntax.driveRoots && u == u':' && j == 1) {
      r = d = 2;
    } else if (u == u'.') {
      e = j;
    }
    previous = u;
  }
  // A dot in a directory name, as in "/a.b/c", or at the start of the name, as in "/.x", begins no
  // extension.
  if (e == 0 || d >= e) e = n;
  // An unwanted root is not lost: its text becomes the front of the directory part. In the same
  // way the name keeps its extension when that is not asked for.
  if (!root) r = 0;
  std::u16string_view all(text);
  SetPart(root, all.substr(0, r), terminate);
  SetPart(directory, all.substr(r, d - r), terminate);
  SetPart(extension, all.substr(e, n - e), terminate);
  SetPart(name, extension ? all.substr(d, e - d) : all.substr(d, n - d), terminate);
}

bool GetParentPath(const CPathBuffer& path, CPathBuffer* parent, const PathSyntax& syntax) {
  CPathBuffer root, directory, name;
  SplitPath(path, &root, &directory, &name, nullptr, false, syntax);
  uint32_t dirLength = directory.UnitCount();
  // Only a root or an empty path has neither part, and neither has a parent.
  if (dirLength == 0 && name.UnitCount() == 0) return false;
  if (!parent) return true;
  std::u16string text(TextOf(root));
  std::u16string_view dir(directory.Units(), dirLength);
  if (name.UnitCount() == 0) {
    // A directory's path: drop its last component.
    size_t previous = dirLength >= 2 ? dir.find_last_of(syntax.separator, dirLength - 2)
                                     : std::u16string_view::npos;
    if (previous != std::u16string_view::npos) text += dir.substr(0, previous + 1);
  } else {
    text += dir;
  }
  SetPart(parent, text, false);
  AddTrailingSeparator(*parent, syntax);
  parent->AppendUnit(0);
  return true;
}

uint32_t GetAncestorPath(const CPathBuffer& path, uint32_t levels, CPathBuffer* out,
                         const PathSyntax& syntax) {
  CPathBuffer current(path);
  uint32_t climbed = 0;
  // Stops early at the root, so the result can be less than `levels`: "/a/b" with 5 levels gives
  // "/" and returns 2.
  while (climbed < levels) {
    CPathBuffer parent;
    if (!GetParentPath(current, &parent, syntax)) break;
    current = parent;
    ++climbed;
  }
  if (out) *out = current;
  return climbed;
}

bool SamePath(const CPathBuffer& a, const CPathBuffer& b, const PathSyntax& syntax) {
  // Both copies are brought to one form, so "/a/" equals "/a". Links and ".." are not resolved,
  // only text is compared.
  CPathBuffer x(a), y(b);
  RemoveTrailingSeparator(x, syntax);
  AddTerminator(x);
  RemoveTrailingSeparator(y, syntax);
  AddTerminator(y);
  return x.Equals(y);
}

void WidePathFromAnsi(const CBlock& bytes, CPathBuffer& path, const PathSyntax& syntax) {
  const uint32_t codePage = platform::SystemCodePage();
  const uint8_t* p = bytes.Bytes();
  const uint32_t n = bytes.GetSize();
  const uint8_t sepByte = uint8_t(syntax.separator);
  std::u16string out;
  uint32_t segment = 0;
  auto convert = [&](uint32_t end) {
    if (end <= segment) return;
    std::u16string piece;
    std::string_view run(reinterpret_cast<const char*>(p + segment), end - segment);
    // Each component is converted by itself, so one that fails does not spoil the others.
    if (!platform::MultiByteToUtf16(codePage, run, piece)) {
      // Bytes without a mapping: keep the 7-bit ones, mark the rest.
      piece.clear();
      for (unsigned char c : run) piece.push_back(c < 0x80 ? char16_t(c) : char16_t(0xFFFD));
    }
    out += piece;
  };
  uint32_t i = 0;
  for (; i < n && p[i] != 0; ++i) {
    if (p[i] == sepByte) {
      convert(i);
      out.push_back(syntax.separator);
      // A lead byte takes the next byte with it, since a trail byte can have the value of the
      // separator: in code page 932, 0x83 0x5C is one character. A zero is not skipped, so the end
      // is still found.
      segment = i + 1;
    } else if (platform::IsLeadByte(codePage, p[i]) && i + 1 < n && p[i + 1] != 0) {
      ++i;
    }
  }
  convert(i);
  SetText(path, out);
}

void AnsiPathFromWide(const CPathBuffer& path, CTypedBlock8& bytes, const PathSyntax& syntax) {
  const uint32_t codePage = platform::SystemCodePage();
  std::u16string_view text(path.Units(), path.UnitCount());
  size_t zero = text.find(char16_t(0));
  if (zero != std::u16string_view::npos) text = text.substr(0, zero);
  std::string out;
  size_t segment = 0;
  // The extra round at i == text.size() writes out the last component, which has no separator
  // behind it. Separators are written directly as bytes, not through the code page.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != syntax.separator) continue;
    if (i > segment) {
      std::string piece;
      platform::Utf16ToMultiByte(codePage, text.substr(segment, i - segment), piece, "?");
      out += piece;
    }
    if (i < text.size()) out.push_back(char(uint8_t(syntax.separator)));
    segment = i + 1;
  }
  out.push_back('\0');
  bytes.SetBytes(out.data(), 0, uint32_t(out.size()));
}

std::string NativePath(const CPathBuffer& path) {
  std::u16string_view text(path.Units(), path.UnitCount());
  // Cuts at the first zero, not just at a closing one; a buffer without any zero is taken whole.
  size_t zero = text.find(char16_t(0));
  if (zero != std::u16string_view::npos) text = text.substr(0, zero);
  return CString(text).ToStdString();
}

void PathFromNative(std::string_view native, CPathBuffer& path) {
  CString text = CString::FromUTF8(native);
  text.GetUTF16(path);
  AddTerminator(path);
}

void GetCurrentDirectoryPath(CPathBuffer& path) {
  std::string folder;
  OSThrowLastFalse(platform::GetCurrentFolder(folder));
  SetFolderPath(path, folder);
}

void GetSystemRootDirectoryPath(CPathBuffer& path) {
  SetFolderPath(path, platform::SystemRootFolder());
}

void GetSystemDirectoryPath(CPathBuffer& path) {
  SetFolderPath(path, platform::SystemLibraryFolder());
}

void GetTempDirectoryPath(CPathBuffer& path) { SetFolderPath(path, platform::TempFolder()); }

void GetSpecialFolderPath(CPathBuffer& path, uint32_t folder, bool create) {
  std::string found;
  if (!platform::GetSpecialFolder(folder, create, found)) {
    // The path is emptied before the throw, so a caller that catches the error does not go on with
    // the old one.
    path.SetUnitCount(0);
    OSThrow(platform::kErrorPathNotFound);
  }
  SetFolderPath(path, found);
}

}  // namespace Ormund
