// The DNG layer's error for a status of the JPEG codec, for the raw
// engine's readers of JPEG-compressed strips and tiles.
#pragma once

#include <cstdint>

// 0 stays 0; a premature end is end of file, no memory is memory full, any
// other status a bad format.
int32_t MXJPEGStatusToDngError(int32_t status);
