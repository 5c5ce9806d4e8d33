// The reader that MXJPEGDecoderCreateUsingData makes over a caller's bytes:
// at most 1024 bytes a read, true while bytes remain after them.
#pragma once

#include <cstdint>

#include "mxjpeg/mxjpeg.h"

namespace MXJPEG {

struct MemoryReaderState {
  const uint8_t* data;
  uint32_t length;
  uint32_t position;
};

// A reader record over the state; its close frees the state.
MXJPEGReader MakeMemoryReader(MemoryReaderState* state);

}  // namespace MXJPEG
