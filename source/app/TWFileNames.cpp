#include "source/app/TWFileNames.h"

#include <initializer_list>

namespace Project {

void EnsureRecipeExtension(Ormund::CString& name) {
  if (!name.EndsWithCString(".dcpr", false))
    name.Append(Ormund::CString(".dcpr"));
}

void MakeSafeFileName(Ormund::CString& name) {
  static const struct {
    const char* from;
    const char* to;
  } kReplacements[] = {{"/", "_"}, {"\\", "_"}, {":", "-"},
                       {"*", "-"}, {"?", "-"},  {"\"", "'"},
                       {"<", "("}, {">", ")"},  {"|", "_"}};
  for (const auto& r : kReplacements)
    (void)name.ReplaceAll(Ormund::CString(r.from), Ormund::CString(r.to));
}

namespace {

// One entry of the given types; each type's characters up to the first
// space are also its extension, which is what the dialogs filter by.
Ormund::CFileTypeList TypeList(const char* description,
                               std::initializer_list<Ormund::TypeCode> types) {
  Ormund::CFileTypeList list;
  list.SetDescription(Ormund::CString(description));
  list.AddCreator(Ormund::kAnyCreatorCode);
  for (const Ormund::TypeCode type : types) {
    list.AddType(type);
    list.AddExtension(type);
  }
  return list;
}

}  // namespace

Ormund::CFileTypeList DngFileTypes() {
  return TypeList("Digital Negative (.dng)",
                  {0x444E4620 /* 'DNF ' */, 0x444E4720 /* 'DNG ' */});
}

Ormund::CFileTypeList RecipeFileTypes() {
  return TypeList("Profile Recipe (.dcpr)", {0x64637072 /* 'dcpr' */});
}

Ormund::CFileTypeList DcpFileTypes() {
  return TypeList("DNG Camera Profile (.dcp)", {0x64637020 /* 'dcp ' */});
}

}  // namespace Project
