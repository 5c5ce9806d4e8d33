// Path buffers: every path the file layer handles is UTF-16 followed by
// exactly one 0 unit, in a block counted in 16-bit units (the count includes
// the terminator). A block with no units at all is the empty path. A
// directory's path ends with the separator, a file's does not.
//
// Paths keep the case and characters they were given: no case folding, no
// resolution of "." or "..". The primitives parse by a path syntax (the
// separator and the root rules); by default the host's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ormund/core/CBlock.h"
#include "ormund/core/CString.h"
#include "platform/paths.h"

namespace Ormund {

using CPathBuffer = CTypedBlock16;
using platform::PathSyntax;

// Number of units before the terminator (all of them when the last is not 0).
uint32_t PathTextLength(const CPathBuffer& path);

// The text resolved as a localisation key, as UTF-16 plus the terminator.
void PathFromString(const CString& text, CPathBuffer& path);
// The path text without the terminator; a path of fewer than two units
// gives the empty string.
CString StringFromPath(const CPathBuffer& path);

// Alternate separators become the separator.
void NormalizeSeparators(CPathBuffer& path, const PathSyntax& syntax = platform::kNativePathSyntax);
// Removes one separator at the end of the text. Without drive roots a lone
// root separator stays: the root never turns into a relative path.
void RemoveTrailingSeparator(CPathBuffer& path,
                             const PathSyntax& syntax = platform::kNativePathSyntax);
// Inserts a separator before the terminator when the text is not empty and
// does not end with one.
void AddTrailingSeparator(CPathBuffer& path,
                          const PathSyntax& syntax = platform::kNativePathSyntax);
// Appends a 0 unit when the block is empty or does not end with one.
void AddTerminator(CPathBuffer& path);
// Appends a name (a directory's path gets its separator first).
void AppendName(CPathBuffer& path, const CString& name,
                const PathSyntax& syntax = platform::kNativePathSyntax);

// Root, directory, name and extension of the path text; any output may be
// null. Without a root output the directory part includes the root; without
// an extension output the name includes it. Without `terminate` an empty
// part is a block of no units; with it every part ends in a 0 unit.
void SplitPath(const CPathBuffer& path, CPathBuffer* root, CPathBuffer* directory,
               CPathBuffer* name, CPathBuffer* extension, bool terminate,
               const PathSyntax& syntax = platform::kNativePathSyntax);
// False for a root or an empty path (the output untouched).
bool GetParentPath(const CPathBuffer& path, CPathBuffer* parent,
                   const PathSyntax& syntax = platform::kNativePathSyntax);
// Climbs up to `levels` levels; returns how many were climbed.
uint32_t GetAncestorPath(const CPathBuffer& path, uint32_t levels, CPathBuffer* out,
                         const PathSyntax& syntax = platform::kNativePathSyntax);
// Equal after each loses one trailing separator; case counts.
bool SamePath(const CPathBuffer& a, const CPathBuffer& b,
              const PathSyntax& syntax = platform::kNativePathSyntax);

// Conversions with the system code page, segment by segment, so that every
// separator stays a plain separator byte whatever the code page makes of it.
// The walk ends at the first 0; the output ends with one.
void WidePathFromAnsi(const CBlock& bytes, CPathBuffer& path,
                      const PathSyntax& syntax = platform::kNativePathSyntax);
void AnsiPathFromWide(const CPathBuffer& path, CTypedBlock8& bytes,
                      const PathSyntax& syntax = platform::kNativePathSyntax);

// The path as the host's file functions take it (UTF-8, up to the first 0).
std::string NativePath(const CPathBuffer& path);
void PathFromNative(std::string_view native, CPathBuffer& path);

// Standard folders as directory paths (ending in the separator). Failures
// throw CSystemError: the system's code, or 3 for a special folder.
void GetCurrentDirectoryPath(CPathBuffer& path);
void GetSystemRootDirectoryPath(CPathBuffer& path);
void GetSystemDirectoryPath(CPathBuffer& path);
void GetTempDirectoryPath(CPathBuffer& path);
// `folder` is one of the folder numbers of platform/shell.h; with `create`
// a missing folder is made.
void GetSpecialFolderPath(CPathBuffer& path, uint32_t folder, bool create);

}  // namespace Ormund
