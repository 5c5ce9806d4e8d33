// The numerical engine of a lens-profile warp: one distortion model and one
// lateral-aberration model of a profile, in pixels of an image, turned into
// point mappings, a fold-over test, edge statistics and the 4096-step ratio
// table the render's table-warp kernel reads. Rectilinear and fisheye
// models; points are {v, h} pixels inside, relative at the Rel* entries.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "fk/lens/warp/fk_warp_math.h"
#include "fk/lens/warp/fk_warp_transform.h"

class dng_host;
struct fk_lens_distortion_profile;

class fk_warp_calculator {
 public:
  virtual ~fk_warp_calculator();

  virtual std::unique_ptr<fk_warp_calculator> Clone() const = 0;

  double MaxSrcStep() const { return fMaxSrcStep; }
  fk_cross_drift MaxCrossDrift() const { return fDrift; }

  // ComputeLimits, the edge statistics when asked, then the table; false
  // (and nothing built) when the model folds over inside the image.
  [[nodiscard]] bool Initialize(dng_host& host, bool withStatistics);
  void BuildTable(dng_host& host);
  // The table-warp kernel; does nothing before BuildTable.
  void MapBlock(float* rowPlane, float* colPlane, uint32_t rows, uint32_t cols,
                int32_t rowStep) const;
  // The corner radii and the model's normalisation; false when the model
  // folds over inside the image's farthest corner.
  [[nodiscard]] virtual bool ComputeLimits();

  // Pixels of the image.
  virtual dng_point_real64 MapSrcToDst(const dng_point_real64& p) const = 0;
  // Forward model without aberration, radius clamped to the table's.
  virtual dng_point_real64 MapDstToSrc(const dng_point_real64& p) const = 0;
  // Forward model with aberration, unclamped distortion radius.
  virtual dng_point_real64 MapDstToSrcFull(const dng_point_real64& p) const = 0;
  // The per-axis ratio at a trial scale.
  virtual dng_point_real64 RatioAt(const dng_point_real64& p,
                                   double trialScale) const = 0;
  // Fisheye only (a program error otherwise): MapDstToSrcFull in single
  // precision, clamped to the source bounds.
  virtual void MapDstToSrcFloat(float v, float h, float& srcV,
                                float& srcH) const;

  void SetScale(double x);
  double Scale() const { return fScale; }
  // Scale 1 when not enabled; otherwise the scale that brings the
  // reference area's farthest edge point just inside the source edge.
  void FindAutoScale(bool enabled);

  // Relative points of the reference area.
  dng_point_real64 MapRelSrcToDst(const dng_point_real64& p) const;
  dng_point_real64 MapRelDstToSrc(const dng_point_real64& p) const;

  bool HasTable() const { return !fTable.empty(); }
  const float* Table() const { return fTable.data(); }
  // Normalisation radius c, d = G(1) and e of the last ComputeLimits.
  double C() const { return fC; }
  double D() const { return fD; }
  double E() const { return fE; }
  double CX() const { return fCX; }
  double CY() const { return fCY; }
  double Alpha() const { return fAlpha; }

 protected:
  fk_warp_calculator(const dng_rect_int32& src, const dng_rect_int32& edge,
                     const dng_rect_int32& image, const dng_rect_int32& ref,
                     const fk_lens_distortion_profile& distortion,
                     const fk_lens_distortion_profile& ca, double alpha,
                     double beta, double aspect);
  fk_warp_calculator(const fk_warp_calculator&) = default;

  // The curve sampled into the table, and the four table factors.
  virtual const dng_1d_function& NormRadius() const = 0;
  virtual void TableFactors(double w[4]) const = 0;

  // ((1 + c1 u + c2 u^2 + c3 u^3) sC - 1) beta + 1.
  double CARatio(double u) const;

  dng_rect_int32 fSrc, fEdge, fImage, fRef;
  double fFx, fFy, fCX, fCY, fF;
  double fAlpha, fBeta, fAspect;
  double fScale = 1;
  float fTop, fBottom, fLeft, fRight;  // source bounds, last row/column
  double fRefHeight = 0, fRefWidth = 0;
  double fRho2s = 0, fP2s = 0, fRho2 = 0, fP2 = 0;
  double fMaxSrcStep = 1;
  fk_cross_drift fDrift;
  std::vector<float> fTable;
  double fW[4] = {1, 1, 1, 1};
  // The aberration model: scale factor and radial terms.
  double fSC, fC1, fC2, fC3;
  double fC = 0, fD = 0, fE = 0;
};

// MakeWarpCalculator's model types: 0 rectilinear, 1 fisheye; any other is
// the program error. The models' common parameters are in pixels.
std::unique_ptr<fk_warp_calculator> MakeWarpCalculator(
    const dng_rect_int32& src, const dng_rect_int32& edge,
    const dng_rect_int32& image, const dng_rect_int32& ref,
    const fk_lens_distortion_profile& distortion,
    const fk_lens_distortion_profile& ca, double alpha, double beta,
    double aspect);
