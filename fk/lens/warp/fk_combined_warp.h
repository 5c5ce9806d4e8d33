// All geometric corrections of one set of settings as one warp: manual
// chromatic aberration, the lens profile, manual distortion and
// perspective, chained in that order (source to destination).
#pragma once

#include <memory>

#include "fk/lens/warp/fk_warp_transform.h"

class fk_adjust_set;
class fk_negative;

// source -> first -> second -> destination.
class fk_concatenated_warp_transform final : public fk_warp_transform {
 public:
  fk_concatenated_warp_transform(std::unique_ptr<fk_warp_transform> first,
                                 std::unique_ptr<fk_warp_transform> second);

  std::unique_ptr<fk_warp_transform> Clone() const override;
  bool IsEqual(const fk_warp_transform& other) const override;
  void WriteFingerprint(dng_stream& stream) const override;
  dng_point_real64 MapSrcToDst(const dng_point_real64& p) const override;
  dng_point_real64 MapDstToSrc(const dng_point_real64& p) const override;
  bool IsPlaneDependent() const override;
  bool MayUncoverEdges() const override;
  // The first link works between two copies of the reference area and
  // may reach midBounds; the second maps destination pixels into that
  // intermediate space.
  void Prepare(dng_host& host, const dng_rect_int32& srcBounds,
               const dng_rect_int32& midBounds, const dng_rect_int32& edgeArea,
               const dng_rect_int32& imageArea, const dng_rect_int32& refArea,
               const dng_rect_int32& refArea2, bool withStatistics) override;
  double MaxSrcStep() const override;
  fk_cross_drift MaxCrossDrift() const override;
  double MaxPlaneShift() const override;
  void MapBlock(float* rowPlane, float* colPlane, uint32_t rows, uint32_t cols,
                int32_t rowStep, int32_t plane) const override;

  const fk_warp_transform& First() const { return *fFirst; }
  const fk_warp_transform& Second() const { return *fSecond; }

 private:
  std::unique_ptr<fk_warp_transform> fFirst;
  std::unique_ptr<fk_warp_transform> fSecond;
};

// A null link leaves the chain; an empty chain becomes the link.
void AppendWarp(std::unique_ptr<fk_warp_transform>& chain,
                std::unique_ptr<fk_warp_transform> link);

// The settings' geometric warp for the negative; none when no correction
// is active. `skipManualCA` leaves manual aberration out (as does the
// negative's own flag).
std::unique_ptr<fk_warp_transform> MakeCombinedWarpTransform(
    const fk_negative& negative, const fk_adjust_set& settings,
    bool skipManualCA);
