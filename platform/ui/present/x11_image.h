// Our 32-bit framebuffer pixels (0xAARRGGBB words) in the server's image
// format: TrueColor visuals of 16, 24 or 32 bits per pixel in either byte
// order, with the common one (8-bit channels at 16, 8, 0, low byte first)
// copied as it is. PutImage requests are cut into bands of rows that fit
// the server's largest request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::x11 {

struct PixelLayout {
  uint8_t depth = 24;
  uint8_t bitsPerPixel = 32;
  uint8_t scanlinePad = 32;
  bool msbFirst = false;
  uint32_t redMask = 0xFF0000;
  uint32_t greenMask = 0x00FF00;
  uint32_t blueMask = 0x0000FF;
};

[[nodiscard]] bool LayoutSupported(const PixelLayout& layout);
// The layout's rows are our rows byte for byte (the alpha byte is unused).
[[nodiscard]] bool LayoutIsNative(const PixelLayout& layout);
[[nodiscard]] size_t ImageRowBytes(const PixelLayout& layout, int32_t width);
// Converts width pixels; dst holds ImageRowBytes (padding left as zeros).
void ConvertRow(const PixelLayout& layout, const uint8_t* src, int32_t width, uint8_t* dst);
// Rows per PutImage of this width under the server's request limit; 0 when
// not even one row fits.
[[nodiscard]] int32_t RowsPerRequest(const PixelLayout& layout, int32_t width,
                                     size_t maxRequestBytes);
inline constexpr size_t kPutImageHeadBytes = 24;
// A PutImage (ZPixmap) head whose length counts dataBytes of image after it.
[[nodiscard]] std::vector<uint8_t> PutImageHead(uint32_t drawable, uint32_t gc, int32_t width,
                                                int32_t height, int32_t x, int32_t y, uint8_t depth,
                                                size_t dataBytes);

}  // namespace platform::x11
