// What a PNG header, palette and transparency chunk say about an image, and
// the table of its interlace passes: entry 0 is the whole image, entries 1
// to 7 the Adam7 passes with their fixed starts and steps.
#pragma once

#include <cstdint>

namespace Ormund {

// Chunk types compare as big-endian numbers of their four letters.
constexpr uint32_t PNGChunkType(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
         uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

struct CPNGPass {
  int32_t width = 0;
  int32_t height = 0;
  // Sizes in 64 bits: for a damaged header they are checked, not wrapped.
  int64_t rowBytes = 0;
  int64_t byteCount = 0;
  int32_t xStart = 0;
  int32_t yStart = 0;
  int32_t xStep = 1;
  int32_t yStep = 1;
};

class CPNGFormat {
 public:
  static constexpr int32_t kPassCount = 8;

  CPNGFormat();
  CPNGFormat(const CPNGFormat&) = default;
  CPNGFormat& operator=(const CPNGFormat&) = default;
  virtual ~CPNGFormat();

  // Clears the header, the pass sizes, the palette and the transparency
  // (every alpha entry 255) and writes the passes' starts and steps.
  virtual void Reset();

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  uint8_t GetBitDepth() const { return bitDepth_; }
  uint8_t GetColorType() const { return colorType_; }
  uint8_t GetCompressionMethod() const { return compressionMethod_; }
  uint8_t GetFilterMethod() const { return filterMethod_; }
  uint8_t GetInterlaceMethod() const { return interlaceMethod_; }
  // Samples per pixel; 0 for an unknown colour type.
  int32_t GetChannels() const { return channels_; }
  const CPNGPass& GetPass(int32_t index) const { return passes_[index]; }
  // Bytes the inflated image data must have.
  uint64_t GetDataSize() const { return dataSize_; }
  uint32_t GetTransparencyCount() const { return transparencyCount_; }
  uint8_t GetPaletteRed(uint8_t index) const { return paletteRed_[index]; }
  uint8_t GetPaletteGreen(uint8_t index) const { return paletteGreen_[index]; }
  uint8_t GetPaletteBlue(uint8_t index) const { return paletteBlue_[index]; }
  uint8_t GetAlpha(uint8_t index) const { return alphaTable_[index]; }
  uint16_t GetKeyRed() const { return keyRed_; }
  uint16_t GetKeyGreen() const { return keyGreen_; }
  uint16_t GetKeyBlue() const { return keyBlue_; }

  // Samples per pixel of a colour type.
  static int32_t ChannelsOf(uint8_t colorType);

 protected:
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t bitDepth_ = 0;
  uint8_t colorType_ = 0;
  uint8_t compressionMethod_ = 0;
  uint8_t filterMethod_ = 0;
  uint8_t interlaceMethod_ = 0;
  int32_t channels_ = 0;
  CPNGPass passes_[kPassCount];
  uint64_t dataSize_ = 0;
  uint8_t paletteRed_[256];
  uint8_t paletteGreen_[256];
  uint8_t paletteBlue_[256];
  uint32_t transparencyCount_ = 0;
  uint8_t alphaTable_[256];
  uint16_t keyRed_ = 0;
  uint16_t keyGreen_ = 0;
  uint16_t keyBlue_ = 0;
};

}  // namespace Ormund
