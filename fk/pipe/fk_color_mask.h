// The colour samples behind colour-range masks: for a picked point and a
// radius, each Lab plane's mean at the point and how tightly a mask should
// follow it (1 to 32), from how much colours vary in the circle around the
// point. Holds the image levels rendered to 16-bit Lab, caches every
// sample, and is shared (reference-counted) by one render's stages.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "dng/base/dng_mutex.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/base/dng_utils.h"
#include "fk/local/fk_mask_geometry.h"

class dng_host;
class dng_image;
class fk_negative;
class fk_params;

// (mean, selectivity) for Lab planes 0, 1 and 2; means in 0..1.
struct fk_color_mask_sample {
  float v[6];
};

fk_color_mask_sample DefaultColorMaskSample();

struct fk_color_mask_key {
  dng_point_real64 point;
  double radius = 0.0;
};

// By the point's second coordinate, then its first, then the radius.
struct ColorMaskKeyLess {
  bool operator()(const fk_color_mask_key& a, const fk_color_mask_key& b) const;
};

class fk_color_mask_data {
 public:
  // Renders the negative's levels (0 to 5, while they exist) to Lab.
  fk_color_mask_data(dng_host& host, const fk_negative& negative,
                     const fk_params& settings);
  // Levels already in Lab, each with where masks land on it.
  fk_color_mask_data(std::vector<std::unique_ptr<dng_image>> levels,
                     std::vector<fk_mask_set> maskSets);
  virtual ~fk_color_mask_data();
  fk_color_mask_data(const fk_color_mask_data&) = delete;
  fk_color_mask_data& operator=(const fk_color_mask_data&) = delete;

  void AddRef() { fRefCount.fetch_add(1, std::memory_order_relaxed); }
  // Deletes the object with the last reference.
  void Release();
  int32_t RefCount() const { return fRefCount.load(); }

  // The cached sample for the key, computed on a miss (never under the
  // lock: two threads missing together both compute).
  void Sample(fk_color_mask_sample& out, const dng_point_real64& point,
              double radius);
  virtual void ComputeSample(fk_color_mask_sample& out,
                             const dng_point_real64& point,
                             double radius) const;

  uint32_t LevelCount() const { return uint32_t(fLevels.size()); }
  const dng_image& LevelImage(uint32_t level) const { return *fLevels[level]; }
  size_t CacheSize() const;

 private:
  std::atomic<int32_t> fRefCount{1};
  std::vector<std::unique_ptr<dng_image>> fLevels;
  std::vector<fk_mask_set> fMaskSets;
  mutable dng_mutex fMutex{"fk_color_mask_data", -1};
  std::map<fk_color_mask_key, fk_color_mask_sample, ColorMaskKeyLess> fCache;
};

// A counted handle on the shared data.
class fk_color_mask_ref {
 public:
  fk_color_mask_ref() = default;
  // Takes over the reference a new object starts with.
  static fk_color_mask_ref Adopt(fk_color_mask_data* data) {
    fk_color_mask_ref r;
    r.fData = data;
    return r;
  }
  fk_color_mask_ref(const fk_color_mask_ref& o) : fData(o.fData) {
    if (fData) fData->AddRef();
  }
  fk_color_mask_ref(fk_color_mask_ref&& o) noexcept : fData(o.fData) {
    o.fData = nullptr;
  }
  fk_color_mask_ref& operator=(fk_color_mask_ref o) {
    std::swap(fData, o.fData);
    return *this;
  }
  ~fk_color_mask_ref() {
    if (fData) fData->Release();
  }
  fk_color_mask_data* operator->() const { return fData; }
  fk_color_mask_data* Get() const { return fData; }
  explicit operator bool() const { return fData != nullptr; }

 private:
  fk_color_mask_data* fData = nullptr;
};

// A 3-plane 16-bit Lab image with the source's bounds.
std::unique_ptr<dng_image> MakeColorMaskLevelImage(dng_host& host,
                                                   const fk_negative& negative,
                                                   const dng_image& source,
                                                   const dng_chroma_xy& white);
void RenderColorMaskImage(dng_host& host, const fk_negative& negative,
                          const dng_image& source, dng_image& destination,
                          const dng_chroma_xy& white,
                          const dng_rect_int32& area);
