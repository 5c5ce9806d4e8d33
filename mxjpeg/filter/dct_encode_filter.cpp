/*
 * Collects image bytes in a one-row buffer, has each full row encoded, and sends the coded bytes
 * to the sink. A full row waits: the next byte, arriving through Overflow, or the close sets off
 * its encoding. Open, Overflow and Close do their work inside Guarded, which turns a thrown
 * failure into a stored text and a buffer without room, so DCTEncodeWrite stops short. Entropy
 * bits gather in a single partial byte that must be flushed before a marker.
 */
#include "mxjpeg/filter/dct_encode_filter.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace MXJPEG {
namespace {

const std::string kNoText;

// Runs one entry's work; a failure inside marks the filter failed.
template <typename Work>
bool Guarded(DCTEncodeFilter& filter, Work&& work) {
  try {
    work();
    return true;
  } catch (const DCTEncodeFailure& failure) {
    filter.MarkFailed(failure);
  } catch (const std::bad_alloc&) {
    filter.MarkFailed(DCTEncodeFailure("Cannot allocate memory"));
  }
  return false;
}

// No room alone does not prove a full row, since MarkFailed also zeroes fFree; the position must
// stand at the row's end too.
bool RowPending(const DCTEncodeFilter& filter) {
  return filter.fRowBuffer && filter.fFree == 0 &&
         filter.fPosition == filter.fStart + filter.fRowBytes;
}

void EmptyRow(DCTEncodeFilter& filter) {
  filter.fPosition = filter.fStart;
  filter.fFree = filter.fRowBytes;
}

}  // namespace

void DCTEncodeFilter::Fail(std::string text) const {
  throw DCTEncodeFailure(std::move(text));
}

void DCTEncodeFilter::MarkFailed(const DCTEncodeFailure& failure) {
  // The first failure is the one worth reporting.
  if (!fFailed) fErrorText = failure.Text();
  fFailed = true;
  fError = 1;
  fFree = 0;
}

int32_t DCTEncodeFilter::Overflow(int32_t byte) {
  if (fFailed || fError) return -1;
  const bool ok = Guarded(*this, [&] {
    if (!RowPending(*this)) Fail("Assert failed");
    DCTEncodeProcessRow(*this);
    EmptyRow(*this);
    // The byte that found no room opens the next row; a negative value only has the full row
    // encoded.
    if (byte >= 0) {
      --fFree;
      *fPosition++ = uint8_t(byte);
    }
  });
  return ok ? byte : -1;
}

void DCTEncodeFilter::PutByte(uint8_t byte) {
  (void)fSink->Put(byte);  // a failing sink raises its flags; checked per row
  ++fBytesWritten;
}

void DCTEncodeFilter::PutWord(uint32_t value) {
  PutByte(uint8_t(value >> 8));
  PutByte(uint8_t(value));
}

void DCTEncodeFilter::PutBits(uint32_t bits, int32_t count) {
  while (count > 0) {
    // With 3 bits free, the five bits 10110 split: 101 completes this byte, and 10 goes to the top
    // of the next.
    const int32_t take = std::min(count, fBitsFree);
    const uint32_t chunk = (bits >> (count - take)) & ((1u << take) - 1u);
    fBitByte = uint8_t(fBitByte | (chunk << (fBitsFree - take)));
    fBitsFree -= take;
    count -= take;
    if (fBitsFree == 0) {
      PutByte(fBitByte);
      if (fBitByte == 0xFF) PutByte(0x00);
      fBitByte = 0;
      fBitsFree = 8;
    }
  }
}

void DCTEncodeFilter::FlushBits() {
  // Eight free bits mean no partial byte, so nothing is written. The padding goes through PutBits,
  // so a byte that becomes 0xFF still gets its zero.
  if (fBitsFree != 8) PutBits(0xFFu, fBitsFree);
}

DCTEncodeFilter* DCTEncodeFilterOf(FilterBuffer* input) {
  return dynamic_cast<DCTEncodeFilter*>(input);
}

const std::string& DCTEncodeErrorText(FilterBuffer* input) {
  const DCTEncodeFilter* filter = DCTEncodeFilterOf(input);
  return filter ? filter->fErrorText : kNoText;
}

FilterBuffer* DCTEncodeOpen(FilterBuffer* sink, const DCTEncodeParams& params,
                            std::string* failure) {
  std::unique_ptr<DCTEncodeFilter> filter(new (std::nothrow) DCTEncodeFilter);
  if (!filter) {
    if (failure) *failure = "Cannot allocate memory";
    return nullptr;
  }
  filter->fSink = sink;
  const bool ok = Guarded(*filter, [&] {
    if (!sink) filter->Fail("Assert failed");
    DCTEncodeApplyParams(*filter, params);
    DCTEncodeSetup(*filter);
    // Room for three copies of the last pixel after the row.
    const size_t bytes =
        (size_t(filter->fColumns) + 3) * size_t(filter->fColors);
    filter->fRowBuffer.reset(new (std::nothrow) uint8_t[bytes]);
    if (!filter->fRowBuffer)
      filter->Fail("Cannot allocate " + std::to_string(bytes) + " bytes");
    // The spare pixels do not count as room: 100 columns of 3 colours take 300 bytes in a buffer
    // of 309.
    filter->fRowBytes = filter->fColumns * filter->fColors;
    filter->fStart = filter->fRowBuffer.get();
    EmptyRow(*filter);
  });
  if (!ok) {
    // Copied out because the filter, and its text with it, is destroyed on return.
    if (failure) *failure = filter->fErrorText;
    return nullptr;
  }
  return filter.release();
}

size_t DCTEncodeWrite(const void* bytes, size_t elementSize, size_t count,
                      FilterBuffer* input) {
  DCTEncodeFilter* filter = DCTEncodeFilterOf(input);
  if (!filter || elementSize == 0 || count == 0) return 0;
  const uint8_t* from = static_cast<const uint8_t*>(bytes);
  const size_t total = elementSize * count;
  size_t taken = 0;
  while (taken < total) {
    if (filter->fFree > 0) {
      const size_t n = std::min(total - taken, size_t(filter->fFree));
      std::memcpy(filter->fPosition, from + taken, n);
      filter->fPosition += n;
      filter->fFree -= int32_t(n);
      taken += n;
    } else {
      // Overflow stores this one byte itself; the following pass copies the rest of the row in
      // bulk.
      if (filter->Overflow(from[taken]) < 0) break;
      ++taken;
    }
  }
  // Bytes of an incomplete element are consumed but not reported: 7 bytes taken at size 4 give 1.
  return taken / elementSize;
}

int32_t DCTEncodeClose(FilterBuffer* input) {
  DCTEncodeFilter* filter = DCTEncodeFilterOf(input);
  if (!filter) return -1;
  if (filter->fFailed) return -1;
  const bool ok = Guarded(*filter, [&] {
    if (RowPending(*filter)) {
      DCTEncodeProcessRow(*filter);
      EmptyRow(*filter);
    }
    // A partly filled row is not encoded, so an image that ends early is caught here by its state.
    if (filter->fState != 2) filter->Fail("Premature close before EOI");
  });
  return ok ? 0 : -1;
}

int32_t DCTEncodeFree(FilterBuffer* input) {
  DCTEncodeFilter* filter = DCTEncodeFilterOf(input);
  if (!filter) return -1;
  // Closing a second time is harmless: the row is already empty, and an earlier failure gives -1
  // again.
  const int32_t result = DCTEncodeClose(input);
  delete filter;
  return result;
}

}  // namespace MXJPEG
