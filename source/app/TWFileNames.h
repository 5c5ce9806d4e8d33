// File names and file types of the file commands: a recipe file's name
// always ends in ".dcpr", a name proposed from a camera model or profile
// name holds no character a file name may not, and every file dialog offers
// one of three file-type lists under the application's creator code.
#pragma once

#include "ormund/core/CFileTypeList.h"
#include "ormund/core/CString.h"

namespace Project {

// Appends ".dcpr" unless the name already ends so, in any letter case.
void EnsureRecipeExtension(Ormund::CString& name);

// Slash, backslash and vertical bar become "_", colon, asterisk and question
// mark "-", the double quotation mark an apostrophe, "<" and ">" become
// "(" and ")".
void MakeSafeFileName(Ormund::CString& name);

// The creator code every file dialog of the application carries: 'OrOF'.
inline constexpr Ormund::TypeCode kCreatorCode = 0x4F724F46;

// "Digital Negative (.dng)": DNF and DNG files.
Ormund::CFileTypeList DngFileTypes();
// "Profile Recipe (.dcpr)".
Ormund::CFileTypeList RecipeFileTypes();
// "DNG Camera Profile (.dcp)".
Ormund::CFileTypeList DcpFileTypes();

}  // namespace Project
