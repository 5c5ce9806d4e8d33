/*
 * Gives the codec tests their inputs, their reference results and their comparisons. Streams come
 * either from libjpeg, which encodes generated images, or from small builders that write markers,
 * tables and entropy bits by hand. The same bytes then go through the codec under test and through
 * libjpeg, and the two results are compared as pixels or as quantised coefficients. Images are
 * held as interleaved 8-bit samples without row padding, and the content records and scanline
 * pointers are computed from that layout. Errors inside libjpeg leave by longjmp and reach the
 * tests as std::runtime_error.
 */
#include "jpeg_test_util.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

#include <jpeglib.h>

#include "mxjpeg/decoder/dct_decoder.h"
#include "mxjpeg/memory_reader.h"
#include "tests/outside_data.h"

namespace mxtest {

std::string JpegDataPath(const char* name) {
  return std::string(TW_SHARED_DATA_DIR) + "/jpeg/" + name;
}

// One file stands for the whole set: only testorig.jpg is looked for.
bool SharedDataPresent() {
  return twtest::HaveFileOrFailInCI(JpegDataPath("testorig.jpg"));
}

// A file that cannot be opened gives an empty result, which ReadPPM takes as failure.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)),
               std::istreambuf_iterator<char>());
}

Image MakeImage(int width, int height, int planes) {
  Image im;
  im.width = width;
  im.height = height;
  im.planes = planes;
  // The cast comes first so that the whole product is computed in size_t and not in int.
  im.pixels.assign(size_t(width) * height * planes, 0);
  return im;
}

// Two slow waves plus noise, different in each plane. The generator steps once per sample in loop
// order, so a change of width, plane count or loop order changes the noise of the samples that
// follow; equal arguments repeat the image.
Image PatternImage(int width, int height, int planes, uint32_t seed) {
  Image im = MakeImage(width, height, planes);
  uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int p = 0; p < planes; ++p) {
        state = state * 1664525u + 1013904223u;
        const double wave = 96 * std::sin((x * (p + 1) + y * 2) * 0.07) +
                            64 * std::cos((y * (p + 2) - x) * 0.05);
        // The top four bits give 0 to 15, so the noise runs from -8 to 7. With waves of up to 160
        // around 128 the sum can leave 0 to 255, hence the clamp.
        const int noise = int(state >> 28) - 8;
        im.At(x, y, p) = uint8_t(std::clamp(128 + int(wave) + noise, 0, 255));
      }
  return im;
}

// Returns null when creation fails, and the error code is lost. Otherwise the caller owns the
// decoder and ends it with MXJPEGDecoderRelease.
MXJPEGDecoder* OpenDecoder(const Bytes& jpeg, uint8_t continueOnWarning,
                           MXJPEGWarningHandler* handler, bool eighth) {
  MXJPEGDecodeOptions options;
  MXJPEGDecodeOptionsInitDefault(&options);
  if (eighth) options.horizontalScale = options.verticalScale = 8;
  MXJPEGDecoder* decoder = nullptr;
  if (MXJPEGDecoderCreateUsingData(jpeg.data(), uint32_t(jpeg.size()), options,
                                   continueOnWarning, handler, &decoder))
    return nullptr;
  return decoder;
}

// Makes a content record whose first sample is the top left corner of rect within the whole image.
// Only rect.top and rect.left are used; keeping within the band is up to whoever writes. In an
// image 40 wide with 3 planes, top 8 and left 0 put plane 1 at (8 * 40 + 0) * 3 + 1 = 961, with a
// rowStep of 120. The pointers lead into image.pixels, so that vector must not be resized while
// they are in use.
void PointAtBand(Image& image, const MXJPEGRect& rect,
                 MXJPEGImageContent* out) {
  *out = {};
  for (int p = 0; p < image.planes; ++p)
    out->planes[p] =
        image.pixels.data() +
        (size_t(rect.top) * image.width + rect.left) * image.planes + p;
  out->columnStep = image.planes;
  out->rowStep = image.width * image.planes;
  out->planeCount = uint8_t(image.planes);
}

