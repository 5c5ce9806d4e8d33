// The quick look at a lens-profile file that indexing a folder uses: the
// descriptive fields taken from the first 4096 bytes as text, without
// building an XMP tree. A file the scan refuses may still read whole.
#pragma once

#include <cstdint>

class dng_stream;
class fk_lens_profile_info;

inline constexpr uint32_t kLensProfileScanBytes = 4096;

// False, and `info` unchanged, unless the fields scanned make a valid
// record.
[[nodiscard]] bool ScanLensProfileInfo(dng_stream& stream,
                                       fk_lens_profile_info& info);
// The same over text already read.
[[nodiscard]] bool ScanLensProfileText(const char* text, uint32_t count,
                                       fk_lens_profile_info& info);
