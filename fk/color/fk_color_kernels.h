// The portable pixel kernels of the colour and tone stages, reachable by
// name so that tests and benchmarks can hold them beside the table's
// SSE2 forms. Stages call them only through `gFkKernels`.
#pragma once

#include <cstdint>

struct fk_kernel_suite;

namespace fk_color_kernels {

// `src` and `dst` are arrays of plane pointers with a row step each, so the two sides may be laid
// out differently. The factors are integers and come with a `shift`; the float form has no such
// argument.
void ABCToRGB16(const int16_t* const* src, int16_t* const* dst, uint32_t rows,
                uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                const uint32_t* mult, uint32_t clip, uint32_t scale,
                const int32_t* matrix, uint32_t shift);
void ABCToRGB32(const float* const* src, float* const* dst, uint32_t rows,
                uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                const float* mult, float clip, float scale,
                const float* matrix);
// The plane count is not an argument, so the caller must supply as many pointers as the kernel
// reads.
void ABCDToRGB16(const int16_t* const* src, int16_t* const* dst, uint32_t rows,
                 uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                 const uint32_t* mult, uint32_t clip, uint32_t scale,
                 const int32_t* matrix, uint32_t shift);
void ABCDToRGB32(const float* const* src, float* const* dst, uint32_t rows,
                 uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                 const float* mult, float clip, float scale,
                 const float* matrix);

// There is no destination: the result replaces the three planes. `table` comes without a length,
// so it must match the division counts passed with it.
void HueSatMap2D(float* p0, float* p1, float* p2, uint32_t rows, uint32_t cols,
                 int32_t rowStep, const float* table, uint32_t hueDivisions,
                 uint32_t satDivisions);
void HueSatMap3D(float* p0, float* p1, float* p2, uint32_t rows, uint32_t cols,
                 int32_t rowStep, const float* table, uint32_t hueDivisions,
                 uint32_t satDivisions, uint32_t valDivisions,
                 float encodeScale);

void RampTable16(int16_t* p, uint32_t rows, uint32_t cols, int32_t rowStep,
                 const uint16_t* table);
void ApplyTable16Rows(int16_t* p, uint32_t rows, uint32_t cols, int32_t rowStep,
                      const uint16_t* table);

void RGBTone16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
               uint32_t cols, int32_t rowStep, const uint16_t* table);

// fk_stage_rgb_gray passes the weights as fixed point with 16384 for 1.0, and the same plane as
// `s0` and `d`. A pixel of `s0` must therefore be read before its gray is stored.
void RGBToGray16(const int16_t* s0, const int16_t* s1, const int16_t* s2,
                 int16_t* d, uint32_t rows, uint32_t cols, int32_t sRowStep,
                 int32_t dRowStep, uint32_t w0, uint32_t w1, uint32_t w2);
// Both factors are fixed point with 4096 for 1.0, so 0.25 arrives as 1024. The three planes are
// converted in place and share one row step.
void RGBToYCC16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                uint32_t cols, int32_t rowStep, int32_t kr, int32_t kb);
void YCCToRGB16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                uint32_t cols, int32_t rowStep);

}  // namespace fk_color_kernels
