// Lens-distortion opcodes: a radial (and for the rectilinear model
// tangential) mapping around an optical centre, applied by resampling the
// image with a 2-D bicubic kernel.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_point.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_filter_task.h"
#include "dng/image/dng_resample.h"
#include "dng/opcodes/dng_opcodes.h"

class dng_negative;
class dng_stream;

// Abstract model behind the warp filter. It holds the plane count and optical centre, while the
// subclasses supply the radial and tangential mathematics for a given plane. Callers work through
// this interface and need not know which lens model they hold.
class dng_warp_params {
 public:
  // Sizes the fixed coefficient arrays in both models below, so a plane index must stay under 4.
  static constexpr uint32_t kMaxPlanes = 4;

  dng_warp_params();
  dng_warp_params(uint32_t planes, const dng_point_real64& centre);
  // Virtual because dng_filter_warp owns its model through a pointer to this base and destroys it
  // that way.
  virtual ~dng_warp_params();

  // Gives the caller a separately owned model through the base pointer, with its concrete type
  // kept.
  virtual std::unique_ptr<dng_warp_params> Clone() const = 0;

  // The two models below do not override the "All" queries or IsIdentity. They override the
  // per-plane HasNoRadial and HasNoTangential instead.
  virtual bool IsIdentityAll() const;
  virtual bool IsIdentity(uint32_t plane) const;
  virtual bool HasNoRadialAll() const;
  virtual bool HasNoRadial(uint32_t plane) const;
  virtual bool HasNoTangentialAll() const;
  virtual bool HasNoTangential(uint32_t plane) const;
  virtual bool IsWellFormed() const;
  virtual bool SuitsNegative(const dng_negative& negative) const;
  virtual void CopyFirstPlaneToAll(uint32_t planes) = 0;
  virtual double SourceRadius(uint32_t plane, double r) const = 0;
  // Not pure, unlike SourceRadius: both models below share this base implementation while
  // providing their own forward mapping.
  virtual double InverseRadius(uint32_t plane, double y) const;
  virtual double RadiusRatio(uint32_t plane, double r2) const = 0;
  virtual dng_point_real64 TangentialShift(
      uint32_t plane, double r2, const dng_point_real64& d,
      const dng_point_real64& d2) const = 0;
  virtual double MaxSourceRadiusStep(double g) const = 0;
  virtual dng_point_real64 MaxSourceTangentialStep(
      const dng_point_real64& minOffset,
      const dng_point_real64& maxOffset) const = 0;
  virtual void DebugDump() const;

  // Non-virtual entry that takes just the offset, whereas the virtual TangentialShift also expects
  // r2 and d2 from its caller.
  dng_point_real64 TangentialShiftAt(uint32_t plane,
                                     const dng_point_real64& d) const;

  uint32_t fPlanes;
  dng_point_real64 fCentre;
};

// Model with both radial and tangential coefficients, one vector of each kind per plane.
class dng_warp_params_rectilinear : public dng_warp_params {
 public:
  // One plane, the identity in every plane.
  dng_warp_params_rectilinear();
  // Both arrays arrive as bare pointers, so planes is the sole count that says how many entries
  // the caller supplies.
  dng_warp_params_rectilinear(uint32_t planes, const dng_vector radial[],
                              const dng_vector tangential[],
                              const dng_point_real64& centre);

  std::unique_ptr<dng_warp_params> Clone() const override;

  bool HasNoRadial(uint32_t plane) const override;
  bool HasNoTangential(uint32_t plane) const override;
  bool IsWellFormed() const override;
  void CopyFirstPlaneToAll(uint32_t planes) override;
  double SourceRadius(uint32_t plane, double r) const override;
  double RadiusRatio(uint32_t plane, double r2) const override;
  dng_point_real64 TangentialShift(uint32_t plane, double r2,
                                   const dng_point_real64& d,
                                   const dng_point_real64& d2) const override;
  double MaxSourceRadiusStep(double g) const override;
  dng_point_real64 MaxSourceTangentialStep(
      const dng_point_real64& minOffset,
      const dng_point_real64& maxOffset) const override;

  // Always kMaxPlanes entries long, whatever fPlanes says.
  dng_vector fRadParams[kMaxPlanes];
  dng_vector fTanParams[kMaxPlanes];
};

// Model that stores radial coefficients and no tangential ones. It still has to implement the
// tangential methods, because they are pure in the base.
class dng_warp_params_fisheye : public dng_warp_params {
 public:
  dng_warp_params_fisheye();
  dng_warp_params_fisheye(uint32_t planes, const dng_vector radial[],
                          const dng_point_real64& centre);

