/*
 * Scales a 16-bit Bayer mosaic or RGB planes in place by three fixed-point gains. The constructor
 * checks the gains and settles multipliers, fraction bits and clip flag once; Process16 only reads
 * them, picks the multipliers for each row or plane and leaves the arithmetic to the kernels in
 * gFkKernels, which must be filled in by then.
 */
#include "fk/demosaic/fk_bayer_gain.h"

#include <cmath>
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

fk_stage_bayer_gain::fk_stage_bayer_gain(const dng_vector& gains,
                                         uint32_t planes, bool inverse)
    : fGains(gains), fWorking(gains) {
  if (planes != 1 && planes != 3) ThrowProgramError("Bad number of planes.");
  // Written so that NaN gains fail as well.
  if (gains.Count() != 3 || !(gains.MinEntry() > 0.0) ||
      !(gains.MaxEntry() < 128.0))
    ThrowProgramError("Bad gain.");
  fSupports16 = true;
  fAcceptsSigned16 = false;
  fAcceptsUnsigned16 = true;
  fInPlace = true;
  fDstPlanes = planes;
  QuantizeGains();
  if (inverse) {
    // Inverts the quantised gains, not the requested ones, so that it undoes what a forward stage
    // with the same gains applies. The reciprocals have another largest value, hence the second
    // choice of bits.
    for (uint32_t i = 0; i < 3; ++i) fWorking[i] = 1.0 / fWorking[i];
    QuantizeGains();
  }
}

void fk_stage_bayer_gain::QuantizeGains() {
  fBits = 15;
  const double largest = fWorking.MaxEntry();
  fClip = largest > 1.0;
  // Keeps each multiplier at or below 32768, so a product with a 16-bit sample stays under 2^31. A
  // largest gain of 2.5 gives 81920 at 15 bits, 40960 at 14 and 20480 at 13, so 13 is taken. A
  // gain of 64 still gets 9 bits; more throws.
  if (fClip) {
    while (fBits > 0 && largest * double(1u << fBits) > 32768.0) --fBits;
    if (fBits <= 8) ThrowProgramError("Bad gain bits.");
  }
  const double one = double(1u << fBits);
  for (uint32_t i = 0; i < 3; ++i) {
    const double q = std::floor(one * fWorking[i] + 0.5);
    fFixed[i] = q > 0.0 ? uint32_t(q) : 0;
    fWorking[i] = double(fFixed[i]) / one;
  }
}

void fk_stage_bayer_gain::Process16(fk_pipe&, uint32_t,
                                    fk_pipe_buffer_16& buffer,
                                    const dng_rect_int32& a) {
  if (a.IsEmpty()) return;
  const uint32_t one = 1u << fBits;
  if (fDstPlanes == 1) {
    for (int32_t r = a.t; r < a.b; ++r) {
      // Red sites on even rows, blue on odd rows, green between.
      const uint32_t other = (r & 1) ? fFixed[2] : fFixed[0];
      // The kernel alternates g0 and g1 from the area's first sample, so the pair must follow that
      // sample's colour: row 2, column 5 starts on green, then red.
      const bool firstGreen = ((r + a.l) & 1) != 0;
      const uint32_t g0 = firstGreen ? fFixed[1] : other;
      const uint32_t g1 = firstGreen ? other : fFixed[1];
      gFkKernels.BayerGainRow(buffer.Unsigned(r, a.l), a.W(), g0, g1, fBits,
                              fClip);
    }
    return;
  }
  // One gain is exactly 1 for the pipe's gains: only two planes move.
  uint32_t p0 = 0, p1 = 1;
  if (fFixed[0] == one) {
    p0 = 1;
    p1 = 2;
  } else if (fFixed[1] == one) {
    p0 = 0;
    p1 = 2;
  }
  for (int32_t r = a.t; r < a.b; ++r)
    gFkKernels.BayerGainTwoPlanes(buffer.Unsigned(r, a.l, p0),
                                  buffer.Unsigned(r, a.l, p1), a.W(),
                                  fFixed[p0], fFixed[p1], fBits, fClip);
}

void AppendBayerGainStage(fk_pipe& pipe, const dng_vector& gains,
                          uint32_t planes, bool inverse) {
  pipe.Append(std::make_unique<fk_stage_bayer_gain>(gains, planes, inverse));
}
