// Small name helpers of the settings side: a path with another extension,
// the sidecar name of an image, and the text of a four-character code.
#pragma once

#include <cstdint>

#include "dng/base/dng_string.h"

// The path cut at the last point among its last four characters (whole
// when there is none), then `extension`, which carries its own point.
dng_utf8_string ReplaceExtension(const dng_utf8_string& path,
                                 const char* extension);

// The ".xmp" file that keeps an image's settings beside it.
dng_utf8_string SidecarPath(const dng_utf8_string& path);

// Up to four characters from the top byte down; a byte that reads as a
// signed character of 32 or less (space, control, 128 and up) ends it.
dng_utf8_string FourCharCodeText(uint32_t code);
