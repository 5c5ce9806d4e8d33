/*
 * Compresses rows pulled from GetRow through a DCT encode filter and hands the coded bytes to
 * WriteBytes by way of a fixed buffer. Encode opens the filter on a JPEGSinkBuffer, feeds it one
 * row at a time, closes it and flushes what remains. An exception from WriteBytes does not pass
 * through the filter: the sink turns it into an error flag and a stored code, and Encode throws
 * from those once it has control again.
 */
#include "fk/pipe/fk_raw_jpeg_encoder.h"

#include <memory>
#include <new>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_global_mutexes.h"
#include "mxjpeg/filter/dct_encode_filter.h"

namespace MXJPEG {
namespace {

// Indexed directly by level, so the order matters. A row missing from the list would compile and
// be zero-filled.
constexpr RawJPEGQuality kQualities[fk_jpeg_quality::kMaxLevel + 1] = {
    {3.0, 1},  {2.4, 1}, {1.5, 1},  {1.3, 1},  {1.0, 1},   {0.76, 1}, {0.5, 1},
    {0.65, 0}, {0.4, 0}, {0.25, 0}, {0.15, 0}, {0.075, 0}, {0.025, 0}};

// Frees the filter however Encode is left.
struct FilterOwner {
  FilterBuffer* input = nullptr;
  ~FilterOwner() {
    if (input) (void)DCTEncodeFree(input);  // failure already reported
  }
};

}  // namespace

const RawJPEGQuality& RawJPEGQualityForLevel(int32_t level) {
  // The table has thirteen rows; anything else is the caller's mistake.
  if (level < 0 || level > fk_jpeg_quality::kMaxLevel)
    ThrowProgramError("JPEG quality level outside 0..12");
  return kQualities[level];
}

JPEGSinkBuffer::JPEGSinkBuffer(RawJPEGEncoder& encoder, uint8_t* storage)
    : fEncoder(encoder) {
  fStart = fPosition = storage;
  fFree = fCapacity;
}

void JPEGSinkBuffer::Flush() {
  const int32_t count = int32_t(fPosition - fStart);
  if (count > 0) {
    try {
      fEncoder.WriteBytes(fStart, uint32_t(count));
    } catch (const dng_exception& e) {
      fEncoder.fErrorCode = e.ErrorCode();
      fFree = 0;
      fError = 1;
    } catch (...) {
      fEncoder.fErrorCode = dng_error_write_failed;
      fFree = 0;
      fError = 1;
    }
  }
  // The buffer is emptied after a failure too: the unsent bytes are dropped, while fError stays
  // set.
  fFree = fCapacity;
  fPosition = fStart;
}

// A negative byte flushes and ends the stream, after which further calls return -1. Any other byte
// becomes the first one in the emptied buffer.
int32_t JPEGSinkBuffer::Overflow(int32_t byte) {
  if (fError || fEnd) return -1;
  Flush();
  if (byte < 0) {
    fEnd = 1;
    fFree = 0;
    return -1;
  }
  --fFree;
  *fPosition++ = uint8_t(byte);
  return byte;
}

RawJPEGEncoder::RawJPEGEncoder() { gJPEGMutex.Acquire(); }

RawJPEGEncoder::~RawJPEGEncoder() { gJPEGMutex.Release(); }

// A zero code means the sink recorded no exception, so the failure is reported as a general write
// error.
void RawJPEGEncoder::ThrowOutputError() const {
  if (fErrorCode != 0) ThrowDngError(fErrorCode);
  ThrowWriteFailed();
}

void RawJPEGEncoder::Encode(uint32_t rows, uint32_t columns, uint32_t colors,
                            const fk_jpeg_quality& quality,
                            const uint8_t* markerData, uint32_t markerLength,
                            dng_abort_sniffer* sniffer) {
  if (quality.IsReal()) ThrowProgramError("JPEG quality must be a level");
  const RawJPEGQuality& level = RawJPEGQualityForLevel(quality.Level());

  DCTEncodeParams params;
  params.qFactor = level.qFactor;
  params.subsample = level.subsample;
  params.blend = level.subsample;
  params.colorTransform = 1;
  params.columns = int32_t(columns);
  params.rows = int32_t(rows);
  params.colors = int16_t(colors);
  params.colorMode = colors == 3 ? 0 : 2;
  params.markerData = markerData;
  params.markerLength = int32_t(markerLength);

  std::unique_ptr<uint8_t[]> storage(
      new (std::nothrow) uint8_t[JPEGSinkBuffer::kCapacity + 2]);
  if (!storage) ThrowOutOfMemory();
  // Declared after the storage and before the filter owner: destruction runs in reverse, so the
  // filter is freed while its sink and buffer still exist.
  JPEGSinkBuffer sink(*this, storage.get());

  FilterOwner filter;
  filter.input = DCTEncodeOpen(&sink, params);
  if (!filter.input) ThrowOutOfMemory();

  // Drops the code left by an earlier Encode on the same object.
  fErrorCode = 0;
  const size_t rowBytes = size_t(columns) * colors;
  for (uint32_t row = 0; row < rows; ++row) {
    (void)DCTEncodeWrite(GetRow(row), 1, rowBytes, filter.input);
    if (filter.input->fError) ThrowOutputError();
    dng_abort_sniffer::PollForAbort(sniffer);
  }

  // The last MCU row and the final flush can fail too; neither may pass
  // for success.
  const int32_t closed = DCTEncodeClose(filter.input);
  sink.Flush();
  if (closed != 0 || sink.fError) ThrowOutputError();
  // Ownership is given up before the free, so that a throw on the next line does not make
  // FilterOwner free the filter a second time.
  FilterBuffer* input = filter.input;
  filter.input = nullptr;
  if (DCTEncodeFree(input) != 0) ThrowOutputError();
}

}  // namespace MXJPEG
