// Progress panes the framework draws: a fraction from 0 to 1 fills the bar
// from the left in the selection colour, a negative value shows moving
// diagonal stripes, and the bar can hide itself when complete. The system
// form adds a sunken two-pixel border; it is drawn here too.
#pragma once

#include <cstdint>

#include "ormund/core/CPattern.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CDrawArea;
class CRegion;

// The stripes of an indeterminate bar in phase (phase & 7).
[[nodiscard]] CPattern ProgressStripePattern(int32_t phase);

class CProgressBar : public CPane {
 public:
  CProgressBar(CView* parent, CObjID id, const CRect& frame, uint32_t options, uint32_t binding,
               bool autoHide);
  CProgressBar(CView* parent, const CQelBuildContext& context);
  ~CProgressBar() override;

  // Values above 1 count as 1; a negative one steps the stripes at most
  // once per 50 ms, and only when the bar was indeterminate already.
  virtual void SetProgress(double value, bool now);
  virtual void ProgressChanged(double oldValue, double newValue, bool now);
  virtual void GetBarRegion(CRegion& region) const;
  virtual void DrawBar(const CDrawArea& area);
  virtual void DrawOutside(const CDrawArea& area);

  void SetFraction(double part, double whole, bool now);
  void SetEmpty(bool now) { SetProgress(0, now); }
  void SetFull(bool now) { SetProgress(1, now); }

  void Draw(const CDrawArea& area) override;

  double GetProgress() const { return fValue; }
  bool IsAutoHide() const { return fAutoHide; }
  int32_t GetPhase() const { return fPhase; }

 protected:
  // The bar's rectangle: the bounds, or inside a border.
  virtual CRect GetBarRect() const { return GetBounds(); }
  // The ink of the part not yet done.
  virtual CInk GetRemainderInk() const;

 private:
  bool IsHidden() const { return fAutoHide && fValue >= 1; }

  double fValue = 0;
  bool fAutoHide;
  int32_t fPhase = 0;
  double fPhaseTime;
};

class CSystemProgress : public CProgressBar {
 public:
  using CProgressBar::CProgressBar;

  void GetBarRegion(CRegion& region) const override;
  void DrawOutside(const CDrawArea& area) override;
  CPoint GetPreferredSize() const override { return CPoint(16, 14); }
  CPoint GetBestSize() const { return CPoint(100, 14); }

 protected:
  CRect GetBarRect() const override;
  CInk GetRemainderInk() const override;
};

template <>
class CPaneBuilder<CProgressBar> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CProgressBar") : CPaneBuilder<CPane>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

// Unsized system bars are 100 x 14.
template <>
class CPaneBuilder<CSystemProgress> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CSystemProgress")
      : CPaneBuilder<CPane>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CProgressBar>& ProgressBarBuilder();
CPaneBuilder<CSystemProgress>& SystemProgressBuilder();

}  // namespace Ormund
