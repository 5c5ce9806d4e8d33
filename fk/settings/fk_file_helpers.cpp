#include "fk/settings/fk_file_helpers.h"

#include <string>

dng_utf8_string ReplaceExtension(const dng_utf8_string& path,
                                 const char* extension) {
  std::string text(path.Text(), path.ByteLength());
  const size_t length = text.size();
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
