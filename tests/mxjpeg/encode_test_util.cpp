#include "encode_test_util.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

#include "mxjpeg/encoder/frame_spec.h"

namespace mxtest {

namespace {

int32_t VectorWrite(void* user, const uint8_t* data, int32_t length,
                    int32_t zero) {
  auto* w = static_cast<VectorWriter*>(user);
  ++w->writes;
  w->zeros.push_back(zero);
  w->bytes.insert(w->bytes.end(), data, data + length);
  return length;
}

void VectorFinish(void* user) { ++static_cast<VectorWriter*>(user)->finishes; }

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  info->err->format_message(info, err->message);
  longjmp(err->jump, 1);
}

// Warnings counted, not printed.
void EmitMessage(j_common_ptr info, int level) {
  if (level < 0) ++info->err->num_warnings;
}

}  // namespace

MXJPEGWriter VectorWriter::Record() {
  return MXJPEGWriter{this, VectorWrite, VectorFinish};
}

MXJPEGEncodeOptions EncodeOptions(int quality, int mode, int huffman) {
  MXJPEGEncodeOptions o;
  MXJPEGEncodeOptionsInitDefault(&o);
  o.quality = quality;
  o.mode = mode;
  o.huffmanMode = huffman;
  return o;
}

int32_t ColorSpaceOf(const Image& image) {
  return image.planes == 1   ? MXJPEGColorSpaceGray
         : image.planes == 4 ? MXJPEGColorSpaceCMYK
                             : MXJPEGColorSpaceRGB;
}

MXJPEGImageContent ContentOf(Image& image) {
  MXJPEGImageContent c = {};
  for (int p = 0; p < image.planes; ++p) c.planes[p] = image.pixels.data() + p;
  c.columnStep = image.planes;
  c.rowStep = image.width * image.planes;
  c.planeCount = uint8_t(image.planes);
  return c;
}

MXJPEGHeader HeaderOf(const Image& image) {
  MXJPEGHeader h = {};
  h.width = uint16_t(image.width);
  h.height = uint16_t(image.height);
  h.components = uint8_t(image.planes);
  h.colorSpace = ColorSpaceOf(image);
  return h;
}

Encoded EncodeImage(const Image& image, const MXJPEGEncodeOptions& options,
                    const std::vector<MXJPEGMetaData>& meta) {
  Encoded e;
  VectorWriter writer;
  MXJPEGEncoder* encoder = nullptr;
  e.status = MXJPEGEncoderCreate(writer.Record(), options, &encoder);
  if (e.status) return e;
  for (const MXJPEGMetaData& m : meta) {
    e.status = MXJPEGEncoderWriteMetaData(encoder, m);
    if (e.status) break;
  }
  if (e.status == 0) {
    Image copy = image;
    e.status =
        MXJPEGEncoderWriteContent(encoder, HeaderOf(copy), ContentOf(copy));
  }
  MXJPEGEncoderRelease(encoder);
  e.bytes = std::move(writer.bytes);
  e.finishes = writer.finishes;
  return e;
}

Image CheckedReferenceDecode(const Bytes& jpeg, int* warnings) {
  jpeg_decompress_struct info;
  ErrorManager err;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = ErrorExit;
  err.base.emit_message = EmitMessage;
  Image im;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error(std::string("libjpeg-turbo: ") + err.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), (unsigned long)jpeg.size());
  jpeg_read_header(&info, TRUE);
  if (info.num_components == 4) {
    info.jpeg_color_space = JCS_YCCK;
    info.out_color_space = JCS_CMYK;
  }
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  im = MakeImage(int(info.output_width), int(info.output_height),
                 info.output_components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row =
        im.pixels.data() + size_t(info.output_scanline) * im.width * im.planes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  *warnings = int(err.base.num_warnings);
  jpeg_destroy_decompress(&info);
  return im;
}

Image ExpectedDecode(const Image& source) {
  Image e = source;
  if (e.planes == 4)
    for (size_t i = 0; i < e.pixels.size(); ++i)
      if (i % 4 != 3) e.pixels[i] = uint8_t(255 - e.pixels[i]);
  return e;
}

