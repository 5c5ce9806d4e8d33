// Affine warps as two filtered one-dimensional passes: a vertical pass
// whose source row may move with the column (`fk_stage_skew_v`), then a
// horizontal pass whose source column may move with the row
// (`fk_stage_skew_h`). Each pass resamples along its axis with a cubic
// from a 128-phase weight table, positions in 32.32 fixed point. The grain
// and local-contrast stages also build skew stages for their own use.
#pragma once

#include <cstdint>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_resample.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class dng_matrix;
class fk_pipe;

// What both passes share: the source coordinate along the stage's axis of
// destination pixel (a along the axis, c across it) is
// offset + a x along + c x across, in source pixels.
class fk_stage_skew : public fk_pipe_stage {
 public:
  ~fk_stage_skew() override;

  // Builds the weights for the pass's magnification and turns offset and
  // the bounds into first-tap indices. Once, before the stage runs; the
  // filter option is handed to MakeResampleFunction, which ignores it.
  void SetupWeights(dng_host& host, uint32_t filterOption);

  // The other axis is copied; along the stage's axis the pinned windows
  // of the area's four corners, from the first to the last plus the taps.
  dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const override;
  // A changed area maps through SrcArea in both directions.
  void ForwardAreaList(fk_area_list& list,
                       fk_local_change_lists& changes) override;
  dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const override;
  dng_point_int32 SrcTileSize(const dng_point_int32& dstTileSize,
                              const dng_rect_int32& dstArea) const override;
  // Refuses to run before SetupWeights.
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;

  int64_t Offset() const { return fOffset; }
  int64_t Along() const { return fAlong; }
  int64_t Across() const { return fAcross; }
  int32_t Low() const { return fLow; }
  int32_t High() const { return fHigh; }
  int64_t MinTap() const { return fMinTap; }
  int64_t MaxTap() const { return fMaxTap; }
  bool IsSetUp() const { return fSetUp; }
  uint32_t Radius() const { return fWeights.Radius(); }
  uint32_t Taps() const { return fWeights.Width(); }
  const dng_resample_weights& Weights() const { return fWeights; }

 protected:
  fk_stage_skew(bool vertical, int64_t offset, int64_t along, int64_t across,
                int32_t low, int32_t high, uint32_t planes);

  // The first-tap position of destination pixel (a, c); the program error
  // when some corner of an area would leave the 64-bit range.
  int64_t Position(int32_t a, int32_t c) const;
  void CheckRange(int32_t aFirst, int32_t aLast, int32_t cFirst,
                  int32_t cLast) const;
  // The source run [first, end) along the axis for destination pixels a in
  // [aFirst, aLast] and c in [cFirst, cLast].
  void SrcRange(int32_t aFirst, int32_t aLast, int32_t cFirst, int32_t cLast,
                int32_t& first, int32_t& end) const;
  // The source rows or columns a tile of `along` by `across` pixels spans.
  int32_t SrcTileExtent(int32_t alongCount, int32_t acrossCount) const;
  // The allowed windows narrowed to a source buffer's [first, end), for
  // pinning whole parts (the kernels) or whole positions; the program
  // error when no window fits.
  void BufferTaps(int32_t first, int32_t end, bool wholeParts, int64_t& minTap,
                  int64_t& maxTap) const;
  void CheckReady(const fk_pipe_buffer_16& src) const;

  int64_t fOffset;
  int64_t fAlong;
  int64_t fAcross;
  int32_t fLow;
  int32_t fHigh;
  int64_t fMinTap = 0;
  int64_t fMaxTap = 0;
  dng_resample_weights fWeights;
  bool fVertical;
  bool fSetUp = false;
};

// Resamples columns: source column offset + c x along + r x across.
class fk_stage_skew_h : public fk_stage_skew {
 public:
  // 32.32 values; left and right bound the source columns (right
  // exclusive).
  fk_stage_skew_h(int64_t offset, int64_t along, int64_t across, int32_t left,
                  int32_t right, uint32_t planes);

  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;
};

// Resamples rows: source row offset + r x along + c x across. A shearing
// pass runs the row kernel down columns through two per-thread scratch
// buffers, strips of up to 8 columns transposed in and out.
class fk_stage_skew_v : public fk_stage_skew {
 public:
  fk_stage_skew_v(int64_t offset, int64_t along, int64_t across, int32_t top,
                  int32_t bottom, uint32_t planes);

  // Reserves "fk_stage_skew_v_temp1" and "fk_stage_skew_v_temp2" when the
  // pass shears.
  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                     fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst) override;

  // Bytes of the two scratch buffers (0 unless the pass shears).
  uint32_t Temp1Bytes() const { return fTemp1Bytes; }
  uint32_t Temp2Bytes() const { return fTemp2Bytes; }

 private:
  void ShearColumns(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& src,
                    fk_pipe_buffer_16& dst);

  uint32_t fTemp1Bytes = 0;
  uint32_t fTemp2Bytes = 0;
  int32_t fTempSrcRows = 0;
  int32_t fTempDstRows = 0;
};

// Splits `matrix` (3 by 3, source (row, column, 1) to destination) into a
// vertical and a horizontal pass and appends them, owned: nothing for a
// pass that is the identity, an fk_stage_offset for a whole-pixel shift, a
// skew stage otherwise. `bounds` is the source image at this point of the
// pipe. A matrix whose passes cannot be split (a quarter turn) fails with
// the matrix-math error; one that maps out of any sensible range with the
// program error.
void AppendAffineWarpStages(dng_host& host, fk_pipe& pipe,
                            const dng_matrix& matrix,
                            const dng_rect_int32& bounds, uint32_t planes,
                            uint32_t filterOption);
