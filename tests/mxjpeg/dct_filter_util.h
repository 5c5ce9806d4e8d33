// Helpers of the DCT encode filter's tests: an in-memory sink that can be
// told to fail, the whole-image run of the filter, a reading of the
// stream's marker segments, and libjpeg-turbo's warning count for a stream.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "jpeg_test_util.h"
#include "mxjpeg/filter/dct_encode_filter.h"

namespace mxtest {

// Collects the output in memory through a small window, so that the
// filter's overflow path runs often. After `limit` bytes it fails (error
// flag) or ends (end flag), as asked.
class MemorySink : public MXJPEG::FilterBuffer {
 public:
  enum class AtLimit { kFail, kEnd };
  explicit MemorySink(size_t limit = SIZE_MAX,
                      AtLimit atLimit = AtLimit::kFail);
  int32_t Overflow(int32_t byte) override;
  // Everything written so far.
  Bytes Take();

 private:
  void Drain();
  Bytes bytes_;
  uint8_t window_[64];
  size_t limit_;
  AtLimit atLimit_;
};

struct FilterRun {
  Bytes jpeg;
  bool opened = false;
  int32_t closeResult = 0;
  std::string error;
};

// A filter opened over a memory sink for the life of the object.
struct OpenFilter {
  explicit OpenFilter(const MXJPEG::DCTEncodeParams& params,
                      size_t sinkLimit = SIZE_MAX,
                      MemorySink::AtLimit atLimit = MemorySink::AtLimit::kFail)
      : sink(sinkLimit, atLimit) {
    input = MXJPEG::DCTEncodeOpen(&sink, params, &failure);
  }
  ~OpenFilter() {
    if (input) (void)MXJPEG::DCTEncodeFree(input);
  }
  OpenFilter(const OpenFilter&) = delete;
  OpenFilter& operator=(const OpenFilter&) = delete;
  MXJPEG::DCTEncodeFilter& F() { return *MXJPEG::DCTEncodeFilterOf(input); }

  MemorySink sink;
  MXJPEG::FilterBuffer* input = nullptr;
  std::string failure;
};

MXJPEG::DCTEncodeParams Params(int32_t columns, int32_t rows, int16_t colors,
                               double qFactor, bool subsample = false,
                               int16_t colorMode = 0);

// Opens the filter for `image` with `params` (size and colours filled in
// from the image), writes every row and closes it.
FilterRun RunFilter(const Image& image, MXJPEG::DCTEncodeParams params);
MXJPEG::DCTEncodeParams ParamsFor(const Image& image, double qFactor,
                                  bool subsample, int16_t colorMode);

// The marker segments before SOS (code to body; the last of each code),
// and the markers in the entropy-coded data after SOS, in order.
struct StreamLayout {
  std::map<uint8_t, Bytes> segments;
  std::vector<uint8_t> order;  // every marker code in order, SOI to EOI
  std::vector<uint8_t> scanMarkers;
  bool endsWithEOI = false;
};
StreamLayout ReadLayout(const Bytes& jpeg);

// libjpeg-turbo's decode of a stream it accepts (call after ReferenceDecode
// has succeeded on it) with the components as stored (YCbCr stays YCbCr),
// replication upsampling, and the count of its warnings.
struct StoredDecode {
  Image image;
  int warnings = 0;
};
StoredDecode ReferenceDecodeStored(const Bytes& jpeg);

// A grey image from the mean of an RGB one.
Image GreyOf(const Image& rgb);

}  // namespace mxtest
