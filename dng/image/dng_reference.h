// Pixel kernels: the inner loops of the image code. Callers never call a
// kernel directly; they go through the process-wide table below, so that
// start-up code may install faster versions of some entries. A replacement
// must give exactly the results of the plain version (same integer rounding,
// float arithmetic in the same order).
//
// Conventions: area kernels take their three counts in loop order (outer,
// middle, inner) and signed steps counted in samples of the pointer's type.
// Two-pointer kernels take the source, then the destination, the counts, the
// source's three steps and the destination's three steps. Offset 16-bit
// samples (int16) hold the unsigned value with bit 15 flipped.
#pragma once

#include <cstdint>

class dng_1d_table;
class dng_matrix;
class dng_vector;

// A hue/saturation/value correction table as the map kernel reads it. Each
// entry is three floats: hue shift in degrees, saturation scale, value
// scale; entry (h, s, v) is at ((v * hueDivisions + h) * satDivisions + s).
struct dng_hue_sat_table {
  uint32_t hueDivisions = 0;
  uint32_t satDivisions = 0;
  uint32_t valDivisions = 0;
  const float* entries = nullptr;
};

struct dng_pixel_kernel_table {
  // 0-3: bytes.
  void (*ZeroBytes)(void* dPtr, uint32_t byteCount);
  void (*CopyBytes)(const void* sPtr, void* dPtr, uint32_t byteCount);
  void (*SwapBytes16)(uint16_t* dPtr, uint32_t count);
  void (*SwapBytes32)(uint32_t* dPtr, uint32_t count);

  // 4-6: store a value in every sample of an area.
  void (*SetArea8)(uint8_t* dPtr, uint8_t value, uint32_t count0,
                   uint32_t count1, uint32_t count2, int32_t step0,
                   int32_t step1, int32_t step2);
  void (*SetArea16)(uint16_t* dPtr, uint16_t value, uint32_t count0,
                    uint32_t count1, uint32_t count2, int32_t step0,
                    int32_t step1, int32_t step2);
  void (*SetArea32)(uint32_t* dPtr, uint32_t value, uint32_t count0,
                    uint32_t count1, uint32_t count2, int32_t step0,
                    int32_t step1, int32_t step2);

  // 7-14: same-type copies and integer widenings.
  void (*CopyArea8)(const uint8_t* sPtr, uint8_t* dPtr, uint32_t count0,
                    uint32_t count1, uint32_t count2, int32_t sStep0,
                    int32_t sStep1, int32_t sStep2, int32_t dStep0,
                    int32_t dStep1, int32_t dStep2);
  void (*CopyArea16)(const uint16_t* sPtr, uint16_t* dPtr, uint32_t count0,
                     uint32_t count1, uint32_t count2, int32_t sStep0,
                     int32_t sStep1, int32_t sStep2, int32_t dStep0,
                     int32_t dStep1, int32_t dStep2);
  void (*CopyArea32)(const uint32_t* sPtr, uint32_t* dPtr, uint32_t count0,
                     uint32_t count1, uint32_t count2, int32_t sStep0,
                     int32_t sStep1, int32_t sStep2, int32_t dStep0,
                     int32_t dStep1, int32_t dStep2);
  void (*CopyArea8To16)(const uint8_t* sPtr, uint16_t* dPtr, uint32_t count0,
                        uint32_t count1, uint32_t count2, int32_t sStep0,
                        int32_t sStep1, int32_t sStep2, int32_t dStep0,
                        int32_t dStep1, int32_t dStep2);
  void (*CopyArea8ToOffset16)(const uint8_t* sPtr, int16_t* dPtr,
                              uint32_t count0, uint32_t count1, uint32_t count2,
                              int32_t sStep0, int32_t sStep1, int32_t sStep2,
                              int32_t dStep0, int32_t dStep1, int32_t dStep2);
  void (*CopyArea8To32)(const uint8_t* sPtr, uint32_t* dPtr, uint32_t count0,
                        uint32_t count1, uint32_t count2, int32_t sStep0,
                        int32_t sStep1, int32_t sStep2, int32_t dStep0,
                        int32_t dStep1, int32_t dStep2);
  // Flips bit 15: unsigned to offset form and back.
  void (*CopyArea16FlipOffset)(const uint16_t* sPtr, int16_t* dPtr,
                               uint32_t count0, uint32_t count1,
                               uint32_t count2, int32_t sStep0, int32_t sStep1,
                               int32_t sStep2, int32_t dStep0, int32_t dStep1,
                               int32_t dStep2);
  void (*CopyArea16To32)(const uint16_t* sPtr, uint32_t* dPtr, uint32_t count0,
                         uint32_t count1, uint32_t count2, int32_t sStep0,
                         int32_t sStep1, int32_t sStep2, int32_t dStep0,
                         int32_t dStep1, int32_t dStep2);