Bytes ReferenceEncodeLike(const Image& source, int level) {
  // libjpeg-turbo inverts C, M and Y on the way into YCCK; the inverted
  // input gives it the planes our encoder codes.
  const Image input = ExpectedDecode(source);
  jpeg_compress_struct info;
  ErrorManager err;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = ErrorExit;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw std::runtime_error(std::string("libjpeg-turbo: ") + err.message);
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(input.width);
  info.image_height = JDIMENSION(input.height);
  info.input_components = input.planes;
  info.in_color_space = input.planes == 1   ? JCS_GRAYSCALE
                        : input.planes == 4 ? JCS_CMYK
                                            : JCS_RGB;
  jpeg_set_defaults(&info);
  if (input.planes == 4) jpeg_set_colorspace(&info, JCS_YCCK);
  unsigned int luma[64], chroma[64];
  const uint16_t* l = MXJPEG::LuminanceTable(level);
  const uint16_t* c = MXJPEG::ChrominanceTable(level);
  for (int k = 0; k < 64; ++k) {
    luma[k] = l[k];
    chroma[k] = c[k];
  }
  jpeg_add_quant_table(&info, 0, luma, 100, TRUE);
  jpeg_add_quant_table(&info, 1, chroma, 100, TRUE);
  for (int i = 0; i < info.num_components; ++i) {
    jpeg_component_info& comp = info.comp_info[i];
    comp.h_samp_factor = comp.v_samp_factor = 1;
    comp.quant_tbl_no = input.planes == 3 && i > 0 ? 1 : 0;
  }
  if (input.planes == 3 && level <= 6)
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 2;
  info.dct_method = JDCT_IFAST;
  info.optimize_coding = TRUE;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(input.pixels.data()) +
                   size_t(info.next_scanline) * input.width * input.planes;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

Image ReadPPM(const std::string& path) {
  const Bytes b = ReadFile(path);
  if (b.empty()) return {};
  const std::string text(b.begin(), b.end());
  int w = 0, h = 0, maxval = 0, consumed = 0;
  if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &consumed) !=
      3)
    return {};
  Image im = MakeImage(w, h, 3);
  if (b.size() < size_t(consumed) + 1 + im.pixels.size()) return {};
  std::copy(b.begin() + consumed + 1,
            b.begin() + consumed + 1 + long(im.pixels.size()),
            im.pixels.begin());
  return im;
}

Image WithPlanes(const Image& rgb, int planes) {
  if (planes == 3) return rgb;
  Image out = MakeImage(rgb.width, rgb.height, planes);
  for (int y = 0; y < rgb.height; ++y)
    for (int x = 0; x < rgb.width; ++x) {
      const int r = rgb.At(x, y, 0), g = rgb.At(x, y, 1), b = rgb.At(x, y, 2);
      if (planes == 1) {
        out.At(x, y, 0) = uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000);
        continue;
      }
      out.At(x, y, 0) = uint8_t(r);
      out.At(x, y, 1) = uint8_t(g);
      out.At(x, y, 2) = uint8_t(b);
      out.At(x, y, 3) = uint8_t(255 - std::max({r, g, b}));
    }
  return out;
}

Image Checkerboard(int width, int height, int planes) {
  Image im = MakeImage(width, height, planes);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int p = 0; p < planes; ++p)
        im.At(x, y, p) = ((x + y + p) & 1) ? 208 : 48;
  return im;
}

Image Flat(int width, int height, int planes, uint8_t value) {
  Image im = MakeImage(width, height, planes);
  std::fill(im.pixels.begin(), im.pixels.end(), value);
  return im;
}

std::vector<Segment> Segments(const Bytes& jpeg) {
  std::vector<Segment> out;
  size_t at = 0;
  while (at + 1 < jpeg.size()) {
    if (jpeg[at] != 0xFF || jpeg[at + 1] == 0x00 || jpeg[at + 1] == 0xFF) {
      ++at;  // entropy-coded data
      continue;
    }
    const uint8_t marker = jpeg[at + 1];
    if (marker == 0xD8 || marker == 0xD9 ||
        (marker >= 0xD0 && marker <= 0xD7)) {
      out.push_back({marker, at, 0});
      at += 2;
      continue;
    }
    if (at + 3 >= jpeg.size()) break;
    const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    out.push_back({marker, at, length >= 2 ? length - 2 : 0});
    at += 2 + length;
  }
  return out;
}

}  // namespace mxtest
