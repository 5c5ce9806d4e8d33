// File names the file commands make: a recipe file's name always ends in
// ".dcpr", and a name proposed from a camera model or profile name holds no
// character a file name may not.
#pragma once

#include "ormund/core/CString.h"

namespace Project {

// Appends ".dcpr" unless the name already ends so, in any letter case.
void EnsureRecipeExtension(Ormund::CString& name);

// Slash, backslash and vertical bar become "_", colon, asterisk and question
// mark "-", the double quotation mark an apostrophe, "<" and ">" become
// "(" and ")".
void MakeSafeFileName(Ormund::CString& name);

}  // namespace Project
