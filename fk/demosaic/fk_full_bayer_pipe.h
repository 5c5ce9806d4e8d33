// Full-size demosaicing of a Bayer mosaic in the canonical phase through
// its own pipe: gain to a neutral balance, log encoding, hot-pixel repair,
// green balancing (per camera, and by noise level), the demosaic core,
// decoding and the inverse gain.
#pragma once

#include <cstdint>

#include "dng/color/dng_matrix.h"

class dng_host;
class dng_image;
class fk_negative;

// The camera's values: its model name, ISO speed, noise-reduction-applied
// value and camera white; `greenSplit` is the mosaic's Bayer green split
// (0 asks for no model-based balance) and `noiseScale` its noise scale.
void RunFullBayerPipe(dng_host& host, const dng_image& src, dng_image& dst,
                      uint32_t srcPlane, uint32_t greenSplit, double noiseScale,
                      const char* model, uint32_t iso,
                      double noiseReductionApplied,
                      const dng_vector& cameraWhite,
                      const fk_negative& negative, bool quick);
