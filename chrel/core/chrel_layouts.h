// Client pixel layouts: the four-character codes of interleaved buffers, the
// bytes each pixel takes, the base layout the kernels work on, the 16-bit,
// 8-bit and float forms of each colour space, and the description of a
// client buffer given channel by channel.
#pragma once

#include <cstdint>

namespace chrel {

// Channels of an ICC colour-space signature: 1 for "GRAY", 3 for "RGB ",
// the digit of "2CLR" to "FCLR"; 0 for anything else, 0 included.
[[nodiscard]] int32_t ChrelSpaceChannelCount(int32_t space);

// Bytes per pixel of a layout code; -1 for a code that is no layout.
[[nodiscard]] int32_t ChrelLayoutPixelSize(uint32_t layout);

// The layout the kernels work on for `layout` ("rgb " gives "prgb", "XRGB"
// gives "PRGB"); a code that is its own base, or no layout, maps to itself.
[[nodiscard]] uint32_t ChrelWorkingLayout(uint32_t layout);

// Whether `address` suits the layout's alignment: 2 and 6 bytes need an
// even address, 4, 8 and 16 bytes a multiple of the size, the colour
// records "CS01" to "CS13" a multiple of 4.
[[nodiscard]] bool ChrelLayoutAligned(uint32_t layout, const void* address);

// The layouts a colour space is worked on in; 0 where the space has no such
// form. An unknown space has none.
struct ChrelSpaceForms {
  uint32_t form16 = 0;
  uint32_t form8 = 0;
  uint32_t formFloat = 0;
};
[[nodiscard]] ChrelSpaceForms ChrelSpaceLayoutForms(uint32_t space);

// One channel of a buffer described channel by channel.
struct ChrelChannelDesc {
  void* base = nullptr;    // the channel's sample of the first pixel
  int32_t rowStep = 0;     // bytes from one row to the next
  int32_t columnStep = 0;  // bytes from one pixel to the next
  uint32_t inverted = 0;   // non-zero: stored as full scale minus value
};

// Sample options of a channel-described buffer.
enum ChrelBufferFlag : uint32_t {
  kChrelFullRange16 = 0x01,
  kChrelSignedLab = 0x02,
  kChrelLab65280 = 0x04,
  kChrelBigEndian16 = 0x08,
  kChrelReversedPacking = 0x10,
  kChrelPacked555 = 0x20,
  kChrelPacked565 = 0x40,
  kChrelPacked101010 = 0x80,
  kChrelLab128Over257 = 0x100,
};

inline constexpr int kChrelMaxBufferChannels = 64;

// A client buffer: interleaved in `layout`, whose data pointer is the first
// channel's base, or (layout 0) channel by channel. The origin is where the
// description's first pixel lies in the whole operation, so evaluators that
// depend on a pixel's position see the same place however work is cut up.
struct ChrelBufferDesc {
  // Bit of `flags` that makes 4-byte XYZ channels resolve to "PXYZ".
  static constexpr uint32_t kXYZAsWords = 0x80;

  // The layout the description stands for: its own code when it has one,
  // else from space, channel count and sample width; 'uPac' for none.
  [[nodiscard]] static uint32_t Layout(const ChrelBufferDesc& description);

  // The description of the pixel at (row, column) of `description`, whose
  // interleaved rows are `rowWidth` pixels long.
  static void Offset(ChrelBufferDesc& target,
                     const ChrelBufferDesc& description, int32_t row,
                     int32_t column, int32_t rowWidth);

  // An interleaved description of `data` in `layout` at an origin.
  [[nodiscard]] static ChrelBufferDesc Interleaved(uint32_t layout, void* data,
                                                   int32_t originRow = 0,
                                                   int32_t originColumn = 0);

  void* Data() const { return channels[0].base; }

  uint32_t layout = 0;
  int32_t space = 0;
  int32_t channelCount = 0;
  uint32_t bytesPerChannel = 0;
  uint32_t flags = 0;
  int32_t originRow = 0;
  int32_t originColumn = 0;
  ChrelChannelDesc channels[kChrelMaxBufferChannels];
};

// 'alig' when a channel-described buffer of 2 or more bytes per channel has
// a channel base that is not aligned for its sample width.
void ChrelCheckPlanarAlignment(const ChrelBufferDesc& description);

}  // namespace chrel
