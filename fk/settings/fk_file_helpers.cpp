/*
 * Works on names and on files looked up by name. The path and code helpers build new strings and
 * leave the disk alone. The lookup helpers pass the name on to the directory, and the delete guard
 * spans a whole rewrite: it is made before writing, disarmed on success, and otherwise cleans up
 * when it goes out of scope.
 */
#include "fk/settings/fk_file_helpers.h"

#include <string>

#include "dng/base/dng_exceptions.h"
#include "fk/runtime/fk_file_system.h"

dng_utf8_string ReplaceExtension(const dng_utf8_string& path,
                                 const char* extension) {
  std::string text(path.Text(), path.ByteLength());
  const size_t length = text.size();
  // Only the last four characters are searched: "a.jpg" becomes "a.xmp", but the point in
  // "photo.jpeg" lies fifth from the end, so the result is "photo.jpeg.xmp".
  const size_t first = length > 4 ? length - 4 : 0;
  for (size_t i = length; i > first; --i) {
    if (text[i - 1] == '.') {
      text.resize(i - 1);
      break;
    }
  }
  text += extension ? extension : "";
  dng_utf8_string result;
  result.AssignText(text.c_str());
  return result;
}

dng_utf8_string SidecarPath(const dng_utf8_string& path) {
  return ReplaceExtension(path, ".xmp");
}

dng_utf8_string FourCharCodeText(uint32_t code) {
  // Zero-filled with one spare byte, so the text stays terminated even with four characters. The
  // code 0x41422043 gives "AB": the space ends it and the last byte is dropped.
  char text[5] = {};
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<signed char>(code >> (24 - 8 * i));
    if (c <= 32) break;
    text[i] = static_cast<char>(c);
  }
  dng_utf8_string result;
  result.AssignText(text);
  return result;
}

std::unique_ptr<fk_file> FileByName(const fk_directory& dir,
                                    const dng_utf8_string& name, bool create,
                                    bool mustExist) {
  if (create || mustExist) return dir.File(name.Text(), create);
  std::unique_ptr<fk_file> file;
  dir.FindFile(name.Text(), file);
  return file;
}

std::unique_ptr<fk_directory> DirectoryByName(const fk_directory& dir,
                                              const dng_utf8_string& name,
                                              bool create, bool mustExist) {
  if (create || mustExist) return dir.Directory(name.Text(), create);
  std::unique_ptr<fk_directory> folder;
  dir.FindDirectory(name.Text(), folder);
  return folder;
}

bool FindFileByName(const fk_directory& dir, const dng_utf8_string& name,
                    std::unique_ptr<fk_file>& out) {
  return dir.FindFile(name.Text(), out);
}

bool FindDirectoryByName(const fk_directory& dir, const dng_utf8_string& name,
                         std::unique_ptr<fk_directory>& out) {
  return dir.FindDirectory(name.Text(), out);
}

fk_file_delete_guard::fk_file_delete_guard(const fk_directory& dir,
                                           const dng_utf8_string& name) {
  try {
    if (dir.FindFile(name.Text(), fFile))
      fModificationTime = fFile->ModificationTime();
  } catch (const dng_exception&) {
    fFile.reset();
  }
  // This call is outside the try block, so a failure to create the file reaches the caller, and
  // the destructor does not run.
  if (!fFile) {
    fFile = dir.File(name.Text(), true);
    fCreated = true;
  }
}

fk_file_delete_guard::~fk_file_delete_guard() {
  if (!fArmed || !fFile) return;
  try {
    // An existing file whose time still matches counts as untouched, so a failure before the first
    // write leaves the old content in place.
    if (fCreated || fFile->ModificationTime() != fModificationTime)
      fFile->Delete();
  } catch (...) {
    // Removing a spoilt file is a courtesy; its failure changes nothing.
  }
}