  std::unique_ptr<dng_warp_params> Clone() const override;

  bool HasNoRadial(uint32_t plane) const override;
  bool HasNoTangential(uint32_t plane) const override;
  bool IsWellFormed() const override;
  void CopyFirstPlaneToAll(uint32_t planes) override;
  double SourceRadius(uint32_t plane, double r) const override;
  double RadiusRatio(uint32_t plane, double r2) const override;
  dng_point_real64 TangentialShift(uint32_t plane, double r2,
                                   const dng_point_real64& d,
                                   const dng_point_real64& d2) const override;
  double MaxSourceRadiusStep(double g) const override;
  dng_point_real64 MaxSourceTangentialStep(
      const dng_point_real64& minOffset,
      const dng_point_real64& maxOffset) const override;

  dng_vector fRadParams[kMaxPlanes];
};

// Runs a warp model as a filter task: SourceAreaFor maps a destination area to the source area it
// needs, and ProcessArea receives buffers for both.
class dng_filter_warp : public dng_filter_task {
 public:
  // Takes ownership of params, so a caller that wants to keep its own model passes a Clone.
  dng_filter_warp(const dng_image& srcImage, dng_image& dstImage,
                  const dng_negative& negative,
                  std::unique_ptr<dng_warp_params> params);
  ~dng_filter_warp() override;

  dng_rect_int32 SourceAreaFor(const dng_rect_int32& dstArea) const override;
  dng_point_int32 SourceTileSizeFor(
      const dng_point_int32& dstTileSize) const override;
  void ProcessArea(uint32_t threadIndex, dng_pixel_buffer& srcBuffer,
                   dng_pixel_buffer& dstBuffer) override;

  virtual void PrepareWeights(dng_host& host);
  virtual dng_point_real64 SourcePosition(const dng_point_real64& dst,
                                          uint32_t plane) const;

  const dng_point_real64& Centre() const { return fCentre; }
  double NormRadius() const { return fNormRadius; }
  // Dereferences fParams, so the filter needs a non-null model. The reference is valid no longer
  // than the filter.
  const dng_warp_params& Params() const { return *fParams; }

 private:
  // Kernel radius.
  int32_t Radius() const { return int32_t(fWeights.Radius()); }

  std::unique_ptr<dng_warp_params> fParams;
  dng_point_real64 fCentre;
  dng_resample_weights_2d fWeights;
  double fNormRadius = 1.0;
  // Starts at 1.0 like fNormRadius, so the pair are reciprocal from the outset.
  double fInvNormRadius = 1.0;
  bool fIsRadNOP = false;
  bool fIsTanNOP = false;
  double fPixelScaleV;
  double fPixelScaleVInv;
};

// Opcode form of the rectilinear warp, built either from parameters or from a stream.
class dng_opcode_WarpRectilinear : public dng_opcode {
 public:
  // Bad format unless the parameters are well formed.
  dng_opcode_WarpRectilinear(const dng_warp_params_rectilinear& params,
                             uint32_t flags);
  // Reads what WriteParameters writes, so a change to the layout of one has to be made in the
  // other.
  explicit dng_opcode_WarpRectilinear(dng_stream& stream);

  bool HasNoEffect() const override;
  bool AcceptsNegative(const dng_negative& negative) const override;
  void WriteParameters(dng_stream& stream) const override;
  // The image is passed as a reference to its owning pointer, which lets the opcode replace it. Do
  // not keep a raw pointer to the image across this call.
  void Apply(dng_host& host, dng_negative& negative,
             std::unique_ptr<dng_image>& image) override;

  const dng_warp_params_rectilinear& Params() const { return fWarpParams; }

 private:
  // Held by value, while dng_filter_warp wants a model it can own, so running the filter takes a
  // heap copy.
  dng_warp_params_rectilinear fWarpParams;
};

// Counterpart for the fisheye model, with the same life cycle but radial parameters alone.
class dng_opcode_WarpFisheye : public dng_opcode {
 public:
  dng_opcode_WarpFisheye(const dng_warp_params_fisheye& params, uint32_t flags);
  explicit dng_opcode_WarpFisheye(dng_stream& stream);

  bool HasNoEffect() const override;
  bool AcceptsNegative(const dng_negative& negative) const override;
  void WriteParameters(dng_stream& stream) const override;
  void Apply(dng_host& host, dng_negative& negative,
             std::unique_ptr<dng_image>& image) override;

  const dng_warp_params_fisheye& Params() const { return fWarpParams; }

 private:
  dng_warp_params_fisheye fWarpParams;
};
