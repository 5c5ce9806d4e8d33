// The JPEG codec's statuses as the DNG layer's errors, as the raw engine's
// strip and tile readers throw them.
#include <gtest/gtest.h>

#include <cstdint>

#include "dng/base/dng_exceptions.h"
#include "fk/read/fk_jpeg_errors.h"
#include "mxjpeg/mxjpeg.h"

namespace jpeg_errors_test {

TEST(JpegErrors, CodecStatusesBecomeTheDngLayersErrors) {
  struct Case {
    int32_t status;
    int32_t error;
  };
  for (const Case& c :
       {Case{0, 0}, Case{MXJPEGWarningPrematureEnd, dng_error_past_end},
        Case{MXJPEGErrorNoMemory, dng_error_memory_full},
        Case{MXJPEGErrorNoFrame, dng_error_malformed},
        Case{MXJPEGErrorClientAbort, dng_error_malformed},
        Case{-1, dng_error_malformed}, Case{-3, dng_error_malformed},
        Case{-102, dng_error_malformed}, Case{-300, dng_error_malformed}})
    EXPECT_EQ(MXJPEGStatusToDngError(c.status), c.error) << c.status;
}

}  // namespace jpeg_errors_test