// Opens, reads the header, sizes the image from it and reads the content, then releases the
// decoder whatever the status. If the header fails, the image stays empty and the status is the
// header's.
Decoded Decode(const Bytes& jpeg, const DecodeSettings& settings) {
  Decoded d;
  MXJPEGDecoder* decoder =
      OpenDecoder(jpeg, settings.tolerant ? 1 : 0, nullptr, settings.eighth);
  if (!decoder) {
    d.status = MXJPEGErrorNoMemory;
    return d;
  }
  d.status = MXJPEGDecoderReadHeader(decoder, nullptr, &d.header);
  if (d.status == 0) {
    // This local value only decides how many planes to allocate. The call below passes
    // settings.outputSpace as given, so a request for Unknown still reaches the decoder.
    int32_t space = settings.outputSpace;
    if (space == MXJPEGColorSpaceUnknown)
      space = d.header.components == 1   ? MXJPEGColorSpaceGray
              : d.header.components == 4 ? MXJPEGColorSpaceCMYK
                                         : MXJPEGColorSpaceRGB;
    int planes = 3;
    if (space == MXJPEGColorSpaceGray) planes = 1;
    if (space == MXJPEGColorSpaceCMYK || space == MXJPEGColorSpaceFillRGB)
      planes = 4;
    d.image = MakeImage(d.header.width, d.header.height, planes);
    MXJPEGImageContent content = {};
    for (int p = 0; p < planes; ++p)
      content.planes[p] = d.image.pixels.data() + p;
    content.columnStep = planes;
    content.rowStep = d.header.width * planes;
    content.planeCount = uint8_t(planes);
    d.status = MXJPEGDecoderReadContent(decoder, settings.outputSpace, content);
  }
  MXJPEGDecoderRelease(decoder);
  return d;
}

namespace jpeg_test_util {

// base must stay the first member: libjpeg holds a pointer to it, and ErrorExit casts that pointer
// back to the whole record.
struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump, while
// info is still intact, because the code at the setjmp destroys info before it uses the message.
void ErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  info->err->format_message(info, err->message);
  longjmp(err->jump, 1);
}

// Warnings counted, not printed.
void CountMessage(j_common_ptr info, int level) {
  // A negative level marks a warning; the other levels are trace messages and are dropped.
  if (level < 0) ++info->err->num_warnings;
}

}  // namespace jpeg_test_util

// Shorthand for ReferenceDecodeWith; the options not named here keep their defaults.
Image ReferenceDecode(const Bytes& jpeg, bool fancy, int scaleDenom,
                      bool cmyk) {
  ReferenceDecodeOptions options;
  options.fancy = fancy;
  options.scaleDenom = scaleDenom;
  options.cmyk = cmyk;
  return ReferenceDecodeWith(jpeg, options);
}

// Decodes with libjpeg into a packed image. The result has libjpeg's output size, so a scaleDenom
// of 8 turns 40 by 37 into 5 by 5, rounding up.
Image ReferenceDecodeWith(const Bytes& jpeg,
                          const ReferenceDecodeOptions& options) {
  jpeg_decompress_struct info;
  jpeg_test_util::ErrorManager err;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = jpeg_test_util::ErrorExit;
  // Without a place for the count, libjpeg's own handler stays in use.
  if (options.warnings) err.base.emit_message = jpeg_test_util::CountMessage;
  Image im;
  // Errors from the calls below arrive here. Throwing from this frame, after the destroy, keeps
  // the C++ exception from passing through libjpeg's C code.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error(std::string("libjpeg-turbo: ") + err.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), (unsigned long)jpeg.size());
  jpeg_read_header(&info, TRUE);
  // jpeg_read_header fills in default decoding parameters, so these settings must follow it, and
  // they must precede jpeg_start_decompress, which fixes the output size and conversion from them.
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = options.fancy ? TRUE : FALSE;
  info.scale_num = 1;
  info.scale_denom = (unsigned int)options.scaleDenom;
  if (options.cmyk || info.num_components == 4) info.out_color_space = JCS_CMYK;
  // Overrides the colour space that libjpeg derived from the markers, so that four components are
  // converted from YCCK to CMYK.
  if (options.fourAsYCCK && info.num_components == 4)
    info.jpeg_color_space = JCS_YCCK;
  jpeg_start_decompress(&info);
  im = MakeImage(int(info.output_width), int(info.output_height),
                 info.output_components);
  // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out anew on each
  // turn.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row =
        im.pixels.data() + size_t(info.output_scanline) * im.width * im.planes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  // Read after jpeg_finish_decompress, which can still meet warnings on its way to the end of the
  // stream.
  if (options.warnings) *options.warnings = int(err.base.num_warnings);
  jpeg_destroy_decompress(&info);
  return im;
}

