// Scaling an area of a planar pixmap into an area of another, axis by
// axis: area averaging where an axis shrinks, linear interpolation with the
// end samples aligned where it grows, a copy where it keeps its size.
// CPixScaler holds the spans of one destination-to-source mapping and runs
// the kernels; CPixmapScaler binds two pixmaps and runs the work as a
// stepped process over 128 x 128 cells of the destination, each cut into
// sub-blocks so that no step reads much more than 128 x 128 source pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/core/CGeometry.h"
#include "ormund/pixmaps/process/CPixProcess.h"
#include "ormund/pixmaps/scaling/ScaleKernels.h"

namespace Ormund {

class CPixmap;

// Sample formats of a scale.
inline constexpr int32_t kScaleDepth8 = 0;
inline constexpr int32_t kScaleDepth16 = 1;
inline constexpr int32_t kScaleDepth32 = 2;  // floats

// n destination samples averaged from m > n source samples starting at
// base; answers the factor (n / m) that turns the weighted sums into means.
float BuildReduceSpans(int32_t n, int32_t m, int32_t base, std::vector<CScaleSpan>& spans);
// n destination samples interpolated from m < n source samples starting at
// base; the first and last take the end samples exactly.
void BuildLinearSpans(int32_t n, int32_t m, int32_t base, std::vector<CScaleSpan>& spans);

class CPixScaler : public CPixProcess {
 public:
  explicit CPixScaler(int32_t depthMode);
  CPixScaler(const CPixScaler&) = default;
  CPixScaler& operator=(const CPixScaler&) = default;
  ~CPixScaler() override;

  void Reset() override;
  virtual void SetAreas(const CRect& destination, const CRect& source);
  // The source samples a destination sub-rectangle needs.
  virtual CRect MapRect(const CRect& destination) const;
  // By depthMode; any other mode does nothing.
  virtual void Scale(CPixmap& destination, CPixmap& source, const CRect& destinationRect,
                     const CRect& sourceRect, int32_t destinationFirst, int32_t destinationCount,
                     int32_t sourceFirst, int32_t sourceCount);
  virtual void Scale8(CPixmap& destination, CPixmap& source, const CRect& destinationRect,
                      const CRect& sourceRect, int32_t destinationFirst, int32_t destinationCount,
                      int32_t sourceFirst, int32_t sourceCount);
  virtual void Scale16(CPixmap& destination, CPixmap& source, const CRect& destinationRect,
                       const CRect& sourceRect, int32_t destinationFirst, int32_t destinationCount,
                       int32_t sourceFirst, int32_t sourceCount);
  virtual void Scale32(CPixmap& destination, CPixmap& source, const CRect& destinationRect,
                       const CRect& sourceRect, int32_t destinationFirst, int32_t destinationCount,
                       int32_t sourceFirst, int32_t sourceCount);

  int32_t GetDepthMode() const { return depthMode_; }
  const CRect& GetDestinationRect() const { return dstRect_; }
  const CRect& GetSourceRect() const { return srcRect_; }
  const std::vector<CScaleSpan>& GetHSpans() const { return hSpans_; }
  const std::vector<CScaleSpan>& GetVSpans() const { return vSpans_; }
  float GetHFactor() const { return hFactor_; }
  float GetVFactor() const { return vFactor_; }
  int32_t GetHMode() const { return hMode_; }
  int32_t GetVMode() const { return vMode_; }

 private:
  void ScaleDepth(int32_t sampleBits, CPixmap& destination, CPixmap& source,
                  const CRect& destinationRect, const CRect& sourceRect, int32_t destinationFirst,
                  int32_t destinationCount, int32_t sourceFirst, int32_t sourceCount);

  int32_t depthMode_;
  CRect dstRect_;
  CRect srcRect_;
  std::vector<CScaleSpan> hSpans_;
  std::vector<CScaleSpan> vSpans_;
  float hFactor_ = 1.0f;
  float vFactor_ = 1.0f;
  int32_t hMode_ = kScaleCopy;
  int32_t vMode_ = kScaleCopy;
};

class CPixmapScaler : public CPixScaler {
 public:
  static constexpr int32_t kCellSize = 128;

  explicit CPixmapScaler(int32_t depthMode);
  // Whole bounds of both pixmaps.
  CPixmapScaler(CPixmap& destination, CPixmap& source, int32_t depthMode, int32_t destinationFirst,
                int32_t destinationCount, int32_t sourceFirst, int32_t sourceCount);
  CPixmapScaler(CPixmap& destination, CPixmap& source, const CRect& destinationRect,
                const CRect& sourceRect, int32_t depthMode, int32_t destinationFirst,
                int32_t destinationCount, int32_t sourceFirst, int32_t sourceCount);
  ~CPixmapScaler() override;

  void Reset() override;
  // Areas outside their pixmaps, empty areas or missing pixmaps leave the
  // scaler reset: no cells, so every process operation does nothing.
  void SetAreas(const CRect& destination, const CRect& source) override;
  // One sub-block of the cell.
  bool ProcessStep(int32_t column, int32_t row, int32_t* stepCounter, bool flag,
                   PixProgressCallback callback, void* userData) override;

  virtual void ClearSetup();
  virtual void Setup(CPixmap& destination, CPixmap& source, const CRect& destinationRect,
                     const CRect& sourceRect, int32_t destinationFirst, int32_t destinationCount,
                     int32_t sourceFirst, int32_t sourceCount);
  virtual void SetupWhole(CPixmap& destination, CPixmap& source, int32_t destinationFirst,
                          int32_t destinationCount, int32_t sourceFirst, int32_t sourceCount);

  int32_t GetHSubdivisions() const { return hSubdivisions_; }
  int32_t GetVSubdivisions() const { return vSubdivisions_; }

 private:
  CPixmap* dstPixmap_ = nullptr;
  CPixmap* srcPixmap_ = nullptr;
  int32_t dstFirstPlane_ = 0, dstPlaneCount_ = -1;
  int32_t srcFirstPlane_ = 0, srcPlaneCount_ = -1;
  int32_t hSubdivisions_ = 0, vSubdivisions_ = 0;
};

// Scales an area of some planes of source into an area of destination,
// finishing every step at once. Nothing changes when an area reaches
// outside its pixmap.
void ScalePlanes(CPixmap& destination, CPixmap& source, const CRect& destinationRect,
                 const CRect& sourceRect, int32_t depthMode, int32_t destinationFirst,
                 int32_t destinationCount, int32_t sourceFirst, int32_t sourceCount);
void ScalePixmap(CPixmap& destination, CPixmap& source, int32_t depthMode, int32_t destinationFirst,
                 int32_t destinationCount, int32_t sourceFirst, int32_t sourceCount);

}  // namespace Ormund
