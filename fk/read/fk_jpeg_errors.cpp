/*
 * Turns a JPEG codec status into a DNG error code through one switch; it returns codes and throws
 * nothing.
 */
#include "fk/read/fk_jpeg_errors.h"

#include "dng/base/dng_exceptions.h"
#include "mxjpeg/mxjpeg.h"

int32_t MXJPEGStatusToDngError(int32_t status) {
  switch (status) {
    case 0:
      return 0;
    case MXJPEGWarningPrematureEnd:
      return dng_error_past_end;
    case MXJPEGErrorNoMemory:
      return dng_error_memory_full;
    default:
      return dng_error_malformed;
  }
}