// Collects the quantised coefficients, without dequantising or transforming, as one raster of
// blocks per component.
Coefficients ReferenceCoefficients(const Bytes& jpeg) {
  jpeg_decompress_struct info;
  jpeg_test_util::ErrorManager err;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = jpeg_test_util::ErrorExit;
  Coefficients out;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error("libjpeg-turbo refused the stream");
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), (unsigned long)jpeg.size());
  jpeg_read_header(&info, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
  out.components = info.num_components;
  out.across.resize(out.components);
  out.down.resize(out.components);
  out.blocks.resize(out.components);
  for (int c = 0; c < out.components; ++c) {
    jpeg_component_info* comp = &info.comp_info[c];
    // These counts cover the component's own samples rounded up to whole blocks, without the
    // blocks that only fill up an MCU.
    out.across[c] = int(comp->width_in_blocks);
    out.down[c] = int(comp->height_in_blocks);
    out.blocks[c].resize(size_t(out.across[c]) * out.down[c]);
    for (int m = 0; m < out.down[c]; ++m) {
      // Asks for one block row, read only, hence row[0] below. The values are copied out at once,
      // as the pointer holds only until the next access to the array.
      JBLOCKARRAY row =
          info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info),
                                       arrays[c], JDIMENSION(m), 1, FALSE);
      for (int t = 0; t < out.across[c]; ++t)
        for (int k = 0; k < 64; ++k)
          out.blocks[c][size_t(m) * out.across[c] + t][k] = row[0][t][k];
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

// Runs the decoder under test up to its coefficients. The recorder keeps the blocks of each
// component in order of arrival, and the loop below sorts them into the raster that
// ReferenceCoefficients uses.
Coefficients OurCoefficients(const Bytes& jpeg, int32_t* status) {
  MXJPEG::MemoryReaderState* state =
      new MXJPEG::MemoryReaderState{jpeg.data(), uint32_t(jpeg.size()), 0};
  MXJPEGReader reader = MXJPEG::MakeMemoryReader(state);
  MXJPEGDecodeOptions options;
  MXJPEGDecodeOptionsInitDefault(&options);
  BlockRecorder recorder;
  Coefficients out;
  {
    // The inner scope ends the decoder before the reader state is deleted below; the recorder,
    // declared earlier, outlives it too.
    MXJPEG::DCTDecoder decoder(reader, options, true, nullptr);
    decoder.SetContentHandler(&recorder);
    MXJPEGHeader header;
    *status = decoder.ReadHeader(nullptr, &header);
    if (*status == 0) *status = decoder.ReadCoefficients();
    const int maxH = *std::max_element(recorder.h, recorder.h + 4);
    const int maxV = *std::max_element(recorder.v, recorder.v + 4);
    // Rounds up to whole MCUs: a width of 40 with a largest factor of 2 gives (40 + 15) / 16 = 3.
    const int mcusAcross = (header.width + 8 * maxH - 1) / (8 * maxH);
    const int mcusDown = (header.height + 8 * maxV - 1) / (8 * maxV);
    out.components = recorder.frameComponents;
    out.across.resize(out.components);
    out.down.resize(out.components);
    out.blocks.resize(out.components);
    for (int c = 0; c < out.components; ++c) {
      const int h = recorder.h[c], v = recorder.v[c];
      out.across[c] = mcusAcross * h;
      out.down[c] = mcusDown * v;
      // The raster starts zeroed, so a block that never arrived reads as zeros; arrivals beyond
      // the raster are ignored.
      out.blocks[c].assign(size_t(out.across[c]) * out.down[c], {});
      const auto& arrived = recorder.blocks[c];
      for (size_t a = 0; a < arrived.size() && a < out.blocks[c].size(); ++a) {
        // Takes the blocks to arrive MCU by MCU, h * v of them each time, row by row inside the
        // MCU. With h = v = 2 and 3 MCUs across, arrival 21 is block 1 of MCU 5, which gives t = 2
        // * 2 + 1 = 5 and m = 1 * 2 + 0 = 2.
        const size_t mcu = a / (h * v), within = a % (h * v);
        const int t = int(mcu % mcusAcross) * h + int(within % h);
        const int m = int(mcu / mcusAcross) * v + int(within / h);
        out.blocks[c][size_t(m) * out.across[c] + t] = arrived[a];
      }
    }
  }
  delete state;
  return out;
}

void ExpectCoefficientsAsReference(const Bytes& jpeg) {
  const Coefficients ref = ReferenceCoefficients(jpeg);
  // Starts as a failure, so that only a status of 0 set by the decoder passes.
  int32_t status = -1;
  const Coefficients ours = OurCoefficients(jpeg, &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(ours.components, ref.components);
  for (int c = 0; c < ref.components; ++c) {
    // Our raster is padded to whole MCUs and may be larger: a 24 wide luma plane with factor 2 has
    // 3 blocks across in the reference and 4 here. Only the blocks the reference has are compared.
    ASSERT_GE(ours.across[c], ref.across[c]);
    ASSERT_GE(ours.down[c], ref.down[c]);
    for (int m = 0; m < ref.down[c]; ++m)
      for (int t = 0; t < ref.across[c]; ++t)
        ASSERT_EQ(ours.Block(c, t, m), ref.Block(c, t, m))
            << "component " << c << " block " << t << "," << m;
  }
}

namespace jpeg_test_util {

// Removes the APP14 segments among the markers after SOI: the reference
// encoder writes one for every CMYK frame.
void DropApp14(Bytes& jpeg) {
  // Starts behind the two bytes of SOI and stops at the first marker outside E0 to EF, so tables
  // and scan data are not searched.
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] >= 0xE0 &&
         jpeg[at + 1] <= 0xEF) {
    const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    // The length counts its own two bytes but not the marker, so a length of 14 means 16 bytes to
    // remove. After an erase the next marker has moved to the same offset, so at advances only
    // past segments that stay.
    if (jpeg[at + 1] == 0xEE)
      jpeg.erase(jpeg.begin() + long(at), jpeg.begin() + long(at + 2 + length));
    else
      at += 2 + length;
  }
}

}  // namespace jpeg_test_util

