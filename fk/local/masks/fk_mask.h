// Local-correction masks: where a correction acts and with what value.
// Masks are geometry in normalised image coordinates (fractions of the
// height and width), turned into pixels only when rendered. Five kinds:
// ellipse, linear gradient, paint stroke of dabs, polygon, and clip (a
// mask restricted by a second mask). Once shared, a mask never changes;
// settings copies share it through counted handles, caches know it by
// an MD5 fingerprint of its geometry, and lists of masks compare through
// a total order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_string.h"

class fk_mask;
class fk_mask_clip;
class fk_mask_ellipse;
class fk_mask_gradient;
class fk_mask_paint;
class fk_mask_polygon;

// A counted handle. A new mask starts with a count of 1, which the first
// handle built from its pointer adopts; copies count up, the last handle
// to let go destroys the mask.
template <class T>
class fk_mask_ref {
 public:
  fk_mask_ref() = default;
  fk_mask_ref(std::nullptr_t) {}
  // Takes over the count a newly made mask starts with.
  explicit fk_mask_ref(T* adopted) : fMask(adopted) {}
  fk_mask_ref(const fk_mask_ref& other) : fMask(other.fMask) { Retain(); }
  fk_mask_ref(fk_mask_ref&& other) noexcept
      : fMask(std::exchange(other.fMask, nullptr)) {}
  template <class U>
  fk_mask_ref(const fk_mask_ref<U>& other) : fMask(other.Get()) {
    Retain();
  }
  ~fk_mask_ref() { Release(); }

  fk_mask_ref& operator=(const fk_mask_ref& other) {
    if (fMask != other.fMask) {
      Release();
      fMask = other.fMask;
      Retain();
    }
    return *this;
  }
  fk_mask_ref& operator=(fk_mask_ref&& other) noexcept {
    if (this != &other) {
      Release();
      fMask = std::exchange(other.fMask, nullptr);
    }
    return *this;
  }

  T* Get() const { return fMask; }
  T* operator->() const { return fMask; }
  T& operator*() const { return *fMask; }
  explicit operator bool() const { return fMask != nullptr; }
  void Reset() {
    Release();
    fMask = nullptr;
  }

 private:
  void Retain() const {
    if (fMask) fMask->RetainMask();
  }
  void Release() const {
    if (fMask) fMask->ReleaseMask();
  }

  T* fMask = nullptr;
};

// The order of mask lists: the same mask (or two nulls) is equal without
// looking; null orders first; then kind, mask value and Compare. -1, 0, 1.
[[nodiscard]] int32_t CompareMaskRefs(const fk_mask_ref<fk_mask>& a,
                                      const fk_mask_ref<fk_mask>& b);

class fk_mask_visitor {
 public:
  virtual ~fk_mask_visitor() = default;
  virtual void VisitPolygon(const fk_mask_polygon& mask) = 0;
  virtual void VisitEllipse(const fk_mask_ellipse& mask) = 0;
  virtual void VisitPaint(const fk_mask_paint& mask) = 0;
  virtual void VisitGradient(const fk_mask_gradient& mask) = 0;
  virtual void VisitClip(const fk_mask_clip& mask) = 0;
};

class fk_mask {
 public:
  // Kind codes, also the index into the kind-name table.
  enum : uint32_t {
    kPolygon = 0,
    kEllipse = 1,
    kPaint = 2,
    kGradient = 3,
    kClip = 4,
    kCombine = 5,  // named only; no mask has this kind
    kAnyKind = 6
  };
  // "Mask/Polygon" ... "Mask/Combine"; null past the table.
  static const char* KindName(uint32_t kind);

  fk_mask() = default;
  virtual ~fk_mask() = default;
  fk_mask(const fk_mask&) = delete;
  fk_mask& operator=(const fk_mask&) = delete;

