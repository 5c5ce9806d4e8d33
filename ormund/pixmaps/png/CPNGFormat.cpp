/*
 * Puts an image description into its empty state, with the pass placements already filled in, and
 * tells how many samples a pixel of a given colour type has.
 */
#include "ormund/pixmaps/png/CPNGFormat.h"

#include <cstring>

namespace Ormund {

namespace {

// A pass covers columns xStart + i * xStep of rows yStart + j * yStep: entry 4, {2, 0, 4, 4},
// takes columns 2, 6, 10 and so on of rows 0, 4, 8 and so on.
struct PassPlacement {
  int32_t xStart, yStart, xStep, yStep;
};

// Entry 0 is the whole image; 1 to 7 are the Adam7 passes.
constexpr PassPlacement kPlacements[CPNGFormat::kPassCount] = {
    {0, 0, 1, 1}, {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
    {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
};

}  // namespace

CPNGFormat::CPNGFormat() { Reset(); }

CPNGFormat::~CPNGFormat() = default;

void CPNGFormat::Reset() {
  width_ = height_ = 0;
  bitDepth_ = colorType_ = compressionMethod_ = filterMethod_ = interlaceMethod_ = 0;
  channels_ = 0;
  for (int32_t i = 0; i < kPassCount; ++i) {
    // This assignment zeroes the sizes but also puts the starts and steps back to their defaults,
    // so the placement has to be written after it.
    passes_[i] = CPNGPass{};
    passes_[i].xStart = kPlacements[i].xStart;
    passes_[i].yStart = kPlacements[i].yStart;
    passes_[i].xStep = kPlacements[i].xStep;
    passes_[i].yStep = kPlacements[i].yStep;
  }
  dataSize_ = 0;
  std::memset(paletteRed_, 0, sizeof paletteRed_);
  std::memset(paletteGreen_, 0, sizeof paletteGreen_);
  std::memset(paletteBlue_, 0, sizeof paletteBlue_);
  transparencyCount_ = 0;
  std::memset(alphaTable_, 255, sizeof alphaTable_);
  keyRed_ = keyGreen_ = keyBlue_ = 0;
}

int32_t CPNGFormat::ChannelsOf(uint8_t colorType) {
  switch (colorType) {
    case 0:  // grey
      return 1;
    case 2:  // red, green, blue
      return 3;
    case 3:  // palette index
      return 1;
    case 4:  // grey, alpha
      return 2;
    case 6:  // red, green, blue, alpha
      return 4;
    default:
      return 0;
  }
}

}  // namespace Ormund