// Encodes with libjpeg under the given settings. The order of the calls matters, since the general
// ones reset what the specific ones then override.
Bytes ReferenceEncode(const Image& image, const EncodeSettings& s) {
  jpeg_compress_struct info;
  jpeg_test_util::ErrorManager err;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = jpeg_test_util::ErrorExit;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw std::runtime_error(std::string("libjpeg-turbo: ") + err.message);
  }
  jpeg_create_compress(&info);
  // With a null buffer and a size of 0 libjpeg allocates the output itself and enlarges it as
  // needed; the result is the caller's to free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(image.width);
  info.image_height = JDIMENSION(image.height);
  info.input_components = image.planes;
  info.in_color_space = image.planes == 1   ? JCS_GRAYSCALE
                        : image.planes == 4 ? JCS_CMYK
                                            : JCS_RGB;
  // Derives its defaults from in_color_space, which therefore has to be set first.
  jpeg_set_defaults(&info);
  if (image.planes == 4)
    jpeg_set_colorspace(&info, s.ycck ? JCS_YCCK : JCS_CMYK);
  // Fills the standard tables for this quality; explicit tables follow, so they replace these. The
  // scale of 100 percent there takes the values as given, though baseline limits them to 255.
  jpeg_set_quality(&info, s.quality, s.baseline ? TRUE : FALSE);
  for (int t = 0; t < 2; ++t) {
    if (!s.tables[t]) continue;
    unsigned int values[64];
    for (int k = 0; k < 64; ++k) values[k] = s.tables[t][k];
    jpeg_add_quant_table(&info, t, values, 100, s.baseline ? TRUE : FALSE);
  }
  // Comes after the calls that set the component defaults, which would overwrite it. Components
  // beyond the end of the list keep libjpeg's factors.
  for (size_t c = 0; c < s.sampling.size() && int(c) < info.num_components;
       ++c) {
    info.comp_info[c].h_samp_factor = s.sampling[c].first;
    info.comp_info[c].v_samp_factor = s.sampling[c].second;
  }
  for (size_t c = 0;
       c < s.tableOfComponent.size() && int(c) < info.num_components; ++c)
    info.comp_info[c].quant_tbl_no = s.tableOfComponent[c];
  if (s.fastDCT) info.dct_method = JDCT_IFAST;
  info.restart_interval = (unsigned int)s.restartInterval;
  info.optimize_coding = s.optimize ? TRUE : FALSE;
  // info points into this vector until compression is finished, so it lives outside the branches,
  // and data() is taken only after the last push_back, which could move the elements. A script
  // takes precedence over progressive, and that over scanPerComponent.
  std::vector<jpeg_scan_info> scans;
  if (!s.script.empty()) {
    for (const EncodeSettings::Scan& own : s.script) {
      jpeg_scan_info scan = {};
      scan.comps_in_scan = int(own.components.size());
      for (size_t i = 0; i < own.components.size(); ++i)
        scan.component_index[i] = own.components[i];
      scan.Ss = own.ss;
      scan.Se = own.se;
      scan.Ah = own.ah;
      scan.Al = own.al;
      scans.push_back(scan);
    }
    info.scan_info = scans.data();
    info.num_scans = int(scans.size());
  } else if (s.progressive) {
    jpeg_simple_progression(&info);
  } else if (s.scanPerComponent) {
    for (int c = 0; c < info.num_components; ++c) {
      jpeg_scan_info scan = {};
      scan.comps_in_scan = 1;
      scan.component_index[0] = c;
      // The full band from 0 to 63, with Ah and Al left at zero, makes an ordinary sequential
      // scan.
      scan.Ss = 0;
      scan.Se = 63;
      scans.push_back(scan);
    }
    info.scan_info = scans.data();
    info.num_scans = int(scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg's row type is not const, but the compressor only reads the samples.
    JSAMPROW row = const_cast<uint8_t*>(image.pixels.data()) +
                   size_t(info.next_scanline) * image.width * image.planes;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  if (!s.app14) jpeg_test_util::DropApp14(out);
  return out;
}

// Reads a binary PPM; a missing file, another format or too few bytes give an empty image.
Image ReadPPM(const std::string& path) {
  const Bytes b = ReadFile(path);
  if (b.empty()) return {};
  const std::string text(b.begin(), b.end());
  int w = 0, h = 0, maxval = 0, consumed = 0;
  // %n stores the header length and is not counted in the result, so 3 means that all three
  // numbers were read.
  if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &consumed) !=
      3)
    return {};
  Image im = MakeImage(w, h, 3);
  // One whitespace byte separates the header from the samples. For "P6 2 2 255" the header is 10
  // characters, so the samples begin at 11 and the file needs 10 + 1 + 12 = 23 bytes.
  if (b.size() < size_t(consumed) + 1 + im.pixels.size()) return {};
  std::copy(b.begin() + consumed + 1,
            b.begin() + consumed + 1 + long(im.pixels.size()),
            im.pixels.begin());
  return im;
}