  // 15-17: integers to float, value * (1 / largest) with the factor in float.
  void (*CopyArea8ToFloat)(const uint8_t* sPtr, float* dPtr, uint32_t count0,
                           uint32_t count1, uint32_t count2, int32_t sStep0,
                           int32_t sStep1, int32_t sStep2, int32_t dStep0,
                           int32_t dStep1, int32_t dStep2, uint32_t sRange);
  void (*CopyArea16ToFloat)(const uint16_t* sPtr, float* dPtr, uint32_t count0,
                            uint32_t count1, uint32_t count2, int32_t sStep0,
                            int32_t sStep1, int32_t sStep2, int32_t dStep0,
                            int32_t dStep1, int32_t dStep2, uint32_t sRange);
  void (*CopyAreaOffset16ToFloat)(const int16_t* sPtr, float* dPtr,
                                  uint32_t count0, uint32_t count1,
                                  uint32_t count2, int32_t sStep0,
                                  int32_t sStep1, int32_t sStep2,
                                  int32_t dStep0, int32_t dStep1,
                                  int32_t dStep2, uint32_t sRange);

  // 18-20: float to integers, truncation of value * largest + 0.5, not
  // clamped: out-of-range values wrap to the sample size.
  void (*CopyAreaFloatTo8)(const float* sPtr, uint8_t* dPtr, uint32_t count0,
                           uint32_t count1, uint32_t count2, int32_t sStep0,
                           int32_t sStep1, int32_t sStep2, int32_t dStep0,
                           int32_t dStep1, int32_t dStep2, uint32_t dRange);
  void (*CopyAreaFloatTo16)(const float* sPtr, uint16_t* dPtr, uint32_t count0,
                            uint32_t count1, uint32_t count2, int32_t sStep0,
                            int32_t sStep1, int32_t sStep2, int32_t dStep0,
                            int32_t dStep1, int32_t dStep2, uint32_t dRange);
  void (*CopyAreaFloatToOffset16)(const float* sPtr, int16_t* dPtr,
                                  uint32_t count0, uint32_t count1,
                                  uint32_t count2, int32_t sStep0,
                                  int32_t sStep1, int32_t sStep2,
                                  int32_t dStep0, int32_t dStep1,
                                  int32_t dStep2, uint32_t dRange);

  // 21-23: the destination area gets the pattern at sPtr repeated; rows,
  // columns and planes in that order, one set of steps for both pointers.
  void (*RepeatArea8)(const uint8_t* sPtr, uint8_t* dPtr, uint32_t rows,
                      uint32_t cols, uint32_t planes, int32_t rowStep,
                      int32_t colStep, int32_t planeStep, uint32_t repeatV,
                      uint32_t repeatH, uint32_t phaseV, uint32_t phaseH);
  void (*RepeatArea16)(const uint16_t* sPtr, uint16_t* dPtr, uint32_t rows,
                       uint32_t cols, uint32_t planes, int32_t rowStep,
                       int32_t colStep, int32_t planeStep, uint32_t repeatV,
                       uint32_t repeatH, uint32_t phaseV, uint32_t phaseH);
  void (*RepeatArea32)(const uint32_t* sPtr, uint32_t* dPtr, uint32_t rows,
                       uint32_t cols, uint32_t planes, int32_t rowStep,
                       int32_t colStep, int32_t planeStep, uint32_t repeatV,
                       uint32_t repeatH, uint32_t phaseV, uint32_t phaseH);

  // 24: each sample shifted right by (shift mod 32).
  void (*ShiftRight16)(uint16_t* dPtr, uint32_t count0, uint32_t count1,
                       uint32_t count2, int32_t step0, int32_t step1,
                       int32_t step2, uint32_t shift);

  // 25-26: one interpolated row from a repeating set of small kernels.
  void (*BilinearRow16)(const uint16_t* sPtr, uint16_t* dPtr, uint32_t cols,
                        uint32_t patPhase, uint32_t patCount,
                        const uint32_t* kernCounts,
                        const int32_t* const* kernOffsets,
                        const int16_t* const* kernWeights, uint32_t sShift);
  void (*BilinearRowFloat)(const float* sPtr, float* dPtr, uint32_t cols,
                           uint32_t patPhase, uint32_t patCount,
                           const uint32_t* kernCounts,
                           const int32_t* const* kernOffsets,
                           const float* const* kernWeights, uint32_t sShift);

