// The base of every geometric warp of a render: maps points between the
// corrected (destination) image and the captured (source) image in
// relative coordinates of a reference area, prepares its per-plane
// mappings for one render geometry, and maps whole planes of coordinates
// for the warp kernels. Prepared before a pipe runs; only read while it
// runs.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"

class dng_host;
class dng_stream;

// How far the source drifts across a step of the destination: the source
// column per destination row step, the source row per destination column
// step.
struct fk_cross_drift {
  double fColumnPerRow = 0;
  double fRowPerColumn = 0;
};

class fk_warp_transform {
 public:
  explicit fk_warp_transform(double aspectRatio) : fAspectRatio(aspectRatio) {}
  virtual ~fk_warp_transform();

  virtual std::unique_ptr<fk_warp_transform> Clone() const = 0;
  // Same concrete class and equal parameters.
  virtual bool IsEqual(const fk_warp_transform& other) const = 0;
  // A four-character tag, then the parameters.
  virtual void WriteFingerprint(dng_stream& stream) const = 0;

  // Relative points of the reference area.
  virtual dng_point_real64 MapSrcToDst(const dng_point_real64& p) const {
    return p;
  }
  virtual dng_point_real64 MapDstToSrc(const dng_point_real64& p) const {
    return p;
  }
  virtual bool IsPlaneDependent() const { return false; }
  // Whether some destination pixels may get no source pixels.
  virtual bool MayUncoverEdges() const { return true; }

  // srcBounds bounds every mapped coordinate; midBounds bounds the
  // intermediate ones of a chain; edgeArea is walked for the statistics;
  // imageArea gives the farthest corner and the profile geometry; refArea
  // is the area relative coordinates refer to, refArea2 a second one.
  virtual void Prepare(dng_host& host, const dng_rect_int32& srcBounds,
                       const dng_rect_int32& midBounds,
                       const dng_rect_int32& edgeArea,
                       const dng_rect_int32& imageArea,
                       const dng_rect_int32& refArea,
                       const dng_rect_int32& refArea2, bool withStatistics) = 0;

  // Largest source distance between neighbouring destination pixels.
  virtual double MaxSrcStep() const { return 1.0; }
  virtual fk_cross_drift MaxCrossDrift() const { return {}; }
  // Largest displacement difference between colour planes, in pixels.
  virtual double MaxPlaneShift() const { return 0.0; }

  // Replaces each destination (row, column) pair, rowStep floats per row,
  // by its source position for `plane`; -1 asks for the plane-independent
  // mapping.
  virtual void MapBlock(float* rowPlane, float* colPlane, uint32_t rows,
                        uint32_t cols, int32_t rowStep,
                        int32_t plane) const = 0;

  double AspectRatio() const { return fAspectRatio; }
  // The digest of WriteFingerprint: identifies the geometry in caches.
  dng_md5_fingerprint Fingerprint() const;

 protected:
  fk_warp_transform(const fk_warp_transform&) = default;
  fk_warp_transform& operator=(const fk_warp_transform&) = delete;

  double fAspectRatio;
};

// Writes a four-character tag.
void WriteWarpTag(dng_stream& stream, const char tag[5]);
