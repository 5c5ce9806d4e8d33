// libpng as the reference decoder of the PNG tests and benchmarks: decodes
// a PNG held in memory to interleaved 8-bit rows, a palette expanded to
// RGB and simple transparency to an alpha channel, interlacing undone.
// Never used by the program.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace twtest {

struct ReferenceImage {
  bool ok = false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;
  uint32_t bitDepth = 0;
  std::vector<uint8_t> pixels;  // rows of width x channels samples

  uint8_t At(uint32_t x, uint32_t y, uint32_t c) const {
    return pixels[(size_t(y) * width + x) * channels + c];
  }
};

namespace libpng_detail {

struct Source {
  const uint8_t* data;
  size_t size;
  size_t position;
};

inline void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (count > source->size - source->position) png_error(png, "read past the end");
  std::memcpy(out, source->data + source->position, count);
  source->position += count;
}

inline void Quiet(png_structp, png_const_charp) {}

}  // namespace libpng_detail

// Every object lives before setjmp, so a longjmp out of libpng skips no
// destructor.
inline ReferenceImage DecodeWithLibpng(const uint8_t* data, size_t size) {
  ReferenceImage image;
  std::vector<png_bytep> rows;
  libpng_detail::Source source{data, size, 0};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, libpng_detail::Quiet);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return image;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    image.ok = false;
    return image;
  }
  png_set_read_fn(png, &source, libpng_detail::ReadFromMemory);
  png_read_info(png, info);
  image.bitDepth = png_get_bit_depth(png, info);
  png_set_palette_to_rgb(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.channels = png_get_channels(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  image.pixels.resize(rowBytes * image.height);
  rows.resize(image.height);
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + y * rowBytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  image.ok = true;
  return image;
}

}  // namespace twtest