Image ReadPNG(const std::string& path) {
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  Image im;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return im;
  const bool gray = !(png.format & PNG_FORMAT_FLAG_COLOR);
  // Has libpng convert whatever the file holds to one or three 8-bit channels, which is what the
  // buffer below is sized for.
  png.format = gray ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  im = MakeImage(int(png.width), int(png.height), gray ? 1 : 3);
  // A row stride of 0 means packed rows. On failure a new empty image is returned, so partly read
  // pixels do not get out.
  if (!png_image_finish_read(&png, nullptr, im.pixels.data(), 0, nullptr))
    return Image{};
  return im;
}

Difference Compare(const Image& a, const Image& b) {
  Difference d;
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) {
    // 999 is more than two bytes can differ, so it fails a sensible bound. Empty images land here
    // too, and two failed reads do not pass as equal. Only the total sizes are compared, so 4 by 2
    // and 2 by 4 go on to the loop.
    d.max = 999;
    return d;
  }
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const int e = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    d.max = std::max(d.max, e);
    sum += e;
  }
  d.mean = sum / double(a.pixels.size());
  return d;
}

void ExpectWithinReference(const Image& ours, const Image& ref,
                           const std::function<bool(int x, int y)>& saturated) {
  ASSERT_EQ(ours.pixels.size(), ref.pixels.size());
  int worst = 0, worstSaturated = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      // Picks which maximum this pixel counts towards: those the caller calls saturated may be off
      // by 16, the others by 4.
      int& bound = saturated(x, y) ? worstSaturated : worst;
      for (int p = 0; p < ref.planes; ++p)
        bound = std::max(bound, std::abs(ours.At(x, y, p) - ref.At(x, y, p)));
    }
  EXPECT_LE(worst, 4);
  EXPECT_LE(worstSaturated, 16);
}

