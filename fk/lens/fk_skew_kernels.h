// The filtered resampling kernels under the skew stages: rows of 16-bit
// signed-offset samples resampled by a polyphase filter whose first tap
// walks a 32.32 fixed-point position, columns filtered by one phase, and
// the transpose that lets the row kernel run down columns. Weight tables
// hold 128 phases of 16384ths, each phase `phaseStride` entries with zeros
// past the taps (as dng_resample_weights builds them).
//
// Tap evaluation, shared by the row kernels: with i the whole part of a
// first-tap position, a window below hi(minimum) starts at hi(minimum)
// with phase 0, one above hi(maximum) starts at hi(maximum) with phase 0,
// and any other starts at i with the top 7 fraction bits as its phase. The
// sample is (sum of weight x source over the taps + 8192) >> 14 in 32-bit
// arithmetic, pinned to -32768..32767. Source indices count from sPtr.
//
// The SSE2 forms read whole groups of 8 weights, so each window may read
// up to 7 samples past its last tap: pipe-buffer rows keep spare samples
// for that. Every form writes only the samples asked for.
#pragma once

#include <cstdint>

// One row of `planes` planes: destination sample j of each plane from the
// window at position + j x step; each plane starts again at `position`.
void SkewResampleRow16(const int16_t* sPtr, int16_t* dPtr, uint32_t count,
                       uint32_t planes, int32_t sPlaneStep, int32_t dPlaneStep,
                       int64_t position, int64_t step, int64_t minimum,
                       int64_t maximum, const int16_t* weights, uint32_t taps,
                       uint32_t phaseStride);

// `rows` rows of one plane, every row starting at the same position.
void ResampleRows16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                    uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                    int64_t start, int64_t step, int64_t minimum,
                    int64_t maximum, const int16_t* weights, uint32_t taps,
                    uint32_t weightStep);

// dPtr[j] = (8192 + sum over k of weights[k] x sPtr[k x sRowStep + j])
// >> 14, pinned, for j < count: one phase of a vertical filter.
void FilterColumns16(const int16_t* sPtr, int16_t* dPtr, uint32_t count,
                     int32_t sRowStep, const int16_t* weights, uint32_t taps);

// dPtr[j x dRowStep + i] = sPtr[i x sRowStep + j] for i < rows, j < cols,
// through the DNG layer's 16-bit area copy.
void Transpose16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                 uint32_t cols, int32_t sRowStep, int32_t dRowStep);
