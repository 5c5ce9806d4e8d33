// Repair of isolated hot (too bright) and dark (too dim) sites of a
// gain-balanced, log-encoded Bayer mosaic in the canonical phase, before
// green balancing and demosaicing. A site far outside all eight of its
// same-colour neighbours is replaced unless its direct neighbours share
// the peak (then it is image detail). Also the site tests the row
// kernels of both forms share.
#pragma once

#include <cstdint>

#include "fk/pipe/fk_pipe_stage.h"

class fk_stage_bayer_hot_pixel : public fk_pipe_stage {
 public:
  fk_stage_bayer_hot_pixel();

  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;
};

// `rows` are source rows -2..+2 of a site at column `c`. The eight
// same-colour neighbours: (+-2, 0), (0, +-2), then the diagonals (+-1,
// +-1) at a green site or (+-2, +-2) at a red or blue one.
void BayerSameColorNeighbours(const uint16_t* const rows[5], int32_t c,
                              bool green, uint16_t n[8]);
int32_t MedianOf9(const int32_t v[9]);
// (third smallest + fourth smallest + 1) / 2.
int32_t MedianOf6(const int32_t v[6]);
// The other colours' levels above and below (mV) and beside (mH).
void BayerSiteMedians(const uint16_t* const rows[5], int32_t c, int32_t& mV,
                      int32_t& mH);
// The repaired value of a flagged site (direction +1 hot, -1 dark), or
// the site's own value when it proves to be image detail.
uint16_t RepairBayerSite(const uint16_t* const rows[5], int32_t c, bool green,
                         int32_t direction);