// Both images must have the same size and not be empty, as a's size drives the loop and the
// division. A difference of 1 everywhere gives an mse of 1 and about 48.1 dB.
double PSNR(const Image& a, const Image& b) {
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const double e = double(a.pixels[i]) - double(b.pixels[i]);
    sum += e * e;
  }
  const double mse = sum / double(a.pixels.size());
  // Equal images would give infinity; 99 stands in for it.
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

void StreamBuilder::Segment(uint8_t code, const Bytes& body) {
  Marker(code);
  // The length field counts itself but not the marker: the 65 bytes of FlatQuantBody give 67,
  // written as 00 43. A body must stay within 65533 bytes to fit.
  const size_t length = body.size() + 2;
  bytes.push_back(uint8_t(length >> 8));
  bytes.push_back(uint8_t(length));
  Append(body);
}

// Appends the low count bits of bits, highest first, and writes a byte out whenever eight have
// gathered.
void BitWriter::Put(uint32_t bits, int count) {
  for (int i = count - 1; i >= 0; --i) {
    acc_ = (acc_ << 1) | ((bits >> i) & 1);
    if (++n_ == 8) {
      out_.push_back(uint8_t(acc_));
      // Entropy data needs a zero after each FF, or a decoder would take the FF for the start of a
      // marker.
      if (acc_ == 0xFF) out_.push_back(0);
      acc_ = 0;
      n_ = 0;
    }
  }
}

// Fills the last byte with 1 bits by way of Put, so a final FF is stuffed as well. On a byte
// boundary nothing is added.
Bytes BitWriter::Finish() {
  while (n_ != 0) Put(1, 1);
  return out_;
}

// The first byte has the class in its high half, 0 for DC and 1 for AC, and the id in its low
// half. counts[i] is the number of codes of length i + 1, and symbols lists their values in code
// order, so its size must match the sum.
Bytes HuffmanBody(int tableClass, int id, const std::array<uint8_t, 16>& counts,
                  const Bytes& symbols) {
  Bytes b;
  b.push_back(uint8_t(tableClass << 4 | id));
  b.insert(b.end(), counts.begin(), counts.end());
  b.insert(b.end(), symbols.begin(), symbols.end());
  return b;
}

Bytes FlatQuantBody(int id, uint8_t value) {
  Bytes b;
  b.push_back(uint8_t(id));
  // With the high half of the first byte 0 the entries are 8 bits wide; as all 64 are equal, their
  // zigzag order makes no difference.
  b.insert(b.end(), 64, value);
  return b;
}

// Height goes before width, both high byte first, after a precision of 8 bits. Each triple is the
// component id, the sampling factors with the horizontal one in the high half, and the
// quantisation table.
Bytes FrameBody(int width, int height,
                const std::vector<std::array<uint8_t, 3>>& components) {
  Bytes b = {8,
             uint8_t(height >> 8),
             uint8_t(height),
             uint8_t(width >> 8),
             uint8_t(width),
             uint8_t(components.size())};
  for (const auto& c : components) b.insert(b.end(), c.begin(), c.end());
  return b;
}

