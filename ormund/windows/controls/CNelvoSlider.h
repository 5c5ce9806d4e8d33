// The framework's skinned slider: a CCustomSlider whose groove and thumb
// are skin pictures in three styles (Standard at two sizes, Block and
// Darrowmere), with an optional colour fill of the groove (solid or
// gradient, in RGB, CMY or HSV, or from a callback) kept as one row or
// column of colours drawn stretched, and one optional tick mark. All
// geometry follows from the view's bounds, the style, the control size
// and the orientation; the thumb and groove lie along the bottom (right)
// edge, or the top (left) edge for the right and down orientations.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/drawing/tools/CColor.h"
#include "ormund/windows/controls/CCustomSlider.h"

namespace Ormund {

class CMemoryPixmap;
class CNelvoSlider;

// Styles ("kSlider_" values).
inline constexpr int32_t kSlider_Standard = 0;
inline constexpr int32_t kSlider_Block = 1;
inline constexpr int32_t kSlider_Darrowmere = 2;

// Tick kinds ("kTicks_" values).
inline constexpr int32_t kTicks_None = 0;
inline constexpr int32_t kTicks_OneLoc = 1;

// Fill kinds ("kSliderFill_" values).
inline constexpr int32_t kSliderFill_None = 0;
inline constexpr int32_t kSliderFill_Custom = 1;
inline constexpr int32_t kSliderFill_SolidRGB = 2;
inline constexpr int32_t kSliderFill_SolidCMY = 3;
inline constexpr int32_t kSliderFill_SolidHSV = 4;
inline constexpr int32_t kSliderFill_GradientRGB = 5;
inline constexpr int32_t kSliderFill_GradientCMY = 6;
inline constexpr int32_t kSliderFill_GradientHSV = 7;

// The colour of kSliderFill_Custom at a fraction (0 at the minimum).
using CSliderFillFunction = void (*)(double fraction, uint8_t* red, uint8_t* green, uint8_t* blue,
                                     CNelvoSlider* slider, void* context);

class CNelvoSlider : public CCustomSlider {
 public:
  CNelvoSlider(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
               CNumber value, CNumber minimum, CNumber maximum,
               int32_t controlSize = kControlSize_Normal,
               int32_t orientation = kControlOrient_Default, int32_t style = kSlider_Standard,
               int32_t ticks = kTicks_None, CNumber tickLocation = 0);
  CNelvoSlider(CView* parent, const CQelBuildContext& context);
  ~CNelvoSlider() override;

  // Across the slider (the thumb's depth): 12 for Darrowmere, 16 for
  // Block, else 16 at the large size and 12 otherwise.
  static int32_t GetNelvoSliderThickness(int32_t style, int32_t controlSize);
  // Along it (what the ends take): 13 for Darrowmere, 9 for Block, else 17
  // at the large size and 13 otherwise.
  static int32_t GetNelvoSliderThumbLength(int32_t style, int32_t controlSize);

  virtual void SetFill(int32_t kind, CColor color1, CColor color2, CSliderFillFunction function,
                       void* context, bool redrawNow);
  virtual void SetFillFunction(CSliderFillFunction function, void* context, bool redrawNow);
  virtual void ClearFill(bool redrawNow);
  virtual void InvalidateFill(bool redrawNow);
  virtual void SetTicks(int32_t kind, CNumber location, bool redrawNow);
  virtual void GetTickRegion(CRegion& region, int32_t position) const;
  // The fill strip; true when it is not empty.
  virtual bool GetFillRect(CRect& rect) const;
  // Block style only: the swatch in the thumb; true when not empty.
  virtual bool GetThumbSwatchRect(CRect& rect, int32_t position) const;
  virtual void GetFillColor(double fraction, uint8_t& red, uint8_t& green, uint8_t& blue);
  virtual void DrawFill(const CRect& rect);
  virtual void DrawTick(const CRegion& region);

  void GetPositionRange(int32_t& low, int32_t& high) const override;
  void GetTrackRegion(CRegion& region) const override;
  void GetThumbRegion(CRegion& region, int32_t position) const override;
  // A band of the thumb's depth + 2 at the thumb's edge of the bounds.
  bool HitTrack(const CPoint& point) const override;
  void DrawThumb(const CDrawArea& clip, const CRegion& thumbRegion, int32_t position) override;
  void DrawTrack(const CDrawArea& clip, const CRegion& trackRegion) override;
  void Draw(const CDrawArea& area) override;
  CPoint GetPreferredSize() const override;

  int32_t GetStyle() const { return fStyle; }
  int32_t GetTicks() const { return fTicks; }
  CNumber GetTickLocation() const { return fTickLocation; }
  int32_t GetFillKind() const { return fFill; }
  CColor GetColor1() const { return fColor1; }
  CColor GetColor2() const { return fColor2; }
  // The fill cache, null until a fill is drawn; valid until the fill
  // changes.
  const CMemoryPixmap* GetFillCache() const { return fFillCache.get(); }
  bool IsFillCacheValid() const { return fFillCacheValid; }

  // The measures of the style and size.
  struct Metrics;

 private:
  const Metrics& GetMetrics() const;
  // A rectangle from spans along and across the slider; across is
  // measured from the thumb's edge.
  CRect Place(int32_t alongStart, int32_t alongEnd, int32_t acrossFrom, int32_t acrossTo) const;

  int32_t fStyle;
  int32_t fTicks;
  CNumber fTickLocation;
  int32_t fFill = kSliderFill_None;
  CColor fColor1;
  CColor fColor2;
  std::unique_ptr<CMemoryPixmap> fFillCache;
  CSliderFillFunction fFillFunction = nullptr;
  void* fFillContext = nullptr;
  bool fFillCacheValid = false;
};

// Registered as "CNelvoSlider": a missing width or height comes from the
// style, the control size and the number of positions.
template <>
class CPaneBuilder<CNelvoSlider> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CNelvoSlider") : CPaneBuilder<CPane>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CNelvoSlider>& NelvoSliderBuilder();

}  // namespace Ormund
