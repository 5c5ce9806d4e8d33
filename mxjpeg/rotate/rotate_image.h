// The lossless rotation's driver: the decoder reads the source's quantised
// blocks into a rotate content handler, and the encoder writes them back,
// turned, without going through pixels.
#pragma once

#include <cstdint>

#include "mxjpeg/mxjpeg.h"

namespace MXJPEG {

// The work of MXJPEGRotateImage; 0 or a status code.
int32_t RotateJPEG(const MXJPEGReader& reader, const MXJPEGWriter& writer,
                   const MXJPEGRotateOptions& options);

}  // namespace MXJPEG