// Each pair is a component id and its table choice, DC in the high half and AC in the low. ahal
// packs Ah and Al the same way.
Bytes ScanBody(const std::vector<std::pair<uint8_t, uint8_t>>& components,
               uint8_t ss, uint8_t se, uint8_t ahal) {
  Bytes b = {uint8_t(components.size())};
  for (const auto& c : components) {
    b.push_back(c.first);
    b.push_back(c.second);
  }
  b.push_back(ss);
  b.push_back(se);
  b.push_back(ahal);
  return b;
}

// Builds a whole grayscale stream of one flat level, with beforeScan placed between the tables and
// the scan header. For 8 by 8 the bits are 10 1000 0, and one bit of padding makes the single byte
// A1.
Bytes TinyGray(int width, int height, const Bytes& beforeScan) {
  StreamBuilder b;
  b.Marker(0xD8);
  b.Segment(0xDB, FlatQuantBody(0, 1));
  b.Segment(0xC0, FrameBody(width, height, {{1, 0x11, 0}}));
  // DC: size 0 is "0", size 4 is "10". AC: EOB is "0".
  b.Segment(0xC4, HuffmanBody(0, 0, {1, 1}, {0x00, 0x04}));
  b.Segment(0xC4, HuffmanBody(1, 0, {1}, {0x00}));
  b.Append(beforeScan);
  b.Segment(0xDA, ScanBody({{1, 0x00}}, 0, 63, 0));
  BitWriter bits;
  const int blocks = ((width + 7) / 8) * ((height + 7) / 8);
  for (int i = 0; i < blocks; ++i) {
    if (i == 0) {
      bits.Put(0b10, 2);    // DC size 4
      bits.Put(0b1000, 4);  // +8: level 129
    } else {
      // DC is coded as a difference from the block before, so size 0 repeats its value and the
      // whole image stays at 129.
      bits.Put(0, 1);
    }
    bits.Put(0, 1);  // EOB
  }
  b.Append(bits.Finish());
  b.Marker(0xD9);
  return b.bytes;
}

// Gives the offset of the FF byte, or npos if there is none. This is a plain byte search that does
// not walk the segments, so a matching pair inside a segment body counts too.
size_t FindMarker(const Bytes& jpeg, uint8_t code) {
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  return std::string::npos;
}

// at must not exceed the size, so a npos from FindMarker has to be caught first; at equal to the
// size appends.
Bytes Insert(const Bytes& jpeg, size_t at, const Bytes& more) {
  Bytes out(jpeg.begin(), jpeg.begin() + long(at));
  out.insert(out.end(), more.begin(), more.end());
  out.insert(out.end(), jpeg.begin() + long(at), jpeg.end());
  return out;
}

namespace jpeg_test_util {

bool CountingSkip(void* user, uint32_t count) {
  auto* r = static_cast<CountingReader*>(user);
  ++r->skips;
  // position never passes the size, so the subtraction cannot wrap, whereas position + count
  // might. A refused skip is counted but moves nothing.
  if (count > r->bytes->size() - r->position) return false;
  r->position += count;
  return true;
}

bool CountingRead(void* user, void* buffer, uint32_t count, int32_t* got) {
  auto* r = static_cast<CountingReader*>(user);
  ++r->reads;
  const size_t n = std::min<size_t>(count, r->bytes->size() - r->position);
  std::memcpy(buffer, r->bytes->data() + r->position, n);
  r->position += n;
  *got = int32_t(n);
  // False means the end has been reached, even when this call delivered bytes, just as with the
  // memory reader.
  return r->position < r->bytes->size();
}

}  // namespace jpeg_test_util

// The record carries a pointer to this object, which must stay in place while the reader is used
// and have bytes set before the first call. There is no close function, as nothing needs freeing.
MXJPEGReader CountingReader::Record() {
  return MXJPEGReader{this, jpeg_test_util::CountingSkip,
                      jpeg_test_util::CountingRead, nullptr};
}

}  // namespace mxtest