  // 27-33: rendering steps on float rows.
  void (*ABCToRGB)(const float* sPtrA, const float* sPtrB, const float* sPtrC,
                   float* dPtrR, float* dPtrG, float* dPtrB, uint32_t count,
                   const dng_vector& cameraWhite,
                   const dng_matrix& cameraToRGB);
  void (*ABCDToRGB)(const float* sPtrA, const float* sPtrB, const float* sPtrC,
                    const float* sPtrD, float* dPtrR, float* dPtrG,
                    float* dPtrB, uint32_t count, const dng_vector& cameraWhite,
                    const dng_matrix& cameraToRGB);
  void (*HueSatMap)(const float* sPtrR, const float* sPtrG, const float* sPtrB,
                    float* dPtrR, float* dPtrG, float* dPtrB, uint32_t count,
                    const dng_hue_sat_table& map);
  void (*RGBToGrey)(const float* sPtrR, const float* sPtrG, const float* sPtrB,
                    float* dPtrG, uint32_t count, const dng_matrix& matrix);
  void (*RGBToRGB)(const float* sPtrR, const float* sPtrG, const float* sPtrB,
                   float* dPtrR, float* dPtrG, float* dPtrB, uint32_t count,
                   const dng_matrix& matrix);
  void (*Table1D)(const float* sPtr, float* dPtr, uint32_t count,
                  const dng_1d_table& table);
  void (*RGBTone)(const float* sPtrR, const float* sPtrG, const float* sPtrB,
                  float* dPtrR, float* dPtrG, float* dPtrB, uint32_t count,
                  const dng_1d_table& table);

  // 34-37: resampling. Weights of the 16-bit forms are in 1/16384.
  void (*ResampleDown16)(const uint16_t* sPtr, uint16_t* dPtr, uint32_t sCount,
                         int32_t sRowStep, const int16_t* wPtr, uint32_t wCount,
                         uint32_t pixelRange);
  void (*ResampleDownFloat)(const float* sPtr, float* dPtr, uint32_t sCount,
                            int32_t sRowStep, const float* wPtr,
                            uint32_t wCount);
  // Coordinates are in 1/128 source pixel: c >> 7 is the run's start and
  // c & 127 the weight row.
  void (*ResampleAcross16)(const uint16_t* sPtr, uint16_t* dPtr,
                           uint32_t dCount, const int32_t* coord,
                           const int16_t* wPtr, uint32_t wCount, uint32_t wStep,
                           uint32_t pixelRange);
  void (*ResampleAcrossFloat)(const float* sPtr, float* dPtr, uint32_t dCount,
                              const int32_t* coord, const float* wPtr,
                              uint32_t wCount, uint32_t wStep);

  // 38-41: comparisons.
  bool (*EqualBytes)(const void* sPtr, const void* dPtr, uint32_t byteCount);
  bool (*EqualArea8)(const uint8_t* sPtr, const uint8_t* dPtr, uint32_t count0,
                     uint32_t count1, uint32_t count2, int32_t sStep0,
                     int32_t sStep1, int32_t sStep2, int32_t dStep0,
                     int32_t dStep1, int32_t dStep2);
  bool (*EqualArea16)(const uint16_t* sPtr, const uint16_t* dPtr,
                      uint32_t count0, uint32_t count1, uint32_t count2,
                      int32_t sStep0, int32_t sStep1, int32_t sStep2,
                      int32_t dStep0, int32_t dStep1, int32_t dStep2);
  bool (*EqualArea32)(const uint32_t* sPtr, const uint32_t* dPtr,
                      uint32_t count0, uint32_t count1, uint32_t count2,
                      int32_t sStep0, int32_t sStep1, int32_t sStep2,
                      int32_t dStep0, int32_t dStep1, int32_t dStep2);

  // 42-43: radial gain masks in 16.16 fixed point. The table has
  // 2^tableBits + 1 entries; tableBits is 1 to 31.
  void (*VignetteMask16)(uint16_t* mPtr, uint32_t rows, uint32_t cols,
                         int32_t rowStep, int64_t startH, int64_t startV,
                         int64_t stepH, int64_t stepV, uint32_t tableBits,
                         const uint16_t* table);
  void (*VignetteApply16)(int16_t* sPtr, const uint16_t* mPtr, uint32_t rows,
                          uint32_t cols, uint32_t planes, int32_t sRowStep,
                          int32_t sPlaneStep, int32_t mRowStep, uint32_t mBits);

  // 44: each sample s becomes table[s] (65536 entries).
  void (*MapArea16)(uint16_t* dPtr, uint32_t count0, uint32_t count1,
                    uint32_t count2, int32_t step0, int32_t step1,
                    int32_t step2, const uint16_t* table);
};

// The live table. Entries are replaced only at start-up, before any image
// work runs on other threads.
extern dng_pixel_kernel_table gDngKernels;

// The plain, portable kernels (what the live table holds at load time).
const dng_pixel_kernel_table& DngReferenceKernels();
