/*
 * Runs the encode filter into memory and takes the resulting JPEG apart for the tests. RunFilter
 * opens the filter on a MemorySink, feeds it the image row by row and returns the bytes with the
 * close result. ReadLayout then splits such a stream into markers and segments, while
 * ReferenceDecodeStored decodes it with libjpeg and keeps the colours as stored. The sink collects
 * output in a fixed window, and its pointers and free count must change together.
 */
#include "dct_filter_util.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace mxtest {

MemorySink::MemorySink(size_t limit, AtLimit atLimit)
    : limit_(limit), atLimit_(atLimit) {
  fStart = fPosition = window_;
  fFree = int32_t(sizeof window_);
}

// Bytes from fStart up to fPosition are the pending ones. Resetting position and free count
// together reopens the whole window.
void MemorySink::Drain() {
  bytes_.insert(bytes_.end(), fStart, fPosition);
  fPosition = fStart;
  fFree = int32_t(sizeof window_);
}

// Makes room and stores the byte that did not fit. The limit is compared after the window has been
// appended, so bytes_ can end up larger than limit_. A negative byte stops the sink the same way
// as reaching the limit.
int32_t MemorySink::Overflow(int32_t byte) {
  if (fError || fEnd) return -1;
  Drain();
  if (byte < 0 || bytes_.size() >= limit_) {
    (atLimit_ == AtLimit::kFail ? fError : fEnd) = 1;
    // Without free room a later write has to come back to Overflow, where the first check refuses
    // it.
    fFree = 0;
    return -1;
  }
  --fFree;
  *fPosition++ = uint8_t(byte);
  return byte;
}

Bytes MemorySink::Take() {
  // A stopped sink is not drained, as that would set fFree back to the full window.
  if (!fError && !fEnd) Drain();
  return bytes_;
}

// Blend follows subsample and the transform request is fixed at 1; a test that needs other values
// changes the result.
MXJPEG::DCTEncodeParams Params(int32_t columns, int32_t rows, int16_t colors,
                               double qFactor, bool subsample,
                               int16_t colorMode) {
  MXJPEG::DCTEncodeParams p;
  p.qFactor = qFactor;
  p.subsample = p.blend = subsample ? 1 : 0;
  p.colorTransform = 1;
  p.columns = columns;
  p.rows = rows;
  p.colors = colors;
  p.colorMode = colorMode;
  return p;
}

MXJPEG::DCTEncodeParams ParamsFor(const Image& image, double qFactor,
                                  bool subsample, int16_t colorMode) {
  return Params(image.width, image.height, int16_t(image.planes), qFactor,
                subsample, colorMode);
}

// Write results are ignored on purpose: a failure part way shows in the close result and the error
// text.
FilterRun RunFilter(const Image& image, MXJPEG::DCTEncodeParams params) {
  FilterRun run;
  MemorySink sink;
  std::string failure;
  MXJPEG::FilterBuffer* input = MXJPEG::DCTEncodeOpen(&sink, params, &failure);
  if (!input) {
    run.error = failure;
    return run;
  }
  run.opened = true;
  const size_t rowBytes = size_t(image.width) * image.planes;
  for (int y = 0; y < image.height; ++y)
    (void)MXJPEG::DCTEncodeWrite(image.pixels.data() + y * rowBytes, 1,
                                 rowBytes, input);
  run.closeResult = MXJPEG::DCTEncodeClose(input);
  // The text has to be fetched before the filter is freed.
  run.error = MXJPEG::DCTEncodeErrorText(input);
  (void)MXJPEG::DCTEncodeFree(input);
  run.jpeg = sink.Take();
  return run;
}

// Walks the stream by marker and throws on broken structure. Once SOS has been seen, bytes other
// than 0xFF are skipped as coded data.
StreamLayout ReadLayout(const Bytes& jpeg) {
  StreamLayout layout;
  size_t i = 0;
  bool inScan = false;
  while (i + 1 < jpeg.size()) {
    if (jpeg[i] != 0xFF) {
      if (!inScan) throw std::runtime_error("no marker where one belongs");
      ++i;
      continue;
    }
    const uint8_t code = jpeg[i + 1];
    // Inside the scan, 0xFF 0x00 is a stuffed data byte, not a marker.
    if (inScan && code == 0x00) {
      i += 2;
      continue;
    }
    layout.order.push_back(code);
    i += 2;
    // SOI and the restart markers carry no length field.
    if (code == 0xD8 || (code >= 0xD0 && code <= 0xD7)) {
      if (inScan) layout.scanMarkers.push_back(code);
      continue;
    }
    if (code == 0xD9) {
      // True only if EOI is the last thing in the stream.
      layout.endsWithEOI = i == jpeg.size();
      break;
    }
    if (i + 2 > jpeg.size()) throw std::runtime_error("cut segment");
    // Big-endian, and it counts its own two bytes, so 00 06 means four bytes of payload.
    const size_t length = size_t(jpeg[i]) << 8 | jpeg[i + 1];
    if (length < 2 || i + length > jpeg.size())
      throw std::runtime_error("bad segment length");
    // A repeated marker code replaces the earlier payload, though order lists both.
    layout.segments[code] =
        Bytes(jpeg.begin() + long(i) + 2, jpeg.begin() + long(i + length));
    i += length;
    if (code == 0xDA) inScan = true;
  }
  return layout;
}

namespace dct_filter_util {

// libjpeg passes a negative level for warnings about corrupt data; trace messages are dropped.
void CountWarning(j_common_ptr info, int level) {
  if (level < 0) ++info->err->num_warnings;
}

// Only reached for a stream ReferenceDecode refused, which callers rule
// out first.
void ErrorIsFatal(j_common_ptr info) {
  (*info->err->output_message)(info);
  // libjpeg requires that error_exit does not return.
  std::abort();
}

}  // namespace dct_filter_util

StoredDecode ReferenceDecodeStored(const Bytes& jpeg) {
  jpeg_decompress_struct info;
  jpeg_error_mgr err;
  // The error manager must be in place before jpeg_create_decompress, which may already report
  // errors.
  info.err = jpeg_std_error(&err);
  err.emit_message = dct_filter_util::CountWarning;
  err.error_exit = dct_filter_util::ErrorIsFatal;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), (unsigned long)jpeg.size());
  jpeg_read_header(&info, TRUE);
  // Matching the output space to the stored one turns colour conversion off. It must come after
  // jpeg_read_header, which sets the defaults, and before decompression starts.
  info.out_color_space = info.jpeg_color_space;
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  StoredDecode out;
  out.image = MakeImage(int(info.output_width), int(info.output_height),
                        info.output_components);
  // jpeg_read_scanlines advances output_scanline, which also selects the next row's address.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.image.pixels.data() + size_t(info.output_scanline) *
                                                 out.image.width *
                                                 out.image.planes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  out.warnings = int(err.num_warnings);
  jpeg_destroy_decompress(&info);
  return out;
}

// The added 1 rounds the mean to the nearest value: 10, 11 and 11 give 33 / 3 = 11.
Image GreyOf(const Image& rgb) {
  Image grey = MakeImage(rgb.width, rgb.height, 1);
  for (int y = 0; y < rgb.height; ++y)
    for (int x = 0; x < rgb.width; ++x)
      grey.At(x, y, 0) = uint8_t(
          (rgb.At(x, y, 0) + rgb.At(x, y, 1) + rgb.At(x, y, 2) + 1) / 3);
  return grey;
}

}  // namespace mxtest
