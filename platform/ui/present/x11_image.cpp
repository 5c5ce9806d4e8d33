/*
 * Turns rows of four-byte pixels into the byte layout an X server asks for and builds the request
 * head that goes before them. LayoutSupported is the gate, since the conversion relies on the
 * sizes and masks it admits. RowsPerRequest sizes a band, ConvertRow fills its rows and
 * PutImageHead announces their byte count.
 */
#include "platform/ui/present/x11_image.h"

#include <bit>
#include <cstring>

#include "platform/ui/present/x11_wire.h"

namespace platform::x11 {

namespace {

// An 8-bit channel scaled into a mask's bits.
uint32_t Place(uint32_t channel, uint32_t mask) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  // A 5-bit mask drops the low three bits: 0xFF becomes 31, and with mask 0xF800 the shift by 11
  // gives 0xF800.
  const uint32_t v = bits >= 8 ? channel << (bits - 8) : channel >> (8 - bits);
  return (v << shift) & mask;
}

bool Contiguous(uint32_t mask) {
  if (!mask) return false;
  const uint32_t m = mask >> std::countr_zero(mask);
  // Adding one to an unbroken run of low ones clears it, so 0x1F & 0x20 is 0, while a gap, as in
  // 0x1B, leaves 0x18.
  return (m & (m + 1)) == 0;
}

}  // namespace

bool LayoutSupported(const PixelLayout& l) {
  const bool bpp = l.bitsPerPixel == 16 || l.bitsPerPixel == 24 || l.bitsPerPixel == 32;
  const bool pad = l.scanlinePad == 8 || l.scanlinePad == 16 || l.scanlinePad == 32;
  return bpp && pad && l.depth >= 15 && Contiguous(l.redMask) && Contiguous(l.greenMask) &&
         Contiguous(l.blueMask);
}

bool LayoutIsNative(const PixelLayout& l) {
  return l.bitsPerPixel == 32 && !l.msbFirst && l.redMask == 0xFF0000 && l.greenMask == 0xFF00 &&
         l.blueMask == 0xFF;
}

size_t ImageRowBytes(const PixelLayout& l, int32_t width) {
  const size_t bits = size_t(width) * l.bitsPerPixel;
  const size_t pad = l.scanlinePad;
  // Rounds up in bits before going to bytes: three 16-bit pixels are 48 bits, padded to 64 for a
  // 32-bit pad, so 8 bytes.
  return (bits + pad - 1) / pad * pad / 8;
}

void ConvertRow(const PixelLayout& l, const uint8_t* src, int32_t width, uint8_t* dst) {
  if (LayoutIsNative(l)) {
    std::memcpy(dst, src, size_t(width) * 4);
    return;
  }
  const size_t bytes = l.bitsPerPixel / 8;
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* s = src + size_t(x) * 4;
    const uint32_t v = Place(s[2], l.redMask) | Place(s[1], l.greenMask) | Place(s[0], l.blueMask);
    uint8_t* d = dst + size_t(x) * bytes;
    for (size_t i = 0; i < bytes; ++i) {
      const size_t shift = 8 * (l.msbFirst ? bytes - 1 - i : i);
      d[i] = uint8_t(v >> shift);
    }
  }
}

int32_t RowsPerRequest(const PixelLayout& l, int32_t width, size_t maxRequestBytes) {
  const size_t row = ImageRowBytes(l, width);
  if (row == 0 || maxRequestBytes <= kPutImageHeadBytes) return 0;
  const size_t rows = (maxRequestBytes - kPutImageHeadBytes) / row;
  return int32_t(std::min<size_t>(rows, 32767));
}

std::vector<uint8_t> PutImageHead(uint32_t drawable, uint32_t gc, int32_t width, int32_t height,
                                  int32_t x, int32_t y, uint8_t depth, size_t dataBytes) {
  Request r(72, 2);  // PutImage, ZPixmap
  r.U32(drawable).U32(gc);
  r.U16(uint16_t(width)).U16(uint16_t(height)).U16(uint16_t(int16_t(x))).U16(uint16_t(int16_t(y)));
  r.U8(0).U8(depth).U16(0);
  std::vector<uint8_t> head = r.Finish();
  // Finish counted only the 24-byte head, 6 units; the length is written again to take in the
  // image data and its padding.
  const size_t units = (head.size() + Pad4(dataBytes)) / 4;
  head[2] = uint8_t(units);
  head[3] = uint8_t(units >> 8);
  return head;
}

}  // namespace platform::x11