  // Against a mask of the same kind: -1, 0 or 1 at the first field that
  // differs (a field that is neither smaller, larger nor equal gives 1).
  [[nodiscard]] virtual int32_t Compare(const fk_mask& other) const = 0;
  virtual uint32_t Kind() const = 0;
  [[nodiscard]] virtual bool IsEmpty() const = 0;
  // An independent copy with equal fields.
  [[nodiscard]] virtual fk_mask_ref<fk_mask> Clone() const = 0;
  virtual void Accept(fk_mask_visitor& visitor) const = 0;
  // The geometry as little-endian bytes; the mask value never takes part,
  // the name only when asked.
  virtual void AddDigest(dng_md5_printer& printer, bool includeName) const = 0;
  // Whether the coverage depends on the image (auto-mask dabs).
  [[nodiscard]] virtual bool DependsOnImage() const { return false; }
  // The digest of AddDigest without the name, kept once computed.
  virtual dng_md5_fingerprint Fingerprint() const;

  const dng_utf8_string& Name() const { return fName; }
  void SetName(const dng_utf8_string& name);
  double MaskValue() const { return fMaskValue; }
  void SetMaskValue(double value);

  // Handles only.
  void RetainMask() const { fCount.fetch_add(1, std::memory_order_relaxed); }
  void ReleaseMask() const {
    if (fCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 protected:
  // Every change of a field forgets the fingerprint. Masks change only
  // before they are shared.
  void ForgetFingerprint() {
    fFingerprintState.store(kNoFingerprint, std::memory_order_relaxed);
  }
  // The name, value and kept fingerprint, for Clone.
  void CopyBaseTo(fk_mask& copy) const;
  // Shared fast path of Compare: another kind orders by kind.
  static int32_t CompareKinds(const fk_mask& a, const fk_mask& b);

 private:
  enum : uint8_t { kNoFingerprint, kComputing, kKept };

  mutable std::atomic<int32_t> fCount{1};
  dng_utf8_string fName;
  double fMaskValue = 1.0;
  // The first thread to claim the slot stores the 16 bytes and publishes
  // them with a release; others that find it busy compute their own copy.
  mutable dng_md5_fingerprint fFingerprint;
  mutable std::atomic<uint8_t> fFingerprintState{kNoFingerprint};
};

// One dab of a paint stroke.
struct fk_paint_dab {
  dng_point_real64 center;  // normalised
  float radius = 0.0f;
  float flow = 0.0f;          // internal form; below 0 erases
  float centerWeight = 0.0f;  // hardness of the falloff, 0 to 1
  bool autoMask = false;      // limited to colours near the one under it
};

class fk_mask_ellipse : public fk_mask {
 public:
  int32_t Compare(const fk_mask& other) const override;
  uint32_t Kind() const override { return kEllipse; }
  bool IsEmpty() const override;
  fk_mask_ref<fk_mask> Clone() const override;
  void Accept(fk_mask_visitor& visitor) const override {
    visitor.VisitEllipse(*this);
  }
  void AddDigest(dng_md5_printer& printer, bool includeName) const override;

  const dng_point_real64& Center() const { return fCenter; }
  // {radius Y, radius X}: fractions of the rendered image's longer side.
  const dng_point_real64& Radii() const { return fRadii; }
  double Angle() const { return fAngle; }  // degrees
  double CenterValue() const { return fCenterValue; }
  double PerimeterValue() const { return fPerimeterValue; }
  void SetCenter(const dng_point_real64& center);
  void SetRadii(const dng_point_real64& radii);
  void SetAngle(double degrees);
  void SetCenterValue(double value);
  void SetPerimeterValue(double value);

 private:
  dng_point_real64 fCenter;
  dng_point_real64 fRadii;
  double fAngle = 0.0;
  double fCenterValue = 0.0;
  double fPerimeterValue = 0.0;
};

// 0 at the zero point, 1 at the full point.
class fk_mask_gradient : public fk_mask {
 public:
  int32_t Compare(const fk_mask& other) const override;
  uint32_t Kind() const override { return kGradient; }
  bool IsEmpty() const override;
  fk_mask_ref<fk_mask> Clone() const override;
  void Accept(fk_mask_visitor& visitor) const override {
    visitor.VisitGradient(*this);
  }
  void AddDigest(dng_md5_printer& printer, bool includeName) const override;

  const dng_point_real64& ZeroPoint() const { return fZero; }
  const dng_point_real64& FullPoint() const { return fFull; }
  void SetZeroPoint(const dng_point_real64& point);
  void SetFullPoint(const dng_point_real64& point);

 private:
  dng_point_real64 fZero;
  dng_point_real64 fFull;
};

// Rendering uses each dab's own values; the stroke's radius, flow and
// centre weight are where dabs read from text start.
class fk_mask_paint : public fk_mask {
 public:
  int32_t Compare(const fk_mask& other) const override;
  uint32_t Kind() const override { return kPaint; }
  bool IsEmpty() const override;
  fk_mask_ref<fk_mask> Clone() const override;
  void Accept(fk_mask_visitor& visitor) const override {
    visitor.VisitPaint(*this);
  }
  void AddDigest(dng_md5_printer& printer, bool includeName) const override;
  bool DependsOnImage() const override;

  double Radius() const { return fRadius; }
  double Flow() const { return fFlow; }  // internal form
  double CenterWeight() const { return fCenterWeight; }
  void SetRadius(double radius);
  void SetFlow(double flow);
  void SetCenterWeight(double weight);

  uint32_t DabCount() const { return uint32_t(fDabs.size()); }
  const fk_paint_dab& Dab(uint32_t index) const { return fDabs[index]; }
  void AppendDab(const fk_paint_dab& dab);

 private:
  double fRadius = 0.0;
  double fFlow = 1.0;
  double fCenterWeight = 0.0;
  std::vector<fk_paint_dab> fDabs;
};

class fk_mask_polygon : public fk_mask {
 public:
  int32_t Compare(const fk_mask& other) const override;
  uint32_t Kind() const override { return kPolygon; }
  bool IsEmpty() const override;
  fk_mask_ref<fk_mask> Clone() const override;
  void Accept(fk_mask_visitor& visitor) const override {
    visitor.VisitPolygon(*this);
  }
  void AddDigest(dng_md5_printer& printer, bool includeName) const override;

  uint32_t PointCount() const { return uint32_t(fPoints.size()); }
  const dng_point_real64& Point(uint32_t index) const { return fPoints[index]; }
  void AppendPoint(const dng_point_real64& point);

 private:
  std::vector<dng_point_real64> fPoints;
};

// A mask restricted by a clip; either member may be absent.
class fk_mask_clip : public fk_mask {
 public:
  fk_mask_clip(fk_mask_ref<fk_mask> mask, fk_mask_ref<fk_mask> clip);

  int32_t Compare(const fk_mask& other) const override;
  uint32_t Kind() const override { return kClip; }
  // The mask member's answer; a clip without one is empty.
  bool IsEmpty() const override;
  fk_mask_ref<fk_mask> Clone() const override;
  void Accept(fk_mask_visitor& visitor) const override {
    visitor.VisitClip(*this);
  }
  void AddDigest(dng_md5_printer& printer, bool includeName) const override;
  // Never kept: the members' fingerprints, each present one in turn.
  dng_md5_fingerprint Fingerprint() const override;

  const fk_mask_ref<fk_mask>& Mask() const { return fMask; }
  const fk_mask_ref<fk_mask>& Clip() const { return fClip; }

 private:
  fk_mask_ref<fk_mask> fMask;
  fk_mask_ref<fk_mask> fClip;
};

// A new mask of a kind in its first handle.
template <class T, class... Args>
fk_mask_ref<T> MakeMask(Args&&... args) {
  return fk_mask_ref<T>(new T(std::forward<Args>(args)...));
}
