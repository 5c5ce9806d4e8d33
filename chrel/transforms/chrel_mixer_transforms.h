// Mixers: transforms that paint a gray channel into a flat-XYZ destination
// that they read first (a spot ink, a tint table, a colour under an alpha
// mask, a checkerboard). They fill the colours and tables; the per-pixel
// work is done by the mixer kernels in slots 175 to 179 of the kernel table.
// A slot without a kernel leaves the destination as it is.
#pragma once

#include <cstdint>

#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/transforms/chrel_transform.h"

namespace chrel {

class ChrelProfile;

// A 'PXYZ' pixel: pad, X, Y, Z.
struct ChrelXYZPixel {
  uint16_t pad = 0;
  uint16_t x = 0x8000;
  uint16_t y = 0x8000;
  uint16_t z = 0x8000;
};

enum ChrelMixerSlot : int {
  kSlotSpotMix8 = 175,
  kSlotSpotMix16 = 176,
  kSlotTintMix = 177,
  kSlotAlphaMix = 178,
  kSlotCheckerMix = 179,
};

// Mask (8-bit, or 16-bit for the 16-bit spot kernel), 'PXYZ' pixels read
// and written, count, and each kernel's data.
using ChrelSpotMixKernel = void (*)(const void* mask, ChrelXYZPixel* pixels,
                                    uint32_t count, const ChrelXYZPixel& ink,
                                    uint32_t solidity,
                                    const uint16_t* coverage);
using ChrelTintMixKernel = void (*)(const uint8_t* mask, ChrelXYZPixel* pixels,
                                    uint32_t count, const ChrelXYZPixel* table,
                                    uint32_t strength);
using ChrelAlphaMixKernel = void (*)(const uint8_t* mask, ChrelXYZPixel* pixels,
                                     uint32_t count,
                                     const ChrelXYZPixel& colour,
                                     const uint16_t* alpha);
using ChrelCheckerMixKernel = void (*)(const uint8_t* mask,
                                       ChrelXYZPixel* pixels, uint32_t rows,
                                       uint32_t columns, int32_t firstRow,
                                       int32_t firstColumn, uint32_t size,
                                       const ChrelXYZPixel& first,
                                       const ChrelXYZPixel& second);

// Puts a kernel in front of a mixer slot's table entry (null: the table's
// again), for tests and for hosts that bring their own.
void ChrelOverrideMixerKernel(int slot, ChrelKernelEntry kernel);

class ChrelSpotMixerXYZ : public ChrelTransform {
 public:
  ChrelSpotMixerXYZ(ChrelGlobals* context, const ChrelXYZPixel& ink,
                    uint32_t solidity, const uint16_t* coverage);
  // From the Y response of the gray profile, read through its transform to
  // the built-in flat XYZ profile; 'bPro' unless Y grows from tint 0 to 255.
  static ChrelTransform* Make(ChrelGlobals* context, const ChrelXYZPixel& ink,
                              double solidity, ChrelProfile* grayProfile);
  // From the Y response of the gray space, read through a transform from
  // 8-bit gray to flat XYZ; 'bPro' unless Y grows from tint 0 to 255.
  static ChrelTransform* MakeFromResponse(ChrelGlobals* context,
                                          const ChrelXYZPixel& ink,
                                          double solidity,
                                          ChrelTransform& grayToFlatXYZ);
  void EvaluateBlock(const void* source, void* destination, uint32_t count,
                     uint32_t sourceLayout,
                     uint32_t destinationLayout) override;
  const uint16_t* Coverage() const { return fCoverage; }
  uint32_t Solidity() const { return fSolidity; }

 private:
  ChrelXYZPixel fInk;
  uint32_t fSolidity;
  uint16_t fCoverage[256];
};

class ChrelTintMixerXYZ : public ChrelTransform {
 public:
  ChrelTintMixerXYZ(ChrelGlobals* context, const ChrelXYZPixel* table,
                    double strength);
  static ChrelTransform* Make(ChrelGlobals* context, const ChrelXYZPixel* table,
                              double strength);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
  const ChrelXYZPixel* Table() const { return fTable; }
  uint32_t Strength() const { return fStrength; }

 private:
  ChrelXYZPixel fTable[256];
  uint32_t fStrength;
};

class ChrelAlphaMixerXYZ : public ChrelTransform {
 public:
  ChrelAlphaMixerXYZ(ChrelGlobals* context, const ChrelXYZPixel& colour,
                     double alpha);
  static ChrelTransform* Make(ChrelGlobals* context,
                              const ChrelXYZPixel& colour, double alpha);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
  const uint16_t* AlphaTable() const { return fAlpha; }

 private:
  ChrelXYZPixel fColour;
  uint16_t fAlpha[256];
};

class ChrelCheckerMixerXYZ : public ChrelTransform {
 public:
  ChrelCheckerMixerXYZ(ChrelGlobals* context, uint32_t size,
                       const ChrelXYZPixel& first, const ChrelXYZPixel& second);
  static ChrelTransform* Make(ChrelGlobals* context, uint32_t size,
                              const ChrelXYZPixel& first,
                              const ChrelXYZPixel& second);
  // Passes the block's origin on, so the squares stay anchored to the
  // whole image however the work is cut.
  void EvaluateBuffers(const ChrelBufferDesc& source,
                       const ChrelBufferDesc& destination, uint32_t rows,
                       uint32_t columns) override;

 private:
  uint32_t fSize;
  ChrelXYZPixel fFirst;
  ChrelXYZPixel fSecond;
};

}  // namespace chrel
